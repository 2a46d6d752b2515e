/*
 * Prints through the engine of MotorRelatoriosPdf to a private CUPS scheduler and then asks that
 * scheduler what it received. ServidorCups starts the scheduler while the fixture is being built,
 * so SetUp can skip the test when nothing answers. SetUp points the CUPS client library at it, and
 * both the printing in Imprimir and the queries in UltimoTrabalho depend on that address. TearDown
 * undoes the state the whole process shares: the engine factory, the environment variables and the
 * CUPS server.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "DanfeTestUtil.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "rtl/FileDescriptor.h"
#include "rtl/Paths.h"

extern char** environ;

namespace krv::test {
namespace {

// A CUPS scheduler of the test's own: private configuration and spool, a loopback port, and one queue,
// "fila", stopped so that the jobs it accepts stay there to be looked at.
class ServidorCups {
public:
  // The port is picked first because the configuration and FEndereco both carry it. The wait at
  // the end lasts 200 rounds of 50 ms, about 10 s; when it runs out the object still exists, and
  // Pronto() tells whether it can be used.
  ServidorCups() {
    FPorta = PortaLivre();
    const std::string d = FDir.Path();
    for (const char* pasta : {"spool", "tmp", "cache", "state"}) mkdir((d + pasta).c_str(), 0755);
    rtl::WriteTextFile(d + "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(FPorta) +
                                             "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             "</Policy>\n");
    // Everything the scheduler writes is sent into FDir, so it needs no rights over the system's
    // folders; only its programs and data come from the installed CUPS.
    rtl::WriteTextFile(d + "cups-files.conf", "ServerRoot " + d + "\nRequestRoot " + d + "spool\nTempDir " + d +
                                                  "tmp\nCacheDir " + d + "cache\nStateDir " + d +
                                                  "state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                                  "ErrorLog " + d + "error_log\nAccessLog " + d + "access_log\n"
                                                  "PageLog " + d + "page_log\nFileDevice Yes\n");
    rtl::WriteTextFile(d + "printers.conf", "<Printer fila>\nDeviceURI file:///dev/null\nState Stopped\n"
                                                "Accepting Yes\nShared No\n</Printer>\n");
    // argv needs writable char pointers, so the two paths are kept in named strings that live
    // until the spawn. With -f the scheduler stays in the foreground, which makes FProcesso its
    // own pid, the one the destructor signals.
    std::string conf = d + "cupsd.conf", arquivos = d + "cups-files.conf";
    char* argv[] = {const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"), conf.data(),
                    const_cast<char*>("-s"), arquivos.data(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    // The second name is an explicit path because /usr/sbin is often missing from an ordinary
    // user's PATH.
    for (const char* programa : {"cupsd", "/usr/sbin/cupsd"})
      if (posix_spawnp(&FProcesso, programa, &acoes, nullptr, argv, environ) == 0) break;
    posix_spawn_file_actions_destroy(&acoes);
    FEndereco = "127.0.0.1:" + std::to_string(FPorta);
    // The scheduler reads its files first; the port answers once it is ready.
    for (int i = 0; FProcesso > 0 && i < 200 && !Atende(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Waiting for the exit reaps the child and makes sure the scheduler has stopped using FDir
  // before the members are destroyed.
  ~ServidorCups() {
    if (FProcesso > 0) {
      kill(FProcesso, SIGTERM);
      waitpid(FProcesso, nullptr, 0);
    }
  }
  bool Pronto() const { return FProcesso > 0 && Atende(); }
  std::string Log() const { return rtl::ReadTextFile(FDir / "error_log"); }
  const std::string& Endereco() const { return FEndereco; }

private:
  // Binding to port 0 makes the kernel choose a free port, and getsockname reads the choice back
  // into the same address.
  static int PortaLivre() {
    rtl::Fd s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  // An accepted TCP connection counts as an answer; no request is sent.
  bool Atende() const {
    rtl::Fd s(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(FPorta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }

  TempDir FDir;
  int FPorta = 0;
  // Every use tests for a value above 0: kill() with -1 would signal every process the user may
  // signal.
  pid_t FProcesso = -1;
  std::string FEndereco;
};

// The defaults stay when an attribute is missing from the answer, so 0 copies differs from a real
// count of 1.
struct TTrabalho {
  int Copias = 0;
  std::string Lados;
  std::string Formato;
  std::string Nome;
};

// The attributes of the newest job on the queue, as the scheduler holds them.
TTrabalho UltimoTrabalho(const std::string& aFila) {
  cups_job_t* trabalhos = nullptr;
  // Jobs of all users and all states are asked for. The queue keeps the jobs of earlier cases, so
  // the loop below takes the highest id, whatever the order of the list.
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, aFila.c_str(), 0, CUPS_WHICHJOBS_ALL);
  TTrabalho t;
  if (n <= 0) return t;
  int id = 0;
  for (int i = 0; i < n; ++i) {
    if (trabalhos[i].id <= id) continue;
    id = trabalhos[i].id;
    t.Nome = trabalhos[i].title ? trabalhos[i].title : "";
  }
  t.Formato = trabalhos[0].format ? trabalhos[0].format : "";
  cupsFreeJobs(n, trabalhos);
  // The job list has no copies or sides, hence a second request for the one job.
  ipp_t* pedido = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               ("ipp://localhost/jobs/" + std::to_string(id)).c_str());
  // cupsDoRequest frees the request itself, so only the answer is deleted here.
  ipp_t* resposta = cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, "/");
  if (!resposta) return t;
  if (ipp_attribute_t* a = ippFindAttribute(resposta, "copies", IPP_TAG_INTEGER)) t.Copias = ippGetInteger(a, 0);
  // ippGetString points into the answer; the text is copied into t before ippDelete.
  if (ipp_attribute_t* a = ippFindAttribute(resposta, "sides", IPP_TAG_KEYWORD)) t.Lados = ippGetString(a, 0, nullptr);
  if (ipp_attribute_t* a = ippFindAttribute(resposta, "document-format", IPP_TAG_MIMETYPE))
    t.Formato = ippGetString(a, 0, nullptr);
  ippDelete(resposta);
  return t;
}

class RelatorioCups : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip leaves SetUp at once, but TearDown still runs, which is why it tests FAnterior before
    // giving the factory back.
    if (!Servidor.Pronto()) GTEST_SKIP() << "cupsd could not start with a private configuration: " << Servidor.Log();
    setenv("CUPS_SERVER", Servidor.Endereco().c_str(), 1);
    cupsSetServer(Servidor.Endereco().c_str());
    FAnterior = SetReportEngineFactory(MotorRelatoriosPdf());
    rtl::WriteTextFile(Dir / "retrato.rtm", "Layout=DanfeRetrato\r\n");
  }
  void TearDown() override {
    if (FAnterior) SetReportEngineFactory(std::move(FAnterior));
    unsetenv("CUPS_SERVER");
    unsetenv("TMPDIR");
    cupsSetServer(nullptr);
  }
  void Imprimir(const std::string& aExtra) {
    TkrvNFeDanfeImpressao danfe;
    danfe.SetVersao(vm60);
    danfe.SetXML(FixtureA());
    danfe.SetParams("ModeloRetrato=" + (Dir / "retrato.rtm") + "\r\n" + aExtra);
    danfe.Imprimir();
  }

  // GoogleTest builds a new fixture for each test, so each one has its own scheduler and an empty
  // queue.
  ServidorCups Servidor;
  TempDir Dir;

private:
  TkrvReportEngineFactory FAnterior;
};

TEST_F(RelatorioCups, JobArrivesWithItsCopiesAndSides) {
  const struct {
    const char* Params;
    int Copias;
    const char* Lados;
  } casos[] = {
      {"Impressora=fila\r\nQtdeCopias=3\r\nImprimirFrenteVerso=Vertical\r\n", 3, "two-sided-long-edge"},
      {"Impressora=fila\r\nQtdeCopias=2\r\nImprimirFrenteVerso=Horizontal\r\n", 2, "two-sided-short-edge"},
      {"Impressora=fila\r\n", 1, "one-sided"},
  };
  // The document goes to the scheduler from a private folder that is gone afterwards: it holds personal data.
  const std::string temporaria = Dir / "tmp";
  mkdir(temporaria.c_str(), 0700);
  // Any temporary file that honours TMPDIR now lands in this empty folder, where a leftover can be
  // counted after each print.
  setenv("TMPDIR", temporaria.c_str(), 1);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Params);
    Imprimir(caso.Params);
    int entradas = 0;
    rtl::ForEachEntry(temporaria, [&](const std::string&) { ++entradas; });
    EXPECT_EQ(entradas, 0);
    const TTrabalho t = UltimoTrabalho("fila");
    EXPECT_EQ(t.Copias, caso.Copias);
    EXPECT_EQ(t.Lados, caso.Lados);
    EXPECT_EQ(t.Formato, "application/pdf");
    EXPECT_EQ(t.Nome, "DANFE");
  }
}

// The odd name must come back unchanged inside the message, with the reason in CUPS's own words
// after the colon. The second check works because printers.conf declares "fila" as a plain
// Printer, not as the default one.
TEST_F(RelatorioCups, UnknownPrinterFailsWithCupsText) {
  const std::string erro = MessageOf<EkrvException>([&] { Imprimir("Impressora=nao-existe; rm -rf x\r\n"); });
  EXPECT_EQ(erro, "Impressora \"nao-existe; rm -rf x\" não disponível: The printer or class does not exist.");
  // With no default destination, printing without a name says so too.
  EXPECT_NE(MessageOf<EkrvException>([&] { Imprimir(""); }).find("Nenhuma impressora padrão disponível: "),
            std::string::npos);
}

}  // namespace
}  // namespace krv::test

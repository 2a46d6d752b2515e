// The main road end to end on loopback: a batch of 50 NF-e of realistic size (seven items, about 7 KB
// each; the batch stays under the default 500 KB limit) signed, sent with the send checking its message
// against the official enviNFe schema (ValidarEsquemaAntesEnvio), its receipt queried until processed and
// the 50 distribution files built. Reports NF-e per second end to end and the share of that time spent signing and
// validating the schema; the rest is mostly the simulator's own checks (one xmlsec1 run per NF-e, xmllint
// on each message and reply) and the transport.
//
// The client side of a batch is what this process spends outside its posts to the authority: its wall time
// (client_wall_ms: the batch's wall time less the time inside PostSOAP, so logs, links, syncs and the
// distribution files count) and its CPU time (client_cpu_ms), per batch, beside the signing and schema
// validation of the same batch (sign_validate_ms: AssinarNota and the schema check inside EnviarNF) and
// their ratio (client_x); send_client_ms and receipt_client_ms split the rest of the client wall between the
// send and the receipt queries.
//
// BM_MainRoad/0 runs on a quiet machine; BM_MainRoad/1 with a second process beside it that writes a file
// of its own in the same folder and makes it durable, over and over (another program's work on the same
// disk, which the client's own durability must not wait for).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchComum.h"
#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;
using namespace krv::test;
using Relogio = bench::TRelogio;
using bench::Segundos;

const int kNotasPorLote = bench::Contagem(50, 2);
constexpr int kItensPorNota = 7;

// The other program: rewrites 4 MB of its file and syncs it, without pause, until it is killed.
class TEscritorVizinho {
public:
  explicit TEscritorVizinho(const std::string& aArquivo) {
    const std::string bloco(4u << 20, 'x');  // made before the fork: the child only makes system calls
    FPid = ::fork();
    if (FPid != 0) return;
    const int fd = ::open(aArquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    while (fd >= 0 && ::pwrite(fd, bloco.data(), bloco.size(), 0) >= 0 && ::fsync(fd) == 0) {
    }
    ::_exit(1);
  }
  ~TEscritorVizinho() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  TEscritorVizinho(const TEscritorVizinho&) = delete;
  TEscritorVizinho& operator=(const TEscritorVizinho&) = delete;

private:
  pid_t FPid = -1;
};

double SegundosCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The service object with its posts timed: the time the authority and the wire take.
class TTarnCronometrado : public TkrvTarnX {
public:
  explicit TTarnCronometrado(double& aSegundos) : FSegundos(aSegundos) {}
  std::string PostSOAP(const std::string& aURL, const std::string& aContent, const std::string& aSoapAction) override {
    const Relogio::time_point inicio = Relogio::now();
    std::string resposta = TkrvTarnX::PostSOAP(aURL, aContent, aSoapAction);
    FSegundos += Segundos(inicio, Relogio::now());
    return resposta;
  }

private:
  double& FSegundos;
};

class TNFeCronometrada : public TkrvNFe {
public:
  double SegundosPostando = 0;
  double SegundosValidandoLote = 0;  // the batch message against the enviNFe schema, inside EnviarNF

  void ValidarEsquemaXml(const std::string& aXml, const std::string& aComando) override {
    const Relogio::time_point inicio = Relogio::now();
    TkrvNFe::ValidarEsquemaXml(aXml, aComando);
    if (aComando == "ENVIO") SegundosValidandoLote += Segundos(inicio, Relogio::now());
  }

protected:
  std::unique_ptr<TkrvTarnX> CriarTarn() override { return std::make_unique<TTarnCronometrado>(SegundosPostando); }
};

void BM_MainRoad(benchmark::State& state) {
  TempDir pasta;  // the engine's program folder
  // The authority is remote: its request log and the scratch files of its checks stay off this machine's
  // disk when a memory-backed folder is there, or the syncs of the client would write them out too.
  TSefazSimOptions remoto;
  if (rtl::DirectoryExists("/dev/shm")) remoto.StateBase = "/dev/shm";
  TSefazSim sefaz(remoto);
  rtl::WriteTextFile(pasta / "nfeServidoresHom.ini", sefaz.ServersIni("SP"));
  LinkSchemaFolder(pasta / "Esquemas/vm60");
  const TTestPki& pki = TestPki();
  TNFeCronometrada nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetAtualizarArquivoServidores(false);
  nfe.SetUF("SP");
  nfe.SetCNPJ("12345678000195");
  nfe.SetArquivoServidoresHom("nfeServidoresHom.ini");
  nfe.SetCaminhoCertificado(pki.ClientP12);
  nfe.SetSenhaCertificado(pki.Password);
  nfe.SetArquivoCadeiaCertificados(pki.CaCert);
  nfe.SetValidarEsquemaAntesEnvio(true);  // the send checks its own message, as a careful host has it do
  nfe.StatusDoServico();  // connection, certificate and schemas ready, as in a running host

  int numero = 0, lote = 0;
  auto notasDoLote = [&] {
    std::string notas;
    for (int i = 0; i < kNotasPorLote; ++i)
      notas += NFeExemplo(TNFeExemploOpcoes().ComNumero(++numero).ComItens(kItensPorNota));
    return notas;
  };
  // One batch first, untimed: a running host has compiled the schemas of the send and of the receipt query
  // once, not per batch.
  try {
    const std::string recibo =
        ObterNumeroRecibo(nfe.EnviarNF(std::to_string(++lote), nfe.AssinarNota(notasDoLote()), false));
    while (ObterValorTag("cStat", nfe.ConsultarRecibo(recibo)) == "105") {
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }

  std::unique_ptr<TEscritorVizinho> vizinho;
  if (state.range(0) == 1) vizinho = std::make_unique<TEscritorVizinho>(pasta / "vizinho.bin");

  double assinatura = 0, esquema = 0, total = 0, postando = 0, cpu = 0, envio = 0, recibo = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string notas = notasDoLote();
    const std::string numLote = std::to_string(++lote);
    state.ResumeTiming();

    Relogio::time_point inicio, assinado, enviado, fim;
    double postandoEnvio = 0;
    std::string resposta;
    const double postandoAntes = nfe.SegundosPostando, validandoAntes = nfe.SegundosValidandoLote;
    double cpuInicio = 0;
    try {
      cpuInicio = SegundosCpu();
      inicio = Relogio::now();
      const std::string assinadas = nfe.AssinarNota(notas);
      assinado = Relogio::now();
      const std::string recibo = ObterNumeroRecibo(nfe.EnviarNF(numLote, assinadas, false));
      enviado = Relogio::now();
      postandoEnvio = nfe.SegundosPostando;
      do resposta = nfe.ConsultarRecibo(recibo);
      while (ObterValorTag("cStat", resposta) == "105");
      fim = Relogio::now();
      cpu += SegundosCpu() - cpuInicio;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }

    if (ObterValorTag("cStat", resposta) != "104" ||
        rtl::ListFiles(nfe.DiretorioXmlDestinatario(), "*-nfe.xml").size() != static_cast<std::size_t>(numero)) {
      state.SkipWithError("the batch was not authorised whole");
      break;
    }
    const double validacao = nfe.SegundosValidandoLote - validandoAntes;
    if (validacao <= 0) {
      state.SkipWithError("the send did not check its message");
      break;
    }
    assinatura += Segundos(inicio, assinado);
    esquema += validacao;
    total += Segundos(inicio, fim);
    postando += nfe.SegundosPostando - postandoAntes;
    envio += Segundos(assinado, enviado) - validacao - (postandoEnvio - postandoAntes);
    recibo += Segundos(enviado, fim) - (nfe.SegundosPostando - postandoEnvio);
  }
  state.counters["NFe/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kNotasPorLote, benchmark::Counter::kIsRate);
  if (total > 0) {
    state.counters["assinatura_%"] = 100.0 * assinatura / total;
    state.counters["esquema_%"] = 100.0 * esquema / total;
  }
  if (state.iterations() > 0) {
    const double lotes = static_cast<double>(state.iterations());
    const double cliente = (total - postando) / lotes, assinarValidar = (assinatura + esquema) / lotes;
    state.counters["client_wall_ms"] = 1000 * cliente;
    state.counters["client_cpu_ms"] = 1000 * cpu / lotes;
    state.counters["sign_validate_ms"] = 1000 * assinarValidar;
    // Of the client wall: EnviarNF (message, logs, links and their sync, without its schema check) and the
    // receipt queries (logs, distribution files and their sync), each without its posts.
    state.counters["send_client_ms"] = 1000 * envio / lotes;
    state.counters["receipt_client_ms"] = 1000 * recibo / lotes;
    if (assinarValidar > 0) state.counters["client_x"] = cliente / assinarValidar;
  }
  state.counters["KB/NFe"] =
      static_cast<double>(NFeExemplo(TNFeExemploOpcoes().ComItens(kItensPorNota)).size()) / 1000.0;
}
BENCHMARK(BM_MainRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::Contagem(5));

}  // namespace

BENCHMARK_MAIN();

// Usage telemetry: the software-house gate, the counter files, and the upload of the weeks gone by to a
// loopback HTTPS endpoint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"
#include "engine/TelemetriaServer.h"
#include "engine/krvNFe.h"
#include "engine/krvTelemetria.h"
#include "support/TestPki.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

// Runs engine operations and checks what they leave in the counter file of the current week, then
// what becomes of the files of earlier weeks. An operation passes the software-house gate first;
// when the current week has no file yet, older files are uploaded or pruned, and the operation is
// then counted in the current file. Preparar leaves the software-house CNPJ unset, so a test opens
// the gate itself. Old period files must be in the folder before that first operation, or there is
// nothing to send or prune.
const char* const kSemCnpjSH =
    "O CNPJ SoftwareHouse não foi configurado corretamente. Para isso utilize o método ConfigurarSoftwareHouse "
    "após instanciar o componente ou entre em contato com o suporte técnico.";

class TelemetriaTest : public EngineTest {
protected:
  // Built from the program folder with forward slashes, while Preparar gives the engine a relative
  // folder with a backslash. The two meet because the engine resolves its setting against the
  // program folder.
  std::string PastaDiagnostico() const { return Modulo() + "Log/diagnosticmode/nfe/"; }
  std::string ArquivoHoje() const { return PastaDiagnostico() + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()); }
  // The counts of a period file, by action.
  static std::map<std::string, std::string> Contagens(const std::string& aArquivo) {
    std::map<std::string, std::string> contagens;
    rtl::TMemIniFile ini(aArquivo);
    rtl::TStringList linhas;
    ini.ReadSectionValues("DIAGNOSTIC", linhas);
    // Values stay text, so tests compare with "3" and not with 3. If a name came twice, its last
    // value would be kept.
    for (int i = 0; i < linhas.Count(); ++i) contagens[linhas.Names(i)] = linhas.ValueFromIndex(i);
    return contagens;
  }
  // An engine as the automation layer leaves it: relative folders, diagnostic mode on.
  void Preparar(TkrvNFe& nfe) {
    nfe.SetDiretorioLog("Log\\");
    nfe.SetDiretorioTemplates("Templates\\");
    nfe.SetUF("SP");
    nfe.SetCNPJ("12345678000195");
    nfe.SetArquivoServidoresHom("hom.ini");
    // An empty [SP] section is enough here: CheckConfig accepts it, and no server address is read
    // from it.
    Escrever(Arquivo("hom.ini"), "[SP]\r\n");
  }
};

// Weeks run from Sunday to Saturday and are numbered within the month, so the first may be short.
// December 2026 begins on a Tuesday: days 1 to 5 are week 1, the 6th opens week 2, and the 19th
// closes week 3.
TEST(TelemetriaPeriodo, FileOfTheWeekOfTheMonth) {
  struct Caso {
    int ano, mes, dia;
    const char* esperado;
  };
  // The extremes matter: August 2026 has a one-day first week and so reaches a sixth file on the
  // 31st, while February 2026 begins on a Sunday and fits exactly four weeks.
  const Caso casos[] = {
      {2026, 12, 19, "2026-12-3.ini"},  // a Saturday of a month begun on a Tuesday
      {2026, 12, 1, "2026-12-1.ini"},  {2026, 12, 5, "2026-12-1.ini"}, {2026, 12, 6, "2026-12-2.ini"},
      {2026, 12, 31, "2026-12-5.ini"}, {2026, 8, 1, "2026-08-1.ini"},  // August 2026 begins on a Saturday
      {2026, 8, 2, "2026-08-2.ini"},   {2026, 8, 31, "2026-08-6.ini"}, {2026, 2, 28, "2026-02-4.ini"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TkrvTelemetria::NomeArquivoPeriodo(rtl::EncodeDate(c.ano, c.mes, c.dia)), c.esperado) << c.dia;
}

TEST(TelemetriaLote, BatchOfAPeriodFile) {
  rtl::TStringList linhas;
  // Two lines must be dropped without spoiling the batch: one has no equals sign, the other a
  // value that is not a number. The section line is no action either.
  linhas.SetText("[DIAGNOSTIC]\r\nStatusDoServico=3\r\nConsultarNF=2\r\nsem sinal de igual\r\nRuim=x\r\n");
  // Compared as text, so the order of the fields and the blanks inside each action's braces are
  // part of the contract.
  EXPECT_EQ(TkrvTelemetria::MontarLoteJson(linhas, "NFE", "inst", "14.1.6.47", "11222333000181", "12345678000195"),
            "{\"componente\":\"NFE\",\"instalacao\":\"inst\",\"versao\":\"14.1.6.47\","
            "\"cnpjSoftwareHouse\":\"11222333000181\",\"cnpjEmitente\":\"12345678000195\","
            "\"acoes\":[{ \"descricao\":\"StatusDoServico\", \"total\":3 },{ \"descricao\":\"ConsultarNF\", \"total\":2 }]}");
  // Values stay valid JSON whatever they hold.
  linhas.SetText("A\"b=1\r\n");
  // The input has no section line this time, and its action is still taken. The escaping covers
  // both the fields passed as arguments and the action names read from the file.
  EXPECT_THAT(TkrvTelemetria::MontarLoteJson(linhas, "NFE", "x\\y", "v", "", ""),
              HasSubstr("\"instalacao\":\"x\\\\y\""));
  EXPECT_THAT(TkrvTelemetria::MontarLoteJson(linhas, "NFE", "", "v", "", ""), HasSubstr("\"descricao\":\"A\\\"b\""));
  linhas.SetText("[DIAGNOSTIC]\r\n");
  // A file without any count gives an empty string, not a batch with an empty list, which lets a
  // caller tell that there is nothing to send.
  EXPECT_EQ(TkrvTelemetria::MontarLoteJson(linhas, "NFE", "", "", "", ""), "");
  // The body carries one byte per UTF-16 unit of the text.
  EXPECT_EQ(TkrvTelemetria::CodificarBase64("{\"a\":\"é\"}"), "eyJhIjoi6SJ9");
}

TEST_F(TelemetriaTest, WithoutSoftwareHouseEveryOperationFailsUntilOneIsSet) {
  // The file names no software house, so loading it cannot open the gate by itself.
  Escrever(Arquivo("cfg.ini"), "[NFE]\r\nUF=SP\r\nCNPJ=12345678000195\r\nArquivoServidoresHom=hom.ini\r\nDiretorioLog=Log\\\r\n");
  struct Operacao {
    const char* nome;
    std::function<void(TkrvNFe&)> executar;
  };
  // Each operation takes the engine as an argument because it is run on two engines, one of them
  // in two states. The name serves as the message label and as the key looked up in the counter
  // file.
  const Operacao operacoes[] = {
      {"SaveConfig", [this](TkrvNFe& n) { n.SaveConfig(Arquivo("salvo.ini")); }},
      {"SaveConfigContent", [](TkrvNFe& n) {
         rtl::TMemIniFile ini;
         n.SaveConfig(&ini);
       }},
      {"LoadConfig", [this](TkrvNFe& n) { n.LoadConfig(Arquivo("cfg.ini")); }},
      {"LoadConfigContent", [this](TkrvNFe& n) {
         rtl::TMemIniFile ini(Arquivo("cfg.ini"));
         n.LoadConfig(&ini);
       }},
      {"CheckConfig", [](TkrvNFe& n) { n.CheckConfig(); }},
      {"ObterCodigoUF", [](TkrvNFe& n) { n.ObterCodigoUF("SP"); }},
  };
  for (const Operacao& op : operacoes) {
    TkrvNFe nfe;
    Preparar(nfe);
    try {
      op.executar(nfe);
      ADD_FAILURE() << op.nome << " ran without a software house";
    } catch (const EkrvException& e) {
      // The handler also catches derived exceptions, so the class name is compared to prove that
      // the gate raises the base class itself.
      EXPECT_STREQ(e.ClassName(), "EkrvException") << op.nome;
      EXPECT_EQ(e.Message(), kSemCnpjSH) << op.nome;
    }
    EXPECT_FALSE(rtl::FileExists(Arquivo("salvo.ini"))) << op.nome;  // the operation did not run
    // The refused call must not be counted. The check goes by name because engines of earlier
    // turns write their own counts to the same file.
    EXPECT_EQ(Contagens(ArquivoHoje()).count(op.nome), 0u) << op.nome;

    // The same engine is used again: the gate depends on diagnostic mode, and an earlier refusal
    // leaves no lasting mark on the engine.
    nfe.SetDiagnosticMode(false);
    EXPECT_NO_THROW(op.executar(nfe)) << op.nome;

    TkrvNFe comCnpj;
    Preparar(comCnpj);
    comCnpj.SetCnpjSoftwareHouse("11222333000181");
    EXPECT_NO_THROW(op.executar(comCnpj)) << op.nome;
    // SaveConfig has just written this file. Left in place, it would make the next turn's check
    // that nothing was saved fail.
    rtl::DeleteFile(Arquivo("salvo.ini"));
  }

  // The host installation may name its software house beside its executable.
  Escrever(Arquivo("Korvanel.ini"), "[DADOSSH]\r\nCNPJSoftwareHouse=11222333000181\r\n");
  // The ini file is written only after the loop, since it would have opened the gate for the
  // engines expected to fail. This engine gets no CNPJ from the test, yet passes and then reports
  // the one from the file.
  TkrvNFe nfe;
  Preparar(nfe);
  EXPECT_EQ(nfe.ObterCodigoUF("SP"), 35);
  EXPECT_EQ(nfe.CnpjSoftwareHouse(), "11222333000181");
}

TEST_F(TelemetriaTest, ActionsAndFailuresAreCountedInTheFileOfTheWeek) {
  TkrvNFe nfe;
  Preparar(nfe);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.ObterCodigoUF("SP");
  nfe.ObterCodigoUF("RS");
  EXPECT_THROW(nfe.ObterCodigoUF("AN"), EkrvNFeException);
  nfe.SetMaxSizeLoteEnvio(0);
  EXPECT_THROW(nfe.CheckConfig(), EkrvNFeCheckParams);
  // A failed call counts twice, under the action and under the action plus the exception's class.
  // Two good calls and one bad one thus give ObterCodigoUF 3 and a single failure.
  const std::map<std::string, std::string> esperado{{"ObterCodigoUF", "3"},
                                                    {"ObterCodigoUF.EkrvNFeException", "1"},
                                                    {"CheckConfig", "1"},
                                                    {"CheckConfig.EkrvNFeCheckParams", "1"}};
  // The whole map is compared, so an extra entry, such as one from an operation called internally,
  // would fail the test.
  EXPECT_EQ(Contagens(ArquivoHoje()), esperado);
  EXPECT_EQ(rtl::ListFiles(PastaDiagnostico(), "*").size(), 1u);
}

TEST_F(TelemetriaTest, NothingIsCountedWithDiagnosticModeOffOrNoLogFolder) {
  // Everything else is set as for a counting engine, which leaves diagnostic mode as the one
  // reason for the silence.
  TkrvNFe desligado;
  Preparar(desligado);
  desligado.SetDiagnosticMode(false);
  desligado.ObterCodigoUF("SP");
  // This engine has no software house either and still answers, so the gate is not applied when
  // there is no log folder to count in.
  TkrvNFe semLog;  // a new engine's log setting is empty
  EXPECT_EQ(semLog.ObterCodigoUF("SP"), 35);
  // A setting made of blanks is treated like an empty one.
  semLog.SetDiretorioLog("   ");
  EXPECT_EQ(semLog.ObterCodigoUF("SP"), 35);
  EXPECT_FALSE(rtl::DirectoryExists(Modulo() + "Log"));
}

TEST_F(TelemetriaTest, FailuresOfTheTelemetryItselfAreLoggedAndDropped) {
  Escrever(Arquivo("arquivo"), "x");
  TkrvNFe nfe;
  nfe.SetCnpjSoftwareHouse("11222333000181");
  // The error log gets a folder of its own, which can be created although the counter folder
  // cannot.
  nfe.SetDiretorioLogErro("erros\\");
  nfe.SetDiretorioLog(Modulo() + "arquivo/Log/");  // no folder can be made under a file
  EXPECT_EQ(nfe.ObterCodigoUF("SP"), 35);
  EXPECT_THAT(Texto(Modulo() + "erros/nfe_exception.log"),
              HasSubstr("- TkrvNFe : Ocorreu um problema ao enviar dados para telemetria: "));
}

TEST_F(TelemetriaTest, TelemetryObjectOutlivesTheEngines) {
  // The address is taken before any engine exists. Destroying the first engine must neither
  // replace the shared object nor stop the second engine from counting.
  TkrvTelemetria* antes = &Telemetria();
  auto primeiro = std::make_unique<TkrvNFe>();
  TkrvNFe segundo;
  Preparar(segundo);
  segundo.SetCnpjSoftwareHouse("11222333000181");
  primeiro.reset();
  EXPECT_EQ(&Telemetria(), antes);
  segundo.ObterCodigoUF("SP");
  EXPECT_EQ(Contagens(ArquivoHoje()).at("ObterCodigoUF"), "1");
}

class TelemetriaEnvioTest : public TelemetriaTest {
protected:
  void SetUp() override {
    // Two files of different months show that a batch is made per file and that the older one goes
    // first.
    Escrever(PastaDiagnostico() + "2020-01-1.ini", "[DIAGNOSTIC]\r\nStatusDoServico=3\r\nConsultarNF=2\r\n");
    Escrever(PastaDiagnostico() + "2020-02-2.ini", "[DIAGNOSTIC]\r\nObterCodigoUF=1\r\n");
  }
  void Configurar(TkrvNFe& nfe, const std::string& aUrl) {
    Preparar(nfe);
    nfe.SetCnpjSoftwareHouse("11222333000181");
    nfe.SetTelemetriaInstalacao("inst-1");
    nfe.SetTelemetriaUrl(aUrl);
    // The loopback server presents a certificate of the test PKI. Without this authority the TLS
    // handshake fails and no request arrives.
    nfe.SetArquivoCadeiaCertificados(TestPki().CaCert);
    nfe.SetDiretorioLogErro("erros\\");
  }
  // True only while both files exist. A false result does not mean that both are gone, so tests of
  // removal look at each file.
  bool Antigos() const {
    return rtl::FileExists(PastaDiagnostico() + "2020-01-1.ini") && rtl::FileExists(PastaDiagnostico() + "2020-02-2.ini");
  }
  TTelemetriaServer FServidor;
};

TEST_F(TelemetriaEnvioTest, WeeksGoneByArePostedAsJsonBatchesAndThenRemoved) {
  TkrvNFe nfe;
  Configurar(nfe, FServidor.Url());
  nfe.ObterCodigoUF("SP");

  // Read straight after the operation, without waiting: the upload has ended by the time the call
  // returns.
  const auto pedidos = FServidor.Pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  for (const auto& p : pedidos) {
    EXPECT_EQ(p["method"], "POST");
    // The setting holds just the scheme, host and port; the engine appends this path.
    EXPECT_EQ(p["path"], "/v2/batch");
    EXPECT_FALSE(p["headers"].contains("Content-Type"));
  }
  const std::string cabecalho =
      "{\"componente\":\"NFE\",\"instalacao\":\"inst-1\",\"versao\":\"14.1.6.47\","
      "\"cnpjSoftwareHouse\":\"11222333000181\",\"cnpjEmitente\":\"12345678000195\",\"acoes\":[";
  // The decoded body is compared with a string, so the exact text counts and not merely equivalent
  // JSON.
  EXPECT_EQ(pedidos[0]["json"], cabecalho +
                                    "{ \"descricao\":\"StatusDoServico\", \"total\":3 },"
                                    "{ \"descricao\":\"ConsultarNF\", \"total\":2 }]}");
  EXPECT_EQ(pedidos[1]["json"], cabecalho + "{ \"descricao\":\"ObterCodigoUF\", \"total\":1 }]}");
  EXPECT_FALSE(rtl::FileExists(PastaDiagnostico() + "2020-01-1.ini"));
  EXPECT_FALSE(rtl::FileExists(PastaDiagnostico() + "2020-02-2.ini"));
  // The current week is left out of the upload and keeps counting in its file.
  EXPECT_EQ(Contagens(ArquivoHoje()).at("ObterCodigoUF"), "1");

  nfe.ObterCodigoUF("SP");  // the same week: nothing more is sent
  EXPECT_EQ(FServidor.Pedidos().size(), 2u);
  EXPECT_EQ(Contagens(ArquivoHoje()).at("ObterCodigoUF"), "2");
}

TEST_F(TelemetriaEnvioTest, NoEndpointNoTraffic) {
  TkrvNFe nfe;
  Configurar(nfe, "");
  nfe.ObterCodigoUF("SP");
  EXPECT_TRUE(FServidor.Pedidos().empty());
  // Two old periods are fewer than the number kept without an endpoint, so none is pruned.
  EXPECT_TRUE(Antigos());
  EXPECT_EQ(Contagens(ArquivoHoje()).at("ObterCodigoUF"), "1");
}

TEST_F(TelemetriaTest, WithoutAnEndpointOnlyTheLastPeriodsAreKept) {
  std::vector<std::string> antigos;
  // Twelve names come out oldest first, and the zero-padded month makes text order the same as
  // date order.
  for (int mes = 1; mes <= 6; ++mes)
    for (int semana : {1, 3}) antigos.push_back(rtl::Format("2020-%.2d-%d.ini", {mes, semana}));
  for (const std::string& nome : antigos) Escrever(PastaDiagnostico() + nome, "[DIAGNOSTIC]\r\nConsultarNF=1\r\n");
  Escrever(PastaDiagnostico() + "outro.ini", "[X]\r\n");  // not a period file: not the counter's
  TkrvNFe nfe;
  Preparar(nfe);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.ObterCodigoUF("SP");

  // The seven newest old files stay, from 2020-03-3 to 2020-06-3, and the current week makes eight
  // periods. The five from 2020-01-1 to 2020-03-1 are deleted.
  std::vector<std::string> esperados(antigos.end() - 7, antigos.end());
  esperados.push_back(TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  esperados.push_back("outro.ini");
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(rtl::ListFiles(PastaDiagnostico()), esperados);
  nfe.ObterCodigoUF("SP");  // the same period: nothing more goes
  EXPECT_EQ(rtl::ListFiles(PastaDiagnostico()), esperados);
}

TEST_F(TelemetriaEnvioTest, FailedUploadKeepsTheCountersForTheNextWeek) {
  struct Caso {
    std::string descricao;
    std::function<void(TkrvNFe&)> preparar;
    std::size_t pedidos;  // requests that reached the endpoint
    std::string motivo;
  };
  // With status 500 both files are still posted, so one failure does not stop the next file. The
  // other two cases fail before a request is made. Cutting the five letters of "https" from the
  // address and putting "http" in front changes the scheme and keeps the port.
  const Caso casos[] = {
      {"HTTP 500", [this](TkrvNFe&) { FServidor.DefinirStatus(500); }, 2, "status HTTP 500"},
      {"untrusted server", [](TkrvNFe& n) { n.SetArquivoCadeiaCertificados(""); }, 0, "SSL certificate problem"},
      {"plain HTTP address", [this](TkrvNFe& n) { n.SetTelemetriaUrl("http" + FServidor.Url().substr(5)); }, 0,
       "não usa HTTPS"},
  };
  for (const Caso& c : casos) {
    TkrvNFe nfe;
    Configurar(nfe, FServidor.Url());
    // Runs after Configurar so that it can override the settings made there.
    c.preparar(nfe);
    // The server's record grows over the cases, so the requests are counted as a difference.
    const std::size_t antes = FServidor.Pedidos().size();
    EXPECT_EQ(nfe.ObterCodigoUF("SP"), 35) << c.descricao;  // the operation goes on
    EXPECT_EQ(FServidor.Pedidos().size() - antes, c.pedidos) << c.descricao;
    EXPECT_TRUE(Antigos()) << c.descricao;
    EXPECT_EQ(Contagens(ArquivoHoje()).at("ObterCodigoUF"), "1") << c.descricao;
    const std::string log = Texto(Modulo() + "erros/nfe_exception.log");
    EXPECT_THAT(log, HasSubstr("Ocorreu um problema ao enviar dados para telemetria: ")) << c.descricao;
    // The reasons differ from case to case, so an entry left by an earlier case cannot satisfy
    // this check.
    EXPECT_THAT(log, HasSubstr(c.motivo)) << c.descricao;
    // Without this the later cases would find the current week's file and attempt no upload.
    rtl::DeleteFile(ArquivoHoje());  // as if a new week had begun
    FServidor.DefinirStatus(200);
  }

  // Once the endpoint confirms, the kept weeks go and their files with them.
  TkrvNFe nfe;
  Configurar(nfe, FServidor.Url());
  const std::size_t antes = FServidor.Pedidos().size();
  nfe.ObterCodigoUF("SP");
  EXPECT_EQ(FServidor.Pedidos().size() - antes, 2u);
  EXPECT_FALSE(rtl::FileExists(PastaDiagnostico() + "2020-01-1.ini"));
}

}  // namespace
}  // namespace krv::test

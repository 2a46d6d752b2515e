// The documents addressed to the company, against the authority simulator: a sweep by NSU up to the
// last one, a by-key query that saves the NF-e, the older download by key, the rejection of a query made
// too soon, and the replies that must never leave a file behind (a corrupt or oversized compressed
// document, a key the caller did not ask for, a key that would leave the folder).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

const std::string kCNPJ = "06929383000163";  // the sample NF-e's issuer
const std::string kChave = test::kSampleChave;
// Another well-formed key the simulator does not know.
const std::string kOutraChave = "43180906929383000163550010000000271000010307";
const std::string kKvo = "xmlns:kvo=\"http://www.portalfiscal.inf.br/nfe\"";

class EventosDistribuicaoTest : public ::testing::Test {
protected:
  EventosDistribuicaoTest() {
    test::UseClientCertificate(tarn, test::SampleIssuerP12());
    // The national section also reaches the older download service.
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", sim.ServersIni("RS") + "NFeDownloadNf=" + sim.Url("NfeDownloadNF") + "\r\n");
    test::LinkSchemaFolder(dir / "esquemas");
    eventos.SetAmbiente(akHomologacao);
    eventos.SetArquivoServidoresHom(dir / "hom.ini");
    eventos.SetVersaoManual(vm60);
    eventos.ConfigurarWsNacional();
    eventos.SetDiretorioEsquemas(dir / "esquemas/");
    eventos.SetDiretorioLog(dir / "log/");
    eventos.SetDiretorioDownloads(dir / "downloads");
    eventos.SetCNPJ(kCNPJ);
    eventos.SetOnDownloadNFe([this](const std::string& aArquivo) { baixados.push_back(aArquivo); });
  }

  // The sample NF-e authorised and a CC-e of it registered: the distribution then holds its summary, the
  // NF-e, the event's summary and the event (NSU 1 to 4).
  void Emitir() {
    tarn.SignerSettings().ElementToSign = "infNFe";
    const std::string nfe = tarn.SignXmlById(test::SampleNFe(), test::kSampleNFeId);
    Postar("NFeAutorizacao4", "<enviNFe xmlns=\"" + std::string(test::kNFeNs) +
                                  "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" + nfe + "</enviNFe>");
    Postar("NFeRecepcaoEvento4", test::EnvEventoDe(test::SignedEvento("110110", 1)));
  }
  void Postar(const std::string& aServico, const std::string& aMensagem) {
    const std::string r = tarn.PostSOAP(sim.Url(aServico), test::SoapEnvelope(aServico, aMensagem), test::SoapAction(aServico));
    ASSERT_TRUE(r.find("<cStat>104</cStat>") != std::string::npos || r.find("<cStat>128</cStat>") != std::string::npos)
        << r;
  }

  std::string Valor(const std::string& aXml, const std::string& aXPath) {
    std::string v;
    utils.XPathSelectSingleNode(aXml, aXPath, v, kKvo, true);
    return v;
  }
  std::vector<std::string> Downloads() { return rtl::ListFiles(dir / "downloads"); }
  std::string Baixado(const std::string& aNome) { return TkrvTarnUtils::LoadFromFile(rtl::JoinPath(dir / "downloads", aNome)); }
  bool ValidaComo(const std::string& aXml, const std::string& aXsd) {
    std::string saida;
    const bool ok = test::XmllintValidates(aXml, test::SchemasDir() + "PL_009_V4/" + aXsd, &saida);
    EXPECT_TRUE(ok) << saida;
    return ok;
  }
  // The failure of a call: its class and message.
  static std::pair<std::string, std::string> Falha(const std::function<void()>& aChamada) {
    try {
      aChamada();
    } catch (const EkrvException& e) {
      return {e.ClassName(), e.what()};
    }
    return {"<nada>", ""};
  }

  test::TempDir dir;
  test::TSefazSim sim{test::SampleAuthority()};
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
  std::vector<std::string> baixados;
};

TEST_F(EventosDistribuicaoTest, SweepFollowsUltNSUUpToMaxNSUThenWaitsAsTold) {
  Emitir();
  sim.SetFaults(R"({"NFeDistribuicaoDFe": {"lote": "3"}})");
  std::string nsu = "0";  // from the start
  std::vector<std::string> schemas, cStats;
  for (int i = 0; i < 5; ++i) {
    const std::string resposta = eventos.ConsultarDistribuicaoDFe("43", kCNPJ, nsu, nkUltimo, "");
    const std::string cStat = Valor(resposta, "//kvo:retDistDFeInt/kvo:cStat");
    cStats.push_back(cStat);
    if (cStat != "138") break;
    const std::string ult = Valor(resposta, "//kvo:retDistDFeInt/kvo:ultNSU");
    EXPECT_GT(ult, nsu == "0" ? std::string(15, '0') : nsu);
    EXPECT_LE(ult, Valor(resposta, "//kvo:retDistDFeInt/kvo:maxNSU"));
    rtl::TStringList docs;
    utils.XPathSelectNodes(resposta, "//kvo:loteDistDFeInt/kvo:docZip/@schema", docs, kKvo, true);
    for (int d = 0; d < docs.Count(); ++d) schemas.push_back(docs[d]);
    // Each document unpacks to what its schema names.
    std::string primeiro;
    utils.XPathSelectSingleNode(resposta, "//kvo:loteDistDFeInt/kvo:docZip", primeiro, kKvo, true);
    EXPECT_NE(TkrvTarnUtils::DecompressBase64Gz(primeiro).find("<" + docs[0].substr(0, docs[0].find('_'))),
              std::string::npos);
    nsu = ult;
  }
  EXPECT_EQ(cStats, (std::vector<std::string>{"138", "138", "137"}));
  EXPECT_EQ(schemas, (std::vector<std::string>{"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_v1.01.xsd",
                                               "procEventoNFe_v1.00.xsd"}));
  EXPECT_EQ(nsu, "000000000000004");

  // Asked again at once, the authority refuses; its answer reaches the caller as it is.
  const std::string cedo = eventos.ConsultarDistribuicaoDFe("43", kCNPJ, nsu, nkUltimo, "");
  EXPECT_EQ(Valor(cedo, "//kvo:retDistDFeInt/kvo:cStat"), "656") << cedo;
  EXPECT_NE(Valor(cedo, "//kvo:retDistDFeInt/kvo:xMotivo").find("Consumo Indevido"), std::string::npos);
  EXPECT_TRUE(baixados.empty());
  EXPECT_TRUE(Downloads().empty());  // a sweep saves nothing
}

TEST_F(EventosDistribuicaoTest, ByKeyQuerySavesTheNFeUnderTheKey) {
  Emitir();
  const std::string resposta = eventos.ConsultarDistribuicaoDFe("43", kCNPJ, "0", nkConsChNFe, kChave);
  EXPECT_EQ(Valor(resposta, "//kvo:retDistDFeInt/kvo:cStat"), "138") << resposta;
  ASSERT_EQ(Downloads(), std::vector<std::string>{kChave + "-nfe.xml"});
  const std::string nfe = Baixado(kChave + "-nfe.xml");
  EXPECT_TRUE(nfe.starts_with("<nfeProc")) << nfe.substr(0, 200);
  ValidaComo(nfe, "procNFe_v4.00.xsd");
  std::string saida;
  EXPECT_TRUE(test::XmlsecVerifies(nfe, "infNFe", test::TestPki().CaCert, &saida)) << saida;

  // The request went as the standard writes it, and was logged.
  const std::string pedido = TkrvTarnUtils::LoadFromFile(dir / "log/1-env-dfe.xml");
  EXPECT_NE(pedido.find("<cUFAutor>43</cUFAutor><CNPJ>" + kCNPJ + "</CNPJ><consChNFe><chNFe>" + kChave), std::string::npos)
      << pedido;
}

// The reply's compressed document is spoilt or is not the asked NF-e (another key's, the key's summary,
// an event of it), or the caller's key would leave the folder: a clear failure, and no file, empty or not.
TEST_F(EventosDistribuicaoTest, BadDocumentsAndKeysLeaveNoFile) {
  Emitir();
  const std::string falha = "Um problema foi encontrado durante a Consulta de Distribuição DF-e: \"";
  const std::string naoEa = ", e não a NF-e da chave " + kChave + "; nada foi gravado.\"";
  struct {
    const char* Falha;  // the switch and its value
    std::string Chave;
    const char* Classe;
    std::string Mensagem;
  } casos[] = {
      {"docZip=corrupt", kChave, "EkrvNFeEventosException",
       falha + "O documento compactado (docZip) da resposta está corrompido ou vazio; nada foi gravado.\""},
      {"docZip=oversized", kChave, "EkrvNFeEventosException",
       falha + "O documento compactado (docZip) da resposta passa de 64 MB ao ser descompactado; nada foi gravado.\""},
      {"bykey=other", kChave, "EkrvNFeEventosException",
       falha + "A resposta traz nfeProc da chave 43180906929383000163550010000000261000010310" + naoEa},
      {"bykey=summary", kChave, "EkrvNFeEventosException", falha + "A resposta traz resNFe da chave " + kChave + naoEa},
      {"bykey=event", kChave, "EkrvNFeEventosException",
       falha + "A resposta traz procEventoNFe da chave " + kChave + naoEa},
      {"", "../../../../../../../../../../tmp/evil-nfe.x", "EkrvNFeDFeChaveInvalidaException",
       "Chave da consulta precisa ter 44 digitos"},
  };
  for (const auto& c : casos) {
    const std::string chave = std::string(c.Falha).substr(0, std::string(c.Falha).find('='));
    const std::string valor = *c.Falha ? std::string(c.Falha).substr(chave.size() + 1) : "";
    sim.SetFaults(*c.Falha ? R"({"NFeDistribuicaoDFe": {")" + chave + R"(": ")" + valor + "\"}}" : "");
    ASSERT_EQ(c.Chave.size(), 44u);
    const std::size_t antes = sim.Requests().size();
    EXPECT_EQ(Falha([&] { eventos.ConsultarDistribuicaoDFe("43", kCNPJ, "0", nkConsChNFe, c.Chave); }),
              std::make_pair(std::string(c.Classe), std::string(c.Mensagem)));
    EXPECT_TRUE(Downloads().empty()) << c.Falha;
    EXPECT_FALSE(rtl::FileExists("/tmp/evil-nfe.x-nfe.xml"));
    if (!*c.Falha) {
      EXPECT_EQ(sim.Requests().size(), antes);  // refused before anything was sent
    }
  }
}

TEST_F(EventosDistribuicaoTest, DownloadSavesEachDeliveredNFeAndAnnouncesIt) {
  Emitir();
  for (const std::string forma : {"", "proc"}) {
    sim.SetFaults(forma.empty() ? "" : R"({"NfeDownloadNF": {"download": "proc"}})");
    baixados.clear();
    // A blank after the comma separates; the unknown key is answered 632 and saves nothing.
    const std::string resposta = eventos.DownloadNFe(kChave + ", " + kOutraChave);
    EXPECT_EQ(Valor(resposta, "//kvo:retDownloadNFe/kvo:cStat"), "139") << resposta;
    EXPECT_EQ(Valor(resposta, "//kvo:retNFe[2]/kvo:cStat"), "632");
    const std::string arquivo = rtl::JoinPath(utils.ExpandPath(dir / "downloads"), kChave + "-NFe.xml");
    EXPECT_EQ(baixados, std::vector<std::string>{arquivo}) << forma;
    ASSERT_EQ(Downloads(), std::vector<std::string>{kChave + "-NFe.xml"});
    const std::string nfe = Baixado(kChave + "-NFe.xml");
    EXPECT_EQ(nfe.find("<?xml", 5), std::string::npos) << "the protocol's declaration stays out";
    ValidaComo(nfe, "procNFe_v4.00.xsd");
    rtl::DeleteFile(arquivo);
  }
}

// The host is told of a file once it is whole; a handler that fails is a failure of the files' step.
TEST_F(EventosDistribuicaoTest, AFailingAnnouncementFailsTheDownloadWithTheFileWhole) {
  Emitir();
  std::string lido;
  eventos.SetOnDownloadNFe([&](const std::string& aArquivo) {
    lido = TkrvTarnUtils::LoadFromFile(aArquivo);
    throw std::runtime_error("o programa recusou o arquivo");
  });
  EXPECT_EQ(Falha([&] { eventos.DownloadNFe(kChave); }),
            std::make_pair(std::string("EkrvNFeEventoDownloadNFeException"),
                           std::string("Um problema foi encontrado durante o Download da NFe: \"Um problema foi "
                                       "encontrado durante da descompactação das NFe: \"o programa recusou o "
                                       "arquivo\"\"")));
  EXPECT_NE(lido.find("<protNFe"), std::string::npos) << lido;
  EXPECT_EQ(lido, Baixado(kChave + "-NFe.xml"));
}

TEST_F(EventosDistribuicaoTest, DownloadRefusesKeysNotAskedForAndSpoiltDocuments) {
  Emitir();
  const std::string prefixo = "Um problema foi encontrado durante o Download da NFe: \"Um problema foi encontrado "
                              "durante da descompactação das NFe: \"";
  struct {
    const char* Faltas;
    std::string Mensagem;
  } casos[] = {
      {R"({"NfeDownloadNF": {"forge": "1"}})",
       prefixo + "A resposta traz a chave \"43180906929383000163550010000000261000010302\", que não foi solicitada; "
                 "nada foi gravado.\"\""},
      {R"({"NfeDownloadNF": {"docZip": "corrupt"}})",
       prefixo + "O documento compactado NFeZip da resposta está corrompido ou vazio; nada foi gravado.\"\""},
      {R"({"NfeDownloadNF": {"docZip": "oversized"}})",
       prefixo + "O documento compactado NFeZip da resposta passa de 64 MB ao ser descompactado; nada foi gravado.\"\""},
      // The NF-e and its protocol, each under the cap, over it together.
      {R"({"NfeDownloadNF": {"docZip": "large"}})",
       prefixo + "Os documentos compactados da resposta passam de 64 MB juntos ao serem descompactados (em "
                 "protNFeZip); nada foi gravado.\"\""},
  };
  for (const auto& c : casos) {
    sim.SetFaults(c.Faltas);
    EXPECT_EQ(Falha([&] { eventos.DownloadNFe(kChave); }),
              std::make_pair(std::string("EkrvNFeEventoDownloadNFeException"), c.Mensagem));
    EXPECT_TRUE(Downloads().empty()) << c.Faltas;
    EXPECT_TRUE(baixados.empty());
  }
}

TEST_F(EventosDistribuicaoTest, DestinedQueryFromTheStartSendsZero) {
  // No destined-NF-e address in the servers file: the request is checked and logged, then the post fails.
  utils.SetSalvarLogs(true);
  const auto [classe, mensagem] = Falha([&] { eventos.ConsultarNFeDestinadas(0, 1, "  "); });
  EXPECT_EQ(classe, "EkrvNFeEventosException");
  EXPECT_TRUE(mensagem.starts_with("Um problema foi encontrado durante a Consulta de NF Destinadas: \"Servidor para "
                                   "nfeConsultaNFDest não definido"))
      << mensagem;
  const std::string pedido = TkrvTarnUtils::LoadFromFile(dir / "log/1-cons-env.xml");
  EXPECT_NE(pedido.find("<CNPJ>" + kCNPJ + "</CNPJ><indNFe>0</indNFe><indEmi>1</indEmi><ultNSU>0</ultNSU>"),
            std::string::npos)
      << pedido;
}

// Each query of the events logs its request under its kind before the post and the answer after it: the
// NF-e query under the key, the others' requests under "1" and their answers under the time of writing.
// A servers file without the service's address fails after the request's log, and no answer is logged.
TEST_F(EventosDistribuicaoTest, EachQueryLogsItsRequestAndItsAnswerUnderItsKinds) {
  Emitir();
  // Each log as "<kind> <Id>", or "<kind> (time)" when named by the time of its writing.
  std::vector<std::string> logs;
  utils.SetOnLogContent([&](const std::string& aTipo, const std::string& aId, const std::string& aArquivo,
                            const std::string& aTexto) {
    EXPECT_FALSE(aTexto.empty()) << aTipo;
    const std::string fim = "-" + aTipo + ".xml";
    const bool datado = aArquivo.size() == 17 + fim.size() && rtl::IsDigits(aArquivo.substr(0, 17)) &&
                        aArquivo.ends_with(fim);
    if (!datado) {
      EXPECT_EQ(aArquivo, aId + fim);
    }
    logs.push_back(aTipo + " " + (datado ? std::string("(time)") : aId));
  });
  struct {
    const char* Nome;
    std::function<std::string()> Chamada;
    const char* CStat;  // of the answer; empty: the call fails without a post
    std::vector<std::string> Logs;
  } casos[] = {
      {"ConsultarNF",
       [&] {
         eventos.ConfigurarWsEventosReforma();  // the state's section
         const std::string resposta = eventos.ConsultarNF(kChave);
         eventos.ConfigurarWsNacional();
         return resposta;
       },
       "100",
       {"ped-sit " + kChave, "sit " + kChave}},
      {"ConsultarDistribuicaoDFe", [&] { return eventos.ConsultarDistribuicaoDFe("43", kCNPJ, "0", nkUltimo, ""); },
       "138", {"env-dfe 1", "ret-dfe (time)"}},
      {"DownloadNFe", [&] { return eventos.DownloadNFe(kChave); }, "139",
       {"down-env 1", "down-ret (time)"}},
      {"ConsultarNFeDestinadas", [&] { return eventos.ConsultarNFeDestinadas(0, 0, "0"); }, "",
       {"cons-env 1"}},
  };
  for (const auto& c : casos) {
    logs.clear();
    const std::size_t antes = sim.Requests().size();
    std::string resposta;
    if (*c.CStat) {
      resposta = c.Chamada();
      EXPECT_EQ(ObterValorTag("cStat", resposta), c.CStat) << c.Nome << ": " << resposta;
      EXPECT_EQ(sim.Requests().size(), antes + 1) << c.Nome;
    } else {
      EXPECT_EQ(Falha([&] { c.Chamada(); }).first, "EkrvNFeEventosException") << c.Nome;
      EXPECT_EQ(sim.Requests().size(), antes) << c.Nome;
    }
    EXPECT_EQ(logs, c.Logs) << c.Nome;
  }
  utils.SetOnLogContent(nullptr);
}

// Every argument check, before anything is sent.
TEST_F(EventosDistribuicaoTest, ArgumentChecksComeFirstInTheirOrder) {
  const std::string k43 = std::string(43, '1');
  using F = std::function<void(TkrvNFeEventos&)>;
  auto dfe = [](std::string uf, std::string doc, std::string nsu, std::string chave) -> F {
    return [=](TkrvNFeEventos& e) { e.ConsultarDistribuicaoDFe(uf, doc, nsu, nkUltimo, chave); };
  };
  auto cnpj = [](std::string c, F f) -> F {
    return [=](TkrvNFeEventos& e) {
      e.SetCNPJ(c);
      f(e);
    };
  };
  struct {
    F Chamada;
    const char* Classe;
    std::string Mensagem;
  } casos[] = {
      {dfe("1 ", kCNPJ, "0", ""), "EkrvNFeDFeUFInvalidaException", "Código da UF deve ter dois digitos."},
      {dfe("35 ", kCNPJ, "0", ""), "EkrvNFeDFeUFInvalidaException", "Código da UF deve conter somente números."},
      {dfe("4A", kCNPJ, "0", ""), "EkrvNFeDFeUFInvalidaException", "Código da UF deve conter somente números."},
      {dfe("43", kCNPJ, "123", ""), "EkrvNFeDFeNSUInvalidaException", "NSU deve conter 15 dígitos."},
      {dfe("43", kCNPJ, "00000000000001A", ""), "EkrvNFeDFeNSUInvalidaException", "NSU deve conter somente números."},
      {dfe("43", "0692938300016", "0", ""), "EkrvNFeDFeCNPJInvalidoException",
       "Para CNPJ utilize 14 dígitos, para CPF utilize 11 dígitos."},
      {dfe("43", "06929383000164", "0", ""), "EkrvNFeDFeCNPJInvalidoException", "CNPJ é inválido."},
      {dfe("43", "11111111112", "0", ""), "EkrvNFeDFeCPFInvalidoException", "CPF é inválido."},
      {dfe("43", kCNPJ, "0", k43), "EkrvNFeDFeChaveInvalidaException", "Chave da consulta precisa ter 44 digitos"},
      {dfe("43", kCNPJ, "0", k43 + "x"), "EkrvNFeDFeChaveInvalidaException", "Chave da consulta precisa ter 44 digitos"},
      {cnpj("06929383000164", [](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(0, 0, ""); }),
       "EkrvNFeEventosCNPJInvalidException", "CNPJ é inválido."},
      {cnpj("11111111112", [](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(0, 0, ""); }),
       "EkrvNFeEventosCNPJInvalidException", "CPF é inválido."},
      {[](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(3, 0, ""); }, "EkrvNFeEventosIndNFeInvalidException",
       "Indicador de NF-e (indNFe) da Consulta é inválido."},
      {[](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(0, 2, ""); }, "EkrvNFeEventosIndEmiInvalidException",
       "Indicador do Emissor (indEmi) da NF-e é inválido."},
      {[](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(0, 0, "12a"); }, "EkrvNFeEventosUltNSUInvalidException",
       "Último NSU (ultNSU) deve conter apenas números."},
      {[](TkrvNFeEventos& e) { e.ConsultarNFeDestinadas(0, 0, std::string(16, '1')); },
       "EkrvNFeEventosUltNSUInvalidException", "Último NSU (ultNSU) deve conter apenas no máximo 15 dígitos."},
      {cnpj("06929383000164", [](TkrvNFeEventos& e) { e.DownloadNFe(""); }), "EkrvNFeEventosCNPJInvalidException",
       "CNPJ é inválido."},
      {[](TkrvNFeEventos& e) { e.DownloadNFe("  "); }, "EkrvNFeEventosChaveInvalidException",
       "Nenhuma Chave de NF-e foi informada."},
      {[=](TkrvNFeEventos& e) {
         std::string chaves = kChave;
         for (int i = 0; i < 10; ++i) chaves += "," + kChave;
         e.DownloadNFe(chaves);
       },
       "EkrvNFeEventoDownloadLimitNotasException", "São permitidas no máximo 10 notas por solicitação de download."},
      {[=](TkrvNFeEventos& e) { e.DownloadNFe(kChave + "," + k43); }, "EkrvNFeEventosChaveInvalidException",
       "A Chave \"" + k43 + "\" é inválida. Deve conter exatamente 44 dígitos"},
      {[=](TkrvNFeEventos& e) { e.DownloadNFe(k43 + "/"); }, "EkrvNFeEventosChaveInvalidException",
       "A Chave \"" + k43 + "/\" é inválida. Deve conter apenas números"},
      // Double quotes group: a quoted blank stays inside the key.
      {[=](TkrvNFeEventos& e) { e.DownloadNFe("\"" + k43.substr(1) + " 1\""); }, "EkrvNFeEventosChaveInvalidException",
       "A Chave \"" + k43.substr(1) + " 1\" é inválida. Deve conter apenas números"},
  };
  for (const auto& c : casos) {
    TkrvNFeEventos e{&tarn, &utils, nullptr};
    e.SetCNPJ(kCNPJ);
    EXPECT_EQ(Falha([&] { c.Chamada(e); }), std::make_pair(std::string(c.Classe), c.Mensagem));
  }
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
}  // namespace krv

// Signing and sending of event batches: the signed events verify and validate, a batch goes to the
// authority simulator over mutual TLS and its answer comes back, the checks stop a batch before anything
// is logged or posted, and a post answered "Not Found (404)" is repeated once.
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventosBase.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

using test::TEventosCCe;

// The real transport, whose first post is answered 404 by the simulator.
class TTarnPrimeiro404 : public TkrvTarnX {
public:
  std::string PostSOAP(const std::string& aURL, const std::string& aContent, const std::string& aAction) override {
    ++Posts;
    return TkrvTarnX::PostSOAP(Posts == 1 ? aURL + "?fault=404" : aURL, aContent, aAction);
  }
  int Posts = 0;
};

// The real transport, the answer's result element in the namespace a state names for its event service.
class TTarnNamespaceDoEstado : public TkrvTarnX {
public:
  std::string PostSOAP(const std::string& aURL, const std::string& aContent, const std::string& aAction) override {
    return rtl::StringReplace(TkrvTarnX::PostSOAP(aURL, aContent, aAction),
                              std::string(test::kNFeNs) + "/wsdl/NFeRecepcaoEvento4", Namespace);
  }
  std::string Namespace;
};

class EventosEnvioTest : public ::testing::Test {
protected:
  // The events are of the sample NF-e, authorised by its authority.
  static void SetUpTestSuite() {
    Sim = new test::TSefazSim(test::SampleAuthority());
    test::AuthoriseSampleNFe(*Sim);
  }
  static void TearDownTestSuite() {
    delete Sim;
    Sim = nullptr;
  }

  EventosEnvioTest() {
    test::UseClientCertificate(tarn, test::SampleIssuerP12());
    Configurar(eventos);
  }

  void Configurar(TkrvEventos& aEventos) {
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", Sim->ServersIni("RS"));
    test::LinkSchemaFolder(dir / "esquemas");
    TkrvTarnUtils::SaveToFile(dir / "esquemas/Mapping.txt",
                              "[ValidarXML]\r\nENVIOCCE=envCCe_v1.00.xsd\r\nENVIOCANCEVENTO=envEventoCancNFe_v1.00.xsd\r\n"
                              "ENVIOEVENTO=envEvento_v1.00.xsd\r\n");
    aEventos.SetAmbiente(akHomologacao);
    aEventos.SetArquivoServidoresHom(dir / "hom.ini");
    aEventos.SetUF("RS");
    aEventos.SetUFWS("RS");
    aEventos.SetVersaoManual(vm60);
    aEventos.SetDiretorioEsquemas(dir / "esquemas/");
    aEventos.SetDiretorioLog(dir / "log/");
  }

  std::string Assinados(const std::string& aTp = "110110") {
    return eventos.AssinarEvento("<lote>" + test::InfEventoDe(aTp, 1) + "</lote>");
  }

  static inline test::TSefazSim* Sim = nullptr;
  test::TempDir dir;
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TEventosCCe eventos{&tarn, &utils, nullptr};
};

TEST_F(EventosEnvioTest, SignedEventsVerifyOneByOne) {
  // A host's pretty-printed event, with a line break inside a value and an "º".
  std::string inf2 = rtl::StringReplace(test::InfEventoDe("110110", 2), "Corrige o endereco",
                                        "Corrige o nº do\r\nendereco");
  const std::string assinado = eventos.AssinarEvento("<lote>\r\n" + test::InfEventoDe("110110", 1) + "\r\n" + inf2 +
                                                     test::InfEventoDe("110110", 3) + "</lote>");
  EXPECT_EQ(test::Count(assinado, "<evento "), 3);
  EXPECT_EQ(test::Count(assinado, "<Signature "), 3);
  EXPECT_EQ(assinado.find("º"), std::string::npos);
  for (int seq = 1; seq <= 3; ++seq) {
    const std::string id = "ID110110" + test::kChaveEvento + "0" + std::to_string(seq);
    const std::size_t inicio = assinado.rfind("<evento ", assinado.find(id));
    const std::string evento = assinado.substr(inicio, assinado.find("</evento>", inicio) + 9 - inicio);
    std::string saida;
    EXPECT_TRUE(test::XmlsecVerifies(evento, "infEvento", test::TestPki().CaCert, &saida)) << seq << saida;
  }
  EXPECT_EQ(test::MessageOf<EkrvEventoCheckParams>([&] { eventos.AssinarEvento(""); }),
            "Não foi possível Assinar o evento, o arquivo informado está vazio");
}

TEST_F(EventosEnvioTest, CompactingTheSignatureDeletesPairsOfBlanks) {
  for (const auto& [brancos, resta] : {std::pair{2, 0}, std::pair{3, 1}, std::pair{4, 0}}) {
    const std::string valor = "AB" + std::string(brancos, ' ') + "CD";
    EXPECT_EQ(eventos.CompactarAssinatura("<SignatureValue>" + valor + "</SignatureValue>"),
              "<SignatureValue>AB" + std::string(resta, ' ') + "CD</SignatureValue>");
  }
}

TEST_F(EventosEnvioTest, BatchReachesTheAuthorityAndItsAnswerComesBack) {
  std::string logEnvio, logRetorno;
  const std::string resposta =
      eventos.EnviarLoteEventos("1", "evento_envio.xml", "ENVIOCCE", Assinados(), "", "", logEnvio, logRetorno);
  EXPECT_TRUE(resposta.starts_with("<retEnvEvento")) << resposta;
  EXPECT_EQ(TkrvTarnUtils().GetValueTag("cStat", resposta, "retEvento"), "135") << resposta;
  EXPECT_EQ(logEnvio, "1-env-lot.xml");
  EXPECT_EQ(logRetorno, "1-rec.xml");
  EXPECT_TRUE(rtl::FileExists(dir / "log/1-env-lot.xml"));
  EXPECT_NE(TkrvTarnUtils::LoadFromFile(dir / "log/1-rec.xml").find("<cStat>135</cStat>"), std::string::npos);

  // The distribution file of that event from the two logs.
  const std::string xml = eventos.GerarXmlDestinatario("ID110110" + test::kChaveEvento + "01", "1-env-lot.xml",
                                                       "1-rec.xml", "", "");
  TkrvTarnUtils u;
  EXPECT_NO_THROW(u.ValidateSchema(xml, test::kNFeNs, test::SchemasDir() + "PL_009_V4/procCCeNFe_v1.00.xsd"))
      << u.SchemaErrors();
}

TEST_F(EventosEnvioTest, ChecksStopTheBatchBeforeAnythingIsLoggedOrPosted) {
  const std::size_t antes = Sim->Requests().size();
  EXPECT_EQ(test::MessageOf<EkrvEventoInvalidSigner>([&] {
              eventos.EnviarLoteEventos("2", "evento_envio.xml", "ENVIOCCE", "<evento xmlns=\"" + std::string(test::kNFeNs) +
                                        "\" versao=\"1.00\">" + test::InfEventoDe("110110", 1) + "</evento>", "", "");
            }),
            "A nota não possui assinatura");
  EXPECT_EQ(test::MessageOf<EkrvEventoCheckParams>([&] {
              eventos.EnviarLoteEventos("lóte", "evento_envio.xml", "ENVIOCCE", "", "", "");
            }),
            "Numero do Lote não pode conter acento: lóte");
  // A batch number names the log files: a path is refused.
  EXPECT_EQ(test::MessageOf<EkrvEventoCheckParams>([&] {
              eventos.EnviarLoteEventos("../../x", "evento_envio.xml", "ENVIOCCE", Assinados(), "", "");
            }),
            "Numero do Lote deve ter apenas dígitos, até 15: ../../x");
  EXPECT_EQ(Sim->Requests().size(), antes);
  EXPECT_FALSE(rtl::DirectoryExists(dir / "log"));
  EXPECT_TRUE(test::MessageOf<EkrvNFeException>([&] {
                eventos.EnviarLoteCancelamento("1", "../" + test::kChaveEvento, Assinados("110111"), "", "");
              }).starts_with("Erro ao cancelar NF-e por evento: "));
}

TEST_F(EventosEnvioTest, ANotFoundPostIsRepeatedOnce) {
  TTarnPrimeiro404 tarn404;
  test::UseClientCertificate(tarn404, test::SampleIssuerP12());
  TEventosCCe ev(&tarn404, &utils, nullptr);
  Configurar(ev);
  const std::string resposta = ev.EnviarLoteCancelamento("1", test::kChaveEvento, ev.AssinarEvento(
      "<lote>" + test::InfEventoDe("110111", 1) + "</lote>"), "", "");
  EXPECT_EQ(tarn404.Posts, 2);
  // A cancellation of an NF-e issued in 2018: registered out of time.
  EXPECT_EQ(TkrvTarnUtils().GetValueTag("cStat", resposta, "retEvento"), "155") << resposta;
  EXPECT_TRUE(rtl::FileExists(dir / "log/" + test::kChaveEvento + "-caneve-env.xml"));

  // Twice 404: the second failure reaches the caller.
  TkrvTarnUtils::SaveToFile(dir / "hom.ini",
                            rtl::StringReplace(Sim->ServersIni("RS"), "NFeRecepcaoEvento4.asmx", "NFeRecepcaoEvento4.asmx?fault=404"));
  rtl::SetFileAgeSeconds(dir / "hom.ini", 100);
  const std::size_t antes = Sim->Requests().size();
  EXPECT_NE(test::MessageOf<EkrvNFeException>([&] {
              eventos.EnviarLoteCancelamento("1", test::kChaveEvento, Assinados("110111"), "", "");
            }).find("Not Found (404)"),
            std::string::npos);
  EXPECT_EQ(Sim->Requests().size(), antes + 2);
}

TEST_F(EventosEnvioTest, TheStatesTargetNamespaceFindsTheAnswerAndTheStandardOnesStillDo) {
  const std::string doEstado = "http://www.sefaz.rs.gov.br/wsdl/RecepcaoEvento";
  const std::string padrao = std::string(test::kNFeNs) + "/wsdl/NFeRecepcaoEvento4";
  struct TCaso {
    std::string NaResposta, NoArquivo;  // the result element's namespace; the servers file's key ("" none)
    bool Desenvelopado;
  };
  const TCaso casos[] = {
      {doEstado, doEstado, true},
      {padrao, doEstado, true},
      {padrao, "", true},
      // A namespace the servers file does not name: the answer comes back with its result element, as before.
      {doEstado, "", false},
  };
  TTarnNamespaceDoEstado tarnEstado;
  test::UseClientCertificate(tarnEstado, test::SampleIssuerP12());
  TEventosCCe ev(&tarnEstado, &utils, nullptr);
  Configurar(ev);
  const std::string cce = ev.AssinarEvento("<lote>" + test::InfEventoDe("110110", 1) + "</lote>");
  int lote = 20;
  for (const TCaso& caso : casos) {
    tarnEstado.Namespace = caso.NaResposta;
    const std::string chave = caso.NoArquivo.empty() ? "" : "TargetNamespaceCCe=" + caso.NoArquivo + "\r\n";
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", rtl::StringReplace(Sim->ServersIni("RS"), "[RS]\r\n", "[RS]\r\n" + chave));
    rtl::SetFileAgeSeconds(dir / "hom.ini", 100 + lote);
    const std::string resposta =
        ev.EnviarLoteEventos(std::to_string(++lote), "evento_envio.xml", "ENVIOCCE", cce, "", "");
    EXPECT_EQ(resposta.starts_with("<retEnvEvento"), caso.Desenvelopado) << caso.NaResposta << " " << resposta;
    EXPECT_NE(resposta.find("<cStat>"), std::string::npos) << resposta;
  }
}

TEST_F(EventosEnvioTest, BeforeTheEventServiceOfVersion3TheCallersServiceIsUsed) {
  const std::string assinados = Assinados();
  // Manual 5.0: templates from the state's folder; the servers file has no "nfeRecepcaoEvento3".
  test::ConfigurarAntes50(eventos, dir / "tpl/", dir / "antigo.ini", Sim->Url("NFeRecepcaoEvento4"));
  const std::string resposta = eventos.EnviarLoteEventos("3", "evento_envio.xml", "ENVIOCCE", assinados, "", "");
  EXPECT_EQ(TkrvTarnUtils().GetValueTag("cStat", resposta, "retEvento"), "135") << resposta;
  const std::string pedido = Sim->Requests().back();
  EXPECT_NE(pedido.find("/wsdl/RecepcaoEvento/nfeRecepcaoEvento"), std::string::npos) << pedido;
  EXPECT_NE(pedido.find("<cUF>43</cUF>"), std::string::npos) << pedido;
}

TEST_F(EventosEnvioTest, TheAuthoritysRejectionsReachTheCaller) {
  TkrvTarnUtils u;
  auto enviar = [&](const std::string& aComando, const std::string& aAssinados) {
    const std::string r = eventos.EnviarLoteEventos("7", "evento_envio.xml", aComando, aAssinados, "", "");
    const std::string pai = u.GetValueTag("retEvento", r).empty() ? "" : "retEvento";
    return u.GetValueTag("cStat", r, pai) + " " + u.GetValueTag("xMotivo", r, pai);
  };
  // A key with a wrong check digit, and a well-formed one of an NF-e the authority never authorised.
  const auto deChave = [&](const std::string& aChave) {
    return eventos.AssinarEvento(rtl::StringReplace(test::InfEventoDe("110110", 1), test::kChaveEvento, aChave));
  };
  EXPECT_EQ(enviar("ENVIOCCE", deChave(test::kChaveEvento.substr(0, 43) + "2")),
            "236 Rejeição: Chave de Acesso com dígito verificador inválido");
  EXPECT_EQ(enviar("ENVIOCCE", deChave(MontarChaveNFe("2018-09-25", "43", "06929383000163", "55", "1", "28", "1",
                                                      "00001030", ""))),
            "494 Rejeição: Chave de Acesso inexistente");

  // A key of its own, so that no other send of the suite has registered its events: the sample NF-e
  // numbered 27, authorised.
  const std::string outra = "43180906929383000163550010000000271000010309";
  test::AuthoriseNFe(*Sim, "RS", test::SampleIssuerP12(),
                     rtl::StringReplace(rtl::StringReplace(rtl::StringReplace(test::SampleNFe(), test::kSampleChave, outra),
                                                           "<nNF>26</nNF>", "<nNF>27</nNF>"),
                                        "<cDV>1</cDV>", "<cDV>9</cDV>"));
  auto daOutra = [&](const std::string& aTp, int aSeq) {
    return eventos.AssinarEvento("<lote>" + rtl::StringReplace(test::InfEventoDe(aTp, aSeq), test::kChaveEvento, outra) +
                                 "</lote>");
  };
  const std::string cce = daOutra("110110", 1);
  EXPECT_EQ(enviar("ENVIOCCE", cce), "135 Evento registrado e vinculado a NF-e");
  EXPECT_EQ(enviar("ENVIOCCE", cce), "573 Rejeição: Duplicidade de Evento");

  const std::string canc = daOutra("110111", 1);
  EXPECT_EQ(enviar("ENVIOCANCEVENTO", canc), "155 Cancelamento homologado fora de prazo");
  EXPECT_EQ(enviar("ENVIOCANCEVENTO", canc), "420 Rejeição: Cancelamento para NF-e já cancelada");

  // Changed after signing: the signature no longer matches.
  const std::string alterado = rtl::StringReplace(eventos.AssinarEvento("<lote>" + test::InfEventoDe("110110", 2) +
                                                  "</lote>"), "Corrige o endereco", "Corrige o telefone");
  EXPECT_EQ(enviar("ENVIOCCE", alterado), "297 Rejeição: Assinatura difere do calculado");

  // Valid for the generic event schema, not for the CC-e's (a correction too short).
  const std::string curta = eventos.AssinarEvento(
      "<lote>" + rtl::StringReplace(test::InfEventoDe("110110", 3), "Corrige o endereco do destinatario", "Curta") + "</lote>");
  EXPECT_TRUE(enviar("ENVIOEVENTO", curta).starts_with("215 Rejeição: Falha no schema XML")) << enviar("ENVIOEVENTO", curta);

  // A type with a batch schema of its own is checked by it. The generic batch schema takes any detail: each
  // event's detail is checked against its own type's schema, and a type without one is no event of the layout.
  auto comoTipo = [&](const std::string& aTp) {
    const std::string inf = rtl::StringReplace(test::InfEventoDe("110110", 5), test::kChaveEvento, outra);
    return eventos.AssinarEvento("<lote>" + rtl::StringReplace(inf, "110110", aTp) + "</lote>");
  };
  EXPECT_TRUE(enviar("ENVIOEVENTO", comoTipo("110130")).starts_with("215 Rejeição: Falha no schema XML"));
  EXPECT_EQ(enviar("ENVIOEVENTO", comoTipo("111500")), "493 Rejeição: Evento não atende o Schema XML específico");
  EXPECT_EQ(enviar("ENVIOEVENTO", comoTipo("110119")), "491 Rejeição: O tpEvento informado inválido");
}

}  // namespace
}  // namespace krv

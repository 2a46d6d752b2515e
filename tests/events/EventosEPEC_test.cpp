// The EPEC send: end to end against the authority simulator with its recipient file checked against the
// official schema, the checks before anything leaves, and when the recipient file is (not) written; the
// loaders of the EPEC builder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// The events component whose event reception answers with a given text instead of posting (for the answers
// the simulator does not give); what it was handed is kept.
class TEventosRespostaFixa : public TkrvNFeEventos {
public:
  using TkrvNFeEventos::TkrvNFeEventos;
  std::string PostarRecepcaoEvento(const std::string& aLote) override {
    Postado = aLote;
    return Resposta;
  }
  std::string Resposta;
  std::string Postado;
};

// The answer of the national environment to one EPEC.
std::string RetEnvEPEC(const std::string& aCStat, const std::string& aChave = test::kChaveEvento) {
  return rtl::StringReplace(test::RetEnvEventoDe(test::RetEventoDe(aCStat, "110140", 1)),
                            "<chNFe>" + test::kChaveEvento + "</chNFe>", "<chNFe>" + aChave + "</chNFe>");
}

class EventosEPECTest : public test::TSefazSimSuite {
protected:
  // The EPEC of the sample NF-e is signed by its issuer.
  void SetUp() override { test::UseClientCertificate(tarn, test::SampleIssuerP12()); }
  EventosEPECTest() {
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", Sim->ServersIni("RS"));
    test::LinkSchemaFolder(dir / "Esquemas/vm60");
    test::LinkSchemaFolder(dir / "Esquemas/epec");
    rtl::ForceDirectories(dir / "dest");
    Configurar(eventos);
    Configurar(fixa);
  }

  void Configurar(TkrvNFeEventos& e) {
    e.SetCNPJ("06929383000163");
    e.SetAmbiente(akHomologacao);
    e.SetArquivoServidoresHom(dir / "hom.ini");
    e.SetVersaoManual(vm60);
    e.SetDiretorioEsquemas(dir / "Esquemas\\vm60\\");
    e.SetDiretorioLog(dir / "log/");
    e.SetDiretorioXmlDestinatario(dir / "dest/");
    e.SetSalvarLogsEmDisco(true);
    e.ConfigurarWsNacional();
  }

  // The signed EPEC batch aIdLote of the sample NF-e.
  std::string LoteEPEC(const std::string& aIdLote) {
    const std::string nfe = test::Slice(test::SampleNFe(), "<NFe", "</NFe>");
    const std::string lote = eventos.MontarXmlEPEC(
        aIdLote, std::string("<enviNFe xmlns=\"") + test::kNFeNs + "\" versao=\"4.00\"><idLote>" + aIdLote +
                     "</idLote><indSinc>0</indSinc>" + nfe + "</enviNFe>",
        "2026-05-04T10:20:30", "-03:00");
    return eventos.AssinarEPEC(lote);
  }

  std::string Arquivo(const std::string& aChave = test::kChaveEvento) const {
    return dir / ("dest/" + aChave + "-epec.xml");
  }

  test::TempDir dir;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr, nullptr, dir.Path()};
  TEventosRespostaFixa fixa{&tarn, &utils, nullptr, nullptr, dir.Path()};
};

TEST_F(EventosEPECTest, AnEpecIsRegisteredEndToEndAndItsRecipientFileValidates) {
  eventos.SetValidarEsquemaAntesEnvio(true);
  const std::string lote = LoteEPEC("7");
  // The NF-e batch the EPEC was built from is logged, named by its time.
  const auto lotes = rtl::ListFiles(dir / "log", "*-epec-lot.xml");
  ASSERT_EQ(lotes.size(), 1u);
  EXPECT_NE(TkrvTarnUtils::LoadFromFile(dir / ("log/" + lotes[0])).find("<idLote>7</idLote><indSinc>0</indSinc><NFe"),
            std::string::npos);
  const std::string resposta = eventos.EnviarEPEC(lote);

  EXPECT_TRUE(resposta.starts_with("<retEnvEvento")) << resposta;
  EXPECT_EQ(utils.GetValueTag("cStat", resposta, "retEvento"), "136") << resposta;
  EXPECT_EQ(TkrvTarnUtils::LoadFromFile(dir / "log/7-epec-env.xml"), lote + "\r\n");
  EXPECT_EQ(TkrvTarnUtils::LoadFromFile(dir / "log/7-epec-ret.xml"), resposta + "\r\n");
  const auto pedido = nlohmann::json::parse(Sim->Requests().back());
  EXPECT_EQ(pedido["service"], "NFeRecepcaoEvento4");

  ASSERT_TRUE(rtl::FileExists(Arquivo()));
  const std::string xml = TkrvTarnUtils::LoadFromFile(Arquivo());
  EXPECT_NO_THROW(utils.ValidateSchema(xml, test::kNFeNs, test::SchemasDir() + "PL_009_V4/procEPEC_v1.00.xsd"))
      << utils.SchemaErrors() << xml;
  std::string saida;
  EXPECT_TRUE(test::XmlsecVerifies(xml, "infEvento", test::TestPki().CaCert, &saida)) << saida;

  // The same EPEC again is a duplicate: the authority's answer, and no file.
  rtl::DeleteFile(Arquivo());
  const std::string duplicado = eventos.EnviarEPEC(lote);
  EXPECT_EQ(utils.GetValueTag("cStat", duplicado, "retEvento"), "573") << duplicado;
  EXPECT_FALSE(rtl::FileExists(Arquivo()));
}

TEST_F(EventosEPECTest, TheSchemaIsCheckedBeforeSendingOnlyWhenAsked) {
  // A batch the EPEC schema refuses (its idLote is no number), signed as it is.
  const std::string lote = rtl::StringReplace(LoteEPEC("8"), "<idLote>8</idLote>", "<idLote>lote</idLote>");
  const std::size_t antes = Sim->Requests().size();
  eventos.SetValidarEsquemaAntesEnvio(true);
  const std::string falha = test::MessageOf<EkrvSchemaValidationException>([&] { eventos.EnviarEPEC(lote); });
  EXPECT_NE(falha.find("idLote"), std::string::npos) << falha;
  EXPECT_EQ(Sim->Requests().size(), antes);
  EXPECT_TRUE(rtl::ListFiles(dir / "log", "*-epec-env.xml").empty());

  // Unchecked, it goes: the authority refuses it (215) and no file is written.
  eventos.SetValidarEsquemaAntesEnvio(false);
  const std::string resposta = eventos.EnviarEPEC(lote);
  EXPECT_EQ(utils.GetValueTag("cStat", resposta), "215") << resposta;
  EXPECT_EQ(Sim->Requests().size(), antes + 1);
  EXPECT_TRUE(rtl::FileExists(dir / "log/lote-epec-ret.xml"));
  EXPECT_TRUE(rtl::ListFiles(dir / "dest").empty());

  // Without the schema file the check fails too.
  eventos.SetValidarEsquemaAntesEnvio(true);
  rtl::RemoveTree(dir / "Esquemas/epec");
  EXPECT_NE(test::MessageOf<EkrvSchemaValidationException>([&] { eventos.EnviarEPEC(LoteEPEC("9")); }),
            "<nothing raised>");
}

TEST_F(EventosEPECTest, SizeAndSignatureAreCheckedFirst) {
  const std::string assinatura = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/></Signature>";
  // Characters are counted, not bytes: half the filling is "ç", two bytes each.
  auto lote = [&](std::size_t aCaracteres, const std::string& aMiolo) {
    const std::string inicio = "<envEvento><idLote>1</idLote>" + aMiolo;
    const std::string fim = "</envEvento>";
    std::string meio;
    for (std::size_t i = rtl::Utf8Length(inicio + fim); i < aCaracteres; ++i) meio += i % 2 ? "ç" : " ";
    return inicio + meio + fim;
  };
  EXPECT_EQ(rtl::Utf8Length(lote(500000, "")), 500000u);
  EXPECT_EQ(test::MessageOf<EkrvEventoInvalidSigner>([&] { fixa.EnviarEPEC(lote(500000, "")); }),
            "A nota não possui assinatura");
  EXPECT_EQ(test::MessageOf<EkrvEventoMaxSizeException>([&] { fixa.EnviarEPEC(lote(500000, assinatura) + " "); }),
            "O Lote do Evento possui 500,001 KB ultrapassando o limite de 500 KB.");
  EXPECT_TRUE(fixa.Postado.empty());

  // Signed, within the limit and unchecked, it is posted escaped.
  fixa.Resposta = RetEnvEPEC("573");
  EXPECT_EQ(fixa.EnviarEPEC(lote(500000, assinatura + "<x>a & b</x>")), fixa.Resposta);
  EXPECT_NE(fixa.Postado.find("<x>a &amp; b</x>"), std::string::npos);
}

TEST_F(EventosEPECTest, TheRecipientFileIsWrittenOnlyForARegisteredEpecWhoseLogsAreOnDisk) {
  const std::string lote = LoteEPEC("11");
  const std::string outraChave = "43180906929383000163550010000000271000010309";
  const struct {
    const char* Caso;
    std::string Resposta;
    bool SalvarLogsEmDisco, LogsEscritos;
    std::string Arquivo;  // the file expected, "" for none
  } casos[] = {
      {"registered", RetEnvEPEC("136", outraChave), true, true, Arquivo(outraChave)},
      {"registered and linked", RetEnvEPEC("135"), true, true, ""},
      {"refused", RetEnvEPEC("573"), true, true, ""},
      {"logs not saved", RetEnvEPEC("136"), false, true, ""},
      // The component's copy of the setting says saved, but no log was written to build from.
      {"no logs written", RetEnvEPEC("136"), true, false, ""},
      // A key that is none cannot name a file, in the folder or out of it.
      {"not a key", RetEnvEPEC("136", "../../" + test::kChaveEvento.substr(6)), true, true, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    fixa.Resposta = c.Resposta;
    fixa.SetSalvarLogsEmDisco(c.SalvarLogsEmDisco);
    utils.SetSalvarLogs(c.LogsEscritos);
    EXPECT_EQ(fixa.EnviarEPEC(lote), c.Resposta);
    const auto escritos = rtl::ListFiles(dir / "dest");
    EXPECT_EQ(escritos.size(), c.Arquivo.empty() ? 0u : 1u);
    if (!c.Arquivo.empty()) {
      EXPECT_TRUE(rtl::FileExists(c.Arquivo));
      rtl::DeleteFile(c.Arquivo);
    }
  }
  // Two folders up from the recipient folder is the system's temporary folder.
  EXPECT_FALSE(rtl::FileExists(rtl::SystemTempDir() + test::kChaveEvento.substr(6) + "-epec.xml"));
}

TEST_F(EventosEPECTest, ABatchWithoutItsNumberIsLoggedWithoutOne) {
  fixa.Resposta = RetEnvEPEC("573");
  fixa.EnviarEPEC(rtl::StringReplace(LoteEPEC("12"), "<idLote>12</idLote>", ""));
  for (const char* tipo : {"*-epec-env.xml", "*-epec-ret.xml"}) {
    const auto logs = rtl::ListFiles(dir / "log", tipo);
    ASSERT_EQ(logs.size(), 1u) << tipo;
    // The time of the log stands for the missing number.
    EXPECT_TRUE(rtl::IsDigits(logs[0].substr(0, logs[0].find('-')))) << logs[0];
  }
}

TEST_F(EventosEPECTest, TheBuildersLoadersLookBelowTheManualVersionsFolder) {
  EXPECT_EQ(eventos.ObterArquivoEsquemaEPEC(), dir / "Esquemas/epec\\envEPEC_v1.00.xsd");
  EXPECT_EQ(eventos.ObterArquivoEsquemaEPEC("epec\\outro.xsd"), dir / "Esquemas/epec\\outro.xsd");

  EXPECT_EQ(eventos.CarregarTemplateEPEC("evento_envio.xml"),
            TkrvNFeTemplates::LoadTemplate(vm60, eventos.UF(), "evento_envio.xml", nullptr));
  rtl::ForceDirectories(dir / "Templates/vm50");
  rtl::WriteTextFile(dir / "Templates/evento_epec.xml", "<detEvento>EPEC emissão</detEvento>");
  eventos.SetVersaoManual(vm50);
  eventos.SetDiretorioTemplates(dir / "Templates/vm50/");
  EXPECT_EQ(eventos.CarregarTemplateEPEC("evento_epec.xml"), "<detEvento>EPEC emissao</detEvento>");
}

}  // namespace
}  // namespace krv

// The schema check through the project's "Mapping.txt" over the official schema packages, the check of
// a schema package against the manual version, and the retired batch-item check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A status query in layout 3.10 that names no schema of its own, so its check depends on the
// mapping of the manual version in force. The same text passes under vm50a and is refused under
// vm60.
const char* const kStatus310 =
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";

// Googletest builds this fixture anew for each test, so an engine setting or version chosen in one
// test does not reach the next. The constructor installs no schemas: a test that needs them calls
// Instalar first, and the mapping-failure test relies on the vm60 folder still being absent when
// it starts.
class EsquemasTest : public EngineTest {
 protected:
  EsquemasTest() {
    Nfe.SetDiagnosticMode(false);
    // The engine adds the version folder itself. Tests that never call SetVersaoManual expect
    // paths under "Esquemas/vm60/", so they also hold the engine to vm60 as its starting version.
    Nfe.SetDiretorioEsquemas(Modulo() + "Esquemas/");
  }
  // The user's schema folder of a manual version, as installed with the official package aPacote.
  void Instalar(const std::string& aVersao, const std::string& aPacote) {
    const std::string pasta = Modulo() + "Esquemas/" + aVersao;
    // Clears what an earlier call laid in the same folder, since a test may install two packages
    // under one version in turn and files of the first would otherwise mix with the second. A
    // folder that does not exist yet is no error here.
    fs::remove_all(pasta);
    LinkSchemaFolder(pasta, aPacote, aVersao);
  }
  static std::string Amostra() { return TkrvTarnUtils().LoadFromFile(SamplesDir() + "nfe_layout4_com_prot.xml"); }
  // Cuts only the NFe element out of the sample and wraps it in a batch envelope, so whatever
  // surrounds it in the sample stays out of the batch.
  static std::string Lote() {
    TkrvTarnUtils utils;
    std::string nfe;
    utils.XPathSelectSingleNode(Amostra(), "//kvo:NFe", nfe);
    return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
           "<indSinc>0</indSinc>" +
           nfe + "</enviNFe>";
  }

  TkrvNFe Nfe;
};

TEST_F(EsquemasTest, TheRealNFeConformsThroughOurMappingInBothPackagesOfLayout400) {
  // Both packages go into the same vm60 folder one after the other, and the command must resolve
  // to the same file name in each, because the mapping belongs to the manual version and not to
  // the package.
  for (const char* pacote : {"PL_009_V4", "PL_010_V1.30"}) {
    SCOPED_TRACE(pacote);
    Instalar("vm60", pacote);
    EXPECT_NO_THROW(Nfe.ValidarEsquemaXml(Amostra(), "XMLDESTINATARIO"));
    EXPECT_NO_THROW(Nfe.ValidarEsquemaXml(Lote(), "ENVIO"));
    EXPECT_EQ(Nfe.ObterXsdDoComando("ENVIO"), Modulo() + "Esquemas/vm60/enviNFe_v4.00.xsd");
  }
}

TEST_F(EsquemasTest, ABrokenNFeIsRefusedWithTheValidatorsMessages) {
  Instalar("vm60", "PL_009_V4");
  struct Caso {
    const char* Nome;
    std::string Xml;
    // The element the validator's message must name, which is where it stopped and not always what
    // was changed. With mod taken out, serie turns up where mod was due, so the message speaks of
    // serie.
    const char* Elemento;
  } casos[] = {
      {"código de UF inexistente", rtl::StringReplace(Amostra(), "<cUF>43</cUF>", "<cUF>99</cUF>"), "cUF"},
      {"elemento fora de ordem", rtl::StringReplace(Amostra(), "<mod>55</mod>", ""), "serie"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Errors stay in the list until someone clears it, so without this the second case could pass
    // its count check on the messages of the first.
    Nfe.ErrosValidador().Clear();
    const std::string mensagem =
        MensagemDe<EkrvSchemaValidationException>([&] { Nfe.ValidarEsquemaXml(c.Xml, "XMLDESTINATARIO"); });
    EXPECT_THAT(mensagem, HasSubstr(c.Elemento));
    ASSERT_GT(Nfe.ErrosValidador().Count(), 0);
    EXPECT_THAT(Nfe.ErrosValidador().Text(), HasSubstr(c.Elemento));
  }
  // A valid document afterwards leaves the errors of the failure in place.
  const std::string erros = Nfe.ErrosValidador().Text();
  Nfe.ValidarEsquemaXml(Amostra(), "XMLDESTINATARIO");
  EXPECT_EQ(Nfe.ErrosValidador().Text(), erros);
}

TEST_F(EsquemasTest, MappingFailuresReachTheCallerAsSchemaFailures) {
  // This has to run before Instalar, while there is no Mapping.txt to find.
  EXPECT_EQ(MensagemDe<EkrvSchemaValidationException>([&] { Nfe.ValidarEsquemaXml(Lote(), "ENVIO"); }),
            "Arquivo " + Modulo() + "Esquemas/vm60/Mapping.txt utilizado na validação de esquema, não foi encontrado");
  Instalar("vm60", "PL_009_V4");
  EXPECT_EQ(MensagemDe<EkrvSchemaValidationException>([&] { Nfe.ValidarEsquemaXml(Lote(), "NADA"); }),
            "Não foi encontrado mapeamento de XSD para o comando NADA ");
  // The text is the same as above but the class differs: asking for the path raises
  // EkrvCheckParams, while validating turns the same failure into a schema exception.
  EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { Nfe.ObterXsdDoComando("NADA"); }),
            "Não foi encontrado mapeamento de XSD para o comando NADA ");
}

TEST_F(EsquemasTest, AChangedMappingIsReadAgain) {
  Instalar("vm60", "PL_009_V4");
  const std::string mapeamento = Modulo() + "Esquemas/vm60/Mapping.txt";
  EXPECT_EQ(Nfe.ObterXsdDoComando("ENVIO"), Modulo() + "Esquemas/vm60/enviNFe_v4.00.xsd");
  // Removed first so that Escrever creates a new file instead of writing into the one
  // LinkSchemaFolder laid.
  fs::remove(mapeamento);
  Escrever(mapeamento, "[ValidarXML]\r\nENVIO=outro_envio.xsd\r\n");
  // The test creates no outro_envio.xsd, so the path is put together from the mapping's value
  // without the schema having to exist.
  EXPECT_EQ(Nfe.ObterXsdDoComando("ENVIO"), Modulo() + "Esquemas/vm60/outro_envio.xsd");
  fs::remove(mapeamento);
  // An answer kept from the two earlier reads would hide the missing file, so the failure shows
  // that the mapping is looked for on each call.
  EXPECT_EQ(MensagemDe<EkrvFileNotFoundException>([&] { Nfe.ObterXsdDoComando("ENVIO"); }),
            "Arquivo " + mapeamento + " utilizado na validação de esquema, não foi encontrado");
}

TEST_F(EsquemasTest, ADocumentThatNamesItsSchemaIsCheckedWithoutTheMapping) {
  Instalar("vm60", "PL_009_V4");
  // With the mapping gone, any lookup of the command would fail, so success below can only come
  // from the schema the document names.
  fs::remove(Modulo() + "Esquemas/vm60/Mapping.txt");
  const std::string status =
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.portalfiscal.inf.br/nfe ../../consStatServ_v4.00.xsd\" versao=\"4.00\">"
      "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
  EXPECT_NO_THROW(Nfe.ValidarEsquemaXml(status, "QUALQUER"));
  // A one-digit cUF must still be refused, which shows the schema is really applied and the check
  // is not just skipped when there is no mapping.
  EXPECT_THROW(Nfe.ValidarEsquemaXml(rtl::StringReplace(status, "<cUF>35", "<cUF>3"), "QUALQUER"),
               EkrvSchemaValidationException);
}

TEST_F(EsquemasTest, EachManualVersionReadsItsOwnMapping) {
  Instalar("vm60", "PL_009_V4");
  Instalar("vm50a", "PL_008i2");
  Nfe.SetVersaoManual(vm50a);
  EXPECT_NO_THROW(Nfe.ValidarEsquemaXml(kStatus310, "STATUS"));
  // Switching the same engine back shows that the mapping read under vm50a is not carried over to
  // vm60.
  Nfe.SetVersaoManual(vm60);
  EXPECT_THROW(Nfe.ValidarEsquemaXml(kStatus310, "STATUS"), EkrvSchemaValidationException);
}

TEST_F(EsquemasTest, EveryXsdOfOurMappingsIsInItsPackage) {
  struct Caso {
    const char* Versao;
    const char* Pacote;
  } casos[] = {{"vm60", "PL_009_V4"}, {"vm60", "PL_010_V1.30"}, {"vm50a", "PL_008i2"}, {"vm50", "PL_006u"}};
  for (const Caso& c : casos) {
    rtl::TMemIniFile mapeamento(SourceDir() + "resources/Esquemas/" + c.Versao + "/Mapping.txt");
    rtl::TStringList comandos;
    mapeamento.ReadSection("ValidarXML", comandos);
    // A missing or empty section would leave the loop below with nothing to check, and the test
    // would pass for no reason.
    EXPECT_GE(comandos.Count(), 7) << c.Versao;
    for (const std::string& comando : comandos.Items()) {
      const std::string xsd = mapeamento.ReadString("ValidarXML", comando, "");
      // The layout 3.10 package has no registration query; the user adds the 2.00 schema beside it.
      if (std::string(c.Pacote) == "PL_008i2" && xsd == "consCad_v2.00.xsd") continue;
      // Manual 5.0's events are checked by the current package, installed in a folder of their own.
      constexpr std::string_view kEventos = "Eventos\\";
      const bool evento = xsd.starts_with(kEventos);
      const std::string pacote = evento ? "PL_009_V4" : c.Pacote;
      // The events prefix names a folder of the installed tree, not of the package, so its 8
      // characters are cut off before looking in PL_009_V4. The installed tree is then checked
      // with the prefix kept.
      const std::string arquivo = evento ? xsd.substr(kEventos.size()) : xsd;
      EXPECT_TRUE(rtl::FileExists(SchemasDir() + pacote + "/" + arquivo)) << pacote << " " << comando << "=" << xsd;
      // And the installed tree holds it where the mapping names it.
      EXPECT_TRUE(rtl::FileExists(InstalledTree() + "Esquemas/" + c.Versao + "/" + rtl::FixSeparators(xsd)))
          << c.Versao << " " << comando << "=" << xsd;
    }
  }
}

// Every file below a folder, by its path there, with its bytes.
std::map<std::string, std::string> Arvore(const std::string& aPasta) {
  // Keys are relative to the folder, so trees under different roots compare equal. Only regular
  // files are entered, a link to one counting with its target's bytes, so an empty folder goes
  // unnoticed.
  std::map<std::string, std::string> arquivos;
  for (const auto& e : fs::recursive_directory_iterator(aPasta))
    if (e.is_regular_file()) arquivos[e.path().lexically_relative(aPasta).string()] = rtl::ReadBinaryFile(e.path().string());
  return arquivos;
}

// The tests' schema folders hold what the installation lays, each manual version with its own mapping and
// package (and manual 5.0 the current package's events below it).
TEST_F(EsquemasTest, TheTestsSchemaFolderOfEachPackageIsTheInstalledOne) {
  for (const auto& [versao, pacote] : std::initializer_list<std::pair<const char*, const char*>>{
           {"vm50", "PL_006u"}, {"vm50a", "PL_008i2"}, {"vm60", "PL_009_V4"}}) {
    SCOPED_TRACE(versao);
    const std::string pasta = Modulo() + "laid/" + versao;
    LinkSchemaFolder(pasta, pacote);
    const auto instalada = Arvore(InstalledTree() + "Esquemas/" + versao);
    // Guards the comparison below, which two nearly empty trees would also satisfy.
    EXPECT_GT(instalada.size(), 10u);
    EXPECT_TRUE(Arvore(pasta) == instalada);
    EXPECT_EQ(Arvore(pasta).at("Mapping.txt"), rtl::ReadBinaryFile(SourceDir() + "resources/Esquemas/" + versao + "/Mapping.txt"));
  }
  // Without a version argument this call must be refused, whereas Instalar lays the same package
  // by naming vm60.
  EXPECT_THROW(LinkSchemaFolder(Modulo() + "laid/vm70", "PL_010_V1.30"), std::invalid_argument);
}

TEST_F(EsquemasTest, ASchemaPackageMustBelongToTheManualVersion) {
  Nfe.SetVersaoManual(vm50a);
  EXPECT_NO_THROW(Nfe.ValidarVersaoEsquema("pl_008i"));
  // Package names match whatever their case: both the lower-case and the upper-case form are
  // accepted for vm50a.
  EXPECT_NO_THROW(Nfe.ValidarVersaoEsquema("PL_008I2"));
  Nfe.SetVersaoManual(vm60);
  EXPECT_NO_THROW(Nfe.ValidarVersaoEsquema("PL_009G"));
  EXPECT_EQ(MensagemDe<EkrvNFeVersaoEsquemaException>([&] { Nfe.ValidarVersaoEsquema("pl_008i"); }),
            "Versão esquema não condiz com a versão manual definida, utilize ( pl_009, pl_009g, pl_009i, pl_009j, "
            "pl_009k, pl_009m, pl_009n, pl_009o, pl_009p, pl_009q, pl_010a, pl_010b ).");
  Nfe.SetVersaoManual(vm30);
  EXPECT_THAT(MensagemDe<EkrvNFeVersaoEsquemaException>([&] { Nfe.ValidarVersaoEsquema("pl_010b"); }),
              HasSubstr("( pl_005a, pl_005b, pl_005c, pl_005d, pl_005f )."));
  Nfe.SetVersaoManual(vm202a);
  // Under vm202a packages of four different families pass, yet an unknown name is still refused
  // below.
  for (const char* pacote : {"pl_005a", "pl_006u", "pl_008i2", "pl_010b"})
    EXPECT_NO_THROW(Nfe.ValidarVersaoEsquema(pacote));
  EXPECT_ANY_THROW(Nfe.ValidarVersaoEsquema("pl_xyz"));
}

TEST_F(EsquemasTest, ValidarLoteItemIsRetired) {
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { Nfe.ValidarLoteItem("1", "<NFe/>"); }),
            "O método ValidarLoteItem está obsoleto. Utilize: ValidarLoteParaEnvio ou AuditarXml");
}

}  // namespace
}  // namespace krv::test

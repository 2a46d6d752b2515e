// DANFE and EPEC printing: what the engine hands the DANFE component (recorded by its stand-in) for each
// kind of document and each operation, the template lookup, and the failures of the checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "engine/krvTelemetria.h"
#include "rtl/DateTime.h"
#include "rtl/TextFile.h"
#include "support/FakeServices.h"
#include "support/NFeExemplo.h"

namespace krv {
namespace {

using test::FakeDanfeState;
using test::MensagemDe;

// Both keys follow the 44-digit NF-e layout: state 35, year and month 2401, CNPJ, model 55, series
// 001, number, emission type, numeric code and check digit. They differ only in the number and the
// numeric code, 1 here and 2 in the other, so they pass for two notes of one issuer.
constexpr const char* kChave = "35240112345678000195550010000000011000000010";
constexpr const char* kOutraChave = "35240112345678000195550010000000021000000020";

// Builds a small authorised NF-e by joining strings. The key appears twice, after the "NFe" prefix
// in the Id and bare in chNFe, so both places agree. The default status 100 means authorised; the
// denial check passes 302 instead.
std::string NFeProc(const std::string& aChave, const std::string& aCStat = "100") {
  // Keep the text "<tpEmis>1" as it is: the simplified DANFE test searches for it literally to
  // turn the note into an EPEC one.
  return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" + aChave +
         "\"><ide><tpEmis>1</tpEmis></ide><emit><enderEmit><xLgr>Rua A</xLgr></enderEmit></emit></infNFe></NFe>"
         "<protNFe><infProt><chNFe>" + aChave + "</chNFe><cStat>" + aCStat + "</cStat></infProt></protNFe></nfeProc>";
}

// A cancellation event, recognised by tpEvento 110111. The key decides whether it pairs with a
// note: the same key gives a cancelled DANFE, another key an error.
std::string Cancelamento(const std::string& aChave) {
  return "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento><infEvento>"
         "<chNFe>" + aChave + "</chNFe><tpEvento>110111</tpEvento></infEvento></evento></procEventoNFe>";
}

// Members are built in the order they are declared and destroyed in reverse. The recorder must
// exist before the object that installs it, and both must outlive the engine, so keep danfe,
// instalar and nfe in this order. GoogleTest makes a new fixture for each test, so recorded
// operations start empty.
class ImpressaoTest : public test::EngineTest {
protected:
  ImpressaoTest() {
    // Counting stays off except in the test that reads the counts and turns it on again.
    nfe.SetDiagnosticMode(false);
    EscreverModelosDanfe();
  }
  // Ends in a slash, so callers append a file name directly.
  std::string Pasta() { return Arquivo("Templates/vm60/Danfe/"); }
  // Needs at least one recorded operation, since back() on an empty container is undefined. Tests
  // where nothing should be printed check Operations itself instead.
  const FakeDanfeState::Operation& Ultima() { return danfe.Operations.back(); }

  FakeDanfeState danfe;
  test::ScopedFakeDanfe instalar{danfe};
  TkrvNFe nfe;
};

// Params is one text of key=value lines. Loading it into a string list lets the test check the
// order by index and the values by key.
TEST_F(ImpressaoTest, ParametersFollowTheSettingsInTheirOrder) {
  // A reference to the engine's own settings, so each setter acts on the next print without
  // handing anything back.
  TDanfeSettings& d = nfe.DanfeSettings();
  d.SetQtdeCopias(2);
  d.SetLogotipoEmitente("logo.png");
  d.SetImprimirVolume(true);
  d.SetImprimirDuplicata(false);
  // The value carries a line break followed by what looks like another parameter. If the break
  // reached the text unchanged, the list would gain a line and both the count and the Impressora
  // check below would fail.
  d.SetConfigTextoRodapeEsq("linha 1\r\nImpressora=forjada");
  // The 1 comes out as FormatoExportacao and the path as SalvarComo. The final false keeps the
  // issuer's logo.
  nfe.ExportarDanfe("1", NFeProc(kChave), "", 1, Arquivo("saida.pdf"), false);

  rtl::TStringList params;
  params.SetText(Ultima().Params);
  // The full list of keys in their exact order. A parameter added, removed or moved in the engine
  // needs the same change here.
  const char* const ordem[] = {"QtdeCopias", "Versao", "ModeloRetrato", "ModeloPaisagem",
                               "ModeloRetratoCancelamento", "ModeloDanfeXmlResumo", "LogotipoEmitente",
                               "FraseContingencia", "FraseHomologacao", "VersaoManual", "LineDelimiter",
                               "InfCplMaxCol", "InfCplMaxRow", "InfCplQuebrarLinhaAut", "ImprimirVolume",
                               "ImprimirDuplicata", "MensagemPartilhaAutomatica", "MensagemFCP",
                               "ImprimirUnidadeTributada", "ModeloRTMCCe", "ImprimirObsCont",
                               "ImprimirFrenteVerso", "ImprimirLocalRetiradaEntrega", "ConfigTextoRodapeEsq",
                               "ConfigTextoRodapeDir", "MensagemIcmsDesonerado", "EmailEmitente",
                               "ImprimirVlrTotalDanfeSimplificado", "MensagemIcmsMonofasico",
                               "ExibirAcrescimoEDesconto", "FormatoExportacao", "SalvarComo"};
  // An assertion that stops the test, because the loop below indexes ordem by the list's count and
  // a longer list would read past the array's end.
  ASSERT_EQ(params.Count(), static_cast<int>(std::size(ordem))) << Ultima().Params;
  for (int i = 0; i < params.Count(); ++i) EXPECT_EQ(params.Names(i), ordem[i]);
  EXPECT_EQ(params.Values("QtdeCopias"), "2");
  EXPECT_EQ(params.Values("Versao"), "6.0");
  // Flags among the settings are written as -1 for true and 0 for false, unlike the banner
  // parameters elsewhere in this file, which use 1.
  EXPECT_EQ(params.Values("ImprimirVolume"), "-1");
  EXPECT_EQ(params.Values("ImprimirDuplicata"), "0");
  EXPECT_EQ(params.Values("LogotipoEmitente"), "logo.png");
  EXPECT_EQ(params.Values("Impressora"), "") << "a value's line break cannot add a key";
  EXPECT_NE(params.Values("ModeloRetrato").find("Retrato.rtm"), std::string::npos);
  EXPECT_EQ(params.Values("FormatoExportacao"), "1");
  EXPECT_EQ(params.Values("SalvarComo"), Arquivo("saida.pdf"));

  // For another company's NF-e the issuer's logo is left out.
  nfe.ExportarDanfe("1", NFeProc(kChave), "", 1, Arquivo("saida.pdf"), true);
  // The settings still hold logo.png, so the blank value comes from the last argument alone.
  EXPECT_EQ(Ultima().Param("LogotipoEmitente"), "");
}

// Covers three outcomes of the lookup: a configured name that exists, a missing name replaced by
// the folder's standard template, and a missing name with no replacement, which fails.
TEST_F(ImpressaoTest, TemplatesAreFoundAsGivenInTheTemplateFolderOrByTheirAlternative) {
  Escrever(Pasta() + "meu.rtm", "modelo");
  Escrever(Pasta() + "paisagem.rtm", "modelo");
  TDanfeSettings& d = nfe.DanfeSettings();
  d.SetModeloRetrato("meu.rtm");
  // No such file is written, so the lookup has to fall back to paisagem.rtm.
  d.SetModeloPaisagem("sumiu.rtm");
  nfe.VisualizarDanfe("1", NFeProc(kChave), "");
  EXPECT_NE(Ultima().Param("ModeloRetrato").find("meu.rtm"), std::string::npos);
  EXPECT_NE(Ultima().Param("ModeloPaisagem").find("paisagem.rtm"), std::string::npos);

  // Neither the file, nor the alternative "retrato.rtm" of the folder.
  d.SetModeloRetrato("nenhum.rtm");
  // The standard portrait template has to go too. Otherwise the lookup would fall back to it, as
  // it did for the landscape one, and no error would come.
  rtl::DeleteFile(rtl::ResolvePath(Pasta() + "Retrato.rtm"));
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.VisualizarDanfe("1", NFeProc(kChave), ""); }),
            "Arquivo de Modelo Retrato não encontrado: \"nenhum.rtm\"");
  // The one operation is the earlier preview; the failed call threw before it reached the
  // component.
  EXPECT_EQ(danfe.Operations.size(), 1u) << "nothing is printed without its template";
}

// A template of the folder found whatever the case of its name reaches the report engine by the name it
// has on the disk, as the installed tree names its files.
TEST_F(ImpressaoTest, AFolderTemplateIsHandedOnByItsNameOnTheDisk) {
  // The old spellings are removed first. On a case-sensitive disk both could otherwise lie side by
  // side, and the lookup might pick either.
  for (const char* nome : {"Retrato.rtm", "Paisagem.rtm", "RetratoCanc.rtm", "resumo.rtm"})
    rtl::DeleteFile(Pasta() + nome);
  // Three of the names change case and RetratoCanc.rtm stays the same, so the checks below cannot
  // pass by returning the name the engine searched for.
  for (const char* nome : {"retrato.rtm", "paisagem.rtm", "RetratoCanc.rtm", "Resumo.rtm"})
    Escrever(Pasta() + nome, "modelo");
  nfe.VisualizarDanfe("1", NFeProc(kChave), "");
  EXPECT_EQ(Ultima().Param("ModeloRetrato"), Pasta() + "retrato.rtm");
  EXPECT_EQ(Ultima().Param("ModeloPaisagem"), Pasta() + "paisagem.rtm");
  EXPECT_EQ(Ultima().Param("ModeloDanfeXmlResumo"), Pasta() + "Resumo.rtm");
}

// A document named by a file that is not there: the message says so, whichever printing takes it, and
// nothing reaches the report.
TEST_F(ImpressaoTest, AMissingXmlFileIsNamedAsMissing) {
  // Nothing is written at this path. The message must repeat it in full, which shows that the text
  // was taken for a file name and not for broken XML.
  const std::string falta = Arquivo("nao/existe.xml");
  // Each call is paired with its name, which labels the failure when one of them gives a different
  // message.
  const std::vector<std::pair<const char*, std::function<void()>>> chamadas = {
      {"ExportarDanfe", [&] { nfe.ExportarDanfe("1", falta, "", 1, Arquivo("x.pdf"), false); }},
      {"ImprimirDanfe", [&] { nfe.ImprimirDanfe("1", falta, "", ""); }},
      {"ExportarCCe", [&] { nfe.ExportarCCe(falta, Arquivo("c.pdf")); }},
      {"ImprimirCCe", [&] { nfe.ImprimirCCe(falta, ""); }},
  };
  for (const auto& [nome, chamar] : chamadas)
    EXPECT_EQ(MensagemDe<EkrvNFeException>(chamar), "Arquivo XML não encontrado: " + falta) << nome;
  EXPECT_TRUE(danfe.Operations.empty());
}

// The engine looks at what the text contains. A note followed by its own cancellation gets the
// cancelled banner, a cancellation alone its own template, a denied status the denied banner, and
// a resNFe the summary template.
TEST_F(ImpressaoTest, TheKindOfDocumentChoosesBannerAndTemplate) {
  nfe.ImprimirDanfe("1", NFeProc(kChave) + Cancelamento(kChave), "", "laser");
  EXPECT_EQ(Ultima().Name, "Imprimir");
  EXPECT_EQ(Ultima().Param("ImprimirTarjaCancelada"), "1");
  EXPECT_EQ(Ultima().Param("Impressora"), "laser");

  // Each document may come with its XML declaration.
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  nfe.VisualizarDanfe("1", declaracao + NFeProc(kChave) + declaracao + Cancelamento(kChave), "");
  EXPECT_EQ(Ultima().Param("ImprimirTarjaCancelada"), "1");

  // The cancellation names the other key. The pair is refused with the report exception, not with
  // the general one used for missing files.
  EXPECT_EQ(MensagemDe<EkrvNFeReportException>(
                [&] { nfe.ImprimirDanfe("1", NFeProc(kChave) + Cancelamento(kOutraChave), "", "laser"); }),
            "Os XMLs de envio e cancelamento informados não pertencem a mesma NF-e");

  // With the setting empty, the cancellation template is found in the folder under its standard
  // name. It travels as ModeloRetrato, and no cancelled banner is added, because the document is
  // itself the event.
  nfe.DanfeSettings().SetModeloRetratoCancelamento("");
  nfe.VisualizarDanfe("1", Cancelamento(kChave), "");
  EXPECT_NE(Ultima().Param("ModeloRetrato").find("RetratoCanc.rtm"), std::string::npos);
  EXPECT_EQ(Ultima().Param("ImprimirTarjaCancelada"), "");

  nfe.VisualizarDanfe("1", NFeProc(kChave, "302"), "");
  EXPECT_EQ(Ultima().Param("ImprimirTarjaDenegada"), "1");

  nfe.VisualizarDanfe("1", "<resNFe><chNFe>" + std::string(kChave) + "</chNFe></resNFe>", "");
  EXPECT_NE(Ultima().Param("ModeloRetrato").find("resumo.rtm"), std::string::npos);

  // The text reaches the component escaped; a file name reaches it as it is.
  Escrever(Arquivo("nota.xml"), NFeProc(kChave));
  nfe.VisualizarDanfe("1", Arquivo("nota.xml"), "");
  EXPECT_EQ(Ultima().XML, Arquivo("nota.xml"));
}

// The simplified template replaces both the portrait and the landscape one, and its name reaches
// the component exactly as configured, with no folder in front.
TEST_F(ImpressaoTest, SimplifiedDanfeOnlyForNormalOrScanEmission) {
  nfe.SetDanfeSimplificado(true);
  nfe.DanfeSettings().SetModeloDanfeSimplificado("simples.rtm");
  nfe.VisualizarDanfe("1", NFeProc(kChave), "");
  EXPECT_EQ(Ultima().Param("ModeloRetrato"), "simples.rtm");
  EXPECT_EQ(Ultima().Param("ModeloPaisagem"), "simples.rtm");
  // A file name is judged by the NF-e it holds.
  Escrever(Arquivo("simples.xml"), NFeProc(kChave));
  nfe.VisualizarDanfe("1", Arquivo("simples.xml"), "");
  EXPECT_EQ(Ultima().Param("ModeloRetrato"), "simples.rtm");
  EXPECT_EQ(Ultima().XML, Arquivo("simples.xml"));

  std::string epec = NFeProc(kChave);
  // The nine characters of "<tpEmis>1" are exchanged for nine others, so the rest of the document
  // is untouched. Type 4 is EPEC emission, which the simplified template refuses.
  epec.replace(epec.find("<tpEmis>1"), 9, "<tpEmis>4");
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.VisualizarDanfe("1", epec, ""); }),
            "Uso do Modelo RTM Danfe Simplificado apenas para NFe em modo Normal ou Scan.");
}

// An empty target path makes both export calls return quietly: no operation is recorded and no
// exception leaves them.
TEST_F(ImpressaoTest, AnEmptyExportTargetExportsNothingAndFailsNothing) {
  nfe.ExportarDanfe("1", NFeProc(kChave), "", 1, "", false);
  nfe.ExportarPreverDanfe(NFeProc(kChave), "", "");
  EXPECT_TRUE(danfe.Operations.empty());

  // A preview has no target, so the same empty arguments still reach the component, with the
  // business rules switched off.
  nfe.PreverDanfe("", "");
  EXPECT_EQ(Ultima().Name, "Visualizar");
  EXPECT_EQ(Ultima().Param("ValidarRegrasNegocio"), "0");
}

TEST_F(ImpressaoTest, ComponentFailuresReachTheCaller) {
  danfe.Fail = [](const FakeDanfeState::Operation&) { throw EkrvNFeReportException("sem impressora", ""); };
  EXPECT_EQ(MensagemDe<EkrvNFeReportException>([&] { nfe.ImprimirDanfe("1", NFeProc(kChave), "", "x"); }),
            "sem impressora");
  // Here the same failure arrives as another exception type, with the preview's prefix before the
  // original message. Printing above lets it through unchanged.
  EXPECT_EQ(MensagemDe<EkrvNFeExportarPreverDanfeException>(
                [&] { nfe.ExportarPreverDanfe(NFeProc(kChave), "", Arquivo("p.pdf")); }),
            "Falha ao Exportar o PDF de previsão: sem impressora");
}

TEST_F(ImpressaoTest, AFailedPreviewIsCountedUnderItsActionsName) {
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  // The relative log folder is taken under Modulo(), where the counts are read below.
  nfe.SetDiretorioLog("Log\\");
  danfe.Fail = [](const FakeDanfeState::Operation&) { throw EkrvNFeReportException("sem impressora", ""); };
  // Counting must not swallow the failure: the caller still gets the original exception type.
  EXPECT_THROW(nfe.PreverDanfe(NFeProc(kChave), ""), EkrvNFeReportException);
  const std::string contagens =
      rtl::ReadTextFile(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  // Counts are kept as action, dot, exception class. The action is spelled PreverDANFE, which
  // differs in case from the method's name.
  EXPECT_THAT(contagens, ::testing::HasSubstr("PreverDANFE.EkrvNFeReportException=1"));
}

// The three inputs cover a plain file, an upper-case extension inside a subfolder, and a broken
// document that must not stop the others.
TEST_F(ImpressaoTest, AFolderOfNFeExportsOnePdfEachAndSkipsABrokenOne) {
  Escrever(Arquivo("xmls/a.xml"), NFeProc(kChave));
  Escrever(Arquivo("xmls/sub/B.XML"), NFeProc(kOutraChave));
  Escrever(Arquivo("xmls/c.xml"), "<quebrado");
  Escrever(Arquivo("pdfs/.keep"), "");
  nfe.SetDanfeSimplificado(true);  // the broken file fails the emission-type check and is skipped
  nfe.ImprimirDanfeXmlDiretorio(Arquivo("xmls"), "", Arquivo("pdfs"), "");
  ASSERT_EQ(danfe.Operations.size(), 2u);
  std::vector<std::string> alvos;
  for (const auto& op : danfe.Operations) {
    EXPECT_EQ(op.Name, "Exportar");
    EXPECT_EQ(op.Param("FormatoExportacao"), "1");
    // Keeps what follows the last separator. With no separator, find_last_of gives npos, and
    // adding 1 wraps to 0, which keeps the whole name.
    alvos.push_back(op.Param("SalvarComo").substr(op.Param("SalvarComo").find_last_of("/\\") + 1));
  }
  // The order in which the folder is walked does not matter here. After sorting, B comes before a,
  // because upper-case letters have lower codes.
  std::sort(alvos.begin(), alvos.end());
  EXPECT_EQ(alvos, (std::vector<std::string>{"B.pdf", "a.pdf"}));

  // The export folder must already exist, which is why a .keep file was written into pdfs above.
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.ImprimirDanfeXmlDiretorio(Arquivo("xmls"), "", Arquivo("nao"), ""); }),
            "Diretório inválido ou inexistente.");
}

TEST_F(ImpressaoTest, EpecCarriesItsRegistrationAndChecksItsArguments) {
  const std::string nota = test::NFeExemplo();
  // The protocol and its date are passed beside the note and reach the component unchanged as
  // ProtocoloEPEC and DataHoraEPEC.
  nfe.ExportarEPEC(nota, "135240000000001", "2024-01-10T10:00:00-03:00", "", 1, Arquivo("epec.pdf"));
  EXPECT_EQ(Ultima().Name, "Exportar");
  EXPECT_EQ(Ultima().Param("ProtocoloEPEC"), "135240000000001");
  EXPECT_EQ(Ultima().Param("DataHoraEPEC"), "2024-01-10T10:00:00-03:00");
  EXPECT_EQ(Ultima().Param("SalvarComo"), Arquivo("epec.pdf"));

  // The simplified template applies to the preview, not to the print.
  nfe.SetDanfeSimplificado(true);
  nfe.DanfeSettings().SetModeloDanfeSimplificado("simples.rtm");
  nfe.ImprimirEPEC(nota, "1", "2024-01-10T10:00:00-03:00", "", "laser");
  EXPECT_NE(Ultima().Param("ModeloRetrato"), "simples.rtm");
  EXPECT_EQ(Ultima().Param("Impressora"), "laser");
  nfe.VisualizarEPEC(nota, "1", "2024-01-10T10:00:00-03:00", "");
  EXPECT_EQ(Ultima().Param("ModeloRetrato"), "simples.rtm");

  // Each case has one bad argument. The plain "d" is enough as a date to reach the XML checks, and
  // "<evento/>", which is well formed but no NF-e, gets the same message as text that is not XML.
  const struct {
    std::string prot, dh, xml, mensagem;
  } casos[] = {
      {"", "d", nota, "Número de Protocolo do EPEC não foi informado"},
      {"1", "", nota, "Data Hora do EPEC não foi informado"},
      {"1", "d", "", "O XML informado de EPEC está vazio"},
      {"1", "d", "<evento/>", "O XML informado de EPEC é inválido"},
      {"1", "d", "não é XML", "O XML informado de EPEC é inválido"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(MensagemDe<EkrvCheckParams>([&] { nfe.VisualizarEPEC(c.xml, c.prot, c.dh, ""); }), c.mensagem);
}

TEST_F(ImpressaoTest, TheCCeGoesThroughTheEventsComponentWithItsGuard) {
  // The reply part matters: cStat 135 says the event was registered, and the guard looks for that
  // before printing.
  const std::string cce =
      "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento><infEvento><chNFe>" +
      std::string(kChave) + "</chNFe><tpEvento>110110</tpEvento></infEvento></evento><retEvento><infEvento>"
      "<cStat>135</cStat></infEvento></retEvento></procEventoNFe>";
  nfe.DanfeSettings().SetModeloRTMCCe("cce.rtm");
  nfe.ExportarCCe(cce, Arquivo("cce.pdf"));
  EXPECT_EQ(Ultima().Name, "Exportar");
  // The event's template travels as ArquivoRtm, not as ModeloRetrato as for a DANFE.
  EXPECT_EQ(Ultima().Param("ArquivoRtm"), "cce.rtm");
  EXPECT_EQ(Ultima().Param("SalvarComo"), Arquivo("cce.pdf"));
  nfe.ImprimirCCe(cce, "laser");
  EXPECT_EQ(Ultima().Param("Impressora"), "laser");

  std::string rejeitada = cce;
  // Replaces the first 135 in the text. That is the status, because neither the key nor the event
  // code 110110 contains those digits; a changed key could break this.
  rejeitada.replace(rejeitada.find("135"), 3, "573");
  EXPECT_EQ(MensagemDe<EkrvEventoCheckParams>([&] { nfe.VisualizarCCe(rejeitada); }), "A CCe não está Autorizada.");
  // Only the export and the print were recorded, so the guard stopped the preview before the
  // component.
  EXPECT_EQ(danfe.Operations.size(), 2u);
}

// EmailDanfe is given a sound document, so its failure comes from the method being retired and not
// from the input. Its message names the replacements, while the other has none to name.
TEST_F(ImpressaoTest, RetiredMethodsAlwaysFail) {
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { nfe.EmailDanfe("1", NFeProc(kChave), ""); }),
            "O método EmailDanfe está obsoleto. Utilize: EnviarNotaDestinatario ou EnviarNotaDestinatarioAnexos");
  EXPECT_EQ(MensagemDe<EkrvNFeDeprecatedException>([&] { nfe.VisualizarDanfeLog("x.log"); }),
            "O método VisualizarDanfeLog está obsoleto.");
}

}  // namespace
}  // namespace krv

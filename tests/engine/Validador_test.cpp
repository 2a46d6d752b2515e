// The validator adapter and the audit of an NF-e: the settings pushed in their order before every call,
// the audit's settings and folders, its rejection count, and the audit of a real NF-e on this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/DateTime.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFeMarquellAdapter.h"
#include "engine/krvTelemetria.h"
#include "rules/Conversores.h"
#include "rules/LoteTX2.h"
#include "rules/krvCatalogoRegras.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// What a control received: "dispid=value" for each setting, the name of each operation.
struct TRegistroControle {
  // Settings, reads and operations share one list so that a test can check their order against
  // each other. The other two members are inputs: Resposta is what ValidarXml returns, and
  // TotalRejeicao is what any property read returns.
  std::vector<std::string> Eventos;
  std::string Resposta;
  std::string TotalRejeicao;
};

// Stands in for the control and writes to a record owned by the fixture. The adapter owns the
// control and may drop it, so the record is held by reference and must outlive it.
class TControleGravador : public IkrvMarquellX {
public:
  explicit TControleGravador(TRegistroControle& aRegistro) : FRegistro(aRegistro) {}
  void SetPropriedade(int aDispId, const TValorMarquell& aValor) override {
    // A value is either text or a 32-bit integer. An empty text for 201 is recorded as "201=", the
    // integer -1 for 228 as "228=-1"; a value of another type would throw in std::get.
    const auto* t = std::get_if<std::string>(&aValor);
    FRegistro.Eventos.push_back(std::to_string(aDispId) + "=" + (t ? *t : std::to_string(std::get<std::int32_t>(aValor))));
  }
  TValorMarquell Propriedade(int aDispId) override {
    // The entry has no equals sign, which is how Envios tells a read from a setting.
    FRegistro.Eventos.push_back("le " + std::to_string(aDispId));
    return FRegistro.TotalRejeicao;
  }
  std::string ValidarXml(const std::string& aXml, const std::string& aDelimitador) override {
    FRegistro.Eventos.push_back("ValidarXml " + aXml + " " + aDelimitador);
    return FRegistro.Resposta;
  }
  void ShowHtml(const std::string& aJSON) override { FRegistro.Eventos.push_back("ShowHtml " + aJSON); }
  void DownloadRegras() override { FRegistro.Eventos.push_back("DownloadRegras"); }
  void LoadConfig(const std::string& a) override { FRegistro.Eventos.push_back("LoadConfig " + a); }
  void SaveConfig(const std::string& a) override { FRegistro.Eventos.push_back("SaveConfig " + a); }

private:
  TRegistroControle& FRegistro;
};

class ValidadorTest : public EngineTest {
protected:
  // The factory is global to the process and its lambda holds this fixture, so it must be removed
  // before the fixture dies. Tests that install no recorder run the adapter's own control and
  // leave the factory alone.
  ~ValidadorTest() override {
    if (FInstalado) SetMarquellFactory(nullptr);
  }
  void InstalarGravador() {
    SetMarquellFactory([this] { return std::unique_ptr<IkrvMarquellX>(std::make_unique<TControleGravador>(FRegistro)); });
    FInstalado = true;
  }
  // The settings pushed, without the read-back and the operations.
  std::vector<std::string> Envios() const {
    std::vector<std::string> envios;
    // An equals sign marks a setting, but an XML passed to ValidarXml may contain one in its
    // attributes, so those entries are excluded by name.
    for (const std::string& e : FRegistro.Eventos)
      if (e.find('=') != std::string::npos && !e.starts_with("ValidarXml")) envios.push_back(e);
    return envios;
  }
  std::string Contagem(const std::string& aChave) const {
    const rtl::TMemIniFile ini(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
    // Gives an empty string when the action was not counted.
    return ini.ReadString("DIAGNOSTIC", aChave, "");
  }
  // Diagnostic mode, a software house and a log folder are all needed for the audit to be counted.
  // The adapter is passed as a plain pointer to an object on the test's stack, so it stays the
  // test's property.
  void Preparar(TkrvNFe& aNFe, TkrvMarquellX* aValidador) {
    aNFe.SetDiagnosticMode(true);
    aNFe.SetCnpjSoftwareHouse("11222333000181");
    aNFe.SetDiretorioLog("Log\\");
    aNFe.SetComponentePruvor(aValidador);
  }

  TRegistroControle FRegistro;
  bool FInstalado = false;
};

TEST_F(ValidadorTest, ANewAdapterPushesEverySettingInOrderAroundTheCountReadBack) {
  InstalarGravador();
  // The adapter must obtain this value from the control, since nothing else in the test sets it.
  FRegistro.TotalRejeicao = "7";
  TkrvMarquellX validador;
  validador.DownloadRegras();
  // An exact sequence: the settings come first and the operation last. Number 216 is read, not
  // written, and is read twice between 215 and 217. The values are those of an adapter nobody has
  // configured.
  EXPECT_THAT(FRegistro.Eventos,
              ElementsAre("201=", "202=", "203=", "207=0", "228=-1", "229=120000", "208=0", "209=1", "211=", "212=0",
                          "213=0", "214=", "215=0", "le 216", "le 216", "217=0", "219=0", "223=", "220=", "222=", "221=",
                          "DownloadRegras"));
  EXPECT_EQ(validador.TotalRejeicao(), "7");

  // The enumerations as the control takes them, and a Servidor that was read once.
  FRegistro.Eventos.clear();
  validador.SetEstagio(esTeste);
  validador.SetTipoResposta(trJSON);
  validador.SetLinguagemResposta(tlJavaScript);
  validador.SetModoOperacao(marquell::moCliente);
  validador.SetExibirRegrasValidacao(true);
  // True is held as -1, not as 1, and goes to the control in that form as 207=-1.
  EXPECT_EQ(validador.ExibirRegrasValidacao(), -1);
  // Reading the property has an effect: an empty address is replaced by the default one. The first
  // push above sent 203 empty, while the next one sends the default.
  EXPECT_EQ(validador.Servidor(), TkrvMarquellX::kServidorPadrao);
  validador.SaveConfig("x.ini");
  const std::vector<std::string> envios = Envios();
  EXPECT_THAT(envios, ::testing::Contains(std::string("203=") + TkrvMarquellX::kServidorPadrao));
  // Order does not matter in this check because the full sequence was already fixed above.
  EXPECT_THAT(envios, ::testing::IsSupersetOf({"207=-1", "209=2", "215=1", "217=1", "219=1"}));
  EXPECT_EQ(FRegistro.Eventos.back(), "SaveConfig x.ini");
}

TEST_F(ValidadorTest, TheAuditSetsTheAdapterCountsTheRejectionsAndFillsTheFolders) {
  InstalarGravador();
  // The count is the number of times the capitalised word occurs, not the number of lines. The
  // first two lines give 2, the joined pair gives 2 more, and the lower-case word is left out, so
  // 4 is expected.
  FRegistro.Resposta = "Rejeição: a\r\nRejeição: b\r\nRejeiçãoRejeição rejeição";
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  // The audit creates the Regras folder below this one but not its parents, so the parent has to
  // be there first.
  rtl::ForceDirectories(Arquivo("Templates/Pruvor"));
  EXPECT_EQ(nfe.AuditarXml("<NFe/>", ";", "https://validador.example/", true, true, "ignorado"), FRegistro.Resposta);
  EXPECT_EQ(validador.TotalRejeicao(), "4");
  // No ini file and no earlier setting supply a size, so both fall back to 500.
  EXPECT_EQ(validador.HeigthHtml(), 500);
  EXPECT_EQ(validador.WidthHtml(), 500);
  EXPECT_EQ(validador.Estagio(), esProducao);
  EXPECT_EQ(validador.CodigoProduto(), 1);
  EXPECT_EQ(validador.Servidor(), "https://validador.example/");
  EXPECT_EQ(validador.TipoResposta(), trJSON);
  EXPECT_EQ(validador.LinguagemResposta(), tlJavaScript);
  EXPECT_EQ(validador.ExibirRegrasValidacao(), -1);
  // The roots without the manual-version folder.
  EXPECT_EQ(validador.DiretorioEsquemas(), Modulo() + "Esquemas/");
  EXPECT_EQ(validador.DiretorioTemplates(), Modulo() + "Templates/");
  EXPECT_EQ(validador.DiretorioRegras(), Modulo() + "Templates/Pruvor/Regras/");
  // The adapter reports its errors in the same folder as the engine.
  EXPECT_EQ(validador.DiretorioLogErro(), nfe.DiretorioLogErro());
  EXPECT_TRUE(rtl::DirectoryExists(Modulo() + "Templates/Pruvor/Regras"));
  EXPECT_THAT(FRegistro.Eventos, ::testing::Contains("ValidarXml <NFe/> ;"));
  // The display comes after the validation and receives the very text the audit returned.
  EXPECT_EQ(FRegistro.Eventos.back(), "ShowHtml " + FRegistro.Resposta);
  EXPECT_EQ(Contagem("AuditarXml"), "1");
}

TEST_F(ValidadorTest, TheSizesComeFromTheIniUnlessTheAdapterHasThem) {
  InstalarGravador();
  // One size is valid and the other is not a number, which shows when the file is actually
  // consulted.
  Escrever(Arquivo("Templates/Pruvor/PruvorConfig.ini"), "[PRUVOR]\r\nHeightHtml=700\r\nWidthHtml=abc\r\n");
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  // With a width of its own the adapter does not need the one in the file, so "abc" is never
  // converted and this audit succeeds.
  validador.SetWidthHtml(300);
  nfe.AuditarXml("<NFe/>", "", "", false, false, "");
  EXPECT_EQ(validador.HeigthHtml(), 700);
  EXPECT_EQ(validador.WidthHtml(), 300);
  TkrvMarquellX outro;
  nfe.SetComponentePruvor(&outro);
  // The reverse case: the height is present but the width is missing, so the audit has to convert
  // "abc" and fails.
  outro.SetHeigthHtml(10);
  EXPECT_THROW(nfe.AuditarXml("<NFe/>", "", "", false, false, ""), rtl::EConvertError);
}

TEST_F(ValidadorTest, WithoutAnAdapterTheAuditFailsAndIsCountedTwice) {
  TkrvNFe nfe;
  Preparar(nfe, nullptr);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.AuditarXml("<NFe/>", "", "", false, false, ""); }),
            "Componente Marquell não instanciado");
  // The failure starts in the inner check and passes out through the audit, and each of the two
  // operations counts it under its own name.
  EXPECT_EQ(Contagem("ChecarComponentePruvor.EkrvNFeException"), "1");
  EXPECT_EQ(Contagem("AuditarXML.EkrvNFeException"), "1");
}

TEST_F(ValidadorTest, ARulesFolderThatCannotBeMadeIsAFailure) {
  InstalarGravador();
  TkrvMarquellX validador;
  // A rules folder already set on the adapter is kept instead of the one below Templates. Its
  // parent does not exist, so it cannot be created.
  validador.SetDiretorioRegras(Arquivo("falta/Regras/"));
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.AuditarXml("<NFe/>", "", "", false, false, ""); }),
            "Diretório para regras não encontrado. " + Arquivo("falta/Regras/"));
  // The folder is checked before the control is asked to validate anything.
  EXPECT_THAT(FRegistro.Eventos, ::testing::Not(::testing::Contains(::testing::StartsWith("ValidarXml"))));
}

TEST_F(ValidadorTest, UnderAHostsWindowsFolderTheAuditsFoldersAreWrittenInItsSeparator) {
  InstalarGravador();
  rtl::SetForeignPathMapper([this](std::string_view aPath) -> std::string {
    constexpr std::string_view kRaiz = "C:\\Quelbix\\";
    return aPath.starts_with(kRaiz) ? Modulo() + rtl::FixSeparators(aPath.substr(kRaiz.size())) : std::string();
  });
  // The mapper is global and holds this fixture, so a destructor removes it even when an exception
  // or a failed assertion ends the test early.
  struct TSemMapa {
    ~TSemMapa() { rtl::SetForeignPathMapper(nullptr); }
  } semMapa;
  rtl::ForceDirectories(Arquivo("Templates/Pruvor"));
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  nfe.SetDiretorioEsquemas("C:\\Quelbix\\Esquemas\\vm60\\");
  nfe.SetDiretorioTemplates("C:\\Quelbix\\Templates\\vm60\\");
  nfe.AuditarXml("<NFe/>", "", "", false, false, "");
  // The settings keep the host's drive and backslashes and lose just the version folder, since the
  // host will read them back.
  EXPECT_EQ(validador.DiretorioEsquemas(), "C:\\Quelbix\\Esquemas\\");
  EXPECT_EQ(validador.DiretorioTemplates(), "C:\\Quelbix\\Templates\\");
  EXPECT_EQ(validador.DiretorioRegras(), "C:\\Quelbix\\Templates\\Pruvor\\Regras\\");
  // The folder itself is created at the mapped place on this machine, not under a name containing
  // the Windows path.
  EXPECT_TRUE(rtl::DirectoryExists(Arquivo("Templates/Pruvor/Regras")));
}

class AuditoriaLocalTest : public ValidadorTest {
protected:
  // No recorder is installed here, so these audits run the adapter's own control against real
  // schemas.
  AuditoriaLocalTest() {
    LinkSchemaFolder(Modulo() + "Esquemas/vm60", "PL_010_V1.30", "vm60");
    rtl::ForceDirectories(Arquivo("Templates/Pruvor"));
  }
  static std::string Amostra() { return rtl::ReadTextFile(SamplesDir() + "nfe_layout4_com_prot.xml"); }
};

TEST_F(AuditoriaLocalTest, ARealNFePassesAndABrokenOneListsTheSchemaErrors) {
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  auto resposta = nlohmann::json::parse(nfe.AuditarXml(Amostra(), "", "", true, false, ""));
  // The schema is chosen from the document: the sample carries its protocol, so it is checked as
  // procNFe and not as a bare NF-e.
  EXPECT_EQ(resposta["esquema"], "procNFe_v4.00.xsd");
  EXPECT_TRUE(resposta["rejeicoes"].empty()) << resposta.dump();
  // Layout 4.00 registers no authority rule.
  EXPECT_TRUE(resposta["regras"].empty());
  EXPECT_EQ(validador.TotalRejeicao(), "0");

  // Letters cannot stand in this numeric field, so the schema check fails at one known element.
  const std::string quebrada = rtl::StringReplace(Amostra(), "<cNF>00001030</cNF>", "<cNF>ABC</cNF>");
  resposta = nlohmann::json::parse(nfe.AuditarXml(quebrada, "", "", false, false, ""));
  ASSERT_EQ(resposta["rejeicoes"].size(), 1u) << resposta.dump();
  // The entry gives the line in the XML and names the element at fault. Its single "Rejeição" is
  // also what makes the total 1.
  EXPECT_THAT(resposta["rejeicoes"][0].get<std::string>(), HasSubstr("Rejeição: Linha 7: "));
  EXPECT_THAT(resposta["rejeicoes"][0].get<std::string>(), HasSubstr("cNF"));
  EXPECT_EQ(validador.TotalRejeicao(), "1");
}

TEST_F(AuditoriaLocalTest, TheRemoteModeSendsNothing) {
  TkrvMarquellX validador;
  // The audit does not reset the mode, so the value chosen here still holds when AuditarXml runs.
  validador.SetModoOperacao(marquell::moCliente);
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  // An address is given, so the refusal cannot be put down to a missing server.
  EXPECT_THAT(MensagemDe<EMarquellException>(
                  [&] { nfe.AuditarXml(Amostra(), "", "http://validador.example:8181/validadorgui/validar", false, false, ""); }),
              HasSubstr("O XML não foi enviado."));
}

// The authority's rules of the NF-e's manual, run on the NF-e read back from its XML with the dictionary
// where an installation has it: below the template folder of the layout's manual.
class AuditoriaRegrasTest : public ValidadorTest {
protected:
  AuditoriaRegrasTest() {
    LinkSchemaFolder(Modulo() + "Esquemas/vm50", "PL_006u");
    rtl::ForceDirectories(Arquivo("Templates/Pruvor"));
    rtl::ForceDirectories(Arquivo("Templates/vm50"));
    // The dictionary is linked rather than copied. The call fails if the link already exists, so
    // the program folder must start without it.
    EXPECT_EQ(symlink((Templates() + "/Conversor").c_str(), Arquivo("Templates/vm50/Conversor").c_str()), 0);
    // Rules that compare dates need a fixed clock, or the result would change with the day of the
    // run. The added half day makes it noon.
    SetRelogioRegras([] { return rtl::EncodeDate(2024, 5, 10) + 0.5; });
  }
  // The clock is global too; passing null gives the following tests the normal one again.
  ~AuditoriaRegrasTest() override { SetRelogioRegras(nullptr); }

  // The realistic sale of layout 2.00, each text replaced, signed.
  std::string NFe(const std::vector<std::pair<std::string, std::string>>& aTrocas = {}) const {
    std::string tx2 = NFeTX2Regras(1, 5, "2.00");
    for (const auto& [de, para] : aTrocas) {
      // A text that is not found would leave the document unchanged and let a test pass or fail
      // for the wrong reason.
      EXPECT_NE(tx2.find(de), std::string::npos) << de;
      tx2 = rtl::StringReplace(tx2, de, para);
    }
    // Replacements are made in the TX2 text before conversion and signing, so the signature
    // matches the altered content. The first NF-e of the resulting batch is used, and at() throws
    // if there is none.
    const std::string lote = Conversor(Arquivo("LogErro/"))->ConvertToXml(tx2, "2.00", lkTXTDataSet, pl_006s, false);
    return NFeAssinada(InfNFe(lote).at(0));
  }
};

TEST_F(AuditoriaRegrasTest, ASaleOfLayout200RunsTheWholeTableOfManual50AndEachRejectionIsListed) {
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  auto resposta = nlohmann::json::parse(nfe.AuditarXml(NFe(), "", "", true, false, ""));
  EXPECT_EQ(resposta["esquema"], "nfe_v2.00.xsd");
  EXPECT_TRUE(resposta["rejeicoes"].empty()) << resposta.dump();
  std::vector<std::string> tabela;
  for (const TLinhaRegistro& l : LinhasRegistro(rkSefaz, pl_006s)) tabela.push_back(l.Nome);
  // The list comes from the same registry the audit uses, so comparing the two would not notice a
  // missing row. The fixed number does.
  EXPECT_EQ(tabela.size(), 102u);
  EXPECT_EQ(resposta["regras"].get<std::vector<std::string>>(), tabela);
  EXPECT_EQ(validador.TotalRejeicao(), "0");

  // Three rules broken at once: each rejection with its code, message and field, in table order.
  const std::string quebrada = NFe({{"serie_B07=1\r\n", "serie_B07=890\r\n"},
                                    {"cMunFG_B12=3550308", "cMunFG_B12=3550309"},
                                    {"procEmi_B26=0", "procEmi_B26=1"}});
  resposta = nlohmann::json::parse(nfe.AuditarXml(quebrada, "", "", false, false, ""));
  // Entries follow the order of the table. The altered municipality code differs from the valid
  // 3550308 in its last digit alone, which is the check digit.
  EXPECT_THAT(resposta["rejeicoes"].get<std::vector<std::string>>(),
              ElementsAre("[GB07]: 266 - Rejeição: Série utilizada fora da faixa permitida no WebService (0-899)."
                          "\r\nVerifique o Campo: serie_B07",
                          "[GB12]: 270 - Rejeição: Código Município do fato gerador: dígito inválido.\r\nVerifique o "
                          "Campo: cMunFG_B12",
                          "[GB26]: 451 - Rejeição: Processo de Emissão informado inválido.\r\nVerifique o Campo: "
                          "procEmi_B26"));
  EXPECT_EQ(validador.TotalRejeicao(), "3");
}

// A 3.10 NF-e runs the table of manual 5.0a: an interstate sale to a final consumer with the destination
// state's ICMS, audited five minutes after its emission.
class AuditoriaRegras310Test : public ValidadorTest {
protected:
  // Same arrangement as for layout 2.00, with the schema and template folders of this layout's
  // manual.
  AuditoriaRegras310Test() {
    LinkSchemaFolder(Modulo() + "Esquemas/vm50a", "PL_008i2");
    rtl::ForceDirectories(Arquivo("Templates/Pruvor"));
    rtl::ForceDirectories(Arquivo("Templates/vm50a"));
    EXPECT_EQ(symlink((Templates() + "/Conversor").c_str(), Arquivo("Templates/vm50a/Conversor").c_str()), 0);
    SetRelogioRegras([] {
      const rtl::TDateTime utc = rtl::EncodeDate(2016, 8, 10) + rtl::EncodeTime(13, 5, 0, 0);
      // The clock is expected in local time, so the offset is added as a fraction of a day. At
      // -180 minutes, 13:05 UTC becomes 10:05. The offset is asked for that date, so the test does
      // not depend on the machine's zone or on summer time.
      return utc + rtl::LocalUtcOffsetMinutes(utc) / 1440.0;
    });
  }
  ~AuditoriaRegras310Test() override { SetRelogioRegras(nullptr); }

  std::string NFe(const std::vector<std::pair<std::string, std::string>>& aTrocas = {}) const {
    std::string xml = rtl::ReadBinaryFile(krv::test::SourceDir() + "tests/rules/data/nfe310_interestadual.xml");
    for (const auto& [de, para] : aTrocas) {
      // As above, a replacement that matches nothing must be noticed.
      EXPECT_NE(xml.find(de), std::string::npos) << de;
      xml = rtl::StringReplace(xml, de, para);
    }
    // Keeps the text from the opening tag through the closing one, whose length is the 9 added,
    // and signs that part anew. Whatever surrounds it in the file is dropped.
    return NFeAssinada(xml.substr(xml.find("<infNFe"), xml.find("</infNFe>") + 9 - xml.find("<infNFe")));
  }
};

TEST_F(AuditoriaRegras310Test, ASaleOfLayout310RunsTheWholeTableOfManual50aAndEachRejectionIsListed) {
  TkrvMarquellX validador;
  TkrvNFe nfe;
  Preparar(nfe, &validador);
  auto resposta = nlohmann::json::parse(nfe.AuditarXml(NFe(), "", "", true, false, ""));
  EXPECT_EQ(resposta["esquema"], "nfe_v3.10.xsd");
  EXPECT_TRUE(resposta["rejeicoes"].empty()) << resposta.dump();
  std::vector<std::string> tabela;
  for (const TLinhaRegistro& l : LinhasRegistro(rkSefaz, pl_008i2)) tabela.push_back(l.Nome);
  // Fixed for the same reason as above: a row lost from the registry would vanish from both lists.
  EXPECT_EQ(tabela.size(), 183u);
  EXPECT_EQ(resposta["regras"].get<std::vector<std::string>>(), tabela);

  // The imported item at a rate of national goods and the share of another year, in table order.
  const std::string quebrada = NFe({{"<pICMSInter>4.00</pICMSInter>", "<pICMSInter>12.00</pICMSInter>"},
                                    {"<pICMSInterPart>40.00</pICMSInterPart>", "<pICMSInterPart>60.00</pICMSInterPart>"}});
  resposta = nlohmann::json::parse(nfe.AuditarXml(quebrada, "", "", false, false, ""));
  // Both replaced values are well-formed numbers that the schema accepts, so these rejections come
  // from the rules. The destination share was 40 per cent for 2016, the year of emission.
  EXPECT_THAT(resposta["rejeicoes"].get<std::vector<std::string>>(),
              ElementsAre("[NA09.20]: 697 - Rejeição: Alíquota interestadual do ICMS com origem diferente do previsto."
                          "\r\nVerifique o Campo: pICMSInter_NA09",
                          "[NA11.10]: 699 - Rejeição: Percentual do ICMS interestadual para a UF de destino difere do "
                          "previsto para o ano da data de emissão.\r\nVerifique o Campo: pICMSInterPart_NA11"));
  EXPECT_EQ(validador.TotalRejeicao(), "2");
}

// Uses no fixture and no recorder, since one shared record would be written by four threads at
// once. Eighty adapters are made and destroyed, with their lifetimes overlapping across threads.
TEST(MarquellAdapterTest, AdaptersOfSeveralThreadsMakeAndFreeTheirControls) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 20; ++j) {
        TkrvMarquellX validador;
        // The call is expected to fail; what matters is that it does so with the adapter's own
        // exception in whichever thread it runs.
        EXPECT_THROW(validador.DownloadRegras(), EMarquellException);
      }
    });
  // Destroying a thread that has not been joined would end the program.
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace krv::test

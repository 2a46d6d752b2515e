// The authority's rules of manual 5.0a over realistic NF-e of layout 3.10, read from their XML as the
// component reads an NF-e back: an interstate sale to a final consumer with the destination state's ICMS
// (an imported item with its import declaration among its items) and an export of goods received for
// export pass every rule of the table, and each mutation of them fails with exactly the message of the
// one rule it breaks, run as the controller runs the table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/DateTime.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvNFeConvXmlToDataset.h"
#include "support/TestEnv.h"
#include "Conversores.h"
#include "TabelaRegras.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// Reads the whole file in binary, so the texts that the mutations look for meet the bytes as
// stored, with no line-end conversion. A file that cannot be opened gives an empty string and no
// error; the test of the clean NF-e asserts against that before it cuts the XML.
std::string Fixture(const std::string& aNome) {
  std::ifstream in(krv::test::SourceDir() + "tests/rules/data/" + aNome, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two items make up this sale. The imported one has a base of 1000.00 at 4 per cent: the gap to
// the destination's 18 is 140.00, split 40/60 into 56.00 and 84.00. The national one has 500.00 at
// 7 per cent: 55.00, split into 22.00 and 33.00. With the poverty fund at 2 per cent (20.00 and
// 10.00), the totals are 78.00, 117.00 and 30.00. A mutation of one item has to keep these sums in
// step, unless the sum is what it tests.
const std::string kInterestadual = "nfe310_interestadual.xml";
// The export has CFOP 7501 and carries the key of the goods' earlier NF-e twice, as a referenced
// NF-e and as the chNFe of its export detail. The mutations break one of the two and leave the
// other.
const std::string kExportacao = "nfe310_exportacao.xml";

// The local time of an instant given in Brasília's time, as the rule clock gives it.
rtl::TDateTime HoraLocal(int aAno, int aMes, int aDia, int aHora, int aMinuto) {
  // Brasília is three hours behind UTC, so 10:05 there is 13:05 UTC. The machine's own offset is
  // then added as a fraction of a day: -180 minutes is -0.125, which brings 10:05 back on a
  // machine in Brasília's zone, and another zone gets its own hour for the same instant. The hour
  // must stay at 20 or below, as the sum has to be an hour of the same day.
  const rtl::TDateTime utc = rtl::EncodeDate(aAno, aMes, aDia) + rtl::EncodeTime(aHora + 3, aMinuto, 0, 0);
  return utc + rtl::LocalUtcOffsetMinutes(utc) / 1440.0;
}

using TTrocas = std::vector<std::pair<std::string, std::string>>;

using krv::test::TAlteracao;

// One row of the mutation table. Xml is applied to the text before it is read, Depois to the
// datasets after that, and then the whole table runs. The fields after Mensagem have defaults, so
// a row gives them only when it needs them, but in this order: a row with its own Emissao must
// also write out Excecoes and Versao.
struct TMutacao {
  // Only a label for the output of a failing check. It does not select a rule to run; the rule
  // that fired is known from the name inside Mensagem.
  const char* Regra;
  std::string Nota;  // the fixture mutated
  TTrocas Xml;       // every occurrence of a text replaced
  // Group, field and new value, for what is easier to set in the datasets than in the text, such
  // as a field that the fixture's XML does not have.
  std::vector<TAlteracao> Depois;
  std::string Mensagem;  // "" where the mutated NF-e still passes
  // For example, the GZA01 row clears the state of exit, which GI08.8 refuses too, so it leaves
  // GI08.8 out in order to reach its own rule.
  std::string Excecoes = {};  // rules left out, where an earlier rule of the table tests the same
  TVersaoEsquema Versao = pl_008i2;
  // Must be written as year-month-day with two-digit month and day, because Auditar cuts it by
  // position and also pastes it as it stands into the XML dates.
  std::string Emissao = {};  // another emission day (10:00 in Brasília), the clock five minutes later
};

// The failure of a rule as the table reports it.
std::string Falha(const std::string& aRegra, const std::string& aCodigo, const std::string& aMensagem,
                  const std::string& aCampo) {
  // The full stop after the message and the line break are added here, so the texts passed in go
  // without them. Rows compare the result whole: spelling, letter case and trailing spaces must be
  // those of the rule, and a rule that names no field leaves the label with nothing after it.
  return "[" + aRegra + "]: " + aCodigo + " - " + aMensagem + ".\r\nVerifique o Campo: " + aCampo;
}

// Takes its first list by value, so shared lists such as kSemDifal stay as they are for the next
// row. The order is kept, and it counts: Auditar applies each replacement to the result of the one
// before, so a later pair must look for the text as the earlier ones left it.
TTrocas Com(TTrocas a, const TTrocas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The same for dataset changes. The second argument is usually a bare braced list with no type of
// its own, so the first one picks the overload and has to be a named list or the result of another
// call.
std::vector<TAlteracao> Com(std::vector<TAlteracao> a, const std::vector<TAlteracao>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The sale without the destination state's ICMS, in its items and its totals.
const TTrocas kSemDifal = {
    {"<ICMSUFDest><vBCUFDest>1000.00</vBCUFDest><pFCPUFDest>2.00</pFCPUFDest><pICMSUFDest>18.00</pICMSUFDest>"
     "<pICMSInter>4.00</pICMSInter><pICMSInterPart>40.00</pICMSInterPart><vFCPUFDest>20.00</vFCPUFDest>"
     "<vICMSUFDest>56.00</vICMSUFDest><vICMSUFRemet>84.00</vICMSUFRemet></ICMSUFDest>",
     ""},
    {"<ICMSUFDest><vBCUFDest>500.00</vBCUFDest><pFCPUFDest>2.00</pFCPUFDest><pICMSUFDest>18.00</pICMSUFDest>"
     "<pICMSInter>7.00</pICMSInter><pICMSInterPart>40.00</pICMSInterPart><vFCPUFDest>10.00</vFCPUFDest>"
     "<vICMSUFDest>22.00</vICMSUFDest><vICMSUFRemet>33.00</vICMSUFRemet></ICMSUFDest>",
     ""},
    {"<vFCPUFDest>30.00</vFCPUFDest><vICMSUFDest>78.00</vICMSUFDest><vICMSUFRemet>117.00</vICMSUFRemet>", ""}};
// A recipient in Rio de Janeiro, and one exempt of a state registration.
const std::vector<TAlteracao> kRio = {{"E", "UF_E12", "RJ"}, {"E", "cMun_E10", "3304557"}};
// The E16a.30 row shows that this indicator alone is refused in the recipient's own state. Rows
// that need an exempt recipient but expect another rule's message, such as N12.80 and N23.10, join
// it with kRio.
const std::vector<TAlteracao> kIsento = {{"E", "indIEDest_E16a", "2"}};
// The issuer's municipal registration, which an item with the municipal service tax needs.
const std::vector<TAlteracao> kIM = {{"C", "IM_C19", "12345678"}};
// The imported item's CFOP, told apart from the other item's by its NCM.
std::pair<std::string, std::string> CFOPImportado(const std::string& aCFOP) {
  // Replacing the CFOP alone would change both items, as Auditar replaces every occurrence. The
  // pair looks for the fixture's CFOP 6108, so it must come before any other replacement that
  // touches this NCM or CFOP.
  return {"<NCM>85171231</NCM><CFOP>6108</CFOP>", "<NCM>85171231</NCM><CFOP>" + aCFOP + "</CFOP>"};
}
// The anchor for adding references: a row replaces it with itself followed by the new NFref, which
// puts the group after verProc, where the layout has it.
const std::string kFimIde = "<verProc>ERP 3.1</verProc>";
// Each call gives one NFref group with one key, so two calls side by side make the two references
// that GB25.4 refuses. The I08.190 row uses the same text to remove the export's reference, so the
// fixture has to write the group in exactly this form.
std::string RefNFe(const std::string& aChave) { return "<NFref><refNFe>" + aChave + "</refNFe></NFref>"; }
// The amount makes this anchor specific: 40.00 is the imported item's ICMS, while the national
// item has 35.00. What a row adds after it, such as an IPI group, therefore lands in the imported
// item only.
const std::string kFimImpostoImportado = "<vICMS>40.00</vICMS></ICMS00></ICMS>";

// Sets up what an audit needs: a fixed rule clock and a folder for the error log. Auditar takes
// one row through the whole path, from the fixture's text with its replacements, through Ler,
// which turns it into datasets, to the table's run, whose answer is a message or an empty string.
// The clock is shared state outside the class, so each audit depends on the clock last set.
class Regras5a : public ::testing::Test {
protected:
  void SetUp() override {
    // Five minutes after both NF-e were issued.
    SetRelogioRegras([] { return HoraLocal(2016, 8, 10, 10, 5); });
  }
  // The clock is global to the rules, so it is cleared here; otherwise the tests that follow in
  // the same process would run at this fixture's fixed time.
  void TearDown() override { SetRelogioRegras(nullptr); }

  // Reads the XML into datasets as the component does. The converter is local and gone on return,
  // while the datasets belong to the caller. The version has to be the one whose table is then run
  // over them, which is why Auditar passes the same value to both.
  std::unique_ptr<TkrvNFeDataSets> Ler(const std::string& aXml, TVersaoEsquema aVersao = pl_008i2) {
    TkrvNFeConvXmlToDataset conversor;
    conversor.SetVersaoEsquema(aVersao);
    conversor.SetXmlDicionario(krv::test::Dicionario());
    // Conversion errors are logged in the test's own temporary folder, so a failing case leaves
    // nothing in the source tree.
    conversor.SetDiretorioLogErro(dir.Path());
    conversor.SetXml(aXml);
    return conversor.ConvertDataset();
  }

  // Runs the table of the package over the NF-e; the message of the failing rule, or "" when all pass.
  std::string Auditar(const TMutacao& m, TVersaoEsquema aVersao = pl_008i2) {
    // Works on a fresh copy of the fixture, so no row sees the changes of another.
    std::string xml = Fixture(m.Nota);
    for (const auto& [de, para] : m.Xml) {
      // Without this check, a text that is no longer in the fixture would leave the NF-e
      // unchanged, and a row that expects a pass would succeed without testing anything. The check
      // does not stop the run, so the message of the table is still compared and both failures are
      // shown.
      EXPECT_NE(xml.find(de), std::string::npos) << m.Regra << ": " << de;
      // The search goes on after the inserted text, not inside it. Many rows replace an anchor
      // with itself plus something more, as with kFimIde and its references, and searching from
      // the same place would find the anchor again without end. With an empty replacement the
      // search resumes at the same position, where the following text has moved up.
      for (auto at = xml.find(de); at != std::string::npos; at = xml.find(de, at + para.size())) xml.replace(at, de.size(), para);
    }
    // Moves the NF-e and the clock together. Moving the clock alone would leave the emission in
    // the future or far in the past, and a date rule would answer instead of the one under test.
    // The access key and the import declaration's dates stay as they are, so a row that goes back
    // before July 20, 2016 also moves the customs dates itself.
    if (!m.Emissao.empty()) {
      // A copy of its own, captured by value below, because the clock function stays installed
      // after this call returns.
      const std::string dia = m.Emissao;
      SetRelogioRegras([dia] {
        // Cuts the day by position: "2016-06-30" gives 2016, 06 and 30, so the clock stands at
        // 10:05 in Brasília on June 30, five minutes after the moved emission.
        return HoraLocal(static_cast<int>(rtl::StrToInt(dia.substr(0, 4))), static_cast<int>(rtl::StrToInt(dia.substr(5, 2))),
                         static_cast<int>(rtl::StrToInt(dia.substr(8, 2))), 10, 5);
      });
      // Runs after the row's own replacements, and the search result is used without a check: the
      // note must still hold both stamps exactly as written here, or std::string::replace throws
      // std::out_of_range. Only the day changes; the hours and the offset stay, so goods still
      // leave half an hour after the emission.
      for (const char* campo : {"<dhEmi>2016-08-10T10:00:00-03:00</dhEmi>", "<dhSaiEnt>2016-08-10T10:30:00-03:00</dhSaiEnt>"}) {
        std::string de = campo, para = de;
        para.replace(para.find("2016-08-10"), 10, dia);
        xml.replace(xml.find(de), de.size(), para);
      }
    }
    // The datasets returned by Ler are a temporary that lives to the end of this statement, long
    // enough for the whole run. The same version is used to read the NF-e and to choose the table.
    return krv::test::AplicarTabela(*Ler(xml, aVersao), aVersao, m.Depois, m.Excecoes);
  }

  krv::test::TempDir dir;
};

// Guards the link between the registered rows and the rules made from them: a row whose rule
// answers to another name, has another manual version or has no message is caught here, without
// needing an NF-e that triggers it.
TEST_F(Regras5a, EveryRowOfTheTableResolvesForEveryPackageOfTheManual) {
  for (TVersaoEsquema versao : {pl_008a, pl_008b, pl_008i2}) {
    const auto linhas = LinhasRegistro(rkSefaz, versao);
    // The three packages have the same number of rows. The exact count matters because the loop
    // below would pass over an empty or shortened list without complaint; adding or removing a row
    // means changing it.
    EXPECT_EQ(linhas.size(), 183u) << versao;
    for (const auto& l : linhas) {
      auto regra = TCatalogoRegras::Global().Criar(l, "");
      EXPECT_EQ(regra->Name(), l.Nome);
      // GI08.8 and the invoice total are made for manual 5.0; every other row for 5.0a.
      EXPECT_EQ(regra->VersaoManual(), l.Nome == "GI08.8" || l.Nome == "GW16" ? vm50 : vm50a) << l.Nome;
      EXPECT_FALSE(regra->Mensagem().empty()) << l.Nome;
    }
  }
}

// The basis for the mutations: as both notes pass untouched, a message in a mutated note comes
// from its mutation and not from the fixture.
TEST_F(Regras5a, TheCleanNFeAreValidForTheirPackageAndPassTheWholeTable) {
  for (const std::string& nota : {kInterestadual, kExportacao}) {
    SCOPED_TRACE(nota);
    const std::string xml = Fixture(nota);
    // Stops here on an empty text, since the substr below would otherwise be asked to start at
    // npos and throw, hiding the real cause.
    ASSERT_FALSE(xml.empty());
    TkrvTarnUtils u;
    // Cuts out the infNFe element, from its opening to the end of its closing tag; the 9 is the
    // length of "</infNFe>". NFeAssinada then wraps it in an NFe and signs it, because the schema
    // requires the signature.
    EXPECT_NO_THROW(u.ValidateSchema(krv::test::NFeAssinada(xml.substr(xml.find("<infNFe"), xml.find("</infNFe>") + 9 - xml.find("<infNFe"))),
                                     krv::test::kNFeNs, krv::test::SchemasDir() + "PL_008i2/nfe_v3.10.xsd"))
        << u.SchemaErrors();
    // With no rule name, no changes and an empty expected message, this runs the plain fixture
    // through the same path as the mutations.
    EXPECT_EQ(Auditar({"", nota, {}, {}, ""}), "");
  }
}

// A row passes only if the whole table answers with its exact message, so the mutation must not
// upset an earlier rule as well. That is why many rows also correct a total or a CFOP, or leave a
// rule out. Rows with an empty message are the near neighbours that must still pass, and they mark
// where a rule begins to apply.
TEST_F(Regras5a, EachMutationFailsWithItsRulesMessage) {
  const std::string I = kInterestadual, E = kExportacao;
  // The sale's own access key, so that a reference to it is a note referring to itself. It has to
  // change together with the fixture's key.
  const std::string propria = "35160812345678000195550010000012011201608100";
  // An earlier NF-e of the same issuer, so a complementary note or a return can refer to it. The
  // GB25.2 row uses remessa instead, whose issuer has another CNPJ, to break exactly that match.
  const std::string outra = MontarChaveNFe("2016-07-01", "35", "12345678000195", "55", "1", "900", "1", "1", "");
  // Must equal the key held in the export fixture: three rows find their place in the XML by it,
  // and the presence check in Auditar fails if the two drift apart.
  const std::string remessa = "35160711222333000181550010000045501455045506";
  const std::string de2012 = MontarChaveNFe("2012-11-05", "35", "12345678000195", "55", "1", "700", "1", "1", "");
  // The same state, month, issuer, series, number and code as remessa, but model 65. It is built
  // anew and not edited in place because the last digit of a key is computed from the other 43,
  // and GI54.1 has to be reached with a check digit that holds.
  const std::string remessa65 = MontarChaveNFe("2016-07-01", "35", "11222333000181", "65", "1", "4550", "1", "45504550", "");
  std::string remessaDV = remessa;
  // Changes the check digit alone, to the next digit, with 9 wrapping to 0 so that it stays one
  // digit: remessa ends in 6, so this key ends in 7.
  remessaDV.back() = remessa.back() == '9' ? '0' : static_cast<char>(remessa.back() + 1);
  const std::string refNF = "<NFref><refNF><cUF>35</cUF><AAMM>1606</AAMM><CNPJ>12345678000195</CNPJ><mod>01</mod>"
                            "<serie>1</serie><nNF>55</nNF></refNF></NFref>";
  const TTrocas complementar = {{"<finNFe>1</finNFe>", "<finNFe>2</finNFe>"}};
  const TTrocas devolucao = {{"<finNFe>1</finNFe>", "<finNFe>4</finNFe>"}};
  // An import on another party's account, for which both a CNPJ and a state are asked. The rows
  // add them step by step: nothing gives GI23.d, a CNPJ ending in 80 where its check digits call
  // for 81 gives GI23d.1, and the right CNPJ without the state gives GI23.e.
  const TTrocas intermedio = {{"<tpIntermedio>1</tpIntermedio>", "<tpIntermedio>2</tpIntermedio>"}};
  // Class 001 with CST 52 is the pair that GO09_10 refuses. The GI08.30 row, which needs an IPI
  // group that lets it get as far as the missing import tax, uses class 999 with CST 53.
  const std::string ipi52 = "<IPI><cEnq>001</cEnq><IPINT><CST>52</CST></IPINT></IPI>";
  const TTrocas importacao = {CFOPImportado("3102")};
  // The sale stays interstate while one item gets an import CFOP, so rules that compare the CFOP
  // with the kind of operation would answer first. GI08.9, for one, refuses 3102 when idDest is 2.
  const char* kExcImportacao = "GI08,GI08.2,GI08.9";
  // The national item under CST 51 (deferred), its base and amount out of the ICMS totals.
  auto Diferido = [](const std::string& aOp, const std::string& aDif, const std::string& aICMS) -> TTrocas {
    // The right figures are 500.00 at 7 per cent, or 35.00, all of it deferred, which leaves 0.00.
    // Each row departs from them at one step: GN17 claims 10.00 due after 35.00 less 35.00; GN16a
    // starts from 36.50; GN16c defers 33.00 of the 35.00 and keeps the difference of 2.00
    // consistent, so that only the deferred amount is wrong.
    return {{"<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>500.00</vBC><pICMS>7.00</pICMS><vICMS>35.00</vICMS>"
             "</ICMS00>",
             "<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>500.00</vBC><pICMS>7.00</pICMS><vICMSOp>" + aOp +
                 "</vICMSOp><pDif>100.00</pDif><vICMSDif>" + aDif + "</vICMSDif><vICMS>" + aICMS + "</vICMS></ICMS51>"},
            {"<vBC>1500.00</vBC><vICMS>75.00</vICMS>", "<vBC>1000.00</vBC><vICMS>40.00</vICMS>"}};
  };
  // The national item's PIS, 1.65 per cent of 500.00. The row that removes it also lowers the
  // total from 24.75 to 16.50, the imported item's share, so that the missing group is the only
  // thing wrong.
  const std::string pis2 = "<PIS><PISAliq><CST>01</CST><vBC>500.00</vBC><pPIS>1.65</pPIS><vPIS>8.25</vPIS></PISAliq></PIS>";
  // Likewise for COFINS: 7.60 per cent of 500.00 is 38.00, and the total falls from 114.00 to
  // 76.00.
  const std::string cofins2 =
      "<COFINS><COFINSAliq><CST>01</CST><vBC>500.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>38.00</vCOFINS></COFINSAliq>"
      "</COFINS>";
  // Figures worth tracing before changing a row: with the clock at 10:05, an emission at 10:10
  // passes and one at 10:11 fails, and 09:15 at -04:00 is 10:15 in Brasília. The import at 12 per
  // cent that must pass has its ICMS raised to 120.00 and the total to 155.00, which is 120.00
  // plus the national 35.00. Where the imported item may go without the destination group, the
  // totals drop to the national item's 10.00, 22.00 and 33.00.
  const TMutacao mutacoes[] = {
      // Identification and issuer.
      {"GB06", I, {}, {{"B", "mod_B06", "01"}}, Falha("GB06", "765", "Rejeição: Lote só poderá conter NF-e ou NFC-e", "mod_B06")},
      {"GB06.1", I, {}, {{"B", "mod_B06", "65"}}, Falha("GB06.1", "450", "Rejeição: Modelo da NF-e diferente de 55", "mod_B06")},
      {"GB26.1", I, {}, {{"B", "procEmi_B26", "1"}, {"B", "tpEmis_B22", "2"}},
       Falha("GB26.1", "370", "Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido", "procEmi_B26")},
      {"GB21.2", I, {}, {{"B", "tpImp_B21", "4"}}, Falha("GB21.2", "710", "Rejeição: NF-e com formato de DANFE inválido", "tpImp_B21")},
      {"GB22.3", I, {}, {{"B", "tpEmis_B22", "6"}},
       Falha("GB22.3", "570", "Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC", "tpEmis_B22")},
      {"GB25.3", I, complementar, {}, Falha("GB25.3", "254", "Rejeição: NF-e complementar não possui NF referenciada", "finNFe_B25"),
       "GB25;"},
      {"GB25.4", I, Com(complementar, {{kFimIde, kFimIde + RefNFe(outra) + RefNFe(outra)}}), {},
       Falha("GB25.4", "255", "Rejeição: NF-e complementar possui mais de uma NF referenciada", "finNfe_B25"), "GB25.1"},
      {"GB25b", I, {}, {{"B", "indPres_B25b", "4"}},
       Falha("GB25b", "794", "Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio", "indPres_B25b")},
      {"GB25.7", I, devolucao, {},
       Falha("GB25.7", "321", "Rejeição: NF-e de devolução de mercadoria não possui documento fiscal referenciado", "finNFe_B25")},
      {"GC18.14", E, {}, {{"C", "IEST_C18", "123456789012"}},
       Falha("GC18.14", "347", "Rejeição: Informada IE do substituto tributário em operação com o Exterior", "IEST_C18")},
      {"GC18.40", I, {}, {{"C", "IEST_C18", "111111111111"}},
       Falha("GC18.40", "363", "Rejeição: IE do substituto tributário idêntica à IE do emitente ou do destinatário", "IEST_C18")},
      {"GD01.2", I, {}, {{"B", "procEmi_B26", "1"}},
       Falha("GD01.2", "369", "Rejeição: Não informado o grupo avulsa na emissão pelo Fisco", "ProcEmi"), "GB26;"},
      // More than five minutes ahead of the reception fails; the instants count, with their offsets.
      {"GB09.2", I, {}, {{"B", "dhEmi_B09", "2016-08-10T10:11:00-03:00"}},
       Falha("GB09.2", "703", "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento ", "dhEmi_B09")},
      {"GB09.2", I, {}, {{"B", "dhEmi_B09", "2016-08-10T10:10:00-03:00"}}, ""},
      {"GB09.2", I, {}, {{"B", "dhEmi_B09", "2016-08-09T23:58:00-03:00"}}, ""},
      {"GB09.2", I, {}, {{"B", "dhEmi_B09", "2016-08-10T09:15:00-04:00"}},
       Falha("GB09.2", "703", "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento ", "dhEmi_B09")},
      {"GB28", I, {}, {{"B", "tpEmis_B22", "6"}, {"B", "xJust_B29", "SEFAZ DE ORIGEM FORA DO AR DESDE AS NOVE"},
                      {"B", "dhCont_B28", "2016-08-10T10:12:00-03:00"}},
       Falha("GB28", "558", "Rejeição: Data de entrada em contingência posterior a data de emissão", "dhCont_B28")},
      // A reference to the NF-e itself, and one to another.
      {"BA02.40", I, {{kFimIde, kFimIde + RefNFe(propria)}}, {},
       Falha("BA02.40", "316", "Rejeição: Nota Fiscal referenciada com a mesma Chave de Acesso da Nota Fiscal atual", "refNFe_BA02")},
      {"BA02.40", I, {{kFimIde, kFimIde + RefNFe(outra)}}, {}, ""},
      {"B09.30", I, {}, {{"B", "dhEmi_B09", "2006-09-13T10:00:00-03:00"}},
       Falha("B09.30", "315", "Rejeição: Data da emissão da anterior ao início da autorização de Nota Fiscal na UF", "dhEmi_B09"),
       "GB09.1"},
      {"B09.30", I, {}, {{"B", "dhEmi_B09", "2006-09-14T10:00:00-03:00"}}, "", "GB09.1"},
      // The recipient against the kind of operation.
      {"GE10.2", E, {}, {{"E", "cMun_E10", "3550308"}},
       Falha("GE10.2", "509", "Rejeição: Informado Código do Município Diferente de 9999999 para operação com exterior", "cMun_E10")},
      {"GE14", E, {}, {{"E", "cPais_E14", "1058"}},
       Falha("GE14", "510", "Rejeição: Operação com Exterior e Código País destinatário é 1058 (Brasil) ou não informado", "cPais_E14")},
      {"GE14.1", I, {}, {{"E", "cPais_E14", ""}},
       Falha("GE14.1", "511", "Rejeição: Não é de Operação com Exterior e Código País destinatário difere de 1058(Brasil)", "cPais_E14")},
      {"GE03a", E, {}, {{"E", "idEstrangeiro_E03a", ""}},
       Falha("GE03a", "720", "Rejeição: Na operação com Exterior deve ser informada tag idEstrangeiro", "idEstrangeiro_E03a")},
      {"GE03a.1", I, {}, {{"E", "idEstrangeiro_E03a", "X1234567"}},
       Falha("GE03a.1", "721", "Rejeição: Operação interestadual deve informar CNPJ ou CPF", "idEstrangeiro_E03a")},
      {"GE03a.2", I, {{"<CFOP>6108</CFOP>", "<CFOP>5102</CFOP>"}},
       {{"B", "idDest_B11a", "1"}, {"E", "UF_E12", "SP"}, {"E", "cMun_E10", "3550308"}, {"E", "idEstrangeiro_E03a", "X1234567"}},
       Falha("GE03a.2", "722", "Rejeição: Operação interna com idEstrangeiro informado deve ser presencial", "indPres_B25b")},
      {"GE03a.3", I, {{"<CFOP>6108</CFOP>", "<CFOP>5102</CFOP>"}},
       {{"B", "idDest_B11a", "1"}, {"B", "indPres_B25b", "1"}, {"B", "indFinal_B25a", "0"}, {"E", "UF_E12", "SP"},
        {"E", "cMun_E10", "3550308"}, {"E", "idEstrangeiro_E03a", "X1234567"}},
       Falha("GE03a.3", "723", "Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final",
             "idEstrangeiro_E03a")},
      {"GE04", I, {}, {{"E", "xNome_E04", ""}}, Falha("GE04", "724", "Rejeição: NF-e sem o nome do destinatário", "xNome_E04")},
      {"GE12", E, {}, {{"E", "UF_E12", "SP"}}, Falha("GE12", "727", "Rejeição: Operação com Exterior e UF diferente de EX", "UF_E12"),
       "GE02.1,GE10.1,GI08.2"},
      {"GE12.1", I, {}, {{"E", "UF_E12", "EX"}, {"E", "cMun_E10", "9999999"}},
       Falha("GE12.1", "771", "Rejeição: Operação Interestadual e UF de destino com EX", "UF_C12")},
      {"GE12.2", I, {},
       {{"E", "UF_E12", "SP"}, {"E", "cMun_E10", "3550308"}, {"E", "CPF_E03", ""}, {"E", "CNPJ_E02", "11222333000181"}},
       Falha("GE12.2", "772", "Rejeição: Operação Interestadual e UF de destino igual à UF do emitente", "UF_C12")},
      {"GE12.3", I, {{"<CFOP>6108</CFOP>", "<CFOP>5102</CFOP>"}}, {{"B", "idDest_B11a", "1"}, {"B", "indFinal_B25a", "0"}},
       Falha("GE12.3", "773", "Rejeição: Operação Interna e UF de destino difere da UF do emitente", "UF_C12")},
      {"GE16.a", E, {}, {{"E", "indIEDest_E16a", "1"}},
       Falha("GE16.a", "790", "Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS", "indIEDest_E16a")},
      {"GE17.1", I, {}, {{"E", "indIEDest_E16a", "1"}},
       Falha("GE17.1", "728", "Rejeição: NF-e sem informação da IE do destinatário", "IE_E17")},
      {"GE17.2", I, {}, {{"E", "indIEDest_E16a", "2"}, {"E", "IE_E17", "123456789"}},
       Falha("GE17.2", "791", "Rejeição: NF-e com indicação de destinatário isentode IE, com a informação da IE do destinatário",
             "IE_E17")},
      {"GE17.3", E, {}, {{"E", "IE_E17", "ISENTO"}},
       Falha("GE17.3", "792", "Rejeição: Informada a IE do destinatário para operação com destinatário no Exterior", "IE_E17")},
      // The products.
      {"GI08.5", I, {{"<CFOP>6108</CFOP>", "<CFOP>5102</CFOP>"}}, {{"E", "UF_E12", "SP"}, {"E", "cMun_E10", "3550308"}},
       Falha("GI08.5", "733", "Rejeição: CFOP de operação interna e idDest <> 1", "CFOP_I08")},
      {"GI08.8", E, {}, {{"Z", "UFSaidaPais_ZA02", ""}},
       Falha("GI08.8", "526", "Rejeição: CFOP de Exportação e não informado Local de Embarque", "CFOP_I08")},
      {"GI08.9", E, {{"<CFOP>7501</CFOP>", "<CFOP>3102</CFOP>"}}, {{"B", "idDest_B11a", "2"}},
       Falha("GI08.9", "731", "Rejeição: CFOP de operação com Exterior e idDest <> 3", "CFOP_I08"), "GI08,GI08.7,GE14.1"},
      {"GI08.10", E, {{"<CFOP>7501</CFOP>", "<CFOP>6108</CFOP>"}}, {},
       Falha("GI08.10", "732", "Rejeição: CFOP de operação interestadual e idDest <> 2", "CFOP_I08")},
      {"GI08.12", I, Com(devolucao, {{kFimIde, kFimIde + RefNFe(outra)}}), {},
       Falha("GI08.12", "327", "Rejeição: CFOP inválido para Nota Fiscal com finalidade de devolução", "CFOP_I08")},
      {"GI08.13", I, {{"<CFOP>6108</CFOP>", "<CFOP>6202</CFOP>"}}, {},
       Falha("GI08.13", "328",
             "Rejeição: CFOP de devolução de mercadoria para NF-e que não tem finalidade de devolução de mercadoria", "CFOP_I08")},
      {"GI17.10", I, {}, {{"I", "vDesc_I17", "2000.00"}},
       Falha("GI17.10", "483", "Rejeição: Valor do desconto maior que valor do produto", "vDesc_I17")},
      {"GI23.10", I, {{"<dDesemb>2016-07-20</dDesemb>", "<dDesemb>2016-08-11</dDesemb>"}}, {},
       Falha("GI23.10", "376", "Rejeição: Data do Desembaraço Aduaneiro inválida", "dDesemb_I23")},
      {"GI23.10", I, {{"<dDesemb>2016-07-20</dDesemb>", "<dDesemb>2010-08-09</dDesemb>"}}, {},
       Falha("GI23.10", "376", "Rejeição: Data do Desembaraço Aduaneiro inválida", "dDesemb_I23")},
      {"GI23.10", I, {{"<dDesemb>2016-07-20</dDesemb>", "<dDesemb>2011-08-09</dDesemb>"}}, {}, ""},
      {"GI08.20", I, importacao, {}, Falha("GI08.20", "597", "Rejeição: CFPO de importação e não informado dados de IPI", ""),
       kExcImportacao},
      {"GI08.30", I, Com(importacao, {{kFimImpostoImportado, kFimImpostoImportado + "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"}}),
       {}, Falha("GI08.30", "599", "Rejeição: CFOP de Importação e não informado dados de II", ""), kExcImportacao},
      {"GI23.b", I, {{"<vAFRMM>25.00</vAFRMM>", ""}}, {},
       Falha("GI23.b", "330", "Rejeição: Informar o Valor da AFRMM na importação por via marítima", "vAFRMM_I23b")},
      {"GI23.d", I, intermedio, {},
       Falha("GI23.d", "331", "Rejeição: Informar o CNPJ do adquirente ou do encomendante nesta forma de importação", "CNPJ_I23d")},
      {"GI23d.1", I, Com(intermedio, {{"<cExportador>", "<CNPJ>11222333000180</CNPJ><UFTerceiro>SP</UFTerceiro><cExportador>"}}), {},
       Falha("GI23d.1", "332", "Rejeição: CNPJ do adquirente ou do encomendante da importação inválido", "CNPJ_I23d")},
      {"GI23.e", I, Com(intermedio, {{"<cExportador>", "<CNPJ>11222333000181</CNPJ><cExportador>"}}), {},
       Falha("GI23.e", "333", "Rejeição: Informar a UF do adquirente ou do encomendante nesta forma de importação",
             "UFTerceiro_I23e")},
      {"GI50", I, {{"</DI>", "</DI><detExport><nDraw>20160000001</nDraw></detExport>"}}, {},
       Falha("GI50", "336", "Rejeição: Informado o grupo de exportação no item para CFOP que não é de exportação", "detExport_I50")},
      {"GI51", E, {{"<CFOP>7501</CFOP>", "<CFOP>7127</CFOP>"}}, {},
       Falha("GI51", "338", "Rejeição: Número do processo de drawback não informado na exportação", "nDraw_I51")},
      {"GI54", E, {{"<chNFe>" + remessa, "<chNFe>" + remessaDV}}, {},
       Falha("GI54", "342", "Rejeição: Chave de Acesso informada na Exportação Indireta com DV inválido", "chNFe_I54")},
      {"GI54.1", E, {{"<chNFe>" + remessa, "<chNFe>" + remessa65}}, {},
       Falha("GI54.1", "343", "Rejeição: Modelo da NF-e informada na Exportação Indireta diferente de 55", "chNFe_I54")},
      // The first of two items: each item counts, not the last one alone.
      {"GI05.10", I, {{"<NCM>85171231</NCM>", "<NCM>851712</NCM>"}}, {},
       Falha("GI05.10", "777", "Rejeição: Obrigatória a informação do NCM completo", "NCM_I05")},
      {"I08.190", E, {{RefNFe(remessa), ""}}, {},
       Falha("I08.190", "701", "Rejeição: Não informado nota fiscal referenciada (CFOP de Exportação Indireta)", "CFOP_I08")},
      // The item taxes.
      {"GN17", I, Diferido("35.00", "35.00", "10.00"), {},
       Falha("GN17", "528", "Rejeição: Valor do ICMS difere do produto BC e Alíquota", "vICMS_N17")},
      {"GN16a", I, Diferido("36.50", "36.50", "0.00"), {},
       Falha("GN16a", "351", "Rejeição: Valor do ICMS da Operação no CST=51 difere do produto BC e Alíquota", "vICMSOp_N16a")},
      {"GN16c", I, Diferido("35.00", "33.00", "2.00"), {},
       Falha("GN16c", "352",
             "Rejeição: Valor do ICMS Diferido no CST=51 difere do produto Valor ICMS Operação e percentual diferimento",
             "vICMSDif_N16c")},
      {"GN17_2", I, {{"<vICMS>35.00</vICMS>", "<vICMS>30.00</vICMS>"}, {"<vICMS>75.00</vICMS>", "<vICMS>70.00</vICMS>"}}, {},
       Falha("GN17_2", "528", "Rejeição: Valor do ICMS difere do produto BC e Alíquota", "vICMS_N17")},
      {"GN28_2", I, {{"<CFOP>6108</CFOP>", "<CFOP>6910</CFOP>"}}, {{"N", "motDesICMS_N28", "7"}, {"E", "ISUF_E18", "123456789"}},
       Falha("GN28_2", "626", "Rejeição: CFOP de operação isenta para ZFM diferente do previsto", "motDesICMS_N28")},
      {"GO09_10", I, {{kFimImpostoImportado, kFimImpostoImportado + ipi52}}, {},
       Falha("GO09_10", "388",
             "Rejeição: Código de Situação Tributária do IPI incompatível com o Código de Enquadramento Legal do IPI", "cEnq_O06")},
      {"GQ01_2", I, {{pis2, ""}, {"<vPIS>24.75</vPIS>", "<vPIS>16.50</vPIS>"}}, {},
       Falha("GQ01_2", "745", "Rejeição: NF-e sem grupo do PIS", "")},
      {"GS01_2", I, {{cofins2, ""}, {"<vCOFINS>114.00</vCOFINS>", "<vCOFINS>76.00</vCOFINS>"}}, {},
       Falha("GS01_2", "748", "Rejeição: NF-e sem grupo do COFINS", "")},
      // Meter readings compare as numbers.
      {"GLA16.10", I, {}, {{"L1", "vEncIni_LA15", "100.000"}, {"L1", "vEncFin_LA16", "100.000"}},
       Falha("GLA16.10", "380", "Rejeição: Valor do Encerrante final não é superior ao Encerrante inicial", "vEncFin_LA16")},
      {"GLA16.10", I, {}, {{"L1", "vEncIni_LA15", "99.000"}, {"L1", "vEncFin_LA16", "100.000"}}, ""},
      {"GLB01.3", I, {}, {{"L2", "nRECOPI_LB01", "2016000001"}}, Falha("GLB01.3", "350", "Rejeição: Número RECOPI inválido", "nRECOPI_LB01")},
      {"GU05.10", I, {}, Com(kIM, {{"U", "cMunFG_U05", "3550309"}}),
       Falha("GU05.10", "287", "Rejeição: Código Município do Fato Gerador de ISSQN inexistente", "cMunFG_U05")},
      {"U14.10", I, {}, Com(kIM, {{"U", "cMun_U14", "3550309"}}), Falha("U14.10", "389", "Rejeição: Código do Município ISSQN inexistente", "cMun_U14")},
      // The 4 per cent rate reads the emission of layout 3.10: a contributor buying the imported item at 12.
      {"GN16_04", I, {CFOPImportado("6102"), {"<pICMS>4.00</pICMS>", "<pICMS>12.00</pICMS>"}},
       {{"E", "indIEDest_E16a", "1"}, {"E", "IE_E17", "123456789"}},
       Falha("GN16_04", "663",
             "Rejeição: Alíquota do ICMS com valor superior a 4 por cento na operação de saída interestadual com produtos "
             "importados",
             "pICMS_N16")},
      // The same sale, exempt: a recipient without a registration number, or a complementary invoice of an
      // NF-e of 2012 (its key read from the reference of layout 3.10).
      {"GN16_04", I,
       Com(kSemDifal, {CFOPImportado("6102"), {"<pICMS>4.00</pICMS>", "<pICMS>12.00</pICMS>"},
                       {"<vICMS>40.00</vICMS>", "<vICMS>120.00</vICMS>"}, {"<vICMS>75.00</vICMS>", "<vICMS>155.00</vICMS>"}}),
       {{"E", "indIEDest_E16a", "1"}, {"E", "IE_E17", "ISENTO"}}, ""},
      {"GN16_04", I,
       Com(Com(kSemDifal, complementar),
           {CFOPImportado("6102"), {"<pICMS>4.00</pICMS>", "<pICMS>12.00</pICMS>"}, {kFimIde, kFimIde + RefNFe(de2012)}}),
       {{"E", "indIEDest_E16a", "1"}, {"E", "IE_E17", "123456789"}}, ""},
      // The issuer of a complemented NF-e, from the reference of layout 3.10.
      {"GB25.2", I, Com(complementar, {{kFimIde, kFimIde + RefNFe(remessa)}}), {},
       Falha("GB25.2", "269", "Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada", "finNFe_B25")},
      // Totals, transport and export.
      {"GW16a", I, {{"<vTotTrib>300.00</vTotTrib>", "<vTotTrib>310.00</vTotTrib>"}}, {},
       Falha("GW16a", "685", "Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens", "vTotTrib_W16a")},
      {"GW22b", I, {}, Com(kIM, {{"U", "vDeducao_U07", "10.00"}, {"W", "vDeducao_W22b", "12.00"}}),
       Falha("GW22b", "364", "Rejeição: Total do valor da dedução do ISS difere do somatório dos itens", "vDeducao_W22b")},
      {"GW22f", I, {}, Com(kIM, {{"U", "vISSRet_U11", "10.00"}, {"W", "vISSRet_W22f", "11.00"}}), ""},
      {"GW04.a", I, {}, {{"N", "CST_N12", "20"}, {"N", "vICMSDeson_N27a", "5.00"}},
       Falha("GW04.a", "795", "Rejeição: Total do ICMS desonerado difere do somatório dos itens", "vICMSDeson_W04a")},
      {"GW16", I, {{"<vNF>1500.00</vNF>", "<vNF>1501.00</vNF>"}}, {},
       Falha("GW16", "610", "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF", "vNF_W16")},
      // The first package's total may leave the exempted ICMS in; amounts compare at the cent.
      // (10.00 + 1.06 - 2.50 + 2.50 is not 11.06 in binary.)
      {"GW16", E, {},
       {{"W", "vProd_W07", "10.00"}, {"W", "vFrete_W08", "1.06"}, {"W", "vICMSDeson_W04a", "2.50"}, {"W", "vNF_W16", "11.06"}},
       "", "GW07,GW08", pl_008a},
      {"GW16", E, {{"<vNF>10000.00</vNF>", "<vNF>10001.50</vNF>"}}, {},
       Falha("GW16", "610", "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF", "vNF_W16"), "",
       pl_008a},
      {"GX04.1", I, {{"<NCM>94036000</NCM><CFOP>6108</CFOP>", "<NCM>94036000</NCM><CFOP>6656</CFOP>"}},
       {{"L1", "cProdANP_LA02", "320102001"}},
       Falha("GX04.1", "362", "Rejeição: Venda de combustível sem informação do Transportador", "CNPJ_X04")},
      {"GZA01", E, {}, {{"Z", "UFSaidaPais_ZA02", ""}, {"Z", "xLocExporta_ZA03", ""}, {"Z", "xLocDespacho_ZA04", ""}},
       Falha("GZA01", "355", "Rejeição: Informar o local de saída do Pais no caso da exportação", ""), "GI08.8"},
      {"GZA01.1", I, {}, {{"Z", "xLocExporta_ZA03", "PORTO DE SANTOS"}},
       Falha("GZA01.1", "356", "Rejeição: Informar o local de saída do Pais somente no caso da exportação", "")},
      {"GZB02", I, {}, {{"N", "motDesICMS_N28", "8"}},
       Falha("GZB02", "359", "Rejeição: NF-e de venda a Órgão Público sem informa a Nota de Empenho", "xNEmp_ZB02")},
      // The destination state's ICMS.
      {"N16.20", I, {{"<pICMSInter>7.00</pICMSInter>", "<pICMSInter>12.00</pICMSInter>"}}, kIsento,
       Falha("N16.20", "693", "Rejeição: Alíquota de ICMS superior a definida para a operação interestadual", "orig_N11")},
      {"GNA01.20", I, {kSemDifal[0]}, {},
       Falha("GNA01.20", "694", "Rejeição: Não informado o grupo de ICMS para a UF de destino", "ICMSUFDest_NA07")},
      {"GNA01.20", I,
       {kSemDifal[0], CFOPImportado("6906"),
        {"<vFCPUFDest>30.00</vFCPUFDest><vICMSUFDest>78.00</vICMSUFDest><vICMSUFRemet>117.00</vICMSUFRemet>",
         "<vFCPUFDest>10.00</vFCPUFDest><vICMSUFDest>22.00</vICMSUFDest><vICMSUFRemet>33.00</vICMSUFRemet>"}},
       {}, ""},
      // A return that references a paper invoice only has no NF-e key to date: the group is due.
      {"GNA01.20", I, Com(devolucao, {kSemDifal[0], {"<CFOP>6108</CFOP>", "<CFOP>6202</CFOP>"}, {kFimIde, kFimIde + refNF}}), {},
       Falha("GNA01.20", "694", "Rejeição: Não informado o grupo de ICMS para a UF de destino", "ICMSUFDest_NA07")},
      {"GNA01.30", E, {{"<COFINSNT><CST>08</CST></COFINSNT></COFINS>", "<COFINSNT><CST>08</CST></COFINSNT></COFINS>" + kSemDifal[1].first}},
       {}, Falha("GNA01.30", "695", "Rejeição: Informado indevidamente o grupo de ICMS para a UF de destino", "ICMSUFDest_NA07")},
      {"GNA09.10", I, {{"<pICMSInter>7.00</pICMSInter>", "<pICMSInter>4.00</pICMSInter>"}}, {},
       Falha("GNA09.10", "697",
             "Rejeição: Alíquota interestadual do ICMS para produtos importados com origem diferente dos previstos ",
             "pICMSInter_NA09")},
      {"GNA09.30", I, {{"<pICMSInter>7.00</pICMSInter>", "<pICMSInter>5.00</pICMSInter>"}}, {},
       Falha("GNA09.30", "698", "Rejeição: Alíquota interestadual do ICMS imcompátivel com as UF envolvidas na operação",
             "pICMSInter_NA09")},
      // Issued the day before the rates were checked, and on that day.
      {"GNA09.30", I, {{"<pICMSInter>7.00</pICMSInter>", "<pICMSInter>5.00</pICMSInter>"},
                       {"<dDesemb>2016-07-20</dDesemb>", "<dDesemb>2016-06-20</dDesemb>"},
                       {"<dDI>2016-07-15</dDI>", "<dDI>2016-06-15</dDI>"}},
       {}, "", "", pl_008i2, "2016-06-30"},
      {"GNA09.30", I, {{"<pICMSInter>7.00</pICMSInter>", "<pICMSInter>5.00</pICMSInter>"},
                       {"<dDesemb>2016-07-20</dDesemb>", "<dDesemb>2016-06-20</dDesemb>"},
                       {"<dDI>2016-07-15</dDI>", "<dDI>2016-06-15</dDI>"}},
       {},
       Falha("GNA09.30", "698", "Rejeição: Alíquota interestadual do ICMS imcompátivel com as UF envolvidas na operação",
             "pICMSInter_NA09"),
       "", pl_008i2, "2016-07-01"},
      {"NA13.10", I, {{"<vFCPUFDest>10.00</vFCPUFDest>", "<vFCPUFDest>10.50</vFCPUFDest>"}}, {},
       Falha("NA13.10", "793", "Rejeição: Valor do ICMS relativo ao Fundo de Combate à Pobreza na UF de destino difere do calculado",
             "vFCPUFDest_NA13")},
      {"W04c.10", I, {{"<vFCPUFDest>30.00</vFCPUFDest>", "<vFCPUFDest>32.00</vFCPUFDest>"}}, {},
       Falha("W04c.10", "798",
             "Rejeição: Valor total do ICMS relativo Fundo de Combate à Pobreza (FCP) da UF de destino difere do somatório do "
             "valor dos itens",
             "vFCPUFDest_W04c")},
      {"W04e.10", I, {{"<vICMSUFDest>78.00</vICMSUFDest>", "<vICMSUFDest>80.00</vICMSUFDest>"}}, {},
       Falha("W04e.10", "799", "Rejeição: Valor do ICMS de partilha da UF do destinatário difere do somatório dos itens",
             "vICMSUFDest_W04e")},
      {"W04g.10", I, {{"<vICMSUFRemet>117.00</vICMSUFRemet>", "<vICMSUFRemet>120.00</vICMSUFRemet>"}}, {},
       Falha("W04g.10", "800", "Rejeição: Valor total do ICMS Interestadual da UF do remetente difere do somatório dos itens",
             "vICMSUFRemet_W04g")},
      {"E16a.30", I, kSemDifal, kIsento,
       Falha("E16a.30", "805", "Rejeição: A SEFAZ do destinatário não permite Contribuinte Isento de Inscrição Estadual.",
             "indIEDest_E16a")},
      {"N12.70", I, {}, {{"N", "CST_N12", "90"}},
       Falha("N12.70", "508", "Rejeição: CST incompatível na operação com Não Contribuinte.", "indIEDest_E16a")},
      // An item of the Simples Nacional has its CSOSN, tested by its own rule.
      {"N12.70", I, {}, {{"N", "CST_N12", ""}, {"N", "CSOSN_N12a", "102"}}, ""},
      {"N12.80", I,
       Com(kSemDifal, {{"<vICMS>35.00</vICMS></ICMS00>", "<vICMS>35.00</vICMS></ICMS00>"},
                       {"<orig>0</orig><CST>00</CST>", "<orig>0</orig><CST>50</CST>"},
                       {"<vICMS>75.00</vICMS>", "<vICMS>40.00</vICMS>"}}),
       Com(kRio, kIsento),
       Falha("N12.80", "529", "Rejeição: CST incompatível na operação com Contribuinte Isento de Inscrição Estadual",
             "indIEDest_E16a")},
      {"N12a.70", I, {}, {{"N", "CSOSN_N12a", "101"}},
       Falha("N12a.70", "600", "Rejeição: CSOSN incompatível na operação com Não Contribuinte", "CSOSN_N12a")},
      {"N23.10", I, kSemDifal,
       Com(Com(kRio, kIsento), {{"N", "CST_N12", "10"}, {"N", "vICMSST_N23", "10.00"}, {"W", "vST_W06", "10.00"}}),
       Falha("N23.10", "806", "Rejeição: Operação com ICMS-ST sem informação do CEST", "vICMSST_N23")},
      {"NA09.20", I, {{"<pICMSInter>4.00</pICMSInter>", "<pICMSInter>12.00</pICMSInter>"}}, {},
       Falha("NA09.20", "697", "Rejeição: Alíquota interestadual do ICMS com origem diferente do previsto", "pICMSInter_NA09")},
      // The destination state's share by year of emission: 40 in 2016, 60 in 2017; from 2020 on none.
      {"NA11.10", I, {{"<pICMSInterPart>40.00</pICMSInterPart>", "<pICMSInterPart>60.00</pICMSInterPart>"}}, {},
       Falha("NA11.10", "699",
             "Rejeição: Percentual do ICMS interestadual para a UF de destino difere do previsto para o ano da data de emissão",
             "pICMSInterPart_NA11")},
      {"NA11.10", I, {}, {}, Falha("NA11.10", "699",
             "Rejeição: Percentual do ICMS interestadual para a UF de destino difere do previsto para o ano da data de emissão",
             "pICMSInterPart_NA11"), "", pl_008i2, "2017-03-10"},
      {"NA11.10", I, {{"<pICMSInterPart>40.00</pICMSInterPart>", "<pICMSInterPart>60.00</pICMSInterPart>"}}, {}, "", "",
       pl_008i2, "2017-03-10"},
      {"NA11.10", I, {}, {}, "", "", pl_008i2, "2020-03-10"},
  };
  for (const TMutacao& m : mutacoes) {
    // Puts the clock back for each row, since a row with its own emission day leaves its clock
    // installed. The NA13.10 row, for example, follows one dated 2016-07-01; under that clock its
    // emission of August 10 would lie in the future.
    SetUp();
    // The check does not stop the loop, so one run shows all the rows that fail, each labelled
    // with its rule.
    EXPECT_EQ(Auditar(m, m.Versao), m.Mensagem) << m.Regra;
  }
}

// A value marked "NULL" (not to be written) counts as nothing in the destination state's sums: in the
// sharing sums it is left as 0.00 in the field; the poverty-fund sum passes it over in any case.
TEST_F(Regras5a, TheNullMarkCountsAsZeroInTheDestinationStateSums) {
  // One field of the item, the mark put in it, the total that adds it up and that total without
  // the item. Restante is what the field holds after the run, which shows whether the rule wrote
  // to the dataset.
  struct TCaso {
    const char *Campo, *Marca, *Total, *TotalSemItem;
    std::string Mensagem, Restante;
  };
  // The marked item is the national one, as the totals show: 78.00 less 22.00 is 56.00, 117.00
  // less 33.00 is 84.00, and 30.00 less 10.00 is 20.00. The last case expects an exception instead
  // of a message, and its field keeps the mark because the sum never got to replace it.
  const TCaso casos[] = {
      {"vICMSUFDest_NA15", "NULL", "vICMSUFDest_W04e", "56.00", "", "0.00"},
      {"vICMSUFRemet_NA17", "NULL", "vICMSUFRemet_W04g", "84.00", "", "0.00"},
      {"vFCPUFDest_NA13", "null", "vFCPUFDest_W04c", "20.00", "", "null"},
      // The sharing sums take only the exact mark: another spelling is no number.
      {"vICMSUFDest_NA15", "null", "vICMSUFDest_W04e", "56.00", "<conversion>", "null"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.Campo) + " " + c.Marca);
    // Read again for each case, because a run can change the datasets, as the 0.00 left in place
    // of the mark shows.
    auto ds = Ler(Fixture(kInterestadual));
    // The mark on the item the datasets stand on, its total less that item's value; the poverty fund's
    // per-item check is left out, as the mark has no amount to compare.
    std::string mensagem;
    // Only the conversion error is turned into a text to compare, in a form that no rule's message
    // takes. Another exception escapes and fails the test.
    try {
      mensagem = krv::test::AplicarTabela(*ds, pl_008i2, {{"NA", c.Campo, c.Marca}, {"W", c.Total, c.TotalSemItem}}, "NA13.10");
    } catch (const rtl::EConvertError&) {
      mensagem = "<conversion>";
    }
    EXPECT_EQ(mensagem, c.Mensagem);
    // Looks at the field in the same datasets after the run. It reads the record they then stand
    // on, so it relies on the run leaving them on the marked item.
    EXPECT_EQ(ds->Escritor().FindDataSet("NA").FieldByName(c.Campo).AsString(), c.Restante);
  }
}

// An NF-e read back always has its recipient's record; one without it (built by hand) fails for its
// recipient, before the address rule that asks the same (the earlier rules on the recipient's tax number,
// municipality and country left out).
TEST_F(Regras5a, AnNFeWithoutRecipientFailsForItsRecipient) {
  auto ds = Ler(Fixture(kInterestadual));
  // The record is removed from the datasets and not from the XML, as reading the text back would
  // create one again.
  ds->Escritor().FindDataSet("E").EmptyDataSet();
  // GE01 names no field, so the expected message ends right after the field label.
  EXPECT_EQ(krv::test::AplicarTabela(*ds, pl_008i2, {}, "GE02.1,GE10,GE14.1"),
            Falha("GE01", "719", "Rejeição: NF-e sem a identificação do destinatário", ""));
}

}  // namespace

// The rule base, the normalisation rules and the rule controller over the shipped dictionary.
#include <gtest/gtest.h>

#include <cmath>

#include "common/krvNFeException.h"
#include "datasets/krvNFeDataSets.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvRule.h"
#include "support/TestEnv.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

std::string Dicionario() { return krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml"; }

// Fixture with one open invoice of schema pl_006e. The temporary folder is declared before the
// data sets, so it is destroyed after them and the error log folder outlives its user.
class Regras : public ::testing::Test {
protected:
  // Besides the call before each test, two tests call this again in mid-run to start over with a
  // new invoice on the same object. The invoice is left open and has no items; cNF_B03 is not set
  // here.
  void SetUp() override {
    InstalarRegrasNFe();
    nfe.SetVersaoEsquema(pl_006e);
    nfe.SetXMLDicionario(Dicionario());
    nfe.SetDiretorioLogErro(dir.Path());
    nfe.Incluir();
    // Only the first element is spelled as a pair: the list's type is deduced from it, and the
    // plain braces after it convert to that type. The number 77 and the emission date of
    // 2024-01-01 are relied on by the tests below.
    for (auto [campo, valor] : {std::pair{"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"},
                                {"nNF_B08", "77"}, {"tpNF_B11", "1"}, {"tpAmb_B24", "2"}, {"tpEmis_B22", "1"}, {"dEmi_B09", "2024-01-01"},
                                {"CNPJ_C02", "12345678000195"}, {"xNome_C03", "E"}})
      nfe.Campo(campo).SetAsString(valor);
  }
  // Needs an invoice opened by Incluir. SalvarItem closes the item, so repeated calls append items
  // in call order.
  void Item(const char* aCodigo) {
    nfe.IncluirItem();
    nfe.Campo("cProd_I02").SetAsString(aCodigo);
    nfe.Campo("xProd_I04").SetAsString("P");
    nfe.Campo("CFOP_I08").SetAsString("5102");
    nfe.SalvarItem();
  }
  krv::test::TempDir dir;
  TkrvNFeDataSets nfe;
};

// A rule that fails whenever it has data, used to look at the error text. It also makes the base's
// GrupoPreenchido callable from a test.
class TRegraQueFalha : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  // The base runs first: without a data set it raises its own message, and RaiseRuleError is not
  // reached.
  void execute() override {
    TkrvNFeRule::execute();
    RaiseRuleError();
  }
  using TkrvNFeRule::GrupoPreenchido;
};

TEST_F(Regras, AViolationIsReportedWithTheRegisteredTextsAsTheyStand) {
  struct Caso {
    const char *nome, *codigo, *mensagem, *campo, *texto;
  };
  // The text is built as [name]: code - message, then a point, a line break and the field. Nothing
  // is adapted to the parts: a message that already ends in a point gets a second one, an empty
  // code leaves two spaces after the colon, and an empty field leaves the label with nothing after
  // it.
  const Caso casos[] = {
      {"GB07", "266", "Rejeição: Série utilizada fora da faixa permitida no WebService (0-899)", "serie_B07",
       "[GB07]: 266 - Rejeição: Série utilizada fora da faixa permitida no WebService (0-899).\r\nVerifique o Campo: serie_B07"},
      {"GX1", "500", "Termina em ponto.", "x_X01", "[GX1]: 500 - Termina em ponto..\r\nVerifique o Campo: x_X01"},
      {"GI01", "", "Sem campo", "", "[GI01]:  - Sem campo.\r\nVerifique o Campo: "},
  };
  for (const auto& c : casos) {
    TRegraQueFalha regra(c.nome, c.campo, c.codigo, c.mensagem, vm40);
    regra.SetDataSet(&nfe.Escritor());
    EXPECT_EQ(MessageOf<EkrvNFeRuleException>([&] { regra.execute(); }), c.texto);
  }
  // Without a fifth argument the rule takes manual version vm50, and it starts enabled.
  TRegraQueFalha semDados("GA03", "", "", "");
  EXPECT_EQ(semDados.VersaoManual(), vm50);
  EXPECT_TRUE(semDados.Enabled());
  EXPECT_EQ(MessageOf<EkrvNFeRuleException>([&] { semDados.execute(); }), "DataSet não configurado para validação da NFe.");
}

TEST(StrToValor, ReadsTheDecimalCommaOrTheFirstPointWhateverTheMachine) {
  EXPECT_EQ(StrToValor(""), 0.0L);
  EXPECT_EQ(StrToValor("10.5"), 10.5L);
  EXPECT_EQ(StrToValor("10,5"), 10.5L);
  EXPECT_EQ(StrToValor("-3"), -3.0L);
  // 1234.56 has no exact binary form, so this one is compared within a tolerance; 10.5 and -3 are
  // exact and can be compared for equality.
  EXPECT_LT(std::fabs(static_cast<double>(StrToValor("1234.56") - 1234.56L)), 1e-9);
  // A second separator, letters, an exponent or a leading blank is refused as a whole, not read up
  // to the bad character. Only the empty text counts as zero.
  for (const char* ruim : {"1.234.56", "abc", "1,2,3", "1e5", " 1"}) EXPECT_THROW(StrToValor(ruim), rtl::EConvertError) << ruim;
}

TEST_F(Regras, GroupsDatesAndTheItemWalk) {
  Item("A");
  TRegraQueFalha regra("R", "", "", "");
  regra.SetDataSet(&nfe.Escritor());
  // A group with only these two values counts as empty. Any real value fills it, even the text "0"
  // set below.
  nfe.IncluirPart("DI");  // only its handle and its link
  EXPECT_FALSE(regra.GrupoPreenchido("DI"));
  nfe.Campo("nDI_I19").SetAsString("0");
  EXPECT_TRUE(regra.GrupoPreenchido("DI"));
  // Only the days are compared: 08:00 and 20:00 of the same day are not one before the other,
  // while the first of January is before the second.
  EXPECT_FALSE(regra.VerificaDataAnterior("2024-01-01T08:00:00-03:00", "2024-01-01T20:00:00-03:00"));
  EXPECT_TRUE(regra.VerificaDataAnterior("2024-01-01", "2024-01-02"));

  // The template walks the items and asks ExpressaoDeValidacao at each one; false means a
  // violation. The counter shows how far the walk went.
  struct TItem : TkrvNFeTemplateItem {
    using TkrvNFeTemplateItem::TkrvNFeTemplateItem;
    int Perguntas = 0;
    bool ExpressaoDeValidacao() override {
      ++Perguntas;
      return fDS->FieldByName("cProd_I02").AsString() != "B";
    }
  };
  Item("B");
  Item("C");
  TItem porItem("GI99", "cProd_I02", "1", "Item");
  porItem.SetDataSet(&nfe.Escritor());
  EXPECT_THROW(porItem.execute(), EkrvNFeRuleException);
  // Item A passes and B fails, which makes two questions; the walk ends there and C is never
  // asked.
  EXPECT_EQ(porItem.Perguntas, 2);
  EXPECT_EQ(nfe.Campo("cProd_I02").AsString(), "B");  // part H stays on the failing item
}

TEST_F(Regras, NormalisationRulesCorrectTheInvoiceBeforeItIsWritten) {
  // Values set before the rules run, values expected after them, and the rule names to skip; rows
  // that give no names skip nothing.
  struct Caso {
    std::vector<std::pair<const char*, const char*>> antes, depois;
    const char* excecoes = "";
  };
  // The comparisons are exact. "EX" empties the CNPJ and writes the text NULL to the CPF, but "ex"
  // changes nothing. A CPF of "null" counts as absent, so the CNPJ stays, while a real CPF turns
  // the CNPJ into NULL. A cNF of "0" or empty takes the invoice number 77, "00" stays. An empty
  // verProc becomes 1.0, a blank stays. In the last row Korva4 is skipped, so verProc stays empty
  // while cNF is still filled.
  const Caso casos[] = {
      {{{"UF_E12", "EX"}, {"CNPJ_E02", "11222333000181"}}, {{"CNPJ_E02", ""}, {"CPF_E03", "NULL"}}},
      {{{"UF_E12", "ex"}, {"CNPJ_E02", "11222333000181"}}, {{"CNPJ_E02", "11222333000181"}, {"CPF_E03", ""}}},
      {{{"CPF_E03", "null"}, {"CNPJ_E02", "1"}}, {{"CNPJ_E02", "1"}}},
      {{{"CPF_E03", "12345678909"}, {"CNPJ_E02", "1"}}, {{"CNPJ_E02", "NULL"}}},
      {{{"cNF_B03", "00"}}, {{"cNF_B03", "00"}}},
      {{{"cNF_B03", "0"}}, {{"cNF_B03", "77"}}},
      {{{"verProc_B27", " "}}, {{"verProc_B27", " "}}},
      {{{"verProc_B27", ""}}, {{"verProc_B27", "1.0"}}},
      {{{"verProc_B27", ""}, {"cNF_B03", ""}}, {{"verProc_B27", ""}, {"cNF_B03", "77"}}, "Korva4"},
  };
  for (const auto& c : casos) {
    // Each row needs a new invoice, or values corrected for the row before would leak into it.
    SetUp();
    for (auto [campo, valor] : c.antes) nfe.Campo(campo).SetAsString(valor);
    TkrvControllerRulesNFe controlador;
    controlador.SetNFeDataSet(&nfe.Escritor());
    controlador.SetExcecoesDeRegras(c.excecoes);
    // The rkSefaz table of this schema is empty, as the registry test below shows, yet the rkKorva
    // rules still run under it.
    controlador.SetVersaoEsquema(pl_010b);
    controlador.AplicarRegras(rkKorva);
    for (auto [campo, valor] : c.depois) EXPECT_EQ(nfe.Campo(campo).AsString(), valor) << campo;
  }
}

TEST(RegistroRegras, EachManualVersionRegistersItsTableInOrder) {
  EXPECT_TRUE(LinhasRegistro(rkSefaz, pl_009).empty());
  EXPECT_TRUE(LinhasRegistro(rkSefaz, pl_010b).empty());
  EXPECT_TRUE(LinhasRegistro(rkSefaz, pl_005f).empty());
  auto t40 = LinhasRegistro(rkSefaz, pl_006e);
  // Stops the test on a wrong size, since front and back of an empty vector are undefined.
  ASSERT_EQ(t40.size(), 91u);
  EXPECT_EQ(t40.front().Nome, "GA03");
  EXPECT_EQ(t40.back().Nome, "GI05.3");
  EXPECT_EQ(t40.front().VersaoManual, vm40);
  EXPECT_EQ(LinhasRegistro(rkSefaz, pl_006m).size(), 102u);
  auto classe = [](TVersaoEsquema v, const char* nome) {
    for (const auto& l : LinhasRegistro(rkSefaz, v))
      if (l.Nome == nome) return l.Classe;
    return std::string("<none>");
  };
  // One rule name can map to different classes by schema: GN16 changes between pl_006r and
  // pl_006s, and pl_008a goes back to the class of pl_006r.
  EXPECT_EQ(classe(pl_006s, "GN16"), "TkrvNFeGN16_NT006_2013");
  EXPECT_EQ(classe(pl_006r, "GN16"), "TkrvNFeGN16_NT005_2012");
  EXPECT_EQ(classe(pl_008a, "GN16"), "TkrvNFeGN16_NT005_2012");
  EXPECT_EQ(classe(pl_008a, "GW16"), "TkrvNFeGW16_NT005_2013");
  EXPECT_EQ(classe(pl_008b, "GW16"), "TkrvNFeGW16_NT003_2012");
  auto t50a = LinhasRegistro(rkSefaz, pl_008a);
  ASSERT_EQ(t50a.size(), 183u);
  // Two rows of this table keep vm50 while the others carry vm50a, so the manual version belongs
  // to the row and not to the table.
  for (const auto& l : t50a)
    EXPECT_EQ(l.VersaoManual, l.Nome == "GI08.8" || l.Nome == "GW16" ? vm50 : vm50a) << l.Nome;
  // A value outside the enumeration raises an error instead of giving an empty table, which is the
  // answer for schemas without rules.
  EXPECT_THROW(LinhasRegistro(rkSefaz, static_cast<TVersaoEsquema>(42)), EkrvNFeVersaoManualException);
}

TEST_F(Regras, TheRunSkipsListedNamesAndStopsAtTheFirstFailure) {
  std::vector<std::string> executadas;
  // Records each executed rule in the caller's vector, held by reference, so the vector must
  // outlive the rules.
  struct TContada : TkrvNFeRule {
    TContada(std::vector<std::string>& aLog, const TLinhaRegistro& l, const TLinhaCatalogo& t)
        : TkrvNFeRule(l.Nome, t.Campo, t.Codigo, t.Mensagem, l.VersaoManual), Log(aLog) {}
    std::vector<std::string>& Log;
    void execute() override {
      TkrvNFeRule::execute();
      // Logged before the failure is raised, so the failing rule appears in the list too.
      Log.push_back(Name());
      if (Name() == "GB10.2") RaiseRuleError();
    }
  };
  TCatalogoRegras catalogo;
  catalogo.RegistrarClasse("TContada", [&](const TLinhaRegistro& l, const TLinhaCatalogo& t) {
    return std::unique_ptr<TkrvNFeRule>(std::make_unique<TContada>(executadas, l, t));
  });
  // Every name of the table gets a row, because a rule the catalogue lacks is an error in itself.
  for (std::string_view nome : kTabela40) catalogo.RegistrarLinha(std::string(nome), vm40, {"TContada", "", "1", "m"});
  TkrvControllerRulesNFe controlador;
  controlador.SetCatalogo(&catalogo);
  controlador.SetNFeDataSet(&nfe.Escritor());
  controlador.SetVersaoEsquema(pl_006e);
  controlador.SetExcecoesDeRegras("GB09.1;gb07");  // gb07 in lower case skips nothing
  EXPECT_THROW(controlador.AplicarRegras(rkSefaz), EkrvNFeRuleException);
  // GB09.1 is skipped, GB07 runs despite the lower-case entry, and nothing follows the failure at
  // GB10.2.
  EXPECT_EQ(executadas, (std::vector<std::string>{"GA03", "GB07", "GB10.2"}));
  executadas.clear();
  // The names are separated by a blank here and by a semicolon above; both forms work.
  controlador.SetExcecoesDeRegras("GB10.2 GB25.1");
  EXPECT_NO_THROW(controlador.AplicarRegras(rkSefaz));  // a second run starts from an empty list
  EXPECT_EQ(executadas.size(), 91u - 3u);                // GB25 goes with GB25.1
  EXPECT_EQ(std::count(executadas.begin(), executadas.end(), "GB25"), 0);
}

TEST_F(Regras, AnAuditRunsEveryRuleAndListsEachViolation) {
  // GB07 and GB12 find violations, GB10.2 reads a value it cannot convert, GI03 fails at the first of two
  // items: each is listed in table order and the rules after them run, GU01 finding the items where a
  // finished walk leaves them; a listed name is skipped as in a run.
  Item("1");
  Item("2");
  // Static because a local class cannot use the automatic variables of its function, and
  // CriarRegraDe offers no way to hand one in.
  static bool itensNoFim = false;
  struct TAuditada : TkrvNFeRule {
    using TkrvNFeRule::TkrvNFeRule;
    void execute() override {
      TkrvNFeRule::execute();
      if (Name() == "GB07" || Name() == "GB12") RaiseRuleError();
      // Raises a conversion error, not a rule violation, to show that the audit lists other errors
      // as well, with the rule name in front.
      if (Name() == "GB10.2") (void)rtl::StrToInt("x");
      TXmlDataSetNFe& h = Dados().FindDataSet("H");
      if (Name() == "GI03") {
        // Leaves the items on the first of two, so GU01 sees the end only if the audit moves them
        // back there.
        h.First();
        RaiseRuleError();
      }
      if (Name() == "GU01") itensNoFim = h.Eof();
    }
  };
  TCatalogoRegras catalogo;
  catalogo.RegistrarClasse("TAuditada", CriarRegraDe<TAuditada>());
  for (std::string_view nome : kTabela40)
    catalogo.RegistrarLinha(std::string(nome), vm40, {"TAuditada", "campo_" + std::string(nome), "10", "Rejeição: m"});
  TkrvControllerRulesNFe controlador;
  controlador.SetCatalogo(&catalogo);
  controlador.SetNFeDataSet(&nfe.Escritor());
  controlador.SetVersaoEsquema(pl_006e);
  controlador.SetExcecoesDeRegras("GA03");
  const TkrvControllerRulesNFe::TAuditoria auditoria = controlador.AuditarRegras(rkSefaz);
  // 91 rows less the skipped GA03. Rules that failed are counted among those run.
  ASSERT_EQ(auditoria.Regras.size(), 90u);
  EXPECT_EQ(auditoria.Regras.front(), "GB07");
  EXPECT_EQ(auditoria.Regras.back(), "GI05.3");
  EXPECT_EQ(auditoria.Rejeicoes,
            (std::vector<std::string>{"[GB07]: 10 - Rejeição: m.\r\nVerifique o Campo: campo_GB07",
                                      "[GB10.2]: " + MessageOf<rtl::EConvertError>([] { (void)rtl::StrToInt("x"); }),
                                      "[GB12]: 10 - Rejeição: m.\r\nVerifique o Campo: campo_GB12",
                                      "[GI03]: 10 - Rejeição: m.\r\nVerifique o Campo: campo_GI03"}));
  EXPECT_TRUE(itensNoFim);
  // A rule the catalogue lacks fails the audit itself, before any rule runs.
  TCatalogoRegras incompleto;
  incompleto.RegistrarClasse("TAuditada", CriarRegraDe<TAuditada>());
  incompleto.RegistrarLinha("GA03", vm40, {"TAuditada", "", "1", "m"});
  controlador.SetCatalogo(&incompleto);
  // With nothing skipped GA03 is found, and GB07, the next name of the table, is the first one
  // missing.
  controlador.SetExcecoesDeRegras("");
  EXPECT_EQ(MessageOf<EkrvNFeRuleException>([&] { controlador.AuditarRegras(rkSefaz); }),
            "A regra GB07 não está disponível nesta instalação.");
}

TEST_F(Regras, ARuleListedToSkipIsNeverMade) {
  // With every name of its table listed, nothing is made and the invoice is saved.
  std::string todas;
  for (std::string_view nome : kTabela40) todas += std::string(nome) + ";";
  nfe.SetValidaRegrasNegocio(true);
  nfe.SetExcecoesDeRegras(todas);
  EXPECT_NO_THROW(nfe.Salvar());
  EXPECT_EQ(nfe.LoteNFe().Count(), 1);
}

TEST_F(Regras, TheFacadeRunsTheRulesAroundSalvar) {
  // Authority rules run after the XML is written: a failure leaves it in the batch. Two months after
  // its emission the invoice is late (the rows after that rule are skipped).
  SetRelogioRegras([] { return rtl::EncodeDate(2024, 3, 1); });
  std::string depois;
  // Skips the table from its fourth row on, leaving GA03, GB07 and GB09.1 to run.
  for (std::size_t i = 3; i < kTabela40.size(); ++i) depois += std::string(kTabela40[i]) + ";";
  nfe.SetExcecoesDeRegras(depois);
  nfe.SetValidaRegrasNegocio(true);
  EXPECT_EQ(MessageOf<EkrvNFeRuleException>([&] { nfe.Salvar(); }),
            "[GB09.1]: 228 - Rejeição: Data de Emissão muito atrasada.\r\nVerifique o Campo: dEmi_B09");
  SetRelogioRegras(nullptr);
  EXPECT_EQ(nfe.LoteNFe().Count(), 1);
  // Normalisation rules run before: cNF takes the number before the key is made.
  SetUp();
  nfe.SetValidaRegrasNegocio(false);
  nfe.SetValidaRegrasNegocioKorva(true);
  nfe.Salvar();
  EXPECT_EQ(nfe.Campo("cNF_B03").AsString(), "00000077");  // the eight-digit code of layout 2.00
  // A normalisation failure leaves nothing written and the invoice open.
  auto anterior = SetExecutorRegrasNFe([](TTipoRegraKind, TkrvNFeCustomDataSet&, const std::string&, TVersaoEsquema) {
    throw EkrvNFeRuleException("falha", "");
  });
  nfe.Incluir();
  EXPECT_THROW(nfe.Salvar(), EkrvNFeRuleException);
  // The one invoice counted is the one saved just before; the failed one added nothing.
  EXPECT_EQ(nfe.LoteNFe().Count(), 1);
  EXPECT_EQ(nfe.State(), TDataSetState::dsInsert);
  SetExecutorRegrasNFe(anterior);
}

}  // namespace

// The totals rules: each total of group W equals the sum of its item values within the table's
// tolerance (1.0 for manual 4.0, 0.5 for the later ones), plus the approximate tax total.
#include "common/krvNFeUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// A member of the item-sum family: the item value added when the condition holds, and its total.
struct TSomaItens {
  // ParteItem and CampoItem say where the current item's value is read, Total which invoice field
  // it is compared with. Campo may be empty; it is handed to the catalogue entry as it stands.
  const char *Nome, *Codigo, *Campo, *Mensagem, *ParteItem, *CampoItem, *Total;
  // A plain function pointer, so the lambdas of the table must capture nothing; all they know
  // about the item comes from the rule passed in.
  bool (*Conta)(const TkrvNFeRegra&);
  bool Exata50;  // compared for equality, not within a tolerance, by manuals 5.0 and 5.0a
};

// Presence of text is the test, not its value: an orig_N11 of "0" still counts as an ICMS item.
bool ComOrigemICMS(const TkrvNFeRegra& r) { return !r.ValorParte("N", "orig_N11").empty(); }
// A vISSQN_U04 of "0.00" also makes the item count, because only an empty text excludes it.
bool SujeitoISSQN(const TkrvNFeRegra& r) { return !r.ValorParte("U", "vISSQN_U04").empty(); }

// Each row becomes two catalogue entries in RegrasTotais. GW13 and GW21 add the same vPIS_Q09 into
// different totals, as GW14 and GW22 do with vCOFINS_S11: the condition picks the items. An item
// with both orig_N11 and vISSQN_U04 enters both sums, one with neither enters none. GW07 needs
// indTot_I17b equal to "1" as well as an ICMS origin.
const TSomaItens kSomas[] = {
    {"GW03", "531", "", "Rejeição: Total da BC ICMS difere do somatório dos itens", "N", "vBC_N15", "vBC_W03",
     [](const TkrvNFeRegra& r) { return r.ValorParte("N", "CST_N12") != "51"; }, false},
    {"GW04", "532", "", "Rejeição: Total do ICMS difere do somatório dos itens", "N", "vICMS_N17", "vICMS_W04",
     [](const TkrvNFeRegra& r) {
       // GW03 leaves out CST 51 alone, this rule four codes. Items of 18.00 with CST 00 and 5.00
       // with CST 41 give a sum of 18.00. An empty CST is counted.
       const std::string cst = r.ValorParte("N", "CST_N12");
       return cst != "40" && cst != "41" && cst != "50" && cst != "51";
     },
     false},
    {"GW05", "533", "", "Rejeição: Total da BC ICMS-ST difere do somatório dos itens", "N", "vBCST_N21", "vBCST_W05",
     TodoItem, false},
    {"GW06", "534", "", "Rejeição: Total do ICMS-ST difere do somatório dos itens", "N", "vICMSST_N23", "vST_W06",
     TodoItem, false},
    {"GW07", "564", "", "Rejeição: Total do Produto/Serviço difere do somatório dos itens", "I", "vProd_I11",
     "vProd_W07", [](const TkrvNFeRegra& r) { return r.ValorParte("I", "indTot_I17b") == "1" && ComOrigemICMS(r); },
     false},
    {"GW08", "535", "", "Rejeição: Total do Frete difere do somatório dos itens", "I", "vFrete_I15", "vFrete_W08",
     TodoItem, true},
    {"GW09", "536", "", "Rejeição: Total do Seguro difere do somatório dos itens", "I", "vSeg_I16", "vSeg_W09",
     TodoItem, false},
    {"GW10", "537", "", "Rejeição: Total do Desconto difere do somatório dos itens", "I", "vDesc_I17", "vDesc_W10",
     TodoItem, false},
    {"GW11", "601", "vII_P04", "Rejeição: Total do vII difere do somatório dos itens", "P", "vII_P04", "vII_W11",
     TodoItem, false},
    {"GW12", "538", "", "Rejeição: Total do IPI difere do somatório dos itens", "O", "vIPI_O14", "vIPI_W12", TodoItem,
     false},
    {"GW13", "602", "vPIS_Q09", "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS", "Q",
     "vPIS_Q09", "vPIS_W13", ComOrigemICMS, false},
    {"GW14", "603", "vCOFINS_S11", "Rejeição: Total do COFINS difere do somatório dos itens sujeitos ao ICMS", "S",
     "vCOFINS_S11", "vCOFINS_W14", ComOrigemICMS, false},
    {"GW15", "604", "vOutro_I17a", "Rejeição: Total do vOutro difere do somatório dos itens", "I", "vOutro_I17a",
     "vOutro_W15", TodoItem, false},
    {"GW18", "605", "vProd_I11", "Rejeição: Total do vServ difere do somatório do vProd dos itens sujeito ao ISSQN",
     "I", "vProd_I11", "vServ_W18", SujeitoISSQN, false},
    {"GW19", "606", "vBC_U02", "Rejeição: Total do vBC do ISS difere do somatório dos itens", "U", "vBC_U02",
     "vBC_W19", TodoItem, false},
    {"GW20", "607", "vISSQN_U04", "Rejeição: Total do ISS difere do somatório dos itens", "U", "vISSQN_U04",
     "vISS_W20", TodoItem, false},
    {"GW21", "608", "vPIS_Q09", "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN", "Q",
     "vPIS_Q09", "vPIS_W21", SujeitoISSQN, false},
    {"GW22", "609", "vCOFINS_S11", "Rejeição: Total do COFINS difere do somatório dos itens sujeitos ao ISSQN", "S",
     "vCOFINS_S11", "vCOFINS_W22", SujeitoISSQN, false},
};

// The returned test answers true for a violation. It keeps a reference to the row, so the row must
// outlive it; the rows of kSomas have static storage.
TTesteRegra TesteSoma(const TSomaItens& s, long double aTolerancia, bool aExata) {
  return [&s, aTolerancia, aExata](TkrvNFeRegra& r) {
    // The value is read inside the walk, when the rule stands on the item being added. An empty
    // text adds 0; a malformed one raises rtl::EConvertError out of the test.
    const long double soma = SomaItens(r, s.Conta, [&] { return StrToValor(r.ValorParte(s.ParteItem, s.CampoItem)); });
    const long double total = StrToValor(r.Valor(s.Total));
    // With a sum of 30.00 and a total of 30.25, the exact comparison reports a violation, while a
    // tolerance of 0.5 accepts the pair.
    return aExata ? soma != total : !ValorNaTolerancia(soma, total, aTolerancia);
  };
}

// The approximate taxes declared by the items must be declared in total; a dictionary without these
// fields has nothing to compare.
bool TributosAproximadosDivergem(TkrvNFeRegra& r) {
  // An item whose field is absent or empty adds 0, so the sum stays 0 when no item declares
  // approximate taxes.
  const long double soma = SomaItens(r, TodoItem, [&] {
    const auto* campo = r.Parte("M").FindField("vTotTrib_M02");
    return campo && !campo->AsString().empty() ? StrToValor(campo->AsString()) : 0.0L;
  });
  TXmlDataSetNFe& w = r.Parte("W");
  for (w.First(); !w.Eof(); w.Next()) {
    const auto* campo = w.FindField("vTotTrib_W16a");
    // The conditional has two branches: a declared total is compared with the sum, a missing one
    // is a violation only if the items declared something. Items of 2.10 and 3.15 give 5.25: a
    // total of 5.00 passes, no total fails.
    if (campo && !campo->AsString().empty() ? !ValorNaTolerancia(soma, StrToValor(campo->AsString()), 1.0L) : soma > 0)
      return true;
  }
  return false;
}

}  // namespace

// The condition of rows that sum without a filter; it stands outside the unnamed namespace, unlike
// the other conditions.
bool TodoItem(const TkrvNFeRegra&) { return true; }

// The sum is a side effect of the AlgumItem walk: the callback answers false for each item, so no
// item counts as a match.
long double SomaItens(const TkrvNFeRegra& r, bool (*aConta)(const TkrvNFeRegra&),
                      const std::function<long double()>& aValor) {
  long double soma = 0;
  r.AlgumItem([&] {
    // aValor runs only for items that meet the condition, so a malformed number in an item left
    // out is not converted.
    if (aConta(r)) soma += aValor();
    return false;
  });
  return soma;
}

std::vector<TRegraCatalogo> RegrasTotais() {
  std::vector<TRegraCatalogo> regras;
  // Bound by reference on purpose: TesteSoma keeps this reference, and a copy made by the loop
  // would be gone when the test runs.
  for (const TSomaItens& s : kSomas) {
    // The row GW03 gives TkrvNFeGW03 for tr40 here and TkrvNFeGW03_NT003_2012 for the later
    // manuals below. Exata50 is not consulted for tr40, so GW08 is still compared within 1.0
    // there.
    regras.push_back({s.Nome, std::string("TkrvNFe") + s.Nome, s.Codigo, s.Campo, tr40, s.Mensagem, TesteSoma(s, 1.0L, false)});
    regras.push_back({s.Nome, std::string("TkrvNFe") + s.Nome + "_NT003_2012", s.Codigo, s.Campo, tr50 | tr50a,
                      s.Mensagem, TesteSoma(s, 0.5L, s.Exata50)});
  }
  // GW16b has no entry for tr40, and its test is a plain function because it does not fit the row
  // layout: its fields may be missing from the dictionary.
  regras.push_back({"GW16b", "TkrvNFeGW16b_NT003_2013", "685", "vTotTrib_W16a", tr50 | tr50a,
                    "Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens",
                    TributosAproximadosDivergem});
  return regras;
}

}  // namespace krv

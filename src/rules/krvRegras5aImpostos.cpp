// Manual 5.0a's rules on each item's taxes: the deferred ICMS of CST 51, the ICMS amount, the Manaus
// free-trade zone, the IPI legal framework, PIS and COFINS present, the municipal service tax places and
// the fuel groups (natural gas share, RECOPI, pump meters).
#include <iterator>

#include "common/krvNFeUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// With motDesICMS_N28 at 7, GN28_2 rejects an item whose CFOP is missing from this list: 6109
// passes, 5910 does not.
constexpr std::string_view kCFOPsZFM[] = {"1203", "1204", "1208", "1209", "2203", "2204", "2208", "2209",
                                          "5109", "5110", "5120", "5151", "5152", "5651", "5652", "5654",
                                          "5655", "5658", "5659", "6109", "6110", "6120", "6122", "6123",
                                          "6151", "6152", "6651", "6652", "6654", "6655", "6658", "6659"};
// The count changes in the same edit as the list, or the build stops. It catches a lost or extra
// entry, not a mistyped code.
static_assert(std::size(kCFOPsZFM) == 32);

// Reads the field by its name alone, without naming its part, and keeps the sums in long double
// like the tolerances they are held against.
long double Numero(const TkrvNFeRegra& r, const char* aCampo) { return StrToValor(r.Valor(aCampo)); }

// The amount of CST 51 (deferred ICMS) against what its base and rate give, within 1.0.
TTesteRegra Diferimento(const char* aValor, const char* aPercentual, const char* aBase) {
  // The test runs long after this function has returned, so it copies the three pointers. They
  // must point to text that outlives the table, as the literals in the rows do.
  return PorItem([=](const TkrvNFeRegra& r) {
    // With a rate of 18 and a base of 1000 the expected amount is 180, so 182 is rejected. Items
    // of another CST pass untested.
    return r.Valor("CST_N12") == "51" &&
           !ValorNaTolerancia(Numero(r, aPercentual) / 100 * Numero(r, aBase), Numero(r, aValor), 1.0L);
  });
}

// A blank code passes, so the rules built on this judge only a code that was filled in.
bool MunicipioInexistente(const std::string& aMunicipio) {
  return !aMunicipio.empty() && !ValidarCodigoMunicipio(aMunicipio);
}

// No field of the item's tax group holds a value; a field the dictionary lacks holds none.
bool Vazios(const TkrvNFeRegra& r, const char* aParte, std::initializer_list<const char*> aCampos) {
  // Reads the record the part already stands on and never moves it.
  TXmlDataSetNFe& parte = r.Parte(aParte);
  // The text is tested and not the amount, so "0.00" counts as a value and the group as present.
  for (const char* campo : aCampos)
    if (const auto* f = parte.FindField(campo); f && !f->AsString().empty()) return false;
  return true;
}

// IPI: the CST's legal framework code begins with the digit the CST asks for.
bool EnquadramentoIncompativel(const TkrvNFeRegra& r) {
  // Both values stay text, which keeps the leading zeros that the comparisons below depend on.
  const std::string cst = r.ValorParte("O", "CST_O09"), enquadramento = r.ValorParte("O", "cEnq_O06");
  // The first entry spells out std::pair to fix the type of the list, and the other two take it
  // from there. CST 52 with a framework code of 301 passes and with 999 fails. A blank framework
  // code begins with no digit, so it fails for these six CSTs.
  for (auto [csts, inicio] : {std::pair{std::pair{"02", "52"}, '3'}, {{"04", "54"}, '0'}, {{"05", "55"}, '1'}})
    if ((cst == csts.first || cst == csts.second) && !enquadramento.starts_with(inicio)) return true;
  // Any other CST asks for no particular digit.
  return false;
}

}  // namespace

// In each row a test that answers true means the invoice breaks the rule and gets the row's code
// and message.
std::vector<TRegraCatalogo> Regras5aImpostos() {
  return {
      {"GN17", "TkrvNFeGN17_NT005_2013", "528", "vICMS_N17", tr50a, "Rejeição: Valor do ICMS difere do produto BC e Alíquota",
       PorItem([](const TkrvNFeRegra& r) {
         // Last link of the CST 51 chain: GN16a checks the operation's ICMS, GN16c the deferred
         // part, and this row their difference. With 180 and 60 the amount due is 120. GN17_2
         // shares code 528 but leaves CST 51 out, so an item never fails both.
         return r.Valor("CST_N12") == "51" &&
                !ValorNaTolerancia(Numero(r, "vICMSOp_N16a") - Numero(r, "vICMSDif_N16c"), Numero(r, "vICMS_N17"), 1.0L);
       })},
      {"GU05.10", "TkrvNFeGU05_10", "287", "cMunFG_U05", tr50a,
       "Rejeição: Código Município do Fato Gerador de ISSQN inexistente",
       [](TkrvNFeRegra& r) { return MunicipioInexistente(r.Valor("cMunFG_U05")) && r.Valor("UF_E12") != "EX"; }},
      {"GL102a", "TkrvNFeGL102a", "461", "pMixGN_L102a", tr50a,
       "Rejeição: Informado percentual de Gás Natural na mistura para produto diferente de GLP",
       PorItem([](const TkrvNFeRegra& r) {
         // Any text in the share counts as informed, even a zero.
         return r.Valor("cProdANP_LA02") != "210203001" && !r.Valor("pMixGN_LA03").empty();
       })},
      {"GLB01.3", "TkrvNFeGLB01_3", "350", "nRECOPI_LB01", tr50a, "Rejeição: Número RECOPI inválido",
       PorItem([](const TkrvNFeRegra& r) {
         // Only the length is checked, and an item without the number passes.
         const std::string recopi = r.Valor("nRECOPI_LB01");
         return !recopi.empty() && recopi.size() != 20;
       })},
      {"GN16a", "TkrvNFeGN16a", "351", "vICMSOp_N16a", tr50a,
       "Rejeição: Valor do ICMS da Operação no CST=51 difere do produto BC e Alíquota",
       Diferimento("vICMSOp_N16a", "pICMS_N16", "vBC_N15")},
      {"GN16c", "TkrvNFeGN16c", "352", "vICMSDif_N16c", tr50a,
       "Rejeição: Valor do ICMS Diferido no CST=51 difere do produto Valor ICMS Operação e percentual diferimento",
       Diferimento("vICMSDif_N16c", "pDif_N16b", "vICMSOp_N16a")},
      {"GN17_2", "TkrvNFeGN17_2", "528", "vICMS_N17", tr50a, "Rejeição: Valor do ICMS difere do produto BC e Alíquota",
       PorItem([](const TkrvNFeRegra& r) {
         // Purposes other than 1 are exempt, since their amounts need not follow from base and
         // rate.
         return Em(r.Valor("CST_N12"), {"00", "10", "20", "70", "90"}) && r.Valor("finNFe_B25") == "1" &&
                !ValorNaTolerancia(Numero(r, "pICMS_N16") / 100 * Numero(r, "vBC_N15"), Numero(r, "vICMS_N17"), 1.0L);
       })},
      {"GN28_2", "TkrvNFeGN28_2_NT005_2013", "626", "motDesICMS_N28", tr50a,
       "Rejeição: CFOP de operação isenta para ZFM diferente do previsto", PorItem([](const TkrvNFeRegra& r) {
         return r.Valor("motDesICMS_N28") == "7" && !Em(r.Valor("CFOP_I08"), kCFOPsZFM);
       })},
      {"GO09_10", "TkrvNFeGO09_10", "388", "cEnq_O06", tr50a,
       "Rejeição: Código de Situação Tributária do IPI incompatível com o Código de Enquadramento Legal do IPI",
       PorItem(EnquadramentoIncompativel)},
      {"GQ01_2", "TkrvNFeGQ01_2", "745", "", tr50a, "Rejeição: NF-e sem grupo do PIS", PorItem([](const TkrvNFeRegra& r) {
         // One filled field is enough: this checks that the group is there, not that it is
         // complete. The row names no field because the whole group is at fault.
         return Vazios(r, "Q", {"CST_Q06", "CST_Q02", "vBC_Q07", "pPIS_Q08", "vPIS_Q09", "qBCProd_Q10", "vAliqProd_Q11"});
       })},
      {"GS01_2", "TkrvNFeGS01_2", "748", "", tr50a, "Rejeição: NF-e sem grupo do COFINS",
       PorItem([](const TkrvNFeRegra& r) {
         // Same presence test as for PIS, so an item with only its CST filled passes.
         return Vazios(r, "S", {"CST_S06", "vBC_S07", "pCOFINS_S08", "qBCProd_S09", "vAliqProd_S10", "vCOFINS_S11"});
       })},
      {"GLA11.10", "TkrvNFeGLA11_10", "379", "encerrante_LA11", tr50a,
       "Rejeição: Grupo de Encerrante na NF-e (modelo 55) para CFOP diferente de venda de combustível para "
       "consumidor final",
       PorItem([](const TkrvNFeRegra& r) {
         // The nozzle number stands for the whole meter group; an item without it passes under any
         // CFOP.
         return !r.ValorParte("L1", "nBico_LA12").empty() && !Em(CFOPItem(r), {"5656", "5667"});
       })},
      // Meter readings compare as numbers: "100" is past "99".
      {"GLA16.10", "TkrvNFeGLA16_10", "380", "vEncFin_LA16", tr50a,
       "Rejeição: Valor do Encerrante final não é superior ao Encerrante inicial", PorItem([](const TkrvNFeRegra& r) {
         // A blank final reading passes, while equal readings fail: from 100 to 100 nothing was
         // sold. The name final is legal here, as C++ reserves it only in class and virtual
         // function declarations.
         const std::string final = r.ValorParte("L1", "vEncFin_LA16");
         return !final.empty() && !(StrToValor(final) > StrToValor(r.ValorParte("L1", "vEncIni_LA15")));
       })},
      {"U14.10", "TkrvNFeU14_10_NT015_002", "389", "cMun_U14", tr50a, "Rejeição: Código do Município ISSQN inexistente",
       [](TkrvNFeRegra& r) { return MunicipioInexistente(r.Valor("cMun_U14")); }},
  };
}

}  // namespace krv

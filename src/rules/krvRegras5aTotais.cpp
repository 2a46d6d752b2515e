// Manual 5.0a's rules on the totals (the approximate taxes and the municipal service tax totals against
// their items, the exempted ICMS, the invoice total), the carrier of fuel sales, the place of export and
// the commitment note of sales to public bodies.
#include <cmath>

#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// A total that the items' values add up to, within 1.0; items without the value add nothing, and with
// no value in any item (or no total) there is nothing to compare.
struct TTotalItens {
  const char *Nome, *Classe, *Codigo, *Total, *Mensagem, *Parte, *CampoItem;
};

const TTotalItens kTotaisItens[] = {
    {"GW16a", "TkrvNFeGW16a", "685", "vTotTrib_W16a",
     "Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens", "M", "vTotTrib_M02"},
    {"GW22b", "TkrvNFeGW22b", "364", "vDeducao_W22b", "Rejeição: Total do valor da dedução do ISS difere do somatório dos itens",
     "U", "vDeducao_U07"},
    {"GW22c", "TkrvNFeGW22c", "365", "vOutro_W22c", "Rejeição: Total de outras retenções difere do somatório dos itens", "U",
     "vOutro_U08"},
    {"GW22d", "TkrvNFeGW22d", "366", "vDescIncond_W22d",
     "Rejeição: Total do desconto incondicionado ISS difere do somatório dos itens", "U", "vDescIncond_U09"},
    {"GW22e", "TkrvNFeGW22e", "367", "vDescCond_W22e",
     "Rejeição: Total do desconto condicionado ISS difere do somatório dos itens", "U", "vDescCond_U10"},
    {"GW22f", "TkrvNFeGW22f", "368", "vISSRet_W22f", "Rejeição: Total de ISS retido difere do somatório dos itens", "U",
     "vISSRet_U11"},
};

TTesteRegra TesteTotalItens(const TTotalItens& t) {
  return [&t](TkrvNFeRegra& r) {
    const long double soma = SomaItens(r, TodoItem, [&] { return StrToValor(r.ValorParte(t.Parte, t.CampoItem)); });
    const std::string total = r.Valor(t.Total);
    return soma != 0 && !total.empty() && !ValorNaTolerancia(soma, StrToValor(total), 1.0L);
  };
}

constexpr std::string_view kCFOPsCombustivel[] = {
    "1651", "1652", "1653", "1658", "1659", "1660", "1661", "1662", "2651", "2652", "2653", "2658", "2659", "2660", "2661",
    "2662", "5651", "5652", "5653", "5654", "5655", "5656", "5657", "5658", "5659", "5660", "5661", "5662", "5666", "5667",
    "6651", "6652", "6653", "6654", "6655", "6656", "6657", "6658", "6659", "6660", "6661", "6662", "6666", "6667", "7651",
    "7654", "7667"};
static_assert(std::size(kCFOPsCombustivel) == 47);

// A fuel sale names a carrier whose tax number checks, in any of its items.
bool CombustivelSemTransportador(TkrvNFeRegra& r) {
  if (r.Valor("finNFe_B25") != "1" || r.Valor("UF_X10") == "EX") return false;
  return AlgumProduto(r, [&](TXmlDataSetNFe& p) {
    if (!Em(p.FieldByName("CFOP_I08").AsString(), kCFOPsCombustivel)) return false;
    const std::string cnpj = r.Valor("CNPJ_X04"), cpf = r.Valor("CPF_X05");
    return (cnpj.empty() && cpf.empty()) || (!cnpj.empty() && !TkrvTarnUtils::ValidateCNPJ(cnpj)) ||
           (!cpf.empty() && !TkrvTarnUtils::ValidateCPF(cpf));
  });
}

bool LocalDeSaidaInformado(const TkrvNFeRegra& r) {
  return !r.Valor("UFSaidaPais_ZA02").empty() || !r.Valor("xLocExporta_ZA03").empty() ||
         !r.Valor("xLocDespacho_ZA04").empty();
}

bool Exportacao(const TkrvNFeRegra& r) { return r.Valor("idDest_B11a") == "3"; }

// Amounts compare at the cent: sums of binary fractions differ in their last bits.
long double Centavos(long double aValor) { return std::round(aValor * 100); }

bool ICMSDesonerado(const TkrvNFeRegra& r) {
  return Em(r.ValorParte("N", "CST_N12"), {"20", "30", "40", "70", "90"});
}

// The exempted ICMS of the items whose CST exempts it; with no such item there is nothing to compare.
bool DesoneradoDiverge(TkrvNFeRegra& r) {
  bool algum = false;
  const long double soma = SomaItens(r, ICMSDesonerado, [&] {
    algum = true;
    return StrToValor(r.ValorParte("N", "vICMSDeson_N27a"));
  });
  return algum && !ValorNaTolerancia(soma, StrToValor(r.Valor("vICMSDeson_W04a")), 0.5L);
}

// The invoice total from its parts; aMenosDesonerado also takes the exempted ICMS off.
long double TotalCalculado(const TkrvNFeRegra& r, bool aMenosDesonerado) {
  auto w = [&](const char* c) { return StrToValor(r.ValorParte("W", c)); };
  long double total = w("vProd_W07");
  if (r.Valor("tpOp_J02") != "2") total += w("vST_W06");
  total += w("vFrete_W08") + w("vSeg_W09") + w("vOutro_W15") + w("vII_W11") + w("vIPI_W12") + w("vServ_W18") -
           w("vDesc_W10");
  return aMenosDesonerado ? total - w("vICMSDeson_W04a") : total;
}

}  // namespace

std::vector<TRegraCatalogo> Regras5aTotais() {
  const char* kTotalNF = "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF";
  std::vector<TRegraCatalogo> regras;
  for (const TTotalItens& t : kTotaisItens)
    regras.push_back({t.Nome, t.Classe, t.Codigo, t.Total, tr50a, t.Mensagem, TesteTotalItens(t)});
  const std::vector<TRegraCatalogo> outras = {
      {"GW04.a", "TkrvNFeGW04a", "795", "vICMSDeson_W04a", tr50a,
       "Rejeição: Total do ICMS desonerado difere do somatório dos itens", DesoneradoDiverge},
      {"GW16", "TkrvNFeGW16_NT003_2012", "610", "vNF_W16", tr50a, kTotalNF,
       [](TkrvNFeRegra& r) {
         return r.Valor("tpNF_B11") == "1" &&
                !ValorNaTolerancia(TotalCalculado(r, false), StrToValor(r.Valor("vNF_W16")), 0.5L);
       }},
      // Chosen for the first package of the manual in place of the row above; the total may also leave the
      // exempted ICMS in.
      {"GW16", "TkrvNFeGW16_NT005_2013", "610", "vNF_W16", 0, kTotalNF,
       [](TkrvNFeRegra& r) {
         if (r.Valor("tpNF_B11") != "1" || r.Valor("CFOP_I08").starts_with('3')) return false;
         const long double calculado = TotalCalculado(r, true), total = StrToValor(r.Valor("vNF_W16"));
         if (Centavos(total) == Centavos(calculado + StrToValor(r.ValorParte("W", "vICMSDeson_W04a")))) return false;
         return !ValorNaTolerancia(total, calculado, 1.0L);
       }},
      {"GX04.1", "TkrvNFeGX04_1", "362", "CNPJ_X04", tr50a, "Rejeição: Venda de combustível sem informação do Transportador",
       CombustivelSemTransportador},
      {"GZA01", "TkrvNFeGZA01", "355", "", tr50a, "Rejeição: Informar o local de saída do Pais no caso da exportação",
       [](TkrvNFeRegra& r) { return r.Valor("tpNF_B11") == "1" && Exportacao(r) && !LocalDeSaidaInformado(r); }},
      {"GZA01.1", "TkrvNFeGZA01_1", "356", "", tr50a,
       "Rejeição: Informar o local de saída do Pais somente no caso da exportação",
       [](TkrvNFeRegra& r) { return !(r.Valor("tpNF_B11") != "0" && Exportacao(r)) && LocalDeSaidaInformado(r); }},
      {"GZB02", "TkrvNFeGZB02", "359", "xNEmp_ZB02", tr50a,
       "Rejeição: NF-e de venda a Órgão Público sem informa a Nota de Empenho",
       [](TkrvNFeRegra& r) { return r.Valor("motDesICMS_N28") == "8" && r.Valor("xNEmp_ZB02").empty(); }},
  };
  regras.insert(regras.end(), outras.begin(), outras.end());
  return regras;
}

}  // namespace krv

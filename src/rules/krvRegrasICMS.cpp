// The ICMS rules of each item: export items, the 4 per cent rate of interstate sales of imported goods,
// and the exemption for the Manaus free-trade zone with its SUFRAMA registration.
#include <algorithm>
#include <initializer_list>

#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

bool Em(const std::string& aValor, std::initializer_list<std::string_view> aLista) {
  return std::find(aLista.begin(), aLista.end(), aValor) != aLista.end();
}

bool ExportacaoIncompativel(const TkrvNFeRegra& r) {
  if (!CFOPItem(r).starts_with('7')) return false;
  const std::string crt = r.ValorParte("C", "CRT_C21");
  return (crt == "3" && r.ValorParte("N", "CST_N12") != "41") || (crt == "1" && r.ValorParte("N", "CSOSN_N12a") != "300");
}

// A complementary invoice of a document from before 2013 keeps the old rate.
bool ReferenciaAnteriorA2013(const TkrvNFeRegra& r) {
  if (r.ValorParte("B", "finNFe_B25") != "2") return false;
  TXmlDataSetNFe& nref = r.Parte("NREF");
  for (nref.First(); !nref.Eof(); nref.Next()) {
    const std::string chave = nref.FieldByName("refNFe_B13").AsString();
    if (!chave.empty() && rtl::StrToInt(chave.size() >= 4 ? chave.substr(2, 2) : std::string()) < 13) return true;
    const std::string aamm = nref.FieldByName("AAMM_B16").AsString();
    if (!aamm.empty() && rtl::StrToInt(aamm.substr(0, 2)) < 13) return true;
  }
  return false;
}

template <bool VarianteB>
bool AliquotaAcimaDe4(const TkrvNFeRegra& r) {
  if (ReferenciaAnteriorA2013(r)) return false;
  const std::string cfop = CFOPItem(r);
  if (cfop == "6929" || cfop == "6107" || cfop == "6108") return false;
  if (Em(r.ValorParte("J", "tpOp_J02"), {"2", "3"})) return false;
  if (!VarianteB) {
    const std::string anp =
        r.VersaoManual() == vm50a ? r.Valor("cProdANP_LA02") : r.ValorParte("L1", "cProdANP_L102");
    if (Em(anp, {"220101003", "220101004", "220101002", "220101001", "220101005", "220101006"})) return false;
  }
  if (Em(cfop, {"6201", "6202", "6208", "6209", "6210", "6410", "6411", "6412", "6413", "6503",
                "6553", "6555", "6556", "6660", "6661", "6662", "6664", "6665", "6902", "6903",
                "6906", "6907", "6909", "6913", "6916", "6918", "6919", "6921", "6925"}) ||
      !cfop.starts_with('6'))
    return false;
  const std::string ie = r.ValorParte("E", "IE_E17");
  if (ie.empty() || ie == "ISENTO") return false;
  const std::string origem = r.ValorParte("N", "orig_N11");
  if (!(Em(origem, {"1", "2", "3"}) || (VarianteB && origem == "8"))) return false;
  if (!Em(r.ValorParte("N", "CST_N12"), {"00", "10", "20", "70", "90"})) return false;
  const char* emissao = !VarianteB && r.VersaoManual() == vm50a ? "dhEmi_B09" : "dEmi_B09";
  if (TextoParaData(r.ValorParte("B", emissao), "") < TextoParaData("2013-01-01", "")) return false;
  return StrToValor(r.ValorParte("N", "pICMS_N16")) > 4.0L;
}

bool ZFMSemSuframa(const TkrvNFeRegra& r) {
  return r.Valor("motDesICMS_N28") == "7" && r.Valor("ISUF_E18").empty();
}

}  // namespace

std::vector<TRegraCatalogo> RegrasICMS() {
  const char* kExportacao = "Rejeição: Operação de Exportação com informação de ICMS incompatível";
  const char* kImportados =
      " Rejeição: Alíquota do ICMS com valor superior a 4 por cento na operação de saída interestadual com produtos "
      "importados";
  const char* kSuframa = "Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM";
  return {
      {"GN12", "TkrvNFeGN12", "527", "CST_N12", tr40, kExportacao, PorItem(ExportacaoIncompativel)},
      {"GN12", "TkrvNFeGN12", "527", "CST_N12 ou CSOSN_N12a", tr50 | tr50a, kExportacao, nullptr},
      {"GN16", "TkrvNFeGN16_NT005_2012", "663", "orig_N11", tr50 | tr50a, kImportados, PorItem(AliquotaAcimaDe4<false>)},
      {"GN16", "TkrvNFeGN16_NT006_2013", "663", "orig_N11", tr50, kImportados, PorItem(AliquotaAcimaDe4<true>)},
      {"GN28", "TkrvNFeGN28", "625", "motDesICMS_N28", tr40, kSuframa, PorItem(ZFMSemSuframa)},
      {"GN28", "TkrvNFeGN28_NT003_2012", "625", "motDesICMS_N28", tr50 | tr50a, kSuframa,
       PorItem([](const TkrvNFeRegra& r) {
         const std::string cfop = CFOPItem(r);
         return ZFMSemSuframa(r) && !cfop.starts_with('1') && !cfop.starts_with('2');
       })},
      {"GN17", "TkrvNFeGN17", "528", "vICMS_N17", tr40 | tr50, "Rejeição: Valor do ICMS difere do produto BC e Alíquota",
       PorItem([](const TkrvNFeRegra& r) {
         return Em(r.ValorParte("N", "CST_N12"), {"00", "10", "20", "51", "70", "90"}) &&
                r.ValorParte("B", "finNFe_B25") == "1" &&
                !ValorNaTolerancia(StrToValor(r.ValorParte("N", "vICMS_N17")),
                                   StrToValor(r.ValorParte("N", "pICMS_N16")) * StrToValor(r.ValorParte("N", "vBC_N15")) / 100,
                                   1.0L);
       })},
      // Its test belongs to the layout of manual 5.0a, and the tables of 4.0 and 5.0 make it for their own
      // versions: there it passes every invoice.
      {"GN28.2", "TkrvNFeGN28_2", "627", "motDesICMS_N28", tr40 | tr50,
       "Rejeição: O valor do ICMS desonerado deve ser informado", [](TkrvNFeRegra&) { return false; }},
      {"GN28.1", "TkrvNFeGN28_1", "626", "motDesICMS_N28", tr40,
       "Rejeição: O CFOP de operação isenta para ZFM deve ser 6109 ou 6110", PorItem([](const TkrvNFeRegra& r) {
         return r.Valor("motDesICMS_N28") == "7" && !Em(r.Valor("CFOP_I08"), {"6109", "6110"});
       })},
      {"GN28.1", "TkrvNFeGN28_1_NT003_2012", "626", "motDesICMS_N28", tr50 | tr50a,
       "Rejeição: CFOP de operação isenta para ZFM diferente do previsto", PorItem([](const TkrvNFeRegra& r) {
         return r.Valor("motDesICMS_N28") == "7" &&
                !Em(r.Valor("CFOP_I08"), {"1203", "1204", "1208", "1209", "2203", "2204", "2208", "2209", "5109",
                                          "5110", "5151", "5152", "5658", "6109", "6110", "6122", "6123", "6151",
                                          "6152", "6910", "5910", "5120", "5651", "5652", "5654", "5655", "5658",
                                          "5659", "5910", "6120", "6658", "6659", "6910"});
       })},
  };
}

}  // namespace krv

// The ICMS rules of each item: export items, the 4 per cent rate of interstate sales of imported goods,
// and the exemption for the Manaus free-trade zone with its SUFRAMA registration.
#include <iterator>

#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

bool ExportacaoIncompativel(const TkrvNFeRegra& r) {
  if (!CFOPItem(r).starts_with('7')) return false;
  const std::string crt = r.ValorParte("C", "CRT_C21");
  return (crt == "3" && r.ValorParte("N", "CST_N12") != "41") || (crt == "1" && r.ValorParte("N", "CSOSN_N12a") != "300");
}

// A complementary invoice of a document from before 2013 keeps the old rate. Layout 3.10 (manual 5.0a)
// names the reference's key and month otherwise.
bool ReferenciaAnteriorA2013(const TkrvNFeRegra& r) {
  if (r.ValorParte("B", "finNFe_B25") != "2") return false;
  const bool leiaute310 = r.VersaoManual() == vm50a;
  TXmlDataSetNFe& nref = r.Parte("NREF");
  for (nref.First(); !nref.Eof(); nref.Next()) {
    const std::string chave = nref.FieldByName(leiaute310 ? "refNFe_BA02" : "refNFe_B13").AsString();
    if (!chave.empty() && rtl::StrToInt(chave.size() >= 4 ? chave.substr(2, 2) : std::string()) < 13) return true;
    const std::string aamm = nref.FieldByName(leiaute310 ? "AAMM_BA05" : "AAMM_B16").AsString();
    if (!aamm.empty() && rtl::StrToInt(aamm.substr(0, 2)) < 13) return true;
  }
  return false;
}

// The members of the family of the 4 per cent rate on interstate sales of imported goods.
struct TVarianteGN16 {
  bool ExcluiCombustivel;     // the fuels of the list keep their rate
  bool Origem8;               // origin 8 counts as imported
  bool ExcluiNaoContribuinte; // a recipient outside ICMS (indIEDest 9) keeps its rate
};

constexpr std::string_view kCFOPInterestaduaisGN16[] = {
    "6201", "6202", "6208", "6209", "6210", "6410", "6411", "6412", "6413", "6503", "6553", "6555", "6556", "6660", "6661",
    "6662", "6664", "6665", "6902", "6903", "6906", "6907", "6909", "6913", "6916", "6918", "6919", "6921", "6925"};
static_assert(std::size(kCFOPInterestaduaisGN16) == 29);

bool AliquotaAcimaDe4(const TkrvNFeRegra& r, const TVarianteGN16& v) {
  if (ReferenciaAnteriorA2013(r)) return false;
  const std::string cfop = CFOPItem(r);
  if (cfop == "6929" || cfop == "6107" || cfop == "6108") return false;
  if (Em(r.ValorParte("J", "tpOp_J02"), {"2", "3"})) return false;
  if (v.ExcluiCombustivel) {
    const std::string anp =
        r.VersaoManual() == vm50a ? r.Valor("cProdANP_LA02") : r.ValorParte("L1", "cProdANP_L102");
    if (Em(anp, {"220101003", "220101004", "220101002", "220101001", "220101005", "220101006"})) return false;
  }
  if (Em(cfop, kCFOPInterestaduaisGN16)) return false;
  if (v.ExcluiNaoContribuinte && r.Valor("indIEDest_E16a") == "9") return false;
  if (!cfop.starts_with('6')) return false;
  const std::string ie = r.ValorParte("E", "IE_E17");
  if (ie.empty() || ie == "ISENTO") return false;
  const std::string origem = r.ValorParte("N", "orig_N11");
  if (!(Em(origem, {"1", "2", "3"}) || (v.Origem8 && origem == "8"))) return false;
  if (!Em(r.ValorParte("N", "CST_N12"), {"00", "10", "20", "70", "90"})) return false;
  // Layout 3.10 has the emission's date and time; variant B keeps reading the date of layout 2.00.
  const char* emissao = !v.Origem8 && r.VersaoManual() == vm50a ? "dhEmi_B09" : "dEmi_B09";
  if (TextoParaData(r.ValorParte("B", emissao), "") < TextoParaData("2013-01-01", "")) return false;
  return StrToValor(r.ValorParte("N", "pICMS_N16")) > 4.0L;
}

TTesteRegra GN16(TVarianteGN16 v) {
  return PorItem([v](const TkrvNFeRegra& r) { return AliquotaAcimaDe4(r, v); });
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
      {"GN16", "TkrvNFeGN16_NT005_2012", "663", "orig_N11", tr50 | tr50a, kImportados, GN16({true, false, false})},
      {"GN16", "TkrvNFeGN16_NT006_2013", "663", "orig_N11", tr50, kImportados, GN16({false, true, false})},
      {"GN16_04", "TkrvNFeGN16_04", "663", "pICMS_N16", tr50a,
       "Rejeição: Alíquota do ICMS com valor superior a 4 por cento na operação de saída interestadual com produtos "
       "importados",
       GN16({false, false, true})},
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

// The product and item rules: each item's CFOP against the direction and destination of the operation,
// its GTIN codes, its import declarations and fuel group, the counts of repeated groups, and the
// municipal service tax group.
#include <algorithm>
#include <initializer_list>

#include "common/krvNFeUtils.h"
#include "rules/krvCatalogoRegras.h"

namespace krv {

namespace {

// The state where the fuel is consumed, in the field of the manual's layout.
std::string UFConsumo(const TkrvNFeRegra& r) {
  // Manual 5.0a moved the fuel group to other field names. The choice is made at each call, so a
  // rule valid for several manuals can use this without knowing which one applies.
  return r.Valor(r.VersaoManual() == vm50a ? "UFCons_LA06" : "UFCons_L120");
}

// True for the CFOPs that require the fuel group. The whole code is compared as text, so a code
// written with a dot, such as "5.651", does not match.
bool CFOPCombustivel(const std::string& aCFOP) {
  // The list is built by the lambda on the first call and kept for all later ones. It holds 60
  // codes: 23 written out for the first digits 1 to 3, 17 each for 5 and 6, and 3 for 7.
  static const std::vector<std::string> kCFOPs = [] {
    std::vector<std::string> v = {"1651", "1652", "1653", "1658", "1659", "1660", "1661", "1662", "1663", "1664",
                                  "2651", "2652", "2653", "2658", "2659", "2660", "2661", "2662", "2663", "2664",
                                  "3651", "3652", "3653"};
    // The outgoing codes have no gaps, so they are counted up, both ends included: 5651 to 5667
    // gives 17.
    for (int c = 5651; c <= 5667; ++c) v.push_back(std::to_string(c));
    for (int c = 6651; c <= 6667; ++c) v.push_back(std::to_string(c));
    for (const char* c : {"7651", "7654", "7667"}) v.push_back(c);
    return v;
  }();
  return std::find(kCFOPs.begin(), kCFOPs.end(), aCFOP) != kCFOPs.end();
}

bool CombustivelSemGrupo(const TkrvNFeRegra& r) {
  // The product code of the fuel stands for the whole group: when it is empty the group counts as
  // not given. Its name depends on the manual, as in UFConsumo.
  const char* campo = r.VersaoManual() == vm50a ? "cProdANP_LA02" : "cProdANP_L102";
  bool falta = false;
  TXmlDataSetNFe& produto = r.Parte("I");
  for (produto.First(); !produto.Eof(); produto.Next())
    if (CFOPCombustivel(produto.FieldByName("CFOP_I08").AsString()) && r.Valor(campo).empty()) falta = true;
  return falta;
}

}  // namespace

// Item tests are wrapped in PorItem; the two GU tests are given bare. The rules that count groups
// have neither a rejection code nor a field, and their limits are inclusive: 100 import
// declarations pass and 101 fire, as do 121 duplicatas.
std::vector<TRegraCatalogo> RegrasProdutos() {
  const unsigned todas = tr40 | tr50 | tr50a;
  const char* kEstadualContribuinte =
      "Rejeição: CFOP de Operação Estadual e UF do emitente difere da UF do destinatário para destinatário "
      "contribuinte do ICMS";
  // Held in a variable because two rows use it: the code and message change with tr50a, the test
  // does not.
  const auto gi08_4 = PorItem([](const TkrvNFeRegra& r) {
    const std::string uf = r.Valor("UF_C12");
    // All four conditions must hold. The state of consumption can clear the item: with the issuer
    // in SP, a recipient in RJ and fuel consumed in SP, the last comparison is false and nothing
    // is reported. An empty state of consumption differs from the issuer's and so clears nothing.
    return ComecaCom(CFOPItem(r), "1") && r.Valor("UF_E12") != uf && !r.Valor("IE_C17").empty() && UFConsumo(r) != uf;
  });
  return {
      {"GI03", "TkrvNFeGI03", "611", "cEAN_I03", todas, "Rejeição: cEAN inválido",
       PorItem([](const TkrvNFeRegra& r) { return !ValidarGTIN(r.ValorParte("I", "cEAN_I03")); })},
      {"GI12", "TkrvNFeGI12", "612", "cEANTrib_I12", todas, "Rejeição: cEANTrib inválido",
       PorItem([](const TkrvNFeRegra& r) { return !ValidarGTIN(r.ValorParte("I", "cEANTrib_I12")); })},
      {"GI08", "TkrvNFeGI08", "518", "CFOP_I08", todas, "Rejeição: CFOP de entrada para NF-e de saída",
       PorItem([](const TkrvNFeRegra& r) { return r.Valor("tpNF_B11") == "1" && ComecaCom(CFOPItem(r), "123"); })},
      {"GI08.1", "TkrvNFeGI08_1", "519", "CFOP_I08", todas, "Rejeição: CFOP de saída para NF-e de entrada",
       PorItem([](const TkrvNFeRegra& r) { return r.Valor("tpNF_B11") == "0" && ComecaCom(CFOPItem(r), "567"); })},
      {"GI08.2", "TkrvNFeGI08_2", "520", "CFOP_I08", todas,
       "Rejeição: CFOP de operação com exterior e UF destinatário difere de EX",
       PorItem([](const TkrvNFeRegra& r) { return ComecaCom(CFOPItem(r), "37") && r.Valor("UF_E12") != "EX"; })},
      {"GI08.3", "TkrvNFeGI08_3", "521", "CFOP_I08", todas, kEstadualContribuinte,
       PorItem([](const TkrvNFeRegra& r) {
         const std::string uf = r.Valor("UF_C12");
         // Here it is the recipient's registration that must be filled, as the rule concerns ICMS
         // taxpayers. Two things clear an item sent to another state: consumption in the issuer's
         // state, or modFrete "9".
         return ComecaCom(CFOPItem(r), "5") && r.Valor("UF_E12") != uf && !r.Valor("IE_E17").empty() &&
                UFConsumo(r) != uf && r.Valor("modFrete_X02") != "9";
       })},
      {"GI08.4", "TkrvNFeGI08_4", "522", "CFOP_I08", tr40 | tr50,
       "Rejeição: CFOP de Operação Estadual e UF emitente difere UF destinatário", gi08_4},
      {"GI08.4", "TkrvNFeGI08_4", "732", "CFOP_I08", tr50a, "Rejeição: CFOP de operação interestadual e idDest <> 2",
       gi08_4},
      {"GI08.5", "TkrvNFeGI08_5", "523", "CFOP_I08", tr40 | tr50,
       "Rejeição: CFOP não é de Operação Estadual e UF emitente igual UF destinatário",
       PorItem([](const TkrvNFeRegra& r) { return !ComecaCom(CFOPItem(r), "15") && r.Valor("UF_E12") == r.Valor("UF_C12"); })},
      {"GI08.7", "TkrvNFeGI08_7", "525", "CFOP_I08", todas, "Rejeição: CFOP de importação e não informado dados da DI",
       PorItem([](const TkrvNFeRegra& r) {
         const std::string cfop = CFOPItem(r);
         // A CFOP beginning with 3 needs the DI group, apart from the four codes excluded here.
         // Without the group, "3102" fires and "3201" does not. A new exception must be added to
         // this chain as a whole code.
         return !r.GrupoPreenchido("DI") && ComecaCom(cfop, "3") && cfop != "3201" && cfop != "3202" &&
                cfop != "3503" && cfop != "3553";
       })},
      {"GI08.8", "TkrvNFeGI08_8", "526", "CFOP_I08", tr40 | tr50,
       "Rejeição: CFOP de Exportação e não informado Local de Embarque", PorItem([](const TkrvNFeRegra& r) {
         // Both the state and the place of embarkation are needed, so one of them missing is
         // enough to fire.
         return ComecaCom(CFOPItem(r), "7") && (r.Valor("UFEmbarq_ZA02").empty() || r.Valor("xLocEmbarq_ZA03").empty());
       })},
      {"GI01", "TkrvNFeGI01", "", "", todas, "Número de ocorrências da Declaração de Importação maior que 100",
       PorItem([](const TkrvNFeRegra& r) { return r.Parte("DI").RecordCount() > 100; })},
      {"GI18", "TkrvNFeGI18", "", "", todas, "Número de ocorrências das Adições maior que 100",
       PorItem([](const TkrvNFeRegra& r) { return r.Parte("adi").RecordCount() > 100; })},
      {"GY01", "TkrvNFeGY01", "", "", todas, "Número de ocorrências do Grupo da Duplicata maior que 120",
       PorItem([](const TkrvNFeRegra& r) { return r.Parte("dup").RecordCount() > 120; })},
      {"GL101", "TkrvNFeGL101_NT003_2012", "660", "", tr50 | tr50a,
       "Rejeição: CFOP de Combustível e não informado grupo de combustível da NF-e.", PorItem(CombustivelSemGrupo)},
      {"GI05.2", "TkrvNFeGI05_2", "777", "NCM_I05", tr40 | tr50, "Rejeição: Obrigatória a informação do NCM completo",
       PorItem([](const TkrvNFeRegra& r) {
         const std::string ncm = r.ValorParte("I", "NCM_I05");
         // Only the length is tested, not the digits. An empty NCM fires, having size 0, while
         // "00" passes here and is judged by GI05.3, which accepts it just when finNFe_B25 is "3".
         return ncm != "00" && ncm.size() != 8;
       })},
      {"GI05.3", "TkrvNFeGI05_3", "471", "NCM_I05", todas, "Rejeição: Informado NCM=00 indevidamente",
       PorItem([](const TkrvNFeRegra& r) { return r.ValorParte("I", "NCM_I05") == "00" && r.Valor("finNFe_B25") != "3"; })},
      {"GU01", "TkrvNFeGU01", "530", "", todas,
       "Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal",
       [](TkrvNFeRegra& r) { return r.GrupoPreenchido("U") && r.Valor("IM_C19").empty(); }},
      {"GU05", "TkrvNFeGU05", "287", "cMunFG_U05", tr40 | tr50,
       "Rejeição: Código do município de ocorrência do fato gerador do ISSQN", [](TkrvNFeRegra& r) {
         const std::string municipio = r.Valor("cMunFG_U05");
         // The municipality may be left out, so an empty one passes and only a given code has its
         // digit checked.
         return !municipio.empty() && !ValidarCodigoMunicipio(municipio);
       }},
  };
}

}  // namespace krv

// The ICMS group of an item, chosen by its tax situation code (CST) or its simplified-regime code
// (CSOSN). One writer serves every package; what changes from package to package is its table: the
// fields of each group, in schema order, and the rule that picks between groups.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datasets/krvXmlDataSetNFe.h"

namespace krv {

using TCamposICMS = TCampos;

enum class TRegraICMS {
  Cst,           // CST only, the ICMS element always written (even without a group)
  StRetido,      // CST 41 with retained or destination ST takes ICMSST; CSOSN wins; no group, no ICMS
  StDestino,     // as above, ST by the destination fields only; CST 60 also by the item's fuel code
};

// The field list of each group; an empty list means the package has no such group.
struct TEspecICMS {
  TRegraICMS Regra = TRegraICMS::Cst;
  TCamposICMS ICMS00{}, ICMS10{}, ICMS20{}, ICMS30{}, ICMS40{}, ICMSST{}, ICMS51{}, ICMS60{}, ICMS70{}, ICMS90{},
      ICMSPart{};
  TCamposICMS ICMS02{}, ICMS15{}, ICMS53{}, ICMS61{};
  TCamposICMS ICMSSN101{}, ICMSSN102{}, ICMSSN201{}, ICMSSN202{}, ICMSSN500{}, ICMSSN900{};
};

// The tables of the packages that change the ICMS groups; each is in force up to the next one.
extern const TEspecICMS kICMS_pl005c, kICMS_pl006e, kICMS_pl008a, kICMS_pl009, kICMS_pl009g, kICMS_pl009i,
    kICMS_pl009k, kICMS_pl009m;

// The fuel products (ANP codes) whose CST 60 items carry the ICMSST group.
bool CombustivelComICMSST(std::string_view aCodigoANP);

// A package writer whose ICMS group follows the given table.
template <class TPai, const TEspecICMS& Especificacao>
class TComGruposICMS : public TPai {
public:
  void ConvPartN(std::string& aResult) override { this->EscreverGrupoICMS(Especificacao, aResult); }
};

// A package writer whose fuel ICMS subgroup is named ICMSComb.
template <class TPai>
class TComICMSComb : public TPai {
public:
  void ConvPartICMSComb(TXmlDataSetNFe& aComb, std::string& aResult) override {
    aResult = this->SeNaoVazio(
        "ICMSComb", this->Campos(aComb, {"vBCICMS_L110", "vICMS_L111", "vBCICMSST_L112", "vICMSST_L113"}));
  }
};

}  // namespace krv

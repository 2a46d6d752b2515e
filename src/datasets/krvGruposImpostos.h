// The item's other tax groups: IPI, PIS and COFINS with their substitution groups, and the interstate
// destination group ICMSUFDest. One writer serves every package; a package that changes them carries a
// table of its own, derived from the previous one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datasets/krvXmlDataSetNFe.h"

namespace krv {

// The codes of each PIS or COFINS variant; a code in no list selects none.
struct TEspecContribuicao {
  TCampos Aliq{}, Qtde{}, NT{}, Outr{};
  bool Sempre = true;  // the PIS or COFINS element also without a variant
};

struct TEspecImpostos {
  TCampos IPICabeca{}, IPITrib{};           // the head of IPI and the fields of its taxed variant
  const TEspecContribuicao* Contribuicao = nullptr;
  TCampos PISST{}, COFINSST{};              // empty: every field of the part
  TCampos ICMSUFDest{};                     // empty: no such group
};

// The base layout's table and those of the packages that change the groups; each is in force up to the
// next one of its line (pl_006e does not derive from pl_005f and so writes with the base table).
extern const TEspecImpostos kImpostos_base, kImpostos_pl005f, kImpostos_pl006e, kImpostos_pl006g,
    kImpostos_pl008a, kImpostos_pl008g, kImpostos_pl009, kImpostos_pl009g;

// A package writer whose item taxes follow the given table.
template <class TPai, const TEspecImpostos& Especificacao>
class TComImpostos : public TPai {
public:
  void ConvPartO(std::string& aResult) override { aResult = this->EscreverIPI(Especificacao); }
  void ConvPartQ(std::string& aResult) override { aResult = this->EscreverPIS(Especificacao); }
  void ConvPartS(std::string& aResult) override { aResult = this->EscreverCOFINS(Especificacao); }
  void ConvPartR(std::string& aResult) override { aResult = this->EscreverPISST(Especificacao); }
  void ConvPartT(std::string& aResult) override { aResult = this->EscreverCOFINSST(Especificacao); }
  void convPartNA(std::string& aResult) override { aResult = this->EscreverICMSUFDest(Especificacao); }
};

}  // namespace krv

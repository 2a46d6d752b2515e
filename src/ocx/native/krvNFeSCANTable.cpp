// The members IkrvNFeSCAN adds to IkrvQuelbix: the two SCAN settings of the engine (taken as TkrvNFeSCAN).
// Every inherited member acts on the same engine, whose overrides make it a SCAN issue.
#include "engine/krvNFeSCAN.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

const std::vector<TMemberRow>& NFeSCANMembers() {
  using S = TkrvNFeSCAN;
  static const std::vector<TMemberRow> rows = {
      TextProp<&S::Serie, &S::SetSerie>(1610743808, "Serie"),
      TextProp<&S::TpEmis, &S::SetTpEmis>(1610743810, "tpEmis"),
  };
  return rows;
}

}  // namespace krv::ocx

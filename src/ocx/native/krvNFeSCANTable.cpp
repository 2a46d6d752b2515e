// The members IkrvNFeSCAN adds to IkrvQuelbix: the two SCAN settings of the engine (taken as TkrvNFeSCAN).
// Every inherited member acts on the same engine, whose overrides make it a SCAN issue.
#include "engine/krvNFeSCAN.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

const std::vector<TMemberRow>& NFeSCANMembers() {
  using TSCAN = TkrvNFeSCAN;  // the engine, taken as the SCAN engine
  static const std::vector<TMemberRow> rows = {
      TextProp<&TSCAN::Serie, &TSCAN::SetSerie>(1610743808, "Serie"),
      TextProp<&TSCAN::TpEmis, &TSCAN::SetTpEmis>(1610743810, "tpEmis"),
  };
  return rows;
}

}  // namespace krv::ocx

// What the engine's units share of the conversions.
#pragma once

#include <string>

#include "common/krvNFeType.h"

namespace krv {

// aVersaoEsquema, except that pl_006s asks for the package of the NF-e's own layout version: 4.00 gives
// pl_010b, 3.10 pl_008i2, any other pl_006s.
TVersaoEsquema PacoteDoXml(const std::string& aXml, TVersaoEsquema aVersaoEsquema);

}  // namespace krv

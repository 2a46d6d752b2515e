// What the engine's units share of the conversions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"

namespace krv {

// aVersaoEsquema, except that pl_006s asks for the package of the NF-e's own layout version: 4.00 gives
// pl_010b, 3.10 pl_008i2, any other pl_006s.
TVersaoEsquema PacoteDoXml(const std::string& aXml, TVersaoEsquema aVersaoEsquema);

// The package an NF-e of a layout version is read and checked by: 4.00 pl_010b, 3.10 pl_008i2, 2.00 pl_006s;
// none for another version.
std::optional<TVersaoEsquema> PacoteDoLeiaute(std::string_view aVersao);

}  // namespace krv

// Code 128 in its numeric set C: the access key and the contingency data print as these bars.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace krv::report {

// The module widths of the symbol, bars and spaces alternating from a bar (quiet zones not included);
// empty when the text is not an even number of digits.
std::vector<int> Code128C(std::string_view aDigitos);

}  // namespace krv::report

// Accent removal: Latin-1 and Latin Extended-A letters to their plain letters, "º" and "ª" to "o" and
// "a", combining accents (U+0300-U+036F) dropped; every other character unchanged.
#pragma once

#include <string>
#include <string_view>

namespace krv::tarnaccents {

// The characters listed in keep (UTF-8) are left as they are.
std::string RemoveAccents(std::string_view text, std::string_view keep = {});

}  // namespace krv::tarnaccents

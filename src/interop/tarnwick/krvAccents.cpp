#include "interop/tarnwick/krvAccents.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rtl/Strings.h"

namespace krv::tarnaccents {

namespace {

// U+00C0..U+00FF: the plain letter, '\0' for a character that stays, '*' for the two-letter forms.
constexpr char kLatin1[] =
    "AAAAAA*CEEEEIIII"   // C0 À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    "DNOOOOO\0OUUUUY\0*"  // D0 Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "aaaaaa*ceeeeiiii"   // E0
    "dnooooo\0ouuuuy\0y";  // F0 ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
static_assert(sizeof(kLatin1) == 4 * 16 + 1);

// U+0100..U+017F.
constexpr char kLatinExtA[] =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii**JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "Oo**RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";
static_assert(sizeof(kLatinExtA) == 8 * 16 + 1);

const char* TwoLetters(char32_t cp) {
  switch (cp) {
    case 0xC6: return "AE";
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0x132: return "IJ";
    case 0x133: return "ij";
    case 0x152: return "OE";
    case 0x153: return "oe";
    default: return nullptr;
  }
}

}  // namespace

std::string RemoveAccents(std::string_view input, std::string_view keepText) {
  const std::string text = rtl::EnsureUtf8(input);
  std::vector<char32_t> keep;
  const std::string keepUtf8 = rtl::EnsureUtf8(keepText);
  for (std::size_t i = 0; i < keepUtf8.size();) {
    char32_t cp;
    i += rtl::Utf8CharAt(keepUtf8, i, cp);
    keep.push_back(cp);
  }
  std::sort(keep.begin(), keep.end());

  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t len = rtl::Utf8CharAt(text, i, cp);
    const std::string_view original(text.data() + i, len);
    i += len;
    if (cp < 0x80 || std::binary_search(keep.begin(), keep.end(), cp)) {
      out.append(original);
      continue;
    }
    char plain = '\0';
    if (cp >= 0xC0 && cp <= 0xFF) plain = kLatin1[cp - 0xC0];
    else if (cp >= 0x100 && cp <= 0x17F) plain = kLatinExtA[cp - 0x100];
    else if (cp == 0xBA) plain = 'o';
    else if (cp == 0xAA) plain = 'a';
    else if (cp >= 0x300 && cp <= 0x36F) continue;  // combining accent of the letter before it
    if (plain == '*') out += TwoLetters(cp);
    else if (plain != '\0') out += plain;
    else out.append(original);
  }
  return out;
}

}  // namespace krv::tarnaccents

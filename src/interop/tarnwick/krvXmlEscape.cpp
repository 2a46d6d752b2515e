#include "interop/tarnwick/krvXmlEscape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rtl/Strings.h"

namespace krv::tarnxml {

namespace {

bool IsXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Numeric reference at text[pos] ("&#...;"): its code point and length.
bool NumericReferenceAt(std::string_view text, std::size_t pos, std::uint32_t& cp, std::size_t& len) {
  std::size_t i = pos + 2;
  if (pos + 2 >= text.size() || text[pos] != '&' || text[pos + 1] != '#') return false;
  const bool hex = (text[i] == 'x');
  if (hex) ++i;
  const std::size_t digitsStart = i;
  std::uint64_t value = 0;
  while (i < text.size() && i - digitsStart < 8) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    ++i;
  }
  if (i == digitsStart || i >= text.size() || text[i] != ';') return false;
  if (value > 0x10FFFF || !IsXmlChar(static_cast<std::uint32_t>(value))) return false;
  cp = static_cast<std::uint32_t>(value);
  len = i + 1 - pos;
  return true;
}

struct TNamedEntity { std::string_view Name; char Value; };
constexpr TNamedEntity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

bool NamedReferenceAt(std::string_view text, std::size_t pos, char& value, std::size_t& len) {
  for (const auto& e : kEntities) {
    if (text.compare(pos, e.Name.size(), e.Name) == 0) {
      value = e.Value;
      len = e.Name.size();
      return true;
    }
  }
  return false;
}

// The offset of the first character XML 1.0 does not allow at or after i in UTF-8 text (npos when none),
// and its length.
std::size_t NextNonXmlChar(std::string_view text, std::size_t i, std::size_t& len) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL, kBlanks = 0x2020202020202020ULL;
  while (i < text.size()) {
    // Eight bytes of printable ASCII at a time: none with its high bit set, none below a blank.
    for (std::uint64_t w; i + 8 <= text.size(); i += 8) {
      std::memcpy(&w, text.data() + i, sizeof w);
      if (((w | ((w - kBlanks) & ~w)) & kHighBits) != 0) break;
    }
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80) {  // printable ASCII, nearly all of a document
      ++i;
      continue;
    }
    char32_t cp;
    len = rtl::Utf8CharAt(text, i, cp);
    if (!IsXmlChar(cp)) return i;
    i += len;
  }
  return std::string_view::npos;
}

// Copies UTF-8 text into out without the characters XML 1.0 does not allow.
void AppendXmlChars(std::string& out, std::string_view text) {
  std::size_t kept = 0;  // start of the characters kept and not yet copied
  std::size_t len = 0;
  for (std::size_t i = NextNonXmlChar(text, 0, len); i != std::string_view::npos;
       i = NextNonXmlChar(text, kept, len)) {
    out.append(text.substr(kept, i - kept));
    kept = i + len;
  }
  out.append(text.substr(kept));
}

// The text with only the characters XML 1.0 allows, as UTF-8: the text itself when it is so already (nearly
// every document), else its mended copy, kept in aStore.
std::string_view XmlCharsOf(std::string_view text, std::string& aStore) {
  std::size_t len = 0;
  if (rtl::IsValidUtf8(text) && NextNonXmlChar(text, 0, len) == std::string_view::npos) return text;
  const std::string utf8 = rtl::EnsureUtf8(text);
  aStore.clear();
  aStore.reserve(utf8.size());
  AppendXmlChars(aStore, utf8);
  return aStore;
}

// The "&" at text[i]: a reference already written is copied whole, a bare "&" becomes "&amp;". Returns the
// offset just past what was consumed.
std::size_t AppendAmpersand(std::string& out, std::string_view text, std::size_t i) {
  char value;
  std::uint32_t cp;
  std::size_t len;
  if (!NamedReferenceAt(text, i, value, len) && !NumericReferenceAt(text, i, cp, len)) {
    out += "&amp;";
    return i + 1;
  }
  out.append(text.substr(i, len));
  return i + len;
}

}  // namespace

std::string RemoveInvalidXmlChars(std::string_view text) {
  std::string mended;
  const std::string_view kept = XmlCharsOf(text, mended);
  if (kept.data() == mended.data()) return mended;
  return std::string(kept);
}

std::string EscapeDocument(std::string_view input) {
  std::string mended;
  const std::string_view text = XmlCharsOf(input, mended);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  auto passThrough = [&](std::string_view open, std::string_view close) {
    if (text.compare(i, open.size(), open) != 0) return false;
    std::size_t end = text.find(close, i + open.size());
    end = (end == std::string::npos) ? text.size() : end + close.size();
    out.append(text, i, end - i);
    i = end;
    return true;
  };
  // Only a "&" and a "<!" or "<?" (where a CDATA section, a comment or a processing instruction may start)
  // change what is copied: the runs between them go whole. Each is looked for again only once passed.
  const auto marca = [&](std::size_t from) {
    std::size_t at = text.find('<', from);
    while (at != std::string_view::npos && !(at + 1 < text.size() && (text[at + 1] == '!' || text[at + 1] == '?')))
      at = text.find('<', at + 1);
    return at;
  };
  std::size_t menor = marca(0), eComercial = text.find('&');
  while (i < text.size()) {
    if (menor != std::string_view::npos && menor < i) menor = marca(i);
    if (eComercial != std::string_view::npos && eComercial < i) eComercial = text.find('&', i);
    const std::size_t next = std::min({menor, eComercial, text.size()});
    out.append(text, i, next - i);
    i = next;
    if (i == text.size()) break;
    if (i == eComercial) {
      i = AppendAmpersand(out, text, i);
      continue;
    }
    if (passThrough("<![CDATA[", "]]>") || passThrough("<!--", "-->") || passThrough("<?", "?>")) continue;
    out += '<';
    ++i;
  }
  return out;
}

std::string EscapeXmlValue(std::string_view input) {
  // Printable ASCII without markup, nearly every value, is its own escaped form.
  if (std::all_of(input.begin(), input.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
      }))
    return std::string(input);
  std::string mended;
  const std::string_view text = XmlCharsOf(input, mended);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '&') {
      i = AppendAmpersand(out, text, i);
      continue;
    }
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
    ++i;
  }
  return out;
}

std::string UnescapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      char value;
      std::uint32_t cp;
      std::size_t len;
      if (NamedReferenceAt(text, i, value, len)) {
        out += value;
        i += len;
        continue;
      }
      if (NumericReferenceAt(text, i, cp, len)) {
        rtl::AppendUtf8(out, cp);
        i += len;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace krv::tarnxml

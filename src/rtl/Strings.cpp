/*
 * Compares, converts, cuts and joins byte strings holding UTF-8 or, where that check fails,
 * Windows-1252. Case is folded for ASCII letters alone, which keeps lengths and multi-byte
 * characters intact. Utf8SeqLen is the one validating decoder, used for checking, counting and
 * conversion, while Utf8Offset finds cutting points by stepping over continuation bytes. Positions
 * and counts in the Utf8 functions for callers are in characters, with the first at 1, except in
 * Utf8CharAt, which takes a byte offset. No function keeps state between calls.
 */
#include "rtl/Strings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "rtl/Exception.h"

namespace krv::rtl {

namespace {

// Plain ranges instead of the C library's toupper, so the locale has no say and bytes from 0x80 up
// pass unchanged.
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// NUL counts as blank here, so the trim functions remove it as well. Without the cast, a signed
// char from 0x80 up would be negative and count as blank too.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Eight bytes of s from i, for the scans that go a word at a time.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// The caller must make sure that i + 8 <= s.size(). memcpy allows an unaligned i, and byte order
// does not matter because kHighBits tests the same bit in all eight bytes.
std::uint64_t Word(std::string_view s, std::size_t i) {
  std::uint64_t w;
  std::memcpy(&w, s.data() + i, sizeof w);
  return w;
}

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 control of the same value, as Windows does.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t Utf8SeqLen(std::string_view s, std::size_t i, char32_t* cp = nullptr) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t v;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up would exceed
  // U+10FFFF; they end in the last branch, as a continuation byte does.
  if (b0 < 0x80) {
    if (cp) *cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; v = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; v = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(b)) return 0;
    // Each continuation byte adds six bits: for C3 A9, v starts as 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    v = (v << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  if (cp) *cp = v;
  return len;
}

// Byte offset of the character with 0-based index `chars` (s.size() when past the end).
std::size_t Utf8Offset(std::string_view s, std::size_t chars) {
  // Validates nothing: a character is a byte plus the continuation bytes after it. In "aéb", chars
  // = 2 steps over one byte, then two, and returns 3.
  std::size_t i = 0;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --chars;
  }
  return i;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = FoldUpper(c);
  return r;
}

// Each byte keeps its offset; StringReplace relies on this to cut the original text at positions
// found in the folded copy.
std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = FoldLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldLower(a[i]) != FoldLower(b[i])) return false;
  return true;
}

// Folds as SameText does, so texts that SameText calls equal get equal hashes. The two must change
// together.
std::size_t TNoCaseHash::operator()(std::string_view s) const noexcept {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes, 64-bit on every target
  for (char c : s) h = (h ^ static_cast<unsigned char>(FoldLower(c))) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

bool EndsText(std::string_view suffix, std::string_view s) {
  // The size test comes first because the subtraction would wrap around for a suffix longer than
  // s.
  return s.size() >= suffix.size() && SameText(suffix, s.substr(s.size() - suffix.size()));
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

namespace {

// The characters of valid UTF-8, counted as it is checked in one pass; npos for any other text.
std::size_t Utf8Characters(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII, the bulk of any XML and a character a byte, eight bytes at a time.
    const std::size_t run = i;
    while (i + 8 <= s.size() && (Word(s, i) & kHighBits) == 0) i += 8;
    // Up to seven ASCII bytes left after the word loop are decoded singly: ten ASCII bytes add 8
    // here and then 1 twice. The end test must follow, since Utf8SeqLen reads s[i] at once.
    n += i - run;
    if (i == s.size()) break;
    const std::size_t len = Utf8SeqLen(s, i);
    if (len == 0) return std::string_view::npos;
    i += len;
    ++n;
  }
  return n;
}

}  // namespace

bool IsValidUtf8(std::string_view s) { return Utf8Characters(s) != std::string_view::npos; }

std::size_t Utf8Length(std::string_view s) {
  // Text that is not UTF-8 is Windows-1252 wherever the system reads it (EnsureUtf8): a character a byte.
  const std::size_t n = Utf8Characters(s);
  return n == std::string_view::npos ? s.size() : n;
}

// A start of 0 counts as 1, one past the end gives "", and a large count runs to the end. For
// "aéb", start 2 and count 1, b is 1 and the next two bytes, "é", are returned.
std::string Utf8Copy(std::string_view s, std::size_t start, std::size_t count) {
  if (start < 1) start = 1;
  const std::size_t b = Utf8Offset(s, start - 1);
  const std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, Utf8Offset(rest, count)));
}

std::size_t Utf8Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const std::size_t at = s.find(sub);
  if (at == std::string_view::npos) return 0;
  // A byte search suffices because UTF-8 lead and continuation bytes never coincide. For "b" in
  // "aéb" the byte offset is 3, the text before it has 2 characters, and the result is 3.
  return Utf8Length(s.substr(0, at)) + 1;
}

std::string Utf8LeftStr(std::string_view s, std::size_t count) { return Utf8Copy(s, 1, count); }

std::size_t Utf8CharAt(std::string_view s, std::size_t i, char32_t& cp) {
  const std::size_t len = Utf8SeqLen(s, i, &cp);
  if (len > 0) return len;
  // An invalid byte is reported as the replacement character with length 1, so a loop adding the
  // result always advances. i must be below s.size().
  cp = 0xFFFD;
  return 1;
}

// cp must be a valid code point, as nothing here checks it. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8RightStr(std::string_view s, std::size_t count) {
  const std::size_t len = Utf8Length(s);
  // Besides the shortcut, this keeps len - count from wrapping below zero.
  if (count >= len) return std::string(s);
  return std::string(s.substr(Utf8Offset(s, len - count)));
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  // No byte can fail: 0x80 to 0x9F go through the table, and from 0xA0 the byte value is the code
  // point itself.
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c < 0xA0) AppendUtf8(out, kCp1252High[c - 0x80]);
    else AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t len = Utf8SeqLen(s, i, &cp);
    if (len == 0) {  // a stray byte has no character to convert
      out += '?';
      ++i;
      continue;
    }
    i += len;
    // U+0080 to U+009F are left to the table, where just the five undefined bytes map to
    // themselves; other controls there become '?'. U+20AC is found at k = 0 and gives 0x80.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    out += mapped;
  }
  return out;
}

// The choice is made for the whole text: one invalid byte makes every byte be read as
// Windows-1252, valid sequences included. The result is valid UTF-8, so a second call changes
// nothing.
std::string EnsureUtf8(std::string_view s) {
  return IsValidUtf8(s) ? std::string(s) : Cp1252ToUtf8(s);
}

std::string Utf8WithCrLf(std::string_view s) { return IsValidUtf8(s) ? ToCrLf(s) : ToCrLf(Cp1252ToUtf8(s)); }

bool TryStrToInt(std::string_view s, std::int64_t& value) {
  if (s.empty()) return false;
  std::string_view digits = s;
  if (s[0] == '+' || s[0] == '-') digits = s.substr(1);
  // Rejects a lone sign, blanks and a second sign, as in "+-5".
  if (!IsDigits(digits)) return false;
  // from_chars takes '-' but not '+'.
  const std::string_view text = s[0] == '+' ? digits : s;
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A value outside 64 bits fails here, leaving the caller's value untouched. The minus goes to
  // from_chars with the digits, so -9223372036854775808 is still accepted.
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

std::int64_t StrToInt(std::string_view s) {
  std::int64_t v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

std::int64_t StrToIntDef(std::string_view s, std::int64_t def) {
  std::int64_t v = 0;
  return TryStrToInt(s, v) ? v : def;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, TReplaceFlags flags) {
  // An empty needle would match at pos without moving it, and replacing all would never end.
  if (from.empty()) return std::string(s);
  const bool all = (static_cast<int>(flags) & static_cast<int>(TReplaceFlags::rfReplaceAll)) != 0;
  const bool ignoreCase = (static_cast<int>(flags) & static_cast<int>(TReplaceFlags::rfIgnoreCase)) != 0;
  // Only a search without regard to case needs a folded copy of the text.
  const std::string folded = ignoreCase ? LowerCase(s) : std::string();
  const std::string foldedFrom = ignoreCase ? LowerCase(from) : std::string();
  const std::string_view hay = ignoreCase ? std::string_view(folded) : s;
  const std::string_view needle = ignoreCase ? std::string_view(foldedFrom) : from;
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = hay.find(needle, pos);
    if (at == std::string_view::npos) break;
    out.append(s.substr(pos, at - pos));
    out.append(to);
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // "a" to "aa" ends, and "aaa" with "aa" to "b" gives "ba".
    pos = at + needle.size();
    if (!all) break;
  }
  out.append(s.substr(pos));
  return out;
}

std::vector<std::string> Split(std::string_view s, char delimiter) {
  std::vector<std::string> parts;
  // An empty text has no parts, though "," has two empty ones and "a," gives "a" and "".
  if (s.empty()) return parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = s.find(delimiter, pos);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(pos));
      break;
    }
    parts.emplace_back(s.substr(pos, at - pos));
    pos = at + 1;
  }
  return parts;
}

namespace {
template <class Items>
std::string JoinItems(std::string_view separator, const Items& items) {
  std::string out;
  bool first = true;
  for (std::string_view item : items) {
    // A flag, not a test for empty out, since an empty first item still needs its separator: ""
    // and "a" joined by "," give ",a".
    if (!first) out += separator;
    out += item;
    first = false;
  }
  return out;
}
}  // namespace

std::string Join(std::string_view separator, const std::vector<std::string>& items) {
  return JoinItems(separator, items);
}

std::string Join(std::string_view separator, std::initializer_list<std::string_view> items) {
  return JoinItems(separator, items);
}

std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string Excerpt(std::string_view s, std::size_t aMaxChars) {
  std::size_t corte = 0;
  std::size_t caracteres = 0;
  char32_t cp;
  while (corte < s.size() && caracteres < aMaxChars) {
    corte += Utf8CharAt(s, corte, cp);
    ++caracteres;
  }
  // A text that fits is returned whole. Otherwise the cut falls between characters and the note
  // comes on top of aMaxChars: "áéíóú" with 2 gives "áé... [5 caracteres]".
  if (corte >= s.size()) return std::string(s);
  return std::string(s.substr(0, corte)) + "... [" + IntToStr(static_cast<std::int64_t>(Utf8Length(s))) +
         " caracteres]";
}

std::string ReplaceLineBreaks(std::string_view s, std::string_view with) {
  std::string out;
  out.reserve(with.size() > 1 ? s.size() + s.size() / 16 : s.size());
  // Runs between line breaks are copied whole (most texts have few breaks, many none); the next CR and the
  // next LF are each searched for once.
  std::size_t pos = 0;
  std::size_t cr = s.find('\r');
  std::size_t lf = s.find('\n');
  while (cr != std::string_view::npos || lf != std::string_view::npos) {
    // npos is the largest size_t, so min picks the break that exists when the other kind has run
    // out.
    const std::size_t at = std::min(cr, lf);
    out.append(s.substr(pos, at - pos));
    out += with;
    pos = at + 1;
    if (at == cr && pos < s.size() && s[pos] == '\n') ++pos;
    // A position is searched for again only once pos has passed it, including an LF taken together
    // with its CR. For "a" CR LF "b" LF "c", pos becomes 3 and lf moves from 2 to 4.
    if (cr != std::string_view::npos && cr < pos) cr = s.find('\r', pos);
    if (lf != std::string_view::npos && lf < pos) lf = s.find('\n', pos);
  }
  out.append(s.substr(pos));
  return out;
}

// Existing CR LF pairs come out as they were, so repeated calls are harmless.
std::string ToCrLf(std::string_view s) { return ReplaceLineBreaks(s, "\r\n"); }

}  // namespace krv::rtl

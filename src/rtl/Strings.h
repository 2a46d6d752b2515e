// Text helpers: UTF-8 character counts, ASCII case folds, integer conversion, Windows-1252.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace krv::rtl {

// ASCII case folds (the only folds the system uses).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);  // ignores case
bool EndsText(std::string_view suffix, std::string_view s);    // ignores case

// A map keyed by text without regard to (ASCII) case, looked up by any string view without a copy.
struct TNoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct TNoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};
template <class T>
using TNoCaseMap = std::unordered_map<std::string, T, TNoCaseHash, TNoCaseEqual>;

std::string Trim(std::string_view s);       // removes ASCII blanks and control characters
std::string_view TrimView(std::string_view s);  // Trim without a copy
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Character (code point) counts and positions in UTF-8 text; positions are 1-based like the class library's.
bool IsValidUtf8(std::string_view s);
std::size_t Utf8Length(std::string_view s);  // as read: text not UTF-8 is Windows-1252, a byte a character
std::string Utf8Copy(std::string_view s, std::size_t start, std::size_t count);  // Copy(s, start, count)
std::size_t Utf8Pos(std::string_view sub, std::string_view s);                   // 0 when absent
std::string Utf8LeftStr(std::string_view s, std::size_t count);
std::string Utf8RightStr(std::string_view s, std::size_t count);

// One character of UTF-8 text at byte offset i (i < s.size()): its code point, and its length in bytes as
// the return value. A byte that starts no valid sequence counts as one character, U+FFFD.
std::size_t Utf8CharAt(std::string_view s, std::size_t i, char32_t& cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 <-> UTF-8. Characters with no Windows-1252 form become '?'.
std::string Cp1252ToUtf8(std::string_view s);
std::string Utf8ToCp1252(std::string_view s);
// Valid UTF-8 is returned as it is; anything else is read as Windows-1252.
std::string EnsureUtf8(std::string_view s);
// ToCrLf of EnsureUtf8, without a copy of a text already UTF-8 (the usual case) before its line ends.
std::string Utf8WithCrLf(std::string_view s);

// Integers: optional sign and decimal digits only, no blanks, in range.
bool TryStrToInt(std::string_view s, std::int64_t& value);
std::int64_t StrToInt(std::string_view s);  // EConvertError "'%s' is not a valid integer value"
std::int64_t StrToIntDef(std::string_view s, std::int64_t def);
std::string IntToStr(std::int64_t value);
bool IsDigits(std::string_view s);  // non-empty and only '0'..'9'

enum class TReplaceFlags { rfReplaceAll = 1, rfIgnoreCase = 2, rfReplaceAllIgnoreCase = 3 };
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          TReplaceFlags flags = TReplaceFlags::rfReplaceAll);

// Every item between delimiters, empty ones included; an empty text gives no items.
std::vector<std::string> Split(std::string_view s, char delimiter);
// The items joined by the separator (the inverse of Split).
std::string Join(std::string_view separator, const std::vector<std::string>& items);
std::string Join(std::string_view separator, std::initializer_list<std::string_view> items);

// Every line break (CR, LF, CR LF) replaced by aWith.
std::string ReplaceLineBreaks(std::string_view s, std::string_view with);
// Line ends: every line break becomes CR LF.
std::string ToCrLf(std::string_view s);
// One line: every CR and LF becomes a blank (a value that must not start a line, key or header of its own).
std::string OneLine(std::string_view s);
// At most aMaxChars characters of an outside text quoted in a message: a longer one is cut at a character
// and its length in characters is said, so that no input can make a message or a log line of its size.
std::string Excerpt(std::string_view s, std::size_t aMaxChars = 200);

}  // namespace krv::rtl

/*
 * Keeps an ordered list of strings and turns it into line text, name=value entries or delimited
 * text and back. SetText copies the views that LinesOf cuts, and the file methods pass whole texts
 * through SetText and Text. The name=value methods keep no index: they look for the first '=' of
 * an item on each call, so a line changed through operator[] counts at once. The comma forms run
 * the delimited ones with fixed settings.
 */
#include "rtl/StringList.h"

#include "rtl/Exception.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv::rtl {

namespace {

// NUL is no blank here; DelimitedText tests for it separately. Bytes from 0x80 up fail whether
// char is signed or not, which keeps UTF-8 letters whole.
bool IsBlank(char c) { return c >= 1 && c <= ' '; }

std::string Quoted(const std::string& s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

}  // namespace

std::string TStringList::Text() const {
  std::string out;
  for (const auto& s : FItems) {
    out += s;
    out += "\r\n";
  }
  return out;
}

// The views live only as long as the storage behind text. "a" CR LF LF "b" gives "a", "" and "b":
// the pair is one break, the second LF ends an empty line.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void TStringList::SetText(std::string_view text) {
  FItems.clear();
  for (std::string_view line : LinesOf(text)) FItems.emplace_back(line);
}

const std::string& TStringList::operator[](int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)];
}

std::string& TStringList::operator[](int index) {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)];
}

int TStringList::Add(std::string s) {
  FItems.push_back(std::move(s));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string s) {
  if (index < 0 || index > Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  FItems.insert(FItems.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
}

void TStringList::Clear() { FItems.clear(); }

int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<std::size_t>(i)], s)) return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& item = FItems[static_cast<std::size_t>(i)];
    const std::size_t eq = item.find('=');
    // An item without '=' has no name and is passed over, even when its whole text equals name.
    if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& item = (*this)[index];
  const std::size_t eq = item.find('=');
  return eq == std::string::npos ? std::string() : item.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& item = (*this)[index];
  const std::size_t eq = item.find('=');
  return eq == std::string::npos ? std::string() : item.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

// Touches only the first line with that name. A replaced line keeps its place but takes the
// spelling of name given here.
void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0) FItems[static_cast<std::size_t>(i)] = std::move(line);
  else Add(std::move(line));
}

std::string TStringList::DelimitedText() const {
  // A lone empty item would otherwise come out as "", which SetDelimitedText reads as an empty
  // list; the pair of quotes reads back as one empty item.
  if (Count() == 1 && FItems[0].empty()) return std::string(2, QuoteChar);
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = FItems[static_cast<std::size_t>(i)];
    bool quote = false;
    for (char c : s)
      if (c == '\0' || c == QuoteChar || c == Delimiter || (!StrictDelimiter && IsBlank(c))) {
        quote = true;
        break;
      }
    if (i > 0) out += Delimiter;
    out += quote ? Quoted(s, QuoteChar) : s;
  }
  return out;
}

// With the default settings, a b,"c,d", gives four items: a, b, c,d and an empty one. An unquoted
// item can be empty only where a delimiter stands, and that delimiter is then consumed, so each
// pass moves on.
void TStringList::SetDelimitedText(std::string_view text) {
  FItems.clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&]() {
    if (!StrictDelimiter)
      while (i < n && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == QuoteChar) {
      // Quoted item: a doubled quote is one quote; the item ends at the single closing quote.
      ++i;
      while (i < n) {
        if (text[i] == QuoteChar) {
          if (i + 1 < n && text[i + 1] == QuoteChar) {
            item += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // A quote that is not the first character of an item is plain text: a"b stays as it is.
      const std::size_t start = i;
      while (i < n && text[i] != Delimiter && (StrictDelimiter || !IsBlank(text[i]))) ++i;
      item.assign(text.substr(start, i - start));
    }
    FItems.push_back(std::move(item));
    skipBlanks();
    if (i < n && text[i] == Delimiter) {
      if (i + 1 == n) FItems.emplace_back();  // a trailing delimiter ends with an empty item
      ++i;
      skipBlanks();
    }
  }
}

std::string TStringList::CommaText() const {
  TStringList copy(*this);
  copy.Delimiter = ',';
  copy.QuoteChar = '"';
  copy.StrictDelimiter = false;
  return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
  // SetDelimitedText reads its separators from the object's fields, so these are lent the comma
  // settings and put back afterwards.
  const char delimiter = Delimiter, quote = QuoteChar;
  const bool strict = StrictDelimiter;
  Delimiter = ',';
  QuoteChar = '"';
  StrictDelimiter = false;
  SetDelimitedText(text);
  Delimiter = delimiter;
  QuoteChar = quote;
  StrictDelimiter = strict;
}

// SetText is virtual, so a derived class's override receives file text too. The file is read
// first: if that throws, the list is unchanged.
void TStringList::LoadFromFile(const std::string& fileName) { SetText(ReadTextFile(fileName)); }

void TStringList::SaveToFile(const std::string& fileName) const { WriteTextFile(fileName, Text()); }

}  // namespace krv::rtl

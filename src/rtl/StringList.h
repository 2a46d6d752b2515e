// The class library's string list: lines, name=value pairs, delimited text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace krv::rtl {

// The lines of a text, as TStringList::SetText splits it, as views into the text.
std::vector<std::string_view> LinesOf(std::string_view text);

class TStringList {
public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  // Every line followed by CR LF, the last one included; empty list -> "".
  std::string Text() const;
  // Splits at CR LF, CR or LF; a final line break adds no empty line.
  virtual void SetText(std::string_view text);

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int index) const;  // EListError-like rtl::Exception out of range
  std::string& operator[](int index);
  const std::vector<std::string>& Items() const { return FItems; }

  int Add(std::string s);
  void Insert(int index, std::string s);
  void Delete(int index);
  void Clear();
  int IndexOf(std::string_view s) const;  // ignores case; -1 when absent

  // name=value semantics: the name is the text before the first '=', compared without regard to case.
  int IndexOfName(std::string_view name) const;
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;  // "" when absent
  void SetValue(std::string_view name, std::string_view value);  // an empty value removes the line

  // Delimited text: items separated by Delimiter; with StrictDelimiter off, blanks also separate and
  // items holding blanks, the delimiter or quotes are quoted with QuoteChar.
  char Delimiter = ',';
  char QuoteChar = '"';
  bool StrictDelimiter = false;
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // Text files as the runtime layer reads and writes them (BOM honoured, Windows-1252 fallback,
  // UTF-8 without BOM and CR LF on write).
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

private:
  std::vector<std::string> FItems;
};

}  // namespace krv::rtl

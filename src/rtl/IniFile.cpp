/*
 * Parses INI text into an ordered list of sections with their lines, answers reads from that list
 * and turns it back into text. Reads and key writes take FLock, call Refresh and then work on
 * FSections; a write that altered something ends in Changed. In TMemIniFile those two hooks do
 * nothing, while TIniFile reloads its file in Refresh when the file's stamp has moved and writes
 * it out in Changed. The typed readers and writers are thin conversions over ReadString and
 * WriteString.
 */
#include "rtl/IniFile.h"


#include <charconv>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv::rtl {

namespace {

// What a reader of the file gets back of a written text: its first line.
std::string_view FirstLine(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

}  // namespace

// The result points into FSections, so adding a section can leave it dangling: Parse and
// WriteString take a fresh pointer from back() after their push_back.
TCustomIniFile::Section* TCustomIniFile::FindSection(std::string_view name) {
  for (auto& s : FSections)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const TCustomIniFile::Section* TCustomIniFile::FindSection(std::string_view name) const {
  for (const auto& s : FSections)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

// Raw lines are passed over, so a commented-out ";a=1" is not found. Where a section has the same
// key twice, the first one answers.
const TCustomIniFile::Entry* TCustomIniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const auto& e : s->entries)
    if (!e.raw && SameText(e.key, key)) return &e;
  return nullptr;
}

// Const because Refresh, itself const, reloads through it; the lists it fills are mutable. The
// caller holds FLock. Blank lines are dropped here, and BuildText puts one between sections.
void TCustomIniFile::Parse(std::string_view text) const {
  FLeading.clear();
  FSections.clear();
  TStringList lines;
  lines.SetText(text);
  Section* current = nullptr;
  for (const auto& line : lines.Items()) {
    const std::string t = Trim(line);
    if (t.empty()) continue;
    if (t.front() == '[' && t.back() == ']' && t.size() >= 2) {
      const std::string name = Trim(std::string_view(t).substr(1, t.size() - 2));
      // A repeated section continues the first one of that name.
      current = const_cast<TCustomIniFile*>(this)->FindSection(name);
      if (!current) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    // Searched in the untrimmed line, so the value keeps its blanks: "Name = x" gives the key
    // "Name" and the value " x". A second '=' belongs to the value.
    const std::size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? std::string() : Trim(std::string_view(line).substr(0, eq));
    // A line without '=' or with nothing before it, such as "=x", ends up with an empty key and is
    // kept raw.
    const bool raw = t.front() == ';' || t.front() == '#' || key.empty();
    // Before the first section header even a key=value line goes to FLeading: it is written back,
    // but no lookup sees it.
    if (!current) {
      FLeading.push_back(line);
      continue;
    }
    if (raw) current->entries.push_back({{}, line, true});
    else current->entries.push_back({std::move(key), line.substr(eq + 1), false});
  }
}

void TCustomIniFile::LoadFile() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // A missing file empties the object, so entries of a file deleted on disk do not linger after a
  // reload.
  if (FFileName.empty() || !FileExists(FFileName)) {
    FLeading.clear();
    FSections.clear();
    return;
  }
  // A file that exists but cannot be read raises: taking defaults here would overwrite it on the next write.
  Parse(ReadTextFile(FFileName));
}

std::string TCustomIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  const Entry* e = FindEntry(section, key);
  return e ? e->value : std::string(def);
}

// "0x1F" and "$1F" both give 31. Hex digits are read as unsigned 64-bit, so "$FFFFFFFFFFFFFFFF"
// comes back as -1; a stray character, as in "0x1G", or a value too large for 64 bits gives def.
std::int64_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, std::int64_t def) const {
  const std::string s = Trim(ReadString(section, key, ""));
  std::string_view hex;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) hex = std::string_view(s).substr(2);
  else if (s.size() > 1 && s[0] == '$') hex = std::string_view(s).substr(1);
  if (!hex.empty()) {
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    return (ec == std::errc() && ptr == hex.data() + hex.size()) ? static_cast<std::int64_t>(v) : def;
  }
  return StrToIntDef(s, def);
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string s = Trim(ReadString(section, key, ""));
  if (s.empty()) return def;
  // from_chars knows only '.' as decimal point. With ',' as the separator "1234,5" gives 1234.5,
  // but "1.234,5" turns into "1.234.5", is not consumed to its end and gives def.
  for (auto& c : s)
    if (c == FormatSettings().DecimalSeparator) c = '.';
  double v = 0;
  // from_chars does not accept a leading '+', so it is stepped over.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
  return (ec == std::errc() && ptr == s.data() + s.size()) ? v : def;
}

void TCustomIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  const std::string name = Trim(FirstLine(section));
  const std::string k = Trim(FirstLine(key));
  const std::string v(FirstLine(value));
  Section* s = FindSection(name);
  if (!s) {
    FSections.push_back({name, {}});
    s = &FSections.back();
  }
  // Index just past the last real key. With the entries a, ";note", b, ";next" it ends at 3, so
  // the new key lands between b and ";next"; in a section without keys it stays 0.
  std::size_t insertAt = 0;
  for (std::size_t i = 0; i < s->entries.size(); ++i) {
    Entry& e = s->entries[i];
    if (e.raw) continue;
    if (SameText(e.key, k)) {
      // An equal value ends here without Changed, so TIniFile does not rewrite its file for
      // nothing.
      if (e.value == v) return;
      e.value = v;
      Changed();
      return;
    }
    insertAt = i + 1;
  }
  // New keys go after the section's last key, before comments that may introduce the next section.
  s->entries.insert(s->entries.begin() + static_cast<std::ptrdiff_t>(insertAt), Entry{k, v, false});
  Changed();
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// The text carries the process's decimal separator, which ReadFloat turns back into '.'; a value
// written under one separator needs the same one when read.
void TCustomIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, Format("%g", {value}));
}

bool TCustomIniFile::SectionExists(std::string_view section) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  return FindSection(section) != nullptr;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  return FindEntry(section, key) != nullptr;
}

void TCustomIniFile::ReadSections(TStringList& sections) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  sections.Clear();
  for (const auto& s : FSections) sections.Add(s.name);
}

void TCustomIniFile::ReadSection(std::string_view section, TStringList& keys) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  keys.Clear();
  if (const Section* s = FindSection(section))
    for (const auto& e : s->entries)
      if (!e.raw) keys.Add(e.key);
}

void TCustomIniFile::ReadSectionValues(std::string_view section, TStringList& values) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  values.Clear();
  if (const Section* s = FindSection(section))
    for (const auto& e : s->entries)
      if (!e.raw) values.Add(e.key + "=" + e.value);
}

void TCustomIniFile::EraseSection(std::string_view section) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  bool erased = false;
  for (auto it = FSections.begin(); it != FSections.end();) {
    if (SameText(it->name, section)) {
      it = FSections.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  if (erased) Changed();
}

void TCustomIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  Section* s = FindSection(section);
  if (!s) return;
  bool erased = false;
  // Parse keeps repeated keys, so the loop goes on after a match: with "a=1" and "a=2", removing
  // just the first would let the second one answer.
  for (auto it = s->entries.begin(); it != s->entries.end();) {
    if (!it->raw && SameText(it->key, key)) {
      it = s->entries.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  if (erased) Changed();
}

std::string TCustomIniFile::GetText() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Refresh();
  return BuildText();
}

// The caller holds FLock. Keys were stored trimmed and values were not, so a line read as "k = 1"
// is written as "k= 1".
std::string TCustomIniFile::BuildText() const {
  std::string out;
  for (const auto& line : FLeading) out += line + "\r\n";
  bool first = true;
  for (const auto& s : FSections) {
    if (!first) out += "\r\n";
    first = false;
    out += "[" + s.name + "]\r\n";
    for (const auto& e : s.entries) {
      if (e.raw) out += e.value;
      else out += e.key + "=" + e.value;
      out += "\r\n";
    }
  }
  return out;
}

// No Refresh here: the whole content is replaced, whatever the disk holds.
void TCustomIniFile::SetText(std::string_view text) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Parse(text);
  Changed();
}

void TCustomIniFile::UpdateFile() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FFileName.empty()) return;
  // Without Refresh: the text written is this object's, not a reload of what is on disk.
  WriteFileAtomic(FFileName, BuildText());
}

TMemIniFile::TMemIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) { LoadFile(); }

TIniFile::TIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
  // Stamped before loading: if the file changes in between, the older stamp differs at the next
  // Refresh and the file is read again. The other order would miss that change.
  FStamp = FileStamp(FileName());
  LoadFile();
}

void TIniFile::Refresh() const {
  const TFileStamp now = FileStamp(FileName());
  if (now == FStamp) return;
  FStamp = now;
  LoadFile();
}

void TIniFile::UpdateFile() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TCustomIniFile::UpdateFile();
  // Stamped again after writing, so the next Refresh does not take this object's own write for
  // someone else's and reload it.
  FStamp = FileStamp(FileName());
}

}  // namespace krv::rtl

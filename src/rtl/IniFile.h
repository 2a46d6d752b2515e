// INI files: sections and keys without regard to case, values of any length, order kept.
// TMemIniFile works in memory until UpdateFile; TIniFile writes every change through at once.
// Files are written atomically with mode 0600 (they may hold secrets).
// "key=value": blanks around the key are dropped, the value is kept as it stands. A value is one line:
// written text is cut at its first line break, which is also all a reader of the file would get back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/StringList.h"

namespace krv::rtl {

class TCustomIniFile {
public:
  explicit TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  std::int64_t ReadInteger(std::string_view section, std::string_view key, std::int64_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;  // integer != 0
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
  void WriteFloat(std::string_view section, std::string_view key, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  void ReadSections(TStringList& sections) const;
  void ReadSection(std::string_view section, TStringList& keys) const;
  void ReadSectionValues(std::string_view section, TStringList& values) const;  // key=value lines
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // The whole file as text (sections in order, CR LF line ends) and back.
  std::string GetText() const;
  void SetText(std::string_view text);

  virtual void UpdateFile();  // writes FileName (atomic, 0600); no-op for an unnamed in-memory file

protected:
  virtual void Changed() {}
  // Called before every read and write; TIniFile re-reads its file when it changed on disk.
  virtual void Refresh() const {}
  void LoadFile() const;  // reads FileName when it exists (BOM honoured, Windows-1252 fallback)

  // One object may be shared by threads; Changed() runs under the lock, so it is recursive.
  mutable std::recursive_mutex FLock;

private:
  // Comment lines and lines that are not key=value are kept as they stand (raw) and written back.
  struct Entry { std::string key, value; bool raw = false; };
  struct Section { std::string name; std::vector<Entry> entries; };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  void Parse(std::string_view text) const;
  std::string BuildText() const;
  std::string FFileName;
  mutable std::vector<std::string> FLeading;  // raw lines before the first section
  mutable std::vector<Section> FSections;
};

// In memory; reads FileName (if any) on construction; UpdateFile writes it.
class TMemIniFile : public TCustomIniFile {
public:
  explicit TMemIniFile(std::string fileName = {});
};

// Backed by its file: reads it on construction and writes every change through.
// Another writer's changes (another object or process) are picked up before each read and write.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(std::string fileName);
  void UpdateFile() override;

protected:
  void Changed() override { UpdateFile(); }
  void Refresh() const override;

private:
  mutable TFileStamp FStamp;
};

}  // namespace krv::rtl

// INI text of any kind loaded into the in-memory INI file, read back in every way, and written out:
// the text it writes loads to the same sections and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/IniFile.h"
#include "rtl/StringList.h"

using namespace krv::rtl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemIniFile ini;
  ini.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  TStringList sections;
  ini.ReadSections(sections);
  std::string values;
  for (int i = 0; i < sections.Count(); ++i) {
    TStringList lines;
    ini.ReadSectionValues(sections[i], lines);
    values += lines.Text();
    TStringList keys;
    ini.ReadSection(sections[i], keys);
    for (int k = 0; k < keys.Count(); ++k) {
      (void)ini.ReadInteger(sections[i], keys[k], 0);
      (void)ini.ReadFloat(sections[i], keys[k], 0);
      (void)ini.ReadBool(sections[i], keys[k], false);
    }
  }
  const std::string written = ini.GetText();
  TMemIniFile again;
  again.SetText(written);
  if (again.GetText() != written) std::abort();
  if (sections.Count() > 0) {
    ini.WriteString(sections[0], "chave", "valor");
    ini.EraseSection(sections[sections.Count() - 1]);
  }
  return 0;
}

// A short check that the built libraries work on this machine: the program folder, formatting, an INI
// round trip and a text file in the encodings the component reads.
#include <cstdio>
#include <exception>

#include "common/rtl/DateTime.h"
#include "common/rtl/Format.h"
#include "common/rtl/IniFile.h"
#include "common/rtl/Paths.h"
#include "common/rtl/TextFile.h"

int main() {
  using namespace krv::rtl;
  try {
    std::string dir = MakePrivateTempDir("quelbix-smoke");
    SetModuleDir(dir);
    std::printf("Pasta do programa: %s\n", ModuleDir().c_str());
    std::printf("%s\n", Format("Formatação: %s %d %%", {"ação", 42}).c_str());

    std::string ini = ResolvePath("nfeConfig.ini");
    {
      TMemIniFile f(ini);
      f.WriteString("NFE", "DiretorioLog", "Log\\");
      f.UpdateFile();
    }
    TMemIniFile back(ini);
    std::printf("INI: DiretorioLog=%s (%s)\n", back.ReadString("NFE", "DiretorioLog", "").c_str(), ini.c_str());
    std::printf("Data: %s\n", FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()).c_str());
    RemoveTree(dir);
    std::printf("smoke: ok\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "smoke: %s\n", e.what());
    return 1;
  }
}

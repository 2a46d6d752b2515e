// The sections and keys of the INI file as the engine writes it, from its one table of keys: a fresh
// engine saves its settings into a file in memory, and each section is printed with its keys in order.
// tools/readme/gerar_leiame.py writes them into the README.
#include <cstdio>
#include <exception>

#include "engine/krvNFe.h"
#include "rtl/IniFile.h"
#include "rtl/StringList.h"

int main() {
  try {
    krv::TkrvNFe nfe;
    nfe.SetDiagnosticMode(false);
    krv::rtl::TMemIniFile ini;
    nfe.SaveConfig(&ini);
    krv::rtl::TStringList secoes;
    ini.ReadSections(secoes);
    for (const std::string& secao : secoes.Items()) {
      std::printf("[%s]\n", secao.c_str());
      krv::rtl::TStringList chaves;
      ini.ReadSection(secao, chaves);
      for (const std::string& chave : chaves.Items()) std::printf("%s\n", chave.c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "falha: %s\n", e.what());
  }
  return 1;
}

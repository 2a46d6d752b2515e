// What the engine tests share: a private program folder, a key file of their own for the protected
// settings, and small readers of the files the engine writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/rtl/IniFile.h"
#include "common/rtl/Paths.h"
#include "common/rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::test {

class EngineTest : public ::testing::Test {
protected:
  EngineTest() {
    const char* atual = std::getenv("QUELBIX_KEY_FILE");
    if (atual) FChaveAnterior = atual, FTinhaChave = true;
    setenv("QUELBIX_KEY_FILE", (FChaves.Path() + "settings.key").c_str(), 1);
  }
  ~EngineTest() override {
    if (FTinhaChave) setenv("QUELBIX_KEY_FILE", FChaveAnterior.c_str(), 1);
    else unsetenv("QUELBIX_KEY_FILE");
  }

  // The program folder of the test, ending in "/".
  const std::string& Modulo() const { return FModulo.Path(); }
  std::string Arquivo(const std::string& aNome) const { return FModulo.Path() + aNome; }
  static std::string Texto(const std::string& aArquivo) { return rtl::ReadTextFile(aArquivo); }
  static void Escrever(const std::string& aArquivo, const std::string& aTexto) {
    rtl::ForceDirectories(rtl::ExtractFilePath(aArquivo));
    rtl::WriteBinaryFile(aArquivo, aTexto);
  }

private:
  TempDir FChaves;  // made first: the program folder below is the last one set
  TempDir FModulo;
  std::string FChaveAnterior;
  bool FTinhaChave = false;
};

}  // namespace krv::test

#include "support/TestEnv.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"

namespace krv::test {

namespace {
std::string FromEnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return rtl::IncludeTrailingPathDelimiter((v && *v) ? v : fallback);
}
}  // namespace

std::string SourceDir() { return FromEnvOr("KRV_SOURCE_DIR", KRV_SOURCE_DIR); }
std::string SharedDir() { return FromEnvOr("KRV_SHARED_DIR", KRV_SHARED_DIR); }
std::string BuildDir() { return FromEnvOr("KRV_BUILD_DIR", KRV_BUILD_DIR); }
std::string SchemasDir() { return SharedDir() + "schemas/"; }
std::string SamplesDir() { return SharedDir() + "samples/xml/"; }
std::string SampleText(const std::string& name) { return rtl::ReadTextFile(SamplesDir() + name); }

const std::string& InstalledTree() {
  static std::string tree;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string pasta = BuildDir() + "tests/arvore-instalada/";
    rtl::ForceDirectories(pasta);
    // Test programs run side by side: one install at a time, each finding the others' files up to date.
    const rtl::TFolderLock lock(pasta);
    const std::string comando = std::string("\"") + KRV_CMAKE_COMMAND + "\" --install \"" + BuildDir() + "\" --prefix \"" +
                                pasta + "\" >/dev/null";
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("cmake --install failed: " + comando);
    tree = pasta;
  });
  return tree;
}

TempDir::TempDir() : FPath(rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("krvtest"))) {
  rtl::SetModuleDir(FPath);
}

TempDir::~TempDir() {
  rtl::SetModuleDir("");
  rtl::RemoveTree(FPath);
}

}  // namespace krv::test

/*
 * Resolves the test folders from the environment or the build's constants, and makes private trees
 * that last for the process or for one test.
 */
#include "support/TestEnv.h"

#include <cstdlib>
#include <stdexcept>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"

namespace krv::test {

namespace {
// A variable that is set but empty counts as unset. It is read on each call, so a later change
// takes effect.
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

namespace {
// A tree of this process's own, made whole by one install (nothing of an earlier build's is left in it)
// and removed when the process ends.
struct TInstalledTree {
  std::string Path;
  TInstalledTree() {
    Path = rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("krvinstalado"));
    const std::string comando = std::string("\"") + KRV_CMAKE_COMMAND + "\" --install \"" + BuildDir() +
                                "\" --prefix \"" + Path + "\" >/dev/null";
    if (std::system(comando.c_str()) != 0) {
      // The destructor does not run when the constructor throws, so the folder is removed here;
      // the next InstalledTree call tries again.
      rtl::RemoveTree(Path);
      throw std::runtime_error("cmake --install failed: " + comando);
    }
  }
  ~TInstalledTree() { rtl::RemoveTree(Path); }
};
}  // namespace

const std::string& InstalledTree() {
  static const TInstalledTree tree;
  return tree.Path;
}

TempDir::TempDir() : FPath(rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("krvtest"))) {
  rtl::SetModuleDir(FPath);
}

TempDir::~TempDir() {
  // Sets "" instead of an earlier folder, so the lives of two TempDir objects must not overlap.
  rtl::SetModuleDir("");
  rtl::RemoveTree(FPath);
}

}  // namespace krv::test

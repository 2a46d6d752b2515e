#include "support/TestEnv.h"

#include <cstdlib>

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

TempDir::TempDir() : FPath(rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("krvtest"))) {
  rtl::SetModuleDir(FPath);
}

TempDir::~TempDir() {
  rtl::SetModuleDir("");
  rtl::RemoveTree(FPath);
}

}  // namespace krv::test

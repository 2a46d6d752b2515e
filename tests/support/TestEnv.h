// Where the tests find the project's own files and the shared data (official schemas, real samples),
// and the small helpers every test program uses.
#pragma once

#include <functional>
#include <string>

namespace krv::test {

std::string SourceDir();  // the repository, ending in "/"
std::string SharedDir();  // the shared data folder, ending in "/"
std::string BuildDir();   // the build folder, ending in "/"
std::string SchemasDir(); // SharedDir() + "schemas/"
std::string SamplesDir(); // SharedDir() + "samples/xml/"
std::string SampleText(const std::string& name);  // a sample file's text (BOM honoured, Windows-1252 fallback)
// The installation tree as `cmake --install` lays it out from this build (a private folder, installed once per
// test program), ending in "/": tests that need a shipped file read it where a host finds it.
const std::string& InstalledTree();

// The message of the exception of class E that call raises; "<nothing raised>" when it raises none (any
// other exception goes on to the test).
template <class E>
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "<nothing raised>";
}

// A fresh private folder for one test, removed by the destructor; it is also set as the program folder.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }  // ends in "/"
  std::string operator/(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

}  // namespace krv::test

// Where the tests find the project's own files and the shared data (official schemas, real samples).
#pragma once

#include <string>

namespace krv::test {

std::string SourceDir();  // the repository, ending in "/"
std::string SharedDir();  // the shared data folder, ending in "/"
std::string BuildDir();   // the build folder, ending in "/"
std::string SchemasDir(); // SharedDir() + "schemas/"
std::string SamplesDir(); // SharedDir() + "samples/xml/"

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

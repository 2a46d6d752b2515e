/*
 * Lays out a schema folder as an installation has it, using symbolic links to the package files
 * instead of copies. The folder list decides which manual version goes with the package; the main
 * package, that version's Mapping.txt and its subfolder packages are then put in place.
 */
#include "support/SchemaFolder.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv::test {

namespace {

// The installation's folders below the schema root and the package of each ("vm50", "vm50/Eventos").
std::vector<std::pair<std::string, std::string>> PastasInstaladas() {
  std::vector<std::pair<std::string, std::string>> pastas;
  // Each entry has the form folder=package, and entries are separated by commas.
  for (const std::string& par : rtl::Split(KRV_PASTAS_ESQUEMAS, ',')) {
    const std::size_t igual = par.find('=');
    pastas.emplace_back(par.substr(0, igual), par.substr(igual + 1));
  }
  return pastas;
}

// Both paths must end with a slash, since names are appended directly. A name already present is
// kept, so a repeated run links only what is lacking.
void LinkPackage(const std::string& target, const std::string& source) {
  rtl::ForceDirectories(target);
  for (const std::string& name : rtl::ListFiles(source, "*"))
    if (!rtl::FileExists(target + name) && symlink((source + name).c_str(), (target + name).c_str()) != 0)
      throw std::runtime_error("cannot link " + source + name);
}

}  // namespace

void LaySchemaFolder(const std::string& folder, const std::string& package, const std::string& manual,
                     const std::string& sourceDir, const std::string& packagesDir) {
  const auto pastas = PastasInstaladas();
  std::string versao = manual;
  // A manual given by the caller wins; otherwise the first top-level folder holding the package is
  // taken.
  for (const auto& [pasta, pacote] : pastas)
    if (versao.empty() && pacote == package && pasta.find('/') == std::string::npos) versao = pasta;
  if (versao.empty()) throw std::invalid_argument("no manual version installs the schema package " + package);
  const std::string target = rtl::IncludeTrailingPathDelimiter(folder);
  const std::string packages = rtl::IncludeTrailingPathDelimiter(packagesDir);
  LinkPackage(target, packages + package + "/");
  rtl::CopyFile(rtl::IncludeTrailingPathDelimiter(sourceDir) + "resources/Esquemas/" + versao + "/Mapping.txt",
                target + "Mapping.txt", false);
  // The slash in the prefix keeps "vm5" from matching "vm50/Eventos". For "vm50", substr(5) leaves
  // "Eventos".
  for (const auto& [pasta, pacote] : pastas)
    if (pasta.starts_with(versao + "/")) LinkPackage(target + pasta.substr(versao.size() + 1) + "/", packages + pacote + "/");
}

}  // namespace krv::test

// The schema folder of a manual version as the installation lays it out (cmake/krvEsquemas.cmake): the
// repository's Mapping.txt of that version, every file of its official schema package, and the folders the
// installation adds below it with another package (manual 5.0's "Eventos", with the current one). The
// package's files are linked in place, never copied. Runtime layer only: the fuzz targets use it too.
#pragma once

#include <string>

namespace krv::test {

// Lays out `folder` (created when missing) with the official package `package` of the packages folder
// `packagesDir` and the Mapping.txt of the manual version the installation lays that package in, taken from
// the repository `sourceDir`. `manual` names the version instead, for a package the installation does not
// lay (a later one of the same layout, as PL_010_V1.30 of "vm60"). std::invalid_argument for a package no
// version takes.
void LaySchemaFolder(const std::string& folder, const std::string& package, const std::string& manual,
                     const std::string& sourceDir, const std::string& packagesDir);

}  // namespace krv::test

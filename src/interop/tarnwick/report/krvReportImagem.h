// The issuer's logo: a PNG or JPEG file read within size caps before anything decodes it.
#pragma once

#include <string>

#include "interop/tarnwick/report/krvReportCanvas.h"

namespace krv::report {

constexpr std::size_t kLogoBytesMax = 2 * 1024 * 1024;
constexpr int kLogoLadoMax = 4096;

// The decoded image; null when the path is empty. A file that is not a regular one, too large or
// neither PNG nor JPEG raises.
TSuperficie CarregarLogo(const std::string& aArquivo);

}  // namespace krv::report

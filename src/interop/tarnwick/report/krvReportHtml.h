// The HTML export: a plain document of headings and tables, every value escaped, with no script, style
// sheet or image that would load from elsewhere.
#pragma once

#include <string>

#include "interop/tarnwick/report/krvReportData.h"

namespace krv::report {

std::string EscaparHtml(std::string_view aTexto);
std::string GerarHtml(const TReportData& aDados);

}  // namespace krv::report

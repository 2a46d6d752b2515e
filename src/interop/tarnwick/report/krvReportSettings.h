// The print settings of one report job: the template, the data it renders and where the result goes.
#pragma once

#include <string>

namespace krv {

struct TkrvPrintSettings {
  std::string Template;
  std::string Printer;  // a CUPS destination; empty: the default one
  std::string SaveAs;
  std::string Xml;
  std::string Params;
  int Copies = 1;
  std::string DataJson;
  int ExportFormat = 1;  // 1 PDF, 2 HTML
  std::string Logo;
  int Duplex = 0;  // 0 one side, 1 long edge, 2 short edge
};

}  // namespace krv

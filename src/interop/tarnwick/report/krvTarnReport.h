// The report engine: renders the print data of a job with its template's built-in layout and prints,
// exports, previews or edits it. Failures raise ETarnwickException with a message for the user.
#pragma once

#include "interop/tarnwick/report/krvReportSettings.h"

namespace krv {

class TkrvTarnReport {
public:
  // Renders to PDF and sends it to the CUPS destination with the copies and sides of the settings.
  static void Print(const TkrvPrintSettings& aSettings);
  // Renders what printing would print and hands it to the desktop's viewer, where there is one.
  static void Preview(const TkrvPrintSettings& aSettings);
  // There is no designer: checks the template and says so.
  static void Edit(const TkrvPrintSettings& aSettings);
  // Writes SaveAs as PDF (ExportFormat 1) or HTML (2), replacing it whole.
  static void Export(const TkrvPrintSettings& aSettings);
};

}  // namespace krv

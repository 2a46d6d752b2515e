// The report engine as the DANFE component sees it: the print settings of one job and the four report
// calls, which render Template with DataJson. The engine is made through a factory that the report layer
// installs; until then every call fails saying so.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace krv {

struct TkrvPrintSettings {
  std::string Template;
  std::string Printer;  // empty: the default printer
  std::string SaveAs;
  std::string Xml;
  std::string Params;
  int Copies = 1;
  std::string DataJson;
  int ExportFormat = 1;  // 1 PDF, 2 HTML
  std::string Logo;
  int Duplex = 0;  // 0 one side, 1 long edge, 2 short edge
};

class TkrvReportEngine {
public:
  virtual ~TkrvReportEngine() = default;
  TkrvPrintSettings& PrintSettings() { return FPrintSettings; }
  virtual void PrintReport() = 0;
  virtual void PreviewReport() = 0;
  virtual void EditReport() = 0;
  virtual void ExportReport() = 0;

private:
  TkrvPrintSettings FPrintSettings;
};

using TkrvReportEngineFactory = std::function<std::unique_ptr<TkrvReportEngine>()>;

// A new engine from the installed factory.
std::unique_ptr<TkrvReportEngine> CriarReportEngine();
// Installs a factory and returns the one it replaces; an empty one restores the default.
TkrvReportEngineFactory SetReportEngineFactory(TkrvReportEngineFactory aFactory);

}  // namespace krv

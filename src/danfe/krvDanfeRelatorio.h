// The report engine as the DANFE component sees it: the print settings of one job and the four report
// calls, which render Template with DataJson. The engine is made through a factory; until the PDF engine
// is installed every call fails saying so.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "interop/tarnwick/report/krvReportSettings.h"

namespace krv {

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
// The engine that renders PDF and HTML with the built-in layouts and prints through CUPS; its failures
// raise EkrvNFeReportException.
TkrvReportEngineFactory MotorRelatoriosPdf();

}  // namespace krv

// The report engine on any print data: the JSON reader, then the DANFE and event layouts exporting it as
// PDF and HTML. A refused text raises ETarnwickException; anything else is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/report/krvReportData.h"
#include "interop/tarnwick/report/krvTarnReport.h"

using namespace krv;

namespace {
const std::string& Saida() {
  static const std::string saida =
      (std::filesystem::temp_directory_path() / ("krv-fuzz-relatorio-" + std::to_string(getpid()))).string();
  return saida;
}
}  // namespace

// The fonts are found and loaded once per process, before the inputs: what the font library keeps for
// itself then is not an input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TkrvPrintSettings job;
  job.DataJson = "[{\"Items\":[[{\"Name\":\"EmitNome\",\"Size\":255,\"Type\":\"string\",\"Value\":\"A\"}]],"
                 "\"Name\":\"Dados\"}]";
  job.SaveAs = Saida();
  TkrvTarnReport::Export(job);
  unlink(Saida().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const report::TReportData dados = report::LerDados(text);
    for (const report::TRecord& r : dados.Dados()) (void)r.Detail("DadosItens").size();
  } catch (const ETarnwickException&) {
    return 0;
  }
  // Every layout draws the data it was given, whatever its values.
  for (int formato : {1, 2}) {
    TkrvPrintSettings job;
    job.DataJson = text;
    job.ExportFormat = formato;
    job.SaveAs = Saida();
    try {
      TkrvTarnReport::Export(job);
    } catch (const ETarnwickException&) {
    }
  }
  unlink(Saida().c_str());
  return 0;
}

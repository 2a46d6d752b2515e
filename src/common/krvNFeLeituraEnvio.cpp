// The signed NF-e of a send log read ahead on a worker thread.
#include "common/krvNFeLeituraEnvio.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"

namespace krv {

void TkrvLeituraEnvio::Iniciar(const std::string& aArquivo) {
  // The worker gets the file's own name: a host's mapping of its paths may only run on the host's threads.
  const std::string arquivo = rtl::NativePath(aArquivo);
  const rtl::TFileStamp selo = rtl::FileStamp(arquivo);
  if (!selo.regular) return;
  std::erase_if(FLeituras, [&](const TLeitura& l) { return l.Selo == selo; });
  if (FLeituras.size() >= kMaximo) FLeituras.erase(FLeituras.begin());
  try {
    FLeituras.push_back({selo, std::async(std::launch::async, [arquivo, selo]() -> std::optional<TNotas> {
                           try {
                             const std::string log = TkrvNFeXMLLogs::LerArquivoDeLog(arquivo);
                             // Read while it was being replaced: the later read takes the file as it is.
                             if (rtl::FileStamp(arquivo) != selo || rtl::Trim(log).empty()) return std::nullopt;
                             TNotas notas = TkrvNFeXMLLogs::NFeAssinadasDoTexto(log);
                             // Each digest is read here too, off the thread that checks the protocols.
                             for (TkrvNFeAssinada& nota : notas) nota.DigestValue = DigestValueAssinado(nota.Xml);
                             return notas;
                           } catch (...) {
                             return std::nullopt;
                           }
                         })});
  } catch (const std::exception&) {
    // No thread to be had: the log is read when its files are built.
  }
}

std::optional<TkrvLeituraEnvio::TNotas> TkrvLeituraEnvio::Tomar(const std::string& aArquivo) {
  if (aArquivo.empty()) return std::nullopt;
  // Found by the file itself, whatever name reaches it.
  const rtl::TFileStamp selo = rtl::FileStamp(aArquivo);
  if (!selo.regular) return std::nullopt;
  const auto it = std::find_if(FLeituras.begin(), FLeituras.end(), [&](const TLeitura& l) { return l.Selo == selo; });
  if (it == FLeituras.end()) return std::nullopt;
  std::future<std::optional<TNotas>> notas = std::move(it->Notas);
  FLeituras.erase(it);
  return notas.get();
}

}  // namespace krv

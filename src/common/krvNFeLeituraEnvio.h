// The signed NF-e of a batch send log, read ahead: on a worker thread while the batch is on its way to the
// authority, so that the distribution files of its receipt do not wait for the log to be read and parsed
// again. What was read ahead serves only the file it was read from, and only while that file is unchanged
// (the same file, of the same size and time, whatever name reaches it); otherwise the log is read as
// always. A read-ahead that fails is no failure: the log is read when its files are built, and its failure
// is reported then.
//
// An engine owns one and uses it from its own thread; the worker touches nothing but the file.
//
//   leitura.Iniciar(arquivoLogEnvio);                  // the log just written
//   ...                                                 // the batch is sent, its receipt queried
//   if (auto notas = leitura.Tomar(arquivoLogEnvio)) ...  // the NF-e, as NFeAssinadasLogEnvio gives them
#pragma once

#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/krvNFeXmlUtils.h"
#include "rtl/Paths.h"

namespace krv {

class TkrvLeituraEnvio {
public:
  using TNotas = std::vector<TkrvNFeAssinada>;

  TkrvLeituraEnvio() = default;
  ~TkrvLeituraEnvio() = default;  // each pending read is waited for
  TkrvLeituraEnvio(const TkrvLeituraEnvio&) = delete;
  TkrvLeituraEnvio& operator=(const TkrvLeituraEnvio&) = delete;

  // Starts reading the send log file aArquivo. Several batches may be in flight; beyond kMaximo the oldest
  // read-ahead is dropped. The worker touches no host mapping of paths: the name is mapped here.
  void Iniciar(const std::string& aArquivo);
  // The NF-e read ahead from the file aArquivo, when it is still the file read; once per read-ahead.
  std::optional<TNotas> Tomar(const std::string& aArquivo);

  static constexpr std::size_t kMaximo = 8;

private:
  struct TLeitura {
    rtl::TFileStamp Selo;
    std::future<std::optional<TNotas>> Notas;
  };
  std::vector<TLeitura> FLeituras;  // oldest first
};

}  // namespace krv

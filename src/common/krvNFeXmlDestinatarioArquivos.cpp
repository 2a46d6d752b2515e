// The one writer of distribution files.
#include "common/krvNFeXmlDestinatarioArquivos.h"

#include <algorithm>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv {

namespace {

constexpr const char* kBOM = "\xEF\xBB\xBF";

std::string Bytes(const TkrvArquivoDestinatario& aArquivo) {
  if (aArquivo.Forma == TFormaDestinatario::ComoEsta) return rtl::EnsureUtf8(aArquivo.Texto);
  std::string texto = rtl::Utf8WithCrLf(aArquivo.Texto);
  // Only a missing line end is added: "abc" gains CR LF, a text that already ends in it gains
  // nothing, and an empty one becomes a lone CR LF. The size test also keeps size() - 2 from
  // wrapping on fewer than two bytes.
  if (texto.size() < 2 || texto.compare(texto.size() - 2, 2, "\r\n") != 0) texto += "\r\n";
  return aArquivo.Forma == TFormaDestinatario::LinhasComBOM ? kBOM + texto : texto;
}

}  // namespace

std::vector<std::exception_ptr> GravarArquivosDestinatario(std::vector<TkrvArquivoDestinatario> aArquivos) {
  std::vector<std::exception_ptr> falhas(aArquivos.size());
  std::vector<rtl::TFileText> textos;
  std::vector<std::size_t> deQual;  // the file of each text
  std::vector<std::string> pastas;
  for (std::size_t i = 0; i < aArquivos.size(); ++i) {
    try {
      const std::string arquivo = rtl::ResolvePath(aArquivos[i].Arquivo);
      const std::string pasta = rtl::ExtractFilePath(arquivo);
      if (!pasta.empty() && std::find(pastas.begin(), pastas.end(), pasta) == pastas.end()) {
        if (!rtl::DirectoryExists(pasta)) rtl::ForceDirectories(pasta);
        pastas.push_back(pasta);
      }
      // Bytes runs before either list grows, so a conversion that throws leaves textos and deQual
      // parallel. If the first of two files fails here, the second becomes text 0 and deQual[0] is
      // 1.
      textos.push_back({arquivo, Bytes(aArquivos[i])});
      deQual.push_back(i);
    } catch (...) {
      falhas[i] = std::current_exception();
    }
  }
  const std::vector<std::exception_ptr> gravacao = rtl::WriteTextFiles(textos);
  std::vector<std::string> escritas;
  for (std::size_t t = 0; t < textos.size(); ++t) {
    if (gravacao[t]) falhas[deQual[t]] = gravacao[t];
    else escritas.push_back(rtl::ExtractFilePath(textos[t].FileName));
  }
  if (!escritas.empty()) {
    try {
      rtl::MakeDurable(escritas);
    } catch (...) {
      // One sync covers the folders of the written files, so its failure cannot be pinned to one
      // of them: each written file gets the same exception, while the write failures recorded
      // above stay as they are.
      for (std::size_t t = 0; t < textos.size(); ++t)
        if (!gravacao[t]) falhas[deQual[t]] = std::current_exception();
    }
  }
  for (std::size_t i = 0; i < aArquivos.size(); ++i) {
    // This loop follows the sync, so a file with a failure from any earlier step is skipped. The
    // callback gets the name as the caller gave it, not the resolved path.
    if (falhas[i] || !aArquivos[i].Anunciar) continue;
    try {
      aArquivos[i].Anunciar(aArquivos[i].Arquivo);
    } catch (...) {
      falhas[i] = std::current_exception();
    }
  }
  return falhas;
}

void GravarArquivoDestinatario(TkrvArquivoDestinatario aArquivo) {
  std::vector<TkrvArquivoDestinatario> arquivos;
  arquivos.push_back(std::move(aArquivo));
  const std::vector<std::exception_ptr> falha = GravarArquivosDestinatario(std::move(arquivos));
  if (falha.front()) std::rethrow_exception(falha.front());
}

}  // namespace krv

// The one writer of distribution files (NF-e, events, cancellations, voidings, downloaded documents): the
// files of one step are written together, made durable with one sync, and only then announced, so that a
// host told of a file finds it whole after a power cut.
//
//   std::vector<TkrvArquivoDestinatario> arquivos;
//   arquivos.emplace_back(pasta + chave + "-cce.xml", xml, TFormaDestinatario::Linhas, aviso);
//   for (const std::exception_ptr& falha : GravarArquivosDestinatario(std::move(arquivos)))
//     if (falha) std::rethrow_exception(falha);
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace krv {

// The names of the NF-e's and the voiding's files: key (or voiding Id) + suffix. An event's is its
// catalogue row's.
inline constexpr const char* kSufixoNFeAutorizada = "-nfe.xml";
inline constexpr const char* kSufixoNFeDenegada = "-den.xml";
inline constexpr const char* kSufixoInutilizacao = "-inut.xml";

// How the text becomes the file's bytes.
enum class TFormaDestinatario {
  Linhas,        // UTF-8 lines, each ending in CR LF, the last one too
  LinhasComBOM,  // the same after a UTF-8 byte-order mark
  ComoEsta,      // the text as it stands (UTF-8)
};

struct TkrvArquivoDestinatario {
  using TAnuncio = std::function<void(const std::string& aArquivo)>;
  TkrvArquivoDestinatario(std::string aArquivo, std::string aTexto, TFormaDestinatario aForma = TFormaDestinatario::Linhas,
                          TAnuncio aAnunciar = nullptr)
      : Arquivo(std::move(aArquivo)), Texto(std::move(aTexto)), Forma(aForma), Anunciar(std::move(aAnunciar)) {}

  std::string Arquivo;  // full name as a host writes it ("\" separators or relative to the program's folder)
  std::string Texto;
  TFormaDestinatario Forma;
  TAnuncio Anunciar;  // with Arquivo, once the file is durable
};

// Writes the files, their folders made when missing; returns, in their order, the failure of each
// (EInOutError), or null where the file was written and is durable. Those are then announced in order;
// a failing announcement is the failure of its file.
std::vector<std::exception_ptr> GravarArquivosDestinatario(std::vector<TkrvArquivoDestinatario> aArquivos);
// One file; its failure is raised.
void GravarArquivoDestinatario(TkrvArquivoDestinatario aArquivo);

}  // namespace krv

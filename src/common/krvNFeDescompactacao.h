// The compressed documents of one authority reply (docZip, NFeZip): each unpacks under the utility
// object's cap, and all of one reply together under the same cap, so that a small reply cannot unpack to
// many large documents.
//
//   TkrvDescompactacaoResposta resposta;
//   std::string texto;
//   if (resposta.Descompactar(docZip, texto) != TResultadoDescompactacao::Ok) ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace krv {

enum class TResultadoDescompactacao {
  Ok,
  Invalido,             // not Base64 of a gzip or zlib stream
  GrandeDemais,         // this document alone unpacks past the cap
  JuntosGrandesDemais,  // it fits alone, not with those the reply unpacked before it
};

class TkrvDescompactacaoResposta {
public:
  // The text of one document of the reply (Base64, blanks around it ignored).
  TResultadoDescompactacao Descompactar(std::string_view aBase64, std::string& aTexto);
  static int LimiteMB();

private:
  std::size_t FUsado = 0;
};

// Why a document did not unpack, in the host's words (empty for Ok). aQual names the document among those
// of a reply ("NFeZip", "(docZip)"); without it the text speaks of what the caller gave.
std::string MotivoDescompactacao(TResultadoDescompactacao aResultado, const std::string& aQual = {});

}  // namespace krv

// The compressed documents of one reply under one cap.
#include "common/krvNFeDescompactacao.h"

#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

int TkrvDescompactacaoResposta::LimiteMB() {
  return static_cast<int>(TkrvTarnUtils::MaxDecompressedSize / (1024 * 1024));
}

TResultadoDescompactacao TkrvDescompactacaoResposta::Descompactar(std::string_view aBase64, std::string& aTexto) {
  std::size_t restante = TkrvTarnUtils::MaxDecompressedSize - FUsado;
  const std::size_t antes = restante;
  aTexto.clear();
  switch (TkrvTarnUtils::TryDecompressBase64Gz(rtl::Trim(aBase64), true, aTexto, restante)) {
    case TkrvTarnUtils::TDecompressStatus::dsOk:
      FUsado += antes - restante;
      return TResultadoDescompactacao::Ok;
    case TkrvTarnUtils::TDecompressStatus::dsTooLarge:
      return FUsado == 0 ? TResultadoDescompactacao::GrandeDemais : TResultadoDescompactacao::JuntosGrandesDemais;
    case TkrvTarnUtils::TDecompressStatus::dsInvalid: break;
  }
  return TResultadoDescompactacao::Invalido;
}

}  // namespace krv

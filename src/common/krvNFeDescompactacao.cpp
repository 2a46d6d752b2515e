// The compressed documents of one reply under one cap.
#include "common/krvNFeDescompactacao.h"

#include "rtl/Format.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

// Integer division drops any fraction, so a cap of 1,572,864 bytes would read as 1 MB. The cast to
// int matches the %d fields of the message texts.
int TkrvDescompactacaoResposta::LimiteMB() {
  return static_cast<int>(TkrvTarnUtils::MaxDecompressedSize / (1024 * 1024));
}

TResultadoDescompactacao TkrvDescompactacaoResposta::Descompactar(std::string_view aBase64, std::string& aTexto) {
  // The document may use only what earlier ones left. With a cap of 100 and 30 used, restante is
  // 70; if the call lowers it to 50, FUsado grows by 20 to 50.
  std::size_t restante = TkrvTarnUtils::MaxDecompressedSize - FUsado;
  const std::size_t antes = restante;
  aTexto.clear();
  switch (TkrvTarnUtils::TryDecompressBase64Gz(rtl::Trim(aBase64), true, aTexto, restante)) {
    case TkrvTarnUtils::TDecompressStatus::dsOk:
      // Only a document that unpacked is charged; a failed one leaves the total as it was. Use a
      // new object for each reply, since nothing resets it.
      FUsado += antes - restante;
      return TResultadoDescompactacao::Ok;
    case TkrvTarnUtils::TDecompressStatus::dsTooLarge:
      // With nothing charged yet the document had the whole cap to itself, so it alone is too
      // large.
      return FUsado == 0 ? TResultadoDescompactacao::GrandeDemais : TResultadoDescompactacao::JuntosGrandesDemais;
    case TkrvTarnUtils::TDecompressStatus::dsInvalid: break;
  }
  return TResultadoDescompactacao::Invalido;
}

namespace {

// Each failure's text, without and with the document's name; the cap in MB is argument 0, the name 1.
struct TMotivoDescompactacao {
  TResultadoDescompactacao Resultado;
  const char* Conteudo;
  const char* Documento;
};

// Arguments are picked by index, so a text may leave one out or reorder them. A new failure needs
// a row here, or its reason comes back empty, as for Ok.
constexpr TMotivoDescompactacao kMotivos[] = {
    {TResultadoDescompactacao::Invalido, "Verifique se o conteúdo informado é um xml compactado válido",
     "O documento compactado %1:s da resposta está corrompido ou vazio; nada foi gravado."},
    {TResultadoDescompactacao::GrandeDemais, "O conteúdo descompactado ultrapassa o limite de %0:d MB",
     "O documento compactado %1:s da resposta passa de %0:d MB ao ser descompactado; nada foi gravado."},
    {TResultadoDescompactacao::JuntosGrandesDemais,
     "os documentos compactados da resposta passam de %0:d MB juntos ao serem descompactados; nada foi gravado.",
     "Os documentos compactados da resposta passam de %0:d MB juntos ao serem descompactados (em %1:s); nada foi "
     "gravado."},
};

}  // namespace

std::string MotivoDescompactacao(TResultadoDescompactacao aResultado, const std::string& aQual) {
  for (const TMotivoDescompactacao& m : kMotivos)
    if (m.Resultado == aResultado)
      return rtl::Format(aQual.empty() ? m.Conteudo : m.Documento, {TkrvDescompactacaoResposta::LimiteMB(), aQual});
  return {};
}

}  // namespace krv

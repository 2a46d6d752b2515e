// The validator control as its adapter drives it: settings written by DISPID (texts, integers, and
// WordBools as -1/0), the rejection count read back, and five operations. The outside control does not
// exist on this platform; krvMarquellLocal.h is the control that takes its place.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "rtl/Exception.h"

namespace krv {

// The control's settings by DISPID.
namespace marquell {
inline constexpr int kSenha = 201;
inline constexpr int kLogin = 202;
inline constexpr int kServidor = 203;
inline constexpr int kExibirRegrasValidacao = 207;
inline constexpr int kCodigoProduto = 208;
inline constexpr int kEstagio = 209;
inline constexpr int kTemplateHtml = 211;
inline constexpr int kHeigthHtml = 212;
inline constexpr int kWidthHtml = 213;
inline constexpr int kHtmlBaseUrl = 214;
inline constexpr int kTipoResposta = 215;
inline constexpr int kTotalRejeicao = 216;
inline constexpr int kLinguagemResposta = 217;
inline constexpr int kModoOperacao = 219;
inline constexpr int kDiretorioEsquemas = 220;
inline constexpr int kDiretorioLogErro = 221;
inline constexpr int kDiretorioTemplates = 222;
inline constexpr int kDiretorioRegras = 223;
inline constexpr int kAtualizarRegrasAutomaticamente = 228;
inline constexpr int kTimeout = 229;
}  // namespace marquell

// A setting's value: a text, or an integer (a WordBool is -1 or 0).
using TValorMarquell = std::variant<std::string, std::int32_t>;

// A failure of the control.
class EMarquellException : public rtl::Exception {
public:
  using rtl::Exception::Exception;
  const char* ClassName() const noexcept override { return "EMarquellException"; }
};

class IkrvMarquellX {
public:
  virtual ~IkrvMarquellX() = default;

  virtual void SetPropriedade(int aDispId, const TValorMarquell& aValor) = 0;
  // An empty text for a setting never written.
  virtual TValorMarquell Propriedade(int aDispId) = 0;

  // The answer on aXml in the form TipoResposta selects.
  virtual std::string ValidarXml(const std::string& aXml, const std::string& aDelimitador) = 0;
  // Shows an answer.
  virtual void ShowHtml(const std::string& aJSON) = 0;
  // Fetches the validation rules into the rules folder.
  virtual void DownloadRegras() = 0;
  // The settings from and to an INI file.
  virtual void LoadConfig(const std::string& aConfiINI) = 0;
  virtual void SaveConfig(const std::string& aConfiINI) = 0;
};

}  // namespace krv

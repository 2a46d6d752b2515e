#include "datasets/krvXmlFieldNFe.h"

#include <algorithm>
#include <utility>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr std::string_view kCDataInicio = "<![CDATA[";
constexpr std::string_view kCDataFim = "]]>";

// One CDATA section and nothing else: it starts and ends the value and its content has no end marker.
bool SecaoCDataUnica(std::string_view aValue) {
  if (aValue.size() < kCDataInicio.size() + kCDataFim.size()) return false;
  if (!aValue.starts_with(kCDataInicio) || !aValue.ends_with(kCDataFim)) return false;
  const std::string_view inner =
      aValue.substr(kCDataInicio.size(), aValue.size() - kCDataInicio.size() - kCDataFim.size());
  return inner.find(kCDataFim) == std::string_view::npos;
}

// The text an escaped value stands for: the entities the escaping writes, resolved in one pass. A value
// may arrive escaped already (read back from XML, or escaped by a converter): it is fitted on this text.
std::string SemEntidades(std::string_view aValue) {
  static constexpr std::pair<std::string_view, char> kEntidades[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string texto;
  texto.reserve(aValue.size());
  for (std::size_t i = 0; i < aValue.size();) {
    bool resolvida = false;
    if (aValue[i] == '&')
      for (const auto& [entidade, caractere] : kEntidades)
        if (aValue.substr(i).starts_with(entidade)) {
          texto += caractere;
          i += entidade.size();
          resolvida = true;
          break;
        }
    if (!resolvida) texto += aValue[i++];
  }
  return texto;
}

}  // namespace

std::string AjustarValorEscapado(std::string_view aFieldName, std::string_view aValue, int aTamanho) {
  // Printable ASCII without markup, nearly every value, is its own escaped form: it is only fitted.
  if (std::all_of(aValue.begin(), aValue.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
      }))
    return std::string(aTamanho > 0 ? aValue.substr(0, static_cast<std::size_t>(aTamanho)) : aValue);
  std::string value = rtl::StringReplace(aValue, "\t", "");
  if (rtl::SameText(aFieldName, "xNome_E04")) {
    const std::size_t amp = rtl::Utf8Pos("&", value);
    if (amp > 55) throw EkrvNFeDataSetException("O campo não suporta o caracter & a partir da posição 55 da String", "");
  }
  const auto cabe = [&](std::string_view aTexto) {
    return aTamanho <= 0 || rtl::Utf8Length(aTexto) <= static_cast<std::size_t>(aTamanho);
  };
  if (cabe(value) && rtl::SameText(aFieldName, "infAdProd_V01") && SecaoCDataUnica(value)) return value;
  // Fitted on the text it stands for, then escaped once: never over the limit, never a cut or doubled entity.
  std::string texto = SemEntidades(value);
  if (!cabe(texto)) texto = rtl::Utf8LeftStr(texto, static_cast<std::size_t>(aTamanho));
  return EscaparEntidadesXml(texto);
}

void TXmlFieldNFe::Changed() { AoAlterarCampo(); }

void TXmlFieldNFe::AoAlterarCampo() {
  if (!FPermiteEscapar || IsNull()) return;
  const std::string valor = AsString();
  std::string ajustado = AjustarValorEscapado(FieldName(), valor, FTamanhoMapeadoDataSet);
  // Stored again unchanged, a master's key would only tell its detail parts once more that it moved.
  if (ajustado != valor) StoreValue(std::move(ajustado));
}

std::string TXmlFieldNFe::GetEnumText() const {
  std::string text;
  for (const auto& item : fEnum) text += item + "\r\n";
  return text;
}

void TXmlFieldNFe::SetEnum(const std::string& aText) {
  // The class library's non-strict delimited text: comma or blanks separate, "..." quotes an item.
  const std::size_t n = aText.size();
  std::size_t p = 0;
  auto blank = [&](std::size_t i) { return static_cast<unsigned char>(aText[i]) <= ' '; };
  while (p < n && blank(p)) ++p;
  while (p < n) {
    std::string item;
    if (aText[p] == '"') {
      ++p;
      while (p < n) {
        if (aText[p] == '"') {
          if (p + 1 < n && aText[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += aText[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !blank(p) && aText[p] != ',') ++p;
      item = aText.substr(start, p - start);
    }
    fEnum.push_back(item);
    while (p < n && blank(p)) ++p;
    if (p < n && aText[p] == ',') {
      ++p;
      if (p == n) fEnum.emplace_back();
      while (p < n && blank(p)) ++p;
    }
  }
}

std::string TXmlFieldNFe::SufixoDica() const { return fDica.empty() ? std::string() : " Dica: " + fDica; }

void TXmlFieldNFe::ValidarConteudo() const {
  if (fEnum.empty()) return;
  const std::string value = AsString();
  if (value.empty()) return;
  for (const auto& item : fEnum)
    if (rtl::SameText(item, value)) return;
  throw EkrvDataSetException::CreateFmt("Conteúdo %s é inválido para o campo %s [%s].%s",
                                        {value, FieldName(), DisplayLabel(), SufixoDica()}, FDiretorioLogErro);
}

}  // namespace krv

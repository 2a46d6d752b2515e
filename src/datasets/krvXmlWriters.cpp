// The field writers and the template expander: XML text from the current records of the part tables.
#include "common/krvNFeException.h"
#include "datasets/krvXmlDataSetNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr std::size_t kMaxNomeMacro = 100;

std::string TagDoCampo(const std::string& aFieldName) {
  const std::size_t sep = aFieldName.find('_');
  return sep == std::string::npos ? aFieldName : aFieldName.substr(0, sep);
}

}  // namespace

// The text of one field: an element or an attribute named by its tag, with the stored value written
// through the XML writer (references kept, any markup escaped).
void EscreverCampo(const TXmlFieldNFe& aField, const std::string& aValue, std::string& aResult) {
  aResult.clear();
  if (!aField.Visible() || rtl::UpperCase(aValue) == "NULL") return;
  if (!aField.GeraTagVazia() && aValue.empty()) return;
  const std::string tag = TagDoCampo(aField.FieldName());
  if (aField.TpNode() == kTpNodeElemento) {
    TkrvXmlWriter writer;
    writer.Element(tag, aValue);
    aResult = writer.Xml();
  } else {
    aResult = tag + "=\"" + TkrvTarnUtils::EscapeValue(aValue) + "\"";
  }
}

void TkrvXMLDataSetNFe::GerarXMLCampo(const TXmlFieldNFe& aField, std::string& aResult) {
  EscreverCampo(aField, TkrvTarnUtils::RemoveAccents(aField.AsString()), aResult);
}

void TkrvXMLDataSetNFe::GerarXMLCampoPorNome(TXmlDataSetNFe& aDataSet, std::string_view aFieldName,
                                             std::string& aResult) {
  auto* field = static_cast<TXmlFieldNFe*>(aDataSet.FindField(aFieldName));
  if (!field)
    throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {std::string(aFieldName)},
                                                       fDiretorioLogErro);
  GerarXMLCampo(*field, aResult);
}

void TkrvXMLDataSetNFe::GerarXMLCampos(TXmlDataSetNFe& aDataSet, std::initializer_list<std::string_view> aFieldNames,
                                       std::string& aResult) {
  GerarXMLListaCampos(aDataSet, std::span(aFieldNames.begin(), aFieldNames.size()), aResult);
}

void TkrvXMLDataSetNFe::GerarXMLListaCampos(TXmlDataSetNFe& aDataSet, TCampos aFieldNames,
                                            std::string& aResult) {
  aResult.clear();
  for (std::string_view nome : aFieldNames) {
    std::string texto;
    try {
      GerarXMLCampoPorNome(aDataSet, nome, texto);
    } catch (const std::exception&) {
      throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {std::string(nome)},
                                                         fDiretorioLogErro);
    }
    aResult += texto;
  }
}

void TkrvXMLDataSetNFe::GerarXMLParte(TXmlDataSetNFe& aDataSet, std::string& aResult) {
  aResult.clear();
  bool temValor = false;
  for (const auto& field : aDataSet.Fields())
    if (field->Visible() && !field->AsString().empty()) {
      temValor = true;
      break;
    }
  if (!temValor) return;
  std::string texto;
  for (const auto& field : aDataSet.Fields()) {
    GerarXMLCampo(static_cast<const TXmlFieldNFe&>(*field), texto);
    aResult += texto;
  }
  if (!aDataSet.TagXML().empty()) aResult = "<" + aDataSet.TagXML() + ">" + aResult + "</" + aDataSet.TagXML() + ">";
}

void TkrvXMLDataSetNFe::ExpandirTemplate(std::string_view aTemplate, std::string& aResult) {
  aResult.clear();
  bool emMacro = false;
  char letra = '\0';
  std::string buffer;
  for (std::size_t i = 0; i < aTemplate.size(); ++i) {
    const char c = aTemplate[i];
    if (c == '@') {
      emMacro = true;
      letra = i + 1 < aTemplate.size() ? aTemplate[i + 1] : '\0';
    }
    if (c == ')') {
      emMacro = false;
      const std::string nome = buffer.empty() ? std::string() : buffer.substr(1, kMaxNomeMacro);
      buffer.clear();
      if (nome.empty())
        throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {nome}, fDiretorioLogErro);
      TXmlDataSetNFe& parte = FindDataSet(std::string(1, letra));
      std::string texto;
      if (nome == "*")
        GerarXMLParte(parte, texto);
      else
        GerarXMLCampoPorNome(parte, nome, texto);
      aResult += texto;
    }
    if (emMacro && c != '@' && c != '(') buffer += c;
    if (!emMacro && c != ')' && c != '(' && c != '@') aResult += c;
  }
}

}  // namespace krv

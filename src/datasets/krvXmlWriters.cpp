// The field writers and the template expander: XML text from the current records of the part tables.
#include <algorithm>

#include "common/krvNFeException.h"
#include "datasets/krvXmlDataSetNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr std::size_t kMaxNomeMacro = 100;

// Cuts at the first underscore, so verProc_B27 gives verProc; a name without one is its own tag,
// since find then returns npos and substr takes the whole name.
std::string_view TagDoCampo(std::string_view aFieldName) { return aFieldName.substr(0, aFieldName.find('_')); }

}  // namespace

// The text of one field: an element or an attribute named by its tag, with the stored value written
// through the XML writer (references kept, any markup escaped).
void EscreverCampo(const TXmlFieldNFe& aField, const std::string& aValue, std::string& aResult) {
  aResult.clear();
  // The text NULL, in upper or lower case, suppresses the field even when it may write an empty
  // tag.
  if (!aField.Visible() || rtl::SameText(aValue, "NULL")) return;
  if (!aField.GeraTagVazia() && aValue.empty()) return;
  const std::string_view tag = TagDoCampo(aField.FieldName());
  // Any node kind other than "elemento" becomes an attribute, such as verProc="1.0".
  if (aField.TpNode() == kTpNodeElemento) {
    TkrvXmlWriter::AppendElement(aResult, tag, aValue);
  } else {
    aResult.append(tag).append("=\"").append(TkrvTarnUtils::EscapeValue(aValue)).append("\"");
  }
}

void TkrvXMLDataSetNFe::GerarXMLCampo(const TXmlFieldNFe& aField, std::string& aResult) {
  // Accents are removed from a copy, so the stored value keeps them.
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

// Resolves a field list once per part and returns the kept pointers, which stay valid until
// LiberarPartes frees the fields or the same address is resolved for other names.
const std::vector<TXmlFieldNFe*>& TkrvXMLDataSetNFe::CamposDaLista(TXmlDataSetNFe& aDataSet, TCampos aFieldNames) {
  TListaResolvida& lista = fListasResolvidas[{&aDataSet, aFieldNames.data()}];
  // A list is known by where it lies; one that now holds other names there (a list of the moment) is
  // resolved again.
  if (std::equal(lista.Nomes.begin(), lista.Nomes.end(), aFieldNames.begin(), aFieldNames.end())) return lista.Campos;
  // Emptied before the search and filled only after every name is found, so a list that fails
  // halfway is not mistaken for a resolved one on the next call.
  lista = {};
  std::vector<TXmlFieldNFe*> campos;
  for (std::string_view nome : aFieldNames) {
    auto* field = static_cast<TXmlFieldNFe*>(aDataSet.FindField(nome));
    if (!field)
      throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {std::string(nome)},
                                                         fDiretorioLogErro);
    campos.push_back(field);
  }
  lista.Nomes.assign(aFieldNames.begin(), aFieldNames.end());
  lista.Campos = std::move(campos);
  return lista.Campos;
}

void TkrvXMLDataSetNFe::GerarXMLListaCampos(TXmlDataSetNFe& aDataSet, TCampos aFieldNames,
                                            std::string& aResult) {
  aResult.clear();
  // All names are resolved before any text is written, so an unknown one leaves aResult empty. The
  // fields come back in list order, which lets the handler below name the failing one by index.
  const std::vector<TXmlFieldNFe*>& campos = CamposDaLista(aDataSet, aFieldNames);
  std::string texto;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    try {
      GerarXMLCampo(*campos[i], texto);
    } catch (const std::exception&) {
      throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {std::string(aFieldNames[i])},
                                                         fDiretorioLogErro);
    }
    aResult += texto;
  }
}

void TkrvXMLDataSetNFe::GerarXMLParte(TXmlDataSetNFe& aDataSet, std::string& aResult) {
  aResult.clear();
  bool temValor = false;
  // Without a visible value the part writes nothing, not even its own tag or the empty tags of its
  // fields. Unlike TemDados, this test also counts a visible handle or master field.
  for (const auto& field : aDataSet.Fields())
    if (field->Visible() && !field->IsEmpty()) {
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

// Copies the template and replaces each macro, a part letter and a field name as in
// @B(verProc_B27), by that field's XML; @H(*) writes the whole part H. Inserted text is not
// scanned again, so an @ or parenthesis within a value is kept, while those of the template are
// never copied.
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
      // The buffer also collected the part letter, so BverProc_B27 loses its first character here
      // and leaves verProc_B27. An empty name, as in @B() or after a closing parenthesis with no
      // macro open, raises.
      const std::string nome = buffer.empty() ? std::string() : buffer.substr(1, kMaxNomeMacro);
      buffer.clear();
      if (nome.empty())
        throw EkrvDataSetFieldNotFoundException::CreateFmt("Campo %s não encontrado", {nome}, fDiretorioLogErro);
      // The letter is a single character, so a macro reaches only parts with one-letter names;
      // FindDataSet ignores its case.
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

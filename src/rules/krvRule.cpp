/*
 * Gives the rules their shared behaviour: access to the invoice's part tables, the one exception
 * for a violation, the walk over the items and the conversion of decimal texts. A DataSet must be
 * set before a rule runs, since Dados and both execute methods check for it and raise otherwise.
 * An item rule supplies only its test; the walk calls it for one item after another, and the first
 * false answer becomes an exception that ends the walk.
 */
#include "rules/krvRule.h"

#include <charconv>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

TkrvNFeRule::TkrvNFeRule(std::string aName, std::string aFieldName, std::string aCodMensagem, std::string aMensagem)
    : TkrvRule(std::move(aName), std::move(aFieldName)),
      fCodMensagem(std::move(aCodMensagem)),
      fMensagem(std::move(aMensagem)) {
  // The base class starts disabled; rules of this family are enabled from construction.
  SetEnabled(true);
}

TkrvNFeRule::TkrvNFeRule(std::string aName, std::string aFieldName, std::string aCodMensagem, std::string aMensagem,
                         TVersaoManual aVersaoManual)
    : TkrvNFeRule(std::move(aName), std::move(aFieldName), std::move(aCodMensagem), std::move(aMensagem)) {
  // Set in the body because a delegating constructor may not initialise members; the other
  // constructor leaves vm50.
  fVersaoManual = aVersaoManual;
}

// Defined here, where TkrvTarnUtils is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
TkrvNFeRule::~TkrvNFeRule() = default;

// Created at the first request and then reused; the rule owns it.
TkrvTarnUtils& TkrvNFeRule::Utils() {
  if (!FUtils) FUtils = std::make_unique<TkrvTarnUtils>();
  return *FUtils;
}

void TkrvNFeRule::execute() { CheckDataSet(); }

void TkrvNFeRule::CheckDataSet() const {
  if (!DataSet()) throw EkrvNFeRuleException("DataSet não configurado para validação da NFe.", fDiretorioLogErro);
}

TkrvXMLDataSetNFe& TkrvNFeRule::Dados() const {
  CheckDataSet();
  return *DataSet();
}

void TkrvNFeRule::RaiseRuleError() const {
  // Without a DataSet, Dados raises its own exception while the arguments are built, and that one
  // is thrown instead.
  throw EkrvNFeRuleException::CreateFmt("[%s]: %s - %s.\r\nVerifique o Campo: %s",
                                        {Name(), fCodMensagem, fMensagem, FieldName()}, Dados().DiretorioLogErro());
}

bool TkrvNFeRule::GrupoPreenchido(std::string_view aParte) const {
  TXmlDataSetNFe& parte = Dados().FindDataSet(aParte);
  // One usable field is enough. A "0" counts as filled; the handle and the master link are skipped
  // because they do not make the group filled.
  for (const auto& field : parte.Fields()) {
    if (field->IsNull() || field->AsString().empty() || !field->Visible() || field->FieldName() == "handle" ||
        field->FieldName() == parte.XMLMasterField())
      continue;
    return true;
  }
  return false;
}

bool TkrvNFeRule::VerificaDataAnterior(std::string_view aData, std::string_view aDataLimite) const {
  return TextoParaData(aDataLimite, "") > TextoParaData(aData, "");
}

// fDS is set before the first test, which may rely on it. With no record in part H nothing is
// tested and the rule passes.
void TkrvNFeTemplateItem::execute() {
  CheckDataSet();
  fDS = &Dados().FindDataSet("I");
  TXmlDataSetNFe& h = Dados().FindDataSet("H");
  h.First();
  while (!h.Eof()) {
    if (!ExpressaoDeValidacao()) RaiseRuleError();
    h.Next();
  }
}

long double StrToValor(std::string_view aTexto) {
  if (aTexto.empty()) return 0;
  std::string texto(aTexto);
  // Only the first point changes, so "1.234,56" becomes "1,234,56" and fails on its second comma,
  // while "1.234.56" fails on the point left over.
  if (const auto ponto = texto.find('.'); ponto != std::string::npos) texto[ponto] = ',';
  // The comma is the decimal separator; a point left over is not a number.
  bool virgula = false;
  for (char& c : texto) {
    if (c == '.') throw rtl::EConvertError("'" + std::string(aTexto) + "' is not a valid floating point value");
    if (c == ',') {
      if (virgula) throw rtl::EConvertError("'" + std::string(aTexto) + "' is not a valid floating point value");
      virgula = true;
      c = '.';
    }
  }
  const char* inicio = texto.data();
  const char* fim = texto.data() + texto.size();
  // from_chars does not accept a leading plus sign.
  if (inicio != fim && *inicio == '+') ++inicio;
  long double valor = 0;
  const auto [ptr, ec] = std::from_chars(inicio, fim, valor, std::chars_format::fixed);
  // The whole text must be consumed: "12 " and "1e3" stop early and are rejected.
  if (ec != std::errc() || ptr != fim)
    throw rtl::EConvertError("'" + std::string(aTexto) + "' is not a valid floating point value");
  return valor;
}

}  // namespace krv

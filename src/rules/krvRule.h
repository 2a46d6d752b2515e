// The base of every business rule: TkrvRule (a name, the field a failure points to, the part tables it
// reads), TkrvNFeRule (the authority's code and text, the one way a violation is reported, and the
// routines the rules share) and TkrvNFeTemplateItem (a rule that tests each item in turn).
//
// A rule reports a violation only by raising EkrvNFeRuleException
// "[name]: code - message.\r\nVerifique o Campo: field"; the first failing rule ends its run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"
#include "datasets/krvXmlDataSetNFe.h"

namespace krv {

class TkrvTarnUtils;

class TkrvRule {
public:
  virtual ~TkrvRule() = default;
  TkrvRule(const TkrvRule&) = delete;
  TkrvRule& operator=(const TkrvRule&) = delete;

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool aValue) { fEnabled = aValue; }
  TkrvXMLDataSetNFe* DataSet() const { return fDataSet; }
  void SetDataSet(TkrvXMLDataSetNFe* aValue) { fDataSet = aValue; }
  const std::string& Name() const { return fName; }
  const std::string& FieldName() const { return fFieldName; }

  virtual void execute() = 0;

protected:
  TkrvRule(std::string aName, std::string aFieldName) : fName(std::move(aName)), fFieldName(std::move(aFieldName)) {}

private:
  bool fEnabled = false;
  TkrvXMLDataSetNFe* fDataSet = nullptr;
  std::string fName;
  std::string fFieldName;
};

class TkrvNFeRule : public TkrvRule {
public:
  TkrvNFeRule(std::string aName, std::string aFieldName, std::string aCodMensagem, std::string aMensagem);
  TkrvNFeRule(std::string aName, std::string aFieldName, std::string aCodMensagem, std::string aMensagem,
              TVersaoManual aVersaoManual);
  ~TkrvNFeRule() override;

  const std::string& CodMensagem() const { return fCodMensagem; }
  const std::string& Mensagem() const { return fMensagem; }
  TVersaoManual VersaoManual() const { return fVersaoManual; }
  void SetVersaoManual(TVersaoManual aValue) { fVersaoManual = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }

  // Checks that a DataSet is set; every concrete rule runs it first.
  void execute() override;
  // True when the date of aDataLimite is strictly later than that of aData (date parts only).
  bool VerificaDataAnterior(std::string_view aData, std::string_view aDataLimite) const;

protected:
  void CheckDataSet() const;
  [[noreturn]] void RaiseRuleError() const;
  // The current record of the part holds a value in a visible field other than handle and the
  // master-link field.
  bool GrupoPreenchido(std::string_view aParte) const;
  // The part tables the rule reads (CheckDataSet first).
  TkrvXMLDataSetNFe& Dados() const;
  TkrvTarnUtils& Utils();

private:
  std::unique_ptr<TkrvTarnUtils> FUtils;
  std::string fCodMensagem;
  std::string fMensagem;
  TVersaoManual fVersaoManual = vm50;
  std::string fDiretorioLogErro;
};

// A rule that asks ExpressaoDeValidacao of every item (part H) and fails at the first item that does
// not pass, leaving part H on it.
class TkrvNFeTemplateItem : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  void execute() override;

protected:
  virtual bool ExpressaoDeValidacao() = 0;
  TXmlDataSetNFe* fDS = nullptr;  // part I, the product of the current item
};

// A decimal text as a number: empty gives 0; the first "." stands for the decimal comma, so "1234.56" and
// "1234,56" both give 1234.56 whatever the machine's settings; any other text is rtl::EConvertError.
long double StrToValor(std::string_view aTexto);

}  // namespace krv

// A field of an NF-e part table: a text field with the metadata of the dataset dictionary (node kind,
// empty-tag flag, hint, allowed values, declared size, escaping on assignment).
//
// An escaping field fits and escapes each value as it is assigned: tabs are removed, the text is cut to
// the declared size in characters, and only then escaped, so a stored value never breaks an entity and
// its unescaped text never exceeds the declared size. The item's additional information may carry one
// CDATA section as it stands, when that section fits and holds no "]]>" of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datasets/table/krvTable.h"

namespace krv {

inline constexpr std::string_view kTpNodeElemento = "elemento";

class TXmlFieldNFe : public table::TField {
public:
  TXmlFieldNFe() = default;

  virtual const std::string& Dica() const { return fDica; }
  virtual bool GeraTagVazia() const { return FGeraTagVazia; }
  virtual const std::string& TagXML() const { return FTagXML; }
  virtual const std::string& TpNode() const { return FTpNode; }
  virtual bool PermiteEscapar() const { return FPermiteEscapar; }
  virtual void SetTpNode(const std::string& aValue) { FTpNode = aValue; }
  virtual void SetTagXML(const std::string& aValue) { FTagXML = aValue; }
  virtual void SetGeraTagVazia(bool aValue) { FGeraTagVazia = aValue; }
  virtual void SetDica(const std::string& aValue) { fDica = aValue; }
  virtual void SetPermiteEscapar(bool aValue) { FPermiteEscapar = aValue; }
  // The allowed values, one per line (CR LF).
  virtual std::string GetEnumText() const;
  // Appends the items of a comma list (a blank also separates; double quotes keep commas and blanks).
  virtual void SetEnum(const std::string& aText);
  // A non-empty value must be one of the allowed values (without regard to case) when there are any.
  virtual void ValidarConteudo() const;

  int TamanhoMapeadoDataSet() const { return FTamanhoMapeadoDataSet; }
  void SetTamanhoMapeadoDataSet(int aValue) { FTamanhoMapeadoDataSet = aValue; }
  const std::vector<std::string>& Enum() const { return fEnum; }
  // " Dica: " and the hint, or nothing.
  std::string SufixoDica() const;

protected:
  void Changed() override;

private:
  void AoAlterarCampo();

  std::vector<std::string> fEnum;
  std::string FTpNode;
  std::string FTagXML;
  bool FGeraTagVazia = false;
  std::string fDica;
  std::string FDiretorioLogErro;
  int FTamanhoMapeadoDataSet = 0;
  bool FPermiteEscapar = false;
};

// The field the NF-e writer creates: also maps the field to positional record formats.
class TkrvNFeXMLField : public TXmlFieldNFe {
public:
  // Comma-separated GROUP=POSITION items.
  const std::string& Rec() const { return fRec; }
  void SetRec(const std::string& aValue) { fRec = aValue; }

private:
  std::string fRec;
};

// The value an escaping field stores for aValue (exposed for the field's own tests and the rules).
std::string AjustarValorEscapado(std::string_view aFieldName, std::string_view aValue, int aTamanho);

}  // namespace krv

// REC batches: the authority's pipe-delimited TXT layout of NF-e, one record per line. The first field
// of a line is its group code (A, B, C05, H, I, N02, W02, X26, Y07 ...), the others its values by
// position (the first value is position 2). Some codes open or close an NF-e, an item or a repeated
// group (the table of actions); every value goes to the field whose "rec" lists GROUP=POSITION in the
// dataset dictionary (a layout 3.10 conversion first looks for "3.10:GROUP=POSITION").
//
// Lines may end in CR, LF or CR LF; blanks and control characters around a line and around each value
// are dropped. A "|" cannot be part of a value. Each value is escaped for XML on its own.
//
// A conversion is all or nothing: a line of a group no table knows, a value whose position the
// dictionary does not map (empty values aside) or that does not fit its field, and a text that gives no
// NF-e, fail the conversion with every such line named (ErrorList keeps them).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/krvNFeType.h"
#include "datasets/krvNFeDataSets.h"
#include "rtl/StringList.h"
#include "rules/krvConversaoConfig.h"

namespace krv {

struct TGrupoRec;

struct TRecElements {
  std::string Group;  // the record's group code, upper-cased
  int Index = 0;      // the value's position in the line (the first value is 2)
  std::string Value;  // trimmed
};

// Handler of one record: its group code, its values and its line number (from 1).
using TOnGroupSelected = std::function<void(const std::string& aGroup, std::span<const TRecElements> aElements, int aLinha)>;

class TkrvRecParser {
public:
  const std::string& REC() const { return FRec; }
  // The REC text itself (the facade resolves a file name before).
  void SetREC(const std::string& aValue) { FRec = aValue; }
  void SetOnGroupSelected(TOnGroupSelected aHandler) { FOnGroup = std::move(aHandler); }
  // Calls the handler once per non-empty line, in order.
  void Execute();

private:
  std::string FRec;
  TOnGroupSelected FOnGroup;
};

// Its dictionary, schema package, error-log folder and export choice are the converter settings.
class TkrvNFeRecToDs : public TkrvConversaoConfig {
public:
  TkrvNFeRecToDs();

  // The REC text, or the name of a file holding it (UTF-8 or Windows-1252).
  const std::string& TXT() const { return fTXT; }
  void SetTXT(const std::string& aValue) { fTXT = aValue; }
  // After a conversion, one line per value or record that could not be applied: "Linha N: EXCEPTION,
  // class, message".
  const rtl::TStringList& ErrorList() const { return FErrorList; }
  // Group codes whose records are skipped (any case); "NOTA FISCAL" and "NOTAFISCAL" at first.
  rtl::TStringList& IgnoreList() { return FIgnoreTags; }

  // Fills the given, configured datasets from TXT; the NF-e saved are in its LoteNFe. Raises
  // EkrvNFeCheckTXT naming every line of ErrorList when there is one, and when the text gives no NF-e.
  void Converter(TkrvNFeDataSets& aDataSets);
  // The infNFe of every NF-e of TXT, each followed by CR LF, through a facade of its own.
  void ConverterXML(std::string& aXML);

private:
  void AoSelecionarGrupo(const std::string& aGroup, std::span<const TRecElements> aElements, int aLinha);
  void ExecutarAcao(const TGrupoRec& aGrupo);
  void Armazenar(const TRecElements& aElemento);
  void IndexarCampos();
  void Erro(int aLinha, const std::string& aClasse, const std::string& aMensagem);

  TkrvRecParser FRecParser;
  std::string fTXT;
  TkrvNFeDataSets* FDataset = nullptr;
  rtl::TStringList FErrorList;
  rtl::TStringList FIgnoreTags;
  // GROUP=POSITION (upper-cased) -> field, for the current conversion; and the groups it maps.
  std::unordered_map<std::string, TkrvNFeXMLField*> FCampos;
  std::unordered_map<std::string, bool> FGrupos;
  std::string FPrefixo;  // "3.10:" for layout 3.10
};

}  // namespace krv

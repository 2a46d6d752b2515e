// NF-e XML back into the dataset model: a bare NFe or an nfeProc becomes a new TkrvNFeDataSets holding
// the NF-e (its groups, items and repeated groups in the same parts and fields the batch converters fill),
// so that a caller can inspect or change it and generate it again.
//
// Every group the package's writer writes is read back from its own element: a field takes the text of
// the element of its tag (the name before the first "_") that is a child of its group, never one of a
// sibling group of the same part. Repeated groups keep their own details (each volume its seals, each
// import declaration its additions). The document is parsed once by the safe parser of the outside
// library (no DTD, no entities, no network); the infNFe it writes out is indexed in one pass and each
// group is found in that index, so the reading is linear in the size of the NF-e.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/krvNFeType.h"
#include "datasets/krvNFeDataSets.h"
#include "rtl/StringList.h"

namespace krv {

class TkrvNFeConvXmlToDataset {
public:
  TkrvNFeConvXmlToDataset() = default;
  virtual ~TkrvNFeConvXmlToDataset() = default;
  TkrvNFeConvXmlToDataset(const TkrvNFeConvXmlToDataset&) = delete;
  TkrvNFeConvXmlToDataset& operator=(const TkrvNFeConvXmlToDataset&) = delete;

  const std::string& XmlDicionario() const { return FXmlDicionario; }
  void SetXmlDicionario(const std::string& aValue) { FXmlDicionario = aValue; }
  TVersaoEsquema VersaoEsquema() const { return FVersaoEsquema; }
  void SetVersaoEsquema(TVersaoEsquema aValue) { FVersaoEsquema = aValue; }
  const std::string& Xml() const { return FXml; }
  void SetXml(const std::string& aValue) { FXml = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }
  bool UsarDatasetExportacao() const { return fUsarDatasetExportacao; }
  void SetUsarDatasetExportacao(bool aValue) { fUsarDatasetExportacao = aValue; }
  // When set, every step of the reading is written to it as a TX2 line (INCLUIR, field=value, ...).
  rtl::TStringList* TX2() const { return FTx2; }
  void SetTX2(rtl::TStringList* aValue) { FTx2 = aValue; }
  // After a conversion: tpAmb, verAplic, chNFe, dhRecbto, nProt, digVal, cStat and xMotivo (NAME=value)
  // of the authorisation protocol (protNFe/infProt); empty values for an NF-e without protocol.
  const rtl::TStringList& DadosAutorizacao() const { return fDadosAutorizacao; }

  // New datasets of the package and dictionary holding the NF-e of Xml, saved (its XML in LoteNFe).
  // Malformed XML, or a document without infNFe, raises EkrvNFeDataSetException.
  std::unique_ptr<TkrvNFeDataSets> ConvertDataset();

protected:
  // Reads the NF-e into aDS (opened, filled and saved).
  virtual void LerXml(TkrvNFeDataSets& aDS);

private:
  void LerDadosAutorizacao();

  TVersaoEsquema FVersaoEsquema = pl_010b;
  rtl::TStringList fDadosAutorizacao;
  std::string fDiretorioLogErro;
  bool fUsarDatasetExportacao = false;
  std::string FXml;
  std::string FXmlDicionario;
  rtl::TStringList* FTx2 = nullptr;
  // The protocol's infProt as LerXml found it beside the infNFe (empty when there is none); unset when
  // a LerXml of its own did not look for it.
  std::optional<std::string> fInfProt;
};

}  // namespace krv

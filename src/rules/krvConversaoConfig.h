// The settings a batch converter converts with and hands to the dataset facade it fills: the dataset
// dictionary, the schema package, the error-log folder and whether the export dataset is used.
#pragma once

#include <string>

#include "common/krvNFeType.h"

namespace krv {

class TkrvConversaoConfig {
public:
  const std::string& XMLDicionario() const { return fXMLDicionario; }
  void SetXMLDicionario(const std::string& aValue) { fXMLDicionario = aValue; }
  TVersaoEsquema VersaoEsquema() const { return fVersaoEsquema; }
  void SetVersaoEsquema(TVersaoEsquema aValue) { fVersaoEsquema = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }
  bool UsarDatasetExportacao() const { return fUsarDatasetExportacao; }
  void SetUsarDatasetExportacao(bool aValue) { fUsarDatasetExportacao = aValue; }

protected:
  std::string fXMLDicionario;
  TVersaoEsquema fVersaoEsquema = pl_010b;
  std::string fDiretorioLogErro;
  bool fUsarDatasetExportacao = false;
};

}  // namespace krv

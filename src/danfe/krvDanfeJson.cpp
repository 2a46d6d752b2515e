#include "danfe/krvDanfeJson.h"

namespace krv {

void AcrescentarTextoJson(std::string& aSaida, const std::string& aTexto) {
  aSaida += '"';
  for (char c : aTexto) {
    switch (c) {
      case '\0': aSaida += "\\u0000"; break;
      case '"': aSaida += "\\\""; break;
      case '/': aSaida += "\\/"; break;
      case '\\': aSaida += "\\\\"; break;
      default: aSaida += c;
    }
  }
  aSaida += '"';
}

namespace {

// The records of the dataset as it presents them now, written into aSaida as an array.
void Registros(std::string& aSaida, TkrvDataSet& aDataSet) {
  aSaida += '[';
  aDataSet.First();
  bool primeiro = true;
  // The end is tested after the body: a dataset without records still gives one record of empty values.
  do {
    if (!primeiro) aSaida += ',';
    primeiro = false;
    aSaida += '[';
    const auto& campos = aDataSet.Fields();
    for (std::size_t i = 0; i < campos.size(); ++i) {
      if (i) aSaida += ',';
      aSaida += "{\"Name\":";
      AcrescentarTextoJson(aSaida, campos[i].Name);
      aSaida += ",\"Size\":" + std::to_string(campos[i].Size) + ",\"Type\":\"string\",\"Value\":";
      AcrescentarTextoJson(aSaida, aDataSet.GetAt(i));
      aSaida += '}';
    }
    for (TkrvDataSet* detalhe : aDataSet.Details()) {
      if (!campos.empty() || aSaida.back() != '[') aSaida += ',';
      aSaida += "{\"IndexFieldNames\":";
      AcrescentarTextoJson(aSaida, detalhe->IndexFieldNames());
      aSaida += ",\"Items\":";
      Registros(aSaida, *detalhe);
      aSaida += ",\"MasterFields\":";
      AcrescentarTextoJson(aSaida, detalhe->MasterFields());
      aSaida += ",\"Name\":";
      AcrescentarTextoJson(aSaida, detalhe->Name());
      aSaida += ",\"Type\":\"dataset\"}";
    }
    aSaida += ']';
  } while (aDataSet.Next());
  aSaida += ']';
}

}  // namespace

std::string DataSetParaJson(TkrvDataSet& aDataSet) {
  std::string saida = "{\"Items\":";
  Registros(saida, aDataSet);
  saida += ",\"Name\":";
  AcrescentarTextoJson(saida, aDataSet.Name());
  saida += '}';
  return saida;
}

bool EhDataSetDetalhe(const std::vector<TkrvDataSource*>& aLista, const TkrvDataSet* aDataSet) {
  for (const TkrvDataSource* fonte : aLista) {
    if (!fonte || !fonte->DataSet()) continue;
    for (const TkrvDataSet* detalhe : fonte->DataSet()->Details())
      if (detalhe == aDataSet) return true;
  }
  return false;
}

std::string DataSetsParaJson(const std::vector<TkrvDataSource*>& aLista) {
  if (aLista.empty()) return {};
  std::string saida = "[";
  for (TkrvDataSource* fonte : aLista) {
    if (!fonte || !fonte->DataSet() || EhDataSetDetalhe(aLista, fonte->DataSet())) continue;
    if (saida.size() > 1) saida += ',';
    saida += DataSetParaJson(*fonte->DataSet());
  }
  return saida + ']';
}

}  // namespace krv

/*
 * Turns datasets into compact JSON by appending to one string. DataSetsParaJson picks the datasets
 * that have no listed master and DataSetParaJson wraps each one. Registros then walks the records
 * and calls itself for the details, which therefore appear inside the master record being written.
 * Writing moves the cursors: a dataset is sent to its first record and left at its end.
 */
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
void Registros(std::string& aSaida, table::TTable& aDataSet) {
  aSaida += '[';
  aDataSet.First();
  const auto& campos = aDataSet.Fields();
  const std::vector<table::TTable*> detalhes = aDataSet.Details();
  // The end is tested after the body: a dataset without records still gives one record of empty values.
  for (bool primeiro = true;; primeiro = false) {
    if (!primeiro) aSaida += ',';
    aSaida += '[';
    for (std::size_t i = 0; i < campos.size(); ++i) {
      if (i) aSaida += ',';
      aSaida += "{\"Name\":";
      AcrescentarTextoJson(aSaida, campos[i]->FieldName());
      aSaida += ",\"Size\":" + std::to_string(campos[i]->Size()) + ",\"Type\":\"string\",\"Value\":";
      AcrescentarTextoJson(aSaida, campos[i]->AsString());
      aSaida += '}';
    }
    // Details follow the fields in the same array. The recursion runs while this dataset stands on
    // the record being written and restarts the detail with First, so the detail is read again for
    // every master record.
    for (table::TTable* detalhe : detalhes) {
      // Without fields, the first detail comes right after the bracket and takes no comma.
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
    aDataSet.Next();
    if (aDataSet.Eof()) break;
  }
  aSaida += ']';
}

}  // namespace

std::string DataSetParaJson(table::TTable& aDataSet) {
  std::string saida = "{\"Items\":";
  Registros(saida, aDataSet);
  saida += ",\"Name\":";
  AcrescentarTextoJson(saida, aDataSet.Name());
  saida += '}';
  return saida;
}

bool EhDataSetDetalhe(const std::vector<table::TTable*>& aLista, const table::TTable* aDataSet) {
  for (const table::TTable* dataSet : aLista)
    if (dataSet && aDataSet && aDataSet->Master() == dataSet) return true;
  return false;
}

std::string DataSetsParaJson(const std::vector<table::TTable*>& aLista) {
  if (aLista.empty()) return {};
  std::string saida = "[";
  for (table::TTable* dataSet : aLista) {
    // A detail is skipped here because its master's record carries it. A list holding nothing but
    // nulls gives "[]".
    if (!dataSet || EhDataSetDetalhe(aLista, dataSet)) continue;
    if (saida.size() > 1) saida += ',';
    saida += DataSetParaJson(*dataSet);
  }
  return saida + ']';
}

}  // namespace krv

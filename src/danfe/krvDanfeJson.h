// The print data as the report engine reads it: one JSON array of datasets, each with its records, the
// records holding their field entries and then their details, nested under the master's record.
//
// The text is compact, keys stand in ascending character order, and exactly four characters are escaped
// (NUL, double quote, slash, backslash): line breaks and letters beyond ASCII pass unchanged, as the
// report templates expect. It is therefore written by hand, not by a JSON library.
#pragma once

#include <string>
#include <vector>

#include "datasets/table/krvTable.h"

namespace krv {

// Empty text for an empty list; otherwise the array of every listed dataset that is not a detail of
// another listed one.
std::string DataSetsParaJson(const std::vector<table::TTable*>& aLista);
// One dataset object (keys "Items", "Name") with its records and nested details.
std::string DataSetParaJson(table::TTable& aDataSet);
// True when aDataSet is a detail of any dataset in the list.
bool EhDataSetDetalhe(const std::vector<table::TTable*>& aLista, const table::TTable* aDataSet);
// A JSON string with the four escapes.
void AcrescentarTextoJson(std::string& aSaida, const std::string& aTexto);

}  // namespace krv

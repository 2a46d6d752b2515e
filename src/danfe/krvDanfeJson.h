// The print data as the report engine reads it: one JSON array of datasets, each with its records, the
// records holding their field entries and then their details, nested under the master's record.
//
// The text is compact, keys stand in ascending character order, and exactly four characters are escaped
// (NUL, double quote, slash, backslash): line breaks and letters beyond ASCII pass unchanged, as the
// report templates expect. It is therefore written by hand, not by a JSON library.
#pragma once

#include <string>
#include <vector>

#include "danfe/krvDataSet.h"

namespace krv {

// Empty text for an empty list; otherwise the array of every listed dataset that is not a detail of
// another listed one.
std::string DataSetsParaJson(const std::vector<TkrvDataSource*>& aLista);
// One dataset object (keys "Items", "Name") with its records and nested details.
std::string DataSetParaJson(TkrvDataSet& aDataSet);
// True when aDataSet is a detail of the dataset of any source in the list.
bool EhDataSetDetalhe(const std::vector<TkrvDataSource*>& aLista, const TkrvDataSet* aDataSet);
// A JSON string with the four escapes.
void AcrescentarTextoJson(std::string& aSaida, const std::string& aTexto);

}  // namespace krv

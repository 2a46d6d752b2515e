// The print data as the layouts read it: datasets of records, each record its fields in order and the
// datasets nested under it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krv::report {

struct TRecord;

struct TDataSet {
  std::string Name;
  std::vector<TRecord> Items;
};

struct TRecord {
  std::vector<std::pair<std::string, std::string>> Fields;
  std::vector<TDataSet> Details;

  // The field's value; "" when the record has no such field.
  const std::string& Get(std::string_view aName) const;
  bool Has(std::string_view aName) const;
  // The records of the nested dataset; none when it is absent.
  const std::vector<TRecord>& Detail(std::string_view aName) const;
};

enum class TDocumentKind { Danfe, CCe, Cancelamento, Resumo };

// The names of a kind of document: short (the print job) and as the heading of its page.
struct TDocumentNames {
  const char* Short;
  const char* Heading;
};
const TDocumentNames& NamesOf(TDocumentKind aKind);

struct TReportData {
  std::vector<TDataSet> DataSets;
  TDocumentKind Kind = TDocumentKind::Danfe;
  // The records of the top dataset "Dados".
  const std::vector<TRecord>& Dados() const;
};

// The data's text keeps line breaks and tabs raw inside strings; they are escaped before parsing.
std::string EscaparControles(std::string_view aJson);
// Reads the print data; the kind follows from the fields of "Dados".
TReportData LerDados(const std::string& aJson);

}  // namespace krv::report

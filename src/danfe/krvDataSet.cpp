/*
 * Keeps rows of text in append order and presents them through a filtered, sorted list of storage
 * indexes. Append and Set change the rows and raise a generation counter; First and Next move over
 * the list that Vista caches and CalcularVista rebuilds. A detail's list also depends on its
 * master's current row, so after the master moves, the detail needs First before its own current
 * row is meaningful.
 */
#include "danfe/krvDataSet.h"

#include <algorithm>
#include <stdexcept>

#include "rtl/Strings.h"

namespace krv {

TkrvDataSet::~TkrvDataSet() {
  // Both directions of the link are undone: the master forgets this detail, and the details lose
  // their source so that Master() does not follow it to a destroyed dataset. Master() reads
  // through the data source, so the source must still exist here.
  if (TkrvDataSet* master = Master()) {
    auto& linked = master->FLinked;
    linked.erase(std::remove(linked.begin(), linked.end(), this), linked.end());
  }
  for (TkrvDataSet* detail : FLinked) detail->FMasterSource = nullptr;
}

void TkrvDataSet::AdicionarCampo(std::string aName, TkrvFieldKind aKind, int aSize) {
  FFields.push_back({std::move(aName), aKind, aSize});
  // Values runs parallel to FFields; rows already stored get an empty text for the new field.
  for (TRow& row : FRows) row.Values.resize(FFields.size());
}

int TkrvDataSet::FieldIndex(std::string_view aName) const {
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (rtl::SameText(FFields[i].Name, aName)) return static_cast<int>(i);
  return -1;
}

TkrvDataSet* TkrvDataSet::Master() const { return FMasterSource ? FMasterSource->DataSet() : nullptr; }

void TkrvDataSet::SetMasterSource(TkrvDataSource* aMaster) {
  TkrvDataSet* next = aMaster ? aMaster->DataSet() : nullptr;
  // Another handle to the same dataset replaces only the pointer, so this detail keeps its place
  // in the master's link order, which Details() reports.
  if (next == Master()) {
    FMasterSource = aMaster;
    return;
  }
  if (TkrvDataSet* previous = Master()) {
    auto& linked = previous->FLinked;
    linked.erase(std::remove(linked.begin(), linked.end(), this), linked.end());
  }
  FMasterSource = aMaster;
  if (next) next->FLinked.push_back(this);
}

std::vector<TkrvDataSet*> TkrvDataSet::Details() const { return {FLinked.rbegin(), FLinked.rend()}; }

std::vector<std::string> TkrvDataSet::Keys(std::string_view aList) const {
  std::vector<std::string> keys;
  if (aList.empty()) return keys;
  // Names are trimmed and blank ones dropped: "a; ;b" gives "a" and "b". Index and master fields
  // are paired by position after this.
  for (std::string& key : rtl::Split(aList, ';'))
    if (!rtl::Trim(key).empty()) keys.push_back(rtl::Trim(key));
  return keys;
}

void TkrvDataSet::Append() {
  TRow row{kNone, std::vector<std::string>(FFields.size())};
  TkrvDataSet* master = Master();
  // The storage index of the master's current row ties the new row to it; it is kNone when the
  // master stands on no row.
  if (master) row.MasterRow = master->FCurrent;
  ++FGeracao;
  FRows.push_back(std::move(row));
  FCurrent = FRows.size() - 1;
  FAppending = true;
  FEof = false;
  // The key values are copied last because Set writes to the current row, which must already be
  // the new one. HasField guards the call, since Set raises on an absent field.
  if (master && master->HasCurrent()) {
    const std::vector<std::string> own = Keys(FIndexFieldNames);
    const std::vector<std::string> theirs = Keys(FMasterFields);
    for (std::size_t i = 0; i < theirs.size() && i < own.size(); ++i)
      if (HasField(own[i])) Set(own[i], master->Get(theirs[i]));
  }
}

// Storage indexes start again at 0 after this. Detail rows keep the master index they were
// appended under, so details must be emptied too before a master is refilled.
void TkrvDataSet::EmptyDataSet() {
  ++FGeracao;
  FRows.clear();
  FCurrent = kNone;
  FAppending = false;
  FEof = true;
}

std::string TkrvDataSet::GetAt(std::size_t aField) const {
  if (FCurrent == kNone || aField >= FFields.size()) return {};
  return FRows[FCurrent].Values[aField];
}

std::string TkrvDataSet::Get(std::string_view aName) const {
  const int index = FieldIndex(aName);
  return index < 0 ? std::string() : GetAt(static_cast<std::size_t>(index));
}

void TkrvDataSet::Set(std::string_view aName, std::string_view aValue) {
  const int index = FieldIndex(aName);
  if (index < 0) throw std::logic_error(FName + ": campo " + std::string(aName) + " não encontrado");
  if (FCurrent == kNone) throw std::logic_error(FName + ": nenhum registro corrente");
  const TkrvFieldDef& field = FFields[static_cast<std::size_t>(index)];
  std::string& slot = FRows[FCurrent].Values[static_cast<std::size_t>(index)];
  ++FGeracao;
  // A text field keeps its first characters up to its size; a blob keeps the whole value.
  if (field.Kind == TkrvFieldKind::Texto && rtl::Utf8Length(aValue) > static_cast<std::size_t>(field.Size))
    slot = rtl::Utf8LeftStr(aValue, static_cast<std::size_t>(field.Size));
  else
    slot = std::string(aValue);
}

const std::vector<std::size_t>& TkrvDataSet::Vista() const {
  const TkrvDataSet* master = Master();
  // Moving the master does not raise its generation, so its current row is compared as well. The
  // master's pointer is compared because linking and unlinking raise no counter either.
  const bool valida = FVista.Valida && FVista.Geracao == FGeracao && FVista.Mestre == master &&
                      (!master || (FVista.GeracaoMestre == master->FGeracao && FVista.CorrenteMestre == master->FCurrent));
  if (!valida) {
    FVista.Linhas = CalcularVista();
    FVista.Valida = true;
    FVista.Geracao = FGeracao;
    FVista.Mestre = master;
    FVista.GeracaoMestre = master ? master->FGeracao : 0;
    FVista.CorrenteMestre = master ? master->FCurrent : 0;
  }
  return FVista.Linhas;
}

std::vector<std::size_t> TkrvDataSet::CalcularVista() const {
  std::vector<std::size_t> rows;
  const TkrvDataSet* master = Master();
  if (master && !master->HasCurrent()) return rows;
  // The key fields and the master's values, once for the whole view.
  std::vector<std::pair<int, std::string>> keys;
  if (master) {
    const std::vector<std::string> own = Keys(FIndexFieldNames);
    const std::vector<std::string> theirs = Keys(FMasterFields);
    // Only as many fields as both lists have are matched. With index fields "a;b" and master field
    // "a", a filters and b merely sorts.
    for (std::size_t i = 0; i < theirs.size() && i < own.size(); ++i)
      keys.emplace_back(FieldIndex(own[i]), master->Get(theirs[i]));
  }
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const TRow& row = FRows[i];
    if (master && row.MasterRow != master->FCurrent) continue;
    bool equal = true;
    // An index field that does not exist counts as empty, so it matches only an empty master
    // value.
    for (const auto& [field, value] : keys)
      if ((field < 0 ? std::string() : row.Values[static_cast<std::size_t>(field)]) != value) equal = false;
    if (equal) rows.push_back(i);
  }
  std::vector<int> order;
  for (const std::string& key : Keys(FIndexFieldNames))
    if (const int field = FieldIndex(key); field >= 0) order.push_back(field);
  // Values compare as text, so "10" comes before "9". Rows with equal keys, or all rows when there
  // are no index fields, stay in append order.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    for (int field : order) {
      const std::string& x = FRows[a].Values[static_cast<std::size_t>(field)];
      const std::string& y = FRows[b].Values[static_cast<std::size_t>(field)];
      if (x != y) return x < y;
    }
    return false;
  });
  return rows;
}

bool TkrvDataSet::First() {
  FAppending = false;
  const std::vector<std::size_t>& rows = Vista();
  FCurrent = rows.empty() ? kNone : rows.front();
  FPosicao = 0;
  FEof = rows.empty();
  return !FEof;
}

bool TkrvDataSet::Next() {
  FAppending = false;
  const std::vector<std::size_t>& rows = Vista();
  // The current row is most often where the last move left it.
  auto at = FPosicao < rows.size() && rows[FPosicao] == FCurrent ? rows.begin() + static_cast<std::ptrdiff_t>(FPosicao)
                                                                 : std::find(rows.begin(), rows.end(), FCurrent);
  // At the end the current row stays on the last one and only FEof changes. A current row that is
  // no longer presented also ends the walk.
  if (at == rows.end() || ++at == rows.end()) {
    FEof = true;
    return false;
  }
  FCurrent = *at;
  FPosicao = static_cast<std::size_t>(at - rows.begin());
  return true;
}

}  // namespace krv

// The in-memory table of the print data: an ordered list of text fields, rows, a current row and an
// optional link to a master through its data source. A detail presents only the rows appended under the
// master's current row whose keys equal the master's, ordered by its index fields as text; a row appended
// while the master has a current row takes the master's key values.
//
// Rows remember the master row they were appended under, so the details of two notes (or two items) with
// the same key values never show under each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

enum class TkrvFieldKind { Texto, Blob };

struct TkrvFieldDef {
  std::string Name;
  TkrvFieldKind Kind = TkrvFieldKind::Texto;
  int Size = 255;
};

class TkrvDataSet;

// The handle through which details follow a dataset and the rest of the system reaches it.
class TkrvDataSource {
public:
  explicit TkrvDataSource(TkrvDataSet* aDataSet = nullptr) : FDataSet(aDataSet) {}
  TkrvDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TkrvDataSet* aDataSet) { FDataSet = aDataSet; }

private:
  TkrvDataSet* FDataSet;
};

class TkrvDataSet {
public:
  explicit TkrvDataSet(std::string aName) : FName(std::move(aName)) {}
  ~TkrvDataSet();
  TkrvDataSet(const TkrvDataSet&) = delete;
  TkrvDataSet& operator=(const TkrvDataSet&) = delete;

  const std::string& Name() const { return FName; }

  // Field definitions, fixed before the first row.
  void AdicionarCampo(std::string aName, TkrvFieldKind aKind, int aSize);
  const std::vector<TkrvFieldDef>& Fields() const { return FFields; }
  // Position of a field by name without regard to case; -1 when absent.
  int FieldIndex(std::string_view aName) const;
  bool HasField(std::string_view aName) const { return FieldIndex(aName) >= 0; }

  // Master-detail link: master data source, then index field names and master fields ("a;b").
  void SetMasterSource(TkrvDataSource* aMaster);
  void SetIndexFieldNames(std::string aValue) {
    FIndexFieldNames = std::move(aValue);
    ++FGeracao;
  }
  void SetMasterFields(std::string aValue) {
    FMasterFields = std::move(aValue);
    ++FGeracao;
  }
  TkrvDataSet* Master() const;
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  const std::string& MasterFields() const { return FMasterFields; }
  // The datasets linked to this one as master, in the reverse of the order they were linked.
  std::vector<TkrvDataSet*> Details() const;

  // Rows. Append adds a row and makes it current; Post ends the append (the row stays current).
  void Append();
  void Post() { FAppending = false; }
  bool Appending() const { return FAppending; }
  // Removes every row; fields and links stay.
  void EmptyDataSet();

  // Value of a field of the current row by name (any case); an absent field or no current row reads
  // empty. Writing to a field that does not exist, or with no current row, raises std::logic_error.
  std::string Get(std::string_view aName) const;
  void Set(std::string_view aName, std::string_view aValue);
  std::string GetAt(std::size_t aField) const;

  // The rows presented (under the master's current row, ordered by the index fields); navigation runs
  // over them. RecordCount counts them.
  std::vector<std::size_t> View() const { return Vista(); }
  std::size_t RecordCount() const { return Vista().size(); }
  bool First();           // false when nothing is presented
  bool Next();            // false at the end
  bool Eof() const { return FEof; }
  bool HasCurrent() const { return FCurrent != kNone; }

private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct TRow {
    std::size_t MasterRow;  // storage index of the master row it was appended under, kNone without one
    std::vector<std::string> Values;
  };
  std::vector<std::string> Keys(std::string_view aList) const;
  // The rows presented, worked out once while neither these rows nor the master's current row change
  // (a walk over n rows is then linear, not n sorts).
  const std::vector<std::size_t>& Vista() const;
  std::vector<std::size_t> CalcularVista() const;

  std::string FName;
  std::vector<TkrvFieldDef> FFields;
  std::vector<TRow> FRows;
  std::size_t FCurrent = kNone;  // storage index of the current row
  bool FAppending = false;
  bool FEof = true;
  TkrvDataSource* FMasterSource = nullptr;
  std::vector<TkrvDataSet*> FLinked;  // details in link order
  std::string FIndexFieldNames;
  std::string FMasterFields;
  std::size_t FPosicao = 0;  // place of the current row in the view after the last move
  std::size_t FGeracao = 0;  // counts the changes of rows and values
  struct TVista {
    bool Valida = false;
    std::size_t Geracao = 0, GeracaoMestre = 0, CorrenteMestre = 0;
    const TkrvDataSet* Mestre = nullptr;
    std::vector<std::size_t> Linhas;
  };
  mutable TVista FVista;
};

}  // namespace krv

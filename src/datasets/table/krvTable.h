// The in-memory table that holds one group of an NF-e: text fields in declaration order, records in
// insertion order, a cursor, the states of a client dataset (inactive, browse, edit, insert) with one
// pending record, hooks before post, before insert and after insert, and master-detail links that show a
// detail only the records whose key field holds the master's current value, following the master
// through every move, post and cancel, down to the grandchildren.
//
// As in the class library: a navigation or an append first brings the table to browse state (a pending
// record that was modified is posted, with its hooks; one that was not is discarded); Next past the last
// record sets Eof and stays on the last record; a hook that throws leaves the record pending.
// A value is written only in edit or insert state; otherwise EDatabaseError.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/Strings.h"

namespace krv::table {

// A misuse of the table engine (the class library's dataset error).
class EDatabaseError : public rtl::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EDatabaseError"; }
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TTable;

// A text field of a table. Values are UTF-8; Size counts characters and every value is cut to it.
class TField {
public:
  TField() = default;
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string aName) { FFieldName = std::move(aName); }
  // The component name (the table's part name and the field name).
  const std::string& Name() const { return FName; }
  void SetName(std::string aName) { FName = std::move(aName); }
  int Size() const { return FSize; }
  void SetSize(int aSize) { FSize = aSize; }
  bool Required() const { return FRequired; }
  void SetRequired(bool aValue) { FRequired = aValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool aValue) { FVisible = aValue; }
  // The label the messages name; the field name unless one was given.
  const std::string& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string aLabel) { FDisplayLabel = std::move(aLabel); }

  TTable* DataSet() const { return FTable; }

  // The value of the current record (the pending one in edit or insert state).
  bool IsNull() const;
  bool IsEmpty() const;  // null or empty text, without a copy of the value
  std::string AsString() const;
  // Stores the value cut to Size, then runs Changed.
  void SetAsString(std::string_view aValue);
  void Clear();

protected:
  // Runs after every assignment; a subclass may store a corrected value from here.
  virtual void Changed() {}
  // Stores the value as it is, without cut and without Changed.
  void StoreValue(std::string aValue);

private:
  friend class TTable;
  std::string FFieldName, FName, FDisplayLabel;
  int FSize = 0;
  bool FRequired = false;
  bool FVisible = true;
  TTable* FTable = nullptr;
  std::size_t FIndex = 0;
};

class TTable {
public:
  using THook = std::function<void(TTable&)>;
  using TRecord = std::vector<std::optional<std::string>>;

  TTable() = default;
  virtual ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string aName) { FName = std::move(aName); }

  // Fields are added while the table is inactive, named as they stay; the table owns them.
  TField& AddField(std::unique_ptr<TField> aField);
  const std::vector<std::unique_ptr<TField>>& Fields() const { return FFields; }
  // Case-insensitive; nullptr when absent.
  TField* FindField(std::string_view aFieldName) const;
  // As FindField; EDatabaseError "Field '%s' not found" when absent.
  TField& FieldByName(std::string_view aFieldName) const;

  THook BeforePost, BeforeInsert, AfterInsert;

  TDataSetState State() const { return FState; }
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void Open();
  void Close();
  bool Modified() const { return FModified; }

  void Append();
  void Edit();
  void Post();
  void Cancel();
  // Posts a modified pending record and discards one that was not modified.
  void CheckBrowseMode();
  // Removes every record (also those the link hides).
  void EmptyDataSet();

  void First();
  void Next();
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return FView->empty() && FState != TDataSetState::dsInsert; }
  // Records of the view (those the master link shows), without a pending insert.
  int RecordCount() const { return static_cast<int>(FView->size()); }
  // Every stored record, whatever the link shows.
  int TotalRecordCount() const { return static_cast<int>(FRecords.size()); }

  // Master-detail: this table shows only the records whose aKeyField equals aMaster's current
  // aMasterField; a record appended takes that value. A null master clears the link.
  void SetMaster(TTable* aMaster, std::string_view aMasterField, std::string_view aKeyField);
  TTable* Master() const { return FMaster; }

private:
  friend class TField;
  // The value held (the pending record's in edit or insert state), valid until the table next changes.
  const std::optional<std::string>& Value(std::size_t aIndex) const;
  void Store(std::size_t aIndex, std::optional<std::string> aValue);
  void CheckActive() const;
  void MasterChanged();
  void NotifyDetails();
  void DiscardPendingDetails();  // every detail below, at any depth
  const std::optional<std::string>& MasterValue() const;
  bool Linked() const { return FMaster && FMasterField; }
  // Points the view at the records the link shows now.
  void SelectView();
  // The records by key value, kept as records are posted (those without a key are shown by no master).
  void IndexRecord(std::size_t aRecord);
  void Reindex();

  std::string FName;
  std::vector<std::unique_ptr<TField>> FFields;
  rtl::TNoCaseMap<TField*> FFieldsByName;  // the first field of each name
  std::vector<TRecord> FRecords;
  std::vector<std::size_t> FAll;   // every index of FRecords: the view of a table without a link
  std::unordered_map<std::string, std::vector<std::size_t>> FByKey;  // linked: the indexes of each key, in order
  std::optional<std::size_t> FIndexedKey;  // the key field FByKey holds, while linked
  const std::vector<std::size_t>* FView = &FAll;  // indexes into FRecords, in record order
  std::size_t FCursor = 0;         // position in FView
  bool FEof = true;
  TDataSetState FState = TDataSetState::dsInactive;
  TRecord FBuffer;                 // the pending record
  bool FModified = false;
  std::size_t FSavedCursor = 0;    // where an insert started, for Cancel

  TTable* FMaster = nullptr;
  TField* FMasterField = nullptr;
  std::size_t FKeyIndex = 0;
  std::vector<TTable*> FDetails;
};

}  // namespace krv::table

// The in-memory table that holds one group of an NF-e, the print data of a DANFE or the records of an
// event batch: text fields in declaration order, records in insertion order, a cursor, the states of a
// client dataset (inactive, browse, edit, insert) with one pending record, hooks before post, before
// insert and after insert, and master-detail links that show a detail only the records whose key fields
// hold the master's current values, following the master through every move, post and cancel, down to
// the grandchildren.
//
// As in the class library: a navigation or an append first brings the table to browse state (a pending
// record that was modified is posted, with its hooks; one that was not is discarded); Next past the last
// record sets Eof and stays on the last record; a hook that throws leaves the record pending.
// A value is written only in edit or insert state; otherwise EDatabaseError.
//
// Every view (the records of each master's key values, in the order of the index fields) is kept as
// records are posted, so a move only picks a list: a walk over n records costs n steps.
#pragma once

#include <cstdint>
#include <deque>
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

// A text field is cut to its size; a memo keeps the whole value (its size is only what it declares).
enum class TFieldType { ftString, ftMemo };

// What a plain field is made of, for tables declared as lists.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;
};

// Which records of a detail a master record shows.
enum class TDetailScope {
  // Those whose key fields hold the master's values.
  KeyValues,
  // Of those, only the ones appended under that very master record: two masters with the same values
  // (two notes numbered alike, the same item number in two notes) never show each other's details.
  MasterRecord
};

class TTable;

// A text field of a table. Values are UTF-8; Size counts characters and every value of a text field is
// cut to it.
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
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType aType) { FDataType = aType; }
  bool Required() const { return FRequired; }
  void SetRequired(bool aValue) { FRequired = aValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool aValue) { FVisible = aValue; }
  // The label the messages name; the field name unless one was given.
  const std::string& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string aLabel) { FDisplayLabel = std::move(aLabel); }

  TTable* DataSet() const { return FTable; }
  // The place of the field in its table's field list.
  std::size_t Index() const { return FIndex; }

  // The value of the current record (the pending one in edit or insert state).
  bool IsNull() const;
  bool IsEmpty() const;  // null or empty text, without a copy of the value
  std::string AsString() const;
  // Stores the value (a text field's cut to Size), then runs Changed.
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
  TFieldType FDataType = TFieldType::ftString;
  bool FRequired = false;
  bool FVisible = true;
  TTable* FTable = nullptr;
  std::size_t FIndex = 0;
};

class TTable {
public:
  using THook = std::function<void(TTable&)>;

  TTable() = default;
  explicit TTable(std::string aName) : FName(std::move(aName)) {}
  virtual ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string aName) { FName = std::move(aName); }

  // Fields are added while the table is inactive, named as they stay; the table owns them.
  TField& AddField(std::unique_ptr<TField> aField);
  TField& AddField(const TFieldDef& aDef);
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

  // Master-detail: this table shows only the records whose key fields equal aMaster's current master
  // fields, pair by pair (lists of names separated by ";"); a record appended takes those values. A null
  // master clears the link.
  void SetMaster(TTable* aMaster, std::string_view aMasterFields, std::string_view aKeyFields,
                 TDetailScope aScope = TDetailScope::KeyValues);
  TTable* Master() const { return FMaster; }
  // The master fields as the link was given them.
  const std::string& MasterFields() const { return FMasterFieldNames; }
  // The tables linked to this one as their master, the last linked first.
  std::vector<TTable*> Details() const { return {FDetails.rbegin(), FDetails.rend()}; }

  // The view in the order of these fields' texts (names separated by ";"; a null reads as empty text),
  // records of equal texts in the order they were posted; empty: the order they were posted.
  void SetIndexFieldNames(std::string_view aFieldNames);
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }

private:
  friend class TField;
  using TRecordId = std::uint64_t;
  static constexpr TRecordId kNoRecord = 0;

  using TValue = std::optional<std::string_view>;
  // The pending record: a value or null for each field.
  using TBuffer = std::vector<std::optional<std::string>>;
  // A stored record. Its values lie packed in FData from Begin: Count entries (field index, end of its
  // value), in field order, then the values one after another; a null field takes no place, so a record
  // costs what it holds, not what its table declares.
  struct TStored {
    std::size_t Begin = 0;
    std::uint32_t Count = 0;
    TRecordId Id = kNoRecord;
    TRecordId Owner = kNoRecord;  // the master record it was appended under
  };

  // The value held (the pending record's in edit or insert state), valid until the table next changes.
  // Read for every field of every record a walk passes, so it stays inline.
  TValue Value(std::size_t aIndex) const {
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
      const std::optional<std::string>& value = FBuffer[aIndex];
      return value ? TValue(*value) : std::nullopt;
    }
    if (FState == TDataSetState::dsInactive || FView->empty()) return std::nullopt;
    return StoredValue((*FView)[FCursor], aIndex);
  }
  // A field's value in a stored record.
  TValue StoredValue(std::size_t aRecord, std::size_t aField) const;
  // Packs the pending record at the end of FData.
  TStored Pack(const TBuffer& aValues);
  std::size_t PackedSize(const TStored& aRecord) const;
  // Drops the place of the records given up once it outweighs the place of those kept.
  void Compact();
  void Store(std::size_t aIndex, std::optional<std::string> aValue);
  void CheckActive() const;
  // Brings the table to browse state and shows the first record of the view the link and order pick now.
  void Reselect();
  void NotifyDetails();
  void DiscardPendingDetails();  // every detail below, at any depth
  bool Linked() const { return FMaster && !FMasterFields.empty(); }
  bool LinkedBy(const TField* aMasterField) const;
  // The record shown now (the pending one in edit or insert state); kNoRecord when none.
  TRecordId CurrentRecordId() const;
  // Points the view at the records the link shows now.
  void SelectView();
  // The list a record belongs to, from its values and the master record it was appended under; nullptr
  // when it belongs to none (a null key, or no master record).
  std::optional<std::string_view> ListKey(std::size_t aRecord, std::string& aScratch) const;
  // The list the master's current record shows; none when it shows none.
  std::optional<std::string_view> MasterListKey();
  // Whether the views are lists by key (a link or an order) rather than every record in record order.
  bool Listed() const { return Linked() || !FOrder.empty(); }
  // a before b in the view's order.
  bool Before(std::size_t a, std::size_t b) const;
  // The place of a record in a view; the view's size when it is not there.
  std::size_t PositionIn(const std::vector<std::size_t>& aView, std::size_t aRecord) const;
  // Puts a record in its list, or takes it out, as records are posted.
  void ListRecord(std::size_t aRecord);
  void UnlistRecord(std::size_t aRecord);
  // Lists every record again when what the lists are made of changed.
  void Relist();

  std::string FName;
  std::vector<std::unique_ptr<TField>> FFields;
  rtl::TNoCaseMap<TField*> FFieldsByName;  // the first field of each name
  std::vector<TStored> FRecords;
  std::vector<char> FData;        // the packed values of FRecords
  std::size_t FDataGivenUp = 0;   // bytes of FData no record holds any longer
  TRecordId FLastId = kNoRecord;  // ids are never given twice
  std::vector<std::size_t> FAll;  // every index of FRecords: the view of a table without a link or order
  // The records of each key, in view order, the lists in the order they were made, found by their keys
  // through an open-addressing index. A walk of the master and the filling of a record's details ask for
  // the list last found or the one made after it, so those two are tried first, and a master's new record
  // asks again and again for a key no list has yet, so the last key found absent is remembered until a
  // list is made. Emptied lists keep their room for the next records (the next NF-e fills the same
  // tables), so a table that is filled, emptied and filled again allocates nothing once it has held as
  // many lists.
  struct TList {
    std::string Key;
    std::size_t Hash = 0, Slot = 0;
    std::vector<std::size_t> Records;
  };
  std::deque<TList> FLists;     // a list keeps its place while others are made; the first FListCount in use
  std::size_t FListCount = 0;
  // Of each slot, the upper half of its key's hash and its list's place + 1 in the lower; 0 for a free
  // slot. A search compares hashes without reading the lists.
  std::vector<std::uint64_t> FSlots;
  std::size_t FLastList = 0;
  std::string FAbsentKey;
  bool FAbsent = false;  // FAbsentKey has no list
  // The list of a key; nullptr when there is none.
  std::vector<std::size_t>* FindList(std::string_view aKey);
  std::vector<std::size_t>& MakeList(std::string_view aKey);
  void ClearLists();
  // What FLists were made from; a link set again on the same keys keeps them.
  struct TListing {
    bool Listed = false;
    std::vector<std::size_t> Keys, Order;
    TDetailScope Scope = TDetailScope::KeyValues;
    bool operator==(const TListing&) const = default;
  } FListing;
  std::string FListScratch, FMasterScratch;  // keys built for a record and for the master
  const std::vector<std::size_t>* FView = &FAll;  // indexes into FRecords, in view order
  std::size_t FCursor = 0;                        // position in FView
  bool FEof = true;
  TDataSetState FState = TDataSetState::dsInactive;
  TBuffer FBuffer;  // the pending record
  TRecordId FBufferId = kNoRecord, FBufferOwner = kNoRecord;
  bool FModified = false;
  std::size_t FSavedCursor = 0;  // where an insert started, for Cancel

  TTable* FMaster = nullptr;
  std::string FMasterFieldNames;
  std::vector<TField*> FMasterFields;  // the master's, paired with FKeys
  std::vector<std::size_t> FKeys;      // indexes of this table's key fields
  TDetailScope FScope = TDetailScope::KeyValues;
  std::string FIndexFieldNames;
  std::vector<std::size_t> FOrder;  // indexes of the index fields
  std::vector<TTable*> FDetails;     // in link order
};

}  // namespace krv::table

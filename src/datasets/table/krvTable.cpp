/*
 * Stores records as packed bytes in FData, located by FRecords, and shows them through FView, a
 * list of record indexes in which FCursor is the position. Append and Edit open a pending record
 * in FBuffer, Store writes to it, and Post packs it and puts its index in the list its key values
 * select. The master and its details share no records: a detail builds a key from the master's
 * current values and looks up its own list under it. A move, post, cancel, open or close ends in
 * NotifyDetails, whose Reselect settles a detail's pending record, picks its list again and passes
 * the signal further down. Fields must be added while the table is closed.
 */
#include "datasets/table/krvTable.h"

#include <algorithm>
#include <cstring>

#include "rtl/Strings.h"

namespace krv::table {

namespace {
// Its address also serves as a mark: Post compares FView with it to learn that the view had no
// list when it was last selected.
const std::vector<std::size_t> kNoRecords;
const std::string kOneList;  // the list of a table ordered without a link

// The names of a ";" list, blanks around each trimmed, empty ones left out.
std::vector<std::string> Names(std::string_view aList) {
  // The order is kept, because SetMaster pairs two such lists by position. Empty names go before
  // the pairing: "A; ;B" gives A and B, and so pairs with "X;Y".
  std::vector<std::string> names;
  for (std::string& name : rtl::Split(aList, ';'))
    if (std::string trimmed = rtl::Trim(name); !trimmed.empty()) names.push_back(std::move(trimmed));
  return names;
}

// The packed entry of a stored value: its field and the end of its value among the record's values.
struct TEntry {
  // End counts from the first value byte of the record, not from its entries, so a value starts
  // where the entry before it ends.
  std::uint32_t Field, End;
};
constexpr std::size_t kEntry = sizeof(TEntry);

// Copied out rather than read through a pointer: values of any length lie between the entries of
// different records, so an entry may start at an unaligned byte.
TEntry EntryAt(const char* aEntries, std::size_t aAt) {
  TEntry entry;
  std::memcpy(&entry, aEntries + aAt * kEntry, kEntry);
  return entry;
}

// One part of a list key: its length, then its bytes, so that no two lists of values read alike.
void AppendPart(std::string& aKey, std::string_view aPart) {
  // Without the length, the values "ab", "c" and "a", "bc" would both give the key "abc" and share
  // one list.
  const std::uint64_t size = aPart.size();
  aKey.append(reinterpret_cast<const char*>(&size), sizeof size);
  aKey.append(aPart);
}
}  // namespace

// ---- TField ------------------------------------------------------------------------------------------

bool TField::IsNull() const { return !FTable || !FTable->Value(FIndex).has_value(); }

bool TField::IsEmpty() const {
  if (!FTable) return true;
  const TTable::TValue value = FTable->Value(FIndex);
  return !value || value->empty();
}

// Returns a copy, since the view from Value points into FBuffer or FData and the next change to
// the table may invalidate it. Null and empty text both come back as an empty string; IsNull tells
// them apart.
std::string TField::AsString() const {
  if (!FTable) return {};
  const TTable::TValue value = FTable->Value(FIndex);
  return value ? std::string(*value) : std::string();
}

void TField::SetAsString(std::string_view aValue) {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  // A caller's text that is not UTF-8 is Windows-1252, and is read as such before its characters are counted.
  std::string value = rtl::EnsureUtf8(aValue);
  // No more bytes than the size: no more characters either.
  if (FDataType == TFieldType::ftString && FSize > 0 && value.size() > static_cast<std::size_t>(FSize) &&
      rtl::Utf8Length(value) > static_cast<std::size_t>(FSize))
    value = rtl::Utf8LeftStr(value, FSize);
  // Stored before Changed runs, so that an override reads the new value. If Store throws because
  // the table is not in edit or insert state, Changed does not run.
  FTable->Store(FIndex, std::move(value));
  Changed();
}

// Does not call Changed, which lets an override of Changed store a corrected value without calling
// itself again.
void TField::StoreValue(std::string aValue) {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FTable->Store(FIndex, std::move(aValue));
}

// Stores a null, not an empty text, and does not run Changed.
void TField::Clear() {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FTable->Store(FIndex, std::nullopt);
}

// ---- TTable ------------------------------------------------------------------------------------------

TTable::~TTable() {
  if (FMaster) std::erase(FMaster->FDetails, this);
  for (TTable* detail : FDetails) {
    // The details' FMasterFields point to fields this table owns, so they are emptied together
    // with FMaster before those fields are destroyed.
    detail->FMaster = nullptr;
    detail->FMasterFields.clear();
  }
}

TField& TTable::AddField(std::unique_ptr<TField> aField) {
  if (Active()) throw EDatabaseError("Cannot add fields to the open dataset " + FName);
  aField->FTable = this;
  // The index must equal the place in FFields: it addresses FBuffer and is written into the packed
  // entries. A record stored before a field was added has no entry for it and reads as null there.
  aField->FIndex = FFields.size();
  // try_emplace leaves an existing name alone, so of two fields with the same name a search finds
  // the first; the second is still reached through Fields.
  FFieldsByName.try_emplace(aField->FieldName(), aField.get());
  FFields.push_back(std::move(aField));
  return *FFields.back();
}

TField& TTable::AddField(const TFieldDef& aDef) {
  auto field = std::make_unique<TField>();
  // The name is set before the other overload runs, because that one registers the field under the
  // name it has at that moment.
  field->SetFieldName(aDef.Name);
  field->SetDataType(aDef.DataType);
  field->SetSize(aDef.Size);
  return AddField(std::move(field));
}

TField* TTable::FindField(std::string_view aFieldName) const {
  auto it = FFieldsByName.find(aFieldName);
  return it != FFieldsByName.end() ? it->second : nullptr;
}

TField& TTable::FieldByName(std::string_view aFieldName) const {
  TField* field = FindField(aFieldName);
  if (!field) throw EDatabaseError("Field '" + std::string(aFieldName) + "' not found");
  return *field;
}

void TTable::CheckActive() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset " + FName);
}

void TTable::Open() {
  if (Active()) return;
  FState = TDataSetState::dsBrowse;
  // Records survive Close, so opening shows them again. The view is picked anew because Reselect
  // does nothing on a closed table, and the master may have moved meanwhile.
  SelectView();
  FCursor = 0;
  FEof = FView->empty();
  NotifyDetails();
}

void TTable::Close() {
  if (!Active()) return;
  // A pending record is dropped here without being posted. The state changes before the details
  // are told, so a linked detail finds no master values and shows an empty view.
  FBuffer.clear();
  FModified = false;
  FState = TDataSetState::dsInactive;
  NotifyDetails();
}

// Finds the first entry whose field is not below aField. Example: field 1 = "ab" and field 4 = "c"
// are packed as entries (1, 2) and (4, 3), then "abc". Field 4 is found at entry 1 and spans bytes
// 2 to 3, "c"; field 2 also lands on entry 1, whose field differs, so it is null. An empty text
// has an entry and stays distinct from null. The result points into FData and is lost once Pack or
// Compact moves it.
TTable::TValue TTable::StoredValue(std::size_t aRecord, std::size_t aField) const {
  const TStored& record = FRecords[aRecord];
  const char* entries = FData.data() + record.Begin;
  // The entries are in field order.
  std::uint32_t low = 0, high = record.Count;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (EntryAt(entries, middle).Field < aField)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == record.Count) return std::nullopt;
  const TEntry entry = EntryAt(entries, low);
  if (entry.Field != aField) return std::nullopt;
  const std::uint32_t begin = low == 0 ? 0 : EntryAt(entries, low - 1).End;
  return std::string_view(entries + record.Count * kEntry + begin, entry.End - begin);
}

// Works in two passes: the first counts entries and bytes so that FData grows once, the second
// writes. Id and Owner are left unset for Post to fill in.
TTable::TStored TTable::Pack(const TBuffer& aValues) {
  TStored record;
  record.Begin = FData.size();
  std::size_t bytes = 0;
  for (const std::optional<std::string>& value : aValues)
    if (value) {
      ++record.Count;
      bytes += value->size();
    }
  // Field and End are 32-bit, so a larger total would wrap. The check comes before FData grows.
  if (bytes > UINT32_MAX || aValues.size() > UINT32_MAX)
    throw EDatabaseError("Record too large for the dataset " + FName);
  // The resize may move the buffer, so the pointers into it are taken afterwards.
  FData.resize(record.Begin + record.Count * kEntry + bytes);
  char* entries = FData.data() + record.Begin;
  char* values = entries + record.Count * kEntry;
  std::uint32_t at = 0, end = 0;
  for (std::size_t field = 0; field < aValues.size(); ++field) {
    if (!aValues[field]) continue;
    const std::string& value = *aValues[field];
    std::memcpy(values + end, value.data(), value.size());
    end += static_cast<std::uint32_t>(value.size());
    const TEntry entry{static_cast<std::uint32_t>(field), end};
    std::memcpy(entries + at++ * kEntry, &entry, kEntry);
  }
  return record;
}

std::size_t TTable::PackedSize(const TStored& aRecord) const {
  // The End of the last entry is the total of the value bytes: two entries of 8 bytes and 3 bytes
  // of values make 19. A record of nulls alone has no entry to read and takes 0 bytes.
  return aRecord.Count * kEntry + (aRecord.Count == 0 ? 0 : EntryAt(FData.data() + aRecord.Begin, aRecord.Count - 1).End);
}

void TTable::Compact() {
  // With 10000 bytes in FData, 4999 given up are left alone and 5000 trigger the copy. The bytes
  // copied thus stay about level with those given up, which keeps the cost per edit low.
  if (FDataGivenUp < 4096 || FDataGivenUp < FData.size() / 2) return;
  std::vector<char> kept;
  kept.reserve(FData.size() - FDataGivenUp);
  for (TStored& record : FRecords) {
    const char* packed = FData.data() + record.Begin;
    // The size must be read before Begin changes, since PackedSize looks up the last entry in the
    // old buffer through Begin. Record indexes do not change, so the lists stay valid.
    const std::size_t size = PackedSize(record);
    record.Begin = kept.size();
    kept.insert(kept.end(), packed, packed + size);
  }
  FData = std::move(kept);
  FDataGivenUp = 0;
}

void TTable::Store(std::size_t aIndex, std::optional<std::string> aValue) {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode: " + FName);
  FBuffer[aIndex] = std::move(aValue);
  // Set even if the value equals the old one, so CheckBrowseMode will then post the record rather
  // than discard it.
  FModified = true;
  // A detail reads the master's pending value, so a changed master field alters what it shows at
  // once, before the master is posted.
  for (TTable* detail : FDetails)
    if (detail->LinkedBy(FFields[aIndex].get())) detail->Reselect();
}

bool TTable::LinkedBy(const TField* aMasterField) const {
  return std::find(FMasterFields.begin(), FMasterFields.end(), aMasterField) != FMasterFields.end();
}

// A hook that throws inside Post leaves through here, so First, Next or Append stops before it has
// moved anything.
void TTable::CheckBrowseMode() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  if (FModified)
    Post();
  else
    Cancel();
}

void TTable::Append() {
  CheckActive();
  CheckBrowseMode();
  // Runs while the table is still in browse state: if the hook throws, no insert has begun.
  if (BeforeInsert) BeforeInsert(*this);
  // Read after CheckBrowseMode, because posting an earlier pending record can move the cursor.
  FSavedCursor = FCursor;
  FBuffer.assign(FFields.size(), std::nullopt);
  // The id is given now and not at Post, so that details appended under this unposted record can
  // already name it as their owner. A cancelled id is not reused: if 7 is given up, the next
  // insert gets 8 and cannot pick up details of 7.
  FBufferId = ++FLastId;
  FBufferOwner = kNoRecord;
  if (Linked()) {
    for (std::size_t i = 0; i < FKeys.size(); ++i)
      if (const TValue value = FMaster->Value(FMasterFields[i]->FIndex)) FBuffer[FKeys[i]] = std::string(*value);
    // The owner and the key values are fixed at this point, so the record still belongs to this
    // master record if it is posted after the master has moved on.
    FBufferOwner = FMaster->CurrentRecordId();
  }
  FState = TDataSetState::dsInsert;
  // The key values copied above do not count as a modification. What AfterInsert stores does,
  // since Store sets the flag again.
  FModified = false;
  NotifyDetails();
  if (AfterInsert) AfterInsert(*this);
}

void TTable::Edit() {
  CheckActive();
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  // There is no record to edit, so an empty view starts an insert, with its hooks and the master's
  // key values.
  if (FView->empty()) {
    Append();
    return;
  }
  const std::size_t record = (*FView)[FCursor];
  // The values are copied into strings of their own, so the pending record does not depend on
  // FData. The details are not notified, as the master values they read stay the same.
  FBuffer.assign(FFields.size(), std::nullopt);
  for (std::size_t field = 0; field < FFields.size(); ++field)
    if (const TValue value = StoredValue(record, field)) FBuffer[field] = std::string(*value);
  FState = TDataSetState::dsEdit;
  FModified = false;
}

void TTable::Post() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  // Runs before anything is stored, so a hook that throws leaves the record pending with its
  // values intact. The hook may still change fields, as the state is not yet browse.
  if (BeforePost) BeforePost(*this);
  std::size_t record;
  if (FState == TDataSetState::dsInsert) {
    // New records go at the end, so indexes rise in the order of posting. FAll therefore stays
    // sorted, and Before can use the index to settle ties.
    record = FRecords.size();
    TStored stored = Pack(FBuffer);
    stored.Id = FBufferId;
    stored.Owner = FBufferOwner;
    FRecords.push_back(stored);
    FAll.push_back(record);
    ListRecord(record);
  } else {
    record = (*FView)[FCursor];
    // Compares optionals, so a change from null to empty text counts as a change. It matters for a
    // key, where null belongs to no list.
    const auto changed = [this, record](std::size_t aField) {
      const std::optional<std::string>& value = FBuffer[aField];
      return StoredValue(record, aField) != (value ? TValue(*value) : std::nullopt);
    };
    bool moves = false;  // to another list, or to another place in its own
    if (Listed()) {
      for (std::size_t key : FKeys) moves = moves || changed(key);
      for (std::size_t field : FOrder) moves = moves || changed(field);
    }
    // Must come before the new values are packed: the old list is found through the values still
    // stored.
    if (moves) UnlistRecord(record);
    FDataGivenUp += PackedSize(FRecords[record]);
    const TStored packed = Pack(FBuffer);
    // Id and Owner are left as they were, so an edited record keeps its details and its master.
    FRecords[record].Begin = packed.Begin;
    FRecords[record].Count = packed.Count;
    // Runs once the record points to its new bytes, since Compact copies what FRecords refers to
    // and drops the rest.
    Compact();
    if (moves) ListRecord(record);
  }
  FBuffer.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  // The master has not moved, so the view is the list it was (a new list leaves the other lists in place);
  // only a view of no list yet may now have one.
  if (FView == &kNoRecords) SelectView();
  // An insert may land anywhere in an ordered view. A record whose key changed may have left the
  // view altogether; the cursor then goes to the first record.
  const std::size_t at = PositionIn(*FView, record);
  FCursor = at < FView->size() ? at : 0;
  FEof = FView->empty();
  NotifyDetails();
}

void TTable::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  const bool inserting = FState == TDataSetState::dsInsert;
  FBuffer.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  // An edit did not move the cursor, so it needs no restoring. For an insert the saved place is
  // limited to the last record, or 0 in an empty view.
  if (inserting) FCursor = FView->empty() ? 0 : std::min(FSavedCursor, FView->size() - 1);
  FEof = FView->empty();
  // The pending records of the details belong to the record given up: they go with it, unchecked and
  // unposted (posting them would run their checks, and leave orphans of an insert that never was).
  DiscardPendingDetails();
  // Has to follow the discard: Reselect would post any detail record still pending and modified.
  NotifyDetails();
}

void TTable::DiscardPendingDetails() {
  // A copy, because it serves as the stack of the walk and is consumed by it.
  std::vector<TTable*> pending = FDetails;
  while (!pending.empty()) {  // a walk of the detail tree without recursion
    TTable* detail = pending.back();
    pending.pop_back();
    if (detail->FState == TDataSetState::dsEdit || detail->FState == TDataSetState::dsInsert) {
      detail->FBuffer.clear();
      detail->FState = TDataSetState::dsBrowse;
      detail->FModified = false;
    }
    pending.insert(pending.end(), detail->FDetails.begin(), detail->FDetails.end());
  }
}

void TTable::EmptyDataSet() {
  CheckActive();
  // Drops the pending record, and those of the details, before the storage goes. The details'
  // stored records are not removed, and FLastId is kept so that later records do not take the ids
  // of those cleared.
  Cancel();
  FRecords.clear();
  FData.clear();
  FDataGivenUp = 0;
  FAll.clear();
  ClearLists();
  // The lists have just been cleared, so a view of one of them must be chosen anew.
  SelectView();
  FCursor = 0;
  FEof = true;
  NotifyDetails();
}

void TTable::First() {
  CheckActive();
  CheckBrowseMode();
  FCursor = 0;
  FEof = FView->empty();
  NotifyDetails();
}

void TTable::Next() {
  CheckActive();
  CheckBrowseMode();
  // Written as an addition because size() - 1 would wrap on an empty view; there 1 < 0 is false
  // and Eof is set. On the last record nothing moves, so the details are not notified.
  if (FCursor + 1 < FView->size()) {
    ++FCursor;
    FEof = false;
    NotifyDetails();
  } else {
    FEof = true;
  }
}

void TTable::SetMaster(TTable* aMaster, std::string_view aMasterFields, std::string_view aKeyFields,
                       TDetailScope aScope) {
  std::vector<TField*> masterFields;
  std::vector<std::size_t> keys;
  if (aMaster) {
    const std::vector<std::string> theirs = Names(aMasterFields), own = Names(aKeyFields);
    if (theirs.size() != own.size())
      throw EDatabaseError("Master fields '" + std::string(aMasterFields) + "' do not pair with key fields '" +
                           std::string(aKeyFields) + "' of " + FName);
    // All names are resolved before any member changes, so an unknown name throws while the old
    // link is still in force.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      masterFields.push_back(&aMaster->FieldByName(theirs[i]));
      keys.push_back(FieldByName(own[i]).FIndex);
    }
  }
  // Also done when the master stays the same, so this table does not appear twice among its
  // details.
  if (FMaster) std::erase(FMaster->FDetails, this);
  FMaster = aMaster;
  FMasterFields = std::move(masterFields);
  FKeys = std::move(keys);
  FScope = aScope;
  FMasterFieldNames = aMaster ? std::string(aMasterFields) : std::string();
  if (aMaster) aMaster->FDetails.push_back(this);
  Relist();
  if (Active()) Reselect();
}

void TTable::SetIndexFieldNames(std::string_view aFieldNames) {
  // Built aside first: an unknown field name throws with the previous order still in place.
  std::vector<std::size_t> order;
  for (const std::string& name : Names(aFieldNames)) order.push_back(FieldByName(name).FIndex);
  FIndexFieldNames = std::string(aFieldNames);
  FOrder = std::move(order);
  Relist();
  Reselect();
}

TTable::TRecordId TTable::CurrentRecordId() const {
  // An insert reports the id it will keep once posted, so details appended before and after the
  // post have the same owner.
  if (FState == TDataSetState::dsInsert) return FBufferId;
  if (FState == TDataSetState::dsInactive || FView->empty()) return kNoRecord;
  return FRecords[(*FView)[FCursor]].Id;
}

std::optional<std::string_view> TTable::ListKey(std::size_t aRecord, std::string& aScratch) const {
  if (!Linked()) return kOneList;
  // A single key needs no length prefix, so the stored bytes serve as the key without a copy. The
  // result may point into FData or aScratch and must be used before either changes.
  if (FScope == TDetailScope::KeyValues && FKeys.size() == 1) return StoredValue(aRecord, FKeys.front());
  aScratch.clear();
  if (FScope == TDetailScope::MasterRecord) {
    const TRecordId owner = FRecords[aRecord].Owner;
    if (owner == kNoRecord) return std::nullopt;
    aScratch.append(reinterpret_cast<const char*>(&owner), sizeof owner);
  }
  for (std::size_t key : FKeys) {
    const TValue value = StoredValue(aRecord, key);
    if (!value) return std::nullopt;  // a null key is shown by no master
    AppendPart(aScratch, *value);
  }
  return aScratch;
}

// Must build the same bytes as ListKey, branch by branch and field by field, or a detail would not
// find its records. The pairing check in SetMaster keeps FKeys and FMasterFields equally long.
// Needs a master, so SelectView asks Linked first.
std::optional<std::string_view> TTable::MasterListKey() {
  if (FScope == TDetailScope::KeyValues && FMasterFields.size() == 1)
    return FMaster->Value(FMasterFields.front()->FIndex);
  FMasterScratch.clear();
  if (FScope == TDetailScope::MasterRecord) {
    const TRecordId owner = FMaster->CurrentRecordId();
    if (owner == kNoRecord) return std::nullopt;
    FMasterScratch.append(reinterpret_cast<const char*>(&owner), sizeof owner);
  }
  for (const TField* field : FMasterFields) {
    const TValue value = FMaster->Value(field->FIndex);
    if (!value) return std::nullopt;
    AppendPart(FMasterScratch, *value);
  }
  return FMasterScratch;
}

// Compares bytes, not numbers: "10" comes before "9". Equal texts fall back to the record index,
// so two different records are never equivalent and a binary search finds an exact place.
bool TTable::Before(std::size_t a, std::size_t b) const {
  for (std::size_t field : FOrder) {
    const std::string_view textX = StoredValue(a, field).value_or(std::string_view());
    const std::string_view textY = StoredValue(b, field).value_or(std::string_view());
    if (textX != textY) return textX < textY;
  }
  return a < b;
}

std::size_t TTable::PositionIn(const std::vector<std::size_t>& aView, std::size_t aRecord) const {
  // Without an order a view is sorted by index, so the search can skip reading any stored values.
  // With one, the record's new values must already be packed.
  const auto at = FOrder.empty()
                      ? std::lower_bound(aView.begin(), aView.end(), aRecord)
                      : std::lower_bound(aView.begin(), aView.end(), aRecord,
                                         [this](std::size_t a, std::size_t b) { return Before(a, b); });
  return at != aView.end() && *at == aRecord ? static_cast<std::size_t>(at - aView.begin()) : aView.size();
}

void TTable::ListRecord(std::size_t aRecord) {
  if (!Listed()) return;
  const std::optional<std::string_view> key = ListKey(aRecord, FListScratch);
  if (!key) return;
  std::vector<std::size_t>* list = FindList(*key);
  std::vector<std::size_t>& records = list ? *list : MakeList(*key);
  // Records come most often in order: the place is then the end.
  if (records.empty() || Before(records.back(), aRecord)) {
    records.push_back(aRecord);
    return;
  }
  records.insert(std::lower_bound(records.begin(), records.end(), aRecord,
                                  [this](std::size_t a, std::size_t b) { return Before(a, b); }),
                 aRecord);
}

void TTable::UnlistRecord(std::size_t aRecord) {
  const std::optional<std::string_view> key = ListKey(aRecord, FListScratch);
  if (!key) return;
  // A list that becomes empty is kept in the index, so an FView pointing to it stays valid.
  if (std::vector<std::size_t>* list = FindList(*key)) std::erase(*list, aRecord);
}

void TTable::Relist() {
  // A link set again on the same keys and order keeps its lists: records posted since were listed as posted.
  TListing listing{Listed(), Listed() ? FKeys : std::vector<std::size_t>(), FOrder, FScope};
  // The master itself is not compared, because ListKey reads nothing but what this table has
  // stored. The scope is, since it decides whether the owner id is part of the key.
  if (listing == FListing) {
    SelectView();
    return;
  }
  FListing = std::move(listing);
  ClearLists();  // a table without link or order keeps no lists
  for (std::size_t i = 0; i < FRecords.size(); ++i) ListRecord(i);
  SelectView();
}

namespace {
constexpr std::uint64_t kPlaceBits = 0xFFFFFFFFu;
std::uint64_t SlotOf(std::size_t aHash, std::size_t aPlace) {
  // The place is stored plus one so that a slot in use is not 0 even for place 0 and a hash whose
  // upper half is 0. The limit in MakeList keeps the sum within 32 bits.
  return (static_cast<std::uint64_t>(aHash) & ~kPlaceBits) | static_cast<std::uint64_t>(aPlace + 1);
}
}  // namespace

std::vector<std::size_t>* TTable::FindList(std::string_view aKey) {
  for (const std::size_t at : {FLastList, FLastList + 1})
    if (at < FListCount && FLists[at].Key == aKey) {
      FLastList = at;
      return &FLists[at].Records;
    }
  // The test for no lists also guards the mask below, which would wrap while FSlots is still
  // empty.
  if (FListCount == 0 || (FAbsent && FAbsentKey == aKey)) return nullptr;
  const std::size_t hash = std::hash<std::string_view>()(aKey), mask = FSlots.size() - 1;
  const std::uint64_t upper = static_cast<std::uint64_t>(hash) & ~kPlaceBits;
  // Probes neighbouring slots until a free one proves the key absent. This works because slots are
  // not freed singly, ClearLists empties them all together, and because MakeList keeps at least
  // half of them free.
  for (std::size_t slot = hash & mask; FSlots[slot] != 0; slot = (slot + 1) & mask) {
    // Passes over most other keys without touching FLists. Equal upper halves do not prove equal
    // keys, so the text is still compared.
    if ((FSlots[slot] & ~kPlaceBits) != upper) continue;
    const std::size_t place = (FSlots[slot] & kPlaceBits) - 1;
    if (FLists[place].Key == aKey) {
      FLastList = place;
      return &FLists[place].Records;
    }
  }
  FAbsentKey.assign(aKey);
  FAbsent = true;
  return nullptr;
}

// The key must have no list yet, which ListRecord ensures by calling FindList first; a second list
// under the same key would split its records.
std::vector<std::size_t>& TTable::MakeList(std::string_view aKey) {
  if (FListCount >= kPlaceBits - 1) throw EDatabaseError("Too many lists in the dataset " + FName);
  FAbsent = false;
  // At most half the slots in use, so that a search ends soon at a free one.
  if (2 * (FListCount + 1) > FSlots.size()) {
    // The size starts at 16 and doubles, so it stays a power of two and size - 1 works as a mask.
    // Sixteen slots serve 8 lists; the ninth gives 18 > 16 and grows them to 32. The stored hashes
    // spare hashing the keys again, and Slot is renewed because ClearLists frees slots through it.
    FSlots.assign(std::max<std::size_t>(16, 2 * FSlots.size()), 0);
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = 0; at < FListCount; ++at) {
      std::size_t slot = FLists[at].Hash & mask;
      while (FSlots[slot] != 0) slot = (slot + 1) & mask;
      FSlots[slot] = SlotOf(FLists[at].Hash, at);
      FLists[at].Slot = slot;
    }
  }
  // Entries left by ClearLists are reused before new ones are added. Adding at the end of a deque
  // leaves references to its elements valid, so FView and the lists already handed out are not
  // disturbed.
  if (FListCount == FLists.size()) FLists.emplace_back();
  TList& list = FLists[FListCount];
  list.Key.assign(aKey);
  list.Hash = std::hash<std::string_view>()(aKey);
  list.Records.clear();
  const std::size_t mask = FSlots.size() - 1;
  std::size_t slot = list.Hash & mask;
  while (FSlots[slot] != 0) slot = (slot + 1) & mask;
  FSlots[slot] = SlotOf(list.Hash, FListCount);
  list.Slot = slot;
  FLastList = FListCount++;
  return list.Records;
}

void TTable::ClearLists() {
  // In time of the lists held, not of the room kept.
  for (std::size_t at = 0; at < FListCount; ++at) {
    FSlots[FLists[at].Slot] = 0;
    FLists[at].Records.clear();
  }
  FListCount = 0;
  FLastList = 0;
  FAbsent = false;
}

void TTable::SelectView() {
  if (!Listed()) {
    FView = &FAll;
    return;
  }
  const std::optional<std::string_view> key = Linked() ? MasterListKey() : std::string_view(kOneList);
  const std::vector<std::size_t>* records = key ? FindList(*key) : nullptr;
  // Does not touch FCursor, which may lie beyond the new view, so the cursor has to be placed
  // before a record is read.
  FView = records ? records : &kNoRecords;
}

void TTable::Reselect() {
  if (!Active()) return;
  // Comes before SelectView: posting an edited record finds it through the old view and cursor. An
  // inserted one already carries the key values and owner of the master record it was appended
  // under.
  CheckBrowseMode();
  SelectView();
  FCursor = 0;
  FEof = FView->empty();
  NotifyDetails();
}

void TTable::NotifyDetails() {
  if (FDetails.empty()) return;
  // A detail's refresh can post its pending record, whose hooks may relink tables; walk a copy.
  const std::vector<TTable*> details = FDetails;
  for (TTable* detail : details) detail->Reselect();
}

}  // namespace krv::table

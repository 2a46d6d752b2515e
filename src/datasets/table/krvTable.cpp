#include "datasets/table/krvTable.h"

#include <algorithm>

#include "rtl/Strings.h"

namespace krv::table {

namespace {
const std::vector<std::size_t> kNoRecords;
const std::string kOneList;  // the list of a table ordered without a link

// The names of a ";" list, blanks around each trimmed, empty ones left out.
std::vector<std::string> Names(std::string_view aList) {
  std::vector<std::string> names;
  for (std::string& name : rtl::Split(aList, ';'))
    if (std::string trimmed = rtl::Trim(name); !trimmed.empty()) names.push_back(std::move(trimmed));
  return names;
}

// One part of a list key: its length, then its bytes, so that no two lists of values read alike.
void AppendPart(std::string& aKey, std::string_view aPart) {
  const std::uint64_t size = aPart.size();
  aKey.append(reinterpret_cast<const char*>(&size), sizeof size);
  aKey.append(aPart);
}
}  // namespace

// ---- TField ------------------------------------------------------------------------------------------

bool TField::IsNull() const { return !FTable || !FTable->Value(FIndex).has_value(); }

bool TField::IsEmpty() const {
  if (!FTable) return true;
  const std::optional<std::string>& value = FTable->Value(FIndex);
  return !value || value->empty();
}

std::string TField::AsString() const {
  if (!FTable) return {};
  const std::optional<std::string>& value = FTable->Value(FIndex);
  return value ? *value : std::string();
}

void TField::SetAsString(std::string_view aValue) {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  // A caller's text that is not UTF-8 is Windows-1252, and is read as such before its characters are counted.
  std::string value = rtl::EnsureUtf8(aValue);
  // No more bytes than the size: no more characters either.
  if (FDataType == TFieldType::ftString && FSize > 0 && value.size() > static_cast<std::size_t>(FSize) &&
      rtl::Utf8Length(value) > static_cast<std::size_t>(FSize))
    value = rtl::Utf8LeftStr(value, FSize);
  FTable->Store(FIndex, std::move(value));
  Changed();
}

void TField::StoreValue(std::string aValue) {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FTable->Store(FIndex, std::move(aValue));
}

void TField::Clear() {
  if (!FTable) throw EDatabaseError("Field '" + FFieldName + "' has no dataset");
  FTable->Store(FIndex, std::nullopt);
}

// ---- TTable ------------------------------------------------------------------------------------------

TTable::~TTable() {
  if (FMaster) std::erase(FMaster->FDetails, this);
  for (TTable* detail : FDetails) {
    detail->FMaster = nullptr;
    detail->FMasterFields.clear();
  }
}

TField& TTable::AddField(std::unique_ptr<TField> aField) {
  if (Active()) throw EDatabaseError("Cannot add fields to the open dataset " + FName);
  aField->FTable = this;
  aField->FIndex = FFields.size();
  FFieldsByName.try_emplace(aField->FieldName(), aField.get());
  FFields.push_back(std::move(aField));
  return *FFields.back();
}

TField& TTable::AddField(const TFieldDef& aDef) {
  auto field = std::make_unique<TField>();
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
  SelectView();
  FCursor = 0;
  FEof = FView->empty();
  NotifyDetails();
}

void TTable::Close() {
  if (!Active()) return;
  FBuffer.clear();
  FModified = false;
  FState = TDataSetState::dsInactive;
  NotifyDetails();
}

void TTable::Store(std::size_t aIndex, std::optional<std::string> aValue) {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode: " + FName);
  FBuffer[aIndex] = std::move(aValue);
  FModified = true;
  for (TTable* detail : FDetails)
    if (detail->LinkedBy(FFields[aIndex].get())) detail->Reselect();
}

bool TTable::LinkedBy(const TField* aMasterField) const {
  return std::find(FMasterFields.begin(), FMasterFields.end(), aMasterField) != FMasterFields.end();
}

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
  if (BeforeInsert) BeforeInsert(*this);
  FSavedCursor = FCursor;
  FBuffer.assign(FFields.size(), std::nullopt);
  FBufferId = ++FLastId;
  FBufferOwner = kNoRecord;
  if (Linked()) {
    for (std::size_t i = 0; i < FKeys.size(); ++i) FBuffer[FKeys[i]] = FMaster->Value(FMasterFields[i]->FIndex);
    FBufferOwner = FMaster->CurrentRecordId();
  }
  FState = TDataSetState::dsInsert;
  FModified = false;
  NotifyDetails();
  if (AfterInsert) AfterInsert(*this);
}

void TTable::Edit() {
  CheckActive();
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  if (FView->empty()) {
    Append();
    return;
  }
  FBuffer = FRecords[(*FView)[FCursor]];
  FState = TDataSetState::dsEdit;
  FModified = false;
}

void TTable::Post() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  if (BeforePost) BeforePost(*this);
  std::size_t record;
  if (FState == TDataSetState::dsInsert) {
    record = FRecords.size();
    FRecords.push_back(std::move(FBuffer));
    FRecordIds.push_back(FBufferId);
    FOwners.push_back(FBufferOwner);
    FAll.push_back(record);
    ListRecord(record);
  } else {
    record = (*FView)[FCursor];
    bool moves = false;  // to another list, or to another place in its own
    if (Listed()) {
      for (std::size_t key : FKeys) moves = moves || FRecords[record][key] != FBuffer[key];
      for (std::size_t field : FOrder) moves = moves || FRecords[record][field] != FBuffer[field];
    }
    if (moves) UnlistRecord(record);
    FRecords[record] = std::move(FBuffer);
    if (moves) ListRecord(record);
  }
  FBuffer.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  // The master has not moved, so the view is the list it was (a new list leaves the other lists in place);
  // only a view of no list yet may now have one.
  if (FView == &kNoRecords) SelectView();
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
  if (inserting) FCursor = FView->empty() ? 0 : std::min(FSavedCursor, FView->size() - 1);
  FEof = FView->empty();
  // The pending records of the details belong to the record given up: they go with it, unchecked and
  // unposted (posting them would run their checks, and leave orphans of an insert that never was).
  DiscardPendingDetails();
  NotifyDetails();
}

void TTable::DiscardPendingDetails() {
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
  Cancel();
  FRecords.clear();
  FRecordIds.clear();
  FOwners.clear();
  FAll.clear();
  FLists.clear();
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
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      masterFields.push_back(&aMaster->FieldByName(theirs[i]));
      keys.push_back(FieldByName(own[i]).FIndex);
    }
  }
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
  std::vector<std::size_t> order;
  for (const std::string& name : Names(aFieldNames)) order.push_back(FieldByName(name).FIndex);
  FIndexFieldNames = std::string(aFieldNames);
  FOrder = std::move(order);
  Relist();
  Reselect();
}

TTable::TRecordId TTable::CurrentRecordId() const {
  if (FState == TDataSetState::dsInsert) return FBufferId;
  if (FState == TDataSetState::dsInactive || FView->empty()) return kNoRecord;
  return FRecordIds[(*FView)[FCursor]];
}

const std::string* TTable::ListKey(const TRecord& aValues, TRecordId aOwner, std::string& aScratch) const {
  if (!Linked()) return &kOneList;
  for (std::size_t key : FKeys)
    if (!aValues[key]) return nullptr;  // a null key is shown by no master
  if (FScope == TDetailScope::KeyValues && FKeys.size() == 1) return &*aValues[FKeys.front()];
  aScratch.clear();
  if (FScope == TDetailScope::MasterRecord) {
    if (aOwner == kNoRecord) return nullptr;
    aScratch.append(reinterpret_cast<const char*>(&aOwner), sizeof aOwner);
  }
  for (std::size_t key : FKeys) AppendPart(aScratch, *aValues[key]);
  return &aScratch;
}

const std::string* TTable::MasterListKey() {
  if (FScope == TDetailScope::KeyValues && FMasterFields.size() == 1) {
    const std::optional<std::string>& value = FMaster->Value(FMasterFields.front()->FIndex);
    return value ? &*value : nullptr;
  }
  for (const TField* field : FMasterFields)
    if (!FMaster->Value(field->FIndex)) return nullptr;
  FMasterScratch.clear();
  if (FScope == TDetailScope::MasterRecord) {
    const TRecordId owner = FMaster->CurrentRecordId();
    if (owner == kNoRecord) return nullptr;
    FMasterScratch.append(reinterpret_cast<const char*>(&owner), sizeof owner);
  }
  for (const TField* field : FMasterFields) AppendPart(FMasterScratch, *FMaster->Value(field->FIndex));
  return &FMasterScratch;
}

bool TTable::Before(std::size_t a, std::size_t b) const {
  for (std::size_t field : FOrder) {
    const std::optional<std::string>& x = FRecords[a][field];
    const std::optional<std::string>& y = FRecords[b][field];
    const std::string_view textX = x ? std::string_view(*x) : std::string_view();
    const std::string_view textY = y ? std::string_view(*y) : std::string_view();
    if (textX != textY) return textX < textY;
  }
  return a < b;
}

std::size_t TTable::PositionIn(const std::vector<std::size_t>& aView, std::size_t aRecord) const {
  const auto at = FOrder.empty()
                      ? std::lower_bound(aView.begin(), aView.end(), aRecord)
                      : std::lower_bound(aView.begin(), aView.end(), aRecord,
                                         [this](std::size_t a, std::size_t b) { return Before(a, b); });
  return at != aView.end() && *at == aRecord ? static_cast<std::size_t>(at - aView.begin()) : aView.size();
}

void TTable::ListRecord(std::size_t aRecord) {
  if (!Listed()) return;
  const std::string* key = ListKey(FRecords[aRecord], FOwners[aRecord], FListScratch);
  if (!key) return;
  std::vector<std::size_t>& records = FLists[*key];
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
  const std::string* key = ListKey(FRecords[aRecord], FOwners[aRecord], FListScratch);
  if (!key) return;
  if (auto list = FLists.find(*key); list != FLists.end()) std::erase(list->second, aRecord);
}

void TTable::Relist() {
  // A link set again on the same keys and order keeps its lists: records posted since were listed as posted.
  TListing listing{Listed(), Listed() ? FKeys : std::vector<std::size_t>(), FOrder, FScope};
  if (listing == FListing) {
    SelectView();
    return;
  }
  FListing = std::move(listing);
  FLists.clear();  // a table without link or order keeps no lists
  for (std::size_t i = 0; i < FRecords.size(); ++i) ListRecord(i);
  SelectView();
}

void TTable::SelectView() {
  if (!Listed()) {
    FView = &FAll;
    return;
  }
  const std::string* key = Linked() ? MasterListKey() : &kOneList;
  const auto records = key ? FLists.find(*key) : FLists.end();
  FView = records != FLists.end() ? &records->second : &kNoRecords;
}

void TTable::Reselect() {
  if (!Active()) return;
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

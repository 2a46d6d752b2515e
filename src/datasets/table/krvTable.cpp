#include "datasets/table/krvTable.h"

#include <algorithm>

#include "rtl/Strings.h"

namespace krv::table {

namespace {
const std::vector<std::size_t> kNoRecords;
const std::optional<std::string> kNull;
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
  if (FSize > 0 && value.size() > static_cast<std::size_t>(FSize) && rtl::Utf8Length(value) > static_cast<std::size_t>(FSize))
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
    detail->FMasterField = nullptr;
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

const std::optional<std::string>& TTable::Value(std::size_t aIndex) const {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return FBuffer[aIndex];
  if (FState == TDataSetState::dsInactive || FView->empty()) return kNull;
  return FRecords[(*FView)[FCursor]][aIndex];
}

void TTable::Store(std::size_t aIndex, std::optional<std::string> aValue) {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode: " + FName);
  FBuffer[aIndex] = std::move(aValue);
  FModified = true;
  for (TTable* detail : FDetails)
    if (detail->FMasterField == FFields[aIndex].get()) detail->MasterChanged();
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
  if (FMaster && FMasterField) FBuffer[FKeyIndex] = MasterValue();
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
    FAll.push_back(record);
    IndexRecord(record);
  } else {
    record = (*FView)[FCursor];
    const bool keyChanged = Linked() && FRecords[record][FKeyIndex] != FBuffer[FKeyIndex];
    if (keyChanged && FRecords[record][FKeyIndex]) std::erase(FByKey[*FRecords[record][FKeyIndex]], record);
    FRecords[record] = std::move(FBuffer);
    if (keyChanged) IndexRecord(record);
  }
  FBuffer.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  SelectView();
  auto at = std::lower_bound(FView->begin(), FView->end(), record);
  FCursor = at != FView->end() && *at == record ? static_cast<std::size_t>(at - FView->begin()) : 0;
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
  FAll.clear();
  FByKey.clear();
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

void TTable::SetMaster(TTable* aMaster, std::string_view aMasterField, std::string_view aKeyField) {
  if (FMaster) std::erase(FMaster->FDetails, this);
  FMaster = nullptr;
  FMasterField = nullptr;
  if (aMaster) {
    TField& masterField = aMaster->FieldByName(aMasterField);
    FKeyIndex = FieldByName(aKeyField).FIndex;
    FMaster = aMaster;
    FMasterField = &masterField;
    aMaster->FDetails.push_back(this);
  }
  Reindex();
  if (Active()) MasterChanged();
}

const std::optional<std::string>& TTable::MasterValue() const {
  if (!FMaster || !FMasterField) return kNull;
  return FMaster->Value(FMasterField->FIndex);
}

void TTable::IndexRecord(std::size_t aRecord) {
  if (!Linked()) return;
  const std::optional<std::string>& key = FRecords[aRecord][FKeyIndex];
  if (!key) return;
  std::vector<std::size_t>& records = FByKey[*key];
  records.insert(std::upper_bound(records.begin(), records.end(), aRecord), aRecord);
}

void TTable::Reindex() {
  // A link set again on the same key field keeps its index: records posted since were indexed as posted.
  if (!Linked()) {
    FIndexedKey.reset();
  } else if (FIndexedKey != FKeyIndex) {
    FByKey.clear();
    FIndexedKey = FKeyIndex;
    for (std::size_t i = 0; i < FRecords.size(); ++i) IndexRecord(i);
  }
  SelectView();
}

void TTable::SelectView() {
  if (!Linked()) {
    FView = &FAll;
    return;
  }
  const std::optional<std::string>& key = MasterValue();
  const auto records = key ? FByKey.find(*key) : FByKey.end();
  FView = records != FByKey.end() ? &records->second : &kNoRecords;
}

void TTable::MasterChanged() {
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
  for (TTable* detail : details) detail->MasterChanged();
}

}  // namespace krv::table

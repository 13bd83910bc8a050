// The data controller: records, items, values, events and the update bracket.
#include "suite/data/qzCustomData.h"

#include <algorithm>

#include "suite/foundation/qzVariants.h"

// ---- Update lock ---------------------------------------------------------------------------------

TqzUpdateLock::~TqzUpdateLock() noexcept(false) {
    // The destructor compares the count of in-flight exceptions with FExceptions. If more are in
    // flight, the lock is being left by stack unwinding, so it only drops the count through
    // ReleaseUpdateLock and delivers nothing while the exception propagates. On a normal exit
    // UnlockUpdates runs, which may deliver the changes collected inside the bracket. That path
    // can throw from handlers, hence noexcept(false).
    if (std::uncaught_exceptions() > FExceptions)
        FController->ReleaseUpdateLock();
    else
        FController->UnlockUpdates();
}

// ---- Construction --------------------------------------------------------------------------------

TqzCustomDataController::TqzCustomDataController(TComponent* owner) : FOwner(owner) {
    // The constructor builds every part from the base classes, because virtual class getters
    // called here resolve to this class. AfterConstruction later swaps in the classes a descendant
    // names. Each part except storage receives this controller.
    FStorage = std::make_unique<TqzDataStorage>();
    FGroups = std::make_unique<TqzDataControllerGroups>(this);
    FFields = std::make_unique<TqzCustomDataFieldList>(this);
    FFilters = std::make_unique<TqzDataFilterList>();
    FFilter = std::make_unique<TqzDataFilterCriteria>(this);
    FSearch = std::make_unique<TqzDataControllerSearch>(this);
    FSummary = std::make_unique<TqzDataSummary>(this);
    FProvider = std::make_unique<TqzCustomDataProvider>(this);
    FInfo = std::make_unique<TqzCustomDataControllerInfo>(this);
    FNotifier = std::make_unique<TqzDataControllerNotifier>(nullptr, this);
    // Leaves no data change pending: the kind is dcEverything, item and record are -1 and the
    // pending flag is off.
    ResetPendingChange();
    // When storage drops its internal records, ResetInternalRecords clears FNewItemRecordIndex, so
    // the next GetNewItemRecordIndex acquires a fresh one.
    FStorage->OnInternalRecordsDropped = TNotifyEvent(this, &TqzCustomDataController::ResetInternalRecords);
    // StructureChangedUpdate applies this same setting again whenever the structure is rebuilt.
    FStorage->SetWithRecordIDs(GetRecordIdsEnabled());
}

// By now the virtual getters answer with the descendant's classes. Each part whose class differs
// from its getter's is replaced by a new instance built for this controller. The summary is also
// replaced when its footer items use a different item class. The selection is swapped inside the
// info object.
void TqzCustomDataController::AfterConstruction() {
    if (FProvider->ClassType() != GetDataProviderClass()->ClassType)
        ReplaceProvider(GetDataProviderClass()->Create(this));
    if (FFilter->ClassType() != GetFilterClass()->ClassType) ReplaceFilter(GetFilterClass()->Create(this));
    if (FSearch->ClassType() != GetSearchClass()->ClassType) ReplaceSearch(GetSearchClass()->Create(this));
    if (FSummary->ClassType() != GetSummaryClass()->ClassType ||
        !(FSummary->GetFooterSummaryItems()->GetItemClass() == GetSummaryItemClass()))
        ReplaceSummary(GetSummaryClass()->Create(this));
    if (FInfo->GetSelection()->ClassType() != GetDataSelectionClass()->ClassType)
        FInfo->ReplaceSelection(GetDataSelectionClass()->Create(this));
}

// Records the type, then upgrades parts only when the getter names a class strictly derived from
// the part's current class. For example, a base provider is replaced when the getter returns a
// descendant of it. It is kept when the getter returns the same class or an ancestor. Nothing is
// replaced once destruction has begun.
void TqzCustomDataController::SettlePartsOf(const std::type_info& type) {
    FPartsType = &type;
    if (FDestroying) return;
    // Whether the slot names a class derived from the part's own.
    auto derived = [](const TObject* part, TClass slotClass) {
        // A missing part yields false, so this method never creates a part that is not already
        // held.
        return part && part->ClassType() != slotClass && slotClass->InheritsFrom(part->ClassType());
    };
    if (derived(FProvider.Held(), GetDataProviderClass()->ClassType))
        ReplaceProvider(GetDataProviderClass()->Create(this));
    if (derived(FFilter.Held(), GetFilterClass()->ClassType)) ReplaceFilter(GetFilterClass()->Create(this));
    if (derived(FSearch.Held(), GetSearchClass()->ClassType)) ReplaceSearch(GetSearchClass()->Create(this));
    // The summary is also rebuilt when the summary-item class strictly inherits from the item
    // class its footer items use now.
    if (TqzDataSummary* summary = FSummary.Held()) {
        const TClass items = summary->GetFooterSummaryItems()->GetItemClass().ClassType();
        if (derived(summary, GetSummaryClass()->ClassType) ||
            (GetSummaryItemClass().ClassType() != items && GetSummaryItemClass()->InheritsFrom(items)))
            ReplaceSummary(GetSummaryClass()->Create(this));
    }
    if (TqzCustomDataControllerInfo* info = FInfo.Held())
        if (derived(info->GetSelection(), GetDataSelectionClass()->ClassType))
            info->ReplaceSelection(GetDataSelectionClass()->Create(this));
}

// FDestroying is set first so that FieldRemoved, reached while fields are torn down, skips notices
// and the incremental-filter reset. Parts that FieldRemoved checks are released before the fields.
// For that reason each of them is null-tested there.
TqzCustomDataController::~TqzCustomDataController() {
    FDestroying = true;
    LeaveMaster();
    FNotifier.reset();
    FRelations.reset();
    FInfo.reset();
    FSummary.reset();
    FFilter.reset();
    FFilters.reset();
    // Editing is ended and records are discarded while the provider and storage still exist. Only
    // afterwards are the groups, fields and storage destroyed.
    FProvider->EndEditing();
    FStorage->DiscardRecords();
    FGroups.reset();
    FFields.reset();
    FStorage.reset();
    FProvider.reset();
    FSearch.reset();
}

// Only options, filter, summary and event handlers are taken from another controller. Fields,
// records and the provider stay as they are. Any other source goes to the inherited Assign.
void TqzCustomDataController::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomDataController*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    // SetOptions refreshes only when the options actually differ.
    SetOptions(other->FOptions);
    FFilter->Assign(other->FFilter.get());
    FSummary->Assign(other->FSummary.get());
    OnCompare = other->OnCompare;
    OnDataChanged = other->OnDataChanged;
    OnDetailCollapsing = other->OnDetailCollapsing;
    OnDetailCollapsed = other->OnDetailCollapsed;
    OnDetailExpanding = other->OnDetailExpanding;
    OnDetailExpanded = other->OnDetailExpanded;
    OnGroupingChanged = other->OnGroupingChanged;
    OnRecordChanged = other->OnRecordChanged;
    OnSortingChanged = other->OnSortingChanged;
}

// ---- Fields and items ----------------------------------------------------------------------------

TqzCustomDataField* TqzCustomDataController::CreateInternalField() {
    // CreateField appends the field. It is then marked internal and moved to the list's last
    // position.
    TqzCustomDataField* field = CreateField();
    field->SetInternal(true);
    FFields->MoveField(field, FFields->GetCount() - 1);
    return field;
}

// The base field class is constructed directly with the field list. Any other class is made
// through its class reference and cast.
TqzCustomDataField* TqzCustomDataController::CreateField() {
    TClass fieldClass = GetFieldClass();
    TqzCustomDataField* field = fieldClass == TqzCustomDataField::StaticClass()
                                    ? new TqzCustomDataField(FFields.get())
                                    : dynamic_cast<TqzCustomDataField*>(fieldClass->Create());
    FFields->AddField(field);
    return field;
}

void TqzCustomDataController::AddItem(TObject* item) {
    // An item can have only one field; adding the same item twice raises.
    if (FFields->FieldByItem(item)) RaiseDataControllerError(sqzItemAlreadyExists);
    CreateField()->SetItem(item);
}

void TqzCustomDataController::RemoveItem(TObject* item) {
    TqzCustomDataField* field = FFields->FieldByItem(item);
    if (!field) return;
    // The bracket makes the info update for the removed field reach the owner as one notice when
    // the lock closes. Info drops the field before the field is deleted.
    TqzUpdateLock lock(this);
    FInfo->RemoveField(field);
    delete field;
}

void TqzCustomDataController::UpdateItemIndexes() {
    // Items without a field are skipped. Change(1) then raises a layout notice through
    // CheckChanges.
    for (Integer i = 0; i < GetItemCount(); ++i)
        if (TqzCustomDataField* field = FFields->FieldByItem(GetItem(i))) field->SetIndex(i);
    Change(1);
}

TObject* TqzCustomDataController::FindItemByID(Integer id) {
    if (id == -1) return nullptr; // what an item without ID answers: it names none of them
    // This is a linear scan that returns the first item whose ID matches.
    for (Integer i = 0; i < GetItemCount(); ++i)
        if (GetItemID(GetItem(i)) == id) return GetItem(i);
    return nullptr;
}

Integer TqzCustomDataController::GetItemCount() const { return FFields->ClientFieldCount(); }

void TqzCustomDataController::CheckItemIndex(Integer itemIndex) const {
    // Valid indexes run from 0 to count-1. With 3 items, index 3 or -1 raises.
    if (itemIndex < 0 || itemIndex >= GetItemCount()) RaiseDataControllerError(sqzItemIndexOutOfRange);
}

TqzCustomDataField* TqzCustomDataController::GetItemField(Integer itemIndex) const {
    CheckItemIndex(itemIndex);
    TqzCustomDataField* field = FFields->FieldByItem(GetItem(itemIndex));
    // An index in range whose item has no field raises the same error.
    if (!field) RaiseDataControllerError(sqzItemIndexOutOfRange);
    return field;
}

Integer TqzCustomDataController::GetItemIndexOfField(TqzCustomDataField* field) const {
    // Returns -1 when the field's item is not among the items; callers then report the change
    // without an item.
    for (Integer i = 0; i < GetItemCount(); ++i)
        if (field->GetItem() == GetItem(i)) return i;
    return -1;
}

// Returns early when the type is unchanged. On a bound controller the structure is rebuilt, which
// empties storage and marks everything changed. Info then refreshes the field, and the
// descendant's hook runs last.
void TqzCustomDataController::ChangeValueTypeClass(Integer itemIndex, TqzValueTypeClass valueType) {
    TqzCustomDataField* field = GetItemField(itemIndex);
    if (field->GetValueTypeClass() == valueType) return;
    field->SetValueTypeClass(valueType);
    if (IsBoundToSource()) StructureChangedUpdate();
    FInfo->RefreshField(field);
    ItemValueTypeClassChanged(itemIndex);
}

void TqzCustomDataController::ChangeStoresDisplayText(Integer itemIndex, bool value) {
    TqzCustomDataField* field = GetItemField(itemIndex);
    if (field->GetStoresText() == value) return;
    field->SetStoresText(value);
    FInfo->RefreshField(field);
}

void TqzCustomDataController::ChangeItemCustomCompare(Integer itemIndex, bool value) {
    TqzCustomDataField* field = GetItemField(itemIndex);
    if (field->CustomCompare == value) return;
    field->CustomCompare = value;
    FInfo->RefreshField(field);
}

bool TqzCustomDataController::GetItemStoresDisplayText(Integer itemIndex) {
    return GetItemField(itemIndex)->GetStoresText();
}

// The second argument is ignored; the answer is whether the item stores display text.
bool TqzCustomDataController::IsItemTextValue(Integer itemIndex, bool) { return GetItemStoresDisplayText(itemIndex); }

// Every reference to the departing field is cleared. FRecordIDField is nulled so that
// EnsureRecordIDField can create a new one. Each part is null-tested because the destructor
// releases several of them before the fields go.
void TqzCustomDataController::FieldRemoved(TqzCustomDataField* field) {
    if (field == FRecordIDField) FRecordIDField = nullptr;
    if (FRelations) FRelations->FieldRemoved(field);
    if (FFilter) FFilter->FieldRemoved(field);
    if (FFilters) FFilters->FieldRemoved(field);
    if (FSummary) FSummary->FieldRemoved(field);
    if (FInfo) FInfo->RemoveField(field);
    // The incremental filter and a running search must not keep the field.
    if (field == FIncrementalFilterField) {
        // During destruction, or once info is gone, only the fields are cleared.
        // ResetIncrementalFilter is not called there.
        if (FDestroying || !FInfo) {
            FIncrementalFilterField = nullptr;
            FIncrementalFilterText = String();
        } else {
            ResetIncrementalFilter();
        }
    }
    // A running search on the field is stopped, and Change(64) sends the search-changed notice
    // unless the controller is being destroyed.
    if (field == SearchField) {
        SearchField = nullptr;
        if (Searching) {
            Searching = false;
            SearchText = String();
            if (!FDestroying && FInfo) Change(64);
        }
    }
}

void TqzCustomDataController::ComponentRemoved(TComponent* component) { FFields->ComponentRemoved(component); }

// LinkField may destroy fields, which sets FieldDestroyed. The pass then purges vanished fields
// from the linked set and restarts, skipping fields already linked, until a pass finishes
// undisturbed. Example: with fields A, B, C, suppose linking B destroys C. The set becomes {A, B},
// and the restart finds nothing new.
void TqzCustomDataController::LinkFields() {
    std::vector<TqzCustomDataField*> linked;
    for (;;) {
        FFields->FieldDestroyed = false;
        bool restart = false;
        for (Integer i = 0; i < FFields->GetCount(); ++i) {
            TqzCustomDataField* field = FFields->GetItems(i);
            if (std::find(linked.begin(), linked.end(), field) != linked.end()) continue;
            LinkField(field);
            if (FFields->FieldDestroyed) {
                // The list changed under the pass: forget fields that are gone and start again.
                std::erase_if(linked, [this](TqzCustomDataField* f) { return FFields->IndexOf(f) < 0; });
                // The field just linked is counted as linked only if it survived its own linking.
                if (FFields->IndexOf(field) >= 0) linked.push_back(field);
                restart = true;
                break;
            }
            linked.push_back(field);
        }
        if (!restart) break;
    }
    // The flag is left cleared, because UpdateAll reads it to decide whether to relink.
    FFields->FieldDestroyed = false;
}

// Relations are created on first access. Other code keeps testing FRelations for null, because it
// may never have been made.
TqzCustomDataRelationList* TqzCustomDataController::GetRelations() {
    if (!FRelations) FRelations = std::make_unique<TqzCustomDataRelationList>(this);
    return FRelations.get();
}

TqzDataFilterCriteria* TqzCustomDataController::CreateFilter() {
    // The new criteria join FFilters, so FieldRemoved also reaches them.
    auto* filter = new TqzDataFilterCriteria(this);
    FFilters->Add(filter);
    return filter;
}

// ---- Source binding ------------------------------------------------------------------------------

bool TqzCustomDataController::IsBoundToSource() const { return FProvider && FProvider->GetRecordSource(); }

bool TqzCustomDataController::IsUnboundMode() const {
    // Unbound mode needs a provider that supports the custom-source flag and has no record source.
    // A controller without a provider is neither bound nor unbound.
    return FProvider && FProvider->SupportsCustomSourceFlag() && !FProvider->GetRecordSource();
}

bool TqzCustomDataController::UsesSourceValues() const {
    return IsBoundToSource() && FProvider->SourceProvidesValues();
}

// A bound controller gets one internal integer field for record IDs. An unbound one loses it, and
// the pointer is cleared before the delete.
void TqzCustomDataController::EnsureRecordIDField() {
    if (IsBoundToSource()) {
        if (!FRecordIDField) {
            FRecordIDField = CreateInternalField();
            FRecordIDField->SetValueTypeClass(ValueTypeClass<TqzIntegerValueType>());
        }
    } else if (FRecordIDField) {
        TqzCustomDataField* field = FRecordIDField;
        FRecordIDField = nullptr;
        delete field;
    }
}

void TqzCustomDataController::StructureChangedUpdate() {
    // Editing ends first, inside the bracket, so no pending edit is written across the layout
    // change. Everything below is reported once, when the lock closes.
    TqzUpdateLock lock(this);
    FProvider->EndEditing();
    // An unbound controller keeps its records unless a source was just taken away (its records
    // were the source's).
    if (!IsUnboundMode() || (FSourceChanging && !IsBoundToSource())) {
        FStorage->SetNumRecords(0);
        MarkEverythingChanged();
    }
    // The saved focus is dropped, the selection is checked, and the focus is revalidated with -1,
    // since no single record was removed.
    ForgetSavedFocus();
    FInfo->CheckSelection();
    RevalidateSavedFocus(-1);
    // Only stored values are kept when values come from a source or from the grid-mode buffer.
    FStorage->SetOnlyStoredValues(IsBoundToSource() || FProvider->IsGridMode());
    FStorage->SetWithRecordIDs(GetRecordIdsEnabled());
    EnsureRecordIDField();
    // UpdateAll clears this flag after its pass.
    FStructureChanged = true;
    RefreshCheck(); // the base layout change: a descendant's may itself rebuild the structure
}

// Unlike ResetPendingChange, this leaves the change pending and sets bit 2, so the next
// CheckChanges delivers a dcEverything notice.
void TqzCustomDataController::MarkEverythingChanged() {
    FPendingChangeKind = dcEverything;
    FPendingChangeItem = -1;
    FPendingChangeRecord = -1;
    FDataChangePending = true;
    FChanges |= 2;
}

// The argument to DiscardRecords comes from the provider's data-changed lock state.
void TqzCustomDataController::LoadData() {
    TqzUpdateLock lock(this);
    FStorage->DiscardRecords(FProvider->IsDataChangedLocked());
    // Records are read only when the provider can read data.
    if (FProvider->CanReadData() && DetailKind() != dkPattern) LoadAllRecords(); // a pattern holds no data
    // FLoadingFocus marks the focus checks as part of a load. It is cleared on both the normal and
    // the failing path.
    FLoadingFocus = true;
    try {
        FInfo->CheckSelection();
        RevalidateSavedFocus(-1);
        CheckFocusedRow();
    } catch (...) {
        FLoadingFocus = false;
        throw;
    }
    FLoadingFocus = false;
    // The reload is reported as a whole-data change, delivered when the bracket closes.
    MarkEverythingChanged();
    FInfo->RequestReload();
    DataLoaded();
}

void TqzCustomDataController::LoadAllRecords() {
    // In grid mode the provider fills its own buffer between BeginFill and EndFill. EndFill also
    // runs when loading throws.
    if (FProvider->IsGridMode()) {
        FStorage->BeginFill();
        try {
            FProvider->LoadGridModeBuffer();
        } catch (...) {
            FStorage->EndFill();
            throw;
        }
        FStorage->EndFill();
        return;
    }
    FProvider->LockNotifications();
    try {
        FProvider->RememberPosition();
        // The recreated flag is read before MoveFirst. If it is set, fields are relinked before
        // any record is filled.
        const bool recreated = FProvider->FFieldsRecreated;
        FProvider->MoveFirst();
        if (recreated) LinkFields();
        FStorage->BeginFill();
        try {
            if (IsBoundToSource()) {
                FProvider->LoadFromSource();
            } else if (!FProvider->IsEOF()) {
                std::unique_ptr<TObject> made(FProvider->GetValueDefReaderClass()->Create());
                auto* reader = dynamic_cast<TqzValueDefReader*>(made.get());
                while (reader && !FProvider->IsEOF()) {
                    const Integer record = FStorage->AddRecord();
                    FStorage->FillRecord(record, reader);
                    RecordLoaded(record);
                    FProvider->MoveNext();
                }
            }
        } catch (...) {
            FStorage->EndFill();
            throw;
        }
        FStorage->EndFill();
        // The position is restored only after a successful fill. Notifications are unlocked on
        // both paths.
        FProvider->RestorePosition();
    } catch (...) {
        FProvider->UnlockNotifications();
        throw;
    }
    FProvider->UnlockNotifications();
}

void TqzCustomDataController::DataLoaded() {
    // A clone raises bit 512, so CheckChanges makes its pattern re-check its focused row.
    if (DetailKind() == dkClone) Change(512);
    AfterDataLoaded();
}

void TqzCustomDataController::UpdateAll(bool full) {
    {
        TqzUpdateLock lock(this);
        if (NeedsDataUpdate()) {
            if (full || FProvider->IsStructureReady()) {
                // While StructureLock is above zero, relinking is only recorded in
                // StructurePending. It is also skipped while a grid-mode update is inserting or a
                // field was just destroyed.
                if (StructureLock > 0)
                    StructurePending = true;
                else if (!(FProvider->IsGridModeUpdating() && (FProvider->FInInserting || FFields->FieldDestroyed)))
                    LinkFields();
            }
            // With a refresh pending, loading is left to the RefreshCheck that CheckChanges runs
            // when the bracket closes.
            if (!RefreshPending) LoadData();
        }
        FInfo->RequestReload();
    }
    FInRefreshCheck = false;
    FStructureChanged = false;
}

// Re-entry is blocked. Inside a bracket RefreshPending is set, and UpdateAll still relinks, but it
// skips LoadData until the bracket closes.
void TqzCustomDataController::RefreshCheck() {
    if (FInRefreshCheck) return;
    FInRefreshCheck = true;
    try {
        if (FLockCount > 0) RefreshPending = true;
        if (NeedsDataUpdate()) UpdateAll(FProvider->CanReadData());
    } catch (...) {
        FInRefreshCheck = false;
        throw;
    }
    FInRefreshCheck = false;
}

void TqzCustomDataController::CheckFocusedRow() {
    // While the provider is locating and info is focusing, the focus is kept; otherwise it is
    // reset.
    if (FProvider->GetLocateCount() > 0 && FInfo->IsFocusing()) return;
    FInfo->ResetFocus();
}

void TqzCustomDataController::DataScrolled(Integer) { CheckFocusedRow(); }

// Must be paired with EndLoadRecords. In between, the caller adds records, for example through
// AddRecordFromReader, with source notifications locked.
void TqzCustomDataController::BeginLoadRecords() {
    FProvider->LockNotifications();
    FProvider->RememberPosition();
    FStorage->BeginFill();
}

void TqzCustomDataController::EndLoadRecords() {
    FStorage->EndFill();
    FProvider->RestorePosition();
    FProvider->UnlockNotifications();
    // One recomputation finds the source's record among the loaded rows.
    TqzUpdateLock lock(this);
    CheckFocusedRow();
    FInfo->RequestReload();
}

void TqzCustomDataController::SummaryChanged(bool viewOnly) { FInfo->RequestSummaryUpdate(viewOnly); }

void TqzCustomDataController::ResetInternalRecords(TObject*) {
    // Zero means no new-item record is held. The provider also forgets its saved record, since
    // internal records are gone.
    FNewItemRecordIndex = 0;
    if (FProvider) FProvider->ForgetSavedRecord();
}

// ---- Records and values --------------------------------------------------------------------------

Integer TqzCustomDataController::GetRecordCount() const { return FStorage->GetNumRecords(); }

Integer TqzCustomDataController::GetNewItemRecordIndex() {
    // Zero means none has been acquired, so the internal record is taken from storage on first
    // use.
    if (FNewItemRecordIndex == 0) FNewItemRecordIndex = FStorage->AcquireInternalRecord();
    return FNewItemRecordIndex;
}

// Accepted indexes are 0 to count-1, the new-item record, or the provider's saved record when it
// is non-zero. Example: with 5 records, index 5 raises unless it is one of those two. The call
// first makes sure a new-item record exists.
void TqzCustomDataController::CheckRecordIndex(Integer recordIndex) {
    GetNewItemRecordIndex();
    if (recordIndex >= 0 && recordIndex < GetRecordCount()) return;
    if (recordIndex == FNewItemRecordIndex) return;
    if (recordIndex != 0 && recordIndex == FProvider->GetSavedRecordIndex()) return;
    RaiseDataControllerError(sqzRecordIndexOutOfRange);
}

bool TqzCustomDataController::IsSourceField(TqzCustomDataField* field) const {
    // A non-internal field is a source field. An internal field counts as one only if it refers to
    // a non-internal field.
    if (!field->IsInternalField()) return true;
    TqzCustomDataField* reference = field->GetReferenceField();
    return reference && !reference->IsInternalField();
}

Variant TqzCustomDataController::GetFieldValue(Integer recordIndex, TqzCustomDataField* field) {
    // Order of lookup: the source for a bound, non-negative record; then the grid buffer; then
    // storage through the value definition; else Null. A negative record index reads storage even
    // when bound.
    if (IsBoundToSource() && recordIndex >= 0 && IsSourceField(field))
        return FProvider->GetSourceValue(recordIndex, field);
    if (IsSourceField(field) && FProvider->IsGridMode()) return FProvider->GetBufferValue(recordIndex, field);
    if (TqzValueDef* def = field->GetValueDef()) return FStorage->ReadValue(recordIndex, def);
    return Null();
}

String TqzCustomDataController::GetFieldDisplayText(Integer recordIndex, TqzCustomDataField* field) {
    if (IsBoundToSource() && recordIndex >= 0 && IsSourceField(field))
        return FProvider->GetSourceDisplayText(recordIndex, field);
    if (IsSourceField(field) && FProvider->IsGridMode()) return FProvider->GetBufferDisplayText(recordIndex, field);
    if (TqzValueDef* def = field->GetValueDef()) return FStorage->ReadDisplayText(recordIndex, def);
    return String();
}

Variant TqzCustomDataController::GetRecordFieldValue(Integer recordIndex, TqzCustomDataField* field) {
    return GetFieldValue(recordIndex, field);
}

Variant TqzCustomDataController::GetValue(Integer recordIndex, Integer itemIndex) {
    CheckRecordIndex(recordIndex);
    return GetFieldValue(recordIndex, GetItemField(itemIndex));
}

String TqzCustomDataController::GetDisplayText(Integer recordIndex, Integer itemIndex) {
    CheckRecordIndex(recordIndex);
    return GetFieldDisplayText(recordIndex, GetItemField(itemIndex));
}

// With no fields, the answer is the source key when bound, else Null. One field gives its plain
// value. Several give a zero-based variant array: for 3 fields the bounds are 0 to 2.
Variant TqzCustomDataController::GetFieldListValue(Integer recordIndex,
                                                   const std::vector<TqzCustomDataField*>& fields) {
    if (fields.empty()) return IsBoundToSource() ? FProvider->GetSourceRecordKey(recordIndex) : Null();
    if (fields.size() == 1) return GetFieldValue(recordIndex, fields[0]);
    Variant result = VarArrayCreate({0, Integer(fields.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < fields.size(); ++i)
        VarArrayPut(result, GetFieldValue(recordIndex, fields[i]), {Integer(i)});
    return result;
}

Variant TqzCustomDataController::GetRecordId(Integer recordIndex) {
    // Internal records fail this range check. IDs come from storage when enabled, from the source
    // key when bound and using source values, and are Null otherwise.
    if (recordIndex < 0 || recordIndex >= GetRecordCount()) RaiseDataControllerError(sqzRecordIndexOutOfRange);
    if (GetRecordIdsEnabled()) return FStorage->FetchRecordID(recordIndex);
    if (IsBoundToSource() && UsesSourceValues()) return FProvider->GetSourceRecordKey(recordIndex);
    return Null();
}

std::vector<Variant> TqzCustomDataController::GetGroupValues(Integer recordIndex) {
    TqzGroupingFieldList* grouping = FInfo->GetGrouping();
    // The vector is sized to the grouping count and stays all Null for records outside 0 to
    // count-1.
    std::vector<Variant> values(std::size_t(grouping->GetCount()), Null());
    if (recordIndex >= 0 && recordIndex < GetRecordCount())
        for (Integer i = 0; i < grouping->GetCount(); ++i)
            values[std::size_t(i)] = GetFieldValue(recordIndex, grouping->Entry(i).Field);
    return values;
}

void TqzCustomDataController::SetFieldValue(Integer recordIndex, TqzCustomDataField* field, const Variant& value) {
    // Writes are ignored in grid mode. A bound, non-negative record is written to the source;
    // anything else goes to storage. The notice carries the field's item index, or -1.
    if (FProvider->IsGridMode()) return;
    CheckRecordIndex(recordIndex);
    if (IsBoundToSource() && recordIndex >= 0)
        FProvider->SetSourceValue(recordIndex, field, value);
    else if (TqzValueDef* def = field->GetValueDef())
        FStorage->WriteValue(recordIndex, def, value);
    DataChanged(dcValueChanged, GetItemIndexOfField(field), recordIndex);
}

void TqzCustomDataController::SetFieldDisplayText(Integer recordIndex, TqzCustomDataField* field,
                                                  const String& text) {
    if (FProvider->IsGridMode()) return;
    CheckRecordIndex(recordIndex);
    if (IsBoundToSource() && recordIndex >= 0)
        FProvider->SetSourceDisplayText(recordIndex, field, text);
    else if (TqzValueDef* def = field->GetValueDef())
        FStorage->WriteDisplayText(recordIndex, def, text);
    DataChanged(dcValueChanged, GetItemIndexOfField(field), recordIndex);
}

void TqzCustomDataController::SetValue(Integer recordIndex, Integer itemIndex, const Variant& value) {
    if (FProvider->IsGridMode()) return;
    CheckRecordIndex(recordIndex);
    SetFieldValue(recordIndex, GetItemField(itemIndex), value);
}

void TqzCustomDataController::SetRecordDisplayText(Integer recordIndex, Integer itemIndex, const String& text) {
    if (FProvider->IsGridMode()) return;
    CheckRecordIndex(recordIndex);
    SetFieldDisplayText(recordIndex, GetItemField(itemIndex), text);
}

// Negative counts are clamped to 0. A bound controller hands the count to the provider and sends
// no notice here. Unbound, the selection, saved focus and edit state are checked before the
// notice. For example, going from 5 to 3 reports dcRecordsRemoved.
void TqzCustomDataController::SetRecordCount(Integer count) {
    if (FProvider->IsGridMode()) return;
    count = std::max(count, Integer(0));
    if (IsBoundToSource()) {
        FProvider->SetSourceRecordCount(count);
        return;
    }
    const Integer old = GetRecordCount();
    if (count == old) return;
    FStorage->SetNumRecords(count);
    FInfo->CheckSelection();
    RevalidateSavedFocus();
    EndEditIfRecordAffected(-1);
    DataChanged(count > old ? dcRecordsAdded : dcRecordsRemoved, -1, -1);
}

// Editing ends when the affected record is at or before the edited one, or when the edited record
// no longer exists. With -1 only the second test applies.
void TqzCustomDataController::EndEditIfRecordAffected(Integer recordIndex) {
    if (!FProvider->IsEditing()) return;
    const Integer editing = FProvider->GetEditRecordIndex();
    if ((recordIndex >= 0 && recordIndex <= editing) || editing >= GetRecordCount()) FProvider->EndEditing();
}

Integer TqzCustomDataController::AppendStoredRecord() {
    // A bound append returns the provider's index and sends no notice from here.
    if (IsBoundToSource()) return FProvider->AppendSourceRecord();
    const Integer index = FStorage->AddRecord();
    DataChanged(dcRecordsAdded, -1, -1);
    return index;
}

void TqzCustomDataController::InsertStoredRecord(Integer recordIndex) {
    // Positions 0 to count inclusive are valid, and count appends. Focus and bookmark at or after
    // the position move up by one: a focus on 4 with an insert at 2 becomes 5.
    if (recordIndex < 0 || recordIndex > GetRecordCount()) RaiseDataControllerError(sqzRecordIndexOutOfRange);
    FStorage->InsertRecordAt(recordIndex);
    ShiftDetailsAfterInsert(recordIndex);
    if (FInfo->GetFocusedRecordIndex() >= recordIndex)
        FInfo->MoveFocusedRecord(FInfo->GetFocusedRecordIndex() + 1);
    if (FBookmarkRecordIndex >= recordIndex) ++FBookmarkRecordIndex;
    DataChanged(dcRecordsAdded, -1, -1);
}

void TqzCustomDataController::DeleteRecord(Integer recordIndex) {
    CheckRecordIndex(recordIndex);
    // The edit marker is cleared first so the provider never points at the deleted record.
    if (FProvider->GetEditRecordIndex() == recordIndex) FProvider->SetEditRecordIndex(qzNoRecord);
    if (IsBoundToSource() && recordIndex >= 0) {
        FProvider->DeleteSourceRecord(recordIndex);
        return;
    }
    // The focus is captured before removal, because removal shifts the indexes it is compared
    // with.
    const Integer focused = FInfo->GetFocusedRecordIndex();
    FStorage->RemoveRecord(recordIndex);
    // Deleting the new-item record only forgets it. No indexes shift and no notice is sent.
    if (recordIndex == FNewItemRecordIndex) {
        FNewItemRecordIndex = 0;
        return;
    }
    if (recordIndex < 0) return;
    ShiftDetailsAfterDelete(recordIndex);
    // Record indexes after the deleted one move down by one.
    if (RestoreFocusRecordIndex > recordIndex) --RestoreFocusRecordIndex;
    // Example: deleting record 2 moves a focus on 4 to 3, and a focus on 2 to -1.
    if (focused > recordIndex)
        FInfo->MoveFocusedRecord(focused - 1);
    else if (focused == recordIndex)
        FInfo->MoveFocusedRecord(-1);
    FInfo->CheckSelection();
    RevalidateSavedFocus(recordIndex);
    if (FBookmarkRecordIndex > recordIndex) --FBookmarkRecordIndex;
    DataChanged(dcRecordsRemoved, -1, -1);
}

void TqzCustomDataController::DeleteStoredRecord(Integer recordIndex) {
    // A bound record is deleted in the source and also removed from storage when it lies in range.
    // No notice is sent.
    if (IsBoundToSource() && recordIndex >= 0) FProvider->DeleteSourceRecord(recordIndex);
    if (recordIndex < GetRecordCount()) FStorage->RemoveRecord(recordIndex);
}

void TqzCustomDataController::CopyRecordValues(Integer fromRecordIndex, Integer toRecordIndex) {
    // Values are copied into storage through a reader over the source record. When bound, each
    // field is written through WriteStoredValueToSource, with display text only for fields that
    // store text. A notice follows only for a non-negative target.
    TqzValueDefRecordReader reader(this, fromRecordIndex);
    FStorage->FillRecord(toRecordIndex, &reader);
    if (IsBoundToSource() && toRecordIndex >= 0) {
        for (Integer i = 0; i < FFields->GetCount(); ++i) {
            TqzCustomDataField* field = FFields->GetItems(i);
            WriteStoredValueToSource(toRecordIndex, field, GetFieldValue(fromRecordIndex, field),
                                     field->GetStoresText() ? GetFieldDisplayText(fromRecordIndex, field)
                                                            : String());
        }
    }
    if (toRecordIndex >= 0) DataChanged(dcRecordChanged, -1, toRecordIndex);
}

void TqzCustomDataController::WriteStoredValueToSource(Integer recordIndex, TqzCustomDataField* field,
                                                       const Variant& value, const String& displayText) {
    if (!IsSourceField(field)) return; // internal fields are the controller's own
    FProvider->SetSourceValue(recordIndex, field, value);
    if (field->GetStoresText()) FProvider->SetSourceDisplayText(recordIndex, field, displayText);
}

Integer TqzCustomDataController::AppendRecordFromSource() {
    // Returns -1 and adds nothing when the provider's reader class is not a reader.
    std::unique_ptr<TObject> made(FProvider->GetValueDefReaderClass()->Create());
    auto* reader = dynamic_cast<TqzValueDefReader*>(made.get());
    if (!reader) return -1;
    const Integer index = FStorage->AddRecord();
    FStorage->FillRecord(index, reader);
    RecordLoaded(index);
    DataChanged(dcRecordsAdded, -1, -1);
    return index;
}

Integer TqzCustomDataController::AddRecordFromReader(TqzValueDefReader* reader) {
    // Bound: a source record is appended and each field whose value the reader does not skip is
    // copied. A negative index skips the copy. Unbound: the record goes to storage and
    // RecordLoaded runs. Neither path sends a data notice.
    if (IsBoundToSource()) {
        const Integer index = FProvider->AppendSourceRecord();
        if (index >= 0) {
            for (Integer i = 0; i < FFields->GetCount(); ++i) {
                TqzCustomDataField* field = FFields->GetItems(i);
                if (field->GetValueDef() && !reader->Skips(field->GetValueDef()))
                    FProvider->SetSourceValue(index, field, reader->ReadVariant(field->GetValueDef()));
            }
        }
        return index;
    }
    const Integer index = FStorage->AddRecord();
    FStorage->FillRecord(index, reader);
    RecordLoaded(index);
    return index;
}

void TqzCustomDataController::RecordLoaded(Integer recordIndex) { FProvider->NoteLoadedRecord(recordIndex); }

Integer TqzCustomDataController::GetCurrentBufferRecord() { return GetFocusedRecordIndex(); }

// ---- Editing -------------------------------------------------------------------------------------

bool TqzCustomDataController::IsNewItemRecord(Integer recordIndex) const {
    // The row must be enabled and a new-item record must have been acquired; zero means none.
    return NewItemRowEnabled && FNewItemRecordIndex != 0 && recordIndex == FNewItemRecordIndex;
}

bool TqzCustomDataController::IsNewItemRowFocused() const {
    // The new-item row counts as focused only while no grid row is focused.
    return FNewItemRowFocused && NewItemRowEnabled && FInfo->GetFocusedRowIndex() < 0;
}

void TqzCustomDataController::SetNewItemRowFocused(bool value) {
    if (FNewItemRowFocused == value) return;
    {
        // Inside the bracket, focusing the row clears the focused record, and leaving it posts
        // edits unless the owner is being destroyed. Bit 2048 later sends a record-update notice.
        TqzUpdateLock lock(this);
        if (value)
            FInfo->SetFocusedRecordIndex(-1);
        else if (!IsOwnerDestroying())
            PostEditing();
        FChanges |= 2048;
        FNewItemRowFocused = value;
    }
    // The optional insert runs after the bracket has closed and its notices have been delivered.
    if ((FOptions & dcoInsertOnNewItemRowFocusing) && IsNewItemRowFocused() && !FProvider->IsInserting())
        InsertNewRecord();
}

void TqzCustomDataController::SetFocusedRecordIndex(Integer recordIndex) {
    // Focusing a real record or row leaves the new-item row.
    if (recordIndex >= 0 && FNewItemRowFocused) FNewItemRowFocused = false;
    FInfo->SetFocusedRecordIndex(recordIndex);
}

void TqzCustomDataController::SetFocusedRowIndex(Integer rowIndex) {
    if (rowIndex >= 0 && FNewItemRowFocused) FNewItemRowFocused = false;
    FInfo->SetFocusedRowIndex(rowIndex);
}

bool TqzCustomDataController::CanFocusRecord(Integer recordIndex) {
    // Always allows the move. When the source is inactive and another record is about to be
    // focused, pending edits are posted first.
    if (!FProvider->IsSourceActive() && recordIndex != FProvider->GetEditRecordIndex()) PostEditing();
    return true;
}

Integer TqzCustomDataController::GetRecordToEdit() {
    // Answers the new-item record when that row is focused, otherwise the focused row's record.
    // With no focused row it answers qzNoRecord.
    if (IsNewItemRowFocused()) return GetNewItemRecordIndex();
    const Integer row = FInfo->GetFocusedRowIndex();
    return row < 0 ? qzNoRecord : FInfo->GetRowRecordIndex(row);
}

Integer TqzCustomDataController::GetEditingRecordIndex() {
    return FProvider->IsEditing() ? FProvider->GetEditRecordIndex() : GetRecordToEdit();
}

void TqzCustomDataController::UpdateData() {
    FProvider->UpdateData();
    FProvider->ClearChanging();
}

bool TqzCustomDataController::IsImmediatePost() const {
    // Posting is immediate when the option is set or the provider is read-only.
    return (FOptions & dcoImmediatePost) != 0 || FProvider->IsReadOnly();
}

bool TqzCustomDataController::IsOwnerLoading() const {
    return FOwner && FOwner->GetComponentState().Contains(csLoading);
}

bool TqzCustomDataController::IsOwnerDestroying() const {
    return FOwner && FOwner->GetComponentState().Contains(csDestroying);
}

// ---- Events --------------------------------------------------------------------------------------

void TqzCustomDataController::FireAfterCancel() { OnAfterCancel(this); }
void TqzCustomDataController::FireAfterDelete() { OnAfterDelete(this); }
void TqzCustomDataController::FireAfterInsert() { OnAfterInsert(this); }
void TqzCustomDataController::FireAfterPost() { OnAfterPost(this); }
void TqzCustomDataController::FireBeforeCancel() { OnBeforeCancel(this); }
void TqzCustomDataController::FireBeforeDelete(Integer recordIndex) { OnBeforeDelete(this, recordIndex); }
void TqzCustomDataController::FireBeforeInsert() { OnBeforeInsert(this); }
void TqzCustomDataController::FireBeforePost() { OnBeforePost(this); }
void TqzCustomDataController::FireNewRecord(Integer recordIndex) { OnNewRecord(this, recordIndex); }

bool TqzCustomDataController::FireFilterRecord(Integer recordIndex) {
    // A record is accepted unless the handler clears accept.
    bool accept = true;
    OnFilterRecord(this, recordIndex, accept);
    return accept;
}

// ---- Update bracket and notification -------------------------------------------------------------
// The bracket is a plain nesting count and the only change it collects is the data change: it is
// handed to the owner at once outside a bracket and at the outermost UnlockUpdates inside one.

void TqzCustomDataController::LockUpdates() {
    // Pairs with UnlockUpdates or ReleaseUpdateLock; TqzUpdateLock makes that pairing automatic.
    ++FLockCount;
    FInfo->LockChanges();
}

void TqzCustomDataController::UnlockUpdates() {
    // The count never drops below zero here. CheckChanges delivers only when this count and info's
    // lock are both zero.
    if (FLockCount > 0) --FLockCount;
    const TLivenessToken alive = LivenessToken(); // a data handler may free the controller
    FInfo->UnlockChanges();
    if (alive) CheckChanges();
}

void TqzCustomDataController::ReleaseUpdateLock() {
    // Collected changes stay in FChanges until the next CheckChanges, since nothing is delivered
    // on this path.
    --FLockCount;
    FInfo->ReleaseLock();
}

void TqzCustomDataController::Change(Word bits) {
    // Outside a bracket the bits are delivered at once; inside one they wait.
    FChanges |= bits;
    CheckChanges();
}

void TqzCustomDataController::ResetPendingChange() {
    FPendingChangeKind = dcEverything;
    FPendingChangeItem = -1;
    FPendingChangeRecord = -1;
    FDataChangePending = false;
}

void TqzCustomDataController::DataChanged(Byte kind, Integer itemIndex, Integer recordIndex) {
    // Pending changes are merged. A pending change on another record escalates to dcEverything. A
    // non-value kind, or a value change when no item is pending or the item is the same, keeps its
    // kind. Value changes to two items widen to dcRecordChanged with item -1. Example: item 1 then
    // item 2 of record 5 gives dcRecordChanged for record 5; a further change on record 7 gives
    // dcEverything.
    const bool recordPending = FDataChangePending && (FPendingChangeRecord != -1 || IsNewItemRecord(FPendingChangeRecord));
    if (recordPending && recordIndex != FPendingChangeRecord) {
        FPendingChangeKind = dcEverything;
    } else if (kind != dcValueChanged || FPendingChangeItem == -1 || itemIndex == FPendingChangeItem) {
        FPendingChangeKind = kind;
    } else {
        FPendingChangeKind = dcRecordChanged;
        itemIndex = -1;
    }
    FPendingChangeItem = itemIndex;
    FPendingChangeRecord = recordIndex;
    FDataChangePending = true;
    FChanges |= 2;
    // A whole-data change also reloads now.
    if (kind == dcEverything) UpdateAll(true);
    // Adding or removing records marks the focused record as changed.
    if (kind == dcRecordsAdded || kind == dcRecordsRemoved) FInfo->MarkFocusedRecordChanged(false);
    const TLivenessToken alive = LivenessToken(); // a data handler may free the controller
    FInfo->RequestReload();
    if (!alive) return;
    CheckChanges();
    // A clone that is not editing makes its master collect detail change marks.
    if (alive && DetailKind() == dkClone && !FProvider->IsEditing()) GetMaster()->CollectDetailChangeMarks();
}

// FChanges bits: 1, 2, 16 and 32 mean layout; 2 together with a pending data change means data; 4
// focus; 8 selection; 64 search; 128 sorting; 256 grouping; 512 clone reload; 1024 bookmark; 2048
// record update. Nothing is sent while any bracket or info lock is open or info is calculating.
void TqzCustomDataController::CheckChanges() {
    // A refresh asked for inside the bracket runs when it closes, even when nothing else changed.
    if ((FChanges == 0 && !RefreshPending) || FLockCount != 0 || FInfo->GetLockCount() != 0 || FInfo->IsCalculating())
        return;
    if (RefreshPending) {
        RefreshPending = false;
        RefreshCheck();
    }
    if (FChanges == 0) return;
    // The bits are cleared before delivery, so handlers that call Change start a new round.
    const Word changes = FChanges;
    FChanges = 0;
    // Rows recomputed without a data change (grouping, expansion) are a layout change.
    if ((changes & 2) && FDataChangePending) {
        const TLivenessToken alive = LivenessToken(); // a data handler may free the controller
        DeliverDataChange();
        if (!alive) return;
    } else if (changes & (1 | 2 | 16 | 32)) {
        TqzLayoutChangedInfo info;
        UpdateControl(&info);
    } else if (changes & 2048) {
        TqzUpdateRecordInfo info(GetFocusedRecordIndex());
        UpdateControl(&info);
        FSearch->Cancel();
    }
    if (changes & 4) {
        const Integer prevRow = FInfo->PreviousFocusedRow();
        const Integer row = FInfo->GetFocusedRowIndex();
        // The row notice is sent only when the row moved. The record notice is sent when either
        // record is valid or info reports a change to the previous focus.
        if (prevRow != row) {
            TqzFocusedRowChangedInfo info(prevRow, row);
            UpdateControl(&info);
        }
        const Integer prevRecord = FInfo->PreviousFocusedRecord();
        const Integer record = FInfo->GetFocusedRecordIndex();
        const bool prevChanged = FInfo->PreviousFocusChanged();
        if (prevRecord >= 0 || record >= 0 || prevChanged) {
            TqzFocusedRecordChangedInfo info(prevRecord, prevChanged, row, prevRow, record);
            UpdateControl(&info);
            FSearch->Cancel();
        }
        // The current focus becomes the baseline for the next comparison.
        FInfo->SavePreviousFocus();
    }
    if (changes & 8) NotifySelectionChanged();
    if (changes & 64) {
        TqzSearchChangedInfo info;
        UpdateControl(&info);
    }
    if (changes & 1024) {
        TqzBookmarkChangedInfo info;
        UpdateControl(&info);
    }
    if ((changes & 256) && !IsOwnerReading()) OnGroupingChanged(this);
    // FInSortingChanged keeps a sorting handler from triggering the event again inside itself.
    if ((changes & 128) && !IsOwnerReading() && !FInSortingChanged) {
        FInSortingChanged = true;
        try {
            OnSortingChanged(this);
        } catch (...) {
            FInSortingChanged = false;
            throw;
        }
        FInSortingChanged = false;
    }
    // A clone reloaded: its pattern's focus follows the source again.
    if ((changes & 512) && DetailKind() == dkClone) FindPatternController()->CheckFocusedRow();
}

// The notice carries the previous and the current single row only when at most one row was
// selected before and at most one is now. Otherwise both are -1. Example: going from row 3 alone
// to two selected rows reports (-1, -1).
void TqzCustomDataController::NotifySelectionChanged() {
    const Integer count = GetSelectedCount();
    const Integer row = count == 1 ? GetSelectedRowIndex(0) : -1;
    const bool single = count <= 1 && FPrevSelectedCount <= 1;
    TqzSelectionChangedInfo info(single ? (FPrevSelectedCount == 1 ? FPrevSelectedRow : -1) : -1, single ? row : -1);
    FPrevSelectedCount = count;
    FPrevSelectedRow = row;
    UpdateControl(&info);
}

bool TqzCustomDataController::IsOwnerReading() const {
    return FOwner && FOwner->GetComponentState().Contains(csReading);
}

// A value change without an item becomes a record change. Kinds below dcRecordsAdded with no
// record become dcEverything. The pending change is reset afterwards, even when a handler throws,
// as long as the controller survives.
void TqzCustomDataController::DeliverDataChange() {
    if (!FDataChangePending) return;
    Byte kind = FPendingChangeKind;
    const Integer item = FPendingChangeItem;
    const Integer record = FPendingChangeRecord;
    if (kind == dcValueChanged && item == -1) kind = dcRecordChanged;
    if (kind < dcRecordsAdded && record == -1 && !IsNewItemRecord(record)) kind = dcEverything;
    const TLivenessToken alive = LivenessToken(); // a handler may free the controller
    try {
        TqzDataChangedInfo info(kind, item, record);
        UpdateControl(&info);
        if (alive) NotifyDataChanged();
    } catch (...) {
        if (alive) ResetPendingChange();
        throw;
    }
    if (alive) ResetPendingChange();
}

void TqzCustomDataController::UpdateControl(TqzUpdateControlInfo* info) {
    // The previous flag is restored rather than cleared, so nested updates do not end the outer
    // one early.
    const bool saved = FInUpdateControl;
    FInUpdateControl = true;
    try {
        UpdateControlHandler(info);
    } catch (...) {
        FInUpdateControl = saved;
        throw;
    }
    FInUpdateControl = saved;
}

void TqzCustomDataController::NotifyDataChanged() {
    // Nothing is sent when the owner is being destroyed or when no handler or listener exists.
    // While the owner loads, the notice is deferred until Loaded.
    if (IsOwnerDestroying()) return;
    if (!OnDataChanged.Assigned() && !OnRecordChanged.Assigned() && FListeners.empty()) return;
    if (IsOwnerLoading()) {
        FDataChangedDeferred = true;
        return;
    }
    FDataChangedDeferred = false;
    const TLivenessToken alive = LivenessToken(); // a handler may free the controller
    if (DetailKind() != dkPattern) { // a pattern has no data events
        if (FPendingChangeKind < dcRecordsAdded &&
            (FPendingChangeRecord != -1 || IsNewItemRecord(FPendingChangeRecord)))
            OnRecordChanged(this, FPendingChangeRecord, FPendingChangeItem);
        if (!alive) return;
        OnDataChanged(this);
        if (!alive) return;
    }
    // Listeners are not told while the grid-mode provider is locating.
    if (FProvider->IsGridMode() && FProvider->GetLocateCount() > 0) return;
    // A listener may add or remove listeners: the ones added wait for the next notice, the ones
    // removed before their turn are skipped.
    const Integer last = FListenerSerial;
    // Example: listeners hold serials 1, 2 and 3, so last is 3. If listener 1 removes 2 and adds
    // 4, the next search for a serial above 1 and at most 3 finds 3, and 4 waits.
    for (Integer serial = 0;;) {
        auto next = std::find_if(FListeners.begin(), FListeners.end(),
                                 [&](const TListener& l) { return l.Serial > serial && l.Serial <= last; });
        if (next == FListeners.end()) break;
        serial = next->Serial;
        const TNotifyEvent handler = next->Handler;
        handler(this);
        if (!alive) return;
    }
}

void TqzCustomDataController::AddDataChangedListener(TObject* key, TNotifyEvent handler) {
    // Serials only grow and are never reused, which is what the notice walk relies on.
    FListeners.push_back({key, handler, ++FListenerSerial});
}

void TqzCustomDataController::RemoveDataChangedListener(TObject* key, TNotifyEvent handler) {
    // Only the first entry matching both key and handler is removed.
    auto it = std::find_if(FListeners.begin(), FListeners.end(),
                           [&](const TListener& l) { return l.Key == key && l.Handler == handler; });
    if (it != FListeners.end()) FListeners.erase(it);
}

void TqzCustomDataController::ActiveChanged(bool active) {
    FActive = active;
    RefreshCheck();
    // A detail with a master makes the master collect change marks after the refresh.
    if (HasMaster()) GetMaster()->CollectDetailChangeMarks();
}

void TqzCustomDataController::LayoutChanged(Integer) { RefreshCheck(); }

void TqzCustomDataController::Refresh() {
    // The lock makes the reload request go out as one notice when it closes.
    TqzUpdateLock lock(this);
    FInfo->RequestReload();
}

bool TqzCustomDataController::RefreshIfItemOrdered(Integer itemIndex) {
    // -1 always refreshes. Any other item refreshes only when its field is sorted or grouped, and
    // the result says whether a refresh happened.
    if (itemIndex != -1) {
        TqzCustomDataField* field = GetItemField(itemIndex);
        if (FInfo->GetSorting()->IndexOfField(field) < 0 && FInfo->GetGrouping()->IndexOfField(field) < 0)
            return false;
    }
    Refresh();
    return true;
}

void TqzCustomDataController::Loaded() {
    // Delivers the data notice held back while the owner was loading, and the after-summary event
    // if a recalculation is pending.
    if (FDataChangedDeferred) NotifyDataChanged();
    if (SummaryRecalcPending) FSummary->FireAfterSummary();
}

void TqzCustomDataController::SetOptions(Word value) {
    // An unchanged value neither stores nor refreshes.
    if (FOptions == value) return;
    FOptions = value;
    Refresh();
}

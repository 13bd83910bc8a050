// The data provider: the controller's way to its record source and the editing cycle.
#include <algorithm>

#include "platform/runtime/FlagScope.h"
#include "suite/data/qzCustomData.h"

// ---- TqzCustomRecordSource -----------------------------------------------------------------------

TqzCustomRecordSource::~TqzCustomRecordSource() {
    // Clearing a provider's source through SetRecordSource(nullptr) calls Detach on this source,
    // which erases that provider from the list, so the loop drains the list from the back. The
    // list exists only once some provider has attached.
    if (!FProviders) return;
    while (!FProviders->empty()) FProviders->back()->SetRecordSource(nullptr);
}

// The current provider, which SourceCall sets before every call into the source, comes before the
// default provider. With neither set, the result is null.
TqzCustomDataController* TqzCustomRecordSource::GetDataController() const {
    if (FProvider) return FProvider->GetController();
    return FDefaultProvider ? FDefaultProvider->GetController() : nullptr;
}

// The provider list is created on the first attach. A provider already in the list is not added
// again, so attaching twice leaves one entry.
void TqzCustomRecordSource::Attach(TqzCustomDataProvider* provider) {
    if (!FProviders) FProviders = std::make_unique<std::vector<TqzCustomDataProvider*>>();
    if (std::find(FProviders->begin(), FProviders->end(), provider) == FProviders->end())
        FProviders->push_back(provider);
}

// Besides erasing the list entry, the provider is forgotten as current or default provider, so
// GetDataController no longer reaches its controller.
void TqzCustomRecordSource::Detach(TqzCustomDataProvider* provider) {
    if (FProviders) {
        auto it = std::find(FProviders->begin(), FProviders->end(), provider);
        if (it != FProviders->end()) FProviders->erase(it);
    }
    if (FProvider == provider) FProvider = nullptr;
    if (FDefaultProvider == provider) FDefaultProvider = nullptr;
}

// ---- TqzCustomDataProvider -----------------------------------------------------------------------

TqzCustomDataProvider::TqzCustomDataProvider(TqzCustomDataController* controller) : FController(controller) {}

// The saved copy of the edited record is a record in the controller's storage, so it is given back
// before the provider leaves its source.
TqzCustomDataProvider::~TqzCustomDataProvider() {
    ReleaseSavedRecord();
    if (FRecordSource) {
        FRecordSource->Detach(this);
        FRecordSource = nullptr;
    }
}

// Every call into the record source goes through here, so the source learns which provider is
// calling and its GetDataController reports this provider's controller. Returns null without a
// source, which each caller checks before using the result.
TqzCustomRecordSource* TqzCustomDataProvider::SourceCall() {
    if (FRecordSource) FRecordSource->SetCurrentProvider(this);
    return FRecordSource;
}

// Index 0 means no saved record. The field is reset before the storage call, so the record is
// given back at most once even if RemoveRecord raises.
void TqzCustomDataProvider::ReleaseSavedRecord() {
    if (FSavedRecordIndex != 0) {
        const Integer saved = FSavedRecordIndex;
        FSavedRecordIndex = 0;
        FController->GetStorage()->RemoveRecord(saved);
    }
}

void TqzCustomDataProvider::SortInSource() {
    if (TqzCustomRecordSource* source = SourceCall()) source->SortRecords();
}

bool TqzCustomDataProvider::SourceSorts() {
    TqzCustomRecordSource* source = SourceCall();
    return source && source->SortsItself();
}

bool TqzCustomDataProvider::SourceProvidesValues() {
    TqzCustomRecordSource* source = SourceCall();
    return source && source->ProvidesValues();
}

// Deletion is offered whenever the controller holds at least one record. Focus and edit state are
// not consulted.
bool TqzCustomDataProvider::CanDelete() const { return FController->GetRecordCount() > 0; }

// CheckRecordIndex raises for a bad index before any state changes. Otherwise editing of the
// focused record starts if it is not running, the edit is marked changing, and the answer is true.
bool TqzCustomDataProvider::CanInitEditing(Integer recordIndex) {
    FController->CheckRecordIndex(recordIndex);
    if (!IsEditing()) EditFocused();
    if (IsEditing()) MarkChanging();
    return true;
}

// FInUpdateData stops a second write while the controller writes the pending edit values. The flag
// is cleared on both the normal and the exceptional exit, so a failed write does not block later
// ones.
void TqzCustomDataProvider::UpdateData() {
    if (FInUpdateData || !HasPendingChange()) return;
    FInUpdateData = true;
    try {
        FController->WritePendingEditValues();
    } catch (...) {
        FInUpdateData = false;
        throw;
    }
    FInUpdateData = false;
}

// The third argument is ignored. qzNoRecord raises the out-of-range error instead of reading
// storage.
Variant TqzCustomDataProvider::ReadEditValue(Integer recordIndex, TqzCustomDataField* field, Integer) {
    if (recordIndex == qzNoRecord) RaiseDataControllerError(sqzRecordIndexOutOfRange);
    return FController->GetFieldValue(recordIndex, field);
}

// Values are written before the changing mark is cleared, so a failing UpdateData leaves the edit
// still marked changing.
void TqzCustomDataProvider::CommitEditing() {
    UpdateData();
    ClearChanging();
}

bool TqzCustomDataProvider::SetEditingFieldValue(Integer recordIndex, TqzCustomDataField* field, Integer valueKind,
                                                 const Variant& value) {
    // For value kind 1, a variant that is neither null nor empty but whose text is empty is stored
    // as Null. For example, an empty string becomes Null, while Null itself and values of other
    // kinds are stored as given.
    const bool emptyText = valueKind == 1 && !VarIsNull(value) && !VarIsEmpty(value) && VarToStr(value).empty();
    FController->SetFieldValue(recordIndex, field, emptyText ? Null() : value);
    MarkModified();
    return true;
}

// Picks the record to focus after the delete and stores it in RestoreFocusRecordIndex, which
// FocusAfterDelete reads. In grid mode nothing is picked.
void TqzCustomDataProvider::PrepareDelete() {
    if (IsGridMode()) return;
    TqzCustomDataControllerInfo* info = FController->GetInfo();
    const Integer focusedRow = info->GetFocusedRowIndex();
    if (focusedRow < 0) return;
    Integer target = focusedRow;
    // The focused row stays the target only when multiselect is on, some rows are selected, and
    // the focused row is not one of them. In every other case NextRowAfterDelete picks a
    // neighbour.
    if (!FController->MultiSelect || info->IsRowSelected(focusedRow) || info->GetSelectedCount() == 0)
        target = info->NextRowAfterDelete(focusedRow);
    // GetRowRecordIndex gives -1 for a row out of range. For the only row of an ungrouped list,
    // NextRowAfterDelete returns 0-1 = -1, so the target is -1, which FocusAfterDelete treats as
    // no explicit record.
    FController->RestoreFocusRecordIndex = info->GetRowRecordIndex(target);
}

// -1 marks no pending focus target for FocusAfterDelete.
void TqzCustomDataProvider::FinishDelete() { FController->RestoreFocusRecordIndex = -1; }

void TqzCustomDataProvider::SetNewRecordFieldValue(Integer recordIndex, TqzCustomDataField* field,
                                                   const Variant& value) {
    FController->SetFieldValue(recordIndex, field, value);
}

// Grouping values are copied only with dcoAssignGroupingValues, one per grouping level, stopping
// at the shorter of the grouping list and groupValues. The new-record event fires after them, so a
// handler sees those values.
void TqzCustomDataProvider::InitNewRecord(Integer recordIndex, const std::vector<Variant>& groupValues) {
    TqzGroupingFieldList* grouping = FController->GetInfo()->GetGrouping();
    if (grouping->GetCount() > 0 && (FController->GetOptions() & dcoAssignGroupingValues) != 0) {
        for (Integer i = 0; i < grouping->GetCount() && i < Integer(groupValues.size()); ++i)
            SetNewRecordFieldValue(recordIndex, grouping->Entry(i).Field, groupValues[std::size_t(i)]);
    }
    FController->FireNewRecord(recordIndex);
}

void TqzCustomDataProvider::BeginEdit() {
    // With the new-item row focused and no insert running, beginning an edit starts an insert
    // instead.
    if (FController->IsNewItemRowFocused() && !IsInserting()) {
        Insert();
        return;
    }
    // FEditPredecessor and FEditSuccessor anchor the edited record to a neighbour. CompareSorted
    // and GroupDiffers read them, so a recomputation during the edit keeps the record next to that
    // neighbour while its values change.
    const Integer record = FController->GetRecordToEdit();
    FEditRecordIndex = record;
    if (record >= 0) {
        FEditPredecessor = qzNoRecord;
        FEditSuccessor = qzNoRecord;
        TqzCustomDataControllerInfo* info = FController->GetInfo();
        const Integer row = info->GetFocusedRowIndex();
        // The next row's record is preferred as successor. At the last row, the previous row's
        // record becomes the predecessor, or the row's own record when it is the only row. For
        // example, focus on row 4 of 5 rows takes row 3's record as predecessor.
        if (row >= 0 && row + 1 < info->GetRowCount())
            FEditSuccessor = info->GetRowRecordIndex(row + 1);
        else if (row >= 0)
            FEditPredecessor = info->GetRowRecordIndex(row > 0 ? row - 1 : row);
    }
    if (record == qzNoRecord) return;
    // Outside an insert and without an active source, the record's values are copied into an
    // internal storage record, so Cancel can copy them back and GroupDiffers can compare with
    // them.
    if (!FInserting && (!IsSourceActive() /* the source keeps no edit state of its own */)) {
        // The internal record is acquired once and reused by later edits until ReleaseSavedRecord
        // gives it back.
        if (FSavedRecordIndex == 0) FSavedRecordIndex = FController->GetStorage()->AcquireInternalRecord();
        FController->CopyRecordValues(record, FSavedRecordIndex);
    }
    FController->MarkRecordChanged();
}

void TqzCustomDataProvider::StartNewRecord(bool append) {
    // An insert with nothing pending or modified is left as it is when no source is active,
    // instead of starting another empty record.
    if (!IsSourceActive() && IsInserting() && !HasPendingChange() && !IsModified()) return;
    // A modified edit is posted before the new record is made. Pending values are committed first
    // so that Post includes them.
    if (IsEditing() && (HasPendingChange() || IsModified()) && !IsSourceActive()) {
        if (HasPendingChange()) CommitEditing();
        Post();
    }
    FController->FireBeforeInsert();
    {
        // The update lock holds the controller's updates until the new record is placed and
        // initialised. Focusing and the after-insert event come after it is released.
        TqzUpdateLock lock(FController);
        TqzCustomDataControllerInfo* info = FController->GetInfo();
        std::vector<Variant> values;
        Integer editRecord = qzNoRecord;
        // The new-item record takes its group values from the focused record, or from the first
        // row's record when nothing is focused.
        if (FController->NewItemRowEnabled) {
            Integer reference = FController->GetFocusedRecordIndex();
            if (reference < 0 && info->GetRowCount() > 0) reference = info->GetRowRecordIndex(0);
            editRecord = FController->GetNewItemRecordIndex();
            FController->SetNewItemRowFocused(true);
            values = FController->GetGroupValues(reference);
        } else {
            if (!append) info->ClearSelection();
            if (IsGridMode()) {
                editRecord = FController->GetCurrentBufferRecord();
                values = FController->GetGroupValues(editRecord);
            } else if (append) {
                const Integer rows = info->GetRowCount();
                const Integer last = rows > 0 ? info->GetRowRecordIndex(rows - 1) : -1;
                values = FController->GetGroupValues(last);
                editRecord = FRecordSource ? AppendSourceRecord() : FController->AppendStoredRecord();
                FEditPredecessor = last < 0 ? qzNoRecord : last;
            } else {
                Integer reference = FController->GetFocusedRecordIndex();
                if (reference < 0) reference = 0;
                values = FController->GetGroupValues(reference);
                // With a source, the source inserts and the handle is mapped back to an index.
                // Without one, storage inserts at the reference index and the new record takes
                // that index.
                if (FRecordSource) {
                    editRecord = InsertSourceRecord(reference);
                } else {
                    FController->InsertStoredRecord(reference);
                    editRecord = reference;
                }
                // When the new record sits at or before the reference, the reference record has
                // moved up one. For example, a storage insert at 3 gives edit record 3 and
                // successor 4, while a source that appended at 9 leaves successor 3.
                FEditSuccessor = reference >= editRecord ? reference + 1 : reference;
            }
        }
        FEditRecordIndex = editRecord;
        InitNewRecord(editRecord, values);
        ClearChanging();
        FInserting = true;
    }
    // A negative edit index, for example -1 from a failed source call, is not focused.
    if (FEditRecordIndex >= 0) FController->SetFocusedRecordIndex(FEditRecordIndex);
    FController->FireAfterInsert();
}

void TqzCustomDataProvider::Post() {
    UpdateData();
    // An insert that was never modified is cancelled instead of posted.
    if (!IsInserting() || IsModified()) {
        FController->FireBeforePost();
        Integer posted = FEditRecordIndex;
        // With the new-item row, the typed values live in a separate record. Posting appends a
        // real record, copies the values into it, and reports that record as the posted one.
        if (IsInserting() && FController->NewItemRowEnabled && IsEditing()) {
            Integer appended;
            if (FRecordSource) {
                // While the flag is set, a data change from the source during the append only
                // clears the changing mark in DataChanged, instead of ending the edit before the
                // values are copied.
                TFlagScope locked(FDataChangedLocked);
                appended = AppendSourceRecord();
            } else {
                appended = FController->AppendStoredRecord();
            }
            FInsertedRecordIndex = appended;
            FController->CopyRecordValues(FEditRecordIndex, appended);
            posted = appended;
        }
        EndEditing();
        // A handler of the data change may free the controller (and this provider with it).
        TqzDataListenerLink link(FController);
        // The posted record index goes out with the change, so listeners can find the record that
        // was written.
        FController->DataChanged(dcRecordChanged, -1, posted);
        if (link.Controller) link.Controller->FireAfterPost();
    } else {
        // Cancel's data changes may free the controller, so the notice after it goes through the
        // link.
        TqzDataListenerLink link(FController);
        Cancel();
        if (link.Controller) link.Controller->DataChanged(dcRecordChanged, -1, -1);
    }
}

void TqzCustomDataProvider::Cancel() {
    FController->FireBeforeCancel();
    TqzDataListenerLink link(FController); // the data change of the bracket may free the controller
    {
        TqzUpdateLock lock(FController);
        const Integer record = FEditRecordIndex;
        // The edit record counts only when it is a stored index in range or the new-item record.
        // Other indexes are skipped and only the edit state is ended.
        const bool known = record != qzNoRecord &&
                           ((record >= 0 && record < FController->GetRecordCount()) ||
                            record == FController->GetNewItemRecordIndexValue());
        if (known) {
            if (IsInserting()) {
                const Integer focused = FController->GetFocusedRecordIndex();
                if (record >= 0) {
                    FEditRecordIndex = qzNoRecord; // the record is going
                    // FEditRecordIndex is cleared before the delete, so comparisons during the
                    // delete no longer treat the record as edited.
                    FController->DeleteRecord(record);
                    // When focus pointed past the new end, it moves to the last record. For
                    // example, focus 9 with 9 records left becomes 8. This is skipped while the
                    // controller itself is cancelling.
                    if (!FController->IsInCancel() && focused >= 0 && focused >= FController->GetRecordCount())
                        FController->SetFocusedRecordIndex(FController->GetRecordCount() - 1);
                }
            } else if (FSavedRecordIndex != 0) {
                // An edited record gets back the values saved when editing began.
                FController->CopyRecordValues(FSavedRecordIndex, record);
            }
        }
        EndEditing();
    }
    if (link.Controller) link.Controller->FireAfterCancel();
}

void TqzCustomDataProvider::EndEditing() {
    const Integer newItem = FController->GetNewItemRecordIndexValue();
    // A negative new-item index is a storage record of its own, and it is removed when editing
    // ends on it.
    if (FEditRecordIndex == newItem && newItem < 0) {
        FController->GetStorage()->RemoveRecord(newItem);
    }
    FEditRecordIndex = qzNoRecord;
    FEditPredecessor = qzNoRecord;
    FEditSuccessor = qzNoRecord;
    FInserting = false;
    ClearChanging();
    ClearModified();
    // The saved copy is released last, after every anchor and mark is cleared.
    ReleaseSavedRecord();
}

void TqzCustomDataProvider::FocusAfterDelete() {
    const Integer restore = FController->RestoreFocusRecordIndex;
    // The record picked by PrepareDelete is focused if it still exists. With no pick (-1), no
    // lock, and nothing focused, the last row takes the focus.
    if (restore >= 0 && restore < FController->GetRecordCount()) {
        FController->SetFocusedRecordIndex(restore);
    } else if (restore == -1 && FController->GetLockCount() == 0 && FController->GetFocusedRecordIndex() < 0) {
        TqzCustomDataControllerInfo* info = FController->GetInfo();
        if (info->GetRowCount() > 0) FController->SetFocusedRowIndex(info->GetRowCount() - 1);
    }
}

Integer TqzCustomDataProvider::DeleteFocused() {
    const Integer record = FController->GetFocusedRecordIndex();
    if (record < 0) return -1;
    FController->FireBeforeDelete(record);
    // With a record source, the controller's full update is locked around the delete. On failure
    // it is released, not unlocked, before the exception passes on.
    const bool full = FRecordSource != nullptr;
    if (full) FController->LockFullUpdate();
    try {
        FController->DeleteRecord(record);
        FocusAfterDelete();
    } catch (...) {
        if (full) FController->ReleaseFullUpdate();
        throw;
    }
    if (full) FController->UnlockFullUpdate();
    FController->FireAfterDelete();
    // Returns the deleted record's index, or -1 when nothing was focused and nothing was deleted.
    return record;
}

void TqzCustomDataProvider::DeleteRecords(const std::vector<Integer>& recordIndexes) {
    const bool full = FRecordSource != nullptr;
    if (full) FController->LockFullUpdate();
    try {
        {
            TqzUpdateLock lock(FController);
            // Indexes are deleted from the last to the first, so for an ascending list each delete
            // leaves the indexes still to come unshifted.
            for (auto it = recordIndexes.rbegin(); it != recordIndexes.rend(); ++it) {
                FController->FireBeforeDelete(*it);
                FController->DeleteRecord(*it);
                FController->FireAfterDelete();
            }
            // When the selection itself is being deleted, it is cleared inside the lock, once
            // every record is gone.
            if (FController->GetDeletingSelection()) FController->GetInfo()->ClearSelection();
        }
        FocusAfterDelete();
    } catch (...) {
        if (full) FController->ReleaseFullUpdate();
        throw;
    }
    if (full) FController->UnlockFullUpdate();
}

void TqzCustomDataProvider::DeleteSelection() {
    std::vector<Integer> records;
    FController->SelectedRecords(records);
    DeleteRecords(records);
}

Integer TqzCustomDataProvider::AppendSourceRecord() {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return -1;
    // The source's handle is mapped back to a record index by RecordIndexOfHandle. The result is
    // -1 without a source or when no record carries the handle.
    return RecordIndexOfHandle(source->AppendRecord());
}

void TqzCustomDataProvider::DeleteSourceRecord(Integer recordIndex) {
    if (TqzCustomRecordSource* source = SourceCall()) source->DeleteRecord(HandleOfRecord(recordIndex));
}

bool TqzCustomDataProvider::DetailHasData(Integer masterRecordIndex, Integer relationIndex) {
    TqzCustomRecordSource* source = SourceCall();
    return source && source->DetailHasData(masterRecordIndex, relationIndex);
}

String TqzCustomDataProvider::GetSourceDisplayText(Integer recordIndex, TqzCustomDataField* field) {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return String();
    return source->GetDisplayText(HandleOfRecord(recordIndex), source->GetItemOfField(field->GetIndex()));
}

Variant TqzCustomDataProvider::GetSourceRecordKey(Integer recordIndex) {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return Null();
    return source->GetRecordKey(HandleOfRecord(recordIndex));
}

Variant TqzCustomDataProvider::GetSourceValue(Integer recordIndex, TqzCustomDataField* field) {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return Null();
    return source->GetValue(HandleOfRecord(recordIndex), source->GetItemOfField(field->GetIndex()));
}

Integer TqzCustomDataProvider::InsertSourceRecord(Integer recordIndex) {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return -1;
    Integer handle;
    // Inserting before a record needs a source that can insert and an index in range. Otherwise
    // the source appends.
    if (source->CanInsert() && recordIndex >= 0 && recordIndex < FController->GetRecordCount())
        handle = source->InsertBefore(HandleOfRecord(recordIndex));
    else
        handle = source->AppendRecord();
    return RecordIndexOfHandle(handle);
}

Integer TqzCustomDataProvider::CompareFieldOfRecords(Integer recordIndex1, Integer recordIndex2,
                                                     TqzCustomDataField* field) {
    TqzValueDef* def = field->GetValueDef();
    TqzDataStorage* storage = FController->GetStorage();
    // Two negative indexes are both storage records, and storage compares them itself.
    if (recordIndex1 < 0 && recordIndex2 < 0) return storage->CompareRecordValues(recordIndex1, recordIndex2, def);
    const Byte* data[2] = {nullptr, nullptr};
    bool isNull[2] = {true, true};
    const Integer records[2] = {recordIndex1, recordIndex2};
    for (int i = 0; i < 2; ++i) {
        // A negative index is read from storage. A stored record is read in the source's compare
        // form when a source is set, and from storage otherwise. The null flags start true, so a
        // record whose value is not found counts as null.
        if (records[i] < 0) {
            isNull[i] = def == nullptr || storage->LocateValueData(records[i], def, data[i]);
        } else if (TqzCustomRecordSource* source = SourceCall()) {
            isNull[i] = !source->GetCompareForm(HandleOfRecord(records[i]),
                                                source->GetItemOfField(field->GetIndex()), data[i]);
        } else if (def) {
            isNull[i] = storage->LocateValueData(records[i], def, data[i]);
        }
    }
    // Without a value definition only nullness is compared: null sorts before non-null and two
    // nulls are equal.
    if (!def) return isNull[0] == isNull[1] ? 0 : (isNull[0] ? -1 : 1);
    return def->CompareWithNulls(isNull[0], isNull[1], data[0], data[1]);
}

Integer TqzCustomDataProvider::CompareSourceRecords(Integer recordIndex1, Integer recordIndex2,
                                                    TqzCustomDataField* field) {
    TqzCustomRecordSource* source = SourceCall();
    if (!source) return 0;
    return source->Compare(HandleOfRecord(recordIndex1), HandleOfRecord(recordIndex2),
                           source->GetItemOfField(field->GetIndex()));
}

void TqzCustomDataProvider::SetSourceRecordCount(Integer count) {
    if (TqzCustomRecordSource* source = SourceCall()) source->SetRecordCount(count);
}

void TqzCustomDataProvider::SetSourceValue(Integer recordIndex, TqzCustomDataField* field, const Variant& value) {
    if (TqzCustomRecordSource* source = SourceCall())
        source->SetValue(HandleOfRecord(recordIndex), source->GetItemOfField(field->GetIndex()), value);
}

void TqzCustomDataProvider::ActiveChanged(bool active) {
    FController->ActiveChanged(active);
    EndEditing();
}

void TqzCustomDataProvider::DataChanged(Byte kind, Integer itemIndex, Integer recordIndex) {
    // While FLockCount is above zero the controller is not told. The edit ends unless
    // FDataChangedLocked is set, which Post holds while appending, and then only the changing mark
    // clears.
    if (FLockCount == 0) FController->DataChanged(kind, itemIndex, recordIndex);
    if (FDataChangedLocked)
        ClearChanging();
    else
        EndEditing();
}

void TqzCustomDataProvider::DataScrolled(Integer distance) {
    FController->DataScrolled(distance);
    ClearChanging();
}

void TqzCustomDataProvider::LayoutChanged(Integer kind) { FController->LayoutChanged(kind); }

void TqzCustomDataProvider::SetRecordSource(TqzCustomRecordSource* source) {
    // Nothing changes when custom sources are not supported or the source is the same.
    if (!SupportsCustomSourceFlag() || source == FRecordSource) return;
    if (FRecordSource) FRecordSource->Detach(this);
    FRecordSource = source;
    if (FRecordSource) FRecordSource->Attach(this);
    // A controller being destroyed does not rebuild its structure for the new source.
    if (FController->IsDestroying()) return;
    // The source-changing flag is raised for the rebuild and restored to its earlier value on both
    // exits, so an outer change that already set it keeps it.
    const bool saved = FController->IsSourceChanging();
    FController->SetSourceChanging(true);
    try {
        FController->StructureChangedUpdate();
    } catch (...) {
        FController->SetSourceChanging(saved);
        throw;
    }
    FController->SetSourceChanging(saved);
}

Integer TqzCustomDataProvider::AddSourceRecord(Integer handle) {
    if (!FRecordSource) return -1;
    TqzCustomDataField* idField = FController->GetRecordIDField();
    TqzDataStorage* storage = FController->GetStorage();
    const Integer index = storage->AddRecord();
    // The source's handle is written into the record-ID field, so HandleOfRecord and
    // RecordIndexOfHandle can map between them. Without that field the new record carries no
    // handle.
    if (idField && idField->GetValueDef()) storage->WriteValue(index, idField->GetValueDef(), handle);
    return index;
}

void TqzCustomDataProvider::LoadFromSource() {
    if (TqzCustomRecordSource* source = SourceCall()) source->LoadRecords();
}

Integer TqzCustomDataProvider::RecordIndexOfHandle(Integer handle) const {
    // A linear scan over all records. -1 when no record carries the handle.
    for (Integer i = 0; i < FController->GetRecordCount(); ++i)
        if (HandleOfRecord(i) == handle) return i;
    return -1;
}

Integer TqzCustomDataProvider::HandleOfRecord(Integer recordIndex) const {
    TqzCustomDataField* idField = FController->GetRecordIDField();
    // 0 stands for no handle: no record-ID field, or a null value in it.
    if (!idField || !idField->GetValueDef()) return 0;
    const Variant value = FController->GetStorage()->ReadValue(recordIndex, idField->GetValueDef());
    return VarIsNull(value) ? 0 : value.AsInteger();
}

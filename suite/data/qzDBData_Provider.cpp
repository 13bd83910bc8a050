// Data-set binding: the provider that moves, loads and edits the data set, and the registry of
// every provider so that providers on one data set can wait for each other.
#include <algorithm>

#include "suite/data/qzDBData.h"
#include "suite/data/qzDBData_Scopes.h"
#include "suite/data/qzDataUtils.h"
#include "suite/foundation/qzVariants.h"

namespace {

using qzdbdata::TControlsDisabled;

// Binds a data controller to a TDataSet through a data link. Each provider moves the data set,
// keeps the controller's records in step with it (a grid-mode buffer or per-record reloads),
// passes edits, inserts and deletes on to it, and answers state queries from it. Every provider
// joins a process-wide registry, created by the first and freed with the last, so a provider can
// find the others on its data set and see their lock counts and in-call flags. A data-set change
// that arrives while another provider on the same data set is locked is put off: this provider
// goes on the locker's waiting list, and NotifyWaitingProviders later gives each waiter a fresh
// data-set-changed notification.
std::vector<TqzDBDataProvider*>* gRegistry = nullptr;

// True only for a non-null data set whose state IsEditMode accepts, so callers can pass
// GetDataSet() without checking it for null first.
bool DataSetEditing(TDataSet* dataSet) { return dataSet && IsEditMode(dataSet->GetState()); }

} // namespace

// ---- Construction and registry -------------------------------------------------------------------

TqzDBDataProvider::TqzDBDataProvider(TqzDBDataController* controller) : TqzCustomDataProvider(controller) {
    // The registry is created by the first provider; RegistryCount answers 0 while it does not
    // exist.
    if (!gRegistry) gRegistry = new std::vector<TqzDBDataProvider*>();
    gRegistry->push_back(this);
    // The link is made after registration and lives until the destructor resets it, so other
    // methods use FDataLink without a null check.
    FDataLink = std::make_unique<TqzDBDataLink>(this);
}

TqzDBDataProvider::~TqzDBDataProvider() {
    // Marked detached first, so OthersOnDataSet and NotifyWaitingProviders, run by any provider
    // during the teardown below, already skip this one.
    FDetached = true;
    // Every other provider drops this one from its waiting list, so a later NotifyWaitingProviders
    // never reaches a destroyed provider.
    if (gRegistry)
        for (TqzDBDataProvider* other : *gRegistry)
            if (other != this) other->RemoveWaitingProvider(this);
    // Providers waiting on this one are dropped without being notified.
    FWaitingProviders.clear();
    FDataLink.reset();
    if (gRegistry) {
        // Only the constructor adds entries, so the registry holds each provider once; the last
        // provider to go also frees the vector.
        std::erase(*gRegistry, this);
        if (gRegistry->empty()) {
            delete gRegistry;
            gRegistry = nullptr;
        }
    }
}

Integer TqzDBDataProvider::RegistryCount() { return gRegistry ? Integer(gRegistry->size()) : 0; }

// at() throws std::out_of_range for an index outside 0 to RegistryCount()-1, and at least one
// provider must exist for the registry to be there.
TqzDBDataProvider* TqzDBDataProvider::RegistryItem(Integer index) { return gRegistry->at(std::size_t(index)); }

std::vector<TqzDBDataProvider*> TqzDBDataProvider::OthersOnDataSet() const {
    // Collects registered providers on the very same data set object, excluding this one and any
    // detached provider; a provider without a data set has no others.
    std::vector<TqzDBDataProvider*> others;
    TDataSet* dataSet = GetDataSet();
    if (!dataSet || !gRegistry) return others;
    for (TqzDBDataProvider* other : *gRegistry)
        if (other != this && !other->FDetached && other->GetDataSet() == dataSet) others.push_back(other);
    return others;
}

void TqzDBDataProvider::Detach() {
    // Only the first call unhooks the link; the provider stays registered but is skipped by
    // OthersOnDataSet from then on.
    if (FDetached) return;
    FDetached = true;
    FDataLink->SetDataSource(nullptr);
}

TqzDBDataController* TqzDBDataProvider::GetDBController() const {
    // The constructor takes a TqzDBDataController, and this downcast relies on the controller
    // being of that type.
    return static_cast<TqzDBDataController*>(GetController());
}

void TqzDBDataProvider::SetDataSource(TDataSource* value) {
    // Assigning the current source again does nothing; otherwise FInDataSourceChange stays raised
    // while the link rebinds.
    if (GetDataSource() == value) return;
    TFlagScope changing(FInDataSourceChange);
    FDataLink->SetDataSource(value);
}

// ---- Waiting providers ---------------------------------------------------------------------------

void TqzDBDataProvider::AddWaitingProvider(TqzDBDataProvider* provider) {
    // A provider already on the list is not added again, so a provider put off several times is
    // notified once.
    if (std::find(FWaitingProviders.begin(), FWaitingProviders.end(), provider) == FWaitingProviders.end())
        FWaitingProviders.push_back(provider);
}

void TqzDBDataProvider::RemoveWaitingProvider(TqzDBDataProvider* provider) { std::erase(FWaitingProviders, provider); }

void TqzDBDataProvider::NotifyWaitingProviders() {
    // A call made from inside a notification returns at once; the outer call has already taken the
    // list.
    if (FNotifyingWaiting || FWaitingProviders.empty()) return;
    // The list is taken first: a provider that has to wait again waits for the next load.
    std::vector<TqzDBDataProvider*> waiting;
    waiting.swap(FWaitingProviders);
    // Liveness tokens are taken before any callback runs, so a waiter destroyed by an earlier
    // notification in the loop is skipped instead of touched.
    std::vector<TLivenessToken> alive;
    for (TqzDBDataProvider* provider : waiting) alive.push_back(provider->LivenessToken());
    // A notification may destroy this provider too; its own token guards the flag reset on both
    // exit paths.
    const TLivenessToken selfAlive = LivenessToken();
    FNotifyingWaiting = true;
    try {
        // Waiters are told from the last added to the first.
        for (Integer i = Integer(waiting.size()) - 1; i >= 0; --i)
            if (alive[std::size_t(i)] && !waiting[std::size_t(i)]->FDetached) {
                TqzDBDataProvider* provider = waiting[std::size_t(i)];
                const TLivenessToken providerAlive = provider->LivenessToken();
                // FBeingNotified lets IsDataSetBusy pass this waiter even though the notifying
                // provider has FNotifyingWaiting raised.
                provider->FBeingNotified = true;
                try {
                    provider->GetDataLink()->NotifyDataSetChanged();
                } catch (...) {
                    // The waiter's flag is cleared only if it still exists, on the error path as
                    // on the normal one.
                    if (providerAlive) provider->FBeingNotified = false;
                    throw;
                }
                if (providerAlive) provider->FBeingNotified = false;
            }
    } catch (...) {
        if (selfAlive) FNotifyingWaiting = false;
        throw;
    }
    if (selfAlive) FNotifyingWaiting = false;
}

bool TqzDBDataProvider::IsOtherProviderLocked(TqzDBDataProvider*& locker) const {
    // Returns the first provider sharing the data set that holds a lock, or, in key mode, one that
    // is locating; locker is null when the answer is false.
    locker = nullptr;
    for (TqzDBDataProvider* other : OthersOnDataSet()) {
        if (other->GetLockCount() > 0 || (IsKeyMode() && other->GetLocateCount() > 0)) {
            locker = other;
            return true;
        }
    }
    return false;
}

bool TqzDBDataProvider::IsDataSetBusy() const {
    // While a post-locate is pending the data set is never busy, so DataSetChanged goes on to its
    // reload.
    if (PostLocatePending) return false;
    // In grid mode, while this provider's own controller is locating, lock and locate counts are
    // ignored and only FNotifyingWaiting counts.
    const bool ownControllerLocating = IsGridMode() && GetDBController()->InLocate;
    std::vector<TqzDBDataProvider*> all = OthersOnDataSet();
    // This provider is checked together with the others on its data set.
    all.push_back(const_cast<TqzDBDataProvider*>(this));
    for (TqzDBDataProvider* provider : all) {
        // The provider being told of the change it waited for is not kept from it by the one telling
        // it; a provider that is telling others is busy itself (its own reload is done).
        if (provider->FNotifyingWaiting && (provider == this || !FBeingNotified)) return true;
        if (ownControllerLocating) continue;
        if (provider->GetLockCount() > 0) return true;
        // A locate makes the data set busy when this provider is in key mode or the locating
        // provider is in grid mode.
        if (provider->GetLocateCount() > 0 && (IsKeyMode() || provider->IsGridMode())) return true;
    }
    return false;
}

// ---- Answers -------------------------------------------------------------------------------------

bool TqzDBDataProvider::IsKeyMode() const { return GetDBController()->UsesSourceValues(); }

bool TqzDBDataProvider::IsSmartRefresh() const {
    // Needs key mode, no grid mode and the mode controller's SmartRefresh setting all at once.
    return IsKeyMode() && !IsGridMode() && GetDBController()->GetDataModeController()->GetSmartRefresh();
}

bool TqzDBDataProvider::IsGridMode() const {
    TqzDBDataController* controller = GetDBController();
    // Grid mode is asked for by the mode controller; no mode controller means no grid mode.
    if (!controller->GetDataModeController() || !controller->GetDataModeController()->GetGridMode()) return false;
    TDataSet* dataSet = GetDataSet();
    if (dataSet && dataSet->IsUnidirectional()) return false;
    // Grid mode is dropped for a unidirectional data set, when all records must be loaded, and for
    // pattern details.
    return !GetLoadAllNeeded() && controller->DetailKind() != dkPattern;
}

bool TqzDBDataProvider::IsSourceActive() const {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->GetActive();
}

bool TqzDBDataProvider::IsOtherProviderInserting() const {
    for (TqzDBDataProvider* other : OthersOnDataSet())
        if (other->FInInsertCall) return true;
    return false;
}

bool TqzDBDataProvider::IsSyncMode() const {
    TDataSet* dataSet = GetDataSet();
    // Needs an open, bidirectional data set, and either grid mode or the SyncMode setting.
    if (!dataSet || !dataSet->GetActive() || dataSet->IsUnidirectional()) return false;
    TqzDBDataModeController* mode = GetDBController()->GetDataModeController();
    if (!IsGridMode() && !mode->GetSyncMode()) return false;
    // A detail also needs detail sync active; in SQL mode it follows FDataSetOnRecord, and outside
    // key mode only grid mode syncs.
    if (GetDBController()->IsDetail()) {
        if (!mode->DetailSyncActive) return false;
        if (mode->DetailInSQLMode) return FDataSetOnRecord;
        if (!IsKeyMode()) return IsGridMode();
    }
    return true;
}

bool TqzDBDataProvider::GetDataSetOnRecord() const {
    TqzDBDataController* controller = GetDBController();
    TqzDBDataModeController* mode = controller->GetDataModeController();
    // Only a detail with sync active outside SQL mode works the answer out; every other controller
    // returns the stored flag.
    if (!controller->IsDetail() || !mode->DetailSyncActive || mode->DetailInSQLMode) return FDataSetOnRecord;
    const std::vector<TqzDBDataProvider*> others = OthersOnDataSet();
    // While another provider on the data set is inside CanInitEditing, this one is never on the
    // record.
    for (TqzDBDataProvider* other : others)
        if (other->FInCanInitEditing) return false;
    if (GetEditRecordIndex() != qzNoRecord) return true; // inserting or editing through this one
    // With no focused row and the stored flag clear, this provider is not on a record.
    if (controller->GetFocusedRowIndex() < 0 && !FDataSetOnRecord) return false;
    // Another provider's insert puts the shared data set on its new row; this provider stands on
    // it only when it is inserting too with its new-item row focused.
    if (IsOtherProviderInserting() && !(controller->IsNewItemRowFocused() && IsInserting())) return false;
    return true;
}

bool TqzDBDataProvider::CanReadData() const {
    TDataSet* dataSet = GetDataSet();
    // Record data is read only from an open data set whose controls are not disabled.
    return dataSet && dataSet->GetActive() && !dataSet->ControlsDisabled();
}

bool TqzDBDataProvider::IsStructureReady() const {
    TDataSet* dataSet = GetDataSet();
    // Fields must exist, and the data set must be open unless its fields are persistent rather
    // than default, so a closed data set with persistent fields still has a structure.
    return dataSet && dataSet->GetFieldCount() > 0 && (dataSet->GetActive() || !dataSet->GetDefaultFields());
}

bool TqzDBDataProvider::IsBOF() const {
    TDataSet* dataSet = GetDataSet();
    // An inactive link or a missing data set counts as BOF, just as IsEOF counts it as EOF.
    return !FDataLink->GetActive() || !dataSet || dataSet->Bof();
}

bool TqzDBDataProvider::IsEditing() const {
    // A read-only provider keeps the inherited edit state; otherwise only the data set's state
    // counts.
    if (IsReadOnly()) return inherited::IsEditing();
    return DataSetEditing(GetDataSet());
}

bool TqzDBDataProvider::IsEOF() const {
    TDataSet* dataSet = GetDataSet();
    if (!FDataLink->GetActive() || !dataSet || dataSet->Eof()) return true;
    TqzDBDataController* controller = GetDBController();
    // A keyed detail outside grid mode shares its data set with other masters' rows, so it ends as
    // soon as the current row's detail key differs from the master key.
    if (controller->IsDetail() && !IsGridMode() && !controller->EffectiveDetailKeyFieldNames().empty()) {
        // With no master key the detail has no rows at all.
        if (VarIsEmpty(controller->MasterKeyValues)) return true;
        // During an edit the end is not reported, whatever the detail key holds.
        if (DataSetEditing(dataSet)) return false;
        return !VariantValuesEqual(controller->GetDataSetDetailKeyValues(), controller->MasterKeyValues);
    }
    return false;
}

bool TqzDBDataProvider::IsInserting() const {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->GetState() == dsInsert;
}

bool TqzDBDataProvider::IsModified() const {
    // IsDataSetModified is not const, hence the cast.
    return inherited::IsModified() || const_cast<TqzDBDataProvider*>(this)->IsDataSetModified();
}

void TqzDBDataProvider::NoteLoadedRecord(Integer recordIndex) {
    // Outside key mode, when the record being loaded carries the bookmark RememberPosition saved,
    // its index becomes the current buffer record; with no saved bookmark nothing changes.
    if (IsKeyMode() || FSavePos.BookmarkText.empty()) return;
    TDataSet* dataSet = GetDataSet();
    if (dataSet && dataSet->GetBookmark() == FSavePos.BookmarkText) FCurrentBufferRecord = recordIndex;
}

// ---- Moving --------------------------------------------------------------------------------------

void TqzDBDataProvider::MoveFirst() {
    // The inherited move runs first, even when no data set is bound.
    inherited::MoveFirst();
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    TFlagScope first(FInFirstMove);
    TqzDBDataController* controller = GetDBController();
    // A keyed detail outside grid mode with a master key goes to its own first row through
    // DetailFirst instead of the data set's first row.
    if (controller->IsDetail() && !IsGridMode() && !VarIsEmpty(controller->MasterKeyValues) &&
        !controller->EffectiveDetailKeyFieldNames().empty()) {
        bool reopened = false;
        controller->GetDataModeController()->DetailFirst(controller->EffectiveDetailKeyFieldNames(),
                                                         controller->MasterKeyValues, reopened);
        // When DetailFirst had to reopen the data set, the new position is saved for
        // RestorePosition.
        if (reopened) RememberPosition();
        FDataSetOnRecord = true;
        // Fields recreated in the meantime are linked to the controller again.
        if (FFieldsRecreated) controller->LinkFields();
        return;
    }
    dataSet->First();
}

void TqzDBDataProvider::MovePrior() {
    if (TDataSet* dataSet = GetDataSet()) dataSet->Prior();
}

void TqzDBDataProvider::MoveNext() {
    if (TDataSet* dataSet = GetDataSet()) dataSet->Next();
}

void TqzDBDataProvider::MoveLast() {
    if (TDataSet* dataSet = GetDataSet()) dataSet->Last();
}

void TqzDBDataProvider::MoveBy(Integer distance) {
    if (TDataSet* dataSet = GetDataSet()) dataSet->MoveBy(distance);
}

void TqzDBDataProvider::ScrollBuffer(Integer distance) {
    // Only a readable grid-mode data set scrolls, and a distance of 0 does nothing.
    if (!IsGridMode() || distance == 0 || !CanReadData()) return;
    // The distance is counted from the buffer's edge, not the active row: with 10 rows buffered
    // and row 3 active, -1 becomes -4 (one above the first buffered row) and +1 becomes 7 (one
    // below the last), so the buffer scrolls by exactly one row.
    if (distance < 0)
        distance -= FDataLink->GetActiveRecord();
    else
        distance += FDataLink->GetRecordCount() - FDataLink->GetActiveRecord() - 1;
    GetDataSet()->MoveBy(distance);
    // The controller refreshes its selection memory after the cursor has moved.
    GetController()->UpdateSelectionMemory();
}

void TqzDBDataProvider::RememberPosition() {
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    // A closed data set saves an empty bookmark, which makes RestorePosition do nothing.
    FSavePos.BookmarkText = dataSet->GetActive() ? dataSet->GetBookmark() : String();
    // The buffer row and the BOF and EOF flags are saved too, so RestorePosition can put back both
    // the record and its place in the buffer.
    FSavePos.BufferRow = dataSet->GetActiveRecord();
    FSavePos.AtBof = dataSet->Bof();
    FSavePos.AtEof = dataSet->Eof();
}

void TqzDBDataProvider::RestorePosition() {
    TDataSet* dataSet = GetDataSet();
    // Nothing happens without a saved bookmark that the data set still accepts.
    if (!dataSet || FSavePos.BookmarkText.empty() || !dataSet->BookmarkValid(FSavePos.BookmarkText)) return;
    try {
        dataSet->GotoBookmark(FSavePos.BookmarkText);
        const Integer bufferCount = FDataLink->GetBufferCount();
        const Integer row = FSavePos.BufferRow;
        // Moving to the far end of the buffer and back re-scrolls the buffer so the record lands
        // on its saved row: with 10 rows, saved row 2 and active row 5, MoveBy(7) scrolls until
        // the record sits on row 2, and MoveBy(-7) returns to it.
        if (dataSet->GetActiveRecord() > row) {
            dataSet->MoveBy(bufferCount - 1 - row);
            dataSet->MoveBy(row - bufferCount + 1);
        } else if (dataSet->GetActiveRecord() < row) {
            // With saved row 5 and active row 2, MoveBy(-5) scrolls the record down to row 5 and
            // MoveBy(5) returns to it.
            dataSet->MoveBy(-row);
            dataSet->MoveBy(row);
        }
        // One extra step sets a saved BOF or EOF flag that the repositioning cleared.
        if (FSavePos.AtBof && !dataSet->Bof()) dataSet->Prior();
        if (FSavePos.AtEof && !dataSet->Eof()) dataSet->Next();
    } catch (const EDatabaseError&) {
        // The record may have gone meanwhile: the data set stays where it is.
    }
}

// ---- Loading -------------------------------------------------------------------------------------

Integer TqzDBDataProvider::GetGridModeBufferSize() const {
    const Integer count = GetDBController()->GetDataModeController()->GetGridModeBufferCount();
    // A buffer count of 0 in the mode controller stands for the controller's default.
    return count != 0 ? count : GetDBController()->GetDefaultGridModeBufferCount();
}

void TqzDBDataProvider::LoadGridModeBuffer() {
    if (!FDataLink->GetActive() || !IsGridMode()) return;
    // The link's buffer is sized first, so the record count below is the number of rows that
    // buffer holds.
    FDataLink->SetBufferCount(GetGridModeBufferSize());
    TqzCustomDataController* controller = GetController();
    // Storage is emptied and gets one record per buffered row, so controller record k is buffer
    // row k, the index GetBufferValue and GetBufferDisplayText read by.
    controller->GetStorage()->SetNumRecords(0);
    const Integer count = FDataLink->GetRecordCount();
    for (Integer k = 0; k < count; ++k) controller->GetStorage()->AddRecord();
    FCurrentBufferRecord = FDataLink->GetActiveRecord();
}

void TqzDBDataProvider::ReloadGridModeBuffer() {
    if (!FDataLink->GetActive() || !IsGridMode()) return;
    FDataLink->SetBufferCount(GetGridModeBufferSize());
    FCurrentBufferRecord = FDataLink->GetActiveRecord();
    TqzCustomDataController* controller = GetController();
    // A changed row count or an insert in progress needs a full rebuild; otherwise only the row
    // values changed and the focused row is checked.
    if (FDataLink->GetRecordCount() != controller->GetRecordCount() || IsInserting()) {
        controller->DataChanged(dcEverything, -1, -1);
    } else {
        controller->DataChanged(dcRecordChanged, -1, -1);
        GetDBController()->CheckFocusedRow();
    }
}

// ---- Values --------------------------------------------------------------------------------------

String TqzDBDataProvider::GetBufferDisplayText(Integer recordIndex, TqzCustomDataField* field) {
    // The value is read by making row recordIndex the link's active record and setting the saved
    // one back afterwards, on the error path too.
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    TField* f = dataField ? dataField->GetField() : nullptr;
    if (!f) return String();
    // Outside the buffer, the data set's current record is read only while inserting or searching;
    // otherwise the text is empty.
    if (recordIndex >= 0 && recordIndex < FDataLink->GetRecordCount()) {
        const Integer saved = FDataLink->GetActiveRecord();
        FDataLink->SetActiveRecord(recordIndex);
        String text;
        try {
            text = f->GetDisplayText();
        } catch (...) {
            FDataLink->SetActiveRecord(saved);
            throw;
        }
        FDataLink->SetActiveRecord(saved);
        return text;
    }
    if (IsInserting() || FInSearch) return f->GetDisplayText();
    return String();
}

Variant TqzDBDataProvider::GetBufferValue(Integer recordIndex, TqzCustomDataField* field) {
    // Works as GetBufferDisplayText does, with Null where that gives an empty string.
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    TField* f = dataField ? dataField->GetField() : nullptr;
    if (!f) return Null();
    if (recordIndex >= 0 && recordIndex < FDataLink->GetRecordCount()) {
        const Integer saved = FDataLink->GetActiveRecord();
        FDataLink->SetActiveRecord(recordIndex);
        Variant value;
        try {
            value = GetFieldValue(f);
        } catch (...) {
            FDataLink->SetActiveRecord(saved);
            throw;
        }
        FDataLink->SetActiveRecord(saved);
        return value;
    }
    if (IsInserting() || FInSearch) return GetFieldValue(f);
    return Null();
}

Integer TqzDBDataProvider::GetSyncEditingRecord() const {
    // During an insert the edit record answers, except while the grid buffer is reloading, when
    // the new-item record index answers if the new-item row is focused; otherwise the current
    // buffer record.
    if (IsInserting() && !FUpdatingGridBuffer) return GetEditRecordIndex();
    if (IsInserting() && GetController()->IsNewItemRowFocused()) return GetController()->GetNewItemRecordIndexValue();
    return FCurrentBufferRecord;
}

// ---- Editing -------------------------------------------------------------------------------------

bool TqzDBDataProvider::CanModify() const {
    TDataSet* dataSet = GetDataSet();
    // Edits need an open, modifiable data set in sync mode; CanDelete adds that it is not empty.
    return dataSet && dataSet->GetActive() && dataSet->GetCanModify() && IsSyncMode();
}

bool TqzDBDataProvider::CanDelete() const {
    TDataSet* dataSet = GetDataSet();
    return CanModify() && !dataSet->IsEmpty();
}

bool TqzDBDataProvider::IsDataSetModified() {
    TDataSet* dataSet = GetDataSet();
    // A modified data set counts only if a field that this provider did not fill for a new record
    // has a non-null value, so defaults from SetNewRecordFieldValue and InitNewRecord alone do not
    // count; with nothing filled, any change counts.
    if (dataSet && dataSet->GetModified()) {
        if (FFilledFields.IsEmpty()) return true;
        TFields* fields = dataSet->GetFields();
        for (Integer i = 0; i < fields->GetCount(); ++i) {
            TField* field = fields->GetFields(i);
            if (!FFilledFields.Contains(field) && !field->GetIsNull()) return true;
        }
        return false;
    }
    // With the data set unmodified, a pending controller edit counts only if a key field holds a
    // non-null edit value.
    if (!inherited::IsModified()) return false;
    TqzCustomDataController* controller = GetController();
    const Integer record = GetEditRecordIndex();
    if (record == qzNoRecord) return false;
    for (Integer i = 0; i < controller->GetFields()->GetCount(); ++i) {
        TqzCustomDataField* field = controller->GetFields()->GetItems(i);
        if (field->IsKeyField() && !VarIsNull(inherited::ReadEditValue(record, field, 0))) return true;
    }
    return false;
}

bool TqzDBDataProvider::IsBookmarkValid(const String& bookmark) {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->GetActive() && dataSet->BookmarkValid(bookmark);
}

Integer TqzDBDataProvider::CompareBookmarks(const String& bookmark1, const String& bookmark2) {
    // An inactive link answers -1 without asking the data set.
    if (!FDataLink->GetActive()) return -1;
    return GetDataSet()->CompareBookmarks(bookmark1, bookmark2);
}

bool TqzDBDataProvider::CanInitEditing(Integer recordIndex) {
    // A read-only provider keeps the inherited check.
    if (IsReadOnly()) return inherited::CanInitEditing(recordIndex);
    // FInCanInitEditing stays raised through the insert below, so InitNewRecord and other
    // providers' GetDataSetOnRecord can see where the edit started.
    TFlagScope marked(FInCanInitEditing);
    TqzCustomDataController* controller = GetController();
    // Editing the new-item row starts a data-set insert; anywhere else the link is asked to edit,
    // and a refusal is returned as false.
    if (controller->IsNewItemRowFocused() && !IsInserting())
        Insert();
    else if (!FDataLink->Edit())
        return false;
    MarkChanging();
    if (controller->IsNewItemRowFocused()) controller->Change(2048);
    return true;
}

void TqzDBDataProvider::InsertWrapper(bool append) {
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    TFlagScope inCall(FInInsertCall);
    // A pending edit is first written into the data set's record.
    if (DataSetEditing(dataSet)) {
        if (!IsSmartRefresh() && dataSet->GetState() == dsInsert) GetController()->PrepareDetailChange();
        FDataLink->UpdateRecord();
        // In smart refresh it is posted with controls disabled and its record reloaded into the
        // controller before the new row starts.
        if (IsSmartRefresh()) {
            TControlsDisabled disabled(dataSet);
            dataSet->CheckBrowseMode();
            // SmartRefreshChangedRecord reads PendingRecordIndex, so it has to run before
            // ForgetUpdatingRecord clears it.
            SmartRefreshChangedRecord();
            ForgetUpdatingRecord();
            EndEditing();
        }
    }
    if (append)
        dataSet->Append();
    else
        dataSet->Insert();
}

void TqzDBDataProvider::Append() { InsertWrapper(true); }

void TqzDBDataProvider::Insert() {
    // FInOwnInsert keeps StartControllerInsert from turning this insert into an append at EOF, and
    // keeps EditingChanged from starting a second controller insert.
    TFlagScope own(FInOwnInsert);
    InsertWrapper(false);
}

void TqzDBDataProvider::Edit() {
    if (IsReadOnly()) {
        inherited::Edit();
        return;
    }
    if (TDataSet* dataSet = GetDataSet()) dataSet->Edit();
}

void TqzDBDataProvider::Post() {
    if (IsReadOnly()) {
        inherited::Post();
        return;
    }
    // Post goes through CheckBrowseMode, the same call InsertWrapper uses to leave an edit.
    if (TDataSet* dataSet = GetDataSet()) dataSet->CheckBrowseMode();
}

void TqzDBDataProvider::CommitEditing() { FDataLink->WriteData(); }

void TqzDBDataProvider::Cancel() {
    if (IsReadOnly()) {
        inherited::Cancel();
        return;
    }
    TqzDBDataController* controller = GetDBController();
    // In smart refresh, while the controller is inside a data-set edit, the controller's own edit
    // is cancelled as well as the data set's.
    if (IsSmartRefresh() && controller->InDataSetEdit) inherited::Cancel();
    CancelDataSet();
}

void TqzDBDataProvider::CancelDataSet() {
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    TqzDBDataController* controller = GetDBController();
    TFlagScope cancelling(controller->InDataSetCancel);
    // A new row of a detail: cancelled, the shared data set would stand wherever the insert left
    // it (an append: the last master's rows); it goes back to this detail's row next to the new one.
    const Integer count = controller->GetRecordCount();
    // Applies to a keyed detail outside grid mode whose data set is inserting.
    if (controller->IsDetail() && !IsGridMode() && dataSet->GetState() == dsInsert &&
        !controller->GetKeyFieldNames().empty() && controller->UsesSourceValues()) {
        const Integer edit = GetEditRecordIndex();
        Integer target = -1;
        // The edit's successor is tried before its predecessor, then the last row that is not the
        // edit record: with 5 records, the new one at 4 and successor 5, the bound check rejects 5
        // and predecessor 3 is chosen.
        for (Integer candidate : {GetEditSuccessor(), GetEditPredecessor()})
            if (target < 0 && candidate >= 0 && candidate < count && candidate != edit) target = candidate;
        for (Integer r = count - 1; target < 0 && r >= 0; --r)
            if (r != edit) target = r;
        if (target >= 0) {
            TControlsDisabled disabled(dataSet);
            // The target's key is read before Cancel, while the controller's records are still as
            // they were.
            const Variant key = controller->GetRecordId(target);
            dataSet->Cancel();
            dataSet->Locate(controller->GetKeyFieldNames(), key, TLocateOptions());
            return;
        }
    }
    dataSet->Cancel();
}

Variant TqzDBDataProvider::ReadEditValue(Integer recordIndex, TqzCustomDataField* field, Integer valueKind) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    TField* f = dataField ? dataField->GetField() : nullptr;
    if (f) {
        // Kind 1 reads text; a null field gives Null unless an OnGetText handler is assigned.
        if (valueKind == 1) {
            if (!f->GetIsNull() || f->OnGetText.Assigned()) return f->GetText();
            return Null();
        }
        // Kind 2 of a lookup field reads its key fields from the field's own data set; any other
        // kind reads the raw value, with null as Null.
        if (valueKind == 2 && f->GetLookup()) return f->GetDataSet()->GetFieldValues(f->GetKeyFields());
        return f->GetIsNull() ? Null() : f->GetValue();
    }
    // A field with no TField behind it is read from the inherited edit buffer only if it is a key
    // field.
    if (dataField && dataField->IsKeyField()) return inherited::ReadEditValue(recordIndex, field, valueKind);
    return Null();
}

bool TqzDBDataProvider::SetEditingFieldValue(Integer recordIndex, TqzCustomDataField* field, Integer valueKind,
                                             const Variant& value) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    TField* f = dataField ? dataField->GetField() : nullptr;
    if (f) {
        // An OnSetText handler sends every kind through SetText, with Null or Empty written as an
        // empty string.
        if (valueKind == 1 || f->OnSetText.Assigned())
            f->SetText(VarIsNull(value) || VarIsEmpty(value) ? String() : VarToStr(value));
        else if (valueKind == 2 && f->GetLookup())
            f->GetDataSet()->SetFieldValues(f->GetKeyFields(), value);
        else
            SetFieldValue(f, value);
        // True whenever a TField took the value.
        return true;
    }
    if (dataField && dataField->IsKeyField()) return inherited::SetEditingFieldValue(recordIndex, field, valueKind, value);
    return false;
}

void TqzDBDataProvider::SetNewRecordFieldValue(Integer recordIndex, TqzCustomDataField* field, const Variant& value) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    TField* f = dataField ? dataField->GetField() : nullptr;
    if (!f) {
        inherited::SetNewRecordFieldValue(recordIndex, field, value);
        return;
    }
    // A lookup field's value goes to its key fields, and those are recorded as filled, so
    // IsDataSetModified can tell these initial values from user input.
    if (f->GetLookup() && !f->GetKeyFields().empty()) {
        f->GetDataSet()->SetFieldValues(f->GetKeyFields(), value);
        FFilledFields.AddByNames(f->GetDataSet(), f->GetKeyFields());
    } else {
        SetFieldValue(f, value);
        FFilledFields.Add(f);
    }
}

void TqzDBDataProvider::InitNewRecord(Integer recordIndex, const std::vector<Variant>& groupValues) {
    TqzDBDataController* controller = GetDBController();
    // Defaults are set only for an insert started by this provider or by another on the same data
    // set; FFilledFields is cleared first so it tracks only this record.
    if (FInInsertCall || FInCanInitEditing || IsOtherProviderInserting()) {
        FFilledFields.Clear();
        inherited::InitNewRecord(recordIndex, groupValues);
        TDataSet* dataSet = GetDataSet();
        const String detailKeys = controller->EffectiveDetailKeyFieldNames();
        // With dcoAssignMasterDetailKeys, a detail's new row gets the master key values in its
        // detail key fields, which also count as filled.
        if ((controller->GetOptions() & dcoAssignMasterDetailKeys) && controller->IsDetail() && dataSet &&
            !detailKeys.empty() && !VarIsEmpty(controller->MasterKeyValues)) {
            SetFieldsValue(dataSet, dataSet->GetFieldList(detailKeys), controller->MasterKeyValues);
            FFilledFields.AddByNames(dataSet, detailKeys);
        }
        controller->NewRecordInitialized(recordIndex);
    }
    // With or without defaults, a record under edit is reloaded into the controller; inside
    // CanInitEditing the Change call is left to that method, which makes it for the new-item row.
    if (GetEditRecordIndex() != qzNoRecord) {
        RefreshEditedRecord();
        if (!FInCanInitEditing) controller->Change(2048);
    }
}

void TqzDBDataProvider::RefreshEditedRecord() {
    const Integer record = GetEditRecordIndex();
    if (record == qzNoRecord) return;
    // Keeps which record is pending and whether it is an insert, for SmartRefreshChangedRecord and
    // EditingChanged after the post.
    PendingRecordIndex = record;
    PendingRecordInserting = IsInserting();
    // The new-item buffer of an insert stands for a record the controller does not have yet.
    if (PendingRecordInserting && GetController()->IsNewItemRecord(record)) PendingNewRecordIndex = record;
    GetDBController()->ReloadRecordFromDataSet(record);
}

void TqzDBDataProvider::RecordChanged(TField*) {
    TqzDBDataController* controller = GetDBController();
    // A synced detail whose data set is not on its record is not reloaded, since the row under the
    // cursor is not its edit record.
    const bool detachedDetail = controller->IsDetail() && IsSyncMode() && !GetDataSetOnRecord();
    if (DataSetEditing(GetDataSet()) && GetEditRecordIndex() != qzNoRecord && !detachedDetail) RefreshEditedRecord();
    // ClearChanging runs whether or not the record was reloaded.
    ClearChanging();
}

void TqzDBDataProvider::ForgetUpdatingRecord() {
    // Clears all three pending-record notes, so a later smart refresh or EditingChanged does not
    // act on an earlier record.
    PendingRecordIndex = Integer(0x80000001);
    PendingNewRecordIndex = qzNoRecord;
    PendingRecordInserting = false;
}

void TqzDBDataProvider::SmartRefreshChangedRecord() {
    TqzDBDataController* controller = GetDBController();
    const Integer record = PendingRecordIndex;
    // Only a pending index inside the controller's records is checked against the data set.
    if (record >= 0 && record < controller->GetRecordCount()) {
        const Variant storedKey = controller->GetRecordId(record);
        const Variant currentKey = controller->GetDataSetKeyValue();
        // The same key, or a new record still without a key, reloads the record; otherwise it is
        // deleted from the controller unless another of its records already holds the current key.
        if (VariantValuesEqual(storedKey, currentKey) || (PendingRecordInserting && VarIsNull(storedKey))) {
            controller->ReloadRecordFromDataSet(record);
        } else {
            const Integer holder = controller->FindRecordIndexByKey(currentKey);
            if (holder < 0 || holder == record) {
                controller->DeleteRecord(record);
                controller->CheckFocusedRow();
            }
        }
        // After a delete the index may be past the end, so the change is reported only while it is
        // in range.
        if (record < controller->GetRecordCount()) controller->DataChanged(dcRecordChanged, -1, record);
    }
    // FilterChanged runs even with no pending record, and clearing PostLocatePending lets
    // IsDataSetBusy count locks again.
    controller->FilterChanged();
    PostLocatePending = false;
}

Integer TqzDBDataProvider::DeleteFocused() {
    TDataSet* dataSet = GetDataSet();
    // Returns -1 with no data set, 0 with no focused record, and otherwise the focused index.
    if (!dataSet) return -1;
    TqzDBDataController* controller = GetDBController();
    const Integer focused = controller->GetFocusedRecordIndex();
    if (focused < 0) return 0;
    const bool smart = IsSmartRefresh();
    // The record to focus afterwards, named as it will be once the deleted one is gone.
    const Integer restore = controller->RestoreFocusRecordIndex;
    // For example, focused 2 and restore 5 give 4; restore 1 stays 1.
    const Integer after = restore > focused ? restore - 1 : restore;
    // The key is read before the delete, while the controller's records are still as they were.
    const Variant restoreKey = restore >= 0 && IsKeyMode() ? controller->GetRecordId(restore) : Variant();
    const Integer count = controller->GetRecordCount();
    {
        TControlsDisabled disabled(dataSet);
        try {
            dataSet->Delete();
            // Layout changes from the link are held back while the data set moves after the
            // delete.
            FDataLink->LayoutChangeSuppressed = true;
            if (restore >= 0) {
                if (IsKeyMode()) {
                    dataSet->Locate(controller->GetKeyFieldNames(), restoreKey, TLocateOptions());
                } else {
                    // The data set stands on the row that followed the deleted one (the new last
                    // row when it was the last).
                    const Integer position = std::min(focused, count - 2);
                    // With 6 records, focused 5 (the last) and restore 3, the data set stands on
                    // row min(5, 4) = 4 and moves by -1.
                    dataSet->MoveBy(after - position);
                }
                FCurrentBufferRecord = after;
                // Outside smart refresh the controller takes the renumbered restore index; in
                // smart refresh the record is removed from the controller below instead.
                if (!smart) controller->RestoreFocusRecordIndex = after;
            }
        } catch (...) {
            FDataLink->LayoutChangeSuppressed = false;
            throw;
        }
    }
    FDataLink->LayoutChangeSuppressed = false;
    // In smart refresh the controller's record is deleted directly rather than reloaded.
    if (smart && focused < controller->GetRecordCount()) {
        controller->DeleteRecord(focused);
        controller->CheckFocusedRow();
    }
    return focused;
}

void TqzDBDataProvider::DeleteRecords(const std::vector<Integer>& recordIndexes) {
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    TqzDBDataController* controller = GetDBController();
    TControlsDisabled disabled(dataSet);
    if (IsKeyMode()) {
        std::vector<Variant> keys;
        // In key mode records are found by key, so keys are read before any delete changes the
        // records.
        for (Integer record : recordIndexes) keys.push_back(controller->GetRecordId(record));
        for (Integer i = Integer(keys.size()) - 1; i >= 0; --i) {
            // A key that no longer locates is skipped.
            if (!dataSet->Locate(controller->GetKeyFieldNames(), keys[std::size_t(i)], TLocateOptions())) continue;
            dataSet->Delete();
            // Under smart refresh each deleted record is also removed from the controller by its
            // key.
            if (IsSmartRefresh()) {
                const Integer record = controller->FindRecordIndexByKey(keys[std::size_t(i)]);
                if (record >= 0) controller->DeleteRecord(record);
            }
        }
        if (IsSmartRefresh()) controller->CheckFocusedRow();
        return;
    }
    // Outside key mode the data set is walked by relative moves from the highest index down, so a
    // delete never shifts a row still to be deleted.
    std::vector<Integer> sorted = recordIndexes;
    std::sort(sorted.begin(), sorted.end());
    // Nothing is deleted when the highest index cannot be focused; the walk starts from that row.
    if (sorted.empty() || !controller->CanFocusRecord(sorted.back())) return;
    Integer position = sorted.back();
    Integer remaining = controller->GetRecordCount();
    for (Integer i = Integer(sorted.size()) - 1; i >= 0; --i) {
        const Integer target = sorted[std::size_t(i)];
        // For example, with 5 rows and {1, 4} to delete: deleting row 4, the last, leaves the data
        // set on row 3, and MoveBy(-2) reaches row 1.
        dataSet->MoveBy(target - position);
        dataSet->Delete();
        // The data set now stands on the row that followed, or on the one before the last.
        position = target < remaining - 1 ? target : target - 1;
        --remaining;
    }
}

void TqzDBDataProvider::DeleteSelection() {
    // Outside grid mode the inherited selection delete runs.
    if (!IsGridMode()) {
        inherited::DeleteSelection();
        return;
    }
    TDataSet* dataSet = GetDataSet();
    TqzDBDataSelection* selection = GetDBController()->GetDBSelection();
    if (!dataSet || !selection) return;
    TControlsDisabled disabled(dataSet);
    // Grid-mode selections are kept as bookmarks; they are deleted from the last, each entry
    // removed as it goes, so lower indexes stay valid.
    for (Integer i = selection->GetBookmarks()->GetCount() - 1; i >= 0; --i) {
        dataSet->GotoBookmark(selection->GetBookmarks()->GetStrings(i));
        dataSet->Delete();
        selection->RemoveEntry(i);
    }
}

void TqzDBDataProvider::FinishDelete() {
    TqzCustomDataController* controller = GetController();
    // Focus moves to the index DeleteFocused saved, when it is still in range, before the
    // inherited finish.
    if (controller->RestoreFocusRecordIndex >= 0 && controller->RestoreFocusRecordIndex < controller->GetRecordCount())
        controller->SetFocusedRecordIndex(controller->RestoreFocusRecordIndex);
    inherited::FinishDelete();
}

// ---- Notifications -------------------------------------------------------------------------------

void TqzDBDataProvider::ActiveChanged(bool active) {
    inherited::ActiveChanged(active);
    TDataSet* dataSet = GetDataSet();
    // When a data set with default fields is closed, the controller's links to those fields are
    // dropped.
    if ((!dataSet || !dataSet->GetActive()) && dataSet && dataSet->GetDefaultFields()) GetDBController()->UnlinkFields();
}

void TqzDBDataProvider::BeginLocate() {
    inherited::BeginLocate();
    // Only a locate that starts during an edit marks this provider and all that share the data set
    // as post-locate pending, which makes IsDataSetBusy answer false until
    // SmartRefreshChangedRecord clears it.
    if (!DataSetEditing(GetDataSet())) return;
    PostLocatePending = true;
    for (TqzDBDataProvider* other : OthersOnDataSet()) other->PostLocatePending = true;
}

void TqzDBDataProvider::LockNotifications() {
    inherited::LockNotifications();
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    // The data set's controls are disabled; an open edit is cancelled after every provider sharing
    // it is marked post-locate pending.
    dataSet->DisableControls();
    if (dataSet->GetActive() && DataSetEditing(dataSet)) {
        PostLocatePending = true;
        for (TqzDBDataProvider* other : OthersOnDataSet()) other->PostLocatePending = true;
        dataSet->Cancel();
    }
}

void TqzDBDataProvider::UnlockNotifications() {
    TDataSet* dataSet = GetDataSet();
    try {
        if (dataSet) dataSet->EnableControls();
    } catch (...) {
        // The inherited unlock runs even when EnableControls throws, so it stays paired with
        // LockNotifications.
        inherited::UnlockNotifications();
        throw;
    }
    inherited::UnlockNotifications();
}

bool TqzDBDataProvider::DetailHasData(Integer masterRecordIndex, Integer relationIndex) {
    TqzCustomDataController* master = GetController();
    auto* relation = dynamic_cast<TqzDBDataRelation*>(master->GetRelations()->GetItems(relationIndex));
    TqzDBDataController* detail = relation ? relation->DetailDBController() : nullptr;
    // Relations without a DB detail controller use the inherited answer.
    if (!detail) return inherited::DetailHasData(masterRecordIndex, relationIndex);
    const Variant keys = relation->MasterKeyValuesOf(masterRecordIndex);
    // An assigned OnDetailHasChildren handler decides alone.
    if (GetDBController()->OnDetailHasChildren.Assigned()) {
        bool has = false;
        GetDBController()->OnDetailHasChildren(GetDBController(), masterRecordIndex, has, keys,
                                               relation->DetailKeyFieldNames(), relationIndex);
        return has;
    }
    TqzDBDataProvider* detailProvider = detail->GetDBProvider();
    TDataSet* dataSet = detail->GetDataSet();
    // A closed detail data set, grid mode or SQL mode answers false without searching.
    if (!dataSet || !dataSet->GetActive() || detailProvider->IsGridMode() ||
        detail->GetDataModeController()->DetailInSQLMode)
        return false;
    bool found = false;
    // The detail's position is saved and put back around the Locate, with its notifications
    // locked.
    detailProvider->LockNotifications();
    try {
        detailProvider->RememberPosition();
        found = dataSet->Locate(relation->DetailKeyFieldNames(), keys, TLocateOptions());
        detailProvider->RestorePosition();
    } catch (...) {
        detailProvider->UnlockNotifications();
        throw;
    }
    detailProvider->UnlockNotifications();
    return found;
}

void TqzDBDataProvider::DataScrolled(Integer distance) {
    TqzDBDataController* controller = GetDBController();
    // In grid mode a move reloads the buffer under an update lock and collapses open details.
    if (IsGridMode()) {
        FCurrentBufferRecord = FDataLink->GetActiveRecord();
        if (distance != 0) {
            TqzUpdateLock lock(controller);
            controller->GridModeBufferScrolled();
            ReloadGridModeBuffer();
            if (controller->HasRelations()) controller->CollapseAllDetails();
        }
    } else {
        // Outside grid mode the current buffer record index moves by the distance.
        FCurrentBufferRecord += distance;
    }
    inherited::DataScrolled(distance);
    if (IsGridMode() && controller->IsDataSetSequenced()) controller->GridModeBufferMoved();
}

void TqzDBDataProvider::LayoutChanged(Integer kind) {
    for (TqzDBDataProvider* other : OthersOnDataSet()) {
        // When another provider on the data set is locked and has a master relation, only detail
        // structures are rebuilt, with that detail excluded, instead of the inherited layout
        // change.
        if (other->GetLockCount() > 0 && other->GetController()->GetMasterRelation()) {
            if (!CanReadData()) return;
            TqzDBDataController* controller = GetDBController();
            TqzDBDataController* saved = controller->ExcludedDetail;
            controller->ExcludedDetail = other->GetDBController();
            try {
                controller->UpdateDetailStructures(false);
            } catch (...) {
                // ExcludedDetail goes back to its saved value on both exit paths.
                controller->ExcludedDetail = saved;
                throw;
            }
            controller->ExcludedDetail = saved;
            return;
        }
    }
    inherited::LayoutChanged(kind);
}

void TqzDBDataProvider::StartControllerInsert() {
    // FStartingInsert keeps DataSetChanged and EditingChanged from starting a second controller
    // insert while this one runs.
    TFlagScope starting(FStartingInsert);
    // An insert at EOF not started through Insert counts as an append.
    const bool append = IsEOF() && !FInOwnInsert;
    StartNewRecord(append);
}

void TqzDBDataProvider::DataSetChanged() {
    TqzDBDataController* controller = GetDBController();
    TDataSet* dataSet = GetDataSet();
    TqzDBDataProvider* locker = nullptr;
    // While another provider is locked, the change waits on that locker, or is dropped when the
    // locker's controller is locating.
    if (IsOtherProviderLocked(locker)) {
        if (!locker->GetDBController()->InLocate) locker->AddWaitingProvider(this);
        return;
    }
    // A detail in SQL mode ignores the change while DetailNeedsReopen returns 1.
    if (controller->IsDetail() && controller->GetDataModeController()->DetailInSQLMode &&
        controller->DetailNeedsReopen() == 1)
        return;
    // A busy data set only gets its position synced through DataScrolled(0).
    if (IsDataSetBusy()) {
        DataScrolled(0);
        return;
    }
    if (IsGridMode()) {
        TFlagScope updating(FUpdatingGridBuffer);
        TqzUpdateLock lock(controller);
        ReloadGridModeBuffer();
        if (controller->MultiSelect)
            if (TqzDBDataSelection* selection = controller->GetDBSelection()) selection->DropInvalidBookmarks();
        controller->RevalidateSavedFocus();
        // A data set left inserting without a controller edit record gets a controller insert,
        // unless one is already being started.
        if (IsInserting() && !FStartingInsert && GetEditRecordIndex() == qzNoRecord) StartControllerInsert();
        return;
    }
    // In browse state smart refresh patches only the pending record, otherwise everything is
    // reloaded; either way the pending notes are cleared.
    if (!DataSetEditing(dataSet)) {
        if (IsSmartRefresh()) {
            SmartRefreshChangedRecord();
            DataScrolled(0);
        } else {
            DataChanged(dcEverything, -1, -1);
        }
        ForgetUpdatingRecord();
        return;
    }
    // An insert begun on the data set is mirrored in the controller when InsertInSync and sync
    // mode hold and, for a detail, the data set stands on this detail's record.
    if (IsInserting() && GetEditRecordIndex() == qzNoRecord) {
        const bool current = !controller->IsDetail() || GetDataSetOnRecord();
        if (current && controller->GetDataModeController()->InsertInSync && IsSyncMode() && !FStartingInsert)
            StartControllerInsert();
    }
}

void TqzDBDataProvider::EditingChanged() {
    // Outside sync mode edit states are not followed; InSetDataSource is still cleared.
    if (!IsSyncMode()) {
        InSetDataSource = false;
        return;
    }
    TDataSet* dataSet = GetDataSet();
    TqzDBDataController* controller = GetDBController();
    if (FDataLink->GetActive() && DataSetEditing(dataSet)) {
        if (dataSet->GetState() == dsEdit) {
            TFlagScope editing(controller->InDataSetEdit);
            // An edit begun on the data set starts a controller edit if none is open.
            if (GetEditRecordIndex() == qzNoRecord) BeginEdit();
        } else if (dataSet->GetState() == dsInsert && InSetDataSource && !dataSet->ControlsDisabled() && IsGridMode() &&
                   !FInOwnInsert) {
            // During SetDataSource, a grid-mode data-set insert not begun by this provider's
            // Insert starts a controller insert.
            StartControllerInsert();
        }
    } else {
        // When a smart-refresh insert on the new-item record ends, a stored record is appended,
        // gets the new item's values, and becomes the pending record.
        if (IsSmartRefresh() && PendingNewRecordIndex != qzNoRecord) {
            const Integer appended = controller->AppendStoredRecord();
            controller->CopyRecordValues(PendingNewRecordIndex, appended);
            PendingRecordIndex = appended;
            PendingNewRecordIndex = qzNoRecord;
        }
        EndEditing();
    }
    // Cleared on every path that follows editing.
    InSetDataSource = false;
}

// ---- Incremental search in the data set ----------------------------------------------------------

bool TqzDBDataProvider::SearchInDataSet(Integer itemIndex, const String& text, bool forward, bool searchOn) {
    TDataSet* dataSet = GetDataSet();
    TqzCustomDataController* controller = GetController();
    // No search while editing, or over an empty data set with BOF and EOF both set.
    if (IsEditing() || !dataSet || !dataSet->GetActive() || (dataSet->Bof() && dataSet->Eof())) return false;
    auto* dataField = dynamic_cast<TqzDBDataField*>(controller->GetItemField(itemIndex));
    TField* field = dataField ? dataField->GetField() : nullptr;
    if (!field) return false;
    auto matches = [&] { return SameTextOrPrefix(field->GetDisplayText(), text, true); };
    // With searchOn false the current row is tried first, and a match there only checks the
    // focused row.
    if (!searchOn && matches()) {
        GetDBController()->CheckFocusedRow();
        return true;
    }
    bool found = false;
    // Notifications are locked and the position saved, so a failed search puts the cursor back.
    LockNotifications();
    try {
        TFlagScope searching(FInSearch);
        RememberPosition();
        // The start bookmark ends the wrapped pass once the search comes round to it.
        const String start = dataSet->GetBookmark();
        auto step = [&] {
            if (forward)
                dataSet->Next();
            else
                dataSet->Prior();
        };
        // The current row was tested already unless searching on from it.
        step();
        bool wrapped = false;
        for (;;) {
            // Without searchOn, hitting the end wraps once to the other end; with searchOn the
            // search stops there.
            if (forward ? dataSet->Eof() : dataSet->Bof()) {
                if (searchOn || wrapped) break;
                wrapped = true;
                if (forward)
                    dataSet->First();
                else
                    dataSet->Last();
            }
            if (wrapped && dataSet->GetBookmark() == start) break;
            if (matches()) {
                found = true;
                break;
            }
            step();
        }
        if (!found) RestorePosition();
    } catch (...) {
        // An error from the unlock is dropped so the first exception is the one that propagates.
        try {
            UnlockNotifications();
        } catch (...) {
        }
        throw;
    }
    UnlockNotifications();
    // A match updates selection memory and reports a change to the controller.
    if (found) {
        controller->UpdateSelectionMemory();
        controller->Change(1);
    }
    return found;
}

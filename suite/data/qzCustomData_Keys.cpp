// Record keys and the save object: selected records kept by key across a rebuild of the records.
#include <algorithm>

#include "suite/data/qzCustomData.h"
#include "suite/foundation/qzVariants.h"

// The keys are moved out before being freed, so FKeys is already empty while FreeKey runs.
void TqzKeys::RemoveAll() {
    std::vector<TqzKeyInfo*> keys;
    keys.swap(FKeys);
    for (TqzKeyInfo* key : keys) FreeKey(key);
}

void TqzKeys::Bind(TqzCustomDataController* controller) {
    FController = controller;
    FKeyFields.clear();
    // The key fields are fetched again on every bind, so they follow the controller's current
    // fields.
    controller->GetKeyFields(FKeyFields);
}

// Keeps the keys sorted with a stable sort; FindKey still searches them linearly.
void TqzKeys::SaveFrom(TqzCustomDataController* controller) {
    RemoveAll();
    Bind(controller);
    CollectKeys();
    std::stable_sort(FKeys.begin(), FKeys.end(),
                     [](const TqzKeyInfo* a, const TqzKeyInfo* b) { return CompareVariantValues(a->Key, b->Key) < 0; });
}

void TqzKeys::RestoreTo(TqzCustomDataController* controller) {
    Bind(controller);
    // With no saved keys, the controller is bound but nothing else is done.
    if (FKeys.empty()) return;
    ApplyKeys();
    RemoveAll();
}

Variant TqzKeys::KeyOf(Integer recordIndex) { return FController->GetFieldListValue(recordIndex, FKeyFields); }

// Returns the position of the first saved key equal to the record's key.
bool TqzKeys::FindKey(Integer recordIndex, Integer& index) {
    const Variant key = KeyOf(recordIndex);
    for (std::size_t i = 0; i < FKeys.size(); ++i)
        if (VariantValuesEqual(FKeys[i]->Key, key)) {
            index = Integer(i);
            return true;
        }
    return false;
}

void TqzKeys::DeleteKey(Integer index) {
    TqzKeyInfo* key = FKeys.at(std::size_t(index));
    FKeys.erase(FKeys.begin() + index);
    FreeKey(key);
}

void TqzSelectedKeys::CollectKeys() {
    TqzDataSelection* selection = FController->GetInfo()->GetSelection();
    const Integer count = FController->GetRecordCount();
    for (Integer i = 0; i < selection->Count(); ++i) {
        const TqzSelectionEntry& e = selection->Entry(i);
        // Skips entries with level -1 and entries whose record is past the current count.
        // EntryIndex records which selection entry each key belongs to.
        if (e.Level == -1 || e.RecordIndex >= count) continue;
        auto* key = new TqzSelectedKeyInfo();
        key->EntryIndex = i;
        FKeys.push_back(key);
        key->Key = KeyOf(e.RecordIndex);
    }
    // The groups' states are kept by value as well, taken while the groups' records are still there.
    FController->GetInfo()->SaveExpansionStatesIn(3);
    FController->GetInfo()->MarkExpansionChanged();
}

// Each record whose key matches gives its new index to the matching entry, and that key is
// consumed so it matches only once. Keys left unmatched mark their entries with -1. The marked
// entries are removed from back to front so the indexes stay valid, and Changed fires once if
// anything was removed.
void TqzSelectedKeys::ApplyKeys() {
    TqzDataSelection* selection = FController->GetInfo()->GetSelection();
    if (selection->Count() == 0) return;
    for (Integer record = 0; record < FController->GetRecordCount() && !FKeys.empty(); ++record) {
        Integer index;
        if (!FindKey(record, index)) continue;
        const Integer entry = static_cast<TqzSelectedKeyInfo*>(FKeys[std::size_t(index)])->EntryIndex;
        if (entry < selection->Count()) selection->Entry(entry).RecordIndex = record;
        DeleteKey(index);
    }
    for (TqzKeyInfo* key : FKeys) {
        const Integer entry = static_cast<TqzSelectedKeyInfo*>(key)->EntryIndex;
        if (entry < selection->Count()) selection->Entry(entry).RecordIndex = -1;
    }
    bool removed = false;
    for (Integer i = selection->Count() - 1; i >= 0; --i)
        if (selection->Entry(i).RecordIndex == -1) {
            selection->RemoveEntry(i);
            removed = true;
        }
    if (removed) selection->Changed();
    FController->GetInfo()->MarkExpansionChanged();
}

void TqzSaveObject::SaveState(TqzCustomDataController* controller) {
    // Nothing is saved while a detail is being created, while the owner is being destroyed, or
    // when records have no keys.
    if (controller->IsCreatingDetail() || controller->IsOwnerDestroying() || !controller->HasRecordKeys()) return;
    FDetailKeys.SaveFrom(controller);
    FSelectedKeys.SaveFrom(controller);
}

void TqzSaveObject::RestoreState(TqzCustomDataController* controller) {
    if (controller->IsCreatingDetail()) return;
    if (controller->HasRecordKeys()) {
        FDetailKeys.RestoreTo(controller);
        FSelectedKeys.RestoreTo(controller);
    } else {
        // Without keys, the selection and the saved focus are only checked against the current
        // records.
        controller->GetInfo()->CheckSelection();
        controller->RevalidateSavedFocus();
    }
}

bool TqzCustomDataController::HasRecordKeys() {
    std::vector<TqzCustomDataField*> fields;
    GetKeyFields(fields);
    // Records have keys when key fields exist, or when the controller is bound to a source and
    // uses its values.
    return !fields.empty() || (IsBoundToSource() && UsesSourceValues());
}

void TqzCustomDataController::LockFullUpdate() {
    // Calls nest, and only the outermost one locks updates and saves the state. If saving fails,
    // the count and the lock are rolled back.
    if (FFullUpdateCount++ > 0) return;
    LockUpdates();
    try {
        FSaveObject = std::make_unique<TqzSaveObject>();
        FSaveObject->SaveState(this);
    } catch (...) {
        FSaveObject.reset();
        --FFullUpdateCount;
        ReleaseUpdateLock();
        throw;
    }
}

void TqzCustomDataController::UnlockFullUpdate() {
    // Unmatched calls are ignored, and only the outermost unlock restores the state. If restoring
    // throws, the lock is released with ReleaseUpdateLock instead of UnlockUpdates, and the count
    // stays decremented.
    if (FFullUpdateCount <= 0 || --FFullUpdateCount > 0) return;
    std::unique_ptr<TqzSaveObject> save = std::move(FSaveObject);
    try {
        if (save) save->RestoreState(this);
    } catch (...) {
        save.reset();
        ReleaseUpdateLock();
        throw;
    }
    save.reset();
    UnlockUpdates();
}

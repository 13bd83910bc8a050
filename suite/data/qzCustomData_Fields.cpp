// Data fields and their list, relations with the per-record detail objects, and the sorting and
// grouping field lists.
#include <algorithm>

#include "platform/runtime/Lists.h"
#include "suite/data/qzCustomData.h"

// ---- TqzCustomDataField --------------------------------------------------------------------------

TqzCustomDataField::TqzCustomDataField(TqzCustomDataFieldList* fieldList) : FFieldList(fieldList) {}

// The list is told first so that RemovingField can let another field take over this field's value
// def through TakeOverStorage. In that case FValueDef is already null here and the delete does
// nothing. If the order were reversed, the fields that link to this one would lose their storage.
TqzCustomDataField::~TqzCustomDataField() {
    if (FFieldList) FFieldList->RemovingField(this);
    delete FValueDef;
    FValueDef = nullptr;
}

// Requires the field to belong to a list, because FFieldList is dereferenced without a check.
TqzCustomDataController* TqzCustomDataField::GetController() const { return FFieldList->GetController(); }

// A field can be read when it has a value def, either its own or the one reached through its link,
// or when the controller is bound to a source.
bool TqzCustomDataField::CanRead() const {
    return GetValueDef() != nullptr || GetController()->IsBoundToSource();
}

// Called on the heir chosen by HandOverLinks. The heir drops its own link, reference and def,
// adopts the source's def, type class and text flag, and rebinds the def to itself. The source is
// left without a def or type class, so its destructor then deletes nothing.
void TqzCustomDataField::TakeOverStorage(TqzCustomDataField* source) {
    FLinkedField = nullptr;
    FReferenceField = nullptr;
    delete FValueDef;
    FValueDef = source->FValueDef;
    FValueTypeClass = source->FValueTypeClass;
    FStoresText = source->FStoresText;
    if (FValueDef) FValueDef->BindObject(this);
    source->FValueDef = nullptr;
    source->FValueTypeClass = nullptr;
}

// Calls nest through FRebuildLock. Only the outermost Begin drops the field's own def, and only
// when the field is not linked, since a linked field never owns the def it reads. For example,
// Begin, Begin, End, End deletes the def on the first call and recreates it on the last.
void TqzCustomDataField::BeginStorageRebuild() {
    if (FRebuildLock++ == 0 && !FLinkedField) {
        delete FValueDef;
        FValueDef = nullptr;
    }
}

// At the outermost End, the def is recreated from the storage's value-def list with the current
// type class and text flag. With a null type class the field stays without a def.
void TqzCustomDataField::EndStorageRebuild() {
    if (--FRebuildLock == 0 && !FLinkedField && FValueTypeClass) {
        FValueDef = GetController()->GetStorage()->GetValueDefs()->AddDef(FValueTypeClass, true, this,
                                                                         GetStoresText());
    }
}

void TqzCustomDataField::AnnounceLayoutChange() {
    TqzCustomDataProvider* provider = GetController()->GetProvider();
    // The layout change is reported only when a provider exists and holds no lock.
    if (provider && provider->GetLockCount() == 0) provider->LayoutChanged(1);
}

void TqzCustomDataField::SetInternal(bool value) {
    if (FInternal == value) return;
    // Only the internal count is refreshed; the field keeps its position in the list.
    FInternal = value;
    FFieldList->RecountInternal();
}

Integer TqzCustomDataField::GetIndex() const { return FFieldList->IndexOf(this); }

// Out-of-range indexes and the current index are ignored by MoveField.
void TqzCustomDataField::SetIndex(Integer value) { FFieldList->MoveField(this, value); }

// The link is followed to the end of its chain, so a field always links to one that has no link of
// its own. For example, with A linked to B and B linked to C, setting X's link to A makes X link
// to C. Passing null unlinks the field.
void TqzCustomDataField::SetLinkedField(TqzCustomDataField* value) {
    if (value == FLinkedField) return;
    TqzCustomDataField* end = value;
    while (end && end->FLinkedField) end = end->FLinkedField;
    // If the chain ends at this field, the link would form a loop and is refused.
    if (end == this) return; // a cycle
    // This must run before FLinkedField is set, because SetValueTypeClass returns at once for
    // linked fields. It drops the own def and clears the type class, so a field that is later
    // unlinked has no storage until a type class is set again.
    if (!FLinkedField && FValueDef) SetValueTypeClass(nullptr);
    FLinkedField = end;
}

TqzValueDef* TqzCustomDataField::GetValueDef() const {
    // Only one step is taken, which is enough because links always point at the end of a chain.
    return FLinkedField ? FLinkedField->FValueDef : FValueDef;
}

TqzValueTypeClass TqzCustomDataField::GetValueTypeClass() const {
    return FLinkedField ? FLinkedField->FValueTypeClass : FValueTypeClass;
}

void TqzCustomDataField::SetValueTypeClass(TqzValueTypeClass value) {
    // Linked fields ignore this, because their type comes from the field they link to. Any real
    // change is wrapped in a rebuild so the def is recreated with the new type.
    if (FLinkedField || FValueTypeClass == value) return;
    BeginStorageRebuild();
    FValueTypeClass = value;
    EndStorageRebuild();
}

bool TqzCustomDataField::GetStoresText() const { return FLinkedField ? FLinkedField->FStoresText : FStoresText; }

void TqzCustomDataField::SetStoresText(bool value) {
    // Same rules as SetValueTypeClass: ignored for linked fields, and the def is rebuilt so the
    // new text flag takes effect.
    if (FLinkedField || FStoresText == value) return;
    BeginStorageRebuild();
    FStoresText = value;
    EndStorageRebuild();
}

// ---- TqzCustomDataFieldList ----------------------------------------------------------------------

TqzCustomDataFieldList::TqzCustomDataFieldList(TqzCustomDataController* controller) : FController(controller) {}

// Each deleted field removes itself from FItems through RemovingField, which lets RemoveAll empty
// the list.
TqzCustomDataFieldList::~TqzCustomDataFieldList() { RemoveAll(); }

void TqzCustomDataFieldList::ComponentRemoved(TComponent* component) {
    for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->ComponentRemoved(component);
}

// Keeps every visible field ahead of the internal ones. Internal fields are appended at the end;
// other fields go just before the first internal one. For example, adding C to [A, B, i1] gives
// [A, B, C, i1].
void TqzCustomDataFieldList::AddField(TqzCustomDataField* field) {
    if (field->IsInternalField()) {
        FItems.push_back(field);
    } else {
        auto firstInternal = std::find_if(FItems.begin(), FItems.end(),
                                          [](TqzCustomDataField* f) { return f->IsInternalField(); });
        FItems.insert(firstInternal, field);
    }
    RecountInternal();
}

// Linear search that returns the first field whose item matches, or null when none does.
TqzCustomDataField* TqzCustomDataFieldList::FieldByItem(TObject* item) const {
    for (TqzCustomDataField* field : FItems)
        if (field->GetItem() == item) return field;
    return nullptr;
}

// FieldDestroyed is set before anything else. The controller is told first, then the links are
// handed over while the field is still in FItems, and only after that is the field erased and the
// internal count refreshed.
void TqzCustomDataFieldList::RemovingField(TqzCustomDataField* field) {
    FieldDestroyed = true;
    FController->FieldRemoved(field);
    HandOverLinks(field);
    auto it = std::find(FItems.begin(), FItems.end(), field);
    if (it != FItems.end()) FItems.erase(it);
    RecountInternal();
}

// The first field linked to the removed one becomes the heir and takes its storage. Every other
// linked field is relinked to the heir, and their references are retargeted to it as well. For
// example, if B and C link to A and A is removed, B now owns A's def and C links to B.
void TqzCustomDataFieldList::HandOverLinks(TqzCustomDataField* field) {
    TqzCustomDataField* heir = nullptr;
    for (TqzCustomDataField* other : FItems) {
        if (other == field || other->GetLinkedField() != field) continue;
        if (!heir) {
            heir = other;
            heir->TakeOverStorage(field);
        } else {
            // The heir has no link after TakeOverStorage, so the chain ends at the heir. Because
            // this field is still linked, its SetLinkedField does not drop any def.
            other->SetLinkedField(heir);
            if (other->GetReferenceField() == field) other->SetReferenceField(heir);
        }
    }
}

// Relies on each destructor erasing its field from FItems; without that erasure the loop would not
// end.
void TqzCustomDataFieldList::RemoveAll() {
    while (!FItems.empty()) delete FItems.back();
}

void TqzCustomDataFieldList::MoveField(TqzCustomDataField* field, Integer newIndex) {
    const Integer current = IndexOf(field);
    // Unknown fields, out-of-range targets and the current position are all ignored. newIndex is
    // the field's final position: moving A to 2 in [A, B, C] gives [B, C, A].
    if (current < 0 || newIndex < 0 || newIndex >= GetCount() || newIndex == current) return;
    FItems.erase(FItems.begin() + current);
    FItems.insert(FItems.begin() + newIndex, field);
}

Integer TqzCustomDataFieldList::IndexOf(const TqzCustomDataField* field) const {
    auto it = std::find(FItems.begin(), FItems.end(), field);
    return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

void TqzCustomDataFieldList::RecountInternal() {
    // Counted afresh on every call rather than adjusted step by step.
    FInternalCount = Integer(std::count_if(FItems.begin(), FItems.end(),
                                           [](TqzCustomDataField* f) { return f->IsInternalField(); }));
}

// ---- Relations -----------------------------------------------------------------------------------

TqzCustomDataRelation::TqzCustomDataRelation(TqzCustomDataRelationList* relationList, TObject* item)
    : FItem(item), FRelationList(relationList) {
    // RelationCreated runs before the relation is in the list. AddRelation then fires Changed,
    // which can create the detail field.
    RelationCreated();
    FRelationList->AddRelation(this);
}

TqzCustomDataRelation::~TqzCustomDataRelation() {
    // Detail controllers of this relation no longer belong to a master.
    if (FDetailDataController && FDetailDataController->GetMasterRelation() == this)
        FDetailDataController->SetMasterRelation(nullptr);
    FDetailDataController = nullptr;
    // Removing the relation from the list fires Changed; when it was the last relation, this drops
    // the detail field.
    FRelationList->RemoveRelation(this);
}

void TqzCustomDataRelation::Changed() { FRelationList->Changed(this); }

TqzCustomDataController* TqzCustomDataRelation::GetController() const { return FRelationList->GetController(); }

Integer TqzCustomDataRelation::GetIndex() const { return FRelationList->IndexOf(this); }

// Each info owns its detail controller and deletes it along with itself.
TqzDetailInfoObject::~TqzDetailInfoObject() { delete LinkObject; }

TqzDetailObject::~TqzDetailObject() { FreeAllInfos(); }

void TqzDetailObject::FreeAllInfos() {
    // Every slot is emptied, but the number of slots stays the same.
    for (std::size_t i = 0; i < FInfos.size(); ++i) ClearSlot(Integer(i));
}

void TqzDetailObject::ClearSlot(Integer index) {
    if (index < 0 || index >= SlotCount()) return;
    TqzDetailInfoObject* info = FInfos[std::size_t(index)];
    // The slot is cleared before the delete, so the info is no longer reachable from FInfos by the
    // time it is destroyed. Indexes out of range are ignored.
    FInfos[std::size_t(index)] = nullptr;
    delete info;
}

// Slots only grow here, never shrink. The active index is clamped into the slot range: with 3
// slots an index of 5 becomes 2 and -1 becomes 0. With no slots it becomes -1.
void TqzDetailObject::Fit(Integer relationCount) {
    if (SlotCount() < relationCount) FInfos.resize(std::size_t(relationCount), nullptr);
    if (SlotCount() == 0)
        ActiveRelationIndex = -1;
    else
        ActiveRelationIndex = std::clamp(ActiveRelationIndex, Integer(0), SlotCount() - 1);
}

TqzCustomDataController* TqzDetailObject::DetailController(Integer index) const {
    TqzDetailInfoObject* info = Info(index);
    return info ? info->LinkObject : nullptr;
}

// Returns true when no slot holds a controller, which includes the case of having no slots at all.
bool TqzDetailObject::IsEmpty() const {
    for (TqzDetailInfoObject* info : FInfos)
        if (info && info->LinkObject) return false;
    return true;
}

// Negative indexes are ignored. The slot list grows to fit the index, and the info is created on
// first use.
void TqzDetailObject::SetDetailController(Integer index, TqzCustomDataController* controller) {
    if (index < 0) return;
    if (SlotCount() <= index) FInfos.resize(std::size_t(index) + 1, nullptr);
    TqzDetailInfoObject*& info = FInfos[std::size_t(index)];
    if (!info) info = new TqzDetailInfoObject();
    // A previous controller is deleted when it is replaced, so passing null frees the current
    // controller. Passing the same controller again keeps it.
    if (info->LinkObject != controller) delete info->LinkObject;
    info->LinkObject = controller;
}

// Reports whether any slot's data changed and clears every mark, so a second call returns false
// until a new change is marked.
bool TqzDetailObject::TakeChangedMarks() {
    bool any = false;
    for (TqzDetailInfoObject* info : FInfos) {
        if (info && info->DetailDataChanged) {
            any = true;
            info->DetailDataChanged = false;
        }
    }
    return any;
}

// Only detaches each controller from its master. The controllers themselves are deleted later,
// together with the infos, when the object is deleted.
void TqzDetailObject::Dismantle() {
    for (TqzDetailInfoObject* info : FInfos)
        if (info && info->LinkObject) info->LinkObject->SetMasterRelation(nullptr);
}

TqzDetailInfoObject* TqzDetailObject::Info(Integer index) const {
    return index >= 0 && index < SlotCount() ? FInfos[std::size_t(index)] : nullptr;
}

TqzCustomDataRelationList::TqzCustomDataRelationList(TqzCustomDataController* controller)
    : FController(controller) {}

TqzCustomDataRelationList::~TqzCustomDataRelationList() {
    RemoveAll();
    // The detail field goes with the controller's other fields.
}

// Fires a single Changed with no relation once the outermost lock is released.
void TqzCustomDataRelationList::UnlockChanges() {
    if (--FLockCount == 0) Changed(nullptr);
}

// While changes are locked, nothing happens here; the single Changed fired by UnlockChanges
// catches up later.
void TqzCustomDataRelationList::Changed(TqzCustomDataRelation* relation) {
    if (FLockCount != 0) return;
    {
        // The inner braces end the update lock before the controller is told about the detail
        // data.
        TqzUpdateLock lock(FController);
        if (FItems.empty()) {
            // With no relations left, the detail field is deleted. Its removal path calls
            // FieldRemoved, which resets FDetailField.
            delete FDetailField; // FieldRemoved forgets it
            FDetailField = nullptr;
        } else if (FDetailField) {
            // With relations and an existing field, the details of every record are cleared across
            // all relations.
            for (Integer r = 0; r < FController->GetRecordCount(); ++r) ClearDetails(r, -1);
        } else {
            // When the first relation appears, an internal field is created to hold one object
            // value per record.
            TqzCustomDataField* field = FController->CreateInternalField();
            FDetailField = field;
            field->SetValueTypeClass(ValueTypeClass<TqzObjectValueType>());
        }
    }
    FController->DetailDataChanged(relation);
}

void TqzCustomDataRelationList::AddRelation(TqzCustomDataRelation* relation) {
    FItems.push_back(relation);
    Changed(relation);
}

void TqzCustomDataRelationList::RemoveRelation(TqzCustomDataRelation* relation) {
    auto it = std::find(FItems.begin(), FItems.end(), relation);
    // Relations that are not in the list are ignored and fire no change.
    if (it == FItems.end()) return;
    FItems.erase(it);
    Changed(relation);
}

void TqzCustomDataRelationList::RemoveAll() {
    // Changes are locked so that each relation's removal does not rebuild the detail field. Each
    // deleted relation erases itself through RemoveRelation, and a single Changed follows. If a
    // destructor throws, the lock count is restored without firing a change.
    if (FItems.empty()) return;
    LockChanges();
    try {
        while (!FItems.empty()) delete FItems.back();
    } catch (...) {
        --FLockCount;
        throw;
    }
    UnlockChanges();
}

TqzCustomDataRelation* TqzCustomDataRelationList::RelationByItem(TObject* item) const {
    for (TqzCustomDataRelation* relation : FItems)
        if (relation->GetItem() == item) return relation;
    return nullptr;
}

void TqzCustomDataRelationList::FieldRemoved(TqzCustomDataField* field) {
    // FDetailField is forgotten here so that the list never deletes a field that is already being
    // destroyed.
    if (field == FDetailField) FDetailField = nullptr;
    for (TqzCustomDataRelation* relation : FItems) relation->FieldRemoved(field);
}

Integer TqzCustomDataRelationList::IndexOf(const TqzCustomDataRelation* relation) const {
    auto it = std::find(FItems.begin(), FItems.end(), relation);
    return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

// Requires FDetailField, which the callers check first. A null value means the record has no
// detail object, and any other kind of object also gives null through the dynamic_cast.
TqzDetailObject* TqzCustomDataRelationList::StoredDetailObject(Integer recordIndex) const {
    const Variant value = FController->GetStorage()->ReadValue(recordIndex, FDetailField->GetValueDef());
    if (VarIsNull(value)) return nullptr;
    return dynamic_cast<TqzDetailObject*>(HandleToObject(Cardinal(value.AsInteger())));
}

void TqzCustomDataRelationList::StoreDetailObject(Integer recordIndex, TqzDetailObject* object) {
    FController->GetStorage()->WriteValue(recordIndex, FDetailField->GetValueDef(),
                                          Integer(ObjectToHandle(object)));
}

// Walks up to the topmost master controller. If none of its relations has a detail data
// controller, details are unused: the record's object is detached and deleted, its value is reset,
// and the method returns null. Otherwise the object is created on demand with the controller's
// default active relation. Either way it is fitted to the current number of relations before being
// returned.
TqzDetailObject* TqzCustomDataRelationList::DetailObject(Integer recordIndex) {
    FController->CheckRecordIndex(recordIndex);
    if (!FDetailField || !FDetailField->GetValueDef()) return nullptr;
    TqzDetailObject* object = StoredDetailObject(recordIndex);
    TqzCustomDataController* top = FController;
    while (top->GetMaster()) top = top->GetMaster();
    bool detailsUsed = false;
    if (top->HasRelations()) {
        TqzCustomDataRelationList* topList = top->GetRelations();
        for (Integer i = 0; i < topList->GetCount() && !detailsUsed; ++i)
            detailsUsed = topList->GetItems(i)->GetDetailDataController() != nullptr;
    }
    if (!detailsUsed) {
        if (object) {
            object->Dismantle();
            delete object;
        }
        StoreDetailObject(recordIndex, nullptr);
        return nullptr;
    }
    if (!object) {
        object = new TqzDetailObject();
        object->ActiveRelationIndex = FController->GetDefaultActiveRelationIndex();
        StoreDetailObject(recordIndex, object);
    }
    object->Fit(GetCount());
    return object;
}

bool TqzCustomDataRelationList::HasDetails(Integer recordIndex, Integer relationIndex) {
    FController->CheckRecordIndex(recordIndex);
    if (!FDetailField || !FDetailField->GetValueDef()) return false;
    TqzDetailObject* object = StoredDetailObject(recordIndex);
    if (!object) return false;
    // A relation index of -1 asks whether the record has a detail controller under any relation.
    if (relationIndex == -1) return !object->IsEmpty();
    return object->DetailController(relationIndex) != nullptr;
}

// Returns true whenever the record has a detail object, even an empty one. A relation index of -1
// clears every slot.
bool TqzCustomDataRelationList::ClearDetails(Integer recordIndex, Integer relationIndex) {
    FController->CheckRecordIndex(recordIndex);
    if (!FDetailField || !FDetailField->GetValueDef()) return false;
    TqzDetailObject* object = StoredDetailObject(recordIndex);
    if (!object) return false;
    if (relationIndex == -1)
        object->FreeAllInfos();
    else
        object->ClearSlot(relationIndex);
    return true;
}

// ---- Sorting and grouping field lists ------------------------------------------------------------

void TqzSortingFieldList::Changed() { OnChanged(this); }

// soNone removes the field from the list. A new field with a real order is appended at the end,
// and an existing field keeps its position while its order changes.
void TqzSortingFieldList::ApplySortOrder(TqzCustomDataField* field, TqzDataSortOrder order) {
    const Integer index = IndexOfField(field);
    if (index >= 0) {
        if (order == soNone)
            DeleteEntry(index);
        else
            SetEntryOrder(index, order);
    } else if (order != soNone) {
        AddEntry(field, order);
    }
}

// Does not check for duplicates; ApplySortOrder and AppendMissing look the field up before adding.
void TqzSortingFieldList::AddEntry(TqzCustomDataField* field, TqzDataSortOrder order) {
    FEntries.push_back({field, order});
    Changed();
}

void TqzSortingFieldList::InsertEntry(Integer index, TqzCustomDataField* field, TqzDataSortOrder order) {
    // An index equal to the count is allowed and appends the entry.
    if (index < 0 || index > GetCount()) TList::Error("List index out of bounds (%d)", index);
    FEntries.insert(FEntries.begin() + index, {field, order});
    Changed();
}

void TqzSortingFieldList::DeleteEntry(Integer index) {
    // Entry is called only for its bounds check on the index.
    Entry(index);
    FEntries.erase(FEntries.begin() + index);
    Changed();
}

void TqzSortingFieldList::RemoveField(TqzCustomDataField* field) {
    const Integer index = IndexOfField(field);
    if (index >= 0) DeleteEntry(index);
}

void TqzSortingFieldList::MoveEntry(Integer fromIndex, Integer toIndex) {
    if (fromIndex == toIndex) return;
    const TqzSortingFieldEntry entry = Entry(fromIndex);
    // Both indexes are checked before the list changes. toIndex is the final position: moving 0 to
    // 2 in [A, B, C] gives [B, C, A].
    Entry(toIndex);
    FEntries.erase(FEntries.begin() + fromIndex);
    FEntries.insert(FEntries.begin() + toIndex, entry);
    Changed();
}

void TqzSortingFieldList::SetEntryOrder(Integer index, TqzDataSortOrder order) {
    // Setting the same order fires no change.
    if (Entry(index).SortOrder == order) return;
    FEntries[std::size_t(index)].SortOrder = order;
    Changed();
}

void TqzSortingFieldList::RemoveAll() {
    while (!FEntries.empty()) DeleteEntry(0);
}

Integer TqzSortingFieldList::IndexOfField(const TqzCustomDataField* field) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Field == field) return Integer(i);
    return -1;
}

TqzDataSortOrder TqzSortingFieldList::SortOrderOf(const TqzCustomDataField* field) const {
    const Integer index = IndexOfField(field);
    return index < 0 ? soNone : FEntries[std::size_t(index)].SortOrder;
}

void TqzSortingFieldList::NotifyFieldChange(TqzCustomDataField* field) {
    if (IndexOfField(field) >= 0) Changed();
}

// The list's own entries and their orders are kept; fields found only in the other list are
// appended in that list's order.
void TqzSortingFieldList::AppendMissing(const TqzSortingFieldList* other) {
    for (const TqzSortingFieldEntry& entry : other->FEntries)
        if (IndexOfField(entry.Field) < 0) AddEntry(entry.Field, entry.SortOrder);
}

// A negative index removes the field. A field that is absent is inserted as ascending, at the
// index clamped to the count. A field already present is moved, with the index clamped to the last
// entry. For example, with 3 entries, placing a new field at 10 inserts it at 3, and moving an
// existing one to 10 puts it at 2.
void TqzSortingFieldList::PlaceField(TqzCustomDataField* field, Integer index) {
    const Integer current = IndexOfField(field);
    if (index < 0) {
        if (current >= 0) DeleteEntry(current);
    } else if (current < 0) {
        InsertEntry(std::min(index, GetCount()), field, soAscending);
    } else {
        MoveEntry(current, std::min(index, GetCount() - 1));
    }
}

const TqzSortingFieldEntry& TqzSortingFieldList::Entry(Integer index) const {
    if (index < 0 || index >= GetCount()) TList::Error("List index out of bounds (%d)", index);
    return FEntries[std::size_t(index)];
}

// A grouping entry never has soNone: soNone becomes ascending, so this method cannot remove a
// field from the grouping list.
void TqzGroupingFieldList::ApplySortOrder(TqzCustomDataField* field, TqzDataSortOrder order) {
    inherited::ApplySortOrder(field, order == soNone ? soAscending : order);
}

// Copies each grouped field's order from the sorting list, using ascending for fields that are not
// sorted there.
void TqzGroupingFieldList::SyncOrders(const TqzSortingFieldList* sorting) {
    for (Integer i = 0; i < GetCount(); ++i) {
        const TqzDataSortOrder order = sorting->SortOrderOf(Entry(i).Field);
        SetEntryOrder(i, order == soNone ? soAscending : order);
    }
}

// The data-set data controller: fields bound to the data set's fields, the key, loading, the data
// set's position and the controller's focus, master-detail by key field names.
#include <algorithm>

#include "platform/classlib/ActnList.h"
#include "platform/runtime/StringLists.h"
#include "suite/data/qzDBData.h"
#include "suite/data/qzDBData_Scopes.h"
#include "suite/foundation/qzVariants.h"

namespace {

using qzdbdata::TControlsDisabled;

// Connects the generic data controller to a data set through its DB provider, which owns the data
// source, the data link and the record buffer. Item fields are bound to data-set fields by name: a
// list of several names becomes internal child fields, and a lookup field gets children for its
// key fields. An internal key field, rebuilt whenever KeyFieldNames changes, lets loaded records
// be found by key and lets the data set be moved to the focused record. In grid mode, focus, saved
// focus and selection are held as data-set bookmarks instead of record indexes. Master-detail
// syncing pairs the detail's key fields with the master's key fields and uses the flags
// SyncingPosition, SyncingMaster and DetailReopening to stop calls from looping back on each
// other.
bool SameValues(const Variant& a, const Variant& b) { return VariantValuesEqual(a, b); }

} // namespace

// ---- Construction --------------------------------------------------------------------------------

TqzDBDataController::TqzDBDataController(TComponent* owner) : TqzCustomDataController(owner) {
    // Methods in this file, such as Assign, CanFocusRecord and ReopenDetail, use
    // FDataModeController without a null check, so the constructor creates it first.
    FDataModeController = std::make_unique<TqzDBDataModeController>(this);
    AfterConstruction();
    GetDBDataAdapters();
}

// Together with the three factories below, this makes the base controller build the DB variant of
// each part; GetDBProvider's static_cast relies on this choice of provider class.
TqzControllerPartClass<TqzCustomDataProvider> TqzDBDataController::GetDataProviderClass() const {
    return ControllerPartClass<TqzDBDataProvider, TqzCustomDataProvider, TqzDBDataController>();
}

TqzControllerPartClass<TqzDataSelection> TqzDBDataController::GetDataSelectionClass() const {
    return ControllerPartClass<TqzDBDataSelection, TqzDataSelection>();
}

TqzControllerPartClass<TqzDataFilterCriteria> TqzDBDataController::GetFilterClass() const {
    return ControllerPartClass<TqzDBDataFilterCriteria, TqzDataFilterCriteria>();
}

TqzControllerPartClass<TqzDataControllerSearch> TqzDBDataController::GetSearchClass() const {
    return ControllerPartClass<TqzDBDataControllerSearch, TqzDataControllerSearch>();
}

// The provider is detached before the key field is freed. FKeyField is cleared before the delete,
// so it never points to a field that is being destroyed.
TqzDBDataController::~TqzDBDataController() {
    GetDBProvider()->Detach();
    FreeDetailKeyFields();
    TqzDBDataField* key = FKeyField;
    FKeyField = nullptr;
    delete key;
}

// Only a TqzDBDataController source copies the DB settings. The data source is set before the key
// names because SetKeyFieldNames ends in LinkField, which can only bind against the new data set.
void TqzDBDataController::Assign(TPersistent* source) {
    inherited::Assign(source);
    auto* other = dynamic_cast<TqzDBDataController*>(source);
    if (!other) return;
    FDataModeController->Assign(other->FDataModeController.get());
    SetDataSource(other->GetDataSource());
    SetKeyFieldNames(other->FKeyFieldNames);
    SetDetailKeyFieldNames(other->FDetailKeyFieldNames);
    SetMasterKeyFieldNames(other->FMasterKeyFieldNames);
    OnDetailHasChildren = other->OnDetailHasChildren;
}

// The new field is constructed for the controller's field collection and also added to it, so
// callers get a field that is already registered.
TqzCustomDataField* TqzDBDataController::CreateField() {
    auto* field = new TqzDBDataField(GetFields());
    GetFields()->AddField(field);
    return field;
}

// The static_cast holds because GetDataProviderClass always makes the provider a
// TqzDBDataProvider.
TqzDBDataProvider* TqzDBDataController::GetDBProvider() const {
    return static_cast<TqzDBDataProvider*>(GetProvider());
}

// Yields null when the info's selection is not a TqzDBDataSelection.
TqzDBDataSelection* TqzDBDataController::GetDBSelection() const {
    return dynamic_cast<TqzDBDataSelection*>(GetInfo()->GetSelection());
}

// ---- Data set ------------------------------------------------------------------------------------

TDataSource* TqzDBDataController::GetDataSource() const { return GetDBProvider()->GetDataSource(); }

// Setting the current source again is a no-op, so DataSourceChanged runs only on a real change.
void TqzDBDataController::SetDataSource(TDataSource* value) {
    if (GetDataSource() == value) return;
    GetDBProvider()->SetDataSource(value);
    DataSourceChanged();
}

TDataSet* TqzDBDataController::GetDataSet() const { return GetDBProvider()->GetDataSet(); }

// Gives 0 when there is no data set or it is closed, so callers need no activity check.
Integer TqzDBDataController::GetRecordCountInDataSet() const {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->GetActive() ? dataSet->GetRecordCount() : 0;
}

// Gives -1, not 0, for no data set or a closed one, so the result never looks like a valid record
// number.
Integer TqzDBDataController::GetRecNoInDataSet() const {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->GetActive() ? dataSet->GetRecNo() : -1;
}

void TqzDBDataController::SetRecNoInDataSet(Integer value) {
    if (TDataSet* dataSet = GetDataSet()) dataSet->SetRecNo(value);
}

bool TqzDBDataController::IsDataSetSequenced() const {
    TDataSet* dataSet = GetDataSet();
    return dataSet && dataSet->IsSequenced();
}

// Finds the adapter registered for the data set's class. It ends in the sqzDetailFilterNotFound
// error when there is no data set, no adapter for that class, or an adapter that is not a
// detail-filter adapter.
TqzDBProviderDetailFilterAdapter* TqzDBDataController::GetDetailFilterAdapter() {
    TqzDBAdapterList* adapters = GetDBDataAdapters();
    TDataSet* dataSet = GetDataSet();
    Integer index = -1;
    if (dataSet && adapters->FindAdapter(dataSet->ClassType(), index))
        if (auto* adapter = dynamic_cast<TqzDBProviderDetailFilterAdapter*>(adapters->Adapters(index))) return adapter;
    RaiseDataControllerError(sqzDetailFilterNotFound);
}

// ---- Field names and binding ---------------------------------------------------------------------

String TqzDBDataController::GetItemFieldName(Integer itemIndex) const {
    // The index is checked before the static_cast, which assumes every item field of this
    // controller is a TqzDBDataField.
    CheckItemIndex(itemIndex);
    return static_cast<TqzDBDataField*>(GetItemField(itemIndex))->GetFieldName();
}

TField* TqzDBDataController::GetItemDataSetField(Integer itemIndex) const {
    CheckItemIndex(itemIndex);
    return static_cast<TqzDBDataField*>(GetItemField(itemIndex))->GetField();
}

// Renames and then binds. An unchanged name returns early, so the field is not unbound and rebound
// for nothing.
void TqzDBDataController::SetItemFieldName(Integer itemIndex, const String& name) {
    CheckItemIndex(itemIndex);
    auto* field = static_cast<TqzDBDataField*>(GetItemField(itemIndex));
    if (field->GetFieldName() == name) return;
    SetFieldNames(field, name, false);
    LinkField(field);
}

// Rebinds a field to new names. It first hands other items' links over when the name changes,
// drops any old link and children, and renames the field. Then it either builds one internal child
// per name, or links the field to another field with the same name, or leaves it to be bound to
// the data set. With composite true, even a single name becomes one child, as lookup key fields
// need.
void TqzDBDataController::SetFieldNames(TqzDBDataField* field, const String& names, bool composite) {
    // Items sharing this field's values keep their own name: they stay bound to it.
    if (!composite && field->GetFieldName() != names) GetFields()->HandOverLinks(field);
    // Any earlier link to another field is dropped, so the field can bind again on its own.
    if (field->GetLinkedField()) {
        field->SetLinkedField(nullptr);
        field->SetReferenceField(nullptr);
    }
    // Children are cleared on every call, so calling again with the same composite names replaces
    // the children instead of adding more.
    field->ClearChildren();
    if (!composite && field->GetFieldName() != names) {
        // The old name is removed from the info only if there was one; a fresh field has an empty
        // name.
        if (!field->GetFieldName().empty()) GetInfo()->RemoveField(field);
        field->SetFieldName(names);
    }
    // Each child goes through the single-name path of this same method and is linked right away.
    // The update lock covers creating all of the children.
    if (composite || HasSeveralFieldNames(names)) {
        TqzUpdateLock lock(this);
        for (const String& name : SplitNames(names)) {
            auto* child = static_cast<TqzDBDataField*>(CreateInternalField());
            field->AddChild(child);
            SetFieldNames(child, name, false);
            LinkField(child);
        }
        return;
    }
    // The first field in collection order with the same name, compared in upper case, is chosen.
    // The search skips this field, internal fields and fields that are linked already, so a linked
    // field always points to an unlinked one and links never chain.
    TqzDBDataField* reference = nullptr;
    if (!field->GetFieldName().empty()) {
        for (Integer i = 0; i < GetFields()->GetCount(); ++i) {
            auto* other = dynamic_cast<TqzDBDataField*>(GetFields()->GetItems(i));
            if (other && other != field && !other->GetInternal() && other->GetLinkedField() == nullptr &&
                SameTextUpper(other->GetFieldName(), field->GetFieldName())) {
                reference = other;
                break;
            }
        }
    }
    // A field that has a reference drops its own data-set field and takes its values through the
    // reference field. LinkField then skips it, because ReferencedField is set.
    if (reference) {
        field->SetField(nullptr);
        field->SetLinkedField(reference);
        field->SetReferenceField(reference);
        Change(2);
    } else {
        // The value type class is reset only for an empty name. Items are notified only when the
        // class really changed and the field is a non-internal field that backs an item.
        const TqzValueTypeClass before = field->GetValueTypeClass();
        if (field->GetFieldName().empty()) field->SetValueTypeClass(nullptr);
        if (field->GetValueTypeClass() != before && !field->GetInternal()) {
            const Integer item = GetItemIndexOfField(field);
            if (item >= 0) ItemValueTypeClassChanged(item);
        }
        // A layout change, not just its notice: a loaded controller reloads its records so that
        // the newly bound field (a key or list field set after the source) has its values.
        LayoutChanged(1);
    }
}

// Looks through every registered provider for another one on the same data set pointer whose
// controller is reopening its detail. With no data set, this matches other providers that also
// have none.
bool TqzDBDataController::IsRefilledByOtherProvider() const {
    TDataSet* dataSet = GetDataSet();
    for (Integer i = 0; i < TqzDBDataProvider::RegistryCount(); ++i) {
        TqzDBDataProvider* provider = TqzDBDataProvider::RegistryItem(i);
        if (provider == GetDBProvider() || provider->GetDataSet() != dataSet) continue;
        if (provider->GetDBController()->DetailReopening) return true;
    }
    return false;
}

// Binds a field to the data-set field with its name. Referenced fields and non-DB fields are
// skipped, and nothing happens without a data set.
void TqzDBDataController::LinkField(TqzCustomDataField* field) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    if (!dataField || dataField->ReferencedField()) return;
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return;
    TField* found = nullptr;
    // The lookup is skipped while fields are being unlinked, for an empty name and for a list of
    // several names, so such fields bind to null.
    if (!UnlinkingFields && !dataField->GetFieldName().empty() && !HasSeveralFieldNames(dataField->GetFieldName()))
        found = dataSet->FindField(dataField->GetFieldName());
    const TField* previous = dataField->GetField();
    // A composite parent keeps its current data-set field unless its own name was found.
    if (dataField->ChildCount() == 0 || found) dataField->SetField(found);
    // Field settings are read again when the binding changed, or when it did not change and no
    // other provider is refilling the same data set. For example, a rebind to the same field
    // during another controller's detail reopen skips UpdateFromField.
    if (found && (found != previous || !IsRefilledByOtherProvider())) {
        dataField->UpdateFromField(found);
        // A lookup field without children gets one child per key field of the lookup. Composite
        // true is passed so that even a single key field becomes a child.
        if (found->GetLookup() && dataField->ChildCount() == 0) SetFieldNames(dataField, found->GetKeyFields(), true);
    }
}

// After the base linking, the compound sub-fields are linked again, because they can only bind
// after their parent has its data-set field.
void TqzDBDataController::LinkFields() {
    inherited::LinkFields();
    // Sub-fields of lookup fields: bound once their parent knows its lookup field.
    for (Integer i = 0; i < GetFields()->GetCount(); ++i) {
        auto* field = dynamic_cast<TqzDBDataField*>(GetFields()->GetItems(i));
        if (!field || !field->GetCompoundField()) continue;
        TField* parent = field->GetCompoundField()->GetField();
        // A parent field that is being destroyed is skipped, so no sub-field binds into a
        // component that is going away.
        if (parent && parent->GetLookup() && !parent->GetComponentState().Contains(csDestroying)) LinkField(field);
    }
}

// Every non-referenced DB field loses its data-set field. UnlinkingFields is held for the loop so
// that any LinkField reached meanwhile finds nothing to bind.
void TqzDBDataController::UnlinkFields() {
    TFlagScope unlinking(UnlinkingFields);
    for (Integer i = 0; i < GetFields()->GetCount(); ++i)
        if (auto* field = dynamic_cast<TqzDBDataField*>(GetFields()->GetItems(i)))
            if (!field->ReferencedField()) field->SetField(nullptr);
}

// Works with the FreeNotification calls in GetDetailKeyFields. When one of the cached detail key
// fields is removed, the whole cache is dropped and gets rebuilt on the next call.
void TqzDBDataController::ComponentRemoved(TComponent* component) {
    inherited::ComponentRemoved(component);
    if (FDetailKeyFields &&
        std::find(FDetailKeyFields->begin(), FDetailKeyFields->end(), component) != FDetailKeyFields->end())
        FreeDetailKeyFields();
}

// Any DB field bound to a data-set field counts as a source field; all other fields are left to
// the base rule.
bool TqzDBDataController::IsSourceField(TqzCustomDataField* field) const {
    if (auto* dataField = dynamic_cast<TqzDBDataField*>(field))
        if (dataField->GetField()) return true;
    return inherited::IsSourceField(field);
}

// Item fields that are not DB fields are never editable here.
bool TqzDBDataController::CanEditItem(Integer itemIndex) {
    auto* field = dynamic_cast<TqzDBDataField*>(GetItemField(itemIndex));
    return field && field->CanEdit(0);
}

// Fields bound to the data set keep the type that comes from their data-set field, so a request to
// change it is ignored for them.
void TqzDBDataController::ChangeValueTypeClass(Integer itemIndex, TqzValueTypeClass valueType) {
    auto* field = dynamic_cast<TqzDBDataField*>(GetItemField(itemIndex));
    if (field && field->GetField()) return;
    inherited::ChangeValueTypeClass(itemIndex, valueType);
}

// When numeric items are excluded, a field shown as currency counts as non-text, even if the base
// rule would call it text.
bool TqzDBDataController::IsItemTextValue(Integer itemIndex, bool excludeNumeric) {
    if (excludeNumeric) {
        auto* field = dynamic_cast<TqzDBDataField*>(GetItemField(itemIndex));
        if (field && FieldShowsCurrency(field->GetField())) return false;
    }
    return inherited::IsItemTextValue(itemIndex, excludeNumeric);
}

// ---- Key -----------------------------------------------------------------------------------------

void TqzDBDataController::SetKeyFieldNames(const String& value) {
    // The same names return early. Otherwise the internal key field is rebuilt from the new names.
    if (FKeyFieldNames == value) return;
    FKeyFieldNames = value;
    RebuildKeyField();
}

// Empty names delete the key field. Otherwise the internal field is created once, reused after
// that, and renamed and relinked each time.
void TqzDBDataController::RebuildKeyField() {
    if (FKeyFieldNames.empty()) {
        // FKeyField is cleared before the delete, as in the destructor.
        TqzDBDataField* key = FKeyField;
        FKeyField = nullptr;
        delete key;
        Change(2);
        return;
    }
    if (!FKeyField) FKeyField = static_cast<TqzDBDataField*>(CreateInternalField());
    SetFieldNames(FKeyField, FKeyFieldNames, false);
    LinkField(FKeyField);
}

// Appends nothing when there is no key, the key field itself for a single name, and the children
// in name order for several names.
void TqzDBDataController::GetKeyFieldList(std::vector<TqzCustomDataField*>& list) const {
    if (!FKeyField) return;
    if (FKeyField->ChildCount() == 0) {
        list.push_back(FKeyField);
        return;
    }
    for (Integer i = 0; i < FKeyField->ChildCount(); ++i) list.push_back(FKeyField->GetChild(i));
}

// Raises sqzKeyFieldNotFound as soon as any part of the key is not bound to the data set. With no
// key it returns an empty list.
std::vector<TField*> TqzDBDataController::GetKeyDataSetFields() const {
    std::vector<TqzCustomDataField*> keys;
    GetKeyFieldList(keys);
    std::vector<TField*> fields;
    for (TqzCustomDataField* key : keys) {
        TField* field = static_cast<TqzDBDataField*>(key)->GetField();
        if (!field) RaiseDataControllerError(sqzKeyFieldNotFound);
        fields.push_back(field);
    }
    return fields;
}

// Reads the key value from the data set's current record, not from the loaded records.
Variant TqzDBDataController::GetDataSetKeyValue() const { return GetFieldsValue(GetDataSet(), GetKeyDataSetFields()); }

// Loaded records are matched to the data set by key only when a key exists and grid mode is off.
// Otherwise SyncDataSetPosition moves by record offset.
bool TqzDBDataController::UsesSourceValues() const { return FKeyField != nullptr && !GetDBProvider()->IsGridMode(); }

bool TqzDBDataController::NeedsOriginalValues() const { return GetDBProvider()->IsSmartRefresh(); }

// The record's key value is taken from its loaded values through GetKeyFields, after the record
// index has been checked.
Variant TqzDBDataController::GetRecordId(Integer recordIndex) {
    CheckRecordIndex(recordIndex);
    std::vector<TqzCustomDataField*> keys;
    GetKeyFields(keys);
    return GetFieldListValue(recordIndex, keys);
}

namespace {

// Gives each key field its part of a key value: the value itself for one field, element i of the
// array for field i of several; every other field is skipped.
class TKeyValueReader : public TqzValueDefUnboundReader {
public:
    // Stores one value per key field. With one field it stores the whole key. With several, field
    // i gets the array element at low bound + i; for example, a 1..2 array gives field 0 element 1
    // and field 1 element 2.
    TKeyValueReader(const std::vector<TqzCustomDataField*>& keys, const Variant& keyValue) {
        for (Integer i = 0; i < Integer(keys.size()); ++i)
            StoreValue(keys[std::size_t(i)]->GetValueDef(),
                       keys.size() == 1 ? keyValue : VarArrayGet(keyValue, {VarArrayLowBound(keyValue, 1) + i}));
    }
    // Fields the reader holds no value for read as an empty string and are reported as skipped.
    String ReadText(TqzValueDef* def) override { return Holds(def) ? VarToStr(ReadVariant(def)) : String(); }
    bool Skips(TqzValueDef* def) override { return !Holds(def); }
};

} // namespace

// Returns -1 when there is no key, or when a key of several fields gets a non-array or a too-short
// array. For example, three key fields and a 0..1 array give 2 elements, which is fewer than 3, so
// the result is -1.
Integer TqzDBDataController::FindRecordIndexByKey(const Variant& keyValue) {
    std::vector<TqzCustomDataField*> keys;
    GetKeyFields(keys);
    if (keys.empty()) return -1;
    if (keys.size() > 1 && (!VarIsArray(keyValue) || VarArrayHighBound(keyValue, 1) - VarArrayLowBound(keyValue, 1) + 1 <
                                                          Integer(keys.size())))
        return -1;
    // In grid mode the buffered records are scanned one by one and compared with
    // VariantValuesEqual. The result is only a position within the buffer.
    if (GetDBProvider()->IsGridMode()) {
        for (Integer i = 0; i < GetRecordCount(); ++i)
            if (SameValues(GetFieldListValue(i, keys), keyValue)) return i;
        return -1;
    }
    // The key search of the controller, with its comparison (case, OnCompare).
    TqzDataControllerKeyLocateObject locate(this);
    locate.KeyFields = keys;
    TKeyValueReader reader(keys, keyValue);
    locate.ReadKeyValues(&reader);
    return locate.FindRecord();
}

// Returns whether the focus ended on the keyed record. A record that is not in the grid-mode
// buffer is looked for in the data set itself.
bool TqzDBDataController::LocateByKey(const Variant& keyValue) {
    const Integer record = FindRecordIndexByKey(keyValue);
    TqzDBDataProvider* provider = GetDBProvider();
    if (record < 0 && provider->IsGridMode()) {
        TDataSet* dataSet = GetDataSet();
        if (!dataSet) return false;
        bool found = false;
        // BeginLocate and EndLocate stay paired even when Locate throws. The exception is passed
        // on after EndLocate.
        provider->BeginLocate();
        try {
            found = dataSet->Locate(FKeyFieldNames, keyValue, TLocateOptions());
        } catch (...) {
            provider->EndLocate();
            throw;
        }
        provider->EndLocate();
        if (found) SetFocusedRowSelected(true);
        return found;
    }
    if (record < 0) return false;
    // A focus change can be refused, so success is judged by where the focus actually ended up.
    ChangeFocusedRecordIndex(record);
    return GetFocusedRecordIndex() == record;
}

// Returns -1 instead of raising when there is no key, no data set, a closed or empty data set, or
// a key part that is not bound. This keeps GetKeyDataSetFields from raising.
Integer TqzDBDataController::FindRecordIndexByDataSetKey() {
    if (!FKeyField || !GetDataSet() || !GetDataSet()->GetActive() || GetDataSet()->IsEmpty()) return -1;
    std::vector<TqzCustomDataField*> keys;
    GetKeyFieldList(keys);
    for (TqzCustomDataField* key : keys)
        if (!static_cast<TqzDBDataField*>(key)->GetField()) return -1;
    return FindRecordIndexByKey(GetDataSetKeyValue());
}

// A composite field with one child returns that child's value as it is. With several children it
// returns a variant array in child order, built by recursion.
Variant TqzDBDataController::GetRecordFieldValue(Integer recordIndex, TqzCustomDataField* field) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(field);
    if (dataField && dataField->ChildCount() > 0) {
        if (dataField->ChildCount() == 1) return GetRecordFieldValue(recordIndex, dataField->GetChild(0));
        std::vector<Variant> values;
        for (Integer i = 0; i < dataField->ChildCount(); ++i)
            values.push_back(GetRecordFieldValue(recordIndex, dataField->GetChild(i)));
        return VarArrayOf(values);
    }
    return inherited::GetRecordFieldValue(recordIndex, field);
}

// Lookup items are filtered by their key values. Before the key children exist, the filter value
// is Null.
Variant TqzDBDataController::GetFilterValue(Integer recordIndex, Integer itemIndex) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(GetItemField(itemIndex));
    if (dataField && dataField->IsLookup()) {
        if (dataField->ChildCount() == 0) return Null();
        return GetRecordFieldValue(recordIndex, dataField);
    }
    return inherited::GetFilterValue(recordIndex, itemIndex);
}

// Empty when the item is not bound. A composite item joins the filter names of its children with
// semicolons. Without a DB filter the origin is ignored.
String TqzDBDataController::GetItemFilterName(Integer itemIndex) {
    auto* dataField = dynamic_cast<TqzDBDataField*>(GetItemField(itemIndex));
    if (!dataField || !dataField->GetField()) return String();
    const bool ignoreOrigin = GetDBFilter() ? GetDBFilter()->GetIgnoreOrigin() : true;
    if (dataField->ChildCount() == 0) return FilterFieldName(dataField->GetField(), ignoreOrigin);
    String names;
    for (Integer i = 0; i < dataField->ChildCount(); ++i) {
        if (i > 0) names += ";";
        names += FilterFieldName(dataField->GetChild(i)->GetField(), ignoreOrigin);
    }
    return names;
}

// ---- Loading -------------------------------------------------------------------------------------

void TqzDBDataController::LoadData() {
    // Without key matching and outside grid mode, the buffer is reset to record 0 before loading.
    // The full-update lock is released on both paths, and errors from unlocking after a failure
    // are swallowed so that the original exception is rethrown.
    TqzDBDataProvider* provider = GetDBProvider();
    if (!UsesSourceValues() && !provider->IsGridMode()) provider->SetCurrentBufferRecord(0);
    LockFullUpdate();
    try {
        inherited::LoadData();
    } catch (...) {
        try {
            UnlockFullUpdate();
        } catch (...) {
        }
        throw;
    }
    UnlockFullUpdate();
}

// After loading, the provider tells the providers that are waiting for this one.
void TqzDBDataController::AfterDataLoaded() {
    TqzDBDataProvider* provider = GetDBProvider();
    provider->NotifyWaitingProviders();
}

// PendingRecordIndex marks the record being refilled; ShiftDetailsAfterDelete clears it if that
// record is deleted. The change notice is held back while the provider is inside its edit-start
// check.
void TqzDBDataController::ReloadRecordFromDataSet(Integer recordIndex) {
    if (recordIndex == qzNoRecord) return;
    TqzDBDataProvider* provider = GetDBProvider();
    provider->PendingRecordIndex = recordIndex;
    TqzValueDefDBReader reader;
    GetStorage()->FillRecord(recordIndex, &reader);
    RecordLoaded(recordIndex);
    if (!provider->InCanInitEditing()) Change(2048);
}

// Outside grid mode the data link buffers a single record before the base rebuilds the structure.
void TqzDBDataController::StructureChangedUpdate() {
    if (!GetDBProvider()->IsGridMode()) GetDBProvider()->GetDataLink()->SetBufferCount(1);
    inherited::StructureChangedUpdate();
}

// The activation flag is read before it is cleared, because the layout change below depends on it.
void TqzDBDataController::Loaded() {
    TqzDBDataProvider* provider = GetDBProvider();
    // An activation that waited for the owner runs now with the link's present state; it loads
    // the structure and the records itself, so the first layout change is not repeated.
    const bool activated = ActivationPending;
    if (ActivationPending) {
        ActivationPending = false;
        provider->GetDataLink()->ApplyActiveState();
    }
    // The first layout change runs only on the first Loaded, when no pending activation already
    // loaded the data, and when the provider's structure is ready.
    if (!WasLoaded && !activated && provider->IsStructureReady()) inherited::LayoutChanged(1);
    inherited::Loaded();
    // WasLoaded is set after the base Loaded, so the first-load check above holds for the whole
    // first call.
    WasLoaded = true;
}

// Actions the base does not handle go on to the data link, but only when they are TBasicAction
// objects.
bool TqzDBDataController::ExecuteAction(TObject* action) {
    if (inherited::ExecuteAction(action)) return true;
    auto* basicAction = dynamic_cast<TBasicAction*>(action);
    return basicAction && GetDBProvider()->GetDataLink()->ExecuteAction(basicAction);
}

bool TqzDBDataController::UpdateAction(TObject* action) {
    if (inherited::UpdateAction(action)) return true;
    auto* basicAction = dynamic_cast<TBasicAction*>(action);
    return basicAction && GetDBProvider()->GetDataLink()->UpdateAction(basicAction);
}

// Grid-mode notices are also locked while the data set is inserting.
bool TqzDBDataController::IsGridModeNotifyLocked() const {
    if (inherited::IsGridModeNotifyLocked()) return true;
    return GetDBProvider()->IsGridMode() && GetDataSet() && GetDataSet()->GetState() == dsInsert;
}

void TqzDBDataController::RefreshSource() {
    if (TDataSet* dataSet = GetDataSet()) dataSet->Refresh();
}

// Only grid mode has a buffer to reload. RefreshingBuffer is held while the provider reloads it.
void TqzDBDataController::ApplyGridModeBufferCount() {
    TqzDBDataProvider* provider = GetDBProvider();
    if (!provider->IsGridMode()) return;
    TFlagScope refreshing(RefreshingBuffer);
    provider->LoadGridModeBuffer();
    Change(2);
}

// ---- Position and focus --------------------------------------------------------------------------

Integer TqzDBDataController::GetCurrentBufferRecord() {
    // In grid mode the current buffer record is the data link's active record.
    if (GetDBProvider()->IsGridMode()) return GetDBProvider()->GetDataLink()->GetActiveRecord();
    return inherited::GetCurrentBufferRecord();
}

// In sync mode an editing record is used only when it lies in the loaded range. For example,
// record 5 with 3 loaded records falls back to the base result.
Integer TqzDBDataController::GetSourceFocusedRecordIndex() {
    TqzDBDataProvider* provider = GetDBProvider();
    if (!provider->IsSyncMode()) return inherited::GetSourceFocusedRecordIndex();
    const Integer record = provider->GetSyncEditingRecord();
    return record >= 0 && record < GetRecordCount() ? record : inherited::GetSourceFocusedRecordIndex();
}

// Runs under the update lock. A pattern detail in sync mode first pulls its master to match,
// unless loading, active changes or a busy data set forbid it.
void TqzDBDataController::CheckFocusedRow() {
    TqzUpdateLock lock(this);
    inherited::CheckFocusedRow();
    TqzDBDataProvider* provider = GetDBProvider();
    if (provider->IsSyncMode() && DetailKind() == dkPattern && !IsOwnerLoading() && !provider->FActiveChanging &&
        !provider->IsDataSetBusy())
        SyncMasterWithDetail();
    // When the data set's key is in another loaded record than the buffer's, the buffer moves
    // there and the base check runs again. For example, a key found in record 7 with the buffer at
    // 3 sets the buffer to 7.
    if (!provider->IsSyncMode() || !UsesSourceValues() || SyncingPosition) return;
    const Integer record = FindRecordIndexByDataSetKey();
    if (record >= 0 && record != provider->GetCurrentBufferRecord()) {
        provider->SetCurrentBufferRecord(record);
        inherited::CheckFocusedRow();
    }
}

// Moves the data set to a loaded record. Pending edits are always posted or cancelled first, while
// the data set is still on its old record.
bool TqzDBDataController::SyncDataSetPosition(Integer recordIndex) {
    if (recordIndex < 0) return false;
    TqzDBDataProvider* provider = GetDBProvider();
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return false;
    if (UsesSourceValues()) {
        const Variant key = GetRecordId(recordIndex);
        // When the data set's key already matches and the buffer is on this record, it only
        // settles pending edits and does not move.
        if (SameValues(key, GetDataSetKeyValue()) && recordIndex == provider->GetCurrentBufferRecord()) {
            PrepareDetailChange();
            return true;
        }
        PrepareDetailChange();
        const bool found = dataSet->Locate(FKeyFieldNames, key, TLocateOptions());
        // The buffer record changes only when Locate found the key, so a failed locate leaves both
        // positions as they were.
        if (found) provider->SetCurrentBufferRecord(recordIndex);
        return found;
    }
    PrepareDetailChange();
    // Without key matching it moves by offset. For example, the buffer at 4 and target 9 give
    // MoveBy(5).
    provider->MoveBy(recordIndex - provider->GetCurrentBufferRecord());
    return true;
}

// The inserting row and the new-item row (negative index) can always take focus. A negative index
// outside an insert posts any pending editing first.
bool TqzDBDataController::CanFocusRecord(Integer recordIndex) {
    TqzDBDataProvider* provider = GetDBProvider();
    if ((provider->IsInserting() && recordIndex == provider->GetEditRecordIndex()) ||
        (NewItemRowEnabled && recordIndex < 0)) {
        if (recordIndex < 0 && !provider->IsInserting()) PostEditing();
        return true;
    }
    bool result = true;
    provider->BeginLocate();
    try {
        // Inside the locate bracket, a synced detail is reopened before the data set moves. While
        // SyncingPosition is set, the data set is not moved back and the base decides.
        if (IsDetail() && FDataModeController->DetailSyncActive && !SyncingPosition) ReopenDetail();
        if (!SyncingPosition && provider->IsSyncMode())
            result = SyncDataSetPosition(recordIndex);
        else
            result = inherited::CanFocusRecord(recordIndex);
    } catch (...) {
        provider->EndLocate();
        throw;
    }
    provider->EndLocate();
    // DataLoaded runs only on the normal path, after EndLocate.
    DataLoaded();
    return result;
}

// Does nothing without a focused record. SyncingPosition is held so that the focus checks this
// causes do not move the data set again.
void TqzDBDataController::SyncFocusedRecord() {
    if (GetFocusedRecordIndex() < 0) return;
    TFlagScope syncing(SyncingPosition);
    GetDBProvider()->SetDataSetOnRecord(true);
    DataSetCurrentChanged(true);
}

// The master must allow the change first. Its PrepareDetailChange can post data and notify
// details, so both liveness tokens are checked afterwards before this controller goes on.
bool TqzDBDataController::CanChangeFocusedRow() {
    if (SyncingPosition) return true;
    auto* relation = dynamic_cast<TqzDBDataRelation*>(GetMasterRelation());
    if (!relation) return true;
    TqzCustomDataController* master = relation->GetController();
    if (!master->CanChangeFocusedRow()) return false;
    TLivenessToken masterAlive = master->LivenessToken();
    TLivenessToken selfAlive = LivenessToken();
    master->PrepareDetailChange();
    if (!masterAlive || !selfAlive) return false;
    PrepareDetailChange();
    return masterAlive && selfAlive;
}

// With Posting held, a data set in edit or insert first gets the control values; it is then posted
// if modified and cancelled otherwise. Details are notified in every case.
void TqzDBDataController::PrepareDetailChange() {
    TFlagScope posting(Posting);
    TDataSet* dataSet = GetDataSet();
    TqzDBDataProvider* provider = GetDBProvider();
    if (dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert)) {
        dataSet->UpdateRecord();
        if (provider->IsDataSetModified()) {
            // The controls-disabled scope gets !NeedsOriginalValues(), so its flag is false when
            // the provider does a smart refresh.
            TControlsDisabled disabled(dataSet, !NeedsOriginalValues());
            dataSet->Post();
        } else {
            Cancel();
        }
    }
    NotifyDetailsBeforeFocusChange();
}

// Pending provider indexes that point at the deleted record are cleared, so they never name a
// record that is gone.
void TqzDBDataController::ShiftDetailsAfterDelete(Integer recordIndex) {
    inherited::ShiftDetailsAfterDelete(recordIndex);
    TqzDBDataProvider* provider = GetDBProvider();
    if (recordIndex == provider->PendingRecordIndex) provider->ForgetUpdatingRecord();
    if (recordIndex == provider->PendingPrevFocusedIndex) provider->PendingPrevFocusedIndex = -1;
}

// ---- Master-detail -------------------------------------------------------------------------------

String TqzDBDataController::EffectiveDetailKeyFieldNames() const {
    // The detail key names count only when master key names are set too; otherwise the effective
    // names are empty.
    return FMasterKeyFieldNames.empty() ? String() : FDetailKeyFieldNames;
}

// A change drops the cached detail key fields and has the master rebuild its relation key fields.
void TqzDBDataController::SetDetailKeyFieldNames(const String& value) {
    if (FDetailKeyFieldNames == value) return;
    FDetailKeyFieldNames = value;
    FreeDetailKeyFields();
    RefreshRelationKeyFieldNames();
}

void TqzDBDataController::SetMasterKeyFieldNames(const String& value) {
    if (FMasterKeyFieldNames == value) return;
    FMasterKeyFieldNames = value;
    FreeDetailKeyFields();
    RefreshRelationKeyFieldNames();
}

// A clone is skipped. Otherwise the master's key fields for its relations are rebuilt from the
// current names.
void TqzDBDataController::RefreshRelationKeyFieldNames() {
    // A clone shares its pattern's names.
    if (!GetMasterRelation() || DetailKind() == dkClone) return;
    if (auto* master = dynamic_cast<TqzDBDataController*>(GetMasterRelation()->GetController()))
        master->UpdateRelationKeyFields();
}

// Under the update lock, a DB relation with a real master record takes that record's master key
// values and changes the layout. A master index of -1 only attaches.
void TqzDBDataController::AttachToMaster(TqzCustomDataRelation* relation, Integer masterRecordIndex) {
    TqzUpdateLock lock(this);
    inherited::AttachToMaster(relation, masterRecordIndex);
    auto* dbRelation = dynamic_cast<TqzDBDataRelation*>(relation);
    if (dbRelation && masterRecordIndex != -1) {
        MasterKeyValues = dbRelation->MasterKeyValuesOf(masterRecordIndex);
        LayoutChanged(2);
    }
}

void TqzDBDataController::DetailDataChanged(TqzCustomDataRelation* relation) {
    inherited::DetailDataChanged(relation);
    if (!IsDestroying()) UpdateRelationKeyFields();
}

// For each DB relation an internal master key field is created once. Empty names free it, and a
// field with the same names that is already bound, has children or is linked is left alone.
void TqzDBDataController::UpdateRelationKeyFields() {
    if (!HasRelations()) return;
    TqzCustomDataRelationList* relations = GetRelations();
    for (Integer i = 0; i < relations->GetCount(); ++i) {
        auto* relation = dynamic_cast<TqzDBDataRelation*>(relations->GetItems(i));
        if (!relation) continue;
        const String names = relation->MasterKeyFieldNames();
        if (names.empty()) {
            relation->FreeMasterKeyField();
            continue;
        }
        if (!relation->MasterKeyDataField)
            relation->MasterKeyDataField = static_cast<TqzDBDataField*>(CreateInternalField());
        TqzDBDataField* field = relation->MasterKeyDataField;
        if (field->GetFieldName() == names && (field->GetField() || field->ChildCount() > 0 || field->GetLinkedField()))
            continue;
        SetFieldNames(field, names, false);
        LinkField(field);
    }
}

// Before expanding in grid mode, focus is tried at most twice. If the record still is not focused,
// expansion is refused.
bool TqzDBDataController::CanChangeDetailExpanding(Integer recordIndex, bool expanded) {
    if (IsGridMode() && expanded) {
        for (int attempt = 0; attempt < 2 && GetFocusedRecordIndex() != recordIndex; ++attempt)
            ChangeFocusedRecordIndex(recordIndex);
        if (GetFocusedRecordIndex() != recordIndex) return false;
    }
    return inherited::CanChangeDetailExpanding(recordIndex, expanded);
}

// True only in sync mode with key matching and no editing, and only if the same holds for every
// master up the chain.
bool TqzDBDataController::IsSynchronisedUp() {
    TqzDBDataProvider* provider = GetDBProvider();
    if (!provider->IsSyncMode() || !UsesSourceValues() || provider->IsEditing()) return false;
    auto* master = GetMasterRelation() ? dynamic_cast<TqzDBDataController*>(GetMasterRelation()->GetController()) : nullptr;
    return !master || master->IsSynchronisedUp();
}

// Returns this controller when it has no master or no effective detail key names, and null when
// the master cannot be synced. Otherwise the master moves to the record whose master keys equal
// this detail's key values, and the detail controller for that master record is returned.
TqzDBDataController* TqzDBDataController::SyncMasterWithDetail() {
    auto* relation = dynamic_cast<TqzDBDataRelation*>(GetMasterRelation());
    if (!GetMasterRelation() || EffectiveDetailKeyFieldNames().empty()) return this;
    if (!relation) return nullptr;
    auto* master = dynamic_cast<TqzDBDataController*>(relation->GetController());
    // A master already syncing is refused. This stops the recursive call below from re-entering
    // the same master.
    if (!master || !master->IsSynchronisedUp() || master->SyncingMaster || !master->GetDataSet()) return nullptr;
    TqzDBDataController* detail = nullptr;
    {
        TFlagScope syncing(master->SyncingMaster);
        const Variant detailKeys = GetDataSetDetailKeyValues();
        TDataSet* masterDataSet = master->GetDataSet();
        const String masterNames = FMasterKeyFieldNames;
        // The master moves only when its current master key values differ from this detail's key
        // values.
        bool found = VariantValuesEqual(detailKeys, GetFieldsValue(masterDataSet, masterDataSet->GetFieldList(masterNames)));
        if (!found) {
            TqzDBDataProvider* masterProvider = master->GetDBProvider();
            masterProvider->BeginLocate();
            try {
                found = masterDataSet->Locate(masterNames, detailKeys, TLocateOptions());
            } catch (...) {
                masterProvider->EndLocate();
                throw;
            }
            masterProvider->EndLocate();
            if (found) master->CheckFocusedRow();
        }
        if (found) {
            // The master is synced up its own chain before choosing the detail for its focused
            // record.
            master->SyncMasterWithDetail();
            detail = master->GetDetailForFocusedMaster(relation->GetIndex(), detailKeys);
        }
    }
    // DataLoaded on the master runs after the SyncingMaster scope has ended, whether or not the
    // master was found.
    master->DataLoaded();
    return detail;
}

// Returns null without a focused record. If another relation is active and its detail already has
// these key values, that detail is kept. Otherwise relationIndex becomes the active relation.
TqzDBDataController* TqzDBDataController::GetDetailForFocusedMaster(Integer relationIndex,
                                                                   const Variant& detailKeyValues) {
    const Integer focused = GetFocusedRecordIndex();
    if (focused < 0) return nullptr;
    auto* detail = dynamic_cast<TqzDBDataController*>(DetailControllerOf(focused, relationIndex));
    const Integer active = ActiveRelationOf(focused);
    if (active != relationIndex && active >= 0) {
        auto* current = dynamic_cast<TqzDBDataController*>(DetailControllerOf(focused, active));
        if (current && VariantValuesEqual(current->GetDataSetDetailKeyValues(), detailKeyValues)) return current;
    }
    SetActiveRelationOf(focused, relationIndex);
    return detail;
}

// Relinks this controller's fields unless excluded, then relinks and marks changed every detail of
// its master relation. ExcludedDetail is always skipped, and this controller is skipped when
// excludeSelf is set.
void TqzDBDataController::UpdateDetailStructures(bool excludeSelf) {
    if (!excludeSelf) LinkFields();
    TqzCustomDataRelation* relation = GetMasterRelation();
    if (!relation) return;
    // The lambda has no captures so it can pass as a plain function pointer; its state travels
    // through the data pointer.
    struct TVisit {
        TqzDBDataController* Self;
        bool ExcludeSelf;
    } visit{this, excludeSelf};
    VisitDetailControllers(
        relation,
        [](TqzCustomDataController* detail, void* data) {
            auto* v = static_cast<TVisit*>(data);
            if (detail == v->Self->ExcludedDetail || (v->ExcludeSelf && detail == v->Self)) return;
            detail->LinkFields();
            detail->Change(2);
        },
        &visit);
}

// A detail reopens only while detail sync is active.
void TqzDBDataController::SyncDetailWithMaster() {
    if (IsDetail() && FDataModeController->DetailSyncActive) ReopenDetail();
}

void TqzDBDataController::FreeDetailKeyFields() { FDetailKeyFields.reset(); }

// The cache is built once and stays until FreeDetailKeyFields. It is an empty list when there is
// no data set or no effective names. Each field gets a free notification, so removing it drops the
// cache in ComponentRemoved.
std::vector<TField*> TqzDBDataController::GetDetailKeyFields() {
    if (!FDetailKeyFields) {
        FDetailKeyFields = std::make_unique<std::vector<TField*>>();
        TDataSet* dataSet = GetDataSet();
        const String names = EffectiveDetailKeyFieldNames();
        if (dataSet && !names.empty()) {
            *FDetailKeyFields = dataSet->GetFieldList(names);
            for (TField* field : *FDetailKeyFields) field->FreeNotification(GetNotifier());
        }
    }
    return *FDetailKeyFields;
}

// An empty Variant stands for "no detail keys". DetailNeedsReopen compares it with the master key
// values.
Variant TqzDBDataController::GetDataSetDetailKeyValues() {
    std::vector<TField*> fields = GetDetailKeyFields();
    if (fields.empty()) return Variant();
    return GetFieldsValue(GetDataSet(), fields);
}

// Only SQL-mode details reopen. It is skipped without names or a data set, or when the current
// query already fits the master key values.
void TqzDBDataController::ReopenDetail() {
    if (!FDataModeController->DetailInSQLMode) return;
    const String names = EffectiveDetailKeyFieldNames();
    if (names.empty() || !GetDataSet()) return;
    if (FDataModeController->DetailIsCurrentQuery(names, MasterKeyValues)) return;
    // DetailReopening is held throughout; IsRefilledByOtherProvider looks for it on other
    // controllers that share the data set.
    TFlagScope reopening(DetailReopening);
    TqzDBDataProvider* provider = GetDBProvider();
    // Notifications stay locked during the repositioning and are unlocked on both paths. An unlock
    // error after a failure is swallowed so the first exception is rethrown.
    provider->LockNotifications();
    try {
        provider->MoveFirst();
        provider->RememberPosition();
        provider->RestorePosition();
        provider->SetCurrentBufferRecord(0);
    } catch (...) {
        try {
            provider->UnlockNotifications();
        } catch (...) {
        }
        throw;
    }
    provider->UnlockNotifications();
}

// Returns 1 when a reopen is needed, else 0. An inactive sync always needs one. A busy data set or
// empty master values never do. Otherwise one is needed when the data set's detail key values
// differ from the master's.
Integer TqzDBDataController::DetailNeedsReopen() {
    if (!IsDetail() || !FDataModeController->DetailInSQLMode) return 0;
    if (!FDataModeController->DetailSyncActive) return 1;
    if (GetDBProvider()->IsDataSetBusy() || VarIsEmpty(MasterKeyValues)) return 0;
    return SameValues(GetDataSetDetailKeyValues(), MasterKeyValues) ? 0 : 1;
}

// ---- Grid mode: focus and selection by bookmarks -------------------------------------------------

bool TqzDBDataController::IsGridMode() const { return GetDBProvider()->IsGridMode(); }

// Raises outside grid mode. In single-select mode the index is ignored and the bookmark of the
// focused record is returned.
String TqzDBDataController::GetSelectedBookmark(Integer index) {
    if (!IsGridMode()) RaiseDataControllerError(sqzNotGridMode);
    TqzDBDataSelection* selection = GetDBSelection();
    if (IsSingleSelect()) return selection->BookmarkOfBufferRow(GetFocusedRecordIndex());
    return selection->GetBookmarks()->GetStrings(index);
}

String TqzDBDataController::GetSelectionAnchorBookmark() {
    if (!IsGridMode()) RaiseDataControllerError(sqzNotGridMode);
    return GetDBSelection()->AnchorMark;
}

// In grid mode it stores the data set's bookmark and always returns false; a closed data set
// leaves the saved bookmark as it was.
bool TqzDBDataController::SaveFocus() {
    if (!IsGridMode()) return inherited::SaveFocus();
    TDataSet* dataSet = GetDataSet();
    if (!dataSet || !dataSet->GetActive()) return false;
    const String bookmark = dataSet->GetBookmark();
    if (bookmark != SavedFocusBookmark) SavedFocusBookmark = bookmark;
    return false;
}

// Restores only a non-empty bookmark that the provider still accepts, then runs CheckFocusedRow so
// that the controller's focus follows the data set.
void TqzDBDataController::RestoreSavedFocus() {
    if (!IsGridMode()) {
        inherited::RestoreSavedFocus();
        return;
    }
    TDataSet* dataSet = GetDataSet();
    if (!dataSet || SavedFocusBookmark.empty() || !GetDBProvider()->IsBookmarkValid(SavedFocusBookmark)) return;
    dataSet->GotoBookmark(SavedFocusBookmark);
    CheckFocusedRow();
}

void TqzDBDataController::ForgetSavedFocus() {
    SavedFocusBookmark.clear();
    inherited::ForgetSavedFocus();
}

bool TqzDBDataController::HasSavedFocus() const {
    return IsGridMode() ? !SavedFocusBookmark.empty() : inherited::HasSavedFocus();
}

// With no data set the saved focus always counts as lost.
bool TqzDBDataController::IsSavedFocusLost(Integer recordIndex) {
    if (!IsGridMode()) return inherited::IsSavedFocusLost(recordIndex);
    if (!GetDataSet()) return true;
    return !GetDBProvider()->IsBookmarkValid(SavedFocusBookmark);
}

// Compares through the provider, and only when both bookmarks are non-empty.
bool TqzDBDataController::IsSavedFocusRow(Integer rowIndex) {
    if (!IsGridMode()) return inherited::IsSavedFocusRow(rowIndex);
    const String bookmark = GetDBSelection()->BookmarkOfBufferRow(GetInfo()->GetRowRecordIndex(rowIndex));
    return !bookmark.empty() && !SavedFocusBookmark.empty() &&
           GetDBProvider()->CompareBookmarks(bookmark, SavedFocusBookmark) == 0;
}

// In grid mode a row's key is the bookmark of its buffered record.
Variant TqzDBDataController::GetSelectedRowKey(Integer rowIndex) {
    if (!IsGridMode()) return inherited::GetSelectedRowKey(rowIndex);
    return Variant(GetDBSelection()->BookmarkOfBufferRow(GetInfo()->GetRowRecordIndex(rowIndex)));
}

// Maps the index-th selected bookmark to a visible row, or -1. A bookmark before the first or
// after the last buffered record returns -1 without a scan; otherwise the first buffered record
// with an equal bookmark gives the row.
Integer TqzDBDataController::GetSelectedRowIndex(Integer index) const {
    if (!IsGridMode() || IsSingleSelect()) return inherited::GetSelectedRowIndex(index);
    TqzDBDataSelection* selection = GetDBSelection();
    TStringList* bookmarks = selection->GetBookmarks();
    const Integer rows = GetRecordCount();
    if (index < 0 || index >= bookmarks->GetCount() || rows == 0) return -1;
    const String bookmark = bookmarks->GetStrings(index);
    TqzDBDataProvider* provider = GetDBProvider();
    if (provider->CompareBookmarks(bookmark, selection->BookmarkOfBufferRow(0)) < 0 ||
        provider->CompareBookmarks(bookmark, selection->BookmarkOfBufferRow(rows - 1)) > 0)
        return -1;
    for (Integer record = 0; record < rows; ++record)
        if (provider->CompareBookmarks(selection->BookmarkOfBufferRow(record), bookmark) == 0)
            return GetInfo()->GetRecordRowIndex(record);
    return -1;
}

// The grid-mode anchor is a bookmark, not a row, so no anchor row index exists.
Integer TqzDBDataController::GetSelectionAnchorRowIndex() const {
    return IsGridMode() ? -1 : inherited::GetSelectionAnchorRowIndex();
}

// In grid mode the anchor is set exactly when its bookmark is non-empty.
bool TqzDBDataController::IsSelectionAnchorSet() const {
    return IsGridMode() ? !GetDBSelection()->AnchorMark.empty() : inherited::IsSelectionAnchorSet();
}

void TqzDBDataController::SelectAll() {
    if (!IsGridMode()) {
        inherited::SelectAll();
        return;
    }
    GetDBSelection()->SelectAllInDataSet();
}

// Without an anchor nothing is selected. Otherwise the selection runs from the anchor to the row's
// bookmark, with keepOthers passed on.
void TqzDBDataController::SelectFromAnchor(Integer rowIndex, bool keepOthers) {
    if (!IsGridMode()) {
        inherited::SelectFromAnchor(rowIndex, keepOthers);
        return;
    }
    if (!IsSelectionAnchorSet()) return;
    GetInfo()->CheckRowIndex(rowIndex);
    TqzDBDataSelection* selection = GetDBSelection();
    selection->SelectRangeTo(selection->BookmarkOfBufferRow(GetInfo()->GetRowRecordIndex(rowIndex)), keepOthers);
}

// The anchor is stored as the bookmark of the row's record, so it still holds after the buffer
// scrolls.
void TqzDBDataController::SetSelectionAnchor(Integer rowIndex) {
    if (!IsGridMode()) {
        inherited::SetSelectionAnchor(rowIndex);
        return;
    }
    GetInfo()->CheckRowIndex(rowIndex);
    TqzDBDataSelection* selection = GetDBSelection();
    selection->AnchorMark = selection->BookmarkOfBufferRow(GetInfo()->GetRowRecordIndex(rowIndex));
}

// Moves the data set to the selected bookmark and reports true whenever a data set exists.
bool TqzDBDataController::FocusSelectedRow(Integer index) {
    if (!IsGridMode()) return inherited::FocusSelectedRow(index);
    TDataSet* dataSet = GetDataSet();
    if (!dataSet) return false;
    dataSet->GotoBookmark(GetSelectedBookmark(index));
    return true;
}

// In grid mode each visited row is reached by moving the data set, and proc receives the focused
// row after each move. The data set is left on the last bookmark or at Eof.
void TqzDBDataController::ForEachRow(bool selectedOnly, TqzEachRowProc proc, void* data) {
    TDataSet* dataSet = GetDataSet();
    if (!IsGridMode() || !dataSet) {
        inherited::ForEachRow(selectedOnly, proc, data);
        return;
    }
    auto focusedRow = [&]() {
        const Integer row = GetInfo()->GetFocusedRowIndex();
        // A move that leaves no focused row skips proc for that step.
        if (row >= 0) proc(data, row, GetInfo()->GetRowInfo(row));
    };
    if (selectedOnly) {
        if (IsSingleSelect()) {
            focusedRow();
            return;
        }
        TStringList* bookmarks = GetDBSelection()->GetBookmarks();
        for (Integer i = 0; i < bookmarks->GetCount(); ++i) {
            dataSet->GotoBookmark(bookmarks->GetStrings(i));
            focusedRow();
        }
        return;
    }
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) focusedRow();
}

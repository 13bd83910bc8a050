// Data-set binding: value types of fields, data fields, the reader, assigned fields, relations,
// the mode controller, the data link and the detail filter adapter.
#include "suite/data/qzDBData.h"

#include <algorithm>

#include "platform/runtime/TypInfo.h"
#include "suite/data/qzDBData_Scopes.h"
#include "suite/foundation/qzVariants.h"

// Messages passed to RaiseDataControllerError; the one about a parent field is raised by AddChild
// when the added field already belongs to a compound field.
const char* const sqzKeyFieldNotFound = "Key Field not found";
const char* const sqzDetailFilterNotFound = "DetailFilterController not found";
const char* const sqzNotGridMode = "DataController not in GridMode";
const char* const sqzDataFieldHasParent = "ADataField.FParentField <> nil";

// ---- Field routines ------------------------------------------------------------------------------

TqzValueTypeClass GetValueTypeClassForField(TField* field) {
    // A null field gets the string value type. ftInteger and ftAutoInc share the integer type, and
    // ftFloat and ftCurrency share the float type, while ftBCD gets the currency type. Any data
    // type not listed falls back to the variant type.
    if (!field) return ValueTypeClass<TqzStringValueType>();
    switch (field->GetDataType()) {
    case ftString: return ValueTypeClass<TqzStringValueType>();
    case ftSmallint: return ValueTypeClass<TqzSmallintValueType>();
    case ftInteger:
    case ftAutoInc: return ValueTypeClass<TqzIntegerValueType>();
    case ftWord: return ValueTypeClass<TqzWordValueType>();
    case ftBoolean: return ValueTypeClass<TqzBooleanValueType>();
    case ftFloat:
    case ftCurrency: return ValueTypeClass<TqzFloatValueType>();
    case ftBCD: return ValueTypeClass<TqzCurrencyValueType>();
    case ftDate:
    case ftTime:
    case ftDateTime: return ValueTypeClass<TqzDateTimeValueType>();
    case ftWideString: return ValueTypeClass<TqzWideStringValueType>();
    case ftLargeint: return ValueTypeClass<TqzLargeIntValueType>();
    case ftFMTBcd: return ValueTypeClass<TqzFMTBcdValueType>();
    default: return ValueTypeClass<TqzVariantValueType>();
    }
}

bool FieldHoldsCurrencyValues(TField* field) { return FieldShowsCurrency(field); }

// A null field never stores text. An OnGetText handler or a non-empty edit mask always makes it
// store text. Otherwise FieldFormatsText decides, given whether the field's item can be edited.
bool FieldNeedsStoredText(TField* field, bool canEdit) {
    if (!field) return false;
    if (field->OnGetText.Assigned() || !field->GetEditMask().empty()) return true;
    return FieldFormatsText(field, canEdit);
}

// ---- Parameters ----------------------------------------------------------------------------------

TParams* DataSetParams(TDataSet* dataSet) {
    // Finds the data set's "Params" through its published properties. The answer is null when the
    // data set is null, has no such property, or the property's object is not a TParams.
    if (!dataSet || !GetPropInfo(dataSet, "Params")) return nullptr;
    return dynamic_cast<TParams*>(GetObjectProp(dataSet, "Params"));
}

// No null check here. Every caller shown tests the result of DataSetParams before passing it in.
Variant GetParamValue(TParams* params, const String& names) { return params->GetParamValues(names); }

void SetParamValue(TParams* params, const String& names, const Variant& values) {
    params->SetParamValues(names, values);
}

// ---- TqzDBDataField ------------------------------------------------------------------------------

TqzDBDataField::~TqzDBDataField() {
    // The field leaves its compound field first, so the parent's list no longer holds it. It then
    // deletes its own children, which it owns.
    if (FCompoundField) FCompoundField->RemoveChild(this);
    ClearChildren();
    FChildFields.reset();
}

TqzDBDataController* TqzDBDataField::GetDBController() const {
    return dynamic_cast<TqzDBDataController*>(GetController());
}

// Moves the bound TField, the currency flag and the children over from source, leaving source with
// none of them. This field's own children are deleted first, and the adopted ones point their
// FCompoundField at this field. A source of another class hands over only the inherited storage.
void TqzDBDataField::TakeOverStorage(TqzCustomDataField* source) {
    inherited::TakeOverStorage(source);
    auto* other = dynamic_cast<TqzDBDataField*>(source);
    if (!other) return;
    FField = other->FField;
    other->FField = nullptr;
    FCurrencyValues = other->FCurrencyValues;
    other->FCurrencyValues = false;
    ClearChildren();
    FChildFields = std::move(other->FChildFields);
    if (FChildFields)
        for (TqzDBDataField* child : *FChildFields) child->FCompoundField = this;
}

// Fields that reference another field ignore removals. Only the removal of this field's own TField
// matters. When that happens during the provider's first move, with the link active but the data
// set closed, the provider is told the fields were recreated. FField is then cleared and a layout
// change is announced.
void TqzDBDataField::ComponentRemoved(TComponent* component) {
    if (ReferencedField()) return;
    inherited::ComponentRemoved(component);
    if (!FField || component != FField) return;
    if (TqzDBDataController* controller = GetDBController()) {
        TqzDBDataProvider* provider = controller->GetDBProvider();
        if (provider && provider->InFirstMove() && provider->GetDataLink()->GetActive() && provider->GetDataSet() &&
            !provider->GetDataSet()->GetActive())
            provider->FFieldsRecreated = true;
    }
    FField = nullptr;
    AnnounceLayoutChange();
}

// Key fields are always editable, and a field without a TField never is. A lookup field answers
// only for kind 2: every child must be editable with kind 0, and it needs either children or
// modifiable key fields. For other fields GetCanModify is required and kind 0 needs nothing more.
// For other kinds, binary, blob, memo and structured types also need an OnSetText handler.
bool TqzDBDataField::CanEdit(Integer kind) const {
    if (IsKeyField()) return true;
    TField* field = GetField();
    if (!field) return false;
    if (IsLookup()) {
        if (kind != 2) return false;
        for (Integer i = 0; i < ChildCount(); ++i)
            if (!GetChild(i)->CanEdit(0)) return false;
        return ChildCount() > 0 || KeyFieldsModifiable(field);
    }
    if (!field->GetCanModify()) return false;
    if (kind == 0) return true;
    switch (field->GetDataType()) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT: case ftArray:
    case ftReference: case ftDataSet: return field->OnSetText.Assigned();
    default: return true;
    }
}

bool TqzDBDataField::IsKeyField() const {
    // A key field is a non-internal field with no field name and no TField that still has a value
    // definition.
    return !GetInternal() && FFieldName.empty() && !GetField() && GetValueDef() != nullptr;
}

bool TqzDBDataField::IsInternalField() const { return inherited::IsInternalField(); }

void TqzDBDataField::AddChild(TqzDBDataField* field) {
    // The child list is created on the first AddChild. Adding a field that is already a child does
    // nothing, because the duplicate test comes before the parent test. A field with any other
    // parent raises an error.
    if (!FChildFields) FChildFields = std::make_unique<std::vector<TqzDBDataField*>>();
    if (std::find(FChildFields->begin(), FChildFields->end(), field) != FChildFields->end()) return;
    if (field->FCompoundField) RaiseDataControllerError(sqzDataFieldHasParent);
    FChildFields->push_back(field);
    field->FCompoundField = this;
}

void TqzDBDataField::RemoveChild(TqzDBDataField* field) {
    // Unlinks the child without deleting it and clears its back pointer.
    if (!FChildFields) return;
    auto it = std::find(FChildFields->begin(), FChildFields->end(), field);
    if (it == FChildFields->end()) return;
    FChildFields->erase(it);
    field->FCompoundField = nullptr;
}

// Deletes the children from the back. RemoveChild nulls each child's FCompoundField before the
// delete, so the child's destructor does not call RemoveChild on this list again.
void TqzDBDataField::ClearChildren() {
    if (!FChildFields) return;
    while (!FChildFields->empty()) {
        TqzDBDataField* child = FChildFields->back();
        RemoveChild(child);
        delete child;
    }
}

TField* TqzDBDataField::GetField() const {
    // A referencing field answers with the referenced field's TField, following references as far
    // as they go.
    if (TqzDBDataField* reference = ReferencedField()) return reference->GetField();
    return FField;
}

Integer TqzDBDataField::ChildCount() const {
    if (TqzDBDataField* reference = ReferencedField()) return reference->ChildCount();
    return FChildFields ? Integer(FChildFields->size()) : 0;
}

TqzDBDataField* TqzDBDataField::GetChild(Integer index) const {
    if (TqzDBDataField* reference = ReferencedField()) return reference->GetChild(index);
    // at() throws std::out_of_range for an index past the end of the list.
    return FChildFields->at(std::size_t(index));
}

bool TqzDBDataField::IsLookup() const {
    TField* field = GetField();
    return field && field->GetLookup();
}

void TqzDBDataField::SetField(TField* field) {
    // A referencing field keeps its referenced field's TField. A TField already being destroyed
    // counts as null. Registering with the controller's notifier is what lets ComponentRemoved
    // hear when the field goes. The children are deleted on every change of field.
    if (ReferencedField()) return;
    if (field && field->GetComponentState().Contains(csDestroying)) field = nullptr;
    if (field == FField) return;
    FField = field;
    if (field) field->FreeNotification(GetController()->GetNotifier());
    ClearChildren();
}

// Runs at most four passes. Each pass re-reads the item index and its editability, and the next
// pass sees any change in editability that the notifications below cause. The loop returns as soon
// as the type, the currency flag and text storage all match. For example, if pass one turns a
// string field into an integer one, and text storage then differs in pass two, pass three returns.
void TqzDBDataField::UpdateFromField(TField* field) {
    if (ReferencedField()) return;
    TqzCustomDataController* controller = GetController();
    for (int pass = 0; pass < 4; ++pass) {
        const Integer itemIndex = GetInternal() ? -1 : controller->GetItemIndexOfField(this);
        const bool canEdit = itemIndex >= 0 && controller->CanEditItem(itemIndex);
        const bool storesText = FieldNeedsStoredText(field, canEdit);
        const TqzValueTypeClass valueType = GetValueTypeClassForField(field);
        const bool currency = FieldHoldsCurrencyValues(field);
        const bool typeChanged = valueType != GetValueTypeClass() || currency != FCurrencyValues;
        if (!typeChanged && storesText == GetStoresText()) return;
        // The storage rebuild is always closed, even when a setter throws.
        BeginStorageRebuild();
        try {
            SetStoresText(storesText);
            SetValueTypeClass(valueType);
            FCurrencyValues = currency;
        } catch (...) {
            EndStorageRebuild();
            throw;
        }
        EndStorageRebuild();
        // When only text storage changed, no item is told about it; the loop goes on to check
        // again.
        if (!typeChanged) continue;
        if (itemIndex >= 0) controller->ItemValueTypeClassChanged(itemIndex);
        TqzCustomDataFieldList* list = GetFieldList();
        // Items bound to other non-internal fields linked to this one share its value type, so
        // they are told as well.
        for (Integer i = 0; i < list->GetCount(); ++i) {
            TqzCustomDataField* other = list->GetItems(i);
            if (other == this || other->GetLinkedField() != this || other->GetInternal()) continue;
            const Integer otherIndex = controller->GetItemIndexOfField(other);
            if (otherIndex >= 0) controller->ItemValueTypeClassChanged(otherIndex);
        }
    }
}

// Whether the reader leaves the field's values alone: its values do not come from the data
// set's current row (a bound field in grid mode, an unbound field outside a cancel).
static bool SkipsInReader(TqzDBDataField* field) {
    TqzDBDataController* controller = field->GetDBController();
    // Without a DB controller the field is always skipped.
    if (!controller) return true;
    if (field->GetField() && !controller->GetDBProvider()->IsGridMode()) return false;
    if (field->IsKeyField() && controller->InDataSetCancel) return false;
    return true;
}

// ---- TqzValueDefDBReader -------------------------------------------------------------------------

static TqzDBDataField* DataFieldOf(TqzValueDef* def) { return dynamic_cast<TqzDBDataField*>(def->BoundObject()); }

// Values of fields bound to a TField come from the data set's current row; every other definition
// uses the inherited reader.
Variant TqzValueDefDBReader::ReadVariant(TqzValueDef* def) {
    TqzDBDataField* dataField = DataFieldOf(def);
    if (dataField && dataField->GetField()) return GetFieldValue(dataField->GetField());
    return inherited::ReadVariant(def);
}

String TqzValueDefDBReader::ReadText(TqzValueDef* def) {
    TqzDBDataField* dataField = DataFieldOf(def);
    if (dataField && dataField->GetField()) return dataField->GetField()->GetDisplayText();
    return inherited::ReadText(def);
}

bool TqzValueDefDBReader::Skips(TqzValueDef* def) {
    TqzDBDataField* dataField = DataFieldOf(def);
    // Definitions not bound to a TqzDBDataField are always skipped.
    return !dataField || SkipsInReader(dataField);
}

// ---- TqzDBDataAssignedFields ---------------------------------------------------------------------

void TqzDBDataAssignedFields::Add(TField* field) {
    // Duplicates are ignored by a linear search, so adding n fields one by one costs n²
    // comparisons.
    if (!Contains(field)) FFields.push_back(field);
}

void TqzDBDataAssignedFields::AddList(const std::vector<TField*>& fields) {
    // Null entries in the list are dropped.
    for (TField* field : fields)
        if (field) Add(field);
}

void TqzDBDataAssignedFields::AddByNames(TDataSet* dataSet, const String& names) {
    AddList(dataSet->GetFieldList(names));
}

bool TqzDBDataAssignedFields::Contains(TField* field) const {
    return std::find(FFields.begin(), FFields.end(), field) != FFields.end();
}

// ---- TqzDBDataRelation ---------------------------------------------------------------------------

void TqzDBDataRelation::FieldRemoved(TqzCustomDataField* field) {
    // Clears the master key field when it is removed, so the relation keeps no dangling pointer.
    inherited::FieldRemoved(field);
    if (field == MasterKeyDataField) MasterKeyDataField = nullptr;
}

void TqzDBDataRelation::FreeMasterKeyField() {
    // The member is nulled before the delete. A null field is fine, since deleting null does
    // nothing.
    TqzDBDataField* field = MasterKeyDataField;
    MasterKeyDataField = nullptr;
    delete field;
}

TqzDBDataController* TqzDBDataRelation::DetailDBController() const {
    // Null when the detail controller is not a DB controller. Both key name lists are then empty
    // and HasKeyLink answers false.
    return dynamic_cast<TqzDBDataController*>(GetDetailDataController());
}

String TqzDBDataRelation::DetailKeyFieldNames() const {
    TqzDBDataController* detail = DetailDBController();
    return detail ? detail->EffectiveDetailKeyFieldNames() : String();
}

String TqzDBDataRelation::MasterKeyFieldNames() const {
    TqzDBDataController* detail = DetailDBController();
    return detail ? detail->GetMasterKeyFieldNames() : String();
}

bool TqzDBDataRelation::HasKeyLink() { return MasterKeyDataField && !DetailKeyFieldNames().empty(); }

// A compound master key field contributes its children in order; a simple one contributes itself.
void TqzDBDataRelation::CollectMasterKeyFields(std::vector<TqzCustomDataField*>& list) {
    if (!MasterKeyDataField) return;
    if (MasterKeyDataField->ChildCount() == 0) {
        list.push_back(MasterKeyDataField);
        return;
    }
    for (Integer i = 0; i < MasterKeyDataField->ChildCount(); ++i) list.push_back(MasterKeyDataField->GetChild(i));
}

Variant TqzDBDataRelation::MasterKeyValuesOf(Integer recordIndex) {
    TqzCustomDataController* master = GetController();
    // The record index is checked first. Without a key link the answer is an unassigned Variant.
    master->CheckRecordIndex(recordIndex);
    Variant result; // unassigned
    if (HasKeyLink()) {
        std::vector<TqzCustomDataField*> fields;
        CollectMasterKeyFields(fields);
        result = master->GetFieldListValue(recordIndex, fields);
    }
    return result;
}

// ---- TqzDBDataModeController ---------------------------------------------------------------------

TPersistent* TqzDBDataModeController::GetOwner() const { return FController; }

// Copies through the setters, so each one's refresh or structure update runs. SetSmartRefresh and
// SetSyncMode consult the provider's grid mode, which SetGridMode has already updated by then. A
// source that is not a mode controller goes to the inherited Assign.
void TqzDBDataModeController::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzDBDataModeController*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    DetailInSQLMode = other->DetailInSQLMode;
    DetailSyncActive = other->DetailSyncActive;
    SetGridMode(other->FGridMode);
    SetGridModeBufferCount(other->FGridModeBufferCount);
    SetSmartRefresh(other->FSmartRefresh);
    InsertInSync = other->InsertInSync;
    SetSyncMode(other->FSyncMode);
    OnDetailFirst = other->OnDetailFirst;
    OnDetailIsCurrentQuery = other->OnDetailIsCurrentQuery;
}

// The structure is updated only when the provider's IsGridMode answer changes, not on every change
// of the flag.
void TqzDBDataModeController::SetGridMode(bool value) {
    if (FGridMode == value) return;
    TqzDBDataProvider* provider = FController->GetDBProvider();
    const bool before = provider->IsGridMode();
    FGridMode = value;
    if (provider->IsGridMode() != before) FController->StructureChangedUpdate();
}

void TqzDBDataModeController::SetGridModeBufferCount(Integer value) {
    // Negative counts are stored as zero, so -5 becomes 0. An equal value does not re-apply the
    // buffer count.
    if (value < 0) value = 0;
    if (FGridModeBufferCount == value) return;
    FGridModeBufferCount = value;
    FController->ApplyGridModeBufferCount();
}

void TqzDBDataModeController::SetSmartRefresh(bool value) {
    if (FSmartRefresh == value) return;
    FSmartRefresh = value;
    TqzDBDataProvider* provider = FController->GetDBProvider();
    // Outside grid mode the change takes effect at once through DataScrolled(0); in grid mode only
    // the flag is stored.
    if (!provider->IsGridMode()) provider->DataScrolled(0);
}

void TqzDBDataModeController::SetSyncMode(bool value) {
    if (FSyncMode == value) return;
    FSyncMode = value;
    TqzDBDataProvider* provider = FController->GetDBProvider();
    // The rows are re-read at once only when the provider can read data.
    if (provider->CanReadData()) provider->DataScrolled(0);
}

bool TqzDBDataModeController::DetailIsCurrentQuery(const String& keyFieldNames, const Variant& keyValues) {
    // An assigned OnDetailIsCurrentQuery handler replaces the adapter's test entirely.
    if (OnDetailIsCurrentQuery.Assigned())
        return OnDetailIsCurrentQuery(this, FController->GetDataSet(), keyFieldNames, keyValues);
    return FController->GetDetailFilterAdapter()->IsCurrentQuery(FController->GetDataSet(), keyFieldNames,
                                                                   keyValues);
}

void TqzDBDataModeController::DetailFirst(const String& keyFieldNames, const Variant& keyValues, bool& reopened) {
    // reopened is reset before either path runs; only the handler or the adapter can set it.
    reopened = false;
    if (OnDetailFirst.Assigned()) {
        OnDetailFirst(this, FController->GetDataSet(), keyFieldNames, keyValues, reopened);
        return;
    }
    FController->GetDetailFilterAdapter()->DetailFirst(FController->GetDataSet(), keyFieldNames, reopened,
                                                       DetailInSQLMode, keyValues);
}

// Published properties with their stream defaults; SyncMode is the only one that defaults to true.
KOV_PUBLISHED(TqzDBDataModeController) {
    using M = TqzDBDataModeController;
    Property("DetailInSQLMode", &M::DetailInSQLMode).Default(false);
    Property("GridMode", &M::GetGridMode, &M::SetGridMode).Default(false);
    Property("GridModeBufferCount", &M::GetGridModeBufferCount, &M::SetGridModeBufferCount).Default(0);
    Property("SmartRefresh", &M::GetSmartRefresh, &M::SetSmartRefresh).Default(false);
    Property("SyncMode", &M::GetSyncMode, &M::SetSyncMode).Default(true);
    Property("OnDetailFirst", &M::OnDetailFirst);
    Property("OnDetailIsCurrentQuery", &M::OnDetailIsCurrentQuery);
}

// ---- TqzDBProviderDetailFilterAdapter ------------------------------------------------------------

bool TqzDBProviderDetailFilterAdapter::IsCurrentQuery(TDataSet* dataSet, const String& paramNames,
                                                      const Variant& paramValues) {
    TParams* params = DataSetParams(dataSet);
    // Answers true only when the data set has Params and their current values equal the given
    // ones.
    return params && VariantValuesEqual(GetParamValue(params, paramNames), paramValues);
}

void TqzDBProviderDetailFilterAdapter::ReopenWithParams(TDataSet* dataSet, const String& paramNames, bool& reopened,
                                                        const Variant& paramValues) {
    // Without Params nothing happens and reopened keeps its value. When the values already match,
    // the data set is only moved to its first row.
    TParams* params = DataSetParams(dataSet);
    if (!params) return;
    if (VariantValuesEqual(GetParamValue(params, paramNames), paramValues)) {
        dataSet->First();
        return;
    }
    // The scope keeps controls disabled while the data set closes, takes the new parameter values
    // and opens again.
    qzdbdata::TControlsDisabled disabled(dataSet);
    dataSet->SetActive(false);
    SetParamValue(params, paramNames, paramValues);
    dataSet->SetActive(true);
    reopened = true;
}

void TqzDBProviderDetailFilterAdapter::DetailFirst(TDataSet* dataSet, const String& keyFieldNames, bool& reopened,
                                                   bool sqlMode, const Variant& keyValues) {
    // In SQL mode the key field names are used as parameter names and the data set is reopened.
    // Otherwise the current rows are searched with Locate.
    if (sqlMode)
        ReopenWithParams(dataSet, keyFieldNames, reopened, keyValues);
    else
        dataSet->Locate(keyFieldNames, keyValues, TLocateOptions());
}

// ---- The module's adapters -----------------------------------------------------------------------

namespace {

// Registers the detail filter adapter for TDataSet when the module is first built.
struct TDBDataModule {
    TDBDataModule() {
        Adapters = std::make_unique<TqzDBAdapterList>();
        Adapters->RegisterAdapter(TDataSet::StaticClass(), DBAdapterItemClass<TqzDBProviderDetailFilterAdapter>());
    }
    std::unique_ptr<TqzDBAdapterList> Adapters;
};

} // namespace

TqzDBAdapterList* GetDBDataAdapters() {
    // Built on the first call to this function, with C++ making the initialization of a
    // function-local static thread-safe.
    static TDBDataModule module;
    return module.Adapters.get();
}

// ---- TqzDBDataLink -------------------------------------------------------------------------------

TqzDBDataLink::TqzDBDataLink(TqzDBDataProvider* provider) : FProvider(provider) { VisualControl = true; }

void TqzDBDataLink::ActiveChanged() {
    // A detached provider ignores activation. While the owner loads, activation is only marked
    // pending.
    if (FProvider->IsDetached()) return;
    // While the owner is read from a stream its items and settings are not all there yet: the
    // activation waits for the controller's Loaded.
    TqzDBDataController* controller = FProvider->GetDBController();
    if (controller->IsOwnerLoading()) {
        controller->ActivationPending = true;
        return;
    }
    ApplyActiveState();
}

bool TqzDBDataLink::IsWaiting() const {
    // Until a waiting activation is applied the data set's notices are moot: the activation
    // loads everything.
    return FProvider->IsDetached() || FProvider->GetDBController()->ActivationPending;
}

void TqzDBDataLink::ApplyActiveState() {
    if (FProvider->IsDetached()) return;
    {
        TFlagScope changing(FProvider->FActiveChanging);
        FProvider->ActiveChanged(GetActive());
    }
    TDataSet* dataSet = GetDataSet();
    FProvider->InSetDataSource = dataSet && dataSet->GetState() == dsInsert;
}

void TqzDBDataLink::DataEvent(TDataEvent event, TDataEventInfo info) {
    inherited::DataEvent(event, info);
    // A disabled-state change with info 0 makes the next DataSetChanged run as a layout change.
    if (event == deDisabledStateChange && info == 0) LayoutChangePending = true;
}

void TqzDBDataLink::DataSetChanged() {
    if (IsWaiting()) return;
    if (LayoutChangePending) {
        LayoutChanged();
        return;
    }
    FProvider->DataSetChanged();
}

void TqzDBDataLink::DataSetScrolled(Integer distance) {
    if (IsWaiting()) return;
    FProvider->DataScrolled(distance);
}

void TqzDBDataLink::EditingChanged() {
    if (IsWaiting()) return;
    FProvider->EditingChanged();
}

// Only the first non-internal item bound to the field is offered focus. Nulling field tells the
// caller that the focus was handled.
void TqzDBDataLink::FocusControl(TField*& field) {
    if (FProvider->IsDetached() || !field) return;
    TqzCustomDataController* controller = FProvider->GetController();
    for (Integer i = 0; i < controller->GetItemCount(); ++i) {
        auto* dataField = dynamic_cast<TqzDBDataField*>(controller->GetItemField(i));
        if (!dataField || dataField->GetInternal() || dataField->GetField() != field) continue;
        bool handled = false;
        controller->FocusControlOfItem(i, handled);
        if (handled) field = nullptr;
        return;
    }
}

void TqzDBDataLink::LayoutChanged() {
    if (IsWaiting()) return;
    TDataSet* dataSet = GetDataSet();
    // In insert state, or under smart refresh while layout changes are suppressed, the change is
    // handled as a data change. LayoutChangePending then stays set, so a later DataSetChanged
    // tries the layout change again.
    if ((dataSet && dataSet->GetState() == dsInsert) || (FProvider->IsSmartRefresh() && LayoutChangeSuppressed)) {
        FProvider->DataSetChanged();
        return;
    }
    // A full layout change clears the pending flag.
    FProvider->LayoutChanged(3);
    LayoutChangePending = false;
}

void TqzDBDataLink::RecordChanged(TField* field) {
    if (IsWaiting()) return;
    FProvider->RecordChanged(field);
}

void TqzDBDataLink::UpdateData() {
    // Pending edit values are written to the data set first. Under smart refresh the record is
    // then reported as changed with no single field, and the changing state is cleared last.
    if (FProvider->IsDetached()) return;
    FProvider->GetController()->WritePendingEditValues();
    if (FProvider->IsSmartRefresh()) FProvider->RecordChanged(nullptr);
    FProvider->ClearChanging();
}

// The data controller's filter criteria, their value lists and the list of extra filters.
#include <algorithm>

#include "platform/runtime/Filer.h"
#include "platform/runtime/TypInfo.h"
#include "suite/data/qzCustomData.h"
#include "suite/data/qzFilterConsts.h"
#include "suite/editors/qzEdit.h"

namespace {
String Localized(const char* text) {
    String result;
    LocalizeFilterText(text, result);
    return result;
}
} // namespace

// ---- Conditions ----------------------------------------------------------------------------------

TqzCustomDataController* TqzDataFilterCriteriaItem::Controller() const {
    // Null when the owning criteria is not a data criteria.
    auto* criteria = dynamic_cast<TqzDataFilterCriteria*>(Criteria());
    return criteria ? criteria->GetController() : nullptr;
}

Variant TqzDataFilterCriteriaItem::RecordValue(Integer recordIndex) {
    TqzCustomDataField* field = GetField();
    TqzCustomDataController* c = Controller();
    // Null when the condition has no field or no controller; otherwise the field is mapped to its
    // item index before the value is read.
    if (!field || !c) return Null();
    return c->GetFilterValue(recordIndex, c->GetItemIndexOfField(field));
}

String TqzDataFilterCriteriaItem::ItemCaption() {
    TqzCustomDataField* field = GetField();
    TqzCustomDataController* c = Controller();
    // A field without an item gives an empty caption.
    if (!field || !c || !field->GetItem()) return String();
    return c->GetItemCaption(c->GetItemIndexOfField(field));
}

String TqzDataFilterCriteriaItem::ExpressionFieldName() {
    TqzCustomDataField* field = GetField();
    TqzCustomDataController* c = Controller();
    if (!field || !c || !field->GetItem()) return String();
    return c->GetItemFilterName(c->GetItemIndexOfField(field));
}

TObject* TqzDataFilterCriteriaItem::LinkedItem() {
    TqzCustomDataField* field = GetField();
    return field ? field->GetItem() : nullptr;
}

// ---- Value lists ---------------------------------------------------------------------------------

void TqzDataFilterValueList::Load(Integer itemIndex) {
    // Rebuilds the list from scratch. The All and Custom entries come first; then the records are
    // scanned unless the provider is in grid mode. Null values only set the blanks flag and are
    // not listed, while the other values are added in record order with their display text.
    // Finally OnGetValueList lets a handler adjust the result.
    auto* criteria = static_cast<TqzDataFilterCriteria*>(GetCriteria());
    TqzCustomDataController* c = criteria->GetController();
    ClearItems();
    SetCompareByText(c->GetItemSortByDisplayText(itemIndex, false));
    Add(fvkAll, Null(), Localized(qzSFilterBoxAllCaption));
    Add(fvkCustom, Null(), Localized(qzSFilterBoxCustomCaption));
    // In grid mode the records are not scanned, and the blanks entries are always offered.
    bool blanks = c->GetProvider()->IsGridMode();
    std::vector<std::pair<Variant, String>> values;
    if (!blanks)
        for (Integer record = 0; record < c->GetRecordCount(); ++record) {
            const Variant value = c->GetFilterValue(record, itemIndex);
            if (criteria->ValueIsNull(value))
                blanks = true;
            else
                values.emplace_back(value, c->GetFilterDisplayText(record, itemIndex));
        }
    // The fixed entries stand before the values: the blanks ones go in once the values are read.
    if (blanks) {
        Add(fvkBlanks, Null(), Localized(qzSFilterBoxBlanksCaption));
        Add(fvkNonBlanks, Null(), Localized(qzSFilterBoxNonBlanksCaption));
    }
    for (const auto& [value, text] : values) Add(fvkValue, value, text);
    criteria->OnGetValueList(criteria, itemIndex, this);
}

// ---- Criteria ------------------------------------------------------------------------------------

TqzDataFilterCriteria::~TqzDataFilterCriteria() {
    // FDestroying is set first, so any NotifyChanged fired while the criteria is being removed
    // returns early.
    FDestroying = true;
    if (FController && FController->GetFilters()) FController->GetFilters()->Remove(this);
    FActive = false;
}

// A source that is not a data criteria goes straight to the base Assign. Otherwise the base Assign
// and the Active change happen inside one update, and EndUpdate runs on both the normal and the
// exception path.
void TqzDataFilterCriteria::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzDataFilterCriteria*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetActive(other->FActive);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

Integer TqzDataFilterCriteria::ItemLinkIndex(TObject* itemLink) {
    auto* field = dynamic_cast<TqzCustomDataField*>(itemLink);
    // Returns -1 for links that are not fields and for fields without an item.
    return field && field->GetItem() ? FController->GetItemID(field->GetItem()) : -1;
}

// The reverse of ItemLinkIndex: it goes from an ID to an item and then to that item's field.
TObject* TqzDataFilterCriteria::ItemLinkAt(Integer index) { return FieldOf(FController->FindItemByID(index)); }

TqzFilterCriteriaItemClass TqzDataFilterCriteria::ConditionClass() {
    return FilterCriteriaItemClass<TqzDataFilterCriteriaItem>();
}

TqzFilterValueListClass TqzDataFilterCriteria::ValueListClass() {
    return FilterValueListClass<TqzDataFilterValueList>();
}

TqzDataFilterValueList* TqzDataFilterCriteria::CreateValueList() {
    return static_cast<TqzDataFilterValueList*>(ValueListClass()->Create(this));
}

TObject* TqzDataFilterCriteria::FieldOf(TObject* itemLink) const {
    // Normalises item links: null and fields pass through unchanged, and any other object is
    // mapped to its field, giving null when no field has it as its item.
    if (!itemLink || dynamic_cast<TqzCustomDataField*>(itemLink)) return itemLink;
    return FController->GetFields()->FieldByItem(itemLink);
}

TqzFilterCriteriaItem* TqzDataFilterCriteria::AddCondition(TqzFilterCriteriaItemList* list, TObject* itemLink,
                                                           TqzFilterOperatorKind operatorKind, const Variant& value,
                                                           const String& displayValue) {
    return inherited::AddCondition(list, FieldOf(itemLink), operatorKind, value, displayValue);
}

TqzFilterCriteriaItem* TqzDataFilterCriteria::FindByItemLink(TObject* itemLink) {
    return inherited::FindByItemLink(FieldOf(itemLink));
}

bool TqzDataFilterCriteria::IsFiltering() const {
    // A criteria filters only when it is active, has at least one condition and the provider is
    // not in grid mode.
    return FActive && GetRoot()->Count() > 0 && !FController->GetProvider()->IsGridMode();
}

void TqzDataFilterCriteria::SetActive(bool value) {
    if (FActive == value) return;
    FActive = value;
    SignalChange();
}

void TqzDataFilterCriteria::NotifyChanged() {
    // Changes are ignored while this criteria or its controller is being destroyed, for criteria
    // held in the extra-filter list, and while the owner is being destroyed or loaded. Otherwise
    // pending edits are posted when the source is inactive, the controller refilters, and then the
    // base notification runs.
    if (FDestroying || !FController || FController->IsDestroying()) return;
    if (FController->GetFilters() && FController->GetFilters()->Contains(this)) return;
    if (FController->IsOwnerDestroying() || FController->IsOwnerLoading()) return;
    if (!FController->GetProvider()->IsSourceActive()) FController->PostEditing();
    FController->FilterChanged();
    inherited::NotifyChanged();
}

void TqzDataFilterCriteria::CopyEvents(TPersistent* source) {
    inherited::CopyEvents(source);
    if (auto* other = dynamic_cast<TqzDataFilterCriteria*>(source)) OnGetValueList = other->OnGetValueList;
}

void TqzDataFilterCriteria::DefineProperties(TFiler* filer) {
    inherited::DefineProperties(filer);
    TqzFilterCriteriaItemList* root = GetRoot();
    filer->DefineBinaryProperty(
        "Criteria", [this](TStream* stream) { ReadData(stream); }, [this](TStream* stream) { WriteData(stream); },
        root->Count() > 0 || root->GetBoolOperatorKind() != fboAnd);
}

KOV_PUBLISHED(TqzDataFilterCriteria) {
    Property("Active", &TqzDataFilterCriteria::GetActive, &TqzDataFilterCriteria::SetActive).Default(false);
    Property("OnGetValueList", &TqzDataFilterCriteria::OnGetValueList);
}

// ---- Extra filters -------------------------------------------------------------------------------

TqzDataFilterList::~TqzDataFilterList() { RemoveAll(); }

// Only takes the filter out of the list; it does not delete it.
void TqzDataFilterList::Remove(TqzDataFilterCriteria* filter) { std::erase(FItems, filter); }

bool TqzDataFilterList::Contains(const TqzDataFilterCriteria* filter) const {
    return std::find(FItems.begin(), FItems.end(), filter) != FItems.end();
}

void TqzDataFilterList::FieldRemoved(TqzCustomDataField* field) {
    // Iterates over a copy so that the list can change during the calls.
    const std::vector<TqzDataFilterCriteria*> filters = FItems;
    for (TqzDataFilterCriteria* filter : filters) filter->FieldRemoved(field);
}

void TqzDataFilterList::RemoveAll() {
    while (!FItems.empty()) {
        // The filter is taken out of the list before it is deleted, so its destructor's Remove
        // finds nothing.
        TqzDataFilterCriteria* filter = FItems.back();
        FItems.pop_back();
        delete filter;
    }
}

// ---- Controller ----------------------------------------------------------------------------------

void TqzCustomDataController::FilterChanged() {
    InPost = true;
    try {
        Cancel();
        Refresh();
    } catch (...) {
        InPost = false;
        throw;
    }
    InPost = false;
    RevalidateSavedFocus();
    UpdateSelectionMemory();
}

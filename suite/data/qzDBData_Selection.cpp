// Data-set binding: the selection kept as bookmarks in grid mode, the filter criteria that the
// data set can apply itself.
#include <algorithm>

#include "platform/runtime/TypInfo.h"

#include "suite/data/qzDBData.h"
#include "suite/data/qzDBData_Scopes.h"
#include "suite/data/qzDBFilter.h"

// ---- TqzDBDataSelection --------------------------------------------------------------------------

TqzDBDataSelection::TqzDBDataSelection(TqzCustomDataController* controller)
    : TqzDataSelection(controller), FBookmarks(std::make_unique<TStringList>()) {}

// The bookmark list is owned by FBookmarks (a unique_ptr), so the defaulted destructor releases
// it.
TqzDBDataSelection::~TqzDBDataSelection() = default;

// The dynamic_cast gives null when the controller's provider is not a TqzDBDataProvider; DataSet()
// then returns null and InGridMode() returns false.
TqzDBDataProvider* TqzDBDataSelection::Provider() const {
    return dynamic_cast<TqzDBDataProvider*>(FController->GetProvider());
}

TDataSet* TqzDBDataSelection::DataSet() const {
    TqzDBDataProvider* provider = Provider();
    return provider ? provider->GetDataSet() : nullptr;
}

bool TqzDBDataSelection::InGridMode() const {
    TqzDBDataProvider* provider = Provider();
    return provider && provider->IsGridMode();
}

// Forgetting AnchorMark makes the next SelectRangeTo use the clicked bookmark itself as the
// anchor.
void TqzDBDataSelection::ClearAnchor() {
    inherited::ClearAnchor();
    AnchorMark.clear();
}

// In grid mode the bookmark of the record is inserted at the same index as the inherited entry,
// keeping FBookmarks parallel to the entries. This is skipped while FSelectingAll is set, because
// SyncCount then resizes the entries to match a list that already holds the bookmarks.
void TqzDBDataSelection::InsertEntry(Integer index, Integer row, Integer level, Integer record) {
    inherited::InsertEntry(index, row, level, record);
    if (!InGridMode() || FSelectingAll) return;
    FBookmarks->Insert(index, BookmarkOfBufferRow(record));
}

void TqzDBDataSelection::ClearEntries() {
    inherited::ClearEntries();
    FBookmarks->Clear();
}

// The index check guards FBookmarks separately from the inherited entries. Removing the bookmark
// equal to AnchorMark also clears the anchor, so a range is never extended from a row that is no
// longer selected.
void TqzDBDataSelection::RemoveEntry(Integer index) {
    inherited::RemoveEntry(index);
    if (!InGridMode() || FSelectingAll || index < 0 || index >= FBookmarks->GetCount()) return;
    if (FBookmarks->GetStrings(index) == AnchorMark) ClearAnchor();
    FBookmarks->Delete(index);
}

// In grid mode the row is mapped to its record index, then to that record's bookmark, and the
// bookmark is searched in FBookmarks. Outside grid mode the inherited row-based lookup is used.
bool TqzDBDataSelection::FindRow(Integer row, Integer& index) const {
    if (!InGridMode()) return inherited::FindRow(row, index);
    return FindBookmark(BookmarkOfBufferRow(FController->GetInfo()->GetRowRecordIndex(row)), index);
}

// This is a binary search that assumes FBookmarks is sorted by the provider's CompareBookmarks. On
// a miss, index is the insertion point: for [A,C,E] and D, middle 1 (C<D) sets low to 2, middle 2
// (E>D) sets high to 1, and index becomes 2, so inserting there keeps the order.
bool TqzDBDataSelection::FindBookmark(const String& bookmark, Integer& index) const {
    TqzDBDataProvider* provider = Provider();
    Integer low = 0;
    Integer high = FBookmarks->GetCount() - 1;
    while (low <= high) {
        const Integer middle = low + (high - low) / 2;
        const Integer compare = provider->CompareBookmarks(FBookmarks->GetStrings(middle), bookmark);
        if (compare == 0) {
            index = middle;
            return true;
        }
        if (compare < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    index = low;
    return false;
}

// The buffer row is made the link's active record just long enough to read the data set's
// bookmark, and the previous active record is restored on both the normal and the throwing path.
// Outside grid mode, and for a row outside 0..record count-1, it returns an empty string.
String TqzDBDataSelection::BookmarkOfBufferRow(Integer row) const {
    if (!InGridMode() || row < 0) return String();
    TqzDBDataLink* link = Provider()->GetDataLink();
    if (row >= link->GetRecordCount()) return String();
    const Integer saved = link->GetActiveRecord();
    link->SetActiveRecord(row);
    String bookmark;
    try {
        bookmark = DataSet()->GetBookmark();
    } catch (...) {
        link->SetActiveRecord(saved);
        throw;
    }
    link->SetActiveRecord(saved);
    return bookmark;
}

// The list is walked from the end, so removing entry i never shifts an index still to be visited.
// Empty bookmarks count as invalid. Returns whether anything was removed.
bool TqzDBDataSelection::DropInvalidBookmarks() {
    if (!DataSet() || !InGridMode()) return false;
    bool dropped = false;
    for (Integer i = FBookmarks->GetCount() - 1; i >= 0; --i) {
        const String bookmark = FBookmarks->GetStrings(i);
        if (!bookmark.empty() && Provider()->IsBookmarkValid(bookmark)) continue;
        RemoveEntry(i);
        dropped = true;
    }
    return dropped;
}

// Sets FSelectingAll around ResizeEntries so that any InsertEntry or RemoveEntry calls it makes
// leave FBookmarks untouched, with the list count as the target size. The previous flag value is
// restored on both paths.
void TqzDBDataSelection::SyncCount() {
    const bool saved = FSelectingAll;
    FSelectingAll = true;
    try {
        ResizeEntries(FBookmarks->GetCount());
    } catch (...) {
        FSelectingAll = saved;
        throw;
    }
    FSelectingAll = saved;
}

namespace {

// The provider's notification lock with the data set's position saved, closed on every exit.
class TWalkBracket {
public:
    // The provider's notifications are locked before its position is remembered; the destructor
    // undoes both in the reverse order.
    explicit TWalkBracket(TqzDBDataProvider* provider) : FProvider(provider) {
        FProvider->LockNotifications();
        FProvider->RememberPosition();
    }
    // Compares the uncaught-exception count with the one taken at construction. On a normal exit
    // the position is restored and notifications are unlocked; if restoring throws, notifications
    // are still unlocked before rethrowing. While another exception is unwinding, the position is
    // left as is and unlock errors are swallowed, so a second exception cannot escape during
    // unwinding.
    ~TWalkBracket() noexcept(false) {
        const bool unwinding = std::uncaught_exceptions() > FExceptions;
        try {
            if (!unwinding) FProvider->RestorePosition();
        } catch (...) {
            FProvider->UnlockNotifications();
            throw;
        }
        if (unwinding) {
            try {
                FProvider->UnlockNotifications();
            } catch (...) {
            }
        } else {
            FProvider->UnlockNotifications();
        }
    }
    TWalkBracket(const TWalkBracket&) = delete;
    TWalkBracket& operator=(const TWalkBracket&) = delete;

private:
    TqzDBDataProvider* FProvider;
    int FExceptions = std::uncaught_exceptions();
};

} // namespace

// Walks the data set from First to Eof and appends the bookmark of each row that CanSelectRow(-1)
// allows. ClearEntries runs only after First has succeeded. On failure the list is emptied and the
// count synced, so no stale entries remain. Changed() is called only after the bracket's scope
// ends, once the position is restored and notifications are unlocked.
void TqzDBDataSelection::SelectAllInDataSet() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !InGridMode()) return;
    {
        TWalkBracket bracket(Provider());
        try {
            dataSet->First();
            ClearEntries();
            while (!dataSet->Eof()) {
                if (FController->CanSelectRow(-1)) FBookmarks->Add(dataSet->GetBookmark());
                dataSet->Next();
            }
        } catch (...) {
            FBookmarks->Clear();
            SyncCount();
            throw;
        }
        SyncCount();
    }
    Changed();
}

// Selects the bookmarks between the anchor (or the bookmark itself when there is no anchor) and
// the given bookmark, in data set order. When other rows are not kept, it first tries to change an
// existing range by a single row instead of walking the data set again.
void TqzDBDataSelection::SelectRangeTo(const String& bookmark, bool keepOthers) {
    TDataSet* dataSet = DataSet();
    // Nothing is done while a record is being inserted at the end of the data set.
    if (!dataSet || !InGridMode() || (dataSet->GetState() == dsInsert && dataSet->Eof())) return;
    TqzDBDataProvider* provider = Provider();
    {
        TWalkBracket bracket(provider);
        const String anchor = AnchorMark.empty() ? bookmark : AnchorMark;
        // forward means the anchor sorts at or before the target, so start..end always runs in
        // data set order.
        const bool forward = provider->CompareBookmarks(anchor, bookmark) <= 0;
        const String start = forward ? anchor : bookmark;
        const String end = forward ? bookmark : anchor;
        TStringList* list = FBookmarks.get();
        bool adjusted = false;
        try {
            if (!keepOthers && list->GetCount() > 0) {
                const Integer count = list->GetCount();
                // Anchor and target are the same record, so the selection becomes that one row, or
                // empty if CanSelectRow refuses it.
                if (provider->CompareBookmarks(start, end) == 0) {
                    list->Clear();
                    if (FController->CanSelectRow(-1)) list->Add(start);
                    adjusted = true;
                } else if (forward) {
                    // The range shrank by one at its end. For example, with [a,b,c,d], anchor a
                    // and target c, count is 4 and list[2] is c, so d is deleted, giving [a,b,c].
                    if (count >= 2 && list->GetStrings(count - 2) == bookmark && list->GetStrings(0) == start) {
                        list->Delete(count - 1);
                        adjusted = true;
                    } else if (list->GetStrings(0) == start) {
                        // The range grew by one. The new bookmark is appended only if the record
                        // just before it is the current last entry, that is, the rows stay
                        // contiguous.
                        dataSet->GotoBookmark(bookmark);
                        dataSet->Prior();
                        if (dataSet->GetBookmark() == list->GetStrings(count - 1)) {
                            list->Add(bookmark);
                            adjusted = true;
                        }
                    }
                } else {
                    // This mirrors the forward case at the front of the list: the range shrinks by
                    // dropping the first entry, or grows by inserting the bookmark at 0 when the
                    // record after it is the current first entry.
                    if (count >= 2 && list->GetStrings(1) == bookmark && list->GetStrings(count - 1) == end) {
                        list->Delete(0);
                        adjusted = true;
                    } else if (list->GetStrings(count - 1) == end) {
                        dataSet->GotoBookmark(bookmark);
                        dataSet->Next();
                        if (dataSet->GetBookmark() == list->GetStrings(0)) {
                            list->Insert(0, bookmark);
                            adjusted = true;
                        }
                    }
                }
            }
            // Full rebuild. The walk goes from start with Next, and each allowed bookmark is
            // inserted at its sorted position unless it is already present (possible when
            // keepOthers is set). It stops after reaching a bookmark at or past end, so end is
            // included, or at Eof.
            if (!adjusted) {
                if (!keepOthers) list->Clear();
                dataSet->GotoBookmark(start);
                while (!dataSet->Eof()) {
                    const String current = dataSet->GetBookmark();
                    if (FController->CanSelectRow(-1)) {
                        Integer index = 0;
                        if (!FindBookmark(current, index)) list->Insert(index, current);
                    }
                    if (provider->CompareBookmarks(current, end) >= 0) break;
                    dataSet->Next();
                }
            }
        } catch (...) {
            list->Clear();
            SyncCount();
            throw;
        }
        // Resizes the entries to the list on the normal path; the catch does the same after
        // emptying the list.
        SyncCount();
    }
    Changed();
}

// ---- TqzDBDataFilterCriteria ---------------------------------------------------------------------

TqzDBDataFilterCriteria::TqzDBDataFilterCriteria(TqzCustomDataController* controller)
    : TqzDataFilterCriteria(controller) {}

// Setting FDestroyingDB makes any NotifyChanged raised during base-class teardown skip the data
// set work.
TqzDBDataFilterCriteria::~TqzDBDataFilterCriteria() { FDestroyingDB = true; }

TqzDBDataController* TqzDBDataFilterCriteria::DBController() const {
    return dynamic_cast<TqzDBDataController*>(GetController());
}

// BeginUpdate batches the change signals from the base assign and both setters, and EndUpdate is
// reached on both paths. A source of another type gets only the inherited assign.
void TqzDBDataFilterCriteria::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzDBDataFilterCriteria*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetAutoDataSetFilter(other->FAutoDataSetFilter);
        SetIgnoreOrigin(other->FIgnoreOrigin);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The two DB-specific event handlers are copied only from a source of this same class.
void TqzDBDataFilterCriteria::CopyEvents(TPersistent* source) {
    inherited::CopyEvents(source);
    if (auto* other = dynamic_cast<TqzDBDataFilterCriteria*>(source)) {
        OnBeforeChange = other->OnBeforeChange;
        OnFormatFilterTextValue = other->OnFormatFilterTextValue;
    }
}

// Resets AutoDataSetFilter to false and IgnoreOrigin to true, the same values the published
// properties declare as defaults, inside one update.
void TqzDBDataFilterCriteria::RestoreDefaults() {
    BeginUpdate();
    try {
        inherited::RestoreDefaults();
        SetAutoDataSetFilter(false);
        SetIgnoreOrigin(true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The handler runs after the base formatting and can replace the text it produced.
void TqzDBDataFilterCriteria::FormatValueText(TqzFilterCriteriaItem* condition, const Variant& value, String& text) {
    inherited::FormatValueText(condition, value, text);
    if (OnFormatFilterTextValue.Assigned()) OnFormatFilterTextValue(this, value, text);
}

TqzFilterCriteriaItemClass TqzDBDataFilterCriteria::ConditionClass() {
    return FilterCriteriaItemClass<TqzDBDataFilterCriteriaItem>();
}

// A change is signalled only when the value actually changes.
void TqzDBDataFilterCriteria::SetAutoDataSetFilter(bool value) {
    if (FAutoDataSetFilter == value) return;
    FAutoDataSetFilter = value;
    SignalChange();
}

void TqzDBDataFilterCriteria::SetIgnoreOrigin(bool value) {
    if (FIgnoreOrigin == value) return;
    FIgnoreOrigin = value;
    SignalChange();
}

// The data set's own filter is used only when AutoDataSetFilter is on, a DB controller exists, and
// its provider is not in smart-refresh mode.
bool TqzDBDataFilterCriteria::IsDataSetFiltering() const {
    TqzDBDataController* controller = DBController();
    return FAutoDataSetFilter && controller && !controller->GetDBProvider()->IsSmartRefresh();
}

// The controller's own filtering is reported inactive whenever an OnBeforeChange handler is
// assigned or the data set is doing the filtering.
bool TqzDBDataFilterCriteria::IsFiltering() const {
    return inherited::IsFiltering() && !OnBeforeChange.Assigned() && !IsDataSetFiltering();
}

// Maps the criteria onto the data set's Filter, FilterOptions and Filtered. Filtered is true only
// when the criteria are active and the text is non-empty, and only the case-insensitive option is
// carried over. If all three already match, the data set is left alone; otherwise controls stay
// disabled across the three setters and are re-enabled when `disabled` goes out of scope.
void TqzDBDataFilterCriteria::ApplyToDataSet() {
    TDataSet* dataSet = DBController()->GetDataSet();
    if (!IsDataSetFiltering() || !dataSet) return;
    const String text = GetFilterText();
    TFilterOptions options;
    if (GetOptions().Contains(fcoCaseInsensitive)) options.Include(foCaseInsensitive);
    const bool filtered = GetActive() && !text.empty();
    if (dataSet->GetFilter() == text && dataSet->GetFilterOptions() == options && dataSet->GetFiltered() == filtered)
        return;
    qzdbdata::TControlsDisabled disabled(dataSet);
    dataSet->SetFilter(text);
    dataSet->SetFilterOptions(options);
    dataSet->SetFiltered(filtered);
}

// Nothing happens when there is no DB controller or the controller's Filters contain these
// criteria. Data set work is skipped while the criteria or the controller's owner are being
// destroyed.
void TqzDBDataFilterCriteria::NotifyChanged() {
    TqzDBDataController* controller = DBController();
    if (!controller || (controller->GetFilters() && controller->GetFilters()->Contains(this))) return;
    const bool destroying = FDestroyingDB || controller->IsDestroying() || controller->IsOwnerDestroying();
    if (!destroying) {
        TDataSet* dataSet = controller->GetDataSet();
        // A record being edited first gets PrepareDetailChange; if that throws, the criteria are
        // deactivated before rethrowing.
        if (dataSet && IsEditMode(dataSet->GetState())) {
            try {
                controller->PrepareDetailChange();
            } catch (...) {
                SetActive(false);
                throw;
            }
        }
        // OnBeforeChange is not raised while the owner is loading.
        if (OnBeforeChange.Assigned() && !controller->IsOwnerLoading()) OnBeforeChange(this, dataSet, GetFilterText());
        ApplyToDataSet();
    }
    inherited::NotifyChanged();
    if (destroying || controller->IsDestroying()) return;
    TqzDBDataProvider* provider = controller->GetDBProvider();
    // In sync mode, after filtering, the first row gets focus when no record is focused, the
    // new-item row is not focused, and rows exist.
    if (provider->IsSyncMode() && controller->GetFocusedRecordIndex() < 0 && !controller->IsNewItemRowFocused() &&
        controller->GetInfo()->GetRowCount() > 0)
        controller->SetFocusedRowIndex(0);
}

// ---- TqzDBDataFilterCriteriaItem -----------------------------------------------------------------

TqzFilterOperatorClass TqzDBDataFilterCriteriaItem::OperatorClass() {
    // Starts from the inherited operator class and lets the adapter returned for the controller's
    // data set adjust it. The data set is null when the criteria or controller are not the DB
    // kinds.
    TqzFilterOperatorClass operatorClass = inherited::OperatorClass();
    auto* criteria = dynamic_cast<TqzDBDataFilterCriteria*>(Criteria());
    auto* controller = criteria ? dynamic_cast<TqzDBDataController*>(criteria->GetController()) : nullptr;
    TDataSet* dataSet = controller ? controller->GetDataSet() : nullptr;
    if (TqzDBFilterOperatorAdapter* adapter = GetFilterOperatorAdapter(dataSet))
        adapter->AdjustOperatorClass(this, dataSet, operatorClass);
    return operatorClass;
}

// The declared defaults for AutoDataSetFilter and IgnoreOrigin match the values RestoreDefaults
// sets.
KOV_PUBLISHED(TqzDBDataFilterCriteria) {
    using F = TqzDBDataFilterCriteria;
    Property("DateTimeFormat", &F::GetDateTimeFormat, &F::SetDateTimeFormat);
    Property("TranslateBetween", &F::GetTranslateBetween, &F::SetTranslateBetween).Default(false);
    Property("TranslateIn", &F::GetTranslateIn, &F::SetTranslateIn).Default(false);
    Property("SupportedLike", &F::GetSupportedLike, &F::SetSupportedLike).Default(true);
    Property("AutoDataSetFilter", &F::GetAutoDataSetFilter, &F::SetAutoDataSetFilter).Default(false);
    Property("IgnoreOrigin", &F::GetIgnoreOrigin, &F::SetIgnoreOrigin).Default(true);
    Property("OnBeforeChange", &F::OnBeforeChange);
    Property("OnFormatFilterTextValue", &F::OnFormatFilterTextValue);
}

// ---- TqzDBDataControllerSearch -------------------------------------------------------------------

bool TqzDBDataControllerSearch::SearchDataSet(TqzDBDataProvider* provider, Integer itemIndex, const String& text,
                                              bool forward, bool searchOn) {
    // Locked: the focus follows the data set to the match without ending the search.
    Lock();
    // Unlock runs on both paths. On a match, the focused row becomes the only selected row.
    bool found = false;
    try {
        found = provider->SearchInDataSet(itemIndex, text, forward, searchOn);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    if (found) FController->SelectFocusedRowOnly();
    return found;
}

// Outside grid mode the inherited search is used. Empty text fails without touching the search
// state. Searching and SearchText are set only after the first match is found.
bool TqzDBDataControllerSearch::Locate(Integer itemIndex, const String& text) {
    auto* provider = dynamic_cast<TqzDBDataProvider*>(FController->GetProvider());
    if (!provider || !provider->IsGridMode()) return inherited::Locate(itemIndex, text);
    if (text.empty()) return false;
    SetSearchItem(itemIndex);
    if (!SearchDataSet(provider, itemIndex, text, true, false)) return false;
    FController->Searching = true;
    FController->SearchText = text;
    FController->Change(64);
    return true;
}

// Continues only an active grid-mode search that has text and a search item, passing searchOn as
// true.
bool TqzDBDataControllerSearch::LocateNext(bool forward) {
    auto* provider = dynamic_cast<TqzDBDataProvider*>(FController->GetProvider());
    if (!provider || !provider->IsGridMode()) return inherited::LocateNext(forward);
    if (!FController->Searching || FController->SearchText.empty() || SearchItemIndex() < 0) return false;
    return SearchDataSet(provider, SearchItemIndex(), FController->SearchText, forward, true);
}

// ---- TqzDBDataSummaryItem ------------------------------------------------------------------------

TqzDBDataSummaryItem::~TqzDBDataSummaryItem() { FreeDataField(); }

KOV_PUBLISHED(TqzDBDataSummaryItem) {
    Property("FieldName", &TqzDBDataSummaryItem::GetFieldName, &TqzDBDataSummaryItem::SetFieldName);
}

// FDataField is nulled before the delete, so the member never points at a field being destroyed.
void TqzDBDataSummaryItem::FreeDataField() {
    TqzDBDataField* field = FDataField;
    FDataField = nullptr;
    delete field;
}

// The owning collection, if any, batches the inherited assign and the field-name change into one
// update, ended on both paths.
void TqzDBDataSummaryItem::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzDBDataSummaryItem*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    TCollection* collection = GetCollection();
    if (collection) collection->BeginUpdate();
    try {
        inherited::Assign(source);
        SetFieldName(other->FFieldName);
    } catch (...) {
        if (collection) collection->EndUpdate();
        throw;
    }
    if (collection) collection->EndUpdate();
}

// The internal field is created on first use and reused for later names. An empty name, or a
// controller that is not a DB controller, frees it. Changed(true) runs in both cases.
void TqzDBDataSummaryItem::SetFieldName(const String& value) {
    if (FFieldName == value) return;
    FFieldName = value;
    auto* controller = dynamic_cast<TqzDBDataController*>(Controller());
    if (!value.empty() && controller) {
        if (!FDataField) FDataField = static_cast<TqzDBDataField*>(controller->CreateInternalField());
        controller->SetFieldNames(FDataField, value, false);
        controller->LinkField(FDataField);
        // A field with a storage column of its own needs the records read again.
        if (!FDataField->GetLinkedField()) controller->LayoutChanged(2);
    } else {
        FreeDataField();
    }
    Changed(true);
}

// Uses the referenced field when there is one. A field bound to a data set field answers from its
// own currency setting; otherwise the inherited check on varType decides.
bool TqzDBDataSummaryItem::IsCurrencyValueType(TVarType varType) {
    auto* field = dynamic_cast<TqzDBDataField*>(ItemField());
    if (TqzDBDataField* reference = field ? field->ReferencedField() : nullptr) field = reference;
    if (field && field->GetField()) return field->GetCurrencyValues();
    return inherited::IsCurrencyValueType(varType);
}

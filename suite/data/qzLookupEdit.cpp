/*
 * Implements a lookup combo editor whose drop-down list is backed by a data controller. The
 * lookup-data object moves, filters and searches the list and stores the chosen row's record index
 * as its key. The properties object finds rows by text, clamps the list column and turns list data
 * changes into Changed calls. Those calls are skipped while LookupDataLock, the list notify lock
 * or ChangeGuard is held, and the lookup data and editor raise these locks around their own moves.
 * The editor opens the list, selects the key from its edit value, and saves that key so a
 * cancelled popup can restore it.
 */
#include "suite/data/qzLookupEdit.h"

#include <algorithm>

#include "platform/runtime/Strings.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/WinCore.h"
#include "suite/data/qzDataUtils.h"

namespace {

// Runs once at load to register both persistent classes; the stored bool exists only so the lambda
// is called.
const bool kLookupEditClassesRegistered = [] {
    RegisterInterfacedPersistentClass<TqzCustomLookupEditLookupData>();
    RegisterInterfacedPersistentClass<TqzCustomLookupEditProperties>();
    return true;
}();

// Turns a key into a record index: Null, Empty or a value that cannot convert to an integer all
// give -1 instead of throwing, while Variant(7) gives 7.
Integer KeyAsRecord(const Variant& key) {
    if (VarIsNull(key) || VarIsEmpty(key)) return -1;
    try {
        return key.AsInteger();
    } catch (const EVariantError&) {
        return -1;
    }
}

} // namespace

// ---- Lock ------------------------------------------------------------------------------------

TqzLookupDataLock::TqzLookupDataLock(TqzCustomLookupEditProperties* properties) : FProperties(properties) {
    // While this guard lives, LookupDataLock is non-zero, so ListDataChanged ignores the data
    // changes the lookup makes itself; a null properties pointer makes the guard do nothing.
    if (FProperties) ++FProperties->LookupDataLock;
}

TqzLookupDataLock::~TqzLookupDataLock() {
    if (FProperties) --FProperties->LookupDataLock;
}

namespace {

// The properties' list notification lock for a scope.
class TListNotifyLock {
public:
    // Unlike TqzLookupDataLock, this guard needs non-null properties. Its destructor is
    // noexcept(false), so an exception from EndListNotifyLock leaves the scope instead of
    // terminating.
    explicit TListNotifyLock(TqzCustomLookupEditProperties* properties) : FProperties(properties) {
        FProperties->BeginListNotifyLock();
    }
    ~TListNotifyLock() noexcept(false) { FProperties->EndListNotifyLock(); }
    // Copying is deleted so each Begin is matched by exactly one End.
    TListNotifyLock(const TListNotifyLock&) = delete;
    TListNotifyLock& operator=(const TListNotifyLock&) = delete;

private:
    TqzCustomLookupEditProperties* FProperties;
};

} // namespace

// ---- Lookup data -----------------------------------------------------------------------------

TqzCustomLookupEditLookupData::TqzCustomLookupEditLookupData(TPersistent* owner)
    : TqzCustomTextEditLookupData(owner), SelectedKey(Null()) {}

TqzCustomLookupEdit* TqzCustomLookupEditLookupData::GetOwnerEdit() const {
    return dynamic_cast<TqzCustomLookupEdit*>(FEdit);
}

// Properties come from the edit's active properties, so they change when those do; the result is
// null without an edit or when the active properties are not lookup properties.
TqzCustomLookupEditProperties* TqzCustomLookupEditLookupData::GetProperties() const {
    return FEdit ? dynamic_cast<TqzCustomLookupEditProperties*>(FEdit->GetActiveProperties()) : nullptr;
}

TqzCustomDataController* TqzCustomLookupEditLookupData::GetDataController() const {
    TqzCustomLookupEditProperties* properties = GetProperties();
    return properties ? properties->GetListDataController() : nullptr;
}

Integer TqzCustomLookupEditLookupData::GetListIndex() const {
    TqzCustomLookupEditProperties* properties = GetProperties();
    return properties ? properties->GetListIndex() : -1;
}

Integer TqzCustomLookupEditLookupData::GetFocusedRecord() const {
    TqzCustomDataController* controller = GetDataController();
    return controller ? controller->GetFocusedRecordIndex() : -1;
}

// Manual counterparts of TqzLookupDataLock; every LockProperties call must be balanced by an
// UnlockProperties call.
void TqzCustomLookupEditLookupData::LockProperties() {
    if (TqzCustomLookupEditProperties* properties = GetProperties()) ++properties->LookupDataLock;
}

void TqzCustomLookupEditLookupData::UnlockProperties() {
    if (TqzCustomLookupEditProperties* properties = GetProperties()) --properties->LookupDataLock;
}

void TqzCustomLookupEditLookupData::ShowFocusedRowSelected(bool value) {
    if (TqzCustomDataController* controller = GetDataController()) controller->SetFocusedRowSelected(value);
}

// Clamps the height to a positive limit, then lets the properties fit it to whole rows when they
// allow resizing, and always returns true. For example, cy 300 with limit 200 becomes 200 before
// fitting, while a limit of 0 means no limit.
bool TqzCustomLookupEditLookupData::CanResizeList(TSize& size, const TSize& limit) {
    if (limit.cy > 0 && limit.cy < size.cy) size.cy = limit.cy;
    TqzCustomLookupEditProperties* properties = GetProperties();
    if (properties && properties->CanResizeListHeight()) size.cy = properties->FitListHeight(size.cy);
    return true;
}

// Close path: clears the filter, marks the list hidden, and installs empty handlers so the list no
// longer calls back into this object.
void TqzCustomLookupEditLookupData::ResetListSelection() {
    TqzCustomLookupEditProperties* properties = GetProperties();
    if (!properties) return;
    TqzLookupDataLock lock(properties);
    ResetIncrementalFilter();
    // Captured before ListVisible is cleared, so the notify lock taken by NotifyDropDown is
    // returned exactly once.
    const bool wasVisible = ListVisible;
    ListVisible = false;
    properties->SetListHandlers(TNotifyEvent(), TNotifyEvent(), TqzLookupGridCloseUpHandler());
    properties->ListHiding();
    properties->ListClosed();
    // Only the lock the drop-down took is given back.
    if (wasVisible) properties->EndListNotifyLock();
}

void TqzCustomLookupEditLookupData::ReleaseList() {
    if (TqzCustomLookupEditProperties* properties = GetProperties()) properties->DetachList();
}

// Open path. The notify lock is taken only when the list was not already visible, so repeated
// calls do not stack locks.
void TqzCustomLookupEditLookupData::NotifyDropDown() {
    TqzCustomLookupEditProperties* properties = GetProperties();
    if (!properties) return;
    TqzLookupDataLock lock(properties);
    if (!ListVisible) properties->BeginListNotifyLock();
    properties->BeforeListShow();
    properties->SetListHandlers(MakeEvent(this, &TqzCustomLookupEditLookupData::HandleListSelect),
                                MakeEvent(this, &TqzCustomLookupEditLookupData::HandleListEvent),
                                TqzLookupGridCloseUpHandler(this, &TqzCustomLookupEditLookupData::HandleListCloseUp));
    if (TqzCustomLookupEdit* edit = GetOwnerEdit()) {
        TqzContainerStyle* style = edit->GetActiveStyle();
        properties->ApplyListAppearance(edit->GetPopupLookAndFeel(), style->GetColor(), style->GetFont());
    }
    properties->ListShowing();
    // Set before the sync calls, because filtering in SyncWithText and resizing in
    // UpdateDropDownHeight happen only while the list is visible.
    ListVisible = true;
    SyncListWithKey();
    SyncWithText();
}

bool TqzCustomLookupEditLookupData::ContainsText(const String& text) {
    TqzCustomLookupEditProperties* properties = GetProperties();
    return properties && properties->IsLookupText(text);
}

TWinControl* TqzCustomLookupEditLookupData::GetActiveControl() {
    TqzCustomLookupEditProperties* properties = GetProperties();
    return properties ? properties->GetListControl() : nullptr;
}

String TqzCustomLookupEditLookupData::GetKeyText(const Variant& key) {
    TqzCustomLookupEditProperties* properties = GetProperties();
    return properties ? properties->GetDisplayText(key) : String();
}

// Uses the row count capped by DropDownRows, and never fewer than one row. With DropDownRows 8 and
// 3 rows the height is for 3 rows; with 0 rows it is for 1.
TSize TqzCustomLookupEditLookupData::GetListPreferredSize() {
    TqzCustomLookupEditProperties* properties = GetProperties();
    if (!properties) return TSize{0, 0};
    Integer rows = properties->GetDropDownRows();
    if (TqzCustomDataController* controller = GetDataController())
        rows = std::min(rows, controller->GetRowCount());
    return TSize{properties->GetListWidth(), properties->GetListHeightForRows(std::max(rows, 1))};
}

// Keyboard navigation through the list. The key follows the new focused record at once and
// OnSelectItem fires.
void TqzCustomLookupEditLookupData::MoveCurrent(Integer direction, bool cycle) {
    TqzCustomDataController* controller = GetDataController();
    if (!controller || controller->GetRowCount() == 0) return;
    // The move is taken at once; a cancelled list gives back what the editor held before.
    if (TqzCustomLookupEdit* edit = GetOwnerEdit(); edit && edit->HasOpenPopup()) edit->SaveStateForCancel();
    TqzCustomLookupEditProperties* properties = GetProperties();
    TqzLookupDataLock lock(properties);
    ResetIncrementalFilter();
    UpdateDropDownHeight();
    // Both locks keep ListDataChanged from reporting these focus moves as property changes.
    TListNotifyLock notifyLock(properties);
    // For directions ordered at or after qzlmNext, the list is first refocused on the current key,
    // so the relative move starts from it.
    if (direction >= qzlmNext) SyncListWithKey();
    const Integer page = properties->GetDropDownRows();
    switch (direction) {
    case qzlmFirst: controller->GotoFirst(); break;
    case qzlmLast: controller->GotoLast(); break;
    // With cycle set, moving past the end wraps to the first row.
    case qzlmNext:
        if (cycle && controller->IsEOF())
            controller->GotoFirst();
        else
            controller->GotoNext();
        break;
    case qzlmPrior:
        if (cycle && controller->IsBOF())
            controller->GotoLast();
        else
            controller->GotoPrev();
        break;
    // A page is DropDownRows rows; with 8, PageUp is MoveBy(-8). With cycle set, PageUp at the
    // beginning jumps to the last row.
    case qzlmPageUp:
        if (cycle && controller->IsBOF())
            controller->GotoLast();
        else
            controller->MoveBy(-page);
        break;
    case qzlmPageDown:
        if (cycle && controller->IsEOF())
            controller->GotoFirst();
        else
            controller->MoveBy(page);
        break;
    default: break;
    }
    // With no focused record this stores -1 as the key, and the row highlight is left unchanged.
    SetCurrentKeyFromRecord(controller->GetFocusedRecordIndex());
    if (controller->GetFocusedRecordIndex() != -1) ShowFocusedRowSelected(true);
    FireSelectItem();
}

TWinControl* TqzCustomLookupEditLookupData::InitializeList(TWinControl* parent) {
    TWinControl* list = GetActiveControl();
    if (list) list->SetParent(parent);
    return list;
}

// True when there is no list column, no controller, or no records.
bool TqzCustomLookupEditLookupData::IsEmpty() {
    TqzCustomDataController* controller = GetDataController();
    return !(GetListIndex() != -1 && controller && controller->GetRecordCount() > 0);
}

bool TqzCustomLookupEditLookupData::IsMouseOverList(const TPoint& screenPoint) {
    TWinControl* list = GetActiveControl();
    if (!list) return false;
    return GetProperties()->IsPointOnListRow(list->ScreenToClient(screenPoint));
}

// Autocomplete. On a match, text gets the found value's first characters, as many as were typed,
// and tail gets the rest, counted in UTF-8 characters with 1-based copies. Typing "ab" that
// matches "Abcde" gives text "Ab" and tail "cde".
bool TqzCustomLookupEditLookupData::Locate(String& text, String& tail, bool) {
    TqzCustomLookupEditProperties* properties = GetProperties();
    TqzCustomDataController* controller = GetDataController();
    const Integer listIndex = GetListIndex();
    if (!properties || !controller || listIndex == -1) return false;
    TqzLookupDataLock lock(properties);
    Integer record;
    // Incremental filtering applies only while the list is shown and the properties enable it.
    if (ListVisible && properties->UsesIncrementalFiltering()) {
        if (!text.empty()) {
            // Kept so that, when the new text matches nothing, the previous filter can be put
            // back.
            const String remembered = controller->GetIncrementalFilterText();
            record = controller->SetIncrementalFilter(listIndex, text);
            // Unless the list takes any text, it keeps its last non-empty content.
            if (record == -1 && properties->GetDropDownListStyle() != lsEditList) {
                if (remembered.empty())
                    controller->ResetIncrementalFilter();
                else
                    controller->SetIncrementalFilter(listIndex, remembered);
            }
        } else {
            // Empty text clears the filter, then searches with partial matching.
            controller->ResetIncrementalFilter();
            record = properties->FindByText(listIndex, text, true);
        }
        UpdateDropDownHeight();
    } else {
        record = properties->FindByText(listIndex, text, true);
    }
    if (record == -1) {
        ShowFocusedRowSelected(false);
        return false;
    }
    controller->ChangeFocusedRecordIndex(record);
    SetCurrentKeyFromRecord(record);
    const String found = controller->GetDisplayText(record, listIndex);
    const Integer typed = Utf8Length(text);
    text = Utf8Copy(found, 1, typed);
    // max keeps the copy count from going negative when the found text is shorter than the typed
    // text.
    tail = Utf8Copy(found, typed + 1, std::max<Integer>(0, Utf8Length(found) - typed));
    ShowFocusedRowSelected(true);
    return true;
}

// Converts the rectangle to width and height, and creates the handle before scrolling the focused
// row into view.
void TqzCustomLookupEditLookupData::SetListBounds(const TRect& bounds) {
    TWinControl* list = GetActiveControl();
    if (!list) return;
    list->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    list->HandleNeeded();
    GetProperties()->MakeListFocusVisible();
}

// Commits only when exactly one row is selected and that row is the focused one.
void TqzCustomLookupEditLookupData::CommitListSelection() {
    if (!IsFocusedRowSelected()) return;
    SetCurrentKeyFromRecord(GetFocusedRecord());
    FireSelectItem();
}

// Stores the key, then focuses its record and scrolls it into view.
void TqzCustomLookupEditLookupData::SelectKey(const Variant& key) {
    SelectedKey = key;
    SyncListWithKey();
}

// Does nothing unless the editor's popup is open.
void TqzCustomLookupEditLookupData::SyncWithEditText() {
    TqzCustomLookupEdit* edit = GetOwnerEdit();
    if (!edit || !edit->HasOpenPopup()) return;
    TqzLookupDataLock lock(GetProperties());
    SyncWithText();
}

void TqzCustomLookupEditLookupData::FireCurrentKeyChanged() { OnCurrentKeyChanged(this); }

void TqzCustomLookupEditLookupData::FireSelectItem() { OnSelectItem(this); }

// The key is the record index itself, so record 5 is stored as Variant(5); KeyAsRecord reverses
// this.
void TqzCustomLookupEditLookupData::SetCurrentKeyFromRecord(Integer recordIndex) {
    SelectedKey = Variant(recordIndex);
}

void TqzCustomLookupEditLookupData::FocusCurrentKeyRecord() {
    if (TqzCustomDataController* controller = GetDataController())
        controller->ChangeFocusedRecordIndex(KeyAsRecord(SelectedKey));
}

void TqzCustomLookupEditLookupData::HandleListSelect(TObject*) { CommitListSelection(); }

// The list's accept flag becomes the close-up reason passed to the editor.
void TqzCustomLookupEditLookupData::HandleListCloseUp(TObject*, bool accept) {
    if (TqzCustomLookupEdit* edit = GetOwnerEdit()) edit->CloseUp(accept ? qzcrAccept : qzcrCancel);
}

bool TqzCustomLookupEditLookupData::IsFocusedRowSelected() {
    TqzCustomDataController* controller = GetDataController();
    return controller && controller->GetSelectedCount() == 1 &&
           controller->GetSelectedRowIndex(0) == controller->GetFocusedRowIndex();
}

// Whole-text counterpart of Locate. It does not filter and leaves the text unchanged.
bool TqzCustomLookupEditLookupData::LocateExactText(const String& text) {
    TqzCustomLookupEditProperties* properties = GetProperties();
    TqzCustomDataController* controller = GetDataController();
    const Integer listIndex = GetListIndex();
    if (!properties || !controller || listIndex == -1) return false;
    const Integer record = properties->FindByText(listIndex, text, false);
    if (record == -1) {
        ShowFocusedRowSelected(false);
        return false;
    }
    controller->ChangeFocusedRecordIndex(record);
    SetCurrentKeyFromRecord(record);
    ShowFocusedRowSelected(true);
    return true;
}

void TqzCustomLookupEditLookupData::ResetIncrementalFilter() {
    if (TqzCustomDataController* controller = GetDataController()) controller->ResetIncrementalFilter();
}

void TqzCustomLookupEditLookupData::SyncListWithKey() {
    FocusCurrentKeyRecord();
    if (TqzCustomLookupEditProperties* properties = GetProperties()) properties->MakeListFocusVisible();
}

// Matches the list to the editor text. It is skipped while ChangeGuard is set, so it cannot run
// from inside ListDataChanged.
void TqzCustomLookupEditLookupData::SyncWithText() {
    TqzCustomLookupEditProperties* properties = GetProperties();
    if (!properties || properties->ChangeGuard) return;
    TqzCustomDataController* controller = GetDataController();
    const Integer listIndex = GetListIndex();
    const String text = FEdit ? FEdit->GetText() : String();
    // The filter is re-applied only when the text differs from the current filter text, which
    // avoids redundant refiltering.
    if (ListVisible && properties->UsesIncrementalFiltering() && controller && controller->IsIncrementalFiltering() &&
        text != controller->GetIncrementalFilterText()) {
        controller->SetIncrementalFilter(listIndex, text);
        UpdateDropDownHeight();
    }
    if (!controller) return;
    bool found = false;
    if (listIndex != -1) {
        const Integer focused = controller->GetFocusedRecordIndex();
        // A visible focused row whose text already matches is kept; otherwise the first full-text
        // match is focused and becomes the key.
        if (ListVisible && focused != -1 &&
            SameTextOrPrefix(controller->GetDisplayText(focused, listIndex), text, false)) {
            found = true;
        } else {
            const Integer record = properties->FindByText(listIndex, text, false);
            if (record != -1) {
                controller->ChangeFocusedRecordIndex(record);
                SetCurrentKeyFromRecord(record);
                found = true;
            }
        }
    }
    // The row highlight shows whether any match was found; with no list column it is cleared.
    ShowFocusedRowSelected(found);
}

// Resizes only while the list is visible in an open popup, and only when its client height differs
// from the height wanted for the current rows. A popup the user has sized keeps its height.
void TqzCustomLookupEditLookupData::UpdateDropDownHeight() {
    TqzCustomLookupEdit* edit = GetOwnerEdit();
    TqzCustomDataController* controller = GetDataController();
    if (!ListVisible || !edit || !edit->HasOpenPopup() || !controller) return;
    TqzCustomLookupEditProperties* properties = GetProperties();
    const Integer rows = std::min(controller->GetRowCount(), properties->GetDropDownRows());
    const Integer wanted = properties->GetListHeightForRows(std::max(rows, 1));
    TWinControl* list = properties->GetListControl();
    if (!list || list->GetClientHeight() == wanted) return;
    if (!edit->GetUserSized()) edit->ResetPopupHeight();
    edit->PreparePopupWindow();
}

// ---- Properties ------------------------------------------------------------------------------

TqzCustomLookupEditProperties::TqzCustomLookupEditProperties(TPersistent* owner)
    : TqzCustomComboBoxProperties(owner) {
    // Zero popup sizes make GetPopupContentSize use the list's preferred size.
    SetPopupHeight(0);
    SetPopupWidth(0);
    SetDropDownListStyle(lsEditFixedList);
    SetPopupAutoSize(false);
    SetPopupSizeable(false);
}

// Non-lookup sources take the base path only. For lookup sources, EndUpdate is called on both the
// normal and the exception path. The list field index is copied only when the properties are not
// defined by a lookup field.
void TqzCustomLookupEditProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomLookupEditProperties*>(source);
    if (!other) {
        TqzCustomComboBoxProperties::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        TqzCustomComboBoxProperties::Assign(source);
        if (!IsDefinedByLookupField()) SetListFieldIndex(other->GetListFieldIndex());
        IncrementalFiltering = other->IncrementalFiltering;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TClass TqzCustomLookupEditProperties::GetContainerClass() const { return TqzCustomLookupEdit::StaticClass(); }

Integer TqzCustomLookupEditProperties::GetSupportedOperations() {
    Integer operations = TqzCustomComboBoxProperties::GetSupportedOperations();
    if (GetEditValueSource(false) == 0) operations |= 4096;
    return operations;
}

// Uses the base conversion when the key is the list field, or when the properties are defined by a
// lookup field and no editing is in progress; otherwise the key's list text is shown.
void TqzCustomLookupEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                        bool editing) {
    if (IsKeyTheListField() || (IsDefinedByLookupField() && !editing))
        TqzCustomComboBoxProperties::PrepareDisplayValue(editValue, displayValue, editing);
    else
        displayValue = Variant(GetDisplayText(editValue));
}

bool TqzCustomLookupEditProperties::IsLookupText(const String& text) {
    const Integer listIndex = GetListIndex();
    return listIndex != -1 && GetListDataController() && FindByText(listIndex, text, false) != -1;
}

TClass TqzCustomLookupEditProperties::GetLookupDataClass() const {
    return TqzCustomLookupEditLookupData::StaticClass();
}

// Up, Down, PageUp and PageDown count as navigation keys unless Alt is held, Home and End count
// only with Ctrl, and every other key returns false.
bool TqzCustomLookupEditProperties::IsLookupNavigationKey(Word key, TShiftState shift) {
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: return !shift.Contains(ssAlt);
    case VK_END:
    case VK_HOME: return shift.Contains(ssCtrl);
    default: return false;
    }
}

// Remove and add use the same owner and handler, so an unhook undoes an earlier hook on the same
// controller.
void TqzCustomLookupEditProperties::UnhookListDataController() {
    if (TqzCustomDataController* controller = GetListDataController())
        controller->RemoveDataChangedListener(this, MakeEvent(this, &TqzCustomLookupEditProperties::ListDataChanged));
}

void TqzCustomLookupEditProperties::HookListDataController() {
    if (TqzCustomDataController* controller = GetListDataController())
        controller->AddDataChangedListener(this, MakeEvent(this, &TqzCustomLookupEditProperties::ListDataChanged));
}

// Returns the matching row from the list controller, or -1 without one; partial chooses prefix
// matching over whole-text matching.
Integer TqzCustomLookupEditProperties::FindByText(Integer item, const String& text, bool partial) {
    TqzCustomDataController* controller = GetListDataController();
    return controller ? controller->FindRowByText(0, item, true, false, partial, text) : -1;
}

// Clamps the field index to the last column. Index 3 with 2 columns gives 1, and 0 columns gives
// -1, which callers treat as no list column.
Integer TqzCustomLookupEditProperties::GetListIndex() {
    const Integer index = GetListFieldIndex();
    const Integer count = GetListColumnCount();
    return index < count ? index : count - 1;
}

// Passes list data changes on as Changed unless a call is already in progress, a lookup lock is
// held, or notifications are locked. ChangeGuard is also cleared when Changed throws.
void TqzCustomLookupEditProperties::ListDataChanged(TObject*) {
    if (ChangeGuard || LookupDataLock != 0 || IsListNotifyLocked()) return;
    ChangeGuard = true;
    try {
        Changed();
    } catch (...) {
        ChangeGuard = false;
        throw;
    }
    ChangeGuard = false;
}

// Locked when this object's counter is positive or the controller is in a grid-mode notify lock;
// never locked without a controller.
bool TqzCustomLookupEditProperties::IsListNotifyLocked() {
    TqzCustomDataController* controller = GetListDataController();
    return controller && (FListNotifyLock > 0 || controller->IsGridModeNotifyLocked());
}

// Counts only when a controller exists; EndListNotifyLock never goes below zero.
void TqzCustomLookupEditProperties::BeginListNotifyLock() {
    if (GetListDataController()) ++FListNotifyLock;
}

void TqzCustomLookupEditProperties::EndListNotifyLock() {
    if (FListNotifyLock > 0) --FListNotifyLock;
}

// Clamps to the range 0 to count-1 and calls Changed only on a real change. With 3 columns a value
// of 5 becomes 2; with 0 columns it becomes 0.
void TqzCustomLookupEditProperties::SetListFieldIndex(Integer value) {
    if (value > GetListColumnCount() - 1) value = GetListColumnCount() - 1;
    if (value < 0) value = 0;
    if (value == ListFieldIndex) return;
    ListFieldIndex = value;
    Changed();
}

// Pulls the index back after the column count shrinks.
void TqzCustomLookupEditProperties::AdjustListFieldIndex() {
    if (ListFieldIndex >= GetListColumnCount()) SetListFieldIndex(GetListColumnCount() - 1);
}

void TqzCustomLookupEditProperties::DetachList() {
    if (TWinControl* list = GetListControl()) list->SetParent(nullptr);
}

// ---- Editor ----------------------------------------------------------------------------------

TqzCustomLookupEdit::TqzCustomLookupEdit(TComponent* owner) : TqzCustomLookupEdit(owner, false) {}

// The three-argument constructor only builds the base; this one adds InitializeEditor.
TqzCustomLookupEdit::TqzCustomLookupEdit(TComponent* owner, bool isInplace)
    : TqzCustomLookupEdit(owner, isInplace, true) {
    InitializeEditor();
}

TqzCustomLookupEdit::TqzCustomLookupEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomComboBox(owner, isInplace, true) {}

void TqzCustomLookupEdit::Initialize() {
    TqzCustomComboBox::Initialize();
    SetWidth(145);
}

TqzCustomLookupEditProperties* TqzCustomLookupEdit::GetActiveLookupProperties() {
    return dynamic_cast<TqzCustomLookupEditProperties*>(GetActiveProperties());
}

TqzCustomLookupEditLookupData* TqzCustomLookupEdit::GetLookupEditData() const {
    return dynamic_cast<TqzCustomLookupEditLookupData*>(GetLookupData());
}

// LookupDataLock is raised before the base starts posting and lowered after it ends, so list
// changes made while posting are not echoed. The count never drops below zero.
void TqzCustomLookupEdit::BeginPosting() {
    if (TqzCustomLookupEditProperties* properties = GetActiveLookupProperties()) ++properties->LookupDataLock;
    TqzCustomComboBox::BeginPosting();
}

void TqzCustomLookupEdit::EndPosting() {
    TqzCustomComboBox::EndPosting();
    if (TqzCustomLookupEditProperties* properties = GetActiveLookupProperties())
        if (properties->LookupDataLock > 0) --properties->LookupDataLock;
}

// The list control is unparented before the repository item changes.
void TqzCustomLookupEdit::BeforeRepositoryItemChange() {
    if (TqzCustomLookupEditProperties* properties = GetActiveLookupProperties()) properties->DetachList();
}

// The base call may destroy this editor, so members are used only if the liveness token still
// holds. The list is then reselected from the new edit value.
void TqzCustomLookupEdit::SynchronizeDisplayValue() {
    const TLivenessToken alive = LivenessToken();
    TqzCustomComboBox::SynchronizeDisplayValue();
    if (alive && HasOpenPopup())
        if (TqzCustomLookupEditLookupData* lookup = GetLookupEditData()) lookup->SelectKey(GetEditValue());
}

void TqzCustomLookupEdit::DropDown() {
    const TLivenessToken alive = LivenessToken();
    TqzCustomComboBox::DropDown();
    if (!alive) return;
    if (TqzCustomLookupEditLookupData* lookup = GetLookupEditData()) lookup->SelectKey(GetEditValue());
}

// Only the first save counts until the state is restored or discarded, so repeated moves keep the
// key held before the popup's first move.
void TqzCustomLookupEdit::SaveStateForCancel() {
    if (HasStateForCancel()) return;
    TqzCustomLookupEditLookupData* lookup = GetLookupEditData();
    FCancelKey = lookup ? lookup->GetCurrentKey() : Variant();
    TqzCustomComboBox::SaveStateForCancel();
}

void TqzCustomLookupEdit::RestoreStateForCancel() {
    if (!HasStateForCancel()) return;
    // The key first: the value given back (and posted) then reads the list record it names.
    const Variant key = FCancelKey;
    // Cleared before restoring, so the saved key is used only once.
    FCancelKey = Variant();
    const TLivenessToken alive = LivenessToken();
    if (TqzCustomLookupEditLookupData* lookup = GetLookupEditData()) {
        TqzLookupDataLock lock(GetActiveLookupProperties());
        lookup->SelectKey(key);
    }
    if (alive) TqzCustomComboBox::RestoreStateForCancel();
}

// A content change made while the popup is open, other than one from lookup navigation, makes the
// current value final for a later cancel.
void TqzCustomLookupEdit::HandleContentChange(TObject* sender) {
    if (HasOpenPopup() && !IsNavigatingLookup()) DiscardStateForCancel();
    TqzCustomComboBox::HandleContentChange(sender);
}

// Maps the displayed text back to a key. If the current key's text equals the display, that key is
// kept; otherwise an exact text search picks the record; failing both, the null key is used.
void TqzCustomLookupEdit::DisplayToEditValue(const Variant& displayValue, Variant& editValue, bool&) {
    TqzCustomLookupEditProperties* properties = GetActiveLookupProperties();
    TqzCustomLookupEditLookupData* lookup = GetLookupEditData();
    if (!properties || !lookup || properties->IsKeyTheListField()) {
        editValue = displayValue;
        return;
    }
    const Variant key = lookup->GetCurrentKey();
    const String keyText = lookup->GetKeyText(key);
    if (VarSameValue(Variant(keyText), displayValue)) {
        editValue = key;
        return;
    }
    if (lookup->LocateExactText(VarToStr(displayValue)))
        editValue = lookup->GetCurrentKey();
    else
        editValue = properties->GetNullKey();
}

// Starts from the list's preferred size and overrides each side with a positive popup setting. A
// fixed height is still fitted to rows through CanResizeList with no limit, and the width is never
// less than the editor's width.
void TqzCustomLookupEdit::GetPopupContentSize(Integer& width, Integer& height) {
    width = height = 0;
    TqzCustomLookupEditLookupData* lookup = GetLookupEditData();
    if (!lookup) return;
    TSize size = lookup->GetListPreferredSize();
    TqzCustomLookupEditProperties* properties = GetActiveLookupProperties();
    if (properties->GetPopupWidth() > 0) size.cx = properties->GetPopupWidth();
    if (properties->GetPopupHeight() > 0) {
        size.cy = properties->GetPopupHeight();
        lookup->CanResizeList(size, TSize{0, 0});
    }
    width = std::max<Integer>(size.cx, GetWidth());
    height = size.cy;
}

KOV_PUBLISHED(TqzCustomLookupEditLookupData) {}
KOV_PUBLISHED(TqzCustomLookupEditProperties) {}
KOV_PUBLISHED(TqzCustomLookupEdit) {}

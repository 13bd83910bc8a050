// The drop-down editor: its properties, view data, popup look and feel, and the popup's life
// cycle (opening, preparing, key and mouse handling, closing with a reason).
#include "platform/runtime/Strings.h"
#include "platform/runtime/Variant.h"
#include "platform/winapi/WinCore.h"
#include "suite/editors/qzDropDownEdit.h"
#include "suite/foundation/qzClasses.h"
#include "suite/foundation/qzVariants.h"

namespace {

// Registers TqzCustomDropDownEditProperties with the interfaced-persistent class registry from a
// constructor, so the registration runs when kDropDownEditTypes below is built.
struct TDropDownEditTypes {
    TDropDownEditTypes() { RegisterInterfacedPersistentClass<TqzCustomDropDownEditProperties>(); }
};
// A namespace-scope constant, so its constructor, and with it the registration, runs during this
// translation unit's static initialization.
const TDropDownEditTypes kDropDownEditTypes;

} // namespace

// ---- Properties ------------------------------------------------------------------------------

TqzCustomDropDownEditProperties::TqzCustomDropDownEditProperties(TPersistent* owner)
    : TqzCustomMaskEditProperties(owner), FButtonGlyph(std::make_unique<TBitmap>()) {
    // Every properties object starts with one button of kind bkDown. SyncDropDownButtonKind and
    // SetDropDownButtonIndex later switch the button at the drop-down index between bkDown and
    // bkGlyph, depending on whether the glyph is empty.
    TqzEditButton* button = static_cast<TqzEditButton*>(GetButtons()->Add());
    button->SetKind(bkDown);
}

// FButtonGlyph is a std::unique_ptr, so the defaulted destructor releases the owned bitmap.
TqzCustomDropDownEditProperties::~TqzCustomDropDownEditProperties() = default;

// Returns a factory, not a window. CreatePopupWindow calls it with the editor to build
// FPopupWindow.
TqzEditPopupWindowClass TqzCustomDropDownEditProperties::GetPopupWindowClass() {
    return &TqzCustomEditPopupWindow::CreateInstance;
}

TClass TqzCustomDropDownEditProperties::GetContainerClass() const {
    return TqzCustomDropDownEdit::StaticClass();
}

// Factory the editor uses to create its view data as TqzCustomDropDownEditViewData, through
// CreateInstance below.
TqzCustomEditViewDataClass TqzCustomDropDownEditProperties::GetViewDataClass() const {
    return &TqzCustomDropDownEditViewData::CreateInstance;
}

// Returns without effect for an index outside [0, count), including negative ones. A non-empty
// glyph forces bkGlyph. An empty glyph turns only a bkGlyph button back into bkDown, so a button
// of any other kind keeps it.
void TqzCustomDropDownEditProperties::SyncDropDownButtonKind() {
    const Integer index = GetDropDownButtonIndex();
    if (index < 0 || index >= GetButtons()->GetCount()) return;
    auto* button = static_cast<TqzEditButton*>(GetButtons()->GetItem(index));
    const bool hasGlyph = !button->GetGlyph()->GetEmpty();
    if (hasGlyph)
        button->SetKind(bkGlyph);
    else if (button->GetKind() == bkGlyph)
        button->SetKind(bkDown);
}

// FChanging keeps a nested Changed, reached while the button kind is being synced, from syncing
// again. The flag is cleared on both the normal and the exception path, so a throw cannot leave
// syncing switched off for later calls. inherited::Changed runs for nested calls as well.
void TqzCustomDropDownEditProperties::Changed() {
    if (!FChanging) {
        FChanging = true;
        try {
            SyncDropDownButtonKind();
        } catch (...) {
            FChanging = false;
            throw;
        }
        FChanging = false;
    }
    inherited::Changed();
}

// The value is copied into the owned FButtonGlyph, and it is that owned bitmap the button is
// given. With no valid drop-down index only the copy is kept, and a later SetDropDownButtonIndex
// hands it out.
void TqzCustomDropDownEditProperties::SetButtonGlyph(TBitmap* value) {
    FButtonGlyph->Assign(value);
    const Integer index = GetDropDownButtonIndex();
    if (index < 0 || index >= GetButtons()->GetCount()) return;
    auto* button = static_cast<TqzEditButton*>(GetButtons()->GetItem(index));
    button->SetGlyph(FButtonGlyph.get());
    SyncDropDownButtonKind();
}

// Moving the index first takes the glyph off the old button by giving it an empty local bitmap,
// and reverts bkGlyph to bkDown there. An out-of-range value is still stored. For example, going
// from 0 to 1 with one button clears button 0 and stores 1, but gives the glyph to no button.
void TqzCustomDropDownEditProperties::SetDropDownButtonIndex(Integer value) {
    if (value == FDropDownButtonIndex) return;
    const Integer count = GetButtons()->GetCount();
    if (FDropDownButtonIndex >= 0 && FDropDownButtonIndex < count) {
        auto* old = static_cast<TqzEditButton*>(GetButtons()->GetItem(FDropDownButtonIndex));
        TBitmap empty;
        old->SetGlyph(&empty);
        if (old->GetKind() == bkGlyph) old->SetKind(bkDown);
    }
    FDropDownButtonIndex = value;
    if (value >= 0 && value < count && !FButtonGlyph->GetEmpty()) {
        auto* button = static_cast<TqzEditButton*>(GetButtons()->GetItem(value));
        button->SetGlyph(FButtonGlyph.get());
        button->SetKind(bkGlyph);
    }
}

// Maps the stored integer 0/1/2 to left/center/right. Any other stored value reads as
// taLeftJustify.
TAlignment TqzCustomDropDownEditProperties::GetPopupAlignment() const {
    switch (FPopupHorzAlignment) {
    case 2:
        return taRightJustify;
    case 1:
        return taCenter;
    default:
        return taLeftJustify;
    }
}

// Inverse of GetPopupAlignment. Changed fires only when the mapped integer actually differs, so
// setting the current alignment again does nothing.
void TqzCustomDropDownEditProperties::SetPopupAlignment(TAlignment value) {
    const Integer horz = value == taRightJustify ? 2 : value == taCenter ? 1 : 0;
    if (horz == FPopupHorzAlignment) return;
    FPopupHorzAlignment = horz;
    Changed();
}

void TqzCustomDropDownEditProperties::SetPopupClientEdge(bool value) {
    if (value == FPopupClientEdge) return;
    FPopupClientEdge = value;
    Changed();
}

void TqzCustomDropDownEditProperties::SetPopupSizeable(bool value) {
    if (value == FPopupSizeable) return;
    FPopupSizeable = value;
    Changed();
}

void TqzCustomDropDownEditProperties::SetPopupSysPanelStyle(bool value) {
    if (value == FPopupSysPanelStyle) return;
    FPopupSysPanelStyle = value;
    Changed();
}

// Clamps to the current minimum height and, unlike the other popup setters, does not call Changed.
// For example, with a minimum of 50, a value of 30 is stored as 50.
void TqzCustomDropDownEditProperties::SetPopupHeight(Integer value) {
    FPopupHeight = value < FPopupMinHeight ? FPopupMinHeight : value;
}

// A negative minimum becomes 0. The stored height is then passed back through SetPopupHeight so it
// respects the new minimum: a height of 40 with a new minimum of 100 becomes 100.
void TqzCustomDropDownEditProperties::SetPopupMinHeight(Integer value) {
    FPopupMinHeight = value < 0 ? 0 : value;
    SetPopupHeight(FPopupHeight);
}

// Same pattern as SetPopupMinHeight: the minimum is clamped at 0, and the stored width is
// re-clamped against it.
void TqzCustomDropDownEditProperties::SetPopupMinWidth(Integer value) {
    FPopupMinWidth = value < 0 ? 0 : value;
    SetPopupWidth(FPopupWidth);
}

// Zero is kept as zero even when a minimum width is set. Only positive values below the minimum
// are raised: with a minimum of 120, 80 gives 120, 0 gives 0, and -5 gives 0.
void TqzCustomDropDownEditProperties::SetPopupWidth(Integer value) {
    if (value < 0) value = 0;
    if (value > 0 && value < FPopupMinWidth) value = FPopupMinWidth;
    FPopupWidth = value;
}

// A source that is not drop-down properties is left entirely to the base class. Otherwise the copy
// is bracketed by BeginUpdate/EndUpdate, with EndUpdate also run on a throw. The minimums are set
// before the height and width, so those two are clamped against the source's minimums rather than
// the old ones. Flags and event handlers are copied as plain fields, without going through
// setters.
void TqzCustomDropDownEditProperties::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TqzCustomDropDownEditProperties*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        inherited::Assign(source);
        SetButtonGlyph(other->GetButtonGlyph());
        FImmediateDropDown = other->FImmediateDropDown;
        FImmediatePopup = other->FImmediatePopup;
        SetPopupAlignment(other->GetPopupAlignment());
        FPopupAutoSize = other->FPopupAutoSize;
        SetPopupClientEdge(other->FPopupClientEdge);
        SetPopupMinHeight(other->FPopupMinHeight);
        SetPopupMinWidth(other->FPopupMinWidth);
        SetPopupHeight(other->FPopupHeight);
        SetPopupSizeable(other->FPopupSizeable);
        SetPopupSysPanelStyle(other->FPopupSysPanelStyle);
        SetPopupWidth(other->FPopupWidth);
        FPostPopupValueOnTab = other->FPostPopupValueOnTab;
        OnCloseQuery = other->OnCloseQuery;
        OnCloseUp = other->OnCloseUp;
        OnInitPopup = other->OnInitPopup;
        OnPopup = other->OnPopup;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- View data -------------------------------------------------------------------------------

TqzCustomEditViewData* TqzCustomDropDownEditViewData::CreateInstance(TqzCustomEditProperties* properties,
                                                                     TqzCustomEditStyle* style,
                                                                     bool isInplace) {
    // Builds the view data through the CreateEditViewData template, which passes the properties,
    // style and in-place flag along.
    return CreateEditViewData<TqzCustomDropDownEditViewData>(properties, style, isInplace);
}

// After the base calculation, decides whether the text is drawn highlighted. That happens only for
// a focused, non-in-place, non-transparent FixedList editor whose popup is closed, and it is
// turned off while a find selection from the fixed-list prefix search is active. If the view info
// is not text view info, or there are no text properties, Highlighted is left as the base set it.
void TqzCustomDropDownEditViewData::Calculate(TqzCanvas* canvas, const TRect& bounds, const TPoint& p,
                                              Integer button, TShiftState shift,
                                              TqzCustomEditViewInfo* viewInfo, bool isMouseEvent) {
    inherited::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    auto* textInfo = dynamic_cast<TqzCustomTextEditViewInfo*>(viewInfo);
    auto* properties = GetTextProperties();
    if (!textInfo || !properties) return;
    bool selected = properties->GetEditingStyle() == FixedList && Focused && !IsInplace &&
                    !properties->GetTransparent() && !IsPopupOpen;
    auto* textEdit = dynamic_cast<TqzCustomTextEdit*>(Edit);
    if (textEdit && textEdit->GetFindSelection() && properties->GetFixedListPrefixSearch()) selected = false;
    textInfo->Highlighted = selected;
}

// While the popup is open and the editor is hot (IsHotAndPopup, copied in by CreateViewData), the
// drop-down button cannot take a press. Every other button index falls back to the base rule.
bool TqzCustomDropDownEditViewData::CanPressButton(TqzCustomEditViewInfo* viewInfo, Integer index) {
    auto* properties = dynamic_cast<TqzCustomDropDownEditProperties*>(GetProperties());
    if (properties && IsHotAndPopup && index == properties->GetDropDownButtonIndex()) return false;
    return inherited::CanPressButton(viewInfo, index);
}

// ---- Popup look and feel ---------------------------------------------------------------------

TqzEditPopupControlLookAndFeel::TqzEditPopupControlLookAndFeel(TqzCustomDropDownEdit* editor)
    : TqzLookAndFeel(editor), FEditor(editor) {
    // Caches the kind and native style resolved at construction, so Refresh can tell when either
    // one has changed.
    FLastKind = ResolveKind();
    FLastNativeStyle = ResolveNativeStyle();
}

// With no editor or view info the result is lfStandard. An in-place editor takes the kind from its
// active style's look and feel. Otherwise the style of the first button decides: flat, simple and
// hot-flat buttons all map to lfFlat, and zero buttons or any unlisted style give lfStandard.
TqzLookAndFeelKind TqzEditPopupControlLookAndFeel::ResolveKind() const {
    if (!FEditor || !FEditor->GetViewInfo()) return lfStandard;
    if (FEditor->IsInplace()) {
        auto* style = dynamic_cast<TqzCustomEditStyle*>(FEditor->GetActiveStyle());
        return style ? style->GetLookAndFeel()->GetKind() : lfStandard;
    }
    TqzCustomEditViewInfo* info = FEditor->GetViewInfo();
    if (info->GetButtonCount() == 0) return lfStandard;
    switch (info->GetButtonInfo(0)->Data.Style) {
    case btsFlat:
    case btsSimple:
    case btsHotFlat:
        return lfFlat;
    case btsUltraFlat:
        return lfUltraFlat;
    case btsOffice11:
        return lfOffice11;
    default:
        return lfStandard;
    }
}

// True only when the editor and its view info exist and the view info reports NativeStyle.
bool TqzEditPopupControlLookAndFeel::ResolveNativeStyle() const {
    return FEditor && FEditor->GetViewInfo() && FEditor->GetViewInfo()->NativeStyle;
}

// A derived value counts as changed only if it has not been assigned explicitly on this look and
// feel. The cached values are updated on every call either way, and NotifyIfChanged runs only when
// at least one unassigned value moved.
void TqzEditPopupControlLookAndFeel::Refresh() {
    TqzLookAndFeelValues changed;
    const TqzLookAndFeelKind kind = ResolveKind();
    const bool native = ResolveNativeStyle();
    if (kind != FLastKind && !GetAssignedValues().Contains(lfvKind)) changed.Include(lfvKind);
    if (native != FLastNativeStyle && !GetAssignedValues().Contains(lfvNativeStyle))
        changed.Include(lfvNativeStyle);
    FLastKind = kind;
    FLastNativeStyle = native;
    if (!changed.empty()) NotifyIfChanged();
}

// ---- Native edit -----------------------------------------------------------------------------

void TqzCustomDropDownInnerEdit::WndProc(TMessage& message) {
    // While the owning drop-down editor has an open popup, a nonzero result to CM_HINTSHOW keeps
    // the inner edit's hint from showing. Other messages go to the base window procedure.
    if (message.Msg == CM_HINTSHOW) {
        auto* edit = dynamic_cast<TqzCustomDropDownEdit*>(GetTextEdit());
        if (edit && edit->HasOpenPopup()) {
            message.Result = 1;
            return;
        }
    }
    inherited::WndProc(message);
}

// ---- Drop-down editor ------------------------------------------------------------------------

TqzCustomDropDownEdit::TqzCustomDropDownEdit(TComponent* owner) : TqzCustomDropDownEdit(owner, false) {}

// Delegates to the three-argument constructor, which skips initialization, and then runs
// InitializeEditor once the whole object has been built.
TqzCustomDropDownEdit::TqzCustomDropDownEdit(TComponent* owner, bool isInplace)
    : TqzCustomDropDownEdit(owner, isInplace, true) {
    InitializeEditor();
}

// The unnamed bool only selects this overload. It builds the base without calling
// InitializeEditor, and passes true to the base's matching constructor.
TqzCustomDropDownEdit::TqzCustomDropDownEdit(TComponent* owner, bool isInplace, bool)
    : TqzCustomMaskEdit(owner, isInplace, true) {}

// The lookup list is released first. The popup's handlers are then cleared before ClosePopup, so
// closing cannot call PopupWindowClosed, CloseQuery or the other handlers on an editor that is
// being destroyed. The popup is freed before the look and feel.
TqzCustomDropDownEdit::~TqzCustomDropDownEdit() {
    if (TqzCustomTextEditLookupData* lookup = GetLookupData()) lookup->ReleaseList();
    // A show still queued goes with the popup's window; looking for it here would take in the
    // display's events (and serve other threads' sends) from inside a destructor.
    if (FPopupWindow) {
        // Clearing these five handlers undoes the wiring done in CreatePopupWindow.
        FPopupWindow->OnAfterClose = nullptr;
        FPopupWindow->OnBeforeClose = nullptr;
        FPopupWindow->OnAfterShow = nullptr;
        FPopupWindow->OnBeforeShow = nullptr;
        FPopupWindow->OnCloseQuery = nullptr;
        FPopupWindow->ClosePopup();
    }
    FPopupWindow.reset();
    FPopupLookAndFeel.reset();
}

// The look and feel always exists after Initialize. The popup window is created only outside
// design mode, so FPopupWindow stays null while designing, and every later use checks for that.
void TqzCustomDropDownEdit::Initialize() {
    inherited::Initialize();
    FPopupLookAndFeel = std::make_unique<TqzEditPopupControlLookAndFeel>(this);
    FPopupLookAndFeel->OnChanged = MakeEvent(this, &TqzCustomDropDownEdit::PopupLookAndFeelChanged);
    if (!IsDesigning()) CreatePopupWindow();
}

// The window comes from the active properties' factory and takes this editor as its owner. It
// stays top-most with its owner only for a standalone editor. All five popup events route back
// here, and AttachLookupList runs last because it needs FPopupWindow to be set.
void TqzCustomDropDownEdit::CreatePopupWindow() {
    FPopupWindow.reset(GetActiveDropDownProperties()->GetPopupWindowClass()(this));
    FPopupWindow->SetTakesFocus(GetActiveDropDownProperties()->PopupWindowCapturesFocus());
    FPopupWindow->SetTopMostWithOwner(!IsInplace());
    FPopupWindow->SetBiDiMode(GetBiDiMode());
    FPopupWindow->OnCloseQuery = MakeEvent(this, &TqzCustomDropDownEdit::PopupWindowCloseQuery);
    FPopupWindow->OnAfterClose = MakeEvent(this, &TqzCustomDropDownEdit::PopupWindowClosed);
    FPopupWindow->OnBeforeClose = MakeEvent(this, &TqzCustomDropDownEdit::PopupWindowClosing);
    FPopupWindow->OnAfterShow = MakeEvent(this, &TqzCustomDropDownEdit::PopupWindowShowed);
    FPopupWindow->OnBeforeShow = MakeEvent(this, &TqzCustomDropDownEdit::PopupWindowShowing);
    AttachLookupList();
}

// Open means the popup window exists and reports itself open. A show that has been posted but not
// handled yet does not count.
bool TqzCustomDropDownEdit::HasOpenPopup() { return FPopupWindow && FPopupWindow->IsOpen(); }

// An unavailable inner edit never drops down. An in-place editor asked with flag false may drop
// down only if its popup is already open: in-place with flag false and a closed popup gives false,
// while in-place with flag true gives true.
bool TqzCustomDropDownEdit::CanDropDown(bool flag) {
    if (IsInnerEditUnavailable()) return false;
    if (IsInplace() && !flag && !HasOpenPopup()) return false;
    return true;
}

// Does nothing when the requested state matches the current one. Opening is skipped while a
// QZM_SHOWPOPUP is still queued, because the popup does not count as open until that message is
// handled, and a second request would otherwise post a second show.
void TqzCustomDropDownEdit::SetDroppedDown(bool value) {
    if (value == HasOpenPopup()) return;
    if (!value)
        CloseUp(qzcrUnknown);
    else if (!HasPendingShow())
        DropDown();
}

// The focus target is the inner edit by default. It becomes the lookup list only when the popup
// both hosts the lookup list and takes focus, and the list's active control is a window control.
TWinControl* TqzCustomDropDownEdit::GetPopupFocusedControl() {
    TWinControl* result = GetInnerTextEditControl();
    auto* properties = GetActiveDropDownProperties();
    if (properties->HasLookupListPopup() && GetLookupData() && properties->PopupWindowCapturesFocus())
        if (auto* list = dynamic_cast<TWinControl*>(GetLookupData()->GetActiveControl())) result = list;
    return result;
}

// The hot-zone rectangle is widened by 3 pixels right and down when a shadow is drawn, then
// shifted by the editor's Left/Top. For example, a hot zone of (0,0,100,20) with a shadow, at left
// 10 and top 5, gives (10,5,113,28).
TRect TqzCustomDropDownEdit::GetPopupOwnerBounds() {
    TRect r = GetHotZoneRect();
    if (GetViewInfo() && GetViewInfo()->Shadow) r.right += 3, r.bottom += 3;
    r.left += GetLeft();
    r.right += GetLeft();
    r.top += GetTop();
    r.bottom += GetTop();
    return r;
}

// Runs from CreatePopupWindow, CreateHandle and PreparePopupWindow. It has no effect without
// lookup data, in design mode, or before the popup window exists, and it places the list in the
// popup only when the properties use a lookup-list popup.
void TqzCustomDropDownEdit::AttachLookupList() {
    if (!GetLookupData() || IsDesigning() || !FPopupWindow) return;
    if (GetActiveDropDownProperties()->HasLookupListPopup())
        GetLookupData()->InitializeList(FPopupWindow.get());
}

// Sizes the lookup list to fill the popup's client rectangle. It is called from PopupWindowShowed
// once the popup's view info has been calculated.
void TqzCustomDropDownEdit::PositionPopupContent(const TRect& clientRect) {
    if (GetLookupData() && GetActiveDropDownProperties()->HasLookupListPopup())
        GetLookupData()->SetListBounds(clientRect);
}

// The editor's own properties' handler runs first. When a repository item supplies different
// active properties, their handler runs as well, and a handler shared by one object is not called
// twice. DoPopup, FireCloseUpEvents and PopupWindowCloseQuery follow the same order.
void TqzCustomDropDownEdit::DoInitPopup() {
    auto* own = GetDropDownProperties();
    if (own->OnInitPopup) own->OnInitPopup(this);
    if (GetRepositoryItem()) {
        auto* active = GetActiveDropDownProperties();
        if (active != own && active->OnInitPopup) active->OnInitPopup(this);
    }
}

// Resets the close reason at each opening, so a reason left from an earlier close cannot leak into
// this one. CloseUp sets the real reason just before it closes the popup.
void TqzCustomDropDownEdit::DoPopup() {
    FCloseUpReason = qzcrUnknown;
    auto* own = GetDropDownProperties();
    if (own->OnPopup) own->OnPopup(this);
    if (GetRepositoryItem()) {
        auto* active = GetActiveDropDownProperties();
        if (active != own && active->OnPopup) active->OnPopup(this);
    }
}

// Any handler may destroy the editor, so the liveness token is checked after each one. The order
// is the generic close-popup event carrying FCloseUpReason, then the own OnCloseUp, then the
// repository's OnCloseUp.
void TqzCustomDropDownEdit::FireCloseUpEvents() {
    const TLivenessToken alive = LivenessToken();
    FireClosePopupEvent(FCloseUpReason);
    if (!alive) return;
    auto* own = GetDropDownProperties();
    if (own->OnCloseUp) own->OnCloseUp(this);
    if (!alive) return;
    if (GetRepositoryItem()) {
        auto* active = GetActiveDropDownProperties();
        if (active != own && active->OnCloseUp) active->OnCloseUp(this);
    }
}

// When edit data is cleared, the stored popup size goes back to the active properties' width and
// height, and the user-sized mark is dropped.
void TqzCustomDropDownEdit::HandleEditDataCleared() {
    if (auto* data = dynamic_cast<TqzCustomDropDownEditData*>(GetEditData())) {
        data->UserSized = false;
        data->Width = GetActiveDropDownProperties()->GetPopupWidth();
        data->Height = GetActiveDropDownProperties()->GetPopupHeight();
    }
}

// The sizeable check and the repositioning of an open popup both run before the base class applies
// the given properties, so they read the properties active at that point.
void TqzCustomDropDownEdit::ApplyActiveProperties(TObject* properties) {
    if (FProperties && !GetActiveDropDownProperties()->GetPopupSizeable()) FUserSized = false;
    if (HasOpenPopup()) PreparePopupWindow();
    inherited::ApplyActiveProperties(properties);
}

// The popup look and feel is refreshed only once a window handle exists, and before the base
// handles the style change.
void TqzCustomDropDownEdit::StyleChanged(TqzContainerStyle* sender) {
    if (HandleAllocated() && FPopupLookAndFeel) FPopupLookAndFeel->Refresh();
    inherited::StyleChanged(sender);
}

// Copies the popup's open state and the hot-and-popup flag into new drop-down view data. Calculate
// and CanPressButton read these copies instead of asking the editor.
TqzCustomEditViewData* TqzCustomDropDownEdit::CreateViewData() {
    TqzCustomEditViewData* viewData = inherited::CreateViewData();
    if (auto* dropDown = dynamic_cast<TqzCustomDropDownEditViewData*>(viewData)) {
        dropDown->IsPopupOpen = HasOpenPopup();
        dropDown->IsHotAndPopup = FIsHotAndPopup;
    }
    return viewData;
}

// True only when the popup is open and the view info reports the hot container state.
void TqzCustomDropDownEdit::UpdateHotAndPopup() {
    FIsHotAndPopup = HasOpenPopup() && GetViewInfo() && (GetViewInfo()->ContainerState & qzcsHot) != 0;
}

// The base may destroy the editor, hence the liveness checks. The hot-and-popup flag is recomputed
// only for mouse events without the left button held, so it keeps its old value while the button
// is down. The look and feel is refreshed on every call.
bool TqzCustomDropDownEdit::UpdateViewState(const TPoint& point, Integer button, TShiftState shift,
                                            bool isMouseEvent) {
    const TLivenessToken alive = LivenessToken();
    const bool result = inherited::UpdateViewState(point, button, shift, isMouseEvent);
    if (!alive) return result;
    TqzCustomEditViewInfo* info = GetViewInfo();
    // A press of the left button outside the buttons closes an open popup; its release (the
    // end of the click that opened a fixed list) does not.
    const bool press = button == 1 && shift.Contains(ssLeft);
    if (HasOpenPopup() && info && press && info->PressedButton == -1 && GetButtonIndexAt(point) == -1 &&
        isMouseEvent) {
        CloseUp(qzcrUnknown);
        if (!alive) return result;
    }
    if (isMouseEvent && !GetCurrentShiftState().Contains(ssLeft)) UpdateHotAndPopup();
    if (FPopupLookAndFeel) FPopupLookAndFeel->Refresh();
    return result;
}

// Applies only when the popup does not take focus. In that case focus leaving the inner edit
// closes an open popup, while a popup that does take focus is allowed to hold focus without
// closing.
void TqzCustomDropDownEdit::HandleFocusChange() {
    const TLivenessToken alive = LivenessToken();
    if (!GetActiveDropDownProperties()->PopupWindowCapturesFocus()) {
        TWinControl* inner = GetInnerTextEditControl();
        if (inner && inner->HandleAllocated() && GetFocus() != inner->GetHandle() && HasOpenPopup()) {
            CloseUp(qzcrUnknown);
            if (!alive) return;
        }
    }
    inherited::HandleFocusChange();
}

// Order matters: the popup is closed first, then focus handling runs, then the base exit. Each
// step is checked for liveness, because the close-up events may destroy the editor.
void TqzCustomDropDownEdit::HandleExit() {
    const TLivenessToken alive = LivenessToken();
    CloseUp(qzcrUnknown);
    if (!alive) return;
    HandleFocusChange();
    if (!alive) return;
    inherited::HandleExit();
}

// Tabbing away posts the popup's value by closing with qzcrTab, but only when the popup is open
// and PostPopupValueOnTab is set.
void TqzCustomDropDownEdit::BeforeTabFocusMove(TShiftState shift) {
    if (HasOpenPopup() && GetActiveDropDownProperties()->GetPostPopupValueOnTab()) CloseUp(qzcrTab);
}

// The first mouse-down after ActivateByMouse only clears FActivatedByMouse, so the click that
// activated the editor does not also drop it down. Later left clicks inside the client area open
// the popup when DropDownOnClick holds, the editor is focused, and the popup is neither open nor
// hot.
void TqzCustomDropDownEdit::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    inherited::HandleMouseDown(button, shift, x, y);
    if (!alive) return;
    if (FActivatedByMouse) {
        FActivatedByMouse = false;
        return;
    }
    TqzCustomEditViewInfo* info = GetViewInfo();
    if (GetActiveDropDownProperties()->DropDownOnClick() && button == mbLeft && info &&
        PtInRect(&info->ClientRect, POINT{x, y}) && !HasOpenPopup() && !FIsHotAndPopup && Focused())
        SetDroppedDown(true);
}

// The drop-down button toggles the popup. Presses on any other button index are ignored here.
void TqzCustomDropDownEdit::HandleButtonPress(Integer index) {
    if (index == GetActiveDropDownProperties()->GetDropDownButtonIndex()) SetDroppedDown(!HasOpenPopup());
}

// If the base does not handle the wheel, and the popup is open with non-empty lookup data whose
// active control is a list box, the wheel is resent to that list box. The delta goes in the high
// word of wParam with no key flags, and the coordinates are packed into lParam.
bool TqzCustomDropDownEdit::HandleMouseWheel(TShiftState shift, Integer wheelDelta, POINT mousePos) {
    if (inherited::HandleMouseWheel(shift, wheelDelta, mousePos)) return true;
    auto* properties = GetActiveDropDownProperties();
    if (CanDropDown(true) && HasOpenPopup() && properties->UsesLookupData() && GetLookupData() &&
        !GetLookupData()->IsEmpty()) {
        if (auto* list = dynamic_cast<TqzCustomEditListBox*>(GetLookupData()->GetActiveControl())) {
            SendMessageA(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(wheelDelta))),
                         MAKELPARAM(WORD(mousePos.x), WORD(mousePos.y)));
            return true;
        }
    }
    return false;
}

// The user size is taken back from the edit data only when the popup is sizeable. ImmediatePopup
// opens the popup as soon as the editor is activated.
void TqzCustomDropDownEdit::Activate(TqzCustomEditData*& editData) {
    const TLivenessToken alive = LivenessToken();
    inherited::Activate(editData);
    if (!alive) return;
    auto* data = dynamic_cast<TqzCustomDropDownEditData*>(GetEditData());
    FUserSized = data && data->UserSized && GetActiveDropDownProperties()->GetPopupSizeable();
    if (GetActiveDropDownProperties()->GetImmediatePopup()) SetDroppedDown(true);
}

// A printable activation key (32 or above) opens the popup under ImmediateDropDown, unless
// ImmediatePopup has already opened it in Activate or the key is not sent to the popup. When
// ForwardsActivationKey is false, the key is also posted to the popup as QZM_POPUPTYPEDCHAR so the
// popup receives the first character typed.
void TqzCustomDropDownEdit::ActivateByKey(char32_t key, TqzCustomEditData*& editData) {
    const TLivenessToken alive = LivenessToken();
    inherited::ActivateByKey(key, editData);
    if (!alive) return;
    auto* properties = GetActiveDropDownProperties();
    const bool forwarded = ForwardsActivationKey(key);
    if (key >= 32 && properties->GetImmediateDropDown() && !properties->GetImmediatePopup() && !forwarded) {
        SetDroppedDown(true);
        if (!alive) return;
    }
    if (!forwarded && CanShowPopup() && GetPopupFocusedControl() && FPopupWindow &&
        FPopupWindow->HandleAllocated())
        PostMessageA(FPopupWindow->GetHandle(), QZM_POPUPTYPEDCHAR, WPARAM(key), 0);
}

// True without ImmediateDropDown. Otherwise it is false only when the popup takes focus and the
// character is not a carriage return. For example, 'a' with a focus-taking popup gives false, so
// the key goes to the popup; '\r' gives true.
bool TqzCustomDropDownEdit::ForwardsActivationKey(char32_t ch) {
    auto* properties = GetActiveDropDownProperties();
    if (!properties->GetImmediateDropDown()) return true;
    return !(properties->PopupWindowCapturesFocus() && ch != U'\r');
}

// The flag is set before the base activation so that HandleMouseDown, reached from that same
// click, can consume it.
void TqzCustomDropDownEdit::ActivateByMouse(TShiftState shift, Integer x, Integer y,
                                            TqzCustomEditData*& editData) {
    FActivatedByMouse = true;
    inherited::ActivateByMouse(shift, x, y, editData);
}

// An open popup is closed, with its value committed, before validation. The user-size flag is
// written back into the edit data. After the base validation, any show still queued is dropped.
bool TqzCustomDropDownEdit::ValidateAndSynchronize() {
    const TLivenessToken alive = LivenessToken();
    if (HasOpenPopup()) {
        CloseUp(qzcrUnknown);
        if (!alive) return false;
    }
    if (auto* data = dynamic_cast<TqzCustomDropDownEditData*>(GetEditData())) data->UserSized = FUserSized;
    const bool result = inherited::ValidateAndSynchronize();
    if (alive) CancelPendingShow();
    return result;
}

bool TqzCustomDropDownEdit::IsClickKey(Word key, TShiftState shift) {
    if (inherited::IsClickKey(key, shift)) return true;
    if (IsInplace() && HasOpenPopup())
        return shift.Contains(ssAlt) || shift.Contains(ssCtrl) || !(key >= 32 && key <= 255);
    return false;
}

// Looks in the popup window's queue for a posted QZM_SHOWPOPUP without removing it. Without a
// popup handle, nothing can be pending.
bool TqzCustomDropDownEdit::HasPendingShow() {
    if (!FPopupWindow || !FPopupWindow->HandleAllocated()) return false;
    MSG msg;
    return PeekMessageA(&msg, FPopupWindow->GetHandle(), QZM_SHOWPOPUP, QZM_SHOWPOPUP, PM_NOREMOVE) != 0;
}

// Removes a queued show, if there is one, and runs PopupWindowClosed as if the popup had closed.
// DropDown has already run the init and prepare steps for that show, so this completes its
// close-side handling.
void TqzCustomDropDownEdit::CancelPendingShow() {
    if (!FPopupWindow || !FPopupWindow->HandleAllocated()) return;
    MSG msg;
    if (PeekMessageA(&msg, FPopupWindow->GetHandle(), QZM_SHOWPOPUP, QZM_SHOWPOPUP, PM_REMOVE))
        PopupWindowClosed(FPopupWindow.get());
}

// Does nothing unless the editor has a visible window and a popup exists. OnInitPopup runs first,
// and CanShowPopup is checked afterwards, so the handler can stop the opening. The show itself is
// posted, not done inline, which is why HasPendingShow and CancelPendingShow look for
// QZM_SHOWPOPUP.
void TqzCustomDropDownEdit::DropDown() {
    if (!HandleAllocated() || !IsWindowVisible(GetHandle()) || !FPopupWindow) return;
    const TLivenessToken alive = LivenessToken();
    DoInitPopup();
    if (!alive || !CanShowPopup()) return;
    auto* properties = GetActiveDropDownProperties();
    if (properties->UsesLookupData() && GetLookupData()) GetLookupData()->NotifyDropDown();
    PreparePopupWindow();
    if (!alive) return;
    FPopupWindow->HandleNeeded();
    FPopupWindow->SetFocusControl(GetPopupFocusedControl());
    PostMessageA(FPopupWindow->GetHandle(), QZM_SHOWPOPUP, 0, 0);
}

// Copies the popup settings from the active properties. A sizeable in-place editor with edit data
// uses the size stored per edit data; every other case uses the properties' width and height.
// Without a TqzEditStyle the close button defaults to shown, and without view info the border
// style is epbsDefault and there is no native style or shadow.
void TqzCustomDropDownEdit::SetupPopupWindow() {
    auto* properties = GetActiveDropDownProperties();
    TqzCustomEditPopupWindow* popup = FPopupWindow.get();
    popup->SetOwnerParent(GetParent());
    popup->SetDirection(properties->GetPopupDirection());
    popup->SetAlignHorz(properties->GetPopupHorzAlignment());
    popup->SetAlignVert(properties->GetPopupVertAlignment());
    popup->SetClientEdge(properties->GetPopupClientEdge());
    popup->SetMinHeight(properties->GetPopupMinHeight());
    popup->SetMinWidth(properties->GetPopupMinWidth());
    popup->SetAutoSize(properties->GetPopupAutoSize());
    popup->SetSizeable(properties->GetPopupSizeable());
    popup->SetSysPanelStyle(properties->GetPopupSysPanelStyle());
    auto* data = dynamic_cast<TqzCustomDropDownEditData*>(GetEditData());
    if (IsInplace() && properties->GetPopupSizeable() && data) {
        popup->SetPopupWidth(data->Width);
        popup->SetPopupHeight(data->Height);
    } else {
        popup->SetPopupWidth(properties->GetPopupWidth());
        popup->SetPopupHeight(properties->GetPopupHeight());
    }
    auto* style = dynamic_cast<TqzEditStyle*>(GetActiveStyle());
    popup->SetCloseButton(style ? style->GetPopupCloseButton() : true);
    TqzCustomEditViewInfo* info = GetViewInfo();
    popup->SetEditPopupBorderStyle(info ? info->PopupBorderStyle : epbsDefault);
    popup->SetNativeStyle(info && info->NativeStyle);
    popup->SetShadow(info && info->Shadow);
}

// Order matters. The popup is fitted to its contents first, because the position depends on its
// size. The position is then calculated from the current left and top, clamped to the work area,
// applied with SetBounds, and laid out before the window region is updated.
void TqzCustomDropDownEdit::PreparePopupWindow() {
    if (!FPopupWindow) return;
    const TLivenessToken alive = LivenessToken();
    FPopupWindow->SetTakesFocus(GetActiveDropDownProperties()->PopupWindowCapturesFocus());
    AttachLookupList();
    if (!alive) return;
    SetupPopupWindow();
    FPopupWindow->FitToContents();
    TPoint position{FPopupWindow->GetLeft(), FPopupWindow->GetTop()};
    FPopupWindow->CalcPopupPosition(position);
    FPopupWindow->ClampToWorkArea(position);
    FPopupWindow->SetBounds(position.x, position.y, FPopupWindow->GetWidth(), FPopupWindow->GetHeight());
    FPopupWindow->RefreshLayout();
    if (!alive) return;
    FPopupWindow->UpdateWindowRegion();
    // The class library's forms know no layered transparency: nothing to take from the form.
}

// Runs after the popup has been shown. Its view info is calculated before the lookup list is sized
// to the client rectangle, and then OnPopup fires. FResizedByUser is reset at the end, so only a
// resize made during this opening is saved when the popup closes.
void TqzCustomDropDownEdit::PopupWindowShowed(TObject*) {
    const TLivenessToken alive = LivenessToken();
    UpdateViewAtCursor();
    if (!alive || !FPopupWindow) return;
    FPopupWindow->CalculateViewInfo();
    PositionPopupContent(FPopupWindow->GetEditViewInfo()->ClientRect);
    if (!alive) return;
    DoPopup();
    if (!alive) return;
    UpdateDrawValue();
    auto* properties = GetActiveDropDownProperties();
    // With a find selection, ImmediateDropDown and a focus-taking lookup popup, the displayed text
    // up to the caret is passed to the lookup data, so the list follows what has already been
    // typed.
    if (properties->UsesLookupData() && GetLookupData() && GetFindSelection() &&
        properties->GetImmediateDropDown() && properties->PopupWindowCapturesFocus()) {
        String text;
        ReadDisplayText(text);
        // The selection start counts characters.
        GetLookupData()->NotifyTypedText(Utf8Copy(text, 1, std::max<Integer>(0, GetSelStart())));
    }
    FResizedByUser = false;
}

// canClose is passed by reference through both handlers, so the repository's handler sees, and may
// override, what the own handler decided.
void TqzCustomDropDownEdit::PopupWindowCloseQuery(TObject*, bool& canClose) {
    auto* own = GetDropDownProperties();
    if (own->OnCloseQuery) own->OnCloseQuery(this, canClose);
    if (GetRepositoryItem()) {
        auto* active = GetActiveDropDownProperties();
        if (active != own && active->OnCloseQuery) active->OnCloseQuery(this, canClose);
    }
}

// Does nothing when the popup is closed. Change events stay locked while an accepting reason
// commits the list selection. Click is locked during the commit, and one click is fired afterwards
// only if the key changed and the editor was modified after entering. ImmediatePost posts the
// value when the popup does not edit it. The reason is stored just before ClosePopup, so the
// closing and closed handlers can read it.
void TqzCustomDropDownEdit::CloseUp(TqzEditCloseUpReason reason) {
    if (!HasOpenPopup()) return;
    const TLivenessToken alive = LivenessToken();
    LockChangeEvents(true);
    try {
        auto* properties = GetActiveDropDownProperties();
        if (IsAcceptingCloseUpReason(reason) && properties->UsesLookupData() && GetLookupData()) {
            const Variant oldKey = GetLookupData()->GetCurrentKey();
            LockClick(true);
            try {
                GetLookupData()->CommitListSelection();
            } catch (...) {
                if (alive) LockClick(false);
                throw;
            }
            if (!alive) return;
            LockClick(false);
            if (GetModifiedAfterEnter() &&
                !VariantValuesEqualBoolAsText(oldKey, GetLookupData()->GetCurrentKey()))
                SetModifiedAndClick();
            if (!alive) return;
            if (!properties->EditsValueInPopup() && properties->ImmediatePost && HasPendingModification())
                PostEditValue(true);
        }
    } catch (...) {
        if (alive) LockChangeEvents(false);
        throw;
    }
    if (!alive) return;
    LockChangeEvents(false);
    if (!alive) return;
    FCloseUpReason = reason;
    if (FPopupWindow) FPopupWindow->ClosePopup();
}

void TqzCustomDropDownEdit::PopupWindowShowing(TObject*) {
    // The popup writes the editor's text from its first key on.
    if (GetActiveDropDownProperties()->EditsValueInPopup()) SaveStateForCancel();
}

// A cancel reason restores the state saved when the popup was shown. Other reasons keep what the
// popup wrote.
void TqzCustomDropDownEdit::PopupWindowClosing(TObject*) {
    if (FCloseUpReason == qzcrCancel) RestoreStateForCancel();
}

// Saved guards the snapshot, so a second call during the same opening keeps the first one. Taken
// together are the display text, the edit value, and the modified and validated flags.
void TqzCustomDropDownEdit::SaveStateForCancel() {
    if (FCancelState.Saved) return;
    FCancelState.Saved = true;
    ReadDisplayText(FCancelState.Text);
    FCancelState.EditValue = FEditValue;
    FCancelState.Modified = FModified;
    FCancelState.ModifiedAfterEnter = FModifiedAfterEnter;
    FCancelState.EditValidated = FIsEditValidated;
}

// The snapshot is copied and discarded before anything else, so a nested call cannot restore it a
// second time. The value is set as a user change only if it differs from the current one, and the
// text only if it differs. The flags are restored after the value, so whatever SetEditValueAsUser
// did to them is undone.
void TqzCustomDropDownEdit::RestoreStateForCancel() {
    if (!FCancelState.Saved) return;
    const TCancelState state = FCancelState;
    DiscardStateForCancel();
    const TLivenessToken alive = LivenessToken();
    auto* properties = GetActiveDropDownProperties();
    const bool valueChanged = !VariantsEqualSameType(state.EditValue, FEditValue);
    LockChangeEvents(true);
    try {
        if (valueChanged) {
            SetEditValueAsUser(state.EditValue);
            if (!alive) return;
        }
        String text;
        ReadDisplayText(text);
        if (text != state.Text) DisplayValueToInnerEdit(Variant(state.Text));
        if (!alive) return;
        FModified = state.Modified;
        FModifiedAfterEnter = state.ModifiedAfterEnter;
        FIsEditValidated = state.EditValidated;
        // With ImmediatePost the changed value may have been posted already: the value given back
        // is posted in its place.
        if (valueChanged && properties->ImmediatePost && !IsDesigning()) {
            SetModifiedAfterEntry(true);
            if (ValidateEditing(false)) PostEditValue(false);
        }
    } catch (...) {
        if (alive) LockChangeEvents(false);
        throw;
    }
    if (alive) LockChangeEvents(false);
}

// The cancel snapshot is discarded here; PopupWindowClosing has already restored it when needed. A
// size the user dragged is kept per edit data for a sizeable in-place editor, or written into the
// properties otherwise. The list selection is then reset, and a FixedList view is updated.
void TqzCustomDropDownEdit::PopupWindowClosed(TObject*) {
    const TLivenessToken alive = LivenessToken();
    DiscardStateForCancel();
    auto* properties = GetActiveDropDownProperties();
    if (properties->GetPopupSizeable() && FResizedByUser && FPopupWindow) {
        auto* data = dynamic_cast<TqzCustomDropDownEditData*>(GetEditData());
        if (IsInplace() && data) {
            data->UserSized = true;
            data->Width = FPopupWindow->GetWidth();
            data->Height = FPopupWindow->GetHeight();
        } else {
            properties->SetPopupWidth(FPopupWindow->GetWidth());
            properties->SetPopupHeight(FPopupWindow->GetHeight());
        }
    }
    if (properties->UsesLookupData() && GetLookupData()) GetLookupData()->ResetListSelection();
    if (properties->GetEditingStyle() == FixedList) UpdateViewAtCursor();
    if (!alive) return;
    LockChangeEvents(true);
    try {
        // A popup that edits the value writes the editor's text; a close that accepts it makes
        // that text the value before the close events tell of it, not only when the editor is
        // left. A text that does not validate stays modified and leaving the editor reports it.
        bool valid = true;
        if (properties->EditsValueInPopup() && IsAcceptingCloseUpReason(FCloseUpReason))
            valid = ValidateEditing(false);
        if (!alive) return;
        FireCloseUpEvents();
        if (!alive) return;
        // The value is posted only if the earlier check passed and a second validation, this time
        // raising errors, also succeeds.
        if (valid && properties->EditsValueInPopup() && properties->ImmediatePost &&
            HasPendingModification() && ValidateEditing(true))
            PostEditValue(false);
    } catch (...) {
        if (alive) LockChangeEvents(false);
        throw;
    }
    if (!alive) return;
    LockChangeEvents(false);
    if (alive) UpdateViewAtCursor();
}

// Handles keys only while the popup is open. Tab without Alt or Ctrl either closes with qzcrTab
// and consumes the key, when PostPopupValueOnTab is set, or returns leaving the key untouched.
// Alt+Up/Down, F4, Enter and Escape go through HandleEditKeyDown.
void TqzCustomDropDownEdit::HandlePopupKeyDown(Word& key, TShiftState shift) {
    if (!HasOpenPopup()) return;
    const bool alt = shift.Contains(ssAlt);
    if (key == VK_TAB && !alt && !shift.Contains(ssCtrl)) {
        if (GetActiveDropDownProperties()->GetPostPopupValueOnTab()) {
            CloseUp(qzcrTab);
            key = 0;
        }
        return;
    }
    if (((key == VK_UP || key == VK_DOWN) && alt) || ((key == VK_F4 || key == VK_RETURN || key == VK_ESCAPE) && !alt))
        HandleEditKeyDown(key, shift);
}

// Alt+Up/Down and F4 toggle the popup and are always consumed. Enter accepts only if
// RequestEditing succeeds; any other Enter or Escape cancels. Both run marked as a user change,
// and the old user-change state is restored afterwards, including on a throw. The key is consumed
// only if the popup actually closed; a close query that kept it open lets the key reach the base
// handler.
void TqzCustomDropDownEdit::HandleEditKeyDown(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    const bool alt = shift.Contains(ssAlt);
    if (((key == VK_UP || key == VK_DOWN) && alt) || (key == VK_F4 && !alt)) {
        if (HasOpenPopup())
            CloseUp(qzcrToggle);
        else
            SetDroppedDown(true);
        key = 0;
        return;
    }
    if ((key == VK_RETURN || key == VK_ESCAPE) && !alt && HasOpenPopup()) {
        SetPopupClosedByKey(true);
        {
            const bool oldUser = IsUserChange();
            SetUserChange(true);
            try {
                if (key == VK_RETURN && RequestEditing())
                    CloseUp(qzcrAccept);
                else if (alive)
                    CloseUp(qzcrCancel);
            } catch (...) {
                if (alive) SetUserChange(oldUser);
                throw;
            }
            if (!alive) return;
            SetUserChange(oldUser);
        }
        if (!HasOpenPopup()) {
            // Escape that closed the popup also releases any mouse capture.
            if (key == VK_ESCAPE && GetCapture()) ReleaseCapture();
            key = 0;
            return;
        }
    }
    inherited::HandleEditKeyDown(key, shift);
}

// A printable character typed under ImmediateDropDown opens the popup. When that popup takes
// focus, the character is posted to it and zeroed, so the inner edit does not receive it as well.
// Carriage return is never sent to the popup.
void TqzCustomDropDownEdit::HandleEditKeyPress(char32_t& ch) {
    const TLivenessToken alive = LivenessToken();
    auto* properties = GetActiveDropDownProperties();
    if (ch >= 32 && properties->GetImmediateDropDown() && !HasOpenPopup()) {
        SetDroppedDown(true);
        if (!alive) return;
        if (properties->PopupWindowCapturesFocus() && ch != U'\r' && CanShowPopup() &&
            GetPopupFocusedControl() && FPopupWindow && FPopupWindow->HandleAllocated()) {
            PostMessageA(FPopupWindow->GetHandle(), QZM_POPUPTYPEDCHAR, WPARAM(ch), 0);
            ch = 0;
            return;
        }
    }
    inherited::HandleEditKeyPress(ch);
}

// Only a user paste can open the popup. The inner text is compared before and after the paste, and
// a change under ImmediateDropDown opens it. QZM_LOCATETYPEDTEXT is posted to the editor itself,
// so the lookup search runs later from HandleWindowMessage.
void TqzCustomDropDownEdit::PasteFromClipboard() {
    if (!IsUserChange()) {
        inherited::PasteFromClipboard();
        return;
    }
    TWinControl* inner = GetInnerTextEditControl();
    const String before = inner ? inner->GetText() : String();
    const TLivenessToken alive = LivenessToken();
    inherited::PasteFromClipboard();
    if (!alive || !inner) return;
    if (inner->GetText() != before && GetActiveDropDownProperties()->GetImmediateDropDown() &&
        !HasOpenPopup()) {
        SetDroppedDown(true);
        if (alive && GetLookupData() && HandleAllocated())
            PostMessageA(GetHandle(), QZM_LOCATETYPEDTEXT, 0, 0);
    }
}

// Syncs the lookup list with the edit text under a click lock, then fires one click if the current
// key changed. FixedList always gets a find selection. FreeText gets one only when the caret sits
// at the end of the text and the text is a lookup text: for example "abc" (3 characters) with the
// caret at 3.
void TqzCustomDropDownEdit::LocateTypedText() {
    if (!HasOpenPopup() || !GetLookupData()) return;
    const TLivenessToken alive = LivenessToken();
    const Variant oldKey = GetLookupData()->GetCurrentKey();
    LockClick(true);
    try {
        GetLookupData()->SyncWithEditText();
    } catch (...) {
        if (alive) LockClick(false);
        throw;
    }
    if (!alive) return;
    LockClick(false);
    if (!VariantValuesEqualBoolAsText(oldKey, GetLookupData()->GetCurrentKey())) SetModifiedAndClick();
    if (!alive) return;
    const TqzTextEditingStyle style = GetActiveDropDownProperties()->GetEditingStyle();
    if (style == FixedList)
        SetFindSelection(true);
    else if (style == FreeText) {
        const String text = GetText();
        // The selection counts characters, not the bytes of the text.
        if (Utf8Length(text) == GetSelStart() && GetActiveDropDownProperties()->IsLookupText(text))
            SetFindSelection(true);
    }
}

// QZM_LOCATETYPEDTEXT is handled entirely here. CM_HINTSHOW is answered with 1 while the popup is
// open, as in the inner edit. A BiDi mode change is passed on to the popup and then to the base.
void TqzCustomDropDownEdit::HandleWindowMessage(TMessage& message) {
    switch (message.Msg) {
    case QZM_LOCATETYPEDTEXT:
        LocateTypedText();
        return;
    case CM_HINTSHOW:
        if (HasOpenPopup()) {
            message.Result = 1;
            return;
        }
        break;
    case CM_BIDIMODECHANGED:
        if (FPopupWindow) FPopupWindow->SetBiDiMode(GetBiDiMode());
        break;
    default:
        break;
    }
    inherited::HandleWindowMessage(message);
}

// The lookup list is attached again once a new handle exists.
void TqzCustomDropDownEdit::CreateHandle() {
    inherited::CreateHandle();
    AttachLookupList();
}

// The popup is closed, without an accepting reason, before the editor's window is destroyed.
void TqzCustomDropDownEdit::DestroyWnd() {
    CloseUp(qzcrUnknown);
    inherited::DestroyWnd();
}

KOV_PUBLISHED(TqzCustomDropDownEdit) {}
KOV_PUBLISHED(TqzCustomDropDownEditProperties) {}

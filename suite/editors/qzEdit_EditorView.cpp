// The editor control's view and surroundings: the view update at a point and at the cursor, the
// buttons under the mouse, auto size and stored size, in-place activation, the repository item,
// the clipboard and accelerator messages, and painting as a copy.
#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/classlib/Messages.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/FlagScope.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/WinCore.h"
#include "suite/editors/qzEdit.h"

namespace {

// Half-open test: right and bottom edges are outside, so for a rectangle {0, 0, 10, 10} the point
// (10, 5) is not inside and (9, 5) is.
bool PointInRect(const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The properties object that makes the class-level answers of an editor before its own
// properties exist.
std::unique_ptr<TqzCustomEditProperties> MakeProperties(TClass cls) {
    TqzInterfacedPersistent* made = TqzInterfacedPersistent::Create(cls, nullptr);
    auto* properties = dynamic_cast<TqzCustomEditProperties*>(made);
    // A created object of the wrong class is deleted before throwing, so it does not outlive the
    // failure.
    if (!properties) {
        delete made;
        throw EInvalidOperation("The properties class of an editor is not an editor properties class");
    }
    // The caller owns the result; in the class-level answers it is a temporary that is destroyed
    // right after being asked.
    return std::unique_ptr<TqzCustomEditProperties>(properties);
}

} // namespace

// ---- Class-level answers -----------------------------------------------------------------------

TqzContainerStyleClass TqzCustomEdit::GetStyleClass() {
    // Existing properties answer directly; otherwise a throwaway properties object of the editor's
    // properties class answers.
    if (FProperties) return FProperties->GetStyleClass();
    return MakeProperties(GetPropertiesClass())->GetStyleClass();
}

TqzContainerViewInfoClass TqzCustomEdit::GetViewInfoClass() {
    if (FProperties) return FProperties->GetViewInfoClass();
    return MakeProperties(GetPropertiesClass())->GetViewInfoClass();
}

TqzCustomEditViewInfo* TqzCustomEdit::GetViewInfo() const {
    return static_cast<TqzCustomEditViewInfo*>(TqzContainer::GetViewInfo());
}

bool TqzCustomEdit::IsNativeStyle() {
    return TqzCustomEditViewData::UsesNativeStyle(GetStyle()->GetLookAndFeel());
}

// The border's own extent: measured to the client rectangle it would take in the buttons too,
// and the window region made from it would cut them off.
TRect TqzCustomEdit::GetBorderExtent() {
    TqzCustomEditViewInfo* info = GetViewInfo();
    const TRect& b = info->Bounds;
    const TRect& c = info->BorderRect;
    // Each side is the gap between the outer bounds and the border rectangle, e.g. Bounds {0, 0,
    // 100, 21} and BorderRect {2, 2, 98, 19} give {2, 2, 2, 2}.
    return TRect{c.left - b.left, c.top - b.top, b.right - c.right, b.bottom - c.bottom};
}

// ---- View data ---------------------------------------------------------------------------------

void TqzCustomEdit::InitializeContentParams() {
    // This view data exists only to fill FContentParams and is freed on return; it needs
    // FProperties to be set. Marking the params valid lets CreateViewData reuse them for in-place
    // editors.
    std::unique_ptr<TqzCustomEditViewData> viewData(FProperties->CreateViewData(GetStyle(), FIsInplace));
    viewData->GetContentParams(FContentParams);
    FContentParams.IsValid = true;
}

// The caller owns the returned view data and must fill it with InitializeViewData before calling
// Calculate.
TqzCustomEditViewData* TqzCustomEdit::CreateViewData() {
    auto* style = static_cast<TqzCustomEditStyle*>(GetActiveStyle());
    TqzCustomEditViewData* viewData = GetPropertiesInUse()->CreateViewData(style, FIsInplace);
    // Cached content params are used only when in place and only after InitializeContentParams has
    // run.
    if (FIsInplace && FContentParams.IsValid) viewData->ContentParams = FContentParams;
    // Edit and WindowHandle stay unset when the inner edit is unavailable or no window exists.
    if (!IsInnerEditUnavailable()) viewData->Edit = this;
    if (HandleAllocated()) viewData->WindowHandle = GetHandle();
    return viewData;
}

void TqzCustomEdit::InitializeViewData(TqzCustomEditViewData* viewData) {
    viewData->Enabled = IsShownEnabled();
    viewData->Focused = Focused();
    viewData->HScrollBarVisible = IsHScrollBarVisible();
    viewData->VScrollBarVisible = IsVScrollBarVisible();
    viewData->InnerEdit = FInnerEdit;
    viewData->IsDesigning = IsDesigning();
}

void TqzCustomEdit::CalculateEditViewInfo(const TPoint& point, Integer button, TShiftState shift,
                                          bool isMouseEvent) {
    // The result goes into the editor's own view info, replacing the previous layout.
    std::unique_ptr<TqzCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    viewData->Calculate(GetControlCanvas(), GetControlSizeRect(this), point, button, shift, GetViewInfo(),
                        isMouseEvent);
}

// ---- View update -------------------------------------------------------------------------------

bool TqzCustomEdit::UpdateViewState(const TPoint& point, Integer button, TShiftState shift,
                                    bool isMouseEvent) {
    // Returns false without calculating when there is no window, the handle or editor is being
    // destroyed, or no properties exist.
    if (!HandleAllocated() || GetControlState().Contains(csDestroyingHandle) || IsEditorDestroying() ||
        !FProperties)
        return false;
    // While the editor holds the mouse, a recalculation at the cursor (the pointer crossing into
    // the inner edit tells of leaving and entering) is part of the drag: it presses and releases
    // buttons as a mouse event does, else the change would be lost to the next mouse event.
    isMouseEvent = isMouseEvent || FHandlingMouse || GetCapture() == GetHandle();
    // A remembered captured button is forgotten once the capture has moved elsewhere.
    if (FCapturedButtonIndex != -1 && GetCapture() != GetHandle()) FCapturedButtonIndex = -1;
    std::unique_ptr<TqzCustomEditViewInfo> old;
    if (isMouseEvent) {
        // Only mouse updates keep a copy of the previous view info; it is used to find what to
        // repaint and which buttons changed state. Otherwise old stays null.
        old.reset(static_cast<TqzCustomEditViewInfo*>(GetPropertiesInUse()->GetViewInfoClass()()));
        old->CopyFrom(GetViewInfo());
    }
    CalculateEditViewInfo(point, button, shift, isMouseEvent);
    // The inner edit's bounds are passed only when it is shown; otherwise an empty rectangle is
    // passed.
    TRect inner{0, 0, 0, 0};
    if (ShowsInnerEdit() && FInnerEditControl) inner = FInnerEditControl->GetBoundsRect();
    const bool changed = GetViewInfo()->InvalidateChangesInRect(this, inner, old.get());
    // A mouse update with no visible change stops here; other updates go on to resize and reshape
    // the window anyway.
    if (isMouseEvent && !changed) return false;
    // Adjusting bounds can lead to the editor being destroyed, so the token is checked before
    // anything else touches it.
    const TLivenessToken alive = LivenessToken();
    AdjustInnerControlBounds();
    if (!alive) return false;
    if (HandleAllocated()) {
        // While the region is rebuilt, FNoFrame makes WM_NCCALCSIZE answer 0 in
        // HandleWindowMessage; the scope restores the flag afterwards.
        TFlagScope noFrame(FNoFrame, true);
        UpdateWindowRegion();
    }
    // Press, release and click handling run only after the layout and region are settled.
    if (isMouseEvent) HandleButtonStateChange(old.get());
    return true;
}

void TqzCustomEdit::UpdateViewAtCursor() {
    // FUpdatingViewAtCursor blocks re-entry while an update at the cursor is already running.
    if (!HandleAllocated() || IsEditorDestroying() || FUpdatingViewAtCursor) return;
    TFlagScope updating(FUpdatingViewAtCursor, true);
    const TPoint cursor = QueryCursorPos();
    // The screen cursor position is turned into client coordinates. No button is passed, but
    // UpdateViewState still treats the call as a mouse event while mouse handling or capture is
    // active.
    const POINT p = ScreenToClient(POINT{cursor.x, cursor.y});
    UpdateViewState(TPoint{p.x, p.y}, 0, GetCurrentShiftState(), false);
}

void TqzCustomEdit::AdjustInnerControlBounds() {
    if (!HandleAllocated() || IsEditorDestroying()) return;
    // The current size is the starting point; CalculateAutoSize may replace either dimension, and
    // the position is kept.
    Integer width = GetWidth();
    Integer height = GetHeight();
    CalculateAutoSize(width, height);
    SetBounds(GetLeft(), GetTop(), width, height);
    if (FInnerEdit) AdjustInnerEditPosition();
}

void TqzCustomEdit::AdjustInnerEditPosition() {
    if (!FInnerEdit || !FInnerEditControl) return;
    // The inner edit fills the view info's client rectangle, e.g. {3, 3, 80, 18} gives left 3, top
    // 3, width 77 and height 15.
    const TRect r = GetViewInfo()->ClientRect;
    FInnerEditControl->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    RECT rect = r;
    AlignControls(FInnerEditControl, rect);
}

// ---- Size --------------------------------------------------------------------------------------

bool TqzCustomEdit::IsAutoHeight() { return FEditAutoSize && !FIsInplace; }

// Auto width holds only for a buttons layout value of 2.
bool TqzCustomEdit::IsAutoWidth() { return GetPropertiesInUse()->GetButtonsLayout() == 2; }

bool TqzCustomEdit::IsHeightStored() { return !IsAutoHeight(); }

// Width is left unstored only when auto height and auto width both hold; height is unstored
// whenever auto height holds.
bool TqzCustomEdit::IsWidthStored() { return !(IsAutoHeight() && IsAutoWidth()); }

void TqzCustomEdit::GetSizeParameters(TqzEditSizeParameters& parameters) {
    parameters.MaxLineCount = 1;
    parameters.Width = GetWidth();
}

void TqzCustomEdit::CalculateAutoSize(Integer& width, Integer& height) {
    // Nothing changes unless auto height holds and properties exist.
    if (!IsAutoHeight() || !FProperties) return;
    TqzEditSizeParameters parameters;
    GetSizeParameters(parameters);
    std::unique_ptr<TqzCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    TSize size{0, 0};
    viewData->GetEditSize(GetScreenCanvas(), GetEditValue(), parameters, size);
    const TAlign align = GetAlign();
    // The width is replaced only when the alignment leaves it free, i.e. not top, bottom, client
    // or custom.
    if (IsAutoWidth() && align != alTop && align != alBottom && align != alClient && align != alCustom)
        width = size.cx;
    // The height is replaced unless the alignment is left, right, client or custom.
    if (align != alLeft && align != alRight && align != alClient && align != alCustom) height = size.cy;
}

bool TqzCustomEdit::CanResize(Integer& newWidth, Integer& newHeight) {
    // The base class may veto the resize first; only then are the proposed sizes adjusted in
    // place.
    if (!TqzContainer::CanResize(newWidth, newHeight)) return false;
    if (HandleAllocated() && !IsEditorDestroying()) CalculateAutoSize(newWidth, newHeight);
    return true;
}

void TqzCustomEdit::RequestAlign() {
    // The base request may destroy the editor, so the update at the cursor runs only if it still
    // exists.
    const TLivenessToken alive = LivenessToken();
    TqzContainer::RequestAlign();
    if (alive) UpdateViewAtCursor();
}

void TqzCustomEdit::SetAutoSize(bool value) {
    // In-place editors and unchanged values are ignored; turning auto size off keeps the current
    // size.
    if (FEditAutoSize == value || FIsInplace) return;
    FEditAutoSize = value;
    if (!value) return;
    // A window is created first when a parent chain has one, because AdjustInnerControlBounds does
    // nothing without a handle.
    if (GetParent() && AnyParentHasHandle(this)) HandleNeeded();
    AdjustInnerControlBounds();
    UpdateViewAtCursor();
}

Integer TqzCustomEdit::GetHeight() {
    // Reading the height creates the window on demand, since auto sizing in CanResize happens only
    // when a handle exists.
    if (!HandleAllocated() && GetParent() && AnyParentHasHandle(this)) HandleNeeded();
    return TControl::GetHeight();
}

// ---- Buttons and mouse -------------------------------------------------------------------------

Integer TqzCustomEdit::GetButtonIndexAt(const TPoint& point) {
    TqzCustomEditViewInfo* info = GetViewInfo();
    // The first button whose bounds contain the point wins. The result is a position in
    // ButtonsInfo, not a button collection index, and -1 means none.
    for (Integer i = 0; i < Integer(info->ButtonsInfo.size()); ++i)
        if (PointInRect(info->ButtonsInfo[i]->Bounds, point)) return i;
    return -1;
}

Integer TqzCustomEdit::GetDefaultButtonIndex() {
    TqzCustomEditViewInfo* info = GetViewInfo();
    // Unlike GetButtonIndexAt, a missing view info is tolerated here and yields -1.
    if (!info) return -1;
    for (Integer i = 0; i < Integer(info->ButtonsInfo.size()); ++i)
        if (info->ButtonsInfo[i]->Data.Default) return i;
    return -1;
}

void TqzCustomEdit::ClickDefaultButton() {
    const Integer index = GetDefaultButtonIndex();
    if (index != -1) FireButtonClickEvent(index);
}

void TqzCustomEdit::FireButtonClickEvent(Integer index) {
    TqzCustomEditViewInfo* info = GetViewInfo();
    // Positions outside ButtonsInfo are ignored; a valid position is mapped to the button's
    // collection index.
    if (index < 0 || index >= Integer(info->ButtonsInfo.size())) return;
    const Integer buttonIndex = info->ButtonsInfo[index]->ButtonIndex;
    const TLivenessToken alive = LivenessToken();
    FProperties->OnButtonClick(this, buttonIndex);
    // The editor's own properties are notified first; with a repository item, the properties in
    // use are notified too if the editor survived.
    if (alive && FRepositoryItem) GetPropertiesInUse()->OnButtonClick(this, buttonIndex);
}

void TqzCustomEdit::HandleButtonStateChange(TqzCustomEditViewInfo* oldViewInfo) {
    if (!oldViewInfo) return;
    TqzCustomEditViewInfo* info = GetViewInfo();
    const Integer oldPressed = oldViewInfo->PressedButton;
    const Integer pressed = info->PressedButton;
    const Integer hot = info->HotButton;
    // Nothing happens unless the pressed or hot button changed.
    if (oldPressed == pressed && oldViewInfo->HotButton == hot) return;
    const TLivenessToken alive = LivenessToken();
    // For a button pressed before, nothing happens if it is still pressed; otherwise it is
    // released, and a click fires only if it is still hot. E.g. old pressed 1, now pressed -1 and
    // hot 1 gives release plus click, while hot -1 gives release only.
    if (oldPressed != -1) {
        if (oldPressed == pressed) return;
        HandleButtonRelease(oldPressed);
        if (alive && oldPressed == GetViewInfo()->HotButton) FireButtonClickEvent(oldPressed);
    } else if (pressed != -1) {
        HandleButtonPress(pressed);
    }
}

void TqzCustomEdit::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    // A left press while the timer armed by ActivateByMouse runs counts as the second click: the
    // timer stops, and outside the buttons the press becomes a double click.
    if (button == mbLeft && FDblClickTimer && FDblClickTimer->GetEnabled()) {
        FDblClickTimer->SetEnabled(false);
        if (GetButtonIndexAt(TPoint{x, y}) == -1) {
            TqzContainer::HandleDblClick();
            if (!alive) return;
        }
    }
    {
        // FHandlingMouse makes any view update at the cursor during the base handler count as a
        // mouse event.
        TFlagScope mouse(FHandlingMouse, true);
        TqzControl::HandleMouseDown(button, shift, x, y);
        if (!alive) return;
        UpdateViewState(TPoint{x, y}, GetMouseButtonCode(button), shift, true);
    }
    if (!alive || button != mbLeft) return;
    const Integer index = GetButtonIndexAt(TPoint{x, y});
    // The button is remembered only if it ended up pressed and the mouse was captured;
    // UpdateViewState forgets it when capture is lost.
    if (index != -1 && GetViewInfo()->ButtonsInfo[index]->Data.State == qzebsPressed && GetMouseCapture())
        FCapturedButtonIndex = index;
}

void TqzCustomEdit::HandleMouseMove(TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseMove(shift, x, y);
    if (!alive) return;
    UpdateViewState(TPoint{x, y}, 0, shift, true);
    if (alive) BeginMouseTracking(this, GetHotZoneRect(), this);
}

void TqzCustomEdit::HandleMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseUp(button, shift, x, y);
    if (alive) UpdateViewState(TPoint{x, y}, GetMouseButtonCode(button), shift, true);
}

// A double click over a button is replayed as a left press followed by Click, not as a double
// click.
void TqzCustomEdit::HandleDblClick() {
    const TPoint cursor = QueryCursorPos();
    const POINT p = ScreenToClient(POINT{cursor.x, cursor.y});
    if (GetButtonIndexAt(TPoint{p.x, p.y}) == -1) {
        TqzContainer::HandleDblClick();
        return;
    }
    const TLivenessToken alive = LivenessToken();
    TShiftState shift = GetCurrentShiftState();
    // The left button is down during a double click, so ssLeft is added to the current shift
    // state.
    shift.Include(ssLeft);
    HandleMouseDown(mbLeft, shift, p.x, p.y);
    if (alive) Click();
}

// ---- In-place activation -----------------------------------------------------------------------

void TqzCustomEdit::Activate(TqzCustomEditData*& editData) {
    if (!editData) {
        // Edit data is created from the editor's edit data class only when the caller gave none,
        // and it is written back to the caller's pointer.
        if (TqzCustomEditDataClass cls = GetEditDataClass()) editData = cls(this);
    }
    FEditData = editData;
    // The Cleared flag is handled once and then reset.
    if (FEditData && FEditData->Cleared) {
        HandleEditDataCleared();
        FEditData->Cleared = false;
    }
    const TLivenessToken alive = LivenessToken();
    SetVisible(true);
    if (!alive) return;
    // Focus and auto-select happen only when a window exists and can take focus.
    if (HandleAllocated() && CanFocus()) {
        SetFocus();
        if (!alive) return;
        if (GetPropertiesInUse()->GetAutoSelect()) SelectAll();
    }
    if (!alive) return;
    SynchronizeDisplayValue();
    // The modified flag is reset after synchronizing the display value, so activation itself does
    // not count as a change.
    if (alive) SetModifiedFlag(false);
}

void TqzCustomEdit::ActivateByKey(char32_t key, TqzCustomEditData*& editData) {
    // The inner edit hook lasts for the whole activation; it is removed on both normal and
    // exceptional exit, but only if the editor still exists.
    HookInnerEditWndProc();
    const TLivenessToken alive = LivenessToken();
    try {
        Activate(editData);
        // The activation key is sent on as a character only when ForwardsActivationKey accepts it.
        if (alive && ForwardsActivationKey(key)) SendMessageA(GetHandle(), WM_CHAR, WPARAM(key), 0);
    } catch (...) {
        if (alive) UnhookInnerEditWndProc();
        throw;
    }
    if (alive) UnhookInnerEditWndProc();
}

void TqzCustomEdit::ActivateByMouse(TShiftState shift, Integer x, Integer y, TqzCustomEditData*& editData) {
    const TLivenessToken alive = LivenessToken();
    Activate(editData);
    if (!alive) return;
    POINT p{x, y};
    // x and y are in the parent's client coordinates and are mapped through the screen into the
    // editor's own.
    if (GetParent()) p = ScreenToClient(GetParent()->ClientToScreen(p));
    const WPARAM keys = WPARAM(ShiftStateToMouseKeyFlags(shift));
    if (shift.Contains(ssLeft)) {
        // MAKELPARAM keeps only the low 16 bits of each coordinate.
        SendMessageA(GetHandle(), WM_LBUTTONDOWN, keys, MAKELPARAM(WORD(p.x), WORD(p.y)));
        if (!alive) return;
        // If the physical left button is already up, the capture taken by the synthetic press is
        // released.
        if (GetCapture() == GetHandle() && !GetCurrentShiftState().Contains(ssLeft)) ReleaseCapture();
    } else {
        SendMessageA(GetHandle(), WM_LBUTTONUP, keys, MAKELPARAM(WORD(p.x), WORD(p.y)));
        if (!alive) return;
    }
    // Arms the double-click timer so that HandleMouseDown treats the next left press as a double
    // click.
    FDblClickTimer->SetEnabled(true);
}

// ---- Repository item ---------------------------------------------------------------------------

bool TqzCustomEdit::IsRepositoryItemAcceptable(TqzEditRepositoryItem* item) {
    // Null is always acceptable; otherwise the item's properties class must inherit from the
    // editor's properties class.
    return item == nullptr || item->GetPropertiesClass()->InheritsFrom(GetPropertiesClass());
}

void TqzCustomEdit::SetRepositoryItem(TqzEditRepositoryItem* value) {
    if (value == FRepositoryItem) return;
    // An unacceptable item is rejected before any state changes.
    if (!IsRepositoryItemAcceptable(value))
        throw EInvalidOperation(LocalizeSuiteText("The repository item is not acceptable"));
    BeforeRepositoryItemChange();
    if (FRepositoryItem) FRepositoryItem->RemoveListener(this);
    FRepositoryItem = value;
    if (FRepositoryItem) {
        FRepositoryItem->AddListener(this);
        // With an item attached, the editor's own properties stop driving changes and defaults,
        // and the item's properties are applied at once.
        FProperties->SetOnPropertiesChanged(nullptr);
        FProperties->SetDefaultValuesProvider(nullptr);
        PropertiesChanged(FRepositoryItem);
    } else if (!GetComponentState().Contains(csLoading) && !IsEditorDestroying()) {
        FProperties->SetOnPropertiesChanged(MakeEvent(this, &TqzCustomEdit::ApplyActiveProperties));
        FProperties->SetDefaultValuesProvider(FDataBinding->GetDefaultValuesProvider());
    }
    RepositoryItemChanged();
}

void TqzCustomEdit::ItemRemoved(TqzEditRepositoryItem* sender) {
    // Only the pointer is cleared; no listener removal and no hook restoration happen here.
    if (sender == FRepositoryItem) FRepositoryItem = nullptr;
}

void TqzCustomEdit::PropertiesChanged(TqzEditRepositoryItem* sender) {
    // Changes are ignored while loading or being destroyed.
    if (GetComponentState().Contains(csLoading) || IsEditorDestroying()) return;
    ApplyActiveProperties(sender->GetProperties());
}

void TqzCustomEdit::Notification(TComponent* component, TOperation operation) {
    TqzContainer::Notification(component, operation);
    if (operation != opRemove) return;
    // On removal, references to the freed component are dropped; losing the inner edit control
    // clears both inner edit pointers.
    if (component == FRepositoryItem) FRepositoryItem = nullptr;
    if (component == FInnerEditControl) {
        FInnerEditControl = nullptr;
        FInnerEdit = nullptr;
    }
}

// ---- Messages ----------------------------------------------------------------------------------

bool TqzCustomEdit::IsChildWindow(HWND window) { return IsWindowOwnedByControl(this, window); }

void TqzCustomEdit::GetTabOrderList(std::vector<TWinControl*>& list) const {
    TqzContainer::GetTabOrderList(list);
    if (!FIsInplace || !GetVisible() || !GetParent()) return;
    // A visible in-place editor removes its parent from the tab order list.
    list.erase(std::remove(list.begin(), list.end(), GetParent()), list.end());
}

void TqzCustomEdit::HandleWindowMessage(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    switch (message.Msg) {
    case WM_COPY:
        CopyToClipboard();
        return;
    case WM_CUT: {
        TFlagScope user(FUserChange, true);
        // Cut falls back to copy when the editor is read-only or the data source is inactive, so
        // no text is removed. FUserChange marks the change as the user's.
        if (GetPropertiesInUse()->GetReadOnly() || !FDataBinding->IsSourceActive())
            CopyToClipboard();
        else
            CutToClipboard();
        return;
    }
    case WM_PASTE:
        // Paste happens only when the editor is editable and the data source is active; otherwise
        // the message is swallowed.
        if (!GetPropertiesInUse()->GetReadOnly() && FDataBinding->IsSourceActive()) {
            TFlagScope user(FUserChange, true);
            PasteFromClipboard();
        }
        return;
    case WM_NCCALCSIZE:
        // While FNoFrame is set, the message is answered with 0 and never reaches the base
        // handler.
        if (FNoFrame) {
            message.Result = 0;
            return;
        }
        break;
    // The first enabled button whose caption accelerator matches the character is clicked, and
    // result 1 reports the character as handled.
    case CM_DIALOGCHAR: {
        TqzEditButtons* buttons = GetPropertiesInUse()->GetButtons();
        TqzCustomEditViewInfo* info = GetViewInfo();
        for (Integer i = 0; i < Integer(info->ButtonsInfo.size()); ++i) {
            TqzEditButtonViewInfo* button = info->ButtonsInfo[i].get();
            // View info entries whose collection index is outside the button collection are
            // skipped.
            if (button->ButtonIndex < 0 || button->ButtonIndex >= buttons->GetCount()) continue;
            TqzEditButton* item = buttons->GetItem(button->ButtonIndex);
            if (!item->GetEnabled() || !IsAccel(UINT(message.WParam), item->GetCaption())) continue;
            FireButtonClickEvent(i);
            message.Result = 1;
            return;
        }
        break;
    }
    default:
        break;
    }
    TqzContainer::HandleWindowMessage(message);
    // After base handling, a change that leaves the editor showing re-runs the layout.
    if (alive && message.Msg == CM_SHOWINGCHANGED && GetShowing()) AdjustInnerControlBounds();
}

// ---- Painting as a copy ------------------------------------------------------------------------

void TqzCustomEdit::Paint() {
    // Copy painting is used only when csPaintCopy is set and the editor is data bound.
    if (GetControlState().Contains(csPaintCopy) && IsDataBound())
        PaintForCopy(GetCanvas());
    else
        TqzContainer::Paint();
}

void TqzCustomEdit::PaintForCopy(TCanvas* canvas) {
    TFlagScope painting(FPaintingCopy, true);
    TqzCustomEditProperties* properties = GetPropertiesInUse();
    // A separate view info is used, so the editor's own layout is untouched. It is filled from the
    // binding's stored value rather than the edit value.
    std::unique_ptr<TqzCustomEditViewInfo> info(
        static_cast<TqzCustomEditViewInfo*>(properties->GetViewInfoClass()()));
    std::unique_ptr<TqzCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    Variant value;
    FDataBinding->GetStoredValue(value);
    TqzCanvas qzCanvas(canvas);
    viewData->EditValueToViewInfo(&qzCanvas, value, info.get());
    const TRect bounds = GetControlSizeRect(this);
    // The point (-1, -1) with no button and no shift keeps any button from being hot or pressed in
    // the copy.
    viewData->Calculate(&qzCanvas, bounds, TPoint{-1, -1}, 0, TShiftState(), info.get(), false);
    info->Draw(&qzCanvas);
    // The painted bounds are excluded from the canvas clip region, so later painting on that
    // canvas leaves them alone.
    ExcludeClipRect(canvas->GetHandle(), bounds.left, bounds.top, bounds.right, bounds.bottom);
}

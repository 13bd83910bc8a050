// The container control: construction from its styles, the view-state update that lays out,
// styles and repaints the pair of windows, and the focus, key, mouse, cursor, drag and message
// handling that makes the container and its inner control behave as one control.
#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Numbers.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/WinCore.h"
#include "suite/foundation/qzContainer.h"
#include "suite/foundation/ybOffice11.h"

namespace {

// Factory that GetViewInfoClass hands out; InitializeContainer passes the new object to FViewInfo,
// which then owns it.
TqzContainerViewInfo* MakeContainerViewInfo() { return new TqzContainerViewInfo; }

// Compares all four sides one by one, so that the inner control's bounds and region are set only
// when they really change.
bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Half-open test: the right and bottom edges are outside, so for {0,0,10,10} the point (9,9) is
// inside and (10,5) is not.
bool PointInRect(const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

TqzContainer::TqzContainer(TComponent* owner) : TqzContainer(owner, false) {}

// With deferInitialization set, the styles, view info and control style are left unset;
// InitializeContainer must run before any member that reads FStyles or FViewInfo.
TqzContainer::TqzContainer(TComponent* owner, bool deferInitialization) : TqzControl(owner) {
    if (!deferInitialization) InitializeContainer();
}

// FConstructing is held for the whole body so that StyleChanged, HandleColorChange and
// CMFontChanged, which fire as colour and style are set here, take their early paths and write
// nothing back into the styles.
void TqzContainer::InitializeContainer() {
    FConstructing = true;
    // The styles object comes from the factory GetStylesClass returns, given this control and the
    // single-style factory from GetStyleClass; its change handler is attached before any other
    // style is read.
    FStyles.reset(GetStylesClass()(this, GetStyleClass()));
    FStyles->SetChangeHandler(MakeEvent(this, &TqzContainer::StyleChanged));
    // FActiveStyleState is cached next to FActiveStyle so that GetActiveStyle reselects only when
    // the view info's state differs from it.
    FActiveStyle = FStyles->NormalStyle();
    FActiveStyleState = qzcsNormal;
    FViewInfo.reset(GetViewInfoClass()());
    GetLookAndFeel()->SetMaster(GetStyle()->GetLookAndFeel());
    TControlStyle style = GetControlStyle();
    style.Include(csCaptureMouse);
    style.Include(csSetCaption);
    SetControlStyle(style);
    SetTabStop(true);
    // The parent's colour is followed only when the class defaults to it, the control is not
    // in-place and the normal style has no colour of its own; otherwise the window colour is set.
    SetParentColor(DefaultsToParentColor() && !IsInplace() && !GetStyle()->IsValueAssigned(svColor));
    if (!GetParentColor()) SetColor(clWindow);
    ResetInnerControlRegion();
    FConstructing = false;
}

// Mouse tracking ends first, and FDestroying is raised before the view info is freed, so
// StyleChanged, UpdateViewState, AdjustClientRect and WMWindowPosChanging all return at once from
// here on.
TqzContainer::~TqzContainer() {
    EndMouseTracking(this);
    FDestroying = true;
    FViewInfo.reset();
    if (FStyles) {
        // The handler is detached before the styles are freed, so nothing the styles report while
        // being torn down reaches StyleChanged.
        FStyles->SetChangeHandler(nullptr);
        FStyles.reset();
    }
}

TqzContainerStyleClass TqzContainer::GetStyleClass() { return &TqzContainerStyle::CreateInstance; }
TqzContainerStylesClass TqzContainer::GetStylesClass() { return &TqzContainerStyles::CreateInstance; }
TqzContainerViewInfoClass TqzContainer::GetViewInfoClass() { return &MakeContainerViewInfo; }

// FreeNotification makes Notification clear FInnerControl when the inner control is freed, so the
// pointer is not held past its lifetime.
void TqzContainer::SetInnerControl(TWinControl* value) {
    FInnerControl = value;
    if (value) value->FreeNotification(this);
}

TWinControl* TqzContainer::GetActiveControl() { return FInnerControl ? FInnerControl : this; }

// ---- Styles ------------------------------------------------------------------------------------

TqzContainerStyle* TqzContainer::GetActiveStyle() {
    // The style is reselected lazily, only when the view state has changed; before FViewInfo
    // exists the cached normal style is returned.
    if (FViewInfo && FViewInfo->ContainerState != FActiveStyleState) {
        FActiveStyle = SelectStateStyle();
        FActiveStyleState = FViewInfo->ContainerState;
    }
    return FActiveStyle;
}

// Precedence is disabled, then focused, then hot (only when the normal style hot-tracks), then
// normal: a state of focused plus hot gives the focused style.
TqzContainerStyle* TqzContainer::SelectStateStyle() {
    const Integer state = FViewInfo->ContainerState;
    if (state & qzcsDisabled) return GetStyleDisabled();
    if (state & qzcsFocused) return GetStyleFocused();
    if (GetStyle()->GetHotTrack() && (state & qzcsHot)) return GetStyleHot();
    return GetStyle();
}

void TqzContainer::StyleChanged(TqzContainerStyle*) {
    // Changes during construction, destruction or loading are ignored; the layout is redone first,
    // then colour and font are pushed under FInternalChange so the control's own change handlers
    // do not write them back into the style.
    if (FConstructing || FDestroying || GetComponentState().Contains(csLoading)) return;
    RecalculateAtCursor();
    TFlagScope internal(FInternalChange);
    TqzContainerStyle* normal = GetStyle();
    // The style's colour is applied unless the control follows its parent's colour and the style
    // has no colour assigned.
    if (!(GetParentColor() && !normal->IsValueAssigned(svColor))) SetColor(normal->GetColorForControl());
    if (TFont* font = normal->GetFont()) GetFont()->Assign(font);
}

void TqzContainer::HandleColorChange() {
    // Before the styles exist, only the base handling runs.
    if (FConstructing || !FStyles) return TqzControl::HandleColorChange();
    // An internal change was caused by the style itself, so it is only drawn, not stored again.
    if (FInternalChange) {
        TqzControl::HandleColorChange();
        RecalculateAtCursor();
        return;
    }
    // The colour set on the control becomes the normal style's; the style's notice sets it on
    // the control again as an internal change, which ends there.
    GetStyle()->SetColor(GetColor());
}

// ---- View info ---------------------------------------------------------------------------------

bool TqzContainer::IsNativeStyle() {
    return IsNativeStyleUsable(GetStyle()->GetLookAndFeel()->GetNativeStyle(), GetThemeType());
}

// A shadow is drawn only outside the native style, even when the active style asks for one.
bool TqzContainer::HasShadow() { return GetActiveStyle()->GetShadow() && !FViewInfo->NativeStyle; }

// The first matching bit wins: disabled gives 4, focused 5, hot 2, otherwise 1.
Integer TqzContainer::GetThemeState() {
    const Integer state = FViewInfo->ContainerState;
    if (state & qzcsDisabled) return 4;
    if (state & qzcsFocused) return 5;
    if (state & qzcsHot) return 2;
    return 1;
}

// Gives how far the border reaches in from each side. For a single border of width w with only the
// left and top edges: {w,w,0,0}; with a shadow as well: {w,w,3,3}.
TRect TqzContainer::GetBorderExtent() {
    TqzContainerStyle* style = GetActiveStyle();
    TRect extent{0, 0, 0, 0};
    // A transparent border reserves 2 on every side, whatever the border style.
    if (style->GetTransparentBorder()) {
        extent = TRect{2, 2, 2, 2};
    } else if (!style->SupportsBorder() || (FViewInfo->NativeStyle && GetStyle()->GetBorderStyle() == cbsNone)) {
    } else if (FViewInfo->NativeStyle) {
        extent = TRect{2, 2, 2, 2};
    } else {
        const Integer width = GetContainerBorderWidth(FViewInfo->BorderStyle);
        const TqzBorders edges = style->GetEdges();
        if (edges.Contains(bLeft)) extent.left = width;
        if (edges.Contains(bTop)) extent.top = width;
        if (edges.Contains(bRight)) extent.right = width;
        if (edges.Contains(bBottom)) extent.bottom = width;
    }
    // The shadow occupies only the right and bottom sides.
    if (HasShadow()) {
        extent.right += 3;
        extent.bottom += 3;
    }
    return extent;
}

// The area in which the pointer counts as hot; in-place controls use their whole rectangle.
TRect TqzContainer::GetHotZoneRect() {
    TRect r = GetControlSizeRect(this);
    if (IsInplace()) return r;
    TqzContainerStyle* normal = GetStyle();
    // The shadow strip is never part of the hot zone.
    if (HasShadow()) {
        r.right -= 3;
        r.bottom -= 3;
    }
    const bool transparent = normal->GetTransparentBorder();
    if (normal->SupportsBorder()) {
        if (!FViewInfo->NativeStyle) {
            // For a non-native transparent border, InflateRect by width minus 2 moves each side; a
            // width of 1 moves each side in by one. The sides without an edge are then adjusted by
            // the border width.
            if (transparent) {
                const Integer width = GetContainerBorderWidth(FViewInfo->BorderStyle);
                InflateRect(&r, width - 2, width - 2);
                ShrinkSidesWithoutEdges(r, width, normal->GetEdges());
            }
        } else if (normal->GetBorderStyle() == cbsNone && transparent) {
            InflateRect(&r, -2, -2);
        }
    } else if (transparent) {
        InflateRect(&r, -2, -2);
    }
    return r;
}

// Fills the view info from the control's state at point: state, active style, border style, theme
// data, rectangles and colours. UpdateViewState and, through it, RecalculateAtCursor call it
// before any layout.
void TqzContainer::CalculateViewInfo(const TPoint& point, bool hotTrackAllowed) {
    TqzContainerViewInfo* info = FViewInfo.get();
    info->NativeStyle = IsNativeStyle();
    // The width from the previous pass is kept to detect a border that has become thinner.
    const Integer oldWidth = GetContainerBorderWidth(info->BorderStyle);
    info->Bounds = GetControlSizeRect(this);
    // Computes the state bits, the hot-track state and the border style; it runs once more when
    // the border gets thinner.
    auto computeState = [&] {
        Integer state;
        if (!IsShownEnabled())
            state = qzcsDisabled;
        else if (IsDesigning())
            state = qzcsNormal;
        else
            state = Focused() ? qzcsFocused : qzcsNormal;
        // GetHotZoneRect reads the border style still stored in info, which on the first pass is
        // the old one.
        if (hotTrackAllowed && PointInRect(GetHotZoneRect(), point)) state |= qzcsHot;
        info->ContainerState = state;
        // GetActiveStyle sees the ContainerState just stored, so the active style already matches
        // the new state.
        TqzContainerStyle* active = GetActiveStyle();
        if (!GetStyle()->GetHotTrack())
            info->HotState = qzhsNone;
        else
            info->HotState = (state & (qzcsFocused | qzcsHot)) ? qzhsHighlighted : qzhsNormal;
        if (info->NativeStyle) {
            info->BorderStyle = GetStyle()->GetBorderStyle();
        } else {
            TqzContainerBorderStyle border = active->GetBorderStyle();
            // Ultra-flat and Office 11 borders are laid out as single ones; only their colour
            // differs, chosen below.
            if (border == cbsUltraFlat || border == cbsOffice11) border = cbsSingle;
            info->BorderStyle = border;
        }
    };
    computeState();
    // When the border has thinned, the hot test is repeated against the hot zone for the new
    // width; otherwise a point near the edge could keep or lose the hot bit wrongly.
    if (!info->NativeStyle && GetContainerBorderWidth(info->BorderStyle) < oldWidth) computeState();
    if (info->NativeStyle) {
        info->ThemedObjectType = GetThemeType();
        info->ThemePart = GetThemePart();
        info->ThemeState = GetThemeState();
    }
    TqzContainerStyle* active = GetActiveStyle();
    const TRect extent = GetBorderExtent();
    // BorderRect is Bounds less the extent: Bounds {0,0,100,20} with extent {1,1,1,1} gives
    // {1,1,99,19}.
    info->BorderRect = TRect{info->Bounds.left + extent.left, info->Bounds.top + extent.top,
                             info->Bounds.right - extent.right, info->Bounds.bottom - extent.bottom};
    // The client area equals the area inside the border; AdjustInnerControlBounds places the inner
    // control there.
    info->ClientRect = info->BorderRect;
    info->BorderWidth = GetContainerBorderWidth(info->BorderStyle);
    info->Edges = active->GetEdges();
    info->Shadow = HasShadow();
    const TqzContainerBorderStyle activeBorder = active->GetBorderStyle();
    // Ultra-flat and Office 11 borders take a state colour; all other border styles take the
    // style's colour.
    if (activeBorder != cbsUltraFlat && activeBorder != cbsOffice11) {
        info->BorderColor = active->GetBorderColor();
    } else {
        const Integer state = info->ContainerState;
        // Highlighted when focused, when hot under hot tracking, or when enabled at design time.
        const bool highlighted = (state & qzcsFocused) || ((state & qzcsHot) && GetStyle()->GetHotTrack()) ||
                                 (IsDesigning() && GetEnabled());
        if (!highlighted)
            info->BorderColor = clBtnShadow;
        else
            info->BorderColor = activeBorder == cbsOffice11 ? SchemeColor40 : clHighlight;
    }
    info->SetBackgroundColor(active->GetColor());
}

// Recalculates the view, then places and styles the inner control, sets the regions and repaints;
// it always returns true, and its last parameter is not read.
bool TqzContainer::UpdateViewState(const TPoint& point, Integer button, TShiftState shift, bool) {
    // SetBounds on the inner control can report back into this method; FSettingInnerBounds stops
    // that nested pass.
    if (FSettingInnerBounds || FDestroying) return true;
    // Hot tracking is off while any button or shift key is down.
    const bool hotTrackAllowed = shift.empty() && button == 0 && GetActiveStyle()->GetHotTrack();
    CalculateViewInfo(point, hotTrackAllowed);
    // The order matters: each step reads what CalculateViewInfo has just stored in FViewInfo.
    AdjustInnerControlBounds();
    ApplyStyleToInnerControl();
    UpdateWindowRegion();
    if (HandleAllocated()) {
        // With an inner window only the frame between the whole rectangle and BorderRect is
        // repainted; the inner window paints its own area.
        if (FInnerControl)
            InvalidateFrameBetween(GetHandle(), GetControlSizeRect(this), FViewInfo->BorderRect, false);
        else
            InvalidateControlRect(this, GetControlSizeRect(this), false);
    }
    // Tracking is started while hot, so that leaving the hot zone arrives as MouseTrackingLeave.
    if (FViewInfo->ContainerState & qzcsHot) BeginMouseTracking(this, GetHotZoneRect(), this);
    return true;
}

// Re-evaluates the view at the current cursor position with no button pressed. FRecalculating
// blocks nested calls, for example UpdateViewState setting the inner control's colour, which can
// lead back here.
void TqzContainer::RecalculateAtCursor(bool flag) {
    if (!HandleAllocated() || FDestroying || FRecalculating) return;
    TFlagScope recalculating(FRecalculating);
    const TShiftState shift = GetCurrentShiftState();
    TPoint cursor = QueryCursorPos();
    // The cursor is read in screen coordinates and turned into this control's client coordinates.
    const POINT p = ScreenToClient(POINT{cursor.x, cursor.y});
    UpdateViewState(TPoint{p.x, p.y}, 0, shift, flag);
}

// While FAlignLock is positive the inner control keeps its bounds; unchanged bounds are skipped to
// avoid needless realignment.
void TqzContainer::AdjustInnerControlBounds() {
    if (!FInnerControl || FAlignLock > 0) return;
    const TRect r = FViewInfo->ClientRect;
    const TRect current = FInnerControl->GetBoundsRect();
    if (SameRect(current, r)) return;
    TFlagScope setting(FSettingInnerBounds);
    FInnerControl->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TqzContainer::ApplyStyleToInnerControl() {
    if (!FInnerControl) return;
    FInnerControl->SetColor(FViewInfo->BackgroundColor);
    FInnerControl->GetFont()->Assign(GetActiveStyle()->GetEffectiveFont());
}

// Bounds less the extent, grown back by the border width. Single border of width 1 on all edges,
// no shadow: {0,0,100,20} becomes {1,1,99,19}, then {0,0,100,20}; with a shadow, {1,1,96,16} then
// {0,0,97,17}.
TRect TqzContainer::GetRegionRect() {
    const TRect extent = GetBorderExtent();
    TRect r{FViewInfo->Bounds.left + extent.left, FViewInfo->Bounds.top + extent.top,
            FViewInfo->Bounds.right - extent.right, FViewInfo->Bounds.bottom - extent.bottom};
    const Integer width = GetContainerBorderWidth(FViewInfo->BorderStyle);
    InflateRect(&r, width, width);
    ShrinkSidesWithoutEdges(r, width, GetStyle()->GetEdges());
    return r;
}

void TqzContainer::UpdateWindowRegion() {
    if (!HandleAllocated()) return;
    // The native style with a border passes the no-region flag, together with the shadow flag.
    const bool noRegion = FViewInfo->NativeStyle && FViewInfo->BorderStyle != cbsNone;
    ApplyWindowRegion(GetHandle(), GetRegionRect(), noRegion, TRect{0, 0, 0, 0}, FViewInfo->Shadow);
    // What the inner window shows may change with the view (an editor shows its native edit only
    // while it is active, or left-aligned).
    UpdateInnerControlRegion();
}

// The inner window's region follows the part of it that the client area shows. The window itself
// is asked what it has, not what was set last: a window made again has lost its region, and one
// computed before the window existed was never set.
void TqzContainer::UpdateInnerControlRegion() {
    if (!FInnerControl || FConstructing || FDestroying || !FInnerControl->HandleAllocated()) return;
    bool whole = true;
    TRect visible{};
    CalculateInnerControlRegion(whole, visible);
    if (!FInnerControl || !FInnerControl->HandleAllocated()) return;
    ApplyWindowRegion(FInnerControl->GetHandle(), visible, whole, TRect{0, 0, 0, 0}, false);
    // The stored pair records what was last applied; a whole window has an empty rectangle.
    FInnerRegionWhole = whole;
    FInnerRegionRect = whole ? TRect{0, 0, 0, 0} : visible;
}

// Intersects the client area with the inner bounds and converts the result to the inner window's
// own coordinates. Client {2,2,98,18} and inner {2,2,120,18} give visible {2,2,98,18} and a
// rectangle of {0,0,96,16}; an inner control that lies fully inside leaves whole set.
void TqzContainer::CalculateInnerControlRegion(bool& whole, TRect& rect) {
    whole = true;
    rect = TRect{0, 0, 0, 0};
    if (!FInnerControl) return;
    const TRect client = FViewInfo->ClientRect;
    const TRect inner = FInnerControl->GetBoundsRect();
    TRect visible{std::max(client.left, inner.left), std::max(client.top, inner.top),
                  std::min(client.right, inner.right), std::min(client.bottom, inner.bottom)};
    if (SameRect(visible, inner)) return;
    whole = false;
    rect = TRect{visible.left - inner.left, visible.top - inner.top, visible.right - inner.left,
                 visible.bottom - inner.top};
}

// Containers that accept child controls align as usual. Otherwise the container's own scroll bars
// and locked alignment are ignored, only a full realign (no control) goes to the base, and a
// change to the inner control only refreshes its region.
void TqzContainer::AlignControls(TControl* control, RECT& rect) {
    if (GetControlStyle().Contains(csAcceptsControls)) {
        TqzControl::AlignControls(control, rect);
        return;
    }
    if (FAlignLock > 0 || (control != nullptr && IsOwnScrollBar(control))) return;
    if (control == nullptr) {
        TqzControl::AlignControls(control, rect);
        return;
    }
    if (control == FInnerControl) UpdateInnerControlRegion();
}

void TqzContainer::ResetInnerControlRegion() {
    FInnerRegionWhole = true;
    FInnerRegionRect = TRect{0, 0, 0, 0};
}

// Painting is clipped to the control's bounds.
void TqzContainer::SetPaintRegion() {
    GetControlCanvas()->IntersectClipArea(FViewInfo->Bounds);
}

// Leaving the tracked hot zone is handled as a mouse leave, which recalculates the view without
// the hot bit.
void TqzContainer::MouseTrackingLeave() {
    HandleMouseLeave(nullptr);
    EndMouseTracking(this);
}

// ---- Focus -------------------------------------------------------------------------------------

bool TqzContainer::HasFocus() const {
    // At design time, or while the window handle is being destroyed, the control never reports
    // focus; otherwise focus on itself or on its inner window counts.
    if (const_cast<TqzContainer*>(this)->IsDesigning() || GetControlState().Contains(csDestroyingHandle))
        return false;
    if (TqzControl::Focused()) return true;
    return FInnerControl && FInnerControl->HandleAllocated() && FInnerControl->Focused();
}

bool TqzContainer::HasFocusWithin() { return Focused(); }

// When the form's active control is the inner control, the inner control takes the container's
// entry in the tab list, so that SelectNext finds the active control there and Tab moves on from
// the container's place.
void TqzContainer::GetTabOrderList(std::vector<TWinControl*>& list) const {
    TqzControl::GetTabOrderList(list);
    auto* self = const_cast<TqzContainer*>(this);
    if (self->HasOwnTabOrder() || FInnerControl == nullptr) return;
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr || form->GetActiveControl() != FInnerControl) return;
    if (!self->CanFocus() || form->GetActiveControl() == self) return;
    const auto at = std::find(list.begin(), list.end(), static_cast<TWinControl*>(self));
    if (at != list.end()) *at = FInnerControl;
}

void TqzContainer::HandleFocusChange() {
    // The base handler can free the control; the token shows whether it still exists before this
    // one is touched.
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleFocusChange();
    if (alive) RecalculateAtCursor();
}

void TqzContainer::SetFocus() {
    // Nothing is done when the control is designing or already holds focus.
    if (IsDesigning() || HasFocusWithin()) return;
    TqzControl::SetFocus();
    // When focus landed on the container's own window, it is passed on to the inner control and
    // the form is told, so that the form's active control is the inner one.
    if (FInnerControl && FInnerControl->HandleAllocated() && HandleAllocated() && ::GetFocus() == GetHandle()) {
        FocusInnerControl();
        if (TCustomForm* form = GetParentForm(this)) form->FocusControl(FInnerControl);
    }
}

void TqzContainer::FocusInnerControl() {
    if (FInnerControl && FInnerControl->CanFocus()) FInnerControl->SetFocus();
}

// A click does not focus the container when the inner control already has focus, or while a press
// is being forwarded to it.
bool TqzContainer::CanFocusOnClick() {
    if (FInnerControl && FInnerControl->HandleAllocated() && FInnerControl->Focused()) return false;
    if (FForwardingInnerPress) return false;
    return TqzControl::CanFocusOnClick();
}

bool TqzContainer::IsFocusableKind() {
    return !(FInnerControl && FInnerControl->HandleAllocated() && FInnerControl->Focused());
}

// ---- Keys --------------------------------------------------------------------------------------

void TqzContainer::HandleKeyDown(Word& key, TShiftState shift) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleKeyDown(key, shift);
    if (!alive) return;
    // Only a plain Tab or Shift+Tab on a focused container is handled here; Alt or Ctrl
    // combinations, and controls that skip tab handling, go on unchanged.
    if (key != VK_TAB || shift.Contains(ssAlt) || shift.Contains(ssCtrl) || !Focused() || SkipsTabHandling())
        return;
    // The key is zeroed so that no one else handles it; InnerWindowProc treats the change as
    // taken.
    key = 0;
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    // Shift reverses the direction; the move starts from the form's active control.
    form->SelectNext(form->GetActiveControl(), !shift.Contains(ssShift), true);
    if (!alive) return;
    // If focus came to rest on the container's own window, it is passed to the inner control.
    if (HandleAllocated() && ::GetFocus() == GetHandle()) FocusInnerControl();
}

// Accepts only the two inner key-down messages. A key counts as taken when HandleKeyDown changes
// it, as with Tab set to 0; then Result is 1 and true is returned.
bool TqzContainer::InnerWindowProc(TMessage& message) {
    if (message.Msg != QZM_INNERKEYDOWN && message.Msg != QZM_INNERSYSKEYDOWN) return false;
    Word key = Word(message.WParam);
    const Word original = key;
    HandleKeyDown(key, KeyDataToShiftState(message.LParam));
    if (key == original) return false;
    message.Result = 1;
    return true;
}

// Offers a key notification of the inner control to the container as the matching inner message on
// a copy; when the container takes it, the notification's Result is set to 1.
bool OfferInnerKeyDown(TqzContainer* container, TMessage& notification) {
    TMessage inner = notification;
    inner.Msg = notification.Msg == CN_SYSKEYDOWN ? QZM_INNERSYSKEYDOWN : QZM_INNERKEYDOWN;
    inner.Result = 0;
    if (!container->InnerWindowProc(inner)) return false;
    notification.Result = 1;
    return true;
}

// Rebuilds the plain key-down message for window from the notification and passes it to
// TranslateMessage, which posts the character messages for that key.
void TranslateTakenKeyDown(HWND window, const TMessage& notification) {
    MSG key{};
    key.hwnd = window;
    key.message = notification.Msg == CN_SYSKEYDOWN ? WM_SYSKEYDOWN : WM_KEYDOWN;
    key.wParam = notification.WParam;
    key.lParam = notification.LParam;
    TranslateMessage(&key);
}

// ---- Mouse -------------------------------------------------------------------------------------

void TqzContainer::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    // The button code goes to UpdateViewState so that hot tracking stays off while the button is
    // down.
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseDown(button, shift, x, y);
    if (alive) UpdateViewState(TPoint{x, y}, GetMouseButtonCode(button), shift, false);
}

void TqzContainer::HandleMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseUp(button, shift, x, y);
    if (alive) UpdateViewState(TPoint{x, y}, GetMouseButtonCode(button), shift, false);
}

void TqzContainer::HandleMouseMove(TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseMove(shift, x, y);
    if (!alive) return;
    UpdateViewState(TPoint{x, y}, 0, shift, false);
    // Tracking is renewed after every move, with the hot zone of the state just computed.
    BeginMouseTracking(this, GetHotZoneRect(), this);
}

void TqzContainer::HandleMouseEnter(TControl* control) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseEnter(control);
    if (!alive) return;
    RecalculateAtCursor();
    if (HandleAllocated()) BeginMouseTracking(this, GetHotZoneRect(), this);
}

void TqzContainer::HandleMouseLeave(TControl* control) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseLeave(control);
    if (!alive) return;
    RecalculateAtCursor();
    EndMouseTracking(this);
}

// A position of (-1,-1) is the keyboard form of the request and always goes to the base; otherwise
// the point must pass CanShowContextPopupAt. When locked or refused, handled is set to true, so no
// menu appears.
void TqzContainer::HandleContextPopup(POINT mousePos, bool& handled) {
    if (FContextPopupLock == 0 &&
        ((mousePos.x == -1 && mousePos.y == -1) || CanShowContextPopupAt(TPoint{mousePos.x, mousePos.y})))
        TqzControl::HandleContextPopup(mousePos, handled);
    else
        handled = true;
}

// ---- Cursor, drag ------------------------------------------------------------------------------

void TqzContainer::HandleCursorChange() {
    // The inner control takes the container's cursor, so the pointer looks the same over both.
    TqzControl::HandleCursorChange();
    if (FInnerControl) FInnerControl->SetCursor(GetCursor());
}

void TqzContainer::SetDragMode(TDragMode value) {
    TqzControl::SetDragMode(value);
    if (FInnerControl) FInnerControl->SetDragMode(value);
}

void TqzContainer::SetDragKind(TDragKind value) {
    TControl::SetDragKind(value);
    if (FInnerControl) FInnerControl->SetDragKind(value);
}

void TqzContainer::DragCanceled() {
    TqzControl::DragCanceled();
    // A cancelled drag also ends one that the inner control is running.
    if (FInnerControl && FInnerControl->Dragging()) FInnerControl->EndDrag(false);
}

TDragImageList* TqzContainer::GetDragImages() {
    return FInnerControl ? FInnerControl->GetDragImages() : TqzControl::GetDragImages();
}

// ---- Layout ------------------------------------------------------------------------------------

TRect TqzContainer::GetClientBounds() { return FViewInfo ? FViewInfo->ClientRect : TqzControl::GetClientBounds(); }

// Children are aligned within the client area inside the border; during destruction, or before the
// view info exists, the rectangle is left alone.
void TqzContainer::AdjustClientRect(RECT& rect) {
    if (FDestroying || !FViewInfo) return;
    rect = FViewInfo->ClientRect;
}

// The style's font is scaled with the control: the control's own font change is then no news
// for the style.
void TqzContainer::ChangeScale(Integer m, Integer d) {
    // The font is scaled only when the ratio differs from 1, the style has its own font, and
    // either the control is not loading or the scaling flags include the font.
    TqzContainerStyle* normal = GetStyle();
    const bool loading = GetComponentState().Contains(csLoading);
    const bool scaleFont = m != d && normal->IsValueAssigned(svFont) &&
                           (!loading || GetScalingFlags().Contains(sfFont));
    {
        // When the control does not follow its parent's font, the base scaling changes the font as
        // an internal change, so CMFontChanged does not copy it into the style; the earlier value
        // is restored afterwards.
        const bool saved = FInternalChange;
        FInternalChange = !GetParentFont();
        TqzControl::ChangeScale(m, d);
        FInternalChange = saved;
    }
    if (!scaleFont) return;
    // An assigned style font is scaled by MulDiv: size 8 with m 120 and d 96 becomes 10.
    // Otherwise, while loading, the style's controller scales its font.
    if (normal->GetAssignedValues().Contains(svFont)) {
        normal->GetFont()->SetSize(MulDiv(normal->GetFont()->GetSize(), m, d));
    } else if (loading) {
        if (TqzStyleController* controller = normal->GetEffectiveController()) controller->ScaleFont(m, d);
    }
}

// Locks nest by counting; an unlock at zero is ignored, so the count never drops below zero.
void TqzContainer::SetAlignLock(bool lock) {
    if (lock)
        ++FAlignLock;
    else if (FAlignLock > 0)
        --FAlignLock;
}

// ---- Inner scroll bars -------------------------------------------------------------------------

TRect TqzContainer::GetScrollBarClientRect() { return FViewInfo->ClientRect; }

bool TqzContainer::IsScrollBarEnabled(TScrollBarKind) { return GetEnabled(); }

// Without an inner window handle there is no native bar to read, and false is returned.
bool TqzContainer::GetInnerScrollBarInfo(TScrollBarKind kind, SCROLLBARINFO& info) {
    if (!FInnerControl || !FInnerControl->HandleAllocated()) return false;
    return QueryScrollBarInfo(FInnerControl->GetHandle(), kind == sbHorizontal ? OBJID_HSCROLL : OBJID_VSCROLL,
                              info);
}

bool TqzContainer::IsScrollBarInfoVisible(const SCROLLBARINFO& info) {
    // The first state entry is the bar itself; it counts as visible unless it is marked invisible
    // or offscreen.
    return !(info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN));
}

void TqzContainer::SetInnerScrollBarVisible(TqzScrollBar* bar, bool visible) {
    if (bar) bar->SetVisible(visible);
}

// Places the container's bar over the inner window's native bar: its screen rectangle is converted
// to the container's client coordinates, and the bar is enabled only when both the container and
// the native bar are. BringToFront keeps it above the inner window.
void TqzContainer::PlaceInnerScrollBar(TqzScrollBar* bar, TScrollBarKind kind) {
    if (!bar) return;
    SCROLLBARINFO info{};
    if (!GetInnerScrollBarInfo(kind, info) || !IsScrollBarInfoVisible(info)) {
        SetInnerScrollBarVisible(bar, false);
        return;
    }
    const POINT topLeft = ScreenToClient(POINT{info.rcScrollBar.left, info.rcScrollBar.top});
    bar->SetBounds(topLeft.x, topLeft.y, info.rcScrollBar.right - info.rcScrollBar.left,
                   info.rcScrollBar.bottom - info.rcScrollBar.top);
    bar->SetEnabled(IsScrollBarEnabled(kind) && !(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE));
    SetInnerScrollBarVisible(bar, true);
    bar->BringToFront();
}

// rangesOnly skips placement and only copies the ranges. FUpdatingInnerScrollBars blocks nested
// updates started by SetVisible or SetBounds.
void TqzContainer::UpdateInnerScrollBars(bool rangesOnly) {
    if (!FInnerControl || !HasScrollBars() || !IsScrollBarInfoAvailable() || FUpdatingInnerScrollBars) return;
    TFlagScope updating(FUpdatingInnerScrollBars);
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        TqzScrollBar* bar = kind == sbHorizontal ? static_cast<TqzScrollBar*>(GetHScrollBar())
                                                 : static_cast<TqzScrollBar*>(GetVScrollBar());
        if (!bar) continue;
        if (!rangesOnly) PlaceInnerScrollBar(bar, kind);
        if (!bar->GetVisible() || !FInnerControl->HandleAllocated()) continue;
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        if (GetScrollInfo(FInnerControl->GetHandle(), kind == sbHorizontal ? SB_HORZ : SB_VERT, &si)) {
            // A bar's page never exceeds its maximum (a native page of nMax + 1 shows everything).
            const Integer page = Integer(std::min<UINT>(si.nPage, UINT(std::max(si.nMax, 0))));
            // The maximum is raised to the minimum when it lies below it, so the range is never
            // reversed.
            bar->SetScrollParams(si.nMin, std::max(si.nMax, si.nMin), true, page, si.nPos);
            bar->SetSmallChange(1);
        }
    }
}

// The container's scroll bars follow its enabled state, then the view is recalculated, which can
// set the disabled state.
void TqzContainer::HandleEnabledChange() {
    if (HasScrollBars()) {
        if (GetHScrollBar()) GetHScrollBar()->SetEnabled(GetEnabled());
        if (GetVScrollBar()) GetVScrollBar()->SetEnabled(GetEnabled());
    }
    RecalculateAtCursor();
}

// ---- Window ------------------------------------------------------------------------------------

void TqzContainer::CreateParams(TCreateParams& params) {
    TqzControl::CreateParams(params);
    // Without these flags a resize does not repaint the whole window; UpdateViewState invalidates
    // only what has changed.
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// The window is made without a caption; the caption is then set through default processing
// directly, not through this control's own message handling.
void TqzContainer::CreateWindowHandle(const TCreateParams& params) {
    TCreateParams withoutCaption = params;
    const String caption = params.Caption;
    withoutCaption.Caption.clear();
    TqzControl::CreateWindowHandle(withoutCaption);
    if (HandleAllocated() && !caption.empty())
        DefWindowProcA(GetHandle(), WM_SETTEXT, 0, LPARAM(caption.c_str()));
}

// RecalculateAtCursor does nothing without a handle, so the view is first computed here, once the
// handle exists.
void TqzContainer::CreateHandle() {
    TqzControl::CreateHandle();
    RecalculateAtCursor();
}

// When the clip box misses the bounds entirely, nothing is drawn: a clip box of {0,25,100,40}
// against bounds {0,0,100,20} fails on top >= bottom.
void TqzContainer::Paint() {
    TqzCanvas* canvas = GetControlCanvas();
    RECT update{};
    if (HandleAllocated()) {
        // The update area of the paint in progress: the canvas clip box.
        GetClipBox(GetCanvas()->GetHandle(), &update);
        const TRect& b = FViewInfo->Bounds;
        if (update.right <= b.left || update.left >= b.right || update.bottom <= b.top || update.top >= b.bottom)
            return;
    }
    FViewInfo->Draw(canvas);
}

void TqzContainer::Notification(TComponent* component, TOperation operation) {
    TqzControl::Notification(component, operation);
    // Clears the pointer that SetInnerControl's FreeNotification is watching.
    if (operation == opRemove && component == FInnerControl) FInnerControl = nullptr;
}

void TqzContainer::HandleWindowMessage(TMessage& message) {
    switch (message.Msg) {
    case WM_SETFOCUS:
        // A hidden control drops the focus message without the base handling.
        if (!GetVisible()) return;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case CN_KEYDOWN:
    case CN_KEYUP:
    case CN_CHAR:
        // Key messages go to the inner window by SendMessageA, and its result is returned without
        // the container's own handling.
        if (FInnerControl && FInnerControl->HandleAllocated()) {
            message.Result =
                SendMessageA(FInnerControl->GetHandle(), message.Msg, message.WParam, message.LParam);
            return;
        }
        break;
    case WM_PARENTNOTIFY:
        // The inner window was made (again): it takes its region now, as no alignment follows.
        if (LOWORD(message.WParam) == WM_CREATE && FInnerControl && FInnerControl->HandleAllocated() &&
            FInnerControl->GetHandle() == HWND(message.LParam))
            UpdateInnerControlRegion();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // With automatic dragging, a left press starts the drag and skips the base handling.
        if (GetDragMode() == dmAutomatic && !IsDesigning()) {
            BeginDrag(false);
            return;
        }
        break;
    default:
        break;
    }
    TqzControl::HandleWindowMessage(message);
}

// ---- Message handlers --------------------------------------------------------------------------

KOV_MESSAGE_MAP(TqzContainer) {
    map.Message(WM_KILLFOCUS, &TqzContainer::WMKillFocus);
    map.Message(WM_NCPAINT, &TqzContainer::WMNCPaint);
    map.Message(WM_SETCURSOR, &TqzContainer::WMSetCursor);
    map.Message(WM_SETFOCUS, &TqzContainer::WMSetFocus);
    map.Message(WM_WINDOWPOSCHANGED, &TqzContainer::WMWindowPosChanged);
    map.Message(WM_WINDOWPOSCHANGING, &TqzContainer::WMWindowPosChanging);
    map.Message(CM_CTL3DCHANGED, &TqzContainer::CMRecalculate);
    map.Message(CM_SYSCOLORCHANGE, &TqzContainer::CMRecalculate);
    map.Message(CM_ENABLEDCHANGED, &TqzContainer::CMEnabledChanged);
    map.Message(CM_FONTCHANGED, &TqzContainer::CMFontChanged);
    map.Message(CM_PARENTCOLORCHANGED, &TqzContainer::CMParentColorChanged);
    map.Message(CM_PARENTFONTCHANGED, &TqzContainer::CMParentFontChanged);
    map.Message(QZM_UPDATEINNERSCROLLBARS, &TqzContainer::QZMUpdateInnerScrollBars);
}

void TqzContainer::WMKillFocus(TMessage& message) {
    // Losing focus to the inner window is not handled as losing focus: the base is not called.
    if (FInnerControl && IsControlWindow(FInnerControl, HWND(message.WParam))) {
        message.Result = 0;
        return;
    }
    KOV_INHERITED(message);
}

// Non-client painting is suppressed; the border is drawn by the view info in Paint.
void TqzContainer::WMNCPaint(TMessage& message) { message.Result = 0; }

void TqzContainer::WMSetCursor(TMessage& message) {
    // Over the border, outside ClientRect, the arrow is shown; inside, the base and the inner
    // control decide.
    if (HWND(message.WParam) == GetHandle() && LOWORD(message.LParam) == HTCLIENT && FInnerControl) {
        POINT p{};
        GetCursorPos(&p);
        p = ScreenToClient(p);
        if (!PointInRect(FViewInfo->ClientRect, TPoint{p.x, p.y})) {
            ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            message.Result = 1;
            return;
        }
    }
    KOV_INHERITED(message);
}

void TqzContainer::WMSetFocus(TMessage& message) {
    // Focus coming back from the inner window is not handled, so that it is not passed straight
    // back to the inner control.
    if (FInnerControl && IsControlWindow(FInnerControl, HWND(message.WParam))) return;
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (alive && FInnerControl && FInnerControl->CanFocus()) FocusInnerControl();
}

void TqzContainer::WMWindowPosChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    // A transparent control recalculates after it has moved or been resized.
    if (alive && IsTransparent()) RecalculateAtCursor();
}

void TqzContainer::WMWindowPosChanging(TMessage& message) {
    // While destroying, position changes are answered with 0 and never reach the base.
    if (FDestroying) {
        message.Result = 0;
        return;
    }
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (!alive) return;
    // While the container's own window holds focus, the form is told that the inner control is the
    // active one.
    if (HandleAllocated() && ::GetFocus() == GetHandle() && FInnerControl && FInnerControl->CanFocus())
        if (TCustomForm* form = GetParentForm(this)) form->FocusControl(FInnerControl);
}

void TqzContainer::CMRecalculate(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (alive) RecalculateAtCursor();
}

void TqzContainer::CMEnabledChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (alive) HandleEnabledChange();
}

// A font set on the control goes into the normal style (assigned only when it was before).
void TqzContainer::CMFontChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    // Internal or early changes only update the layout: the inner bounds, the scroll bars and the
    // view.
    if (FInternalChange || FConstructing || !FStyles) {
        KOV_INHERITED(message);
        if (!alive || FConstructing || !FStyles) return;
        AdjustInnerControlBounds();
        UpdateInnerScrollBars(false);
        RecalculateAtCursor();
        return;
    }
    TqzContainerStyle* normal = GetStyle();
    // The assigned values are read before SetFont, which marks the font as assigned.
    const TqzContainerStyleValues assigned = normal->GetAssignedValues();
    {
        TFlagScope internal(FInternalChange);
        normal->SetFont(GetFont());
        // Shown, not assigned: the bit goes without the style taking its default font back.
        if (!assigned.Contains(svFont)) normal->FAssignedValues.Exclude(svFont);
    }
    // Setting the style's font can free the control, so the base runs only when it still exists.
    if (alive) KOV_INHERITED(message);
}

void TqzContainer::CMParentColorChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (!alive || !FStyles) return;
    TqzContainerStyle* normal = GetStyle();
    TqzContainerStyleValues assigned = normal->GetAssignedValues();
    // The colour bit is dropped unless the style had its own colour and the control no longer
    // follows its parent's.
    if (!(assigned.Contains(svColor) && !GetParentColor())) {
        assigned.Exclude(svColor);
        normal->SetAssignedValues(assigned);
    }
    // When the style and the control disagree on colour, StyleChanged applies the style's values
    // again.
    if (normal->GetColor() != GetColor()) StyleChanged(normal);
    if (alive && IsTransparent() && !GetParentColor()) Invalidate();
}

void TqzContainer::CMParentFontChanged(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (!alive || !FStyles) return;
    TqzContainerStyle* normal = GetStyle();
    if (!GetParentFont()) normal->RefreshFontFromController();
    TqzContainerStyleValues assigned = normal->GetAssignedValues();
    // The font bit is dropped unless the style had its own font and the control no longer follows
    // its parent's font.
    if (!(assigned.Contains(svFont) && !GetParentFont())) {
        assigned.Exclude(svFont);
        normal->SetAssignedValues(assigned);
    }
}

void TqzContainer::Loaded() {
    TqzControl::Loaded();
    TqzContainerStyle* normal = GetStyle();
    // A control with no font of its own that does not follow its parent's font takes the parent's
    // font into the style. FInternalChange keeps the resulting font change from being written
    // back, and FFontLock is raised around the assignment.
    if (!GetParentFont() && !normal->IsValueAssigned(svFont) && GetParent()) {
        TFlagScope internal(FInternalChange);
        ++normal->FFontLock;
        normal->GetFont()->Assign(GetParent()->GetFont());
        --normal->FFontLock;
    }
    // StyleChanged then applies the normal style's colour and font, under its own guards.
    StyleChanged(normal);
}

// Handler for the message that PostInnerScrollBarsUpdate posts; it does a full update, including
// placement.
void TqzContainer::QZMUpdateInnerScrollBars(TMessage&) { UpdateInnerScrollBars(false); }

// ---- Unit operations ---------------------------------------------------------------------------

void PostInnerScrollBarsUpdate(TqzContainer* container) {
    // Posts the update rather than running it, and only for a live container with a handle and an
    // inner control.
    if (!container || container->IsDestroyingContainer() || !container->HandleAllocated() ||
        !container->GetInnerControl())
        return;
    PostMessageA(container->GetHandle(), QZM_UPDATEINNERSCROLLBARS, 0, 0);
}

void SetContainerAlignLock(TqzContainer* container, bool lock) {
    if (container) container->SetAlignLock(lock);
}

// True when the component is being destroyed, or is a container whose own destroying flag is set.
bool IsContainerDestroying(TComponent* component) {
    if (!component) return false;
    if (component->GetComponentState().Contains(csDestroying)) return true;
    auto* container = dynamic_cast<TqzContainer*>(component);
    return container && container->IsDestroyingContainer();
}

void RecalculateAtCursor(TqzContainer* container, bool flag) {
    if (container) container->RecalculateAtCursor(flag);
}

// Finds the container either as the control itself or through an inner control that reports its
// container.
TqzContainer* ContainerFromControl(TControl* control) {
    if (!control) return nullptr;
    if (auto* container = dynamic_cast<TqzContainer*>(control)) return container;
    if (auto* inner = dynamic_cast<IqzContainerInnerControl*>(control)) return inner->GetControlContainer();
    return nullptr;
}

KOV_PUBLISHED(TqzContainer) {
    // The default of true matches SetTabStop(true) in InitializeContainer.
    Property("TabStop", &TqzContainer::GetTabStop, &TqzContainer::SetTabStop).Default(true);
}

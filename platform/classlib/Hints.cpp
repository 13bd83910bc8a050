/*
 * Shows tooltip hints for the control under the mouse, with one hint window and one timer for the
 * whole application. A thread message hook passes each removed message to HintMessageFilter: mouse
 * moves reach HintMouseMessage, which picks the control that shows hints, updates Application's
 * hint text and starts a show timer, while clicks, keys and wheel turns cancel the hint. When the
 * timer fires, ShowHintNow lets the control and OnShowHint change or refuse the hint, then sizes
 * and shows THintWindow and starts a hide or reshow timer. All of it shares one THintState, whose
 * liveness tokens tell whether the controls and window it points at still exist.
 */
#include "platform/classlib/Hints.h"

#include <algorithm>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/GdiText.h"
#include "platform/winapi/SysMetrics.h"

// ---- THintWindow ----------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    FVisible = false;
    FParentColor = false;
    FParentFont = false;
    SetColor(clInfoBk);
    GetFont()->Assign(Screen->GetHintFont());
    GetFont()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // A top-level popup with no parent and no taskbar button that never takes activation;
    // CS_SAVEBITS has the system keep what lies beneath for when it hides.
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    params.WndParent = nullptr;
    params.WindowClass.style |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(Integer maxWidth, const String& hint, void* data) {
    // The rect starts maxWidth wide, and tfCalcRect has TextRect set it to the space the wrapped
    // text needs in the hint font.
    TRect rect{0, 0, maxWidth, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.GetFont()->Assign(GetFont());
        canvas.TextRect(rect, hint, TTextFormat{tfCalcRect, tfLeft, tfWordBreak, tfNoPrefix});
        // The canvas lets go of the DC before the DC is deleted.
        canvas.SetHandle(nullptr);
    }
    DeleteDC(dc);
    // The text's margins and the border.
    rect.right += 6;
    rect.bottom += 2;
    return rect;
}

void THintWindow::ActivateHint(const TRect& rect, const String& hint) {
    SetCaption(hint);
    TRect r = rect;
    // Kept on the screen the hint appears on.
    const Integer screenRight = GetSystemMetrics(SM_CXSCREEN);
    const Integer screenBottom = GetSystemMetrics(SM_CYSCREEN);
    // Right and bottom edges are pulled in first, then left and top, so a hint larger than the
    // screen keeps its top-left corner on it. On a 1920-wide screen a hint at 1900 to 2000 moves
    // to 1820 to 1920.
    if (r.right > screenRight) OffsetRect(&r, screenRight - r.right, 0);
    if (r.bottom > screenBottom) OffsetRect(&r, 0, screenBottom - r.bottom);
    if (r.left < 0) OffsetRect(&r, -r.left, 0);
    if (r.top < 0) OffsetRect(&r, 0, -r.top);
    SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The window must exist before SetWindowPos and ShowWindow; SWP_NOACTIVATE and
    // SW_SHOWNOACTIVATE leave focus where it is.
    HandleNeeded();
    SetWindowPos(GetHandle(), HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE);
    ShowWindow(GetHandle(), SW_SHOWNOACTIVATE);
    FVisible = true;
    InvalidateRect(GetHandle(), nullptr, TRUE);
}

void THintWindow::ReleaseHandle() {
    // Only hides the window; it and its handle are kept for the next hint.
    FVisible = false;
    if (HandleAllocated()) ShowWindow(GetHandle(), SW_HIDE);
}

bool THintWindow::IsHintShowing() const {
    return FHandle != nullptr && IsWindowVisible(FHandle);
}

void THintWindow::Paint() {
    TCanvas* canvas = GetCanvas();
    TRect rect = GetClientRect();
    // Fills the client area, then draws the caption 2 pixels in and 1 down over a clear brush so
    // the fill shows through.
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(rect);
    canvas->GetFont()->Assign(GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    rect.left += 2;
    rect.top += 1;
    canvas->TextRect(rect, GetCaption(), TTextFormat{tfLeft, tfWordBreak, tfNoPrefix});
}

// ---- Hint texts -----------------------------------------------------------------------------------

String GetShortHint(const String& hint) {
    // "Save|Saves the file" gives "Save" here and "Saves the file" from GetLongHint; with no bar
    // both give the whole text, and only the first bar splits it.
    const auto bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(0, bar);
}

String GetLongHint(const String& hint) {
    const auto bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(bar + 1);
}

// ---- The application's hint handling ------------------------------------------------------------------

namespace {

// What the one timer does when it fires.
enum class THintTimer { None, Show, Hide, Reshow };

struct THintState {
    TControl* Control = nullptr;     // the control the hint is for
    TLivenessToken ControlAlive;
    TControl* MouseControl = nullptr; // the control under the mouse (for Application->Hint)
    TLivenessToken MouseAlive;
    THintWindow* Window = nullptr;
    TLivenessToken WindowAlive;
    UINT_PTR Timer = 0;
    THintTimer TimerKind = THintTimer::None;
    POINT CursorPos{};
    bool Active = false;      // a hint shows, or one was shown and hidden by its time-out
    DWORD HiddenAt = 0;       // when the last hint was hidden by moving on
    // HiddenAt counts only while this is set.
    bool RecentlyHidden = false;
    HHOOK Hook = nullptr;
};

// Never freed: the program's application cancels the hint as it goes at exit, after the
// static objects made later than it (this one among them) are gone.
THintState& State() {
    static THintState* state = new THintState;
    return *state;
}

void StopTimer() {
    THintState& s = State();
    // With no timer running nothing is killed; the kind always resets to None.
    if (s.Timer != 0) KillTimer(nullptr, s.Timer);
    s.Timer = 0;
    s.TimerKind = THintTimer::None;
}

void TimerFired(HWND, UINT, UINT_PTR, DWORD);

void StartTimer(THintTimer kind, Integer ms) {
    StopTimer();
    THintState& s = State();
    // A thread timer with no window, so the system picks its id; it fires after at least 1 ms.
    s.Timer = SetTimer(nullptr, 0, UINT(std::max(ms, 1)), TimerFired);
    s.TimerKind = kind;
}

THintWindow* HintWindow() {
    THintState& s = State();
    // Made on demand, owned by Application, and made again if it was destroyed.
    if (s.Window == nullptr || !s.WindowAlive) {
        s.Window = new THintWindow(Application);
        s.WindowAlive = s.Window->LivenessToken();
    }
    return s.Window;
}

bool HintShowing() {
    THintState& s = State();
    return s.Window != nullptr && s.WindowAlive && s.Window->IsHintShowing();
}

void HideHint() {
    THintState& s = State();
    if (HintShowing()) {
        s.Window->ReleaseHandle();
        // Records when a showing hint went, so moving on within the short pause shows the next
        // hint quickly.
        s.HiddenAt = GetTickCount();
        s.RecentlyHidden = true;
    }
}

// The control that shows hints for `control`: itself or its nearest parent with ShowHint.
TControl* HintControlOf(TControl* control) {
    while (control != nullptr && !control->GetShowHint()) control = control->GetParent();
    return control;
}

// The hint of a control, or of its nearest parent that has one.
String HintOf(TControl* control) {
    while (control != nullptr) {
        if (!control->GetHint().empty()) return control->GetHint();
        control = control->GetParent();
    }
    return String();
}

void ShowHintNow() {
    THintState& s = State();
    StopTimer();
    // Nothing shows for a destroyed control or while hints are turned off.
    if (s.Control == nullptr || !s.ControlAlive || !Application->GetShowHint()) return;
    TControl* control = s.Control;
    THintInfo info;
    info.HintControl = control;
    // Placed below the cursor by the cursor's height; the screen width is the wrap width unless
    // the handlers change it.
    info.HintPos = POINT{s.CursorPos.x, s.CursorPos.y + GetSystemMetrics(SM_CYCURSOR)};
    info.HintMaxWidth = GetSystemMetrics(SM_CXSCREEN);
    info.HintColor = Application->GetHintColor();
    info.CursorRect = control->GetClientRect();
    info.CursorPos = control->ScreenToClient(s.CursorPos);
    info.ReshowTimeout = 0;
    info.HideTimeout = Application->GetHintHidePause();
    info.HintStr = GetShortHint(HintOf(control));
    // The control's handler may destroy it, so a local copy of its token tells whether it
    // survived, and nothing more is done if not.
    const TLivenessToken alive = s.ControlAlive;
    const bool refused = control->Perform(CM_HINTSHOW, 0, LPARAM(&info)) != 0;
    if (!alive) return;
    bool canShow = !refused;
    if (canShow && Application->OnShowHint.Assigned()) Application->OnShowHint(info.HintStr, canShow, info);
    s.Active = true;
    if (canShow && !info.HintStr.empty() && s.ControlAlive) {
        THintWindow* window = HintWindow();
        window->SetColor(info.HintColor);
        TRect rect = window->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
        OffsetRect(&rect, info.HintPos.x, info.HintPos.y);
        window->ActivateHint(rect, info.HintStr);
        s.RecentlyHidden = false;
        // A reshow timeout wins over the hide timeout; with neither the hint stays until it is
        // cancelled or the mouse moves on.
        if (info.ReshowTimeout > 0)
            StartTimer(THintTimer::Reshow, info.ReshowTimeout);
        else if (info.HideTimeout > 0)
            StartTimer(THintTimer::Hide, info.HideTimeout);
    } else {
        // A refused or empty hint hides any hint still showing.
        HideHint();
    }
}

void TimerFired(HWND, UINT, UINT_PTR id, DWORD) {
    THintState& s = State();
    // A firing from a timer already stopped is ignored.
    if (id != s.Timer) return;
    const THintTimer kind = s.TimerKind;
    // Stopped before acting, as ShowHintNow may start the next timer.
    StopTimer();
    switch (kind) {
    case THintTimer::Show:
    case THintTimer::Reshow: ShowHintNow(); break;
    // ReleaseHandle is called instead of HideHint, so RecentlyHidden stays clear and the next
    // control waits the full pause.
    case THintTimer::Hide:
        // Hidden until the mouse moves on to another control.
        if (HintShowing()) s.Window->ReleaseHandle();
        break;
    case THintTimer::None: break;
    }
}

LRESULT GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only messages being removed are passed on, so a message peeked and then removed counts once.
    // Exceptions go to Application rather than out through the system's hook call, and the next
    // hook is always called.
    if (code >= 0 && wParam == PM_REMOVE && lParam != 0) {
        try {
            HintMessageFilter(*reinterpret_cast<MSG*>(lParam));
        } catch (...) {
            Application->HandleException(nullptr);
        }
    }
    return CallNextHookEx(State().Hook, code, wParam, lParam);
}

} // namespace

void HintMouseMessage(TControl* control, POINT screenPos) {
    THintState& s = State();
    s.CursorPos = screenPos;
    // Application->Hint follows the control under the mouse.
    if (control != s.MouseControl || (s.MouseControl != nullptr && !s.MouseAlive)) {
        s.MouseControl = control;
        s.MouseAlive = control != nullptr ? control->LivenessToken() : TLivenessToken();
        Application->SetHint(control != nullptr ? GetLongHint(HintOf(control)) : String());
    }
    TControl* hintControl = Application->GetShowHint() ? HintControlOf(control) : nullptr;
    // Controls being designed never get hints.
    if (hintControl != nullptr && hintControl->GetComponentState().Contains(csDesigning)) hintControl = nullptr;
    if (hintControl == nullptr) {
        CancelApplicationHint();
        return;
    }
    // Further moves over the same control leave the running timer alone.
    if (hintControl == s.Control && s.ControlAlive) return;
    // Moving on from a hint that shows (or just went) takes the short pause.
    const bool quick = HintShowing() || (s.RecentlyHidden && GetTickCount() - s.HiddenAt <
                                                                  DWORD(std::max(Application->GetHintShortPause(), 0)));
    HideHint();
    s.Control = hintControl;
    s.ControlAlive = hintControl->LivenessToken();
    StartTimer(THintTimer::Show, quick ? Application->GetHintShortPause() : Application->GetHintPause());
}

void HintMessageFilter(const MSG& msg) {
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        // Coordinates are signed 16-bit, so points left of or above a window's client area come
        // out negative.
        POINT pos{SHORT(LOWORD(std::uintptr_t(msg.lParam))), SHORT(HIWORD(std::uintptr_t(msg.lParam)))};
        if (msg.hwnd != nullptr) ClientToScreen(msg.hwnd, &pos);
        // Not over the hint window itself.
        THintState& s = State();
        if (s.Window != nullptr && s.WindowAlive && s.Window->HandleAllocated() && msg.hwnd == s.Window->GetHandle())
            return;
        // A window FindControl does not know passes no control, which cancels the hint.
        HintMouseMessage(FindControl(msg.hwnd) != nullptr ? FindVCLWindow(pos) : nullptr, pos);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEWHEEL:
        CancelApplicationHint();
        break;
    default: break;
    }
}

void CancelApplicationHint() {
    THintState& s = State();
    StopTimer();
    if (HintShowing()) s.Window->ReleaseHandle();
    // Clearing RecentlyHidden makes the next hint wait the full pause.
    s.RecentlyHidden = false;
    s.Control = nullptr;
    s.ControlAlive = TLivenessToken();
    s.Active = false;
}

THintWindow* GetApplicationHintWindow() {
    THintState& s = State();
    return s.Window != nullptr && s.WindowAlive ? s.Window : nullptr;
}

TControl* GetApplicationHintControl() {
    THintState& s = State();
    return s.ControlAlive ? s.Control : nullptr;
}

void InstallHintHook() {
    THintState& s = State();
    // Installs once, for the calling thread only; a failed install leaves Hook null, so a later
    // call tries again.
    if (s.Hook != nullptr) return;
    s.Hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
}

void RemoveHintHook() {
    THintState& s = State();
    if (s.Hook == nullptr) return;
    UnhookWindowsHookEx(s.Hook);
    s.Hook = nullptr;
}

namespace {
// Registers THintWindow's class during static initialization.
const bool kHintsRegistered = [] {
    RegisterClasses({THintWindow::StaticClass()});
    return true;
}();
} // namespace

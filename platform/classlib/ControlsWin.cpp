// TWinControl: the window, children, focus and tab order, keyboard, painting; TCustomControl
// and TGraphicControl.
#include <algorithm>
#include <unordered_map>

#include "platform/classlib/Forms.h"
#include "platform/classlib/Controls.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/SysColors.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinError.h"
#include "platform/winapi/WinOwnerDraw.h"

// ---- Windows of controls ----------------------------------------------------------------------------

namespace {

// Maps each live window handle to the control that owns it. FindControl, ControlWindowProc and
// TWinControlAccess all share this map. It is created on the heap behind a function-local static
// pointer and nothing ever deletes it, so it stays usable for windows that still get messages
// while the program's statics are being destroyed.
std::unordered_map<HWND, TWinControl*>& WindowControls() {
    static auto* map = new std::unordered_map<HWND, TWinControl*>;
    return *map;
}

// The control whose window is being created: it takes the window's first message.
thread_local TWinControl* tCreationControl = nullptr;

LRESULT ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

// Lets this file's helpers past the control's protection: the window procedure to its window
// handle, the editing keys to a form's key handlers.
struct TWinControlAccess {
    // KeyDown and KeyPress let IsEditKey offer a Ctrl key to a key-preview form through the form's
    // protected DoKeyDown and DoKeyPress, just as a real key message would reach them.
    static bool KeyDown(TWinControl* control, TWMKey& message) { return control->DoKeyDown(message); }
    static bool KeyPress(TWinControl* control, TWMKey& message) { return control->DoKeyPress(message); }
    // Sets the control's handle and adds the map entry together. Both ControlWindowProc (on the
    // window's first message) and CreateWindowHandle (if no message attached it) call this, so the
    // control and the map always agree.
    static void Attach(TWinControl* control, HWND window) {
        control->FHandle = window;
        WindowControls()[window] = control;
    }
    // Removes the window's map entry if it has one, so calling Detach twice for the same window
    // does nothing the second time.
    static void Detach(HWND window) {
        auto& map = WindowControls();
        auto it = map.find(window);
        if (it == map.end()) return;
        TWinControl* control = it->second;
        map.erase(it);
        // The control's fields are cleared only if it still refers to this window, so a control
        // that already holds a newer window is left untouched.
        if (control->FHandle == window) {
            control->FHandle = nullptr;
            control->FShowing = false;
        }
    }
};

namespace {

// The window procedure of every window class CreateWnd registers. A window already in the map goes
// to its control. A window that is not yet in the map, while a creation is running on this thread,
// is claimed by that control on its first message. Any other window gets DefWindowProcA.
LRESULT ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& map = WindowControls();
    auto it = map.find(window);
    TWinControl* control = nullptr;
    if (it != map.end()) {
        control = it->second;
    } else if (tCreationControl != nullptr) {
        control = tCreationControl;
        // The pending control is cleared as soon as it is attached, so another window created
        // later on the same thread is not bound to it as well.
        tCreationControl = nullptr;
        TWinControlAccess::Attach(control, window);
    }
    if (control == nullptr) return DefWindowProcA(window, msg, wParam, lParam);
    // The message gets a result of 0. MainWndProc catches exceptions, so no exception leaves this
    // procedure back into the window system.
    TMessage message{msg, wParam, lParam, 0};
    control->MainWndProc(message);
    // WM_NCDESTROY is the last message a window gets. The map entry is removed only after the
    // control has handled it, so the control still receives it through the map.
    if (msg == WM_NCDESTROY) TWinControlAccess::Detach(window);
    return message.Result;
}

}  // namespace

// A null handle, or a window that no control created here, gives nullptr.
TWinControl* FindControl(HWND window) {
    if (window == nullptr) return nullptr;
    auto& map = WindowControls();
    auto it = map.find(window);
    return it == map.end() ? nullptr : it->second;
}

// Starts from the window under the screen point and climbs to the nearest window owned by a
// control. That control is then asked for a graphic (non-windowed) child at the point, and the
// child is returned if there is one, otherwise the control itself.
TControl* FindVCLWindow(POINT pos) {
    HWND window = WindowFromPoint(pos);
    TWinControl* control = nullptr;
    while (window != nullptr && (control = FindControl(window)) == nullptr)
        window = GetParent(window);
    if (control == nullptr) return nullptr;
    TControl* child = control->ControlAtPos(control->ScreenToClient(pos), false, false);
    return child != nullptr ? child : control;
}

// Gives a control the first look at a key message. The control that owns the target window, or its
// nearest owning ancestor, receives the message number offset by CN_BASE, which its CN handlers
// answer. A nonzero result means the key was taken.
bool IsControlKeyMessage(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    // While any window holds the mouse capture, key messages are left alone.
    if (GetCapture() != nullptr) return false;
    HWND window = msg.hwnd;
    TWinControl* control = nullptr;
    while (window != nullptr && (control = FindControl(window)) == nullptr)
        window = GetParent(window);
    if (control == nullptr) return false;
    // Handled as in the control's window procedure: what the key raises (an editor refusing
    // its value) is shown to the user and the loop goes on, the key taken. Let through, it left
    // every loop up to the program's own, closing the modal dialogs on the way.
    try {
        return control->Perform(CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
    } catch (...) {
        WinHandleException(std::current_exception());
        // A key whose handler threw an exception counts as taken, so the caller does not pass it
        // on as well.
        return true;
    }
}

// ---- TWinControl ------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    // FDefWndProc stays DefWindowProcA until CreateWnd takes the window class's own procedure.
    // DefaultHandler forwards to it, and WMPaint compares against it.
    FDefWndProc = DefWindowProcA;
}

// Creates an object of the given class with no owner and frees it again if it is not a windowed
// control. On success the foreign parent window is only recorded: the window itself is created
// later, on demand, under that parent.
TWinControl* TWinControl::CreateParented(TClass cls, HWND parentWindow) {
    TObject* object = cls->Create(nullptr);
    auto* control = dynamic_cast<TWinControl*>(object);
    if (control == nullptr) {
        delete object;
        throw EInvalidOperation("Not a windowed control class");
    }
    control->FParentWindow = parentWindow;
    return control;
}

// Teardown runs in a fixed order: mark the control as destroying, cancel a drag it is running,
// leave the parent (which also destroys the window), destroy any window still left, then free the
// children.
TWinControl::~TWinControl() {
    Destroying();
    if (GetDragControl() == this) CancelDrag();
    if (FParent != nullptr) FParent->RemoveControl(this);
    if (FHandle != nullptr) DestroyWindowHandle();
    // Children still inside are freed with their parent.
    while (!FControls.empty() || !FWinControls.empty()) {
        // Windowed children are taken first, each from the back of its list. Removing a child
        // before deleting it clears its FParent, so the child's own destructor does not call back
        // into this control.
        TControl* child = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
        RemoveControl(child);
        delete child;
    }
}

// ---- Window

HWND TWinControl::GetHandle() {
    // Reading the handle creates the window, and its parent chain, if it does not exist yet.
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    if (FHandle != nullptr) return;
    // A child window can only be created under its parent's window, so the parent's window comes
    // first; CreateParams asks the parent for its handle.
    if (FParent != nullptr) FParent->HandleNeeded();
    CreateHandle();
}

// Applies only to a control that has no parent control. If a window exists and moves from one
// foreign parent window to another, it is simply reparented. In every other case the window is
// destroyed and UpdateControlState may create it again under the new parent.
void TWinControl::SetParentWindow(HWND value) {
    if (FParent != nullptr || FParentWindow == value) return;
    if (FHandle != nullptr && FParentWindow != nullptr && value != nullptr) {
        FParentWindow = value;
        ::SetParent(FHandle, value);
        return;
    }
    DestroyHandle();
    FParentWindow = value;
    UpdateControlState();
}

// Fills in the style, position and class for the control's window from its properties. It is the
// base that subclasses extend. Params is reset first, so nothing the caller left in it carries
// over.
void TWinControl::CreateParams(TCreateParams& params) {
    params = TCreateParams();
    params.Caption = GetTextValue();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (FControlStyle.Contains(csAcceptsControls)) {
        params.Style |= WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    // WS_DISABLED is set for a disabled control except in design state.
    if (!GetComponentState().Contains(csDesigning) && !GetEnabled()) params.Style |= WS_DISABLED;
    if (FTabStop) params.Style |= WS_TABSTOP;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    // The parent window is the parent control's window (created if needed), else the foreign
    // parent window, else none.
    params.WndParent = FParent != nullptr ? FParent->GetHandle() : FParentWindow;
    // The class procedure is DefWindowProcA here. CreateWnd keeps it as FDefWndProc and registers
    // ControlWindowProc in its place. Each control class registers a window class under its own
    // class name.
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WindowClass.lpfnWndProc = DefWindowProcA;
    params.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    params.WindowClass.hbrBackground = nullptr;
    params.WinClassName = ClassName();
}

// Bases the window class on an existing registered class with the given name, so that class's
// procedure becomes FDefWndProc in CreateWnd. The class name is cleared so that WinClassName stays
// the control's own. If no such class exists, params are left unchanged.
void TWinControl::CreateSubClass(TCreateParams& params, const char* controlClassName) {
    WNDCLASSA info;
    if (!GetClassInfoA(nullptr, controlClassName, &info)) return;
    const DWORD keep = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WindowClass = info;
    params.WindowClass.style = (info.style & ~keep) | (params.WindowClass.style & keep) | (info.style & keep);
    params.WindowClass.lpszClassName = nullptr;
}

// Builds the params, registers the window class if needed, creates the window with this control
// marked as pending for ControlWindowProc, then gives a child window an id and sends it the font.
void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // A child style with no parent window cannot be created, so this fails early and names the
    // control.
    if ((params.Style & WS_CHILD) != 0 && params.WndParent == nullptr)
        throw EInvalidOperation(Format("Control '%s' has no parent window", {GetName()}));
    // Every message the control does not handle is forwarded to this procedure by DefaultHandler
    // through CallWindowProcA.
    FDefWndProc = params.WindowClass.lpfnWndProc != nullptr ? params.WindowClass.lpfnWndProc : DefWindowProcA;
    WNDCLASSA existing;
    const bool registered = GetClassInfoA(nullptr, params.WinClassName.c_str(), &existing) != 0;
    // A class already registered under this name with a different procedure would not route
    // messages to the controls. It is unregistered and registered again with ControlWindowProc.
    if (!registered || existing.lpfnWndProc != ControlWindowProc) {
        if (registered) UnregisterClassA(params.WinClassName.c_str(), nullptr);
        WNDCLASSA cls = params.WindowClass;
        cls.lpfnWndProc = ControlWindowProc;
        cls.lpszClassName = params.WinClassName.c_str();
        // A failed registration is an error only when no class of that name exists afterwards. If
        // one exists, it is used as it is.
        if (RegisterClassA(&cls) == 0 && !GetClassInfoA(nullptr, params.WinClassName.c_str(), &existing))
            throw EInvalidOperation(Format("Cannot register the window class %s", {params.WinClassName}));
    }
    // The previous pending control is saved and restored, so a window created while another
    // creation is still running on this thread does not lose the outer one.
    TWinControl* previous = tCreationControl;
    tCreationControl = this;
    try {
        CreateWindowHandle(params);
    } catch (...) {
        tCreationControl = previous;
        throw;
    }
    tCreationControl = previous;
    // No handle here means CreateWindowExA failed before any message could attach the window.
    if (FHandle == nullptr) throw EInvalidOperation(Format("Error creating window for %s", {GetName()}));
    // A child window gets an id of its own: owner-drawn lists and combo boxes name themselves
    // to their parent only by it (WM_MEASUREITEM). The ids start above the dialog ids (IDOK...).
    if ((params.Style & WS_CHILD) != 0 && GetWindowLongPtrA(FHandle, GWL_ID) == 0) {
        static LONG_PTR nextId = 0x10000;
        SetWindowLongPtrA(FHandle, GWL_ID, nextId);
        // A single counter serves all controls, and only windows that still have id 0 take a
        // value. For example, the first two such children get 0x10000 and 0x10001. After
        // 0x7FFFFFFF the counter goes back to 0x10000.
        nextId = nextId >= 0x7FFFFFFF ? 0x10000 : nextId + 1;
    }
    // WM_SETFONT passes the control's font handle, so the window draws its own text with that
    // font.
    if (GetFont() != nullptr) SendMessageA(FHandle, WM_SETFONT, WPARAM(GetFont()->GetHandle()), 0);
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    // No menu and no instance are passed. params.Param becomes the window's creation data.
    HWND window = CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                                  params.X, params.Y, params.Width, params.Height, params.WndParent, nullptr,
                                  nullptr, params.Param);
    // The window procedure attached the handle with the window's first message.
    if (window != nullptr && FHandle == nullptr) TWinControlAccess::Attach(this, window);
}

// Does nothing if the window already exists. Otherwise creates it, puts it in its place in the
// parent's z-order, and refreshes the children's anchors.
void TWinControl::CreateHandle() {
    if (FHandle != nullptr) return;
    CreateWnd();
    // Keeps the windows in the order of the parent's list: after (below) the next one that has
    // a window.
    if (FParent != nullptr) {
        auto& list = FParent->FWinControls;
        auto it = std::find(list.begin(), list.end(), this);
        // Example: the parent's list is [A, B, C], and A and C have windows when B is created. B
        // goes right after C's window, which puts it below C and above A. With no later sibling
        // that has a window, it goes to the bottom.
        HWND after = HWND_BOTTOM;
        for (auto next = it == list.end() ? it : it + 1; next != list.end(); ++next)
            if ((*next)->FHandle != nullptr) {
                after = (*next)->FHandle;
                break;
            }
        SetWindowPos(FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Children recompute their anchor rules now that GetClientRect reads the real window instead
    // of the stored bounds.
    for (TControl* c : FControls)
        c->UpdateAnchorRules();
    for (TWinControl* c : FWinControls)
        c->UpdateAnchorRules();
}

// Copies the window's current text into the stored text before the window goes, so a caption
// edited in the window survives a later recreation. The buffer has room for the terminator. It is
// then trimmed to the copied length, or to empty if the copy reports a negative count.
void TWinControl::SaveWindowState() {
    if (FHandle == nullptr) return;
    const int length = GetWindowTextLengthA(FHandle);
    String text(std::size_t(length) + 1, '\0');
    const int copied = GetWindowTextA(FHandle, text.data(), length + 1);
    text.resize(std::size_t(std::max(copied, 0)));
    TControl::SetTextValue(text);
}

void TWinControl::DestroyWnd() {
    SaveWindowState();
    DestroyWindowHandle();
}

// Destroys the whole window tree depth first. csDestroyingHandle is set meanwhile, and canvas
// contexts tied to this window are freed before the window goes. Unlike DestroyHandle, no text is
// saved.
void TWinControl::DestroyWindowHandle() {
    HWND window = FHandle;
    if (window == nullptr) return;
    FControlState.Include(csDestroyingHandle);
    kov_detail::FreeControlCanvasContexts(window);
    for (TWinControl* child : FWinControls)
        if (child->FHandle != nullptr) child->DestroyWindowHandle();
    DestroyWindow(window);
    // Detach does nothing if WM_NCDESTROY already removed the entry. Calling it here also covers a
    // window whose last message never reached ControlWindowProc.
    TWinControlAccess::Detach(window);
    FHandle = nullptr;
    FShowing = false;
    FControlState.Exclude(csDestroyingHandle);
}

// Walks the children first and then this control, each through DestroyWnd, so every level saves
// its text before its window is destroyed.
void TWinControl::DestroyHandle() {
    if (FHandle == nullptr) return;
    for (TWinControl* child : FWinControls)
        child->DestroyHandle();
    DestroyWnd();
}

// Destroys and recreates the window tree. FRecreating is true only while the windows are being
// destroyed.
void TWinControl::RecreateWnd() {
    if (FHandle == nullptr) return;
    FRecreating = true;
    const bool focused = Focused();
    DestroyHandle();
    FRecreating = false;
    UpdateControlState();
    // If UpdateControlState left no window (for example because the control is hidden), the window
    // is still forced back when the parent has one, or when the control is top level or has a
    // foreign parent window.
    if (FHandle == nullptr && (FParent == nullptr || FParent->FHandle != nullptr)) {
        if (FParent != nullptr || FParentWindow != nullptr || IsTopLevel()) HandleNeeded();
    }
    // Focus is given back only to a control that had it before and can still take it.
    if (focused && FHandle != nullptr && CanFocus()) ::SetFocus(FHandle);
}

// A control is showing when it is visible, not reading its state, and not being destroyed. A
// showing control gets a window, and then each windowed child updates in turn; the children of a
// hidden control are not visited. The loop runs over a copy because creating a child's window can
// change the list.
void TWinControl::UpdateShowing() {
    const bool showControl = FVisible && !FControlState.Contains(csReadingState) &&
                             !GetComponentState().Contains(csDestroying);
    if (showControl) {
        if (FHandle == nullptr) CreateHandle();
        std::vector<TWinControl*> children = FWinControls;
        for (TWinControl* child : children)
            child->UpdateShowing();
    }
    // CM_SHOWINGCHANGED shows or hides the window. If that throws, FShowing is set back, so the
    // flag still describes the window.
    if (FHandle != nullptr && FShowing != showControl) {
        FShowing = showControl;
        try {
            Perform(CM_SHOWINGCHANGED, 0, 0);
        } catch (...) {
            FShowing = !showControl;
            throw;
        }
    }
}

void TWinControl::UpdateControlState() {
    TWinControl* root = this;
    // If any ancestor is not showing, this does nothing. The ancestor's own UpdateShowing reaches
    // this control once the ancestor shows.
    while (root->FParent != nullptr) {
        root = root->FParent;
        if (!root->FShowing) return;
    }
    // Only a chain whose root is top level or sits in a foreign window starts the update, and it
    // runs from this control, not from the root.
    if (root->IsTopLevel() || root->FParentWindow != nullptr) UpdateShowing();
}

void TWinControl::ShowControl(TControl* control) {
    // The request goes up the parent chain, with each level asking its parent to show itself.
    if (FParent != nullptr) FParent->ShowControl(this);
}

bool TWinControl::IsShowing() const { return FShowing; }

// Every message for the control's window enters here. An exception from any handler is reported
// through WinHandleException and does not propagate; the result stays as the handler left it.
void TWinControl::MainWndProc(TMessage& message) {
    try {
        WindowProc(message);
    } catch (...) {
        WinHandleException(std::current_exception());
    }
}

// Reuses one brush, created on first use, and sets its colour on each call. Each call therefore
// recolours the same brush that earlier callers got.
HBRUSH TControlBrush::Get(TColor color) {
    if (!FBrush) FBrush = std::make_unique<TBrush>();
    FBrush->SetColor(color);
    return FBrush->GetHandle();
}

// Without a window, the message goes to TControl's handler. With one, most messages go to the
// class procedure in FDefWndProc.
void TWinControl::DefaultHandler(void* message) {
    TMessage& m = *static_cast<TMessage*>(message);
    if (FHandle == nullptr) {
        TControl::DefaultHandler(message);
        return;
    }
    switch (m.Msg) {
    case WM_SETTEXT:
        // A null text pointer is stored as empty text. The message still goes on to the class
        // procedure afterwards, so the window's own text changes too.
        TControl::SetTextValue(m.LParam != 0 ? String(reinterpret_cast<const char*>(m.LParam)) : String());
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // In WM_CTLCOLOR messages the LParam is the child window being drawn. A child owned by a
        // control answers its own colour as a CN message, and its result, a brush, is returned.
        if (TWinControl* child = FindControl(reinterpret_cast<HWND>(m.LParam))) {
            m.Result = child->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
            return;
        }
        break;
    default:
        break;
    }
    m.Result = CallWindowProcA(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
}

// ---- Children

TControl* TWinControl::GetControls(Integer index) const {
    // Indexes cover the graphic children first and then the windowed ones. With 2 graphic and 3
    // windowed children, index 3 is FWinControls[1]; any index outside 0 to 4 throws EListError.
    if (index < 0 || index >= GetControlCount())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    if (std::size_t(index) < FControls.size()) return FControls[std::size_t(index)];
    return FWinControls[std::size_t(index) - FControls.size()];
}

// A windowed child is appended to both FWinControls and FTabList, so a new control is topmost and
// last in tab order.
void TWinControl::InsertChild(TControl* control) {
    control->FParent = this;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        FWinControls.push_back(win);
        FTabList.push_back(win);
    } else {
        FControls.push_back(control);
    }
}

// Takes the child out of its lists and clears its parent. The focus check runs after that, so a
// focused control that sat inside the removed child no longer counts as contained and is
// forgotten.
void TWinControl::RemoveChild(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        FWinControls.erase(std::remove(FWinControls.begin(), FWinControls.end(), win), FWinControls.end());
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), win), FTabList.end());
    } else {
        FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    }
    control->FParent = nullptr;
    if (FFocusedControl != nullptr && ContainsControl(FFocusedControl) == false) FFocusedControl = nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    // A null control, or one that is already a child here, is ignored.
    if (control == nullptr || control->FParent == this) return;
    if (auto* win = dynamic_cast<TWinControl*>(control); win != nullptr && win->ContainsControl(this))
        throw EInvalidOperation("A control cannot be a child of its own child");
    // Parent and siblings hear of the insertion twice: CM_CONTROLLISTCHANGE with 1 before the
    // lists change, and CM_CONTROLCHANGE with 1 after.
    Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 1);
    InsertChild(control);
    // While the child is being read from a stream, inheriting parent properties, showing and
    // aligning all wait.
    if (!control->GetComponentState().Contains(csReading)) {
        control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
        control->Perform(CM_PARENTFONTCHANGED, 0, 0);
        control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
        control->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
        if (auto* win = dynamic_cast<TWinControl*>(control)) {
            win->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
            // A windowed child gets its window here if the chain above it is showing.
            win->UpdateControlState();
        } else if (FHandle != nullptr) {
            // A graphic child has no window of its own and is invalidated only once this control
            // has a window.
            control->Invalidate();
        }
        // An aligned child is placed by the alignment. Any other child records its anchor
        // distances.
        if (control->FAlign != alNone)
            AlignControl(control);
        else
            control->UpdateAnchorRules();
    }
    Perform(CM_CONTROLCHANGE, WPARAM(control), 1);
}

// Does nothing unless the control is a child here. Notifications mirror InsertControl:
// CM_CONTROLCHANGE with 0 first, CM_CONTROLLISTCHANGE with 0 after the lists change.
void TWinControl::RemoveControl(TControl* control) {
    if (control == nullptr || control->FParent != this) return;
    Perform(CM_CONTROLCHANGE, WPARAM(control), 0);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // The root (a form) may hold the leaving control, or one inside it, as its focused or
        // active control although it is not the root's direct child.
        // A root that is going only forgets it: a freed control must not stay its focused one.
        if (TWinControl* root = GetParentFormControl(this); root != nullptr) {
            if (!root->GetComponentState().Contains(csDestroying))
                root->DefocusControl(win, true);
            else if (win->ContainsControl(root->FFocusedControl))
                root->FFocusedControl = nullptr;
        }
        if (win->FHandle != nullptr) {
            if (win->Focused() || ::IsChild(win->FHandle, GetFocus())) {
                // The focus goes to the parent rather than nowhere.
                if (FHandle != nullptr && IsWindowVisible(FHandle)) ::SetFocus(FHandle);
            }
            // The child's window tree is destroyed with its text saved, so the child can get a new
            // window under another parent.
            win->DestroyHandle();
        }
    } else if (FHandle != nullptr) {
        control->Invalidate();
    }
    if (FFocusedControl == control) FFocusedControl = nullptr;
    RemoveChild(control);
    Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 0);
    // No realignment while this control is being destroyed, because its remaining children are
    // about to be freed.
    if (!GetComponentState().Contains(csDestroying)) Realign();
}

// Climbs from the given control through its parents. The result is true for this control itself
// and for any descendant, and false for null.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c != nullptr; c = c->FParent)
        if (c == this) return true;
    return false;
}

// Looks for a child at a point in client coordinates, without descending unless allLevels is set.
// Windowed children, when allowed, are tried before graphic ones, each list from the end (topmost)
// backwards, so a windowed child wins over a graphic child under it.
TControl* TWinControl::ControlAtPos(POINT pos, bool allowDisabled, bool allowWinControls, bool allLevels) {
    // A child counts as hit when it is visible (or shown at design time), is enabled or
    // allowDisabled is set, contains the point, and answers CM_HITTEST with nonzero.
    auto hit = [&](TControl* c) -> bool {
        if (!(c->FVisible || (GetComponentState().Contains(csDesigning) &&
                              !c->FControlStyle.Contains(csNoDesignVisible))))
            return false;
        if (!(c->GetEnabled() || allowDisabled)) return false;
        const RECT r = c->GetBoundsRect();
        if (!PtInRect(&r, pos)) return false;
        // Example: the point (50, 40) and a child at left 30, top 20 give the local point (20,
        // 20). It is never negative here, because the point already lies inside the child's
        // bounds.
        const POINT local{pos.x - c->FLeft, pos.y - c->FTop};
        return c->Perform(CM_HITTEST, 0, MAKELPARAM(WORD(local.x), WORD(local.y))) != 0;
    };
    TControl* result = nullptr;
    if (allowWinControls)
        for (auto it = FWinControls.rbegin(); it != FWinControls.rend() && result == nullptr; ++it)
            if (hit(*it)) result = *it;
    for (auto it = FControls.rbegin(); it != FControls.rend() && result == nullptr; ++it)
        if (hit(*it)) result = *it;
    // Descends into a windowed hit in that child's coordinates. Deeper levels allow windowed
    // children. If nothing is found deeper, the child itself is kept.
    if (allLevels)
        if (auto* win = dynamic_cast<TWinControl*>(result)) {
            POINT local{pos.x - win->FLeft, pos.y - win->FTop};
            if (TControl* deeper = win->ControlAtPos(local, allowDisabled, true, true)) result = deeper;
        }
    return result;
}

// Sends one message to each child in index order: graphic children first, then windowed. It stops
// at the first nonzero result, or when this control is freed. The children are copied first, and a
// child that left this parent meanwhile is skipped.
void TWinControl::Broadcast(TMessage& message) {
    const Integer count = GetControlCount();
    std::vector<TControl*> children;
    children.reserve(std::size_t(count));
    for (Integer i = 0; i < count; ++i)
        children.push_back(GetControls(i));
    const TLivenessToken alive = LivenessToken();
    for (TControl* c : children) {
        if (!alive) return;
        if (c->FParent != this) continue;
        // WindowProc is called directly, so a child without a window receives the message too.
        c->WindowProc(message);
        if (message.Result != 0) return;
    }
}

void TWinControl::NotifyControls(UINT msg) {
    TMessage message{msg, 0, 0, 0};
    Broadcast(message);
}

// Lists only the children that root owns, graphic children first, then windowed.
void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (Integer i = 0; i < GetControlCount(); ++i) {
        TControl* c = GetControls(i);
        if (c->GetOwner() == root) proc(c);
    }
}

void TWinControl::SetChildOrder(TComponent* child, Integer order) {
    if (auto* control = dynamic_cast<TControl*>(child)) {
        if (auto* win = dynamic_cast<TWinControl*>(control))
            win->SetZOrder(order >= Integer(FWinControls.size()) - 1);
        // Stored order is creation order; moving within the list keeps it.
        if (auto* win = dynamic_cast<TWinControl*>(control)) {
            auto it = std::find(FWinControls.begin(), FWinControls.end(), win);
            if (it != FWinControls.end()) {
                FWinControls.erase(it);
                // The order is clamped. For example, with 3 other windowed children, -2 inserts at
                // 0 and 9 inserts at the end.
                const std::size_t at = std::min<std::size_t>(std::size_t(std::max(order, 0)), FWinControls.size());
                FWinControls.insert(FWinControls.begin() + std::ptrdiff_t(at), win);
            }
        } else {
            auto it = std::find(FControls.begin(), FControls.end(), control);
            if (it != FControls.end()) {
                FControls.erase(it);
                const std::size_t at = std::min<std::size_t>(std::size_t(std::max(order, 0)), FControls.size());
                FControls.insert(FControls.begin() + std::ptrdiff_t(at), control);
            }
        }
    }
}

// There are only two places: a position at or above the number of other children moves the child
// to the end (top), anything lower moves it to the front (bottom). For example, with 3 windowed
// children, position 2 is compared against 2 after removal and puts the child on top.
void TWinControl::SetChildZPosition(TControl* control, Integer position) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        auto it = std::find(FWinControls.begin(), FWinControls.end(), win);
        if (it == FWinControls.end()) return;
        FWinControls.erase(it);
        const bool top = position >= Integer(FWinControls.size());
        FWinControls.insert(top ? FWinControls.end() : FWinControls.begin(), win);
        if (win->FHandle != nullptr)
            SetWindowPos(win->FHandle, top ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        auto it = std::find(FControls.begin(), FControls.end(), control);
        if (it == FControls.end()) return;
        FControls.erase(it);
        const bool top = position >= Integer(FControls.size());
        FControls.insert(top ? FControls.end() : FControls.begin(), control);
        // Graphic children are drawn in list order, so the child is invalidated to show its new
        // stacking.
        control->Invalidate();
    }
}

void TWinControl::SetZOrder(bool topMost) {
    if (FParent != nullptr) {
        // 0x7FFFFFFF serves as a position no list can reach, so the child goes to the top.
        FParent->SetChildZPosition(this, topMost ? 0x7FFFFFFF : 0);
    } else if (FHandle != nullptr) {
        SetWindowPos(FHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void TWinControl::SetParent(TWinControl* value) {
    // Leaving a foreign parent window for a parent control drops that window first.
    // SetParentWindow ignores calls while a parent control is set, so this is the only point where
    // it can be cleared.
    if (FParent == nullptr && value != nullptr && FParentWindow != nullptr) {
        DestroyHandle();
        FParentWindow = nullptr;
    }
    TControl::SetParent(value);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // A tab order set during loading waits until now. Earlier, siblings still missing from the tab
    // list would have clamped it to the end of the list.
    if (FTabOrderPending >= 0) {
        UpdateTabOrder(FTabOrderPending);
        FTabOrderPending = -1;
    }
    Realign();
}

void TWinControl::DefocusControl(TWinControl* control, bool removing) {
    // Forgets the focused control only when it is the leaving control or lies inside it.
    if (removing && control != nullptr && control->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
}

void TWinControl::Notification(TComponent* component, TOperation operation) {
    TControl::Notification(component, operation);
    // A focused control that is being freed is forgotten, so no dangling pointer remains.
    if (operation == opRemove && component == FFocusedControl) FFocusedControl = nullptr;
}

// ---- Focus and tab order

Integer TWinControl::GetTabOrder() const {
    // The index in the parent's tab list, or -1 without a parent or when the control is not in
    // that list.
    if (FParent == nullptr) return -1;
    const auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : Integer(it - list.begin());
}

void TWinControl::SetTabOrder(Integer value) {
    // Kept for Loaded while loading, because not all siblings are in the list yet.
    if (GetComponentState().Contains(csLoading)) {
        FTabOrderPending = value;
        return;
    }
    UpdateTabOrder(value);
}

void TWinControl::UpdateTabOrder(Integer value) {
    if (FParent == nullptr) return;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    const Integer current = Integer(it - list.begin());
    const Integer count = Integer(list.size());
    // Any value outside the list, negative or too large, means last. Example: for the list [A, B,
    // C], moving B to 5 makes it 2, giving [A, C, B].
    if (value < 0 || value >= count) value = count - 1;
    if (value == current) return;
    list.erase(it);
    list.insert(list.begin() + value, this);
}

void TWinControl::SetTabStop(bool value) {
    if (FTabStop == value) return;
    FTabStop = value;
    if (FHandle != nullptr) {
        // The style bit is changed on the live window, so a tab-stop change does not need a
        // recreation.
        LONG_PTR style = GetWindowLongA(FHandle, GWL_STYLE);
        style = value ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
        SetWindowLongA(FHandle, GWL_STYLE, style);
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

// This control and every ancestor must be visible and enabled. The one exception is the top-level
// form at the root, which is skipped when checking its controls, though not when checking the form
// itself.
bool TWinControl::CanFocus() const {
    const TWinControl* root = GetParentFormControl(this);
    for (const TControl* c = this; c != nullptr; c = c->FParent) {
        // The form itself may still be hidden: its controls can take the focus once it shows.
        if (c == root && c != this && root->IsTopLevel()) break;
        if (!c->FVisible || !c->GetEnabled()) return false;
    }
    return true;
}

void TWinControl::SetFocus() {
    TWinControl* root = GetParentFormControl(this);
    // Inside a form, the form does the focusing, so it can record the control even before its
    // window is visible.
    if (root != nullptr && root != this) {
        if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
        root->FocusControl(this);
        return;
    }
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    const HWND window = GetHandle();
    // The last error is cleared first, so any error code the check reads comes from this SetFocus
    // call.
    SetLastError(0);
    CheckWindowThreadCall(::SetFocus(window) != nullptr, "SetFocus");
}

void TWinControl::FocusControl(TWinControl* control) {
    if (control == nullptr) return;
    HWND window = control->GetHandle();
    // A visible window takes the real focus, and WMSetFocus later records it. For a hidden window,
    // the control is only recorded as the focused one.
    if (IsWindowVisible(window)) {
        SetLastError(0);
        CheckWindowThreadCall(::SetFocus(window) != nullptr, "SetFocus");
    } else {
        SetFocusedControl(control);
    }
}

// True only when the control has a window and that window is the thread's focus window.
bool TWinControl::Focused() const { return FHandle != nullptr && GetFocus() == FHandle; }

// Returns false when nothing changes. Example: the form holds panel P, which holds C and D, and
// the focus moves from C to D. C gets CM_EXIT, P gets neither CM_EXIT nor CM_ENTER, and D gets
// CM_ENTER.
bool TWinControl::SetFocusedControl(TWinControl* control) {
    if (control == FFocusedControl) return false;
    TWinControl* old = FFocusedControl;
    FFocusedControl = control;
    // CM_EXIT from the old control up to (not including) the common ancestor, CM_ENTER from
    // below that ancestor down to the new control.
    std::vector<TWinControl*> newChain;
    for (TWinControl* c = control; c != nullptr && c != this; c = c->FParent)
        newChain.push_back(c);
    auto inNewChain = [&](TWinControl* c) {
        return std::find(newChain.begin(), newChain.end(), c) != newChain.end();
    };
    const TLivenessToken alive = LivenessToken();
    // The exit walk goes from the old control upward and stops at the first control that is also
    // an ancestor of the new one.
    for (TWinControl* c = old; c != nullptr && c != this && !inNewChain(c);) {
        const TLivenessToken cAlive = c->LivenessToken();
        TWinControl* parent = c->FParent;
        c->Perform(CM_EXIT, 0, 0);
        // If the handler freed this control, the walk stops. The result is still true, because
        // FFocusedControl has already changed.
        if (!alive) return true;
        // If a CM_EXIT handler freed the control, the walk continues from the parent saved before
        // the call.
        c = cAlive ? c->FParent : parent;
    }
    std::vector<TWinControl*> toEnter;
    for (TWinControl* c : newChain) {
        bool wasIn = false;
        for (TWinControl* o = old; o != nullptr && o != this; o = o->FParent)
            if (o == c) wasIn = true;
        if (wasIn) break;
        toEnter.push_back(c);
    }
    // Enter messages run from the outermost control down to the new one.
    for (auto it = toEnter.rbegin(); it != toEnter.rend(); ++it) {
        (*it)->Perform(CM_ENTER, 0, 0);
        if (!alive) return true;
    }
    // CMFocusChanged broadcasts the new focused control to the children.
    Perform(CM_FOCUSCHANGED, 0, LPARAM(control));
    return true;
}

// Lists controls depth first, each followed by its own tab list. Example: a form with [A, P[B, C],
// D] gives A, P, B, C, D.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : FTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

void TWinControl::GetTabOrderList(TList* list) const {
    std::vector<TWinControl*> all;
    GetTabOrderList(all);
    for (TWinControl* c : all)
        list->Add(c);
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    const Integer count = Integer(list.size());
    if (count == 0) return nullptr;
    auto found = std::find(list.begin(), list.end(), current);
    // If current is not in the list, the search starts as if from the end of the list: forward
    // begins at index 0, backward at the last index.
    Integer start = found == list.end() ? (goForward ? count - 1 : 0) : Integer(found - list.begin());
    Integer i = start;
    do {
        if (goForward) {
            if (++i == count) i = 0;
        } else {
            if (i == 0) i = count;
            --i;
        }
        TWinControl* c = list[std::size_t(i)];
        if (c != current && c->CanFocus() && (!checkTabStop || c->FTabStop) && (!checkParent || c->FParent == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // A Tab-style move (checkTabStop) searches the whole tree for tab stops. Otherwise only direct
    // children are considered, whether or not they are tab stops.
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (next != nullptr) next->SetFocus();
}

// ---- Appearance

void TWinControl::SetParentBackground(bool value) {
    if (FParentBackground == value) return;
    FParentBackground = value;
    if (FHandle != nullptr) Invalidate();
}

void TWinControl::SetCtl3D(bool value) {
    if (FCtl3D == value) return;
    // Setting the value explicitly stops the control from following its parent's value.
    FCtl3D = value;
    FParentCtl3D = false;
    Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetParentCtl3D(bool value) {
    if (FParentCtl3D == value) return;
    FParentCtl3D = value;
    // Nothing is sent while the control is reading or has no parent. Otherwise
    // CM_PARENTCTL3DCHANGED copies the parent's value at once when following is switched on.
    if (FParent != nullptr && !GetComponentState().Contains(csReading)) Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

void TWinControl::Invalidate() {
    // The background is erased unless the control is opaque.
    if (FHandle != nullptr) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::Update() {
    if (FHandle != nullptr) UpdateWindow(FHandle);
}

// With a window, the rectangle is the window's real client area; without one, TControl computes it
// from the stored size.
RECT TWinControl::GetClientRect() const {
    if (FHandle != nullptr) {
        RECT r;
        ::GetClientRect(FHandle, &r);
        return r;
    }
    return TControl::GetClientRect();
}

POINT TWinControl::GetClientOrigin() const {
    if (FHandle != nullptr) {
        POINT p{0, 0};
        ::ClientToScreen(FHandle, &p);
        return p;
    }
    // A control with neither window nor parent is placed in screen coordinates, so its position is
    // its client origin.
    if (FParent == nullptr) return POINT{FLeft, FTop};
    return TControl::GetClientOrigin();
}

void TWinControl::AdjustClientRect(RECT& rect) {
    // Example: with a border of 4, the rectangle (0, 0, 100, 50) becomes (4, 4, 96, 46).
    if (FBorderWidth > 0) {
        rect.left += FBorderWidth;
        rect.top += FBorderWidth;
        rect.right -= FBorderWidth;
        rect.bottom -= FBorderWidth;
    }
}

void TWinControl::ChangeScale(Integer m, Integer d) {
    // The flags are read before TControl scales this control, and each child is then given them,
    // so the children scale the same aspects as their parent.
    const TScalingFlags flags = GetScalingFlags();
    TControl::ChangeScale(m, d);
    if (m == d) return;
    for (Integer i = 0; i < GetControlCount(); ++i) {
        TControl* child = GetControls(i);
        child->SetScalingFlags(flags);
        child->ChangeScale(m, d);
    }
}

void TWinControl::SetBounds(Integer aLeft, Integer aTop, Integer aWidth, Integer aHeight) {
    // CheckNewSize can refuse the new size, and then nothing changes.
    if (!CheckNewSize(aWidth, aHeight)) return;
    if (aLeft == FLeft && aTop == FTop && aWidth == FWidth && aHeight == FHeight) return;
    const bool sized = aWidth != FWidth || aHeight != FHeight;
    ChangeBounds(aLeft, aTop, aWidth, aHeight);
    const TLivenessToken alive = LivenessToken();
    if (FHandle != nullptr) {
        // FSettingBounds makes UpdateBoundsFromWindow ignore the WM_SIZE and WM_MOVE messages that
        // this SetWindowPos sends.
        FSettingBounds = true;
        SetWindowPos(FHandle, nullptr, aLeft, aTop, aWidth, aHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!alive) return;
        FSettingBounds = false;
    } else {
        // Without a window, handlers of WM_WINDOWPOSCHANGED still hear of the change.
        Perform(WM_WINDOWPOSCHANGED, 0, 0);
        if (!alive) return;
    }
    // Each step can run handlers that free the control, so each one is followed by a liveness
    // check. Children are realigned only after a size change, and Resize waits while the control
    // is loading.
    RequestAlign();
    if (!alive) return;
    if (sized) Realign();
    if (!alive) return;
    if (!GetComponentState().Contains(csLoading)) Resize();
}

// ---- Painting

void TWinControl::PaintWindow(HDC dc) {
    // The default painting hands the DC to the window's class procedure. TCustomControl replaces
    // this with its own Paint.
    TMessage message{WM_PAINT, WPARAM(dc), 0, 0};
    DefaultHandler(&message);
}

// Paints graphic children from first to the end of the list, later ones over earlier ones. A first
// that is not in the list means all children. The list is copied, so handlers cannot disturb the
// loop.
void TWinControl::PaintControls(HDC dc, TControl* first) {
    auto it = FControls.begin();
    if (first != nullptr) {
        it = std::find(FControls.begin(), FControls.end(), first);
        if (it == FControls.end()) it = FControls.begin();
    }
    const std::vector<TControl*> controls(it, FControls.end());
    for (TControl* c : controls) {
        if (!c->FVisible && !(GetComponentState().Contains(csDesigning))) continue;
        const RECT r = c->GetBoundsRect();
        if (!RectVisible(dc, &r)) continue;
        const int saved = SaveDC(dc);
        POINT old{};
        // Each child paints at its own (0, 0) within a clip of its own size. The DC is restored
        // afterwards, so offsets do not add up from one child to the next.
        OffsetViewportOrgEx(dc, r.left, r.top, &old);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        c->Perform(WM_PAINT, WPARAM(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::PaintHandler(TWMPaint& message) {
    PAINTSTRUCT ps;
    HDC dc = message.DC;
    // A DC from the message (PaintTo, or a parent painting this control) is used as given.
    // Otherwise BeginPaint and EndPaint wrap the painting.
    if (dc == nullptr) dc = BeginPaint(FHandle, &ps);
    if (FControls.empty()) {
        PaintWindow(dc);
    } else {
        const int saved = SaveDC(dc);
        // Opaque graphic children paint over their rectangles entirely.
        for (TControl* c : FControls)
            if (c->FVisible && c->FControlStyle.Contains(csOpaque)) {
                const RECT r = c->GetBoundsRect();
                ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
            }
        PaintWindow(dc);
        RestoreDC(dc, saved);
        PaintControls(dc, nullptr);
    }
    if (message.DC == nullptr) EndPaint(FHandle, &ps);
}

void TWinControl::WMPaint(TWMPaint& message) {
    // The class procedure paints by itself only for a window whose class procedure is not
    // DefWindowProcA, with no graphic children, when no DC is supplied. Every other case goes
    // through PaintHandler.
    if (message.DC != nullptr || !FControls.empty() || FDefWndProc == DefWindowProcA) {
        PaintHandler(message);
    } else {
        TMessage m{message.Msg, WPARAM(message.DC), 0, 0};
        KOV_INHERITED(m);
        message.Result = m.Result;
    }
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& message) {
    // Without a DC nothing is filled. With one, the control's colour fills the client area, and
    // the result 1 tells the window system the background is erased.
    if (message.DC == nullptr) return;
    const RECT r = GetClientRect();
    HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(GetColor())));
    FillRect(message.DC, &r, brush);
    DeleteObject(brush);
    message.Result = 1;
}

// Draws each visible windowed child that has a window at its own position, in list order, so later
// children cover earlier ones.
void TWinControl::PaintChildWindowsTo(HDC dc) {
    for (TWinControl* c : FWinControls) {
        if (!c->FVisible || c->FHandle == nullptr) continue;
        const int saved = SaveDC(dc);
        c->PaintTo(dc, c->FLeft, c->FTop);
        RestoreDC(dc, saved);
    }
}

// Draws the control, frame included, into any DC with its top-left corner at (x, y), creating the
// window if needed. The children's windows are drawn the same way, recursively.
void TWinControl::PaintTo(HDC dc, Integer x, Integer y) {
    HandleNeeded();
    const int saved = SaveDC(dc);
    POINT old{};
    OffsetViewportOrgEx(dc, x, y, &old);
    RECT window;
    GetWindowRect(FHandle, &window);
    IntersectClipRect(dc, 0, 0, window.right - window.left, window.bottom - window.top);
    // The frame, then the client area at its place within the window.
    SendMessageA(FHandle, WM_PRINT, WPARAM(dc), PRF_NONCLIENT);
    POINT client{0, 0};
    ::ClientToScreen(FHandle, &client);
    // The origin moves from the window's corner to the client's. Example: window at screen (100,
    // 100) with its client at (103, 125) gives the offset (3, 25), the frame's width.
    OffsetViewportOrgEx(dc, client.x - window.left, client.y - window.top, nullptr);
    const RECT clientRect = GetClientRect();
    IntersectClipRect(dc, 0, 0, clientRect.right, clientRect.bottom);
    Perform(WM_ERASEBKGND, WPARAM(dc), 0);
    Perform(WM_PAINT, WPARAM(dc), 0);
    PaintChildWindowsTo(dc);
    RestoreDC(dc, saved);
}

// ---- Keyboard

namespace {

// The form that sees the control's keys before the control does (KeyPreview), if any.
TWinControl* KeyPreviewForm(TWinControl* control) {
    // The control itself is never returned, so a form's own keys do not pass through its preview
    // twice.
    TWinControl* form = GetParentFormControl(control);
    return form != nullptr && form != control && form->GetKeyPreview() ? form : nullptr;
}

} // namespace

// The preview form sees the key first and can take it. With csNoStdEvents the key goes on
// untouched. Otherwise the handler may change the key, and 0 means it is consumed. Example:
// OnKeyDown setting the key to 0 makes this return true, so the window never sees the key.
bool TWinControl::DoKeyDown(TWMKey& message) {
    TWinControl* form = KeyPreviewForm(this);
    if (form != nullptr && form->DoKeyDown(message)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    Word key = Word(message.CharCode);
    KeyDown(key, KeyDataToShiftState(message.KeyData));
    // The handler's key is written back, so the window receives the replacement key.
    message.CharCode = key;
    return key == 0;
}

bool TWinControl::DoKeyUp(TWMKey& message) {
    TWinControl* form = KeyPreviewForm(this);
    if (form != nullptr && form->DoKeyUp(message)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    Word key = Word(message.CharCode);
    KeyUp(key, KeyDataToShiftState(message.KeyData));
    message.CharCode = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TWMKey& message) {
    TWinControl* form = KeyPreviewForm(this);
    if (form != nullptr && form->DoKeyPress(message)) return true;
    if (FControlStyle.Contains(csNoStdEvents)) return false;
    // OnKeyPress works on a char32_t. Setting it to 0 consumes the character, the same way as a
    // key of 0 does.
    char32_t ch = char32_t(message.CharCode);
    KeyPress(ch);
    message.CharCode = UINT(ch);
    return ch == 0;
}

void TWinControl::KeyDown(Word& key, TShiftState shift) { OnKeyDown(this, key, shift); }
void TWinControl::KeyUp(Word& key, TShiftState shift) { OnKeyUp(this, key, shift); }
void TWinControl::KeyPress(char32_t& key) { OnKeyPress(this, key); }
void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

namespace {

// Runs a key handler and, unless it consumed the key or freed the control, passes the message
// (with the key as the handler left it) on to the window.
template <class F>
void KeyMessage(TWinControl* control, TWMKey& message, F handle, const std::function<void(TMessage&)>& pass) {
    // The liveness token is taken before the handler runs. A handler that consumed the key, or
    // freed the control, stops the message here.
    const TLivenessToken alive = control->LivenessToken();
    if (handle(message)) return;
    if (!alive) return;
    // The message is rebuilt from the key as the handlers left it, so a changed key reaches the
    // window's procedure.
    TMessage m{message.Msg, WPARAM(message.CharCode), LPARAM(message.KeyData), 0};
    pass(m);
    message.Result = m.Result;
}

}  // namespace

void TWinControl::WMKeyDown(TWMKey& message) {
    KeyMessage(this, message, [this](TWMKey& m) { return DoKeyDown(m); },
               [this](TMessage& m) { KOV_INHERITED(m); });
}

// Alt combinations go through the same DoKeyDown path, so OnKeyDown sees them as well.
void TWinControl::WMSysKeyDown(TWMKey& message) {
    KeyMessage(this, message, [this](TWMKey& m) { return DoKeyDown(m); },
               [this](TMessage& m) { KOV_INHERITED(m); });
}

void TWinControl::WMKeyUp(TWMKey& message) {
    KeyMessage(this, message, [this](TWMKey& m) { return DoKeyUp(m); },
               [this](TMessage& m) { KOV_INHERITED(m); });
}

// System key releases likewise share DoKeyUp with ordinary releases.
void TWinControl::WMSysKeyUp(TWMKey& message) {
    KeyMessage(this, message, [this](TWMKey& m) { return DoKeyUp(m); },
               [this](TMessage& m) { KOV_INHERITED(m); });
}

void TWinControl::WMChar(TWMKey& message) {
    KeyMessage(this, message, [this](TWMKey& m) { return DoKeyPress(m); },
               [this](TMessage& m) { KOV_INHERITED(m); });
}

// A key that is the shortcut of a menu item of the control's form runs that item instead; so does
// a shortcut of the main form's menu when the focus is in another form (a document of the
// multiple-document frame), unless the main form is disabled under a modal one.
static bool IsMenuKey(TWinControl* control, TWMKey& message) {
    // The key counts as taken if the control's form runs it as a shortcut, or if the shortcut
    // freed the form.
    TCustomForm* form = GetParentForm(control);
    if (form != nullptr) {
        const TLivenessToken alive = form->LivenessToken();
        if (form->IsShortCut(message) || !alive) return true;
    }
    TApplication* application = Application.Get();
    TCustomForm* main = application != nullptr ? application->GetMainForm() : nullptr;
    // The main form is asked only when it is a different form, has a window, and is enabled, so a
    // main form disabled under a modal form does not run its shortcuts.
    return main != nullptr && main != form && main->HandleAllocated() && IsWindowEnabled(main->GetHandle()) &&
           main->IsShortCut(message);
}

// A key pressed with Ctrl goes first to the window with the focus (the control's own or one
// inside it): a text box takes its editing keys (Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A, Ctrl+Z) there,
// ahead of any menu's shortcut (WM_EDITKEY). As every key, such a key is offered to the form's
// key preview first, as a key down and then as the character it types; a handler that takes
// either (the key set to 0, the character to #0) leaves the box as it was, otherwise the box
// does the key's command.
static bool IsEditKey(TWinControl* control, TWMKey& message) {
    // A negative GetKeyState means Ctrl is down. The focus must be on the control's window or
    // inside it.
    if (GetKeyState(VK_CONTROL) >= 0 || !control->HandleAllocated()) return false;
    HWND focus = GetFocus();
    if (focus == nullptr || (focus != control->GetHandle() && !IsChild(control->GetHandle(), focus)))
        return false;
    // EDITKEY_ASK asks the focused window whether this is one of its editing keys. Zero means it
    // is not, and the key goes on to the menus.
    if (SendMessageA(focus, WM_EDITKEY, message.CharCode, EDITKEY_ASK) == 0) return false;
    const UINT key = message.CharCode;
    if (TWinControl* form = KeyPreviewForm(control)) {
        const TLivenessToken alive = form->LivenessToken();
        TWMKey down{WM_KEYDOWN, key, message.KeyData, 0};
        const bool downTaken = TWinControlAccess::KeyDown(form, down);
        if (!alive) return true;
        // The character Ctrl and the letter type (Ctrl+C is 3).
        TWMKey press{WM_CHAR, key & 0x1F, message.KeyData, 0};
        const bool pressTaken = TWinControlAccess::KeyPress(form, press);
        if (downTaken || pressTaken || !alive) return true;
    }
    // The command runs only if the focused window still exists after the preview handlers.
    if (IsWindow(focus)) SendMessageA(focus, WM_EDITKEY, key, EDITKEY_DO);
    return true;
}

// Result 1 means the key was taken, and only falling through to the end clears it. The order is:
// editing keys, menu shortcuts, CM_CHILDKEY up the parent chain, then the form's dialog keys. At
// design time nothing is taken.
void TWinControl::CNKeyDown(TWMKey& message) {
    message.Result = 1;
    if (!GetComponentState().Contains(csDesigning)) {
        const TLivenessToken alive = LivenessToken();
        if (IsEditKey(this, message) || !alive) return;
        if (IsMenuKey(this, message)) return;
        if (!alive) return;
        if (Perform(CM_CHILDKEY, message.CharCode, LPARAM(this)) != 0) return;
        if (!alive) return;
        LRESULT mask = 0;
        switch (message.CharCode) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN:
        case VK_EXECUTE:
        case VK_ESCAPE:
        case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
        default: break;
        }
        // Tab, arrows, Enter and Escape go to the form as CM_DIALOGKEY only if the control neither
        // claims them through CM_WANTSPECIALKEY nor asks for them in its dialog code. Example: Tab
        // in a control whose dialog code lacks DLGC_WANTTAB goes to the form.
        if (mask != 0 && Perform(CM_WANTSPECIALKEY, message.CharCode, message.KeyData) == 0 && alive &&
            (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0 && alive) {
            TWinControl* form = GetParentFormControl(this);
            if (form != nullptr && form->Perform(CM_DIALOGKEY, message.CharCode, message.KeyData) != 0) return;
        }
        if (!alive) return;
    }
    message.Result = 0;
}

// Key releases are never taken here.
void TWinControl::CNKeyUp(TWMKey& message) { message.Result = 0; }

void TWinControl::CNChar(TWMKey& message) {
    message.Result = 1;
    if (!GetComponentState().Contains(csDesigning)) {
        // A control whose dialog code lacks DLGC_WANTCHARS lets the form try the character as
        // CM_DIALOGCHAR first.
        if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) {
            TWinControl* form = GetParentFormControl(this);
            if (form != nullptr && form->Perform(CM_DIALOGCHAR, message.CharCode, message.KeyData) != 0) return;
        }
    }
    message.Result = 0;
}

void TWinControl::CNSysKeyDown(TWMKey& message) {
    message.Result = 1;
    if (!GetComponentState().Contains(csDesigning)) {
        const TLivenessToken alive = LivenessToken();
        // Alt keys try the menu shortcuts and then the CM_CHILDKEY chain, but never the dialog
        // keys.
        if (IsMenuKey(this, message)) return;
        if (!alive) return;
        if (Perform(CM_CHILDKEY, message.CharCode, LPARAM(this)) != 0) return;
    }
    message.Result = 0;
}

void TWinControl::CNSysChar(TWMKey& message) {
    message.Result = 1;
    // Alt+Space is left to the window system, which opens the window's system menu with it.
    if (!GetComponentState().Contains(csDesigning) && message.CharCode != VK_SPACE) {
        TWinControl* form = GetParentFormControl(this);
        if (form != nullptr && form->Perform(CM_DIALOGCHAR, message.CharCode, message.KeyData) != 0) return;
    }
    message.Result = 0;
}

void TWinControl::CMChildKey(TCMChildKey& message) {
    // Passes the key up to the parent with the original sender. At the top of the chain the result
    // is whatever the message already held.
    if (FParent != nullptr)
        message.Result = FParent->Perform(CM_CHILDKEY, message.CharCode, LPARAM(message.Sender));
}

// The form hands a dialog key or character to its children until one of them answers nonzero.
void TWinControl::CMDialogKey(TMessage& message) { Broadcast(message); }
void TWinControl::CMDialogChar(TMessage& message) { Broadcast(message); }
void TWinControl::CMEnter(TMessage& message) { DoEnter(); }
void TWinControl::CMExit(TMessage& message) { DoExit(); }
void TWinControl::CMFocusChanged(TCMFocusChanged& message) {
    // The sender travels in LParam, so each child receives the newly focused control.
    TMessage m{message.Msg, 0, LPARAM(message.Sender), 0};
    Broadcast(m);
}

void TWinControl::WMSetFocus(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    KOV_INHERITED(message);
    if (!alive) return;
    // Once the window has focus, the form is told which control holds it. SetFocusedControl then
    // sends the CM_EXIT and CM_ENTER messages.
    if (TWinControl* root = GetParentFormControl(this)) root->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& message) { KOV_INHERITED(message); }

void TWinControl::WMGetDlgCode(TMessage& message) { KOV_INHERITED(message); }

// ---- Mouse

bool TWinControl::IsControlMouseMsg(TWMMouse& message) {
    TControl* control = nullptr;
    // While this window holds the capture, the graphic child that captured the mouse gets every
    // mouse message, even outside its bounds. Otherwise the graphic child under the pointer gets
    // it.
    if (GetCapture() == FHandle) {
        if (kov_detail::CaptureGraphicControl() != nullptr && kov_detail::CaptureGraphicControl()->FParent == this) control = kov_detail::CaptureGraphicControl();
    } else {
        control = ControlAtPos(message.Pos(), false, false);
        // Windowed children get their own mouse messages, so they are never the target here.
        if (dynamic_cast<TWinControl*>(control) != nullptr) control = nullptr;
    }
    if (control == nullptr) return false;
    // The message is passed on with the coordinates made local to the child.
    const POINT local{message.XPos - control->FLeft, message.YPos - control->FTop};
    message.Result = control->Perform(message.Msg, message.Keys, MAKELPARAM(WORD(local.x), WORD(local.y)));
    return true;
}

void TWinControl::UpdateMouseControl(TControl* control) {
    // One shared slot holds the control under the mouse. It is cleared before CM_MOUSELEAVE, so a
    // nested call during that message sees no current control.
    TControl*& current = kov_detail::MouseOverControl();
    if (current == control) return;
    if (current != nullptr) {
        TControl* old = current;
        current = nullptr;
        old->Perform(CM_MOUSELEAVE, 0, LPARAM(old));
    }
    current = control;
    if (control != nullptr) {
        control->Perform(CM_MOUSEENTER, 0, LPARAM(control));
        if (FHandle != nullptr) {
            TRACKMOUSEEVENT track;
            // TME_LEAVE asks for WM_MOUSELEAVE when the pointer leaves the window, and WndProc
            // then clears the control under the mouse.
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = FHandle;
            TrackMouseEvent(&track);
        }
    }
}

void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        break;
    case WM_MOUSEMOVE:
        if (!GetComponentState().Contains(csDesigning) && GetCapture() == nullptr) {
            TWMMouse m = TWMMouse::From(message);
            TControl* under = ControlAtPos(m.Pos(), false, false);
            // A windowed child, or empty space, counts as this control being under the mouse.
            if (dynamic_cast<TWinControl*>(under) != nullptr || under == nullptr) under = this;
            const TLivenessToken alive = LivenessToken();
            UpdateMouseControl(under);
            if (!alive) return;
        }
        // Mouse moves continue into the button handling, so a graphic child receives moves as well
        // as clicks.
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: {
        TWMMouse m = TWMMouse::From(message);
        const TLivenessToken alive = LivenessToken();
        if (IsControlMouseMsg(m)) {
            // A graphic child took the message. What the window system makes of it (a context
            // menu request after a right click) still happens, unless the child answered it or
            // its handler freed this control.
            message.Result = m.Result;
            if (alive && m.Result == 0 && FHandle != nullptr)
                DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
            return;
        }
        break;
    }
    case WM_MOUSELEAVE:
        UpdateMouseControl(nullptr);
        break;
    // WM_KEYFIRST + 0 is WM_KEYDOWN. During a drag, Escape cancels the drag and is not passed on.
    case WM_KEYFIRST + 0:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (GetDragControl() != nullptr) {
            // Escape cancels a drag.
            if (message.Msg == WM_KEYDOWN && message.WParam == WPARAM(VK_ESCAPE)) {
                CancelDrag();
                return;
            }
        }
        break;
    default:
        break;
    }
    TControl::WndProc(message);
}

void TWinControl::WMSetCursor(TWMSetCursor& message) {
    // Only the client area of this control's own window is handled. The screen-wide cursor
    // override wins. Otherwise the cursor comes from the graphic child under the pointer, else
    // from this control. crDefault all the way through leaves the choice to the window system.
    if (message.CursorWnd == FHandle && message.HitTest == SHORT(HTCLIENT)) {
        TCursor cursor = GetScreenCursorOverride();
        if (cursor == crDefault) {
            POINT p;
            GetCursorPos(&p);
            TControl* control = ControlAtPos(ScreenToClient(p), false);
            if (control != nullptr && dynamic_cast<TWinControl*>(control) == nullptr) cursor = control->GetCursor();
            if (cursor == crDefault) cursor = GetCursor();
        }
        if (cursor != crDefault) {
            ::SetCursor(CursorHandle(cursor));
            message.Result = 1;
            return;
        }
    }
    TMessage m{message.Msg, WPARAM(message.CursorWnd), MAKELPARAM(WORD(message.HitTest), message.MouseMsg), 0};
    KOV_INHERITED(m);
    message.Result = m.Result;
}

void TWinControl::WMContextMenu(TWMContextMenu& message) {
    // A result that is already nonzero means someone else handled the menu.
    if (message.Result != 0) return;
    // The coordinates (-1, -1) mean the menu was asked for from the keyboard, with no point to
    // test, so it goes straight to this control.
    if (!(message.XPos == -1 && message.YPos == -1)) {
        TControl* control = ControlAtPos(ScreenToClient(POINT{message.XPos, message.YPos}), false);
        if (control != nullptr && dynamic_cast<TWinControl*>(control) == nullptr) {
            message.Result = control->Perform(WM_CONTEXTMENU, WPARAM(message.hWnd),
                                              MAKELPARAM(WORD(message.XPos), WORD(message.YPos)));
            if (message.Result != 0) return;
        }
    }
    TControl::WMContextMenu(message);
}

void TWinControl::WMMouseWheel(TWMMouseWheel& message) { TControl::WMMouseWheel(message); }

void TWinControl::WMCancelMode(TMessage& message) {
    // The graphic child that holds this window's capture is told to cancel its mode too.
    if (kov_detail::CaptureGraphicControl() != nullptr && kov_detail::CaptureGraphicControl()->FParent == this)
        kov_detail::CaptureGraphicControl()->Perform(WM_CANCELMODE, 0, 0);
    TControl::WMCancelMode(message);
}

// ---- Notifications from children, reflected to them

bool TWinControl::ReflectNotification(TMessage& message, HWND child) {
    // A child's notification to its parent is sent back to the child's own control as a CN
    // message. A window that no control owns, or this control's own window, is not reflected, and
    // the caller handles the message.
    TWinControl* control = FindControl(child);
    if (control == nullptr || control == this) return false;
    message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
    return true;
}

void TWinControl::WMCommand(TMessage& message) {
    // For menus and accelerators the LParam is 0, so no control is found and the message goes on
    // normally.
    if (!ReflectNotification(message, reinterpret_cast<HWND>(message.LParam))) KOV_INHERITED(message);
}

void TWinControl::WMNotify(TMessage& message) {
    // The notification header starts with the sender's window.
    HWND from = message.LParam != 0 ? *reinterpret_cast<HWND*>(message.LParam) : nullptr;
    if (!ReflectNotification(message, from)) KOV_INHERITED(message);
}

void TWinControl::WMDrawItem(TMessage& message) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
    // Menu items have no control window, so their drawing requests are passed on unreflected.
    if (item == nullptr || item->CtlType == ODT_MENU || !ReflectNotification(message, item->hwndItem))
        KOV_INHERITED(message);
}

void TWinControl::WMMeasureItem(TMessage& message) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
    if (item != nullptr && item->CtlType != ODT_MENU) {
        TWinControl* target = nullptr;
        // The list is matched by the id CreateWnd gave it. If several children match, the last one
        // wins.
        for (TWinControl* c : FWinControls)
            if (c->FHandle != nullptr && item->CtlID != 0 && UINT(GetWindowLongA(c->FHandle, GWL_ID)) == item->CtlID)
                target = c;
        // A list being created measures its items before its creation returns.
        if (target == nullptr && tCreationControl != nullptr && tCreationControl->FParent == this)
            target = tCreationControl;
        if (target == nullptr)
            for (TWinControl* c : FWinControls)
                if (c->FControlState.Contains(csCreating)) target = c;
        if (target != nullptr) {
            message.Result = target->Perform(CN_MEASUREITEM, message.WParam, message.LParam);
            return;
        }
    }
    KOV_INHERITED(message);
}

void TWinControl::WMCompareItem(TMessage& message) {
    if (!ReflectNotification(message, GetDlgItemWindow(message))) KOV_INHERITED(message);
}

void TWinControl::WMDeleteItem(TMessage& message) {
    if (!ReflectNotification(message, GetDlgItemWindow(message))) KOV_INHERITED(message);
}

HWND TWinControl::GetDlgItemWindow(TMessage& message) {
    // COMPAREITEMSTRUCT and DELETEITEMSTRUCT hold the item's window after their type and id.
    struct THead {
        UINT CtlType;
        UINT CtlID;
        HWND hwndItem;
    };
    auto* head = reinterpret_cast<THead*>(message.LParam);
    // A null LParam gives no window, and the message is then handled here unreflected.
    return head != nullptr ? head->hwndItem : nullptr;
}

void TWinControl::WMCtlColor(TMessage& message) {
    if (!ReflectNotification(message, reinterpret_cast<HWND>(message.LParam))) KOV_INHERITED(message);
}

void TWinControl::WMHScroll(TMessage& message) {
    // An LParam of 0 means the window's own scroll bar sent the message, rather than a scroll-bar
    // child.
    if (message.LParam == 0 || !ReflectNotification(message, reinterpret_cast<HWND>(message.LParam)))
        KOV_INHERITED(message);
}

void TWinControl::WMVScroll(TMessage& message) {
    if (message.LParam == 0 || !ReflectNotification(message, reinterpret_cast<HWND>(message.LParam)))
        KOV_INHERITED(message);
}

// ---- Size and position from the window

void TWinControl::UpdateBoundsFromWindow() {
    // Skipped during SetBounds, because the bounds there are already set.
    if (FHandle == nullptr || FSettingBounds) return;
    RECT r;
    GetWindowRect(FHandle, &r);
    HWND parent = ::GetParent(FHandle);
    // For a child window, the screen rectangle is mapped into the parent's client coordinates.
    // Example: parent client at screen (200, 150) and window (230, 170, 330, 220) give left 30,
    // top 20, width 100, height 50.
    if ((GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD) != 0 && parent != nullptr)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    // Unchanged bounds stop here. Otherwise the same follow-up as SetBounds runs, with a realign
    // and Resize only after a size change.
    if (r.left == FLeft && r.top == FTop && r.right - r.left == FWidth && r.bottom - r.top == FHeight) return;
    const bool sized = r.right - r.left != FWidth || r.bottom - r.top != FHeight;
    UpdateBoundsRect(r);
    const TLivenessToken alive = LivenessToken();
    RequestAlign();
    if (!alive) return;
    if (sized) {
        Realign();
        if (!alive) return;
        if (!GetComponentState().Contains(csLoading)) Resize();
    }
}

void TWinControl::WMSize(TWMSize& message) {
    // The class procedure runs first. The size is read before the update, so the code can tell
    // whether the window's own bounds changed.
    const TLivenessToken alive = LivenessToken();
    TMessage m{message.Msg, message.SizeType, MAKELPARAM(message.Width, message.Height), 0};
    KOV_INHERITED(m);
    if (!alive) return;
    const Integer width = FWidth, height = FHeight;
    UpdateBoundsFromWindow();
    // The client area can change while the window keeps its size (a menu bar or a frame came or
    // went); the aligned controls follow it all the same.
    if (alive && !FSettingBounds && width == FWidth && height == FHeight) Realign();
}

void TWinControl::WMMove(TWMMove& message) {
    const TLivenessToken alive = LivenessToken();
    TMessage m{message.Msg, 0, MAKELPARAM(WORD(message.XPos), WORD(message.YPos)), 0};
    KOV_INHERITED(m);
    // The stored position is updated only if the control is still alive after the class procedure.
    if (alive) UpdateBoundsFromWindow();
}

void TWinControl::WMWindowPosChanged(TWMWindowPosMsg& message) {
    const TLivenessToken alive = LivenessToken();
    TMessage m{message.Msg, 0, LPARAM(message.WindowPos), 0};
    if (message.WindowPos != nullptr && FHandle != nullptr) {
        // DefWindowProc answers WM_WINDOWPOSCHANGED by sending WM_SIZE and WM_MOVE, which is how
        // WMSize and WMMove learn of the change. The handle-less call from SetBounds has no
        // WindowPos and stops here.
        DefaultHandler(&m);
        message.Result = m.Result;
    }
}

// ---- Other messages

void TWinControl::WMNCDestroy(TMessage& message) {
    KOV_INHERITED(message);
    // The handle is cleared here. ControlWindowProc removes the map entry right after this handler
    // returns.
    FHandle = nullptr;
    FShowing = false;
}

void TWinControl::WMNCHitTest(TMessage& message) { KOV_INHERITED(message); }
void TWinControl::WMDestroy(TMessage& message) { KOV_INHERITED(message); }

// DefaultHandler stores the text and then passes it to the window.
void TWinControl::WMSetText(TMessage& message) { DefaultHandler(&message); }

void TWinControl::WMSetRedraw(TMessage& message) { KOV_INHERITED(message); }

void TWinControl::CMVisibleChanged(TMessage& message) {
    // Before a focused control, or one holding a focused window, is hidden, the focus moves to its
    // parent's window so it does not stay in a hidden window.
    if (!FVisible && FParent != nullptr && FHandle != nullptr &&
        (Focused() || ::IsChild(FHandle, GetFocus())) && FParent->FHandle != nullptr)
        ::SetFocus(FParent->FHandle);
    // In design state, hiding does not change whether the window is shown.
    if (!GetComponentState().Contains(csDesigning)) UpdateControlState();
}

void TWinControl::CMShowingChanged(TMessage& message) {
    if (FHandle == nullptr) return;
    // The window is only shown or hidden; it is not moved, resized, restacked or activated.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMEnabledChanged(TMessage& message) {
    // As with hiding, a control that is being disabled first gives the focus to its parent's
    // window.
    if (!GetEnabled() && FParent != nullptr && FHandle != nullptr && (Focused() || ::IsChild(FHandle, GetFocus())))
        if (FParent->FHandle != nullptr) ::SetFocus(FParent->FHandle);
    // At design time the window stays enabled even when the control is disabled.
    if (FHandle != nullptr && !GetComponentState().Contains(csDesigning)) EnableWindow(FHandle, GetEnabled());
    Invalidate();
    // The children look enabled or disabled with their parent.
    NotifyControls(CM_ENABLEDCHANGED);
}

void TWinControl::CMShowHintChanged(TMessage& message) { NotifyControls(CM_PARENTSHOWHINTCHANGED); }

void TWinControl::CMColorChanged(TMessage& message) {
    Invalidate();
    NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChanged(TMessage& message) {
    // The window gets the new font handle, and the children can then take the font as their parent
    // font.
    if (FHandle != nullptr) SendMessageA(FHandle, WM_SETFONT, WPARAM(GetFont()->GetHandle()), 0);
    Invalidate();
    NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMCtl3DChanged(TMessage& message) { NotifyControls(CM_PARENTCTL3DCHANGED); }

void TWinControl::CMParentCtl3DChanged(TMessage& message) {
    // Only a control that follows its parent copies the parent's value. CM_CTL3DCHANGED passes the
    // change on to its own children in turn.
    if (!FParentCtl3D || FParent == nullptr) return;
    if (FCtl3D != FParent->FCtl3D) {
        FCtl3D = FParent->FCtl3D;
        Perform(CM_CTL3DCHANGED, 0, 0);
    }
    FParentCtl3D = true;
}

// System-wide changes go to the children one by one and stop at the first child that answers
// nonzero.
void TWinControl::CMSysColorChange(TMessage& message) { Broadcast(message); }
void TWinControl::CMSysFontChanged(TMessage& message) { Broadcast(message); }
void TWinControl::CMWinIniChange(TMessage& message) { Broadcast(message); }
void TWinControl::CMFontChange(TMessage& message) { Broadcast(message); }
void TWinControl::CMTimeChange(TMessage& message) { Broadcast(message); }

void TWinControl::WMSysColorChange(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    // The control and its children react before the class procedure. If the control was freed
    // meanwhile, the class procedure is skipped.
    Perform(CM_SYSCOLORCHANGE, 0, 0);
    if (alive) KOV_INHERITED(message);
}

void TWinControl::WMWinIniChange(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    Perform(CM_WININICHANGE, message.WParam, message.LParam);
    if (alive) KOV_INHERITED(message);
}

void TWinControl::WMFontChange(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    Perform(CM_FONTCHANGE, 0, 0);
    if (alive) KOV_INHERITED(message);
}

void TWinControl::WMTimeChange(TMessage& message) {
    const TLivenessToken alive = LivenessToken();
    Perform(CM_TIMECHANGE, 0, 0);
    if (alive) KOV_INHERITED(message);
}

void TWinControl::CMCursorChanged(TMessage& message) {
    // While the mouse is captured, the cursor stays as the capturing window set it.
    if (FHandle == nullptr || GetCapture() != nullptr) return;
    POINT p;
    GetCursorPos(&p);
    // A WM_SETCURSOR is made up with HTCLIENT, so a new cursor shows at once when the pointer is
    // over this window, without waiting for the mouse to move.
    if (WindowFromPoint(p) == FHandle) Perform(WM_SETCURSOR, WPARAM(FHandle), HTCLIENT);
}

void TWinControl::CMInvalidate(TMessage& message) {
    if (FHandle != nullptr) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::CMRecreateWnd(TMessage& message) {
    if (FHandle != nullptr) RecreateWnd();
}

void TWinControl::CMBorderChanged(TMessage& message) {
    // A border change alters the client area, so aligned children are placed again.
    Realign();
    Invalidate();
}

// SetTabStop has already updated the window style, so nothing is left to do here.
void TWinControl::CMTabStopChanged(TMessage& message) {}

// ---- TCustomControl ------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
    // The canvas is bound to this control. PaintWindow later gives it each paint's DC.
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    FCanvas = std::move(canvas);
}

TCustomControl::~TCustomControl() {
    // The canvas lets go of its context while the window still exists.
    static_cast<TControlCanvas*>(FCanvas.get())->FreeHandle();
}

TCanvas* TCustomControl::GetCanvas() const { return FCanvas.get(); }

// Paint draws on the canvas with the DC of the current paint. The canvas is locked, and any
// context it held is freed, before the DC is attached. The DC is detached again afterwards,
// including when Paint throws.
void TCustomControl::PaintWindow(HDC dc) {
    auto* canvas = static_cast<TControlCanvas*>(FCanvas.get());
    canvas->Lock();
    try {
        canvas->FreeHandle();
        canvas->SetHandle(dc);
        FControlState.Include(csCustomPaint);
        const TLivenessToken alive = LivenessToken();
        Paint();
        // If Paint freed the control, the canvas is gone too, so nothing more is touched.
        if (!alive) return;
        FControlState.Exclude(csCustomPaint);
        canvas->SetHandle(nullptr);
    } catch (...) {
        canvas->SetHandle(nullptr);
        canvas->Unlock();
        throw;
    }
    canvas->Unlock();
}

void TCustomControl::WMPaint(TWMPaint& message) {
    // csCustomPaint stays set across the whole paint, the graphic children included. The class
    // procedure is never used for painting.
    FControlState.Include(csCustomPaint);
    PaintHandler(message);
    FControlState.Exclude(csCustomPaint);
}

// ---- TGraphicControl -----------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
    // A graphic control's canvas draws only with DCs that its parent passes in.
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    FCanvas = std::move(canvas);
}

TGraphicControl::~TGraphicControl() { static_cast<TControlCanvas*>(FCanvas.get())->FreeHandle(); }

TCanvas* TGraphicControl::GetCanvas() const { return FCanvas.get(); }

void TGraphicControl::WMPaint(TWMPaint& message) {
    // A graphic control has no window, so it paints only into the DC that the parent's
    // PaintControls supplies, already offset and clipped to its rectangle.
    if (message.DC == nullptr) return;
    auto* canvas = static_cast<TControlCanvas*>(FCanvas.get());
    canvas->Lock();
    try {
        canvas->FreeHandle();
        canvas->SetHandle(message.DC);
        const TLivenessToken alive = LivenessToken();
        Paint();
        if (!alive) return;
        canvas->SetHandle(nullptr);
    } catch (...) {
        canvas->SetHandle(nullptr);
        canvas->Unlock();
        throw;
    }
    canvas->Unlock();
}

// ---- Message maps ------------------------------------------------------------------------------------

KOV_MESSAGE_MAP(TWinControl) {
    map.Message(WM_PAINT, &TWinControl::WMPaint);
    map.Message(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
    map.Message(WM_COMMAND, &TWinControl::WMCommand);
    map.Message(WM_NOTIFY, &TWinControl::WMNotify);
    map.Message(WM_COMPAREITEM, &TWinControl::WMCompareItem);
    map.Message(WM_DELETEITEM, &TWinControl::WMDeleteItem);
    map.Message(WM_DRAWITEM, &TWinControl::WMDrawItem);
    map.Message(WM_MEASUREITEM, &TWinControl::WMMeasureItem);
    // The WM_CTLCOLOR messages from MSGBOX to STATIC have consecutive ids, so this loop binds all
    // seven to one handler.
    for (UINT m = WM_CTLCOLORMSGBOX; m <= WM_CTLCOLORSTATIC; ++m)
        map.Message(m, &TWinControl::WMCtlColor);
    map.Message(WM_HSCROLL, &TWinControl::WMHScroll);
    map.Message(WM_VSCROLL, &TWinControl::WMVScroll);
    map.Message(WM_SIZE, &TWinControl::WMSize);
    map.Message(WM_MOVE, &TWinControl::WMMove);
    map.Message(WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged);
    map.Message(WM_SETCURSOR, &TWinControl::WMSetCursor);
    map.Message(WM_SETFOCUS, &TWinControl::WMSetFocus);
    map.Message(WM_KILLFOCUS, &TWinControl::WMKillFocus);
    map.Message(WM_KEYDOWN, &TWinControl::WMKeyDown);
    map.Message(WM_SYSKEYDOWN, &TWinControl::WMSysKeyDown);
    map.Message(WM_KEYUP, &TWinControl::WMKeyUp);
    map.Message(WM_SYSKEYUP, &TWinControl::WMSysKeyUp);
    map.Message(WM_CHAR, &TWinControl::WMChar);
    map.Message(WM_NCDESTROY, &TWinControl::WMNCDestroy);
    map.Message(WM_SETTEXT, &TWinControl::WMSetText);
    map.Message(WM_GETDLGCODE, &TWinControl::WMGetDlgCode);
    map.Message(WM_CONTEXTMENU, &TWinControl::WMContextMenu);
    map.Message(WM_MOUSEWHEEL, &TWinControl::WMMouseWheel);
    map.Message(WM_CANCELMODE, &TWinControl::WMCancelMode);
    map.Message(WM_SYSCOLORCHANGE, &TWinControl::WMSysColorChange);
    map.Message(WM_WININICHANGE, &TWinControl::WMWinIniChange);
    map.Message(WM_FONTCHANGE, &TWinControl::WMFontChange);
    map.Message(WM_TIMECHANGE, &TWinControl::WMTimeChange);
    map.Message(CN_KEYDOWN, &TWinControl::CNKeyDown);
    map.Message(CN_KEYUP, &TWinControl::CNKeyUp);
    map.Message(CN_CHAR, &TWinControl::CNChar);
    map.Message(CN_SYSKEYDOWN, &TWinControl::CNSysKeyDown);
    map.Message(CN_SYSCHAR, &TWinControl::CNSysChar);
    map.Message(CM_CHILDKEY, &TWinControl::CMChildKey);
    map.Message(CM_DIALOGKEY, &TWinControl::CMDialogKey);
    map.Message(CM_DIALOGCHAR, &TWinControl::CMDialogChar);
    map.Message(CM_ENTER, &TWinControl::CMEnter);
    map.Message(CM_EXIT, &TWinControl::CMExit);
    map.Message(CM_FOCUSCHANGED, &TWinControl::CMFocusChanged);
    map.Message(CM_VISIBLECHANGED, &TWinControl::CMVisibleChanged);
    map.Message(CM_ENABLEDCHANGED, &TWinControl::CMEnabledChanged);
    map.Message(CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
    map.Message(CM_SHOWHINTCHANGED, &TWinControl::CMShowHintChanged);
    map.Message(CM_COLORCHANGED, &TWinControl::CMColorChanged);
    map.Message(CM_FONTCHANGED, &TWinControl::CMFontChanged);
    map.Message(CM_CTL3DCHANGED, &TWinControl::CMCtl3DChanged);
    map.Message(CM_PARENTCTL3DCHANGED, &TWinControl::CMParentCtl3DChanged);
    map.Message(CM_SYSCOLORCHANGE, &TWinControl::CMSysColorChange);
    map.Message(CM_SYSFONTCHANGED, &TWinControl::CMSysFontChanged);
    map.Message(CM_WININICHANGE, &TWinControl::CMWinIniChange);
    map.Message(CM_FONTCHANGE, &TWinControl::CMFontChange);
    map.Message(CM_TIMECHANGE, &TWinControl::CMTimeChange);
    map.Message(CM_CURSORCHANGED, &TWinControl::CMCursorChanged);
    map.Message(CM_INVALIDATE, &TWinControl::CMInvalidate);
    map.Message(CM_RECREATEWND, &TWinControl::CMRecreateWnd);
    map.Message(CM_BORDERCHANGED, &TWinControl::CMBorderChanged);
    map.Message(CM_DRAG, &TWinControl::CMDrag);
    map.Message(CM_TABSTOPCHANGED, &TWinControl::CMTabStopChanged);
}

KOV_MESSAGE_MAP(TCustomControl) { map.Message(WM_PAINT, &TCustomControl::WMPaint); }

KOV_MESSAGE_MAP(TGraphicControl) { map.Message(WM_PAINT, &TGraphicControl::WMPaint); }

KOV_PUBLISHED(TWinControl) {
    // The default of -1 matches what GetTabOrder returns for a control without a parent.
    Property("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder).Default(-1);
    Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(false);
    Property("Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D).Stored(&TWinControl::IsCtl3DStored);
    Property("ParentCtl3D", &TWinControl::GetParentCtl3D, &TWinControl::SetParentCtl3D).Default(true);
    Property("ParentBackground", &TWinControl::GetParentBackground, &TWinControl::SetParentBackground)
        .Default(false);
    Property("DoubleBuffered", &TWinControl::GetDoubleBuffered, &TWinControl::SetDoubleBuffered).Default(false);
    Property("OnEnter", &TWinControl::OnEnter);
    Property("OnExit", &TWinControl::OnExit);
    Property("OnKeyDown", &TWinControl::OnKeyDown);
    Property("OnKeyPress", &TWinControl::OnKeyPress);
    Property("OnKeyUp", &TWinControl::OnKeyUp);
}

namespace {
// Runs once while this file's statics are initialised, so the four control classes are registered
// before any code in the program runs.
const bool kControlClassesRegistered = [] {
    RegisterClasses({TControl::StaticClass(), TWinControl::StaticClass(), TCustomControl::StaticClass(),
                     TGraphicControl::StaticClass()});
    return true;
}();
}  // namespace

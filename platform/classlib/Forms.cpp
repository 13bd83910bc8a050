// TCustomForm: the top-level window of a form, its showing, placing and activation, the modal
// loop, closing, the dialog keys, and the frame and documents of multiple-document windows.
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/classlib/Menus.h"
#include "platform/classlib/Forms.h"
#include "platform/winapi/WinMdi.h"
#include "platform/winapi/WinModal.h"

namespace {

// The identifier of the MDI client among the frame's children and the first document's in the
// window menu.
constexpr UINT kMdiClientId = 0xCAC;
// Passed as idFirstChild of the CLIENTCREATESTRUCT in CreateWnd, so the client numbers the
// documents' window-menu entries upward from it.
constexpr UINT kFirstMdiChildId = 0xFF00;

// Centres a width-by-height rectangle in area, with integer halving. For area {0,0,1920,1080} and
// 320 by 240: x = (1920-320)/2 = 800 and y = (1080-240)/2 = 420, giving {800,420,1120,660}. A
// window larger than the area gets a negative offset and sticks out on both sides.
RECT CenteredIn(const RECT& area, Integer width, Integer height) {
    const Integer x = area.left + (area.right - area.left - width) / 2;
    const Integer y = area.top + (area.bottom - area.top - height) / 2;
    return RECT{x, y, x + width, y + height};
}

// Keeps a window that was centred over another one on the work area.
RECT KeepOnWorkArea(RECT r, const RECT& work) {
    // The right and bottom edges are pulled in first, then the left and top edges, so a window
    // larger than the work area ends up flush with its left and top edges. The size never changes.
    // For example, with work {0,0,1000,700}, left 900 and w 320: 900+320 > 1000, so left becomes
    // 680.
    const Integer w = r.right - r.left, h = r.bottom - r.top;
    if (r.left + w > work.right) r.left = work.right - w;
    if (r.top + h > work.bottom) r.top = work.bottom - h;
    if (r.left < work.left) r.left = work.left;
    if (r.top < work.top) r.top = work.top;
    return RECT{r.left, r.top, r.left + w, r.top + h};
}

} // namespace

// The icon of the application made last and still alive, without making one (null when there is
// none, or its icon is empty); in FormsApp.cpp.
HICON CurrentApplicationIcon();

namespace {

// The window shows the form's own icon, or the application's when the form has none.
void ShowFormIcon(TCustomForm* form) {
    // An empty own icon falls back to CurrentApplicationIcon, which may itself be null; that
    // handle is sent as it is.
    TIcon* own = form->GetIcon();
    HICON icon = own->GetEmpty() ? CurrentApplicationIcon() : own->GetHandle();
    SendMessageA(form->GetHandle(), WM_SETICON, ICON_BIG, LPARAM(icon));
}

} // namespace

// Routes each window or control message to its handler. WM_SIZE arrives cracked as TWMSize, and
// CM_DIALOGKEY as TWMKey.
KOV_MESSAGE_MAP(TCustomForm) {
    map.Message(WM_CLOSE, &TCustomForm::WMClose);
    map.Message(WM_ACTIVATE, &TCustomForm::WMActivate);
    map.Message(WM_MDIACTIVATE, &TCustomForm::WMMDIActivate);
    map.Message(WM_SIZE, &TCustomForm::WMSize);
    map.Message(CM_ACTIVATE, &TCustomForm::CMActivate);
    map.Message(CM_DEACTIVATE, &TCustomForm::CMDeactivate);
    map.Message(CM_DIALOGKEY, &TCustomForm::CMDialogKey);
    map.Message(CM_SHOWINGCHANGED, &TCustomForm::CMShowingChanged);
    map.Message(CM_RELEASE, &TCustomForm::CMRelease);
}

// FNeedsDefinition is set after InitForm, so AfterConstruction loads the stored definition through
// InitInheritedComponent.
TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
    InitForm();
    FNeedsDefinition = true;
}

// The TCreateNew form loads no definition: AfterConstruction only clears fsCreating, runs OnCreate
// and shows the form if asked.
TCustomForm::TCustomForm(TComponent* owner, TCreateNew) : TScrollingWinControl(owner) { InitForm(); }

// fsCreating is set first, so a Visible value read from a definition is only recorded in fsVisible
// (see SetFormVisible) and the form is shown in AfterConstruction instead.
void TCustomForm::InitForm() {
    FFormState.Include(fsCreating);
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    FVisible = false;
    // A form has no parent to take its colour and font from: they are its own, and stored.
    FParentColor = false;
    FParentFont = false;
    // These default bounds hold until a definition or the caller sets others.
    SetBounds(0, 0, 320, 240);
    FIcon = std::make_unique<TIcon>();
    // The canvas is bound to the form, but it holds a device context only while PaintWindow runs.
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    FCanvas = std::move(canvas);
    // Paired with Screen->RemoveForm in the destructor.
    Screen->AddForm(this);
}

// FDestroyed makes OnDestroy run at most once. An exception from it goes to the application's
// handler, because a destructor is implicitly noexcept and a throw escaping it would call
// std::terminate.
TCustomForm::~TCustomForm() {
    Destroying();
    if (!FDestroyed) {
        FDestroyed = true;
        try {
            DoDestroy();
        } catch (...) {
            Application->HandleException(this);
        }
    }
    // The screen forgets the form (and its active control) while the controls still exist.
    Screen->RemoveForm(this);
    // Cleared before DestroyComponents, so no pointer to a child being freed stays behind while
    // the children go away.
    FActiveControl = nullptr;
    DestroyComponents();
    Application->MainFormDestroyed(this);
    // Undoes the FreeNotification made in SetMenu, so a menu that outlives the form does not
    // notify it later.
    if (FMenu) FMenu->RemoveFreeNotification(this);
}

namespace kov_detail {
namespace {
// The mark is per thread. It is raised by TCreateFormScope for the scope's lifetime and consumed
// by TakeCreateFormMark.
thread_local bool tCreateFormMark = false;
} // namespace

// Each scope saves the value it found and restores it on exit, so nesting unwinds correctly. For
// example, an outer scope saves false, and an inner one saves true; after the inner scope ends the
// mark is true again, and after the outer one it is false.
TCreateFormScope::TCreateFormScope() : FOuter(tCreateFormMark) { tCreateFormMark = true; }
TCreateFormScope::~TCreateFormScope() { tCreateFormMark = FOuter; }

// Reads the mark and clears it in one step, so within a scope only the first caller sees true.
bool TakeCreateFormMark() { return std::exchange(tCreateFormMark, false); }
} // namespace kov_detail

// Clearing FCreateFormPending first lets AfterConstruction, which returns early while it is set,
// finish the construction now.
void TCustomForm::CompleteCreateForm() {
    FCreateFormPending = false;
    AfterConstruction();
}

// FConstructed makes this run once, and a pending create-form defers it to CompleteCreateForm.
// csLoading covers only the definition load. On failure, both csLoading and fsCreating are cleared
// before the rethrow, so the form is not left half-loaded.
void TCustomForm::AfterConstruction() {
    if (FConstructed || FCreateFormPending) return;
    FConstructed = true;
    if (FNeedsDefinition) {
        IncludeComponentState(csLoading);
        try {
            InitInheritedComponent(this, TForm::StaticClass());
        } catch (...) {
            ExcludeComponentState(csLoading);
            FFormState.Exclude(fsCreating);
            throw;
        }
        ExcludeComponentState(csLoading);
    }
    // fsCreating is cleared before OnCreate, so a visibility change made in OnCreate takes effect
    // directly.
    FFormState.Exclude(fsCreating);
    DoCreate();
    // A definition may say Visible = True: show now that the form is complete.
    if (FFormState.Contains(fsVisible)) SetVisible(true);
}

// An exception from OnCreate is handled by the application and does not abort the construction, so
// the deferred visibility below still runs.
void TCustomForm::DoCreate() {
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::DoDestroy() { OnDestroy(this); }

void TCustomForm::DoShow() { OnShow(this); }

void TCustomForm::DoHide() { OnHide(this); }

// The action is passed by reference so the handler can change it; Close and CloseModal act on the
// value it leaves.
void TCustomForm::DoClose(TCloseAction& action) { OnClose(this, action); }

void TCustomForm::Activate() { OnActivate(this); }

void TCustomForm::Deactivate() { OnDeactivate(this); }

void TCustomForm::Paint() { OnPaint(this); }

void TCustomForm::Resize() { TScrollingWinControl::Resize(); }

// Clears the form's pointers to the menu or the active control when either is freed, since both
// are held without ownership.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FMenu) FMenu = nullptr;
    if (component == FActiveControl) FActiveControl = nullptr;
}

// ---- Properties ---------------------------------------------------------------------------------

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    // The border bits are fixed when the window is created (MergeStyles), so an existing window is
    // recreated. Without a window, the value waits for the next creation.
    if (FBorderStyle == value) return;
    FBorderStyle = value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
    if (FBorderIcons == value) return;
    FBorderIcons = value;
    if (HandleAllocated()) RecreateWnd();
}

// Only stored. CreateParams reads it at each window creation, but PlaceOnShow acts on it only at
// the first showing.
void TCustomForm::SetPosition(TPosition value) { FPosition = value; }

// A document's window is made through the MDI client (CreateWindowHandle), so moving into or out
// of fsMDIChild is refused once a window exists. Other style changes recreate the window.
void TCustomForm::SetFormStyle(TFormStyle value) {
    if (FFormStyle == value) return;
    if ((value == fsMDIChild || FFormStyle == fsMDIChild) && HandleAllocated())
        throw EInvalidOperation("Cannot change the form style of a form whose window exists");
    FFormStyle = value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomForm::SetWindowState(TWindowState value) {
    if (FWindowState == value) return;
    FWindowState = value;
    ApplyWindowState();
}

// Without a window, or while hidden, only the field holds the state; CMShowingChanged turns it
// into the show command when the form appears. wsNormal maps to SW_RESTORE.
void TCustomForm::ApplyWindowState() {
    if (!HandleAllocated() || !GetShowing()) return;
    switch (FWindowState) {
    case wsMinimized:
        ShowWindow(FHandle, SW_SHOWMINIMIZED);
        break;
    case wsMaximized:
        ShowWindow(FHandle, SW_SHOWMAXIMIZED);
        break;
    default:
        ShowWindow(FHandle, SW_RESTORE);
        break;
    }
}

// The form's own TIcon takes the value through Assign; the pointer passed in is not kept.
void TCustomForm::SetIcon(TIcon* value) {
    FIcon->Assign(value);
    if (HandleAllocated()) ShowFormIcon(this);
}

// The free notification moves from the old menu to the new one, so Notification can clear FMenu.
// Without a window, CreateWnd attaches the menu later.
void TCustomForm::SetMenu(TComponent* value) {
    if (FMenu == value) return;
    if (FMenu) FMenu->RemoveFreeNotification(this);
    FMenu = value;
    if (FMenu) FMenu->FreeNotification(this);
    if (HandleAllocated()) SetFormMenuWindow(FHandle, FMenu);
}

// ---- Window -------------------------------------------------------------------------------------

void TCustomForm::MergeStyles(TCreateParams& params) const {
    // Every bit that the border style or icons decide is cleared first, so only the form's
    // settings choose them. For example, bsDialog with biSystemMenu and biHelp gives
    // WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_CLIPCHILDREN, plus
    // WS_EX_DLGMODALFRAME|WS_EX_WINDOWEDGE|WS_EX_CONTEXTHELP.
    DWORD style = params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_VISIBLE | WS_POPUP | WS_CAPTION |
                                   WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER);
    DWORD exStyle = params.ExStyle & ~(WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE |
                                       WS_EX_CONTEXTHELP | WS_EX_TOPMOST | WS_EX_CLIENTEDGE);
    // Painting the form then leaves its child windows' areas alone.
    style |= WS_CLIPCHILDREN;
    TFormBorderStyle border = FBorderStyle;
    // A document always gets a sizeable frame in place of none or a dialog frame; its stored
    // FBorderStyle is unchanged.
    if (FFormStyle == fsMDIChild && (border == bsNone || border == bsDialog)) border = bsSizeable;
    switch (border) {
    case bsNone:
        style |= WS_POPUP;
        break;
    case bsSingle:
        style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
        style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        style |= WS_POPUP | WS_CAPTION;
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case bsToolWindow:
        style |= WS_CAPTION;
        exStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        style |= WS_CAPTION | WS_THICKFRAME;
        exStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    // Minimize and maximize boxes come only with a system menu and only on bsSingle or bsSizeable.
    // Context help comes only on a bsDialog.
    if (border != bsNone && FBorderIcons.Contains(biSystemMenu)) {
        style |= WS_SYSMENU;
        if (border == bsSingle || border == bsSizeable) {
            if (FBorderIcons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
        }
        if (border == bsDialog && FBorderIcons.Contains(biHelp)) exStyle |= WS_EX_CONTEXTHELP;
    }
    if (FFormStyle == fsStayOnTop) exStyle |= WS_EX_TOPMOST;
    if (FFormStyle == fsMDIChild) exStyle |= WS_EX_MDICHILD;
    params.Style = style;
    params.ExStyle = exStyle;
}

// A form placed in another control keeps the child parameters built by the base. A top-level form
// gets its own styles and owner, and its default positioning below.
void TCustomForm::CreateParams(TCreateParams& params) {
    TScrollingWinControl::CreateParams(params);
    if (GetParent() || GetParentWindow()) return; // a form inside another control is a child window
    MergeStyles(params);
    params.WndParent = nullptr;
    if (FFormStyle == fsMDIChild) {
        // MDIFrame creates the frame's window if needed. Without a frame, WndParent stays null,
        // and CreateWindowHandle then refuses to create the document.
        if (TCustomForm* frame = MDIFrame()) params.WndParent = frame->FClientHandle;
    } else {
        // A form that is not the main form stays above it.
        TForm* mainForm = Application->GetMainForm();
        if (mainForm && mainForm != this && mainForm->HandleAllocated()) params.WndParent = mainForm->GetHandle();
    }
    // CW_USEDEFAULT lets the system choose the position, the size or both; poDesigned and the
    // centring positions keep the form's bounds here and are handled in PlaceOnShow.
    switch (FPosition) {
    case poDefault:
        params.X = params.Y = params.Width = params.Height = CW_USEDEFAULT;
        break;
    case poDefaultPosOnly:
        params.X = params.Y = CW_USEDEFAULT;
        break;
    case poDefaultSizeOnly:
        params.Width = params.Height = CW_USEDEFAULT;
        break;
    default:
        break;
    }
}

// Only the application's main form can be the frame, and only when its style is fsMDIForm and it
// is not this form. HandleNeeded makes sure its window, and through CreateWnd its client, exist
// before FClientHandle is read.
TCustomForm* TCustomForm::MDIFrame() const {
    TForm* mainForm = Application->GetMainForm();
    if (mainForm && mainForm != this && mainForm->FFormStyle == fsMDIForm) {
        mainForm->HandleNeeded();
        return mainForm;
    }
    return nullptr;
}

// A document that sits in no parent control is created as a child of the frame's client. Anything
// else takes the base path unchanged.
void TCustomForm::CreateWindowHandle(const TCreateParams& params) {
    if (FFormStyle != fsMDIChild || GetParent() || GetParentWindow()) {
        TScrollingWinControl::CreateWindowHandle(params);
        return;
    }
    TCustomForm* frame = MDIFrame();
    if (!frame || !frame->FClientHandle)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    // The client creates the document window; the creation parameters stay what the control's
    // own creation would have used, with the client as the parent.
    TCreateParams mdi = params;
    mdi.WndParent = frame->FClientHandle;
    mdi.Style |= WS_CHILD;
    mdi.ExStyle |= WS_EX_MDICHILD;
    TScrollingWinControl::CreateWindowHandle(mdi);
    // Set only after the base created the window. From then on, DefaultHandler and
    // CMShowingChanged treat the window as a document.
    FFormState.Include(fsCreatedMDIChild);
}

// The icon and menu bar are applied on each creation, since RecreateWnd gives a new window that
// has neither. A frame gets its client once per window; DestroyWindowHandle clears FClientHandle
// so a recreation makes a new one.
void TCustomForm::CreateWnd() {
    TScrollingWinControl::CreateWnd();
    ShowFormIcon(this);
    if (FMenu) SetFormMenuWindow(FHandle, FMenu);
    if (FFormStyle == fsMDIForm && !FClientHandle && !GetParent()) {
        CLIENTCREATESTRUCT ccs;
        ccs.idFirstChild = kFirstMdiChildId;
        RECT client{};
        ::GetClientRect(FHandle, &client);
        FClientHandle = CreateWindowExA(WS_EX_CLIENTEDGE, MDICLIENT_CLASS, nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                                        client.right, client.bottom, FHandle,
                                        reinterpret_cast<HMENU>(std::uintptr_t(kMdiClientId)), nullptr, &ccs);
        // Realign runs AlignControls, which fits the new client into the area the form's aligned
        // controls leave.
        Realign();
    }
}

// FClientHandle is cleared before the client is destroyed, so AlignControls and DefaultHandler,
// which test it, stop using the client during the teardown. IsWindow skips a client that is
// already gone.
void TCustomForm::DestroyWindowHandle() {
    if (FClientHandle) {
        HWND client = FClientHandle;
        FClientHandle = nullptr;
        if (IsWindow(client)) DestroyWindow(client);
    }
    TScrollingWinControl::DestroyWindowHandle();
}

// The client takes the rect the aligned controls leave; HWND_BOTTOM keeps it under the form's
// other children.
void TCustomForm::AlignControls(TControl* control, RECT& rect) {
    TScrollingWinControl::AlignControls(control, rect);
    if (FClientHandle)
        SetWindowPos(FClientHandle, HWND_BOTTOM, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE);
}

// The canvas holds the paint DC only while Paint runs, and it is released on an exception too, so
// it never keeps a context past the paint.
void TCustomForm::PaintWindow(HDC dc) {
    FCanvas->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        throw;
    }
    FCanvas->SetHandle(nullptr);
}

// A message the menu takes never reaches the base procedure.
void TCustomForm::WndProc(TMessage& message) {
    // The menu bar's commands, pop-ups and owner-drawn items.
    if (FMenu && FormMenuMessage(FMenu, message)) return;
    TScrollingWinControl::WndProc(message);
}

// Document windows send activation, focus and system commands through DefMDIChildProc, so the
// client manages them. A frame sends focus and commands through DefFrameProc, so the focus and
// window-menu commands reach its documents. Everything else goes to the base handler.
void TCustomForm::DefaultHandler(void* msg) {
    auto& message = *static_cast<TMessage*>(msg);
    if (HandleAllocated()) {
        // The activation and the window commands of documents and frames; the form does its own
        // closing and sizing.
        if (FFormStyle == fsMDIChild && FFormState.Contains(fsCreatedMDIChild)) {
            switch (message.Msg) {
            case WM_CHILDACTIVATE:
            case WM_SETFOCUS:
            case WM_MOUSEACTIVATE:
            case WM_SYSCOMMAND:
                message.Result = DefMDIChildProcA(FHandle, message.Msg, message.WParam, message.LParam);
                return;
            default:
                break;
            }
        } else if (FClientHandle) {
            switch (message.Msg) {
            case WM_SETFOCUS:
            case WM_COMMAND:
                message.Result = DefFrameProcA(FHandle, FClientHandle, message.Msg, message.WParam, message.LParam);
                return;
            default:
                break;
            }
        }
    }
    TScrollingWinControl::DefaultHandler(msg);
}

// ---- Showing ------------------------------------------------------------------------------------

void TCustomForm::Show() {
    // BringToFront also raises a form that was already visible, for which SetVisible changes
    // nothing.
    SetVisible(true);
    BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

// FPlaced limits placement to the first showing, and documents are left where the client puts
// them. For example, a 320 by 240 form centred over a main form at {100,100,900,700} gets x =
// 100+(800-320)/2 = 340 and y = 100+(600-240)/2 = 280.
void TCustomForm::PlaceOnShow() {
    if (FPlaced) return;
    FPlaced = true;
    if (FFormStyle == fsMDIChild) return;
    const Integer w = GetWidth(), h = GetHeight();
    RECT target{};
    bool move = true;
    const RECT work = Screen->GetWorkAreaRect();
    // Centres over a visible form with a window and keeps the result on the work area. Otherwise
    // it falls back to the screen centre, which is not kept on the work area.
    auto overForm = [&](TCustomForm* other) {
        if (other && other != this && other->HandleAllocated() && other->GetVisible()) {
            RECT r{};
            ::GetWindowRect(other->GetHandle(), &r);
            return KeepOnWorkArea(CenteredIn(r, w, h), work);
        }
        return CenteredIn(RECT{0, 0, Screen->GetWidth(), Screen->GetHeight()}, w, h);
    };
    switch (FPosition) {
    case poScreenCenter:
        target = CenteredIn(RECT{0, 0, Screen->GetWidth(), Screen->GetHeight()}, w, h);
        break;
    case poDesktopCenter:
        target = CenteredIn(Screen->GetDesktopRect(), w, h);
        break;
    case poMainFormCenter:
        target = overForm(Application->GetMainForm());
        break;
    // An owner that is not a form falls back to the main form.
    case poOwnerFormCenter: {
        auto* ownerForm = dynamic_cast<TCustomForm*>(GetOwner());
        target = overForm(ownerForm ? ownerForm : Application->GetMainForm());
        break;
    }
    default:
        move = false;
        break;
    }
    if (move) SetBounds(target.left, target.top, w, h);
}

// fsShowing marks the time OnShow runs and is cleared even when OnShow throws. Placement follows
// OnShow, so sizes set there are the ones centred.
void TCustomForm::CMShowingChanged(TMessage& message) {
    HWND window = GetHandle();
    if (GetShowing()) {
        FFormState.Include(fsShowing);
        try {
            DoShow();
        } catch (...) {
            FFormState.Exclude(fsShowing);
            throw;
        }
        FFormState.Exclude(fsShowing);
        PlaceOnShow();
        int command = SW_SHOWNORMAL;
        if (FWindowState == wsMaximized) command = SW_SHOWMAXIMIZED;
        if (FWindowState == wsMinimized) command = SW_SHOWMINIMIZED;
        // A document is shown without activation and then activated through its client (the
        // parent), which keeps the client's active document in step.
        if (FFormStyle == fsMDIChild && FFormState.Contains(fsCreatedMDIChild)) {
            ShowWindow(window, command == SW_SHOWNORMAL ? SW_SHOWNOACTIVATE : command);
            SendMessageA(::GetParent(window), WM_MDIACTIVATE, WPARAM(window), 0);
        } else {
            // A window that never activates (a drop-down beside its owner's form) is only shown.
            const bool noActivate = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0;
            if (noActivate && command == SW_SHOWNORMAL) command = SW_SHOWNOACTIVATE;
            ShowWindow(window, command);
            // A minimized form, or one that never activates, is not made the active window.
            if (command != SW_SHOWMINIMIZED && !noActivate) SetActiveWindow(window);
        }
    } else {
        DoHide();
        // Hiding the client's active document moves the activation on with WM_MDINEXT, so the
        // client is not left with a hidden active document.
        if (FFormStyle == fsMDIChild) {
            HWND client = ::GetParent(window);
            const bool wasActive = client && HWND(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) == window;
            ShowWindow(window, SW_HIDE);
            if (wasActive) SendMessageA(client, WM_MDINEXT, 0, 0);
        } else {
            // std::exchange empties FModalHandBack before the call, so ShowModal's hand-back runs
            // at most once from here, before the window disappears.
            if (FModalHandBack) std::exchange(FModalHandBack, nullptr)();
            ShowWindow(window, SW_HIDE);
        }
    }
}

// ---- Activation and focus ----------------------------------------------------------------------

void TCustomForm::SetActive(bool value) {
    // A call that changes nothing returns at once. On activation, the screen hears only about
    // forms that are not documents; the focus is then placed and OnActivate runs.
    if (FActive == value) return;
    FActive = value;
    if (value) {
        FFormState.Include(fsActivated);
        if (FFormStyle != fsMDIChild) Screen->FormActivated(this);
        // A form without an active control gives the focus to its first control in tab order
        // that can take it; a frame leaves the focus to its active document.
        if (!FActiveControl && !(FFormStyle == fsMDIForm && GetActiveMDIChild()))
            FActiveControl = FindNextControl(nullptr, true, true, false);
        SetWindowFocus();
        Activate();
    } else {
        // Remember the control that had the focus, to give it back on the next activation.
        HWND focus = GetFocus();
        if (HandleAllocated() && focus && IsChild(FHandle, focus)) {
            for (HWND w = focus; w && w != FHandle; w = ::GetParent(w))
                if (TWinControl* c = FindControl(w)) {
                    // The focus in one of a frame's documents goes back to that document.
                    if (GetParentForm(c) == this) FActiveControl = c;
                    else if (FFormStyle == fsMDIForm) FActiveControl = nullptr;
                    break;
                }
        }
        Deactivate();
    }
}

// The order is: a frame without an active control defers to its active document; otherwise a
// focusable active control with a window gets the focus; otherwise the form window takes it,
// unless the focus is already on it or inside it.
void TCustomForm::SetWindowFocus() {
    if (!HandleAllocated()) return;
    TWinControl* target = FActiveControl;
    if (!target && FFormStyle == fsMDIForm)
        if (TForm* document = GetActiveMDIChild()) {
            document->SetWindowFocus();
            return;
        }
    if (target && target->CanFocus() && target->HandleAllocated()) {
        ::SetFocus(target->GetHandle());
        return;
    }
    HWND focus = GetFocus();
    if (!focus || (focus != FHandle && !IsChild(FHandle, focus))) ::SetFocus(FHandle);
}

// A document's activation comes through WM_MDIACTIVATE, so it keeps the default handling here. For
// other forms the message is not passed on. Both WA_ACTIVE and WA_CLICKACTIVE count as active.
void TCustomForm::WMActivate(TMessage& message) {
    if (FFormStyle == fsMDIChild) {
        KOV_INHERITED(message);
        return;
    }
    // SetActive gives the focus to the active control. The default handling would first focus
    // the form window itself, so the control that had the focus would be exited and entered
    // again each time the form is activated (an editor validating and posting its text).
    const bool active = LOWORD(message.WParam) != WA_INACTIVE;
    if (active && FActive)
        SetWindowFocus();
    else
        SetActive(active);
}

// LParam is the document being activated, so each document compares it with its own window: the
// activated one becomes active and the one losing activation inactive. A frame only gets the
// inherited handling.
void TCustomForm::WMMDIActivate(TMessage& message) {
    KOV_INHERITED(message);
    if (FFormStyle != fsMDIChild) return;
    SetActive(HWND(message.LParam) == FHandle);
}

// ShowModal sends this after showing the form, and CM_DEACTIVATE when the loop ends.
void TCustomForm::CMActivate(TMessage& message) { SetActive(true); }

void TCustomForm::CMDeactivate(TMessage& message) { SetActive(false); }

// The cracked message is rebuilt as a TMessage for the inherited handler, and its result is copied
// back. The window state is tracked only while the window is visible; SIZE_MAXSHOW and
// SIZE_MAXHIDE leave it as it is.
void TCustomForm::WMSize(TWMSize& message) {
    TMessage m;
    m.Msg = message.Msg;
    m.WParam = message.SizeType;
    m.LParam = MAKELPARAM(message.Width, message.Height);
    KOV_INHERITED(m);
    message.Result = m.Result;
    if (HandleAllocated() && IsWindowVisible(FHandle)) {
        switch (message.SizeType) {
        case SIZE_MINIMIZED:
            FWindowState = wsMinimized;
            break;
        case SIZE_MAXIMIZED:
            FWindowState = wsMaximized;
            break;
        case SIZE_RESTORED:
            FWindowState = wsNormal;
            break;
        default:
            break;
        }
    }
}

// A document is activated through its client. Other forms take the activation and then pass the
// focus on through SetWindowFocus.
void TCustomForm::SetFocus() {
    if (!GetVisible() || !GetEnabled())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (FFormStyle == fsMDIChild && HandleAllocated()) {
        SendMessageA(::GetParent(FHandle), WM_MDIACTIVATE, WPARAM(FHandle), 0);
        return;
    }
    SetActiveWindow(GetHandle());
    SetWindowFocus();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (FActiveControl == control) {
        // Still the active control, yet the focus left it (it was disabled meanwhile, and the
        // focus went to the form): asked for again, it takes the focus back. The focus in a
        // window of its own (a grid's editor) is its focus.
        const HWND focus = GetFocus();
        if (FActive && control && control->HandleAllocated() && focus != control->GetHandle() &&
            !IsChild(control->GetHandle(), focus) && control->CanFocus())
            ::SetFocus(control->GetHandle());
        return;
    }
    // A null control is accepted and clears the active control. Otherwise the control must belong
    // to this form and must not be the form itself; while the form shows, it must also be able to
    // take the focus.
    if (control && (control == this || GetParentForm(control) != this || (GetShowing() && !control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    FActiveControl = control;
    // An inactive form only remembers the control; SetActive focuses it on the next activation.
    if (FActive && control && control->HandleAllocated()) ::SetFocus(control->GetHandle());
}

// wasActive is read before SetActiveControl. An inactive but showing form is then activated, so
// the remembered control actually gets the focus.
void TCustomForm::FocusControl(TWinControl* control) {
    const bool wasActive = FActive;
    SetActiveControl(control);
    if (!wasActive && GetShowing() && control && control->CanFocus()) SetFocus();
}

// When a removed control holds the focus, the focus record moves to its parent. An active control
// that is the control or lies inside it is replaced by the control's parent if that can take the
// focus and is not the form, and by null otherwise. An active form moves the real focus to match.
void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    if (removing && control && control->ContainsControl(GetFocusedControl())) SetFocusedControl(control->GetParent());
    if (!control) return;
    if (FActiveControl == control || control->ContainsControl(FActiveControl)) {
        TWinControl* parent = control->GetParent();
        FActiveControl = (parent && parent != this && parent->CanFocus()) ? parent : nullptr;
        if (FActive && HandleAllocated()) {
            if (FActiveControl && FActiveControl->HandleAllocated())
                ::SetFocus(FActiveControl->GetHandle());
            else
                ::SetFocus(FHandle);
        }
    }
}

// The control is recorded as active before the base call. Handlers run by the base call may free
// the form, so the liveness token is checked before anything else is touched. The form itself is
// reported to the screen as null.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
    if (control && control != this) FActiveControl = control;
    const TLivenessToken alive = LivenessToken();
    const bool changed = TScrollingWinControl::SetFocusedControl(control);
    if (!alive) return changed;
    if (Screen->GetActiveCustomForm() == this || FActive) Screen->SetActiveControl(control == this ? nullptr : control);
    return changed;
}

// OnShortCut runs first; the menu is asked only when the handler did not take the key.
bool TCustomForm::IsShortCut(TWMKey& message) {
    bool handled = false;
    OnShortCut(message, handled);
    if (!handled && FMenu) handled = FormMenuIsShortCut(FMenu, message);
    return handled;
}

// GetKeyState is negative while a key is down, so this branch runs only without Alt. The current
// control is the focused one if it belongs to this form, and otherwise the remembered active
// control.
void TCustomForm::CMDialogKey(TWMKey& message) {
    if (GetKeyState(VK_MENU) >= 0) {
        TWinControl* current = FindControl(GetFocus());
        if (current && GetParentForm(current) != this) current = nullptr;
        if (!current) current = FActiveControl;
        switch (message.CharCode) {
        case VK_TAB:
            // Shift+Tab moves backward and Tab forward; Ctrl+Tab falls through to the inherited
            // handling.
            if (GetKeyState(VK_CONTROL) >= 0) {
                SelectNext(current, GetKeyState(VK_SHIFT) >= 0, true);
                message.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // The arrow keys move among the current control's siblings in its parent: right and
            // down go forward, left and up backward. An arrow key is not passed on even when
            // nothing moved.
            if (current && current != this && current->GetParent()) {
                current->GetParent()->SelectNext(current,
                                                 message.CharCode == VK_RIGHT || message.CharCode == VK_DOWN, false);
                message.Result = 1;
            }
            return;
        default:
            break;
        }
    }
    // Alt combinations and the other keys go to the inherited handler, rebuilt as a TMessage.
    TMessage m;
    m.Msg = message.Msg;
    m.WParam = message.CharCode;
    m.LParam = message.KeyData;
    KOV_INHERITED(m);
    message.Result = m.Result;
}

// ---- Closing and the modal loop ---------------------------------------------------------------

bool TCustomForm::CloseQuery() {
    // A frame asks each document first. The first refusal stops the check, so later documents and
    // the frame's own OnCloseQuery are not asked.
    if (FFormStyle == fsMDIForm) {
        for (Integer i = 0; i < GetMDIChildCount(); ++i)
            if (!GetMDIChildren(i)->CloseQuery()) return false;
    }
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // A modal form only sets a result. The loop in ShowModal then calls CloseModal, which runs the
    // queries.
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    // A document defaults to minimizing when it has a minimize box, and otherwise to doing
    // nothing. The OnClose handler can change either choice.
    if (FFormStyle == fsMDIChild) action = FBorderIcons.Contains(biMinimize) ? caMinimize : caNone;
    TLivenessToken alive = LivenessToken();
    DoClose(action);
    // The handler may free the form, so nothing touches it unless the token shows it is still
    // alive.
    if (!alive || action == caNone) return;
    // Closing the main form ends the application whatever action was chosen, except caNone.
    if (this == Application->GetMainForm()) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    default:
        // caFree posts the release, so the form is freed only after the current message has been
        // handled.
        Release();
        break;
    }
}

// A refusal, or the action caNone, resets the result to mrNone so the modal loop continues. caFree
// also posts a release. Every other action leaves the result set, so the loop ends.
void TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
    case caNone:
        FModalResult = mrNone;
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

namespace {
// The hook is atomic so it can be set from any thread. SetModalLoopHook returns the previous hook
// so the caller can restore it.
std::atomic<TModalLoopHook> ModalLoopHook{nullptr};
} // namespace

TModalLoopHook SetModalLoopHook(TModalLoopHook hook) { return ModalLoopHook.exchange(hook); }

// Refused for a visible or disabled form, one already modal, or a document. A mouse capture is
// cancelled first so its owner stops tracking. While the form runs, the windows from
// WinDisableTaskWindows are disabled.
Integer TCustomForm::ShowModal() {
    if (GetVisible() || !GetEnabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    if (HWND capture = GetCapture()) {
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    FFormState.Include(fsModal);
    HWND activeWindow = GetActiveWindow();
    HWND self = GetHandle();
    const std::vector<HWND> disabled = WinDisableTaskWindows(self);
    TLivenessToken alive = LivenessToken();
    Integer result = mrNone;
    // The windows come back, and the activation goes to the window that had it, before this one
    // goes: hidden while it is active and its owner still disabled, the form would leave the
    // activation to the display, which hands it to whatever it likes, another program too.
    bool handedBack = false;
    // handedBack makes the hand-back run once, whether it happens inside Hide (through
    // FModalHandBack) or after it.
    const auto handBack = [&] {
        if (handedBack) return;
        handedBack = true;
        WinEnableTaskWindows(disabled);
        if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    };
    // FModalHandBack is cleared only if the form is still alive, because it is a member.
    const auto hide = [&] {
        FModalHandBack = handBack;
        try {
            Hide();
        } catch (...) {
            if (alive) FModalHandBack = nullptr;
            throw;
        }
        if (alive) FModalHandBack = nullptr;
    };
    try {
        // Cleared before showing: a result set while the form shows (by OnShow or OnActivate)
        // ends the loop, as one set later does.
        FModalResult = mrNone;
        Show();
        try {
            SendMessageA(self, CM_ACTIVATE, 0, 0);
            // The hook is called once per modal run, after the activation and before the first
            // message.
            if (TModalLoopHook hook = ModalLoopHook.load()) hook(this);
            // If the form is freed inside the loop, the token ends the loop and mrNone is returned
            // without touching the form again. A terminating application ends the loop with
            // mrCancel.
            while (alive) {
                if (Application->GetTerminated())
                    FModalResult = mrCancel;
                else if (FModalResult != mrNone)
                    CloseModal();
                if (FModalResult != mrNone) break;
                Application->HandleMessage();
            }
            if (alive) {
                result = FModalResult;
                SendMessageA(self, CM_DEACTIVATE, 0, 0);
                // If another window took the activation meanwhile, it keeps it: the hand-back then
                // only re-enables the windows.
                if (GetActiveWindow() != self) activeWindow = nullptr;
            }
        } catch (...) {
            if (alive) hide();
            throw;
        }
        if (alive) hide();
    } catch (...) {
        handBack();
        if (alive) FFormState.Exclude(fsModal);
        throw;
    }
    handBack();
    if (alive) FFormState.Exclude(fsModal);
    return result;
}

// Without a window nothing is posted and the form is not freed. With one, the deletion waits until
// CM_RELEASE is dispatched.
void TCustomForm::Release(TReleaseLater) {
    if (HandleAllocated()) PostMessageA(FHandle, CM_RELEASE, 0, 0);
}

// Nothing may touch the form after this delete.
void TCustomForm::CMRelease(TMessage& message) { delete this; }

// The system's close goes through Close, so the default handling, which would destroy the window,
// is not run.
void TCustomForm::WMClose(TMessage& message) { Close(); }

// ---- Multiple documents -------------------------------------------------------------------------

std::vector<HWND> TCustomForm::MDIChildHandles() const {
    std::vector<HWND> out;
    if (!FClientHandle) return out;
    for (HWND w = GetWindow(FClientHandle, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if ((GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_MDICHILD) && dynamic_cast<TForm*>(FindControl(w)))
            out.push_back(w);
    return out;
}

// Each call enumerates the windows again, so the count and the indices follow the current z-order
// and change when the activation reorders the documents.
Integer TCustomForm::GetMDIChildCount() const { return Integer(MDIChildHandles().size()); }

// An index out of range gives null rather than throwing.
TForm* TCustomForm::GetMDIChildren(Integer index) const {
    const std::vector<HWND> handles = MDIChildHandles();
    if (index < 0 || index >= Integer(handles.size())) return nullptr;
    return dynamic_cast<TForm*>(FindControl(handles[std::size_t(index)]));
}

// Null when the frame has no client, no document is active, or the active window maps to no TForm.
TForm* TCustomForm::GetActiveMDIChild() const {
    if (!FClientHandle) return nullptr;
    HWND active = HWND(SendMessageA(FClientHandle, WM_MDIGETACTIVE, 0, 0));
    return active ? dynamic_cast<TForm*>(FindControl(active)) : nullptr;
}

void TCustomForm::Cascade() {
    if (FClientHandle) SendMessageA(FClientHandle, WM_MDICASCADE, 0, 0);
}

// FTileMode picks horizontal tiling for tbHorizontal and vertical tiling for any other value.
void TCustomForm::Tile() {
    if (FClientHandle)
        SendMessageA(FClientHandle, WM_MDITILE, FTileMode == tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL,
                     0);
}

void TCustomForm::ArrangeIcons() {
    if (FClientHandle) SendMessageA(FClientHandle, WM_MDIICONARRANGE, 0, 0);
}

void TCustomForm::Next() {
    if (FClientHandle) SendMessageA(FClientHandle, WM_MDINEXT, 0, 0);
}

void TCustomForm::Previous() {
    // A nonzero LParam makes WM_MDINEXT activate the previous document instead of the next.
    if (FClientHandle) SendMessageA(FClientHandle, WM_MDINEXT, 0, 1);
}

// ---- Stored definitions -------------------------------------------------------------------------

void TCustomForm::SetFormVisible(bool value) {
    // While the form is being created, the value is only recorded in fsVisible, and
    // AfterConstruction shows the form once it is complete.
    if (FFormState.Contains(fsCreating)) {
        if (value)
            FFormState.Include(fsVisible);
        else
            FFormState.Exclude(fsVisible);
        return;
    }
    SetVisible(value);
}

// The outer size is stored only when the form scrolls or has a scroll range.
bool TCustomForm::IsFormSizeStored() const {
    return GetAutoScroll() || GetHorzScrollBar()->GetRange() != 0 || GetVertScrollBar()->GetRange() != 0;
}

// Before a top-level form has a window, its client size is derived from its creation styles. The
// frame is measured with no menu and each side is clamped at zero. If the frame measured 16 by 39,
// a 320 by 240 form would give a {0,0,304,201} client.
RECT TCustomForm::GetClientRect() const {
    if (HandleAllocated() || !IsTopLevel()) return TScrollingWinControl::GetClientRect();
    TCreateParams params;
    // CreateParams is not const, hence the cast; it only fills params here.
    const_cast<TCustomForm*>(this)->CreateParams(params);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, params.Style, FALSE, params.ExStyle);
    const Integer width = std::max<Integer>(0, GetWidth() - (frame.right - frame.left));
    const Integer height = std::max<Integer>(0, GetHeight() - (frame.bottom - frame.top));
    return RECT{0, 0, width, height};
}

// When this form is the root, owned components with no parent, which the base does not list, are
// passed to proc after the base's children, so they are streamed too.
void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
    TScrollingWinControl::GetChildren(proc, root);
    if (root != this) return;
    for (Integer i = 0; i < GetComponentCount(); ++i) {
        TComponent* component = GetComponents(i);
        if (!component->HasParent()) proc(component);
    }
}

namespace {

// Runs once, during static initialization of this file; the bool exists only to make the lambda
// run.
const bool kFormTypesRegistered = [] {
    RegisterEnum<TFormBorderStyle>("TFormBorderStyle",
                                   {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
    RegisterEnum<TBorderIcon>("TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
    RegisterTypeName<TBorderIcons>("TBorderIcons");
    RegisterEnum<TPosition>("TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                          "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                                          "poOwnerFormCenter"});
    RegisterEnum<TFormStyle>("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
    RegisterEnum<TWindowState>("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
    RegisterEnum<TCloseAction>("TCloseAction", {"caNone", "caHide", "caFree", "caMinimize"});
    RegisterTypeName<TCloseEvent>("TCloseEvent");
    RegisterTypeName<TCloseQueryEvent>("TCloseQueryEvent");
    RegisterTypeName<TShortCutEvent>("TShortCutEvent");
    RegisterClasses({TCustomForm::StaticClass(), TForm::StaticClass(), TScrollBox::StaticClass()});
    return true;
}();

} // namespace

// Visible goes through SetFormVisible so that loading defers the showing. Width and Height are
// stored only under IsFormSizeStored.
KOV_PUBLISHED(TCustomForm) {
    // Published again here to take the form's rules in their ancestors' places.
    Property("Width", &TCustomForm::GetWidth, &TCustomForm::SetWidth).Stored(&TCustomForm::IsFormSizeStored);
    Property("Height", &TCustomForm::GetHeight, &TCustomForm::SetHeight).Stored(&TCustomForm::IsFormSizeStored);
    Property("Visible", &TCustomForm::GetFormVisible, &TCustomForm::SetFormVisible).Default(false);
    // Without a parent these mean nothing; the caption is the text.
    Property("ParentColor", &TCustomForm::GetParentColor, &TCustomForm::SetParentColor).Stored(false);
    Property("ParentFont", &TCustomForm::GetParentFont, &TCustomForm::SetParentFont).Stored(false);
    Property("Text", &TCustomForm::GetText, &TCustomForm::SetText).Stored(false);
    Property("ShowHint", &TCustomForm::GetShowHint, &TCustomForm::SetShowHint)
        .Stored(&TCustomForm::IsShowHintStored);
    Property("ActiveControl", &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl);
    Property("AutoScroll", &TCustomForm::GetAutoScroll, &TCustomForm::SetAutoScroll).Default(true);
    Property("BorderIcons", &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    Property("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    Property("ClientHeight", &TCustomForm::GetClientHeight, &TCustomForm::SetClientHeight)
        .Stored(&TCustomForm::IsClientSizeStored);
    Property("ClientWidth", &TCustomForm::GetClientWidth, &TCustomForm::SetClientWidth)
        .Stored(&TCustomForm::IsClientSizeStored);
    Property("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    Property("Icon", &TCustomForm::GetIcon, &TCustomForm::SetIcon);
    Property("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    Property("Menu", &TCustomForm::GetMenu, &TCustomForm::SetMenu).TypeName("TMainMenu");
    Property("OldCreateOrder", &TCustomForm::GetOldCreateOrder, &TCustomForm::SetOldCreateOrder);
    Property("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition).Default(poDesigned);
    Property("Scaled", &TCustomForm::GetScaled, &TCustomForm::SetScaled).Default(true);
    Property("WindowState", &TCustomForm::GetWindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    Property("OnActivate", &TCustomForm::OnActivate);
    Property("OnClose", &TCustomForm::OnClose);
    Property("OnCloseQuery", &TCustomForm::OnCloseQuery);
    Property("OnCreate", &TCustomForm::OnCreate);
    Property("OnDeactivate", &TCustomForm::OnDeactivate);
    Property("OnDestroy", &TCustomForm::OnDestroy);
    Property("OnHide", &TCustomForm::OnHide);
    Property("OnPaint", &TCustomForm::OnPaint);
    Property("OnShortCut", &TCustomForm::OnShortCut);
    Property("OnShow", &TCustomForm::OnShow);
    Property("PixelsPerInch", &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch);
    Property("TextHeight", &TCustomForm::GetTextHeight, &TCustomForm::SetTextHeight);
}

// TForm publishes nothing beyond what TCustomForm publishes.
KOV_PUBLISHED(TForm) {}

// Windows and window classes: the handle table, registration of classes and messages, creation
// and destruction with their message sequences, window data, text and properties, and the
// queries over the window tree.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Threads.h"
#include "platform/winapi/Comm.h"
#include "platform/winapi/WinError.h"
#include "platform/winapi/WinInternal.h"

using namespace WinInternal;

namespace {

// How many times this thread currently holds the state lock: lock() raises it and unlock() lowers
// it. CheckUnlocked aborts when it is not zero, and deferred work runs only once it is back at
// zero.
thread_local int tLockDepth = 0;
// Work that this thread deferred with AfterUnlock. Each thread has its own queue, so an operation
// only ever runs on the thread that queued it.
thread_local std::vector<std::function<void()>> tAfterUnlock;
// Set while RunAfterUnlock is draining the queue, so that a nested unlock or AfterUnlock inside an
// operation does not start a second drain on the same thread.
thread_local bool tRunningAfterUnlock = false;

// Drains the queue in batches. The pending list is swapped into a local vector before it runs, so
// an operation that queues more work adds to the emptied member, and the next pass of the while
// loop picks that work up. An exception from one operation goes to WinHandleException, and the
// rest of the batch still runs.
void RunAfterUnlock() {
    if (tRunningAfterUnlock) return; // the running loop below picks new ones up
    tRunningAfterUnlock = true;
    while (!tAfterUnlock.empty()) {
        std::vector<std::function<void()>> ops;
        // Swapping the list out, rather than iterating it in place, keeps the loop's iterators
        // valid when an operation pushes new work.
        ops.swap(tAfterUnlock);
        for (auto& op : ops) {
            try {
                op();
            } catch (...) {
                WinHandleException(std::current_exception());
            }
        }
    }
    tRunningAfterUnlock = false;
}

// ---- Handles, atoms, classes ---------------------------------------------------------------------

struct TTables {
    // Owns every window, the two special ones included, keyed by the numeric value of its handle.
    // The entry is erased by RemoveWindow. Until then Find still hides the entry once its
    // Destroyed flag is set.
    std::map<std::uintptr_t, std::shared_ptr<TWnd>> Windows;
    // Handle values are handed out in steps of 2 and never reused, so a stale handle can only miss
    // in the table.
    std::uintptr_t NextHandle = 0x20010;
    // Keys are lower-cased, so lookups ignore case. AtomNames keeps each name as it was first
    // given.
    std::map<String, ATOM> Atoms; // lower-case name -> atom (classes, messages, properties)
    std::map<ATOM, String> AtomNames;
    // Rises by one for each new name. Once it reaches 0xFFFF, AddAtomLocked returns 0.
    ATOM NextAtom = 0xC000;
    // Searched front to back by FindClass. The special windows' classes are never added here, so
    // no lookup by name finds them.
    std::vector<std::shared_ptr<TWndClass>> Classes;
    std::shared_ptr<TWnd> DesktopWnd;
    std::shared_ptr<TWnd> MessageRootWnd;
};

// Allocated once and never freed, so no static destructor tears the tables down. The functions of
// this file reach it with StateMutex held.
TTables& Tables() {
    static TTables* tables = new TTables; // lives to the end: windows may be touched at exit
    return *tables;
}

// A non-null pointer whose value has no bits above the low 16 is taken as an atom number rather
// than a string. A null pointer is not an atom, so it keeps meaning "no name".
bool IsAtomName(LPCSTR name) { return name != nullptr && (std::uintptr_t(name) >> 16) == 0; }

String Lower(const String& s) { return LowerCase(s); }

// A name that is already known returns its atom whatever its case: "MyMsg" and then "MYMSG" both
// yield the same value. A new name takes NextAtom and is entered in both maps. It is stored under
// the lower-case key and also under its original spelling.
ATOM AddAtomLocked(const String& name) {
    TTables& t = Tables();
    String key = Lower(name);
    auto it = t.Atoms.find(key);
    if (it != t.Atoms.end()) return it->second;
    if (t.NextAtom == 0xFFFF) return 0;
    ATOM atom = t.NextAtom++;
    t.Atoms[key] = atom;
    t.AtomNames[atom] = name;
    return atom;
}

// A property or class name as the tables keep it: atoms as "#<number>" unless named.
String NameKey(LPCSTR name) {
    // An atom that belongs to a registered name turns into that name, lower-cased. So a property
    // set under "Tag" and read back with the atom of "tag" finds the same entry. An atom with no
    // registered name, such as 5, becomes the key "#5".
    if (IsAtomName(name)) {
        ATOM atom = ATOM(std::uintptr_t(name));
        auto it = Tables().AtomNames.find(atom);
        if (it != Tables().AtomNames.end()) return Lower(it->second);
        return "#" + IntToStr(Integer(atom));
    }
    return Lower(name);
}

// Builds a visible, clipping window whose class is marked System and whose procedure is
// DefWindowProcA. The class never enters Tables().Classes, and the caller assigns the handle.
std::shared_ptr<TWnd> MakeSpecialWindow(const char* className) {
    auto cls = std::make_shared<TWndClass>();
    cls->Name = className;
    cls->System = true;
    cls->Proc = DefWindowProcA;
    auto w = std::make_shared<TWnd>();
    w->Class = cls;
    w->Proc = DefWindowProcA;
    w->Style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return w;
}

// Runs only once, as the DesktopWnd check shows. Every window is added through AddWindow, which
// calls this first, so the desktop always takes the first handle value and the message root the
// second.
void EnsureSpecialWindows() {
    TTables& t = Tables();
    if (t.DesktopWnd) return;
    t.DesktopWnd = MakeSpecialWindow("#32769");
    t.DesktopWnd->Handle = reinterpret_cast<HWND>(t.NextHandle);
    t.Windows[t.NextHandle] = t.DesktopWnd;
    t.NextHandle += 2;
    t.MessageRootWnd = MakeSpecialWindow("Message");
    // The message root gets no WS_VISIBLE, unlike the desktop; IsVisibleChain also stops at it.
    t.MessageRootWnd->Style = WS_CLIPCHILDREN;
    t.MessageRootWnd->Handle = reinterpret_cast<HWND>(t.NextHandle);
    t.Windows[t.NextHandle] = t.MessageRootWnd;
    t.NextHandle += 2;
}

// Without a backend the screen is a fixed 1024 by 768 rectangle at the origin.
RECT CurrentScreen() {
    if (TWinBackend* backend = WinGetBackend()) return backend->ScreenRect();
    return RECT{0, 0, 1024, 768};
}

// ---- Creation helpers --------------------------------------------------------------------------

void SetError(DWORD code) { SetLastError(code); }

// Where CW_USEDEFAULT puts an overlapped window, and how big it makes it.
int gCascade = 0;

// Sends WM_PARENTNOTIFY up the chain of parents, as long as each one is a child that wants it.
void NotifyParents(HWND child, WORD event) {
    // Collects the parents under the lock and sends only after releasing it. Take A (top-level), B
    // (a child of A) and C (a child of B): creating C adds B, then A, and stops at A because A is
    // not child-style. A window with WS_EX_NOPARENTNOTIFY stops the climb at itself, so its own
    // parent gets nothing.
    std::vector<HWND> parents;
    LONG_PTR id = 0;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(child);
        if (!w) return;
        // The id is the child's own, taken before the climb. Its low 16 bits go in the high word
        // of wParam, and the event goes in the low word.
        id = w->Id;
        while (w && IsChildStyle(w) && !(w->ExStyle & WS_EX_NOPARENTNOTIFY)) {
            w = w->Parent;
            if (!w || w == Desktop() || w == MessageRoot()) break;
            parents.push_back(w->Handle);
        }
    }
    for (HWND parent : parents)
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, WORD(id)), LPARAM(child));
}

// WM_DESTROY goes top-down: the parent first, then each child. The children are gathered after the
// parent's handler has returned, so children it created during WM_DESTROY are reached too. They
// are also marked Destroying, so a DestroyWindow call on any of them returns TRUE at once.
void SendDestroyTree(HWND window) {
    SendMessageA(window, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return;
        for (TWnd* c : w->Children) {
            c->Destroying = true;
            children.push_back(c->Handle);
        }
    }
    for (HWND c : children)
        SendDestroyTree(c);
}

// The shared pointer held in keep keeps the TWnd alive to the end of this function, because
// RemoveWindow drops the table's reference last. Callers must not use w after the call.
void FreeWindow(TWnd* w) {
    // With the lock held: the window leaves the tree and the table.
    std::shared_ptr<TWnd> keep = FindShared(w->Handle);
    Unlink(w);
    w->Destroyed = true;
    // Lowers the class's window count, which UnregisterClassA needs to be zero before it removes
    // the class.
    if (w->Class) --w->Class->Windows;
    // The member is cleared before DeleteObject runs, so the window no longer refers to the region
    // once it is deleted.
    if (w->Region) {
        HRGN region = w->Region;
        w->Region = nullptr;
        DeleteObject(region);
    }
    // Every input field that names this window is cleared, so no later focus, capture, tracking or
    // click logic starts from its handle.
    TInputState& in = Input();
    if (in.Focus == w->Handle) in.Focus = nullptr;
    if (in.Active == w->Handle) in.Active = nullptr;
    if (in.Capture == w->Handle) in.Capture = nullptr;
    if (in.TrackWindow == w->Handle) in.TrackWindow = nullptr;
    if (in.MouseWindow == w->Handle) in.MouseWindow = nullptr;
    if (in.ClickWindow == w->Handle) in.ClickWindow = nullptr;
    if (in.Locked == w->Handle) in.Locked = nullptr;
    // Queued messages, timers and device contexts that belong to the window are dropped before the
    // table entry goes.
    PurgeWindowMessages(w);
    KillWindowTimers(w->Handle);
    DropWindowContexts(w->Handle);
    RemoveWindow(w);
}

// WM_NCDESTROY goes bottom-up: the children's trees first, the window itself last. Children that
// appear after the snapshot, such as those created in WM_DESTROY or WM_NCDESTROY handlers, are
// freed in the loop below without any message.
void SendNcDestroyTree(HWND window) {
    std::vector<HWND> children;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return;
        for (TWnd* c : w->Children)
            children.push_back(c->Handle);
    }
    for (HWND c : children)
        SendNcDestroyTree(c);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    bool surface = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return;
        // Children made during WM_DESTROY are freed with their parent.
        while (!w->Children.empty()) {
            TWnd* c = w->Children.front();
            c->Destroying = true;
            FreeWindow(c);
        }
        // Worked out before FreeWindow, which unlinks the window: after that IsTopLevel would be
        // false. The backend is told outside the lock.
        surface = w->Surface != nullptr || IsTopLevel(w);
        FreeWindow(w);
    }
    if (surface) {
        if (TWinBackend* backend = WinGetBackend()) backend->SurfaceDestroyed(window);
    }
}

// The method is copied under the lock and called without it, so it may call back into the window
// system. Until AllocateHWnd stores a method, which covers the creation messages, and after
// DeallocateHWnd clears it, messages go to DefWindowProcA.
LRESULT UtilWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWndMethod method;
    {
        TLock lock(StateMutex());
        if (TWnd* w = Find(window)) method = w->UtilMethod;
    }
    if (!method) return DefWindowProcA(window, message, wParam, lParam);
    // The fourth field, the result, starts at 0, which is returned if the method leaves it alone.
    TMessage m{message, wParam, lParam, 0};
    method(m);
    return m.Result;
}

const char* const UtilWindowClass = "TPUtilWindow";

} // namespace

// ================================================================================================
// Internal state shared with the other files.

namespace WinInternal {

// The depth rises only after the mutex has been acquired, so it never counts a lock that has not
// been taken.
void TStateMutex::lock() {
    FMutex.lock();
    ++tLockDepth;
}

// The depth drops before the mutex is released. Deferred work runs only after the outermost
// unlock, with the mutex free, so the operations can take the lock themselves.
void TStateMutex::unlock() {
    --tLockDepth;
    FMutex.unlock();
    if (tLockDepth == 0 && !tAfterUnlock.empty()) RunAfterUnlock();
}

// Called with no lock held, the operation runs at once, along with anything else still queued.
// Under the lock it waits for this thread's outermost unlock.
void AfterUnlock(std::function<void()> op) {
    tAfterUnlock.push_back(std::move(op));
    if (tLockDepth == 0) RunAfterUnlock();
}

TStateMutex& StateMutex() {
    static TStateMutex* mutex = new TStateMutex;
    return *mutex;
}

// Reached on a call-out made while this thread holds the lock. Comm ports leave exclusive mode
// before the process aborts.
void CheckUnlocked() {
    if (tLockDepth != 0) {
        std::fprintf(stderr, "window system: call-out with the state lock held\n");
        ReleaseCommPortsExclusiveMode();
        std::abort();
    }
}

// The rectangle is refreshed from the backend on every call, so screen changes are picked up. The
// client area is the same size but starts at 0,0: a screen of {0,0,1920,1080} gives a Client of
// {0,0,1920,1080}.
TWnd* Desktop() {
    EnsureSpecialWindows();
    TWnd* d = Tables().DesktopWnd.get();
    d->Rect = CurrentScreen();
    d->Client = RECT{0, 0, d->Rect.right - d->Rect.left, d->Rect.bottom - d->Rect.top};
    return d;
}

TWnd* MessageRoot() {
    EnsureSpecialWindows();
    return Tables().MessageRootWnd.get();
}

// Returns nullptr for a null handle, for an unknown value, and for an entry already flagged
// Destroyed.
TWnd* Find(HWND window) {
    if (window == nullptr) return nullptr;
    TTables& t = Tables();
    auto it = t.Windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == t.Windows.end() || it->second->Destroyed) return nullptr;
    return it->second.get();
}

// Unlike Find, this also returns an entry flagged Destroyed, and it hands back shared ownership.
std::shared_ptr<TWnd> FindShared(HWND window) {
    TTables& t = Tables();
    auto it = t.Windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == t.Windows.end()) return nullptr;
    return it->second;
}

// The special windows are made first, so they keep the first two handle values. The table takes
// ownership, and the raw pointer stays valid until RemoveWindow.
TWnd* AddWindow(std::shared_ptr<TWnd> window) {
    EnsureSpecialWindows();
    TTables& t = Tables();
    std::uintptr_t value = t.NextHandle;
    t.NextHandle += 2;
    window->Handle = reinterpret_cast<HWND>(value);
    TWnd* raw = window.get();
    t.Windows[value] = std::move(window);
    return raw;
}

void RemoveWindow(TWnd* window) { Tables().Windows.erase(reinterpret_cast<std::uintptr_t>(window->Handle)); }

// Lists windows in handle order, which is creation order, leaving out the desktop, the message
// root and destroyed entries.
std::vector<TWnd*> AllWindows() {
    std::vector<TWnd*> result;
    for (auto& [value, w] : Tables().Windows)
        if (w.get() != Tables().DesktopWnd.get() && w.get() != Tables().MessageRootWnd.get() && !w->Destroyed)
            result.push_back(w.get());
    return result;
}

// An atom-style argument matches on the class atom. A string matches the class name with SameText,
// so case is ignored. The first match wins.
std::shared_ptr<TWndClass> FindClass(LPCSTR nameOrAtom) {
    if (nameOrAtom == nullptr) return nullptr;
    for (auto& cls : Tables().Classes) {
        if (IsAtomName(nameOrAtom)) {
            if (cls->Atom == ATOM(std::uintptr_t(nameOrAtom))) return cls;
        } else if (SameText(cls->Name, nameOrAtom)) {
            return cls;
        }
    }
    return nullptr;
}

// A window counts as top-level when its parent is the desktop or the message root. An unlinked
// window is not top-level, and neither are the special windows themselves, which have no parent.
bool IsTopLevel(const TWnd* w) {
    return w && (w->Parent == Tables().DesktopWnd.get() || w->Parent == Tables().MessageRootWnd.get());
}

// A window with WS_CHILD that sits directly under the desktop is not child-style here, because its
// parent makes it top-level.
bool IsChildStyle(const TWnd* w) { return w && !IsTopLevel(w) && (w->Style & WS_CHILD); }

// Climbs through the parents. The result is nullptr for a chain that never reaches a top-level
// window, such as a detached window or a special one.
TWnd* TopLevelOf(TWnd* w) {
    while (w && !IsTopLevel(w) && w->Parent)
        w = w->Parent;
    return IsTopLevel(w) ? w : nullptr;
}

// Strict: a window is never its own ancestor.
bool IsAncestor(const TWnd* ancestor, const TWnd* w) {
    for (const TWnd* p = w ? w->Parent : nullptr; p; p = p->Parent)
        if (p == ancestor) return true;
    return false;
}

// Every window from w up to the desktop must carry WS_VISIBLE. Reaching the message root, or a
// missing parent before the desktop, yields false. The desktop itself yields true.
bool IsVisibleChain(const TWnd* w) {
    for (; w && w != Tables().DesktopWnd.get(); w = w->Parent) {
        if (w == Tables().MessageRootWnd.get()) return false;
        if (!(w->Style & WS_VISIBLE)) return false;
    }
    return w != nullptr;
}

// Stops at the top-level window and checks it as well; the desktop's own style is never consulted.
bool IsEnabledChain(const TWnd* w) {
    for (; w && !IsTopLevel(w); w = w->Parent)
        if (w->Style & WS_DISABLED) return false;
    return w && !(w->Style & WS_DISABLED);
}

POINT ClientOrigin(const TWnd* w) {
    RECT r = ScreenWindowRect(w);
    return POINT{r.left + w->Client.left, r.top + w->Client.top};
}

RECT ScreenWindowRect(const TWnd* w) {
    if (!w) return RECT{};
    if (w == Tables().DesktopWnd.get()) return w->Rect;
    POINT origin{0, 0};
    if (!IsTopLevel(w) && w->Parent) origin = ClientOrigin(w->Parent);
    return RECT{w->Rect.left + origin.x, w->Rect.top + origin.y, w->Rect.right + origin.x,
                w->Rect.bottom + origin.y};
}

RECT ScreenClientRect(const TWnd* w) {
    RECT r = ScreenWindowRect(w);
    return RECT{r.left + w->Client.left, r.top + w->Client.top, r.left + w->Client.right,
                r.top + w->Client.bottom};
}

// The window's offset from its top-level's window rectangle: the child in the example above gives
// (14,50). A chain with no top-level window gives (0,0).
POINT OffsetInTopLevel(const TWnd* w) {
    const TWnd* top = w;
    while (top && !IsTopLevel(top))
        top = top->Parent;
    if (!top) return POINT{0, 0};
    RECT a = ScreenWindowRect(w);
    RECT b = ScreenWindowRect(top);
    return POINT{a.left - b.left, a.top - b.top};
}

// The whole window in window coordinates, intersected with the region set on the window when its
// GDI object can still be found.
GdiRegion WindowRegion(const TWnd* w) {
    GdiRegion whole(0, 0, w->Rect.right - w->Rect.left, w->Rect.bottom - w->Rect.top);
    if (!w->Region) return whole;
    auto object = GdiFind<GdiRegionObject>(w->Region);
    if (!object) return whole;
    return object->Region & whole;
}

void Unlink(TWnd* w) {
    if (!w->Parent) return;
    auto& list = w->Parent->Children;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    w->Parent = nullptr;
}

// The front of Children is the top of the z-order: GW_HWNDFIRST, GW_CHILD and GetTopWindow all
// return the front. The topmost rules below apply only to windows directly under the desktop.
void LinkAt(TWnd* w, TWnd* parent, HWND insertAfter) {
    if (w->Parent) Unlink(w);
    w->Parent = parent;
    auto& list = parent->Children;
    bool topLevel = parent == Tables().DesktopWnd.get();
    // Among top-level windows, the topmost ones stay above the others.
    auto firstNonTopmost = [&] {
        return std::find_if(list.begin(), list.end(), [](TWnd* x) { return !(x->ExStyle & WS_EX_TOPMOST); });
    };
    // A topmost window sent to the bottom lands at the end of the topmost group, not below the
    // ordinary windows.
    if (insertAfter == HWND_BOTTOM) {
        if (topLevel && (w->ExStyle & WS_EX_TOPMOST))
            list.insert(firstNonTopmost(), w);
        else
            list.push_back(w);
        return;
    }
    // All three constants are treated alike here: the window's own WS_EX_TOPMOST flag decides
    // whether it goes to the very front or to the front of the non-topmost windows.
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        if (topLevel && !(w->ExStyle & WS_EX_TOPMOST))
            list.insert(firstNonTopmost(), w);
        else
            list.insert(list.begin(), w);
        return;
    }
    auto it = std::find_if(list.begin(), list.end(), [&](TWnd* x) { return x->Handle == insertAfter; });
    // An insertAfter window that is not among the siblings puts the window on top.
    if (it == list.end()) {
        list.insert(list.begin(), w);
        return;
    }
    list.insert(it + 1, w);
    // The stable partition moves topmost windows forward and keeps their relative order. With
    // [T1,N1,N2], inserting topmost T2 after N2 gives [T1,N1,N2,T2], and the partition turns that
    // into [T1,T2,N1,N2].
    if (topLevel) {
        // Keep the topmost windows in front.
        std::stable_partition(list.begin(), list.end(),
                              [](TWnd* x) { return (x->ExStyle & WS_EX_TOPMOST) != 0; });
    }
}

// A snapshot of the desktop's children in z-order, top first; message-only windows are not
// included.
std::vector<HWND> TopLevelWindows() {
    TLock lock(StateMutex());
    std::vector<HWND> result;
    for (TWnd* w : Desktop()->Children)
        result.push_back(w->Handle);
    return result;
}

} // namespace WinInternal

// ================================================================================================
// Classes.

namespace {

// An atom-style class name is used as the atom directly and is named "#<number>"; a string name
// gets its atom through AddAtomLocked. FindClass rejects a name that is already taken, whatever
// its case, and an atom already in use.
ATOM RegisterClassCore(const WNDCLASSEXA& wc) {
    if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
        (!IsAtomName(wc.lpszClassName) && *wc.lpszClassName == '\0')) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TLock lock(StateMutex());
    if (FindClass(wc.lpszClassName)) {
        SetError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<TWndClass>();
    cls->Name = IsAtomName(wc.lpszClassName) ? "#" + IntToStr(Integer(std::uintptr_t(wc.lpszClassName)))
                                             : String(wc.lpszClassName);
    cls->Atom =
        IsAtomName(wc.lpszClassName) ? ATOM(std::uintptr_t(wc.lpszClassName)) : AddAtomLocked(cls->Name);
    cls->Style = wc.style;
    cls->Proc = wc.lpfnWndProc;
    cls->ClsExtra = wc.cbClsExtra;
    cls->WndExtra = wc.cbWndExtra;
    cls->Instance = wc.hInstance;
    cls->Icon = wc.hIcon;
    cls->IconSm = wc.hIconSm;
    cls->Cursor = wc.hCursor;
    cls->Background = wc.hbrBackground;
    // A string menu name is copied into the class; an atom-style value or a null pointer is kept
    // as the pointer itself.
    if (wc.lpszMenuName && !IsAtomName(wc.lpszMenuName)) {
        cls->MenuNameText = wc.lpszMenuName;
        cls->MenuName = nullptr;
    } else {
        cls->MenuName = wc.lpszMenuName;
    }
    // The class extra bytes start at zero, and their count fixes the byte range that GetClassLongA
    // and SetClassLongA accept.
    cls->Extra.assign(size_t(wc.cbClsExtra), 0);
    Tables().Classes.push_back(cls);
    return cls->Atom;
}

// The name pointers handed back point into the class's own strings, not into copies.
void FillClassInfo(const TWndClass& cls, WNDCLASSEXA& wc) {
    wc.style = cls.Style;
    wc.lpfnWndProc = cls.Proc;
    wc.cbClsExtra = cls.ClsExtra;
    wc.cbWndExtra = cls.WndExtra;
    wc.hInstance = cls.Instance;
    wc.hIcon = cls.Icon;
    wc.hIconSm = cls.IconSm;
    wc.hCursor = cls.Cursor;
    wc.hbrBackground = cls.Background;
    wc.lpszMenuName = cls.MenuNameText.empty() ? cls.MenuName : cls.MenuNameText.c_str();
    wc.lpszClassName = cls.Name.c_str();
}

} // namespace

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
    if (!wndClass) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA wc;
    wc.style = wndClass->style;
    wc.lpfnWndProc = wndClass->lpfnWndProc;
    wc.cbClsExtra = wndClass->cbClsExtra;
    wc.cbWndExtra = wndClass->cbWndExtra;
    wc.hInstance = wndClass->hInstance;
    wc.hIcon = wndClass->hIcon;
    wc.hCursor = wndClass->hCursor;
    wc.hbrBackground = wndClass->hbrBackground;
    wc.lpszMenuName = wndClass->lpszMenuName;
    wc.lpszClassName = wndClass->lpszClassName;
    return RegisterClassCore(wc);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wndClass) {
    // cbSize must match the structure exactly.
    if (!wndClass || wndClass->cbSize != sizeof(WNDCLASSEXA)) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterClassCore(*wndClass);
}

// The instance argument is ignored. A class with live windows stays registered and the call fails.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    TLock lock(StateMutex());
    auto cls = FindClass(className);
    if (!cls) {
        SetError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->Windows > 0) {
        SetError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& list = Tables().Classes;
    list.erase(std::remove(list.begin(), list.end(), cls), list.end());
    return TRUE;
}

// The instance argument is ignored. The class atom doubles as the BOOL result, so success is
// reported as a non-zero atom.
BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, WNDCLASSEXA* wndClass) {
    if (!wndClass) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TLock lock(StateMutex());
    auto cls = FindClass(className);
    if (!cls) {
        SetError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    FillClassInfo(*cls, *wndClass);
    wndClass->cbSize = sizeof(WNDCLASSEXA);
    return cls->Atom;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wndClass) {
    if (!wndClass) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WNDCLASSEXA wc;
    BOOL result = GetClassInfoExA(instance, className, &wc);
    if (!result) return FALSE;
    wndClass->style = wc.style;
    wndClass->lpfnWndProc = wc.lpfnWndProc;
    wndClass->cbClsExtra = wc.cbClsExtra;
    wndClass->cbWndExtra = wc.cbWndExtra;
    wndClass->hInstance = wc.hInstance;
    wndClass->hIcon = wc.hIcon;
    wndClass->hCursor = wc.hCursor;
    wndClass->hbrBackground = wc.hbrBackground;
    wndClass->lpszMenuName = wc.lpszMenuName;
    wndClass->lpszClassName = wc.lpszClassName;
    return result;
}

// Copies at most size-1 characters and always terminates the buffer. For "Button" with size 4 the
// buffer gets "But" and the call returns 3. A null buffer or a size of 0 or less returns 0 without
// setting an error.
int GetClassNameA(HWND window, LPSTR buffer, int size) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!buffer || size <= 0) return 0;
    const String& name = w->Class->Name;
    int n = std::min<int>(int(name.size()), size - 1);
    std::memcpy(buffer, name.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

ULONG_PTR GetClassLongA(HWND window, int index) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const TWndClass& c = *w->Class;
    switch (index) {
    case GCL_MENUNAME:
        return ULONG_PTR(c.MenuNameText.empty() ? c.MenuName : c.MenuNameText.c_str());
    case GCL_HBRBACKGROUND:
        return ULONG_PTR(c.Background);
    case GCL_HCURSOR:
        return ULONG_PTR(c.Cursor);
    case GCL_HICON:
        return ULONG_PTR(c.Icon);
    case GCL_HICONSM:
        return ULONG_PTR(c.IconSm);
    case GCL_HMODULE:
        return ULONG_PTR(c.Instance);
    case GCL_CBWNDEXTRA:
        return ULONG_PTR(c.WndExtra);
    case GCL_CBCLSEXTRA:
        return ULONG_PTR(c.ClsExtra);
    case GCL_WNDPROC:
        return ULONG_PTR(c.Proc);
    case GCL_STYLE:
        return ULONG_PTR(c.Style);
    case GCW_ATOM:
        return ULONG_PTR(c.Atom);
    default:
        // Other indexes are byte offsets into the class extra bytes, read as 32 bits and
        // zero-extended. With 8 extra bytes, offsets 0 to 4 are valid and offset 5 fails, since
        // 5+4 > 8.
        if (index >= 0 && size_t(index) + 4 <= c.Extra.size()) {
            std::int32_t v;
            std::memcpy(&v, c.Extra.data() + index, 4);
            return ULONG_PTR(std::uint32_t(v));
        }
        SetError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Only the handle, procedure and style fields listed below can be changed; every other negative
// index reaches the default branch and fails with ERROR_INVALID_INDEX. Each branch returns the
// previous value.
ULONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    TWndClass& c = *w->Class;
    ULONG_PTR old = 0;
    switch (index) {
    case GCL_HBRBACKGROUND:
        old = ULONG_PTR(c.Background);
        c.Background = reinterpret_cast<HBRUSH>(value);
        return old;
    case GCL_HCURSOR:
        old = ULONG_PTR(c.Cursor);
        c.Cursor = reinterpret_cast<HCURSOR>(value);
        return old;
    case GCL_HICON:
        old = ULONG_PTR(c.Icon);
        c.Icon = reinterpret_cast<HICON>(value);
        return old;
    case GCL_HICONSM:
        old = ULONG_PTR(c.IconSm);
        c.IconSm = reinterpret_cast<HICON>(value);
        return old;
    case GCL_WNDPROC:
        old = ULONG_PTR(c.Proc);
        c.Proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GCL_STYLE:
        old = c.Style;
        c.Style = UINT(value);
        return old;
    default:
        if (index >= 0 && size_t(index) + 4 <= c.Extra.size()) {
            std::int32_t v;
            std::memcpy(&v, c.Extra.data() + index, 4);
            // Only the low 32 bits of the value are stored.
            std::int32_t nv = std::int32_t(value);
            std::memcpy(c.Extra.data() + index, &nv, 4);
            return ULONG_PTR(std::uint32_t(v));
        }
        SetError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// The message id is the atom of the name, so the same name in any case always yields the same id.
// Class and property names share this atom space.
UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || *name == '\0') {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TLock lock(StateMutex());
    return AddAtomLocked(name);
}

// ================================================================================================
// Creation and destruction.

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    HWND handle = nullptr;
    DWORD requestedStyle = style;
    CREATESTRUCTA cs;
    bool child = false;
    bool overlapped = false;
    RECT screen{};
    {
        TLock lock(StateMutex());
        // Unknown names and system classes are refused.
        auto cls = FindClass(className);
        if (!cls || cls->System) {
            SetError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A thread with windows has a queue: others may post and send to it at once.
        CurrentQueue();
        TWnd* parentWnd = nullptr;
        TWnd* owner = nullptr;
        // HWND_MESSAGE puts the window under the message root. WS_CHILD needs a live parent, and a
        // null parent fails with ERROR_TLW_WITH_WSCHILD. Any other window goes under the desktop,
        // and the given parent becomes its owner, resolved to that parent's top-level window.
        if (parent == HWND_MESSAGE) {
            parentWnd = MessageRoot();
        } else if (style & WS_CHILD) {
            parentWnd = Find(parent);
            if (!parentWnd) {
                SetError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            child = true;
        } else {
            parentWnd = Desktop();
            if (parent) {
                TWnd* p = Find(parent);
                if (!p) {
                    SetError(ERROR_INVALID_WINDOW_HANDLE);
                    return nullptr;
                }
                owner = TopLevelOf(p);
            }
        }
        screen = Desktop()->Rect;
        // An overlapped window is neither a child, a popup nor message-only. It always gets a
        // caption and WS_CLIPSIBLINGS.
        overlapped = !child && !(style & WS_POPUP) && parentWnd == Desktop();
        if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
        // Dialog-frame and sizing-frame windows get WS_EX_WINDOWEDGE.
        if ((exStyle & WS_EX_DLGMODALFRAME) || (style & (WS_DLGFRAME | WS_THICKFRAME)))
            exStyle |= WS_EX_WINDOWEDGE;

        // Defaults cascade in steps of 26 pixels, step = 26 * (n % 8): the first window goes to
        // (26,26) from the screen corner, the eighth to (208,208), and the ninth back to (26,26).
        // When x is CW_USEDEFAULT the y argument is replaced as well.
        if (x == CW_USEDEFAULT) {
            if (overlapped) {
                int step = 26 * (gCascade++ % 8);
                x = screen.left + 26 + step;
                y = screen.top + 26 + step;
            } else {
                x = 0;
                y = 0;
            }
        }
        // A default width makes the window three quarters of the screen in both directions,
        // ignoring height: a 1920 by 1080 screen gives 1440 by 810.
        if (width == CW_USEDEFAULT) {
            if (overlapped) {
                width = (screen.right - screen.left) * 3 / 4;
                height = (screen.bottom - screen.top) * 3 / 4;
            } else {
                width = 0;
                height = 0;
            }
        }
        if (width < 0) width = 0;
        if (height < 0) height = 0;

        auto w = std::make_shared<TWnd>();
        w->Class = cls;
        w->ThreadId = GetCurrentThreadId();
        // Visibility, maximize and minimize are stripped here and applied later through ShowWindow
        // from requestedStyle, so every creation message sees a hidden, restored window.
        w->Style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
        w->ExStyle = exStyle;
        w->Proc = cls->Proc;
        w->Instance = instance;
        // The menu argument is stored as the window id.
        w->Id = LONG_PTR(menu);
        w->Extra.assign(size_t(cls->WndExtra), 0);
        w->Owner = owner;
        w->Parent = parentWnd; // linked into the children only after WM_NCCREATE
        w->Rect = RECT{x, y, x + width, y + height};
        w->Client = RECT{0, 0, width, height};
        w->NormalRect = w->Rect;
        // The class count goes up before the window exists, so a failed creation that goes through
        // FreeWindow takes it back down.
        ++cls->Windows;
        handle = AddWindow(std::move(w))->Handle;

        // The creation structure carries the style the caller asked for, but the extended style as
        // adjusted above. A message-only window reports a null parent.
        cs.lpCreateParams = param;
        cs.hInstance = instance;
        cs.hMenu = menu;
        cs.hwndParent = parent == HWND_MESSAGE ? nullptr : parent;
        cs.x = x;
        cs.y = y;
        cs.cx = width;
        cs.cy = height;
        cs.style = LONG(requestedStyle);
        cs.lpszName = windowName;
        cs.lpszClass = className;
        cs.dwExStyle = exStyle;
    }

    // Resizable and overlapped windows learn their limits first.
    if ((style & WS_THICKFRAME) || overlapped) {
        MINMAXINFO info;
        {
            TLock lock(StateMutex());
            // The defaults are computed under the lock; the message is sent after the lock is
            // released.
            info = DefaultMinMax(style, exStyle);
        }
        SendMessageA(handle, WM_GETMINMAXINFO, 0, LPARAM(&info));
        TLock lock(StateMutex());
        if (TWnd* w = Find(handle)) {
            int cx = w->Rect.right - w->Rect.left, cy = w->Rect.bottom - w->Rect.top;
            // Clamps the size to the tracking limits: with a minimum of 120 and a maximum of 1000,
            // a width of 800 stays 800 and a width of 50 becomes 120.
            cx = std::max<int>(info.ptMinTrackSize.x, std::min<int>(cx, info.ptMaxTrackSize.x));
            cy = std::max<int>(info.ptMinTrackSize.y, std::min<int>(cy, info.ptMaxTrackSize.y));
            if ((style & WS_THICKFRAME) || overlapped) {
                w->Rect.right = w->Rect.left + std::max(cx, 0);
                w->Rect.bottom = w->Rect.top + std::max(cy, 0);
                // WM_NCCREATE and WM_CREATE see the clamped size.
                cs.cx = w->Rect.right - w->Rect.left;
                cs.cy = w->Rect.bottom - w->Rect.top;
            }
        }
    }

    // A zero result from WM_NCCREATE aborts creation. WM_NCDESTROY is still sent, and Parent is
    // cleared before FreeWindow, since the window was never linked into its parent's children.
    if (!SendMessageA(handle, WM_NCCREATE, 0, LPARAM(&cs))) {
        SendMessageA(handle, WM_NCDESTROY, 0, 0);
        TLock lock(StateMutex());
        if (TWnd* w = Find(handle)) {
            w->Parent = nullptr;
            FreeWindow(w);
        }
        return nullptr;
    }

    RECT rect{};
    {
        TLock lock(StateMutex());
        TWnd* w = Find(handle);
        if (!w) return nullptr;
        TWnd* parentWnd = w->Parent;
        // Parent holds the target but the window is not in its list yet; clearing it first keeps
        // LinkAt from trying to unlink it. Children go to the bottom of the z-order and other
        // windows to the top.
        w->Parent = nullptr;
        LinkAt(w, parentWnd, child ? HWND_BOTTOM : HWND_TOP);
        rect = w->Rect;
    }
    RECT client = rect;
    // The handler receives the window rectangle in parent coordinates and shrinks it to the client
    // area. A negative extent collapses to zero. With {10,20,210,120} returned as {12,42,208,118},
    // Client becomes {2,22,198,98}.
    SendMessageA(handle, WM_NCCALCSIZE, FALSE, LPARAM(&client));
    {
        TLock lock(StateMutex());
        TWnd* w = Find(handle);
        if (!w) return nullptr;
        client.right = std::max(client.right, client.left);
        client.bottom = std::max(client.bottom, client.top);
        w->Client = RECT{client.left - w->Rect.left, client.top - w->Rect.top, client.right - w->Rect.left,
                         client.bottom - w->Rect.top};
        // A hidden top-level window gets its pixels when it is first shown: popups, drop-down
        // lists and hint windows made at start-up may never be.
        if (IsTopLevel(w) && (w->Style & WS_VISIBLE)) EnsureSurface(w);
    }

    // A WM_CREATE result of -1 destroys the half-made window and makes creation fail.
    if (SendMessageA(handle, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // A WM_CREATE handler may have destroyed the window itself.
    if (!IsWindow(handle)) return nullptr;

    // The first WM_SIZE and WM_MOVE.
    {
        RECT c{};
        POINT origin{};
        DWORD st = 0;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(handle);
            if (!w) return nullptr;
            c = w->Client;
            origin = POINT{w->Rect.left + c.left, w->Rect.top + c.top};
            st = w->Style;
        }
        WPARAM kind = (st & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                      : (st & WS_MINIMIZE) ? SIZE_MINIMIZED
                                           : SIZE_RESTORED;
        // Sizes and the client origin, which is in parent coordinates, are truncated to 16 bits
        // each.
        SendMessageA(handle, WM_SIZE, kind, MAKELPARAM(WORD(c.right - c.left), WORD(c.bottom - c.top)));
        SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
    }
    // Parents hear of a new child only after its first WM_SIZE and WM_MOVE.
    if (child) NotifyParents(handle, WORD(WM_CREATE));
    if (!IsWindow(handle)) return nullptr;

    // The flags stripped earlier are applied now, so showing, maximizing or minimizing runs
    // through the normal ShowWindow path.
    if (requestedStyle & WS_MAXIMIZE)
        ShowWindow(handle, (requestedStyle & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
    else if (requestedStyle & WS_MINIMIZE)
        ShowWindow(handle, (requestedStyle & WS_VISIBLE) ? SW_SHOWMINIMIZED : SW_MINIMIZE);
    else if (requestedStyle & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    {
        TLock lock(StateMutex());
        TWnd* w = Find(handle);
        if (!w) return nullptr;
        // The surface of a top-level window is updated only once its state is complete.
        if (IsTopLevel(w)) SurfaceUpdate(w);
    }
    return IsWindow(handle) ? handle : nullptr;
}

// Turns a failed call whose last error says the window belongs to another thread into an
// EInvalidOperation. Any other failure returns quietly.
void CheckWindowThreadCall(bool succeeded, const char* call) {
    if (succeeded) return;
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WINDOW_OF_OTHER_THREAD)
        throw EInvalidOperation(String(call) + ": the window belongs to another thread");
}

// Only the owning thread may destroy a window, and a second call during destruction returns TRUE
// at once. The order is: the parent notifications, hiding, moving activation elsewhere, the owned
// windows, focus and capture, then WM_DESTROY top-down and WM_NCDESTROY bottom-up.
BOOL DestroyWindow(HWND window) {
    bool visible = false;
    bool child = false;
    std::vector<HWND> owned;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w || w == Desktop() || w == MessageRoot()) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->ThreadId != GetCurrentThreadId()) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->Destroying) return TRUE;
        w->Destroying = true;
        child = IsChildStyle(w);
        visible = (w->Style & WS_VISIBLE) != 0;
        // The owned windows are collected under the lock; each is destroyed after the lock is
        // released.
        for (TWnd* other : AllWindows())
            if (other->Owner == w && !other->Destroying) owned.push_back(other->Handle);
    }
    if (child) NotifyParents(window, WORD(WM_DESTROY));
    if (visible) {
        // Hiding uses flags that leave position, size, z-order and activation untouched.
        SetWindowPosCore(window, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE, false);
    }
    bool wasActive = false;
    {
        TLock lock(StateMutex());
        wasActive = Input().Active == window;
    }
    // Activation moves to another window before the owned windows are destroyed.
    if (wasActive) ActivateOther(window);
    for (HWND o : owned)
        DestroyWindow(o);
    // The focus and the capture leave the windows that go.
    HWND focusLeaving = nullptr, captureLeaving = nullptr;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        // The window may already be gone after the calls above.
        if (!w) return TRUE;
        TInputState& in = Input();
        TWnd* f = Find(in.Focus);
        // Focus or capture held by the window or by any of its descendants must leave before the
        // destroy messages are sent.
        if (f && (f == w || IsAncestor(w, f))) focusLeaving = in.Focus;
        TWnd* c = Find(in.Capture);
        if (c && (c == w || IsAncestor(w, c))) captureLeaving = in.Capture;
    }
    if (captureLeaving) ReleaseCapture();
    if (focusLeaving) {
        {
            TLock lock(StateMutex());
            // Focus is cleared before WM_KILLFOCUS is sent, so the handler finds no focus window
            // and is told of no new one.
            Input().Focus = nullptr;
        }
        SendMessageA(focusLeaving, WM_KILLFOCUS, 0, 0);
    }
    SendDestroyTree(window);
    SendNcDestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    TLock lock(StateMutex());
    return Find(window) != nullptr;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The process id is always reported as 1. A window whose ThreadId is 0 reports MainThreadID.
    if (processId) *processId = 1;
    return w->ThreadId ? w->ThreadId : MainThreadID.load();
}

// Registers the helper class on first use. The window is a hidden popup tool window of zero size.
// The method is stored only after creation, so the creation messages go to DefWindowProcA.
HWND AllocateHWnd(TWndMethod method) {
    {
        TLock lock(StateMutex());
        if (!FindClass(UtilWindowClass)) {
            WNDCLASSEXA wc;
            wc.lpfnWndProc = UtilWindowProc;
            wc.lpszClassName = UtilWindowClass;
            RegisterClassCore(wc);
        }
    }
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, UtilWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr);
    if (window) {
        TLock lock(StateMutex());
        if (TWnd* w = Find(window)) w->UtilMethod = method;
    }
    return window;
}

void DeallocateHWnd(HWND window) {
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return;
        // The method is cleared before destruction, so WM_DESTROY and WM_NCDESTROY reach
        // DefWindowProcA rather than a method whose owner is letting go of the window.
        w->UtilMethod = nullptr;
    }
    DestroyWindow(window);
}

// ================================================================================================
// Window data.

namespace {

// A 4-byte read is sign-extended; any other size reads a whole LONG_PTR. With 8 extra bytes, a
// 4-byte read at offset 4 covers bytes 4 to 7, while an 8-byte read at offset 4 fails, since 4+8 >
// 8.
LONG_PTR ExtraGet(const TWnd& w, int index, size_t size) {
    if (index < 0 || size_t(index) + size > w.Extra.size()) {
        SetError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (size == 4) {
        std::int32_t v;
        std::memcpy(&v, w.Extra.data() + index, 4);
        return LONG_PTR(v);
    }
    LONG_PTR v;
    std::memcpy(&v, w.Extra.data() + index, sizeof(v));
    return v;
}

// The old value is read first. An out-of-range index returns 0, with the error already set by
// ExtraGet, and stores nothing.
LONG_PTR ExtraSet(TWnd& w, int index, size_t size, LONG_PTR value) {
    LONG_PTR old = ExtraGet(w, index, size);
    if (index < 0 || size_t(index) + size > w.Extra.size()) return 0;
    if (size == 4) {
        std::int32_t v = std::int32_t(value);
        std::memcpy(w.Extra.data() + index, &v, 4);
    } else {
        std::memcpy(w.Extra.data() + index, &value, sizeof(value));
    }
    return old;
}

// GWL_HWNDPARENT reports the parent for a child-style window and the owner for any other. Styles
// come back as sign-extended 32-bit values.
LONG_PTR GetLongCore(HWND window, int index, size_t extraSize) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_WNDPROC:
        return LONG_PTR(w->Proc);
    case GWL_HINSTANCE:
        return LONG_PTR(w->Instance);
    case GWL_HWNDPARENT:
        if (IsChildStyle(w)) return LONG_PTR(w->Parent->Handle);
        return LONG_PTR(w->Owner ? w->Owner->Handle : nullptr);
    case GWL_ID:
        return w->Id;
    case GWL_STYLE:
        return LONG_PTR(std::int32_t(w->Style));
    case GWL_EXSTYLE:
        return LONG_PTR(std::int32_t(w->ExStyle));
    case GWL_USERDATA:
        return w->UserData;
    default:
        return ExtraGet(*w, index, extraSize);
    }
}

// WM_STYLECHANGING may rewrite styleNew, and it is the handler's value that gets stored. The lock
// is released around both messages.
LONG_PTR SetStyleCore(HWND window, int index, DWORD value) {
    STYLESTRUCT ss;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        ss.styleOld = index == GWL_STYLE ? w->Style : w->ExStyle;
        ss.styleNew = value;
    }
    SendMessageA(window, WM_STYLECHANGING, WPARAM(index), LPARAM(&ss));
    DWORD old = 0;
    bool visibilityChanged = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        if (index == GWL_STYLE) {
            old = w->Style;
            w->Style = ss.styleNew;
            visibilityChanged = ((old ^ w->Style) & WS_VISIBLE) != 0;
        } else {
            old = w->ExStyle;
            w->ExStyle = ss.styleNew;
            // Under the desktop, a change of WS_EX_TOPMOST re-links the window at the top, so
            // LinkAt puts it on the correct side of the topmost group.
            if ((old ^ w->ExStyle) & WS_EX_TOPMOST) {
                TWnd* parent = w->Parent;
                if (parent == Desktop()) LinkAt(w, parent, HWND_TOP);
            }
        }
        // Refreshed so that WM_STYLECHANGED reports the value actually replaced and the value
        // actually stored.
        ss.styleOld = old;
        ss.styleNew = index == GWL_STYLE ? w->Style : w->ExStyle;
        if (TWnd* top = TopLevelOf(w)) {
            SurfaceUpdate(top);
            if (visibilityChanged) RetargetContexts(top);
        }
    }
    SendMessageA(window, WM_STYLECHANGED, WPARAM(index), LPARAM(&ss));
    return LONG_PTR(std::int32_t(old));
}

// Plain fields are changed under the lock. Style indexes and a child's GWL_HWNDPARENT leave the
// switch and are handled after the lock is released, because those paths send messages.
LONG_PTR SetLongCore(HWND window, int index, LONG_PTR value, size_t extraSize) {
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG_PTR old = 0;
        switch (index) {
        case GWL_WNDPROC:
            old = LONG_PTR(w->Proc);
            // A null procedure is refused, and the old one stays in place.
            if (value == 0) {
                SetError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            w->Proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_HINSTANCE:
            old = LONG_PTR(w->Instance);
            w->Instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWL_ID:
            old = w->Id;
            w->Id = value;
            return old;
        case GWL_USERDATA:
            old = w->UserData;
            w->UserData = value;
            return old;
        case GWL_HWNDPARENT:
            if (IsChildStyle(w)) break; // a child changes its parent with SetParent
            old = LONG_PTR(w->Owner ? w->Owner->Handle : nullptr);
            // The owner is always resolved to a top-level window, and a window named as its own
            // owner ends up with none.
            w->Owner = TopLevelOf(Find(reinterpret_cast<HWND>(value)));
            if (w->Owner == w) w->Owner = nullptr;
            SurfaceUpdate(w);
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE:
            break;
        default:
            return ExtraSet(*w, index, extraSize, value);
        }
    }
    if (index == GWL_HWNDPARENT) {
        LONG_PTR old = LONG_PTR(GetParent(window));
        SetParent(window, reinterpret_cast<HWND>(value));
        return old;
    }
    return SetStyleCore(window, index, DWORD(value));
}

} // namespace

// The plain Get and Set forms treat extra bytes as 32-bit values; the Ptr forms use the full
// pointer width.
LONG_PTR GetWindowLongA(HWND window, int index) { return GetLongCore(window, index, 4); }
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
    return SetLongCore(window, index, value, 4);
}
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetLongCore(window, index, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    return SetLongCore(window, index, value, sizeof(LONG_PTR));
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null procedure yields 0 without a call.
    if (!proc) return 0;
    return CallProc(proc, window, message, wParam, lParam);
}

// ---- Text ----------------------------------------------------------------------------------------

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsWindow(window)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text is sent as an empty string, and the result is what the WM_SETTEXT handler
    // returns.
    return SendMessageA(window, WM_SETTEXT, 0, LPARAM(text ? text : "")) != 0;
}

// The buffer is terminated first, so every failure after this point leaves an empty string. For
// the caller's own windows the text comes from WM_GETTEXT, so the window procedure decides it.
int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    bool own = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        own = w->ThreadId == GetCurrentThreadId();
        if (!own) {
            // Another thread's window: its text is read directly, without a message.
            int n = std::min<int>(int(w->Text.size()), size - 1);
            std::memcpy(buffer, w->Text.data(), size_t(n));
            buffer[n] = '\0';
            return n;
        }
    }
    return int(SendMessageA(window, WM_GETTEXT, WPARAM(size), LPARAM(buffer)));
}

int GetWindowTextLengthA(HWND window) {
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // For another thread's window the stored text length is returned without a message.
        if (w->ThreadId != GetCurrentThreadId()) return int(w->Text.size());
    }
    return int(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Properties ----------------------------------------------------------------------------------

BOOL SetPropA(HWND window, LPCSTR name, HANDLE data) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!name) return FALSE;
    // Names go through NameKey, so "Tag", "TAG" and the atom of "tag" all reach the same entry. An
    // existing entry is overwritten in place; a new one is appended.
    String key = NameKey(name);
    for (auto& [k, v] : w->Props) {
        if (k == key) {
            v = data;
            return TRUE;
        }
    }
    w->Props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetPropA(HWND window, LPCSTR name) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w || !name) return nullptr;
    // Uses the same NameKey normalisation as SetPropA.
    String key = NameKey(name);
    for (auto& [k, v] : w->Props)
        if (k == key) return v;
    return nullptr;
}

HANDLE RemovePropA(HWND window, LPCSTR name) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w || !name) return nullptr;
    // The stored handle is returned and the entry removed; an unknown name returns nullptr.
    String key = NameKey(name);
    for (auto it = w->Props.begin(); it != w->Props.end(); ++it) {
        if (it->first == key) {
            HANDLE v = it->second;
            w->Props.erase(it);
            return v;
        }
    }
    return nullptr;
}

// ================================================================================================
// The window tree.

HWND GetDesktopWindow() {
    TLock lock(StateMutex());
    return Desktop()->Handle;
}

HWND GetParent(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child reports its parent, a popup its owner, and any other window nullptr, even an
    // overlapped window that has an owner.
    if (IsChildStyle(w)) return w->Parent->Handle;
    if ((w->Style & WS_POPUP) && w->Owner) return w->Owner->Handle;
    return nullptr;
}

// GA_PARENT gives a top-level window the desktop or message root handle. GA_ROOTOWNER climbs to
// the top-level window, then follows owners to the last one. Unknown flags return nullptr.
HWND GetAncestor(HWND window, UINT flags) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w || w == Desktop()) return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->Parent ? w->Parent->Handle : nullptr;
    case GA_ROOT: {
        TWnd* top = TopLevelOf(w);
        return top ? top->Handle : nullptr;
    }
    case GA_ROOTOWNER: {
        TWnd* top = TopLevelOf(w);
        while (top && top->Owner)
            top = top->Owner;
        return top ? top->Handle : nullptr;
    }
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND window) {
    TLock lock(StateMutex());
    TWnd* p = Find(parent);
    TWnd* w = Find(window);
    if (!p || !w) return FALSE;
    // Only along WS_CHILD links, as the system counts them.
    for (TWnd* x = w; x && IsChildStyle(x); x = x->Parent)
        if (x->Parent == p) return TRUE;
    return FALSE;
}

HWND GetWindow(HWND window, UINT command) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    switch (command) {
    case GW_CHILD:
        return w->Children.empty() ? nullptr : w->Children.front()->Handle;
    case GW_OWNER:
        return (!IsChildStyle(w) && w->Owner) ? w->Owner->Handle : nullptr;
    // Scans the top-level windows in z-order and returns the first one owned by w that is visible
    // and enabled.
    case GW_ENABLEDPOPUP: {
        for (TWnd* x : Desktop()->Children)
            if (x->Owner == w && (x->Style & WS_VISIBLE) && !(x->Style & WS_DISABLED)) return x->Handle;
        return nullptr;
    }
    default:
        break;
    }
    // The remaining commands walk the window's siblings in z-order, front first.
    if (!w->Parent) return nullptr;
    auto& list = w->Parent->Children;
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return nullptr;
    switch (command) {
    case GW_HWNDFIRST:
        return list.front()->Handle;
    case GW_HWNDLAST:
        return list.back()->Handle;
    case GW_HWNDNEXT:
        return (it + 1) == list.end() ? nullptr : (*(it + 1))->Handle;
    case GW_HWNDPREV:
        return it == list.begin() ? nullptr : (*(it - 1))->Handle;
    default:
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetNextWindow(HWND window, UINT command) { return GetWindow(window, command); }

HWND GetTopWindow(HWND window) {
    TLock lock(StateMutex());
    // A null handle means the desktop.
    TWnd* w = window ? Find(window) : Desktop();
    if (!w || w->Children.empty()) return nullptr;
    return w->Children.front()->Handle;
}

namespace {

// Depth-first, pre-order: each child is followed by all of its own descendants before its next
// sibling.
void CollectDescendants(TWnd* w, std::vector<HWND>& out) {
    for (TWnd* c : w->Children) {
        out.push_back(c->Handle);
        CollectDescendants(c, out);
    }
}

} // namespace

// The handles are collected under the lock, and the callback runs without it. Windows destroyed
// meanwhile are skipped, and windows created meanwhile are not visited. A null parent covers
// everything under the desktop. The result is TRUE even when the callback stops early.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        TLock lock(StateMutex());
        TWnd* w = parent ? Find(parent) : Desktop();
        if (!w) return FALSE;
        CollectDescendants(w, list);
    }
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) break;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    // Only the desktop's children are visited, and the snapshot order is z-order.
    for (HWND h : TopLevelWindows()) {
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) break;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        TLock lock(StateMutex());
        for (TWnd* w : Desktop()->Children)
            if (w->ThreadId == threadId) list.push_back(w->Handle);
    }
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) break;
    }
    // FALSE when the thread owns no top-level window, whatever the callback did.
    return list.empty() ? FALSE : TRUE;
}

// Searches only the direct children of the parent, where null means the desktop. Only the children
// after childAfter are considered, and none if childAfter is not found. An unregistered class name
// matches nothing. Titles are compared exactly, including case.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    TLock lock(StateMutex());
    TWnd* p = nullptr;
    if (parent == HWND_MESSAGE)
        p = MessageRoot();
    else
        p = parent ? Find(parent) : Desktop();
    if (!p) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::shared_ptr<TWndClass> cls;
    if (className) {
        cls = FindClass(className);
        if (!cls) return nullptr;
    }
    bool started = childAfter == nullptr;
    for (TWnd* w : p->Children) {
        if (!started) {
            started = w->Handle == childAfter;
            continue;
        }
        if (cls && w->Class != cls) continue;
        if (windowName && w->Text != windowName) continue;
        return w->Handle;
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

// A window cannot become its own parent or a child of one of its descendants. Rect is left
// unchanged, so the same coordinates now count from the new parent's client area.
HWND SetParent(HWND child, HWND newParent) {
    HWND old = nullptr;
    bool visible = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(child);
        if (!w) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        TWnd* p = newParent == HWND_MESSAGE ? MessageRoot() : newParent ? Find(newParent) : Desktop();
        if (!p || p == w || IsAncestor(w, p)) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        TWnd* oldParent = w->Parent;
        old = oldParent ? oldParent->Handle : nullptr;
        visible = (w->Style & WS_VISIBLE) != 0;
        TWnd* oldTop = TopLevelOf(w);
        bool wasTop = IsTopLevel(w);
        // The area the window covered is invalidated in the old parent before it moves.
        if (visible && oldParent)
            InvalidateTree(oldParent, GdiRegion(w->Rect), RDW_INVALIDATE | RDW_ERASE, false);
        // The window keeps its position relative to the new parent's client area.
        LinkAt(w, p, HWND_TOP);
        bool nowTop = IsTopLevel(w);
        // A window that becomes top-level loses its owner and gets a surface of its own; a
        // top-level window that becomes a child drops its surface.
        if (nowTop && !wasTop) {
            w->Owner = nullptr;
            EnsureSurface(w);
            SurfaceUpdate(w);
        }
        if (wasTop && !nowTop && oldTop == w) {
            w->Surface.reset();
        }
        // Device contexts are retargeted for both the new and the old top-level window, since the
        // window's pixels now belong to a different surface.
        if (TWnd* top = TopLevelOf(w)) RetargetContexts(top);
        if (oldTop && oldTop != w) RetargetContexts(oldTop);
    }
    if (visible)
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (TWinBackend* backend = WinGetBackend()) {
        bool gone = false;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(child);
            // The backend is told after the lock is released whenever the window ends up below a
            // top-level window.
            gone = w && !IsTopLevel(w);
        }
        // A window that became a child has no surface of its own any more.
        if (gone) backend->SurfaceDestroyed(child);
    }
    return old;
}

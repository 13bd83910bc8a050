// Geometry: SetWindowPos and what it sends, ShowWindow with minimizing and maximizing, the
// coordinate conversions, hit testing, frames and window regions, and what the display is told
// about top-level windows.
#include <algorithm>

#include "platform/runtime/Threads.h"
#include "platform/winapi/WinError.h"
#include "platform/winapi/WinScrollInternal.h"

using namespace WinInternal;

namespace {

// Together these flags mean the position, size, client area and Z order all stayed the same;
// SetWindowPosCore sends WM_WINDOWPOSCHANGED only when at least one of them is missing or a show,
// hide or frame change happened.
constexpr UINT NoPosChange = SWP_NOSIZE | SWP_NOMOVE | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_NOZORDER;

// Half-open test: the right and bottom edges are outside, so for {0,0,10,10} the point (9,9) is
// inside and (10,5) is not.
bool PointInRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Moves the top-level windows owned by w (and theirs) just above it, keeping their order.
void RaiseOwned(TWnd* w) {
    TWnd* desktop = Desktop();
    auto& list = desktop->Children;
    std::vector<TWnd*> owned;
    // Collected in the desktop list's order, which runs from topmost down, so their relative
    // stacking is kept.
    for (TWnd* x : list)
        if (x->Owner == w && x != w) owned.push_back(x);
    if (owned.empty()) return;
    // They are unlinked before w's index is looked up, so the index counts only the windows that
    // stay.
    for (TWnd* o : owned)
        Unlink(o);
    // If w is not in the list, find gives its end; std::min below then clamps the insertion point
    // to the list's size.
    size_t pos = size_t(std::find(list.begin(), list.end(), w) - list.begin());
    // Inserting in reverse at one index keeps the original order in front of w. For example, [A,
    // W, B, C] with B and C owned by W becomes [A, W], then [A, C, W], then [A, B, C, W].
    for (auto o = owned.rbegin(); o != owned.rend(); ++o) {
        (*o)->Parent = desktop;
        list.insert(list.begin() + std::ptrdiff_t(std::min(pos, list.size())), *o);
    }
    // Topmost windows move ahead of the others, and each group keeps its order. A non-topmost
    // window owned by a topmost one therefore ends below every topmost window.
    std::stable_partition(list.begin(), list.end(),
                          [](TWnd* x) { return (x->ExStyle & WS_EX_TOPMOST) != 0; });
    // Each owned window in turn lifts its own owned windows above itself.
    for (TWnd* o : owned)
        RaiseOwned(o);
}

bool Contains(const TWnd* w, POINT screen) {
    // The bounding rectangle is checked first. A region is given in window-relative coordinates,
    // so the screen point is shifted by the window's corner.
    RECT r = ScreenWindowRect(w);
    if (!PointInRect(r, screen)) return false;
    if (!w->Region) return true;
    return WindowRegion(w).Contains(screen.x - r.left, screen.y - r.top);
}

// The windows that may answer a hit at the point, most specific first: the children of a window
// (topmost first, each with its own children before it), then the window itself.
void Candidates(TWnd* w, POINT screen, std::vector<HWND>& out) {
    // Children are looked at only when the point is in the client area, so a hit on the frame or
    // caption never reaches them.
    if (PointInRect(ScreenClientRect(w), screen)) {
        for (TWnd* c : w->Children) {
            if (!(c->Style & WS_VISIBLE)) continue;
            // A disabled child drops out together with its subtree, and so does a window that is
            // both layered and transparent, letting the point fall through to the windows behind
            // it.
            if ((c->Style & (WS_CHILD | WS_DISABLED)) == (WS_CHILD | WS_DISABLED)) continue;
            if ((c->ExStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT))
                continue;
            if (!Contains(c, screen)) continue;
            // Every child under the point adds its subtree, so overlapping siblings are all
            // listed, the earlier one in Children first.
            Candidates(c, screen, out);
        }
    }
    // The window comes after everything inside it, so descendants get the first chance to answer.
    out.push_back(w->Handle);
}

LRESULT AskHitTest(HWND window, POINT screen) {
    bool own = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        // A window destroyed meanwhile answers HTNOWHERE.
        if (!w) return HTNOWHERE;
        own = w->ThreadId == GetCurrentThreadId();
    }
    // Another thread's window is not asked (it could be busy); it gets its frame's answer.
    if (!own) return DefWindowProcA(window, WM_NCHITTEST, 0, PointToLParam(screen));
    return SendMessageA(window, WM_NCHITTEST, 0, PointToLParam(screen));
}

} // namespace

// ================================================================================================

namespace WinInternal {

RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
    // Left/top are negative: the rectangle to add around a client rectangle.
    int border = BorderWidth(style, exStyle);
    if (exStyle & WS_EX_CLIENTEDGE) border += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) border += GetSystemMetrics(SM_CXBORDER);
    RECT r{-border, -border, border, border};
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top -=
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (menu) r.top -= GetSystemMetrics(SM_CYMENU);
    return r;
}

RECT ScreenContentRect(const TWnd* w) {
    RECT r = ScreenWindowRect(w);
    // Only a window with a full caption loses its border and caption here. For any other window
    // the content is the whole window rectangle, and menus and client edges always stay inside the
    // content.
    if ((w->Style & WS_CAPTION) != WS_CAPTION) return r;
    int border = BorderWidth(w->Style, w->ExStyle);
    r.left += border;
    r.right -= border;
    r.bottom -= border;
    r.top += border + ((w->ExStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                                      : GetSystemMetrics(SM_CYCAPTION));
    // If the window is smaller than its border and caption, the content collapses to zero width or
    // height instead of going negative.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

int BorderWidth(DWORD style, DWORD exStyle) {
    // A thick frame wins over a dialog frame, and that wins over a thin border. Because WS_CAPTION
    // includes WS_DLGFRAME, a captioned window without a thick frame gets the dialog frame width.
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// For a window that is not a child, a nonzero Id counts as a menu bar.
bool HasMenuBar(const TWnd* w) { return w && !(w->Style & WS_CHILD) && w->Id != 0; }

MINMAXINFO DefaultMinMax(DWORD style, DWORD exStyle) {
    // A maximized window's border lies just outside the work area; its caption stays inside.
    MINMAXINFO info;
    int border = BorderWidth(style, exStyle);
    // The backend's work area is used when a backend is present; otherwise the desktop rectangle
    // is used.
    RECT work = Desktop()->Rect;
    if (TWinBackend* backend = WinGetBackend()) work = backend->WorkArea();
    // For example, a work area of {0,0,1920,1040} with a border of 4 gives a maximum size of
    // 1928x1048 placed at (-4,-4).
    info.ptMaxSize = POINT{Width(work) + 2 * border, Height(work) + 2 * border};
    info.ptMaxPosition = POINT{work.left - border, work.top - border};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    return info;
}

void SurfaceUpdate(TWnd* top) {
    // Only top-level windows outside the message-only root have a surface on the display.
    if (!top || !IsTopLevel(top) || top->Parent == MessageRoot()) return;
    TWinSurfaceState state;
    if (!WinGetSurfaceState(top->Handle, state)) return;
    // The state is captured while the lock is held, but the backend is told only after the lock is
    // released.
    AfterUnlock([state] {
        if (TWinBackend* backend = WinGetBackend()) backend->SurfaceChanged(state);
    });
}

HWND HitTest(POINT screen, LRESULT& hit, bool& disabled) {
    hit = HTNOWHERE;
    disabled = false;
    // The candidate lists are collected while the lock is held. WM_NCHITTEST is then sent with the
    // lock released, since the handlers run window code.
    std::vector<std::vector<HWND>> perTop;
    {
        TLock lock(StateMutex());
        // Top-level windows are visited topmost first, and the first one that gives an answer
        // other than HTTRANSPARENT wins.
        for (TWnd* top : Desktop()->Children) {
            if (!(top->Style & WS_VISIBLE) || (top->Style & WS_MINIMIZE)) continue;
            if ((top->ExStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT))
                continue;
            if (!Contains(top, screen)) continue;
            // A disabled top-level window takes the hit itself, so nothing inside it is listed.
            if (top->Style & WS_DISABLED) {
                perTop.push_back({top->Handle});
                continue;
            }
            std::vector<HWND> list;
            Candidates(top, screen, list);
            perTop.push_back(std::move(list));
        }
    }
    for (auto& list : perTop) {
        // A one-entry list can also belong to an enabled top-level window with no child under the
        // point. The lock is taken again because the window may have changed or died while other
        // handlers ran.
        if (list.size() == 1) {
            TLock lock(StateMutex());
            TWnd* w = Find(list[0]);
            if (w && IsTopLevel(w) && (w->Style & WS_DISABLED)) {
                disabled = true;
                hit = HTERROR;
                return list[0];
            }
        }
        for (HWND h : list) {
            LRESULT code = AskHitTest(h, screen);
            // HTTRANSPARENT passes the point to the next candidate: first within the same
            // top-level window, then to the windows below it. If none answers, the result is null
            // with HTNOWHERE.
            if (code == HTTRANSPARENT) continue;
            hit = code;
            return h;
        }
    }
    return nullptr;
}

} // namespace WinInternal

// ================================================================================================
// SetWindowPos.

namespace WinInternal {

BOOL SetWindowPosCore(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                      bool fromDisplay) {
    // The work runs in phases: the flags are settled under the lock, then WM_WINDOWPOSCHANGING,
    // then WM_NCCALCSIZE, then the change is applied under the lock, then activation and
    // WM_WINDOWPOSCHANGED, and finally the handover after a hide. The lock is released around
    // every message sent.
    WINDOWPOS wp;
    bool topLevel = false;
    bool wasVisible = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w || w == Desktop() || w == MessageRoot()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        topLevel = IsTopLevel(w);
        wasVisible = (w->Style & WS_VISIBLE) != 0;
        // Showing a visible window or hiding a hidden one is dropped here, so shown and hidden
        // later mean real changes of visibility.
        if (wasVisible)
            flags &= ~SWP_SHOWWINDOW;
        else
            flags &= ~SWP_HIDEWINDOW;
        if (cx < 0) cx = 0;
        if (cy < 0) cy = 0;
        // An unchanged size or position becomes NOSIZE or NOMOVE, so moving a window onto its own
        // rectangle sends no size messages.
        if (Width(w->Rect) == cx && Height(w->Rect) == cy) flags |= SWP_NOSIZE;
        if (w->Rect.left == x && w->Rect.top == y) flags |= SWP_NOMOVE;
        // A child window is never activated by a position change.
        if (!topLevel) flags |= SWP_NOACTIVATE;
        if (insertAfter == window) flags |= SWP_NOZORDER;
        wp.hwnd = window;
        wp.hwndInsertAfter = insertAfter;
        wp.x = x;
        wp.y = y;
        wp.cx = cx;
        wp.cy = cy;
        wp.flags = flags;
        // Unchanged parts are filled with the current values, so a WM_WINDOWPOSCHANGING handler
        // always sees the full target rectangle.
        if (flags & SWP_NOMOVE) {
            wp.x = w->Rect.left;
            wp.y = w->Rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = Width(w->Rect);
            wp.cy = Height(w->Rect);
        }
    }
    // The handler may edit wp, including its flags; everything after this reads the result from
    // wp.
    if (!(wp.flags & SWP_NOSENDCHANGING)) SendMessageA(window, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));

    RECT oldRect{}, newRect{}, oldClient{};
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        // The handler may have destroyed the window.
        if (!w) return FALSE;
        oldRect = w->Rect;
        // Client is stored relative to the window's own rectangle. For example, Rect
        // {10,20,110,120} with Client {2,2,98,98} gives an old client area of {12,22,108,118} in
        // the parent's coordinates.
        oldClient = Offset(w->Client, oldRect.left, oldRect.top);
        newRect = oldRect;
        if (!(wp.flags & SWP_NOMOVE)) newRect = Offset(newRect, wp.x - oldRect.left, wp.y - oldRect.top);
        if (!(wp.flags & SWP_NOSIZE)) {
            newRect.right = newRect.left + std::max(wp.cx, 0);
            newRect.bottom = newRect.top + std::max(wp.cy, 0);
        }
    }
    // By default the client area moves with the window and keeps its size. WM_NCCALCSIZE is asked
    // only when the size or the frame changes; it takes the new window rectangle in rgrc[0] and
    // returns the new client rectangle there.
    RECT newClient = Offset(oldClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    if (!(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS params;
        params.rgrc[0] = newRect;
        params.rgrc[1] = oldRect;
        params.rgrc[2] = oldClient;
        params.lppos = &wp;
        SendMessageA(window, WM_NCCALCSIZE, TRUE, LPARAM(&params));
        newClient = params.rgrc[0];
        // A client rectangle that a handler inverted is clamped to zero width or height.
        newClient.right = std::max(newClient.right, newClient.left);
        newClient.bottom = std::max(newClient.bottom, newClient.top);
    }

    bool activate = false;
    bool hidden = false;
    bool shown = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return FALSE;
        TWnd* parent = w->Parent;
        TWnd* top = TopLevelOf(w);
        bool sizeChanged = Width(newRect) != Width(oldRect) || Height(newRect) != Height(oldRect);
        bool clientSizeChanged =
            Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient);
        bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
        bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;

        // Before the change: what the window covered in its parent is to be repainted.
        if (wasVisible && !topLevel && IsVisibleChain(parent) && !(wp.flags & SWP_NOREDRAW) &&
            (sizeChanged || moved || (wp.flags & SWP_HIDEWINDOW))) {
            // The exposed part is the old rectangle minus the new one, or the whole old rectangle
            // when hiding. For example, moving a 100x100 child 30 pixels to the right exposes a
            // 30x100 strip of its parent.
            GdiRegion exposed(oldRect);
            if (!(wp.flags & SWP_HIDEWINDOW)) exposed -= GdiRegion(newRect);
            if (!exposed.IsEmpty())
                InvalidateTree(parent, exposed, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN, false);
        }

        w->Rect = newRect;
        w->Client = Offset(newClient, -newRect.left, -newRect.top);
        // NormalRect follows the window only while it is neither maximized nor minimized, so a
        // restore can return to the rectangle it had before.
        if (!(w->Style & (WS_MAXIMIZE | WS_MINIMIZE))) w->NormalRect = newRect;

        if (!(wp.flags & SWP_NOZORDER) && parent) {
            HWND after = wp.hwndInsertAfter;
            // The topmost flag can change only for windows whose parent is the desktop.
            if (topLevel && parent == Desktop()) {
                if (after == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
                if (after == HWND_NOTOPMOST) w->ExStyle &= ~WS_EX_TOPMOST;
            }
            LinkAt(w, parent, after);
            if (topLevel && !(wp.flags & SWP_NOOWNERZORDER)) RaiseOwned(w);
        }
        if (wp.flags & SWP_SHOWWINDOW) {
            w->Style |= WS_VISIBLE;
            shown = true;
        }
        if (wp.flags & SWP_HIDEWINDOW) {
            w->Style &= ~WS_VISIBLE;
            hidden = true;
        }

        UINT changed = wp.flags;
        // The flags reported in WM_WINDOWPOSCHANGED come from what really changed in the client
        // area, not from what the caller asked.
        if (!clientSizeChanged) changed |= SWP_NOCLIENTSIZE;
        if (!clientMoved) changed |= SWP_NOCLIENTMOVE;
        wp.flags = changed;
        wp.x = newRect.left;
        wp.y = newRect.top;
        wp.cx = Width(newRect);
        wp.cy = Height(newRect);

        // A window that was never shown has no pixels yet (its first showing makes them); one
        // that has them keeps them the window's size.
        if (topLevel && top && ((top->Style & WS_VISIBLE) || top->Surface)) EnsureSurface(top);
        bool visibleNow = IsVisibleChain(w);
        if (visibleNow && !(wp.flags & SWP_NOREDRAW)) {
            GdiRegion all(0, 0, Width(w->Client), Height(w->Client));
            // A window that has just been shown is invalidated whole, including its children.
            if (shown) {
                InvalidateTree(w, all, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN, true);
            } else if (sizeChanged || (!topLevel && moved) || (wp.flags & SWP_FRAMECHANGED)) {
                UINT classStyle = w->Class ? w->Class->Style : 0;
                // A child, a frame change, or a class with CS_HREDRAW or CS_VREDRAW whose matching
                // dimension changed is repainted whole. A moved top-level window of the same size
                // gets no invalidation here.
                bool whole = !topLevel || (wp.flags & SWP_FRAMECHANGED) ||
                             ((classStyle & CS_HREDRAW) && Width(newRect) != Width(oldRect)) ||
                             ((classStyle & CS_VREDRAW) && Height(newRect) != Height(oldRect));
                if (whole) {
                    InvalidateTree(w, all, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN, true);
                } else {
                    // The client area keeps its pixels; only what it gained is painted.
                    GdiRegion gained = all;
                    // For example, a client area growing from 200x100 to 250x100 invalidates only
                    // the 50x100 strip from x 200 onward.
                    gained -= GdiRegion(0, 0, Width(oldClient), Height(oldClient));
                    if (!gained.IsEmpty())
                        InvalidateTree(w, gained, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN, false);
                    // The frame still has to be painted again at its new size.
                    w->NcPaint = true;
                }
            }
        }
        if (top) {
            RetargetContexts(top);
            // When the top-level window itself is hidden, the display is pointed at the next
            // window to activate before it is told about the change.
            if (hidden && top == w) HandOverSurface(window);
            SurfaceUpdate(top);
        }
        // Activation needs a visible top-level window without NOACTIVATE and without
        // WS_EX_NOACTIVATE, and it must have just been shown or changed its Z order.
        activate = topLevel && !(wp.flags & SWP_NOACTIVATE) && IsVisibleChain(w) &&
                   (shown || !(wp.flags & SWP_NOZORDER)) && !(w->ExStyle & WS_EX_NOACTIVATE);
    }

    // This runs after the lock is released because SetActiveWindow sends messages.
    if (activate) SetActiveWindow(window);
    if ((wp.flags & NoPosChange) != NoPosChange ||
        (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)))
        SendMessageA(window, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (hidden) {
        // A hidden window hands the activation and the focus on.
        bool wasActive = false;
        {
            TLock lock(StateMutex());
            wasActive = Input().Active == window;
        }
        // Only the window that was active passes the activation on; focus inside any hidden window
        // is handed on below.
        if (wasActive) ActivateOther(window);
        FocusAfterHide(window);
    }
    return TRUE;
}

void FocusAfterHide(HWND window) {
    HWND parent = nullptr;
    {
        TLock lock(StateMutex());
        TWnd* live = Find(window);
        if (!live) return;
        TWnd* f = Find(Input().Focus);
        // Nothing happens unless the focus is on the hidden window or somewhere inside it.
        if (!f || !(f == live || IsAncestor(live, f))) return;
        if (IsChildStyle(live)) parent = live->Parent->Handle;
    }
    // A child hands the focus to its parent. For any other window the parent stays null, and
    // SetFocus(null) leaves the program with no focus.
    SetFocus(parent);
}

} // namespace WinInternal

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return SetWindowPosCore(window, insertAfter, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // When repaint is FALSE, SWP_NOREDRAW is added, so neither the uncovered parent area nor the
    // window itself is invalidated.
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window) {
    // No SWP_NOACTIVATE is given, so a visible top-level window is also activated by the Z order
    // change.
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND window, int command) {
    // The return value is the visibility before the call.
    bool wasVisible = false, child = false, minimized = false, maximized = false;
    RECT normal{};
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->Style & WS_VISIBLE) != 0;
        child = !IsTopLevel(w);
        minimized = (w->Style & WS_MINIMIZE) != 0;
        maximized = (w->Style & WS_MAXIMIZE) != 0;
        normal = w->NormalRect;
    }
    bool show = command != SW_HIDE;
    UINT flags = 0;
    bool activate = true;
    enum { Keep, Restore, Maximize, Minimize } placement = Keep;
    switch (command) {
    case SW_HIDE:
        // Hiding a window that is already hidden does nothing and sends no messages.
        if (!wasVisible) return FALSE;
        flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE;
        activate = false;
        break;
    case SW_SHOWNOACTIVATE:
        activate = false;
        [[fallthrough]];
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // The normal-show commands restore a window only when it is minimized or maximized;
        // otherwise its placement stays as it is.
        placement = (minimized || maximized) ? Restore : Keep;
        flags = SWP_SHOWWINDOW;
        break;
    case SW_SHOWNA:
        activate = false;
        [[fallthrough]];
    case SW_SHOW:
        flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
        break;
    case SW_SHOWMAXIMIZED:
        placement = Maximize;
        flags = SWP_SHOWWINDOW;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        activate = false;
        [[fallthrough]];
    case SW_SHOWMINIMIZED:
        placement = Minimize;
        flags = SWP_SHOWWINDOW;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A child is never activated or reordered by ShowWindow.
    if (child) {
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        activate = false;
    }
    if (!activate) flags |= SWP_NOACTIVATE;

    // WM_SHOWWINDOW is sent only when the visibility really changes. If its handler destroyed the
    // window, the call ends there.
    if (show != wasVisible) {
        SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!IsWindow(window)) return wasVisible;
    }

    RECT target{};
    if (placement == Keep) {
        // With no move or size, the all-zero target below is ignored.
        flags |= SWP_NOSIZE | SWP_NOMOVE;
    } else {
        // A frame change forces WM_NCCALCSIZE and a full repaint, since the frame style changes
        // along with the placement.
        flags |= SWP_FRAMECHANGED;
        if (placement == Maximize) {
            MINMAXINFO info = WindowMinMax(window);
            target = RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
                          info.ptMaxPosition.y + info.ptMaxSize.y};
        } else if (placement == Minimize) {
            // A minimized top-level window is parked at -32000,-32000. A minimized child keeps the
            // top-left corner of its normal rectangle.
            target = child ? RECT{normal.left, normal.top, normal.left + GetSystemMetrics(SM_CXMINIMIZED),
                                  normal.top + GetSystemMetrics(SM_CYMINIMIZED)}
                           : RECT{-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED),
                                  -32000 + GetSystemMetrics(SM_CYMINIMIZED)};
        } else {
            target = normal;
        }
        TLock lock(StateMutex());
        if (TWnd* w = Find(window)) {
            // The current rectangle is saved before the style changes, because after that
            // SetWindowPosCore no longer updates NormalRect for a maximized or minimized window.
            if (!(w->Style & (WS_MAXIMIZE | WS_MINIMIZE))) w->NormalRect = w->Rect;
            w->Style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            if (placement == Maximize) w->Style |= WS_MAXIMIZE;
            if (placement == Minimize) w->Style |= WS_MINIMIZE;
        }
    }
    // HWND_TOP is always passed, and SWP_NOZORDER is added when the window is not to be activated,
    // so a non-activating show does not raise it.
    SetWindowPosCore(window, HWND_TOP, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, flags | (activate ? 0 : SWP_NOZORDER), false);
    if (placement == Minimize) {
        bool wasActive = false;
        {
            TLock lock(StateMutex());
            wasActive = Input().Active == window;
        }
        // SW_SHOWMINIMIZED leaves the minimized window active; every other minimizing command
        // hands the activation to another window.
        if (wasActive && command != SW_SHOWMINIMIZED) ActivateOther(window);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    // The window counts as visible only if every window in its parent chain is visible as well.
    return w && IsVisibleChain(w);
}

BOOL IsIconic(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    return w && (w->Style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    return w && (w->Style & WS_MAXIMIZE);
}

// ---- Coordinates ---------------------------------------------------------------------------------

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w == Desktop() ? w->Rect : ScreenWindowRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, Width(w->Client), Height(w->Client)};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!point) return FALSE;
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The desktop's client origin is the screen origin.
    POINT o = w == Desktop() ? POINT{0, 0} : ClientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point) return FALSE;
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = w == Desktop() ? POINT{0, 0} : ClientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    TLock lock(StateMutex());
    // A null handle on either side means the desktop, that is, screen coordinates.
    TWnd* a = from ? Find(from) : Desktop();
    TWnd* b = to ? Find(to) : Desktop();
    if (!a || !b) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    POINT oa = a == Desktop() ? POINT{0, 0} : ClientOrigin(a);
    POINT ob = b == Desktop() ? POINT{0, 0} : ClientOrigin(b);
    int dx = oa.x - ob.x, dy = oa.y - ob.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The error is cleared so that a caller can tell a zero offset from a failure.
    SetLastError(ERROR_SUCCESS);
    // The offset is packed with dx in the low word and dy in the high word, each cut to 16 bits.
    // For example, from a client at (100,50) to one at (30,20) gives dx 70 and dy 30, which is
    // MAKELONG(70,30) = 1966150.
    return int(MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy))));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // The client rectangle grows into the window rectangle. For example, {0,0,200,100} with insets
    // {-4,-24,4,4} becomes {-4,-24,204,104}.
    RECT f = FrameInsets(style, exStyle, menu != FALSE);
    rect->left += f.left;
    rect->top += f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// ---- Hit testing ---------------------------------------------------------------------------------

HWND WindowFromPoint(POINT point) {
    LRESULT hit;
    bool disabled;
    // Both the hit code and the disabled flag are dropped, so a disabled top-level window under
    // the point is returned as well.
    return HitTest(point, hit, disabled);
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    TLock lock(StateMutex());
    TWnd* p = Find(parent);
    if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The point is in the parent's client coordinates; the parent's whole window counts.
    RECT whole = Offset(RECT{0, 0, Width(p->Rect), Height(p->Rect)}, -p->Client.left, -p->Client.top);
    // For example, with a 4-pixel frame and a 20-pixel caption, Client starts at (4,24), so the
    // whole window spans {-4,-24,W-4,H-24}. The desktop skips this bounds check.
    if (p != Desktop() && !PointInRect(whole, point)) return nullptr;
    // Only direct children are looked at, and the first match in Children order is returned. A
    // point inside the parent but on no child returns the parent.
    for (TWnd* c : p->Children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->Style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->Style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->ExStyle & WS_EX_TRANSPARENT)) continue;
        // Child rectangles are in the parent's client coordinates, the same as the point.
        if (!PointInRect(c->Rect, point)) continue;
        if (c->Region && !WindowRegion(c).Contains(point.x - c->Rect.left, point.y - c->Rect.top)) continue;
        return c->Handle;
    }
    return parent;
}

// CWP_ALL skips nothing, so invisible and disabled children can be returned.
HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND RealChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

// ---- Regions -------------------------------------------------------------------------------------

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
    HRGN old = nullptr;
    {
        // The window takes over the region handle, and its previous region is deleted after the
        // lock is released. Setting the same handle again does not delete it.
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // An unknown region handle is rejected before anything changes.
        if (region && !GdiFind<GdiRegionObject>(region)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = w->Region;
        w->Region = region;
        if (TWnd* top = TopLevelOf(w)) {
            RetargetContexts(top);
            // Only a top-level window tells the display about its shape; a child's change reaches
            // only the drawing contexts.
            if (top == w) SurfaceUpdate(top);
        }
    }
    if (old && old != region) DeleteObject(old);
    if (redraw) {
        HWND parent = nullptr;
        RECT rect{};
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (w && !IsTopLevel(w)) {
                parent = w->Parent->Handle;
                rect = w->Rect;
            }
        }
        if (parent) {
            RECT r = rect;
            // The parent's client coordinates equal the rect's.
            RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        // For a child, the parent first repaints the area of the child's rectangle, since pixels
        // outside the old or new shape show the parent. The window then repaints itself, frame
        // included.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w || !region) return ERROR;
    if (!w->Region) return ERROR;
    // The window's region is copied into the caller's region, and the region type from CombineRgn
    // is returned. A window with no region gives ERROR.
    return CombineRgn(region, w->Region, nullptr, RGN_COPY);
}

// ---- The display's view --------------------------------------------------------------------------

bool WinGetSurfaceState(HWND window, TWinSurfaceState& state) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    // Child windows and message-only windows have no surface state.
    if (!w || !IsTopLevel(w) || w->Parent == MessageRoot()) return false;
    state.Window = w->Handle;
    state.Owner = w->Owner ? w->Owner->Handle : nullptr;
    state.WindowRect = ScreenWindowRect(w);
    state.ContentRect = ScreenContentRect(w);
    state.Visible = (w->Style & WS_VISIBLE) != 0;
    state.Decorated = (w->Style & WS_CAPTION) == WS_CAPTION;
    state.Resizable = (w->Style & WS_THICKFRAME) != 0;
    state.ToolWindow = (w->ExStyle & WS_EX_TOOLWINDOW) != 0;
    state.MinimizeBox = (w->Style & WS_MINIMIZEBOX) != 0;
    state.MaximizeBox = (w->Style & WS_MAXIMIZEBOX) != 0;
    state.Topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
    // A popup counts as such for the display only when it has no full caption.
    state.Popup = (w->Style & WS_POPUP) && !state.Decorated;
    state.NoActivate = (w->ExStyle & WS_EX_NOACTIVATE) != 0;
    state.Minimized = (w->Style & WS_MINIMIZE) != 0;
    state.Maximized = (w->Style & WS_MAXIMIZE) != 0;
    state.HasRegion = w->Region != nullptr;
    state.Region.clear();
    // The rectangles are relative to the window's top-left corner, as in Contains.
    if (state.HasRegion) state.Region = WindowRegion(w).Rects();
    state.Title = w->Text;
    return true;
}

bool WinGetSurface(HWND window, GdiSurface& surface) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    // The pixel buffer of a top-level window is created on its first request.
    if (w && IsTopLevel(w) && !w->Surface) EnsureSurface(w);
    // False is also returned while the buffer still has no pixels.
    if (!w || !IsTopLevel(w) || !w->Surface || w->Surface->Pixels.empty()) return false;
    surface = w->Surface->View();
    return true;
}

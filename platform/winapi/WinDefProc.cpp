// DefWindowProc: what a window does with the messages its procedure leaves to the system.
#include <algorithm>
#include <cstring>

#include "platform/winapi/Cursor.h"
#include "platform/winapi/SysColors.h"
#include "platform/winapi/WinMenu.h"
#include "platform/winapi/WinScrollInternal.h"

using namespace WinInternal;

namespace {

// Whether Alt went down with no other key since, on this thread: releasing it then enters the
// menu bar.
thread_local bool AltAlone = false;

// Extents of a rectangle; applied to Client they give the client area's size in its own
// coordinates, with origin 0,0.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Yields a parent only for a window of child style, so the messages that climb to the parent
// (cursor, mouse activation, context menu, wheel) stop at a top-level window or an unknown handle.
HWND ParentOfChild(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (!w || !IsChildStyle(w)) return nullptr;
    return w->Parent->Handle;
}

// The client rectangle a window of its styles has inside a window rectangle.
void CalcClient(HWND window, RECT& rect) {
    // Style, extended style and menu-bar state are copied under the lock and the lock is released
    // before the arithmetic. An unknown window leaves the rectangle as it was.
    DWORD style = 0, exStyle = 0;
    bool menu = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return;
        style = w->Style;
        exStyle = w->ExStyle;
        menu = HasMenuBar(w);
    }
    // A minimized window's client area is empty, collapsed onto the window rectangle's top-left
    // corner.
    if (style & WS_MINIMIZE) {
        rect.right = rect.left;
        rect.bottom = rect.top;
        return;
    }
    // The frame insets from the styles and the menu bar are taken off edge by edge. Then a
    // vertical bar narrows the right side and a horizontal bar raises the bottom; with a 17-pixel
    // bar metric, a right edge of 300 becomes 283.
    RECT f = FrameInsets(style, exStyle, menu);
    rect.left -= f.left;
    rect.top -= f.top;
    rect.right -= f.right;
    rect.bottom -= f.bottom;
    if (style & WS_VSCROLL) rect.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) rect.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A frame larger than the rectangle gives an empty rectangle, not an inverted one: left 10 and
    // right 5 end as right 10.
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
}

// Only a top-level window gets a surface update for its text; a child's text changes in its record
// only.
void NoteTitle(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    if (w && IsTopLevel(w)) SurfaceUpdate(w);
}

// Both bits of WS_CAPTION must be set, and the window and its ancestors must be visible; callers
// repaint the caption only then.
bool HasCaption(HWND window) {
    TLock lock(StateMutex());
    TWnd* w = Find(window);
    return w && (w->Style & WS_CAPTION) == WS_CAPTION && IsVisibleChain(w);
}


// The cursor a part of the frame shows.
LPCSTR FrameCursor(LRESULT hit) {
    // Opposite edges share a two-way cursor and opposite corners share a diagonal one. Any other
    // hit code, such as the caption or menu, shows the arrow.
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    default:
        return IDC_ARROW;
    }
}

// With PRF_CHECKVISIBLE a hidden window prints nothing. The client extent and offset are read
// under the lock. SaveDC brackets all the drawing, so the caller's origin and clip are back in
// place on return.
LRESULT Print(HWND window, HDC dc, LPARAM flags) {
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(window)) return 0;
    RECT client{};
    POINT clientOffset{};
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        // Client is held relative to the window, so Client {8,30,208,130} gives the rectangle
        // {0,0,200,100} and the offset (8,30).
        client = RECT{0, 0, Width(w->Client), Height(w->Client)};
        clientOffset = POINT{w->Client.left, w->Client.top};
    }
    int saved = SaveDC(dc);
    // The nonclient area is drawn before the origin moves, so it lands in window coordinates.
    if (flags & PRF_NONCLIENT) NcDraw(window, dc);
    // The client area's origin, with drawing kept inside it.
    OffsetViewportOrgEx(dc, clientOffset.x, clientOffset.y, nullptr);
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
    if (flags & PRF_ERASEBKGND) SendMessageA(window, WM_ERASEBKGND, WPARAM(dc), 0);
    if (flags & PRF_CLIENT) SendMessageA(window, WM_PRINTCLIENT, WPARAM(dc), flags);
    if (flags & PRF_CHILDREN) {
        // Visible children are gathered from the end of Children to its start, with their
        // positions, and the lock is dropped before any message is sent. Each child's procedure
        // therefore runs without it.
        std::vector<std::pair<HWND, POINT>> children;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (w)
                for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it)
                    if ((*it)->Style & WS_VISIBLE)
                        children.push_back({(*it)->Handle, POINT{(*it)->Rect.left, (*it)->Rect.top}});
        }
        for (auto& [child, pos] : children) {
            // Each child gets its own SaveDC, so one child's origin shift does not add to the
            // next. PRF_NONCLIENT is forced so that each child's frame is printed too.
            int inner = SaveDC(dc);
            OffsetViewportOrgEx(dc, pos.x, pos.y, nullptr);
            SendMessageA(child, WM_PRINT, WPARAM(dc), flags | PRF_NONCLIENT);
            RestoreDC(dc, inner);
        }
    }
    RestoreDC(dc, saved);
    return 0;
}

} // namespace

// Gives every message the system's default treatment; any message not listed returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // A name pointer whose bits above the low 16 are all zero is an ordinal in MAKEINTRESOURCE
        // form, not a string, so it is not read as text.
        if (cs && cs->lpszName && (std::uintptr_t(cs->lpszName) >> 16) != 0) {
            TLock lock(StateMutex());
            if (TWnd* w = Find(window)) w->Text = cs->lpszName;
        }
        NoteTitle(window);
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // A nonzero wParam means lParam is an NCCALCSIZE_PARAMS, and only its first rectangle is
        // turned from window to client rectangle. Zero means lParam is a bare RECT.
        if (!lParam) return 0;
        RECT* rect =
            wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        CalcClient(window, *rect);
        return 0;
    }
    case WM_NCHITTEST:
        return NcHitTest(window, MakePointFromLParam(lParam));
    case WM_NCPAINT:
        NcPaint(window, reinterpret_cast<HRGN>(wParam));
        return 0;
    case WM_NCACTIVATE:
        NcActivate(window, wParam != 0);
        return TRUE;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // A press on the menu bar enters the menu.
        if (message == WM_NCLBUTTONDOWN && wParam == WPARAM(HTMENU)) {
            // The hit code is added into the command's low bits, which the WM_SYSCOMMAND case
            // masks off with 0xFFF0.
            SendMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU + wParam, lParam);
            return 0;
        }
        // A double click on the menu bar does not open the menu and reaches NcButtonDown like any
        // other frame part.
        NcButtonDown(window, LRESULT(wParam), MakePointFromLParam(lParam), message == WM_NCLBUTTONDBLCLK);
        return 0;
    case WM_NCDESTROY:
        // The window's scroll, frame and menu state held here is dropped, since the handle is
        // going away.
        ForgetScrollState(window);
        ForgetFrameState(window);
        WinMenuWindowDestroyed(window);
        return 0;
    case WM_SETTEXT: {
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (!w) return FALSE;
            // A null lParam sets empty text. FALSE is returned only for an unknown window.
            w->Text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        }
        NoteTitle(window);
        if (HasCaption(window)) NcPaintCaption(window);
        return TRUE;
    }
    case WM_SETICON: {
        HICON before = nullptr;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (!w) return 0;
            // ICON_SMALL picks the small slot and any other wParam picks the big one. The previous
            // icon is returned, and the caption is repainted only when one shows.
            HICON& slot = wParam == ICON_SMALL ? w->SmallIcon : w->BigIcon;
            before = slot;
            slot = reinterpret_cast<HICON>(lParam);
        }
        if (HasCaption(window)) NcPaintCaption(window);
        return LRESULT(before);
    }
    case WM_GETICON: {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        // ICON_SMALL2 falls back to the big icon when there is no small one. ICON_SMALL, and any
        // other value, returns the small slot even when it is null.
        if (wParam == ICON_BIG) return LRESULT(w->BigIcon);
        if (wParam == ICON_SMALL2 && !w->SmallIcon) return LRESULT(w->BigIcon);
        return LRESULT(w->SmallIcon);
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        int size = int(wParam);
        // At most size-1 bytes are copied and a terminator is always written. Text "Hello" with
        // size 4 gives "Hel" and returns 3; an unknown window gets an empty string.
        if (!buffer || size <= 0) return 0;
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            buffer[0] = '\0';
            return 0;
        }
        int n = std::min<int>(int(w->Text.size()), size - 1);
        std::memcpy(buffer, w->Text.data(), size_t(n));
        buffer[n] = '\0';
        return n;
    }
    case WM_GETTEXTLENGTH: {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        // The length is the byte count of the stored text.
        return w ? LRESULT(w->Text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint with no drawing validate the update region, so the window is not
        // asked to paint the same region again.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        RECT client{};
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            // The class background brush fills the client area in client coordinates, and 1
            // reports the erase as done. A class without a brush returns 0, leaving the background
            // unerased.
            if (!w || !w->Class) return 0;
            brush = w->Class->Background;
            client = RECT{0, 0, Width(w->Client), Height(w->Client)};
        }
        if (!brush) return 0;
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_PRINT:
        return Print(window, reinterpret_cast<HDC>(wParam), lParam);
    case WM_PRINTCLIENT:
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Only a size change is clamped. Moves, minimized or maximized windows, and windows that
        // are not resizable pass unchanged.
        if (!wp || (wp->flags & SWP_NOSIZE)) return 0;
        bool resizable = false;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (!w || (w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) return 0;
            // Resizable means a thick frame, or a top-level window without popup or child style.
            resizable = (w->Style & WS_THICKFRAME) || (IsTopLevel(w) && !(w->Style & (WS_POPUP | WS_CHILD)));
        }
        if (!resizable) return 0;
        MINMAXINFO info = WindowMinMax(window);
        // The maximum is applied first and the minimum last, so the minimum wins if the two cross.
        // With a minimum of 100 and a maximum of 800, cx 50 becomes 100 and cx 1000 becomes 800.
        wp->cx = std::max<int>(info.ptMinTrackSize.x, std::min<int>(wp->cx, info.ptMaxTrackSize.x));
        wp->cy = std::max<int>(info.ptMinTrackSize.y, std::min<int>(wp->cy, info.ptMaxTrackSize.y));
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        RECT client{};
        POINT origin{};
        DWORD style = 0;
        {
            TLock lock(StateMutex());
            TWnd* w = Find(window);
            if (!w) return 0;
            client = w->Client;
            // The client origin in parent coordinates: Rect.left 100 with Client.left 8 gives x
            // 108.
            origin = POINT{w->Rect.left + client.left, w->Rect.top + client.top};
            style = w->Style;
        }
        if (!(wp->flags & SWP_NOCLIENTMOVE))
            SendMessageA(window, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
        // WM_SIZE goes out when the client size changed. On a frame change with an unchanged
        // client size, it goes out only for a maximized or minimized window.
        if (!(wp->flags & SWP_NOCLIENTSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
            WPARAM kind = (style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                          : (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                  : SIZE_RESTORED;
            if (!(wp->flags & SWP_NOCLIENTSIZE) || kind != SIZE_RESTORED)
                SendMessageA(window, WM_SIZE, kind, MAKELPARAM(WORD(Width(client)), WORD(Height(client))));
        }
        return 0;
    }
    case WM_GETMINMAXINFO:
        return 0;
    case WM_SETCURSOR: {
        // The parent of a child answers first, and a TRUE from it ends the search. The hit code is
        // the signed low word of lParam, so negative codes such as HTERROR compare correctly.
        if (HWND parent = ParentOfChild(window))
            if (SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        LRESULT hit = SHORT(LOWORD(std::uintptr_t(lParam)));
        if (hit != HTCLIENT && hit != HTERROR && hit != HTNOWHERE) {
            SetCursor(LoadCursorA(nullptr, FrameCursor(hit)));
            return TRUE;
        }
        // Over the client area the class cursor is set. A class without one returns FALSE and
        // leaves the cursor as it is.
        if (hit == HTCLIENT) {
            HCURSOR cursor = nullptr;
            {
                TLock lock(StateMutex());
                TWnd* w = Find(window);
                if (w && w->Class) cursor = w->Class->Cursor;
            }
            if (cursor) {
                SetCursor(cursor);
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_MOUSEACTIVATE: {
        if (HWND parent = ParentOfChild(window)) {
            // A nonzero answer from the parent of a child is passed on as it stands. Otherwise the
            // window is activated.
            LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
        // Focus follows activation only when the high word is zero, that is, when the window is
        // not minimized.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // NcSysCommand gets the first chance. The low four bits of the command are masked off
        // before the switch.
        if (NcSysCommand(window, wParam, lParam)) return 0;
        switch (wParam & 0xFFF0) {
        case SC_MOUSEMENU:
            WinMenuEnterFromBar(window, MakePointFromLParam(lParam));
            return 0;
        case SC_KEYMENU:
            WinMenuEnterFromKey(window, UINT(lParam));
            return 0;
        case SC_CLOSE: {
            // A class with CS_NOCLOSE ignores SC_CLOSE, so WM_CLOSE is never sent.
            bool noClose = false;
            {
                TLock lock(StateMutex());
                TWnd* w = Find(window);
                noClose = w && w->Class && (w->Class->Style & CS_NOCLOSE);
            }
            if (!noClose) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_RBUTTONUP: {
        // The client point is turned into screen coordinates. The context menu request goes first
        // to the window itself, and its default handling passes it up to the parent.
        POINT p = MakePointFromLParam(lParam);
        ClientToScreen(window, &p);
        SendMessageA(window, WM_CONTEXTMENU, WPARAM(window), PointToLParam(p));
        return 0;
    }
    case WM_CONTEXTMENU:
        // Each level of child passes the request to its parent unchanged; a top-level window drops
        // it.
        if (HWND parent = ParentOfChild(window)) SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_KEYUP:
        // An lParam of -1 marks the request as coming from the keyboard, with no mouse position.
        if (wParam == WPARAM(VK_APPS)) SendMessageA(window, WM_CONTEXTMENU, WPARAM(window), -1);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released with no other key between, or F10, enters the top-level
        // window's menu bar.
        if ((wParam == WPARAM(VK_MENU) && AltAlone) || wParam == WPARAM(VK_F10))
            if (HWND top = GetAncestor(window, GA_ROOT)) SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        // Every system key release clears the flag, so a second Alt release does not enter the
        // menu again.
        AltAlone = false;
        return 0;
    case WM_SYSCHAR:
        // Alt and a letter: the bar's item with that mnemonic.
        if (HWND top = GetAncestor(window, GA_ROOT)) SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, wParam);
        return 0;
    case WM_KEYDOWN:
        // Any ordinary key press ends an Alt-alone sequence.
        AltAlone = false;
        return 0;
    case WM_SYSKEYDOWN:
        // A repeated Alt keeps it alone; any other key does not.
        if (wParam == WPARAM(VK_MENU)) {
            // Bit 30 of lParam is the key's previous state. Only a fresh Alt press sets the flag;
            // a repeat leaves it alone. So Alt then X, with Alt still repeating, stays false.
            if (!(std::uintptr_t(lParam) & 0x40000000)) AltAlone = true;
        } else {
            AltAlone = false;
        }
        // Shift+F10 asks for a keyboard context menu. Alt+F4 posts SC_CLOSE to the root window,
        // and the sending returns before the close is handled.
        if (wParam == WPARAM(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000))
            SendMessageA(window, WM_CONTEXTMENU, WPARAM(window), -1);
        else if (wParam == WPARAM(VK_F4) && (HIWORD(std::uintptr_t(lParam)) & KF_ALTDOWN)) {
            HWND top = GetAncestor(window, GA_ROOT);
            if (top) PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_MOUSEWHEEL:
        // A child's wheel message climbs to the parent and returns the parent's result.
        if (HWND parent = ParentOfChild(window)) return SendMessageA(parent, WM_MOUSEWHEEL, wParam, lParam);
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == window) ReleaseCapture();
        return 0;
    case WM_SETREDRAW: {
        // Only the visibility bit, without any message.
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        // Only WS_VISIBLE is flipped. The top-level window's contexts are then retargeted, and its
        // surface is updated only when this window is itself top-level.
        if (wParam)
            w->Style |= WS_VISIBLE;
        else
            w->Style &= ~WS_VISIBLE;
        if (TWnd* top = TopLevelOf(w)) {
            RetargetContexts(top);
            if (top == w) SurfaceUpdate(w);
        }
        return 0;
    }
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
        // TRUE lets a minimized window open and lets the session end.
        return TRUE;
    case WM_CTLCOLORSCROLLBAR: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
        return LRESULT(GetSysColorBrush(COLOR_SCROLLBAR));
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // This local `window` is a flag that hides the handle parameter within this case. Edit and
        // list-box colours use the window background; the others use the 3D face colour.
        bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        // The brush of the same colour as the background the text is drawn on; a control that
        // looks disabled has greyed text.
        HWND control = reinterpret_cast<HWND>(lParam);
        // Dialogs and message boxes are never greyed, and neither is a null control handle.
        bool greyed = control && message != WM_CTLCOLORMSGBOX && message != WM_CTLCOLORDLG &&
                      !IsWindowShownEnabled(control);
        SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
        return LRESULT(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    default:
        return 0;
    }
}

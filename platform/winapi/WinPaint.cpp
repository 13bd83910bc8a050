// Painting: update regions and WM_PAINT, the device contexts over a window's part of its
// top-level image, scrolling a window's pixels, locking updates, and the classic frame a window
// draws around its client area.
#include <algorithm>
#include <cstring>

#include "platform/winapi/WinCaret.h"
#include "platform/winapi/GdiDc.h"
#include "platform/winapi/WinError.h"
#include "platform/winapi/WinInternal.h"

using namespace WinInternal;

namespace {

// Slot for the frame part painter, shared by the whole process and allocated once without ever
// being freed. WinSetFramePartPainter swaps it under StateMutex, and DrawNonClient copies it under
// the same lock. When the copy tests false, DrawNonClient fills each part with its system colour
// instead.
TWinFramePartPainter& FramePartPainter() {
    static auto* painter = new TWinFramePartPainter;
    return *painter;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Client rectangles are kept in window coordinates, so this rebases the client area to the origin.
// For example, Client {4,30,204,130} gives {0,0,200,100}, which is the space that update regions
// and client contexts use.
RECT ClientArea(const TWnd* w) { return RECT{0, 0, Width(w->Client), Height(w->Client)}; }

// ---- Contexts on windows --------------------------------------------------------------------------

struct TDcInfo {
    // Records how a context was asked for, so MakeTarget can rebuild its target whenever the
    // window's surface or visibility changes. Window becomes null once DropWindowContexts detaches
    // the context, and every later lookup then skips it.
    HWND Window = nullptr;
    // True for window-area contexts, whose origin is the window's corner. False for client
    // contexts, whose origin is the client's corner.
    bool WindowArea = false;
    bool ClipChildren = false;
    bool ClipSiblings = false;
    // Set only for GetDCEx with no window. Such contexts draw on the scratch pixel, and
    // RetargetContexts never touches them.
    bool Screen = false;
    std::optional<GdiRegion> Limit; // in the context's coordinates
};

// Holds every live context created by CreateWindowContext, keyed by handle. ReleaseDC erases the
// entry, and RetargetContexts and DropWindowContexts walk the map to repoint the open contexts.
std::map<HDC, TDcInfo>& Contexts() {
    static auto* map = new std::map<HDC, TDcInfo>;
    return *map;
}

// Pixels for contexts that have nothing to draw on (hidden windows, the screen).
GdiSurface ScratchSurface() {
    // Every scratch surface points at this one static pixel. Anything that gets written lands on a
    // single throwaway value.
    static GdiPixel pixel = 0;
    GdiSurface s;
    s.Bits = reinterpret_cast<std::uint8_t*>(&pixel);
    s.Width = 1;
    s.Height = 1;
    s.Stride = 4;
    return s;
}

// Rebuilds a context's drawing target from its description. The target is a view of the top-level
// image, with Origin at the window's or client's offset inside it, Bounds in the context's own
// coordinates, and Visible being the window's visible region cut down by Limit. When there is
// nothing real to draw on, it falls back to the scratch pixel with an empty visible region.
GdiImageTarget MakeTarget(const TDcInfo& info) {
    GdiImageTarget target;
    if (info.Screen) {
        RECT screen = Desktop()->Rect;
        target.Surface = ScratchSurface();
        target.Bounds = RECT{0, 0, Width(screen), Height(screen)};
        target.Visible = GdiRegion();
        return target;
    }
    TWnd* w = Find(info.Window);
    TWnd* top = w ? TopLevelOf(w) : nullptr;
    // A top-level window gets its pixels when it is first shown: drawing on a hidden one
    // changes no pixel (its visible region is empty), so that needs none.
    if (top && !top->Surface && IsVisibleChain(w)) EnsureSurface(top);
    // This fallback covers a detached context, a window with no top-level, and a top-level with no
    // surface or a zero-sized one. Bounds is still given the window's or client's size when the
    // window exists, so queries on the context see the right extent.
    if (!w || !top || !top->Surface || top->Surface->Pixels.empty()) {
        target.Surface = ScratchSurface();
        if (w) target.Bounds = info.WindowArea ? RECT{0, 0, Width(w->Rect), Height(w->Rect)} : ClientArea(w);
        target.Visible = GdiRegion();
        return target;
    }
    // Example: a child at offset (10,20) inside its top-level, with a client corner at (2,2),
    // gives a client context the origin (12,22).
    POINT offset = OffsetInTopLevel(w);
    if (!info.WindowArea) {
        offset.x += w->Client.left;
        offset.y += w->Client.top;
    }
    target.Surface = top->Surface->View();
    target.Origin = offset;
    target.Bounds = info.WindowArea ? RECT{0, 0, Width(w->Rect), Height(w->Rect)} : ClientArea(w);
    GdiRegion visible = VisibleRegion(w, info.WindowArea, info.ClipChildren, info.ClipSiblings);
    // Both regions are in the context's coordinates, because VisibleRegion shifts its result back
    // to the window or client corner.
    if (info.Limit) visible &= *info.Limit;
    target.Visible = std::move(visible);
    return target;
}

// Registers the context so that ReleaseDC, RetargetContexts and DropWindowContexts can find it
// later. It also tags the GDI object with the window, which is what WindowFromDC reads. It returns
// null without registering anything if GDI fails to create the context.
HDC CreateWindowContext(const TDcInfo& info) {
    HDC dc = GdiCreateImageDC(MakeTarget(info));
    if (!dc) return nullptr;
    if (auto object = GdiFindDC(dc)) object->Window = info.Window;
    Contexts()[dc] = info;
    return dc;
}

// True when the client area fills the whole window, so there is no frame. Callers use this to skip
// WM_NCPAINT and frame invalidation.
bool NonClientEmpty(const TWnd* w) {
    return w->Client.left == 0 && w->Client.top == 0 && w->Client.right == Width(w->Rect) &&
           w->Client.bottom == Height(w->Rect);
}

// RDW_ALLCHILDREN is tested first, so it wins when both child flags are passed. With neither flag,
// children are included unless the window clips them.
bool IncludesChildren(const TWnd* w, UINT flags) {
    if (flags & RDW_ALLCHILDREN) return true;
    if (flags & RDW_NOCHILDREN) return false;
    return !(w->Style & WS_CLIPCHILDREN);
}

// Sends WM_PAINT synchronously and then recurses into the children, which are visited even when
// this window needed no paint. The lock is dropped around SendMessageA because the window
// procedure calls back into BeginPaint, which takes the lock. Handles are looked up again after
// each send, because the tree can change during it.
void UpdateNow(HWND window, UINT flags) {
    bool paint = false;
    std::vector<HWND> children;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w || !IsVisibleChain(w)) return;
        paint = NeedsPaint(w);
        // BeganPaint is cleared before the send so the check afterwards can tell whether the
        // handler called BeginPaint. If it did not and paint is still pending, the state is
        // discarded, so the window is not asked again forever.
        if (paint) w->BeganPaint = false;
    }
    if (paint) {
        SendMessageA(window, WM_PAINT, 0, 0);
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (w && !w->BeganPaint && NeedsPaint(w)) {
            w->Update.Clear();
            w->Erase = false;
            w->InternalPaint = false;
            w->NcPaint = false;
        }
    }
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w || !IncludesChildren(w, flags)) return;
        for (TWnd* c : w->Children)
            children.push_back(c->Handle);
    }
    for (HWND c : children)
        UpdateNow(c, flags);
}

// Delivers WM_NCPAINT and WM_ERASEBKGND without WM_PAINT. The update region itself is kept, so
// WM_PAINT still follows later. Each flag is cleared before its message is sent, so a nested call
// made from a handler does not repeat it.
void EraseNow(HWND window, UINT flags) {
    bool nc = false, erase = false;
    std::vector<HWND> children;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w || !IsVisibleChain(w)) return;
        nc = w->NcPaint && !NonClientEmpty(w);
        w->NcPaint = false;
        erase = w->Erase && !w->Update.IsEmpty();
        w->Erase = false;
        if (IncludesChildren(w, flags))
            for (TWnd* c : w->Children)
                children.push_back(c->Handle);
    }
    // A wParam of 1 asks for the whole frame to be repainted.
    if (nc) SendMessageA(window, WM_NCPAINT, 1, 0);
    if (erase) {
        GdiRegion region;
        {
            TLock lock(StateMutex());
            if (TWnd* w = Find(window)) region = w->Update;
        }
        // The region handle starts empty and is then overwritten with the update region. GetDCEx
        // copies it into the context's Limit, which confines the erase to the update area.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (auto object = GdiFind<GdiRegionObject>(rgn)) object->Region = region;
        HDC dc = GetDCEx(window, rgn, DCX_INTERSECTRGN | DCX_CACHE);
        SendMessageA(window, WM_ERASEBKGND, WPARAM(dc), 0);
        ReleaseDC(window, dc);
        DeleteObject(rgn);
    }
    for (HWND c : children)
        EraseNow(c, flags);
}

// Empty or inverted rectangles are skipped. This matters for Edge once a rectangle has shrunk to
// nothing, and for missing frame parts.
void FillColor(HDC dc, const RECT& r, int sysColor) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = CreateSolidBrush(GetSysColor(sysColor));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// One-pixel lines on the four sides, then the rectangle shrinks by one.
void Edge(HDC dc, RECT& r, int topLeft, int bottomRight) {
    FillColor(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    r.left++;
    r.top++;
    r.right--;
    r.bottom--;
}

// Draws width nested rings in one colour. A width of zero or less draws nothing.
void Band(HDC dc, RECT& r, int width, int color) {
    for (int i = 0; i < width; ++i)
        Edge(dc, r, color, color);
}

} // namespace

// ================================================================================================

namespace WinInternal {

// A minimized window never needs paint. Otherwise any of a non-empty update region, a pending
// internal paint or a pending frame paint is enough.
bool NeedsPaint(const TWnd* w) {
    return IsVisibleChain(w) && !(w->Style & WS_MINIMIZE) &&
           (!w->Update.IsEmpty() || w->InternalPaint || w->NcPaint);
}

// Computes what a window's context can reach. The work is done in top-level coordinates and
// shifted back at the end, so (0,0) is the window's or client's corner. The result is empty when
// the window is hidden, when it is the window held by LockWindowUpdate, or when IsAncestor(locked,
// w) holds.
GdiRegion VisibleRegion(const TWnd* w, bool windowArea, bool clipChildren, bool clipSiblings) {
    if (!IsVisibleChain(w)) return GdiRegion();
    TInputState& in = Input();
    if (TWnd* locked = Find(in.Locked))
        if (locked == w || IsAncestor(locked, w)) return GdiRegion();
    POINT off = OffsetInTopLevel(w);
    RECT area = windowArea ? RECT{0, 0, Width(w->Rect), Height(w->Rect)} : w->Client;
    area = RECT{area.left + off.x, area.top + off.y, area.right + off.x, area.bottom + off.y};
    GdiRegion r(area);
    if (w->Region) {
        GdiRegion own = WindowRegion(w);
        own.Offset(off.x, off.y);
        r &= own;
    }
    // Walks up to the top-level. At each step it intersects with the parent's client area and
    // window region. When clipping applies, it removes the visible siblings that come before the
    // current window in the parent's child list. The caller's clipSiblings applies only to the
    // window itself; ancestors use their own WS_CLIPSIBLINGS style.
    for (const TWnd* a = w; a && !IsTopLevel(a) && a->Parent; a = a->Parent) {
        const TWnd* p = a->Parent;
        POINT po = OffsetInTopLevel(p);
        r &= GdiRegion(p->Client.left + po.x, p->Client.top + po.y, p->Client.right + po.x,
                       p->Client.bottom + po.y);
        if (p->Region) {
            GdiRegion pr = WindowRegion(p);
            pr.Offset(po.x, po.y);
            r &= pr;
        }
        bool clip = a == w ? clipSiblings : (a->Style & WS_CLIPSIBLINGS) != 0;
        if (clip) {
            for (const TWnd* s : p->Children) {
                if (s == a) break;
                if (!(s->Style & WS_VISIBLE)) continue;
                GdiRegion sr = WindowRegion(s);
                POINT so = OffsetInTopLevel(s);
                sr.Offset(so.x, so.y);
                r -= sr;
            }
        }
    }
    // Removes each visible child's window region, placed at that child's offset in the top-level.
    if (clipChildren) {
        for (const TWnd* c : w->Children) {
            if (!(c->Style & WS_VISIBLE)) continue;
            GdiRegion cr = WindowRegion(c);
            POINT co = OffsetInTopLevel(c);
            cr.Offset(co.x, co.y);
            r -= cr;
        }
    }
    // area holds the window's or client's corner in top-level coordinates, so this shift puts the
    // result into the context's coordinates.
    r.Offset(-area.left, -area.top);
    return r;
}

// Adds region, given in w's client coordinates, to w's update state and wakes its thread with
// QS_PAINT. It then recurses into the visible children whose window rectangle the region meets.
// Children are tested against the unclipped region, so a region that falls outside the parent's
// client area can still reach them. root is false on every recursive call.
void InvalidateTree(TWnd* w, const GdiRegion& region, UINT flags, bool frame, bool root) {
    if (!IsVisibleChain(w)) return;
    GdiRegion r = region & GdiRegion(ClientArea(w));
    bool changed = false;
    if (!r.IsEmpty()) {
        w->Update |= r;
        if (flags & RDW_ERASE) w->Erase = true;
        changed = true;
    }
    // An internal paint is for the window named, and for its children only when all are asked.
    if ((flags & RDW_INTERNALPAINT) && (root || (flags & RDW_ALLCHILDREN))) {
        w->InternalPaint = true;
        changed = true;
    }
    if (frame && !NonClientEmpty(w) && !(flags & RDW_NOFRAME)) {
        w->NcPaint = true;
        changed = true;
    }
    if (changed)
        if (TQueue* q = QueueOf(w->ThreadId)) NotifyQueue(q, QS_PAINT);
    if (!IncludesChildren(w, flags)) return;
    for (TWnd* c : w->Children) {
        if (!(c->Style & WS_VISIBLE)) continue;
        GdiRegion inChild = region & GdiRegion(c->Rect);
        if (inChild.IsEmpty()) continue;
        // The parent's client coordinates into the child's window, then its client coordinates.
        GdiRegion windowPart = inChild;
        windowPart.Offset(-c->Rect.left, -c->Rect.top);
        // Example: a child with Rect {10,10,110,60} and Client {2,2,98,48}, and a region
        // {0,0,20,20}. The window part is {0,0,10,10}; removing the client area leaves a strip, so
        // the frame is marked. The client part is {-2,-2,8,8}, which the child's own call cuts
        // down to {0,0,8,8}.
        bool touchesFrame = !(windowPart - GdiRegion(c->Client)).IsEmpty();
        GdiRegion clientPart = inChild;
        clientPart.Offset(-(c->Rect.left + c->Client.left), -(c->Rect.top + c->Client.top));
        InvalidateTree(c, clientPart, flags, touchesFrame || (frame && (flags & RDW_ALLCHILDREN)), false);
    }
}

// Subtracts region, in w's client coordinates, from the update region. Erase is cleared only once
// nothing is left. Children get the same region shifted into their client coordinates, without the
// visibility or overlap tests that InvalidateTree applies.
void ValidateTree(TWnd* w, const GdiRegion& region, UINT flags) {
    w->Update -= region;
    if (w->Update.IsEmpty()) w->Erase = false;
    if (flags & RDW_NOINTERNALPAINT) w->InternalPaint = false;
    if (flags & RDW_NOFRAME) w->NcPaint = false;
    if (!IncludesChildren(w, flags)) return;
    for (TWnd* c : w->Children) {
        GdiRegion clientPart = region;
        clientPart.Offset(-(c->Rect.left + c->Client.left), -(c->Rect.top + c->Client.top));
        ValidateTree(c, clientPart, flags);
    }
}

namespace {

// Depth-first search with each parent before its children, taken in child-list order. An invisible
// window cuts off its whole subtree.
HWND FindPaintIn(TWnd* w, HWND filter) {
    if (!(w->Style & WS_VISIBLE)) return nullptr;
    if (NeedsPaint(w) && MatchesWindow(filter, w->Handle)) return w->Handle;
    for (TWnd* c : w->Children)
        if (HWND h = FindPaintIn(c, filter)) return h;
    return nullptr;
}

} // namespace

// Only top-level windows owned by threadId are searched, in the desktop's child order. The first
// match is returned.
HWND FindPaintWindow(DWORD threadId, HWND filter) {
    for (TWnd* top : Desktop()->Children) {
        if (top->ThreadId != threadId) continue;
        if (HWND h = FindPaintIn(top, filter)) return h;
    }
    return nullptr;
}

// Gives a top-level its image, sized to its window rectangle and filled with 0x00FFFFFF.
// Message-only and non-top-level windows get none. A negative size is clamped to zero, which
// leaves Pixels empty, so contexts fall back to the scratch pixel.
void EnsureSurface(TWnd* top) {
    if (!top || !IsTopLevel(top) || top->Parent == MessageRoot()) return;
    int width = std::max(0, Width(top->Rect));
    int height = std::max(0, Height(top->Rect));
    // A minimized window keeps the image of its restored size.
    if (top->Style & WS_MINIMIZE) return;
    // An image of the same size is kept as it is, so repeated calls after a move do not discard
    // pixels.
    if (top->Surface && top->Surface->Width == width && top->Surface->Height == height) return;
    auto surface = std::make_unique<TSurface>();
    surface->Width = width;
    surface->Height = height;
    surface->Pixels.assign(size_t(width) * size_t(height), 0x00FFFFFF);
    // Keeps the overlapping top-left block, copying 4 bytes per pixel. Example: going from 100x50
    // to 80x70 copies 50 rows of 80 pixels, and rows 50 to 69 stay white.
    if (top->Surface) {
        int w = std::min(width, top->Surface->Width);
        int h = std::min(height, top->Surface->Height);
        for (int y = 0; y < h; ++y)
            std::memcpy(&surface->Pixels[size_t(y) * size_t(width)],
                        &top->Surface->Pixels[size_t(y) * size_t(top->Surface->Width)], size_t(w) * 4);
    }
    top->Surface = std::move(surface);
    // The old image is freed on the line above, and contexts still hold views of it, so they must
    // be repointed now.
    RetargetContexts(top);
}

// Rebuilds the target of every open context whose window lies under top. This picks up a new
// image, a new position or a visibility change such as LockWindowUpdate.
void RetargetContexts(TWnd* top) {
    for (auto& [dc, info] : Contexts()) {
        if (info.Screen) continue;
        TWnd* w = Find(info.Window);
        if (!w || TopLevelOf(w) != top) continue;
        GdiSetImageTarget(dc, MakeTarget(info));
    }
}

// Setting Window to null makes MakeTarget, RetargetContexts and ReleaseDC treat these contexts as
// detached from now on.
void DropWindowContexts(HWND window) {
    // The contexts stay valid as objects; they just have nothing left to draw on.
    for (auto& [dc, info] : Contexts()) {
        if (info.Window != window) continue;
        GdiImageTarget target;
        target.Surface = ScratchSurface();
        target.Visible = GdiRegion();
        GdiSetImageTarget(dc, target);
        info.Window = nullptr;
    }
}

// windowRect is in w's window coordinates. It is moved into the top-level's image and clipped to
// it. Example: with offset (10,20), {0,0,50,50} becomes {10,20,60,70}, and a top-level 40 wide
// cuts the right edge to 40. Message-only and hidden top-levels are skipped.
void PresentWindowArea(TWnd* w, const RECT& windowRect) {
    TWnd* top = TopLevelOf(w);
    if (!top || top->Parent == MessageRoot() || !(top->Style & WS_VISIBLE)) return;
    POINT off = OffsetInTopLevel(w);
    RECT r{windowRect.left + off.x, windowRect.top + off.y, windowRect.right + off.x,
           windowRect.bottom + off.y};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, Width(top->Rect));
    r.bottom = std::min<LONG>(r.bottom, Height(top->Rect));
    if (r.right <= r.left || r.bottom <= r.top) return;
    HWND handle = top->Handle;
    // The backend is called only after the state lock is released. The handle and rectangle are
    // captured by value because the window may change in between.
    AfterUnlock([handle, r] {
        if (TWinBackend* backend = WinGetBackend()) backend->SurfacePresent(handle, r);
    });
}

// Draws the classic frame onto a window-area context, working inward in this order: border,
// caption, menu bar, client edges, then scroll bars and size box. Each step shrinks r. Window
// state and the painter are copied under the lock, so all drawing and the painter callback run
// without it.
void DrawNonClient(HWND window, HDC dc) {
    DWORD style = 0, exStyle = 0;
    RECT rect{}, client{};
    bool active = false;
    bool menu = false;
    TWinFramePartPainter painter;
    {
        TLock lock(StateMutex());
        painter = FramePartPainter();
        TWnd* w = Find(window);
        if (!w) return;
        menu = HasMenuBar(w);
        style = w->Style;
        exStyle = w->ExStyle;
        rect = RECT{0, 0, Width(w->Rect), Height(w->Rect)};
        client = w->Client;
        active = Input().Active == TopLevelOf(w)->Handle;
    }
    RECT r = rect;
    // Only the horizontal frame metric is used, on all four sides. Two bevel lines take 2 of its
    // pixels and the band fills the rest.
    if (style & WS_THICKFRAME) {
        Edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        Edge(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
        Band(dc, r, GetSystemMetrics(SM_CXFRAME) - 2, active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        Edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        Edge(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
        Band(dc, r, GetSystemMetrics(SM_CXDLGFRAME) - 2, COLOR_3DFACE);
    } else if (style & WS_BORDER) {
        Edge(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    }
    // WS_CAPTION is two style bits, so both must be set. The caption gets height-1 rows of caption
    // colour and then one 3D-face line below them.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int height =
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        FillColor(dc, RECT{r.left, r.top, r.right, r.top + height - 1},
                  active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        FillColor(dc, RECT{r.left, r.top + height - 1, r.right, r.top + height}, COLOR_3DFACE);
        r.top += height;
    }
    // Hands menu bar, scroll bar and size box areas to the installed painter, or fills them with
    // the system colour when none is set. Empty areas are skipped.
    auto part = [&](TWinFramePart which, const RECT& area, int color) {
        if (area.right <= area.left || area.bottom <= area.top) return;
        if (painter)
            painter(window, dc, which, area);
        else
            FillColor(dc, area, color);
    };
    // The menu bar only shifts r.top. The scroll bars below take their inner edges from the client
    // rectangle rather than from r.
    if (menu) {
        int height = GetSystemMetrics(SM_CYMENU);
        part(TWinFramePart::MenuBar, RECT{r.left, r.top, r.right, r.top + height}, COLOR_MENU);
        r.top += height;
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        Edge(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
        Edge(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (exStyle & WS_EX_STATICEDGE) Edge(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    // What is left between the frame and the client area: the window's scroll bars.
    if (style & WS_VSCROLL)
        part(TWinFramePart::VertScrollBar, RECT{client.right, client.top, r.right, client.bottom},
             COLOR_SCROLLBAR);
    if (style & WS_HSCROLL)
        part(TWinFramePart::HorzScrollBar, RECT{client.left, client.bottom, client.right, r.bottom},
             COLOR_SCROLLBAR);
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL))
        part(TWinFramePart::SizeBox, RECT{client.right, client.bottom, r.right, r.bottom}, COLOR_3DFACE);
}

} // namespace WinInternal

// ================================================================================================

TWinFramePartPainter WinSetFramePartPainter(TWinFramePartPainter painter) {
    // Returns the previous painter, so a caller can put it back later.
    TLock lock(StateMutex());
    std::swap(FramePartPainter(), painter);
    return painter;
}

// ================================================================================================
// Invalidation.

BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags) {
    // With no window, every top-level is redrawn together with all of its children. This path
    // always returns TRUE.
    if (!window) {
        for (HWND top : TopLevelWindows())
            RedrawWindow(top, nullptr, nullptr, flags | RDW_ALLCHILDREN);
        return TRUE;
    }
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // The region source is chosen in order: an HRGN, then a RECT, then the whole window for
        // RDW_FRAME, then the client area. An HRGN handle that cannot be found gives an empty
        // region.
        GdiRegion r;
        if (region) {
            auto object = GdiFind<GdiRegionObject>(region);
            if (object) r = object->Region;
        } else if (update) {
            r = GdiRegion(*update);
        } else if (flags & RDW_FRAME) {
            // The whole window in client coordinates. Example: Client {4,30,...} in a 200x150
            // window gives {-4,-30,196,120}.
            r = GdiRegion(-w->Client.left, -w->Client.top, Width(w->Rect) - w->Client.left,
                          Height(w->Rect) - w->Client.top);
        } else {
            r = GdiRegion(ClientArea(w));
        }
        // RDW_INTERNALPAINT on its own passes an empty region, so only the internal-paint flag is
        // set. Validation runs after invalidation, so when both are asked for, the region ends up
        // validated.
        if (flags & RDW_INVALIDATE)
            InvalidateTree(w, r, flags, (flags & RDW_FRAME) != 0);
        else if (flags & RDW_INTERNALPAINT)
            InvalidateTree(w, GdiRegion(), flags, false);
        if (flags & RDW_VALIDATE) ValidateTree(w, r, flags);
    }
    // Both of these send messages, so they run only after the lock is released. RDW_UPDATENOW
    // takes precedence over RDW_ERASENOW.
    if (flags & RDW_UPDATENOW)
        UpdateNow(window, flags);
    else if (flags & RDW_ERASENOW)
        EraseNow(window, flags);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(window, nullptr, erase);
    return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Validation with RDW_NOCHILDREN touches this window only and leaves its children's update state
// alone.
BOOL ValidateRect(HWND window, const RECT* rect) {
    return RedrawWindow(window, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND window, HRGN region) {
    if (!region) return ValidateRect(window, nullptr);
    return RedrawWindow(window, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

// rect receives the bounding box of the update region in client coordinates, even when the region
// is empty. Any erase is done after the lock is released. The result is TRUE only when the region
// is non-empty.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase) {
    bool empty = true;
    bool doErase = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        empty = w->Update.IsEmpty();
        if (rect) *rect = w->Update.Bounds();
        doErase = erase && w->Erase && !empty;
    }
    if (doErase) EraseNow(window, RDW_NOCHILDREN);
    return empty ? FALSE : TRUE;
}

// Copies the update region into the caller's region object. The returned kind is read before the
// optional erase runs.
int GetUpdateRgn(HWND window, HRGN region, BOOL erase) {
    auto object = GdiFind<GdiRegionObject>(region);
    if (!object) return ERROR;
    bool doErase = false;
    int kind;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return ERROR;
        }
        object->Region = w->Update;
        kind = w->Update.Kind();
        doErase = erase && w->Erase && !w->Update.IsEmpty();
    }
    if (doErase) EraseNow(window, RDW_NOCHILDREN);
    return kind;
}

BOOL UpdateWindow(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Paints this window and, recursively, all of its children.
    return RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// ================================================================================================
// Painting and contexts.

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    bool nc = false;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        nc = w->NcPaint && !NonClientEmpty(w) && IsVisibleChain(w);
        w->NcPaint = false;
        // BeganPaint tells UpdateNow that the window handled its paint, so UpdateNow does not
        // discard the update state.
        w->BeganPaint = true;
    }
    if (nc) SendMessageA(window, WM_NCPAINT, 1, 0);
    // The caret is taken off while the window paints under it, and put back by EndPaint.
    WinCaretHideForPaint(window);
    bool erase = false;
    HDC dc = nullptr;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return nullptr;
        GdiRegion region = w->Update & GdiRegion(ClientArea(w));
        w->Update.Clear();
        erase = w->Erase;
        w->Erase = false;
        w->InternalPaint = false;
        w->BeganPaint = true;
        TDcInfo info;
        info.Window = window;
        info.ClipChildren = (w->Style & WS_CLIPCHILDREN) != 0;
        info.ClipSiblings = (w->Style & WS_CLIPSIBLINGS) != 0;
        info.Limit = std::move(region);
        dc = CreateWindowContext(info);
    }
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    // fErase is true when WM_ERASEBKGND returns zero, meaning the background still needs erasing.
    if (erase) paint->fErase = SendMessageA(window, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
    // rcPaint is the clip box of the context, that is, the bounds of the visible part of the
    // update region.
    GetClipBox(dc, &paint->rcPaint);
    return dc;
}

// ReleaseDC presents what was painted before the caret is shown again.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(window, paint->hdc);
    WinCaretShowAfterPaint(window);
    return TRUE;
}

// The whole call runs under the lock, including CreateWindowContext. DCX_CLIPCHILDREN and
// DCX_CLIPSIBLINGS only add to what the window's style already asks for.
HDC GetDCEx(HWND window, HRGN clip, DWORD flags) {
    TLock lock(StateMutex());
    TDcInfo info;
    if (!window) {
        info.Screen = true;
        return CreateWindowContext(info);
    }
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    info.Window = window;
    info.WindowArea = (flags & DCX_WINDOW) != 0;
    info.ClipChildren = (flags & DCX_CLIPCHILDREN) || (w->Style & WS_CLIPCHILDREN);
    info.ClipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->Style & WS_CLIPSIBLINGS);
    // An intersecting region is used as given, in the context's coordinates. An excluded region is
    // removed from the full area.
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        auto object = GdiFind<GdiRegionObject>(clip);
        if (object) {
            RECT all = info.WindowArea ? RECT{0, 0, Width(w->Rect), Height(w->Rect)} : ClientArea(w);
            info.Limit = (flags & DCX_INTERSECTRGN) ? object->Region : GdiRegion(all) - object->Region;
        }
    }
    if (flags & (DCX_INTERSECTUPDATE | DCX_EXCLUDEUPDATE)) {
        GdiRegion update = w->Update;
        // The update region is in client coordinates, so a window-area context shifts it by the
        // client corner. Example: with Client.left 4, update x 0..10 becomes 4..14.
        if (info.WindowArea) update.Offset(w->Client.left, w->Client.top);
        GdiRegion all(info.WindowArea ? RECT{0, 0, Width(w->Rect), Height(w->Rect)} : ClientArea(w));
        GdiRegion part = (flags & DCX_INTERSECTUPDATE) ? update : all - update;
        // Combined with any clip region set above, by intersection.
        info.Limit = info.Limit ? (*info.Limit & part) : part;
        // Only intersecting with the update region plus DCX_VALIDATE consumes the update. The
        // internal-paint and frame flags are left as they are.
        if ((flags & DCX_INTERSECTUPDATE) && (flags & DCX_VALIDATE)) {
            w->Update.Clear();
            w->Erase = false;
        }
    }
    return CreateWindowContext(info);
}

HDC GetDC(HWND window) { return GetDCEx(window, nullptr, DCX_CACHE); }

HDC GetWindowDC(HWND window) { return GetDCEx(window, nullptr, DCX_WINDOW | DCX_CACHE); }

// Returns 0 for a handle it did not create. Before deleting the context, it presents the bounding
// box of what the context could reach, converted to window coordinates. A detached or screen
// context presents nothing.
int ReleaseDC(HWND window, HDC dc) {
    TLock lock(StateMutex());
    auto it = Contexts().find(dc);
    if (it == Contexts().end()) return 0;
    TDcInfo info = it->second;
    Contexts().erase(it);
    if (TWnd* w = Find(info.Window)) {
        // What the context could reach is shown again.
        GdiRegion visible = VisibleRegion(w, info.WindowArea, info.ClipChildren, info.ClipSiblings);
        if (info.Limit) visible &= *info.Limit;
        if (!visible.IsEmpty()) {
            RECT b = visible.Bounds();
            if (!info.WindowArea) {
                b.left += w->Client.left;
                b.right += w->Client.left;
                b.top += w->Client.top;
                b.bottom += w->Client.top;
            }
            PresentWindowArea(w, b);
        }
    }
    DeleteDC(dc);
    return 1;
}

// Returns the window recorded by CreateWindowContext, which is null for screen contexts.
HWND WindowFromDC(HDC dc) {
    auto object = GdiFindDC(dc);
    if (!object) return nullptr;
    return static_cast<HWND>(object->Window);
}

// ---- Scrolling ----------------------------------------------------------------------------------

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags) {
    // Children to be moved are collected here and moved only after the lock is released, because
    // SetWindowPos takes the lock itself.
    std::vector<std::pair<HWND, POINT>> moveChildren;
    int kind = ERROR;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return ERROR;
        }
        // All regions are in client coordinates. Siblings are always clipped, and children are
        // clipped only when the window's style asks for it.
        GdiRegion client(ClientArea(w));
        GdiRegion src = scroll ? (GdiRegion(*scroll) & client) : client;
        GdiRegion clipR = clip ? (GdiRegion(*clip) & client) : client;
        GdiRegion visible = VisibleRegion(w, false, (w->Style & WS_CLIPCHILDREN) != 0, true);
        // moved is the destination area whose pixels both come from visible source pixels and land
        // on visible, unclipped pixels.
        GdiRegion moved = src & visible;
        moved.Offset(dx, dy);
        moved &= clipR;
        moved &= visible;
        TWnd* top = TopLevelOf(w);
        // Pixels are copied only when there is an image, something to move, and a non-zero offset.
        if (top && top->Surface && !top->Surface->Pixels.empty() && !moved.IsEmpty() && (dx || dy)) {
            TSurface& s = *top->Surface;
            POINT off = OffsetInTopLevel(w);
            off.x += w->Client.left;
            off.y += w->Client.top;
            // Reading from a full copy of the image lets source and destination overlap without a
            // pixel being overwritten before it is read.
            const std::vector<GdiPixel> copy(s.Pixels.begin(), s.Pixels.end());
            for (const RECT& r : moved.Rects()) {
                for (LONG y = r.top; y < r.bottom; ++y) {
                    // The destination (x,y) reads the source at (x-dx,y-dy). Example: with dy -10,
                    // destination row 0 reads source row 10. Rows outside the image are skipped.
                    LONG ty = y + off.y, sy = y - dy + off.y;
                    if (ty < 0 || ty >= s.Height || sy < 0 || sy >= s.Height) continue;
                    for (LONG x = r.left; x < r.right; ++x) {
                        LONG tx = x + off.x, sx = x - dx + off.x;
                        if (tx < 0 || tx >= s.Width || sx < 0 || sx >= s.Width) continue;
                        s.Pixels[size_t(ty) * size_t(s.Width) + size_t(tx)] =
                            copy[size_t(sy) * size_t(s.Width) + size_t(sx)];
                    }
                }
            }
            RECT b = moved.Bounds();
            PresentWindowArea(w, RECT{b.left + w->Client.left, b.top + w->Client.top,
                                      b.right + w->Client.left, b.bottom + w->Client.top});
        }
        GdiRegion shiftedSrc = src;
        shiftedSrc.Offset(dx, dy);
        // The uncovered area. Example: scrolling a client 100 tall by dy -10 gives a union of rows
        // -10..100, which is clipped to 0..100; removing moved rows 0..90 leaves rows 90..100
        // invalid.
        GdiRegion invalid = ((src | shiftedSrc) & clipR & visible) - moved;
        // Pending update inside the scrolled area moves with the pixels and is clipped, so it
        // keeps matching the content that needs repainting.
        if (!w->Update.IsEmpty()) {
            GdiRegion inside = w->Update & src;
            GdiRegion shifted = inside;
            shifted.Offset(dx, dy);
            shifted &= clipR;
            w->Update = (w->Update - inside) | shifted;
        }
        if (flags & SW_INVALIDATE)
            InvalidateTree(w, invalid, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0), false);
        if (update)
            if (auto object = GdiFind<GdiRegionObject>(update)) object->Region = invalid;
        if (updateRect) *updateRect = invalid.Bounds();
        kind = invalid.Kind();
        if (flags & SW_SCROLLCHILDREN) {
            for (TWnd* c : w->Children) {
                // With a scroll rectangle, only children that overlap it are moved. Without one,
                // all children are moved.
                if (scroll && (GdiRegion(*scroll) & GdiRegion(c->Rect)).IsEmpty()) continue;
                moveChildren.push_back({c->Handle, POINT{c->Rect.left + dx, c->Rect.top + dy}});
            }
        }
    }
    // SWP_NOREDRAW avoids repainting the children here, since their pixels were already moved with
    // the parent's.
    for (auto& [child, pos] : moveChildren)
        SetWindowPos(child, nullptr, pos.x, pos.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    return kind;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Children are scrolled only when the whole client area scrolls, and the uncovered area is
    // always invalidated and erased.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

// Only one window can be locked at a time. Locking a different window fails while the locked
// handle still names a live window, and locking the same window again succeeds. Open contexts in
// the affected top-level are retargeted, so the locked window's visible region takes effect on
// them at once.
BOOL LockWindowUpdate(HWND window) {
    HWND unlocked = nullptr;
    {
        TLock lock(StateMutex());
        TInputState& in = Input();
        if (window) {
            TWnd* w = Find(window);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            if (Find(in.Locked) && in.Locked != window) return FALSE;
            in.Locked = window;
            if (TWnd* top = TopLevelOf(w)) RetargetContexts(top);
            return TRUE;
        }
        // A locked handle whose window no longer exists counts as nothing locked. Unlocking then
        // still returns TRUE.
        unlocked = Find(in.Locked) ? in.Locked : nullptr;
        in.Locked = nullptr;
        if (TWnd* w = Find(unlocked))
            if (TWnd* top = TopLevelOf(w)) RetargetContexts(top);
    }
    // The window is fully invalidated with its frame and all children, outside the lock, so what
    // was held back while locked gets repainted.
    if (unlocked)
        RedrawWindow(unlocked, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

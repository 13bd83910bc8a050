// Menu layout and classic drawing: pop-up menus in a raised 3-D frame with check marks, radio
// bullets, submenu arrows, embossed disabled text, etched separators and bold default items; the
// menu bar of a window; owner-drawn items measured and drawn by their owner.
#include <algorithm>
#include <map>

#include "platform/winapi/GdiFrame.h"
#include "platform/winapi/GdiText.h"
#include "platform/winapi/SysColors.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinMenuInternal.h"
#include "platform/winapi/WinOwnerDraw.h"

using namespace WinMenuInternal;

namespace {

// Right and bottom edges are exclusive, so {2, 3, 10, 7} is 8 wide and 4 high.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The frame of a pop-up menu: a raised edge and one pixel of menu colour inside it.
constexpr int PopupFrame = 3;
// Between a caption and its shortcut text.
constexpr int ShortcutGap = 12;
// On each side of a menu-bar item's text.
constexpr int BarPadding = 6;

int CheckWidth() { return GetSystemMetrics(SM_CXMENUCHECK); }
// The column left of the text (check marks, radio bullets, item bitmaps) and the one right of it
// (submenu arrows).
int CheckColumn() { return CheckWidth() + 4; }
// The arrow column is as wide as the check column, so with a 13-pixel check metric each side of
// the text takes 17 pixels.
int ArrowColumn() { return CheckWidth() + 4; }
// An item is at least the system menu height, or the font height plus 4 when that is taller: with
// SM_CYMENUSIZE 18 and a 16-pixel font the item is 20 high.
int ItemHeight(int textHeight) { return std::max(GetSystemMetrics(SM_CYMENUSIZE), textHeight + 4); }
int SeparatorHeight() { return GetSystemMetrics(SM_CYMENUSIZE) / 2; }

// Builds a new font on each call from the system menu font, with only the weight raised for bold.
// Every caller here selects it, restores the previous font and then deletes it.
HFONT MenuFont(bool bold) {
    NONCLIENTMETRICSA metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTA font = metrics.lfMenuFont;
    if (bold) font.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&font);
}

// The caption and the shortcut text of an item ("Caption\tShortcut").
void SplitText(const String& text, String& caption, String& shortcut) {
    // Only the first tab splits: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab,
    // substr(0, npos) keeps the whole text and the shortcut is empty.
    auto tab = text.find('\t');
    caption = text.substr(0, tab);
    shortcut = tab == String::npos ? String() : text.substr(tab + 1);
}

// Starts from a large rectangle so DT_CALCRECT measures one unconstrained line. Shortcuts pass
// DT_NOPREFIX here so that '&' is counted as it is drawn. Empty text gives 0 by 0, so an empty
// shortcut adds no width.
SIZE TextSize(HDC dc, const String& text, UINT extra = 0) {
    if (text.empty()) return SIZE{0, 0};
    RECT r{0, 0, 0x7FFF, 0x7FFF};
    DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_CALCRECT | extra);
    return SIZE{Width(r), Height(r)};
}

int FontHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}

// A null handle or a failed query gives 0 by 0, which callers treat as no bitmap. std::abs keeps
// the height positive whatever its sign.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof(bm), &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
}

// Asks the owner for the size of the owner-drawn items not measured yet.
void MeasureOwnerItems(HMENU menu, HWND owner) {
    // Walks by index and holds the lock only around reading and writing the menu. The owner's
    // handler then runs with the lock free and may change the menu, so the menu is looked up again
    // after the call, and the loop ends once the menu or index i is gone. Items whose Measured
    // flag is set are skipped.
    for (std::size_t i = 0;; ++i) {
        MEASUREITEMSTRUCT mis;
        {
            TGuard guard(Mutex());
            TMenu* m = FindMenu(menu);
            if (!m || i >= m->Items.size()) return;
            const TItem& it = m->Items[i];
            if (!IsOwnerDrawn(it) || it.Measured) continue;
            mis.CtlType = ODT_MENU;
            // An item with a submenu is identified by its submenu handle cast to UINT, and other
            // items by their command ID. SendDrawItem uses the same rule, so the owner sees
            // matching IDs in both messages.
            mis.itemID = it.SubMenu ? UINT(std::uintptr_t(it.SubMenu)) : it.Id;
            mis.itemData = it.Data;
            // A separator is asked from nothing: the owner gives it what room its line needs, not
            // the room of a text line.
            mis.itemHeight = IsSeparator(it) ? 0u : UINT(GetSystemMetrics(SM_CYMENUSIZE));
        }
        // The owner may overwrite itemWidth and itemHeight, and both are then kept as OwnerSize
        // for layout.
        if (owner) SendMessageA(owner, WM_MEASUREITEM, 0, LPARAM(&mis));
        TGuard guard(Mutex());
        TMenu* m = FindMenu(menu);
        if (!m || i >= m->Items.size()) return;
        TItem& it = m->Items[i];
        it.Measured = true;
        it.OwnerSize = SIZE{LONG(mis.itemWidth), LONG(mis.itemHeight)};
    }
}

// Holds, for each window, the bar rectangle from its last layout. It is allocated once and never
// deleted, so it stays reachable at any point of shutdown. LayoutBar and BarRect touch it only
// under Mutex.
std::map<HWND, RECT>& BarRects() {
    static auto* rects = new std::map<HWND, RECT>;
    return *rects;
}

// ---- Drawing one item ----------------------------------------------------------------------------

struct TItemPaint {
    // A copy of the item taken under the lock, so drawing can run and call the owner without
    // holding it.
    TItem Item;
    int Index = 0;
    HMENU Menu = nullptr;
    bool Bar = false;
    bool Open = false;     // a bar item whose pop-up is open
    bool BarFocus = false; // the loop runs on the bar
};

// MF_GRAYED and MF_DISABLED map to separate ODS flags, so an owner can tell the two states apart.
UINT OwnerDrawState(const TItem& it) {
    UINT state = 0;
    if (it.State & MFS_HILITE) state |= ODS_SELECTED;
    if (it.State & MF_GRAYED) state |= ODS_GRAYED;
    if (it.State & MF_DISABLED) state |= ODS_DISABLED;
    if (it.State & MFS_CHECKED) state |= ODS_CHECKED;
    if (it.State & MFS_DEFAULT) state |= ODS_DEFAULT;
    return state;
}

// hwndItem carries the menu handle. SaveDC and RestoreDC around the send undo any font, colour,
// clip or mode the owner sets, so later items still draw with the caller's setup.
void SendDrawItem(HWND owner, HDC dc, const TItemPaint& p, UINT action) {
    if (!owner) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = p.Item.SubMenu ? UINT(std::uintptr_t(p.Item.SubMenu)) : p.Item.Id;
    dis.itemAction = action;
    dis.itemState = OwnerDrawState(p.Item);
    dis.hwndItem = reinterpret_cast<HWND>(p.Menu);
    dis.hDC = dc;
    dis.rcItem = p.Item.Rect;
    dis.itemData = p.Item.Data;
    int saved = SaveDC(dc);
    SendMessageA(owner, WM_DRAWITEM, 0, LPARAM(&dis));
    RestoreDC(dc, saved);
}

// A glyph of DrawFrameControl (DFC_MENU) in a colour: drawn black on white aside, then copied
// pixel by pixel.
void Glyph(HDC dc, const RECT& box, UINT kind, COLORREF color) {
    // DrawFrameControl draws the glyph black on white in a memory bitmap. Each pixel whose low 24
    // bits are zero is painted in the given colour on dc, and every other pixel is left alone, so
    // the item background shows through.
    int w = Width(box), h = Height(box);
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bits);
    RECT r{0, 0, w, h};
    DrawFrameControl(mem, &r, DFC_MENU, kind);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((GetPixel(mem, x, y) & 0xFFFFFF) == 0) SetPixel(dc, box.left + x, box.top + y, color);
    SelectObject(mem, old);
    DeleteObject(bits);
    DeleteDC(mem);
}

void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& area) {
    SIZE size = BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The bitmap is centred, and one larger than the area starts before it: a 20-pixel bitmap in a
    // 16-pixel column starts 2 pixels left of it.
    int x = area.left + (Width(area) - size.cx) / 2, y = area.top + (Height(area) - size.cy) / 2;
    BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Text in the item's colour, or embossed (highlight one pixel down and right, shadow on top) when
// the item is disabled and not selected.
void ItemText(HDC dc, const String& text, RECT r, UINT format, bool inactive, bool selected, COLORREF color) {
    if (text.empty()) return;
    // The highlight copy goes down first and the grey text on top of it, so the light edge shows
    // only below and right of each stroke. A disabled but selected item is drawn plain grey on the
    // highlight colour.
    if (inactive && !selected) {
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextA(dc, text.c_str(), int(text.size()), &shifted, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(dc, inactive ? GetSysColor(COLOR_GRAYTEXT) : color);
    }
    DrawTextA(dc, text.c_str(), int(text.size()), &r, format);
}

void DrawPopupItem(HDC dc, HWND owner, const TItemPaint& p, UINT action) {
    const TItem& it = p.Item;
    RECT r = it.Rect;
    // Owner-drawn items, separators included, go to the owner. The text and background colours are
    // set for the selection state first, so the owner can draw with the DC's defaults.
    if (IsOwnerDrawn(it)) {
        bool selected = it.State & MFS_HILITE;
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        SendDrawItem(owner, dc, p, action);
        return;
    }
    if (IsSeparator(it)) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        RECT line{r.left, r.top + Height(r) / 2 - 1, r.right, r.top + Height(r) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    bool selected = it.State & MFS_HILITE;
    bool inactive = IsInactive(it);
    COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));

    // The check column: a check mark or radio bullet, the item's bitmaps.
    RECT check{r.left, r.top, r.left + CheckColumn(), r.bottom};
    // The item's own check or uncheck bitmap wins over everything else. Only a checked item
    // without a check bitmap gets the system glyph. An unchecked item without one shows its Bitmap
    // in this column, unless that bitmap is the item's content (MFT_BITMAP).
    HBITMAP mark = (it.State & MFS_CHECKED) ? it.Checked : it.Unchecked;
    if (mark) {
        DrawBitmap(dc, mark, check);
    } else if (it.State & MFS_CHECKED) {
        int size = CheckWidth();
        // Centres the glyph in the column: a 17-wide column and a 13-pixel glyph start it at
        // left+2.
        RECT box{check.left + (Width(check) - size) / 2, check.top + (Height(check) - size) / 2, 0, 0};
        box.right = box.left + size;
        box.bottom = box.top + size;
        UINT kind = (it.Type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK;
        if (inactive && !selected) {
            RECT shadow = box;
            OffsetRect(&shadow, 1, 1);
            Glyph(dc, shadow, kind, GetSysColor(COLOR_3DHILIGHT));
        }
        Glyph(dc, box, kind, inactive ? GetSysColor(COLOR_GRAYTEXT) : text);
    } else if (it.Bitmap && !(it.Type & MFT_BITMAP)) {
        DrawBitmap(dc, it.Bitmap, check);
    }

    if (it.SubMenu) {
        int size = CheckWidth();
        // Centres the arrow within the rightmost ArrowColumn() pixels of the item.
        RECT box{r.right - ArrowColumn() + (ArrowColumn() - size) / 2, r.top + (Height(r) - size) / 2, 0, 0};
        box.right = box.left + size;
        box.bottom = box.top + size;
        if (inactive && !selected) {
            RECT shadow = box;
            OffsetRect(&shadow, 1, 1);
            Glyph(dc, shadow, DFCS_MENUARROW, GetSysColor(COLOR_3DHILIGHT));
        }
        Glyph(dc, box, DFCS_MENUARROW, inactive ? GetSysColor(COLOR_GRAYTEXT) : text);
    }

    // The caption and the shortcut share this rectangle, left- and right-aligned, so shortcuts
    // line up at the right edge. Only the caption gets '&' prefix underlining.
    RECT area{r.left + CheckColumn(), r.top, r.right - ArrowColumn(), r.bottom};
    if (it.Type & MFT_BITMAP) {
        DrawBitmap(dc, it.Bitmap, area);
        return;
    }
    String caption, shortcut;
    SplitText(it.Text, caption, shortcut);
    // Default items are drawn bold, and LayoutPopup measures them in the same bold font so their
    // width fits.
    HFONT font = MenuFont((it.State & MFS_DEFAULT) != 0);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ItemText(dc, caption, area, DT_SINGLELINE | DT_VCENTER | DT_LEFT, inactive, selected, text);
    ItemText(dc, shortcut, area, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, inactive, selected,
             text);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

void DrawBarItem(HDC dc, HWND owner, const TItemPaint& p, UINT action) {
    const TItem& it = p.Item;
    RECT r = it.Rect;
    if (IsOwnerDrawn(it)) {
        bool selected = it.State & MFS_HILITE;
        // On the bar, owner-drawn items always get the plain menu colours, and the owner learns
        // the highlight only from ODS_SELECTED.
        SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
        SetBkColor(dc, GetSysColor(COLOR_MENU));
        TItemPaint copy = p;
        if (!selected) copy.Item.State &= ~UINT(MFS_HILITE);
        SendDrawItem(owner, dc, copy, action);
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    bool selected = it.State & MFS_HILITE;
    RECT text = r;
    // An item whose pop-up is open looks pressed: a sunken edge, with the text moved one pixel
    // down and right. A selected item without an open pop-up gets a raised edge. Bar text always
    // uses menu text colours, since selected is passed as false.
    if (selected && p.Open) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        OffsetRect(&text, 1, 1);
    } else if (selected) {
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    if (it.Type & MFT_BITMAP) {
        DrawBitmap(dc, it.Bitmap, text);
        return;
    }
    String caption, shortcut;
    SplitText(it.Text, caption, shortcut);
    HFONT font = MenuFont((it.State & MFS_DEFAULT) != 0);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ItemText(dc, caption, text, DT_SINGLELINE | DT_VCENTER | DT_CENTER, IsInactive(it), false,
             GetSysColor(COLOR_MENUTEXT));
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Copies of what drawing a menu needs, taken under the lock.
std::vector<TItemPaint> Snapshot(HMENU menu, HWND& owner, int only = -1) {
    // With only >= 0 the result holds at most that one item, and an index out of range gives an
    // empty vector. owner is written only when the menu is found, so callers start it at nullptr.
    std::vector<TItemPaint> out;
    TGuard guard(Mutex());
    TMenu* m = FindMenu(menu);
    if (!m) return out;
    owner = m->Owner;
    for (std::size_t i = 0; i < m->Items.size(); ++i) {
        if (only >= 0 && int(i) != only) continue;
        TItemPaint p;
        p.Item = m->Items[i];
        p.Index = int(i);
        p.Menu = menu;
        p.Bar = !m->Popup;
        p.Open = m->OpenItem == int(i);
        p.BarFocus = m->BarFocus;
        out.push_back(std::move(p));
    }
    return out;
}

// The font is not deselected here: callers wrap this in SaveDC and RestoreDC and delete the font
// only after RestoreDC has deselected it.
void Prepare(HDC dc, HFONT font) {
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, GetSysColor(COLOR_MENU));
}

} // namespace

// ================================================================================================

namespace WinMenuInternal {

// Records the owner, lets it measure its owner-drawn items, measures the rest on the screen DC
// with no lock held, then writes the item rectangles and the size back. The size returned includes
// the frame.
SIZE LayoutPopup(HMENU menu, HWND owner) {
    {
        TGuard guard(Mutex());
        TMenu* m = FindMenu(menu);
        if (!m) return SIZE{0, 0};
        m->Owner = owner;
    }
    MeasureOwnerItems(menu, owner);
    HDC dc = GetDC(nullptr);
    HFONT normal = MenuFont(false), bold = MenuFont(true);
    HGDIOBJ oldFont = SelectObject(dc, normal);
    int textHeight = FontHeight(dc);
    std::vector<TItem> items;
    {
        TGuard guard(Mutex());
        if (TMenu* m = FindMenu(menu)) items = m->Items;
    }
    // Columns: a new one starts at each MFT_MENUBREAK / MFT_MENUBARBREAK item.
    struct TColumn {
        std::size_t First = 0, Last = 0;
        int Caption = 0, Shortcut = 0, Owner = 0, Height = 0;
    };
    std::vector<TColumn> columns;
    std::vector<int> heights(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TItem& it = items[i];
        // The first item always opens a column, and the i > 0 test keeps a break flag on item 0
        // from making an empty column.
        if (columns.empty() || (i > 0 && (it.Type & (MFT_MENUBREAK | MFT_MENUBARBREAK)))) {
            columns.push_back(TColumn{i, i});
        }
        TColumn& c = columns.back();
        c.Last = i;
        int h = 0;
        if (IsOwnerDrawn(it)) {
            h = int(it.OwnerSize.cy);
            // An owner-drawn width is what the owner asked for plus the check width less one: 100
            // with a 13-pixel check gives 112, and the column is at least that wide.
            c.Owner = std::max<int>(c.Owner, int(it.OwnerSize.cx) + CheckWidth() - 1);
        } else if (IsSeparator(it)) {
            h = SeparatorHeight();
        } else if (it.Type & MFT_BITMAP) {
            SIZE s = BitmapSize(it.Bitmap);
            h = std::max<int>(int(s.cy), ItemHeight(textHeight));
            c.Caption = std::max<int>(c.Caption, int(s.cx));
        } else {
            String caption, shortcut;
            SplitText(it.Text, caption, shortcut);
            SelectObject(dc, (it.State & MFS_DEFAULT) ? bold : normal);
            c.Caption = std::max<int>(c.Caption, int(TextSize(dc, caption).cx));
            c.Shortcut = std::max<int>(c.Shortcut, int(TextSize(dc, shortcut, DT_NOPREFIX).cx));
            h = ItemHeight(textHeight);
            SIZE bitmap = BitmapSize(it.Bitmap);
            // A text item grows to hold its bitmap: a 24-pixel bitmap makes it at least 26 high.
            h = std::max<int>(h, int(bitmap.cy) + 2);
        }
        heights[i] = h;
        c.Height += h;
    }
    SelectObject(dc, oldFont);
    DeleteObject(normal);
    DeleteObject(bold);
    ReleaseDC(nullptr, dc);

    int x = PopupFrame, tallest = 0;
    for (const TColumn& c : columns) {
        // For example, check 17, caption 60, shortcut 40 and arrow 17 give 17+60+12+40+17 = 146.
        // Without any shortcut in the column the gap is left out.
        int width = CheckColumn() + c.Caption + (c.Shortcut ? ShortcutGap + c.Shortcut : 0) + ArrowColumn();
        width = std::max(width, c.Owner);
        int y = PopupFrame;
        for (std::size_t i = c.First; i <= c.Last; ++i) {
            // Rectangles are in client coordinates inside the frame, so the first column starts at
            // x = 3.
            items[i].Rect = RECT{x, y, x + width, y + heights[i]};
            y += heights[i];
        }
        tallest = std::max(tallest, c.Height);
        x += width;
    }
    // x already includes the left frame and every column, so only the right frame is added. An
    // empty menu gets the frame and both side columns.
    SIZE size{x + PopupFrame, tallest + 2 * PopupFrame};
    if (items.empty()) size = SIZE{2 * PopupFrame + CheckColumn() + ArrowColumn(), 2 * PopupFrame};
    TGuard guard(Mutex());
    TMenu* m = FindMenu(menu);
    if (!m) return size;
    // Writes back by index up to the shorter count, because the menu may have changed while it was
    // unlocked.
    for (std::size_t i = 0; i < items.size() && i < m->Items.size(); ++i)
        m->Items[i].Rect = items[i].Rect;
    m->Size = size;
    return size;
}

void LayoutBar(HWND window, HMENU menu, const RECT& barRect) {
    {
        TGuard guard(Mutex());
        TMenu* m = FindMenu(menu);
        if (!m) return;
        m->Owner = window;
        m->Window = window;
    }
    MeasureOwnerItems(menu, window);
    std::vector<TItem> items;
    {
        TGuard guard(Mutex());
        if (TMenu* m = FindMenu(menu)) items = m->Items;
    }
    HDC dc = GetDC(nullptr);
    HFONT normal = MenuFont(false), bold = MenuFont(true);
    HGDIOBJ oldFont = SelectObject(dc, normal);
    std::vector<int> widths(items.size());
    // An owner-drawn bar item gets the room of two average characters beyond what it asked
    // for, as a text item gets its padding: its owner draws its caption inside that room.
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TItem& it = items[i];
        if (IsOwnerDrawn(it)) {
            // tmAveCharWidth comes from the normal menu font selected above.
            widths[i] = int(it.OwnerSize.cx) + 2 * int(metrics.tmAveCharWidth);
        } else if (it.Type & MFT_BITMAP) {
            widths[i] = int(BitmapSize(it.Bitmap).cx) + 2 * BarPadding;
        } else if (IsSeparator(it)) {
            widths[i] = BarPadding;
        } else {
            SelectObject(dc, (it.State & MFS_DEFAULT) ? bold : normal);
            String caption, shortcut;
            SplitText(it.Text, caption, shortcut);
            widths[i] = int(TextSize(dc, caption).cx) + 2 * BarPadding;
        }
    }
    SelectObject(dc, oldFont);
    DeleteObject(normal);
    DeleteObject(bold);
    ReleaseDC(nullptr, dc);
    // One line; from the first MFT_RIGHTJUSTIFY item on, the items keep to the right edge.
    int x = barRect.left;
    // Items end one pixel above the bar's bottom, so that row keeps the menu colour from
    // PaintBar's fill.
    int bottom = barRect.bottom - 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each right-justified item moves x so that it and every later item end at the right edge,
        // but x never moves left: with a bar of 0..400 and 80 pixels left, x becomes 320. Items
        // that do not fit run past the edge, and PaintBar clips them.
        if (items[i].Type & MFT_RIGHTJUSTIFY) {
            int rest = 0;
            for (std::size_t j = i; j < items.size(); ++j)
                rest += widths[j];
            x = std::max<int>(x, barRect.right - rest);
        }
        items[i].Rect = RECT{x, barRect.top, x + widths[i], bottom};
        x += widths[i];
    }
    TGuard guard(Mutex());
    TMenu* m = FindMenu(menu);
    if (!m) return;
    for (std::size_t i = 0; i < items.size() && i < m->Items.size(); ++i)
        m->Items[i].Rect = items[i].Rect;
    // The rectangle is stored in the coordinates PaintBar received, which BarRect and the hit test
    // reuse.
    BarRects()[window] = barRect;
}

// Returns the last laid-out rectangle, or else computes one in window coordinates. With the client
// origin 8 right of and 50 below the window corner and a 2-pixel client edge, the bar spans 6 to
// width-6 across and ends at 48, SM_CYMENU high.
RECT BarRect(HWND window) {
    {
        TGuard guard(Mutex());
        auto it = BarRects().find(window);
        if (it != BarRects().end()) return it->second;
    }
    // Not painted yet: just above the client area (and its edge), across the frame's inside.
    RECT wr{}, cr{};
    GetWindowRect(window, &wr);
    GetClientRect(window, &cr);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    DWORD exStyle = DWORD(GetWindowLongA(window, GWL_EXSTYLE));
    int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    int border = origin.x - wr.left - edge;
    int bottom = origin.y - wr.top - edge;
    return RECT{border, bottom - GetSystemMetrics(SM_CYMENU), Width(wr) - border, bottom};
}

void PaintPopup(HWND popup, HDC dc, HMENU menu) {
    RECT client{};
    GetClientRect(popup, &client);
    HWND owner = nullptr;
    std::vector<TItemPaint> items = Snapshot(menu, owner);
    int saved = SaveDC(dc);
    HFONT font = MenuFont(false);
    Prepare(dc, font);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    RECT frame = client;
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
    for (const TItemPaint& p : items) {
        if (p.Item.Type & MFT_MENUBARBREAK) {
            // An etched line in the 2 pixels left of the column's first item, running the frame's
            // inside height.
            RECT line{p.Item.Rect.left - 2, PopupFrame, p.Item.Rect.left, client.bottom - PopupFrame};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        DrawPopupItem(dc, owner, p, ODA_DRAWENTIRE);
    }
    RestoreDC(dc, saved);
    DeleteObject(font);
}

// Redraws one item with ODA_SELECT on its own DC. Nothing is drawn when the pop-up is hidden or
// the index is not in the menu.
void RedrawPopupItem(HWND popup, HMENU menu, int index) {
    HWND owner = nullptr;
    std::vector<TItemPaint> items = Snapshot(menu, owner, index);
    if (items.empty() || !IsWindowVisible(popup)) return;
    HDC dc = GetDC(popup);
    if (!dc) return;
    HFONT font = MenuFont(false);
    int saved = SaveDC(dc);
    Prepare(dc, font);
    DrawPopupItem(dc, owner, items.front(), ODA_SELECT);
    RestoreDC(dc, saved);
    DeleteObject(font);
    ReleaseDC(popup, dc);
}

// The bar is filled before the menu check, so a window without a menu still gets a cleared bar.
// The bar is laid out again on each paint, so item rectangles follow the current bar rectangle.
void PaintBar(HWND window, HDC dc, const RECT& barRect) {
    HMENU menu = GetMenu(window);
    FillRect(dc, &barRect, GetSysColorBrush(COLOR_MENU));
    if (!menu) return;
    LayoutBar(window, menu, barRect);
    HWND owner = nullptr;
    std::vector<TItemPaint> items = Snapshot(menu, owner);
    int saved = SaveDC(dc);
    IntersectClipRect(dc, barRect.left, barRect.top, barRect.right, barRect.bottom);
    HFONT font = MenuFont(false);
    Prepare(dc, font);
    for (const TItemPaint& p : items)
        DrawBarItem(dc, window, p, ODA_DRAWENTIRE);
    RestoreDC(dc, saved);
    DeleteObject(font);
}

// The bar lies in the non-client area, hence GetWindowDC and BarRect's window-relative rectangle.
void RedrawBar(HWND window) {
    if (!IsWindowVisible(window) || !GetMenu(window)) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    PaintBar(window, dc, BarRect(window));
    ReleaseDC(window, dc);
}

void InstallBarPainter() {
    // The frame's other parts stay with whoever painted them before.
    auto previous = std::make_shared<TWinFramePartPainter>();
    *previous = WinSetFramePartPainter([previous](HWND window, HDC dc, TWinFramePart part, const RECT& rect) {
        // The lambda reads *previous at call time, so it sees the painter that
        // WinSetFramePartPainter returned even though that is assigned only after the call.
        // Without a previous painter, the size box is filled with the 3-D face colour and other
        // parts with the scroll bar colour.
        if (part == TWinFramePart::MenuBar)
            PaintBar(window, dc, rect);
        else if (*previous)
            (*previous)(window, dc, part, rect);
        else
            FillRect(dc, &rect,
                     GetSysColorBrush(part == TWinFramePart::SizeBox ? COLOR_3DFACE : COLOR_SCROLLBAR));
    });
}

} // namespace WinMenuInternal

// Converts the screen point to window-relative coordinates to match BarRect. It returns false when
// the window has no menu or its rectangle cannot be read.
bool WinMenuBarHitTest(HWND window, POINT screen) {
    if (!GetMenu(window)) return false;
    RECT wr{};
    if (!GetWindowRect(window, &wr)) return false;
    RECT bar = BarRect(window);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    return PtInRect(&bar, p) != FALSE;
}

// The edit window class: its registration, its window procedure and the messages that change
// or report its text, selection, view and settings.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/winapi/Cursor.h"
#include "platform/winapi/WinCaret.h"
#include "platform/winapi/WinEdit_Internal.h"
#include "platform/winapi/WinInternal.h"
#include "platform/winapi/WinScroll.h"

namespace WinEditImpl {

namespace {

// gEditsLock guards only the map, not the TEdit objects in it. The map is allocated once and never
// destroyed, so it can still be used during static destruction.
std::mutex gEditsLock;
std::unordered_map<HWND, std::shared_ptr<TEdit>>& Edits() {
    static auto* edits = new std::unordered_map<HWND, std::shared_ptr<TEdit>>;
    return *edits;
}

// The format rectangle's width; it can be zero, since EM_SETRECT never lets right fall below left.
int FormatWidth(const TEdit& e) { return int(e.Format.right - e.Format.left); }

// Fifty lines with twenty visible give 30; fewer lines than fit give 0.
int MaxFirstLine(const TEdit& e) { return std::max(0, int(e.Lines.size()) - VisibleLines(e)); }

// MaxWidth 500 with a format width of 200 gives 301; a line narrower than the format width gives
// 0.
int MaxScrollX(const TEdit& e) { return std::max(0, e.MaxWidth + 1 - FormatWidth(e)); }

// Whether the text stays within what an edit that does not scroll can show.
bool Fits(const TEdit& e) {
    // A single-line edit that scrolls horizontally fits anything; otherwise its one line must be
    // strictly narrower than the format width. A multi-line edit fits when it scrolls vertically
    // or all its lines are visible.
    if (!e.Multi()) return e.AutoH() || e.Lines[0].Width < FormatWidth(e);
    return e.AutoV() || int(e.Lines.size()) <= VisibleLines(e);
}

// Grows the open undo record when the edit continues it, or replaces it with a new one. An open
// record needs both UndoOpen and Valid.
void RecordUndo(TEdit& e, int start, const std::u32string& deleted, int inserted, TUndoKind kind) {
    TUndo& u = e.Undo;
    bool open = e.UndoOpen && u.Valid;
    int end = start + int(deleted.size());
    switch (kind) {
    case TUndoKind::None:
        u = TUndo{};
        e.UndoOpen = false;
        return;
    case TUndoKind::Typing:
        // Typing continues at the end of the record's insertion: "ab" typed at 10 gives Pos 10,
        // Inserted 2, and a character typed at 12 makes Inserted 3.
        if (open && deleted.empty() && start == u.Pos + u.Inserted) {
            u.Inserted += inserted;
            return;
        }
        break;
    case TUndoKind::Backspace:
        // Backspace must end at the end of the record's insertion. Within the insertion it just
        // shrinks it: Pos 10, Inserted 2, deleting 11..12 leaves Inserted 1.
        if (open && inserted == 0 && end == u.Pos + u.Inserted) {
            if (start >= u.Pos) {
                u.Inserted -= end - start;
            } else {
                // Backspacing past the record's start puts the removed text before Pos in front of
                // Deleted and moves Pos back. Pos 10, Inserted 2, deleting 9..12 puts the
                // character at 9 first, with Pos 9 and Inserted 0.
                u.Deleted = deleted.substr(0, size_t(u.Pos - start)) + u.Deleted;
                u.Inserted = 0;
                u.Pos = start;
            }
            return;
        }
        break;
    case TUndoKind::Delete:
        // Forward deletes at the same place, with nothing inserted, add their text to the end of
        // Deleted.
        if (open && inserted == 0 && u.Inserted == 0 && start == u.Pos) {
            u.Deleted += deleted;
            return;
        }
        break;
    case TUndoKind::Fresh:
        break;
    }
    // Any edit that cannot merge starts a new record. A Fresh record starts closed, so the next
    // edit does not merge into it.
    u = TUndo{true, start, deleted, inserted};
    e.UndoOpen = kind != TUndoKind::Fresh;
}

// After the text changed: the view, the caret, the bars and the notifications.
bool TextChanged(TEdit& e, bool notify) {
    // The order is: window text, view, caret, bars, EN_UPDATE, redraw, EN_CHANGE. A false from
    // Notify means the parent destroyed the edit while handling a notification, and the rest is
    // skipped.
    SyncWindowText(e);
    ScrollToCaret(e);
    UpdateCaret(e);
    UpdateScrollBars(e);
    if (notify && !Notify(e, EN_UPDATE)) return false;
    Redraw(e);
    if (notify && !Notify(e, EN_CHANGE)) return false;
    return true;
}

// Unlike TextChanged, this neither scrolls to the caret nor notifies the parent.
void ViewChanged(TEdit& e) {
    UpdateCaret(e);
    UpdateScrollBars(e);
    Redraw(e);
}

void FontMargins(TEdit& e) {
    TMeasure m(e);
    TEXTMETRICA tm{};
    GetTextMetricsA(m.Dc, &tm);
    // The margin is a quarter of the average character width, rounded: a width of 7 gives 9/4 = 2
    // pixels on each side.
    int margin = (int(tm.tmAveCharWidth) + 2) / 4;
    e.MarginLeft = margin;
    e.MarginRight = margin;
}

// After the format rectangle and the lines are rebuilt, both scroll positions are clamped into
// their new ranges. Without horizontal autoscroll, ScrollX goes back to 0.
void Reformat(TEdit& e) {
    UpdateFormatRect(e);
    Relayout(e);
    e.FirstLine = std::min(e.FirstLine, MaxFirstLine(e));
    e.ScrollX = e.AutoH() ? std::min(e.ScrollX, MaxScrollX(e)) : 0;
}

void SetStyleBit(TEdit& e, DWORD bit, bool on) {
    // The window style is written only when the bit really changes. The cached e.Style is set in
    // every case.
    DWORD style = DWORD(GetWindowLongA(e.Handle, GWL_STYLE));
    DWORD wanted = on ? (style | bit) : (style & ~bit);
    if (wanted != style) SetWindowLongA(e.Handle, GWL_STYLE, LONG_PTR(wanted));
    e.Style = on ? (e.Style | bit) : (e.Style & ~bit);
}

// Keeps the first line between 0 and MaxFirstLine.
void ScrollLines(TEdit& e, int delta) { e.FirstLine = std::clamp(e.FirstLine + delta, 0, MaxFirstLine(e)); }

// Returns whether the first visible line moved. An unknown code returns false and changes nothing,
// and a thumb position counts in lines.
bool VScroll(TEdit& e, int code, int pos) {
    int old = e.FirstLine;
    switch (WORD(code)) {
    case SB_LINEUP:
        ScrollLines(e, -1);
        break;
    case SB_LINEDOWN:
        ScrollLines(e, 1);
        break;
    case SB_PAGEUP:
        ScrollLines(e, -VisibleLines(e));
        break;
    case SB_PAGEDOWN:
        ScrollLines(e, VisibleLines(e));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        e.FirstLine = std::clamp(pos, 0, MaxFirstLine(e));
        break;
    case SB_TOP:
        e.FirstLine = 0;
        break;
    case SB_BOTTOM:
        e.FirstLine = MaxFirstLine(e);
        break;
    default:
        return false;
    }
    return e.FirstLine != old;
}

bool HScroll(TEdit& e, int code, int pos) {
    // A line step is one average character width and a page is the format width, at least 1 pixel.
    // Every result is clamped into 0..MaxScrollX.
    if (!e.AutoH()) return false;
    int old = e.ScrollX;
    int page = std::max(1, FormatWidth(e));
    switch (WORD(code)) {
    case SB_LINEUP:
        e.ScrollX -= e.AveCharWidth;
        break;
    case SB_LINEDOWN:
        e.ScrollX += e.AveCharWidth;
        break;
    case SB_PAGEUP:
        e.ScrollX -= page;
        break;
    case SB_PAGEDOWN:
        e.ScrollX += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        e.ScrollX = pos;
        break;
    case SB_TOP:
        e.ScrollX = 0;
        break;
    case SB_BOTTOM:
        e.ScrollX = MaxScrollX(e);
        break;
    default:
        return false;
    }
    e.ScrollX = std::clamp(e.ScrollX, 0, MaxScrollX(e));
    return e.ScrollX != old;
}

// Copies UTF-8 into a buffer of size bytes, cut at a whole character; returns the bytes copied.
int CopyWhole(const String& text, char* buffer, int size) {
    // n backs up while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). For "aé" (61
    // C3 A9) with size 2, n drops to 1 and only "a" is copied. No terminator is written.
    int n = std::min<int>(int(text.size()), size);
    while (n > 0 && n < int(text.size()) && (static_cast<unsigned char>(text[size_t(n)]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.data(), size_t(n));
    return n;
}

LRESULT OnSetSel(TEdit& e, WPARAM wParam, LPARAM lParam) {
    // Anchor -1 collapses the selection onto the caret. A caret out of 0..length selects to the
    // end, so (0,-1) selects everything. Any selection change also ends undo merging.
    int anchor = int(wParam);
    int caret = int(lParam);
    int len = e.Length();
    if (anchor == -1) {
        anchor = e.Caret;
        caret = e.Caret;
    } else {
        if (caret < 0 || caret > len) caret = len;
        anchor = std::clamp(anchor, 0, len);
    }
    e.Anchor = Snap(e, anchor);
    e.Caret = Snap(e, caret);
    e.CaretAtLineEnd = false;
    e.PreferredX = -1;
    e.UndoOpen = false;
    ScrollToCaret(e);
    ViewChanged(e);
    return 0;
}

LRESULT OnGetLine(TEdit& e, WPARAM wParam, LPARAM lParam) {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer) return 0;
    WORD size = 0;
    // The buffer's first WORD holds its size in bytes on entry. It is read with memcpy because the
    // buffer need not be aligned for a WORD.
    std::memcpy(&size, buffer, sizeof(size));
    int start = 0, count = e.Length();
    // A single-line edit ignores wParam and copies its whole text. A line out of range returns 0,
    // and no terminator is written.
    if (e.Multi()) {
        int line = int(wParam);
        if (line < 0 || line >= int(e.Lines.size())) return 0;
        start = e.Lines[size_t(line)].Start;
        count = e.Lines[size_t(line)].Length;
    }
    return CopyWhole(EncodeUtf8(e.Text, size_t(start), size_t(count)), buffer, size);
}

LRESULT OnLineLength(TEdit& e, WPARAM wParam) {
    int offset = int(wParam);
    // For a single-line edit, -1 gives the characters outside the selection, and any other offset
    // gives the whole length.
    if (!e.Multi()) return offset == -1 ? e.Length() - (e.SelEnd() - e.SelStart()) : e.Length();
    if (offset == -1) {
        const TLine& first = e.Lines[size_t(LineOf(e, e.SelStart()))];
        const TLine& last = e.Lines[size_t(LineOf(e, e.SelEnd()))];
        // The unselected characters on the lines the selection touches. With a selection of
        // 13..25, a first line starting at 10, and a last line starting at 20 of length 10, the
        // result is 3 + 5 = 8.
        return std::max(0, e.SelStart() - first.Start) + std::max(0, last.Start + last.Length - e.SelEnd());
    }
    // An offset out of range gives 0; otherwise the length of the line that holds the offset.
    if (offset < 0 || offset > e.Length()) return 0;
    return e.Lines[size_t(LineOf(e, offset))].Length;
}

LRESULT OnCharFromPos(TEdit& e, LPARAM lParam) {
    bool atLineEnd = false;
    int offset = OffsetAt(e, MakePointFromLParam(lParam), &atLineEnd);
    // A hit at the end of a wrapped line yields the next line's start offset, so the line is taken
    // one lower. Both values are cut to 16 bits.
    int line = e.Multi() ? LineOf(e, offset) - (atLineEnd ? 1 : 0) : 0;
    return LRESULT(MAKELONG(WORD(offset), WORD(line)));
}

LRESULT OnFirstVisible(TEdit& e) {
    if (e.Multi()) return e.FirstLine;
    int x = 0;
    // Finds the first character whose left edge is at or past ScrollX. With 7-pixel characters and
    // ScrollX 10, the edges run 0, 7, 14, giving index 2.
    for (int i = 0; i < e.Length(); ++i) {
        if (x >= e.ScrollX) return i;
        x += CharAdvance(e, i, x);
    }
    return e.Length();
}

void OnSetFocus(TEdit& e) {
    e.Focused = true;
    // The caret is 1 pixel wide and one line high, and it is placed before it is shown.
    CreateCaret(e.Handle, nullptr, 1, e.LineHeight);
    UpdateCaret(e);
    ShowCaret(e.Handle);
    Redraw(e);
    Notify(e, EN_SETFOCUS);
}

void OnKillFocus(TEdit& e) {
    e.Focused = false;
    // A drag in progress ends with the focus. The caret is destroyed only when HideCaret succeeds.
    if (e.Dragging) OnMouseUp(e);
    if (HideCaret(e.Handle)) DestroyCaret();
    Redraw(e);
    Notify(e, EN_KILLFOCUS);
}

void OnSetFont(TEdit& e, HFONT font, bool redraw) {
    // New font margins replace any set by EM_SETMARGINS. A focused edit gets its caret rebuilt at
    // the new line height, and the low word of lParam decides the redraw.
    e.Font = font;
    FontMargins(e);
    Reformat(e);
    ScrollToCaret(e);
    if (e.Focused && HideCaret(e.Handle)) {
        DestroyCaret();
        CreateCaret(e.Handle, nullptr, 1, e.LineHeight);
        UpdateCaret(e);
        ShowCaret(e.Handle);
    }
    UpdateScrollBars(e);
    if (redraw) Redraw(e);
}

// Messages not handled here, and those that break out of the switch, go to DefWindowProcA.
LRESULT Dispatch(TEdit& e, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = e.Handle;
    switch (message) {
    case WM_CREATE:
        Reformat(e);
        SyncWindowText(e);
        UpdateScrollBars(e);
        return 0;
    case WM_DESTROY:
        if (e.Focused && HideCaret(hwnd)) DestroyCaret();
        if (e.DragTimer) KillTimer(hwnd, DragTimerId);
        e.DragTimer = false;
        return 0;
    case WM_SIZE:
        // Clearing FormatSet drops any EM_SETRECT rectangle, so the format rectangle follows the
        // new client size.
        e.FormatSet = false;
        Reformat(e);
        ViewChanged(e);
        return 0;
    case WM_STYLECHANGED:
        if (int(wParam) == GWL_STYLE && lParam) {
            DWORD style = reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew;
            // Both tests compare with e.Style before it is overwritten. Gaining ES_PASSWORD with
            // no character chosen gives '*', and losing it clears the character.
            if ((style & ES_PASSWORD) && !(e.Style & ES_PASSWORD) && !e.PasswordChar) e.PasswordChar = U'*';
            if (!(style & ES_PASSWORD) && (e.Style & ES_PASSWORD)) e.PasswordChar = 0;
            e.Style = style;
            Reformat(e);
            ViewChanged(e);
        }
        return 0;
    case WM_ENABLE:
        Redraw(e);
        return 0;
    case WM_SETFONT:
        OnSetFont(e, reinterpret_cast<HFONT>(wParam), LOWORD(std::uintptr_t(lParam)) != 0);
        return 0;
    case WM_GETFONT:
        return LRESULT(e.Font);
    case WM_SETTEXT:
        e.Text = DecodeUtf8(lParam ? String(reinterpret_cast<const char*>(lParam)) : String());
        // Setting text resets the selection, caret, undo record, modified flag and both scroll
        // positions.
        e.Anchor = e.Caret = 0;
        e.CaretAtLineEnd = false;
        e.PreferredX = -1;
        e.Undo = TUndo{};
        e.UndoOpen = false;
        e.Modified = false;
        e.ScrollX = 0;
        e.FirstLine = 0;
        Relayout(e);
        // A multi-line edit does not report text set by the program.
        TextChanged(e, !e.Multi());
        return TRUE;
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        int size = int(wParam);
        if (!buffer || size <= 0) return 0;
        // One byte is kept for the terminator, and the text is cut at a whole character. The
        // return value counts bytes without the terminator.
        int n = CopyWhole(EncodeUtf8(e.Text), buffer, size - 1);
        buffer[n] = '\0';
        return n;
    }
    case WM_GETTEXTLENGTH:
        // The length is the UTF-8 byte count, not the character count.
        return LRESULT(EncodeUtf8(e.Text).size());
    case WM_SETFOCUS:
        OnSetFocus(e);
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(e);
        return 0;
    case WM_GETDLGCODE: {
        // A multi-line edit wants every key, except as the keystroke checks below remove.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (e.Multi()) code |= DLGC_WANTALLKEYS;
        if (const MSG* msg = reinterpret_cast<const MSG*>(lParam)) {
            if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
                // A dialog keeps Tab, and Enter unless the edit wants returns.
                if (msg->wParam == WPARAM(VK_TAB)) code &= ~DLGC_WANTALLKEYS;
                if (msg->wParam == WPARAM(VK_RETURN) && !(e.Style & ES_WANTRETURN)) code &= ~DLGC_WANTALLKEYS;
            }
        }
        return code;
    }
    case WM_EDITKEY:
        return OnEditKey(e, wParam, lParam == EDITKEY_ASK) ? 1 : 0;
    case WM_KEYDOWN:
        OnKeyDown(e, wParam);
        return 0;
    case WM_CHAR:
        OnChar(e, char32_t(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnMouseDown(e, MakePointFromLParam(lParam), wParam, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(e, MakePointFromLParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (e.Dragging) OnMouseUp(e);
        return 0;
    case WM_CAPTURECHANGED:
        // lParam names the window taking the capture; losing it to another window ends the drag.
        if (e.Dragging && HWND(lParam) != hwnd) OnMouseUp(e);
        return 0;
    case WM_TIMER:
        if (wParam == DragTimerId) {
            OnDragTimer(e);
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        OnContextMenu(e, lParam);
        return 0;
    case WM_SETCURSOR:
        // The I-beam shows only over this edit's own client area. Anything else gets the default
        // handling, which asks the parent first.
        if (HWND(wParam) == hwnd && LOWORD(std::uintptr_t(lParam)) == WORD(HTCLIENT)) {
            SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
            return TRUE;
        }
        break;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole client area
    case WM_PAINT:
        Paint(e, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_PRINTCLIENT:
        // WM_PRINTCLIENT paints only when wParam carries a device context.
        if (wParam) Paint(e, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        if (e.Multi()) {
            // The wheel scrolls three lines per WHEEL_DELTA with the sign reversed: +120 gives -3
            // lines, upward. A wheel step always counts as moved.
            bool moved = message == WM_VSCROLL
                             ? VScroll(e, LOWORD(wParam), int(HIWORD(wParam)))
                             : (ScrollLines(e, -3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA), true);
            UpdateScrollBars(e);
            UpdateCaret(e);
            // EN_VSCROLL goes out even when nothing moved, but the redraw happens only on a move.
            // A single-line edit passes both messages to the default procedure.
            if (!Notify(e, EN_VSCROLL)) return 0;
            if (moved) Redraw(e);
            return 0;
        }
        break;
    case WM_HSCROLL:
        // Bars, caret and EN_HSCROLL follow only when the horizontal position really changed.
        if (HScroll(e, LOWORD(wParam), int(HIWORD(wParam)))) {
            UpdateScrollBars(e);
            UpdateCaret(e);
            if (!Notify(e, EN_HSCROLL)) return 0;
            Redraw(e);
        }
        return 0;
    case WM_CUT:
        CutSelection(e);
        return 0;
    case WM_COPY:
        CopySelection(e);
        return 0;
    case WM_PASTE:
        PasteClipboard(e);
        return 0;
    case WM_CLEAR:
        ClearSelection(e);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        // A read-only edit refuses to undo and returns 0.
        return !e.ReadOnly() && DoUndo(e);

    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(e.SelStart());
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(e.SelEnd());
        // The pointers receive the full offsets, but the packed result has 16 bits per half, so -1
        // is returned when the end does not fit.
        if (e.SelEnd() > 0xFFFF) return -1;
        return LRESULT(MAKELONG(WORD(e.SelStart()), WORD(e.SelEnd())));
    }
    case EM_SETSEL:
        return OnSetSel(e, wParam, lParam);
    case EM_REPLACESEL: {
        std::u32string text = DecodeUtf8(lParam ? String(reinterpret_cast<const char*>(lParam)) : String());
        // A nonzero wParam records an undoable Fresh change. Zero clears the undo record. The text
        // limit applies either way.
        ReplaceSelection(e, std::move(text), wParam ? TUndoKind::Fresh : TUndoKind::None, true);
        return 0;
    }
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = e.Format;
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (lParam) {
            e.Format = *reinterpret_cast<const RECT*>(lParam);
            // An inverted rectangle collapses to an empty one. A null lParam goes back to the
            // rectangle derived from the client area, and only EM_SETRECT redraws.
            if (e.Format.right < e.Format.left) e.Format.right = e.Format.left;
            if (e.Format.bottom < e.Format.top) e.Format.bottom = e.Format.top;
            e.FormatSet = true;
        } else {
            e.FormatSet = false;
        }
        Reformat(e);
        UpdateCaret(e);
        UpdateScrollBars(e);
        if (message == EM_SETRECT) Redraw(e);
        return 0;
    case EM_SETMARGINS:
        // EC_USEFONTINFO takes the margins from the font; otherwise only the margins named in
        // wParam are set from the two words of lParam.
        if (wParam == EC_USEFONTINFO) {
            FontMargins(e);
        } else {
            if (wParam & EC_LEFTMARGIN) e.MarginLeft = LOWORD(std::uintptr_t(lParam));
            if (wParam & EC_RIGHTMARGIN) e.MarginRight = HIWORD(std::uintptr_t(lParam));
        }
        Reformat(e);
        ViewChanged(e);
        return 0;
    case EM_GETMARGINS:
        return LRESULT(MAKELONG(WORD(e.MarginLeft), WORD(e.MarginRight)));
    case EM_LIMITTEXT:
        // Zero sets the largest limit for the edit's kind; any other value is capped to 32 bits.
        e.Limit = wParam == 0 ? (e.Multi() ? Int64(0xFFFFFFFF) : Int64(0x7FFFFFFE))
                              : Int64(std::min<WPARAM>(wParam, 0xFFFFFFFF));
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(e.Limit);
    case EM_POSFROMCHAR: {
        int offset = int(wParam);
        // An offset equal to the length, just past the last character, is out of range here and
        // gives -1. Both coordinates are cut to 16 bits.
        if (offset < 0 || offset >= e.Length()) return -1;
        POINT p = PosOfOffset(e, offset);
        return LRESULT(MAKELONG(WORD(p.x), WORD(p.y)));
    }
    case EM_CHARFROMPOS:
        return OnCharFromPos(e, lParam);
    case EM_SETREADONLY:
        SetStyleBit(e, ES_READONLY, wParam != 0);
        Redraw(e);
        return TRUE;
    case EM_CANUNDO:
        return e.Undo.Valid;
    case EM_EMPTYUNDOBUFFER:
        e.Undo = TUndo{};
        e.UndoOpen = false;
        return 0;
    case EM_GETMODIFY:
        return e.Modified;
    case EM_SETMODIFY:
        e.Modified = wParam != 0;
        return 0;
    case EM_SETPASSWORDCHAR:
        e.PasswordChar = char32_t(wParam);
        // A zero character also clears ES_PASSWORD, and a nonzero one sets it.
        SetStyleBit(e, ES_PASSWORD, wParam != 0);
        Reformat(e);
        ScrollToCaret(e);
        ViewChanged(e);
        return 0;
    case EM_GETPASSWORDCHAR:
        return LRESULT(e.PasswordChar);
    case EM_GETLINECOUNT:
        return LRESULT(e.Lines.size());
    case EM_LINEINDEX: {
        int line = int(wParam);
        // -1 means the caret's line; a line out of range gives -1.
        if (line == -1) line = CaretLine(e);
        if (line < 0 || line >= int(e.Lines.size())) return -1;
        return e.Lines[size_t(line)].Start;
    }
    case EM_LINEFROMCHAR: {
        int offset = int(wParam);
        // -1 gives the selection's first line when there is a selection, and the caret's line
        // otherwise. Other offsets are clamped into the text.
        if (offset == -1) return e.SelStart() != e.SelEnd() ? LineOf(e, e.SelStart()) : CaretLine(e);
        return LineOf(e, std::clamp(offset, 0, e.Length()));
    }
    case EM_LINELENGTH:
        return OnLineLength(e, wParam);
    case EM_GETLINE:
        return OnGetLine(e, wParam, lParam);
    case EM_LINESCROLL: {
        if (!e.Multi()) return FALSE;
        // lParam counts lines and wParam counts columns of average character width. Columns move
        // only with horizontal autoscroll, and a single-line edit returns FALSE.
        ScrollLines(e, int(lParam));
        if (e.AutoH()) e.ScrollX = std::clamp(e.ScrollX + int(wParam) * e.AveCharWidth, 0, MaxScrollX(e));
        ViewChanged(e);
        return TRUE;
    }
    case EM_GETFIRSTVISIBLELINE:
        return OnFirstVisible(e);
    case EM_SCROLLCARET:
        ScrollToCaret(e);
        ViewChanged(e);
        return TRUE;
    case EM_SCROLL: {
        if (!e.Multi()) return FALSE;
        int code = int(wParam);
        // Only the four line and page codes are accepted. The low word returns the lines moved,
        // which wraps into 16 bits when negative, and the high word returns TRUE.
        if (code < int(SB_LINEUP) || code > int(SB_PAGEDOWN)) return FALSE;
        int old = e.FirstLine;
        VScroll(e, code, 0);
        ViewChanged(e);
        return LRESULT(MAKELONG(WORD(e.FirstLine - old), WORD(TRUE)));
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT EditWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The edit's state is built and stored before the default handling, so any message from then
    // on finds it. Its style comes from the CREATESTRUCT when there is one, and an ordinal name is
    // not read as text.
    if (message == WM_NCCREATE) {
        auto e = std::make_shared<TEdit>();
        e->Handle = hwnd;
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        e->Style = cs ? DWORD(cs->style) : DWORD(GetWindowLongA(hwnd, GWL_STYLE));
        if (e->Style & ES_PASSWORD) e->PasswordChar = U'*';
        if (cs && cs->lpszName && (std::uintptr_t(cs->lpszName) >> 16) != 0)
            e->Text = DecodeUtf8(String(cs->lpszName));
        {
            std::lock_guard<std::mutex> guard(gEditsLock);
            Edits()[hwnd] = e;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The local shared_ptr keeps the TEdit alive for the whole call, even if a nested WM_NCDESTROY
    // removes it from the map. A dead or unknown edit gets only the default handling.
    std::shared_ptr<TEdit> e = FindEdit(hwnd);
    if (!e || e->Dead) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Dead is set before the state leaves the map, so a Notify still in progress further up
        // the stack sees the destruction and stops.
        e->Dead = true;
        {
            std::lock_guard<std::mutex> guard(gEditsLock);
            Edits().erase(hwnd);
        }
        WinCaretWindowDestroyed(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return Dispatch(*e, message, wParam, lParam);
}

struct TRegistrar {
    // The class is registered while this file's statics are constructed, with double-click
    // messages and global class style.
    TRegistrar() {
        WNDCLASSA wc;
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = EditWndProc;
        wc.lpszClassName = "EDIT";
        RegisterClassA(&wc);
    }
};
const TRegistrar gRegistrar;

} // namespace

// Returns a shared copy of the edit's state, or null for a handle that has none.
std::shared_ptr<TEdit> FindEdit(HWND window) {
    std::lock_guard<std::mutex> guard(gEditsLock);
    auto it = Edits().find(window);
    return it == Edits().end() ? nullptr : it->second;
}

void SyncWindowText(TEdit& e) {
    // The text is encoded before the lock is taken. The window record's Text then matches the
    // edit's own text for anyone reading it there.
    String text = EncodeUtf8(e.Text);
    using namespace WinInternal;
    TLock lock(StateMutex());
    if (TWnd* w = Find(e.Handle)) w->Text = std::move(text);
}

bool Notify(TEdit& e, WORD code) {
    if (e.Dead) return false;
    // The command goes to the parent with the control ID in the low word and the code in the high
    // word. With no parent nothing is sent. The result reports whether the edit outlived the
    // parent's handling.
    HWND parent = GetParent(e.Handle);
    if (parent) {
        WORD id = WORD(GetWindowLongA(e.Handle, GWL_ID));
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(e.Handle));
    }
    return !e.Dead;
}

bool ScrollToCaret(TEdit& e) {
    int oldFirst = e.FirstLine, oldX = e.ScrollX;
    int line = CaretLine(e);
    if (e.Multi()) {
        int visible = VisibleLines(e);
        // Vertically the view moves only as far as needed to bring the caret's line into view.
        if (line < e.FirstLine)
            e.FirstLine = line;
        else if (line >= e.FirstLine + visible)
            e.FirstLine = line - visible + 1;
    }
    if (e.AutoH()) {
        int width = std::max(1, FormatWidth(e));
        int x = CaretPos(e).x + e.ScrollX - int(e.Format.left); // content x of the caret
        // Moving left jumps a third of the width past the caret. With width 300, ScrollX 200 and a
        // caret at content x 50, ScrollX becomes max(0, 50 - 100) = 0. Moving right stops just
        // past it: x 520 gives ScrollX 221.
        if (x < e.ScrollX)
            e.ScrollX = std::max(0, x - width / 3);
        else if (x >= e.ScrollX + width)
            e.ScrollX = x - width + 1;
        // The upper bound allows scrolling beyond MaxScrollX when the caret lies past the widest
        // line.
        e.ScrollX = std::clamp(e.ScrollX, 0, std::max(MaxScrollX(e), x - width + 1));
    } else {
        e.ScrollX = 0;
    }
    return e.FirstLine != oldFirst || e.ScrollX != oldX;
}

void UpdateCaret(TEdit& e) {
    if (!e.Focused) return;
    POINT p = CaretPos(e);
    // Before the first character the caret stands in the left margin, one column before the
    // text, so that it leaves the first letter whole (a stem drawn at the text's first column);
    // between characters it stands on their boundary.
    if (p.x == int(e.Format.left) && e.MarginLeft > 0) --p.x;
    SetCaretPos(p.x, p.y);
}

void UpdateScrollBars(TEdit& e) {
    // A multi-line edit's bars stay in place, disabled while there is nothing to scroll.
    if (!e.Multi()) return;
    // The last values set for each bar are cached, so an unchanged bar costs no SetScrollInfo
    // call. SIF_DISABLENOSCROLL keeps a bar that has nothing to scroll shown but disabled.
    auto set = [&](int bar, int max, int page, int pos, TScrollState& last) {
        TScrollState now{max, page, pos};
        if (now.Max == last.Max && now.Page == last.Page && now.Pos == last.Pos) return;
        last = now;
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = UINT(std::max(0, page));
        si.nPos = pos;
        SetScrollInfo(e.Handle, bar, &si, TRUE);
    };
    // Vertical range 0..lines-1 with a page of visible lines; horizontal range 0..MaxWidth with a
    // page of the format width.
    if (e.Style & WS_VSCROLL) set(SB_VERT, int(e.Lines.size()) - 1, VisibleLines(e), e.FirstLine, e.VertBar);
    if (e.Style & WS_HSCROLL) set(SB_HORZ, e.MaxWidth, FormatWidth(e), e.ScrollX, e.HorzBar);
}

// The background is not erased, since Paint fills the whole client area.
void Redraw(TEdit& e) { InvalidateRect(e.Handle, nullptr, FALSE); }

void SelectionChanged(TEdit& e) {
    // Closes undo merging, so the next edit starts a new record.
    e.UndoOpen = false;
    ScrollToCaret(e);
    ViewChanged(e);
}

bool ReplaceSelection(TEdit& e, std::u32string text, TUndoKind undo, bool applyLimit) {
    const int start = e.SelStart(), end = e.SelEnd();
    bool maxed = false;
    if (applyLimit) {
        // Room is the limit minus the text that remains once the selection is gone. With a limit
        // of 10, a length of 8 and 2 characters selected, the room is 4, and a 6-character paste
        // is cut to 4.
        Int64 room = e.Limit - Int64(e.Length() - (end - start));
        if (Int64(text.size()) > room) {
            maxed = true;
            text.resize(size_t(std::max<Int64>(0, room)));
            // A line break is not split in two.
            if (!text.empty() && text.back() == U'\r') text.pop_back();
        }
    }
    // When the limit leaves nothing to insert, EN_MAXTEXT is sent and nothing changes. An empty
    // selection replaced by empty text is no change at all.
    if (maxed && text.empty()) {
        Notify(e, EN_MAXTEXT);
        return false;
    }
    if (start == end && text.empty()) return false;
    std::u32string deleted = e.Text.substr(size_t(start), size_t(end - start));
    e.Text.replace(size_t(start), size_t(end - start), text);
    Relayout(e);
    if (applyLimit && !Fits(e)) {
        // An edit that does not scroll takes only what it can show.
        maxed = true;
        // Characters come off the end of the insertion one at a time until the text fits again.
        while (!text.empty() && !Fits(e)) {
            e.Text.erase(size_t(start) + text.size() - 1, 1);
            text.pop_back();
            Relayout(e);
        }
        // When the text cannot fit, or the trimming left no change, the removed selection is put
        // back in place of what remains.
        if (!Fits(e) || (text.empty() && deleted.empty())) {
            e.Text.replace(size_t(start), text.size(), deleted);
            Relayout(e);
            Notify(e, EN_MAXTEXT);
            return false;
        }
    }
    RecordUndo(e, start, deleted, int(text.size()), undo);
    // The caret ends just after the inserted text, and EN_MAXTEXT goes out before the change
    // notifications.
    e.Anchor = e.Caret = start + int(text.size());
    e.CaretAtLineEnd = false;
    e.PreferredX = -1;
    e.Modified = true;
    if (maxed && !Notify(e, EN_MAXTEXT)) return false;
    return TextChanged(e, true);
}

bool DoUndo(TEdit& e) {
    if (!e.Undo.Valid) return false;
    TUndo u = e.Undo;
    // The record is clamped to the current text before use. The replaced text becomes the new
    // record, and the restored text is selected. Pos 5, Inserted 3, Deleted "xy" puts "xy" at 5,
    // selects 5..7, and stores Pos 5 with the three removed characters and Inserted 2.
    u.Pos = std::clamp(u.Pos, 0, e.Length());
    u.Inserted = std::clamp(u.Inserted, 0, e.Length() - u.Pos);
    std::u32string current = e.Text.substr(size_t(u.Pos), size_t(u.Inserted));
    e.Text.replace(size_t(u.Pos), size_t(u.Inserted), u.Deleted);
    // Undoing again puts the change back.
    e.Undo = TUndo{true, u.Pos, current, int(u.Deleted.size())};
    e.UndoOpen = false;
    e.Anchor = u.Pos;
    e.Caret = u.Pos + int(u.Deleted.size());
    e.CaretAtLineEnd = false;
    e.PreferredX = -1;
    e.Modified = true;
    Relayout(e);
    return TextChanged(e, true);
}

} // namespace WinEditImpl

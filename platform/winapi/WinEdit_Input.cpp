// The edit's keyboard, mouse, clipboard and context-menu handling.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/runtime/Strings.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinEdit_Internal.h"

namespace WinEditImpl {

namespace {

std::mutex gRunnerLock;
TEditContextMenuRunner& Runner() {
    // The runner is allocated once on first use and never deleted, so no destructor runs for it at
    // program exit; every read or write of it in this file holds gRunnerLock.
    static auto* runner = new TEditContextMenuRunner;
    return *runner;
}

bool IsDelimiter(char32_t c) { return IsBlank(c) || IsLineBreak(c); }

// Steps back one character, and in a multi-line edit treats a CR LF pair as one step: for
// "a\r\nb", offset 3 lands on the '\n' with '\r' before it, so the result is 1. A single-line edit
// never pairs them.
int PrevChar(const TEdit& e, int offset) {
    if (offset <= 0) return 0;
    --offset;
    if (e.Multi() && offset > 0 && e.Text[size_t(offset)] == U'\n' && e.Text[size_t(offset - 1)] == U'\r')
        --offset;
    return offset;
}

// The forward twin of PrevChar, clamped to Length(): for "a\r\nb", offset 1 is '\r' followed by
// '\n', so the result is 3.
int NextChar(const TEdit& e, int offset) {
    if (offset >= e.Length()) return e.Length();
    if (e.Multi() && e.Text[size_t(offset)] == U'\r' && offset + 1 < e.Length() &&
        e.Text[size_t(offset + 1)] == U'\n')
        return offset + 2;
    return offset + 1;
}

// GetKeyState sets the high bit of its SHORT result while the key is down, which makes the value
// negative.
bool Down(int key) { return GetKeyState(key) < 0; }

// Whether the window (through a subclass, maybe) takes this key rather than leaving it to a dialog.
bool WantsKey(TEdit& e, int key) {
    // WM_GETDLGCODE gets a WM_CHAR message for the key as its lParam, so a subclass can answer per
    // key. Tab counts as wanted with DLGC_WANTTAB or DLGC_WANTALLKEYS; any other key needs
    // DLGC_WANTALLKEYS.
    MSG msg;
    msg.hwnd = e.Handle;
    msg.message = WM_CHAR;
    msg.wParam = WPARAM(key);
    LRESULT code = SendMessageA(e.Handle, WM_GETDLGCODE, WPARAM(key), LPARAM(&msg));
    LRESULT wanted = key == VK_TAB ? (DLGC_WANTTAB | DLGC_WANTALLKEYS) : DLGC_WANTALLKEYS;
    return (code & wanted) != 0;
}

// ES_UPPERCASE is tested first, so it wins when both case styles are set.
char32_t ApplyCase(const TEdit& e, char32_t c) {
    if (e.Style & ES_UPPERCASE) return UnicodeToUpper(c);
    if (e.Style & ES_LOWERCASE) return UnicodeToLower(c);
    return c;
}

void ApplyCase(const TEdit& e, std::u32string& text) {
    for (char32_t& c : text)
        c = ApplyCase(e, c);
}

// With no selection, the anchor is moved back one character so that ReplaceSelection removes it; a
// selection is removed whole. At offset 0 with no selection nothing happens.
void Backspace(TEdit& e) {
    if (e.ReadOnly()) return;
    if (e.SelStart() == e.SelEnd()) {
        if (e.Caret == 0) return;
        e.Anchor = PrevChar(e, e.Caret);
    }
    ReplaceSelection(e, {}, TUndoKind::Backspace, false);
}

// With no selection, the anchor sits at the caret and the caret moves one character ahead, so a CR
// LF pair is deleted as a unit.
void DeleteForward(TEdit& e) {
    if (e.ReadOnly()) return;
    if (e.SelStart() == e.SelEnd()) {
        if (e.Caret >= e.Length()) return;
        e.Anchor = e.Caret;
        e.Caret = NextChar(e, e.Caret);
    }
    ReplaceSelection(e, {}, TUndoKind::Delete, false);
}

// The column Up, Down, Page Up and Page Down keep to, in client pixels of the current view.
int Column(TEdit& e) {
    // PreferredX is kept in content pixels (ScrollX added) so that a horizontal scroll between
    // presses does not shift the column; -1 means unset. Non-vertical key moves and mouse clicks
    // reset it.
    if (e.PreferredX < 0) e.PreferredX = CaretPos(e).x + e.ScrollX;
    return e.PreferredX - e.ScrollX;
}

// Picks the word at or just before the offset, else the run of blanks at it, else collapses to the
// offset. For "ab cd" at offset 2, the space is no word character but 'b' before it is, so s and t
// start at 1 and widen to 0..2, selecting "ab".
void SelectWordAt(TEdit& e, int offset) {
    const int n = e.Length();
    int s = offset, t = offset;
    auto word = [&](int i) { return i >= 0 && i < n && !IsDelimiter(e.Text[size_t(i)]); };
    auto blank = [&](int i) { return i >= 0 && i < n && IsBlank(e.Text[size_t(i)]); };
    if (word(offset) || word(offset - 1)) {
        if (!word(offset)) s = t = offset - 1;
        while (word(s - 1))
            --s;
        while (word(t))
            ++t;
    } else if (blank(offset)) {
        while (blank(s - 1))
            --s;
        while (blank(t))
            ++t;
    }
    e.Anchor = s;
    e.Caret = t;
    e.CaretAtLineEnd = false;
}

// Only the caret moves, so the anchor set at mouse-down stays fixed; SelectionChanged is skipped
// when neither the offset nor the line-end flag changed.
void ExtendTo(TEdit& e, POINT p) {
    bool atLineEnd = false;
    int offset = OffsetAt(e, p, &atLineEnd);
    if (offset == e.Caret && atLineEnd == e.CaretAtLineEnd) return;
    e.Caret = offset;
    e.CaretAtLineEnd = atLineEnd;
    SelectionChanged(e);
}

// Separators have Id 0 and are never enabled. Cut and Copy stay disabled while a password
// character is set, matching CopySelection, and Select All is disabled on empty text or when
// everything is already selected.
std::vector<TEditMenuItem> Items(const TEdit& e) {
    bool selection = e.SelStart() != e.SelEnd();
    bool readOnly = e.ReadOnly();
    bool password = e.PasswordChar != 0;
    bool all = e.SelStart() == 0 && e.SelEnd() == e.Length();
    return {
        {WM_UNDO, "&Undo", e.Undo.Valid && !readOnly},
        {0, "", false},
        {WM_CUT, "Cu&t", selection && !readOnly && !password},
        {WM_COPY, "&Copy", selection && !password},
        {WM_PASTE, "&Paste", !readOnly && IsClipboardFormatAvailable(CF_TEXT)},
        {WM_CLEAR, "&Delete", selection && !readOnly},
        {0, "", false},
        {EM_SETSEL, "Select &All", e.Length() > 0 && !all},
    };
}

} // namespace

// ---- Keys ------------------------------------------------------------------------------------

void OnKeyDown(TEdit& e, WPARAM key) {
    const bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
    int caret = e.Caret;
    bool atLineEnd = false;
    bool vertical = false;
    const bool selection = e.SelStart() != e.SelEnd();
    switch (int(key)) {
    case VK_LEFT:
        // Ctrl moves by word even over a selection; plain Left on a selection collapses to its
        // start instead of stepping.
        caret = ctrl ? WordLeft(e, e.Caret) : (!shift && selection) ? e.SelStart() : PrevChar(e, e.Caret);
        break;
    case VK_RIGHT:
        caret = ctrl ? WordRight(e, e.Caret) : (!shift && selection) ? e.SelEnd() : NextChar(e, e.Caret);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        // A single-line edit treats Up and Down as Left and Right. Page Up and Page Down keep the
        // caret but still reach the common tail, so without Shift they collapse the selection.
        if (!e.Multi()) {
            if (key == WPARAM(VK_UP)) caret = PrevChar(e, e.Caret);
            if (key == WPARAM(VK_DOWN)) caret = NextChar(e, e.Caret);
            break;
        }
        vertical = true;
        int x = Column(e);
        int line = CaretLine(e);
        int page = VisibleLines(e);
        int delta = key == WPARAM(VK_UP)      ? -1
                    : key == WPARAM(VK_DOWN)  ? 1
                    : key == WPARAM(VK_PRIOR) ? -page
                                              : page;
        int target = std::clamp(line + delta, 0, int(e.Lines.size()) - 1);
        if (key == WPARAM(VK_PRIOR) || key == WPARAM(VK_NEXT)) {
            // A page moves the view with the caret.
            int first = std::clamp(e.FirstLine + (target - line), 0, std::max(0, int(e.Lines.size()) - page));
            e.FirstLine = first;
        }
        caret = OffsetInLine(e, target, x, &atLineEnd);
        break;
    }
    case VK_HOME:
        // Ctrl+Home, or Home in a single line, goes to offset 0; otherwise to the first character
        // of the caret's line.
        caret = (ctrl || !e.Multi()) ? 0 : e.Lines[size_t(CaretLine(e))].Start;
        break;
    case VK_END:
        if (ctrl || !e.Multi()) {
            caret = e.Length();
        } else {
            int line = CaretLine(e);
            const TLine& l = e.Lines[size_t(line)];
            caret = l.Start + l.Length;
            // The line-end flag is set only when this line's Break is 0 and another line follows.
            atLineEnd = l.Break == 0 && line + 1 < int(e.Lines.size());
        }
        break;
    case VK_DELETE:
        // Shift+Delete cuts through the window; Ctrl+Delete does nothing. Returning here leaves
        // the caret bookkeeping below untouched.
        if (shift)
            SendMessageA(e.Handle, WM_CUT, 0, 0);
        else if (!ctrl)
            DeleteForward(e);
        return;
    // Shift+Insert pastes and Ctrl+Insert copies, both sent as messages so that a subclass can
    // intercept them.
    case VK_INSERT:
        if (shift)
            SendMessageA(e.Handle, WM_PASTE, 0, 0);
        else if (ctrl)
            SendMessageA(e.Handle, WM_COPY, 0, 0);
        return;
    default:
        return;
    }
    // Only vertical moves keep PreferredX, so a run of Up or Down presses holds one column across
    // short lines.
    if (!vertical) e.PreferredX = -1;
    e.Caret = caret;
    e.CaretAtLineEnd = atLineEnd;
    // With Shift the old anchor stays and the selection grows; otherwise the selection collapses
    // onto the new caret.
    if (!shift) e.Anchor = caret;
    SelectionChanged(e);
}

bool OnEditKey(TEdit& e, WPARAM key, bool ask) {
    // Only a bare Ctrl chord counts; with Shift or Alt also down, the key is left to others.
    if (!Down(VK_CONTROL) || Down(VK_SHIFT) || Down(VK_MENU)) return false;
    UINT command = 0;
    switch (int(key)) {
    case 'X':
        command = WM_CUT;
        break;
    case 'C':
        command = WM_COPY;
        break;
    case 'V':
        command = WM_PASTE;
        break;
    case 'Z':
        command = WM_UNDO;
        break;
    case 'A':
        command = EM_SETSEL;
        break;
    default:
        return false;
    }
    // A read-only edit copies and selects; the other keys are left to whom they may concern.
    if (e.ReadOnly() && command != WM_COPY && command != EM_SETSEL) return false;
    // In ask mode this only reports whether the key would be taken, without doing anything.
    if (ask) return true;
    // Through the window, so that a subclass does the command its own way.
    if (command == EM_SETSEL)
        SendMessageA(e.Handle, EM_SETSEL, 0, -1);
    else
        SendMessageA(e.Handle, command, 0, 0);
    return true;
}

void OnChar(TEdit& e, char32_t ch) {
    switch (ch) {
    // The control codes that Ctrl+letters produce as characters are routed through window messages
    // too; the handlers check read-only themselves.
    case 3: // Ctrl+C
        SendMessageA(e.Handle, WM_COPY, 0, 0);
        return;
    case 22: // Ctrl+V
        SendMessageA(e.Handle, WM_PASTE, 0, 0);
        return;
    case 24: // Ctrl+X
        SendMessageA(e.Handle, WM_CUT, 0, 0);
        return;
    case 26: // Ctrl+Z
        SendMessageA(e.Handle, WM_UNDO, 0, 0);
        return;
    case 8:
        Backspace(e);
        return;
    // Enter inserts CR LF (two characters) only in a writable multi-line edit whose window claims
    // all keys through WM_GETDLGCODE.
    case 13:
        if (e.Multi() && !e.ReadOnly() && WantsKey(e, VK_RETURN))
            ReplaceSelection(e, U"\r\n", TUndoKind::Typing, true);
        return;
    case 9:
        if (!e.ReadOnly() && WantsKey(e, VK_TAB)) ReplaceSelection(e, U"\t", TUndoKind::Typing, true);
        return;
    default:
        break;
    }
    // Any other control code and DEL are dropped, as is all typing into a read-only edit.
    if (ch < 0x20 || ch == 0x7F || e.ReadOnly()) return;
    ReplaceSelection(e, std::u32string(1, ApplyCase(e, ch)), TUndoKind::Typing, true);
}

// ---- Mouse ---------------------------------------------------------------------------------------

void OnMouseDown(TEdit& e, POINT p, WPARAM keys, bool doubleClick) {
    // SetFocus can run focus handlers that destroy the edit, so Dead is checked before e is
    // touched again.
    if (GetFocus() != e.Handle) {
        SetFocus(e.Handle);
        if (e.Dead) return;
    }
    if (doubleClick) {
        SelectWordAt(e, OffsetAt(e, p));
    } else {
        bool atLineEnd = false;
        int offset = OffsetAt(e, p, &atLineEnd);
        e.Caret = offset;
        e.CaretAtLineEnd = atLineEnd;
        // A Shift-click keeps the anchor and extends the selection; a plain click collapses it at
        // the clicked offset.
        if (!(keys & MK_SHIFT)) e.Anchor = offset;
        e.Dragging = true;
        e.DragPoint = p;
        // Capture keeps mouse moves and the button release coming while the pointer is outside the
        // window.
        SetCapture(e.Handle);
    }
    e.PreferredX = -1;
    SelectionChanged(e);
}

void OnMouseMove(TEdit& e, POINT p) {
    if (!e.Dragging) return;
    e.DragPoint = p;
    ExtendTo(e, p);
    // Outside the text the view keeps scrolling on the clock while the button is held.
    bool outside = !PtInRect(&e.Format, p);
    if (outside && !e.DragTimer) {
        SetTimer(e.Handle, DragTimerId, 100, nullptr);
        e.DragTimer = true;
    } else if (!outside && e.DragTimer) {
        KillTimer(e.Handle, DragTimerId);
        e.DragTimer = false;
    }
}

void OnDragTimer(TEdit& e) {
    // A tick that arrives after the drag has ended stops its own timer.
    if (!e.Dragging) {
        KillTimer(e.Handle, DragTimerId);
        e.DragTimer = false;
        return;
    }
    ExtendTo(e, e.DragPoint);
}

void OnMouseUp(TEdit& e) {
    e.Dragging = false;
    // The timer is killed only if it is running, and capture is released only if this edit holds
    // it.
    if (e.DragTimer) KillTimer(e.Handle, DragTimerId);
    e.DragTimer = false;
    if (GetCapture() == e.Handle) ReleaseCapture();
}

// ---- Clipboard ---------------------------------------------------------------------------------

void CopySelection(TEdit& e) {
    // A password never leaves the edit.
    if (e.PasswordChar || e.SelStart() == e.SelEnd()) return;
    // The selected characters go out as UTF-8 with a terminating NUL, hence the size + 1.
    String text = EncodeUtf8(e.Text, size_t(e.SelStart()), size_t(e.SelEnd() - e.SelStart()));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return;
    char* bytes = static_cast<char*>(GlobalLock(block));
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(e.Handle)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // A successful SetClipboardData hands the block to the clipboard; only on failure is it freed
    // here.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
}

void CutSelection(TEdit& e) {
    // CopySelection copies nothing for a password, so cutting is refused rather than deleting text
    // that never reached the clipboard.
    if (e.ReadOnly() || e.PasswordChar || e.SelStart() == e.SelEnd()) return;
    CopySelection(e);
    ReplaceSelection(e, {}, TUndoKind::Fresh, false);
}

void PasteClipboard(TEdit& e) {
    if (e.ReadOnly()) return;
    if (!OpenClipboard(e.Handle)) return;
    String text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        std::size_t size = GlobalSize(data);
        // strnlen is bounded by the block's size, so a block without a NUL is not read past its
        // end.
        if (bytes) text.assign(bytes, strnlen(bytes, size));
        GlobalUnlock(data);
    }
    // The clipboard is closed before the text is changed.
    CloseClipboard();
    std::u32string chars = DecodeUtf8(text);
    if (!e.Multi()) {
        // A single line takes the first line of what is pasted.
        auto cut = std::find_if(chars.begin(), chars.end(), IsLineBreak);
        chars.erase(cut, chars.end());
    }
    // An empty paste, or one that begins with a line break in a single-line edit, leaves the
    // selection as it was.
    if (chars.empty()) return;
    ApplyCase(e, chars);
    ReplaceSelection(e, std::move(chars), TUndoKind::Fresh, true);
}

void ClearSelection(TEdit& e) {
    if (e.ReadOnly() || e.SelStart() == e.SelEnd()) return;
    ReplaceSelection(e, {}, TUndoKind::Fresh, false);
}

// ---- Context menu ------------------------------------------------------------------------------

void OnContextMenu(TEdit& e, LPARAM screen) {
    if (GetFocus() != e.Handle) {
        SetFocus(e.Handle);
        if (e.Dead) return;
    }
    // The runner is copied under the lock and called outside it, so a runner may itself call
    // WinEditSetContextMenuRunner without deadlocking the non-recursive mutex.
    TEditContextMenuRunner runner;
    {
        std::lock_guard<std::mutex> guard(gRunnerLock);
        runner = Runner();
    }
    if (!runner) return;
    POINT at = MakePointFromLParam(screen);
    // An lParam of -1 marks a WM_CONTEXTMENU from the keyboard; the menu then opens just below the
    // caret's line.
    if (screen == -1) {
        // From the keyboard: at the caret.
        at = CaretPos(e);
        at.y += e.LineHeight;
        ClientToScreen(e.Handle, &at);
    }
    // The handle is kept because the runner can destroy the edit; Dead is checked before the
    // command is carried out.
    HWND window = e.Handle;
    UINT id = runner(window, at, Items(e));
    if (id && !e.Dead) WinEditContextMenuCommand(window, id);
}

} // namespace WinEditImpl

using namespace WinEditImpl;

std::vector<TEditMenuItem> WinEditContextMenuItems(HWND edit) {
    auto e = FindEdit(edit);
    // An unknown or dead handle yields no items, so any command for it is refused.
    if (!e || e->Dead) return {};
    return Items(*e);
}

bool WinEditContextMenuCommand(HWND edit, UINT id) {
    // Id 0 is a separator or no choice. The items are rebuilt now, so a command is checked against
    // the edit's current state.
    if (id == 0) return false;
    bool enabled = false;
    for (const TEditMenuItem& item : WinEditContextMenuItems(edit))
        if (item.Id == id) enabled = item.Enabled;
    if (!enabled) return false;
    // Select All is EM_SETSEL with anchor 0 and caret -1, the end of the text.
    if (id == EM_SETSEL)
        SendMessageA(edit, EM_SETSEL, 0, -1);
    else
        SendMessageA(edit, id, 0, 0);
    return true;
}

TEditContextMenuRunner WinEditSetContextMenuRunner(TEditContextMenuRunner runner) {
    std::lock_guard<std::mutex> guard(gRunnerLock);
    // The previous runner is returned so a caller can restore it; installing an empty function
    // makes OnContextMenu show nothing.
    TEditContextMenuRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

// The memo editor: line breaks of inserted text, the short display text, the properties, keys,
// the insertion limit of clipboard messages, the value written through the native memo, scroll
// bars, window classes and a stored memo.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"
#include "platform/winapi/WinEdit.h"
#include "platform/winapi/WinScroll.h"
#include "suite/controls/qzButtonEdit.h"
#include "suite/controls/qzCalc.h"
#include "suite/controls/qzHyperLinkEdit.h"
#include "suite/controls/qzMRUEdit.h"
#include "suite/controls/qzMemo.h"
#include "tests/support/ClipboardText.h"
#include "tests/support/FormFixture.h"

namespace {

// Counts the two notices apart: OnChange calls raise Changes, and OnEditValueChanged calls raise
// ValueChanges.
struct EventLog {
    Integer Changes = 0;
    Integer ValueChanges = 0;
    void Changed(TObject*) { ++Changes; }
    void ValueChanged(TObject*) { ++ValueChanges; }
};

// Each test gets a memory clipboard and a fixed cursor. SetUp installs them and TearDown undoes
// them in reverse: all keys up, then the base teardown, then the previous clipboard store.
class MemoTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        testsupport::TFormFixture::SetUp();
        // Puts the cursor at the screen origin, so every test starts with the pointer in the same
        // place.
        SetCursorPos(0, 0);
        // Clipboard calls now reach the in-memory Clipboard member. The store that was installed
        // before is kept so TearDown can put it back.
        FOldClipboard = SetClipboardStore(&Clipboard);
    }
    void TearDown() override {
        // Two hundred fifty-six zero bytes mark every virtual key as up. This releases any key a
        // test left down through WinInputKey.
        SetKeyboardState(std::vector<BYTE>(256, 0).data());
        testsupport::TFormFixture::TearDown();
        // The previous store is restored only after the base teardown, so the form is destroyed
        // while the memory store is still in place.
        SetClipboardStore(FOldClipboard);
    }
    // Makes a memo owned and parented by Form and shows the form. Messages are processed before
    // any text is set, so the native windows exist. An empty text skips SetEditValue. Focus is
    // given last and the messages are processed again.
    TqzMemo* ShownMemo(const String& text = String()) {
        auto* memo = new TqzMemo(Form);
        memo->SetParent(Form);
        memo->SetLeft(10);
        memo->SetTop(10);
        Form->Show();
        App->ProcessMessages();
        // Text goes in only after the form is shown and its messages are handled.
        if (!text.empty()) memo->SetEditValue(Variant(text));
        memo->SetFocus();
        App->ProcessMessages();
        return memo;
    }
    // Returns the native window of the inner control; messages sent to it bypass the outer editor.
    static HWND Inner(TqzMemo* memo) { return memo->GetInnerControl()->GetHandle(); }
    // Reads the inner control's text, not the editor's edit value.
    static String InnerText(TqzMemo* memo) { return memo->GetInnerControl()->GetText(); }

    TMemoryClipboardStore Clipboard;

private:
    TClipboardStore* FOldClipboard = nullptr;
};

// Checks NormalizeLineBreaks directly, then checks text inserted through the native
// replace-selection message.
TEST_F(MemoTest, LineBreaksOfInsertedTextAreNormalised) {
    struct Case {
        const char* Text;
        const char* Normalised;
    };
    // A "\r\n" pair is kept and matched before "\n\r", while each "\n\r" becomes two "\r\n"
    // breaks. So "a\r\n\rb" keeps its lone "\r", and "\n\r\n\r" gives four breaks. A lone "\r" or
    // "\n" stays, and empty stays empty.
    const Case cases[] = {
        {"a\n\rb", "a\r\n\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb\nc", "a\rb\nc"},
        {"\n\r\n\r", "\r\n\r\n\r\n\r\n"},
        {"a\r\n\rb", "a\r\n\rb"},
        {"end\n\r", "end\r\n\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Labels any failure with the raw input.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Normalised, NormalizeLineBreaks(c.Text));
    }
    // The native memo's replace-selection message inserts the normalised text.
    TqzMemo* memo = ShownMemo();
    // The ANSI replace-selection message inserts at the empty selection of the empty memo.
    SendMessageA(Inner(memo), EM_REPLACESEL, 0, LPARAM("a\n\rb"));
    EXPECT_EQ("a\r\n\r\nb", InnerText(memo));
    // The edit value follows the normalised native text.
    EXPECT_EQ("a\r\n\r\nb", VarToStr(memo->GetEditValue()));
}

TEST_F(MemoTest, TheShortDisplayTextIsTheFirstLine) {
    // Properties without an owner are enough for the display-text functions.
    TqzMemoProperties p(nullptr);
    struct Case {
        String Value;
        String Short;
    };
    // The short text ends at the first "\r" or "\n" and is at most 250 characters. A 260-character
    // first line is cut to 250 before its line break is reached.
    const std::vector<Case> cases = {
        {"first\r\nsecond", "first"},
        {"first\nsecond", "first"},
        {"one line", "one line"},
        {String(300, 'x'), String(250, 'x')},
        {String(260, 'x') + "\r\nsecond", String(250, 'x')},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToWide(c.Short), p.GetDisplayTextWide(Variant(c.Value)));
        // With the second argument true the whole value comes back unchanged.
        EXPECT_EQ(StringToWide(c.Value), p.GetDisplayTextWide(Variant(c.Value), true));
    }
    // With a limit of 0 only the line break cuts the text; with a limit of 3 the text is cut to
    // three characters.
    EXPECT_EQ("ab", CutToFirstLine("ab\rcd", 0));
    EXPECT_EQ("abc", CutToFirstLine("abcdef", 3));
}

TEST_F(MemoTest, PropertiesKeepTheirRulesAndAssignLeavesTheLineCount) {
    TqzMemoProperties p(nullptr);
    EXPECT_FALSE(p.GetAutoSelect());
    EXPECT_EQ(taTopJustify, p.GetAlignment()->GetVert());
    EXPECT_TRUE(p.IsMultiLine());
    // A negative visible line count is stored as 0.
    p.SetVisibleLineCount(-5);
    EXPECT_EQ(0, p.GetVisibleLineCount());
    TqzMemoProperties source(nullptr);
    source.SetScrollBars(ssBoth);
    source.SetWantReturns(false);
    source.SetWantTabs(true);
    source.SetWordWrap(false);
    source.SetVisibleLineCount(7);
    p.SetVisibleLineCount(3);
    // Assign copies the scroll bars, the Want flags and word wrap, but not the visible line count.
    // So p keeps 3, not the source's 7.
    p.Assign(&source);
    EXPECT_EQ(ssBoth, p.GetScrollBars());
    EXPECT_FALSE(p.GetWantReturns());
    EXPECT_TRUE(p.GetWantTabs());
    // WantsTabKey follows WantTabs.
    EXPECT_TRUE(p.WantsTabKey());
    EXPECT_FALSE(p.GetWordWrap());
    EXPECT_EQ(3, p.GetVisibleLineCount());
}

TEST_F(MemoTest, CtrlASelectsEverythingOnlyWithText) {
    TqzMemo* memo = ShownMemo();
    const TShiftState ctrl{ssCtrl};
    Word key = 'A';
    // In an empty memo Ctrl+A is not handled, so the key stays 'A'.
    memo->HandleEditKeyDown(key, ctrl);
    EXPECT_EQ('A', key) << "an empty memo";
    memo->SetEditValue(Variant(String("one\r\ntwo")));
    key = 'A';
    TShiftState ctrlShift{ssCtrl, ssShift};
    // Ctrl+Shift+A is also left alone and selects nothing.
    memo->HandleEditKeyDown(key, ctrlShift);
    EXPECT_EQ('A', key) << "with Shift";
    EXPECT_EQ(0, memo->GetSelLength());
    key = 'A';
    memo->HandleEditKeyDown(key, ctrl);
    EXPECT_EQ(0, key);
    // A handled key is set to 0. Eight is the whole length of "one\r\ntwo": 3 + 2 + 3.
    EXPECT_EQ(8, memo->GetSelLength());
}

TEST_F(MemoTest, EnterThatActivatesAnInPlaceMemoIsNotTyped) {
    // The second constructor argument is true, which makes the memo this test calls in-place.
    auto* memo = new TqzMemo(Form, true);
    memo->SetParent(Form);
    memo->SetBounds(10, 10, 150, 60);
    Form->Show();
    App->ProcessMessages();
    // ActivateByKey takes this pointer by reference. Whatever it leaves there is deleted at the
    // end of the test.
    TqzCustomEditData* data = nullptr;
    // An Enter that activates the memo is not typed, while a character that activates it is typed.
    memo->ActivateByKey(U'\r', data);
    App->ProcessMessages();
    EXPECT_EQ("", InnerText(memo));
    memo->ActivateByKey(U'x', data);
    App->ProcessMessages();
    EXPECT_EQ("x", InnerText(memo));
    delete data;
}

// Keys typed as real input go through the application loop, which announces each key-down to
// the native memo first: the editor sees each key once, a key it leaves types its character
// once, and while the editor sees an announced Escape the native memo leaves Escape to the form.
TEST_F(MemoTest, KeysThroughTheLoopReachTheEditorOnceAndEscapeIsLeftToTheForm) {
    TqzMemo* memo = ShownMemo();
    // On each key-down this records two things: whether the inner memo reports a pending Escape,
    // and whether its WM_GETDLGCODE answer includes DLGC_WANTALLKEYS.
    struct TKeyLog {
        TqzCustomInnerMemo* Inner = nullptr;
        int Downs = 0;
        int Presses = 0;
        std::vector<bool> EscapePending;
        std::vector<bool> WantsAllKeys;
        void Down(TObject*, Word&, TShiftState) {
            ++Downs;
            EscapePending.push_back(Inner->IsEscapePending());
            WantsAllKeys.push_back(
                (SendMessageA(Inner->GetHandle(), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) != 0);
        }
        void Press(TObject*, char32_t&) { ++Presses; }
    } log;
    // The log needs the inner memo control. The assertion stops the test before a null control
    // could be used in Down.
    log.Inner = memo->GetInnerMemoControl();
    ASSERT_NE(nullptr, log.Inner);
    memo->OnKeyDown = MakeEvent(&log, &TKeyLog::Down);
    memo->OnKeyPress = MakeEvent(&log, &TKeyLog::Press);
    // Feeds the key through WinInputKey in two calls that differ only in the last flag, then lets
    // the loop deliver the resulting messages.
    auto type = [this](UINT key) {
        WinInputKey(key, false, true);
        WinInputKey(key, false, false);
        App->ProcessMessages();
    };
    type('A');
    type('B');
    // No Shift is held, so the letters type lowercase.
    EXPECT_EQ("ab", InnerText(memo));
    EXPECT_EQ(2, log.Downs);
    EXPECT_EQ(2, log.Presses);
    type(VK_ESCAPE);
    ASSERT_EQ(3, log.Downs);
    // The pending Escape shows only on the third key-down. On that key the native memo stops
    // asking for all keys, so Escape reaches the form.
    EXPECT_EQ((std::vector<bool>{false, false, true}), log.EscapePending);
    EXPECT_EQ((std::vector<bool>{true, true, false}), log.WantsAllKeys);
    // The pending state is cleared once the editor has seen the key.
    EXPECT_FALSE(log.Inner->IsEscapePending()) << "only while the editor sees the key";
}

TEST_F(MemoTest, InsertionsOfClipboardMessagesKeepToMaxLength) {
    TqzMemo* memo = ShownMemo();
    memo->GetProperties()->SetMaxLength(5);
    struct Case {
        const char* Before;
        bool ClipboardMessage;
        const char* Inserted;
        const char* After;
        bool Modified;
    };
    // With MaxLength 5 a clipboard message inserts only what fits. "abc" plus "xyz" gives "abcxy"
    // and marks the memo modified. A full "abcde" takes nothing and stays unmodified. An insertion
    // from code ignores the limit and is not counted as modified.
    const Case cases[] = {
        {"abc", true, "xyz", "abcxy", true},
        {"abcde", true, "xyz", "abcde", false},
        {"abc", false, "xyz", "abcxyz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Inserted + std::string(c.ClipboardMessage ? " in a clipboard message" : " from code"));
        memo->SetEditValue(Variant(String(c.Before)));
        // Clearing the flag first makes Modified reflect only this case's insertion.
        memo->SetModifiedFlag(false);
        // Puts the caret at the end of the text, measured in UTF-8 characters, with no selection.
        memo->SetSelection(Utf8Length(c.Before), 0);
        memo->SetHandlingClipboardMessage(c.ClipboardMessage);
        memo->SetUserInput(c.ClipboardMessage);
        memo->SetSelText(c.Inserted);
        // Both flags are reset, so the next case and the later paste start from plain code
        // insertion.
        memo->SetHandlingClipboardMessage(false);
        memo->SetUserInput(false);
        EXPECT_EQ(c.After, InnerText(memo));
        EXPECT_EQ(c.Modified, memo->GetModified());
    }
    // A paste through the native memo stops at MaxLength too.
    memo->SetEditValue(Variant(String("abc")));
    memo->SetSelection(3, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Four bytes hold "xyz" and its terminating zero, as CF_TEXT needs.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "xyz", 4);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    // The native paste also stops at five characters.
    SendMessageA(Inner(memo), WM_PASTE, 0, 0);
    EXPECT_EQ("abcxy", InnerText(memo));
}

TEST_F(MemoTest, AReadOnlyMemoCopiesOnCutAndIgnoresPasteAndClear) {
    TqzMemo* memo = ShownMemo("alpha beta");
    // Puts the text, with its terminating zero, on the clipboard as CF_TEXT.
    auto putText = [](const char* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    };
    auto clipboardText = [] { return testsupport::ClipboardText(); };
    memo->GetProperties()->SetReadOnly(true);
    memo->SetSelection(0, 5);
    // On a read-only memo a cut copies the selected "alpha" but leaves the text in place.
    SendMessageA(Inner(memo), WM_CUT, 0, 0);
    EXPECT_EQ("alpha", clipboardText());
    EXPECT_EQ("alpha beta", InnerText(memo));
    putText("new");
    SendMessageA(Inner(memo), WM_PASTE, 0, 0);
    // Paste and clear are both ignored while read-only.
    SendMessageA(Inner(memo), WM_CLEAR, 0, 0);
    EXPECT_EQ("alpha beta", InnerText(memo));
    // Editable again: the cut takes the text out, the user's change marks the memo modified.
    memo->GetProperties()->SetReadOnly(false);
    memo->SetModifiedFlag(false);
    // The selection starts at 5 and is 5 long, so it covers " beta".
    memo->SetSelection(5, 5);
    SendMessageA(Inner(memo), WM_CUT, 0, 0);
    EXPECT_EQ(" beta", clipboardText());
    EXPECT_EQ("alpha", InnerText(memo));
    EXPECT_TRUE(memo->GetModified());
    // Removes "al" from "alpha".
    memo->SetSelection(0, 2);
    SendMessageA(Inner(memo), WM_CLEAR, 0, 0);
    EXPECT_EQ("pha", InnerText(memo));
    // From code a cleared selection leaves Modified false.
    memo->SetModifiedFlag(false);
    memo->SetSelection(0, 1);
    // Clearing from code removes "p". The edit value follows, but Modified stays false.
    memo->ClearSelection();
    EXPECT_EQ("ha", InnerText(memo));
    EXPECT_EQ("ha", VarToStr(memo->GetEditValue()));
    EXPECT_FALSE(memo->GetModified());
}

TEST_F(MemoTest, SeveralLinesWrittenIntoTheNativeMemoGiveOneChange) {
    TqzMemo* memo = ShownMemo();
    EventLog log;
    memo->GetProperties()->OnChange = MakeEvent(&log, &EventLog::Changed);
    memo->GetProperties()->OnEditValueChanged = MakeEvent(&log, &EventLog::ValueChanged);
    // Four lines written through the inner edit raise at most one OnChange and no
    // OnEditValueChanged.
    memo->GetInnerEdit()->SetEditValue(Variant(String("one\r\ntwo\r\nthree\r\nfour")));
    EXPECT_LE(log.Changes, 1);
    EXPECT_EQ(0, log.ValueChanges);
    EXPECT_EQ(4, memo->GetLines()->GetCount());
    EXPECT_EQ("three", memo->GetLines()->GetStrings(2));
    // The caret by column and line.
    memo->GetInnerMemo()->SetCaretPos(POINT{2, 1});
    EXPECT_EQ(7, memo->GetSelStart());
    EXPECT_EQ(0, memo->GetSelLength());
    EXPECT_EQ(2, memo->GetInnerMemo()->GetCaretPos().x);
    EXPECT_EQ(1, memo->GetInnerMemo()->GetCaretPos().y);
}

TEST_F(MemoTest, AVisibleLineCountMakesTheHeightFollowTheRows) {
    TqzMemo* memo = ShownMemo("one");
    EXPECT_FALSE(memo->IsAutoHeight());
    // Without a visible line count the memo is not auto-sized and keeps the height it was created
    // with.
    EXPECT_EQ(89, memo->GetHeight());
    memo->GetProperties()->SetVisibleLineCount(3);
    App->ProcessMessages();
    EXPECT_TRUE(memo->IsAutoHeight());
    const Integer three = memo->GetHeight();
    memo->GetProperties()->SetVisibleLineCount(6);
    App->ProcessMessages();
    const Integer six = memo->GetHeight();
    EXPECT_GT(six, three);
    // Going from three to six rows adds three equal rows, so the height difference divides by 3.
    EXPECT_EQ(0, (six - three) % 3) << "three more rows of one height";
    auto* inplace = new TqzMemo(Form, true);
    inplace->GetProperties()->SetVisibleLineCount(3);
    // An in-place memo ignores the visible line count for its height.
    EXPECT_FALSE(inplace->IsAutoHeight());
}

TEST_F(MemoTest, WindowClassesRedrawOnlyWhatWrappingNeeds) {
    struct Case {
        TScrollStyle Bars;
        bool WordWrap;
        bool HorzRedraw;
    };
    // Vertical redraw is never set. Horizontal redraw is set only when word wrap is on and no
    // horizontal bar is shown.
    const Case cases[] = {{ssNone, true, true}, {ssNone, false, false}, {ssVertical, true, true},
                          {ssHorizontal, true, false}, {ssBoth, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.Bars)) + (c.WordWrap ? " wrapping" : ""));
        auto* memo = new TqzMemo(Form);
        memo->GetProperties()->SetScrollBars(c.Bars);
        memo->GetProperties()->SetWordWrap(c.WordWrap);
        memo->SetParent(Form);
        // Both handles must exist before their class styles can be read.
        memo->HandleNeeded();
        memo->GetInnerControl()->HandleNeeded();
        // Checks the outer window and the inner native window alike.
        for (HWND window : {memo->GetHandle(), Inner(memo)}) {
            const ULONG_PTR style = GetClassLongA(window, GCL_STYLE);
            EXPECT_EQ(0u, style & CS_VREDRAW);
            EXPECT_EQ(c.HorzRedraw, (style & CS_HREDRAW) != 0);
        }
        delete memo;
    }
}

TEST_F(MemoTest, TheOverlayBarsFollowTheNativeScrolling) {
    TqzMemo* memo = ShownMemo();
    memo->GetProperties()->SetScrollBars(ssVertical);
    String text;
    // Forty lines give the vertical bar a range to page through.
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    memo->SetEditValue(Variant(text));
    App->ProcessMessages();
    TqzControlScrollBar* bar = memo->GetVScrollBar();
    ASSERT_NE(nullptr, bar);
    // The user pages down: the overlay bar is updated after the key.
    for (int i = 0; i < 3; ++i) {
        // The page keys go straight to the inner window, bypassing the loop.
        SendMessageA(Inner(memo), WM_KEYDOWN, VK_NEXT, 0);
        SendMessageA(Inner(memo), WM_KEYUP, VK_NEXT, 0);
    }
    App->ProcessMessages();
    const int native = GetScrollPos(Inner(memo), SB_VERT);
    EXPECT_GT(native, 0);
    EXPECT_EQ(native, bar->GetPosition());
    // And the other way: the overlay bar scrolls the native memo.
    Integer position = 0;
    // One line down moves the native memo one step, and the new position is written into position.
    memo->ScrollContent(sbVertical, scLineDown, position);
    EXPECT_EQ(native + 1, position);
    EXPECT_EQ(native + 1, GetScrollPos(Inner(memo), SB_VERT));
}

TEST_F(MemoTest, TheCornerBetweenBothNativeBarsIsButtonFace) {
    TqzMemo* memo = ShownMemo();
    memo->GetProperties()->SetScrollBars(ssBoth);
    memo->GetProperties()->SetWordWrap(false);
    App->ProcessMessages();
    HWND inner = Inner(memo);
    SCROLLBARINFO horz{}, vert{};
    // GetScrollBarInfo needs cbSize set on each structure before the call.
    horz.cbSize = vert.cbSize = sizeof(SCROLLBARINFO);
    ASSERT_TRUE(GetScrollBarInfo(inner, OBJID_HSCROLL, &horz));
    ASSERT_TRUE(GetScrollBarInfo(inner, OBJID_VSCROLL, &vert));
    // Forces the frame, and with it the corner between the two bars, to be painted now.
    RedrawWindow(inner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageA(inner, WM_NCPAINT, 1, 0);
    // Starts from the screen point where the vertical bar's column meets the horizontal bar's row,
    // with a small offset into the corner.
    POINT corner{vert.rcScrollBar.left + 2, horz.rcScrollBar.top + 2};
    ::ScreenToClient(inner, &corner);
    HDC dc = GetWindowDC(inner);
    const COLORREF pixel = GetPixel(dc, corner.x + 2, corner.y + 2);
    ReleaseDC(inner, dc);
    // The pixel is compared with the button-face colour converted to RGB.
    EXPECT_EQ(COLORREF(ColorToRGB(clBtnFace)), pixel);
}

TEST_F(MemoTest, AStoredMemoKeepsItsTextInLines) {
    TqzMemo* memo = ShownMemo("alpha\r\nbeta");
    memo->SetName("Notes");
    memo->GetProperties()->SetScrollBars(ssVertical);
    // The stored form keeps the memo's text under Lines.Strings and writes no EditValue.
    const String written = WriteComponentText(Form);
    EXPECT_EQ(String::npos, written.find("EditValue")) << written;
    EXPECT_NE(String::npos, written.find("Lines.Strings")) << written;
    // The copy is a fresh form with no owner; the unique_ptr frees it at the end of the test.
    std::unique_ptr<TForm> copy(TForm::CreateNew(nullptr));
    ReadComponentText(written, copy.get());
    auto* read = dynamic_cast<TqzMemo*>(copy->FindComponent("Notes"));
    ASSERT_NE(nullptr, read) << written;
    // The stored lines come back as lines, each with its line break.
    ASSERT_EQ(2, read->GetLines()->GetCount());
    EXPECT_EQ("beta", read->GetLines()->GetStrings(1));
    // The edit value must begin with the two lines; the trailing line break is allowed but not
    // required.
    EXPECT_EQ(0u, VarToStr(read->GetEditValue()).find("alpha\r\nbeta"));
    EXPECT_EQ(ssVertical, read->GetProperties()->GetScrollBars());
}

TEST_F(MemoTest, TheEditorsAreRegisteredWithTheirDescriptions) {
    TqzRegisteredClasses* registry = GetEditPropertiesRegistry();
    struct Case {
        TClass Class;
        const char* Text;
    };
    // Each registered text is the editor's name and its description, joined by '|'.
    const Case cases[] = {
        {TqzButtonEditProperties::StaticClass(), "ButtonEdit|Represents an edit control with embedded buttons"},
        {TqzCalcEditProperties::StaticClass(), "CalcEdit|Represents an edit control with a dropdown calculator window"},
        {TqzHyperLinkEditProperties::StaticClass(), "HyperLink|Represents a text editor with hyperlink functionality"},
        {TqzMemoProperties::StaticClass(), "Memo|Represents an edit control that allows editing memo data"},
        {TqzMRUEditProperties::StaticClass(),
         "MRUEdit|Represents a text editor displaying the list of most recently used items (MRU) within a "
         "dropdown window"},
    };
    for (const Case& c : cases) {
        // IndexOfClass gives -1 for an unregistered class. The assertion stops the test before
        // GetText(-1) would be called.
        const Integer index = registry->IndexOfClass(c.Class);
        ASSERT_NE(-1, index) << c.Text;
        EXPECT_EQ(c.Text, registry->GetText(index));
    }
}

} // namespace

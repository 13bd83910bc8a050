// The hyperlink editor: the prefix a confirmed text gets, how clicks, keys and the start-click
// handler open the link through a recording desktop opener, the stored prefix and the link look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/ObjectText.h"
#include "platform/winapi/Shell.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"
#include "suite/controls/qzHyperLinkEdit.h"
#include "tests/support/FormFixture.h"

namespace {

// Counts calls of the start-click event; AStartClickHandlerReplacesOpening expects two, one from
// the double click and one from OpenLink.
struct StartLog {
    Integer Starts = 0;
    void Started(TObject*) { ++Starts; }
};

// SetUp swaps the shell opener for a recorder and TearDown puts the previous opener back, so each
// test reads the opens it caused from Opened.
class HyperLinkEditTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        testsupport::TFormFixture::SetUp();
        SetCursorPos(0, 0);
        FOldOpener = ShellSetOpener([this](const TShellOpenRequest& request) {
            Opened.push_back(request.Verb + " " + request.File + " " + std::to_string(request.ShowCmd));
            return true;
        });
    }
    void TearDown() override {
        ShellSetOpener(FOldOpener);
        // Clears all 256 key states, so a Ctrl a test pressed through SetKeyboardState does not
        // stay down for the next test.
        SetKeyboardState(std::vector<BYTE>(256, 0).data());
        testsupport::TFormFixture::TearDown();
    }
    // The form is shown and its messages handled before SetFocus, so the editor has a visible
    // window to take the focus; the editor stays focused for the test's clicks and keys.
    TqzHyperLinkEdit* FocusedEditor(const String& text) {
        auto* editor = new TqzHyperLinkEdit(Form);
        editor->SetParent(Form);
        editor->SetBounds(10, 10, 200, 21);
        editor->SetEditValue(Variant(text));
        Form->Show();
        App->ProcessMessages();
        editor->SetFocus();
        App->ProcessMessages();
        return editor;
    }
    // Mouse and key messages go to the native edit's window, the one that gets them from the
    // system.
    static HWND Inner(TqzCustomTextEdit* editor) { return editor->GetInnerTextEditControl()->GetHandle(); }
    // A press and release at client point 20,5 of the native edit. With twice, the double-click
    // message and a second release follow, as the system sends them for a second click. Messages
    // are handled afterwards so any work the clicks posted has run before the caller checks
    // Opened.
    void Click(TqzCustomTextEdit* editor, bool twice = false) {
        const LPARAM at = MAKELPARAM(20, 5);
        SendMessageA(Inner(editor), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(Inner(editor), WM_LBUTTONUP, 0, at);
        if (twice) {
            SendMessageA(Inner(editor), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            SendMessageA(Inner(editor), WM_LBUTTONUP, 0, at);
        }
        App->ProcessMessages();
    }

    // One entry per open request, in order; tests clear it between their parts.
    std::vector<std::string> Opened;

private:
    TShellOpener FOldOpener;
};

TEST_F(HyperLinkEditTest, APrefixIsAddedToTextsThatLackIt) {
    // Properties with no owner, used alone to check the prefix rule and its default.
    TqzHyperLinkEditProperties p(nullptr);
    EXPECT_EQ("http://", p.GetPrefix());
    struct Case {
        const char* Prefix;
        const char* Text;
        const char* Result;
    };
    const Case cases[] = {
        {"http://", "www.x", "http://www.x"},
        {"http://", "  www.x ", "http://www.x"},
        {"http://", "  http://x  ", "  http://x  "},
        {"http://", "HTTP://x", "http://HTTP://x"},
        {"http://", "   ", "   "},
        {"http://", "", ""},
        {"", " www.x ", " www.x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Prefix) + "|" + c.Text);
        p.SetPrefix(c.Prefix);
        String result;
        p.AddPrefix(c.Text, result);
        EXPECT_EQ(c.Result, result);
    }
}

TEST_F(HyperLinkEditTest, AConfirmedTextGetsThePrefix) {
    TqzHyperLinkEdit* editor = FocusedEditor("");
    editor->GetInnerTextEditControl()->SetText("www.kov.test");
    // ValidateEditing confirms the native edit's text; with AutoComplete on, the confirmed value
    // gets the prefix.
    ASSERT_TRUE(editor->ValidateEditing());
    EXPECT_EQ("http://www.kov.test", VarToStr(editor->GetEditValue()));
    // With AutoComplete off, the confirmed text keeps its form, with no prefix.
    editor->GetProperties()->SetAutoComplete(false);
    editor->GetInnerTextEditControl()->SetText("www.other.test");
    ASSERT_TRUE(editor->ValidateEditing());
    EXPECT_EQ("www.other.test", VarToStr(editor->GetEditValue()));
}

TEST_F(HyperLinkEditTest, ClicksAndTheStartKeyOpenTheLink) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    // A single click places the caret; a double click opens, with the prefix.
    Click(editor);
    EXPECT_TRUE(Opened.empty());
    Click(editor, true);
    EXPECT_EQ(std::vector<std::string>{"OPEN http://www.kov.test 3"}, Opened);
    // Ctrl+Enter, the default start key.
    Opened.clear();
    // With Ctrl marked down in the keyboard state, the Return key's messages read as Ctrl+Enter.
    // The state is cleared straight after, so later keys are not read with Ctrl.
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(Inner(editor), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageA(Inner(editor), WM_KEYUP, VK_RETURN, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    App->ProcessMessages();
    EXPECT_EQ(std::vector<std::string>{"OPEN http://www.kov.test 3"}, Opened);
    // SingleClick: a click without a selection opens, one with a selection does not.
    Opened.clear();
    // With SingleClick, a button release alone is enough to open the link, so no press is sent.
    editor->GetProperties()->SetSingleClick(true);
    editor->SelectAll();
    SendMessageA(Inner(editor), WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_TRUE(Opened.empty()) << "with a selection";
    // Leaves no text selected, so the next release opens the link.
    editor->SetSelection(2, 0);
    SendMessageA(Inner(editor), WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_EQ(std::vector<std::string>{"OPEN http://www.kov.test 3"}, Opened);
    // A blank text opens nothing.
    Opened.clear();
    // A text of spaces only: nothing is opened.
    editor->SetEditValue(Variant(String("  ")));
    SendMessageA(Inner(editor), WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_TRUE(Opened.empty());
}

TEST_F(HyperLinkEditTest, AStartClickHandlerReplacesOpening) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    StartLog log;
    // With a handler set, both the double click and OpenLink call it instead of the opener, so
    // Opened stays empty.
    editor->GetProperties()->OnStartClick = MakeEvent(&log, &StartLog::Started);
    Click(editor, true);
    editor->OpenLink();
    EXPECT_EQ(2, log.Starts);
    EXPECT_TRUE(Opened.empty());
}

TEST_F(HyperLinkEditTest, SingleClickShowsTheHandOverTheEditor) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    editor->SetCursor(crIBeam);
    // The enter and leave messages are sent to the editor directly, with no pointer moved.
    editor->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(crIBeam, editor->GetCursor()) << "without SingleClick";
    editor->Perform(CM_MOUSELEAVE, 0, 0);
    editor->GetProperties()->SetSingleClick(true);
    // Turning SingleClick on sets the lowest bit of the supported operations.
    EXPECT_EQ(1, editor->GetProperties()->GetSupportedOperations() & 1);
    editor->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(crHandPoint, editor->GetCursor());
    EXPECT_EQ(crHandPoint, editor->GetInnerControl()->GetCursor());
    editor->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(crIBeam, editor->GetCursor());
    EXPECT_EQ(crIBeam, editor->GetInnerControl()->GetCursor());
}

// The pointer moved by the display over the editor: with SingleClick the hand shows wherever it
// is over the editor, its rim or its native edit (nearly all of it), whichever way it came; once
// it is over neither, the editor's own cursor is back.
TEST_F(HyperLinkEditTest, TheHandShowsOverTheWholeEditorWithSingleClick) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    editor->SetCursor(crIBeam);
    editor->GetProperties()->SetSingleClick(true);
    TWinControl* inner = editor->GetInnerControl();
    const POINT outside = Form->ClientToScreen(POINT{100, 60});
    const POINT rim = editor->ClientToScreen(POINT{1, editor->GetHeight() / 2});
    const POINT edit = inner->ClientToScreen(POINT{inner->GetWidth() / 2, inner->GetHeight() / 2});
    // These checks make sure the rim point hits the editor's own window and the middle point hits
    // the native edit, so each case tests the window it names.
    ASSERT_EQ(editor->GetHandle(), WindowFromPoint(rim));
    ASSERT_EQ(inner->GetHandle(), WindowFromPoint(edit));
    struct Case {
        const char* Name;
        std::vector<POINT> Path;
        bool Hand;
    };
    const Case cases[] = {
        {"over the rim", {rim}, true},
        {"over the rim, then the native edit", {rim, edit}, true},
        {"straight onto the native edit", {edit}, true},
        {"from the native edit back to the rim", {edit, rim}, true},
        {"over the rim and away", {rim, outside}, false},
        {"over the native edit and away", {rim, edit, outside}, false},
        {"straight from the native edit away", {edit, outside}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with the pointer outside, so the cursor state left by the previous case
        // does not carry over.
        WinInputMouseMove(outside);
        App->ProcessMessages();
        for (const POINT& p : c.Path) {
            WinInputMouseMove(p);
            App->ProcessMessages();
        }
        const TCursor expected = c.Hand ? crHandPoint : crIBeam;
        EXPECT_EQ(expected, editor->GetCursor());
        EXPECT_EQ(expected, inner->GetCursor());
        if (c.Hand) {
            // Besides both controls' cursor properties, checks the cursor the system actually
            // shows.
            EXPECT_EQ(Screen->GetCursors(crHandPoint), GetCursor()) << "the cursor shown";
        }
    }
    // Puts the pointer back where SetUp put it, away from the form's controls.
    WinInputMouseMove(POINT{0, 0});
}

TEST_F(HyperLinkEditTest, TheDefaultPrefixIsNotStored) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    // A name is needed for the component to be written and for FindComponent to find it after
    // reading.
    editor->SetName("Link");
    String written = WriteComponentText(Form);
    // At the default prefix the written text holds no Prefix entry at all.
    EXPECT_EQ(String::npos, written.find("Prefix")) << written;
    editor->GetProperties()->SetPrefix("ftp://");
    written = WriteComponentText(Form);
    EXPECT_NE(String::npos, written.find("Properties.Prefix = 'ftp://'")) << written;
    std::unique_ptr<TForm> copy(TForm::CreateNew(nullptr));
    // Reads the text into a new, empty form, so the prefix found there came from the written text.
    ReadComponentText(written, copy.get());
    auto* read = dynamic_cast<TqzHyperLinkEdit*>(copy->FindComponent("Link"));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ("ftp://", read->GetProperties()->GetPrefix());
    // Copied with the other settings.
    TqzHyperLinkEditProperties other(nullptr);
    editor->GetProperties()->SetLinkColor(clGreen);
    // Assign copies the prefix along with the other settings, shown here with the link colour.
    other.Assign(editor->GetProperties());
    EXPECT_EQ("ftp://", other.GetPrefix());
    EXPECT_EQ(clGreen, other.GetLinkColor());
}

TEST_F(HyperLinkEditTest, TheTextIsUnderlinedInTheLinkColour) {
    TqzHyperLinkEdit* editor = FocusedEditor("www.kov.test");
    editor->GetProperties()->SetLinkColor(clRed);
    ShowUnfocused();
    // Makes the editor update its look, so the style and the native edit's font show the link
    // colour and the underline.
    editor->UpdateViewAtCursor();
    // The editor's own text: its style and the native edit showing it.
    EXPECT_EQ(clRed, editor->GetStyle()->GetTextColor());
    EXPECT_TRUE(editor->GetStyle()->GetTextStyle().Contains(fsUnderline));
    EXPECT_EQ(clRed, editor->GetInnerControl()->GetFont()->GetColor());
    EXPECT_TRUE(editor->GetInnerControl()->GetFont()->GetStyle().Contains(fsUnderline));
    // Painted without an editor (as a grid cell paints it), in a plain style: some row holds a
    // run of red pixels longer than any letter, the underline.
    std::unique_ptr<TqzEditStyle> style(
        static_cast<TqzEditStyle*>(TqzEditStyle::CreateInstance(nullptr, csNormal, nullptr, false)));
    // View data and view info built from the properties and a plain style, with no editor, then
    // painted onto a 160 by 20 bitmap.
    std::unique_ptr<TqzCustomEditViewData> data(editor->GetProperties()->CreateViewData(style.get(), true));
    std::unique_ptr<TqzCustomEditViewInfo> info(
        static_cast<TqzCustomEditViewInfo*>(editor->GetProperties()->GetViewInfoClass()()));
    TBitmap image;
    image.SetSize(160, 20);
    TqzCanvas canvas(image.GetCanvas());
    data->Calculate(&canvas, TRect{0, 0, 160, 20}, TPoint{-1, -1}, 0, TShiftState(), info.get(), false);
    data->EditValueToViewInfo(&canvas, Variant(String("www.kov.test")), info.get());
    info->PaintBackground(&canvas);
    int longest = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int run = 0;
        for (int x = 0; x < image.GetWidth(); ++x) {
            // The run counts red pixels in a row and starts again at 0 at any other pixel. A run
            // longer than 30 pixels is wider than any single letter, so it can only be the
            // underline.
            run = ColorToRGB(image.GetCanvas()->GetPixels(x, y)) == ColorToRGB(clRed) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GT(longest, 30);
}

} // namespace

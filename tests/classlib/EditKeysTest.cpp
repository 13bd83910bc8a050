// The editing keys of text boxes against the shortcuts of a form's menu: while a text box has
// the focus, Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A and Ctrl+Z cut, copy, paste, select all and undo there
// (a read-only one keeps copying and selecting), even where the program's key filter refuses
// control characters; everywhere else the menu's shortcuts run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/classlib/EditCtrls.h"
#include "platform/classlib/Menus.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/ClipboardText.h"
#include "tests/support/FormFixture.h"

namespace {

// The letters of the menu items that ran, in order.
struct TMenuLog : TObject {
    std::string Ran;
    void Click(TObject* sender) { Ran += static_cast<TMenuItem*>(sender)->GetCaption(); }
    // A key filter as programs have them: digits and Backspace only.
    void DigitsOnly(TObject*, char32_t& key) {
        if (key != 8 && (key < U'0' || key > U'9')) key = 0;
    }
};

// The form's key preview, as a report's dialog handler has it: what it saw (Ctrl itself aside),
// and the key it takes (0: none).
struct TPreviewLog : TObject {
    std::string Seen;
    Word TakeDown = 0;
    char32_t TakePress = 0;
    void KeyDown(TObject*, Word& key, TShiftState shift) {
        if (key == VK_CONTROL) return;
        Seen += "down " + std::string(1, char(key)) + (shift.Contains(ssCtrl) ? "+ctrl " : " ");
        if (key == TakeDown) key = 0;
    }
    void KeyPress(TObject*, char32_t& key) {
        Seen += "press " + std::to_string(unsigned(key)) + " ";
        if (key == TakePress) key = 0;
    }
};

class EditKeysTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        FOldStore = SetClipboardStore(&Clip);
        auto* menu = new TMainMenu(Form);
        auto* file = new TMenuItem(Form);
        file->SetCaption("&File");
        menu->GetItems()->Add(file);
        // Every editing key is some menu item's shortcut here.
        for (const char* letter : {"X", "C", "V", "A", "Z"}) {
            auto* item = new TMenuItem(Form);
            item->SetCaption(letter);
            item->SetShortCut(TextToShortCut(String("Ctrl+") + letter));
            item->OnClick = MakeEvent(&Log, &TMenuLog::Click);
            file->Add(item);
        }
        Form->SetMenu(menu);
        Form->SetBounds(50, 50, 420, 320);
        Form->Show();
        App->ProcessMessages();
    }
    void TearDown() override {
        SetClipboardStore(FOldStore);
        TFormFixture::TearDown();
    }

    template <class T> T* Add(Integer top) {
        auto* control = new T(Form);
        control->SetParent(Form);
        control->SetBounds(10, top, 160, 24);
        return control;
    }
    void Focus(TWinControl* control) {
        control->SetFocus();
        App->ProcessMessages();
    }
    // Ctrl and the letter, pressed and released through the display's input.
    void Ctrl(char letter) {
        WinInputKey(VK_CONTROL, false, true);
        WinInputKey(UINT(letter), false, true);
        WinInputKey(UINT(letter), false, false);
        WinInputKey(VK_CONTROL, false, false);
        App->ProcessMessages();
    }
    String Clipboard() const { return testsupport::ClipboardText(); }

    TMemoryClipboardStore Clip;
    TMenuLog Log;

private:
    TClipboardStore* FOldStore = nullptr;
};

} // namespace

TEST_F(EditKeysTest, ATextBoxKeepsItsEditingKeysAheadOfTheMenu) {
    auto* edit = Add<TEdit>(10);
    auto* memo = Add<TMemo>(40);
    // The program's key filter refuses every control character: the keys are the box's all
    // the same.
    edit->OnKeyPress = MakeEvent(&Log, &TMenuLog::DigitsOnly);
    for (TCustomEdit* box : {static_cast<TCustomEdit*>(edit), static_cast<TCustomEdit*>(memo)}) {
        SCOPED_TRACE(box->ClassName());
        box->SetText("451");
        Focus(box);
        box->SetSelStart(1);
        Ctrl('A');
        EXPECT_EQ(0, box->GetSelStart());
        EXPECT_EQ(3, box->GetSelLength());
        Ctrl('C');
        EXPECT_EQ("451", Clipboard());
        Ctrl('X');
        EXPECT_EQ("", box->GetText());
        Ctrl('V');
        Ctrl('V');
        EXPECT_EQ("451451", box->GetText());
        Ctrl('Z');
        EXPECT_EQ("451", box->GetText());
        EXPECT_EQ("", Log.Ran);
    }
}

TEST_F(EditKeysTest, AReadOnlyTextBoxCopiesAndSelectsAndLeavesTheRestToTheMenu) {
    auto* edit = Add<TEdit>(10);
    edit->SetText("fixed");
    edit->SetReadOnly(true);
    Focus(edit);
    Ctrl('A');
    EXPECT_EQ(5, edit->GetSelLength());
    Ctrl('C');
    EXPECT_EQ("fixed", Clipboard());
    for (char letter : {'X', 'V', 'Z'})
        Ctrl(letter);
    EXPECT_EQ("XVZ", Log.Ran);
    EXPECT_EQ("fixed", edit->GetText());
}

// A combo box's edit field is a text box; a list that only chooses is not, nor is a list box.
TEST_F(EditKeysTest, OutsideTextBoxesTheMenusShortcutsRun) {
    auto* typed = Add<TComboBox>(10);
    typed->SetStyle(csDropDown);
    auto* fixed = Add<TComboBox>(40);
    fixed->SetStyle(csDropDownList);
    auto* list = Add<TListBox>(70);
    for (TCustomComboBox* combo :
         {static_cast<TCustomComboBox*>(typed), static_cast<TCustomComboBox*>(fixed)}) {
        combo->GetItems()->Add("450 - 470MHz");
        combo->SetItemIndex(0);
    }
    list->GetItems()->Add("COM1");
    list->SetItemIndex(0);

    Focus(typed);
    Ctrl('A');
    Ctrl('C');
    EXPECT_EQ("450 - 470MHz", Clipboard());
    Ctrl('X');
    EXPECT_EQ("", typed->GetText());
    Ctrl('V');
    EXPECT_EQ("450 - 470MHz", typed->GetText());
    EXPECT_EQ("", Log.Ran);

    for (TWinControl* control : {static_cast<TWinControl*>(fixed), static_cast<TWinControl*>(list)}) {
        SCOPED_TRACE(control->ClassName());
        Log.Ran.clear();
        Focus(control);
        for (char letter : {'X', 'C', 'V', 'A', 'Z'})
            Ctrl(letter);
        EXPECT_EQ("XCVAZ", Log.Ran);
    }
    EXPECT_EQ("450 - 470MHz", fixed->GetText());
}

// The form's key preview sees the editing keys first, as any key: a handler that leaves them
// lets the box do their command; one that takes the key down or the character leaves the box
// as it was. The menu's shortcuts never get them from a text box.
TEST_F(EditKeysTest, TheFormsKeyPreviewSeesTheEditingKeysFirst) {
    TPreviewLog preview;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = MakeEvent(&preview, &TPreviewLog::KeyDown);
    Form->OnKeyPress = MakeEvent(&preview, &TPreviewLog::KeyPress);
    auto* edit = Add<TEdit>(10);
    edit->OnKeyPress = MakeEvent(&Log, &TMenuLog::DigitsOnly);
    auto* memo = Add<TMemo>(40);
    auto* combo = Add<TComboBox>(70);
    combo->SetStyle(csDropDown);
    struct Box {
        TWinControl* Control;
        std::function<String()> Text;
        std::function<void(const String&)> SetText;
    };
    const Box boxes[] = {
        {edit, [=] { return edit->GetText(); }, [=](const String& t) { edit->SetText(t); }},
        {memo, [=] { return memo->GetText(); }, [=](const String& t) { memo->SetText(t); }},
        {combo, [=] { return combo->GetText(); }, [=](const String& t) { combo->SetText(t); }},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.Control->ClassName());
        box.SetText("451");
        Focus(box.Control);
        preview.Seen.clear();
        preview.TakeDown = 0;
        preview.TakePress = 0;
        // Left alone: each key is seen with the character it types, and does its command.
        Ctrl('A');
        Ctrl('C');
        Ctrl('X');
        EXPECT_EQ("", box.Text());
        Ctrl('V');
        Ctrl('Z');
        EXPECT_EQ("down A+ctrl press 1 down C+ctrl press 3 down X+ctrl press 24 down V+ctrl press 22 "
                  "down Z+ctrl press 26 ",
                  preview.Seen);
        EXPECT_EQ("451", Clipboard());
        // Taken as a key down (seen as a character all the same, as any key): the box unchanged.
        box.SetText("462");
        Focus(box.Control);
        Ctrl('A');
        preview.Seen.clear();
        preview.TakeDown = 'X';
        Ctrl('X');
        EXPECT_EQ("down X+ctrl press 24 ", preview.Seen);
        EXPECT_EQ("462", box.Text());
        // Taken as a character.
        preview.TakeDown = 0;
        preview.TakePress = 24;
        Ctrl('X');
        EXPECT_EQ("462", box.Text());
        preview.TakePress = 22;
        Ctrl('V');
        EXPECT_EQ("462", box.Text());
        EXPECT_EQ("451", Clipboard());
    }
    EXPECT_EQ("", Log.Ran);
}

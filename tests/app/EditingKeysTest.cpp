// The editing keys of a text box in the main window, whose menu has Ctrl+X (Exit), Ctrl+V (Print
// Preview) and Ctrl+A (Save As): in the channel grid's editor they cut, copy, paste, select all
// and undo, though the grid's key filter refuses every character but digits and "."; in the grid
// not editing and in a fixed list the menu's shortcuts run.
#include <gtest/gtest.h>

#include "app/AllClass.h"
#include "platform/classlib/Dialogs.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/WinBackendInterface.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/ClipboardText.h"
#include "tests/support/ModalScript.h"

namespace {

class EditingKeysTest : public mainfrmtest::TMainFrmFixture {
protected:
    void SetUp() override {
        FOldStore = SetClipboardStore(&Clip);
        Start();
    }
    void TearDown() override { SetClipboardStore(FOldStore); }

    void Ctrl(char letter) {
        WinInputKey(VK_CONTROL, false, true);
        WinInputKey(UINT(letter), false, true);
        WinInputKey(UINT(letter), false, false);
        WinInputKey(VK_CONTROL, false, false);
        Pump();
    }
    void ClickCell(Integer col, Integer row) {
        const RECT r = Grid->CellRect(col, row);
        const POINT p = Grid->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        WinInputMouseMove(p);
        WinInputMouseButton(p, TWinMouseButton::Left, true);
        WinInputMouseButton(p, TWinMouseButton::Left, false);
        Pump();
    }
    String Clipboard() const { return testsupport::ClipboardText(); }

    TMemoryClipboardStore Clip;

private:
    TClipboardStore* FOldStore = nullptr;
};

} // namespace

TEST_F(EditingKeysTest, TheGridsEditorKeepsTheEditingKeys) {
    // No prompt (Exit), no file dialog (Save As) and no window (Print Preview) may come.
    TScopedPromptScript prompts;
    TScopedDialogScript dialogs;
    testsupport::TScopedModalScript modal;
    const Integer forms = Screen->GetFormCount();
    fChInfo->SetFocus();
    Pump();
    ClickCell(ccRx, 2);
    ASSERT_TRUE(Grid->InplaceEditorShown());
    TInplaceEdit* editor = Grid->GetInplaceEditor();
    WinInputText(U"451.5");
    Pump();
    ASSERT_EQ("451.5", editor->GetText());
    editor->SetSelStart(2);
    Ctrl('A');
    EXPECT_EQ(0, editor->GetSelStart());
    EXPECT_EQ(5, editor->GetSelLength());
    Ctrl('C');
    EXPECT_EQ("451.5", Clipboard());
    Ctrl('X');
    EXPECT_EQ("", editor->GetText());
    Ctrl('V');
    Ctrl('V');
    EXPECT_EQ("451.5451.5", editor->GetText());
    Ctrl('Z');
    EXPECT_EQ("451.5", editor->GetText());
    EXPECT_TRUE(Grid->InplaceEditorShown());
    EXPECT_EQ(editor->GetHandle(), GetFocus());

    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(modal.Shown().empty());
    EXPECT_EQ(forms, Screen->GetFormCount());
}

// Ctrl+X is Exit wherever the focus is not in a text box: the grid not editing, the band's fixed
// list (shown as a program of a single model shows it).
TEST_F(EditingKeysTest, ElsewhereTheMenusShortcutsRun) {
    fChInfo->SetFocus();
    Grid->SetFocus();
    Pump();
    ASSERT_FALSE(Grid->GetEditorMode());
    Frame->cbFreq->SetVisible(true);
    Pump();
    ASSERT_TRUE(Frame->cbFreq->CanFocus());
    for (TWinControl* place : {static_cast<TWinControl*>(Grid), static_cast<TWinControl*>(Frame->cbFreq)}) {
        SCOPED_TRACE(place->GetName());
        place->SetFocus();
        Pump();
        TScopedPromptScript prompts({IDNO});
        Ctrl('X');
        ASSERT_EQ(1u, prompts.Prompts().size());
        EXPECT_EQ(PromptTexts->ExitProgram, prompts.Prompts()[0].Text);
    }
}

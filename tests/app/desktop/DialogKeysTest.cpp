// The program's dialogs driven by keys at the display's door, opened from the main window's
// menu as a user opens them: Enter presses the default button and Escape the cancel or close
// button, also while a drop-down list has the focus (an open list closes first).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/BBatchEdit.h"
#include "app/BFunSet.h"
#include "app/BInfoEdit.h"
#include "app/EmbeddedMessage.h"
#include "app/Model.h"
#include "app/myFun.h"
#include "app/SetLanguage.h"
#include "app/SetPort.h"
#include "app/ToneOption.h"
#include "platform/backend/Backend.h"
#include "platform/runtime/Prompts.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzRadioGroup.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/ModalScript.h"

namespace {

// The display on Qt's offscreen platform; set up before the application.
struct TOffscreenDisplayOnly {
    TOffscreenDisplayOnly() { BackendInstall(true); }
    ~TOffscreenDisplayOnly() { BackendUninstall(); }
};

class DialogKeysTest : private TOffscreenDisplayOnly, public mainfrmtest::TMainFrmFixture {
protected:
    void SetUp() override { Start(); }

    // Opens the dialog with its menu command; inside its modal loop `act` types into it. The
    // dialog must have closed when `act` returns.
    void Run(const char* command, const char* form, const std::function<void(TCustomForm&)>& act) {
        testsupport::TScopedModalScript modal;
        modal.Add(form, act);
        Item(command)->Click();
        Pump();
        EXPECT_EQ(std::vector<String>{form}, modal.Shown());
    }
    // Keys as typed into the dialog's window, then the messages they cause.
    void Type(TCustomForm& dialog, const String& keys) {
        ASSERT_TRUE(BackendSynthKeys(dialog.GetHandle(), keys));
        Pump();
    }
    static bool Open(TCustomForm& dialog) { return dialog.GetModalResult() == mrNone; }
};

template <class T> T& As(TCustomForm& form) { return dynamic_cast<T&>(form); }

// The editor the focus is in (the focus is in its native edit, when it has one).
template <class T> T* Focused(TCustomForm& form) {
    for (TWinControl* c = form.GetActiveControl(); c != nullptr; c = c->GetParent())
        if (auto* found = dynamic_cast<T*>(c)) return found;
    return nullptr;
}

// The first control of each small dialog is a fixed list: Enter there is the default button's,
// Escape the cancel button's; with the list dropped down the same key first closes the list.
TEST_F(DialogKeysTest, EnterAndEscapeInAFixedListReachTheDialogsButtons) {
    ptytest::TPty com3;
    FPorts.Link(3, com3.SlavePath());
    struct Case {
        const char* Command;
        const char* Form;
        const char* Keys;     // typed into the closed list
        const char* Dropped;  // typed into the dropped-down list: the last one closes it
        const char* Final;    // then typed into the closed list
        std::function<void(TCustomForm&)> Check;  // inside the loop, after the keys
        std::function<void()> After;             // once the dialog has gone
    };
    const std::vector<Case> cases = {
        {"mPort", "fSetPort", "Return", "Return", "Return", nullptr, [] { EXPECT_EQ("COM3", AppState->ComPort); }},
        {"mPort", "fSetPort", "Escape", "Escape", "Escape", nullptr, [] { EXPECT_EQ("COM9", AppState->ComPort); }},
        {"mModel", "fModel", "Return", "Return", "Return",
         [](TCustomForm& d) { EXPECT_TRUE(As<TfModel>(d).Accepted); }, nullptr},
        {"mModel", "fModel", "Escape", "Escape", "Escape",
         [](TCustomForm& d) { EXPECT_FALSE(As<TfModel>(d).Accepted); }, nullptr},
        {"mLanguage", "fSetLanguage", "Down Return", "Down Return", "Return",
         [](TCustomForm& d) { EXPECT_TRUE(As<TfSetLanguage>(d).Changed); }, nullptr},
        // A choice changed in the closed list is taken back by the first Escape, as in every
        // editor; the open list forgets it when it closes.
        {"mLanguage", "fSetLanguage", "Down Escape Escape", "Down Escape", "Escape",
         [](TCustomForm& d) { EXPECT_FALSE(As<TfSetLanguage>(d).Changed); }, nullptr},
    };
    for (const Case& c : cases)
        for (bool dropped : {false, true}) {
            SCOPED_TRACE(std::string(c.Form) + ": " + (dropped ? std::string("Alt+Down ") + c.Dropped : c.Keys));
            AppState->ComPort = "COM9";
            AppState->LanguageIndex = 0;
            AppState->LanguageName = "Chinese";
            Run(c.Command, c.Form, [&](TCustomForm& d) {
                auto* list = Focused<TqzComboBox>(d);
                ASSERT_NE(list, nullptr) << "a list has the focus";
                if (dropped) {
                    Type(d, "Alt+Down");
                    ASSERT_TRUE(list->GetDroppedDown());
                    Type(d, c.Dropped);
                    EXPECT_FALSE(list->GetDroppedDown());
                    EXPECT_TRUE(Open(d));
                    Type(d, c.Final);
                } else {
                    Type(d, c.Keys);
                }
                EXPECT_FALSE(Open(d));
                if (c.Check) c.Check(d);
            });
            if (c.After) c.After();
        }
}

// The dialogs that edit the channel table, the function settings or the message close on Escape
// as their close or cancel button does: the settings keep what they held, the table what was
// written.
TEST_F(DialogKeysTest, EscapeLeavesTheEditingDialogsAsTheirCloseButtons) {
    TScopedPromptScript prompts;
    const TFun before = *FunctionSettings;
    struct Case {
        const char* Command;
        const char* Form;
        const char* Keys;
    } cases[] = {
        {"mFunction", "fBFunSet", "space Escape"},  // a check box changed, then left
        {"mChannelEdit", "fBInfoEdit", "Escape"},
        {"mBatchEdit", "fBBatchEdit", "Escape"},
        {"mBatchEdit", "fBBatchEdit", "Alt+C"},  // the mnemonic of "&Cancel", and of nothing else
        {"mMessage", "fEmbeddedMessage", "Z Escape Escape"},  // the first takes the typing back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        AppState->Modified = false;
        const String line = MessageLines->LineA;
        Run(c.Command, c.Form, [&](TCustomForm& d) {
            Type(d, c.Keys);
            EXPECT_FALSE(Open(d));
        });
        EXPECT_FALSE(AppState->Modified);
        EXPECT_EQ(line, MessageLines->LineA);
    }
    EXPECT_EQ(before.BatterySave, FunctionSettings->BatterySave);

    // Enter in the message editor presses "&Ok", which stores what was typed over the line.
    Run("mMessage", "fEmbeddedMessage", [&](TCustomForm& d) {
        Type(d, "Shift+Z Return");
        EXPECT_FALSE(Open(d));
    });
    EXPECT_EQ("Z", MessageLines->LineA);
    EXPECT_TRUE(prompts.Prompts().empty());
}

// A tone box reached with Tab selects its whole text, so what is typed replaces it.
TEST_F(DialogKeysTest, ATabbedToneBoxIsReplacedByWhatIsTyped) {
    TScopedPromptScript prompts;
    // Channel Edit: channel 1 with the encode tone D777N; Tab from the decode tone box.
    Grid->WriteForeText(2, 2, "451.00000");
    Grid->CellAt(5, 2).ForeText = "D777N";
    Grid->SetCurrentCell(2, 2, true, true);
    Run("mChannelEdit", "fBInfoEdit", [&](TCustomForm& form) {
        auto& d = As<TfBInfoEdit>(form);
        ASSERT_EQ("D777N", d.cbDQT->GetText());
        d.cbQT->SetFocus();
        Pump();
        Type(d, "Tab Shift+D 0 2 3 n Return");
        EXPECT_EQ("D023n", d.cbDQT->GetText());
        Type(d, "Escape");
    });
    EXPECT_EQ("D023n", Grid->ReadForeText(5, 2));

    // Batch Channel Edit: "100" typed over "None" in the decode tone box of a run.
    Run("mBatchEdit", "fBBatchEdit", [&](TCustomForm& form) {
        auto& d = As<TfBBatchEdit>(form);
        d.eReceive->SetFocus();
        Pump();
        Type(d, "4 5 1 Tab 4 5 1 Tab");
        d.rall->SetFocus();
        Pump();
        ASSERT_EQ("None", d.cbQT->GetText());
        Type(d, "Tab 1 0 0 Tab");
        EXPECT_EQ("100.0", d.cbQT->GetText());
        d.btnOk->Click();
        Pump();
        Type(d, "Escape");
    });
    for (Integer row = 2; row <= 17; ++row) EXPECT_EQ("100.0", Grid->ReadForeText(4, row)) << row;
    EXPECT_TRUE(prompts.Prompts().empty());
}

// A value out of the spin box's range, ended with Enter: the box says so and keeps the focus;
// the dialog stays open with everything the user set in it, and its OK button stores it all.
TEST_F(DialogKeysTest, AnOutOfRangeValueKeepsTheDialogOpen) {
    const TFun before = *FunctionSettings;
    TScopedPromptScript prompts({IDOK});
    Run("mFunction", "fBFunSet", [&](TCustomForm& form) {
        auto& d = As<TfBFunSet>(form);
        d.chVoxFun->SetChecked(!before.VoxFunction);
        d.seVoxLevel->SetFocus();
        Pump();
        Type(d, "Ctrl+A 9 9 Return");
        EXPECT_TRUE(Open(d));
        ASSERT_EQ(1u, prompts.Prompts().size());
        EXPECT_EQ("Value out of bounds.", prompts.Prompts()[0].Text);
        EXPECT_EQ(d.seVoxLevel, Focused<TqzSpinEdit>(d));
        EXPECT_EQ(!before.VoxFunction, d.chVoxFun->GetChecked());
        Type(d, "Ctrl+A 3");
        d.btnOk->Click();
        Pump();
        EXPECT_FALSE(Open(d));
    });
    EXPECT_EQ(!before.VoxFunction, FunctionSettings->VoxFunction);
    EXPECT_EQ(2, FunctionSettings->VoxLevel);
    EXPECT_TRUE(AppState->Modified);
}

// Channel Edit on an empty channel by keys: Tab after the RX goes on to the TX that the RX
// enabled, so the TX typed next is the channel's; Ctrl+Return in a tone box opens the tone picker.
TEST_F(DialogKeysTest, TabAfterTheFirstRxReachesTheTxAndCtrlReturnOpensTheTonePicker) {
    TScopedPromptScript prompts;
    Grid->SetCurrentCell(2, 3, true, true);
    testsupport::TScopedModalScript modal;
    modal.Add("fBInfoEdit", [&](TCustomForm& form) {
        auto& d = As<TfBInfoEdit>(form);
        d.eReceive->SetFocus();
        Pump();
        Type(d, "4 5 1 Tab 4 5 2 Tab");
        EXPECT_EQ("452.00000", Grid->ReadForeText(3, 3));
        EXPECT_TRUE(d.cbQT->Focused());
        Type(d, "Ctrl+Return");
        EXPECT_EQ("D645I", d.cbQT->GetText());
        Type(d, "Escape");
        EXPECT_FALSE(Open(d));
    });
    modal.Add<TfToneOption>("fToneOption", [](TfToneOption& p) {
        p.ChosenTone = "D645I";
        p.SetModalResult(mrOk);
    });
    Item("mChannelEdit")->Click();
    Pump();
    EXPECT_EQ((std::vector<String>{"fBInfoEdit", "fToneOption"}), modal.Shown());
    EXPECT_EQ("451.00000", Grid->ReadForeText(2, 3));
    EXPECT_EQ("D645I", Grid->ReadForeText(4, 3));
    EXPECT_TRUE(prompts.Prompts().empty());
}

}  // namespace

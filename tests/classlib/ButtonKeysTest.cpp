// Keys that press a button (its mnemonic with Alt, Enter on the default button, Escape on the
// cancel button), and clicks, while the focus is in an edit that checks its entry when it is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Prompts.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/FormFixture.h"

namespace {

// An edit that takes digits only: left with anything else it takes the focus back and says why,
// as the validating editors do.
class TDigitsEdit : public TEdit {
    KOV_CLASS(TDigitsEdit, TEdit)
public:
    explicit TDigitsEdit(TComponent* owner) : TEdit(owner) {}
    int Exits = 0;               // leavings that took the text in
    String TakenIn;              // the text the last of them took in
    TWinControl* Next = nullptr; // where a taken entry sends the focus on, if anywhere

protected:
    void DoExit() override {
        const String text = GetText();
        if (text.find_first_not_of("0123456789") != String::npos) {
            SetFocus();
            throw Exception("Digits only.");
        }
        ++Exits;
        TakenIn = text;
        TEdit::DoExit();
        if (Next != nullptr) Next->SetFocus();
    }
};

struct TPresses : TObject {
    std::vector<String> Got;
    void Click(TObject* sender) { Got.push_back(static_cast<TButton*>(sender)->GetCaption()); }
};

class ButtonKeysTest : public testsupport::TFormFixture {
protected:
    void Pump() { App->ProcessMessages(); }
    void Key(UINT key, bool alt) {
        if (alt) WinInputKey(VK_MENU, false, true);
        WinInputKey(key, false, true);
        Pump();
        WinInputKey(key, false, false);
        if (alt) WinInputKey(VK_MENU, false, false);
        Pump();
    }
    void Click(TControl* control) {
        const POINT p = control->ClientToScreen(POINT{control->GetWidth() / 2, control->GetHeight() / 2});
        WinInputMouseMove(p);
        WinInputMouseButton(p, TWinMouseButton::Left, true);
        Pump();
        WinInputMouseButton(p, TWinMouseButton::Left, false);
        Pump();
        ClockAdvanceMs(1000); // the next press is no double click
    }
    // A control of the form, at its place.
    template <class T> T* Add(int left, int top, int width, int height) {
        auto* control = new T(Form);
        control->SetParent(Form);
        control->SetBounds(left, top, width, height);
        return control;
    }
    TButton* MakeButton(int left, const String& caption) {
        auto* button = Add<TButton>(left, 100, 75, 25);
        button->SetCaption(caption);
        button->OnClick = MakeEvent(&Presses, &TPresses::Click);
        return button;
    }
    TPresses Presses;
};

// A key presses the button as a click does: the edit is left first and takes in what was typed;
// when it refuses, its message shows, it keeps the focus and no button is pressed. Escape
// abandons: the cancel button is pressed and nothing is taken in.
TEST_F(ButtonKeysTest, AButtonIsPressedOnlyAfterTheFocusedEditTookItsEntryIn) {
    auto* edit = Add<TDigitsEdit>(10, 10, 120, 24);
    auto* other = Add<TEdit>(10, 50, 120, 24);
    TButton* apply = MakeButton(10, "&Apply");
    TButton* ok = MakeButton(100, "OK");
    ok->SetDefault(true);
    TButton* cancel = MakeButton(190, "&Cancel");
    cancel->SetCancel(true);
    Form->Show();
    Pump();

    enum TPress { AltA, AltC, Enter, Escape, ClickApply, ClickCancel };
    const char* const pressNames[] = {"Alt+A",  "Alt+C",          "Enter",
                                      "Escape", "click on Apply", "click on Cancel"};
    struct Case {
        const char* Typed;
        TPress Press;
        const char* Pressed;  // empty: none
        int Exits;            // times the edit took its text in
        bool Refused;         // the edit's message shows
        bool MovesOn = false; // the entry sends the focus on to the other edit
    };
    const Case cases[] = {
        {"42", AltA, "&Apply", 1, false},
        {"42", AltA, "&Apply", 1, false, true}, // the focus going on elsewhere is no refusal
        {"4x", AltA, "", 0, true},
        {"42", Enter, "OK", 1, false},
        {"4x", Enter, "", 0, true},
        {"42", AltC, "&Cancel", 1, false}, // a mnemonic is a click, also the cancel button's
        {"4x", AltC, "", 0, true},
        {"4x", Escape, "&Cancel", 0, false},
        {"42", Escape, "&Cancel", 0, false},
        {"42", ClickApply, "&Apply", 1, false},
        {"42", ClickApply, "&Apply", 1, false, true},
        {"4x", ClickApply, "", 0, true},
        {"4x", ClickCancel, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Typed << ", " << pressNames[c.Press] << (c.MovesOn ? ", moving on" : ""));
        edit->Next = nullptr;
        edit->SetText("");
        other->SetFocus();
        Pump();
        edit->SetFocus();
        Pump();
        edit->Exits = 0;
        edit->TakenIn.clear();
        edit->Next = c.MovesOn ? other : nullptr;
        Presses.Got.clear();
        WinInputText(std::u32string(c.Typed, c.Typed + std::char_traits<char>::length(c.Typed)));
        Pump();
        ASSERT_EQ(String(c.Typed), edit->GetText());

        TScopedPromptScript prompts({IDOK});
        switch (c.Press) {
        case AltA:
            Key('A', true);
            break;
        case AltC:
            Key('C', true);
            break;
        case Enter:
            Key(VK_RETURN, false);
            break;
        case Escape:
            Key(VK_ESCAPE, false);
            break;
        case ClickApply:
            Click(apply);
            break;
        case ClickCancel:
            Click(cancel);
            break;
        }
        const std::vector<String> pressed =
            *c.Pressed ? std::vector<String>{c.Pressed} : std::vector<String>{};
        EXPECT_EQ(pressed, Presses.Got);
        EXPECT_EQ(c.Exits, edit->Exits);
        if (c.Exits > 0) {
            EXPECT_EQ(String(c.Typed), edit->TakenIn);
        }
        if (c.Refused) {
            ASSERT_EQ(1u, prompts.Prompts().size());
            EXPECT_EQ("Digits only.", prompts.Prompts()[0].Text);
            EXPECT_EQ(edit->GetHandle(), GetFocus());
            EXPECT_EQ(nullptr, GetCapture());
        } else {
            EXPECT_TRUE(prompts.Prompts().empty());
        }
    }
}

// The focused button disabled while it works (a transfer dialog's Ok), perhaps with another
// window active meanwhile (the box that tells the work is done), and enabled again: the dialog
// keeps the keyboard, Enter presses the default button and Escape the cancel button.
TEST_F(ButtonKeysTest, KeysStillPressButtonsAfterTheFocusedButtonWasDisabled) {
    TButton* ok = MakeButton(10, "&Ok");
    ok->SetDefault(true);
    TButton* cancel = MakeButton(100, "&Cancel");
    cancel->SetCancel(true);
    Form->Show();
    Pump();
    for (bool boxShown : {false, true})
        for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
            SCOPED_TRACE(std::string(key == VK_RETURN ? "Enter" : "Escape") +
                         (boxShown ? ", a box shown" : ""));
            ok->SetFocus();
            Pump();
            ok->SetEnabled(false);
            Pump();
            if (boxShown) {
                TForm box(nullptr);
                box.SetBounds(300, 300, 200, 100);
                box.Show();
                box.SetFocus();
                Pump();
                ASSERT_EQ(box.GetHandle(), GetActiveWindow());
                box.Hide();
                Form->SetFocus();
                Pump();
                ASSERT_EQ(Form->GetHandle(), GetActiveWindow());
            }
            ok->SetEnabled(true);
            Pump();
            Presses.Got.clear();
            Key(key, false);
            EXPECT_EQ(std::vector<String>{key == VK_RETURN ? "&Ok" : "&Cancel"}, Presses.Got);
        }
}

} // namespace

// Keys that press a button (its mnemonic with Alt, Enter on the default button, Escape on the
// cancel button) while the focus is in an edit that checks its entry when it is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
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
    int Exits = 0;    // leavings that took the text in
    String TakenIn;   // the text the last of them took in
    TWinControl* Next = nullptr;  // where a taken entry sends the focus on, if anywhere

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
    TButton* MakeButton(int left, const String& caption) {
        auto* button = new TButton(Form);
        button->SetParent(Form);
        button->SetBounds(left, 100, 75, 25);
        button->SetCaption(caption);
        button->OnClick = MakeEvent(&Presses, &TPresses::Click);
        return button;
    }
    TPresses Presses;
};

// The key presses the button as a click does: the edit is left first and takes in what was typed;
// when it refuses, its message shows, it keeps the focus and no button is pressed. Escape
// abandons: the cancel button is pressed and nothing is taken in.
TEST_F(ButtonKeysTest, AKeyPressesAButtonOnlyAfterTheFocusedEditTookItsEntryIn) {
    auto* edit = new TDigitsEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 120, 24);
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 50, 120, 24);
    MakeButton(10, "&Apply");
    TButton* ok = MakeButton(100, "OK");
    ok->SetDefault(true);
    TButton* cancel = MakeButton(190, "&Cancel");
    cancel->SetCancel(true);
    Form->Show();
    Pump();

    struct Case {
        const char* Typed;
        UINT Key;
        bool Alt;
        const char* Pressed;  // empty: none
        int Exits;            // times the edit took its text in
        const char* Message;  // empty: none
        bool MovesOn = false; // the entry sends the focus on to the other edit
    };
    const Case cases[] = {
        {"42", 'A', true, "&Apply", 1, ""},
        {"42", 'A', true, "&Apply", 1, "", true},  // the focus going on elsewhere is no refusal
        {"4x", 'A', true, "", 0, "Digits only"},
        {"42", VK_RETURN, false, "OK", 1, ""},
        {"4x", VK_RETURN, false, "", 0, "Digits only"},
        {"42", 'C', true, "&Cancel", 1, ""},  // its mnemonic is a click on it
        {"4x", VK_ESCAPE, false, "&Cancel", 0, ""},
        {"42", VK_ESCAPE, false, "&Cancel", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Typed << " " << c.Key << (c.Alt ? " with Alt" : ""));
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
        Key(c.Key, c.Alt);
        const std::vector<String> pressed = *c.Pressed ? std::vector<String>{c.Pressed} : std::vector<String>{};
        EXPECT_EQ(pressed, Presses.Got);
        EXPECT_EQ(c.Exits, edit->Exits);
        if (c.Exits > 0) {
            EXPECT_EQ(String(c.Typed), edit->TakenIn);
        }
        if (*c.Message) {
            ASSERT_EQ(1u, prompts.Prompts().size());
            EXPECT_EQ("Digits only.", prompts.Prompts()[0].Text);
            EXPECT_EQ(edit->GetHandle(), GetFocus());
        } else {
            EXPECT_TRUE(prompts.Prompts().empty());
        }
    }
}

} // namespace

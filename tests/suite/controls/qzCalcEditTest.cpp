// The calculator editor: typing, formatting, precision, pasting, its value, and the calculator
// in its drop-down writing the editor's text and closing it with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinCore.h"
#include "suite/controls/qzCalc.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Records each close reason in the order the drop-down reports them; tests compare either the
// whole list or only its last entry, so reasons from earlier steps of a test are never cleared.
struct CloseLog {
    std::vector<TqzEditCloseUpReason> Reasons;
    void Closed(TObject*, TqzEditCloseUpReason reason) { Reasons.push_back(reason); }
};

class CalcEditTest : public testsupport::TFormFixture {
protected:
    // The fixture's clipboard store and beep hook are swapped in here and given back in TearDown;
    // each returned previous value is kept so it can be restored.
    void SetUp() override {
        testsupport::TFormFixture::SetUp();
        SetCursorPos(0, 0);
        FOldClipboard = SetClipboardStore(&Clipboard);
        // Every message beep raises Beeps, which is how the typing test counts rejected keys.
        FOldBeep = SetMessageBeepHook([this](UINT) { ++Beeps; });
    }
    // The beep hook is restored before the form is torn down and the clipboard store only after
    // it. All keys are released so a Ctrl or Shift left down by a held-key helper cannot reach the
    // next test.
    void TearDown() override {
        SetMessageBeepHook(FOldBeep);
        SetKeyboardState(std::vector<BYTE>(256, 0).data());
        testsupport::TFormFixture::TearDown();
        SetClipboardStore(FOldClipboard);
    }
    // The form owns each editor, so editors a test does not delete are freed with the form. Every
    // editor reports its close reasons into the same Log.
    TqzCalcEdit* MakeEditor(Integer top = 10) {
        auto* editor = new TqzCalcEdit(Form);
        editor->SetParent(Form);
        editor->SetBounds(10, top, 150, 21);
        editor->GetProperties()->OnClosePopup = MakeEvent(&Log, &CloseLog::Closed);
        return editor;
    }
    // The form is shown and messages are pumped before SetFocus, and again after it, so the focus
    // change has been handled before the test reads the editor.
    TqzCalcEdit* FocusedEditor() {
        TqzCalcEdit* editor = MakeEditor();
        Form->Show();
        Pump();
        editor->SetFocus();
        Pump();
        return editor;
    }
    void Pump() { App->ProcessMessages(); }
    // Typed characters go to the inner text control's window, not the outer editor.
    static HWND Inner(TqzCustomTextEdit* editor) { return editor->GetInnerTextEditControl()->GetHandle(); }
    static String Text(TqzCustomTextEdit* editor) { return editor->GetInnerTextEditControl()->GetText(); }
    // Each character is sent as its own WM_CHAR and handled synchronously. The single pump
    // afterwards lets any posted follow-up messages, such as beeps or text updates, run before the
    // test checks the result.
    void Type(TqzCustomTextEdit* editor, const std::u32string& text) {
        for (char32_t ch : text)
            SendMessageA(Inner(editor), WM_CHAR, WPARAM(ch), 0);
        Pump();
    }
    // Sends the calculator window a character, then a key-up carrying the same code, so "7+8"
    // reaches it as three separate keystrokes.
    void CalcKeys(TqzCalcEdit* editor, const std::string& chars) {
        HWND window = editor->GetCalculator()->GetHandle();
        for (char ch : chars) {
            SendMessageA(window, WM_CHAR, WPARAM(ch), 0);
            SendMessageA(window, WM_KEYUP, WPARAM(ch), 0);
        }
        Pump();
    }
    // Sends a virtual key down and up, for keys that have no character, such as Enter, Escape and
    // F4, or a letter used as a command key.
    void CalcKey(TqzCalcEdit* editor, Word key) {
        HWND window = editor->GetCalculator()->GetHandle();
        SendMessageA(window, WM_KEYDOWN, key, 0);
        SendMessageA(window, WM_KEYUP, key, 0);
        Pump();
    }
    // Opening goes through the DroppedDown property, so it takes the same path as any other
    // drop-down request.
    void Open(TqzCalcEdit* editor) {
        editor->SetDroppedDown(true);
        Pump();
        ASSERT_TRUE(editor->HasOpenPopup());
    }
    // The text is stored as CF_TEXT with size()+1 bytes so the terminating zero is copied. Once
    // SetClipboardData takes the block it belongs to the clipboard, which is why it is not freed
    // here.
    void PutClipboard(const String& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }

    // This in-memory store stands in for the clipboard while the fixture is active.
    TMemoryClipboardStore Clipboard;
    Integer Beeps = 0;
    CloseLog Log;

private:
    TClipboardStore* FOldClipboard = nullptr;
    TMessageBeepHook FOldBeep;
};

// Each case starts from an empty text in a fresh focused editor and checks the text that remains
// and the number of beeps. For example, "-1.5e3" loses only the 'e', with one beep, and ends as
// "-1.53".
TEST_F(CalcEditTest, TypingKeepsTheTextANumber) {
    struct Case {
        const char* Name;
        bool CommaLocale;
        std::u32string Typed;
        const char* Text;
        Integer Beeps;
    };
    const Case cases[] = {
        {"minus into an empty text", false, U"-", "-", 0},
        {"a letter", false, U"a", "", 1},
        // "1.5e" is no number yet, so the exponent cannot be typed at the end.
        {"an exponent at the end", false, U"-1.5e3", "-1.53", 1},
        {"comma under a point locale", false, U"1,5", "1.5", 0},
        {"point under a comma locale", true, U"1.5", "1,5", 0},
        {"a second separator", false, U"1.5.", "1.5", 1},
    };
    // The editor is deleted at the end of each case, so every case gets a fresh editor under its
    // own format settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The locale settings are restored when this object goes out of scope at the end of the
        // iteration.
        testsupport::ScopedFormatSettings settings(c.CommaLocale ? testsupport::CommaSettings()
                                                                 : testsupport::DotSettings());
        TqzCalcEdit* editor = FocusedEditor();
        editor->GetInnerTextEditControl()->SetText("");
        // Resetting here means focusing and clearing the editor never count towards the case's
        // beeps.
        Beeps = 0;
        Type(editor, c.Typed);
        EXPECT_EQ(c.Text, Text(editor));
        EXPECT_EQ(c.Beeps, Beeps);
        delete editor;
    }
}

// A precision above 15 reads back as 15. A precision counts as stored only after an explicit set,
// and Assign copies that stored state. ResetAssignedValues returns the precision to its default of
// 15 and also clears the stored flag, so the second Assign copies nothing.
TEST_F(CalcEditTest, PrecisionIsAtMostFifteenAndStoredOnlyWhenSet) {
    TqzCalcEditProperties p(nullptr);
    EXPECT_EQ(15, p.GetPrecision());
    EXPECT_FALSE(p.IsPrecisionStored());
    p.SetPrecision(20);
    EXPECT_EQ(15, p.GetPrecision());
    p.SetPrecision(6);
    EXPECT_EQ(6, p.GetPrecision());
    EXPECT_TRUE(p.IsPrecisionStored());
    TqzCalcEditProperties copy(nullptr);
    copy.Assign(&p);
    EXPECT_EQ(6, copy.GetPrecision());
    p.GetCalcAssignedValues()->ResetAssignedValues();
    EXPECT_EQ(15, p.GetPrecision());
    copy.Assign(&p);
    EXPECT_FALSE(copy.IsPrecisionStored());
    EXPECT_TRUE(p.GetBeepOnError());
    EXPECT_FALSE(p.GetPopupSizeable());
    EXPECT_FALSE(p.GetImmediateDropDown());
}

// The other editor takes the focus so that this editor shows its unfocused text. That text depends
// on the separator and scientific flags, while GetValue must still return the exact double.
TEST_F(CalcEditTest, TheUnfocusedTextFollowsTheFormatSettings) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    struct Case {
        const char* Name;
        bool Thousands;
        bool Scientific;
        double Value;
        const char* Text;
    };
    const Case cases[] = {
        {"general", false, false, 1234567.5, "1234567.5"},
        {"thousand separators", true, false, 1234567.5, "1,234,567.5"},
        {"scientific without separators", true, true, 1234567.5, "1.2345675E+6"},
        {"scientific", false, true, 1500, "1.5E+3"},
        {"scientific with a decimal", false, true, 1050, "1.05E+3"},
        {"scientific of a whole mantissa", false, true, 1, "1E+0"},
    };
    TqzCalcEdit* editor = MakeEditor();
    auto* other = MakeEditor(60);
    Form->Show();
    Pump();
    other->SetFocus();
    Pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        editor->GetProperties()->SetUseThousandSeparator(c.Thousands);
        editor->GetProperties()->SetScientificFormat(c.Scientific);
        editor->SetValue(c.Value);
        Pump();
        EXPECT_EQ(c.Text, Text(editor));
        EXPECT_DOUBLE_EQ(c.Value, double(editor->GetValue()));
    }
}

// Both Null and an empty string read back as 0. A pasted "$42.5" keeps only "42.5", and
// ValidateEditing turns that text into the value 42.5.
TEST_F(CalcEditTest, ValueOfNothingIsZeroAndPastingDropsTheCurrency) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    TqzCalcEdit* editor = FocusedEditor();
    editor->SetEditValue(Null());
    EXPECT_EQ(0, editor->GetValue());
    editor->SetEditValue(Variant(String("")));
    EXPECT_EQ(0, editor->GetValue());
    PutClipboard("$42.5");
    editor->PasteFromClipboard();
    EXPECT_EQ("42.5", Text(editor));
    ASSERT_TRUE(editor->ValidateEditing());
    EXPECT_DOUBLE_EQ(42.5, double(editor->GetValue()));
    // A text that is no number becomes no value.
    Variant value;
    bool valid = true;
    // DisplayToEditValue writes a Null value for a text that does not parse as a number.
    editor->DisplayToEditValue(Variant(String("abc")), value, valid);
    EXPECT_TRUE(VarIsNull(value));
}

// Each step opens the drop-down again on the same editor, so the text carries over from the
// previous step. For example, Escape brings back the "15" accepted by Enter.
TEST_F(CalcEditTest, TheDropDownCalculatorWritesTheTextAndClosesWithAReason) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    TqzCalcEdit* editor = FocusedEditor();
    // Enter: equals, then accepted.
    Open(editor);
    // While an operation is pending the editor shows the operand being typed, so "7+8" shows "8"
    // until Enter evaluates it to 15.
    CalcKeys(editor, "7+8");
    EXPECT_EQ("8", Text(editor));
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    CalcKey(editor, VK_RETURN);
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(std::vector<TqzEditCloseUpReason>{qzcrAccept}, Log.Reasons);
    EXPECT_EQ("15", Text(editor));
    EXPECT_DOUBLE_EQ(15, double(editor->GetValue()));
    // Escape: C clicked (the calculator's keys come first), then cancelled.
    Open(editor);
    CalcKeys(editor, "99");
    EXPECT_EQ("99", Text(editor));
    CalcKey(editor, VK_ESCAPE);
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(qzcrCancel, Log.Reasons.back());
    EXPECT_EQ("15", Text(editor)) << "the text from before the drop-down comes back";
    // = closes only with QuickClose.
    Open(editor);
    // Without QuickClose, "=" only evaluates: "2*3=" shows 6 and the drop-down stays open. After
    // QuickClose is set, "+1=" makes 7 and closes it with the accept reason.
    CalcKeys(editor, "2*3=");
    EXPECT_TRUE(editor->HasOpenPopup());
    editor->GetProperties()->SetQuickClose(true);
    CalcKeys(editor, "+1=");
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(qzcrAccept, Log.Reasons.back());
    EXPECT_DOUBLE_EQ(7, double(editor->GetValue()));
    // Alt+Up closes with the toggle reason, keeping what the calculator shows.
    Open(editor);
    CalcKeys(editor, "12");
    // Bit 29 of lParam is the context code that marks Alt as held, so these messages arrive as
    // Alt+Up.
    SendMessageA(editor->GetCalculator()->GetHandle(), WM_SYSKEYDOWN, VK_UP, 0x20000000);
    SendMessageA(editor->GetCalculator()->GetHandle(), WM_SYSKEYUP, VK_UP, 0x20000000);
    Pump();
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(qzcrToggle, Log.Reasons.back());
    EXPECT_DOUBLE_EQ(12, double(editor->GetValue()));
    // An error showing when the drop-down closes becomes 0.
    Open(editor);
    // While "Error" is shown, F4 closes the drop-down with the toggle reason and the editor
    // receives "0" and the value 0.
    CalcKeys(editor, "0");
    CalcKey(editor, 'R');
    EXPECT_EQ("Error", Text(editor));
    CalcKey(editor, VK_F4);
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(qzcrToggle, Log.Reasons.back());
    EXPECT_EQ("0", Text(editor));
    EXPECT_EQ(0, editor->GetValue());
}

// The drop-down calculator counts in a wider range than the editor's value holds: a result
// beyond it (or so small that the value would be no longer that number) is an error in the
// calculator, as a division by zero is, and never the editor's text; the text and the value
// agree once the drop-down is accepted.
TEST_F(CalcEditTest, AResultTheEditorCannotHoldIsAnError) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    TqzCalcEdit* editor = FocusedEditor();
    TqzCalcEdit* other = MakeEditor(40);
    // Keys of the calculator: a character is typed; "[number]" is pasted (Shift+Insert); "S", "P"
    // and "R" are Ctrl+M (MS), Ctrl+P (M+) and Ctrl+R (MR).
    auto run = [&](const std::string& keys) {
        HWND window = editor->GetCalculator()->GetHandle();
        // A byte with the high bit 0x80 marks that key as down in the keyboard state. The state is
        // cleared straight after the key-up so the next key is sent without the modifier.
        auto withHeld = [&](BYTE held, Word key) {
            std::vector<BYTE> state(256, 0);
            state[held] = 0x80;
            SetKeyboardState(state.data());
            SendMessageA(window, WM_KEYDOWN, key, 0);
            SendMessageA(window, WM_KEYUP, key, 0);
            SetKeyboardState(std::vector<BYTE>(256, 0).data());
        };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const char k = keys[i];
            // Every '[' needs a matching ']'. The text between the brackets is put on the
            // clipboard, and i jumps to the ']' so the loop's ++i continues after it.
            if (k == '[') {
                const std::size_t close = keys.find(']', i);
                PutClipboard(keys.substr(i + 1, close - i - 1));
                withHeld(VK_SHIFT, VK_INSERT);
                i = close;
            } else if (k == 'S' || k == 'P' || k == 'R') {
                withHeld(VK_CONTROL, k == 'S' ? Word('M') : Word(k));
            } else {
                CalcKeys(editor, std::string(1, k));
            }
        }
        Pump();
    };
    struct Case {
        const char* Keys;
        const char* Shown; // while the drop-down is open
        double Value;      // once it is accepted
    };
    // Each case pairs what the calculator shows with the value after Enter. "[1E300]*[1E8]="
    // reaches 1E308 and is kept, while one more power of ten shows "Error" and is accepted as 0. A
    // pasted number the editor cannot hold shows "0" from the start.
    const Case cases[] = {
        {"[1E300]*[1E8]=", "1E308", 1E308},
        {"[1E300]*[1E9]=", "Error", 0},
        {"[1E308]*2=", "Error", 0},
        {"[1E308]+[1E308]=", "Error", 0},
        {"[1E-300]/[1E7]=", "1E-307", 1E-307},
        {"[1E-300]/[1E30]=", "Error", 0},
        {"[1E308]SPR", "Error", 0},
        {"[1E308]SR", "1E308", 1E308},
        {"[1E400]", "0", 0},
        {"[9.999999968E319]", "0", 0},
    };
    // After every case the editor is left and focused again, and its text and value must stay as
    // they were when the drop-down was accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        Open(editor);
        run(c.Keys);
        EXPECT_EQ(c.Shown, Text(editor));
        CalcKey(editor, VK_RETURN);
        ASSERT_FALSE(editor->HasOpenPopup());
        EXPECT_TRUE(VarIsNumeric(editor->GetEditValue())) << "the value is a number, not Null";
        EXPECT_EQ(c.Value, double(editor->GetValue()));
        const String accepted = Text(editor);
        // Leaving the editor keeps what it shows.
        other->SetFocus();
        Pump();
        editor->SetFocus();
        Pump();
        EXPECT_EQ(accepted, Text(editor));
        EXPECT_EQ(c.Value, double(editor->GetValue()));
    }
}

// An accepted result is validated once, as the drop-down closes: leaving the editor afterwards
// validates nothing again. A result that does not validate closes the drop-down quietly and is
// reported when the editor is left; a cancelled drop-down takes nothing before that.
TEST_F(CalcEditTest, TheResultIsValidatedOnceWhenTheDropDownAcceptsIt) {
    // Validate counts its calls and, while Reject is set, reports an error. AppException collects
    // the message of each exception the application raises, which is how a rejected result is seen
    // once the editor is left.
    struct Handler : TObject {
        Integer Calls = 0;
        bool Reject = false;
        std::vector<String> Errors;
        void Validate(TObject*, Variant&, String& errorText, bool& error) {
            ++Calls;
            if (!Reject) return;
            error = true;
            errorText = "Out of range";
        }
        void AppException(TObject*, Exception* e) { Errors.push_back(e->Message); }
    } handler;
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    App->OnException = MakeEvent(&handler, &Handler::AppException);
    TqzCalcEdit* editor = FocusedEditor();
    TqzCalcEdit* other = MakeEditor(40);
    editor->GetProperties()->OnValidate = MakeEvent(&handler, &Handler::Validate);
    auto leaveAndComeBack = [&] {
        other->SetFocus();
        Pump();
        editor->SetFocus();
        Pump();
    };

    // Enter on "6*7" validates once, giving the value 42. Leaving the editor afterwards must not
    // call the handler again.
    Open(editor);
    CalcKeys(editor, "6*7");
    CalcKey(editor, VK_RETURN);
    EXPECT_EQ(1, handler.Calls);
    EXPECT_DOUBLE_EQ(42, double(editor->GetValue()));
    leaveAndComeBack();
    EXPECT_EQ(1, handler.Calls) << "leaving validates the accepted result again";
    EXPECT_DOUBLE_EQ(42, double(editor->GetValue()));

    // Escape clears the calculator's display and takes nothing.
    handler.Calls = 0;
    Open(editor);
    CalcKeys(editor, "5");
    CalcKey(editor, VK_ESCAPE);
    EXPECT_EQ(0, handler.Calls);
    EXPECT_DOUBLE_EQ(42, double(editor->GetValue()));

    // A rejected "9" still closes the drop-down without raising an error and leaves the value at
    // 42 with the editor marked modified. The error and the second validation come only when the
    // focus moves away.
    handler.Reject = true;
    handler.Calls = 0;
    Open(editor);
    CalcKeys(editor, "9");
    CalcKey(editor, VK_RETURN);
    EXPECT_FALSE(editor->HasOpenPopup());
    EXPECT_EQ(1, handler.Calls);
    EXPECT_TRUE(handler.Errors.empty()) << "closing the drop-down reports no error";
    EXPECT_DOUBLE_EQ(42, double(editor->GetValue()));
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    other->SetFocus();
    Pump();
    EXPECT_EQ(std::vector<String>{"Out of range"}, handler.Errors);
    EXPECT_EQ(2, handler.Calls);
}

// Escape clicks C and cancels the drop-down: the editor gets back the text and modified state it
// had when the calculator opened, before the close events, whatever the calculator showed.
TEST_F(CalcEditTest, EscapeGivesBackWhatTheEditorHeldBeforeTheDropDown) {
    testsupport::ScopedFormatSettings settings(testsupport::DotSettings());
    struct Case {
        const char* Name;
        const char* Keys;    // typed into the calculator
        Word Key;            // then pressed there (0: none)
        const char* Shown;   // the calculator's display before Escape (nullptr: the editor's text)
    };
    const Case cases[] = {
        {"nothing typed", "", 0, nullptr},
        {"digits", "99", 0, "99"},
        {"an operation", "6*7=", 0, "42"},
        {"an operation pending", "5+3", 0, "3"},
        {"an error shown", "0", 'R', "Error"},
    };
    // Stores the editor's text as it is when the close-up event fires, so the test can check that
    // the event already sees the restored text.
    struct Seen {
        TqzCalcEdit* Editor = nullptr;
        String Text;
        void CloseUp(TObject*) { Text = Editor->GetInnerTextEditControl()->GetText(); }
    } seen;
    TqzCalcEdit* editor = FocusedEditor();
    TqzCalcEdit* other = MakeEditor(40);
    seen.Editor = editor;
    editor->GetProperties()->OnCloseUp = MakeEvent(&seen, &Seen::CloseUp);
    // Each case runs over two starting states: a set value (not modified) and typed text
    // (modified). The restored text and modified flag must match the state from before the
    // drop-down.
    for (bool typed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (typed ? ", over a typed text" : ", over a value"));
            // The value is set back to 12 at the start of every iteration, so earlier cases cannot
            // change the expected value.
            editor->SetValue(12);
            editor->SetFocus();
            Pump();
            if (typed) {
                editor->GetInnerTextEditControl()->SetText("");
                Type(editor, U"17.5");
            }
            const String before = Text(editor);
            const bool modified = editor->GetModifiedAfterEnter();
            ASSERT_EQ(typed, modified);
            Open(editor);
            CalcKeys(editor, c.Keys);
            if (c.Key) CalcKey(editor, c.Key);
            EXPECT_EQ(c.Shown ? String(c.Shown) : before, Text(editor));
            CalcKey(editor, VK_ESCAPE);
            EXPECT_FALSE(editor->HasOpenPopup());
            EXPECT_EQ(qzcrCancel, Log.Reasons.back());
            EXPECT_EQ(before, seen.Text) << "the close events see the text given back";
            EXPECT_EQ(before, Text(editor));
            EXPECT_EQ(modified, editor->GetModifiedAfterEnter());
            EXPECT_DOUBLE_EQ(12, double(editor->GetValue()));
            // Leaving the editor commits what it then holds: the typed "17.5" becomes the value,
            // while the set value stays 12.
            other->SetFocus();
            Pump();
            EXPECT_DOUBLE_EQ(typed ? 17.5 : 12, double(editor->GetValue()));
        }
    }
}

// Requesting the drop-down on a read-only editor leaves no popup open.
TEST_F(CalcEditTest, AReadOnlyEditorOpensNoCalculator) {
    TqzCalcEdit* editor = FocusedEditor();
    editor->GetProperties()->SetReadOnly(true);
    editor->SetDroppedDown(true);
    Pump();
    EXPECT_FALSE(editor->HasOpenPopup());
}

} // namespace

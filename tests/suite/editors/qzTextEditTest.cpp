// The text editor on a form: its native edit, the value and display flow, insertion limits and
// the clipboard, the text messages, lookup items with incremental search, and the keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/ActnList.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/ObjectText.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinCore.h"
#include "platform/winapi/WinEdit.h"
#include "suite/editors/qzTextEdit.h"
#include "tests/support/DrawingObjects.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Each handler appends one string in call order, so tests compare the whole sequence with vector
// equality. Key codes are written as numbers: 46 is VK_DELETE, 38 is VK_UP and 13 is a typed
// carriage return.
struct EventLog : TObject {
    void AfterKeyDown(TObject*, Word& key, TShiftState) {
        Events.push_back("after key " + std::to_string(key));
    }
    void Click(TObject*) { Events.push_back("click"); }
    void KeyPress(TObject*, char32_t& key) { Events.push_back("key press " + std::to_string(unsigned(key))); }
    void NewText(TObject*, const String& text) { Events.push_back("new " + text); }
    std::vector<std::string> Events;
};

// Properties of a numeric editor with thousand separators (as a currency editor has).
class TGroupedNumberProperties : public TqzCustomTextEditProperties {
    KOV_CLASS(TGroupedNumberProperties, TqzCustomTextEditProperties)
public:
    using TqzCustomTextEditProperties::TqzCustomTextEditProperties;
    // Both overrides return true whatever they are asked, so the editor always treats its value as
    // numeric and groups its digits with the locale's thousand separator.
    bool IsEditValueNumeric() override { return true; }
    bool UsesThousandSeparator(bool) override { return true; }
};

class TGroupedNumberEdit : public TqzCustomTextEdit {
    KOV_CLASS(TGroupedNumberEdit, TqzCustomTextEdit)
public:
    // InitializeEditor runs in the derived constructor, because by then virtual calls reach this
    // class's overrides, such as GetPropertiesClass. The false argument makes the editor
    // stand-alone rather than in-place.
    explicit TGroupedNumberEdit(TComponent* owner) : TqzCustomTextEdit(owner, false, true) {
        InitializeEditor();
    }
    TClass GetPropertiesClass() override { return TGroupedNumberProperties::StaticClass(); }
};

// Properties whose editing style a test chooses (as the combo box maps its list style).
class TStyleProperties : public TqzCustomTextEditProperties {
    KOV_CLASS(TStyleProperties, TqzCustomTextEditProperties)
public:
    using TqzCustomTextEditProperties::TqzCustomTextEditProperties;
    // The style is read on every call, so a test can switch styles on a live editor and the next
    // key, copy or lookup follows the new style.
    TqzTextEditingStyle GetEditingStyle() override { return Style; }
    TqzTextEditingStyle Style = FreeText;
};

class TStyleEdit : public TqzCustomTextEdit {
    KOV_CLASS(TStyleEdit, TqzCustomTextEdit)
public:
    // In-place editors are built with true here; the fixture's MakeEditor always builds
    // stand-alone ones.
    explicit TStyleEdit(TComponent* owner, bool isInplace = false)
        : TqzCustomTextEdit(owner, isInplace, true) {
        InitializeEditor();
    }
    TClass GetPropertiesClass() override { return TStyleProperties::StaticClass(); }
    // The static_cast holds only because GetPropertiesClass above names TStyleProperties.
    TStyleProperties* Props() const { return static_cast<TStyleProperties*>(GetProperties()); }
    // Key navigation of the lookup, as drop-down editors allow it.
    bool CanDropDown(bool) override { return DropDown; }
    // Stays false unless a test sets it; the drop-down test sets it to true and later back to
    // false to show that keys and the wheel then stop moving through the items.
    bool DropDown = false;
};

// The immediately invoked lambda registers both property classes during static initialisation,
// before any test builds an editor that names them. The bool exists only so the lambda has
// somewhere to run.
const bool kRegistered = [] {
    RegisterInterfacedPersistentClass<TGroupedNumberProperties>();
    RegisterInterfacedPersistentClass<TStyleProperties>();
    return true;
}();

// The list is cleared first, so each call replaces the items rather than adding to them. The
// lookup keys used by the tests are the positions in this list, so {"Alpha", "Beta", "Beth"} gives
// keys 0, 1 and 2.
void SetItems(TqzCustomTextEditProperties* properties, std::initializer_list<const char*> items) {
    properties->GetLookupItems()->Clear();
    for (const char* item : items)
        properties->GetLookupItems()->Add(item);
}

class TextEditTest : public testsupport::TFormFixture {
protected:
    // The cursor is put at a fixed place so every test starts from the same mouse position. The
    // clipboard and the message beep are redirected to the in-memory store and the Beeps counter,
    // and the previous ones are kept so they can be restored.
    void SetUp() override {
        testsupport::TFormFixture::SetUp();
        SetCursorPos(0, 0);
        FOldClipboard = SetClipboardStore(&Clipboard);
        FOldBeep = SetMessageBeepHook([this](UINT) { ++Beeps; });
    }
    // The clipboard store is restored only after the base teardown, so the in-memory store stays
    // installed while the fixture's form is torn down.
    void TearDown() override {
        SetMessageBeepHook(FOldBeep);
        testsupport::TFormFixture::TearDown();
        SetClipboardStore(FOldClipboard);
    }
    // The form owns and parents each editor, so tests never delete one. Tests that need a second
    // editor pass top 60 so the two do not overlap at the default top of 10.
    template <class T = TqzTextEdit> T* MakeEditor(Integer top = 10) {
        auto* editor = new T(Form);
        editor->SetParent(Form);
        editor->SetLeft(10);
        editor->SetTop(top);
        return editor;
    }
    // Processing messages after Show lets window creation, focus and paint messages finish before
    // a test reads anything that depends on them.
    void ShowForm() {
        Form->Show();
        App->ProcessMessages();
    }
    static TqzCustomInnerTextEdit* Inner(TqzCustomTextEdit* editor) {
        return editor->GetInnerTextEditControl();
    }
    static HWND InnerWindow(TqzCustomTextEdit* editor) { return Inner(editor)->GetHandle(); }
    // Each code point goes to the native edit's window as its own synchronous WM_CHAR, so "ab中"
    // arrives as three messages. A non-ASCII character is sent whole, as one code point, never
    // split into bytes.
    static void Type(TqzCustomTextEdit* editor, const std::u32string& text) {
        for (char32_t ch : text)
            SendMessageA(InnerWindow(editor), WM_CHAR, WPARAM(ch), 0);
    }
    // Only key down and key up are sent, with no WM_CHAR, so this exercises key handling alone.
    // Typed characters go through Type instead.
    static void Key(TqzCustomTextEdit* editor, Word key) {
        SendMessageA(InnerWindow(editor), WM_KEYDOWN, key, 0);
        SendMessageA(InnerWindow(editor), WM_KEYUP, key, 0);
    }
    static String InnerText(TqzCustomTextEdit* editor) { return Inner(editor)->GetText(); }
    // Replaces everything on the in-memory clipboard with one text, so later reads see only this
    // text.
    void PutOnClipboard(const std::u16string& text) {
        TClipboardContents contents;
        contents.HasText = true;
        contents.Text = text;
        Clipboard.Replace(contents);
    }

    TMemoryClipboardStore Clipboard;
    Integer Beeps = 0;

private:
    TClipboardStore* FOldClipboard = nullptr;
    TMessageBeepHook FOldBeep;
};

// A binding that takes every action offered to it.
class TActionBinding : public TqzEditDataBinding {
    KOV_CLASS(TActionBinding, TqzEditDataBinding)
public:
    using TqzEditDataBinding::TqzEditDataBinding;
    // Used as the editor's binding factory: TActionEdit returns its address from
    // GetDataBindingClass, so the editor's binding is always a TActionBinding.
    static TqzEditDataBinding* Make(TqzCustomEdit* editor) { return new TActionBinding(editor); }
    // The comma operator counts the call and then returns true, which reports the action as
    // handled.
    bool ExecuteAction(TBasicAction*) override { return ++Executed, true; }
    bool UpdateAction(TBasicAction*) override { return ++Updated, true; }
    Integer Executed = 0;
    Integer Updated = 0;
};

class TActionEdit : public TqzCustomTextEdit {
    KOV_CLASS(TActionEdit, TqzCustomTextEdit)
public:
    explicit TActionEdit(TComponent* owner) : TqzCustomTextEdit(owner, false, true) { InitializeEditor(); }
    TqzEditDataBindingClass GetDataBindingClass() override { return &TActionBinding::Make; }
    TActionBinding* Binding() const { return static_cast<TActionBinding*>(GetDataBinding()); }
};

// An action no one handles that the focused native edit does not take goes to the editor's
// binding; one the native edit takes as its target never reaches the binding.
class TEditTargetAction : public TCustomAction {
    KOV_CLASS(TEditTargetAction, TCustomAction)
public:
    using TCustomAction::TCustomAction;
    // The target is taken only when TakesEdits is set and the object is a TCustomEdit. When the
    // test leaves TakesEdits false, the action must travel on past the native edit.
    bool HandlesTarget(TObject* target) override { return TakesEdits && dynamic_cast<TCustomEdit*>(target); }
    void ExecuteTarget(TObject* target) override { Targets.push_back(target); }
    bool TakesEdits = false;
    std::vector<TObject*> Targets;
};

// Through the common inner-edit interface: the value's text goes into the native edit, and only a
// designed edit whose text really changed reports the change.
TEST_F(TextEditTest, TheInnerEditInterfaceSetsTheTextAndReportsDesignTimeChanges) {
    // The run-time change counts are not fixed numbers. They are taken as baselines, and the
    // designed edit must give exactly one more report for a changed text and the same count for an
    // unchanged one.
    auto* editor = MakeEditor();
    ShowForm();
    IqzCustomInnerEdit* inner = editor->GetInnerEdit();
    ASSERT_NE(inner, nullptr);
    Integer changes = 0;
    struct TCounter : TObject {
        Integer* Count;
        void Changed(TObject*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    // The editor's own change handler is saved and put back at the end, so the counter replaces it
    // only for the length of the test.
    const TNotifyEvent editorsHandler = inner->GetOnChange();
    inner->SetOnChange(TNotifyEvent(&counter, &TCounter::Changed));

    // What the native edit itself reports for a changed and an unchanged text...
    auto delta = [&](const Variant& value) {
        // Returns how many change reports one SetEditValue call caused, by comparing the counter
        // before and after the call.
        const Integer before = changes;
        inner->SetEditValue(value);
        return changes - before;
    };
    const Integer changedAtRunTime = delta(Variant(42));
    EXPECT_EQ(InnerText(editor), "42");
    EXPECT_EQ(VarToStr(inner->GetEditValue()), "42");
    const Integer sameAtRunTime = delta(Variant(42));
    // ... and one more report when a designed edit's text changed, none for the same text.
    Inner(editor)->IncludeComponentState(csDesigning);
    EXPECT_EQ(delta(Variant(String("abc"))), changedAtRunTime + 1);
    EXPECT_EQ(delta(Variant(String("abc"))), sameAtRunTime);
    EXPECT_EQ(InnerText(editor), "abc");
    Inner(editor)->ExcludeComponentState(csDesigning);
    inner->SetOnChange(editorsHandler);
}

TEST_F(TextEditTest, ActionsGoToTheFocusedNativeEditFirstThenToTheBinding) {
    auto* editor = MakeEditor<TActionEdit>();
    ShowForm();
    editor->SetFocus();
    App->ProcessMessages();
    // Routing to the native edit requires it to be the screen's active control; if focus had
    // landed elsewhere, the checks below would test a different path.
    ASSERT_EQ(Screen->GetActiveControl(), static_cast<TWinControl*>(Inner(editor)));
    // The list has no owner and lives on the stack. The action is created with the list as its
    // owner, so it goes when the list does.
    TActionList list(nullptr);
    auto* action = new TEditTargetAction(&list);
    action->SetActionList(&list);

    // With TakesEdits false, nothing takes the action, so it reaches the binding: Executed becomes
    // 1 and no target is recorded. Update may reach the binding more than once, which is why the
    // check is EXPECT_GE.
    EXPECT_TRUE(action->Execute());
    EXPECT_TRUE(action->Update());
    EXPECT_EQ(editor->Binding()->Executed, 1);
    EXPECT_GE(editor->Binding()->Updated, 1);
    EXPECT_TRUE(action->Targets.empty());

    // Once the native edit accepts the action, it becomes the only recorded target and the
    // binding's Executed count stays at 1.
    action->TakesEdits = true;
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(editor->Binding()->Executed, 1);
    EXPECT_EQ(action->Targets, std::vector<TObject*>{Inner(editor)});

    // The editor itself, asked directly, also ends at its binding.
    action->TakesEdits = false;
    EXPECT_TRUE(editor->ExecuteAction(action));
    EXPECT_EQ(editor->Binding()->Executed, 2);
}

TEST_F(TextEditTest, ANewEditorIs121By21AndBeepsOnEnter) {
    auto* editor = MakeEditor();
    // 121 by 21 pixels is the size a new editor takes before any bounds are set; the fixture only
    // sets left and top.
    EXPECT_EQ(121, editor->GetWidth());
    EXPECT_EQ(21, editor->GetHeight());
    EXPECT_TRUE(editor->GetBeepOnEnter());
    ASSERT_NE(nullptr, editor->GetInnerTextEdit());
    ASSERT_NE(nullptr, editor->GetLookupData());
    EXPECT_NE(nullptr, editor->GetTextViewInfo());
    EXPECT_EQ(TqzTextEditProperties::StaticClass(), editor->GetProperties()->ClassType());
}

TEST_F(TextEditTest, TypedTextBecomesTheEditValue) {
    auto* editor = MakeEditor();
    ShowForm();
    editor->SetFocus();
    Type(editor, U"ab中");
    EXPECT_EQ("ab中", InnerText(editor));
    // Typing marks the editor as modified since Enter, but EditValue is only compared after
    // ValidateEditing commits the typed text.
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    EXPECT_TRUE(editor->ValidateEditing());
    EXPECT_EQ("ab中", VarToStr(editor->GetEditValue()));
    // A value set from code reaches both the native edit's text and the editor's own Text.
    editor->SetEditValue(Variant(String("xyz")));
    EXPECT_EQ("xyz", InnerText(editor));
    EXPECT_EQ("xyz", editor->GetText());
}

TEST_F(TextEditTest, PastesAreCutToMaxLength) {
    auto* editor = MakeEditor();
    // With a maximum of 5 and "abc" already typed, only 2 characters of the pasted "12345" fit,
    // giving "abc12" with the caret at 5, after the pasted part.
    editor->GetTextEditProperties()->SetMaxLength(5);
    ShowForm();
    editor->SetFocus();
    Type(editor, U"abc");
    PutOnClipboard(u"12345");
    SendMessageA(InnerWindow(editor), WM_PASTE, 0, 0);
    EXPECT_EQ("abc12", InnerText(editor));
    EXPECT_EQ(5, editor->GetSelStart());

    // When the text is already 5 characters long, a paste inserts nothing and the text is left as
    // it was.
    Inner(editor)->SetText("abcde");
    editor->SetSelection(5, 0);
    PutOnClipboard(u"x");
    SendMessageA(InnerWindow(editor), WM_PASTE, 0, 0);
    EXPECT_EQ("abcde", InnerText(editor));

    // Outside user input the selection is replaced as asked (and cut to the length).
    editor->SetSelection(1, 2);
    // Replacing "bc" (start 1, length 2) with one character gives 4 characters, which is within
    // the maximum; the caret lands at 2, just past the inserted character.
    editor->SetSelText("中");
    EXPECT_EQ("a中de", InnerText(editor));
    EXPECT_EQ(2, editor->GetSelStart());
}

TEST_F(TextEditTest, AFixedListReplacesTheWholeTextOnSetSelText) {
    auto* editor = MakeEditor<TStyleEdit>();
    // A fixed list with the caret at 1 and one character selected still has its whole text
    // replaced. The case is kept as given ("beta", not "Beta") because the text matches an item.
    editor->Props()->Style = FixedList;
    SetItems(editor->Props(), {"Alpha", "Beta"});
    ShowForm();
    editor->SetEditValue(Variant(String("Alpha")));
    editor->SetSelection(1, 1);
    editor->SetSelText("beta");
    EXPECT_EQ("beta", InnerText(editor));
    editor->SetSelText("Gamma"); // not an item: refused
    EXPECT_EQ("beta", InnerText(editor));
}

TEST_F(TextEditTest, ARightAlignedEditorDrawsItsTextUntilItIsActive) {
    auto* other = MakeEditor(60);
    auto* editor = MakeEditor();
    editor->GetTextEditProperties()->GetAlignment()->SetHorz(taRightJustify);
    editor->SetEditValue(Variant(String("right")));
    ShowForm();
    // Focus goes to the other editor first, so this one is inactive when its display mode is
    // checked.
    other->SetFocus();
    App->ProcessMessages();
    EXPECT_FALSE(editor->ShowsInnerEdit());
    // While the editor draws its own right-aligned text it is double-buffered; once it is active
    // and shows its native edit, double buffering is switched off again.
    EXPECT_TRUE(editor->GetDoubleBuffered());
    EXPECT_EQ("right", editor->GetTextViewInfo()->Text);
    EXPECT_FALSE(editor->GetTextViewInfo()->InnerEditVisible);
    EXPECT_NE(0, editor->GetTextViewInfo()->TextOutFlags & toRight);
    editor->SetFocus();
    App->ProcessMessages();
    EXPECT_TRUE(editor->ShowsInnerEdit());
    EXPECT_FALSE(editor->GetDoubleBuffered());
    EXPECT_TRUE(editor->GetTextViewInfo()->InnerEditVisible);
    // A left-aligned editor always shows its native edit.
    EXPECT_TRUE(other->ShowsInnerEdit());
}

// Repaints of text editors, one drawing its own text (double-buffered, right-aligned, not active)
// and one with its native edit showing, leave the count of drawing objects where it was.
TEST_F(TextEditTest, RepaintsLeaveTheDrawingObjectsAsTheyWere) {
    // The ASSERTs below confirm that the two editors really are in the two display modes before
    // the drawing objects are counted. The handle list covers both editors and also the native
    // edit's own window.
    auto* drawn = MakeEditor();
    drawn->GetTextEditProperties()->GetAlignment()->SetHorz(taRightJustify);
    drawn->SetEditValue(Variant(String("451.000")));
    auto* native = MakeEditor(60);
    native->SetEditValue(Variant(String("COM1")));
    ShowForm();
    native->SetFocus();
    App->ProcessMessages();
    ASSERT_FALSE(drawn->ShowsInnerEdit());
    ASSERT_TRUE(native->ShowsInnerEdit());
    EXPECT_EQ(0, testsupport::DrawingObjectsKeptByRepaints(
                     {drawn->GetHandle(), native->GetHandle(), InnerWindow(native)}, 250));
}

TEST_F(TextEditTest, TextMessages) {
    auto* editor = MakeEditor();
    editor->SetEditValue(Variant(String("hello")));
    // The buffer starts filled with 'x' so the checks can tell which bytes each message wrote.
    char buffer[8] = "xxxxxxx";
    // A buffer size of 1 leaves room only for the terminating zero, so the copy returns 0
    // characters and leaves an empty string. A size of 0 then writes nothing at all.
    EXPECT_EQ(0, SendMessageA(editor->GetHandle(), WM_GETTEXT, 1, LPARAM(buffer)));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(0, SendMessageA(editor->GetHandle(), WM_GETTEXT, 0, LPARAM(buffer)));
    // A size of 4 copies 3 characters of "hello" plus the terminator, giving "hel" and a return of
    // 3. The length message still reports all 5 characters.
    EXPECT_EQ(3, SendMessageA(editor->GetHandle(), WM_GETTEXT, 4, LPARAM(buffer)));
    EXPECT_STREQ("hel", buffer);
    EXPECT_EQ(5, SendMessageA(editor->GetHandle(), WM_GETTEXTLENGTH, 0, 0));

    // A set-text message sent from inside the handling of another goes to the default handling.
    struct Nested : TObject {
        TqzTextEdit* Editor = nullptr;
        LRESULT InnerResult = -1;
        // The -1 guard lets only the first change send the nested message; any later change caused
        // by that message sends nothing more.
        void Change(TObject*) {
            if (InnerResult == -1)
                InnerResult = SendMessageA(Editor->GetHandle(), WM_SETTEXT, 0, LPARAM("nested"));
        }
    } nested;
    nested.Editor = editor;
    editor->GetTextEditProperties()->OnChange = MakeEvent(&nested, &Nested::Change);
    // The outer set-text returns 1. Even though the change handler sent "nested" in the middle,
    // the editor and its native edit end up holding "outer".
    EXPECT_EQ(1, SendMessageA(editor->GetHandle(), WM_SETTEXT, 0, LPARAM("outer")));
    EXPECT_NE(-1, nested.InnerResult);
    EXPECT_EQ("outer", editor->GetText());
    EXPECT_EQ("outer", InnerText(editor));
}

TEST_F(TextEditTest, SettingTheCurrentItemIndexAgainFiresNoClick) {
    auto* editor = MakeEditor();
    SetItems(editor->GetTextEditProperties(), {"Alpha", "Beta"});
    EventLog log;
    editor->OnClick = MakeEvent(&log, &EventLog::Click);
    // Setting index 1 takes "Beta" as the value and fires one click. Setting the same index again
    // fires nothing, and neither call marks the editor as modified.
    editor->SetItemIndex(1);
    EXPECT_EQ(1, editor->GetItemIndex());
    EXPECT_EQ("Beta", VarToStr(editor->GetEditValue()));
    EXPECT_EQ((std::vector<std::string>{"click"}), log.Events);
    editor->SetItemIndex(1);
    EXPECT_EQ((std::vector<std::string>{"click"}), log.Events);
    EXPECT_FALSE(editor->GetModified());
}

TEST_F(TextEditTest, TypingIntoAGroupedNumberKeepsTheCaretBehindTheDigit) {
    // The dot settings give the comma grouping and the dot decimal seen in "1,234".
    testsupport::ScopedFormatSettings locale(testsupport::DotSettings());
    auto* editor = MakeEditor<TGroupedNumberEdit>();
    ShowForm();
    editor->SetFocus();
    Type(editor, U"1234");
    EXPECT_EQ("1,234", InnerText(editor));
    // The caret sits after the comma. Typing 5 gives "15,234" with the caret at 2: behind the new
    // digit and before the comma, not pushed past the separator.
    editor->SetSelection(2, 0); // 1,|234
    Type(editor, U"5");
    EXPECT_EQ("15,234", InnerText(editor));
    EXPECT_EQ(2, editor->GetSelStart());
    // At the end of "15,234" a 7 regroups the number into "152,347", and the caret moves to 7, the
    // end of the longer text.
    editor->SetSelection(6, 0);
    Type(editor, U"7");
    EXPECT_EQ("152,347", InnerText(editor));
    EXPECT_EQ(7, editor->GetSelStart());
}

TEST_F(TextEditTest, ClipboardOperations) {
    auto* editor = MakeEditor<TStyleEdit>();
    SetItems(editor->Props(), {"Alpha", "Beta"});
    ShowForm();
    editor->SetFocus();
    auto clipboardText = [this] {
        const TClipboardContents contents = Clipboard.Read();
        return contents.HasText ? contents.Text : std::u16string(u"<none>");
    };
    // A list editor shows no selection: copying takes its whole text.
    for (TqzTextEditingStyle style : {FixedList, NoEdit}) {
        // "old" is put on the clipboard before each copy, so the check proves that the copy
        // replaced it.
        PutOnClipboard(u"old");
        editor->Props()->Style = style;
        editor->SetEditValue(Variant(String("Beta")));
        editor->CopyToClipboard();
        EXPECT_EQ(u"Beta", clipboardText()) << int(style);
    }
    // Free text copies its selection only, and nothing without one.
    editor->Props()->Style = FreeText;
    editor->SetEditValue(Variant(String("Alpha")));
    PutOnClipboard(u"old");
    // A free-text copy with an empty selection leaves "old" on the clipboard. Start 1, length 3 of
    // "Alpha" copies "lph".
    editor->SetSelection(1, 0);
    editor->CopyToClipboard();
    EXPECT_EQ(u"old", clipboardText());
    editor->SetSelection(1, 3);
    editor->CopyToClipboard();
    EXPECT_EQ(u"lph", clipboardText());
    // The user's cut removes the selection through the native edit.
    editor->SetSelection(0, 2);
    // Start 0, length 2 of "Alpha" cuts "Al" and leaves "pha". Clearing start 1, length 1 then
    // removes the 'h', leaving "pa" with the caret at 1.
    SendMessageA(InnerWindow(editor), WM_CUT, 0, 0);
    EXPECT_EQ(u"Al", clipboardText());
    EXPECT_EQ("pha", InnerText(editor));
    editor->SetSelection(1, 1);
    SendMessageA(InnerWindow(editor), WM_CLEAR, 0, 0);
    EXPECT_EQ("pa", InnerText(editor));
    EXPECT_EQ(1, editor->GetSelStart());
    // Read-only: a cut only copies, a clear or paste does nothing.
    editor->Props()->SetReadOnly(true);
    Inner(editor)->SetText("pha");
    editor->SetSelection(0, 1);
    SendMessageA(InnerWindow(editor), WM_CUT, 0, 0);
    EXPECT_EQ(u"p", clipboardText());
    SendMessageA(InnerWindow(editor), WM_CLEAR, 0, 0);
    SendMessageA(InnerWindow(editor), WM_PASTE, 0, 0);
    EXPECT_EQ("pha", InnerText(editor));
}

TEST_F(TextEditTest, TheCaretCharacterIndex) {
    auto* editor = MakeEditor();
    ShowForm();
    editor->SetFocus();
    Type(editor, U"abcdef");
    // For a selection of length 0, the caret index equals the start at every position from 0
    // through 6, both ends included.
    for (Integer caret : {0, 1, 3, 5, 6}) {
        editor->SetSelection(caret, 0);
        EXPECT_EQ(caret, editor->GetCaretCharIndex());
    }
    // A selection made leftwards has its caret at its start; rightwards at its end.
    SendMessageA(InnerWindow(editor), EM_SETSEL, 4, 1);
    EXPECT_EQ(1, editor->GetCaretCharIndex());
    SendMessageA(InnerWindow(editor), EM_SETSEL, 1, 4);
    EXPECT_EQ(4, editor->GetCaretCharIndex());
    Inner(editor)->SetText("");
    EXPECT_EQ(0, editor->GetCaretCharIndex());
}

TEST_F(TextEditTest, AStoredDefinitionLoads) {
    const String definition = "object TextForm: TForm\n"
                              "  Left = 10\n"
                              "  Top = 10\n"
                              "  Width = 300\n"
                              "  Height = 120\n"
                              "  object Name: TqzTextEdit\n"
                              "    Left = 8\n"
                              "    Top = 8\n"
                              "    BeepOnEnter = False\n"
                              "    Properties.ImeMode = imChinese\n"
                              "    Properties.CharCase = ecUpperCase\n"
                              "    Properties.MaxLength = 4\n"
                              "    Properties.LookupItems.Strings = (\n"
                              "      'Alpha'\n"
                              "      'Beta')\n"
                              "    EditValue = 'abc'\n"
                              "    TabOrder = 0\n"
                              "  end\n"
                              "end\n";
    // The definition loads into its own form, held by unique_ptr, rather than the fixture's form.
    auto form = std::make_unique<TForm>(nullptr);
    ReadComponentText(definition, form.get(), "TextForm");
    auto* editor = dynamic_cast<TqzTextEdit*>(form->FindComponent("Name"));
    ASSERT_NE(nullptr, editor);
    EXPECT_FALSE(editor->GetBeepOnEnter());
    EXPECT_EQ(imChinese, editor->GetImeMode());
    EXPECT_EQ(4, editor->GetTextEditProperties()->GetMaxLength());
    EXPECT_EQ(2, editor->GetTextEditProperties()->GetLookupItems()->GetCount());
    EXPECT_EQ(4, editor->GetInnerTextEdit()->GetMaxLength());
    // The case setting reaches the native edit and the displayed text, but the stored value stays
    // "abc". Only the display text is turned into "ABC".
    EXPECT_EQ(ecUpperCase, editor->GetInnerTextEdit()->GetCharCase());
    EXPECT_EQ("abc", VarToStr(editor->GetEditValue()));
    EXPECT_EQ(u"ABC", editor->GetTextEditProperties()->GetDisplayTextWide(editor->GetEditValue()));
}

TEST_F(TextEditTest, AStoredTextThatIsNoItemIsAnnounced) {
    auto* editor = MakeEditor();
    SetItems(editor->GetTextEditProperties(), {"Alpha", "Beta"});
    EventLog log;
    editor->GetTextEditProperties()->OnNewLookupDisplayText = MakeEvent(&log, &EventLog::NewText);
    ShowForm();
    editor->SetFocus();
    // "Gamma" matches no item, so committing it raises the new-display-text event once. "alpha"
    // completes to the item "Alpha", so committing it raises nothing, and the log holds only "new
    // Gamma".
    Type(editor, U"Gamma");
    EXPECT_TRUE(editor->ValidateEditing());
    EXPECT_EQ("Gamma", VarToStr(editor->GetEditValue()));
    Inner(editor)->SetText("");
    Type(editor, U"alpha"); // completed to the item
    EXPECT_EQ("Alpha", InnerText(editor));
    EXPECT_TRUE(editor->ValidateEditing());
    EXPECT_EQ((std::vector<std::string>{"new Gamma"}), log.Events);
}

// ---- The native edit ----

TEST_F(TextEditTest, ACompletionStaysSelectedWhileChineseTextArrives) {
    auto* editor = MakeEditor();
    // Both Chinese items start with 中. The first in list order, "中国人", is the one completed.
    SetItems(editor->GetTextEditProperties(), {"Alpha", "中国人", "中文"});
    ShowForm();
    editor->SetFocus();
    // The input method's text: a process key, then one character message per code point.
    SendMessageA(InnerWindow(editor), WM_KEYDOWN, VK_PROCESSKEY, 0);
    Type(editor, U"中");
    // After 中 the caret is at 1, and the completed tail "国人" (length 2) is selected. After 国 the
    // start is 2 and only "人" stays selected.
    EXPECT_EQ("中国人", InnerText(editor));
    EXPECT_EQ(1, editor->GetSelStart());
    EXPECT_EQ(2, editor->GetSelLength());
    EXPECT_TRUE(editor->GetFindSelection());
    SendMessageA(InnerWindow(editor), WM_KEYDOWN, VK_PROCESSKEY, 0);
    Type(editor, U"国");
    EXPECT_EQ("中国人", InnerText(editor));
    EXPECT_EQ(2, editor->GetSelStart());
    EXPECT_EQ(1, editor->GetSelLength());
    // Nothing is left queued from the input method after its characters have been handled.
    EXPECT_EQ(0, Inner(editor)->GetPendingImeChars());
    EXPECT_EQ(0, editor->GetInnerTextEdit()->GetPendingImeTrailByte());
}

TEST_F(TextEditTest, EnterAndTabNeverReachTheNativeEditWhenTheyShouldNot) {
    auto* editor = MakeEditor();
    ShowForm();
    editor->SetFocus();
    EventLog log;
    Inner(editor)->OnKeyPress = MakeEvent(&log, &EventLog::KeyPress);
    // With BeepOnEnter off, Enter is consumed before the native edit's key-press handler. With it
    // on, the handler sees code 13.
    editor->SetBeepOnEnter(false);
    Type(editor, U"\r");
    EXPECT_TRUE(log.Events.empty());
    editor->SetBeepOnEnter(true);
    Type(editor, U"\r");
    EXPECT_EQ((std::vector<std::string>{"key press 13"}), log.Events);
    log.Events.clear();
    // A tab inside typed text is never inserted and never reaches the key-press handler, so "a\tb"
    // yields "ab" and two key presses.
    Type(editor, U"a\tb");
    EXPECT_EQ("ab", InnerText(editor));
    EXPECT_EQ((std::vector<std::string>{"key press 97", "key press 98"}), log.Events);
}

TEST_F(TextEditTest, TheHelperLeavesAWindowlessEditAlone) {
    // The inner edit has no owner and no parent, so none of the helper calls below can create its
    // window. HandleAllocated proves that they did not.
    TqzCustomInnerTextEdit inner(nullptr);
    inner.SetText("abcdef");
    IqzInnerTextEdit* helper = inner.GetTextHelper();
    helper->SetSelStart(3);
    helper->SetSelLength(2);
    helper->SelectAll();
    EXPECT_FALSE(inner.HandleAllocated());
    TqzCustomInnerTextEditPrevState state;
    SaveInnerTextEditState(helper, true, state);
    EXPECT_TRUE(HasInnerTextEditChanged(helper, state)); // no window: always a change
}

TEST_F(TextEditTest, ALetterCaseChangeIsNoChange) {
    auto* editor = MakeEditor();
    ShowForm();
    IqzInnerTextEdit* helper = editor->GetInnerTextEdit();
    // The caret is set back to 1 after each SetText, so only the text differs between the saved
    // state and the later check.
    Inner(editor)->SetText("abc");
    helper->SetSelStart(1);
    TqzCustomInnerTextEditPrevState state;
    SaveInnerTextEditState(helper, true, state);
    Inner(editor)->SetText("ABC");
    helper->SetSelStart(1);
    EXPECT_FALSE(HasInnerTextEditChanged(helper, state));
    Inner(editor)->SetText("abd");
    helper->SetSelStart(1);
    EXPECT_TRUE(HasInnerTextEditChanged(helper, state));
    helper->SetSelStart(2);
    // Saved with false, the state holds no text. After "xyz" replaces the text with the caret
    // again at 2, no change is reported.
    SaveInnerTextEditState(helper, false, state);
    Inner(editor)->SetText("xyz");
    helper->SetSelStart(2);
    EXPECT_FALSE(HasInnerTextEditChanged(helper, state)); // the text was not saved
}

TEST_F(TextEditTest, LeftAlignmentOnEditingKeepsTheNativeEditLeftAligned) {
    auto* editor = MakeEditor();
    ShowForm();
    IqzInnerTextEdit* helper = editor->GetInnerTextEdit();
    // Counting window creations shows whether an alignment change re-created the native edit's
    // window.
    const Integer creations = Inner(editor)->GetWindowCreationCount();
    // With the default left alignment on editing, a request for right alignment stays left and the
    // window is not re-created.
    ASSERT_TRUE(editor->GetTextEditProperties()->GetUseLeftAlignmentOnEditing());
    helper->SetAlignment(taRightJustify);
    EXPECT_EQ(taLeftJustify, helper->GetAlignment());
    EXPECT_EQ(creations, Inner(editor)->GetWindowCreationCount());
    // With the option off, right alignment is accepted, costs exactly one re-creation of the
    // window, and ES_RIGHT appears in the window style.
    editor->GetTextEditProperties()->SetUseLeftAlignmentOnEditing(false);
    helper->SetAlignment(taRightJustify);
    EXPECT_EQ(taRightJustify, helper->GetAlignment());
    EXPECT_EQ(creations + 1, Inner(editor)->GetWindowCreationCount());
    EXPECT_NE(0u, GetWindowLongA(InnerWindow(editor), GWL_STYLE) & ES_RIGHT);
}

TEST_F(TextEditTest, TheNativeEditTakesTheProperties) {
    auto* editor = MakeEditor();
    TqzTextEditProperties* properties = editor->GetTextEditProperties();
    properties->SetMaxLength(7);
    properties->SetEchoMode(eemPassword);
    properties->SetImeMode(imChinese);
    properties->SetImeName("pinyin");
    properties->SetHideSelection(false);
    IqzInnerTextEdit* helper = editor->GetInnerTextEdit();
    EXPECT_EQ(7, helper->GetMaxLength());
    EXPECT_EQ(eemPassword, helper->GetEchoMode());
    // The password echo mode shows '*' by default. A password character set later replaces it, and
    // returning to normal echo resets it to 0.
    EXPECT_EQ('*', Inner(editor)->GetPasswordChar());
    EXPECT_EQ(imChinese, helper->GetImeMode());
    EXPECT_EQ("pinyin", helper->GetImeName());
    // The editor's own ImeMode follows the value set on its properties, not only the native
    // edit's.
    EXPECT_EQ(imChinese, editor->GetImeMode());
    EXPECT_FALSE(helper->GetHideSelection());
    properties->SetPasswordChar('#');
    EXPECT_EQ('#', Inner(editor)->GetPasswordChar());
    properties->SetEchoMode(eemNormal);
    EXPECT_EQ(0, Inner(editor)->GetPasswordChar());
}

TEST_F(TextEditTest, TheNativeEditAsksForCharactersTabAndInPlaceEveryKey) {
    auto* editor = MakeEditor();
    auto* inplace = new TStyleEdit(Form, true);
    inplace->SetParent(Form);
    inplace->SetTop(40);
    ShowForm();
    // A stand-alone native edit asks for characters and tab but not for all keys. The in-place one
    // asks for all keys.
    const LRESULT standAlone = SendMessageA(InnerWindow(editor), WM_GETDLGCODE, 0, 0);
    EXPECT_NE(0, standAlone & DLGC_WANTCHARS);
    EXPECT_NE(0, standAlone & DLGC_WANTTAB);
    EXPECT_EQ(0, standAlone & DLGC_WANTALLKEYS);
    const LRESULT inPlace = SendMessageA(InnerWindow(inplace), WM_GETDLGCODE, 0, 0);
    EXPECT_NE(0, inPlace & DLGC_WANTALLKEYS);
}

// ---- Lookup data ----

class LookupTest : public TextEditTest {
protected:
    // Every lookup test starts with a free-text editor holding Alpha, Beta and Beth, keys 0 to 2.
    // The form is not shown until a test calls ShowForm.
    void SetUp() override {
        TextEditTest::SetUp();
        Editor = MakeEditor<TStyleEdit>();
        SetItems(Editor->Props(), {"Alpha", "Beta", "Beth"});
        Lookup = Editor->GetLookupData();
    }
    TStyleEdit* Editor = nullptr;
    TqzCustomTextEditLookupData* Lookup = nullptr;
};

TEST_F(LookupTest, LocateCompletesAPrefixWithoutWrappingAround) {
    String text = "be", tail;
    // The match ignores case. "be" takes the item's casing, "Be", returns the rest "ta" as the
    // tail, and makes Beta, key 1, current.
    ASSERT_TRUE(Lookup->Locate(text, tail, false));
    EXPECT_EQ("Be", text);
    EXPECT_EQ("ta", tail);
    EXPECT_EQ(1, Lookup->GetCurrentKey().AsInteger());
    text = "be";
    // With true the search continues past the current item, Beta, so it finds Beth, key 2, with
    // tail "th".
    ASSERT_TRUE(Lookup->Locate(text, tail, true));
    EXPECT_EQ("th", tail);
    EXPECT_EQ(2, Lookup->GetCurrentKey().AsInteger());
    text = "be";
    EXPECT_FALSE(Lookup->Locate(text, tail, true));     // the last item: no wrap-around
    EXPECT_EQ(-1, Lookup->GetCurrentKey().AsInteger()); // free text forgets the item

    // An empty text never matches; what the failure does depends on the style.
    struct Case {
        TqzTextEditingStyle style;
        Integer keyAfter;
    };
    for (const Case& c :
         {Case{FreeText, -1}, Case{RestrictedText, -1}, Case{FixedList, 1}, Case{NoEdit, -1}}) {
        Editor->Props()->Style = c.style;
        Lookup->SetCurrentKey(1);
        text = "";
        EXPECT_FALSE(Lookup->Locate(text, tail, false));
        EXPECT_EQ(c.keyAfter, Lookup->GetCurrentKey().AsInteger()) << int(c.style);
    }
    Editor->Props()->Style = RestrictedText;
    Lookup->SetCurrentKey(1);
    text = "x";
    EXPECT_FALSE(Lookup->Locate(text, tail, false));
    EXPECT_EQ(1, Lookup->GetCurrentKey().AsInteger()); // a non-empty text keeps the item
}

TEST_F(LookupTest, MoveCurrent) {
    SetItems(Editor->Props(), {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    struct Case {
        Integer from, direction;
        bool cycle;
        Integer to;
    };
    // Ten items, 0 to 9. From 8 a page up lands on 1, seven items back, and from 5 a page down
    // stops at 9 instead of going past. With no item (-1), a page down lands on 7, a page up stays
    // at -1 unless cycling takes it to 9, and Next goes to 0. Only cycle = true wraps from one end
    // to the other.
    const Case cases[] = {
        {9, qzlmNext, false, 9},    {9, qzlmNext, true, 0},       {0, qzlmPrior, false, 0},
        {0, qzlmPrior, true, 9},    {-1, qzlmPageDown, false, 7}, {5, qzlmPageDown, false, 9},
        {9, qzlmPageDown, true, 0}, {-1, qzlmPageUp, false, -1},  {-1, qzlmPageUp, true, 9},
        {3, qzlmPageUp, false, 0},  {0, qzlmPageUp, true, 9},     {8, qzlmPageUp, false, 1},
        {4, qzlmFirst, false, 0},   {4, qzlmLast, false, 9},      {-1, qzlmNext, false, 0},
    };
    for (const Case& c : cases) {
        Lookup->SetCurrentKey(c.from);
        Lookup->MoveCurrent(c.direction, c.cycle);
        EXPECT_EQ(c.to, Lookup->GetCurrentKey().AsInteger())
            << c.from << " " << c.direction << " " << c.cycle;
    }
    // Fewer items than a page: the last one.
    SetItems(Editor->Props(), {"a", "b", "c"});
    Lookup->SetCurrentKey(-1);
    Lookup->MoveCurrent(qzlmPageDown, false);
    EXPECT_EQ(2, Lookup->GetCurrentKey().AsInteger());
}

TEST_F(LookupTest, SynchronisingWithTheTextFollowsTheRecentListMode) {
    // The text "Be" equals item 1 exactly. Without the recent-list mode, sync still takes key 0,
    // "Beta"; with the mode, it takes key 1.
    SetItems(Editor->Props(), {"Beta", "Be"});
    Editor->SetEditValue(Variant(String("Be")));
    Lookup->SetCurrentKey(-1);
    Lookup->SyncWithEditText();
    EXPECT_EQ(0, Lookup->GetCurrentKey().AsInteger());
    Editor->Props()->SetMostRecentListMode(true);
    Lookup->SetCurrentKey(-1);
    Lookup->SyncWithEditText();
    EXPECT_EQ(1, Lookup->GetCurrentKey().AsInteger());
}

TEST_F(LookupTest, SelectingTheCurrentKeySelectsOnlyWhenTheTextDiffers) {
    struct Counter : TObject {
        void Selected(TObject*) { ++Count; }
        int Count = 0;
    } counter;
    Lookup->SetCurrentKey(1);
    Lookup->OnSelectItem = MakeEvent(&counter, &Counter::Selected);
    // When the key is already current and the editor already shows that item's text, SelectKey
    // raises no event. A different text, or a different key, raises one each time.
    Editor->SetEditValue(Variant(String("Beta")));
    Lookup->SelectKey(Variant(1));
    EXPECT_EQ(0, counter.Count);
    Editor->SetEditValue(Variant(String("other")));
    Lookup->SelectKey(Variant(1));
    EXPECT_EQ(1, counter.Count);
    Lookup->SelectKey(Variant(2));
    EXPECT_EQ(2, counter.Count);
    // The editor's own handler takes the item as its value.
    Lookup->OnSelectItem = MakeEvent(Editor, &TqzCustomTextEdit::UpdateEditValueFromLookup);
    Lookup->SelectKey(Variant(0));
    EXPECT_EQ("Alpha", VarToStr(Editor->GetEditValue()));
}

TEST_F(LookupTest, TheListBoxHoldsExactlyTheItemCount) {
    auto* list = new TqzCustomEditListBox(Form);
    list->SetParent(Form);
    // Setting the same count again keeps existing strings, so "kept" survives; a count of 0
    // empties the list.
    list->SetItemCount(3);
    EXPECT_EQ(3, list->GetItems()->GetCount());
    list->GetItems()->SetStrings(1, "kept");
    list->SetItemCount(3);
    EXPECT_EQ("kept", list->GetItems()->GetStrings(1));
    list->SetItemCount(0);
    EXPECT_EQ(0, list->GetItems()->GetCount());
    // Without a shown list the lookup reports a preferred width of 0 and no active control.
    EXPECT_EQ(0, Lookup->GetListPreferredSize().cx);
    EXPECT_EQ(nullptr, Lookup->GetActiveControl());
}

// ---- Keys and incremental search ----

TEST_F(LookupTest, FreeTextCompletesTypedTextFromTheItems) {
    ShowForm();
    Editor->SetFocus();
    struct Step {
        char32_t ch;
        const char* text;
        Integer selStart, selLength;
    };
    // 'b' completes to "Beta" with "eta" selected (start 1, length 3), and 'e' narrows that to
    // "ta" (2, 2). 'x' replaces the selected "ta", and since no item starts with "Bex", it stays
    // with the caret at 3 and no selection.
    for (const Step& step : {Step{U'b', "Beta", 1, 3}, Step{U'e', "Beta", 2, 2}, Step{U'x', "Bex", 3, 0}}) {
        Type(Editor, std::u32string(1, step.ch));
        EXPECT_EQ(step.text, InnerText(Editor));
        EXPECT_EQ(step.selStart, Editor->GetSelStart());
        EXPECT_EQ(step.selLength, Editor->GetSelLength());
    }
    // In the middle of a text without a selection nothing is searched.
    Inner(Editor)->SetText("Bz");
    // With the caret in the middle of "Bz" and no selection, typing 'e' just inserts it, so "Bez"
    // is not completed to Beta.
    Editor->SetSelection(1, 0);
    Type(Editor, U"e");
    EXPECT_EQ("Bez", InnerText(Editor));
}

TEST_F(LookupTest, AFixedListSearchesWithOrWithoutItsTypedPrefix) {
    SetItems(Editor->Props(), {"Alpha", "Beta", "Zeta"});
    Editor->Props()->Style = FixedList;
    ShowForm();
    Editor->SetFocus();
    // With prefix search on, 'z' would make "Bz", which matches no item. The key is dropped and
    // "Beta" stays. With prefix search off, 'z' alone finds "Zeta".
    Type(Editor, U"b");
    EXPECT_EQ("Beta", InnerText(Editor));
    Type(Editor, U"z");
    EXPECT_EQ("Beta", InnerText(Editor)); // "Bz" matches nothing: dropped
    Editor->Props()->SetFixedListPrefixSearch(false);
    Type(Editor, U"z");
    EXPECT_EQ("Zeta", InnerText(Editor));
}

TEST_F(LookupTest, RestrictedTextKeepsDeleteAndShortensThePrefixOnBackspace) {
    Editor->Props()->Style = RestrictedText;
    ShowForm();
    Editor->SetFocus();
    EventLog log;
    Editor->OnAfterKeyDown = MakeEvent(&log, &EventLog::AfterKeyDown);
    // "bet" completes to "Beta" with the caret at 3 and "a" selected.
    Type(Editor, U"bet");
    EXPECT_EQ("Beta", InnerText(Editor));
    EXPECT_EQ(3, Editor->GetSelStart());
    // Delete leaves the text alone in restricted text, but the after-key-down event still reports
    // key 46.
    Key(Editor, VK_DELETE);
    EXPECT_EQ("Beta", InnerText(Editor));
    EXPECT_EQ((std::vector<std::string>{"after key 46"}), log.Events);
    // Backspace shortens the typed prefix from "Bet" to "Be" and selects the rest: start 2, length
    // 2, over "ta".
    Type(Editor, U"\b");
    EXPECT_EQ("Beta", InnerText(Editor));
    EXPECT_EQ(2, Editor->GetSelStart());
    EXPECT_EQ(2, Editor->GetSelLength());
    Type(Editor, U"q"); // no item: dropped
    EXPECT_EQ("Beta", InnerText(Editor));
}

TEST_F(LookupTest, ArrowsEnterAndUp) {
    ShowForm();
    Editor->SetFocus();
    EventLog log;
    Editor->OnAfterKeyDown = MakeEvent(&log, &EventLog::AfterKeyDown);
    Inner(Editor)->SetText("abcdef");
    // Left collapses the selection 2..4 to its start, 2; Right collapses it to its end, 4.
    Editor->SetSelection(2, 2);
    Key(Editor, VK_LEFT);
    EXPECT_EQ(2, Editor->GetSelStart());
    EXPECT_EQ(0, Editor->GetSelLength());
    Editor->SetSelection(2, 2);
    Key(Editor, VK_RIGHT);
    EXPECT_EQ(4, Editor->GetSelStart());
    EXPECT_EQ(0, Editor->GetSelLength());

    Inner(Editor)->SetText("");
    Type(Editor, U"b");
    ASSERT_EQ(1, Editor->GetSelStart());
    // Enter selects the whole completed text: start 0, length 4 of "Beta".
    Key(Editor, VK_RETURN);
    EXPECT_EQ(0, Editor->GetSelStart());
    EXPECT_EQ(4, Editor->GetSelLength());

    log.Events.clear();
    Editor->SetSelection(2, 0);
    // Without a drop-down, Up is reported to the after-key-down handler but neither moves to
    // another item nor moves the caret.
    Key(Editor, VK_UP);
    EXPECT_EQ((std::vector<std::string>{"after key 38"}), log.Events);
    EXPECT_EQ("Beta", InnerText(Editor));
    EXPECT_EQ(2, Editor->GetSelStart());
}

TEST_F(LookupTest, KeysMoveThroughTheItemsOfADropDownEditor) {
    Editor->DropDown = true;
    ShowForm();
    Editor->SetFocus();
    EventLog log;
    Editor->OnClick = MakeEvent(&log, &EventLog::Click);
    // With no item current, Down goes to the first item, Alpha. Page Down from Beta stops at Beth,
    // the last of three items.
    Key(Editor, VK_DOWN);
    EXPECT_EQ("Alpha", InnerText(Editor));
    Key(Editor, VK_DOWN);
    EXPECT_EQ("Beta", InnerText(Editor));
    Key(Editor, VK_NEXT);
    EXPECT_EQ("Beth", InnerText(Editor));
    // Three moves give three clicks. A Down at the last item neither cycles to Alpha nor fires a
    // fourth click.
    Key(Editor, VK_DOWN); // the last: no cycling, no click
    EXPECT_EQ((std::vector<std::string>{"click", "click", "click"}), log.Events);
    EXPECT_TRUE(Editor->GetModifiedAfterEnter());
    // The wheel moves too: towards the user to the next item, away to the prior one.
    EXPECT_TRUE(Editor->HandleMouseWheel(TShiftState{}, 120, POINT{0, 0}));
    EXPECT_EQ("Beta", InnerText(Editor));
    EXPECT_TRUE(Editor->HandleMouseWheel(TShiftState{}, -120, POINT{0, 0}));
    EXPECT_EQ("Beth", InnerText(Editor));
    // A plain text editor has no drop-down: neither keys nor the wheel move it.
    Editor->DropDown = false;
    EXPECT_FALSE(Editor->HandleMouseWheel(TShiftState{}, 120, POINT{0, 0}));
    EXPECT_EQ("Beth", InnerText(Editor));
}

// ---- View data and view info ----

TEST_F(TextEditTest, AListTextSitsOnePixelLowerAndRightStandAloneOnly) {
    auto* freeText = MakeEditor<TStyleEdit>(10);
    auto* list = MakeEditor<TStyleEdit>(40);
    list->Props()->Style = FixedList;
    auto* freeInplace = new TStyleEdit(Form, true);
    auto* listInplace = new TStyleEdit(Form, true);
    listInplace->Props()->Style = FixedList;
    for (TStyleEdit* editor : {freeInplace, listInplace}) {
        editor->SetParent(Form);
        // The in-place editors get the same 121 by 21 size as the stand-alone ones, so their text
        // rectangles can be compared directly.
        editor->SetBounds(200, editor == freeInplace ? 10 : 40, 121, 21);
    }
    ShowForm();
    for (TStyleEdit* editor : {freeText, list, freeInplace, listInplace})
        editor->UpdateViewAtCursor();
    const TRect a = freeText->GetTextViewInfo()->TextRect, b = list->GetTextViewInfo()->TextRect;
    // Stand-alone, the list's text rectangle starts one pixel further right and lower but keeps
    // the same right edge. In place, left, top and bottom are equal.
    EXPECT_EQ(a.left + 1, b.left);
    EXPECT_EQ(a.top + 1, b.top);
    EXPECT_EQ(a.right, b.right);
    const TRect c = freeInplace->GetTextViewInfo()->TextRect, d = listInplace->GetTextViewInfo()->TextRect;
    EXPECT_EQ(c.left, d.left);
    EXPECT_EQ(c.top, d.top);
    EXPECT_EQ(c.bottom, d.bottom);
}

TEST_F(TextEditTest, TheRowCacheDrawsUpToANulAndCutsTheSelection) {
    auto* editor = MakeEditor();
    ShowForm();
    TqzCustomTextEditViewInfo* viewInfo = editor->GetTextViewInfo();
    TBitmap bitmap;
    bitmap.SetSize(200, 40);
    TqzCanvas canvas(bitmap.GetCanvas());
    struct Case {
        String text;
        Integer selStart, selLength;
        Integer rows, rowBytes, drawnSelection;
    };
    // The row length counts bytes: drawing stops at the embedded zero of "ab\0cd", giving 2. "a中c"
    // takes 1 + 3 + 1 = 5 bytes, so its one selected character, 中, draws 3 bytes of selection. A
    // start of 5 past "abc", or at its end of 3, draws no selection, and start 1 with length 10 is
    // cut to the 2 remaining characters.
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0},     {String("ab\0cd", 5), 0, 0, 1, 2, 0},
        {"abc", 5, 2, 1, 3, 0},  {"abc", 3, 1, 1, 3, 0},
        {"abc", 1, 10, 1, 3, 2}, {"a中c", 1, 1, 1, 5, 3},
    };
    for (const Case& c : cases) {
        // The rows are invalidated before each case, so each draw lays them out from scratch;
        // RowsLaidOut then shows that the draw did so.
        viewInfo->InvalidateRows();
        DrawTextEditText(&canvas, viewInfo, c.text, 0, 0, 0, clHighlightText, clHighlight, c.selLength,
                         c.selStart, toSingleLine, TRect{0, 0, 200, 40});
        EXPECT_TRUE(viewInfo->RowsLaidOut);
        ASSERT_EQ(c.rows, viewInfo->RowCount) << c.text;
        if (c.rows) {
            EXPECT_EQ(c.rowBytes, viewInfo->Rows[0].CharCount) << c.text;
            EXPECT_EQ(c.drawnSelection, viewInfo->RowSelLength) << c.text;
        }
    }
}

TEST_F(TextEditTest, SelectionColours) {
    auto* editor = MakeEditor();
    ShowForm();
    TqzCustomTextEditViewInfo* viewInfo = editor->GetTextViewInfo();
    struct Case {
        TColor styleColor, text, background;
        TColor shownText, shownBackground;
    };
    // "none" is the value a case uses to leave a selection colour unset.
    const TColor none = TColor(0x20000000);
    // With both colours unset the highlight pair is used, unless the style's colour is itself
    // clHighlight, which gives the two fixed colours instead. With one colour set, the other
    // becomes its 24-bit complement: 0x0000FF gives 0xFFFF00, and 0x00FF00 gives 0xFF00FF. With
    // both set, they are used as given.
    const Case cases[] = {
        {clWindow, none, none, clHighlightText, clHighlight},
        {clHighlight, none, none, TColor(0xFFFFFF), TColor(0)},
        {clWindow, none, TColor(0x0000FF), TColor(0xFFFF00), TColor(0x0000FF)},
        {clWindow, TColor(0x00FF00), none, TColor(0x00FF00), TColor(0xFF00FF)},
        {clWindow, TColor(0x123456), TColor(0x0000FF), TColor(0x123456), TColor(0x0000FF)},
    };
    for (const Case& c : cases) {
        editor->GetStyle()->SetColor(c.styleColor);
        // The editor creates its view data on each call; unique_ptr owns it, and the cast to the
        // text view data lets the selection fields be set.
        std::unique_ptr<TqzCustomEditViewData> made(editor->CreateViewData());
        auto* viewData = static_cast<TqzCustomTextEditViewData*>(made.get());
        viewData->SelTextColor = c.text;
        viewData->SelBackgroundColor = c.background;
        viewData->SelStart = 0;
        viewData->SelLength = 1;
        viewData->CalculateSelectionInfo(viewInfo);
        EXPECT_EQ(c.shownText, viewInfo->SelTextColor);
        EXPECT_EQ(c.shownBackground, viewInfo->SelBackgroundColor);
    }
}

TEST_F(TextEditTest, AHintIsNeededOnlyForACutText) {
    auto* other = MakeEditor(60);
    auto* editor = MakeEditor();
    editor->GetTextEditProperties()->GetAlignment()->SetHorz(taRightJustify);
    ShowForm();
    // Focus on the other editor leaves this right-aligned one inactive, so the hint is measured
    // against the text it draws itself.
    other->SetFocus();
    TqzCustomTextEditViewInfo* viewInfo = editor->GetTextViewInfo();
    TqzScreenCanvas canvas;
    const TRect r = viewInfo->TextRect;
    const TPoint inside{r.left + 3, r.top + 3};
    TRect hint{};
    bool multiLine = true;
    String text;
    editor->SetEditValue(Variant(String("short")));
    EXPECT_FALSE(viewInfo->IsTextHintNeededAt(&canvas, inside, hint, multiLine, &text, TRect{}));
    editor->SetEditValue(Variant(String("a text far too long to be shown in one hundred pixels")));
    // A point right of the text rectangle needs no hint even for the long text. A point inside it
    // gets a single-line hint holding the full text, starting at the rectangle's left edge.
    EXPECT_FALSE(
        viewInfo->IsTextHintNeededAt(&canvas, TPoint{r.right + 5, r.top}, hint, multiLine, &text, TRect{}));
    ASSERT_TRUE(viewInfo->IsTextHintNeededAt(&canvas, inside, hint, multiLine, &text, TRect{}));
    EXPECT_FALSE(multiLine);
    EXPECT_EQ("a text far too long to be shown in one hundred pixels", text);
    EXPECT_EQ(r.left, hint.left);
    // The editor's hint query measures on the screen canvas.
    text.clear();
    EXPECT_TRUE(viewInfo->IsTextHintNeeded(inside, text, multiLine, hint));
    EXPECT_FALSE(text.empty());
}

TEST_F(TextEditTest, TextSizeWithoutRoomIsOneLineHigh) {
    auto* list = MakeEditor<TStyleEdit>();
    list->Props()->Style = FixedList;
    auto* inplace = new TStyleEdit(Form, true);
    inplace->SetParent(Form);
    ShowForm();
    TqzScreenCanvas canvas;
    struct Case {
        TStyleEdit* editor;
        Integer width, expectedWidth;
    };
    // An in-place editor reports no width below 3 pixels, and a stand-alone list none below 2. At
    // or above that, the given width is returned as it is.
    for (const Case& c : {Case{inplace, 2, 0}, Case{inplace, 3, 3}, Case{list, 1, 0}, Case{list, 2, 2}}) {
        std::unique_ptr<TqzCustomEditViewData> viewData(c.editor->CreateViewData());
        TSize margins;
        viewData->GetContentMargins(margins);
        canvas.SelectFont(viewData->GetStyle()->GetEffectiveFont());
        const Integer line = canvas.TextHeightOf("Zg");
        TqzEditSizeParameters parameters;
        parameters.MaxLineCount = 0;
        parameters.Width = c.width;
        // The size starts at -1 in both fields, so the checks show that the calculation wrote
        // them.
        TSize size{-1, -1};
        CalculateEditTextSize(&canvas, viewData.get(), "Some text", size, true, 0, parameters, toSingleLine);
        EXPECT_EQ(c.expectedWidth, size.cx) << c.width;
        // With no width reported, the height is still one line, measured with "Zg", plus the
        // vertical content margins.
        if (c.expectedWidth == 0) { EXPECT_EQ(line + margins.cy, size.cy) << c.width; }
    }
}

TEST_F(TextEditTest, OnlyACalculationLaysTheRowsOutAgain) {
    auto* other = MakeEditor(60);
    auto* editor = MakeEditor();
    editor->GetTextEditProperties()->GetAlignment()->SetHorz(taCenter);
    editor->SetEditValue(Variant(String("centred")));
    ShowForm();
    other->SetFocus();
    editor->UpdateViewAtCursor();
    TqzCustomTextEditViewInfo* viewInfo = editor->GetTextViewInfo();
    TBitmap bitmap;
    bitmap.SetSize(200, 40);
    TqzCanvas canvas(bitmap.GetCanvas());
    // Two paints in a row lay the rows out only once: the second reuses the cached layout.
    const Integer before = viewInfo->RowLayoutCount;
    viewInfo->PaintContent(&canvas);
    viewInfo->PaintContent(&canvas);
    EXPECT_EQ(before + 1, viewInfo->RowLayoutCount);
    const Integer left = viewInfo->Rows[0].Left;
    // MoveBy shifts the cached rows by 5 pixels without a new layout, so the first row's left
    // grows by exactly 5.
    viewInfo->MoveBy(5, 2);
    viewInfo->PaintContent(&canvas);
    EXPECT_EQ(before + 1, viewInfo->RowLayoutCount);
    EXPECT_EQ(left + 5, viewInfo->Rows[0].Left);
    // A new calculation drops the cache, so the next paint lays the rows out again, giving two
    // layouts in all.
    editor->UpdateViewAtCursor();
    viewInfo->PaintContent(&canvas);
    EXPECT_EQ(before + 2, viewInfo->RowLayoutCount);
}

} // namespace

// The editor control: change events and their locks, editing permission, validation, posting and
// revert, focus entry and exit, and the keys every editor handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinCore.h"
#include "tests/suite/editors/EditTestEditor.h"
#include "tests/support/FormFixture.h"

using edittest::TTestEditor;
using edittest::TTestRepositoryItem;

namespace {

// Records the events of editors in order.
struct EventLog : TObject {
    // Used as the handler for change, exit and focus-change events alike, so "change" in a log can
    // mean any of these, depending on the test.
    void Change(TObject* sender) { Events.push_back(Name(sender) + "change"); }
    void ItemChange(TObject* sender) { Events.push_back(Name(sender) + "item change"); }
    void ValueChanged(TObject* sender) { Events.push_back(Name(sender) + "value changed"); }
    // Answers with AllowEditing; with SetValueWhileEditing it also assigns "inside" to the sender,
    // which must be a TTestEditor for the cast to hold.
    void Editing(TObject* sender, bool& canEdit) {
        Events.push_back("editing");
        canEdit = AllowEditing;
        if (SetValueWhileEditing) static_cast<TTestEditor*>(sender)->SetEditValue(Variant(String("inside")));
    }
    // Logs the key code as a number, for example "after key 9" for Tab; with ZeroKey set it clears
    // the key, which stops Tab from moving the focus.
    void AfterKeyDown(TObject*, Word& key, TShiftState) {
        Events.push_back("after key " + std::to_string(key));
        if (ZeroKey) key = 0;
    }
    void KeyDown(TObject*, Word& key, TShiftState) { Events.push_back("key down " + std::to_string(key)); }
    void ButtonClick(TObject*, Integer index) { Events.push_back("button " + std::to_string(index)); }
    // With FailPost set it throws, which an in-place editor must absorb while keeping its value
    // modified.
    void Post(TObject*) {
        Events.push_back("post");
        if (FailPost) throw Exception("The grid refused the value");
    }
    // Only text containing "bad" fails. "good" returns untouched, while "bad again" sets error. A
    // non-empty Correction replaces the display value, and ClearErrorText empties the message,
    // which makes a raising validation return false instead.
    void Validate(TObject*, Variant& displayValue, String& errorText, bool& error) {
        Events.push_back("validate " + VarToStr(displayValue));
        if (VarToStr(displayValue).find("bad") == std::string::npos) return;
        error = true;
        if (Correction.size()) displayValue = Variant(Correction);
        if (ClearErrorText) errorText.clear();
    }
    void ThrowingChange(TObject*) { throw Exception("handler failed"); }
    // Reached through App->OnException, so an error the editor lets escape shows up as "shown: "
    // followed by its message.
    void AppException(TObject*, Exception* e) { Events.push_back("shown: " + e->Message); }

    std::string Name(TObject* sender) { return sender == Second ? "second " : ""; }
    std::vector<std::string> Events;
    // When left null, as in these tests, no sender gets the "second " prefix.
    TObject* Second = nullptr;
    bool AllowEditing = true;
    bool SetValueWhileEditing = false;
    bool ZeroKey = false;
    bool FailPost = false;
    bool ClearErrorText = false;
    String Correction;
};

// Fixture for the editor tests: it counts message beeps in Beeps and logs, in Log, anything that
// would reach the user as an error box, so a test can check both after it drives an editor.
class qzEditorTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        testsupport::TFormFixture::SetUp();
        SetCursorPos(0, 0);
        // The hook that was in place is kept in FOldBeep and put back in TearDown. The validation
        // test relies on this count: 1 after a raised failure, still 1 after a failure with
        // raising off, 2 after the next raised one.
        FOldBeep = SetMessageBeepHook([this](UINT) { ++Beeps; });
        // What would reach the user as an error box is logged instead.
        App->OnException = MakeEvent(&Log, &EventLog::AppException);
    }
    // The beep hook is restored before the base fixture tears down, so the form's teardown runs
    // with the earlier hook.
    void TearDown() override {
        SetMessageBeepHook(FOldBeep);
        testsupport::TFormFixture::TearDown();
    }
    // Each editor is created with Form as its owner and placed at the given top; tests that need a
    // second editor put it at 50 so the two do not overlap.
    TTestEditor* MakeEditor(bool inplace = false, Integer top = 10) {
        auto* editor = new TTestEditor(Form, inplace);
        // The test editor measures no content of its own: its size is the test's.
        editor->SetAutoSize(false);
        editor->SetParent(Form);
        editor->SetBounds(10, top, 150, 24);
        return editor;
    }
    void ShowForm() { ShowUnfocused(); }
    // Processing messages after SetFocus lets the entry handling run before the test reads any
    // flag or event.
    void Focus(TTestEditor* editor) {
        editor->SetFocus();
        App->ProcessMessages();
    }
    // The user types text into the focused editor's inner edit.
    void Type(TTestEditor* editor, const String& text) {
        // Sets the inner edit's text directly instead of sending keystrokes; whether this marks
        // the editor modified depends on focus, as the typing test shows.
        editor->Inner()->SetText(text);
        App->ProcessMessages();
    }
    // Returns the key as the handler left it: 0 means the editor consumed it, and the original
    // code means it passed through.
    Word KeyDown(TTestEditor* editor, Word key, TShiftState shift = {}) {
        editor->HandleKeyDown(key, shift);
        return key;
    }
    // Maps a Null value to "<null>" so a cleared value is told apart from an empty string.
    static String Text(const Variant& v) { return VarIsNull(v) ? String("<null>") : VarToStr(v); }

    EventLog Log;
    Integer Beeps = 0;

private:
    TMessageBeepHook FOldBeep;
};

} // namespace

TEST_F(qzEditorTest, ChangeEventsFollowTheHandlersTheComparisonAndTheSeparateEventsFlag) {
    struct TCase {
        const char* Name;
        bool OnChange, OnValueChanged, Compares, Separate;
        std::vector<std::string> FromNotifyChange, FromNewValue, FromSameValue;
    };
    // Without comparison a new value fires nothing and NotifyChange fires both events. With
    // comparison, a different value fires "value changed" then "change", and an equal one fires
    // nothing. Separate events drop the "change" that follows a new value.
    const std::vector<TCase> cases = {
        // Without an OnChange handler nothing comes of NotifyChange, not even the value event.
        {"no OnChange", false, true, false, false, {}, {}, {}},
        {"both, no comparison", true, true, false, false, {"change", "value changed"}, {}, {}},
        {"both, compared", true, true, true, false, {"change"}, {"value changed", "change"}, {}},
        {"both, separate", true, true, true, true, {"change"}, {"value changed"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* editor = MakeEditor();
        editor->Props()->Compares = c.Compares;
        editor->Props()->SeparateEvents = c.Separate;
        if (c.OnChange) editor->Props()->OnChange = MakeEvent(&Log, &EventLog::Change);
        if (c.OnValueChanged) editor->Props()->OnEditValueChanged = MakeEvent(&Log, &EventLog::ValueChanged);
        // The first value is set before the log is cleared, so the later steps compare against
        // "first".
        editor->SetEditValue(Variant(String("first")));
        Log.Events.clear();
        editor->NotifyChange();
        EXPECT_EQ(c.FromNotifyChange, Log.Events);
        Log.Events.clear();
        editor->SetEditValue(Variant(String("second")));
        EXPECT_EQ(c.FromNewValue, Log.Events);
        Log.Events.clear();
        editor->SetEditValue(Variant(String("second")));
        EXPECT_EQ(c.FromSameValue, Log.Events);
        EXPECT_EQ("second", VarToStr(editor->GetEditValue()));
        // Values set from code never leave the editor modified, whatever the flags.
        EXPECT_FALSE(editor->GetModified());
        delete editor;
    }
}

TEST_F(qzEditorTest, ComparedValuesOfAnotherTypeOrBooleansAsTextCount) {
    auto* editor = MakeEditor();
    editor->Props()->OnEditValueChanged = MakeEvent(&Log, &EventLog::ValueChanged);
    // Starting from Null, Integer 1, String "1" and the first true each differ from the value
    // before, and so does the first Null. The repeated true and the repeated Null do not, which
    // gives four events.
    editor->SetEditValue(Variant(Integer(1)));
    editor->SetEditValue(Variant(String("1"))); // equal value, other type
    editor->SetEditValue(Variant(true));
    editor->SetEditValue(Variant(true));
    editor->SetEditValue(Null());
    editor->SetEditValue(Null());
    EXPECT_EQ((std::vector<std::string>{"value changed", "value changed", "value changed", "value changed"}),
              Log.Events);
}

TEST_F(qzEditorTest, LockedChangeEventsFireAtMostOnceEachOnUnlock) {
    auto* editor = MakeEditor();
    editor->Props()->OnChange = MakeEvent(&Log, &EventLog::Change);
    editor->Props()->OnEditValueChanged = MakeEvent(&Log, &EventLog::ValueChanged);

    // Locks nest: two locks need two unlocks, and the three values caught in between collapse into
    // one "change" and one "value changed".
    editor->LockChangeEvents(true);
    editor->LockChangeEvents(true);
    for (const char* value : {"a", "b", "c"})
        editor->SetEditValue(Variant(String(value)));
    editor->LockChangeEvents(false);
    EXPECT_TRUE(Log.Events.empty()); // still locked once
    editor->LockChangeEvents(false);
    EXPECT_EQ((std::vector<std::string>{"change", "value changed"}), Log.Events);

    // Unlocking without firing (after loading) drops what was caught; a new lock starts empty.
    Log.Events.clear();
    editor->LockChangeEvents(true);
    editor->SetEditValue(Variant(String("d")));
    // The second argument false drops what the lock caught; the lock and unlock that follow catch
    // nothing and so fire nothing.
    editor->LockChangeEvents(false, false);
    editor->LockChangeEvents(true);
    editor->LockChangeEvents(false);
    EXPECT_TRUE(Log.Events.empty());

    // More unlocks than locks are ignored.
    editor->LockChangeEvents(false);
    editor->LockClick(false);
    editor->LockEditValueChanging(false);
    // Surplus unlocks leave each counter at 0 rather than below it.
    EXPECT_EQ(0, editor->GetChangeEventsCatcher()->GetLockCount());
    EXPECT_EQ(0, editor->GetClickLockCount());
    EXPECT_EQ(0, editor->GetEditValueChangingLockCount());
}

TEST_F(qzEditorTest, TheEditorsOwnHandlersFireBeforeThoseOfItsRepositoryItem) {
    auto* item = new TTestRepositoryItem(Form);
    auto* editor = MakeEditor();
    editor->Props()->OnChange = MakeEvent(&Log, &EventLog::Change);
    item->Props()->OnChange = MakeEvent(&Log, &EventLog::ItemChange);
    editor->SetRepositoryItem(item);
    editor->NotifyChange();
    EXPECT_EQ((std::vector<std::string>{"change", "item change"}), Log.Events);
}

// Order of refusal: the editing handler is asked before the binding, so a refusal there leaves
// EditCalls at 1. The binding's AllowEdit refuses next, and read-only properties refuse without
// any event.
TEST_F(qzEditorTest, EditingPermissionAsksTheEditingHandlerAndTheBindingUnlessAlreadyModified) {
    auto* editor = MakeEditor();
    editor->OnEditing = MakeEvent(&Log, &EventLog::Editing);
    EXPECT_TRUE(editor->RequestEditing());
    EXPECT_EQ(1, editor->Binding()->EditCalls);

    Log.AllowEditing = false;
    EXPECT_FALSE(editor->RequestEditing());
    EXPECT_EQ(1, editor->Binding()->EditCalls); // refused before the source is asked

    Log.AllowEditing = true;
    editor->Binding()->AllowEdit = false;
    EXPECT_FALSE(editor->RequestEditing());

    // Read-only properties refuse without asking anyone.
    Log.Events.clear();
    editor->Props()->SetReadOnly(true);
    EXPECT_FALSE(editor->RequestEditing());
    EXPECT_TRUE(Log.Events.empty());

    // A value modified since entry may go on being edited.
    editor->SetModifiedAfterEntry(true);
    // Read-only is still set here: a value modified since entry skips every check, including
    // read-only.
    EXPECT_TRUE(editor->RequestEditing());
    EXPECT_TRUE(Log.Events.empty());
}

TEST_F(qzEditorTest, ValueAssignmentsInsideTheEditingHandlerAreIgnored) {
    auto* editor = MakeEditor();
    editor->OnEditing = MakeEvent(&Log, &EventLog::Editing);
    Log.SetValueWhileEditing = true;
    EXPECT_TRUE(editor->RequestEditing());
    EXPECT_EQ("<null>", Text(editor->GetEditValue()));
    // The lock taken around the editing handler is released again, so later assignments are not
    // ignored.
    EXPECT_EQ(0, editor->GetEditValueChangingLockCount());
}

TEST_F(qzEditorTest, TheClearKeyEmptiesTheValueAsTheUserOnlyWhenEditingIsAllowed) {
    auto* editor = MakeEditor();
    ShowForm();
    editor->Props()->ClearKey = ShortCut(VK_DELETE, TShiftState{ssCtrl});
    editor->SetEditValue(Variant(String("abc")));
    Focus(editor);
    editor->OnEditing = MakeEvent(&Log, &EventLog::Editing);
    Log.AllowEditing = false;
    // A refused clear key is still consumed (0) while the value stays "abc".
    EXPECT_EQ(0, KeyDown(editor, VK_DELETE, TShiftState{ssCtrl}));
    EXPECT_EQ("abc", VarToStr(editor->GetEditValue()));

    Log.AllowEditing = true;
    EXPECT_EQ(0, KeyDown(editor, VK_DELETE, TShiftState{ssCtrl}));
    // An allowed clear sets Null, marks the editor modified since entry and validated, and empties
    // the inner text.
    EXPECT_EQ("<null>", Text(editor->GetEditValue()));
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    EXPECT_TRUE(editor->IsEditValidated());
    EXPECT_EQ("", editor->Inner()->GetText());
}

TEST_F(qzEditorTest, TypingIntoTheFocusedEditorMarksItModifiedAndNotifies) {
    auto* editor = MakeEditor();
    editor->Props()->OnChange = MakeEvent(&Log, &EventLog::Change);
    ShowForm();
    // Text set while the editor has no focus does not mark it modified since entry.
    Type(editor, "unfocused");
    EXPECT_FALSE(editor->GetModifiedAfterEnter());
    Focus(editor);
    Log.Events.clear();
    Type(editor, "typed");
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    EXPECT_TRUE(editor->GetModified());
    EXPECT_EQ((std::vector<std::string>{"change"}), Log.Events);
}

TEST_F(qzEditorTest, ValidationStoresTheTextOnceAndAFailureRaisesAfterFocusSelectionAndBeep) {
    // The second editor exists only to take the focus away, so the failure path can be seen
    // pulling it back.
    auto* other = MakeEditor(false, 50);
    auto* editor = MakeEditor();
    editor->Props()->OnValidate = MakeEvent(&Log, &EventLog::Validate);
    editor->Props()->BeepOnError = true;
    ShowForm();
    Focus(editor);
    Type(editor, "good");
    EXPECT_TRUE(editor->ValidateEditing(true));
    EXPECT_EQ("good", VarToStr(editor->GetEditValue()));
    EXPECT_TRUE(editor->IsEditValidated());
    EXPECT_TRUE(editor->GetModifiedAfterEnter()); // focused: still modified since entry
    Log.Events.clear();
    // A second validation with nothing changed returns true without calling OnValidate.
    EXPECT_TRUE(editor->ValidateEditing(true)); // validated already
    EXPECT_TRUE(Log.Events.empty());

    // A failure with the default text, raised after the editor took the focus back.
    Focus(other);
    ASSERT_FALSE(editor->Focused());
    editor->Inner()->SetText("bad");
    editor->SetModifiedAfterEntry(true);
    const Integer selections = editor->Selections;
    // A raising failure first refocuses and selects the text and beeps, then throws the default
    // message; the stored value stays "good".
    try {
        editor->ValidateEditing(true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ("Invalid input value. Use escape key to abandon changes", e.Message);
    }
    EXPECT_TRUE(editor->Focused());
    EXPECT_GT(editor->Selections, selections);
    EXPECT_EQ(1, Beeps);
    EXPECT_EQ("good", VarToStr(editor->GetEditValue()));
    EXPECT_FALSE(editor->IsEditValidated());
    EXPECT_TRUE(editor->GetModifiedAfterEnter());

    // Without raising: false, and the handler's corrected text goes back into the editor.
    Log.Correction = "bad, corrected";
    // Without raising, validation returns false, writes the handler's correction into the inner
    // edit and does not beep (Beeps stays 1).
    EXPECT_FALSE(editor->ValidateEditing(false));
    EXPECT_EQ("bad, corrected", editor->Inner()->GetText());
    EXPECT_EQ(1, Beeps);

    // An emptied error text fails without raising, after the beep.
    Log.Correction.clear();
    Log.ClearErrorText = true;
    Type(editor, "bad again");
    // An empty error text turns the raise into a plain false, but the beep still sounds (Beeps
    // becomes 2).
    EXPECT_FALSE(editor->ValidateEditing(true));
    EXPECT_EQ(2, Beeps);
}

TEST_F(qzEditorTest, PostingStandAloneStoresInTheBindingAndReRaisesItsFailure) {
    auto* editor = MakeEditor();
    ShowForm();
    Focus(editor);
    Type(editor, "posted");
    // Stand-alone posting goes to the binding's Stored list, and the posting flag is cleared
    // afterwards.
    editor->PostEditValue(true);
    EXPECT_EQ((std::vector<String>{"posted"}), editor->Binding()->Stored);
    EXPECT_FALSE(editor->IsPosting());

    editor->Binding()->FailStore = true;
    const Integer selections = editor->Selections;
    // A failed store is rethrown even with false passed, after the posting flag is cleared and the
    // text selected again.
    EXPECT_THROW(editor->PostEditValue(false), Exception);
    EXPECT_FALSE(editor->IsPosting());
    EXPECT_GT(editor->Selections, selections);
}

TEST_F(qzEditorTest, PostingInPlaceFiresTheHostsEventAndKeepsTheValueModifiedWhenItFails) {
    auto* editor = MakeEditor(true);
    editor->OnPostEditValue = MakeEvent(&Log, &EventLog::Post);
    ShowForm();
    Focus(editor);
    Type(editor, "cell");
    ASSERT_TRUE(editor->GetModified());
    // In place, posting fires the host's OnPostEditValue instead of storing in the binding, and
    // clears the modified flag.
    editor->PostEditValue(true);
    EXPECT_EQ((std::vector<std::string>{"post"}), Log.Events);
    EXPECT_FALSE(editor->GetModified());

    Type(editor, "cell 2");
    Log.FailPost = true;
    // The host's failure is not rethrown here; the value stays modified, both overall and since
    // entry.
    EXPECT_NO_THROW(editor->PostEditValue(false));
    EXPECT_FALSE(editor->IsPosting());
    EXPECT_TRUE(editor->GetModified());
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
}

TEST_F(qzEditorTest, ModifiedFlagsAreRestoredWhenAnInPlaceChangeHandlerRaises) {
    auto* editor = MakeEditor(true);
    editor->Props()->OnChange = MakeEvent(&Log, &EventLog::ThrowingChange);
    EXPECT_FALSE(editor->GetModified());
    // The exception from the change handler propagates, and both modified flags return to false,
    // the state before the notification.
    EXPECT_THROW(editor->NotifyChange(), Exception);
    EXPECT_FALSE(editor->GetModified());
    EXPECT_FALSE(editor->GetModifiedAfterEnter());
    // The push and the pop are balanced: a pop now changes nothing.
    editor->SetModifiedAfterEntry(true);
    editor->PopModifiedState();
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
}

TEST_F(qzEditorTest, EscapeIsConsumedOnlyWhenModifiedAndRevertsOnlyWhenTheValueMayBeReset) {
    struct TCase {
        bool Modified, Revertable;
        Word KeyAfter;
        String Value;
    };
    // Unmodified: Escape is left and "typed" stays. Modified but not revertable: Escape is
    // consumed and "typed" stays. Modified and revertable: Escape is consumed and the value
    // returns to "at entry".
    const std::vector<TCase> cases = {
        {false, true, VK_ESCAPE, "typed"},
        {true, false, 0, "typed"},
        {true, true, 0, "at entry"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Modified) + std::to_string(c.Revertable));
        auto* other = MakeEditor(false, 50);
        auto* editor = MakeEditor();
        editor->Props()->Revertable = c.Revertable;
        ShowForm();
        editor->SetEditValue(Variant(String("at entry")));
        Focus(editor);
        Type(editor, "typed");
        // After the post the stored value is "typed", so a revert has to reach back past it to the
        // value at entry.
        editor->PostEditValue(true); // the value is "typed" now, still modified since entry
        if (!c.Modified) editor->SetModifiedAfterEntry(false);
        EXPECT_EQ(c.KeyAfter, KeyDown(editor, VK_ESCAPE));
        EXPECT_EQ(c.Value, VarToStr(editor->GetEditValue()));
        // The Escape character of a consumed key down is swallowed.
        char32_t ch = 27;
        editor->HandleKeyPress(ch);
        EXPECT_EQ(c.KeyAfter == 0 ? char32_t(0) : char32_t(27), ch);
        delete editor;
        delete other;
    }
}

TEST_F(qzEditorTest, TabMovesTheFocusUnlessHeldWithAltOrCtrlWantedOrZeroedByTheHandler) {
    struct TCase {
        const char* Name;
        TShiftState Shift;
        bool Wanted, Zeroed, Moves;
    };
    // Only plain and shift Tab move the focus; Alt, Ctrl, TabWanted and a key zeroed by the
    // after-key handler each keep it.
    const std::vector<TCase> cases = {
        {"plain", {}, false, false, true},
        {"shift", TShiftState{ssShift}, false, false, true},
        {"alt", TShiftState{ssAlt}, false, false, false},
        {"ctrl", TShiftState{ssCtrl}, false, false, false},
        {"wanted", {}, true, false, false},
        {"zeroed by the handler", {}, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* editor = MakeEditor();
        auto* next = MakeEditor(false, 50);
        editor->Props()->TabWanted = c.Wanted;
        editor->OnAfterKeyDown = MakeEvent(&Log, &EventLog::AfterKeyDown);
        Log.ZeroKey = c.Zeroed;
        ShowForm();
        Focus(editor);
        // Messages are processed after the key, so a focus move requested by the Tab has happened
        // before Focused() is read.
        const Word key = KeyDown(editor, VK_TAB, c.Shift);
        App->ProcessMessages();
        EXPECT_EQ(c.Moves, next->Focused());
        // The key comes back 0 when it moved the focus or was zeroed, and unchanged in the other
        // cases.
        EXPECT_EQ(c.Moves || c.Zeroed, key == 0);
        // The form's active control becomes the next editor's inner edit, not the editor itself.
        if (c.Moves) { EXPECT_EQ(next->Inner(), Form->GetActiveControl()); }
        delete next;
        delete editor;
    }
}

TEST_F(qzEditorTest, NavigationKeysGoToTheAfterKeyDownHandlerAndNoFurther) {
    auto* editor = MakeEditor();
    editor->OnAfterKeyDown = MakeEvent(&Log, &EventLog::AfterKeyDown);
    editor->OnKeyDown = MakeEvent(&Log, &EventLog::KeyDown);
    // VK_PRIOR through VK_DOWN are the page, end, home and arrow keys. Each one is consumed after
    // reaching OnKeyDown first and OnAfterKeyDown second.
    for (Word key = VK_PRIOR; key <= VK_DOWN; ++key) {
        Log.Events.clear();
        EXPECT_EQ(0, KeyDown(editor, key));
        EXPECT_EQ(
            (std::vector<std::string>{"key down " + std::to_string(key), "after key " + std::to_string(key)}),
            Log.Events);
    }
    Log.Events.clear();
    // Insert lies outside that range: it reaches only OnKeyDown and comes back unchanged.
    EXPECT_EQ(VK_INSERT, KeyDown(editor, VK_INSERT));
    EXPECT_EQ((std::vector<std::string>{"key down 45"}), Log.Events);
}

TEST_F(qzEditorTest, AnEditingKeyRefusedGoesOnlyToTheAfterKeyDownHandler) {
    auto* editor = MakeEditor();
    editor->Props()->SetReadOnly(true);
    editor->OnAfterKeyDown = MakeEvent(&Log, &EventLog::AfterKeyDown);
    // Read-only refuses Delete: the key is consumed and only the after-key handler sees it, logged
    // as 46.
    EXPECT_EQ(0, KeyDown(editor, VK_DELETE));
    EXPECT_EQ((std::vector<std::string>{"after key 46"}), Log.Events);

    // A typed character refused likewise.
    char32_t ch = U'x';
    editor->HandleKeyPress(ch);
    EXPECT_EQ(char32_t(0), ch);
    editor->Props()->SetReadOnly(false);
    ch = U'x';
    editor->HandleKeyPress(ch);
    EXPECT_EQ(char32_t(U'x'), ch);
}

// Asked to, Enter validates and posts; a stand-alone editor then leaves the key to its window
// (the default button), with the value taken as the one Escape goes back to; a grid's editor
// keeps the key.
TEST_F(qzEditorTest, EnterValidatesAndPostsOnlyWhenAsked) {
    // The stand-alone editor is at 10 and the in-place one at 50, in the same form.
    for (bool inplace : {false, true}) {
        SCOPED_TRACE(inplace ? "in place" : "stand-alone");
        auto* editor = MakeEditor(inplace, inplace ? 50 : 10);
        ShowForm();
        Focus(editor);
        Type(editor, "entered");
        // Without ValidateOnEnter, Enter passes through and nothing is stored.
        EXPECT_EQ(VK_RETURN, KeyDown(editor, VK_RETURN));
        EXPECT_TRUE(editor->Binding()->Stored.empty());
        editor->Props()->ValidateOnEnter = true;
        // With ValidateOnEnter, a stand-alone editor stores the value and still passes VK_RETURN
        // on, while an in-place one consumes it.
        EXPECT_EQ(inplace ? 0 : VK_RETURN, KeyDown(editor, VK_RETURN));
        if (inplace) continue; // an in-place editor posts through its host
        EXPECT_EQ((std::vector<String>{"entered"}), editor->Binding()->Stored);
        // Posting on Enter clears the modified-since-entry flag, so this value becomes the one
        // Escape returns to.
        EXPECT_FALSE(editor->GetModifiedAfterEnter());
    }
}

TEST_F(qzEditorTest, LeavingValidatesAndPostsAndAFailureKeepsTheFocusAndTheFlags) {
    auto* editor = MakeEditor();
    auto* other = MakeEditor(false, 50);
    editor->Props()->OnValidate = MakeEvent(&Log, &EventLog::Validate);
    editor->OnExit = MakeEvent(&Log, &EventLog::Change);
    ShowForm();
    Focus(editor);
    Type(editor, "left");
    Log.Events.clear();
    Focus(other);
    // Leaving runs validation and then the exit event; the value is stored and the editor is no
    // longer modified since entry.
    EXPECT_EQ((std::vector<std::string>{"validate left", "change"}), Log.Events);
    EXPECT_EQ("left", VarToStr(editor->GetEditValue()));
    EXPECT_FALSE(editor->GetModifiedAfterEnter());

    Focus(editor);
    Type(editor, "bad");
    Log.Events.clear();
    Focus(other);
    // A failed validation on leaving pulls the focus back and reports the error through
    // App->OnException. It skips the exit event and keeps the earlier stored value, "left".
    EXPECT_TRUE(editor->Focused());
    // The exit event did not fire; the value stays modified and unvalidated.
    EXPECT_EQ((std::vector<std::string>{"validate bad",
                                        "shown: Invalid input value. Use escape key to abandon changes"}),
              Log.Events);
    EXPECT_TRUE(editor->GetModifiedAfterEnter());
    EXPECT_FALSE(editor->IsEditValidated());
    EXPECT_EQ("left", VarToStr(editor->GetEditValue()));
}

namespace {

// A dialog whose editor holds an invalid text when the dialog closes with the given result.
struct ModalDialog : TObject {
    // Runs when the dialog is activated: it focuses the editor, plants invalid text marked as
    // modified and sets the modal result, which ends ShowModal with that result.
    void Activated(TObject*) {
        Editor->SetFocus();
        Editor->Inner()->SetText("bad");
        Editor->SetModifiedAfterEntry(true);
        Dialog->SetModalResult(Result);
    }
    TForm* Dialog = nullptr;
    TTestEditor* Editor = nullptr;
    TModalResult Result = mrNone;
};

} // namespace

TEST_F(qzEditorTest, AModalDialogClosedWithCancelDoesNotValidateAndWithOkValidatesWithoutRaising) {
    struct TCase {
        TModalResult Result;
        std::vector<std::string> Events;
    };
    const std::vector<TCase> cases = {
        {mrCancel, {}},
        {mrOk, {"validate bad"}},
    };
    ShowForm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        // The dialog has no owner, so the unique_ptr frees it, and the editor with it, since the
        // dialog is the editor's owner.
        std::unique_ptr<TForm> dialog(TForm::CreateNew(nullptr));
        dialog->SetBounds(80, 80, 200, 120);
        ModalDialog modal;
        modal.Dialog = dialog.get();
        modal.Result = c.Result;
        modal.Editor = new TTestEditor(dialog.get());
        modal.Editor->SetParent(dialog.get());
        modal.Editor->SetBounds(10, 10, 150, 24);
        modal.Editor->Props()->OnValidate = MakeEvent(&Log, &EventLog::Validate);
        dialog->OnActivate = MakeEvent(&modal, &ModalDialog::Activated);
        Log.Events.clear();
        EXPECT_EQ(c.Result, dialog->ShowModal());
        // Cancel skips validation, while OK validates once; no "shown:" entry appears, so the
        // failure is not raised, and either way the editor stays unvalidated.
        EXPECT_EQ(c.Events, Log.Events);
        EXPECT_FALSE(modal.Editor->IsEditValidated());
    }
}

TEST_F(qzEditorTest, EntryAndExitReportTheFocusChangeOnceAndRememberTheValueAtEntry) {
    auto* editor = MakeEditor();
    auto* other = MakeEditor(false, 50);
    editor->OnFocusChange = MakeEvent(&Log, &EventLog::Change);
    editor->SetEditValue(Variant(String("before")));
    ShowForm();
    // The log is cleared after showing the form, since the form's first control took the focus
    // while it was shown.
    Log.Events.clear(); // the form's first control had the focus while it was shown
    Focus(editor);
    EXPECT_EQ((std::vector<std::string>{"change"}), Log.Events);
    EXPECT_FALSE(editor->GetModifiedAfterEnter());
    editor->SetEditValue(Variant(String("changed in code")));
    Type(editor, "typed");
    // Escape goes back to "before", the value at entry, skipping both the later code assignment
    // and the typed text.
    EXPECT_EQ(0, KeyDown(editor, VK_ESCAPE));
    EXPECT_EQ("before", VarToStr(editor->GetEditValue())); // the value at entry, not a later one
    Focus(other);
    // Entry and exit each add exactly one focus-change event.
    EXPECT_EQ((std::vector<std::string>{"change", "change"}), Log.Events);
}

TEST_F(qzEditorTest, TransparentPropertiesMakeTheEditorTransparentForGoodAndOnlyStandAlone) {
    for (bool inplace : {false, true}) {
        SCOPED_TRACE(inplace);
        auto* editor = MakeEditor(inplace);
        EXPECT_FALSE(editor->IsTransparent());
        editor->Props()->SetTransparent(true);
        EXPECT_TRUE(editor->GetTransparent());
        editor->Props()->SetTransparent(false);
        // Turning transparency off in the properties does not turn it off on the editor.
        EXPECT_TRUE(editor->GetTransparent()); // not taken back
        // Only a stand-alone editor uses the property, so only it reports itself transparent.
        EXPECT_EQ(!inplace, editor->UsesTransparentProperty());
        EXPECT_EQ(!inplace, editor->IsTransparent());
        delete editor;
    }
}

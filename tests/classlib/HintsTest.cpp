// The application's hints on the manual clock: shown after HintPause, hidden after
// HintHidePause, the short pause between controls, CM_HINTSHOW and OnShowHint, and the long hint
// in Application->Hint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/classlib/Hints.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/FormFixture.h"

namespace {

// Each test gets the fixture's form at 50,50 with size 300x200 and a hint hook for its whole run.
// TearDown removes the hook and cancels any hint before the fixture's own teardown runs.
class HintsTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Form->SetBounds(50, 50, 300, 200);
        InstallHintHook();
    }
    void TearDown() override {
        RemoveHintHook();
        // Cancelling here means no hint window is left showing when the next test starts. Shown()
        // looks at the application-wide hint window, not one belonging to a single test.
        CancelApplicationHint();
        TFormFixture::TearDown();
    }
    // Moves the manual clock and then pumps messages, so timers that came due fire before the next
    // check. For example, Advance(499) followed by Advance(1) crosses a 500 ms HintPause on the
    // second call.
    void Advance(int ms) {
        ClockAdvanceMs(ms);
        App->ProcessMessages();
    }
    // Moves the mouse to point 5,5 inside the control, converted to screen coordinates, and pumps
    // messages so the hint code sees the new control at once.
    void MoveOver(TControl* control) {
        WinInputMouseMove(control->ClientToScreen(POINT{5, 5}));
        App->ProcessMessages();
    }
    // True only when a hint window exists and reports its hint showing. A window that exists but
    // is hidden counts as not shown.
    bool Shown() {
        THintWindow* window = GetApplicationHintWindow();
        return window != nullptr && window->IsHintShowing();
    }
};

// Records, on each OnHint, the application's hint at that moment. In OnShowHint it wraps the hint
// text in brackets and lets Refuse stop the showing.
struct THintEvents : TObject {
    std::vector<String> Hints;
    bool Refuse = false;
    void Hint(TObject*) { Hints.push_back(Application->GetHint()); }
    void ShowHint(String& hintStr, bool& canShow, THintInfo& info) {
        hintStr = "[" + hintStr + "]";
        canShow = !Refuse;
    }
};

} // namespace

TEST_F(HintsTest, HintShowsAfterThePauseAndHidesAfterTheHidePause) {
    auto* button = new TButton(Form);
    button->SetParent(Form);
    button->SetBounds(10, 10, 75, 25);
    // The part before the bar is the short hint shown in the window; the part after is the long
    // hint that goes to Application->Hint.
    button->SetHint("Save|Saves the channels");
    button->SetShowHint(true);
    auto* plain = new TButton(Form);
    plain->SetParent(Form);
    plain->SetBounds(10, 100, 75, 25);
    plain->SetHint("No hint shown");
    Form->Show();
    App->ProcessMessages();
    App->SetHintPause(500);
    App->SetHintHidePause(2500);
    THintEvents events;
    App->OnHint = MakeEvent(&events, &THintEvents::Hint);
    App->OnShowHint = MakeEvent(&events, &THintEvents::ShowHint);

    MoveOver(button);
    // The long hint is set as soon as the mouse arrives, well before HintPause has passed.
    EXPECT_EQ(App->GetHint(), "Saves the channels");
    EXPECT_EQ(GetApplicationHintControl(), button);
    Advance(499);
    EXPECT_FALSE(Shown());
    Advance(1);
    ASSERT_TRUE(Shown());
    THintWindow* window = GetApplicationHintWindow();
    EXPECT_EQ(window->GetCaption(), "[Save]"); // the short hint, as OnShowHint changed it
    EXPECT_EQ(window->GetColor(), App->GetHintColor());
    EXPECT_GT(window->GetTop(), button->ClientToScreen(POINT{5, 5}).y);
    // The hide pause counts from the moment of showing: 2499 ms later the hint is still up, and at
    // 2500 ms it goes.
    Advance(2499);
    EXPECT_TRUE(Shown());
    Advance(1);
    EXPECT_FALSE(Shown());

    // A control without ShowHint shows nothing, but the application's hint follows it.
    MoveOver(plain);
    EXPECT_EQ(App->GetHint(), "No hint shown");
    Advance(1000);
    EXPECT_FALSE(Shown());
    // OnHint fired once for each change of the application's hint, which gives two entries and
    // none for the refused showing that follows.
    EXPECT_EQ(events.Hints, (std::vector<String>{"Saves the channels", "No hint shown"}));

    // OnShowHint can refuse; a press cancels a pending hint.
    events.Refuse = true;
    MoveOver(button);
    Advance(600);
    EXPECT_FALSE(Shown());
    events.Refuse = false;
    // Moving away and back restarts the pending hint for the button. The press that follows then
    // falls inside the 500 ms pause, and 600 ms later still nothing shows.
    MoveOver(plain);
    MoveOver(button);
    WinInputMouseButton(button->ClientToScreen(POINT{5, 5}), TWinMouseButton::Left, true);
    App->ProcessMessages();
    WinInputMouseButton(button->ClientToScreen(POINT{5, 5}), TWinMouseButton::Left, false);
    App->ProcessMessages();
    Advance(600);
    EXPECT_FALSE(Shown());
}

TEST_F(HintsTest, MovingOnWhileAHintShowsTakesTheShortPause) {
    Form->SetShowHint(true); // the children take it through ParentShowHint
    std::vector<TLabel*> labels;
    for (int i = 0; i < 2; ++i) {
        auto* label = new TLabel(Form);
        label->SetParent(Form);
        label->SetBounds(10 + 120 * i, 10, 80, 20); // side by side: the hint shows below the mouse
        // With AutoSize off the labels keep their 80x20 bounds instead of fitting their text, so
        // the mouse at 5,5 stays over each one.
        label->SetAutoSize(false);
        label->SetHint(i == 0 ? "First" : "Second");
        labels.push_back(label);
    }
    Form->Show();
    App->ProcessMessages();
    App->SetHintPause(500);
    App->SetHintShortPause(50);
    MoveOver(labels[0]);
    Advance(500);
    ASSERT_TRUE(Shown());
    // Moving on while a hint shows hides it at once, and the next one comes after the 50 ms short
    // pause instead of 500 ms.
    MoveOver(labels[1]);
    EXPECT_FALSE(Shown());
    Advance(50);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(GetApplicationHintWindow()->GetCaption(), "Second");

    // CM_HINTSHOW answered non-zero keeps the hint away.
    struct TRefuser : TObject {
        // Keeps the label's previous window procedure, so every message other than CM_HINTSHOW
        // still reaches it.
        TWndMethod Old;
        void Proc(TMessage& m) {
            if (m.Msg == CM_HINTSHOW) {
                m.Result = 1;
                return;
            }
            Old(m);
        }
    } refuser;
    refuser.Old = labels[0]->WindowProc;
    labels[0]->WindowProc = MakeEvent(&refuser, &TRefuser::Proc);
    // With no hint showing, the next move takes the full HintPause rather than the short one.
    CancelApplicationHint();
    MoveOver(labels[0]);
    Advance(500);
    EXPECT_FALSE(Shown());
    // Put back because refuser lives on this test's stack while the label lives on with the form.
    labels[0]->WindowProc = refuser.Old;
}

TEST(HintTextTest, ShortAndLongParts) {
    struct Case {
        const char* Hint;
        const char* Short;
        const char* Long;
    };
    // A hint without a bar gives the whole text for both parts; a leading bar gives an empty short
    // hint.
    for (const Case& c : std::vector<Case>{{"Open|Opens a file", "Open", "Opens a file"},
                                           {"Plain", "Plain", "Plain"},
                                           {"|Only long", "", "Only long"}}) {
        SCOPED_TRACE(c.Hint);
        EXPECT_EQ(GetShortHint(c.Hint), c.Short);
        EXPECT_EQ(GetLongHint(c.Hint), c.Long);
    }
}

// The program frees its forms and the application's other components at the end of main, and
// its application (made on first use) goes at exit, after the static objects made later; it
// cancels the hint then, also when one was shown.
TEST(HintsExitTest, AProgramEndingAfterAHintShowedEndsCleanly) {
    // The threadsafe style runs the child in a freshly started copy of the test binary, so it
    // begins without the fixture's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves with code 2 through _Exit, which skips exit handlers, if no hint showed.
    // Otherwise exit(0) runs the static destructors, the application's among them, while a hint is
    // shown, and the test passes only on code 0.
    EXPECT_EXIT(
        {
            ClockSetMode(TClockMode::Manual);
            TForm* form = TForm::CreateNew(Application);
            form->SetBounds(50, 50, 300, 200);
            auto* button = new TButton(form);
            button->SetParent(form);
            button->SetBounds(10, 10, 75, 25);
            button->SetHint("Save");
            button->SetShowHint(true);
            form->Show();
            Application->ProcessMessages();
            WinInputMouseMove(button->ClientToScreen(POINT{5, 5}));
            Application->ProcessMessages();
            ClockAdvanceMs(Application->GetHintPause() + 10);
            Application->ProcessMessages();
            THintWindow* window = GetApplicationHintWindow();
            if (window == nullptr || !window->IsHintShowing()) std::_Exit(2);
            Application->DestroyComponents();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

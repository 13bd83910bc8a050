// Forms: the modal loop and its result, closing and its actions, key preview, tab order, the
// multiple-document frame with its documents, and the screen's list of forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/classlib/ActnList.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/Menus.h"
#include "platform/runtime/Clock.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"

namespace {

// A control's identity kept as a number, to be compared after the control is freed.
std::uintptr_t Address(const TWinControl* control) { return reinterpret_cast<std::uintptr_t>(control); }

// Each test runs on a manual clock with a fresh application; the clock mode in force before the
// test is put back afterwards.
class FormsTest : public ::testing::Test {
protected:
    // The mode is saved before switching to manual so TearDown can restore it; in manual mode the
    // tests move time themselves, as TClockStepper does with ClockAdvanceMs.
    void SetUp() override {
        FOldMode = ClockGetMode();
        ClockSetMode(TClockMode::Manual);
        App = std::make_unique<TApplication>(nullptr);
        App->SetTitle("KOV-571");
    }
    // TearDown frees the application first, then removes every message still queued so none
    // reaches the next test, and only then restores the clock mode, undoing SetUp in reverse.
    void TearDown() override {
        App.reset();
        MSG msg;
        // PeekMessageA with PM_REMOVE takes one message per call, so the empty loop runs until the
        // queue is empty.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ClockSetMode(FOldMode);
    }

    std::unique_ptr<TApplication> App;

private:
    // Real holds only until SetUp overwrites it with the mode that was in force.
    TClockMode FOldMode = TClockMode::Real;
};

// A plain windowed child that records its keys.
class TKeyBox : public TWinControl {
    KOV_CLASS(TKeyBox, TWinControl)
public:
    explicit TKeyBox(TComponent* owner) : TWinControl(owner) {}
};

// One handler object for a test's form events: the counters show how often each event ran, and the
// other fields choose how the handlers answer.
struct TFormEvents : TObject {
    int CloseQueries = 0;
    // With Refusals = 1 the first query gives CloseQueries = 1 and canClose = 1 > 1, false; the
    // second gives 2 > 1, true.
    int Refusals = 0; // how many close queries refuse before one agrees
    int Closes = 0;
    // Written into the close action by Close, so each case picks what the form does when it
    // closes.
    TCloseAction Action = caHide;
    std::vector<String> Keys;
    // When set, FormKey clears the key to 0; with key preview on, the box then never sees it.
    bool EatKey = false;

    void CloseQuery(TObject*, bool& canClose) {
        ++CloseQueries;
        canClose = CloseQueries > Refusals;
    }
    void Close(TObject*, TCloseAction& action) {
        ++Closes;
        action = Action;
    }
    void FormKey(TObject*, Word& key, TShiftState) {
        Keys.push_back("form");
        if (EatKey) key = 0;
    }
    void BoxKey(TObject*, Word& key, TShiftState) { Keys.push_back("box"); }
};

// Globals, because the timer callback is a plain function with no context argument to carry the
// form and the other window.
TForm* gModalForm = nullptr;
std::vector<bool> gOtherEnabled;
HWND gOther = nullptr;

// Runs from the modal loop each time the timer fires: it records whether the other form's window
// is enabled at that moment, then asks the modal form to end with mrOk.
void SetModalResultTimer(HWND, UINT, UINT_PTR, DWORD) {
    gOtherEnabled.push_back(IsWindowEnabled(gOther) != 0);
    gModalForm->SetModalResult(mrOk);
}

// Each idle pass moves the manual clock by 50 ms, the timer's interval, so the modal loop reaches
// the timer without real waiting; done is left as the loop gave it.
struct TClockStepper : TObject {
    void Idle(TObject*, bool& done) { ClockAdvanceMs(50); }
};

} // namespace

TEST_F(FormsTest, ShowModalRunsUntilTheModalResultAndCloseQueryAgree) {
    TForm* other = TForm::CreateNew(nullptr);
    other->Show();
    TForm* form = TForm::CreateNew(nullptr);
    TFormEvents events;
    // One refusal makes the first mrOk fail its close query, so the loop must keep running until
    // the timer fires a second time.
    events.Refusals = 1;
    form->OnCloseQuery = MakeEvent(&events, &TFormEvents::CloseQuery);
    form->OnClose = MakeEvent(&events, &TFormEvents::Close);
    gModalForm = form;
    gOther = other->GetHandle();
    gOtherEnabled.clear();
    TClockStepper stepper;
    App->OnIdle = MakeEvent(&stepper, &TClockStepper::Idle);
    // A timer with no window and a callback; its 50 ms matches the stepper's step.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, SetModalResultTimer);

    EXPECT_EQ(form->ShowModal(), mrOk);
    KillTimer(nullptr, timer);

    // The first close query refused: the loop went on until the timer set the result again.
    EXPECT_EQ(events.CloseQueries, 2);
    EXPECT_EQ(events.Closes, 1);
    // Both samples false: the other form was disabled at each firing, while the form was modal,
    // and the next check shows it enabled again once the loop ended.
    EXPECT_EQ(gOtherEnabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(gOther));
    EXPECT_FALSE(form->GetVisible());
    EXPECT_FALSE(form->GetFormState().Contains(fsModal));

    // Close inside the loop is a cancel; a visible form cannot become modal.
    struct TCloser : TObject {
        TForm* Form = nullptr;
        void Idle(TObject*, bool& done) {
            Form->Close();
            done = false; // the loop looks at the result before waiting again
        }
    } closer;
    closer.Form = form;
    App->OnIdle = MakeEvent(&closer, &TCloser::Idle);
    events.CloseQueries = 0;
    events.Refusals = 0;
    // Refusals is 0 now, so the close query agrees at once and the Close from the idle handler
    // ends the loop with mrCancel.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    App->OnIdle = nullptr;
    form->Show();
    // The form was just shown without the modal loop, so ShowModal must refuse it with
    // EInvalidOperation.
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    delete form;
    delete other;
}

// Each close action with what must follow: whether the form stays visible, whether it still
// exists, and its window state.
TEST_F(FormsTest, CloseAsksFirstAndCarriesOutTheAction) {
    struct Case {
        TCloseAction Action;
        bool Visible;
        bool Alive;
        TWindowState State;
    };
    const std::vector<Case> cases = {
        {caNone, true, true, wsNormal},
        {caHide, false, true, wsNormal},
        {caMinimize, true, true, wsMinimized},
        {caFree, false, false, wsNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Action));
        TForm* form = TForm::CreateNew(nullptr);
        form->Show();
        TFormEvents events;
        events.Refusals = 1;
        events.Action = c.Action;
        form->OnCloseQuery = MakeEvent(&events, &TFormEvents::CloseQuery);
        form->OnClose = MakeEvent(&events, &TFormEvents::Close);
        // With one refusal set up, this Close stops at the query: OnClose does not run and the
        // form stays visible.
        form->Close(); // refused
        EXPECT_EQ(events.Closes, 0);
        EXPECT_TRUE(form->GetVisible());
        // The token is taken before the agreeing Close so the caFree case can tell the form was
        // freed without touching it.
        TLivenessToken alive = form->LivenessToken();
        form->Close();
        // Messages are processed so the checks see the state after whatever Close left queued has
        // run.
        App->ProcessMessages();
        EXPECT_EQ(events.Closes, 1);
        ASSERT_EQ(bool(alive), c.Alive);
        // A freed form must be neither read nor deleted again.
        if (!c.Alive) continue;
        EXPECT_EQ(form->GetVisible(), c.Visible);
        EXPECT_EQ(form->GetWindowState(), c.State);
        delete form;
    }
}

TEST_F(FormsTest, KeyPreviewGivesTheFormTheKeysFirst) {
    struct Case {
        bool Preview;
        bool Eat;
        std::vector<String> Keys;
    };
    const std::vector<Case> cases = {
        {false, false, {"box"}},
        {true, false, {"form", "box"}},
        {true, true, {"form"}},
    };
    for (const Case& c : cases) {
        // Both flags in one trace number: Preview * 2 + Eat, so 3 means preview on and the key
        // eaten.
        SCOPED_TRACE(int(c.Preview) * 2 + int(c.Eat));
        TForm* form = TForm::CreateNew(nullptr);
        auto* box = new TKeyBox(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 50, 20);
        TFormEvents events;
        events.EatKey = c.Eat;
        form->SetKeyPreview(c.Preview);
        form->OnKeyDown = MakeEvent(&events, &TFormEvents::FormKey);
        box->OnKeyDown = MakeEvent(&events, &TFormEvents::BoxKey);
        form->Show();
        box->SetFocus();
        App->ProcessMessages();
        ASSERT_EQ(GetFocus(), box->GetHandle());
        // The key is posted straight to the box's window; lParam holds a repeat count of 1 in its
        // low word and a scan code in bits 16 to 23.
        PostMessageA(box->GetHandle(), WM_KEYDOWN, 'A', 0x001E0001);
        App->ProcessMessages();
        EXPECT_EQ(events.Keys, c.Keys);
        delete form;
    }
}

TEST_F(FormsTest, TabAndShiftTabWalkTheTabOrder) {
    TForm* form = TForm::CreateNew(nullptr);
    std::vector<TKeyBox*> boxes;
    for (int i = 0; i < 3; ++i) {
        auto* box = new TKeyBox(form);
        box->SetParent(form);
        box->SetBounds(10, 10 + 30 * i, 50, 20);
        box->SetTabStop(true);
        boxes.push_back(box);
    }
    // The boxes were placed in creation order 0, 1, 2; moving box 2 to tab order 0 pushes the
    // other two one place back.
    boxes[2]->SetTabOrder(0); // order: 2, 0, 1
    form->Show();
    boxes[2]->SetFocus();
    App->ProcessMessages();
    ASSERT_EQ(GetFocus(), boxes[2]->GetHandle());

    // The whole keyboard state is set; the high bit 0x80 of an entry marks that key as down, which
    // is how Shift is seen while Tab is handled.
    BYTE keys[256] = {};
    auto press = [&](bool shift) {
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        // Tab is posted to whichever window has the focus now, so each press moves on from where
        // the last one left it.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
        App->ProcessMessages();
        // Shift is released after each press so no later press or test sees it held.
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    };
    press(false);
    EXPECT_EQ(GetFocus(), boxes[0]->GetHandle());
    press(false);
    EXPECT_EQ(GetFocus(), boxes[1]->GetHandle());
    press(false);
    // From box 1, the last in tab order, Tab wraps round to box 2, the first.
    EXPECT_EQ(GetFocus(), boxes[2]->GetHandle());
    press(true);
    // Shift+Tab from box 2 goes back to box 1, and both the form's and the screen's active control
    // follow the focus.
    EXPECT_EQ(GetFocus(), boxes[1]->GetHandle());
    EXPECT_EQ(form->GetActiveControl(), boxes[1]);
    EXPECT_EQ(Screen->GetActiveControl(), boxes[1]);
    delete form;
}

namespace {

// A focused control deep inside a panel, owned by nobody the form knows, is freed: the form,
// the panel and the screen must forget it, and the focus may go on to another control.
TEST_F(FormsTest, FreeingAFocusedNestedControlLeavesNoStalePointer) {
    TForm* form = TForm::CreateNew(nullptr);
    auto* panel = new TKeyBox(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    // With no owner, only its parent link ties the control to the form, so freeing it does not go
    // through the form's list of components.
    auto* inner = new TKeyBox(nullptr);
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 50, 20);
    inner->SetTabStop(true);
    auto* other = new TKeyBox(form);
    other->SetParent(form);
    other->SetBounds(10, 120, 50, 20);
    other->SetTabStop(true);
    form->Show();
    inner->SetFocus();
    App->ProcessMessages();
    ASSERT_EQ(form->GetActiveControl(), inner);
    ASSERT_EQ(Screen->GetActiveControl(), inner);

    // The address is kept as a number before the delete so the checks compare values and never
    // read the freed pointer.
    const std::uintptr_t innerAt = Address(inner);
    delete inner;
    EXPECT_NE(Address(form->GetActiveControl()), innerAt);
    EXPECT_NE(Address(form->GetFocusedControl()), innerAt);
    EXPECT_NE(Address(Screen->GetActiveControl()), innerAt);
    // The panel, the direct parent, must report no focused control at all, not merely another one.
    EXPECT_EQ(panel->GetFocusedControl(), nullptr);

    // The focus must still move normally, and the form and the screen take up the new control.
    other->SetFocus();
    App->ProcessMessages();
    EXPECT_EQ(form->GetActiveControl(), other);
    EXPECT_EQ(Screen->GetActiveControl(), other);
    delete form;
}

// The same before the form is shown: the active control was only chosen, never focused.
TEST_F(FormsTest, FreeingTheChosenActiveControlOfAHiddenFormForgetsIt) {
    TForm* form = TForm::CreateNew(nullptr);
    auto* panel = new TKeyBox(form);
    panel->SetParent(form);
    auto* inner = new TKeyBox(nullptr);
    inner->SetParent(panel);
    inner->SetTabStop(true);
    // The form has not been shown, so this only records the choice; no window of the control has
    // had the focus.
    form->SetActiveControl(inner);
    ASSERT_EQ(form->GetActiveControl(), inner);
    const std::uintptr_t innerAt = Address(inner);
    delete inner;
    EXPECT_NE(Address(form->GetActiveControl()), innerAt);
    EXPECT_NE(Address(form->GetFocusedControl()), innerAt);
    // Showing the form afterwards must not try to focus the freed control.
    form->Show();
    App->ProcessMessages();
    delete form;
}

// An action with no handler of its own finds its target: the focused control when the action
// handles it, else the active form; an action nobody takes reports that.
class TTargetBox : public TWinControl {
    KOV_CLASS(TTargetBox, TWinControl)
public:
    explicit TTargetBox(TComponent* owner) : TWinControl(owner) {}
};

// Like the standard edit actions: no handler needed, enabled without one.
class TBoxAction : public TCustomAction {
    KOV_CLASS(TBoxAction, TCustomAction)
public:
    explicit TBoxAction(TComponent* owner) : TCustomAction(owner) {}
    // Takes any TTargetBox, and forms only while TakesForms is set; this answer decides which
    // target Update and Execute offer to the action.
    bool HandlesTarget(TObject* target) override { return dynamic_cast<TTargetBox*>(target) || (TakesForms && dynamic_cast<TCustomForm*>(target)); }
    // Targets are recorded so the test can check which object each call reached.
    void ExecuteTarget(TObject* target) override { Executed.push_back(target); }
    void UpdateTarget(TObject* target) override { Updated.push_back(target); }
    bool TakesForms = false;
    std::vector<TObject*> Executed, Updated;
};

TEST_F(FormsTest, AnActionWithoutHandlerActsOnTheFocusedControlOrTheActiveForm) {
    TForm* form = TForm::CreateNew(nullptr);
    auto* plain = new TKeyBox(form);
    plain->SetParent(form);
    plain->SetBounds(0, 0, 50, 20);
    plain->SetTabStop(true);
    auto* box = new TTargetBox(form);
    box->SetParent(form);
    box->SetBounds(0, 30, 50, 20);
    box->SetTabStop(true);
    // The list lives on the stack and owns the action; SetActionList links the action to it.
    TActionList list(nullptr);
    auto* action = new TBoxAction(&list);
    action->SetActionList(&list);
    form->Show();
    box->SetFocus();
    App->ProcessMessages();
    ASSERT_EQ(Screen->GetActiveControl(), box);

    // The action has no update handler, so Update finds the focused box as its target and reports
    // true.
    EXPECT_TRUE(action->Update());
    EXPECT_EQ(action->Updated, std::vector<TObject*>{box});
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(action->Executed, std::vector<TObject*>{box});

    plain->SetFocus();
    App->ProcessMessages();
    // The focused TKeyBox is not a TTargetBox and forms are not taken yet, so no target is found
    // and Execute reports false.
    EXPECT_FALSE(action->Execute());
    action->TakesForms = true;
    // Once forms are accepted, the active form becomes the target when the focused control is
    // refused.
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(action->Executed.back(), static_cast<TObject*>(form));

    // A handler of the action's own wins: nothing is offered.
    int handled = 0;
    struct TCounter : TObject {
        int* Count;
        void Run(TObject*) { ++*Count; }
    } counter;
    counter.Count = &handled;
    action->SetOnExecute(TNotifyEvent(&counter, &TCounter::Run));
    const std::size_t before = action->Executed.size();
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(handled, 1);
    // The unchanged count shows ExecuteTarget was not called once the action had its own handler.
    EXPECT_EQ(action->Executed.size(), before);
    delete form;
}

// An MDI frame made without a form resource, with fixed bounds; the menu bar test relies on its
// height of 400.
class TTestFrame : public TForm {
    KOV_CLASS(TTestFrame, TForm)
public:
    explicit TTestFrame(TComponent* owner) : TForm(owner, TCreateNew{}) {
        SetFormStyle(fsMDIForm);
        SetCaption("Frame");
        SetBounds(20, 20, 600, 400);
    }
};

// An MDI document made without a form resource, 200 by 120, placed at the corner of the frame's
// document area.
class TTestDocument : public TForm {
    KOV_CLASS(TTestDocument, TForm)
public:
    explicit TTestDocument(TComponent* owner) : TForm(owner, TCreateNew{}) {
        SetFormStyle(fsMDIChild);
        SetBounds(0, 0, 200, 120);
    }
};

// Maps the window's screen rectangle into the client coordinates of another window; passing the
// RECT as two POINTs maps both corners in one call.
RECT WindowRectIn(HWND window, HWND client) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

TEST_F(FormsTest, AnMdiFrameActivatesCascadesAndTilesItsDocuments) {
    TTestFrame* frame = nullptr;
    // The first form created through the application becomes its main form, as the next check
    // requires.
    App->CreateForm(frame);
    ASSERT_EQ(App->GetMainForm(), frame);
    frame->Show();
    HWND client = frame->GetClientHandle();
    ASSERT_NE(client, nullptr);

    auto* first = new TTestDocument(frame);
    first->SetCaption("First");
    first->Show();
    auto* second = new TTestDocument(frame);
    second->SetCaption("Second");
    second->Show();
    App->ProcessMessages();

    EXPECT_EQ(frame->GetMDIChildCount(), 2);
    EXPECT_EQ(frame->GetActiveMDIChild(), second);
    // Index 0 of the documents is the active one, here the document shown last.
    EXPECT_EQ(frame->GetMDIChildren(0), second);
    EXPECT_TRUE(second->GetActive());
    EXPECT_FALSE(first->GetActive());
    // With two documents, Next and Previous each swap which one is active.
    frame->Next();
    EXPECT_EQ(frame->GetActiveMDIChild(), first);
    EXPECT_TRUE(first->GetActive());
    EXPECT_FALSE(second->GetActive());
    frame->Previous();
    EXPECT_EQ(frame->GetActiveMDIChild(), second);

    RECT area{};
    GetClientRect(client, &area);
    const int w = area.right, h = area.bottom;
    // One cascade step: a caption's height plus a sizing frame.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);

    frame->Cascade();
    // The active document ends on top, one step further in.
    RECT back = WindowRectIn(first->GetHandle(), client), front = WindowRectIn(second->GetHandle(), client);
    EXPECT_EQ(back.left, 0);
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(front.left, step);
    EXPECT_EQ(front.top, step);
    // The front document is one step narrower than the area but never under half of it; for a
    // width of 596 and a step of 27, max(569, 298) gives 569.
    EXPECT_EQ(front.right - front.left, std::max(w - step, w / 2));
    EXPECT_EQ(frame->GetActiveMDIChild(), second);

    struct Case {
        TTileMode Mode;
        RECT Active, Other;
    };
    // Horizontal tiling stacks the active document over the other, vertical puts it on the left;
    // halves use integer division, so a height of 351 splits at 175.
    const std::vector<Case> cases = {
        {tbHorizontal, RECT{0, 0, w, h / 2}, RECT{0, h / 2, w, h}},
        {tbVertical, RECT{0, 0, w / 2, h}, RECT{w / 2, 0, w, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        frame->SetTileMode(c.Mode);
        frame->Tile();
        RECT a = WindowRectIn(second->GetHandle(), client), o = WindowRectIn(first->GetHandle(), client);
        EXPECT_EQ(a.left, c.Active.left);
        EXPECT_EQ(a.top, c.Active.top);
        EXPECT_EQ(a.right, c.Active.right);
        EXPECT_EQ(a.bottom, c.Active.bottom);
        EXPECT_EQ(o.left, c.Other.left);
        EXPECT_EQ(o.top, c.Other.top);
        EXPECT_EQ(o.right, c.Other.right);
        EXPECT_EQ(o.bottom, c.Other.bottom);
    }
    // Cascaded again so the picture shows the cascaded layout.
    frame->Cascade();

    // A picture of the frame for a person to look at.
    UpdateWindow(frame->GetHandle());
    App->ProcessMessages();
    GdiSurface surface;
    // The picture is written only when the backend gives the window's surface; otherwise the step
    // is skipped without failing the test.
    if (WinGetSurface(frame->GetHandle(), surface)) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < surface.Height; ++y) {
            // Rows start Stride bytes apart, and only Width pixels of each are copied, so any
            // padding at the end of a row is left out.
            const auto* row = reinterpret_cast<const std::uint32_t*>(surface.Bits + y * surface.Stride);
            pixels.insert(pixels.end(), row, row + surface.Width);
        }
        testsupport::WritePng(testsupport::ArtifactPath("FormsMdiFrame.png"), surface.Width, surface.Height, pixels);
    }

    // Closing a document minimizes it (the default of documents); freeing it activates the other.
    first->Close();
    // Close on a document leaves it in place, minimized, instead of hiding or freeing it.
    EXPECT_EQ(first->GetWindowState(), wsMinimized);
    // Freeing the active document makes the remaining one active.
    delete second;
    EXPECT_EQ(frame->GetMDIChildCount(), 1);
    EXPECT_EQ(frame->GetActiveMDIChild(), first);

    // The frame asks its documents before itself.
    TFormEvents events;
    // The document refuses once, so the frame's first query fails and the second succeeds; two
    // queries show the frame asked the document both times.
    events.Refusals = 1;
    first->OnCloseQuery = MakeEvent(&events, &TFormEvents::CloseQuery);
    EXPECT_FALSE(frame->CloseQuery());
    EXPECT_TRUE(frame->CloseQuery());
    EXPECT_EQ(events.CloseQueries, 2);
    // Closing the main form ends the application.
    frame->Close();
    EXPECT_TRUE(App->GetTerminated());
}

// The menu bar comes when the frame's window is made: the client area shrinks by the bar while
// the window keeps its size, and the aligned controls and the document area follow it.
TEST_F(FormsTest, AlignedControlsFollowTheClientAreaWhenTheMenuBarComes) {
    TTestFrame* frame = nullptr;
    App->CreateForm(frame);
    auto* menu = new TMainMenu(frame);
    auto* file = new TMenuItem(frame);
    file->SetCaption("&File");
    menu->GetItems()->Add(file);
    auto* top = new TKeyBox(frame);
    top->SetParent(frame);
    top->SetHeight(30);
    top->SetAlign(alTop);
    auto* bottom = new TKeyBox(frame);
    bottom->SetParent(frame);
    bottom->SetHeight(19);
    bottom->SetAlign(alBottom);
    // The menu is assigned before Show, so it is in place when the frame's window is made.
    frame->SetMenu(menu);
    frame->Show();
    App->ProcessMessages();

    RECT client{};
    GetClientRect(frame->GetHandle(), &client);
    ASSERT_NE(GetMenu(frame->GetHandle()), nullptr);
    // The window is 400 high; the client height leaves out the caption, two sizing frames, top and
    // bottom, and the menu bar.
    EXPECT_EQ(client.bottom, 400 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYSIZEFRAME) -
                                 GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(bottom->GetTop() + bottom->GetHeight(), client.bottom);
    EXPECT_EQ(bottom->GetWidth(), client.right);
    const RECT area = WindowRectIn(frame->GetClientHandle(), frame->GetHandle());
    // The document area starts under the 30-pixel control aligned to the top and ends where the
    // bottom control begins.
    EXPECT_EQ(area.top, 30);
    EXPECT_EQ(area.bottom, bottom->GetTop());
    // Nothing lies outside the client area, so the frame needs no scroll bar.
    EXPECT_FALSE(frame->GetVertScrollBar()->IsScrollBarVisible());
}

// A shortcut of the frame's menu runs its item while the focus is in a document, and not while
// the frame is disabled under a modal form.
TEST_F(FormsTest, TheFramesMenuShortcutsWorkFromADocument) {
    struct TClicks : TObject {
        int Count = 0;
        void Click(TObject*) { ++Count; }
    } clicks;
    TTestFrame* frame = nullptr;
    App->CreateForm(frame);
    auto* menu = new TMainMenu(frame);
    auto* file = new TMenuItem(frame);
    file->SetCaption("&File");
    menu->GetItems()->Add(file);
    auto* read = new TMenuItem(frame);
    read->SetCaption("&Read");
    // The item is reached only through this shortcut; the keys go to a box in a document, never to
    // the frame.
    read->SetShortCut(TextToShortCut("Ctrl+R"));
    read->OnClick = MakeEvent(&clicks, &TClicks::Click);
    file->Add(read);
    frame->SetMenu(menu);
    frame->Show();
    auto* document = new TTestDocument(frame);
    auto* box = new TKeyBox(document);
    box->SetParent(document);
    document->Show();
    App->ProcessMessages();
    box->SetFocus();
    ASSERT_EQ(GetFocus(), box->GetHandle());

    // The keys go through the backend's input path as typed ones: Ctrl down, R down and up, Ctrl
    // up, then the messages they cause are handled.
    auto ctrlR = [&] {
        WinInputKey(VK_CONTROL, false, true);
        WinInputKey('R', false, true);
        WinInputKey('R', false, false);
        WinInputKey(VK_CONTROL, false, false);
        App->ProcessMessages();
    };
    ctrlR();
    EXPECT_EQ(clicks.Count, 1);

    // A form of its own that has the focus while the frame is disabled, as under a modal form.
    TForm* dialog = TForm::CreateNew(nullptr);
    dialog->SetBounds(100, 100, 200, 120);
    auto* field = new TKeyBox(dialog);
    field->SetParent(dialog);
    dialog->Show();
    App->ProcessMessages();
    field->SetFocus();
    ASSERT_EQ(GetFocus(), field->GetHandle());
    // The frame is disabled by hand as a modal loop would disable it; the shortcut typed in the
    // dialog must then not run, so the count stays 1.
    EnableWindow(frame->GetHandle(), FALSE);
    ctrlR();
    EXPECT_EQ(clicks.Count, 1);
    // Enabled again before the dialog goes, so the frame is not left disabled at the end of the
    // test.
    EnableWindow(frame->GetHandle(), TRUE);
    delete dialog;
}

TEST_F(FormsTest, ScreenListsFormsInTheOrderOfActivation) {
    // Counts are checked relative to this one, since the screen may list forms other than the
    // three made here.
    const Integer before = Screen->GetFormCount();
    TForm* a = TForm::CreateNew(nullptr);
    TForm* b = TForm::CreateNew(nullptr);
    TForm* c = TForm::CreateNew(nullptr);
    EXPECT_EQ(Screen->GetFormCount(), before + 3);
    struct TCounter : TObject {
        int Changes = 0;
        void Changed(TObject*) { ++Changes; }
    } counter;
    Screen->OnActiveFormChange = MakeEvent(&counter, &TCounter::Changed);
    // Each form shown becomes active in turn, so the last one shown, c, is active afterwards.
    for (TForm* f : {a, b, c})
        f->Show();
    EXPECT_EQ(Screen->GetActiveForm(), c);
    EXPECT_EQ(Screen->GetForms(0), c);
    // Activating a moves it to the front of the screen's list and leaves c second.
    SetActiveWindow(a->GetHandle());
    EXPECT_EQ(Screen->GetForms(0), a);
    EXPECT_EQ(Screen->GetForms(1), c);
    EXPECT_EQ(Screen->GetActiveForm(), a);
    EXPECT_TRUE(a->GetActive());
    EXPECT_FALSE(c->GetActive());
    // At least four changes: three shows and the switch to a; more reported changes are allowed.
    EXPECT_GE(counter.Changes, 4);
    // Cleared before the forms are freed, since the counter is a local object and the screen would
    // otherwise keep calling it.
    Screen->OnActiveFormChange = nullptr;
    delete a;
    EXPECT_EQ(Screen->GetFormCount(), before + 2);
    // A freed form leaves the screen's list at once, so it can no longer be the first.
    EXPECT_NE(Screen->GetForms(0), a);
    delete b;
    delete c;
    EXPECT_EQ(Screen->GetFormCount(), before);
}

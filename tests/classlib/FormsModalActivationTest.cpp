// Forms: where the activation goes when a modal window closes, on a display that behaves as a
// window manager does: it keeps its own order of the windows that had the keyboard (ours and
// another program's), gives the keyboard to the next of them when the window that has it goes, and
// refuses a program's request for the keyboard while another program has it. A modal form, and a
// message box over it, closed after the user went to the other program and came back, hand the
// activation to the window under them, and the next keys go there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/classlib/MsgBox.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Threads.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinMessageBox.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ModalScript.h"

namespace {

// The other program's window in the window manager's order.
const HWND kOtherProgram = reinterpret_cast<HWND>(std::intptr_t(-2));

class TWindowManager : public TWinBackend {
public:
    DWORD EventThreadId() const override { return GetCurrentThreadId(); }
    RECT ScreenRect() const override { return RECT{0, 0, 1280, 1024}; }
    void SurfaceChanged(const TWinSurfaceState& state) override {
        const bool listed = std::find(Order.begin(), Order.end(), state.Window) != Order.end();
        if (state.Visible && !listed && !state.Popup && !state.NoActivate) Order.push_back(state.Window);
        if (!state.Visible && listed) Gone(state.Window);
    }
    void SurfaceDestroyed(HWND window) override {
        if (std::find(Order.begin(), Order.end(), window) != Order.end()) Gone(window);
    }
    void SurfacePresent(HWND, const RECT&) override {}
    // The program asks for the keyboard for one of its windows: granted while the keyboard is the
    // program's; the program hears nothing of an activation it asked for.
    void SurfaceActivate(HWND window) override {
        if (Keyboard() == kOtherProgram) return;
        ToFront(window);
    }
    void ProcessEvents() override {
        while (!FNotices.empty()) {
            const HWND window = FNotices.front();
            FNotices.pop_front();
            if (window != kOtherProgram)
                WinInputSurfaceActivated(window, true);
            else if (HWND active = GetActiveWindow())
                WinInputSurfaceActivated(active, false);
        }
    }
    // The program waits for input: the user takes the next step.
    DWORD WaitForEvents(const std::vector<std::shared_ptr<TKernelObject>>&, DWORD) override {
        ProcessEvents();
        if (!UserSteps.empty()) {
            std::function<void()> step = std::move(UserSteps.front());
            UserSteps.pop_front();
            step();
        } else if (++FIdleWaits == 1000) {
            ADD_FAILURE() << "the program waits for input no step gives";
        }
        return WinWaitBackendEvents;
    }
    void Wake() override {}

    // The window that has the keyboard.
    HWND Keyboard() const { return Order.empty() ? kOtherProgram : Order.front(); }
    // The user switches to a window (Alt+Tab, a click): the program hears of it.
    void SwitchTo(HWND window) {
        ToFront(window);
        FNotices.push_back(window);
    }
    // A key pressed and released: the program gets it only while one of its windows has the
    // keyboard.
    void Press(UINT key) {
        if (Keyboard() == kOtherProgram) {
            ++KeysOfTheOtherProgram;
            return;
        }
        WinInputKey(key, false, true);
        WinInputKey(key, false, false);
    }

    // The windows as they had the keyboard, the last first.
    std::vector<HWND> Order;
    // What the user does while the program waits, one step each time.
    std::deque<std::function<void()>> UserSteps;
    int KeysOfTheOtherProgram = 0;

private:
    void ToFront(HWND window) {
        Order.erase(std::remove(Order.begin(), Order.end(), window), Order.end());
        Order.insert(Order.begin(), window);
    }
    // A window went: the one before it in the order gets the keyboard when it had it.
    void Gone(HWND window) {
        const bool hadKeyboard = Keyboard() == window;
        Order.erase(std::remove(Order.begin(), Order.end(), window), Order.end());
        if (hadKeyboard) FNotices.push_back(Keyboard());
    }

    std::deque<HWND> FNotices;
    int FIdleWaits = 0;
};

// The main form, with an edit that has its focus, shown on the window manager before another
// program's window opened; a dialog to show modally, which Escape cancels.
class FormsModalActivationTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        FOldBackend = WinSetBackend(&Display);
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 200, 24);
        Form->Show();
        Edit->SetFocus();
        App->ProcessMessages();
        Display.Order.push_back(kOtherProgram);
        Dialog.reset(TForm::CreateNew(nullptr));
        Dialog->SetName("Dialog");
        Dialog->SetBounds(100, 100, 300, 200);
        auto* cancel = new TButton(Dialog.get());
        cancel->SetParent(Dialog.get());
        cancel->SetBounds(10, 10, 80, 26);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
    }
    void TearDown() override {
        Dialog.reset();
        App->ProcessMessages();
        WinSetBackend(FOldBackend);
        TFormFixture::TearDown();
    }
    void Pump() { App->ProcessMessages(); }

    TWindowManager Display;
    TEdit* Edit = nullptr;
    std::unique_ptr<TForm> Dialog;

private:
    TWinBackend* FOldBackend = nullptr;
};

TEST_F(FormsModalActivationTest, EscapeAfterTheOtherProgramHadTheKeyboardActivatesTheOwner) {
    const HWND main = Form->GetHandle();
    ASSERT_EQ(Display.Keyboard(), main);
    testsupport::TScopedModalScript modal;
    modal.Add<TForm>("Dialog", [&](TForm& dialog) {
        ASSERT_EQ(Display.Keyboard(), dialog.GetHandle());
        Display.SwitchTo(kOtherProgram);
        Pump();
        EXPECT_EQ(GetActiveWindow(), nullptr);
        Display.SwitchTo(dialog.GetHandle());
        Pump();
        EXPECT_EQ(GetActiveWindow(), dialog.GetHandle());
        Display.Press(VK_ESCAPE);
        Pump();
    });
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
    Pump();
    EXPECT_EQ(Display.Keyboard(), main);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_TRUE(Edit->Focused());
    Display.Press('X');
    Pump();
    EXPECT_EQ(Display.KeysOfTheOtherProgram, 0);
    EXPECT_EQ(Edit->GetText(), "x");
}

TEST_F(FormsModalActivationTest, AMessageBoxClosedAfterTheOtherProgramHadTheKeyboardActivatesTheDialog) {
    testsupport::TScopedModalScript modal;
    modal.Add<TForm>("Dialog", [&](TForm& dialog) {
        const HWND self = dialog.GetHandle();
        const auto box = [] { return FindWindowA(WC_MESSAGEBOXA, nullptr); };
        Display.UserSteps = {
            [&] { Display.SwitchTo(kOtherProgram); },
            [&] { Display.SwitchTo(box()); },
            [&] { Display.Press(VK_RETURN); },
        };
        EXPECT_EQ(PlatformMessageBox("Check all connections!", "Prompt", MB_OK), IDOK);
        EXPECT_TRUE(Display.UserSteps.empty());
        Pump();
        EXPECT_EQ(Display.Keyboard(), self);
        EXPECT_EQ(GetActiveWindow(), self);
        Display.Press(VK_ESCAPE);
        Pump();
        EXPECT_EQ(Display.KeysOfTheOtherProgram, 0);
    });
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
}

} // namespace

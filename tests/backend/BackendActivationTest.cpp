// Activation on a display that is slow to tell. A modal form closed by the window manager (Alt+F4)
// gives the activation back to the window under it at once, with the control that had the focus
// there, and the keys go to that control whatever the display reports late: the closed form's
// loss of the keyboard (Qt's program gone inactive), an activation of the closed form, or no
// activation of the window under it at all. Once the display has caught up, its news counts again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/BackendQt.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ModalScript.h"

namespace {

// Qt's offscreen display; set up before the application.
struct TOffscreenDisplay {
    TOffscreenDisplay() { BackendInstall(true); }
};

// Keeps Qt's focus events from a window: the display's activation of it never reaches us.
class TFocusInLost : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::FocusIn; }
};

// What the display reports, or what the user does, after the dialog closed.
enum class TStep {
    DialogFocusOut, // the dialog's loss of the keyboard, as Qt tells a window
    DialogFocusIn,  // an activation of the dialog from before it closed
    Inactive,       // the program has no window with the keyboard (Qt's focus went to none)
    FreeDialog,     // the program frees the dialog, as it frees most of its dialogs
    Display,        // what the display has on its way arrives: the main window's activation
    Type,           // a key typed into the main window
};

class BackendActivationTest : private TOffscreenDisplay, public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 200, 24);
        Form->Show();
        Edit->SetFocus();
        Settle();
    }
    void TearDown() override {
        Dialog.reset();
        Settle();
        TFormFixture::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
            App->ProcessMessages();
        }
    }
    void MakeDialog() {
        Dialog.reset(TForm::CreateNew(nullptr));
        Dialog->SetName("Dialog");
        Dialog->SetBounds(100, 100, 300, 200);
        auto* ok = new TButton(Dialog.get());
        ok->SetParent(Dialog.get());
        ok->SetBounds(10, 10, 80, 26);
    }
    // The dialog runs modal over the main window and the window manager closes it (Alt+F4).
    void ShowAndCloseDialog() {
        MakeDialog();
        testsupport::TScopedModalScript modal;
        modal.Add(
            "Dialog",
            [](TCustomForm& dialog) {
                ASSERT_EQ(GetActiveWindow(), dialog.GetHandle());
                ASSERT_TRUE(BackendSynthClose(dialog.GetHandle()));
            },
            testsupport::TScopedModalScript::MayStayOpen);
        EXPECT_EQ(Dialog->ShowModal(), mrCancel);
    }
    QWindow* SurfaceOf(HWND window) const { return BackendInstance()->Surface(window); }
    static void Tell(QWindow* surface, QEvent::Type type) {
        ASSERT_NE(surface, nullptr);
        QFocusEvent focus(type, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(surface, &focus);
    }
    static void ProgramInactive() {
        emit static_cast<QGuiApplication*>(QCoreApplication::instance())
            ->applicationStateChanged(Qt::ApplicationInactive);
    }

    TEdit* Edit = nullptr;
    std::unique_ptr<TForm> Dialog;
};

TEST_F(BackendActivationTest, KeysReachTheMainWindowAfterAModalDialogClosedWhateverTheDisplayTellsLate) {
    const HWND main = Form->GetHandle();
    using S = TStep;
    struct Case {
        const char* What;
        std::vector<TStep> Steps;
        bool ActivationLost = false; // the main window's activation never reaches the program
    };
    const Case cases[] = {
        {"the dialog's loss of the keyboard comes before the main window's activation",
         {S::Type, S::DialogFocusOut, S::Inactive, S::Type, S::Display, S::Type}},
        {"the same for a dialog freed at once", {S::FreeDialog, S::Inactive, S::Type, S::Display, S::Type}},
        {"the main window's activation never comes",
         {S::DialogFocusOut, S::Inactive, S::Type, S::Display, S::Type},
         true},
        {"a late activation of the dialog, before the main window's",
         {S::DialogFocusIn, S::Inactive, S::Type, S::Display, S::Type}},
        {"a late activation of the dialog, after the main window's",
         {S::Display, S::DialogFocusIn, S::Type, S::Display, S::Type}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Edit->SetText("");
        TFocusInLost lost;
        if (c.ActivationLost) SurfaceOf(main)->installEventFilter(&lost);
        ShowAndCloseDialog();
        ASSERT_EQ(GetActiveWindow(), main);
        std::string typed;
        for (TStep step : c.Steps) {
            switch (step) {
            case S::DialogFocusOut:
                Tell(SurfaceOf(Dialog->GetHandle()), QEvent::FocusOut);
                break;
            case S::DialogFocusIn:
                Tell(SurfaceOf(Dialog->GetHandle()), QEvent::FocusIn);
                break;
            case S::Inactive:
                ProgramInactive();
                break;
            case S::FreeDialog:
                Dialog.reset();
                break;
            case S::Display:
                Settle();
                break;
            case S::Type:
                typed += char('a' + typed.size());
                ASSERT_TRUE(BackendSynthKeys(main, typed.substr(typed.size() - 1)));
                break;
            }
        }
        Settle();
        SurfaceOf(main)->removeEventFilter(&lost);
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_EQ(GetFocus(), Edit->GetHandle());
        EXPECT_EQ(Edit->GetText(), typed);
    }
}

// What the display reports after it has answered, or after the window asked for went before it
// could answer, is news again: the program loses the activation when it says so.
TEST_F(BackendActivationTest, TheProgramLosesTheActivationOnceTheDisplayHasCaughtUp) {
    const HWND main = Form->GetHandle();
    struct Case {
        const char* What;
        std::function<void()> Before;
    };
    const Case cases[] = {
        {"the main window's activation came after a modal dialog closed",
         [&] {
             ShowAndCloseDialog();
             Settle();
         }},
        {"a dialog was shown and hidden again before the display activated it",
         [&] {
             MakeDialog();
             Dialog->Show();
             Dialog->Hide();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Before();
        ASSERT_EQ(GetActiveWindow(), main);
        ProgramInactive();
        EXPECT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(GetFocus(), nullptr);
        // The user comes back to the main window.
        Tell(SurfaceOf(main), QEvent::FocusIn);
        Settle();
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_EQ(GetFocus(), Edit->GetHandle());
    }
}

} // namespace

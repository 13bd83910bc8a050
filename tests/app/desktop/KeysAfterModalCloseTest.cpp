// The main window after the Write To Radio dialog closed by the window manager (Alt+F4) on a display
// that lagged: the display tells of the dialog's loss of the keyboard (Qt's program gone inactive)
// just before it tells of the main window's activation, as an X server stopped for a moment does.
// The main window keeps the activation the dialog gave back, and the keys reach the channel grid
// that had the focus.
#include <gtest/gtest.h>

#include "platform/backend/Backend.h"
#include "platform/runtime/Prompts.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/ModalScript.h"

namespace {

// The display on Qt's offscreen platform; set up before the application.
struct TOffscreenDisplayOnly {
    TOffscreenDisplayOnly() { BackendInstall(true); }
    ~TOffscreenDisplayOnly() { BackendUninstall(); }
};

class KeysAfterModalCloseTest : private TOffscreenDisplayOnly, public mainfrmtest::TMainFrmFixture {
protected:
    void SetUp() override { Start(); }
};

TEST_F(KeysAfterModalCloseTest, KeysReachTheGridAfterAltF4OnTheWriteDialogWhileTheDisplayLags) {
    ptytest::TPty com1;
    FPorts.Link(1, com1.SlavePath());
    TScopedPromptScript prompts; // a prompt would be a fault here; none is answered by a person
    const HWND frame = Frame->GetHandle();
    Grid->SetCurrentCell(ccRx, 2, true, true);
    Pump();
    ASSERT_EQ(GetFocus(), Grid->GetHandle());

    testsupport::TScopedModalScript modal;
    modal.Add(
        "fWriteRadio",
        [&](TCustomForm& dialog) {
            ASSERT_EQ(GetActiveWindow(), dialog.GetHandle());
            // The display tells of the program's loss of the keyboard just before it activates
            // the main window.
            ASSERT_TRUE(BackendSynthLateInactive(frame));
            ASSERT_TRUE(BackendSynthClose(dialog.GetHandle()));
        },
        testsupport::TScopedModalScript::MayStayOpen);
    Item("mWrite")->Click();
    Pump();
    ASSERT_TRUE(BackendEndLateInactive(frame));
    EXPECT_EQ(std::vector<String>{"fWriteRadio"}, modal.Shown());

    // A frequency typed into the grid, corrected with Backspace and committed with Enter.
    ASSERT_TRUE(BackendSynthKeys(frame, "4 5 9 Backspace 1 Return"));
    Pump();
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetFocus(), Grid->GetHandle());
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
    EXPECT_TRUE(prompts.Prompts().empty());
}

} // namespace

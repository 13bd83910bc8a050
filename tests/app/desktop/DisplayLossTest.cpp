// The program when its display goes away (the X server ended, a remote session dropped) while
// its windows are up, a cell of the channel table is being typed into or the tone list is
// dropped down over it: it ends with status 1, its objects freed by the exit's handlers as a
// program's are, and nothing reaches the display once it has gone (on a real display that is a
// crash in the middle of those handlers).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "app/WriteRead.h"
#include "grid/Tambor.h"
#include "platform/backend/Backend.h"
#include "platform/classlib/Forms.h"
#include "platform/winapi/WinBackendInterface.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/MainFrmFixture.h"

namespace {

// The display on Qt's offscreen platform; set up before the application.
struct TOffscreenDisplayOnly {
    TOffscreenDisplayOnly() { BackendInstall(true); }
    ~TOffscreenDisplayOnly() { BackendUninstall(); }
};

enum class TWhileShown { TypingIntoCell, ToneListDroppedDown };

struct TLossCase {
    TWhileShown shown;
    TBackendLossNoticed noticed;
    const char* name;
};

class DisplayLossTest : private TOffscreenDisplayOnly,
                        public mainfrmtest::TMainFrmFixture,
                        public ::testing::WithParamInterface<TLossCase> {};

void Pump() { Application->ProcessMessages(); }

void Click(TTambor* grid, Integer col, Integer row) {
    const RECT r = grid->CellRect(col, row);
    const POINT p = grid->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    WinInputMouseMove(p);
    Pump();
    WinInputMouseButton(p, TWinMouseButton::Left, true);
    Pump();
    WinInputMouseButton(p, TWinMouseButton::Left, false);
    Pump();
}

// The program as its main block runs it, its windows owned by the program's application, which
// the exit's handlers free; ends only by the display's loss.
[[noreturn]] void RunUntilTheDisplayGoes(const TLossCase& c) {
    CreateProgramWindows();
    fMainFrm->Show();
    Pump();
    TTambor* grid = fChInfo->gvData;
    if (c.shown == TWhileShown::TypingIntoCell) {
        Click(grid, ccRx, 6);
        if (!grid->InplaceEditorShown()) std::_Exit(3);
        WinInputText(U"451.1");
        Pump();
    } else {
        grid->WriteForeText(ccRx, 5, "451");
        Click(grid, ccDecodeTone, 5);
        fChInfo->cbQT->SetDroppedDown(true);
        Pump();
        if (!fChInfo->cbQT->HasOpenPopup()) std::_Exit(4);
    }
    BackendSimulateDisplayLoss(c.noticed);
    RunProgram();
    std::_Exit(5); // the loop ended as if the window had closed
}

TEST_P(DisplayLossTest, TheProgramEndsWithStatusOneAndDrawsNothingMore) {
    // A process of its own (the test program run again for this test alone), ended by exit as
    // the program is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A sanitizer's report ends a process with status 1 too: none may come.
    EXPECT_EXIT(RunUntilTheDisplayGoes(GetParam()), ::testing::ExitedWithCode(1),
                ::testing::AllOf(::testing::HasSubstr("the connection to the display was lost"),
                                 ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error"))));
}

using enum TWhileShown;
using enum TBackendLossNoticed;
INSTANTIATE_TEST_SUITE_P(Cases, DisplayLossTest,
                         ::testing::Values(TLossCase{TypingIntoCell, ByTheLoop, "TypingFoundByTheLoop"},
                                           TLossCase{TypingIntoCell, ByQtWithItsReport, "TypingFoundByQt"},
                                           TLossCase{TypingIntoCell, ByQtWithoutAWord, "TypingQtSilent"},
                                           TLossCase{ToneListDroppedDown, ByTheLoop, "ListFoundByTheLoop"},
                                           TLossCase{ToneListDroppedDown, ByQtWithItsReport, "ListFoundByQt"},
                                           TLossCase{ToneListDroppedDown, ByQtWithoutAWord, "ListQtSilent"}),
                         [](const ::testing::TestParamInfo<TLossCase>& info) { return std::string(info.param.name); });

} // namespace

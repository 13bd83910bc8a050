// The keys in the read and write dialogs after every way an attempt ends: the button that shows
// the focus is the one Enter and Space press, Ok where it may start the next attempt, Cancel
// where only Cancel remains. The prompts are the real message boxes, each answered by a key
// queued as it shows, so the dialog gives the activation to every box and gets it back, as it
// does for the user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/AllClass.h"
#include "app/MacType.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "platform/classlib/MsgBox.h"
#include "platform/runtime/Prompts.h"
#include "platform/winapi/WinBackendInterface.h"
#include "serial/QePort.h"
#include "serial/QwWin32.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzProgressBar.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/ModalScript.h"

namespace {

using radiotest::PumpUntil;

// Shows every prompt as the message box, answered by the next of the keys, queued as it shows.
class TBoxesAnsweredByKeys {
public:
    explicit TBoxesAnsweredByKeys(std::vector<UINT> keys)
        : FKeys(std::move(keys)),
          FBefore(SetPromptPresenter([this](const String& text, const String& caption, UINT flags) {
              FTexts.push_back(text);
              ++*FShown;
              const UINT key = FTexts.size() <= FKeys.size() ? FKeys[FTexts.size() - 1] : UINT(VK_ESCAPE);
              WinInputKey(key, false, true);
              WinInputKey(key, false, false);
              return ShowDrawnMessageBox(text, caption, flags);
          })) {}
    ~TBoxesAnsweredByKeys() { SetPromptPresenter(FBefore); }
    TBoxesAnsweredByKeys(const TBoxesAnsweredByKeys&) = delete;
    TBoxesAnsweredByKeys& operator=(const TBoxesAnsweredByKeys&) = delete;
    // Shown on the user-interface thread only (a worker's prompt through Synchronize).
    const std::vector<String>& Texts() const { return FTexts; }
    // How many were shown, for any thread, as long as it looks.
    std::shared_ptr<const std::atomic<int>> Shown() const { return FShown; }

private:
    std::shared_ptr<std::atomic<int>> FShown = std::make_shared<std::atomic<int>>(0);
    std::vector<UINT> FKeys;
    std::vector<String> FTexts;
    TPromptPresenter FBefore;
};

// A port that takes no bytes: the handshake's first write fails.
class TRefusingDispatcher : public TQelWin32Dispatcher {
public:
    explicit TRefusingDispatcher(TComponent* owner) : TQelWin32Dispatcher(owner) {}
    Integer QueueOutput(const char*, Integer) override { return 0; }
};

enum class TLeft { Ok, Cancel };

struct TEnding {
    const char* Name;
    const char* Fault; // of the radio; "" for none
    // The keys that answer the prompts in turn: Enter the default button, Escape Cancel (or No).
    std::vector<UINT> Answers;
    String TLanguage::*LastPrompt;
    TLeft Left;
    // HeldAnswer: the line holds what the radio answered with its fault (made, and noted in its
    // log) until a prompt shows, or for 100 ms at most: the time the radio has runs out only
    // once the answer is in the port's hands.
    enum { Radio, RefusingPort, RadioOfAnotherSize, HeldAnswer } Setup = Radio;
};

void PrintTo(const TEnding& ending, std::ostream* out) { *out << ending.Name; }

using TKeyCase = std::tuple<TEnding, UINT>;

std::string CaseName(const ::testing::TestParamInfo<TKeyCase>& info) {
    return std::string(std::get<0>(info.param).Name) +
           (std::get<1>(info.param) == VK_RETURN ? "Enter" : "Space");
}

class RadioDialogKeys : public radiotest::TRadioLinkTest, public ::testing::WithParamInterface<TKeyCase> {
protected:
    void Press(UINT key) {
        WinInputKey(key, false, true);
        App->ProcessMessages();
        WinInputKey(key, false, false);
        App->ProcessMessages();
    }

    // Starts an attempt in the dialog, lets it end as the case says, and presses the key.
    template <class TDialog> void Run(TDialog& dialog) {
        const auto& [ending, key] = GetParam();
        if (*ending.Fault) AddFault(ending.Fault);
        if (ending.Setup == TEnding::RadioOfAnotherSize) {
            auto wide = std::make_unique<TMacType>("3475", 32, "KOV-571(32)");
            wide->SetGapBlocks(39);
            ModelList->AddModel(std::move(wide));
            Line.WithCore([](TRadioCore& core) { core.SetModelCode("3475"); });
        }
        TBoxesAnsweredByKeys boxes(ending.Answers);
        if (ending.Setup == TEnding::HeldAnswer) {
            const int port = Line.GetPortNumber();
            Line.Stop();
            Line.BeforeAnswer = [this, shown = boxes.Shown()] {
                const bool faulty = Line.WithCore([](TRadioCore& core) {
                    const std::vector<TRadioLogEntry>& log = core.Log();
                    return log.size() >= 2 && log.back().Kind == rlReply && log[log.size() - 2].Kind == rlFault;
                });
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                while (faulty && *shown == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            };
            Line.Start(port);
        }
        testsupport::TScopedModalScript modal;
        modal.Add<TDialog>(
            dialog.GetName(),
            [&](TDialog& shown) {
                if (ending.Setup == TEnding::RefusingPort) {
                    shown.myPort->SetDispatcherFactory(
                        [](TQelCustomComPort* owner) { return new TRefusingDispatcher(owner); });
                    ASSERT_TRUE(shown.OpenPort());
                }
                shown.btnOk->Click();
                TqzButton* left = ending.Left == TLeft::Ok ? shown.btnOk : shown.btnCancel;
                TqzButton* other = ending.Left == TLeft::Ok ? shown.btnCancel : shown.btnOk;
                // The attempt is over once its last prompt was answered, and the dialog is
                // active again; the button left shows the focus.
                EXPECT_TRUE(DriveUntil(shown, [&] {
                    return boxes.Texts().size() == ending.Answers.size() && GetActiveWindow() == shown.GetHandle() &&
                           GetFocus() == left->GetHandle();
                }))
                    << "focus on "
                    << (FindControl(GetFocus()) ? FindControl(GetFocus())->GetName() : String("none"));
                ASSERT_FALSE(boxes.Texts().empty());
                EXPECT_EQ(boxes.Texts().back(), (*PromptTexts).*ending.LastPrompt);
                EXPECT_TRUE(left->GetActive());
                EXPECT_FALSE(other->GetActive());
                // The next attempt's worker is held before its handshake until Cancel gives it up.
                // (The worker is the dialog's as long as the latch holds it.)
                radiotest::TWorkerLatch latch(TRadioWorkerStep::Command, 1, [&shown] {
                    return shown.GetWorker() && shown.GetWorker()->GetTerminated();
                });
                Press(key);
                if (ending.Left == TLeft::Ok) {
                    // Ok started the next attempt.
                    EXPECT_TRUE(PumpUntil([&] { return latch.Holding(); }));
                    EXPECT_FALSE(shown.btnOk->GetEnabled());
                    EXPECT_EQ(shown.GetModalResult(), mrNone);
                    shown.btnCancel->Click();
                } else {
                    EXPECT_EQ(shown.GetModalResult(), mrCancel);
                    if (shown.GetModalResult() == mrNone) shown.btnCancel->Click();
                }
            },
            testsupport::TScopedModalScript::MayStayOpen);
        dialog.ShowModal();
    }
};

// While the radio is being talked to, the dialog that becomes active again (after a box of
// another kind, or after the user was in another window) gives Cancel no focus: Enter must not
// stop a transfer half-way. The transfer goes on to its end.
class TransferKeys : public radiotest::TRadioLinkTest {
protected:
    template <class TDialog>
    void EnterWhileTalking(TDialog& dialog, String TLanguage::*done, int holdAtCommand) {
        TBoxesAnsweredByKeys boxes({VK_RETURN});
        testsupport::TScopedModalScript modal;
        modal.Add<TDialog>(
            dialog.GetName(),
            [&](TDialog& shown) {
                // The transfer is held up after its third block (its 16th command for the read,
                // its 12th for the write, the handshake first), so that it is still under way when the keys
                // come.
                radiotest::TWorkerLatch latch(TRadioWorkerStep::Command, holdAtCommand, [&shown] {
                    return shown.GetWorker() && shown.GetWorker()->GetTerminated();
                });
                shown.btnOk->Click();
                ASSERT_TRUE(
                    DriveUntil(shown, [&] { return latch.Holding() && shown.pBar->GetPosition() >= 3; }));
                // Another window had the activation for a moment, and gives it back.
                WinInputKey(VK_RETURN, false, true);
                WinInputKey(VK_RETURN, false, false);
                ShowDrawnMessageBox("Elsewhere", "Another window", MB_OK);
                ASSERT_EQ(GetActiveWindow(), shown.GetHandle());
                EXPECT_NE(GetFocus(), shown.btnCancel->GetHandle());
                WinInputKey(VK_RETURN, false, true);
                App->ProcessMessages();
                WinInputKey(VK_RETURN, false, false);
                App->ProcessMessages();
                EXPECT_EQ(shown.GetModalResult(), mrNone);
                latch.Open();
                EXPECT_TRUE(DriveUntil(shown, [&] { return !boxes.Texts().empty(); }));
                ASSERT_FALSE(boxes.Texts().empty());
                EXPECT_EQ(boxes.Texts().back(), (*PromptTexts).*done);
                if (shown.GetModalResult() == mrNone) shown.btnCancel->Click();
            },
            testsupport::TScopedModalScript::MayStayOpen);
        dialog.ShowModal();
    }
};

TEST_F(TransferKeys, EnterWhileAReadRunsDoesNotCancelIt) {
    TTambor* staging = MakeGrid();
    auto dialog = std::make_unique<TfReadRadio>(Host);
    dialog->StagingGrid = staging;
    EnterWhileTalking(*dialog, &TLanguage::ReadOk, 16);
}

TEST_F(TransferKeys, EnterWhileAWriteRunsDoesNotCancelIt) {
    TTambor* grid = MakeGrid();
    auto dialog = std::make_unique<TfWriteRadio>(Host);
    dialog->ChannelGrid = grid;
    dialog->NoneText = "None";
    EnterWhileTalking(*dialog, &TLanguage::WriteOk, 12);
}

using ReadDialogKeys = RadioDialogKeys;
using WriteDialogKeys = RadioDialogKeys;

TEST_P(ReadDialogKeys, PressTheButtonThatShowsTheFocus) {
    TTambor* staging = MakeGrid();
    auto dialog = std::make_unique<TfReadRadio>(Host);
    dialog->StagingGrid = staging;
    Run(*dialog);
}

TEST_P(WriteDialogKeys, PressTheButtonThatShowsTheFocus) {
    TTambor* grid = MakeGrid();
    auto dialog = std::make_unique<TfWriteRadio>(Host);
    dialog->ChannelGrid = grid;
    dialog->NoneText = "None";
    Run(*dialog);
}

const UINT Enter = VK_RETURN, Escape = VK_ESCAPE;

INSTANTIATE_TEST_SUITE_P(
    Endings, ReadDialogKeys,
    ::testing::Combine(
        ::testing::Values(
            // The read is complete; the dialog would close itself a moment later.
            TEnding{"ReadOk", "", {Enter}, &TLanguage::ReadOk, TLeft::Cancel},
            // An acknowledgement other than 0x06: the worker tells, and Ok stays disabled.
            TEnding{"ComErrorOfTheWorker",
                    "wrong-ack,on=exchange,once,from=6",
                    {Enter},
                    &TLanguage::ComError,
                    TLeft::Cancel},
            // A block left unanswered, and Cancel in the prompt: Ok is given back.
            TEnding{"ComErrorCancelled", "no-reply,once,from=3", {Escape}, &TLanguage::ComError, TLeft::Ok},
            TEnding{
                "HandshakeComErrorCancelled", "no-handshake,once", {Escape}, &TLanguage::ComError, TLeft::Ok},
            TEnding{"ModError", "unknown-model", {Enter}, &TLanguage::ModError, TLeft::Cancel},
            TEnding{"ModErrorHeld", "unknown-model", {Enter}, &TLanguage::ModError, TLeft::Cancel, TEnding::HeldAnswer},
            TEnding{"LPortError", "", {Enter}, &TLanguage::LPortError, TLeft::Cancel, TEnding::RefusingPort}),
        ::testing::Values(VK_RETURN, VK_SPACE)),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Endings, WriteDialogKeys,
    ::testing::Combine(
        ::testing::Values(
            // After a write Ok is ready for the next radio.
            TEnding{"WriteOk", "", {Enter}, &TLanguage::WriteOk, TLeft::Ok},
            TEnding{"ComErrorOfTheWorker",
                    "wrong-ack,on=exchange,once",
                    {Enter},
                    &TLanguage::ComError,
                    TLeft::Ok},
            TEnding{"ComErrorCancelled", "no-reply,once,from=3", {Escape}, &TLanguage::ComError, TLeft::Ok},
            TEnding{
                "HandshakeComErrorCancelled", "no-handshake,once", {Escape}, &TLanguage::ComError, TLeft::Ok},
            TEnding{
                "ModError", "", {Enter}, &TLanguage::ModError, TLeft::Cancel, TEnding::RadioOfAnotherSize},
            // A radio of a model the program does not know, and No (the default) to writing it.
            TEnding{"ModforceNo", "unknown-model", {Enter}, &TLanguage::Modforce, TLeft::Cancel},
            TEnding{"ModforceNoHeld", "unknown-model", {Enter}, &TLanguage::Modforce, TLeft::Cancel, TEnding::HeldAnswer},
            TEnding{"ComErrorOfTheWorkerHeld",
                    "wrong-ack,on=exchange,once",
                    {Enter},
                    &TLanguage::ComError,
                    TLeft::Ok,
                    TEnding::HeldAnswer},
            TEnding{"LPortError", "", {Enter}, &TLanguage::LPortError, TLeft::Cancel, TEnding::RefusingPort}),
        ::testing::Values(VK_RETURN, VK_SPACE)),
    CaseName);

} // namespace

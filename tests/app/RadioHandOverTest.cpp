// The port's record of its output against what the device has done: on a busy machine the port's
// output thread may get back from handing a command to the device long after the radio answered
// it. The answer is the radio's all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>

#include "app/AllClass.h"
#include "app/RadioSend.h"
#include "app/WriteRadio.h"
#include "platform/runtime/Prompts.h"
#include "serial/QwUser.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/ModalScript.h"

namespace {

class RadioHandOverTest : public radiotest::TRadioLinkTest {
protected:
    ~RadioHandOverTest() override {
        TQelBaseDispatcher::OutputHandedHook = nullptr;
        RadioWorkerStepHook = nullptr;
    }
    TTambor* Grid = MakeGrid();
};

// A whole write in which the output thread, right after it has handed every fifth half-block
// command to the device, stops (as if it got no processor time) until the radio's answer to that
// command has reached the worker: the radio answers at once, and the write is complete. The answer
// may reach the worker before the output thread gets to its stop: the half-block answers are counted
// as they reach it, by the command the radio had last.
TEST_F(RadioHandOverTest, AnAnswerIsTakenWhileTheOutputThreadHasNotGotBackFromTheDevice) {
    std::mutex lock;
    std::condition_variable answered;
    int blockAnswers = 0;
    RadioWorkerStepHook = [&](TRadioWorkerStep step) {
        if (step != TRadioWorkerStep::Replied) return;
        const std::string commands = Commands();
        std::lock_guard<std::mutex> guard(lock);
        if (!commands.empty() && commands.back() == 'W') ++blockAnswers;
        answered.notify_all();
    };
    int commands = 0;
    std::atomic<int> held{0};
    TQelBaseDispatcher::OutputHandedHook = [&](const std::string& bytes) {
        if (bytes.size() != 12 || bytes[0] != 'W' || commands++ % 5 != 0) return;
        ++held;
        // Nothing but this answer lets the output thread go on: a write whose answer is not taken
        // while it stands here never ends.
        std::unique_lock<std::mutex> guard(lock);
        answered.wait(guard, [&] { return blockAnswers >= commands; });
    };
    TScopedPromptScript prompts({IDOK});
    testsupport::TScopedModalScript modal;
    modal.Add<TfWriteRadio>("fWriteRadio", [&](TfWriteRadio& dialog) {
        dialog.btnOk->Click();
        EXPECT_TRUE(DriveUntil(dialog, [&] { return !prompts.Prompts().empty() && Ended(); }));
        dialog.btnCancel->Click();
    });
    auto dialog = std::make_unique<TfWriteRadio>(nullptr);
    dialog->ChannelGrid = Grid;
    dialog->NoneText = "None";
    dialog->ShowModal();
    TQelBaseDispatcher::OutputHandedHook = nullptr;
    EXPECT_EQ(held, 10);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->WriteOk);
}

} // namespace

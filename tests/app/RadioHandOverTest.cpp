// The port's record of its output against what the device has done: on a busy machine the port's
// output thread may get back from handing a command to the device long after the radio answered
// it. The answer is the radio's all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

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
// command has reached the worker: the radio answers at once, and the write is complete.
TEST_F(RadioHandOverTest, AnAnswerIsTakenWhileTheOutputThreadHasNotGotBackFromTheDevice) {
    std::atomic<int> replies{0};
    RadioWorkerStepHook = [&](TRadioWorkerStep step) {
        if (step == TRadioWorkerStep::Replied) ++replies;
    };
    std::atomic<int> commands{0}, held{0}, taken{0};
    TQelBaseDispatcher::OutputHandedHook = [&](const std::string& bytes) {
        if (bytes.size() != 12 || bytes[0] != 'W' || commands++ % 5 != 0) return;
        ++held;
        const int before = replies;
        // A guard only: the answer reaches the worker at once, or not at all.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (replies == before && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
        if (replies > before) ++taken;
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
    EXPECT_EQ(held.load(), 10);
    EXPECT_EQ(taken.load(), held.load());
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->WriteOk);
}

} // namespace

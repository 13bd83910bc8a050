// A transfer that fails at any block, in any way, and the dialog freed right after its prompt was
// answered, still open, as a script or a program that ends may do: nothing of the attempt (its
// worker, its queued calls, the port's notices of a late answer) outlives the dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "app/AllClass.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "platform/runtime/Prompts.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/RadioLinkTestSupport.h"

namespace {

// How the transfer fails at the block: the radio does not reply, the cable is pulled as the block
// comes, the reply is held until the program has given it up and asks, and goes out then, or the
// acknowledgement after the block is wrong (the worker's own prompt, shown while it still runs).
enum class TFault { NoReply, CablePulled, LateReply, WrongAck };

class RadioTeardownTest : public radiotest::TRadioLinkTest, public ::testing::WithParamInterface<TFault> {
protected:
    RadioTeardownTest() {
        if (GetParam() != TFault::LateReply) return;
        const int port = Line.GetPortNumber();
        Line.Stop();
        Line.BeforeAnswer = [this] {
            const int blocks = Line.WithCore([](TRadioCore& core) { return core.BlockCount(); });
            std::unique_lock<std::mutex> lock(FLock);
            if (blocks != FLateBlock) return;
            FLateBlock = -1;
            FHeld = true;
            // A guard only: the prompt releases it.
            FReleased.wait_for(lock, std::chrono::seconds(30), [this] { return !FHeld; });
        };
        Line.Start(port);
    }
    ~RadioTeardownTest() override {
        Release();
        Line.Stop();
    }

    void Release() {
        {
            std::lock_guard<std::mutex> guard(FLock);
            FHeld = false;
        }
        FReleased.notify_all();
    }

    // Fails a transfer of `blocks` block commands at each of them in turn; the prompt is answered
    // at once with Cancel, and the dialog freed right after. At the last block a script answers it
    // with a button it does not have: that is told, and the dialog ends as after Cancel.
    template <class TDialog> void FailAtEachBlock(int blocks) {
        for (int block = 1; block <= blocks; ++block) {
            SCOPED_TRACE(testing::Message() << "block " << block);
            const int at = Line.WithCore([&](TRadioCore& core) {
                core.ClearFaults();
                core.ClearLog();
                const std::string from = ",once,from=" + std::to_string(core.BlockCount() + block);
                if (GetParam() == TFault::NoReply) core.AddFault(ParseRadioFault("no-reply" + from));
                if (GetParam() == TFault::CablePulled) core.AddFault(ParseRadioFault("cable-pull" + from));
                if (GetParam() == TFault::WrongAck)
                    core.AddFault(ParseRadioFault("wrong-ack,on=exchange" + from));
                return core.BlockCount() + block;
            });
            if (GetParam() == TFault::LateReply) {
                std::lock_guard<std::mutex> guard(FLock);
                FLateBlock = at;
            }
            radiotest::TAnsweringPrompts boxes([this](const TPromptRecord&) {
                Release();
                return IDCANCEL;
            });
            std::optional<TScopedPromptScript> script;
            if (block == blocks) script.emplace(std::initializer_list<int>{IDYES});
            auto prompts = [&] { return script ? script->Prompts() : boxes.Prompts(); };
            auto dialog = std::make_unique<TDialog>(nullptr);
            if constexpr (std::is_same_v<TDialog, TfReadRadio>)
                dialog->StagingGrid = Staging;
            else
                dialog->ChannelGrid = Staging;
            dialog->Show();
            dialog->btnOk->Click();
            // The held reply is one the radio will not give in time.
            ASSERT_TRUE(radiotest::DriveUntil(
                *dialog, [&] { return !prompts().empty(); },
                [this] {
                    bool held;
                    {
                        std::lock_guard<std::mutex> guard(FLock);
                        held = FHeld;
                    }
                    return Unanswered() + (held ? 1 : 0);
                }));
            Release();
            dialog.reset();
            // What the attempt left behind runs now, if anything does.
            App->ProcessMessages();
            ASSERT_EQ(prompts().size(), 1u);
            EXPECT_EQ(prompts()[0].Text, PromptTexts->ComError);
            if (script) {
                ASSERT_EQ(script->Errors().size(), 1u);
                EXPECT_NE(script->Errors()[0].find("is not a button of the prompt"), std::string::npos);
            }
            if (Line.GetUnplugged()) PlugCableIn();
        }
    }

    TTambor* Staging = MakeGrid();

private:
    std::mutex FLock;
    std::condition_variable FReleased;
    int FLateBlock = -1;
    bool FHeld = false;
};

TEST_P(RadioTeardownTest, AReadFailedAtEachBlockAndItsDialogFreedAtOnce) { FailAtEachBlock<TfReadRadio>(48); }

TEST_P(RadioTeardownTest, AWriteFailedAtEachBlockAndItsDialogFreedAtOnce) {
    // The read of the radio's model record, then the 48 half-block writes; only that read has an
    // acknowledgement after it.
    FailAtEachBlock<TfWriteRadio>(GetParam() == TFault::WrongAck ? 1 : 49);
}

std::string FaultName(const ::testing::TestParamInfo<TFault>& info) {
    const char* names[] = {"NoReply", "CablePulled", "LateReply", "WrongAck"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Faults, RadioTeardownTest,
                         ::testing::Values(TFault::NoReply, TFault::CablePulled, TFault::LateReply,
                                           TFault::WrongAck),
                         FaultName);

} // namespace

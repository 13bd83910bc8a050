// What the read and write dialog tests share: the data model of the UHF model in band
// "450 - 470MHz", an application on the manual clock whose sleeps make their own time pass, the
// simulated radio on a port of the test's own (it answers as fast as the line carries bytes),
// a grid like the channel table, and waits that serve the user-interface thread's messages.
// No timer of a dialog runs out by itself: a test makes it expire by advancing the clock when
// the radio has left a command unanswered (DriveUntil) or when the dialog is to close.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AllClass.h"
#include "app/RadioSend.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "app/WriteRead.h"
#include "grid/Tambor.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Prompts.h"
#include "serial/QePort.h"
#include "serial/QwWin32.h"
#include "tests/app/DataModelGuard.h"
#include "tests/support/TestPty.h"
#include "tools/radio-sim/RadioLine.h"

namespace radiotest {

// The block commands of a whole transfer of the 16-channel model, as the radio's log names them
// ("R 0000"): the channel blocks and the settings blocks with `block`, the last two (the model
// and band records) with `last` ('R' for a read, 'Y' after a write's 'W').
std::vector<std::string> TransferBlocks(char block, char last);

// Serves the thread's messages until `done` holds; false when the guard time (real time, a
// safety cap only) runs out. By default it is as long as the test watchdog's limit: on a busy
// machine the threads awaited may wait long for a processor, and a test that hangs is named by
// the watchdog all the same.
bool PumpUntil(const std::function<bool()>& done, int guardMs = 120000);

// As PumpUntil, playing the time a silent radio makes pass: each time `unanswered()` counts one
// more command the radio will not answer, the worker's wait for that answer (the handshake's and
// the identification's, or a block reply's) is made to end by advancing the clock by its length.
// The guard is as long as PumpUntil's.
template <class TDialog>
bool DriveUntil(TDialog& dialog, const std::function<bool()>& done, const std::function<int()>& unanswered,
                int guardMs = 120000) {
    int expired = 0;
    Integer expiredCommand = -1;
    // Each wait is played at most once: the worker may not have woken from it yet.
    Integer playedSerial = -1;
    return PumpUntil(
        [&] {
            if (done()) return true;
            // Expired only once the port has given the command to the device: the time a reply
            // has runs from that moment, which a busy output thread can put after this advance.
            // A command for a device that has gone away is never given to it.
            const bool unanswer = unanswered() > expired &&
                                  (dialog.myPort->OutputHandedMicros() >= 0 || !dialog.myPort->DeviceIntact());
            // The worker's wait is read after the radio's log: the radio logs a command only once
            // the worker has written it, which it does after its wait for the answer before, so
            // the wait read now is that command's (or none yet). Read before the log, it could be
            // the one before, whose time would pass instead, and the unanswered command's would
            // then never be played.
            const auto wait = dialog.AnswerWait();
            const bool waiting = wait.Ms > 0 && wait.Serial != playedSerial;
            if (unanswer) {
                if (waiting) {
                    ++expired;
                    expiredCommand = wait.Command;
                    playedSerial = wait.Serial;
                    ClockAdvanceMs(wait.Ms);
                }
            } else if (waiting && wait.Command == expiredCommand) {
                // The wait that expired looks again a moment later (the device had bytes the port
                // had not yet taken in, or the command was still on its way): that moment passes
                // too.
                playedSerial = wait.Serial;
                ClockAdvanceMs(wait.Ms);
            } else if (waiting && expired > 0 && !dialog.myPort->DeviceIntact()) {
                // The device has gone: nothing can come any more, so the time of any answer the
                // worker still waits for passes too.
                playedSerial = wait.Serial;
                ClockAdvanceMs(wait.Ms);
            }
            return false;
        },
        guardMs);
}

// Holds a transfer's worker at its `at`-th step of kind `kind` (counted from 1 from now on) until
// Open, or until `released` says the attempt was given up (its worker released): for tests that
// must find a transfer still under way, which no other thread holds up any more. Once the latch
// is gone its hook lets every step pass (a worker may outlive it); the test's end removes the hook.
class TWorkerLatch {
public:
    TWorkerLatch(TRadioWorkerStep kind, int at, std::function<bool()> released = {});
    ~TWorkerLatch();
    TWorkerLatch(const TWorkerLatch&) = delete;
    TWorkerLatch& operator=(const TWorkerLatch&) = delete;
    bool Holding() const;
    void Open();

private:
    struct TState {
        TRadioWorkerStep Kind;
        int At;
        std::function<bool()> Released;
        std::mutex Lock;
        std::condition_variable Opened;
        int Count = 0;
        bool Holding = false;
        bool Open = false;
    };
    static void Step(TState& state, TRadioWorkerStep step);

    std::shared_ptr<TState> FState;
};

// "01 23 FF"
std::string Hex(const std::string& bytes);
std::string Hex(const TRecord16& record);

// The cells of a grid laid out like the channel table, by plain assignment.
class TGridCells : public IChannelCells {
public:
    explicit TGridCells(TCustomTambor& grid) : FGrid(grid) {}
    String GetForeText(Integer col, Integer row) const override { return FGrid.CellAt(col, row).ForeText; }
    String GetBackText(Integer col, Integer row) const override { return FGrid.CellAt(col, row).BackText; }
    void SetForeText(Integer col, Integer row, const String& text) override {
        FGrid.CellAt(col, row).ForeText = text;
    }
    void SetBackText(Integer col, Integer row, const String& text) override {
        FGrid.CellAt(col, row).BackText = text;
    }

private:
    TCustomTambor& FGrid;
};

// One channel row as the channel table holds it.
struct TChannelRow {
    String Rx, Tx, DecodeTone, EncodeTone;
    int TxPower = 1, WideNarrow = 0, ScanAdd = 0, BeatShift = 1, BusyLockout = 1;
};

// What a port's cable puller shares with the test: the line whose cable it pulls, the blocks the
// port has taken so far, and the one at which the cable goes (from 1; 0 for none).
struct TCablePull {
    TRadioLine* Line = nullptr;
    std::atomic<int> Taken{0};
    std::atomic<int> AtBlock{0};
};

// Answers every prompt, while it exists, with `answer` (by default Cancel, or OK for a prompt
// without Cancel) and keeps what each asked; for prompts whose buttons a test cannot know before.
class TAnsweringPrompts {
public:
    explicit TAnsweringPrompts(std::function<int(const TPromptRecord&)> answer = {});
    ~TAnsweringPrompts();
    TAnsweringPrompts(const TAnsweringPrompts&) = delete;
    TAnsweringPrompts& operator=(const TAnsweringPrompts&) = delete;
    std::vector<TPromptRecord> Prompts() const;

private:
    mutable std::mutex FLock;
    std::vector<TPromptRecord> FPrompts;
    TPromptPresenter FBefore;
};

// A port's dispatcher that pulls the radio's cable the moment the port takes the chosen block, past
// the port's own checks: the block is queued, and the device is gone before it can be sent.
class TCablePullingDispatcher : public TQelWin32Dispatcher {
public:
    TCablePullingDispatcher(TComponent* owner, TCablePull& pull) : TQelWin32Dispatcher(owner), FPull(pull) {}
    Integer QueueOutput(const char* block, Integer count) override;

private:
    TCablePull& FPull;
};

class TRadioLinkTest : public ::testing::Test {
protected:
    TRadioLinkTest();
    ~TRadioLinkTest() override;

    // A grid of 11 columns and 18 rows on the host form.
    TTambor* MakeGrid();
    void PutRow(TTambor& grid, Integer channel, const TChannelRow& row);

    // The radio's memory.
    std::string ImageAt(int address, int count = 16);
    void SetImage(int address, const std::string& bytes);
    void SetImage(int address, const TRecord16& record);
    // The radio's log.
    std::vector<TRadioLogEntry> Log();
    // The block commands of the log as "R 0000" ... in order, and every command in order as
    // letters ("H" handshake, "I" identify, "A" acknowledge, "R", "W", "Y", "E").
    std::vector<std::string> Blocks();
    std::string Commands();
    void AddFault(const std::string& spec);
    // The commands the radio left unanswered so far by a fault (no handshake answer, no block
    // reply, the cable pulled), or answered with what the program judges only once the answer's
    // time is up (a wrong acknowledgement, an unknown model). Such an answer counts once the line
    // has sent it and `answerHeld` says the program holds it whole (the system hands a
    // pseudo-terminal's bytes to the other side a moment after they were written).
    int Unanswered(const std::function<bool()>& answerHeld = {});
    // The end command has reached the radio.
    bool Ended();
    // From now on the radio keeps its time by the program's manual clock (the line restarts on
    // its port), so its log shows the time the program's pauses made pass.
    void KeepRadioTimeOnTheProgramClock();
    // For every command that follows a reply, the time since that reply, in log order: the
    // command before, the command, milliseconds (letters as Commands gives them).
    struct TPause {
        char After, Command;
        double Ms;
    };
    std::vector<TPause> PausesAfterReplies();
    template <class TDialog> bool DriveUntil(TDialog& dialog, const std::function<bool()>& done) {
        TRadioReplyState& reply = ReplyStateOf(static_cast<TDialog*>(nullptr));
        const bool driven = radiotest::DriveUntil(dialog, done, [this, &reply] {
            return Unanswered([&reply] { return reply.ExpectedCount <= 0; });
        });
        // What stood still, for a run that did not get there.
        if (!driven) ADD_FAILURE() << DriveState(dialog, reply);
        return driven;
    }
    std::string DriveState(TRadioConversation& dialog, TRadioReplyState& reply);
    static TRadioReplyState& ReplyStateOf(TfReadRadio*) { return ReadRadio::Reply; }
    static TRadioReplyState& ReplyStateOf(TfWriteRadio*) { return WriteRadio::Reply; }
    // After the cable was pulled: the line is started again on its port, the radio plugged in
    // with a new log.
    void PlugCableIn();
    // Opens the dialog's port again so that the radio's cable is pulled as the port takes the
    // conversation's `command`-th command (from 1: the handshake, whose last letter it is, the
    // identification request, then the worker's commands, the end command last): the command is
    // queued, and it cannot leave.
    template <class TDialog> void PullCableAtCommand(TDialog& dialog, int command) {
        dialog.myPort->SetDispatcherFactory(
            [this](TQelCustomComPort* owner) { return new TCablePullingDispatcher(owner, FCablePull); });
        ASSERT_TRUE(dialog.OpenPort());
        ArmCablePullAtCommand(command);
    }
    // The radio's cable is pulled once the radio has answered the `command`-th command from now
    // on (counted as PullCableAtCommand counts them); the radio's other faults are gone.
    void PullCableAfterAnswer(int command);
    // Expires the dialog's closing timer once the transfer has ended on the line: the dialog
    // closes itself when its loop runs next.
    template <class TDialog> void CloseWhenEnded(TDialog& dialog) {
        EXPECT_TRUE(DriveUntil(dialog, [&] { return dialog.CloseTime->GetEnabled() && Ended(); }));
        ClockAdvanceMs(dialog.CloseTime->GetInterval());
    }

    std::unique_ptr<TApplication> App;
    TForm* Host = nullptr;
    ptytest::TPortDir Ports;
    TRadioLine Line;

private:
    void ArmCablePullAtCommand(int command);

    TCablePull FCablePull;
    TClockMode FOldMode;
    bool FOldSleepAdvances;
    apptest::TDataModelGuard FDataModel;
};

} // namespace radiotest

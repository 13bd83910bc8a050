// The read and the write on a busy machine, against the simulated radio: the user-interface
// thread or the worker held up at random points must not turn a prompt radio into a time-out,
// and a transfer is reported complete only once its end command has left the port.
//
// A thread held up is played on the manual clock: the clock jumps 150 ms while the thread is
// away. The radio answers as promptly as ever, so the hold waits until the answer awaited at that
// moment has come from the device before the clock jumps. The user-interface thread is held when
// a notice of the port's reaches it, and looks at its due timers first, as a thread that comes
// back late may well do (the replies themselves go to the worker on the port's own thread, so
// those holds come between attempts only); the worker is held before a command, after it, or
// after the reply.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "app/AllClass.h"
#include "app/RadioSend.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "app/WriteRead.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinCore.h"
#include "serial/QePort.h"
#include "serial/QwUser.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzProgressBar.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestPty.h"

namespace {

using radiotest::PumpUntil;
using radiotest::TGridCells;

constexpr UINT DataAvailable = 0x7E01;

std::string Repeat(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// What differs between the two dialogs.
// The pause after the identification: until a second one right behind it could be whole (8 bytes
// of 11 bits at 9600 baud on a clock 4% slow) and in hand through an adapter's next packet (16 ms),
// and 0.4 ms from that look to the command.
constexpr double IdentificationLookMs = 25.95;

template <class TDialog> struct TTransfer;
template <> struct TTransfer<TfReadRadio> {
    static constexpr const char* Name = "fReadRadio";
    static std::atomic<Integer>& ExpectedCount() { return ReadRadio::ExpectedCount; }
    static std::atomic<bool>& ReplyTimedOut() { return ReadRadio::Reply.ReplyTimedOut; }
    static String Success() { return PromptTexts->ReadOk; }
    // The longest pause after a reply, before the next command (milliseconds).
    static constexpr double LongestPauseMs = 5;
    // handshake, identification, the first exchange, 48 reads each with an exchange, the end
    static std::string Commands() { return "HIA" + Repeat("RA", 48) + "E"; }
    static void Attach(TfReadRadio& dialog, TTambor& grid) { dialog.StagingGrid = &grid; }
};
template <> struct TTransfer<TfWriteRadio> {
    static constexpr const char* Name = "fWriteRadio";
    static std::atomic<Integer>& ExpectedCount() { return WriteRadio::ExpectedCount; }
    static std::atomic<bool>& ReplyTimedOut() { return WriteRadio::Reply.ReplyTimedOut; }
    static String Success() { return PromptTexts->WriteOk; }
    static constexpr double LongestPauseMs = 28;
    // handshake, identification, the exchange, the radio's model record read with its exchange,
    // 46 writes, settings record B twice, the end
    static std::string Commands() { return "HIARA" + std::string(46, 'W') + "YYE"; }
    static void Attach(TfWriteRadio& dialog, TTambor& grid) {
        dialog.ChannelGrid = &grid;
        dialog.NoneText = "None";
    }
};

// Who is held up in a run. Port: the port's I/O thread, stopped before a command of the worker's
// goes out (the answer then waits in the device), while the clock jumps 150 ms past the answer's
// time: a process that stalled between the answer's arrival and its reply timer.
enum class THeld { Nobody, UserInterface, Worker, Port };

// The holds of a run: which thread, how often (one chance in Odds at each point), from a seed.
// Installed for the run's length; the hook procedure reaches it through a pointer of its own.
class THolds {
public:
    // `line`: a descriptor of the radio's end of the line, opened before the port, that shows
    // what the line holds for the port; `awaiting`: whether the worker waits for a reply's time.
    THolds(THeld held, unsigned seed, TQelComPort& port, std::atomic<Integer>& expected, int line = -1,
           std::function<bool()> awaiting = {})
        : FInterface(seed), FWorker(seed * 7919u + 1u), FPort(port), FExpected(expected), FLine(line),
          FAwaiting(std::move(awaiting)) {
        Current = this;
        if (held == THeld::UserInterface)
            FHook = SetWindowsHookExA(WH_CALLWNDPROC, &THolds::NoticeHook, nullptr, GetCurrentThreadId());
        if (held == THeld::Worker) RadioWorkerStepHook = [this](TRadioWorkerStep step) { WorkerStep(step); };
        if (held == THeld::Port) RadioWorkerStepHook = [this](TRadioWorkerStep step) { PortStep(step); };
    }
    ~THolds() {
        if (FHook) UnhookWindowsHookEx(FHook);
        RadioWorkerStepHook = nullptr;
        if (FPortHeld) HoldCommInput(FDevice, FALSE);
        Current = nullptr;
    }
    THolds(const THolds&) = delete;
    THolds& operator=(const THolds&) = delete;

    int Count() const { return FCount; }

    // On the user-interface thread, between its messages: once the held port's answer waits in
    // the line and the worker waits for it, the clock jumps past the answer's time; the worker
    // then looks before the port's thread runs again, or after it.
    void Tick() {
        if (!FPortHeld || !FAwaiting || !FAwaiting()) return;
        int waiting = 0;
        const Integer missing = FExpected;
        if (missing <= 0 || ioctl(FLine, FIONREAD, &waiting) != 0 || waiting < missing) return;
        ++FCount;
        ClockAdvanceMs(HoldMs);
        if (FInterface() % 2 == 0) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        FPortHeld = false;
        HoldCommInput(FDevice, FALSE);
    }

private:
    static constexpr unsigned Odds = 6;
    static constexpr Int64 HoldMs = 150;

    // Until `done` holds (the answer awaited has come); a guard in real time only.
    static bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // The notice of bytes that complete the awaited answer: the thread comes back 150 ms later
    // and serves its due timers before the notice.
    static LRESULT NoticeHook(int code, WPARAM wParam, LPARAM lParam) {
        THolds* holds = Current;
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (holds && code == HC_ACTION && message->message == DataAvailable && holds->FInterface() % Odds == 0) {
            TQelBaseDispatcher* dispatcher = holds->FPort.GetDispatcher();
            const Integer missing = holds->FExpected;
            if (dispatcher && missing > 0 && dispatcher->InputCount() >= missing) {
                ++holds->FCount;
                ClockAdvanceMs(HoldMs);
                MSG msg;
                while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
                    DispatchMessageA(&msg);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Before a command: the port's thread stops, so the answer will wait in the line.
    void PortStep(TRadioWorkerStep step) {
        if (step != TRadioWorkerStep::Command || FWorker() % Odds != 0) return;
        FDevice = FPort.GetDispatcher()->GetComHandle();
        if (HoldCommInput(FDevice, TRUE)) FPortHeld = true;
    }

    void WorkerStep(TRadioWorkerStep step) {
        if (FWorker() % Odds != 0) return;
        // After a command the reply is on its way: it comes (and is taken in) before the clock
        // jumps.
        if (step == TRadioWorkerStep::Written && !WaitFor([this] { return FExpected <= 0; })) return;
        ++FCount;
        ClockAdvanceMs(HoldMs);
    }

    static inline THolds* Current = nullptr;
    std::mt19937 FInterface;
    std::mt19937 FWorker;
    TQelComPort& FPort;
    std::atomic<Integer>& FExpected;
    const int FLine;
    const std::function<bool()> FAwaiting;
    HANDLE FDevice = nullptr;
    std::atomic<bool> FPortHeld{false};
    HHOOK FHook = nullptr;
    std::atomic<int> FCount{0};
};

template <class TDialog> class BusyMachineTest : public radiotest::TRadioLinkTest {
protected:
    using Transfer = TTransfer<TDialog>;

    BusyMachineTest() {
        // The program's time is played here: threads are held and the manual clock jumps. The
        // radio keeps real time, and on a starved machine more than its 500 ms of patience may
        // pass between a reply and a command the program sent on time by its own clock: the
        // radio would give the transfer up, leave the command unanswered, and nothing would make
        // the program's time pass. Its patience here is the test's.
        this->Line.WithCore([](TRadioCore& core) {
            core.SetSilenceMs(10 * 60 * 1000);
            return 0;
        });
        // The data both ways: sixteen channels with tones, a message and settings off their
        // defaults; the radio holds them as a write of them leaves it.
        TTambor& rows = *MakeGrid();
        for (Integer channel = 1; channel <= 16; ++channel)
            PutRow(rows, channel,
                   {"45" + IntToStr(channel % 10) + ".01250", "46" + IntToStr(channel % 10) + ".00000",
                    channel % 3 ? "67.0" : "", channel % 2 ? "D023N" : "", int(channel % 2), int(channel % 3 == 0),
                    int(channel % 4 == 0), 1, int(channel % 5 == 0)});
        MessageLines->LineA = "THE FIRST LINE OF THE MESSAGE";
        MessageLines->LineB = "SECOND";
        FunctionSettings->Squelch = 3;
        FunctionSettings->VoxLevel = 2;
        TBWriteRead codec;
        TRecord16 record;
        TGridCells cells(rows);
        for (Integer channel = 1; channel <= 16; ++channel) {
            codec.EncodeChannelRow(record, cells, channel + 1, "None");
            SetImage(0x10 * channel, record);
        }
        const String lines[4] = {Copy(MessageLines->LineA, 1, 16), Copy(MessageLines->LineA, 17, 16),
                                 Copy(MessageLines->LineB, 1, 16), Copy(MessageLines->LineB, 17, 16)};
        for (int i = 0; i < 4; ++i) {
            codec.EncodeText(record, lines[i]);
            SetImage(0x380 + 0x10 * i, record);
        }
        codec.EncodeSettingsA(record);
        SetImage(0x3C0, record);
        codec.EncodeModelRecord(record, BandList->BandCodeOf(AppState->BandText));
        SetImage(0x3D0, record);
        codec.EncodeSettingsB(record);
        SetImage(0x2B0, record);
        Grid = &rows;
        Image = ImageAt(0, 0x400);
    }

    // What the transfer moved: for a read what the program took in, for a write the radio's memory.
    std::string Data() {
        if constexpr (std::is_same_v<TDialog, TfReadRadio>) {
            std::string data;
            TGridCells cells(*Grid);
            for (Integer row = 2; row <= 17; ++row)
                for (Integer col = 2; col <= 10; ++col)
                    data += cells.GetForeText(col, row) + "|" + cells.GetBackText(col, row) + "|";
            TBWriteRead codec;
            TRecord16 a, b;
            codec.EncodeSettingsA(a);
            codec.EncodeSettingsB(b);
            return data + MessageLines->LineA + "|" + MessageLines->LineB + "|" + AppState->ModelCode + "|" +
                   radiotest::Hex(a) + radiotest::Hex(b);
        } else {
            return ImageAt(0, 0x400);
        }
    }
    // Before a run: what the read fills is empty, what the write fills holds other bytes.
    void Forget() {
        if constexpr (std::is_same_v<TDialog, TfReadRadio>) {
            Grid->SetRowCount(2);
            Grid->SetRowCount(18);
            MessageLines->LineA = MessageLines->LineB = "";
            *FunctionSettings = TFun();
            AppState->ModelCode = "0000";
        } else {
            SetImage(0, std::string(0x400, '\x5A'));
        }
    }

    struct TRun {
        std::vector<TPromptRecord> Prompts;
        std::vector<String> Errors;
        int Holds = 0;
        std::string Data;
    };
    // One transfer from OK to its first prompt, after which the dialog is closed at once; then
    // the radio is given the time to see `commands`.
    TRun Run(THeld held, unsigned seed, const std::string& commands = Transfer::Commands()) {
        Forget();
        const std::size_t logBefore = Log().size();
        TRun run;
        TScopedPromptScript prompts({IDOK});
        testsupport::TScopedModalScript modal;
        // The radio's end of the line, opened before the port takes the line for itself.
        const int line = held == THeld::Port
                             ? open(this->Line.GetDevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)
                             : -1;
        modal.Add<TDialog>(Transfer::Name, [&](TDialog& dialog) {
            THolds holds(held, seed, *dialog.myPort, Transfer::ExpectedCount(), line,
                         [&dialog] { return dialog.AnswerWait().Ms > 0; });
            dialog.btnOk->Click();
            EXPECT_TRUE(PumpUntil([&] {
                holds.Tick();
                return !prompts.Prompts().empty();
            }));
            dialog.btnCancel->Click();
            run.Holds = holds.Count();
        });
        auto dialog = std::make_unique<TDialog>(nullptr);
        Transfer::Attach(*dialog, *Grid);
        dialog->ShowModal();
        if (line >= 0) close(line);
        run.Prompts = prompts.Prompts();
        run.Errors = prompts.Errors();
        EXPECT_TRUE(PumpUntil([&] { return CommandsSince(logBefore) == commands; })) << CommandsSince(logBefore);
        run.Data = Data();
        return run;
    }
    // A transfer that ended as an undisturbed one does: its success alone, every command of the
    // transfer on the line since logBefore, and the same data.
    void ExpectLikeUndisturbed(const TRun& run, const TRun& undisturbed, std::size_t logBefore) {
        std::vector<String> texts;
        for (const TPromptRecord& prompt : run.Prompts)
            texts.push_back(prompt.Text);
        EXPECT_EQ(texts, std::vector<String>{Transfer::Success()});
        EXPECT_EQ(CommandsSince(logBefore), Transfer::Commands());
        EXPECT_EQ(run.Data, undisturbed.Data);
    }
    std::string CommandsSince(std::size_t first) {
        const std::vector<TRadioLogEntry> log = Log();
        std::string commands;
        for (std::size_t i = first; i < log.size(); ++i) {
            switch (log[i].Kind) {
            case rlHandshake: commands += 'H'; break;
            case rlIdentify: commands += 'I'; break;
            case rlAck: commands += 'A'; break;
            case rlRead: commands += 'R'; break;
            case rlWrite: commands += 'W'; break;
            case rlWriteSettings: commands += 'Y'; break;
            case rlEnd: commands += 'E'; break;
            default: break;
            }
        }
        return commands;
    }

    TTambor* Grid = nullptr;
    std::string Image;
};

using Dialogs = ::testing::Types<TfReadRadio, TfWriteRadio>;
class DialogNames {
public:
    template <class T> static std::string GetName(int) { return TTransfer<T>::Name; }
};
TYPED_TEST_SUITE(BusyMachineTest, Dialogs, DialogNames);

// Over seeded runs, the user-interface thread and, separately, the worker held up 150 ms at
// random points: every run succeeds with the data of an undisturbed one, and ends with 'E' on the
// line although the dialog is closed as soon as the success is told.
TYPED_TEST(BusyMachineTest, HoldsAtRandomPointsStillSucceedWithExactData) {
    using Transfer = typename TestFixture::Transfer;
    const auto undisturbed = this->Run(THeld::Nobody, 0);
    ASSERT_EQ(undisturbed.Prompts.size(), 1u);
    ASSERT_EQ(undisturbed.Prompts[0].Text, Transfer::Success());
    ASSERT_EQ(this->CommandsSince(0), Transfer::Commands());
    // The data did travel.
    if constexpr (std::is_same_v<TypeParam, TfWriteRadio>) {
        for (const auto& [address, count] : {std::pair{0x10, 0x100}, {0x380, 0x60}, {0x2B0, 0x10}})
            EXPECT_EQ(undisturbed.Data.substr(std::size_t(address), std::size_t(count)),
                      this->Image.substr(std::size_t(address), std::size_t(count)));
    } else {
        EXPECT_EQ(undisturbed.Data.substr(0, 35), "451.01250||461.00000||67.0||D023N||");
        EXPECT_NE(undisturbed.Data.find("THE FIRST LINE OF THE MESSAGE|SECOND|2475|"), std::string::npos);
    }
    int holds = 0;
    for (THeld held : {THeld::UserInterface, THeld::Worker, THeld::Port})
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(held == THeld::Worker          ? "worker held, seed "
                                     : held == THeld::UserInterface ? "interface held, seed "
                                                                    : "port held, seed ") +
                         std::to_string(seed));
            const std::size_t logBefore = this->Log().size();
            const auto run = this->Run(held, seed);
            this->ExpectLikeUndisturbed(run, undisturbed, logBefore);
            EXPECT_TRUE(run.Errors.empty());
            holds += run.Holds;
        }
    // The holds did happen, many of them.
    EXPECT_GT(holds, 40);
}

// Noise on the line around every command (from 1.5 ms before the program's next command to 1.5 ms
// after it, drawn), on a pseudo-terminal and through a USB adapter that hands the program the
// radio's bytes in packets every 1 or 16 ms, so that noise from before a command may come with the
// start of its reply: every transfer succeeds with the data of an undisturbed one.
TYPED_TEST(BusyMachineTest, NoiseAroundEveryCommandThroughAnAdapterLeavesTheDataExact) {
    using Transfer = typename TestFixture::Transfer;
    const auto undisturbed = this->Run(THeld::Nobody, 0);
    ASSERT_EQ(undisturbed.Prompts.size(), 1u);
    ASSERT_EQ(undisturbed.Prompts[0].Text, Transfer::Success());
    const int port = this->Line.GetPortNumber();
    for (const int packetMs : {0, 1, 16}) {
        this->Line.Stop();
        this->Line.SetPacketMs(packetMs);
        this->Line.Start(port);
        for (const char* noise : {"A55A00", "15", "06", "571008081111111111111111"}) {
            SCOPED_TRACE("packets of " + std::to_string(packetMs) + " ms, noise " + noise);
            this->Line.WithCore([noise](TRadioCore& core) {
                core.ClearFaults();
                core.AddFault(ParseRadioFault(std::string("noise,delay=5,jitter=1.5,bytes=") + noise));
                return 0;
            });
            const std::size_t logBefore = this->Log().size();
            const auto run = this->Run(THeld::Nobody, 0);
            this->ExpectLikeUndisturbed(run, undisturbed, logBefore);
        }
    }
}

// Until `done` holds, without serving one message of the user-interface thread (as while it
// waits for the display in a paint); a guard in real time only.
bool WaitWithoutMessages(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The user-interface thread held (it serves none of its messages, as a paint that waits for the
// display) from OK on, through the handshake and the identification, and from the middle of the
// transfer on: the conversation with the radio waits for nothing but the line. The transfer goes
// on to its end command meanwhile, the program's silence after each reply is the protocol's
// pause, and once the thread runs again the progress catches up and the success is told.
TYPED_TEST(BusyMachineTest, AHeldUserInterfaceThreadDoesNotHoldTheLine) {
    using Transfer = typename TestFixture::Transfer;
    this->KeepRadioTimeOnTheProgramClock();
    // From OK on; and from the worker's command in the middle of the transfer (its 26th: the read's
    // 12th block, the write's 23rd half-block), counted from the handshake.
    for (int from : {0, 26}) {
        SCOPED_TRACE(from == 0 ? "held from OK on" : "held in the middle of the transfer");
        this->Forget();
        const std::size_t logBefore = this->Log().size();
        TypeParam* shown = nullptr;
        Integer barAtSuccess = -1;
        Integer barMax = -2;
        radiotest::TAnsweringPrompts prompts([&](const TPromptRecord&) {
            barAtSuccess = shown->pBar->GetPosition();
            barMax = shown->pBar->GetBarProperties()->GetMax();
            return IDOK;
        });
        testsupport::TScopedModalScript modal;
        modal.Add<TypeParam>(Transfer::Name, [&](TypeParam& dialog) {
            shown = &dialog;
            radiotest::TWorkerLatch latch(TRadioWorkerStep::Command, from, [&dialog] {
                return dialog.GetWorker() && dialog.GetWorker()->GetTerminated();
            });
            // OK's own pause, then the worker starts: held from here on.
            dialog.btnOk->Click();
            Integer barBefore = 0;
            if (from > 0) {
                ASSERT_TRUE(PumpUntil([&] { return latch.Holding(); }));
                this->App->ProcessMessages();
                barBefore = dialog.pBar->GetPosition();
                EXPECT_GT(barBefore, 0);
                latch.Open();
            }
            EXPECT_TRUE(WaitWithoutMessages([&] {
                return this->CommandsSince(logBefore) == Transfer::Commands();
            })) << this->CommandsSince(logBefore);
            EXPECT_EQ(dialog.pBar->GetPosition(), barBefore) << "the bar moves when its thread runs";
            EXPECT_TRUE(prompts.Prompts().empty());
            // The thread runs again.
            EXPECT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
            dialog.btnCancel->Click();
        });
        auto dialog = std::make_unique<TypeParam>(nullptr);
        Transfer::Attach(*dialog, *this->Grid);
        dialog->ShowModal();
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text, Transfer::Success());
        EXPECT_EQ(barAtSuccess, barMax);
        EXPECT_EQ(this->CommandsSince(logBefore), Transfer::Commands());
    }
    const auto pauses = this->PausesAfterReplies();
    ASSERT_EQ(pauses.size(), 2 * (Transfer::Commands().size() - 1));
    // After the identification the first command waits until a second one could be whole.
    for (const auto& pause : pauses)
        EXPECT_LE(pause.Ms, (pause.After == 'I' ? IdentificationLookMs : Transfer::LongestPauseMs) + 1)
            << pause.After << " then " << pause.Command;
}

// Replies the radio sends late, yet within the 100 ms a block command's reply has (the radio's
// time kept on the program's clock, so its pauses take the program's time; a read's reply of 12
// bytes 86 ms late is whole on the line 99.75 ms after the radio had the command): each transfer
// succeeds with the data of an undisturbed one.
TYPED_TEST(BusyMachineTest, RepliesLateWithinTheirTimeAreTaken) {
    const auto undisturbed = this->Run(THeld::Nobody, 0);
    ASSERT_EQ(undisturbed.Prompts.size(), 1u);
    this->KeepRadioTimeOnTheProgramClock();
    for (int delayMs : {30, 50, 70, 86}) {
        SCOPED_TRACE("replies " + std::to_string(delayMs) + " ms late");
        this->Line.WithCore([delayMs](TRadioCore& core) {
            core.ClearFaults();
            core.AddFault(ParseRadioFault("late,delay=" + std::to_string(delayMs)));
            return 0;
        });
        const std::size_t logBefore = this->Log().size();
        const auto run = this->Run(THeld::Nobody, 0);
        this->ExpectLikeUndisturbed(run, undisturbed, logBefore);
    }
}

// Retry after the cable was pulled in the middle of a transfer, and plugged in again while the
// prompt asks: the port is opened anew, and the new attempt succeeds.
TYPED_TEST(BusyMachineTest, RetryAfterTheCableCameBackOpensThePortAgain) {
    using Transfer = typename TestFixture::Transfer;
    this->Forget();
    this->AddFault("cable-pull,once,from=10");
    radiotest::TAnsweringPrompts prompts([this](const TPromptRecord& prompt) {
        if ((prompt.Flags & MB_TYPEMASK) != MB_RETRYCANCEL) return IDOK;
        this->PlugCableIn();
        return IDRETRY;
    });
    testsupport::TScopedModalScript modal;
    modal.Add<TypeParam>(Transfer::Name, [&](TypeParam& dialog) {
        dialog.btnOk->Click();
        EXPECT_TRUE(this->DriveUntil(dialog, [&] { return prompts.Prompts().size() >= 2; }));
        dialog.btnCancel->Click();
    });
    auto dialog = std::make_unique<TypeParam>(nullptr);
    Transfer::Attach(*dialog, *this->Grid);
    dialog->ShowModal();
    std::vector<String> texts;
    for (const TPromptRecord& prompt : prompts.Prompts())
        texts.push_back(prompt.Text);
    EXPECT_EQ(texts, (std::vector<String>{PromptTexts->ComError, Transfer::Success()}));
    // The radio plugged in again saw a whole transfer.
    EXPECT_TRUE(PumpUntil([&] { return this->CommandsSince(0) == Transfer::Commands(); }))
        << this->CommandsSince(0);
}

// The end command that cannot leave the port (the line takes nothing more after the last reply)
// is no complete transfer: the communication error, not the success.
TYPED_TEST(BusyMachineTest, EndCommandThatDoesNotLeaveThePortIsTheCommunicationError) {
    using Transfer = typename TestFixture::Transfer;
    const int line = open(this->Line.GetDevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    const auto replies = int(Transfer::Commands().size()) - 1;
    std::atomic<int> replied{0};
    this->Line.WithCore([&](TRadioCore& core) {
        core.OnLog = [&, line](const TRadioLogEntry& entry) {
            if (entry.Kind == rlReply && ++replied == replies) ptytest::StopOutput(line);
        };
        return 0;
    });
    // The end command never reaches the radio: closing the port discards it.
    std::string withoutEnd = Transfer::Commands();
    withoutEnd.pop_back();
    const auto run = this->Run(THeld::Nobody, 0, withoutEnd);
    this->Line.WithCore([](TRadioCore& core) {
        core.OnLog = nullptr;
        return 0;
    });
    ptytest::ResumeOutput(line);
    close(line);
    ASSERT_EQ(run.Prompts.size(), 1u);
    EXPECT_EQ(run.Prompts[0].Text, PromptTexts->ComError);
    EXPECT_EQ(run.Prompts[0].Flags & MB_TYPEMASK, UINT(MB_OK));
    EXPECT_EQ(this->CommandsSince(0), withoutEnd);
}

} // namespace

// The transfer dialogs' port: names, opening failures, the receive handler fed directly by a
// test playing the radio on a pseudo-terminal, and the listing of ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/AllClass.h"
#include "app/EntryCode.h"
#include "app/RadioSend.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/StringLists.h"
#include "platform/runtime/SyncObjs.h"
#include "serial/QePort.h"
#include "serial/QwUser.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/CountingDispatcher.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestPty.h"
#include "tests/support/TestSupport.h"
#include "tools/radio-sim/RadioCore.h"

namespace {

using radiotest::PumpUntil;

constexpr Word DataAvailable = 0x7E01;

// The time the line takes to carry `bytes` bytes to the radio (11 bits a byte at 9600 baud): the
// radio has a command that much after it was written, and this test's radio answers no earlier.
void CarryToTheRadio(std::size_t bytes) { ClockAdvanceMicros(Int64(bytes) * 1146); }

// The radio's answer on the terminal once the line has carried it back at that rate: no byte of an
// answer is in the port's hands sooner.
bool CarryBack(int fd, const std::string& bytes) {
    CarryToTheRadio(bytes.size());
    return ptytest::WriteAll(fd, bytes);
}

// The same checks run on both dialogs; each unit has its own reply state.
template <class TDialog> struct TUnit;
template <> struct TUnit<TfReadRadio> {
    static constexpr const char* Name = "fReadRadio";
    static std::atomic<Integer>& ExpectedCount() { return ReadRadio::ExpectedCount; }
    static std::array<Byte, 49>& RxBuffer() { return ReadRadio::RxBuffer; }
    static std::atomic<bool>& ErrorReported() { return ReadRadio::ErrorReported; }
    // What an identification of an unknown model asks.
    static String UnknownModelPrompt() { return PromptTexts->ModError; }
    static constexpr int UnknownModelReply = IDOK;
    static bool WaitOutputDrained(TQelComPort& port) { return ReadRadio::WaitOutputDrained(port); }
};
template <> struct TUnit<TfWriteRadio> {
    static constexpr const char* Name = "fWriteRadio";
    static std::atomic<Integer>& ExpectedCount() { return WriteRadio::ExpectedCount; }
    static std::array<Byte, 49>& RxBuffer() { return WriteRadio::RxBuffer; }
    static std::atomic<bool>& ErrorReported() { return WriteRadio::ErrorReported; }
    static String UnknownModelPrompt() { return PromptTexts->Modforce; }
    static constexpr int UnknownModelReply = IDNO;
    static bool WaitOutputDrained(TQelComPort& port) { return WriteRadio::WaitOutputDrained(port); }
};

template <class TDialog> class TransferPortTest : public radiotest::TRadioLinkTest {
protected:
    using Unit = TUnit<TDialog>;

    // The dialog on COM12, a terminal the test plays the radio on, with the port's own notices
    // kept from the handler: the test calls it.
    std::unique_ptr<TDialog> OpenOnTerminal() {
        Ports.Link(12, Pty.SlavePath());
        AppState->ComPort = "COM12";
        auto dialog = std::make_unique<TDialog>(nullptr);
        EXPECT_TRUE(dialog->OpenPort());
        EXPECT_EQ(dialog->myPort->GetComNumber(), 12);
        dialog->myPort->SetOnTrigger(TTriggerEvent());
        return dialog;
    }
    // OK pressed: the handshake goes out, the radio answers it with `answer`, and the
    // identification is asked for.
    void AskForTheIdentification(TDialog& dialog, const std::string& answer = "\x06") {
        dialog.btnOkClick(dialog.btnOk);
        ASSERT_EQ(ptytest::ReadExactly(Pty.Master(), 8).size(), 8u);
        CarryToTheRadio(1);
        ASSERT_TRUE(CarryBack(Pty.Master(), answer));
        ASSERT_EQ(ptytest::ReadExactly(Pty.Master(), 1), "\x02");
        ASSERT_TRUE(PumpUntil([&] { return dialog.TransferState == 2 && dialog.AnswerWait().Ms > 0; }));
        // The radio has the request: what the test sends from now on may answer it.
        CarryToTheRadio(1);
    }
    // Until `done`: each wait of the worker for an answer is played out by advancing the clock by
    // its length, once the worker is in it.
    bool PlayWaitsUntil(TDialog& dialog, const std::function<bool()>& done) {
        Integer played = -1;
        return PumpUntil([&] {
            if (done()) return true;
            const auto wait = dialog.AnswerWait();
            if (wait.Ms > 0 && wait.Serial != played) {
                played = wait.Serial;
                ClockAdvanceMs(wait.Ms);
            }
            return false;
        });
    }
    // Reads what the worker sent, serving the user-interface thread meanwhile.
    std::string Sent(std::size_t count) {
        std::string got;
        PumpUntil([&] {
            pollfd ready{Pty.Master(), POLLIN, 0};
            char byte;
            while (got.size() < count && poll(&ready, 1, 0) == 1 && read(Pty.Master(), &byte, 1) == 1)
                got += byte;
            return got.size() >= count;
        });
        return got;
    }
    // Sends bytes as the radio and waits until the port holds them all.
    void Arrive(TDialog& dialog, const std::string& bytes) {
        const Integer before = dialog.myPort->GetDispatcher()->InputCount();
        ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), bytes));
        ASSERT_TRUE(PumpUntil(
            [&] { return dialog.myPort->GetDispatcher()->InputCount() == before + Integer(bytes.size()); }));
    }

    ptytest::TPty Pty;
};

using Dialogs = ::testing::Types<TfReadRadio, TfWriteRadio>;
class DialogNames {
public:
    template <class T> static std::string GetName(int) { return TUnit<T>::Name; }
};
TYPED_TEST_SUITE(TransferPortTest, Dialogs, DialogNames);

// The identification in pieces: only the bytes really read are counted; a notice that announces
// bytes that are not there changes nothing. An unknown model is judged once the answer's time is
// up (nothing else began an identification).
TYPED_TEST(TransferPortTest, HandlerCountsOnlyTheBytesItRead) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({Unit::UnknownModelReply});
    this->AskForTheIdentification(*dialog);
    ASSERT_TRUE(CarryBack(this->Pty.Master(), "P99"));
    ASSERT_TRUE(PumpUntil([&] { return Unit::ExpectedCount() == 5; }));
    dialog->TakeReply(DataAvailable, 8);
    EXPECT_EQ(Unit::ExpectedCount(), 5);
    EXPECT_EQ(dialog->TransferState, 2);
    EXPECT_TRUE(prompts.Prompts().empty());

    ASSERT_TRUE(CarryBack(this->Pty.Master(), "99S01"));
    // The answer's time passes once the port holds it whole: the terminal hands the bytes over a
    // moment after they were written.
    ASSERT_TRUE(PumpUntil([&] { return Unit::ExpectedCount() == 0; }));
    ASSERT_TRUE(this->PlayWaitsUntil(*dialog, [&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(prompts.Prompts()[0].Text, Unit::UnknownModelPrompt());
    EXPECT_TRUE(prompts.Errors().empty());
    EXPECT_EQ(std::string(Unit::RxBuffer().begin(), Unit::RxBuffer().begin() + 8), "P9999S01");
}

// More than 49 bytes in one reply, none of them an identification the program knows: each is
// counted, and once the answer's time is up they read as many answers, so none is taken.
TYPED_TEST(TransferPortTest, HandlerDropsBytesPastTheBuffer) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({IDCANCEL});
    this->AskForTheIdentification(*dialog);
    std::string reply = "P9999S01";
    for (int i = 8; i < 60; ++i)
        reply += char('a' + i % 26);
    ASSERT_TRUE(CarryBack(this->Pty.Master(), reply));
    // The answer's time passes once the port holds it: the terminal hands the bytes over a moment
    // after they were written.
    ASSERT_TRUE(PumpUntil([&] { return Unit::ExpectedCount() <= 0; }));
    ASSERT_TRUE(this->PlayWaitsUntil(*dialog, [&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(Unit::ExpectedCount(), 8 - 60);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->GetDispatcher()->InputCount() == 0; }));
}

// Bytes behind the handshake's answer (noise on the line) are not the identification: they are
// discarded before the identification is asked for, and the identification is what follows.
TYPED_TEST(TransferPortTest, WhatFollowsTheHandshakesAnswerIsNotTheIdentification) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({Unit::UnknownModelReply});
    this->AskForTheIdentification(*dialog, "\x06\x55\xAA\x55");
    ASSERT_TRUE(CarryBack(this->Pty.Master(), "P9999S01"));
    ASSERT_TRUE(PumpUntil([&] { return Unit::ExpectedCount() == 0; }));
    ASSERT_TRUE(this->PlayWaitsUntil(*dialog, [&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(std::string(Unit::RxBuffer().begin(), Unit::RxBuffer().begin() + 8), "P9999S01");
    EXPECT_EQ(prompts.Prompts()[0].Text, Unit::UnknownModelPrompt());
}

// The device gone right after the radio acknowledged the handshake: the identification request
// fails as it is written, and the identification is still awaited for its time, so the attempt
// ends in the communication error.
TYPED_TEST(TransferPortTest, AnIdentificationRequestThatFailsLeavesTheHandshakeTimerRunning) {
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({IDCANCEL});
    // Held before the identification request, its second command.
    radiotest::TWorkerLatch latch(TRadioWorkerStep::Command, 2);
    dialog->btnOkClick(dialog->btnOk);
    ASSERT_EQ(ptytest::ReadExactly(this->Pty.Master(), 8).size(), 8u);
    CarryToTheRadio(1);
    ASSERT_TRUE(CarryBack(this->Pty.Master(), "\x06"));
    ASSERT_TRUE(PumpUntil([&] { return latch.Holding(); }));
    // The other side goes away: its open file is closed, its descriptor number kept taken.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, this->Pty.Master()), this->Pty.Master());
    close(null);
    ASSERT_TRUE(PumpUntil([&] { return !dialog->myPort->DeviceIntact(); }));
    latch.Open();
    ASSERT_TRUE(this->PlayWaitsUntil(*dialog, [&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(dialog->TransferState, 5);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    EXPECT_EQ(prompts.Prompts()[0].Flags & MB_TYPEMASK, UINT(MB_RETRYCANCEL));
}

// A reply timer that fires when no reply is awaited (it came in time) does nothing.
TYPED_TEST(TransferPortTest, ReplyTimerWithNothingAwaitedIsIgnored) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts;
    Unit::ErrorReported() = false;
    dialog->TryTimeTimer(dialog->TryTime);
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_FALSE(Unit::ErrorReported());
}

// The end of a transfer waits for the port's output to drain: not at all when it has, and
// about 5 s (on the clock its pauses advance) when the line takes nothing.
// A timer that waits for the radio and fires before the radio's time has run out waits only for
// the rest of it. The handshake timer starts before the handshake's pauses (200 ms and six of
// 2 ms), so it first fires while the last letter's 500 ms still run: a radio that keeps silent is
// reported when they are over, not a whole interval later.
TYPED_TEST(TransferPortTest, ASilentRadioIsReportedWhenItsTimeRunsOut) {
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({IDCANCEL});
    const Int64 pressed = ClockMonotonicMicros();
    dialog->btnOkClick(dialog->btnOk);
    ASSERT_EQ(ptytest::ReadExactly(this->Pty.Master(), 8).size(), 8u);
    ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->OutputHandedMicros() >= 0; }));
    // The wait started 500 ms after OK; the last letter went 212 ms later.
    EXPECT_EQ(dialog->myPort->OutputHandedMicros() - pressed, (500 + 212) * 1000);
    ASSERT_TRUE(PumpUntil([&] { return dialog->AnswerWait().Ms == 500 - 212; }));
    const Integer first = dialog->AnswerWait().Serial;
    ClockAdvanceMs(500 - 212);
    // The worker looks, and waits for the rest of the time.
    ASSERT_TRUE(
        PumpUntil([&] { return dialog->AnswerWait().Serial != first && dialog->AnswerWait().Ms > 0; }));
    EXPECT_TRUE(prompts.Prompts().empty()) << "the radio's time is not over";
    // The radio has the last letter once the line has carried it: 1.15 ms at 9600 baud.
    ClockAdvanceMs(212);
    this->App->ProcessMessages();
    EXPECT_TRUE(prompts.Prompts().empty()) << "the last letter is still on the line";
    ClockAdvanceMs(2);
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
}

TYPED_TEST(TransferPortTest, WaitsForTheOutputToDrainOrGivesUp) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TQelComPort& port = *dialog->myPort;
    ptytest::StopOutput(this->Pty.Slave());
    port.WriteBlock("E", 1);
    EXPECT_EQ(port.PendingOutputCount(), 1);
    Int64 before = ClockMonotonicMicros();
    Unit::WaitOutputDrained(port);
    const Int64 waitedMs = (ClockMonotonicMicros() - before) / 1000;
    EXPECT_GE(waitedMs, 101 * 50);
    EXPECT_LT(waitedMs, 101 * 50 + 50);
    EXPECT_EQ(port.PendingOutputCount(), 1);

    ptytest::ResumeOutput(this->Pty.Slave());
    EXPECT_EQ(ptytest::ReadExactly(this->Pty.Master(), 1), "E");
    ASSERT_TRUE(PumpUntil([&] { return port.PendingOutputCount() == 0; }));
    before = ClockMonotonicMicros();
    Unit::WaitOutputDrained(port);
    EXPECT_EQ(ClockMonotonicMicros(), before);
}

// The end of a transfer is complete only once 'E' has left: not when the other side of the line
// hung up while 'E' waited in the device (the device's write fails), nor on a closed port,
// although neither has anything pending then.
TYPED_TEST(TransferPortTest, OutputThatCannotLeaveIsNotDrained) {
    using Unit = typename TestFixture::Unit;
    auto dialog = this->OpenOnTerminal();
    TQelComPort& port = *dialog->myPort;
    TQelBaseDispatcher& dispatcher = *port.GetDispatcher();
    ptytest::StopOutput(this->Pty.Slave());
    port.WriteBlock("E", 1);
    ASSERT_TRUE(PumpUntil([&] { return dispatcher.OutputInFlight() == 1; }));
    // The other side goes away: its open file is closed, its descriptor number kept taken.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, this->Pty.Master()), this->Pty.Master());
    close(null);
    ASSERT_TRUE(
        PumpUntil([&] { return dispatcher.OutputInFlight() == 0 && port.PendingOutputCount() == 0; }));
    EXPECT_FALSE(Unit::WaitOutputDrained(port));
    port.SetOpen(false);
    EXPECT_FALSE(Unit::WaitOutputDrained(port));
}

// An answer that came in time but is never taken in (its notice lost, or a receive handler that
// failed on it) does not keep the timer waiting for ever: the communication error comes within
// the bound of every other wait, as long again as the end of a transfer waits for its output.
TYPED_TEST(TransferPortTest, AnAnswerNeverTakenInEndsInTheCommunicationError) {
    auto dialog = this->OpenOnTerminal();
    TScopedPromptScript prompts({IDCANCEL});
    dialog->btnOkClick(dialog->btnOk);
    ASSERT_EQ(ptytest::ReadExactly(this->Pty.Master(), 8).size(), 8u);
    ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->OutputHandedMicros() >= 0; }));
    const Int64 handed = dialog->myPort->OutputHandedMicros();
    // The port's dispatch thread stops: the radio answers at once, and no notice of it comes.
    dialog->myPort->GetDispatcher()->HoldDispatch(true);
    CarryToTheRadio(1);
    ASSERT_TRUE(CarryBack(this->Pty.Master(), "\x06"));
    // The handshake's 500 ms, 5.05 s more, the 2.5 s pause before the prompt, and some spare.
    constexpr Int64 BoundMicros = Int64(500 + 5050 + 2500 + 1000) * 1000;
    EXPECT_TRUE(this->PlayWaitsUntil(*dialog, [&] {
        return !prompts.Prompts().empty() || ClockMonotonicMicros() - handed >= BoundMicros;
    }));
    dialog->myPort->GetDispatcher()->HoldDispatch(false);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_LT(ClockMonotonicMicros() - handed, BoundMicros);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    EXPECT_TRUE(prompts.Errors().empty());
    EXPECT_EQ(dialog->RxCount, 0) << "the answer was never taken in";
}

// A port name that is no number, or a port that is not there: "LPortError", and the dialog
// closes itself 300 ms later.
TYPED_TEST(TransferPortTest, PortThatCannotBeOpenedClosesTheDialog) {
    using Unit = typename TestFixture::Unit;
    for (const char* name : {"COMx", "COM99", "COM"}) {
        SCOPED_TRACE(name);
        AppState->ComPort = name;
        TScopedPromptScript prompts({IDOK});
        testsupport::TScopedModalScript modal;
        // Nothing is done in the dialog: it closes itself, by its 300 ms timer.
        modal.Add<TypeParam>(
            Unit::Name,
            [](TypeParam& shown) {
                EXPECT_TRUE(shown.CloseTime->GetEnabled());
                ClockAdvanceMs(shown.CloseTime->GetInterval());
            },
            testsupport::TScopedModalScript::MayStayOpen);
        TypeParam dialog(nullptr);
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
        EXPECT_EQ(dialog.CloseTime->GetInterval(), 300u);
        EXPECT_FALSE(dialog.myPort->GetOpen());
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->LPortError);
        EXPECT_TRUE(prompts.Errors().empty());
    }
}

// Shown while a language other than the first is selected, the dialog takes its texts from
// that language's file.
TYPED_TEST(TransferPortTest, TranslatesItselfForAnyLanguageButTheDesignOne) {
    using Unit = typename TestFixture::Unit;
    testsupport::TempDir dir;
    AppState->AppDir = dir.Path() + "/";
    testsupport::WriteFileBytes(dir.File("Other.Ini"), std::string("[") + Unit::Name + "]\n" + Unit::Name +
                                                           ".Caption=Translated\nbtnOk.Caption=Go\n");
    testsupport::WriteFileBytes(dir.File("English.Ini"), std::string("[") + Unit::Name + "]\n" +
                                                             Unit::Name + ".Caption=Not read\n");
    // Any language but the design language (English, whatever its place in the list) is
    // translated.
    for (const char* language : {"English", "Other"}) {
        SCOPED_TRACE(language);
        const bool translated = String(language) == "Other";
        AppState->LanguageName = language;
        AppState->LanguageIndex = translated ? 0 : 1;
        TScopedPromptScript prompts;
        TypeParam dialog(nullptr);
        const String designed = dialog.GetCaption();
        dialog.FormShow(&dialog);
        EXPECT_EQ(dialog.GetCaption(), translated ? String("Translated") : designed);
        EXPECT_EQ(dialog.btnOk->GetCaption(), translated ? String("Go") : String("&Ok"));
        EXPECT_EQ(dialog.btnCancel->GetCaption(), "&Cancel");
    }
}

// A radio that answers like the simulated one but stays silent at one 0x06 exchange.
class TSilentAtExchange {
public:
    explicit TSilentAtExchange(int silentExchange) : FSilent(silentExchange) {
        FThread = std::thread([this] { Run(); });
    }
    ~TSilentAtExchange() {
        FStop = true;
        FThread.join();
    }
    const std::string& SlavePath() const { return FPty.SlavePath(); }
    int Exchanges() const { return FExchanges; }

private:
    void Run() {
        const auto start = std::chrono::steady_clock::now();
        while (!FStop) {
            pollfd fd{FPty.Master(), POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) continue;
            char bytes[256];
            const ssize_t count = read(FPty.Master(), bytes, sizeof bytes);
            for (ssize_t i = 0; i < count; ++i) {
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                const std::size_t logged = FCore.Log().size();
                const TRadioOutput out = FCore.Feed(std::string(1, bytes[i]), ms);
                bool silent = false;
                for (std::size_t k = logged; k < FCore.Log().size(); ++k)
                    if (FCore.Log()[k].Kind == rlAck && ++FExchanges == FSilent) silent = true;
                if (silent) continue;
                // The radio has the byte once the line has carried it.
                CarryToTheRadio(1);
                CarryBack(FPty.Master(), out.Bytes());
            }
        }
    }

    ptytest::TPty FPty;
    TRadioCore FCore;
    const int FSilent;
    std::atomic<int> FExchanges{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Silence on an exchange: the reply timer guards it, so the worker is released and ends, and
// the user is asked "ComError" once; Cancel leaves nothing running.
TYPED_TEST(TransferPortTest, SilenceOnAnExchangeEndsTheAttempt) {
    using Unit = typename TestFixture::Unit;
    // The read exchanges after every half-block, the write once before its first block.
    const int silent = std::is_same_v<TypeParam, TfReadRadio> ? 6 : 1;
    TSilentAtExchange radio(silent);
    this->Ports.Link(12, radio.SlavePath());
    AppState->ComPort = "COM12";
    TScopedPromptScript prompts({IDCANCEL});
    testsupport::TScopedModalScript modal;
    bool workerGone = false;
    modal.Add<TypeParam>(Unit::Name, [&](TypeParam& dialog) {
        dialog.btnOk->Click();
        EXPECT_TRUE(radiotest::DriveUntil(
            dialog, [&] { return !prompts.Prompts().empty(); },
            [&] { return radio.Exchanges() >= silent ? 1 : 0; }));
        workerGone = dialog.GetWorker() == nullptr;
        dialog.btnCancel->Click();
    });
    TypeParam dialog(nullptr);
    if constexpr (std::is_same_v<TypeParam, TfReadRadio>) dialog.StagingGrid = this->MakeGrid();
    dialog.ShowModal();
    EXPECT_EQ(radio.Exchanges(), silent);
    EXPECT_TRUE(workerGone);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    EXPECT_EQ(prompts.Prompts()[0].Flags & MB_TYPEMASK, MB_RETRYCANCEL);
    EXPECT_TRUE(prompts.Errors().empty());
}

// Holds the port's dispatch thread in its first data notice while `Hold` runs.
class THoldingReceiver : public TObject {
public:
    void Trigger(TObject* cp, Word msg, Word, Word) {
        if (msg != DataAvailable || !Hold) return;
        const auto hold = std::move(Hold);
        Hold = nullptr;
        hold(*static_cast<TQelComPort*>(cp));
    }
    std::function<void(TQelComPort&)> Hold;
};

// Hands each data notice's count to `Read`, on the port's notice.
class TNoticeReader : public TObject {
public:
    explicit TNoticeReader(std::function<void(TQelComPort&, Word)> read) : Read(std::move(read)) {}
    void Trigger(TObject* cp, Word msg, Word, Word count) {
        if (msg == DataAvailable) Read(*static_cast<TQelComPort*>(cp), count);
    }
    std::function<void(TQelComPort&, Word)> Read;
};

using ReadPortTest = TransferPortTest<TfReadRadio>;

// Bytes that came while the worker awaited nothing (noise after the identification here), and
// that the receive handler has not got to yet, are discarded before the worker's next command is
// written: the answer to that command is what the worker takes.
TEST_F(ReadPortTest, WhatCameWhileNothingWasAwaitedIsDiscardedBeforeACommand) {
    auto dialog = OpenOnTerminal();
    TScopedPromptScript prompts;
    // Held before its first exchange, its third command.
    radiotest::TWorkerLatch latch(TRadioWorkerStep::Command, 3);
    AskForTheIdentification(*dialog);
    ASSERT_TRUE(CarryBack(Pty.Master(), "P2475S01"));
    ASSERT_TRUE(PumpUntil([&] { return latch.Holding(); }));
    // Noise after the identification, which the port's dispatch thread has not got to.
    dialog->myPort->GetDispatcher()->HoldDispatch(true);
    ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "\x55\xAA\x55"));
    ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->PendingInputCount() == 3; }));
    dialog->myPort->GetDispatcher()->HoldDispatch(false);
    latch.Open();
    ASSERT_EQ(Sent(1), "\x06");
    CarryToTheRadio(1);
    ASSERT_TRUE(CarryBack(Pty.Master(), "\x06"));
    EXPECT_EQ(Sent(4), std::string("R\0\0\x08", 4));
    EXPECT_TRUE(prompts.Prompts().empty());
}

// A second identification right behind the first (the radio's own, behind noise that copies an
// identification) is whole 8 byte times after it; the look for it before the first command lasts
// until then, at the slowest framing a radio may use. The test plays the line: the bytes are in
// the terminal only once the clock has reached the moment they are whole. Found, the transfer ends
// with the communication error and sends no command.
TEST_F(ReadPortTest, ASecondIdentificationIsLookedForUntilItCouldBeWhole) {
    auto dialog = OpenOnTerminal();
    TScopedPromptScript prompts;
    radiotest::TWorkerLatch latch(TRadioWorkerStep::Look, 1);
    AskForTheIdentification(*dialog);
    // Read before the identification is written: the worker's pause, which moves the tests' clock,
    // may begin as soon as it is.
    CarryToTheRadio(8);
    const Int64 wholeAt = ClockMonotonicMicros() + 8 * 1146;
    ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "P2475S01"));
    ASSERT_TRUE(PumpUntil([&] { return latch.Holding(); }));
    const bool cameBeforeTheLook = ClockMonotonicMicros() >= wholeAt;
    if (cameBeforeTheLook) {
        // In the device before the look.
        dialog->myPort->GetDispatcher()->HoldDispatch(true);
        ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "P1475S01"));
        ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->PendingInputCount() == 8; }));
        dialog->myPort->GetDispatcher()->HoldDispatch(false);
    }
    latch.Open();
    if (!cameBeforeTheLook) {
        ClockAdvanceMicros(std::max<Int64>(0, wholeAt - ClockMonotonicMicros()));
        ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "P1475S01"));
    }
    pollfd sent{Pty.Master(), POLLIN, 0};
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || poll(&sent, 1, 0) > 0; }));
    EXPECT_TRUE(cameBeforeTheLook);
    EXPECT_EQ(poll(&sent, 1, 0), 0) << "a command went out";
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
}

// Two whole identifications in one packet that comes once the line can have carried one: one of
// them came before the radio could have answered, and nothing tells which. The transfer ends with
// the communication error and sends no command.
TEST_F(ReadPortTest, TwoIdentificationsInAPacketThatTheLineCouldCarryOneOfEndTheTransfer) {
    auto dialog = OpenOnTerminal();
    TScopedPromptScript prompts;
    AskForTheIdentification(*dialog);
    CarryToTheRadio(8);
    ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "P1475S01P2475S01"));
    pollfd sent{Pty.Master(), POLLIN, 0};
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || poll(&sent, 1, 0) > 0; }));
    EXPECT_EQ(poll(&sent, 1, 0), 0) << "a command went out";
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
}

// An adapter hands a radio's bytes over in packets, up to 16 ms apart: a second identification
// right behind the first may come with the next packet, whole or in part, past the time another
// could have been whole on the line. The look for it lasts until the next packet can have brought
// it; bytes behind the first identification that may still become one are waited on until they
// do, or the radio's time for an answer has run out. A second one ends the transfer with the
// communication error, no command sent; a stray byte that never becomes one lets it go on.
TYPED_TEST(TransferPortTest, AnIdentificationBehindTheFirstIsLookedForUntilTheNextPacketCanHaveBroughtIt) {
    struct Case {
        const char* Name;
        std::string WithIt, NextPacket;
        // The look at which the next packet is in the port: the first, or the one after the first
        // found bytes that may still become an identification.
        int AtLook;
        bool Refused;
    };
    for (const Case& c : {Case{"the radio's own, whole with the next packet", "", "P1475S01", 1, true},
                          Case{"three bytes of another with it, the rest with the next packet", "P14", "75S01", 1, true},
                          Case{"three bytes of another with it, the rest later still", "P14", "75S01", 2, true},
                          Case{"the first byte of another with it, the rest later still", "P", "1475S01", 2, true},
                          Case{"a stray byte and nothing after it", "\x55", "", 1, false}}) {
        SCOPED_TRACE(c.Name);
        auto dialog = this->OpenOnTerminal();
        TScopedPromptScript prompts;
        radiotest::TWorkerLatch latch(TRadioWorkerStep::Look, c.AtLook);
        this->AskForTheIdentification(*dialog);
        // The packet's moment is read before its bytes are written: the worker's pause, which
        // moves the tests' clock, may begin as soon as they are.
        const std::string packet = "P2475S01" + c.WithIt;
        CarryToTheRadio(packet.size());
        const Int64 firstPacket = ClockMonotonicMicros();
        ASSERT_TRUE(ptytest::WriteAll(this->Pty.Master(), packet));
        if (!c.NextPacket.empty()) {
            ASSERT_TRUE(PumpUntil([&] { return latch.Holding(); }, 5000)) << "no look " << c.AtLook;
            EXPECT_GE(ClockMonotonicMicros(), firstPacket + 16000) << "looked before the next packet could come";
            // In the port before the look.
            dialog->myPort->GetDispatcher()->HoldDispatch(true);
            ASSERT_TRUE(ptytest::WriteAll(this->Pty.Master(), c.NextPacket));
            ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->PendingInputCount() >= Integer(c.NextPacket.size()); }));
            dialog->myPort->GetDispatcher()->HoldDispatch(false);
        }
        latch.Open();
        pollfd sent{this->Pty.Master(), POLLIN, 0};
        ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || poll(&sent, 1, 0) > 0; }));
        if (c.Refused) {
            EXPECT_EQ(poll(&sent, 1, 0), 0) << "a command went out";
            ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
            EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
        } else {
            EXPECT_TRUE(prompts.Prompts().empty());
            EXPECT_EQ(radiotest::Hex(this->Sent(1)), "06");
        }
    }
}

// Noise came after the acknowledgement, and the radio's 0x06 after it, in time; but the system
// still held the 0x06 when the time ran out (its worker, which hands a terminal's bytes over,
// ran late on a busy machine). The noise alone has no beginning of the answer: before it is
// judged as the answer, what the device holds is taken in, and the 0x06 that came in time is the
// answer. The port's I/O thread is held, so only the time-up's own look finds the 0x06.
TEST_F(ReadPortTest, AnAnswerTheSystemStillHeldIsLookedForBeforeNoiseIsJudgedAsTheAnswer) {
    auto dialog = OpenOnTerminal();
    TScopedPromptScript prompts;
    AskForTheIdentification(*dialog);
    ASSERT_TRUE(CarryBack(Pty.Master(), "P2475S01"));
    ASSERT_EQ(Sent(1), "\x06");
    // Late enough after the command for three answer bytes to have come back.
    ClockAdvanceMs(5);
    ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "\x55\xAA\x55"));
    ASSERT_TRUE(PumpUntil([&] { return Unit::ExpectedCount() < 0; })) << "the noise held";
    // Nothing but the time-up's own look takes the 0x06 in, and the receive handler hears of it
    // only once the worker has decided.
    TQelBaseDispatcher& port = *dialog->myPort->GetDispatcher();
    port.HoldDispatch(true);
    const HANDLE device = port.GetComHandle();
    ASSERT_TRUE(HoldCommInput(device, TRUE));
    ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), "\x06"));
    ASSERT_TRUE(ptytest::AwaitTerminalInput(Pty.Slave(), 1));
    const Integer waits = dialog->AnswerWait().Serial;
    ClockAdvanceMs(120);
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || dialog->AnswerWait().Serial > waits; }));
    EXPECT_TRUE(prompts.Prompts().empty()) << "the noise was judged as the answer";
    port.HoldDispatch(false);
    pollfd sent{Pty.Master(), POLLIN, 0};
    ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || poll(&sent, 1, 0) > 0; }));
    EXPECT_TRUE(prompts.Prompts().empty()) << "the noise was judged as the answer";
    if (prompts.Prompts().empty()) {
        EXPECT_EQ(radiotest::Hex(Sent(4)), radiotest::Hex(std::string("R\0\0\x08", 4)));
    }
    ASSERT_TRUE(HoldCommInput(device, FALSE));
}

// A port's dispatcher that lets the test act as the port takes the given block (the first time),
// before it queues it: the worker has set up the wait for the command's reply and is writing the
// command, which the device has not got yet.
class TBlockWatchingDispatcher : public TQelWin32Dispatcher {
public:
    TBlockWatchingDispatcher(TComponent* owner, std::string block,
                             std::function<void(TQelBaseDispatcher&)> taking)
        : TQelWin32Dispatcher(owner), FBlock(std::move(block)), FTaking(std::move(taking)) {}
    Integer QueueOutput(const char* block, Integer count) override {
        if (FTaking && std::string(block, std::size_t(count)) == FBlock)
            std::exchange(FTaking, nullptr)(*this);
        return TQelWin32Dispatcher::QueueOutput(block, count);
    }

private:
    const std::string FBlock;
    std::function<void(TQelBaseDispatcher&)> FTaking;
};

// Bytes that came from the device before the command was handed to it are no reply to it, however
// late the port's dispatch thread brings them to the receive handler: here a well-formed reply to
// the first read command (its address and length echoed) that comes while the worker writes the
// command, after the wait for the reply was set up. The port takes it in and stamps it; the
// command is handed to the device 1 ms later, and only then does the dispatch thread bring the
// bytes to the handler. They are dropped, and the reply the radio sends after the command is the
// one the read takes.
TEST_F(ReadPortTest, BytesThatCameBeforeTheCommandWasHandedOverAreNoReplyToIt) {
    const std::string command("R\0\0\x08", 4);
    const std::string early = "W" + command.substr(1) + std::string(8, '\x11');
    const std::string reply = "W" + command.substr(1) + std::string("\x50\x12\x01\x45\x07\x00\x00\x46", 8);
    std::atomic<Int64> cameAt{-1};
    Ports.Link(12, Pty.SlavePath());
    AppState->ComPort = "COM12";
    auto dialog = std::make_unique<TfReadRadio>(nullptr);
    dialog->myPort->SetDispatcherFactory([&](TQelCustomComPort* owner) {
        return new TBlockWatchingDispatcher(owner, command, [&](TQelBaseDispatcher& port) {
            ASSERT_TRUE(ptytest::WriteAll(Pty.Master(), early));
            // A look at the device takes the bytes in, stamped with the clock's time.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (port.DeviceInputCount() < Integer(early.size()) &&
                   std::chrono::steady_clock::now() < guard)
                std::this_thread::yield();
            cameAt = ClockMonotonicMicros();
            ClockAdvanceMs(1);
        });
    });
    ASSERT_TRUE(dialog->OpenPort());
    dialog->myPort->SetOnTrigger(TTriggerEvent());
    TScopedPromptScript prompts;
    // Held before its first read command, its fourth.
    auto latch = std::make_unique<radiotest::TWorkerLatch>(TRadioWorkerStep::Command, 4);
    AskForTheIdentification(*dialog);
    ASSERT_TRUE(CarryBack(Pty.Master(), "P2475S01"));
    ASSERT_EQ(Sent(1), "\x06");
    CarryToTheRadio(1);
    ASSERT_TRUE(CarryBack(Pty.Master(), "\x06"));
    ASSERT_TRUE(PumpUntil([&] { return latch->Holding(); }));
    TQelBaseDispatcher& port = *dialog->myPort->GetDispatcher();
    port.HoldDispatch(true);
    latch->Open();
    ASSERT_EQ(Sent(4), command);
    ASSERT_TRUE(PumpUntil([&] { return cameAt >= 0 && dialog->myPort->OutputHandedMicros() > cameAt; }));
    // The worker waits for the reply; held again before its next command.
    ASSERT_TRUE(PumpUntil([&] { return dialog->AnswerWait().Command == 4 && dialog->AnswerWait().Ms > 0; }));
    latch = std::make_unique<radiotest::TWorkerLatch>(TRadioWorkerStep::Command, 1);
    port.HoldDispatch(false);
    ASSERT_TRUE(
        PumpUntil([&] { return dialog->myPort->PendingInputCount() == 0 && port.InputCount() == 0; }));
    CarryToTheRadio(command.size());
    ASSERT_TRUE(CarryBack(Pty.Master(), reply));
    ASSERT_TRUE(PumpUntil([&] { return latch->Holding(); }));
    EXPECT_EQ(std::string(ReadRadio::RxBuffer.begin(), ReadRadio::RxBuffer.begin() + 12), reply);
    EXPECT_TRUE(prompts.Prompts().empty());
}

// The device seam's writes, with bytes the radio's line brings around each write the port gives
// the device: while the device takes it (before its bytes) and just after (before the line can
// have carried it to the radio). Each piece is in the terminal before the write goes on, so the
// port's look right after the write finds it.
class TAroundTheWrites {
public:
    // For the bytes written: those that come before the device has them, and just after.
    using TBrought = std::function<std::pair<std::string, std::string>(const std::string& written)>;
    TAroundTheWrites(const ptytest::TPty& pty, TBrought brought) : FPty(pty), FBrought(std::move(brought)) {
        TCommDeviceCalls calls;
        calls.Write = [this](int fd, const void* buffer, std::size_t size) -> long {
            const auto [during, justAfter] = FBrought(std::string(static_cast<const char*>(buffer), size));
            // The device's write takes its time (50 us on each side of its bytes here).
            ClockAdvanceMicros(50);
            Bring(during);
            const long put = ::write(fd, buffer, size);
            ClockAdvanceMicros(50);
            Bring(justAfter);
            return put;
        };
        SetCommDeviceCalls(calls);
    }
    ~TAroundTheWrites() { SetCommDeviceCalls({}); }
    TAroundTheWrites(const TAroundTheWrites&) = delete;
    TAroundTheWrites& operator=(const TAroundTheWrites&) = delete;

private:
    void Bring(const std::string& bytes) {
        if (bytes.empty()) return;
        int waiting = 0;
        ioctl(FPty.Slave(), FIONREAD, &waiting);
        ptytest::WriteAll(FPty.Master(), bytes);
        ptytest::AwaitTerminalInput(FPty.Slave(), std::size_t(waiting) + bytes.size());
    }

    const ptytest::TPty& FPty;
    const TBrought FBrought;
};

// A port's dispatcher that lets the test act as every block is queued, before the device has it.
class TQueueWatchingDispatcher : public TQelWin32Dispatcher {
public:
    TQueueWatchingDispatcher(TComponent* owner, std::function<void(const std::string&)> queuing)
        : TQelWin32Dispatcher(owner), FQueuing(std::move(queuing)) {}
    Integer QueueOutput(const char* block, Integer count) override {
        FQueuing(std::string(block, std::size_t(count)));
        return TQelWin32Dispatcher::QueueOutput(block, count);
    }

private:
    const std::function<void(const std::string&)> FQueuing;
};

// A worker that reads the given half-blocks, each followed by an acknowledgement exchange, and
// keeps the replies it took.
class TBlockReader : public TRadioWorker {
public:
    TBlockReader(TRadioConversation& conversation, std::vector<int> addresses)
        : TRadioWorker(conversation, ReplyPauseMicros, ReplyPauseMicros), FAddresses(std::move(addresses)) {}
    ~TBlockReader() override { EndAndWait(); }
    std::vector<std::string> Replies() const {
        std::lock_guard<std::mutex> guard(FLock);
        return FReplies;
    }

protected:
    bool Identified(const String&) override { return true; }
    bool Run() override {
        if (!ExchangeAck()) return false;
        for (const int address : FAddresses) {
            // As the read takes it: settled once the acknowledgement's answer came.
            const Byte* reply = ReadHalfBlock(address);
            if (!reply) return false;
            std::lock_guard<std::mutex> guard(FLock);
            FReplies.emplace_back(reply, reply + 12);
        }
        return true;
    }

private:
    const std::vector<int> FAddresses;
    mutable std::mutex FLock;
    std::vector<std::string> FReplies;
};

// The read dialog with a worker of the test's.
class TBlockReadDialog : public TfReadRadio {
public:
    TBlockReadDialog(std::vector<int> addresses) : TfReadRadio(nullptr), FAddresses(std::move(addresses)) {}
    std::vector<std::string> Replies() const {
        auto* reader = dynamic_cast<TBlockReader*>(Worker());
        return reader ? reader->Replies() : std::vector<std::string>();
    }

protected:
    void StartAttempt() override {
        StartWorker([this] { return std::make_unique<TBlockReader>(*this, FAddresses); }, TNotifyEvent());
    }

private:
    const std::vector<int> FAddresses;
};

// A read reply: the radio's first byte, the address and length echoed, the data.
std::string ReadReply(int address, const std::string& data) {
    return std::string{'W', char(address >> 8), char(address & 0xFF), 8} + data;
}

// Bytes around each read command of a read, at addresses of every kind (the second command of a
// read reads 0x0008; a block's address may be a multiple of 8 in both its bytes): noise in the
// device before the command is written, while the device takes it, and just after (all before
// the radio can have the command, however late the port stamps them); after the radio has it,
// noise, a reply to another block, in front of the reply or with the reply in one piece; the
// reply in pieces. Whatever came before the radio could have had the command is no answer to it,
// and among what came after, the reply is found by its echo at whatever offset it begins. The
// tests' clock stands still between sleeps, so bytes that came before and after the command's
// write bear the same time: a well-formed reply to the block with other data, there before the
// command, is never taken.
TEST_F(ReadPortTest, EveryReadCommandTakesItsOwnReplyWhateverCameAroundIt) {
    const std::vector<int> addresses = {0x0000, 0x0008, 0x0808, 0x1008, 0x03D8};
    const std::string data("\x50\x12\x01\x45\x07\x00\x00\x46", 8);
    const std::string stale(8, '\x22');
    struct Case {
        const char* Name;
        // Each of a command's bytes around it, given its address.
        std::function<std::string(int)> Before, During, JustAfter, AfterRadioHasIt;
        // The reply's first piece (its bytes from the start); the rest follows on its own.
        std::size_t FirstPiece;
    };
    auto none = [](int) { return std::string(); };
    auto noise = [](int) { return std::string("\xA5\x5A\x00", 3); };
    auto stray = [](int) { return std::string("\x15"); };
    auto sameBlockOtherData = [&](int a) { return ReadReply(a, stale); };
    auto nextBlock = [&](int a) { return ReadReply(a + 8, data); };
    const std::vector<Case> cases = {
        {"nothing else", none, none, none, none, 12},
        {"noise before the write", noise, none, none, none, 12},
        {"a stray byte before the write", stray, none, none, none, 12},
        {"noise while the device takes the command", none, noise, none, none, 12},
        {"noise just after the write", none, none, noise, none, 12},
        {"the block's reply with other data sent before its command", sameBlockOtherData, none, none, none, 12},
        {"the block's reply with other data just after the write", none, none, sameBlockOtherData, none, 12},
        {"a stray byte after the radio has the command", none, none, none, stray, 12},
        {"noise after the radio has the command", none, none, none, noise, 12},
        {"noise on every side", noise, stray, noise, noise, 12},
        {"a reply to the next block in front of the reply", none, none, none, nextBlock, 12},
        {"a stray byte, then the reply in pieces", none, none, none, stray, 2},
        {"the reply in pieces", none, none, none, none, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        // The address of the command being written, from its bytes.
        auto commandAddress = [](const std::string& block) {
            return block.size() == 4 && block[0] == 'R' ? (Byte(block[1]) << 8) | Byte(block[2]) : -1;
        };
        TAroundTheWrites around(pty, [&](const std::string& written) {
            const int address = commandAddress(written);
            if (address < 0) return std::pair<std::string, std::string>();
            return std::make_pair(c.During(address), c.JustAfter(address));
        });
        Ports.Link(12, pty.SlavePath());
        AppState->ComPort = "COM12";
        auto dialog = std::make_unique<TBlockReadDialog>(addresses);
        HANDLE device = nullptr;
        dialog->myPort->SetDispatcherFactory([&](TQelCustomComPort* owner) {
            return new TQueueWatchingDispatcher(owner, [&](const std::string& block) {
                const int address = commandAddress(block);
                if (address < 0 || c.Before(address).empty()) return;
                // The port's I/O thread gets no processor from here until the command is written:
                // it takes the bytes in as the device takes the command.
                ASSERT_TRUE(HoldCommInput(device, TRUE));
                ASSERT_TRUE(ptytest::WriteAll(pty.Master(), c.Before(address)));
                ASSERT_TRUE(ptytest::AwaitTerminalInput(pty.Slave(), c.Before(address).size()));
            });
        });
        ASSERT_TRUE(dialog->OpenPort());
        device = dialog->myPort->GetDispatcher()->GetComHandle();
        dialog->myPort->SetOnTrigger(TTriggerEvent());
        TScopedPromptScript prompts;
        // The radio, played on the terminal: each answer once the line has carried the command.
        auto answer = [&](const std::string& command, const std::string& reply) {
            ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(pty.Master(), command.size())), radiotest::Hex(command));
            HoldCommInput(device, FALSE);
            CarryToTheRadio(command.size());
            ASSERT_TRUE(CarryBack(pty.Master(), reply));
        };
        dialog->btnOkClick(dialog->btnOk);
        answer("\x02" + EntryCode(), "\x06");
        answer("\x02", "P2475S01");
        answer("\x06", "\x06");
        for (const int address : addresses) {
            SCOPED_TRACE(address);
            const std::string command{'R', char(address >> 8), char(address & 0xFF), 8};
            const std::string reply = ReadReply(address, data);
            answer(command, c.AfterRadioHasIt(address) + reply.substr(0, c.FirstPiece));
            if (c.FirstPiece < reply.size()) {
                // The rest once the port has taken the first piece in.
                ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->GetDispatcher()->DeviceInputCount() == 0; }));
                ASSERT_TRUE(CarryBack(pty.Master(), reply.substr(c.FirstPiece)));
            }
            answer("\x06", "\x06");
        }
        ASSERT_TRUE(PumpUntil([&] { return dialog->Replies().size() == addresses.size(); }, 5000));
        const std::vector<std::string> replies = dialog->Replies();
        for (std::size_t i = 0; i < addresses.size(); ++i)
            EXPECT_EQ(radiotest::Hex(replies[i]), radiotest::Hex(ReadReply(addresses[i], data))) << addresses[i];
        EXPECT_TRUE(prompts.Prompts().empty());
        dialog.reset();
    }
}

// The thread the port's notices come on, as a handler behind the conversation's finds it.
std::atomic<std::thread::id> gNoticeThread;
void NoteNoticeThread(UINT, WPARAM, LPARAM) { gNoticeThread = std::this_thread::get_id(); }

// The thread that completes a reply wakes the worker once it holds nothing the worker needs to go
// on: on a busy machine the woken worker gets that thread's processor, and would otherwise wait
// for the thread's next turn, milliseconds, before it could arm the next command.
TEST_F(ReadPortTest, TheWorkerGoesOnWhileTheThreadThatGaveItTheReplyHasNotRunAgain) {
    const std::vector<int> addresses = {0x0040, 0x0048, 0x0050, 0x0058, 0x0060, 0x0068};
    const std::string data("\x50\x12\x01\x45\x07\x00\x00\x46", 8);
    Ports.Link(12, Pty.SlavePath());
    AppState->ComPort = "COM12";
    auto dialog = std::make_unique<TBlockReadDialog>(addresses);
    ASSERT_TRUE(dialog->OpenPort());
    dialog->myPort->SetOnTrigger(TTriggerEvent());
    dialog->myPort->GetDispatcher()->AddProcHandler(NoteNoticeThread);
    std::atomic<int> written{0};
    RadioWorkerStepHook = [&](TRadioWorkerStep step) {
        if (step == TRadioWorkerStep::Written) ++written;
    };
    TScopedPromptScript prompts;
    auto answer = [&](const std::string& command, const std::string& reply) {
        ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(Pty.Master(), command.size())), radiotest::Hex(command));
        CarryToTheRadio(command.size());
        ASSERT_TRUE(CarryBack(Pty.Master(), reply));
    };
    dialog->btnOkClick(dialog->btnOk);
    answer("\x02" + EntryCode(), "\x06");
    answer("\x02", "P2475S01");
    answer("\x06", "\x06");
    std::atomic<bool> looked{false};
    bool wentOn = false;
    SetKernelWakeHook([&] {
        if (std::this_thread::get_id() != gNoticeThread.load() || ReadRadio::ExpectedCount > 0 ||
            looked.exchange(true))
            return;
        // The reply is complete and its thread stands at the wake: the worker takes the reply,
        // lets its pause pass (its sleeps move the clock) and writes the next command.
        const int before = written;
        wentOn = testsupport::Eventually([&] { return written > before; });
    });
    // A reply that is complete before the worker waits for it wakes nothing: the look is made at
    // the first one that does.
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string command{'R', char(addresses[i] >> 8), char(addresses[i] & 0xFF), 8};
        answer(command, ReadReply(addresses[i], data));
        answer("\x06", "\x06");
    }
    const bool done = PumpUntil([&] { return dialog->Replies().size() == addresses.size(); }, 20000);
    SetKernelWakeHook(nullptr);
    ASSERT_TRUE(done);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(wentOn);
    const std::vector<std::string> replies = dialog->Replies();
    for (std::size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(radiotest::Hex(replies[i]), radiotest::Hex(ReadReply(addresses[i], data))) << i;
    dialog.reset();
}

// The device seam's reads, with the line's time: the bytes of a piece are in the port's hands at the
// moment the test gives for it. On the tests' clock the clock is set there as the port's I/O thread
// reads them; on the real one that thread hands them over no earlier, and the moment it did is kept
// (the port stamps them after it).
class TStampedLine {
public:
    explicit TStampedLine(const ptytest::TPty& pty) : FPty(pty) {
        TCommDeviceCalls calls;
        calls.Read = [this](int fd, void* buffer, std::size_t size) -> long {
            const long got = ::read(fd, buffer, size);
            if (got > 0) {
                const Int64 due = FDue.exchange(-1);
                if (ClockGetMode() == TClockMode::Real) {
                    if (due >= 0) SleepUntilMicros(due);
                } else if (due > ClockMonotonicMicros()) {
                    ClockAdvanceMicros(due - ClockMonotonicMicros());
                }
                FHandedAt = ClockMonotonicMicros();
                ++FReads;
            }
            return got;
        };
        SetCommDeviceCalls(calls);
    }
    ~TStampedLine() { SetCommDeviceCalls({}); }
    TStampedLine(const TStampedLine&) = delete;
    TStampedLine& operator=(const TStampedLine&) = delete;
    // `bytes` come from the line, in hand at `at` (the clock's microseconds); returns when they were
    // handed over, or -1 when the port did not read them.
    Int64 Bring(const std::string& bytes, Int64 at) {
        const int before = FReads;
        FDue = at;
        if (!ptytest::WriteAll(FPty.Master(), bytes)) return -1;
        if (!PumpUntil([&] { return FReads > before; })) return -1;
        return FHandedAt;
    }
    // On the real clock, the radio's answer to a command of `asked` bytes the test has just got,
    // once the line can have carried the command there and the answer back (1.146 ms a byte each
    // way).
    void Carry(std::size_t asked, const std::string& bytes) {
        SleepUntilMicros(ClockMonotonicMicros() + Int64(asked + bytes.size()) * 1146);
        ASSERT_TRUE(ptytest::WriteAll(FPty.Master(), bytes));
    }

private:
    const ptytest::TPty& FPty;
    std::atomic<Int64> FDue{-1};
    std::atomic<Int64> FHandedAt{-1};
    std::atomic<int> FReads{0};
};

// A one-block read dialog on `pty` (linked as COM12), with the handshake and the identification
// played on the tests' clock: each command carried to the radio, its answer back. Null (a failure
// added) where the dialog asked for anything else.
std::unique_ptr<TBlockReadDialog> GreetedBlockReader(const ptytest::TPty& pty, int address) {
    AppState->ComPort = "COM12";
    auto dialog = std::make_unique<TBlockReadDialog>(std::vector<int>{address});
    if (!dialog->OpenPort()) {
        ADD_FAILURE() << "the port did not open";
        return nullptr;
    }
    dialog->myPort->SetOnTrigger(TTriggerEvent());
    dialog->btnOkClick(dialog->btnOk);
    const std::pair<std::string, std::string> greeting[] = {{"\x02" + EntryCode(), "\x06"}, {"\x02", "P2475S01"}};
    for (const auto& [asked, answer] : greeting) {
        const std::string got = ptytest::ReadExactly(pty.Master(), asked.size());
        if (got != asked) {
            ADD_FAILURE() << "asked " << radiotest::Hex(got) << ", not " << radiotest::Hex(asked);
            return nullptr;
        }
        CarryToTheRadio(asked.size());
        if (!CarryBack(pty.Master(), answer)) {
            ADD_FAILURE() << "the answer did not go back";
            return nullptr;
        }
    }
    return dialog;
}

// What the line can carry decides which bytes answer a read command: the radio has the command
// 4.43 ms after the device began to take it (4 bytes of 11 bits at 9600 baud, to the middle of the
// last one's first stop bit), the answer's first byte can be in hand 0.95 ms after that and each
// further one 1.0 ms later (a radio sending with one stop bit on a clock 4% fast). Bytes in hand
// sooner, or more than the line can have carried back by the time they came (an adapter's packet
// that brings what came before the command with the answer), are no part of the answer. The noise
// here copies the reply's beginning (with other data), so only its time tells it apart; each row's
// read must take the radio's reply. Where the time tells nothing (a copy's beginning that may be
// the answer, then the reply, together or in the pause after it), the bytes read as two replies
// and neither is taken: the block is read again, and the radio's clean reply then is. The last
// rows are answers at the line's limit.
TEST_F(ReadPortTest, NoMoreThanTheLineCanCarryBackIsTheAnswer) {
    const int address = 0x0008;
    const std::string command{'R', 0, 8, 8};
    const std::string data("\x50\x12\x01\x45\x07\x00\x00\x46", 8);
    const std::string reply = ReadReply(address, data);
    const std::string copy = ReadReply(address, std::string(8, '\x22'));
    // The radio has the command, by its own clock (11 bits a byte).
    const Int64 reached = 4 * 1146;
    struct TPiece {
        Int64 AfterHandOver; // microseconds after the device began to take the command
        std::string Bytes;
    };
    struct Case {
        const char* Name;
        std::vector<TPiece> Pieces;
        // The bytes read as two replies: the block is read again.
        bool ReadAgain = false;
    };
    // A copy's beginning that may be the answer (it came after an answer could), then the reply,
    // whose last bytes come once twelve bytes are in hand, in the pause after them.
    const Int64 late = reached + 10000, rest = late + 9000;
    const std::vector<Case> cases = {
        {"a copy's beginning that may be the answer, the reply's last 4 bytes in the pause after 12",
         {{late, copy.substr(0, 4)}, {rest, reply.substr(0, 8)}, {rest + 3000, reply.substr(8)}},
         true},
        {"a copy's beginning that may be the answer, only 2 of the reply's last 4 bytes in the pause",
         {{late, copy.substr(0, 4)}, {rest, reply.substr(0, 8)}, {rest + 3000, reply.substr(8, 2)}},
         true},
        {"noise in the pause after the reply", {{rest, reply}, {rest + 3000, std::string("\xA5\x5A\x00", 3)}}},
        {"a copy's beginning in hand before an answer's first byte could be (4.6 ms)",
         {{4600, copy.substr(0, 4)}, {reached + 12 * 1146, reply}}},
        {"a copy's beginning in hand before an answer's first byte could be (5.3 ms)",
         {{5300, copy.substr(0, 4)}, {reached + 12 * 1146, reply}}},
        {"a packet of 15 bytes when 9 can have come back: a whole copy and the reply's start",
         {{reached + 9400, copy + reply.substr(0, 3)}, {reached + 9400 + 16000, reply.substr(3)}}},
        {"a packet of the reply behind a copy's beginning, late enough for both",
         {{reached + 24000, copy.substr(0, 4) + reply}},
         true},
        {"a packet of the reply behind a whole copy, late enough for both", {{reached + 30000, copy + reply}}, true},
        {"the reply alone, at the earliest a radio can send it whole", {{4427 + 951 + 11 * 1002, reply}}},
        {"the reply in two packets, its first byte at the earliest",
         {{4427 + 952, reply.substr(0, 1)}, {reached + 16000, reply.substr(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        TStampedLine line(pty);
        Ports.Link(12, pty.SlavePath());
        TScopedPromptScript prompts;
        auto dialog = GreetedBlockReader(pty, address);
        ASSERT_NE(dialog, nullptr);
        auto answer = [&](const std::string& asked, const std::string& bytes) {
            ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(pty.Master(), asked.size())),
                      radiotest::Hex(asked));
            CarryToTheRadio(asked.size());
            ASSERT_TRUE(CarryBack(pty.Master(), bytes));
        };
        answer("\x06", "\x06");
        ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(pty.Master(), command.size())),
                  radiotest::Hex(command));
        // The clock stands still from the hand-over until the test moves it.
        const Int64 handedAt = ClockMonotonicMicros();
        for (const TPiece& piece : c.Pieces)
            ASSERT_GE(line.Bring(piece.Bytes, handedAt + piece.AfterHandOver), 0);
        answer("\x06", "\x06");
        if (c.ReadAgain) {
            answer(command, reply);
            answer("\x06", "\x06");
        }
        ASSERT_TRUE(
            PumpUntil([&] { return dialog->Replies().size() == 1u || !prompts.Prompts().empty(); }, 5000));
        ASSERT_EQ(dialog->Replies().size(), 1u);
        EXPECT_EQ(radiotest::Hex(dialog->Replies()[0]), radiotest::Hex(reply));
        EXPECT_TRUE(prompts.Prompts().empty());
        dialog.reset();
    }
}

// The same rule on the real clock, with the port's own time stamps and the device's own moment
// of the hand-over: a copy's beginning in hand before an answer frame could have come back, a
// packet holding more than the line could have carried back, and answers at the line's limit.
// A machine may hand a piece over later than asked: the rows whose piece came too late to show
// anything (the copy could have been an answer by then, whole in time: which of the two is the
// radio's nothing tells) are played again, ten times at most; a row
// a machine that busy never let show anything skips the test once the others have run.
TEST_F(ReadPortTest, OnTheRealClockNoMoreThanTheLineCanCarryBackIsTheAnswer) {
    const int address = 0x0008;
    const std::string command{'R', 0, 8, 8};
    const std::string data("\x50\x12\x01\x45\x07\x00\x00\x46", 8);
    const std::string reply = ReadReply(address, data);
    const std::string copy = ReadReply(address, std::string(8, '\x22'));
    // The radio has the command (CommandReachedMicros), and an answer's first byte and each
    // further one can be in hand 951 and 1002 us later.
    const Int64 reached = 4427;
    struct TPiece {
        Int64 AfterHandOver; // microseconds after the device began to take the command
        std::string Bytes;
        Int64 Latest; // the row shows nothing when the piece came later than this; -1: any time
    };
    struct Case {
        const char* Name;
        std::vector<TPiece> Pieces;
    };
    const std::vector<Case> cases = {
        {"a copy's beginning in hand before an answer's first byte could be",
         {{4900, copy.substr(0, 4), 5250}, {reached + 14000, reply, -1}}},
        {"a packet of 15 bytes when 9 can have come back: a whole copy and the reply's start",
         {{reached + 9400, copy + reply.substr(0, 3), reached + 951 + 11 * 1002 - 1},
          {reached + 25400, reply.substr(3), -1}}},
        {"the reply alone, at the earliest a radio can send it whole", {{reached + 951 + 11 * 1002, reply, -1}}},
        {"the reply in two packets, its first byte at the earliest",
         {{reached + 952, reply.substr(0, 1), -1}, {reached + 16000, reply.substr(1), -1}}},
    };
    // Rows a machine too busy never let show anything, in ten plays.
    std::string unshown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int attempt = 1;; ++attempt) {
            if (attempt > 10) {
                unshown += std::string(unshown.empty() ? "" : "; ") + c.Name;
                break;
            }
            ptytest::TPty pty;
            TStampedLine line(pty);
            Ports.Link(12, pty.SlavePath());
            TScopedPromptScript prompts;
            // The handshake and the identification on the tests' clock; the real one runs from the
            // acknowledgement before the read command on.
            ClockSetMode(TClockMode::Manual);
            auto dialog = GreetedBlockReader(pty, address);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "\x06");
            ClockSetMode(TClockMode::Real);
            line.Carry(1, "\x06");
            ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(pty.Master(), command.size())),
                      radiotest::Hex(command));
            TQelBaseDispatcher& port = *dialog->myPort->GetDispatcher();
            ASSERT_TRUE(PumpUntil([&] { return port.OutputHandOver().GivenAt >= 0; }));
            const Int64 beganAt = port.OutputHandOver().GivenAt;
            const Int64 commandWrites = port.OutputHandOver().Given;
            bool shown = true;
            for (const TPiece& piece : c.Pieces) {
                const Int64 handedAt = line.Bring(piece.Bytes, beganAt + piece.AfterHandOver);
                ASSERT_GE(handedAt, 0);
                if (piece.Latest >= 0 && handedAt - beganAt > piece.Latest) shown = false;
                // Past the radio's time for its answer the reply is rightly missing.
                if (handedAt - beganAt > 100000) shown = false;
            }
            if (shown) {
                // The acknowledgement's answer counts as the reply's pieces do: by when the port
                // had it. The system hands a pseudo-terminal's bytes over late on a busy machine,
                // both ways, and an answer it held past the radio's time is rightly missing.
                ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "\x06");
                ASSERT_TRUE(PumpUntil([&] {
                    const auto handOver = port.OutputHandOver();
                    return handOver.Given > commandWrites && handOver.GivenAt >= 0;
                }));
                const Int64 ackBeganAt = port.OutputHandOver().GivenAt;
                const Int64 handedAt = line.Bring("\x06", ackBeganAt + 2 * 1146);
                ASSERT_GE(handedAt, 0);
                if (handedAt - ackBeganAt > 100000) shown = false;
            }
            ASSERT_TRUE(PumpUntil([&] { return dialog->Replies().size() == 1u || !prompts.Prompts().empty(); },
                                  5000));
            if (!shown) continue;
            ASSERT_EQ(dialog->Replies().size(), 1u);
            EXPECT_EQ(radiotest::Hex(dialog->Replies()[0]), radiotest::Hex(reply));
            EXPECT_TRUE(prompts.Prompts().empty());
            dialog.reset();
            ClockSetMode(TClockMode::Manual);
            break;
        }
    }
    if (!unshown.empty()) GTEST_SKIP() << "the machine never handed a piece over in time for: " << unshown;
}

// A machine that runs nothing for a while (a processor shared with busy programs, a virtual
// machine whose host is busy, a container over its share) stops the radio at the other end of a
// pseudo-terminal with the program: a command written just before the stop is answered just after
// it, when the radio's time by the clock has run out. Time in which the port could not look at its
// device is none of the radio's, and the answer is taken. Where the port went on looking and the
// radio alone kept silent, its time ran out all the same.
TEST_F(ReadPortTest, TimeTheMachineRanNothingIsNotTheRadiosTime) {
    const int address = 0x0008;
    const std::string command{'R', 0, 8, 8};
    const std::string reply = ReadReply(address, std::string("\x50\x12\x01\x45\x07\x00\x00\x46", 8));
    for (const bool machineStopped : {true, false}) {
        SCOPED_TRACE(machineStopped ? "the machine stopped" : "the radio alone kept silent");
        ptytest::TPty pty;
        Ports.Link(12, pty.SlavePath());
        TScopedPromptScript prompts;
        // The radio alone silent: its time runs out, and the user gives up.
        if (!machineStopped) prompts.AddReply(IDCANCEL);
        // The handshake and the identification on the tests' clock, the rest on the real one.
        ClockSetMode(TClockMode::Manual);
        auto dialog = GreetedBlockReader(pty, address);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "\x06");
        ClockSetMode(TClockMode::Real);
        // Its answer once the line can have carried the acknowledgement there and the answer back.
        SleepUntilMicros(ClockMonotonicMicros() + 2 * 1146);
        ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "\x06"));
        ASSERT_EQ(radiotest::Hex(ptytest::ReadExactly(pty.Master(), command.size())), radiotest::Hex(command));
        // The radio has the command, and everything stops: the radio, and the port's thread that
        // looks at the device. The worker alone wakes when the radio's time by the clock is up.
        const HANDLE device = dialog->myPort->GetDispatcher()->GetComHandle();
        if (machineStopped) {
            ASSERT_TRUE(HoldCommInput(device, TRUE));
        }
        ASSERT_TRUE(PumpUntil([&] { return dialog->myPort->OutputHandedMicros() >= 0; }));
        const Int64 timeUp = dialog->myPort->OutputHandedMicros() + LineMicros(4, 9600) + 100000;
        ASSERT_TRUE(PumpUntil([&] { return ClockMonotonicMicros() > timeUp; }));
        if (machineStopped) {
            // Once the worker has looked at the device after that, everything runs again and the
            // radio answers at once.
            const Integer wait = dialog->AnswerWait().Serial;
            ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() || dialog->AnswerWait().Serial != wait; }));
            ASSERT_TRUE(HoldCommInput(device, FALSE));
            ASSERT_TRUE(ptytest::WriteAll(pty.Master(), reply));
            ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "\x06");
            SleepUntilMicros(ClockMonotonicMicros() + 2 * 1146);
            ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "\x06"));
            ASSERT_TRUE(PumpUntil([&] { return dialog->Replies().size() == 1u || !prompts.Prompts().empty(); }));
            ASSERT_EQ(dialog->Replies().size(), 1u);
            EXPECT_EQ(radiotest::Hex(dialog->Replies()[0]), radiotest::Hex(reply));
            EXPECT_TRUE(prompts.Prompts().empty());
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty(); }));
            EXPECT_TRUE(dialog->Replies().empty());
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
        }
        EXPECT_TRUE(prompts.Errors().empty());
        dialog.reset();
        ClockSetMode(TClockMode::Manual);
    }
}

// An answer that came after the radio had the command and has no beginning of the kind awaited,
// with nothing after it, is the radio's, whatever it holds: a wrong acknowledgement, an unknown
// model. Noise looks the same until the answer's time has run out; then it is taken, for the
// read to report it as such.
TEST_F(ReadPortTest, AnAnswerWithoutItsBeginningIsTakenWhenNothingElseComes) {
    struct Case {
        const char* Name;
        std::string Command;
        int Step;
        std::string Answer;
        String Prompt;
    };
    for (const Case& c : {Case{"a wrong acknowledgement", "\x06", 3, "\x15", PromptTexts->ComError},
                          Case{"an unknown model", "\x02", 2, "P2999S01", PromptTexts->ModError}}) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        Ports.Link(12, pty.SlavePath());
        AppState->ComPort = "COM12";
        auto dialog = std::make_unique<TfReadRadio>(nullptr);
        ASSERT_TRUE(dialog->OpenPort());
        dialog->myPort->SetOnTrigger(TTriggerEvent());
        radiotest::TAnsweringPrompts prompts;
        dialog->btnOkClick(dialog->btnOk);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 8).size(), 8u);
        CarryToTheRadio(1);
        ASSERT_TRUE(CarryBack(pty.Master(), "\x06"));
        if (c.Step == 3) {
            ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "\x02");
            CarryToTheRadio(1);
            ASSERT_TRUE(CarryBack(pty.Master(), "P2475S01"));
        }
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), c.Command.size()), c.Command);
        CarryToTheRadio(c.Command.size());
        ASSERT_TRUE(CarryBack(pty.Master(), c.Answer));
        // The answer's time passes with nothing more from the radio, once the port holds it.
        ASSERT_TRUE(PumpUntil([&] { return ReadRadio::ExpectedCount == 0; }));
        ASSERT_TRUE(PlayWaitsUntil(*dialog, [&] { return !prompts.Prompts().empty(); }));
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text, c.Prompt);
        // Reported as the answer it is, not as a radio that did not answer (Retry, Cancel).
        EXPECT_EQ(prompts.Prompts()[0].Flags, UINT(MB_ICONINFORMATION | MB_OK));
        EXPECT_EQ(radiotest::Hex(std::string(ReadRadio::RxBuffer.begin(), ReadRadio::RxBuffer.begin() + c.Answer.size())),
                  radiotest::Hex(c.Answer));
        dialog.reset();
    }
}

class AnswerDueInTest : public radiotest::TRadioLinkTest {
protected:
    // A port opened as COM21 on the test's terminal.
    std::unique_ptr<TQelComPort> OpenOn(const ptytest::TPty& pty) {
        Ports.Link(21, pty.SlavePath());
        auto port = std::make_unique<TQelComPort>(nullptr);
        port->SetPromptForPort(false);
        port->SetComNumber(21);
        port->SetOpen(true);
        return port;
    }
};

// An answer's bytes that the device has and the port has not taken in yet (its dispatch thread is
// late) do not make a time-out: the timer takes them in and judges them by when they came. The
// time is 100 ms from the moment the radio has the command: its hand-over, and a byte time (1.15
// ms at 9600 baud) for each of its bytes. The second of two bytes comes at 60, 105 or 110 ms
// after the hand-over, and the timer looks at 115 ms.
TEST_F(AnswerDueInTest, BytesTheDeviceHasAreJudgedOnceThePortHasThem) {
    struct Case {
        const char* Name;
        std::string Command;
        Int64 SecondByteMs;
        bool InTime;
    };
    const std::string write = std::string("W\x03\x80\x08") + std::string(8, '\xFF');
    for (const Case& c : {Case{"in time", "R", 60, true}, Case{"late", "R", 105, false},
                          Case{"in time after a command of 12 bytes", write, 110, true}}) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        const auto opened = OpenOn(pty);
        TQelComPort& port = *opened;
        THoldingReceiver receiver;
        port.SetOnTrigger(MakeEvent(&receiver, &THoldingReceiver::Trigger));
        const Int64 commandAt = ClockMonotonicMicros();
        port.WriteBlock(c.Command.data(), Integer(c.Command.size()));
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), c.Command.size()), c.Command);
        ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));

        Int64 whileHeld = 0;
        receiver.Hold = [&](TQelComPort& held) {
            ClockAdvanceMs(c.SecondByteMs);
            // The port looks at the device just before the byte comes: it came after that.
            EXPECT_EQ(held.PendingInputCount(), 0);
            ptytest::WriteAll(pty.Master(), "b");
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (held.PendingInputCount() < 1 && std::chrono::steady_clock::now() < guard)
                std::this_thread::yield();
            ClockAdvanceMs(115 - c.SecondByteMs);
            whileHeld = AnswerDueIn(held, commandAt, 2, 100, Integer(c.Command.size()));
        };
        ptytest::WriteAll(pty.Master(), "a");
        ASSERT_TRUE(PumpUntil([&] { return port.InputArrivalMicros(2) >= 0; }));
        EXPECT_EQ(whileHeld > 0, c.InTime) << "taken in from the device and judged at once";
        EXPECT_EQ(AnswerDueIn(port, commandAt, 2, 100, Integer(c.Command.size())) > 0, c.InTime);
    }
}

// The process stalled between the answer's arrival and the timer's look: the port's thread was
// not run when it was due to look at the device. The answer's two bytes came 60 ms after the
// hand-over, and the timer looks at 115 ms, before the port's thread takes them in or after. The
// port cannot tell when they came, only that it last looked before the time ran out: the answer
// may have come in time, and is taken. An answer that comes after a look found nothing once the
// time had run out (at 105 ms) is late.
TEST_F(AnswerDueInTest, AnAnswerFoundAfterTheProcessStalledMayHaveComeInTime) {
    struct Case {
        const char* Name;
        Int64 EmptyLookMs; // -1: none
        Int64 ArriveMs;
        bool ThreadFirst;
        bool InTime;
    };
    for (const Case& c : {Case{"the timer looks first", -1, 60, false, true},
                          Case{"the port's thread takes them in first", -1, 60, true, true},
                          Case{"came after a look at 105 ms found nothing", 105, 110, false, false}}) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        const auto opened = OpenOn(pty);
        TQelComPort& port = *opened;
        const HANDLE device = port.GetDispatcher()->GetComHandle();
        const Int64 commandAt = ClockMonotonicMicros();
        port.WriteBlock("R", 1);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "R");
        ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));

        ASSERT_TRUE(HoldCommInput(device, TRUE));
        if (c.EmptyLookMs >= 0) {
            ClockAdvanceMs(c.EmptyLookMs);
            // The timer's own look: nothing there, and the time has run out.
            EXPECT_EQ(AnswerDueIn(port, commandAt, 2, 100), 0);
        }
        ClockAdvanceMicros(commandAt + c.ArriveMs * 1000 - ClockMonotonicMicros());
        ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "ab"));
        // In the line, or taken in by the port's dispatch thread (it looks whenever the clock moves).
        ASSERT_TRUE(PumpUntil([&] {
            int waiting = 0;
            return (ioctl(pty.Slave(), FIONREAD, &waiting) == 0 && waiting >= 2) ||
                   port.InputArrivalMicros(2) >= 0;
        }));
        ClockAdvanceMicros(commandAt + 115000 - ClockMonotonicMicros());
        if (c.ThreadFirst) {
            ASSERT_TRUE(HoldCommInput(device, FALSE));
            ASSERT_TRUE(PumpUntil([&] { return port.InputArrivalMicros(2) >= 0; }));
        } else {
            // The look finds the bytes in the device (or the port's dispatch thread, which
            // looks too, has them already): an answer that may have come in time is waited for.
            const Int64 due = AnswerDueIn(port, commandAt, 2, 100);
            if (c.InTime) {
                EXPECT_GT(due, 0);
            }
            ASSERT_TRUE(HoldCommInput(device, FALSE));
            ASSERT_TRUE(PumpUntil([&] { return port.InputArrivalMicros(2) >= 0; }));
        }
        EXPECT_GE(port.InputArrivalMicros(2) - commandAt, c.ArriveMs * 1000)
            << "found no earlier than they came";
        EXPECT_EQ(AnswerDueIn(port, commandAt, 2, 100) > 0, c.InTime);
    }
}

// The port's I/O thread held between the hand-over and the device's write, longer than the radio's
// time, while the radio answers at once or 105 ms after the device took the command (a look at
// 105 ms found nothing): the radio's time runs from when the device had the command, so the first
// is in time and the second late.
TEST_F(AnswerDueInTest, TheRadiosTimeRunsFromWhenTheDeviceTookTheCommand) {
    for (const Int64 answerMs : {Int64(0), Int64(105)}) {
        SCOPED_TRACE(answerMs);
        ptytest::TPty pty;
        TCommDeviceCalls calls;
        calls.Write = [](int fd, const void* buffer, std::size_t size) -> long {
            ClockAdvanceMs(150);
            return ::write(fd, buffer, size);
        };
        SetCommDeviceCalls(calls);
        const auto opened = OpenOn(pty);
        SetCommDeviceCalls({});
        TQelComPort& port = *opened;
        const Int64 commandAt = ClockMonotonicMicros();
        port.WriteBlock("R", 1);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "R");
        ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));
        const Int64 tookAt = port.OutputHandedMicros();
        EXPECT_GE(tookAt - commandAt, 150000);
        ClockAdvanceMs(answerMs);
        // A look once the time is up finds nothing: what comes after it is late.
        if (answerMs >= 100) {
            EXPECT_EQ(AnswerDueIn(port, commandAt, 2, 100), 0);
        }
        ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "ab"));
        ASSERT_TRUE(PumpUntil([&] { return port.InputArrivalMicros(2) >= 0; }));
        EXPECT_EQ(AnswerDueIn(port, commandAt, 2, 100) > 0, answerMs < 100);
    }
}

// The port's I/O thread late while the answer came at once, or 2 ms before its time ran out:
// idle before the command (nothing written for a second) and not run since it was written; or
// woken by the answer, and run 4 ms later, 2 ms after its time to look at the device again. Found
// late, the answer may still have come any time since the thread's last look: it came in time.
TEST_F(AnswerDueInTest, AnAnswerIsNotLateBecauseThePortsThreadRanLate) {
    struct Case {
        const char* Name;
        Int64 LastLookMs; // -1: the thread did not run after the command was written
        Int64 ArriveMs;
        Int64 FoundMs;
    };
    for (const Case& c : {Case{"idle before the command", -1, 0, 115}, Case{"woken late", 97, 99, 103}}) {
        SCOPED_TRACE(c.Name);
        ptytest::TPty pty;
        const auto opened = OpenOn(pty);
        TQelComPort& port = *opened;
        TQelBaseDispatcher& dispatcher = *port.GetDispatcher();
        const HANDLE device = dispatcher.GetComHandle();
        // Nothing but the test looks at the device until the answer is found.
        dispatcher.HoldDispatch(true);
        ASSERT_TRUE(HoldCommInput(device, TRUE));
        const Int64 commandAt = ClockMonotonicMicros();
        port.WriteBlock("R", 1);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "R");
        ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));
        if (c.LastLookMs >= 0) {
            ClockAdvanceMicros(commandAt + c.LastLookMs * 1000 - ClockMonotonicMicros());
            ASSERT_TRUE(HoldCommInput(device, FALSE));
            ASSERT_TRUE(HoldCommInput(device, TRUE));
        }
        ClockAdvanceMicros(commandAt + c.ArriveMs * 1000 - ClockMonotonicMicros());
        ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "ab"));
        ASSERT_TRUE(ptytest::AwaitTerminalInput(pty.Slave(), 2));
        ClockAdvanceMicros(commandAt + c.FoundMs * 1000 - ClockMonotonicMicros());
        // The thread runs, or a look finds the answer first.
        ASSERT_TRUE(HoldCommInput(device, FALSE));
        EXPECT_EQ(port.PendingInputCount(), 2);
        dispatcher.HoldDispatch(false);
        ASSERT_TRUE(PumpUntil([&] { return port.InputArrivalMicros(2) >= 0; }));
        EXPECT_EQ(port.InputArrivalMicros(2) - commandAt, c.FoundMs * 1000);
        ClockAdvanceMicros(commandAt + 115000 - ClockMonotonicMicros());
        EXPECT_GT(AnswerDueIn(port, commandAt, 2, 100), 0);
    }
}

// The answer came at once and the port's I/O thread took it in; its dispatch thread did not run
// until the reply timer looked, 115 ms after the command, and runs before one of the timer's looks
// at the port (the first to the fourth, or none): wherever it moves the bytes meanwhile, the
// timer finds them.
TEST_F(AnswerDueInTest, TheDispatchThreadRunningBetweenTheTimersLooksLosesNoAnswer) {
    const DWORD interfaceThread = GetCurrentThreadId();
    for (int runsBefore = 1; runsBefore <= 5; ++runsBefore) {
        SCOPED_TRACE("the dispatch thread runs before look " + std::to_string(runsBefore));
        ptytest::TPty pty;
        const auto opened = OpenOn(pty);
        TQelComPort& port = *opened;
        TQelBaseDispatcher& dispatcher = *port.GetDispatcher();
        dispatcher.HoldDispatch(true);
        const Int64 commandAt = ClockMonotonicMicros();
        port.WriteBlock("R", 1);
        ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "R");
        ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));
        // Taken in as it came.
        ASSERT_TRUE(ptytest::WriteAll(pty.Master(), "ab"));
        ASSERT_TRUE(PumpUntil([&] { return port.PendingInputCount() >= 2; }));
        ClockAdvanceMicros(commandAt + 115000 - ClockMonotonicMicros());

        int looks = 0;
        ComPortLookHook = [&](TQelCustomComPort& looked) {
            if (&looked != &port || GetCurrentThreadId() != interfaceThread || ++looks != runsBefore) return;
            // One pass of the dispatch thread.
            dispatcher.HoldDispatch(false);
            dispatcher.HoldDispatch(true);
        };
        const Int64 due = AnswerDueIn(port, commandAt, 2, 100);
        ComPortLookHook = nullptr;
        EXPECT_GT(due, 0);
        dispatcher.HoldDispatch(false);
    }
}

// The answer's last byte came in time; the reply timer looks at 115 ms, and its look takes the
// byte in from the device just as the port's dispatch thread has counted the bytes before it for
// a notice. The byte is announced all the same, and the receive handler, which reads what each
// notice tells of, gets the whole answer: none of it is left for a time-out.
TEST_F(AnswerDueInTest, AnAnswerTheTimerTakesInWhileANoticeIsCountedReachesTheReceiver) {
    ptytest::TPty pty;
    Ports.Link(21, pty.SlavePath());
    TQelComPort port(nullptr);
    port.SetPromptForPort(false);
    port.SetComNumber(21);
    testsupport::TCountingDispatcher* dispatcher = testsupport::OpenCounting(port);
    ASSERT_NE(dispatcher, nullptr);
    std::string received;
    TNoticeReader reader([&](TQelComPort& p, Word count) {
        for (Word i = 0; i < count && p.HasInputByte(); ++i)
            received += char(p.ReadByte());
    });
    port.SetOnTrigger(MakeEvent(&reader, &TNoticeReader::Trigger));
    const Int64 commandAt = ClockMonotonicMicros();
    port.WriteBlock("R", 1);
    ASSERT_EQ(ptytest::ReadExactly(pty.Master(), 1), "R");
    ASSERT_TRUE(PumpUntil([&] { return port.OutputHandedMicros() >= commandAt; }));

    Int64 due = 0;
    dispatcher->WhileCounting = [&] {
        ClockAdvanceMs(60);
        ptytest::WriteAll(pty.Master(), "b");
        // The device has it.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (port.PendingInputCount() < 1 && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
        ClockAdvanceMs(55);
        due = AnswerDueIn(port, commandAt, 2, 100);
    };
    ptytest::WriteAll(pty.Master(), "a");
    EXPECT_TRUE(PumpUntil([&] { return received.size() >= 2; }, 5000)) << received;
    EXPECT_EQ(received, "ab");
    EXPECT_GT(due, 0) << "it came in time";
}

TEST(ListComPorts, ListsThePortsThatOpen) {
    ptytest::TPortDir ports;
    ptytest::TPty three, seventeen;
    ports.Link(3, three.SlavePath());
    ports.Name(17, seventeen.SlavePath());
    // An entry whose device is not there is not listed.
    ports.Name(5, "/dev/kov571-no-such-device");
    TStringList list;
    list.Add("kept");
    ListComPorts(&list);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetStrings(0), "kept");
    EXPECT_EQ(list.GetStrings(1), "COM3");
    EXPECT_EQ(list.GetStrings(2), "COM17");
    ListComPorts(nullptr);
}

} // namespace

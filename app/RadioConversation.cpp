#include "app/RadioConversation.h"

#include <algorithm>

#include "app/AllClass.h"
#include "app/RadioSend.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "serial/QePort.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzProgressBar.h"

namespace {

constexpr Word DataAvailable = 0x7E01;
constexpr Byte Ack = 0x06;
constexpr Byte Stx = 0x02;

// "COM12" gives 12: the name from its fourth character on.
Word PortNumberOf(const String& name) {
    const Integer number = StrToInt(Copy(name, 4, Integer(name.size())));
    if (number < 0 || number > 0xFFFF) throw EConvertError("'" + name + "' is not a valid port name");
    return Word(number);
}

} // namespace

void RequireMainThread(const char* what) {
    if (GetCurrentThreadId() != MainThreadID.load())
        throw EThread(String(what) + " runs on the user-interface thread only");
}

// ---- The dialog's side ------------------------------------------------------------------------

TRadioConversation::TRadioConversation(TRadioReplyState& reply, bool clearBuffersOnOpen, TOkAgain okAgain)
    : Reply(reply), FClearBuffersOnOpen(clearBuffersOnOpen), FOkAgain(okAgain) {}

TRadioConversation::~TRadioConversation() = default;

void TRadioConversation::FindParts(TForm& form) {
    pBar = dynamic_cast<TqzProgressBar*>(form.FindComponent("pBar"));
    btnOk = dynamic_cast<TqzButton*>(form.FindComponent("btnOk"));
    btnCancel = dynamic_cast<TqzButton*>(form.FindComponent("btnCancel"));
    myPort = dynamic_cast<TQelComPort*>(form.FindComponent("myPort"));
    TryTime = dynamic_cast<TTimer*>(form.FindComponent("TryTime"));
    HeadTime = dynamic_cast<TTimer*>(form.FindComponent("HeadTime"));
    CloseTime = dynamic_cast<TTimer*>(form.FindComponent("CloseTime"));
    FReplyLimitMs = TryTime->GetInterval();
    FHeadLimitMs = HeadTime->GetInterval();
    FForm = &form;
}

void TRadioConversation::FormActivated() {
    // A focused control that is disabled gives the focus to its form, and the form's window
    // keeps it: Enter then goes to the disabled default Ok, and Space to no button. While the
    // radio is being talked to (an attempt that has reported no failure waits for the handshake's
    // answers or runs its worker), nothing takes it: Enter must not stop a transfer half-way.
    const bool talking = !Reply.ErrorReported && (HeadTime->GetEnabled() || (TransferState == 0 && FWorker));
    if (!talking && !btnOk->CanFocus() && btnCancel->CanFocus()) FForm->SetActiveControl(btnCancel);
}

void TRadioConversation::GiveOkBack() {
    btnOk->SetEnabled(true);
    if (btnOk->CanFocus()) FForm->SetActiveControl(btnOk);
}

void TRadioConversation::ShowConversation(TForm& form) {
    Reply.ReplyTimedOut = false;
    Reply.ErrorReported = false;
    // The design language keeps the design texts; the dialog has no lists to translate.
    if (WindowsNeedTranslation()) TranslateForm(&form, AppState->LanguageName, false);
    StopWorker(true);
    if (!OpenPort()) CloseTime->SetEnabled(true);
}

bool TRadioConversation::OpenPort() {
    try {
        myPort->SetOpen(false);
        Sleep(50);
        myPort->SetComNumber(PortNumberOf(AppState->ComPort));
        myPort->SetBaud(9600);
        myPort->SetParity(pNone);
        myPort->SetDataBits(8);
        myPort->SetStopBits(2);
        if (FClearBuffersOnOpen) {
            myPort->ClearInput();
            myPort->ClearOutput();
        }
        myPort->SetOpen(true);
        PortOpened = true;
        return true;
    } catch (...) {
        ReportPortError();
        return false;
    }
}

void TRadioConversation::EndConversation() {
    StopWorker(true);
    TryTime->SetEnabled(false);
    HeadTime->SetEnabled(false);
    FAwaitingReply = false;
    myPort->SetOpen(false);
}

bool TRadioConversation::NewAttempt() {
    StopWorker(true);
    TransferState = 0;
    Reply.ErrorReported = false;
    // A port whose device went away (the cable or the adapter pulled out) keeps failing: it is
    // opened anew, and finds the adapter when it is back.
    if (myPort->DeviceIntact()) return true;
    return OpenPort();
}

void TRadioConversation::StartHandshake(Int64 pauseMs) {
    try {
        btnOk->SetEnabled(false);
        PauseFrom(ClockMonotonicMicros(), pauseMs);
        RxCount = 0;
        StartAnswerTimer(*HeadTime, FHeadLimitMs);
        SendHandshake();
    } catch (...) {
        ReportPortError();
    }
}

void TRadioConversation::ReportPortError() {
    if (!Reply.ErrorReported.exchange(true))
        ShowPrompt(PromptTexts->Confirmation, PromptTexts->LPortError, 1);
}

void TRadioConversation::SendHandshake() {
    TransferState = 1;
    Reply.ExpectedCount = 1;
    WriteHandshake(*myPort, FCommandAt);
}

void TRadioConversation::TakeReply(Word msg, Word data) {
    if (msg != DataAvailable) return;
    try {
        // Only bytes really read count. While a worker runs and awaits nothing, what comes is
        // not a reply (bytes trailing the last one) and is dropped.
        const bool taking = TransferState != 0 || FAwaitingReply;
        // A command of the worker's written since the last look: its reply starts the buffer.
        // Only this thread counts the reply's bytes.
        if (const Integer command = FCommandNumber.load(); taking && command != FTakenCommand) {
            FTakenCommand = command;
            RxCount = 0;
        }
        // When the last byte taken came from the device.
        Int64 arrivedAt = -1;
        for (Word i = 0; i < data; ++i) {
            if (!myPort->HasInputByte()) break;
            const Int64 at = myPort->InputArrivalMicros(1);
            const Byte b = myPort->ReadByte();
            if (!taking || RxCount > 48) continue;
            Reply.RxBuffer[std::size_t(RxCount)] = b;
            --Reply.ExpectedCount;
            ++RxCount;
            arrivedAt = at;
        }
        if (!taking || Reply.ExpectedCount > 0) return;
        const Integer received = RxCount;
        RxCount = 0;
        // The pause before the next command runs from the moment the reply's last byte came.
        FReplyAt = ReplyArrivedAt(arrivedAt);
        switch (TransferState) {
        case 0:
            // The worker keeps the pause; this thread goes back to its messages meanwhile.
            FAwaitingReply = false;
            TryTime->SetEnabled(false);
            if (FWorker) FWorker->Resume();
            break;
        case 1:
            if (Reply.RxBuffer[0] == Ack || (received >= 2 && Reply.RxBuffer[1] == Ack)) {
                TransferState = 2;
                Reply.ExpectedCount = 8;
                SleepUntilMicros(FReplyAt + ReplyPauseMicros);
                // The identification's time starts now, and the handshake timer keeps waiting
                // for it whatever becomes of the request: a device gone fails the write below,
                // and the timer reports it.
                FCommandAt = ClockMonotonicMicros();
                StartAnswerTimer(*HeadTime, FHeadLimitMs);
                // What came after the handshake's answer is not the identification.
                myPort->ClearInput();
                const Byte stx = Stx;
                myPort->WriteBlock(&stx, 1);
            }
            break;
        case 2:
            HeadTime->SetEnabled(false);
            TryTime->SetEnabled(false);
            // The worker a dialog starts keeps the pause before its first command.
            RadioIdentified(BytesToText(Reply.RxBuffer.data(), 8));
            break;
        default:
            break;
        }
    } catch (...) {
        // A failing port operation ends the handler. The answer awaited is still awaited: its
        // timer runs, and reports what does not come.
        KeepAnswerTimerRunning();
    }
}

void TRadioConversation::KeepAnswerTimerRunning() {
    if (TransferState == 1 || TransferState == 2) {
        if (!HeadTime->GetEnabled()) StartAnswerTimer(*HeadTime, FHeadLimitMs);
    } else if (TransferState == 0 && FAwaitingReply) {
        if (!TryTime->GetEnabled()) StartAnswerTimer(*TryTime, FReplyLimitMs);
    }
}

void TRadioConversation::StartWorker(const std::function<std::unique_ptr<TRadioWorker>()>& make,
                                     TNotifyEvent onEnd) {
    StopWorker(true);
    Reply.ErrorReported = false;
    FWorker = make();
    FWorker->OnTerminate = onEnd;
    FWorker->Start();
}

void TRadioConversation::StopWorker(bool quiet) {
    if (!FWorker) return;
    if (quiet) Reply.ErrorReported = true;
    // Released first: no command of the worker's follows, so nothing awaits a reply after this.
    FWorker->Release();
    FAwaitingReply = false;
    TryTime->SetEnabled(false);
    FWorker->WaitFor();
    FWorker.reset();
}

void TRadioConversation::BeginReply(const Byte* bytes, Integer length, Integer replyLength) {
    // What came while nothing was awaited (bytes trailing a reply, noise on the line) is not
    // this command's reply.
    myPort->ClearInput();
    FCommandAt = ClockMonotonicMicros();
    Reply.ExpectedCount = replyLength;
    Reply.ReplyTimedOut = false;
    FCommandBytes = length;
    ++FCommandNumber;
    // Published last: the receive handler takes bytes as a reply only from here on.
    FAwaitingReply = true;
    try {
        myPort->WriteBlock(bytes, length);
    } catch (...) {
        FAwaitingReply = false;
        throw;
    }
}

void TRadioConversation::StartReplyTimer() {
    RequireMainThread("The reply timer");
    if (FAwaitingReply) StartAnswerTimer(*TryTime, FReplyLimitMs);
}

void TRadioConversation::ReplyTimerFired() {
    TryTime->SetEnabled(false);
    // A reply that came in time leaves nothing to do.
    if (!FAwaitingReply) return;
    if (const Int64 due =
            AnswerDueIn(*myPort, FCommandAt, Reply.ExpectedCount, FReplyLimitMs, FCommandBytes)) {
        RestartAnswerTimer(*TryTime, due);
        return;
    }
    FAwaitingReply = false;
    const bool reported = Reply.ErrorReported.exchange(true);
    Reply.ReplyTimedOut = true;
    if (FWorker) FWorker->Release();
    if (reported) return;
    if (FOkAgain == TOkAgain::BeforeAsking) GiveOkBack();
    const Integer answer = ShowPrompt(PromptTexts->Confirmation, PromptTexts->ComError, 22);
    // The attempt is over: its worker ends before anything new starts.
    StopWorker(true);
    if (answer == IDRETRY) {
        Sleep(1000);
        pBar->SetPosition(0);
    }
    if (FOkAgain == TOkAgain::OnceAnswered) GiveOkBack();
    if (answer == IDRETRY) RetryAfterSilence();
}

void TRadioConversation::HandshakeTimerFired() {
    HeadTime->SetEnabled(false);
    if (Reply.ErrorReported) return;
    // An answer that has come, or may still come in time, is taken in by the receive handler.
    if (TransferState == 1 || TransferState == 2) {
        if (const Int64 due = AnswerDueIn(*myPort, FCommandAt, Reply.ExpectedCount, FHeadLimitMs)) {
            RestartAnswerTimer(*HeadTime, due);
            return;
        }
    }
    // A late answer of this attempt is not taken any more.
    TransferState = 5;
    Sleep(2500);
    Reply.ErrorReported = true;
    const Integer answer = ShowPrompt(PromptTexts->Confirmation, PromptTexts->ComError, 22);
    GiveOkBack();
    if (answer == IDRETRY) ClickOk();
}

// ---- The worker -------------------------------------------------------------------------------

TRadioWorker::TRadioWorker(TRadioConversation& conversation, Int64 blockPauseMicros, Int64 ackPauseMicros)
    : TThread(true), FLink(conversation), FBlockPauseMicros(blockPauseMicros),
      FAckPauseMicros(ackPauseMicros) {
    // The first command follows the identification: its pause runs from that reply, while the
    // worker starts.
    FSendAfter = conversation.FReplyAt.load() + ReplyPauseMicros;
}

void TRadioWorker::EndAndWait() {
    Release();
    WaitFor();
}

void TRadioWorker::Release() {
    {
        // A command being written is finished first; after this the worker writes nothing.
        std::lock_guard<std::mutex> guard(FSendLock);
        Terminate();
        FLink.Reply.ReplyTimedOut = true;
    }
    Resume();
}

void TRadioWorker::Execute() {
    Starting();
    TRadioReplyState& reply = FLink.Reply;
    reply.ErrorReported = false;
    Succeeded = Transfer();
    if (!Succeeded && !reply.ErrorReported.exchange(true))
        Synchronize([] {
            RequireMainThread("A prompt");
            ShowPrompt(PromptTexts->Confirmation, PromptTexts->ComError, 1);
        });
}

bool TRadioWorker::Transfer() {
    try {
        FCodec = std::make_unique<TBWriteRead>();
        return Run();
    } catch (...) {
        // A cell that cannot be encoded, a port error or a failed hand-off: the attempt fails and
        // Execute reports it once.
        FCodec.reset();
        return false;
    }
}

bool TRadioWorker::AwaitReply(Int64 pauseMicros) {
    Suspend();
    RadioWorkerStep(TRadioWorkerStep::Replied);
    // The pause after the reply runs from the moment its last byte came from the device; what
    // the worker does with the reply meanwhile (the next record) takes none of it.
    FSendAfter = FLink.FReplyAt.load() + pauseMicros;
    return !FLink.Reply.ReplyTimedOut && !GetTerminated();
}

bool TRadioWorker::WriteAfterPause(const Byte* bytes, Integer length, Integer replyLength) {
    RadioWorkerStep(TRadioWorkerStep::Command);
    SleepUntilMicros(FSendAfter);
    {
        std::lock_guard<std::mutex> guard(FSendLock);
        if (GetTerminated()) return false;
        if (replyLength > 0)
            FLink.BeginReply(bytes, length, replyLength);
        else
            FLink.myPort->WriteBlock(bytes, length);
    }
    if (replyLength > 0) RadioWorkerStep(TRadioWorkerStep::Written);
    return true;
}

bool TRadioWorker::Exchange(const Byte* bytes, Integer length, Integer replyLength, Int64 pauseMicros) {
    // The command goes out from here, so a reply reaches the radio one thread hop after the
    // pause; the reply timer belongs to the user-interface thread and is started while the
    // command is on its way (a reply handled before that leaves it off).
    if (!WriteAfterPause(bytes, length, replyLength)) return false;
    Synchronize([this] {
        if (!GetTerminated()) FLink.StartReplyTimer();
    });
    return AwaitReply(pauseMicros);
}

bool TRadioWorker::SendCommand(const Byte* bytes, Integer length, Integer replyLength) {
    return Exchange(bytes, length, replyLength, FBlockPauseMicros);
}

bool TRadioWorker::ExchangeAck() {
    const Byte ack = Ack;
    // The reply timer guards the exchange too: a silent radio cannot keep the worker waiting.
    if (!Exchange(&ack, 1, 1, FAckPauseMicros)) return false;
    return FLink.Reply.RxBuffer[0] == Ack;
}

bool TRadioWorker::SendEnd() {
    FLink.Reply.ExpectedCount = 1;
    FLink.Reply.ReplyTimedOut = false;
    const Byte end = 'E';
    // The radio leaves programming mode only with 'E': the transfer is complete once the device
    // has taken it and sent it. A released worker sends nothing more.
    if (!WriteAfterPause(&end, 1, 0)) return false;
    return WaitPortOutputDrained(*FLink.myPort);
}

void TRadioWorker::Advance() {
    // Nothing waits for the bar: the step is queued, in order with the worker's other calls, and
    // the next command goes out meanwhile. The dialog outlives the worker's queued calls (it
    // waits for the worker's end, which comes after them).
    TqzProgressBar* bar = FLink.pBar;
    Queue([bar] {
        RequireMainThread("The progress bar");
        bar->SetPosition(bar->GetPosition() + 1);
    });
}

bool TRadioWorker::Finish() {
    if (!SendEnd()) return false;
    Synchronize([this] {
        RequireMainThread("The progress bar");
        FLink.pBar->SetPosition(FLink.pBar->GetBarProperties()->GetMax());
    });
    FCodec.reset();
    return !GetTerminated();
}

#include "app/RadioConversation.h"

#include <algorithm>
#include <utility>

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
    : Reply(reply), FClearBuffersOnOpen(clearBuffersOnOpen), FOkAgain(okAgain),
      FReplied(std::make_shared<TEventObject>(false, false)) {}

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
    // radio is being talked to (an attempt that has reported no failure runs its worker),
    // nothing takes it: Enter must not stop a transfer half-way.
    const bool talking = !Reply.ErrorReported && FWorker && TransferState != 5;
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
        // The port's threads stamp the radio's bytes and hand each command over at its moment.
        myPort->SetThreadBoost(1);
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
        {
            std::lock_guard<std::mutex> guard(FReplyLock);
            RxCount = 0;
        }
        TransferState = 1;
        StartAttempt();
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
    WriteHandshake(*myPort, [this] { ArmReply(1, 1, TReplyStart::Handshake); });
}

void TRadioConversation::ArmReply(Integer replyLength, Integer commandBytes, TReplyStart start,
                                  const Byte* echo, bool clearInput) {
    // What came while nothing was awaited (bytes trailing a reply, noise on the line) is not
    // this command's reply. After a read's reply it is kept to settle that reply: the receive
    // handler takes it as what came before the command could be answered.
    if (clearInput && !FSettling) myPort->ClearInput();
    // The writes given to the device so far: the command is the next one.
    TQelBaseDispatcher* port = myPort->GetDispatcher();
    const Int64 givenBefore = port ? port->OutputHandOver().Given : -1;
    const Int64 reachedMicros = CommandReachedMicros(commandBytes, myPort->GetBaud());
    std::lock_guard<std::mutex> guard(FReplyLock);
    FCommandAt = ClockMonotonicMicros();
    Reply.ExpectedCount = replyLength;
    Reply.ReplyTimedOut = false;
    RxCount = 0;
    // After a read's reply, what came from its command on is kept to settle it.
    if (FSettling) FReadLog = FLog;
    FLog.Clear();
    FReplyLength = replyLength;
    FReplyStart = start;
    FEcho = {};
    if (echo) std::copy(echo, echo + 3, FEcho.begin());
    FGivenBefore = givenBefore;
    FReachedMicros = reachedMicros;
    FReplyBegun = false;
    FAfterIdentification = false;
    FCommandBytes = commandBytes;
    ++FCommandNumber;
    // Published last: the receive handler takes bytes as a reply only from here on.
    FAwaitingReply = true;
}

void TRadioConversation::BeginReply(const Byte* bytes, Integer length, Integer replyLength, Int64 moment) {
    const TReplyStart start = ReplyStartOf(bytes, length);
    ArmReply(replyLength, length, start, start == TReplyStart::ReadEcho ? bytes + 1 : nullptr);
    try {
        myPort->WriteBlockAt(bytes, length, moment);
    } catch (...) {
        FAwaitingReply = false;
        throw;
    }
}

void TRadioConversation::LineNotice(UINT msg, WPARAM wParam, LPARAM) { TakeReply(Word(msg), Word(wParam)); }

void TRadioConversation::TakeReply(Word msg, Word data) {
    if (msg != DataAvailable) return;
    // The port's notices come on its dispatch thread while the port is open: its dispatcher is
    // read directly, never through operations that might open the port.
    TQelBaseDispatcher* port = myPort->GetDispatcher();
    if (!port) return;
    // The worker a complete reply wakes needs the reply lock next (it arms the next command):
    // it is woken once the lock is let go.
    TDeferredWakes wakes;
    std::lock_guard<std::mutex> guard(FReplyLock);
    // A full log is weighed no more: what comes after it is not known.
    if (TakeIn(*port, data) && FAwaitingReply && !FLog.Overflowed) Weigh();
}

bool TRadioConversation::TakeIn(TQelBaseDispatcher& port, Integer most) {
    // Only bytes really read count. What comes while nothing is awaited is logged too: it settles
    // the reply before it (a read's, an identification's).
    Integer taken = 0;
    for (BYTE b = 0; taken < most && port.InputWaiting(); ++taken) {
        const Int64 at = port.InputArrival(1);
        if (port.TakeInputByte(b) < 0) break;
        FLog.Add(b, at, AnswerRoom(port, at));
    }
    return taken > 0;
}

void TRadioConversation::Weigh() {
    const TReadings readings = WeighReadings(FReplyStart, FEcho.data(), FReplyLength, FLog);
    if (readings.Answer >= 0) return ReplyComplete(readings.Answer);
    FReplyBegun = readings.Begun >= 0;
    RxCount = FLog.Count - (FReplyBegun ? readings.Begun : readings.Held);
    Reply.ExpectedCount = FReplyLength - RxCount;
}

Integer TRadioConversation::AnswerRoom(TQelBaseDispatcher& port, Int64 at) const {
    // The port stamps a byte on the one monotonic clock once it has it in hand: it came no later.
    if (at < 0) at = ClockMonotonicMicros();
    // What the port tells of its output is looked at with the byte in hand. A command not yet
    // given to the device whole has not reached the radio.
    const TQelBaseDispatcher::THandOver handOver = port.OutputHandOver();
    if (handOver.Waiting || handOver.Given <= FGivenBefore) return 0;
    // The device had none of the command's bytes before the port gave it (a moment the port
    // keeps however late its threads get back to their record of the write), and the line carries
    // them no faster than the baud rate, nor the answer back faster than a radio can send.
    return AnswerBytesPossible(at - (handOver.GivenAt + FReachedMicros));
}

void TRadioConversation::ReplyComplete(Integer start) {
    std::copy(FLog.Bytes.begin() + start, FLog.Bytes.begin() + start + FReplyLength, Reply.RxBuffer.begin());
    FAnswerStart = start;
    Reply.ExpectedCount = 0;
    // The read's reply before this one is settled by every byte from its command up to this reply:
    // these came after the read's reply, in time for it whatever they are.
    if (FSettling) {
        for (std::size_t i = 0; i < std::size_t(start); ++i)
            FReadLog.Add(FLog.Bytes[i], FLog.At[i], TLineLog::Capacity);
        FAmbiguous = WeighReadings(TReplyStart::ReadEcho, FReadEcho.data(), 12, FReadLog).Disagree;
    }
    FSettling = FReplyStart == TReplyStart::ReadEcho;
    if (FSettling) {
        std::copy(Reply.RxBuffer.begin(), Reply.RxBuffer.begin() + Integer(FReadReply.size()), FReadReply.begin());
        FReadEcho = FEcho;
    }
    RxCount = 0;
    FAfterIdentification = FReplyStart == TReplyStart::Identification;
    // The pause before the next command runs from the moment the reply's last byte came.
    FReplyAt = ReplyArrivedAt(FLog.At[std::size_t(start + FReplyLength - 1)]);
    FAwaitingReply = false;
    FReplied->Set();
}

bool TRadioConversation::TakeAmbiguous() {
    std::lock_guard<std::mutex> guard(FReplyLock);
    return std::exchange(FAmbiguous, false);
}

TRadioConversation::TSecondIdentification TRadioConversation::SecondIdentification(bool lastLook) {
    TQelBaseDispatcher* port = myPort->GetDispatcher();
    std::lock_guard<std::mutex> guard(FReplyLock);
    if (!FAfterIdentification) return TSecondIdentification::None;
    // The bytes held with it and since, then those the port holds that the receive handler has not
    // got to (what the device has is taken in first): another identification among them that
    // holds other data disagrees.
    if (port) {
        port->TakeInEarliestArrival(1);
        TakeIn(*port, TLineLog::Capacity);
    }
    if (WeighReadings(TReplyStart::Identification, nullptr, FReplyLength, FLog).Disagree) {
        FAfterIdentification = false;
        return TSecondIdentification::Whole;
    }
    // Any byte may be an identification's first (the radio's own), and an adapter hands the rest
    // of one over with a later packet. A beginning that is still not whole when the radio's time
    // for an answer is up is none: a radio sends its identification in one piece.
    if (FLog.Count > FAnswerStart + FReplyLength && !lastLook) return TSecondIdentification::Begun;
    FAfterIdentification = false;
    return TSecondIdentification::None;
}

bool TRadioConversation::TakeHeld() {
    std::lock_guard<std::mutex> guard(FReplyLock);
    // The handshake has no answer but its 0x06.
    if (!FAwaitingReply || FReplyBegun || FReplyStart == TReplyStart::Handshake) return false;
    // The bytes that came in time, whatever they begin with, where they read one way.
    const TReadings held = WeighReadings(TReplyStart::AnyByte, nullptr, FReplyLength, FLog);
    if (held.Answer < 0 || held.Disagree) return false;
    ReplyComplete(held.Answer);
    return true;
}

void TRadioConversation::WaitForReply(Int64 lookAt) {
    {
        std::lock_guard<std::mutex> guard(FWaitLock);
        ++FWait.Serial;
        FWait.Command = FCommandNumber;
        FWait.Ms = DWORD(std::max<Int64>(1, (lookAt - ClockMonotonicMicros() + 999) / 1000));
    }
    if (FAwaitingReply) WaitForKernelObjectsUntil({FReplied}, false, lookAt);
    std::lock_guard<std::mutex> guard(FWaitLock);
    FWait.Ms = 0;
}

TRadioConversation::TAnswerWait TRadioConversation::AnswerWait() const {
    std::lock_guard<std::mutex> guard(FWaitLock);
    return FWait;
}

void TRadioConversation::ReplyTimerFired() { TryTime->SetEnabled(false); }

void TRadioConversation::HandshakeTimerFired() { HeadTime->SetEnabled(false); }

void TRadioConversation::AnswerMissing(bool handshake) {
    RequireMainThread("A prompt");
    // An attempt given up meanwhile has nothing more to say.
    if (FStopping) return;
    if (handshake) {
        // A late answer of this attempt is not taken any more.
        TransferState = 5;
        Sleep(2500);
        const Integer answer = ShowPrompt(PromptTexts->Confirmation, PromptTexts->ComError, 22);
        StopWorker(true);
        GiveOkBack();
        if (answer == IDRETRY) ClickOk();
        return;
    }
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

void TRadioConversation::WorkerPrompt(const String& text) {
    RequireMainThread("A prompt");
    if (!FStopping) ShowPrompt(PromptTexts->Confirmation, text, 1);
}

void TRadioConversation::StartWorker(const std::function<std::unique_ptr<TRadioWorker>()>& make,
                                     TNotifyEvent onEnd) {
    StopWorker(true);
    Reply.ErrorReported = false;
    FAwaitingReply = false;
    FSettling = false;
    FAmbiguous = false;
    FWorker = make();
    FWorker->OnTerminate = onEnd;
    // The replies go to the worker straight from the port's dispatch thread.
    myPort->SetDispatchHandler(TQelNotifyEvent(this, &TRadioConversation::LineNotice));
    FWorker->Start();
}

void TRadioConversation::StopWorker(bool quiet) {
    if (!FWorker) return;
    if (quiet) Reply.ErrorReported = true;
    FStopping = true;
    // Released first: no command of the worker's follows, so nothing awaits a reply after this.
    FWorker->Release();
    FWorker->WaitFor();
    FWorker.reset();
    FAwaitingReply = false;
    myPort->SetDispatchHandler(nullptr);
    FStopping = false;
}

// ---- The worker -------------------------------------------------------------------------------

TRadioWorker::TRadioWorker(TRadioConversation& conversation, Int64 blockPauseMicros, Int64 ackPauseMicros)
    : TThread(true), FLink(conversation), FBlockPauseMicros(blockPauseMicros),
      FAckPauseMicros(ackPauseMicros) {
    // The worker keeps the pauses: it is to wake on time however busy the machine is.
    SetPriority(tpHigher);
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
    FLink.FReplied->Set();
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

void TRadioWorker::ReportOnce(const String& text) {
    if (FLink.Reply.ErrorReported.exchange(true)) return;
    TRadioConversation& link = FLink;
    Queue([&link, text] { link.WorkerPrompt(text); });
}

bool TRadioWorker::Greet() {
    TRadioConversation& link = FLink;
    // The handshake's time is counted from before its bytes, as its first look shows.
    const Int64 startedAt = ClockMonotonicMicros();
    RadioWorkerStep(TRadioWorkerStep::Command);
    try {
        std::lock_guard<std::mutex> guard(FSendLock);
        if (GetTerminated()) return false;
        link.SendHandshake();
    } catch (...) {
        ReportOnce(PromptTexts->LPortError);
        return false;
    }
    RadioWorkerStep(TRadioWorkerStep::Written);
    if (!AwaitReply(ReplyPauseMicros, link.FHeadLimitMs, startedAt + Int64(link.FHeadLimitMs) * 1000, true))
        return false;

    link.TransferState = 2;
    RadioWorkerStep(TRadioWorkerStep::Command);
    const Int64 moment = AwaitCommandMoment();
    {
        std::lock_guard<std::mutex> guard(FSendLock);
        if (GetTerminated()) return false;
        try {
            // What came after the handshake's answer is not the identification.
            link.ArmReply(8, 1, TReplyStart::Identification);
            const Byte stx = Stx;
            link.myPort->WriteBlockAt(&stx, 1, moment);
        } catch (...) {
            // A device gone fails the request; the identification is awaited all the same, and
            // the wait below reports what does not come.
            if (!link.FAwaitingReply) link.ArmReply(8, 1, TReplyStart::Identification, nullptr, false);
        }
    }
    RadioWorkerStep(TRadioWorkerStep::Written);
    if (!AwaitReply(ReplyPauseMicros, link.FHeadLimitMs,
                    link.FCommandAt.load() + Int64(link.FHeadLimitMs) * 1000, true))
        return false;
    // The first command follows the identification: its pause runs from that reply, and lasts
    // until a second identification right behind it could be whole (the look for one is made
    // just before the command goes), whatever framing the radio sends with, and in the program's
    // hands through an adapter that hands the line's bytes over with a later packet than the
    // first identification's.
    FLookAt = link.FReplyAt.load() + AnswerCarriedMicros(8) + AdapterPacketMicros;
    FSendAfter = std::max(FSendAfter, FLookAt + LookLeadMicros);
    if (!Identified(BytesToText(link.Reply.RxBuffer.data(), 8))) return false;
    link.TransferState = 0;
    Transferring = true;
    return true;
}

bool TRadioWorker::Transfer() {
    try {
        if (!Greet()) return false;
        FCodec = std::make_unique<TBWriteRead>();
        return Run();
    } catch (...) {
        // A cell that cannot be encoded, a port error or a failed hand-off: the attempt fails and
        // Execute reports it once.
        FCodec.reset();
        return false;
    }
}

bool TRadioWorker::NoAnswer(bool handshake) {
    TRadioConversation& link = FLink;
    if (!link.Reply.ErrorReported.exchange(true)) Queue([&link, handshake] { link.AnswerMissing(handshake); });
    return false;
}

bool TRadioWorker::AwaitReply(Int64 pauseMicros, DWORD limitMs, Int64 firstLookAt, bool handshake) {
    TRadioConversation& link = FLink;
    Int64 lookAt = firstLookAt;
    for (;;) {
        link.WaitForReply(lookAt);
        if (GetTerminated()) return false;
        if (!link.FAwaitingReply) break;
        if (ClockMonotonicMicros() < lookAt) continue;
        // The time the radio has runs from the moment the device took the command; an answer
        // whose bytes came within it is taken however late this looks. While no beginning of the
        // reply was found among the bytes held (noise that came first), its first byte is still
        // missing: the system may hold it yet, and it is looked for before those bytes are judged.
        Integer missing = link.Reply.ExpectedCount;
        {
            std::lock_guard<std::mutex> guard(link.FReplyLock);
            if (!link.FReplyBegun) missing = std::max<Integer>(missing, 1);
        }
        const Int64 due = AnswerDueIn(*link.myPort, link.FCommandAt, missing, limitMs, link.FCommandBytes);
        if (due > 0) {
            lookAt = ClockMonotonicMicros() + due;
            continue;
        }
        // Bytes came after the command in which no beginning was found: they are the radio's
        // answer, and judged as such.
        if (link.TakeHeld()) break;
        {
            std::lock_guard<std::mutex> guard(link.FReplyLock);
            // Complete meanwhile: taken.
            if (!link.FAwaitingReply) break;
            link.FAwaitingReply = false;
            link.Reply.ReplyTimedOut = true;
        }
        return NoAnswer(handshake);
    }
    RadioWorkerStep(TRadioWorkerStep::Replied);
    // The pause after the reply runs from the moment its last byte came from the device; what
    // the worker does with the reply meanwhile (the next record) takes none of it.
    FSendAfter = link.FReplyAt.load() + pauseMicros;
    return !link.Reply.ReplyTimedOut && !GetTerminated();
}

Int64 TRadioWorker::AwaitCommandMoment() {
    const Int64 lead = ClockGetMode() == TClockMode::Real ? CommandLeadMicros : 0;
    PauseUntilMicros(std::max(FSendAfter - lead, FLookAt));
    return FSendAfter;
}

bool TRadioWorker::WriteAfterPause(const Byte* bytes, Integer length, Integer replyLength) {
    RadioWorkerStep(TRadioWorkerStep::Command);
    Int64 moment = AwaitCommandMoment();
    // A second identification within the first one's pause: one of the two was not the radio's
    // (noise that copies an identification), and nothing tells which. While bytes behind the first
    // may still become one, the command waits for them, a byte time at a time, until the radio's
    // time for an answer has run out since the first one came.
    const Int64 lookUntil = FLink.FReplyAt.load() + Int64(FLink.FReplyLimitMs) * 1000;
    for (bool lastLook = ClockMonotonicMicros() >= lookUntil;;) {
        RadioWorkerStep(TRadioWorkerStep::Look);
        using TFound = TRadioConversation::TSecondIdentification;
        const TFound look = FLink.SecondIdentification(lastLook);
        if (look == TFound::Whole) return false;
        if (look == TFound::None) break;
        if (GetTerminated()) return false;
        FLookAt = ClockMonotonicMicros() + AnswerCarriedMicros(1);
        if (FLookAt >= lookUntil) {
            FLookAt = lookUntil;
            lastLook = true;
        }
        FSendAfter = FLookAt + (ClockGetMode() == TClockMode::Real ? LookLeadMicros : 0);
        moment = AwaitCommandMoment();
    }
    FLookAt = -1;
    {
        std::lock_guard<std::mutex> guard(FSendLock);
        if (GetTerminated()) return false;
        if (replyLength > 0)
            FLink.BeginReply(bytes, length, replyLength, moment);
        else
            FLink.myPort->WriteBlockAt(bytes, length, moment);
    }
    if (replyLength > 0) RadioWorkerStep(TRadioWorkerStep::Written);
    return true;
}

bool TRadioWorker::Exchange(const Byte* bytes, Integer length, Integer replyLength, Int64 pauseMicros) {
    // The worker keeps the reply's time itself: nothing but the line stands between the reply
    // and the next command.
    if (!WriteAfterPause(bytes, length, replyLength)) return false;
    const Int64 limit = Int64(FLink.FReplyLimitMs) * 1000;
    return AwaitReply(pauseMicros, FLink.FReplyLimitMs, ClockMonotonicMicros() + limit, false);
}

bool TRadioWorker::SendCommand(const Byte* bytes, Integer length, Integer replyLength) {
    return Exchange(bytes, length, replyLength, FBlockPauseMicros);
}

const Byte* TRadioWorker::ReadHalfBlock(Integer address) {
    const Byte command[4] = {'R', Byte((address >> 8) & 0xFF), Byte(address & 0xFF), 8};
    for (int read = 0; read < 2; ++read) {
        if (!SendCommand(command, 4, 12)) return nullptr;
        // A reply that echoes another address or length is not this command's (noise on the line
        // ran into it): a line fault. The radio's first byte differs from radio to radio.
        if (!std::equal(command + 1, command + 4, FLink.Reply.RxBuffer.begin() + 1)) return nullptr;
        if (!ExchangeAck()) return nullptr;
        if (!FLink.TakeAmbiguous()) return FLink.FReadReply.data();
    }
    NoAnswer(false);
    return nullptr;
}

bool TRadioWorker::ExchangeAck() {
    const Byte ack = Ack;
    // The reply's time guards the exchange too: a silent radio cannot keep the worker waiting.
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

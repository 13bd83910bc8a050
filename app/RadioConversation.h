// The conversation with the radio that the read and the write dialogs hold alike: the port, the
// handshake and the identification (on the user-interface thread), then a worker that sends the
// block commands one at a time and waits for each reply, the timers that wait for the radio's
// answers, the pauses, the prompts when the radio keeps silent, and the end command. The dialogs
// keep what differs: which blocks their worker reads or writes, the model check, the progress and
// the result.
//
// A dialog holds the conversation as a base, so the parts of its form (the port, the timers, the
// buttons, the bar) and the transfer's state are the dialog's members under the names its form
// and its callers use.
//
// Threads: the port's receive handler, the timers and the controls belong to the user-interface
// thread. The worker and the receive handler take turns on the reply state: the worker sets it up
// and writes its command (BeginReply), the receive handler fills the buffer, stops the reply timer
// and lets the worker go on. The worker reaches the controls only through Synchronize and Queue.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/WriteRead.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Threads.h"

class TQelComPort;
class TqzButton;
class TqzProgressBar;
class TRadioWorker;

// The reply state of one kind of transfer, shared by its dialog and its worker, which take turns.
struct TRadioReplyState {
    std::array<Byte, 49> RxBuffer{};
    std::atomic<Integer> ExpectedCount{0}; // reply bytes still awaited
    std::atomic<bool> ErrorReported{false}; // a communication prompt was shown for this attempt
    std::atomic<bool> ReplyTimedOut{false}; // the awaited reply did not come
};

// Waits until the port has sent everything it was given, looking again as soon as the bytes
// still to go can have left at 9600 baud (at most 50 ms later); false when it gives up after
// about 5 s, and when the port's device has gone away or failed a write, or the port is closed.
bool WaitPortOutputDrained(TQelComPort& port);

// Windows, controls, timers and grids belong to the user-interface thread: raises EThread on
// another thread.
void RequireMainThread(const char* what);

class TRadioConversation {
public:
    // When a reply that did not come gives OK back: before the prompt asks, or once it is
    // answered.
    enum class TOkAgain { BeforeAsking, OnceAnswered };

    // reply: the transfer's reply state. clearBuffersOnOpen: the port's buffers are cleared as
    // it opens (else each attempt clears them).
    TRadioConversation(TRadioReplyState& reply, bool clearBuffersOnOpen, TOkAgain okAgain);
    virtual ~TRadioConversation();

    // Sets the port up and opens it; false (after "LPortError") when that fails.
    bool OpenPort();
    // 0x02, then the entry code: the radio enters programming mode and answers 0x06.
    void SendHandshake();

    TqzProgressBar* pBar = nullptr;
    TqzButton* btnOk = nullptr;
    TqzButton* btnCancel = nullptr;
    TQelComPort* myPort = nullptr;
    TTimer* TryTime = nullptr;
    TTimer* HeadTime = nullptr;
    TTimer* CloseTime = nullptr;

    Integer TransferState = 0; // 0 worker, 1 handshake sent, 2 identification asked, 5 finished
    Integer RxCount = 0;       // counted by the receive handler only
    // The port opened for this dialog at least once (the caller may say it is there again).
    bool PortOpened = false;

protected:
    // What differs, on the user-interface thread.
    // The radio's identification (its 8 characters) came; both timers are off. The dialog checks
    // it and either starts its worker (TransferState 0, StartWorker) or ends the attempt
    // (TransferState 5).
    virtual void RadioIdentified(const String& ident) = 0;
    // The dialog's OK, as the handshake timer's Retry runs it.
    virtual void ClickOk() = 0;
    // A new attempt after a reply that did not come (once OK is given back and the bar is at 0).
    virtual void RetryAfterSilence() = 0;

    // The parts of the form, found by their names; the timers' intervals are the time the radio
    // has to answer.
    void FindParts(TForm& form);
    // The form is active again (after every prompt), or an attempt ended: when no attempt is
    // talking to the radio and Ok cannot take the focus (an attempt that ended leaves it
    // disabled), Cancel takes it, so that the button that shows the focus is the one Enter and
    // Space press, not a disabled default button.
    void FormActivated();
    // An attempt is over and Ok may start the next: Ok is enabled and takes the focus.
    void GiveOkBack();
    // The form is shown: a new attempt's state, the form's texts, the port opened (the closing
    // timer runs when it cannot be).
    void ShowConversation(TForm& form);
    // The form closes: the worker ends, the timers stop and the port closes.
    void EndConversation();
    // A worker of the attempt before is over, or is given up now, before a new handshake; a
    // port whose device went away is opened again. False (after "LPortError") when that fails.
    bool NewAttempt();
    // Disables OK, waits pauseMs, starts the handshake timer and sends the handshake.
    void StartHandshake(Int64 pauseMs);
    // "LPortError", unless this attempt has reported already.
    void ReportPortError();

    // The receive handler: collects reply bytes and acts on a complete reply.
    void TakeReply(Word msg, Word data);
    // The timer that waits for a block command's reply, and the one that waits for the
    // handshake's answers.
    void ReplyTimerFired();
    void HandshakeTimerFired();
    // After a failure in a handler: the timer that waits for the answer awaited runs, so the
    // attempt ends in the communication error should the answer not come.
    void KeepAnswerTimerRunning();

    // Stops a worker there may be, and starts the one `make` gives, with onEnd as its
    // termination handler.
    void StartWorker(const std::function<std::unique_ptr<TRadioWorker>()>& make, TNotifyEvent onEnd);
    // Releases a worker that may still wait, waits for its end and frees it. quiet: the
    // attempt is given up on purpose, so the worker reports nothing.
    void StopWorker(bool quiet);
    TRadioWorker* Worker() const { return FWorker.get(); }

    TRadioReplyState& Reply;

private:
    friend class TRadioWorker;
    // From the worker: sets the reply state up for a reply of replyLength bytes and writes the
    // command.
    void BeginReply(const Byte* bytes, Integer length, Integer replyLength);
    // Run through Synchronize by the worker once its command is written: starts the reply timer
    // unless the reply has already come. The receive handler stops it when it releases the worker.
    void StartReplyTimer();

    TForm* FForm = nullptr;
    const bool FClearBuffersOnOpen;
    const TOkAgain FOkAgain;
    std::unique_ptr<TRadioWorker> FWorker;
    // A command's reply is awaited: set by the worker before it writes, cleared on this thread.
    std::atomic<bool> FAwaitingReply{false};
    // The worker's commands so far, counted as each is written, and the one whose reply the
    // receive handler collects (user-interface thread).
    std::atomic<Integer> FCommandNumber{0};
    // The length of the worker's last command: the radio has it once the line has carried it.
    std::atomic<Integer> FCommandBytes{1};
    Integer FTakenCommand = 0;
    // When the byte that completed the last reply came from the device (the monotonic clock's
    // microseconds): the pause before the next command runs from there.
    std::atomic<Int64> FReplyAt{0};
    // When the last command awaiting an answer was written (the monotonic clock's microseconds).
    std::atomic<Int64> FCommandAt{0};
    // How long the radio has for a block command's reply and for the handshake's answers (the
    // stored intervals of the two timers; a timer started again for the rest of that time
    // changes its interval).
    DWORD FReplyLimitMs = 100;
    DWORD FHeadLimitMs = 500;
};

// A transfer's worker: the block commands, each followed by its reply, with the pauses between
// them, and the end command. Created for one attempt; the conversation frees it.
class TRadioWorker : public TThread {
public:
    // blockPauseMicros: the pause after a block command's reply, before the next command;
    // ackPauseMicros: the one after an acknowledgement's reply.
    TRadioWorker(TRadioConversation& conversation, Int64 blockPauseMicros, Int64 ackPauseMicros);

    // Writes a command and waits for its reply of replyLength bytes; true when it came.
    bool SendCommand(const Byte* bytes, Integer length, Integer replyLength);
    // 0x06 for 0x06; true when the radio answered 0x06.
    bool ExchangeAck();
    // 'E', then waits until the port has sent everything; true once it has (false for a worker
    // released meanwhile, an output that does not drain, a device lost or a port closed).
    bool SendEnd();

    // From the user-interface thread: ends the attempt. A waiting worker is released, and the
    // worker sends nothing more.
    void Release();

    // Set when the transfer succeeded.
    bool Succeeded = false;

protected:
    void Execute() override;
    // Run first, on the worker's thread.
    virtual void Starting() {}
    // The transfer, with the codec made; true when it is complete. What it throws fails it.
    virtual bool Run() = 0;

    // For a derived worker's destructor: Execute uses the derived members, so it must have ended
    // before they go.
    void EndAndWait();
    // One step of the progress bar, queued: the next command goes out meanwhile.
    void Advance();
    // The end command, then the bar full; true when the transfer is complete.
    bool Finish();

    TRadioConversation& FLink;
    Integer FAddress = -8;
    std::unique_ptr<TBWriteRead> FCodec;

private:
    // Run, with a codec of its own.
    bool Transfer();
    // A command and its reply, with the pause that follows the reply.
    bool Exchange(const Byte* bytes, Integer length, Integer replyLength, Int64 pauseMicros);
    // Waits until the receive handler or the reply timer lets the worker go on; the next command
    // waits pauseMicros after the reply.
    bool AwaitReply(Int64 pauseMicros);
    // Waits out the pause after the last reply, then sets the reply state up for replyLength
    // bytes and writes the command (just writes it for 0); false when the attempt was given up.
    bool WriteAfterPause(const Byte* bytes, Integer length, Integer replyLength);

    const Int64 FBlockPauseMicros;
    const Int64 FAckPauseMicros;
    // When the next command may go (the monotonic clock's microseconds).
    Int64 FSendAfter = 0;
    // Held while a command is written; Release takes it.
    std::mutex FSendLock;
};

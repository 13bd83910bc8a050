// The conversation with the radio that the read and the write dialogs hold alike: the port, then
// a worker that enters the radio's programming mode (the handshake), asks for its identification,
// sends the block commands one at a time and waits for each reply, with the pauses between them
// and the end command; the prompts when the radio keeps silent. The dialogs keep what differs:
// which blocks their worker reads or writes, the model check, the progress and the result.
//
// A dialog holds the conversation as a base, so the parts of its form (the port, the timers, the
// buttons, the bar) and the transfer's state are the dialog's members under the names its form
// and its callers use.
//
// Threads: the conversation with the radio waits for nothing but the line. While an attempt runs,
// the port's notices go to a handler on the port's own dispatch thread (TakeReply), which fills
// the reply buffer and wakes the worker; the worker keeps the time the radio has for each answer
// itself. The controls, the prompts and the timers belong to the user-interface thread: the
// worker reaches them only through queued calls (the progress steps, which it never waits for)
// and, once the radio has nothing more to hear, Synchronize (the ending).
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/RadioSend.h"
#include "app/WriteRead.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/SyncObjs.h"
#include "platform/runtime/Threads.h"

class TQelBaseDispatcher;
class TQelComPort;
class TqzButton;
class TqzProgressBar;
class TRadioWorker;

// The reply state of one kind of transfer, shared by its dialog, its worker and the handler on
// the port's dispatch thread (under the conversation's reply lock).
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
    // From the worker: 0x02, then the entry code: the radio enters programming mode and answers
    // 0x06. The answer is awaited from just before the last letter goes.
    void SendHandshake();

    // The receive handler: collects reply bytes while the worker awaits a reply, and wakes it
    // once the reply is complete; drops what comes while nothing is awaited. Called on the
    // port's dispatch thread while an attempt runs, and by the dialog's OnTrigger handler
    // otherwise.
    //
    // Every byte taken in goes to the log of the command it came after, with its stamp and what the
    // line can have carried back by then (AnswerRoom); while a reply is awaited the log is weighed
    // (WeighReadings) after each notice, and the first reading that came in time is the reply. A
    // read's reply is settled once the acknowledgement after it is answered, by the same rule over
    // every byte from the read's command on. The answer to a write is the first byte that came in
    // time. Bytes in which no beginning was found are the reply once its time is up, where they
    // read one way, and judged as such (a wrong echo or acknowledgement, an unknown model); the
    // handshake has no answer without its 0x06.
    void TakeReply(Word msg, Word data);

    // The worker's wait for an answer in progress, for tests that play the time a silent radio
    // makes pass: Serial counts the waits, Command the commands that await an answer (the
    // handshake first), Ms is how long this wait lasts (0 while the worker waits for none).
    struct TAnswerWait {
        Integer Serial = 0;
        Integer Command = 0;
        DWORD Ms = 0;
    };
    TAnswerWait AnswerWait() const;

    TqzProgressBar* pBar = nullptr;
    TqzButton* btnOk = nullptr;
    TqzButton* btnCancel = nullptr;
    TQelComPort* myPort = nullptr;
    TTimer* TryTime = nullptr;
    TTimer* HeadTime = nullptr;
    TTimer* CloseTime = nullptr;

    // 0 worker transferring, 1 handshake sent, 2 identification asked, 5 finished.
    std::atomic<Integer> TransferState{0};
    Integer RxCount = 0; // under the reply lock
    // The port opened for this dialog at least once (the caller may say it is there again).
    bool PortOpened = false;

protected:
    // What differs, on the user-interface thread.
    // The dialog's OK, as the Retry of an unanswered handshake runs it.
    virtual void ClickOk() = 0;
    // A new attempt after a reply that did not come (once OK is given back and the bar is at 0).
    virtual void RetryAfterSilence() = 0;
    // Starts the dialog's worker for a new attempt (StartWorker).
    virtual void StartAttempt() = 0;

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
    // Disables OK, waits pauseMs, and starts the attempt's worker, which sends the handshake.
    void StartHandshake(Int64 pauseMs);
    // "LPortError", unless this attempt has reported already.
    void ReportPortError();
    // The timers that waited for the radio's answers: the worker keeps that time now, so they
    // only stop.
    void ReplyTimerFired();
    void HandshakeTimerFired();

    // Stops a worker there may be, and starts the one `make` gives, with onEnd as its
    // termination handler; the port's notices go to TakeReply on its dispatch thread from now on.
    void StartWorker(const std::function<std::unique_ptr<TRadioWorker>()>& make, TNotifyEvent onEnd);
    // Releases a worker that may still wait, waits for its end and frees it; the port's notices
    // go back to the dialog. quiet: the attempt is given up on purpose, so the worker reports
    // nothing.
    void StopWorker(bool quiet);
    TRadioWorker* Worker() const { return FWorker.get(); }

    TRadioReplyState& Reply;

private:
    friend class TRadioWorker;
    // The port's notice on its dispatch thread.
    void LineNotice(UINT msg, WPARAM wParam, LPARAM lParam);
    // From the worker: the reply state set up for a reply of replyLength bytes that begins as
    // `start` says (echo: a read's address and length), so that TakeReply collects what comes
    // from now on; what came before is discarded when clearInput.
    void ArmReply(Integer replyLength, Integer commandBytes, TReplyStart start, const Byte* echo = nullptr,
                  bool clearInput = true);
    // From the worker: ArmReply, then the command given to the port for the device at
    // `moment` (-1: at once).
    void BeginReply(const Byte* bytes, Integer length, Integer replyLength, Int64 moment = -1);
    // In TakeReply: how many bytes of the answer the port can have had in hand at `at`, by what
    // the line can have carried since the radio could have had the command; 0 for a byte that
    // came before an answer could (under the reply lock).
    Integer AnswerRoom(TQelBaseDispatcher& port, Int64 at) const;
    // Takes up to `most` bytes the port holds into the log; false when there were none (under the
    // reply lock).
    bool TakeIn(TQelBaseDispatcher& port, Integer most);
    // In TakeReply: the log weighed, the reply taken when it is there (under the reply lock).
    void Weigh();
    // From the worker, once a reply came: whether the bytes from the read's command before it up to
    // this reply read as another reply too (WeighReadings; false when there was none to settle).
    bool TakeAmbiguous();
    // From the worker, when the reply's time ran out with no beginning found: the bytes held are
    // the reply where they read one way (WeighReadings). True when that completes it.
    bool TakeHeld();
    // From the worker, before the command that follows an identification: whether the bytes held
    // with it and since, those the port holds taken in, read as another identification too
    // (WeighReadings: Whole); whether bytes came after it that may still become one (Begun; on the
    // last look that is None).
    enum class TSecondIdentification { None, Begun, Whole };
    TSecondIdentification SecondIdentification(bool lastLook);
    // The reply that begins at `start` in the log is complete (under the reply lock).
    void ReplyComplete(Integer start);
    // From the worker: waits until the awaited reply came, the worker was released, or the
    // monotonic clock reads lookAt.
    void WaitForReply(Int64 lookAt);
    // Queued by the worker when the radio's answer did not come in its time (handshake: to the
    // handshake or the identification): "ComError" with Retry and Cancel, and what they do.
    void AnswerMissing(bool handshake);
    // Queued by the worker: a prompt of the attempt (its Retry and Cancel mean nothing).
    void WorkerPrompt(const String& text);

    TForm* FForm = nullptr;
    const bool FClearBuffersOnOpen;
    const TOkAgain FOkAgain;
    // A worker is being stopped (user-interface thread): what it queued has nothing more to say.
    bool FStopping = false;
    // The worker, the handler on the dispatch thread and the dialog share the reply state under
    // this lock; the handler sets FReplied (auto-reset) once a reply is complete, a release too.
    std::mutex FReplyLock;
    std::shared_ptr<TEventObject> FReplied;
    // A reply is awaited: set by the worker before it writes its command, cleared by the handler
    // once the reply is complete, or by the worker when its time ran out.
    std::atomic<bool> FAwaitingReply{false};
    // The commands that awaited an answer so far.
    std::atomic<Integer> FCommandNumber{0};
    // The reply awaited (under the reply lock): its length, what it begins with, and a read's
    // echo; the writes the port had given the device before its command, and how long after the
    // device began to take it the radio can have it; whether a beginning that came in time was found
    // among the bytes held.
    Integer FReplyLength = 0;
    TReplyStart FReplyStart = TReplyStart::AnyByte;
    std::array<Byte, 3> FEcho{};
    Int64 FGivenBefore = -1;
    Int64 FReachedMicros = 0;
    bool FReplyBegun = false;
    // What came since the last command, and where its reply began once complete (under the reply
    // lock). After an identification the bytes behind it stay there until the next command looks at
    // them.
    TLineLog FLog;
    Integer FAnswerStart = 0;
    bool FAfterIdentification = false;
    // The last reply was a read's (FReadReply): what came from its command on (FReadLog, its echo
    // FReadEcho) is kept until the reply after it settles it, and whether it reads another way too
    // (FAmbiguous; under the reply lock).
    std::atomic<bool> FSettling{false};
    std::array<Byte, 12> FReadReply{};
    TLineLog FReadLog;
    std::array<Byte, 3> FReadEcho{};
    bool FAmbiguous = false;
    // The length of the worker's last command: the radio has it once the line has carried it.
    std::atomic<Integer> FCommandBytes{1};
    // When the byte that completed the last reply came from the device (the monotonic clock's
    // microseconds): the pause before the next command runs from there.
    std::atomic<Int64> FReplyAt{0};
    // When the last command awaiting an answer was written (the monotonic clock's microseconds).
    std::atomic<Int64> FCommandAt{0};
    mutable std::mutex FWaitLock;
    TAnswerWait FWait;
    // How long the radio has for a block command's reply and for the handshake's answers (the
    // intervals of the two timers of the form).
    DWORD FReplyLimitMs = 100;
    DWORD FHeadLimitMs = 500;
    // Last: destroyed first, so a worker its owner did not stop is waited for while what it uses lives.
    std::unique_ptr<TRadioWorker> FWorker;
};

// An attempt's worker: the handshake and the identification, then the block commands, each
// followed by its reply, with the pauses between them, and the end command. Created for one
// attempt; the conversation frees it.
class TRadioWorker : public TThread {
public:
    // blockPauseMicros: the pause after a block command's reply, before the next command;
    // ackPauseMicros: the one after an acknowledgement's reply.
    TRadioWorker(TRadioConversation& conversation, Int64 blockPauseMicros, Int64 ackPauseMicros);

    // Writes a command and waits for its reply of replyLength bytes; true when it came.
    bool SendCommand(const Byte* bytes, Integer length, Integer replyLength);
    // Reads the half-block at `address`: the read command, its reply (which must echo the address
    // and the length), the acknowledgement; the reply's 12 bytes as settled once the
    // acknowledgement's answer came, valid until the next read. A reply that can be read as another
    // reply too is read again once; a second such reply is no answer (the communication error, whose
    // Retry reads again). Null when the read failed (reported).
    const Byte* ReadHalfBlock(Integer address);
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
    // Set once the radio was identified and the dialog let the transfer start.
    std::atomic<bool> Transferring{false};

protected:
    void Execute() override;
    // Run first, on the worker's thread.
    virtual void Starting() {}
    // The radio's identification (its 8 characters) came: the dialog's check, on the worker's
    // thread (its prompts through the user-interface thread); true lets the transfer start.
    // A refusal sets TransferState 5 and reports itself (ErrorReported).
    virtual bool Identified(const String& ident) = 0;
    // The transfer, with the codec made; true when it is complete. What it throws fails it.
    virtual bool Run() = 0;

    // For a derived worker's destructor: Execute uses the derived members, so it must have ended
    // before they go.
    void EndAndWait();
    // One step of the progress bar, queued: the next command goes out meanwhile.
    void Advance();
    // The end command, then the bar full; true when the transfer is complete.
    bool Finish();
    // A prompt of the attempt shown by the user-interface thread, unless the attempt has
    // reported already; the worker goes on meanwhile.
    void ReportOnce(const String& text);

    TRadioConversation& FLink;
    Integer FAddress = -8;
    std::unique_ptr<TBWriteRead> FCodec;

private:
    // The handshake and the identification; true when the transfer may start.
    bool Greet();
    // Greet, then Run with a codec of its own.
    bool Transfer();
    // A command and its reply, with the pause that follows the reply.
    bool Exchange(const Byte* bytes, Integer length, Integer replyLength, Int64 pauseMicros);
    // Waits for the reply armed last, looking first at firstLookAt (the monotonic clock's
    // microseconds) whether the radio's time of limitMs has run out, then as AnswerDueIn says;
    // the next command waits pauseMicros after the reply. A reply that does not come is
    // reported (handshake: as the handshake's or the identification's).
    bool AwaitReply(Int64 pauseMicros, DWORD limitMs, Int64 firstLookAt, bool handshake);
    // The radio's answer is missing (handshake: to the handshake or the identification): the
    // prompt is queued unless the attempt has reported already. False.
    bool NoAnswer(bool handshake);
    // Waits out the pause after the last reply, then sets the reply state up for replyLength
    // bytes and writes the command (just writes it for 0); false when the attempt was given up.
    bool WriteAfterPause(const Byte* bytes, Integer length, Integer replyLength);
    // Waits out the pause after the last reply until the next command is to be given to the
    // port, and returns the moment the port is to hand it to the device (the pause's end).
    Int64 AwaitCommandMoment();

    const Int64 FBlockPauseMicros;
    const Int64 FAckPauseMicros;
    // When the next command may go (the monotonic clock's microseconds).
    Int64 FSendAfter = 0;
    // No look for a second identification is made before this moment (-1: none is due).
    Int64 FLookAt = -1;
    // Held while a command is written; Release takes it.
    std::mutex FSendLock;
};

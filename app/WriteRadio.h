// "Write To Radio": the dialog that opens the port, enters the radio's programming mode,
// checks the radio's model against the current one and runs the write worker, which writes
// the radio memory record by record. The channel rows are taken from the channel table when
// the worker starts, and every record is encoded before the first command, so a cell that
// cannot be encoded sends nothing.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/WriteRead.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Threads.h"

class TCustomTambor;
class TQelComPort;
class TqzButton;
class TqzProgressBar;
class TfWriteRadio;

namespace WriteRadio {

// The reply state of the write, shared by the dialog (user-interface thread) and its worker,
// which take turns: the worker sets it up and writes its command, the receive handler fills the
// buffer, stops the reply timer and releases the worker.
extern std::array<Byte, 49> RxBuffer;
extern std::atomic<Integer> ExpectedCount; // reply bytes still awaited
extern std::atomic<bool> ErrorReported;    // a communication prompt was shown for this attempt
extern std::atomic<bool> ReplyTimedOut;    // the awaited reply did not come

// Waits until the port has sent everything it was given, looking again as soon as the bytes
// still to go can have left at 9600 baud (at most 50 ms later); false when it gives up after
// about 5 s, and when the port's device has gone away or failed a write, or the port is closed.
bool WaitOutputDrained(TQelComPort& port);

// The channel rows of the channel table as they were when the write started.
class TChannelSnapshot : public IChannelCells {
public:
    // Rows 2 .. channelCount + 1, columns 1 to 10.
    TChannelSnapshot(const TCustomTambor* grid, Integer channelCount);
    String GetForeText(Integer col, Integer row) const override;
    String GetBackText(Integer col, Integer row) const override;
    void SetForeText(Integer col, Integer row, const String& text) override;
    void SetBackText(Integer col, Integer row, const String& text) override;

private:
    struct TCell {
        String Fore, Back;
    };
    const TCell* Find(Integer col, Integer row) const;
    Integer FRows = 0;
    std::vector<TCell> FCells; // row-major, 11 columns
};

// The write worker, for one attempt; the dialog frees it.
class TSendThread : public TThread {
public:
    TSendThread(TfWriteRadio* dialog, std::unique_ptr<TChannelSnapshot> rows, const String& noneText);
    ~TSendThread() override;

    // The write sequence; true when it is complete.
    bool RunWrite();
    // Encodes channel `channel` from row channel + 1 of the snapshot (an empty RX gives a blank
    // record), appending to AppState's UsedBits and ScanBits.
    bool EncodeChannelRow(TRecord16& record, Integer channel);
    // Writes a command and waits for its reply of replyLength bytes; true when it came.
    bool SendCommand(const Byte* bytes, Integer length, Integer replyLength);
    // 0x06 for 0x06; true when the radio answered 0x06.
    bool ExchangeAck();
    // 'E', then waits until the port has sent everything; true once it has (false for a worker
    // released meanwhile, an output that does not drain, a device lost or a port closed).
    bool SendEnd();
    // One 16-byte record as two half-block writes ('W', or 'Y' for the settings record B).
    bool WriteMemoryBlock(const TRecord16& record);
    bool WriteSettingsBlock(const TRecord16& record);

    // From the user-interface thread: ends the attempt. A waiting worker is released, and the
    // worker sends nothing more.
    void Release();

    // Set when RunWrite returned true.
    bool Succeeded = false;

protected:
    void Execute() override;

private:
    // Waits until the receive handler or the reply timer lets the worker go on; the next command
    // waits pauseMicros after the reply.
    bool AwaitReply(Int64 pauseMicros);
    // Waits out the pause after the last reply, then sets the reply state up for replyLength
    // bytes and writes the command (just writes it for 0); false when the attempt was given up.
    bool WriteAfterPause(const Byte* bytes, Integer length, Integer replyLength);
    // A command and its reply, with the pause that follows the reply.
    bool Exchange(const Byte* bytes, Integer length, Integer replyLength, Int64 pauseMicros);
    bool WriteBlock(Byte letter, const TRecord16& record);
    void Advance();

    TfWriteRadio* FDialog;
    std::unique_ptr<TChannelSnapshot> FRows;
    String FNoneText;
    Integer FAddress = -8;
    std::unique_ptr<TBWriteRead> FCodec;
    // When the next command may go (the monotonic clock's microseconds).
    Int64 FSendAfter = 0;
    // Held while a command is written; Release takes it.
    std::mutex FSendLock;
};

} // namespace WriteRadio

class TfWriteRadio : public TForm {
    KOV_CLASS(TfWriteRadio, TForm)
public:
    explicit TfWriteRadio(TComponent* owner);
    ~TfWriteRadio() override;

    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void btnOkClick(TObject* sender);
    // The receive handler: collects reply bytes and acts on a complete reply.
    void myPortTrigger(TObject* cp, Word msg, Word triggerHandle, Word data);
    void TryTimeTimer(TObject* sender);
    void HeadTimeTimer(TObject* sender);
    void CloseTimeTimer(TObject* sender);

    // Sets the port up and opens it; false (after "LPortError") when that fails.
    bool OpenPort();
    void SendHandshake();
    // Starts an attempt: clears the port's buffers and sends the handshake.
    void StartTransfer();
    // The radio's identification against the current model: 1 refuse, 2 same model, 3 ask.
    Integer CheckRadioModel(const String& ident) const;
    // The worker's termination handler.
    void WriteFinished(TObject* sender);

    TqzProgressBar* pBar = nullptr;
    TqzButton* btnOk = nullptr;
    TqzButton* btnCancel = nullptr;
    TQelComPort* myPort = nullptr;
    TTimer* TryTime = nullptr;
    TTimer* HeadTime = nullptr;
    TTimer* CloseTime = nullptr;

    Integer TransferState = 0; // 0 worker, 1 handshake sent, 2 identification asked, 5 finished
    Integer RxCount = 0;
    // The channel table the rows are written from, and the text it shows for no tone.
    const TCustomTambor* ChannelGrid = nullptr;
    String NoneText;

    WriteRadio::TSendThread* GetWorker() const { return FWorker.get(); }

private:
    friend class WriteRadio::TSendThread;
    void StartWorker();
    // Releases a worker that may still wait, waits for its end and frees it. quiet: the
    // attempt is given up on purpose, so the worker reports nothing.
    void StopWorker(bool quiet);
    // From the worker: sets the reply state up for a reply of replyLength bytes and writes the
    // command.
    void BeginReply(const Byte* bytes, Integer length, Integer replyLength);
    // Run through Synchronize by the worker once its command is written: starts the reply timer
    // unless the reply has already come. The receive handler stops it when it releases the worker.
    void StartReplyTimer();

    std::unique_ptr<WriteRadio::TSendThread> FWorker;
    // A command's reply is awaited: set by the worker before it writes, cleared on this thread.
    std::atomic<bool> FAwaitingReply{false};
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

// "Write To Radio": the dialog that opens the port, enters the radio's programming mode,
// checks the radio's model against the current one and runs the write worker, which writes
// the radio memory record by record. The channel rows are taken from the channel table when
// the worker starts, and every record is encoded before the first command, so a cell that
// cannot be encoded sends nothing.
#pragma once

#include <memory>
#include <vector>

#include "app/RadioConversation.h"
#include "app/WriteRead.h"
#include "platform/classlib/Forms.h"

class TCustomTambor;
class TfWriteRadio;

namespace WriteRadio {

// The write's reply state, and its members under their own names.
inline TRadioReplyState Reply;
inline std::array<Byte, 49>& RxBuffer = Reply.RxBuffer;
inline std::atomic<Integer>& ExpectedCount = Reply.ExpectedCount;
inline std::atomic<bool>& ErrorReported = Reply.ErrorReported;
inline bool WaitOutputDrained(TQelComPort& port) { return WaitPortOutputDrained(port); }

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
class TSendThread : public TRadioWorker {
public:
    TSendThread(TfWriteRadio* dialog, std::unique_ptr<TChannelSnapshot> rows, const String& noneText);
    ~TSendThread() override;

    // The write sequence, once the worker has made its codec; true when it is complete.
    bool RunWrite();
    // Encodes channel `channel` from row channel + 1 of the snapshot (an empty RX gives a blank
    // record), appending to AppState's UsedBits and ScanBits.
    bool EncodeChannelRow(TRecord16& record, Integer channel);
    // One 16-byte record as two half-block writes ('W', or 'Y' for the settings record B).
    bool WriteMemoryBlock(const TRecord16& record);
    bool WriteSettingsBlock(const TRecord16& record);

protected:
    // The same model: the write starts; another of the same size, or an unknown one: after a
    // question; else "ModError".
    bool Identified(const String& ident) override;
    bool Run() override { return RunWrite(); }

private:
    bool WriteBlock(Byte letter, const TRecord16& record);
    // What CheckRadioCode said of a model the radio names: true lets the write go on (after the
    // question, asked once an attempt).
    bool ConfirmModel(Integer check);
    // Reads the first half of the radio's model record (then the acknowledgement exchange): true
    // when it names no other model than the data's, or the user lets it be overwritten.
    bool CheckModelRecord();
    // The user answered the question to overwrite a radio of another model with Yes.
    bool FForced = false;

    TfWriteRadio* FDialog;
    std::unique_ptr<TChannelSnapshot> FRows;
    String FNoneText;
};

} // namespace WriteRadio

class TfWriteRadio : public TForm, public TRadioConversation {
    KOV_CLASS(TfWriteRadio, TForm)
public:
    explicit TfWriteRadio(TComponent* owner);
    ~TfWriteRadio() override;

    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void btnOkClick(TObject* sender);
    // The receive handler: what comes while no attempt talks to the radio is dropped.
    void myPortTrigger(TObject* cp, Word msg, Word triggerHandle, Word data);
    void TryTimeTimer(TObject* sender);
    void HeadTimeTimer(TObject* sender);
    void CloseTimeTimer(TObject* sender);

    // Starts an attempt: clears the port's buffers and sends the handshake.
    void StartTransfer();
    // The radio's identification against the current model: 1 refuse, 2 same model, 3 ask.
    Integer CheckRadioModel(const String& ident) const;
    // The same for a model code (one in the radio's model record).
    Integer CheckRadioCode(const String& code) const;
    // The worker's termination handler.
    void WriteFinished(TObject* sender);

    // The channel table the rows are written from, and the text it shows for no tone.
    const TCustomTambor* ChannelGrid = nullptr;
    String NoneText;

    WriteRadio::TSendThread* GetWorker() const { return static_cast<WriteRadio::TSendThread*>(Worker()); }

protected:
    void ClickOk() override;
    void RetryAfterSilence() override;
    // The worker, with the channel rows as they are now.
    void StartAttempt() override;
    // Active again: Cancel takes the focus when Ok cannot.
    void Activate() override;
};

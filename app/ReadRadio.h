// "Read From Radio": the dialog that opens the port, enters the radio's programming mode,
// identifies the radio and runs the read worker, which reads the radio memory record by record.
// What the worker reads stays its own until the whole read has succeeded: channel rows go to
// the hidden staging grid, model, band, message and settings to the worker's own objects, and
// the termination handler makes them current.
#pragma once

#include <memory>

#include "app/RadioConversation.h"
#include "app/WriteRead.h"
#include "app/myFun.h"
#include "platform/classlib/Forms.h"

class TMacType;
class TCustomTambor;
class TfReadRadio;

namespace ReadRadio {

// The read's reply state, and its members under their own names.
inline TRadioReplyState Reply;
inline std::array<Byte, 49>& RxBuffer = Reply.RxBuffer;
inline std::atomic<Integer>& ExpectedCount = Reply.ExpectedCount;
inline std::atomic<bool>& ErrorReported = Reply.ErrorReported;
inline bool WaitOutputDrained(TQelComPort& port) { return WaitPortOutputDrained(port); }

// The read worker. Created for one attempt; it learns the radio's model code from the
// identification. The dialog frees it.
class TSendThread : public TRadioWorker {
public:
    explicit TSendThread(TfReadRadio* dialog);
    ~TSendThread() override;

    // Looks the code up in the model list; true when found.
    bool SelectModel(const String& code);
    // The read sequence, once the worker has made its codec; true when it is complete.
    bool RunRead();
    // Decodes one channel record for the staging grid (an empty channel leaves its row empty):
    // the row's cells go to the grid through a queued call.
    bool DecodeChannelRow(const TRecord16& record, Integer channel);
    // One 16-byte record as two half-block reads, each followed by an acknowledgement exchange.
    bool ReadMemoryBlock(TRecord16& record);

    // What was read, made current only after success.
    TMacType* Model = nullptr;
    String ModelCode; // from the model record
    String BandText;
    TFun Settings;
    TEnMsg Message;

protected:
    // Disables OK.
    void Starting() override;
    // A known model code lets the read start; else "ModError".
    bool Identified(const String& ident) override;
    bool Run() override { return RunRead(); }

private:
    TfReadRadio* FDialog;
    String FCode;
};

} // namespace ReadRadio

class TfReadRadio : public TForm, public TRadioConversation {
    KOV_CLASS(TfReadRadio, TForm)
public:
    explicit TfReadRadio(TComponent* owner);
    ~TfReadRadio() override;

    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void btnOkClick(TObject* sender);
    // The receive handler: what comes while no attempt talks to the radio is dropped.
    void myPortTrigger(TObject* cp, Word msg, Word triggerHandle, Word data);
    void TryTimeTimer(TObject* sender);
    void HeadTimeTimer(TObject* sender);
    void CloseTimeTimer(TObject* sender);

    // Characters 2 to 5 of the identification when the model list knows that code, else empty.
    String ModelCodeOfIdent(const String& ident) const;
    // The worker's termination handler.
    void ReadFinished(TObject* sender);

    // The result the caller asks for after the dialog closed.
    bool ReadSucceeded = false;
    // Where the channel rows go until the read has succeeded (the main window's staging grid).
    TCustomTambor* StagingGrid = nullptr;

    ReadRadio::TSendThread* GetWorker() const { return static_cast<ReadRadio::TSendThread*>(Worker()); }

protected:
    void ClickOk() override;
    void RetryAfterSilence() override;
    void StartAttempt() override;
    // Active again: Cancel takes the focus when Ok cannot.
    void Activate() override;

private:
    friend class ReadRadio::TSendThread;
    void ResetStaging(Integer channelCount);
    void CommitRead(ReadRadio::TSendThread& worker);
};

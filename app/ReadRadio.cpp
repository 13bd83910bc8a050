/*
 * Reads a radio's memory into the program. The dialog runs the conversation: the handshake, the
 * reply timers and the port's notices. Once an attempt starts, it starts a TSendThread worker.
 * After identification, the worker exchanges an acknowledgement, selects the model and reads
 * 16-byte records in a fixed order: block zero, one record per channel, then four text records,
 * settings A, the model record and settings B. Rows decoded on the worker are gathered in a
 * TRowCells and queued to the user-interface thread, which fills the staging grid and the progress
 * bar. ReadFinished then commits the model, band, message and settings to the program's state only
 * when the worker reports success.
 */
#include "app/ReadRadio.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/AllClass.h"
#include "app/MacType.h"
#include "app/RadioSend.h"
#include "grid/Tambor.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzProgressBar.h"

using namespace ReadRadio;

namespace {

// The cells of one decoded channel row, kept by the worker until the user-interface thread
// writes them into the staging grid (whose row is empty before).
class TRowCells : public IChannelCells {
public:
    String GetForeText(Integer col, Integer row) const override { return Find(col, row, &TCell::Fore); }
    String GetBackText(Integer col, Integer row) const override { return Find(col, row, &TCell::Back); }
    void SetForeText(Integer col, Integer row, const String& text) override { At(col, row).Fore = text; }
    void SetBackText(Integer col, Integer row, const String& text) override { At(col, row).Back = text; }
    bool Empty() const { return FCells.empty(); }
    // Cells outside the grid's current size are skipped, and only a side that was set is written,
    // so a side the codec never set leaves the grid's text as it was.
    void CopyTo(TCustomTambor& grid) const {
        for (const TCell& cell : FCells) {
            if (cell.Row >= grid.GetRowCount() || cell.Col >= grid.GetColCount()) continue;
            if (cell.Fore) grid.CellAt(cell.Col, cell.Row).ForeText = *cell.Fore;
            if (cell.Back) grid.CellAt(cell.Col, cell.Row).BackText = *cell.Back;
        }
    }

private:
    struct TCell {
        Integer Col, Row;
        std::optional<String> Fore, Back;
    };
    // Linear search, so setting the same cell twice overwrites it rather than adding a second
    // entry; a cell never set is created with neither side present.
    TCell& At(Integer col, Integer row) {
        for (TCell& cell : FCells)
            if (cell.Col == col && cell.Row == row) return cell;
        return FCells.emplace_back(TCell{col, row, {}, {}});
    }
    // Gives an empty string both for a cell never set and for a side of it never set.
    String Find(Integer col, Integer row, std::optional<String> TCell::*text) const {
        for (const TCell& cell : FCells)
            if (cell.Col == col && cell.Row == row) return (cell.*text).value_or(String());
        return String();
    }
    std::vector<TCell> FCells;
};

} // namespace

// ---- The worker -------------------------------------------------------------------------------

TSendThread::TSendThread(TfReadRadio* dialog)
    : TRadioWorker(*dialog, ReplyPauseMicros, ReplyPauseMicros), FDialog(dialog) {}

TSendThread::~TSendThread() { EndAndWait(); }

// Controls belong to the user-interface thread, so the worker only queues the disabling of OK.
void TSendThread::Starting() {
    TfReadRadio* dialog = FDialog;
    Queue([dialog] {
        RequireMainThread("Disabling OK");
        dialog->btnOk->SetEnabled(false);
    });
}

// An empty code means the identification names no model the list knows: the state is set to 5 and
// ModError is reported once before false is returned.
bool TSendThread::Identified(const String& ident) {
    // The model list is not changed while the dialog is up.
    FCode = FDialog->ModelCodeOfIdent(ident);
    if (!FCode.empty()) return true;
    FDialog->TransferState = 5;
    ReportOnce(PromptTexts->ModError);
    return false;
}

bool TSendThread::SelectModel(const String& code) {
    Model = ModelList->FindModelByCode(code);
    return Model != nullptr;
}

// FAddress is advanced by 8 before each half. From -8, the first record's halves come from 0 and
// 8, leaving FAddress at 8, and the next record's from 16 and 24. Bytes 4 to 11 of each reply,
// past its own byte and the echoed address and length, fill one half of the record.
bool TSendThread::ReadMemoryBlock(TRecord16& record) {
    for (std::size_t half = 0; half < 2; ++half) {
        FAddress += 8;
        // The radio's reply: a first byte of its own, the address and the length, then the data.
        const Byte* reply = ReadHalfBlock(FAddress);
        if (!reply) return false;
        std::copy(reply + 4, reply + 12, record.begin() + half * 8);
    }
    Advance();
    return true;
}

// When the codec wrote no cell, nothing is queued. Otherwise the shared pointer keeps the cells
// alive until the queued copy runs.
bool TSendThread::DecodeChannelRow(const TRecord16& record, Integer channel) {
    auto cells = std::make_shared<TRowCells>();
    const bool decoded = FCodec->DecodeChannelRow(record, *cells, channel + 1);
    if (cells->Empty()) return decoded;
    // The grid belongs to the user-interface thread: the row goes there queued, in order with
    // the bar's steps, and the next command goes out meanwhile.
    TfReadRadio* dialog = FDialog;
    Queue([dialog, cells] {
        RequireMainThread("The staging grid");
        if (dialog->StagingGrid) cells->CopyTo(*dialog->StagingGrid);
    });
    return decoded;
}

bool TSendThread::RunRead() {
    if (!ExchangeAck()) return false;
    if (!SelectModel(FCode)) return false;
    const Integer count = Model->ChannelCount;
    TfReadRadio* dialog = FDialog;
    // Queued rather than done here, because the staging grid and the bar belong to the
    // user-interface thread; the worker carries on with the next command meanwhile.
    Queue([dialog, count] {
        dialog->ResetStaging(count);
        RequireMainThread("The progress bar");
        dialog->pBar->GetBarProperties()->SetMax(count + 6);
        dialog->pBar->SetPosition(0);
    });
    // Starts at -8 so that the first record read, block zero, begins at address 0.
    FAddress = -8;

    TRecord16 record;
    if (!ReadMemoryBlock(record)) return false;
    FCodec->DecodeBlockZero(record);
    for (Integer channel = 1; channel <= count; ++channel) {
        if (!ReadMemoryBlock(record)) return false;
        DecodeChannelRow(record, channel);
    }
    // Steps over GapBlocks records of 16 bytes without reading them.
    FAddress += 16 * Model->GapBlocks;

    // Four text records, joined two by two into the message's two lines.
    String texts[4];
    for (String& text : texts) {
        if (!ReadMemoryBlock(record)) return false;
        text = FCodec->DecodeText(record);
    }
    Message.LineA = texts[0] + texts[1];
    Message.LineB = texts[2] + texts[3];

    if (!ReadMemoryBlock(record)) return false;
    FCodec->DecodeSettingsA(record, Settings);

    if (!ReadMemoryBlock(record)) return false;
    Integer bandCode = 0;
    // A record naming another model the program knows than the identification did: the
    // identification was not the radio's (noise that copies one), and the data are another
    // model's. A record naming no model (a blank radio) leaves the identified model's code.
    String recordCode;
    FCodec->DecodeModelRecord(record, recordCode, bandCode);
    // The check runs before the model's own record is decoded into Model, so data of another model
    // never reach it.
    if (const TMacType* named = ModelList->FindModelByCode(recordCode); named && named != Model) {
        FDialog->TransferState = 5;
        ReportOnce(PromptTexts->ModError);
        return false;
    }
    FCodec->DecodeModelRecord(record, *Model, ModelCode, bandCode);
    BandText = ModelBandOf(*Model, *BandList, bandCode);

    // Because ReadMemoryBlock adds 8 first, settings B's halves come from 0x2B0 and 0x2B8.
    FAddress = 0x2A8;
    if (!ReadMemoryBlock(record)) return false;
    FCodec->DecodeSettingsB(record, Settings);

    return Finish();
}

// ---- The dialog -------------------------------------------------------------------------------

TfReadRadio::TfReadRadio(TComponent* owner)
    : TForm(owner), TRadioConversation(ReadRadio::Reply, true, TOkAgain::OnceAnswered) {
    AfterConstruction();
    FindParts(*this);
}

TfReadRadio::~TfReadRadio() { StopWorker(true); }

void TfReadRadio::FormShow(TObject*) {
    ReadSucceeded = false;
    ShowConversation(*this);
}

void TfReadRadio::FormClose(TObject*, TCloseAction&) { EndConversation(); }

void TfReadRadio::btnOkClick(TObject*) {
    ReadSucceeded = false;
    if (!NewAttempt()) return;
    StartHandshake(500);
}

// Returns the code only when the model list knows it; otherwise it returns an empty string, which
// Identified takes as an unknown model.
String TfReadRadio::ModelCodeOfIdent(const String& ident) const {
    const String code = Copy(ident, 2, 4);
    return ModelList->FindModelByCode(code) ? code : String();
}

void TfReadRadio::myPortTrigger(TObject*, Word msg, Word, Word data) { TakeReply(msg, data); }

void TfReadRadio::StartAttempt() {
    StartWorker([this] { return std::make_unique<TSendThread>(this); },
                MakeEvent(this, &TfReadRadio::ReadFinished));
}

// Shrinking to two rows before growing drops the rows of an earlier attempt: for 128 channels the
// grid then has 130 rows.
void TfReadRadio::ResetStaging(Integer channelCount) {
    RequireMainThread("The staging grid");
    if (!StagingGrid) return;
    StagingGrid->SetRowCount(2);
    StagingGrid->SetRowCount(channelCount + 2);
}

void TfReadRadio::TryTimeTimer(TObject*) { ReplyTimerFired(); }

void TfReadRadio::Activate() {
    TForm::Activate();
    FormActivated();
}

void TfReadRadio::ClickOk() { btnOkClick(btnOk); }

void TfReadRadio::RetryAfterSilence() { btnOkClick(btnOk); }

void TfReadRadio::HeadTimeTimer(TObject*) { HandshakeTimerFired(); }

// Disabled first, so it fires once; the form closes only when the last wait for a reply did not
// time out.
void TfReadRadio::CloseTimeTimer(TObject*) {
    CloseTime->SetEnabled(false);
    if (!Reply.ReplyTimedOut) Close();
}

// The state becomes 5 whatever the outcome. A missing or failed worker commits nothing, while a
// successful one stops the reply timer, commits, and starts the close timer.
void TfReadRadio::ReadFinished(TObject* sender) {
    RequireMainThread("The read's end");
    TransferState = 5;
    auto* worker = dynamic_cast<TSendThread*>(sender);
    // Success is what the read returned, not how far the bar got.
    if (!worker || !worker->Succeeded) {
        // The worker's own prompt came while it still ran; Ok stays disabled.
        FormActivated();
        return;
    }
    TryTime->SetEnabled(false);
    ShowPrompt(PromptTexts->Confirmation, PromptTexts->ReadOk, 1);
    CommitRead(*worker);
    CheckFunctionSettings();
    AppState->Modified = true;
    ReadSucceeded = true;
    CloseTime->SetEnabled(true);
}

// Runs on the user-interface thread after the worker has ended, copying the worker's results into
// the program's state.
void TfReadRadio::CommitRead(TSendThread& worker) {
    AppState->UseModel(*worker.Model);
    AppState->ModelCode = worker.ModelCode;
    AppState->UseBand(worker.BandText);
    *MessageLines = worker.Message;
    *FunctionSettings = worker.Settings;
}

// Lists the form's event handlers under the names given here.
KOV_PUBLISHED(TfReadRadio) {
    Method("FormShow", &TfReadRadio::FormShow);
    Method("FormClose", &TfReadRadio::FormClose);
    Method("btnOkClick", &TfReadRadio::btnOkClick);
    Method("myPortTrigger", &TfReadRadio::myPortTrigger);
    Method("TryTimeTimer", &TfReadRadio::TryTimeTimer);
    Method("HeadTimeTimer", &TfReadRadio::HeadTimeTimer);
    Method("CloseTimeTimer", &TfReadRadio::CloseTimeTimer);
}

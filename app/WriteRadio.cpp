#include "app/WriteRadio.h"

#include <algorithm>

#include "app/AllClass.h"
#include "app/MacType.h"
#include "app/RadioSend.h"
#include "grid/Tambor.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "serial/QePort.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzProgressBar.h"

using namespace WriteRadio;

namespace {

constexpr Integer SnapshotColumns = 11;
// The pause after the reply to a half-block write, before the next command.
constexpr Int64 BlockPauseMicros = 28000;

Integer CurrentChannelCount() {
    return AppState->CurrentModel ? AppState->CurrentModel->ChannelCount : AppState->ChannelCount;
}

} // namespace

// ---- The snapshot of the channel rows ------------------------------------------------------------

TChannelSnapshot::TChannelSnapshot(const TCustomTambor* grid, Integer channelCount)
    : FRows(channelCount + 2), FCells(std::size_t(FRows * SnapshotColumns)) {
    RequireMainThread("Reading the channel table");
    if (!grid) return;
    for (Integer row = 2; row < FRows && row < grid->GetRowCount(); ++row)
        for (Integer col = 1; col < SnapshotColumns && col < grid->GetColCount(); ++col) {
            const TCellInfo& cell = grid->CellAt(col, row);
            FCells[std::size_t(row * SnapshotColumns + col)] = {cell.ForeText, cell.BackText};
        }
}

const TChannelSnapshot::TCell* TChannelSnapshot::Find(Integer col, Integer row) const {
    if (col < 0 || col >= SnapshotColumns || row < 0 || row >= FRows) return nullptr;
    return &FCells[std::size_t(row * SnapshotColumns + col)];
}

String TChannelSnapshot::GetForeText(Integer col, Integer row) const {
    const TCell* cell = Find(col, row);
    return cell ? cell->Fore : String();
}

String TChannelSnapshot::GetBackText(Integer col, Integer row) const {
    const TCell* cell = Find(col, row);
    return cell ? cell->Back : String();
}

void TChannelSnapshot::SetForeText(Integer col, Integer row, const String& text) {
    if (const TCell* cell = Find(col, row)) const_cast<TCell*>(cell)->Fore = text;
}

void TChannelSnapshot::SetBackText(Integer col, Integer row, const String& text) {
    if (const TCell* cell = Find(col, row)) const_cast<TCell*>(cell)->Back = text;
}

// ---- The worker -------------------------------------------------------------------------------

// Only half-block writes are followed by the long pause; an acknowledgement's reply by none.
TSendThread::TSendThread(TfWriteRadio* dialog, std::unique_ptr<TChannelSnapshot> rows, const String& noneText)
    : TRadioWorker(*dialog, BlockPauseMicros, 0), FDialog(dialog), FRows(std::move(rows)),
      FNoneText(noneText) {}

bool TSendThread::Identified(const String& ident) {
    // The model list and the current model are not changed while the dialog is up.
    return ConfirmModel(FDialog->CheckRadioModel(ident));
}

bool TSendThread::ConfirmModel(Integer check) {
    if (check == 2) return true;
    const Integer state = FDialog->TransferState;
    FDialog->TransferState = 5;
    if (check == 1) {
        // Only Cancel remains, as for a radio refused by its identification.
        Transferring = false;
        ReportOnce(PromptTexts->ModError);
        return false;
    }
    // The user has let this radio be overwritten already.
    if (FForced) {
        FDialog->TransferState = state;
        return true;
    }
    // Data of another model: Enter does not write them. The radio waits for the answer.
    WriteRadio::Reply.ErrorReported = true;
    bool go = false;
    Synchronize([this, &go] {
        RequireMainThread("A prompt");
        // An attempt given up meanwhile (the dialog closing) asks nothing.
        if (GetTerminated()) return;
        go = AskBeforeIrreversible(PromptTexts->Confirmation, PromptTexts->Modforce) == IDYES;
    });
    if (!go || GetTerminated()) {
        Transferring = false;
        return false;
    }
    FForced = true;
    WriteRadio::Reply.ErrorReported = false;
    FDialog->TransferState = state == 5 ? 0 : state;
    return true;
}

bool TSendThread::CheckModelRecord() {
    // The model record's first half holds the band and the model code.
    const TMacType* model = AppState->CurrentModel;
    const Integer count = model ? model->ChannelCount : AppState->ChannelCount;
    const Integer gapBlocks = model ? model->GapBlocks : 0;
    const Byte* reply = ReadHalfBlock(16 * (count + gapBlocks + 6));
    if (!reply) return false;
    TRecord16 record;
    FCodec->FillBlank(record);
    std::copy(reply + 4, reply + 12, record.begin());
    String code;
    Integer bandCode = 0;
    FCodec->DecodeModelRecord(record, code, bandCode);
    // A blank radio names no model the program knows.
    if (!ModelList->FindModelByCode(code)) return true;
    return ConfirmModel(FDialog->CheckRadioCode(code));
}

TSendThread::~TSendThread() { EndAndWait(); }

bool TSendThread::WriteBlock(Byte letter, const TRecord16& record) {
    for (std::size_t half = 0; half < 2; ++half) {
        FAddress += 8;
        Byte command[12] = {letter, Byte((FAddress >> 8) & 0xFF), Byte(FAddress & 0xFF), 8};
        std::copy(record.begin() + half * 8, record.begin() + half * 8 + 8, command + 4);
        if (!SendCommand(command, 12, 1)) return false;
    }
    Advance();
    return true;
}

bool TSendThread::WriteMemoryBlock(const TRecord16& record) { return WriteBlock('W', record); }

bool TSendThread::WriteSettingsBlock(const TRecord16& record) { return WriteBlock('Y', record); }

bool TSendThread::EncodeChannelRow(TRecord16& record, Integer channel) {
    return FCodec->EncodeChannelRow(record, *FRows, channel + 1, FNoneText);
}

bool TSendThread::RunWrite() {
    const TMacType* model = AppState->CurrentModel;
    const Integer count = model ? model->ChannelCount : AppState->ChannelCount;
    const Integer gapBlocks = model ? model->GapBlocks : 0;

    // Every record first: a cell that cannot be encoded stops the write before it starts.
    TRecord16 blank;
    FCodec->FillBlank(blank);
    AppState->UsedBits.clear();
    AppState->ScanBits.clear();
    std::vector<TRecord16> channels(static_cast<std::size_t>(count));
    for (Integer channel = 1; channel <= count; ++channel)
        EncodeChannelRow(channels[std::size_t(channel - 1)], channel);
    TRecord16 texts[4];
    FCodec->EncodeText(texts[0], Copy(MessageLines->LineA, 1, 16));
    FCodec->EncodeText(texts[1], Copy(MessageLines->LineA, 17, 16));
    FCodec->EncodeText(texts[2], Copy(MessageLines->LineB, 1, 16));
    FCodec->EncodeText(texts[3], Copy(MessageLines->LineB, 17, 16));
    TRecord16 settingsA, settingsB, modelRecord;
    FCodec->EncodeSettingsA(settingsA);
    FCodec->EncodeModelRecord(modelRecord, BandList->BandCodeOf(AppState->BandText));
    FCodec->EncodeSettingsB(settingsB);
    TRecord16 bitmaps[4];
    if (count > 16) {
        FCodec->EncodeBitmap(bitmaps[0], Copy(AppState->UsedBits, 1, 128));
        FCodec->EncodeBitmap(bitmaps[1], Copy(AppState->UsedBits, 129, 128));
        FCodec->EncodeBitmap(bitmaps[2], Copy(AppState->ScanBits, 1, 128));
        FCodec->EncodeBitmap(bitmaps[3], Copy(AppState->ScanBits, 129, 128));
    }

    if (!ExchangeAck()) return false;
    // The identification alone does not say which radio is there (noise on the line may copy one
    // of another model's): the radio's own model record must not name another model than the
    // data's either, unless the user lets it be overwritten.
    if (!CheckModelRecord()) return false;
    // Queued, as the bar's steps: the first block goes out meanwhile.
    TqzProgressBar* bar = FDialog->pBar;
    Queue([bar, count] {
        RequireMainThread("The progress bar");
        bar->GetBarProperties()->SetMax(count <= 16 ? count + 6 : count + 10);
        bar->SetPosition(0);
    });
    FAddress = -8;
    if (!WriteMemoryBlock(blank)) return false;
    for (const TRecord16& record : channels)
        if (!WriteMemoryBlock(record)) return false;
    FAddress += 16 * gapBlocks;
    for (const TRecord16& record : texts)
        if (!WriteMemoryBlock(record)) return false;
    if (!WriteMemoryBlock(settingsA)) return false;
    if (!WriteMemoryBlock(modelRecord)) return false;
    FAddress = 0x2A8;
    if (!WriteSettingsBlock(settingsB)) return false;
    if (count > 16)
        for (const TRecord16& record : bitmaps)
            if (!WriteMemoryBlock(record)) return false;

    return Finish();
}

// ---- The dialog -------------------------------------------------------------------------------

TfWriteRadio::TfWriteRadio(TComponent* owner)
    : TForm(owner), TRadioConversation(WriteRadio::Reply, false, TOkAgain::BeforeAsking) {
    AfterConstruction();
    FindParts(*this);
}

TfWriteRadio::~TfWriteRadio() { StopWorker(true); }

void TfWriteRadio::FormShow(TObject*) { ShowConversation(*this); }

void TfWriteRadio::FormClose(TObject*, TCloseAction&) { EndConversation(); }

void TfWriteRadio::btnOkClick(TObject*) {
    PauseFrom(ClockMonotonicMicros(), 450);
    StartTransfer();
}

void TfWriteRadio::StartTransfer() {
    if (!NewAttempt()) return;
    try {
        myPort->ClearInput();
        myPort->ClearOutput();
    } catch (...) {
        ReportPortError();
        return;
    }
    StartHandshake(50);
}

Integer TfWriteRadio::CheckRadioModel(const String& ident) const { return CheckRadioCode(Copy(ident, 2, 4)); }

Integer TfWriteRadio::CheckRadioCode(const String& code) const {
    const TMacType* radio = ModelList->FindModelByCode(code);
    if (!radio) return 3;
    const TMacType* current = AppState->CurrentModel;
    if (current && radio->Code == current->Code) return 2;
    if (radio->ChannelCount == CurrentChannelCount()) return 3;
    return 1;
}

void TfWriteRadio::myPortTrigger(TObject*, Word msg, Word, Word data) { TakeReply(msg, data); }

void TfWriteRadio::StartAttempt() {
    TRadioConversation::StartWorker(
        [this] {
            // The rows as they are now, read here on the user-interface thread.
            auto rows = std::make_unique<TChannelSnapshot>(ChannelGrid, CurrentChannelCount());
            return std::make_unique<TSendThread>(this, std::move(rows), NoneText);
        },
        MakeEvent(this, &TfWriteRadio::WriteFinished));
}

void TfWriteRadio::TryTimeTimer(TObject*) { ReplyTimerFired(); }

void TfWriteRadio::Activate() {
    TForm::Activate();
    FormActivated();
}

void TfWriteRadio::ClickOk() { btnOkClick(btnOk); }

void TfWriteRadio::RetryAfterSilence() { StartTransfer(); }

void TfWriteRadio::HeadTimeTimer(TObject*) { HandshakeTimerFired(); }

void TfWriteRadio::CloseTimeTimer(TObject*) {
    CloseTime->SetEnabled(false);
    Close();
}

void TfWriteRadio::WriteFinished(TObject* sender) {
    RequireMainThread("The write's end");
    TransferState = 5;
    auto* worker = dynamic_cast<TSendThread*>(sender);
    // An attempt that ended before its transfer (a model refused, a port error at the handshake)
    // leaves OK as it is; an unanswered handshake gives it back with its prompt.
    if (!worker || !worker->Transferring) {
        FormActivated();
        return;
    }
    // Success is what the write returned, not how far the bar got.
    if (worker->Succeeded) {
        ShowPrompt(PromptTexts->Confirmation, PromptTexts->WriteOk, 1);
        pBar->SetPosition(pBar->GetBarProperties()->GetMin());
    }
    GiveOkBack();
}

KOV_PUBLISHED(TfWriteRadio) {
    Method("FormShow", &TfWriteRadio::FormShow);
    Method("FormClose", &TfWriteRadio::FormClose);
    Method("btnOkClick", &TfWriteRadio::btnOkClick);
    Method("myPortTrigger", &TfWriteRadio::myPortTrigger);
    Method("TryTimeTimer", &TfWriteRadio::TryTimeTimer);
    Method("HeadTimeTimer", &TfWriteRadio::HeadTimeTimer);
    Method("CloseTimeTimer", &TfWriteRadio::CloseTimeTimer);
}

// The data file: its layout, encoding it whole in memory, and the safe replacement of a file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "grid/Tambor.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "suite/editors/qzDropDownEdit.h"

namespace {

// Records after the gap: settings B, four text records, settings A and the model record.
constexpr Integer kRecordsAfterGap = 7;
constexpr Integer kBitmapRecords = 4;
constexpr std::size_t kRecordSize = sizeof(TRecord16);

// The date text of the header, "yyyy-MM-dd HH:mm", whatever the locale's separators.
String HeaderDateText(TDateTime saved) {
    Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(saved, year, month, day);
    DecodeTime(saved, hour, minute, second, msec);
    return Format("%.4d-%.2d-%.2d %.2d:%.2d",
                  {Integer(year), Integer(month), Integer(day), Integer(hour), Integer(minute)});
}

void Append(String& image, const TRecord16& record) {
    image.append(reinterpret_cast<const char*>(record.data()), record.size());
}

// Up to 16 bytes of a message line from a 0-based byte offset; the lines are bytes, not text.
String LinePart(const String& line, std::size_t offset) {
    return offset < line.size() ? line.substr(offset, kRecordSize) : String();
}


// The channel table's cells; writes are direct assignments (no checks, no notices).
class TChannelCells : public IChannelCells {
public:
    explicit TChannelCells(TTambor& grid) : FGrid(grid) {}
    String GetForeText(Integer col, Integer row) const override { return FGrid.ReadForeText(col, row); }
    String GetBackText(Integer col, Integer row) const override { return FGrid.ReadBackText(col, row); }
    void SetForeText(Integer col, Integer row, const String& text) override {
        FGrid.CellAt(col, row).ForeText = text;
    }
    void SetBackText(Integer col, Integer row, const String& text) override {
        FGrid.CellAt(col, row).BackText = text;
    }

private:
    TTambor& FGrid;
};

// At most `count` bytes of what the open read already, from `at` on, which moves past them.
String ReadBytes(const String& contents, std::size_t& at, std::size_t count) {
    const String bytes = at < contents.size() ? contents.substr(at, count) : String();
    at += bytes.size();
    return bytes;
}

// What the open of a data file reads at most: more than the largest data file.
constexpr std::size_t kMostDataFileBytes = 1 << 20;

// Record `index` of a file image; false when the file ends before the record does.
bool RecordAt(const String& image, Integer index, TRecord16& record) {
    const std::size_t offset = std::size_t(index) * kRecordSize;
    if (index < 0 || offset + kRecordSize > image.size()) return false;
    std::memcpy(record.data(), image.data() + offset, kRecordSize);
    return true;
}

String ItemOf(TqzComboBox* editor, const String& indexText) {
    Integer index = -1;
    if (!editor || !TryStrToInt(indexText, index)) return String();
    TStrings* items = editor->GetProperties()->GetItems();
    return index >= 0 && index < items->GetCount() ? items->GetStrings(index) : String();
}

} // namespace

Integer DataFileRecordCount(const TMacType& model) {
    // The header, N channels and G - 1 blank records, then the records after the gap.
    Integer count = model.ChannelCount + model.GapBlocks + kRecordsAfterGap;
    if (model.ChannelCount > 16) count += kBitmapRecords;
    return count;
}

String EncodeDataFile(const IChannelCells& cells, Integer channelRows, const String& noneText,
                      TDateTime saved) {
    const TBWriteRead codec;
    TALL& state = *AppState;
    state.UsedBits.clear();
    state.ScanBits.clear();

    String image;
    TRecord16 record;
    const String bandEdges =
        FloatToChannelText("000", state.BandLow) + FloatToChannelText("000", state.BandHigh);
    codec.EncodeHeader(record, HeaderDateText(saved), bandEdges, "P" + state.ModelCode);
    Append(image, record);

    for (Integer row = 2; row <= channelRows + 1; ++row) {
        codec.EncodeChannelRow(record, cells, row, noneText);
        Append(image, record);
    }

    const Integer gapBlocks = state.CurrentModel ? state.CurrentModel->GapBlocks : 0;
    codec.FillBlank(record);
    for (Integer i = 1; i < gapBlocks; ++i)
        Append(image, record);

    codec.EncodeSettingsB(record);
    Append(image, record);
    for (const String* line : {&MessageLines->LineA, &MessageLines->LineB})
        for (std::size_t offset : {std::size_t(0), kRecordSize}) {
            codec.EncodeText(record, LinePart(*line, offset));
            Append(image, record);
        }
    codec.EncodeSettingsA(record);
    Append(image, record);
    codec.EncodeModelRecord(record, BandList->BandCodeOf(state.BandText));
    Append(image, record);

    if (state.CurrentModel && state.CurrentModel->ChannelCount > 16)
        for (const String* bits : {&state.UsedBits, &state.ScanBits})
            for (Integer from : {1, 129}) {
                codec.EncodeBitmap(record, Copy(*bits, from, 128));
                Append(image, record);
            }
    return image;
}


// ---- The window's file commands -----------------------------------------------------------------

void TfMainFrm::WriteDataFile() {
    if (!fChInfo) ShowChannelWindow();
    TTambor& grid = *fChInfo->gvData;
    const TChannelCells cells(grid);
    const String image = EncodeDataFile(cells, grid.GetRowCount() - 2, fChInfo->lNone->GetCaption(), Now());
    // A Save writes only the file that was opened or last saved under the name, whoever's it is;
    // any other save (Save As, data that have no file yet) writes only the user's own file.
    // Whatever the save put at the name is what the next Save writes, and is held from then on.
    const bool opened = OpenedName == FileName;
    TOpenedFile written;
    TOpenedFile& file = opened ? OpenedFile : written;
    try {
        WriteFileSafely(FileName, image, file, opened ? TNameRule::Data : TNameRule::SaveAs);
    } catch (...) {
        if (!opened && written.Identity.Known()) {
            OpenedName = FileName;
            OpenedFile = std::move(written);
        }
        throw;
    }
    if (!opened) {
        OpenedName = FileName;
        OpenedFile = std::move(written);
    }
    AppState->Modified = false;
}

bool TfMainFrm::ReadDataFile() {
    const TBWriteRead codec;
    auto refuse = [this](TLabel* message) {
        ShowPrompt(PromptTexts->Confirmation, LabelText(message, FileName), 1);
        return false;
    };

    // A save of the file that was killed half-way is undone first (its old bytes put back), and
    // the user told so, or told why it could not be now; a journal of it set aside (damaged, or
    // the file written since) is named, with where its contents went.
    TSaveRecovery recovery = RecoverInterruptedSave(FileName, kMostDataFileBytes);
    if (recovery.Restored) ShowPrompt(PromptTexts->Confirmation, LabelText(lRestoredFile, FileName), 1);
    if (recovery.Torn == TPutBackLeft::StateFolderNotReadable ||
        recovery.Torn == TPutBackLeft::StateFolderUnreachable) {
        // The journal could not be looked for: the file may or may not be torn. The state folder, or the
        // folder above it that the user may not search, is told with its mode; another user's folder with
        // whose it is, as whether it may be searched is that user's to say, not the user's.
        ShowPrompt(PromptTexts->Confirmation,
                   LabelText(lTornMaybe, FileName) + " " +
                       (recovery.Torn == TPutBackLeft::StateFolderUnreachable
                            ? LabelText(lTornStateAbove, recovery.StateAbove)
                            : LabelText(lTornStateUnreadable, recovery.Why)) +
                       " " +
                       (recovery.StateOwner.empty() ? LabelText(lTornStateModeIs, recovery.StateMode)
                                                    : LabelText(lTornStateOwner, recovery.StateOwner)),
                   1);
    } else if (recovery.Torn != TPutBackLeft::None) {
        String why;
        switch (recovery.Torn) {
        case TPutBackLeft::CannotTell:
            why = LabelText(lTornCannotTell, recovery.Why) + " " + LabelText(lTornKeptIn, recovery.Kept);
            break;
        case TPutBackLeft::NotWritable:
            why = LabelText(lTornKept, recovery.Kept);
            break;
        case TPutBackLeft::Held:
            why = LabelText(lTornHeld, String());
            break;
        case TPutBackLeft::StateFolder:
            why = LabelText(lTornStateFolder, recovery.Why);
            break;
        case TPutBackLeft::StateFolderNotWritable:
            why = LabelText(lTornStateNotWritable, recovery.Why);
            break;
        case TPutBackLeft::StateFolderMode:
            why = LabelText(lTornStateMode, recovery.Why);
            break;
        default:
            why = LabelText(lTornFailed, recovery.Why);
            break;
        }
        ShowPrompt(PromptTexts->Confirmation, LabelText(lTornFile, FileName) + " " + why, 1);
    }
    if (!recovery.Aside.Journal.empty()) {
        String text = LabelText(recovery.Aside.Damaged   ? lJournalDamaged
                                : recovery.Aside.Gone    ? lJournalGone
                                : recovery.Aside.NotHeld ? lJournalNotHeld
                                                         : lJournalWrittenSince,
                                recovery.Aside.Journal);
        if (!recovery.Aside.Before.empty()) text += " " + LabelText(lJournalBefore, recovery.Aside.Before);
        if (!recovery.Aside.After.empty()) text += " " + LabelText(lJournalAfter, recovery.Aside.After);
        ShowPrompt(PromptTexts->Confirmation, text, 1);
    }

    // Everything is read and checked before anything changes: the bytes read from the file the
    // journal was judged by, which is never opened by its name again.
    std::size_t at = 0;
    auto read = [&](std::size_t count) { return ReadBytes(recovery.Contents, at, count); };
    String image = read(kRecordSize);
    TRecord16 record;
    if (!RecordAt(image, 0, record)) return refuse(lNotDataFile);
    String dateText, bandEdges, modelText;
    codec.DecodeHeader(record, dateText, bandEdges, modelText);
    // The header of a data file: "P", the model code, and the band edges as decimal digits.
    const bool digits = std::all_of(bandEdges.begin(), bandEdges.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (Copy(modelText, 1, 1) != "P" || bandEdges.size() != 6 || !digits) return refuse(lNotDataFile);
    TMacType* model = ModelList->FindModelByCode(Trim(Copy(modelText, 2, 4)));
    if (!model) return refuse(lOtherModel);
    const double bandLow = double(StrToFloat(Copy(bandEdges, 1, 3)));
    const double bandHigh = double(StrToFloat(Copy(bandEdges, 4, 3)));
    // The bitmap records of a larger model are not read.
    const Integer channels = model->ChannelCount;
    const Integer afterGap = channels + model->GapBlocks;
    image += read(std::size_t(afterGap + kRecordsAfterGap - 1) * kRecordSize);
    // A file that ends before its model record is damaged: what it lacks is not made up.
    if (image.size() < std::size_t(afterGap + kRecordsAfterGap) * kRecordSize) return refuse(lDamagedFile);

    TALL& state = *AppState;
    state.FileDate = dateText;
    state.BandLow = bandLow;
    state.BandHigh = bandHigh;
    state.UseModel(*model);

    if (!fChInfo) ShowChannelWindow();
    TfChInfo& window = *fChInfo;
    window.ResetRows();
    TTambor& grid = *window.gvData;
    TChannelCells cells(grid);
    const String noneText = window.lNone->GetCaption();
    grid.SetAutoUpdate(false);
    for (Integer row = 2; row <= grid.GetRowCount() - 1 && row <= channels + 1; ++row) {
        if (!RecordAt(image, row - 1, record) || !codec.DecodeChannelRow(record, cells, row)) continue;
        grid.CellAt(ccInUse, row).BackText = "1";
        grid.CellAt(ccTx, row).ReadOnly = false;
        for (Integer col : {ccDecodeTone, ccEncodeTone})
            if (grid.CellAt(col, row).ForeText.empty()) grid.CellAt(col, row).ForeText = noneText;
        const std::pair<Integer, TqzComboBox*> options[] = {{ccTxPower, window.cbfsgl},
                                                            {ccWideNarrow, window.cbkz},
                                                            {ccScanAdd, window.cbHave},
                                                            {ccBeatShift, window.cbHave},
                                                            {ccBusyLockout, window.cbHave}};
        for (const auto& [col, list] : options)
            grid.CellAt(col, row).ForeText = ItemOf(list, grid.CellAt(col, row).BackText);
    }
    grid.SetAutoUpdate(true);
    grid.Invalidate();

    FunctionSettings->ResetFunctionSettings();
    RecordAt(image, afterGap, record);
    codec.DecodeSettingsB(record);
    String texts[4];
    for (Integer i = 0; i < 4; ++i) {
        RecordAt(image, afterGap + 1 + i, record);
        texts[i] = codec.DecodeText(record);
    }
    MessageLines->LineA = texts[0] + texts[1];
    MessageLines->LineB = texts[2] + texts[3];
    RecordAt(image, afterGap + 5, record);
    codec.DecodeSettingsA(record);
    RecordAt(image, afterGap + 6, record);
    Integer bandCode = 0;
    // A record naming no known model (a blank one's 0xFF bytes) leaves the header's model.
    codec.DecodeModelRecord(record, *model, state.ModelCode, bandCode);
    // A code that names none of the model's bands (0xFF of a blank record, another model's
    // band) gives the model's default band, as a radio read does.
    state.UseBand(ModelBandOf(*model, *BandList, bandCode));

    OpenedName = FileName;
    OpenedFile = std::move(recovery.File);
    RefreshStatus();
    state.Modified = false;
    return true;
}

bool TfMainFrm::SaveFile(Integer kind) {
    if (kind != 0 && kind != 1) return false;
    try {
        WriteDataFile();
        return true;
    } catch (Exception& e) {
        Application->ShowException(&e);
        return false;
    }
}

bool TfMainFrm::SaveData(Integer tag) {
    String target = tag == 4 ? String() : FileName;
    if (target.empty()) {
        // Only the data's own file is offered, never the name chosen for other data before.
        sdSave->SetInitialDir(DialogFolder());
        sdSave->SetFileName(FileName);
        if (!sdSave->Execute()) {
            RefreshStatus();
            return false;
        }
        target = sdSave->GetFileName();
        LastFolder = ExtractFileDir(target);
    }
    const String previous = FileName, previousOpened = OpenedName;
    FileName = target;
    // Save As writes whatever the name now leads to, as does a save under another name; the file
    // the data had waits aside, still held.
    const bool aside = tag == 4 || OpenedName != target;
    TOpenedFile previousFile;
    if (aside) {
        previousFile = std::move(OpenedFile);
        OpenedName.clear();
    }
    const bool saved = SaveFile(0);
    // A save under another name that failed leaves the data with the file they had, whatever it
    // did to its target: the next Save writes the file that was opened. (One that failed after
    // it replaced the file of the same name leaves that name leading to what it wrote.)
    if (!saved) {
        FileName = previous;
        if (aside && (target != previous || OpenedName != FileName)) {
            OpenedName = previousOpened;
            OpenedFile = std::move(previousFile);
        }
    }
    RefreshStatus();
    return saved;
}

bool TfMainFrm::SaveBeforeDiscard() {
    if (!AppState->Modified) return true;
    if (ShowPrompt(PromptTexts->Confirmation, PromptTexts->SaveProgram, 2) != IDYES) return true;
    return SaveData(3);
}

void TfMainFrm::NewData() {
    if (!SaveBeforeDiscard()) return;
    ResetSettingsAndMessages();
    if (!fChInfo) ShowChannelWindow();
    fChInfo->ResetRows();
    FileName.clear();
    OpenedName.clear();
    OpenedFile.Close();
    RefreshStatus();
    AppState->Modified = false;
}

void TfMainFrm::OpenData() {
    if (!SaveBeforeDiscard()) return;
    odOpen->SetInitialDir(DialogFolder());
    // The folder alone says where the dialog starts (a name of a file chosen before would take
    // it to that file's folder).
    odOpen->SetFileName(String());
    if (!odOpen->Execute()) return;
    const String previous = FileName;
    FileName = odOpen->GetFileName();
    LastFolder = ExtractFileDir(FileName);
    bool read = false;
    try {
        read = ReadDataFile();
    } catch (Exception& e) {
        FileName = previous;
        RefreshStatus();
        Application->ShowException(&e);
        return;
    }
    // A refused file changed nothing: the data keep their file.
    if (!read) FileName = previous;
    RefreshStatus();
}

String TfMainFrm::DialogFolder() const {
    for (const String& folder : {FileName.empty() ? String() : ExtractFileDir(FileName), LastFolder})
        if (!folder.empty() && DirectoryExists(folder)) return folder;
    return GetHomeDir();
}

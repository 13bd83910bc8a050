// The main window's radio commands: reading into the hidden staging grid and copying it into
// the channel table after a successful read, and writing the channel table to the radio.
#include <memory>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "grid/Tambor.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Strings.h"
#include "suite/editors/qzDropDownEdit.h"

namespace {

// Passed to SetRangeCellProperty with the value 0 for the Tx cell of each row a read fills.
constexpr Integer ReadOnlyProperty = 2;

// Looks the grid up by component name on first use and keeps it in tvData; while none is found (no
// such component, or not a TTambor) the result is null and each call looks again.
TTambor* StagingGridOf(TfMainFrm& frame) {
    if (!frame.tvData) frame.tvData = dynamic_cast<TTambor*>(frame.FindComponent("tvData"));
    return frame.tvData;
}

// The item at a list index of an option editor, empty for an index the list does not have.
String OptionText(TqzComboBox* list, const String& index) {
    Integer i = -1;
    if (!list || !TryStrToInt(index, i)) return String();
    TStrings* items = list->GetProperties()->GetItems();
    return i >= 0 && i < items->GetCount() ? items->GetStrings(i) : String();
}

} // namespace

void TfMainFrm::ShowReadDialog() {
    // A read replaces the data: modified data are offered for saving first, as New does.
    if (!SaveBeforeDiscard()) return;
    std::unique_ptr<TfReadRadio> dialog(new TfReadRadio(this));
    dialog->StagingGrid = StagingGridOf(*this);
    dialog->ShowModal();
    const bool succeeded = dialog->ReadSucceeded;
    const bool opened = dialog->PortOpened;
    // Both flags are taken before the dialog is destroyed; the port status and the channel table
    // change only after it is gone.
    dialog.reset();
    if (opened) PortOpenedAgain();
    if (succeeded) ApplyReadResult();
}

void TfMainFrm::ShowWriteDialog() {
    std::unique_ptr<TfWriteRadio> dialog(new TfWriteRadio(this));
    // Without a channel window the dialog gets no grid and keeps its own NoneText.
    if (fChInfo) {
        dialog->ChannelGrid = fChInfo->gvData;
        dialog->NoneText = fChInfo->lNone->GetCaption();
    }
    dialog->ShowModal();
    if (dialog->PortOpened) PortOpenedAgain();
}

void TfMainFrm::PortOpenedAgain() {
    // Only the port reported missing clears the mark: with MissingPort "COM3" and ComPort "COM3"
    // it clears, with ComPort "COM4" it stays.
    if (MissingPort.empty() || MissingPort != AppState->ComPort) return;
    MissingPort.clear();
    RefreshStatus();
}

void TfMainFrm::ResetStagingRows() {
    TTambor* staging = StagingGridOf(*this);
    if (!staging) return;
    // Shrinking to the two header rows first drops every channel row, so the rows added back start
    // empty: ChannelCount 16 gives rows 2 to 17.
    staging->SetRowCount(2);
    staging->SetRowCount(AppState->ChannelCount + 2);
}

void TfMainFrm::ApplyReadResult() {
    TTambor* staging = StagingGridOf(*this);
    if (!fChInfo || !staging) return;
    TTambor* grid = fChInfo->gvData;
    fChInfo->ResetRows();
    // Read data have no file: the name and the held file are dropped, so the next Save asks for a
    // name.
    AppState->Modified = true;
    FileName.clear();
    OpenedName.clear();
    OpenedFile.Close();
    RefreshStatus();
    grid->SetAutoUpdate(false);
    TqzComboBox* const lists[5] = {fChInfo->cbfsgl, fChInfo->cbkz, fChInfo->cbHave, fChInfo->cbHave,
                                   fChInfo->cbHave};
    const String noneText = fChInfo->lNone->GetCaption();
    // Rows 2 on that both grids have: 18 rows in one and 34 in the other copy rows 2 to 17.
    const Integer last = std::min(grid->GetRowCount(), staging->GetRowCount()) - 1;
    for (Integer row = 2; row <= last; ++row) {
        if (staging->CellAt(ccRx, row).ForeText.empty()) continue;
        grid->CellAt(ccInUse, row).BackText = "1";
        grid->CellAt(ccRx, row).ForeText = staging->CellAt(ccRx, row).ForeText;
        grid->CellAt(ccTx, row).ForeText = staging->CellAt(ccTx, row).ForeText;
        for (Integer col : {Integer(ccDecodeTone), Integer(ccEncodeTone)}) {
            const String tone = staging->CellAt(col, row).ForeText;
            grid->WriteForeText(col, row, tone.empty() ? noneText : tone);
        }
        // Each column maps to the list at col - ccTxPower, and the last three share cbHave; an
        // index the list lacks gives an empty text.
        for (Integer col = ccTxPower; col <= ccBusyLockout; ++col) {
            const String index = staging->CellAt(col, row).BackText;
            grid->WriteBackText(col, row, index);
            grid->WriteForeText(col, row, OptionText(lists[col - ccTxPower], index));
        }
        grid->SetRangeCellProperty(TGridRect{ccTx, row, ccTx, row}, ReadOnlyProperty, 0);
    }
    grid->SetAutoUpdate(true);
    grid->Refresh();
}

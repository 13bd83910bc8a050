// The lookup grid control: layout changes, keys, mouse, auto-scrolling and the scroll bar.
#include <algorithm>

#include "platform/runtime/TypInfo.h"
#include "platform/winapi/WinCore.h"
#include "suite/data/qzLookupGrid.h"

namespace {

// Each tick of the auto-scroll timer moves the focus by one step, so this interval sets how fast
// the list scrolls while the button is held outside the rows.
constexpr Integer kAutoScrollInterval = 50;

// Runs the grid's EndUpdate on every exit.
class TGridUpdate {
public:
    // Pairs BeginUpdate with EndUpdate, so all changes made in between lead to at most one
    // pending-layout refresh.
    explicit TGridUpdate(TqzCustomLookupGrid* grid) : FGrid(grid) { FGrid->BeginUpdate(); }
    // noexcept(false) lets an exception thrown from EndUpdate's refresh leave the destructor.
    ~TGridUpdate() noexcept(false) { FGrid->EndUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
    TqzCustomLookupGrid* FGrid;
};

} // namespace

// The public constructor builds every sub-object at once; descendants that override the factory
// methods use the protected constructor instead.
TqzCustomLookupGrid::TqzCustomLookupGrid(TComponent* owner) : TqzCustomLookupGrid(owner, false) {}

// With deferInitialization the derived constructor must call InitializeGrid itself, so the virtual
// factories resolve to the derived overrides.
TqzCustomLookupGrid::TqzCustomLookupGrid(TComponent* owner, bool deferInitialization) : TqzControl(owner) {
    if (!deferInitialization) InitializeGrid();
}

// Order matters: the painter and view info exist before the data controller, and all of them exist
// before SetWidth/SetHeight can reach HandleSizeChange and RefreshLayout.
void TqzCustomLookupGrid::InitializeGrid() {
    FColumns.reset(CreateColumns());
    FOptions = std::make_unique<TqzLookupGridOptions>(this);
    CreateSubObjects();
    CreateDataController();
    SetColor(clWindow);
    SetParentColor(false);
    SetWidth(250);
    SetHeight(200);
    SetWantedKeys(TqzControlWantedKeys{wantArrows});
}

// FDestroying is set first so UpdateControl and ApplyPendingChanges ignore notifications raised
// during teardown. Columns are cleared while the data controller still exists, so each column's
// removal can take its item out of the controller.
TqzCustomLookupGrid::~TqzCustomLookupGrid() {
    FDestroying = true;
    SetAutoScrollDirection(0);
    if (FColumns) FColumns->Clear();
    DestroyDataController();
    DestroySubObjects();
    FOptions.reset();
    FColumns.reset();
}

TCollectionItemClass TqzCustomLookupGrid::GetColumnClass() const {
    return TCollectionItemClass::Of<TqzLookupGridColumn>();
}

TqzLookupGridColumns* TqzCustomLookupGrid::CreateColumns() { return new TqzLookupGridColumns(this, GetColumnClass()); }

// The grid is the owner, so TqzLookupGridDataController::GetGrid can reach it.
TqzCustomDataController* TqzCustomLookupGrid::CreateDataControllerObject() {
    return new TqzLookupGridDataController(this);
}

TqzLookAndFeelPainterClass TqzCustomLookupGrid::GetLookAndFeelPainterClass() const { return CurrentPainter(); }

TqzLookupGridPainter* TqzCustomLookupGrid::CreatePainter() { return new TqzLookupGridPainter(this); }

TqzLookupGridViewInfo* TqzCustomLookupGrid::CreateViewInfo() { return new TqzLookupGridViewInfo(this); }

// The painter gets its look-and-feel class before the view info is made; HandleLookAndFeelChange
// refreshes it later.
void TqzCustomLookupGrid::CreateSubObjects() {
    FPainter.reset(CreatePainter());
    FPainter->LookAndFeelPainter = GetLookAndFeelPainterClass();
    FViewInfo.reset(CreateViewInfo());
}

// AfterConstruction runs once the object is complete, and the handler routes every controller
// notification into UpdateControl.
void TqzCustomLookupGrid::CreateDataController() {
    FDataController.reset(CreateDataControllerObject());
    FDataController->AfterConstruction();
    FDataController->UpdateControlHandler = TqzUpdateControlEvent(this, &TqzCustomLookupGrid::DataControllerUpdate);
}

void TqzCustomLookupGrid::DestroySubObjects() {
    FViewInfo.reset();
    FPainter.reset();
}

void TqzCustomLookupGrid::DestroyDataController() { FDataController.reset(); }

void TqzCustomLookupGrid::DataControllerUpdate(TqzUpdateControlInfo* info) { UpdateControl(info); }

// Without a data controller there is no focused row, reported as -1.
Integer TqzCustomLookupGrid::GetFocusedRow() const {
    return FDataController ? FDataController->GetFocusedRowIndex() : -1;
}

Integer TqzCustomLookupGrid::GetRowCount() const { return FDataController ? FDataController->GetRowCount() : 0; }

// In grid mode the controller holds only a window of records, so BOF/EOF decide whether scrolling
// can fetch more.
bool TqzCustomLookupGrid::IsGridMode() const {
    return FDataController && FDataController->GetProvider()->IsGridMode();
}

// ---- Columns and layout changes --------------------------------------------------------------

void TqzCustomLookupGrid::AddColumn(TqzLookupGridColumn* column) { FDataController->AddItem(column); }

// Tolerates a missing data controller, and drops the focused column so it never points at a
// removed column.
void TqzCustomLookupGrid::RemoveColumn(TqzLookupGridColumn* column) {
    if (FDataController) FDataController->RemoveItem(column);
    if (FFocusedColumn == column) FFocusedColumn = nullptr;
}

// Flags accumulate and are applied at once unless an update lock is held; EndUpdate applies them
// later.
void TqzCustomLookupGrid::LayoutChanged(Byte flags) {
    FPendingChanges |= flags;
    ApplyPendingChanges();
}

void TqzCustomLookupGrid::BeginUpdate() {
    ++FUpdateLock;
    if (FDataController) FDataController->LockUpdates();
}

// The controller is unlocked first, so its own notifications arrive before the grid's pending
// changes. After Begin, Begin, End, End, only the second EndUpdate reaches a lock of 0 and
// refreshes.
void TqzCustomLookupGrid::EndUpdate() {
    if (FDataController) FDataController->UnlockUpdates();
    --FUpdateLock;
    ApplyPendingChanges();
}

// The pending flags are cleared before the refresh, so LayoutChanged calls made during
// RefreshLayout start a new set. Only bits 1, 2 and 4 trigger a refresh; other bits are dropped.
void TqzCustomLookupGrid::ApplyPendingChanges() {
    if (FPendingChanges == 0 || FUpdateLock != 0 || FDestroying) return;
    const Byte changes = FPendingChanges;
    FPendingChanges = 0;
    if (changes & (1 | 2 | 4)) RefreshLayout();
}

// The silent SetTopRowIndex re-clamps the top row to the new size or row count before the full
// recalculation.
void TqzCustomLookupGrid::RefreshLayout() {
    if (!FViewInfo) return;
    SetTopRowIndex(FTopRowIndex, true);
    RecalculateAndInvalidate();
}

// Without a window handle nothing can be painted, so the calculation waits for a later refresh.
void TqzCustomLookupGrid::RecalculateAndInvalidate() {
    if (!HandleAllocated() || !FViewInfo) return;
    FViewInfo->Calculate();
    Invalidate();
    UpdateScrollBars();
}

void TqzCustomLookupGrid::InvalidateFocusedRow() { InvalidateRow(GetFocusedRow(), false); }

// Only rows placed in the view info can be invalidated. With recalculate, the row's focused flag
// and cell contents are rebuilt before repainting.
void TqzCustomLookupGrid::InvalidateRow(Integer row, bool recalculate) {
    TqzLookupGridRowViewInfo* info = FViewInfo ? FViewInfo->FindRow(row) : nullptr;
    if (!info) return;
    if (recalculate) {
        info->RowIsFocused = row == GetFocusedRow();
        FViewInfo->CalculateRowContents(info);
    }
    InvalidateArea(info->Bounds, false);
}

void TqzCustomLookupGrid::DataChanged() {
    RefreshLayout();
    OnDataChanged(this);
}

void TqzCustomLookupGrid::FireFocusedRowChanged() { OnFocusedRowChanged(this); }
void TqzCustomLookupGrid::FireCloseUp(bool accept) { OnCloseUp(this, accept); }
void TqzCustomLookupGrid::FireGridEvent() { OnGridEvent(this); }

// When the new row is fully visible only the old and new rows are repainted; otherwise the whole
// layout is recalculated and scrolled to the focused row.
void TqzCustomLookupGrid::FocusedRowChanged(Integer previousRow, Integer newRow) {
    if (IsRowFullyVisible(newRow)) {
        InvalidateRow(previousRow, true);
        InvalidateRow(newRow, true);
    } else {
        RefreshLayout();
        MakeFocusedRowVisible();
    }
}

// A change reporting no rows cannot be narrowed down, so the whole layout is refreshed.
void TqzCustomLookupGrid::SelectionChanged(TqzSelectionChangedInfo* info) {
    if (info->RowCount() == 0) {
        RefreshLayout();
        return;
    }
    for (Integer i = 0; i < info->RowCount(); ++i) InvalidateRow(info->RowIndex(i), true);
}

// Focused-row and focused-record notifications are handled alike.
void TqzCustomLookupGrid::UpdateControl(TqzUpdateControlInfo* info) {
    if (FDestroying) return;
    if (dynamic_cast<TqzDataChangedInfo*>(info))
        DataChanged();
    else if (dynamic_cast<TqzLayoutChangedInfo*>(info))
        LayoutChangedNotification();
    else if (auto* focus = dynamic_cast<TqzFocusedRowChangedInfo*>(info))
        FocusedRowChanged(focus->PrevFocusedRow, focus->FocusedRow);
    else if (auto* focus = dynamic_cast<TqzFocusedRecordChangedInfo*>(info))
        FocusedRowChanged(focus->PrevFocusedRow, focus->FocusedRow);
    else if (auto* selection = dynamic_cast<TqzSelectionChangedInfo*>(info))
        SelectionChanged(selection);
}

void TqzCustomLookupGrid::SetFocusedRowSelected(bool value) { FDataController->SetFocusedRowSelected(value); }

// ---- Control overrides -----------------------------------------------------------------------

Integer TqzCustomLookupGrid::GetBorderSize() {
    // A drop-down list draws no border of its own. Before the painter exists the current
    // look-and-feel painter gives the width.
    return FPopupMode ? 0 : (FPainter ? FPainter->LookAndFeelPainter : CurrentPainter())->ControlBorderWidth();
}

// Each of these handlers lets the base class act first, then rebuilds the layout from the new
// size, font, colour or scroll bars.
void TqzCustomLookupGrid::AttachScrollBars() {
    TqzControl::AttachScrollBars();
    RefreshLayout();
}

void TqzCustomLookupGrid::HandleSizeChange() {
    TqzControl::HandleSizeChange();
    RefreshLayout();
}

void TqzCustomLookupGrid::HandleFontChange() {
    TqzControl::HandleFontChange();
    RefreshLayout();
}

void TqzCustomLookupGrid::HandleColorChange() {
    TqzControl::HandleColorChange();
    RefreshLayout();
}

// Goes through LayoutChanged so a change during an update lock waits for EndUpdate.
void TqzCustomLookupGrid::HandleLookAndFeelChange() {
    if (FPainter) FPainter->LookAndFeelPainter = GetLookAndFeelPainterClass();
    LayoutChanged(1);
}

// Properties read during loading may have changed the layout, so one recalculation follows.
void TqzCustomLookupGrid::Loaded() {
    TqzControl::Loaded();
    LayoutChanged(1);
}

void TqzCustomLookupGrid::Paint() {
    // The painting clips the context to the rows and headers. A copy of the grid (PaintTo)
    // paints the scroll bars next on the same context, so the clip is given back as it was.
    TqzCanvas* canvas = GetControlCanvas();
    // Copied before any painting, so the exact clip in force on entry is restored.
    std::unique_ptr<TqzRegion> clip = canvas->CopyClipRegion();
    TqzControl::Paint();
    if (FPainter && FViewInfo) {
        FPainter->PaintBorder();
        FPainter->PaintContent();
    }
    canvas->ApplyClipRegion(std::move(clip));
}

// Stops auto-scrolling so no timer keeps moving the focus after the operation ends.
void TqzCustomLookupGrid::CancelMouseOperation() {
    TqzControl::CancelMouseOperation();
    SetAutoScrollDirection(0);
    FMouseSelecting = false;
}

// Repaints the focused row so its look follows the grid's focus.
void TqzCustomLookupGrid::HandleFocusChange() {
    InvalidateFocusedRow();
    TqzControl::HandleFocusChange();
}

void TqzCustomLookupGrid::ReleaseMouse() {
    if (GetMouseCapture()) SetMouseCapture(false);
}

// ---- Rows, columns and scrolling -------------------------------------------------------------

Integer TqzCustomLookupGrid::GetTopVirtualRows() {
    // In grid mode, one extra scroll position stands above or below the loaded rows while more
    // records exist on that side, so the thumb never sits at an end that is not the real one.
    return IsGridMode() && !FDataController->IsBOF() ? 1 : 0;
}

Integer TqzCustomLookupGrid::GetBottomVirtualRows() {
    return IsGridMode() && !FDataController->IsEOF() ? 1 : 0;
}

// A horizontal grid line adds its width to each row. For example, a minimum height of 17 with
// glBoth gives 18, with glVertical 17.
Integer TqzCustomLookupGrid::GetRowPitch() {
    const TqzGridLines lines = FOptions->GetGridLines();
    return FViewInfo->MinimumRowHeight +
           (lines == glVertical || lines == glNone ? 0 : FViewInfo->GetGridLineWidth());
}

// Recalculates first, so the header height and row height match the current font. For example, 5
// rows at pitch 18 with a 20-pixel header give 110.
Integer TqzCustomLookupGrid::GetRowsHeight(Integer rows) {
    FViewInfo->Calculate();
    const Integer header = FViewInfo->HeaderArea.bottom - FViewInfo->HeaderArea.top;
    return rows * GetRowPitch() + header;
}

// Rounds a wanted height down to whole rows, keeping at least one row and no more rows than the
// data has. For example, height 120, header 20 and pitch 18 give 5 rows and 110; with 3 rows of
// data, 74. The pitch is at least 1 to avoid dividing by zero.
Integer TqzCustomLookupGrid::FitHeight(Integer height) {
    FViewInfo->Calculate();
    const Integer header = FViewInfo->HeaderArea.bottom - FViewInfo->HeaderArea.top;
    const Integer pitch = std::max(GetRowPitch(), 1);
    Integer rows = (height - header) / pitch;
    if (rows <= 0) rows = 1;
    if (rows > GetRowCount()) rows = std::max(GetRowCount(), 1);
    return header + rows * pitch;
}

// VisibleRowCount counts only rows shown in full, so a partly shown last row counts as not
// visible.
bool TqzCustomLookupGrid::IsRowFullyVisible(Integer row) {
    return row >= FTopRowIndex && row < FTopRowIndex + FViewInfo->VisibleRowCount;
}

// Scrolls the least needed. For example, top 10 with 5 visible rows and row 16 gives top 12,
// making row 16 the last visible row.
void TqzCustomLookupGrid::MakeRowVisible(Integer row) {
    if (FViewInfo->Rows.empty() || row < 0) return;
    if (row < FTopRowIndex)
        SetTopRowIndexChecked(row);
    else if (row > FTopRowIndex + FViewInfo->VisibleRowCount - 1)
        SetTopRowIndexChecked(row - FViewInfo->VisibleRowCount + 1);
}

void TqzCustomLookupGrid::FocusRow(Integer row) { FDataController->ChangeFocusedRowIndex(row); }

// With RowSelect the grid has no focused column, so the request is ignored.
void TqzCustomLookupGrid::FocusColumn(TqzLookupGridColumn* column) {
    if (FOptions->GetRowSelect() || FFocusedColumn == column) return;
    FFocusedColumn = column;
    LayoutChanged(1);
}

// The index is clamped, so Left on the first column or Right on the last one keeps the focus in
// place.
void TqzCustomLookupGrid::FocusColumnIndex(Integer index) {
    const Integer count = FColumns->GetCount();
    if (count == 0) return;
    FocusColumn(FColumns->GetColumn(std::clamp(index, 0, count - 1)));
}

void TqzCustomLookupGrid::SetPopupMode(bool value) {
    if (FPopupMode == value) return;
    FPopupMode = value;
    LayoutChanged(1);
}

// In grid mode, moving past the first or last loaded row scrolls the controller's window by one
// record. The row index is then corrected by one unless the controller reports BOF or EOF, and the
// result is clamped to the loaded rows (0 when there are none).
void TqzCustomLookupGrid::MoveFocus(bool forward) {
    Integer row = GetFocusedRow();
    if (IsGridMode()) {
        if (forward && row == GetRowCount() - 1 && !FDataController->IsEOF()) {
            FDataController->Scroll(1);
            if (!FDataController->IsEOF()) --row;
        } else if (!forward && row == 0 && !FDataController->IsBOF()) {
            FDataController->Scroll(-1);
            if (!FDataController->IsBOF()) ++row;
        }
    }
    row = forward ? row + 1 : row - 1;
    row = std::clamp(row, 0, std::max(GetRowCount() - 1, 0));
    FocusRow(row);
    SetFocusedRowSelected(true);
}

// A first PageDown moves the focus to the last visible row. Only when it is already there does the
// page scroll, keeping one row of overlap.
void TqzCustomLookupGrid::PageDown() {
    MakeFocusedRowVisible();
    if (GetFocusedRow() == FTopRowIndex + FViewInfo->VisibleRowCount - 1) ScrollPageDown();
    FocusRow(FTopRowIndex + FViewInfo->VisibleRowCount - 1);
}

void TqzCustomLookupGrid::PageUp() {
    MakeFocusedRowVisible();
    if (GetFocusedRow() == FTopRowIndex) ScrollPageUp();
    FocusRow(FTopRowIndex);
}

// One row stays in view across the jump. For example, 10 visible rows scroll by 9, and 1 visible
// row by 1.
void TqzCustomLookupGrid::ScrollPageDown() {
    const Integer visible = FViewInfo->VisibleRowCount;
    SetTopRowIndexChecked(FTopRowIndex + (visible < 2 ? 1 : visible - 1));
}

void TqzCustomLookupGrid::ScrollPageUp() {
    const Integer visible = FViewInfo->VisibleRowCount;
    SetTopRowIndexChecked(FTopRowIndex - (visible < 2 ? 1 : visible - 1));
}

// In grid mode, a request beyond the loaded rows becomes a controller scroll. For example, 20
// rows, 5 visible and index 18 scroll the data by 3, and the top becomes 15.
void TqzCustomLookupGrid::SetTopRowIndexChecked(Integer index) {
    const Integer visible = FViewInfo->VisibleRowCount;
    if (IsGridMode()) {
        const Integer rowCount = GetRowCount();
        if (index < 0) {
            if (!FDataController->IsBOF()) FDataController->Scroll(index);
            index = 0;
        } else if (index >= rowCount) {
            if (!FDataController->IsEOF()) FDataController->Scroll(index - rowCount + 1);
            index = rowCount - 1;
        } else if (index > rowCount - visible) {
            if (!FDataController->IsEOF()) FDataController->Scroll(index - (rowCount - visible));
            index = rowCount - visible;
        }
    }
    index = std::clamp(index, 0, std::max(GetRowCount() - 1, 0));
    if (index != FTopRowIndex) SetTopRowIndex(index, false);
}

// The view info maps the wanted index to a top row that keeps the last page full. Silent mode only
// recalculates; it neither invalidates nor updates the scroll bar.
void TqzCustomLookupGrid::SetTopRowIndex(Integer index, bool silent) {
    if (!FViewInfo) return;
    const Integer top = FViewInfo->GetTopRowIndexFor(index);
    if (top == FTopRowIndex) {
        FViewInfo->Calculate();
        return;
    }
    ++IgnoreMouseMoves;
    FTopRowIndex = std::max(top, 0);
    --IgnoreMouseMoves;
    if (!silent) RecalculateAndInvalidate();
    else FViewInfo->Calculate();
}

// The range includes the virtual rows. For example, 20 rows with one virtual row at each end give
// a range of 0..21, and top row 0 sits at position 1.
void TqzCustomLookupGrid::ComputeScrollBarParams() {
    const Integer top = GetTopVirtualRows();
    SetScrollBarInfo(sbVertical, 0, top + GetRowCount() + GetBottomVirtualRows() - 1, 1,
                     FViewInfo->VisibleRowCount, top + FTopRowIndex, true, true);
}

// In grid mode the position is applied only when the thumb is released (scPosition), because each
// move may scroll the data. Otherwise the list follows the thumb while it is dragged. The position
// is always written back from the resulting top row.
void TqzCustomLookupGrid::ScrollContent(TScrollBarKind kind, TScrollCode code, Integer& position) {
    if (kind != sbVertical) return;
    switch (code) {
    case scLineUp: SetTopRowIndexChecked(FTopRowIndex - 1); break;
    case scLineDown: SetTopRowIndexChecked(FTopRowIndex + 1); break;
    case scPageUp: ScrollPageUp(); break;
    case scPageDown: ScrollPageDown(); break;
    case scPosition:
        if (IsGridMode()) SetTopRowIndex(position - GetTopVirtualRows(), false);
        break;
    case scTrack:
        if (!IsGridMode()) SetTopRowIndex(position, false);
        break;
    default: break;
    }
    position = GetTopVirtualRows() + FTopRowIndex;
}

// ---- Hit test, header clicks, keys, mouse ----------------------------------------------------

TqzCustomLookupGrid::THitInfo TqzCustomLookupGrid::HitTest(const TPoint& point) {
    // Headers are checked first. Within a row, the column is the cell whose half-open horizontal
    // range contains x, or -1 between cells.
    THitInfo hit;
    for (std::size_t i = 0; i < FViewInfo->Columns.size(); ++i) {
        const TRect& r = FViewInfo->Columns[i]->Bounds;
        if (PtInRect(&r, point)) {
            hit.Kind = qzlghtHeader;
            hit.Column = Integer(i);
            return hit;
        }
    }
    for (const auto& row : FViewInfo->Rows) {
        if (!PtInRect(&row->Bounds, point)) continue;
        hit.Kind = qzlghtRow;
        hit.Row = row->RowIndex;
        for (const auto& cell : row->Cells)
            if (point.x >= cell->Bounds.left && point.x < cell->Bounds.right) hit.Column = cell->Index;
        return hit;
    }
    return hit;
}

void TqzCustomLookupGrid::RowMouseDown(Integer row, Integer column, TShiftState) {
    if (row != -1) FocusRow(row);
    if (column != -1) FocusColumnIndex(column);
}

// Ctrl removes the column's sort. Shift keeps the other columns' sorts, and a plain click clears
// them. The clicked column toggles between ascending and descending, starting at ascending from
// soNone. The sort changes are grouped into one update, and the focused row is scrolled into view
// once that update has closed.
void TqzCustomLookupGrid::HeaderClick(Integer column, TShiftState shift) {
    if (!FOptions->ColumnSorting || column == -1 || !FColumns->GetColumn(column)->GetSorting()) return;
    TqzLookupGridColumn* clicked = FColumns->GetColumn(column);
    {
        TGridUpdate update(this);
        if (shift.Contains(ssCtrl)) {
            clicked->SetSortOrder(soNone);
        } else {
            const TqzDataSortOrder order = clicked->GetSortOrder();
            if (!shift.Contains(ssShift))
                for (Integer i = 0; i < FColumns->GetCount(); ++i)
                    if (i != column) FColumns->GetColumn(i)->SetSortOrder(soNone);
            clicked->SetSortOrder(order == soAscending ? soDescending : soAscending);
        }
    }
    MakeFocusedRowVisible();
}

void TqzCustomLookupGrid::HandleKeyDown(Word& key, TShiftState shift) {
    // The base handler may fire events that destroy the grid, so the token is checked before the
    // grid is touched again.
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleKeyDown(key, shift);
    if (!alive) return;
    const bool rowSelect = FOptions->GetRowSelect();
    const Integer focusedColumn = FFocusedColumn ? FFocusedColumn->GetIndex() : -1;
    switch (key) {
    // Enter closes the drop-down, accepting only when a row is focused.
    case VK_RETURN: FireCloseUp(GetFocusedRow() != -1); return;
    case VK_PRIOR: PageUp(); break;
    case VK_NEXT: PageDown(); break;
    case VK_END:
        // With RowSelect, or with Ctrl held, End and Home move through the records; otherwise they
        // move across the columns.
        if (shift.Contains(ssCtrl) || rowSelect)
            FDataController->GotoLast();
        else
            FocusColumnIndex(FColumns->GetCount() - 1);
        break;
    case VK_HOME:
        if (shift.Contains(ssCtrl) || rowSelect)
            FDataController->GotoFirst();
        else
            FocusColumnIndex(0);
        break;
    case VK_LEFT: FocusColumnIndex(focusedColumn - 1); break;
    case VK_RIGHT: FocusColumnIndex(focusedColumn + 1); break;
    case VK_UP: MoveFocus(false); break;
    case VK_DOWN: MoveFocus(true); break;
    default: return;
    }
    if (alive) MakeFocusedRowVisible();
}

bool TqzCustomLookupGrid::CanFocusOnClick() { return !FPopupMode && TqzControl::CanFocusOnClick(); }

void TqzCustomLookupGrid::HandleMouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseDown(button, shift, x, y);
    if (!alive) return;
    const THitInfo hit = HitTest(TPoint{x, y});
    if (hit.Kind == qzlghtHeader) {
        HeaderClick(hit.Column, shift);
    } else if (hit.Kind == qzlghtRow) {
        RowMouseDown(hit.Row, hit.Column, shift);
        FMouseSelecting = true;
    }
}

// While not captured, each pending IgnoreMouseMoves count swallows one move. A captured drag above
// or below the visible rows starts auto-scrolling (1 up, 2 down) instead of focusing a row.
void TqzCustomLookupGrid::HandleMouseMove(TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseMove(shift, x, y);
    if (!alive) return;
    const bool captured = GetMouseCapture();
    if (!captured && IgnoreMouseMoves > 0) {
        --IgnoreMouseMoves;
        return;
    }
    // Without capture, only hot tracking in popup mode lets the row under the mouse take the
    // focus.
    if (!captured && !IsHotTrack()) return;
    if (FMouseSelecting && captured) {
        if (y < FViewInfo->VisibleRowArea.top) {
            SetAutoScrollDirection(1);
            return;
        }
        if (y >= FViewInfo->VisibleRowArea.bottom) {
            SetAutoScrollDirection(2);
            return;
        }
    }
    SetAutoScrollDirection(0);
    const THitInfo hit = HitTest(TPoint{x, y});
    if (hit.Kind == qzlghtRow) {
        FocusRow(hit.Row);
        SetFocusedRowSelected(true);
    }
}

void TqzCustomLookupGrid::HandleMouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    const TLivenessToken alive = LivenessToken();
    TqzControl::HandleMouseUp(button, shift, x, y);
    if (!alive) return;
    SetAutoScrollDirection(0);
    const bool selecting = FMouseSelecting;
    FMouseSelecting = false;
    // A drag started on a row closes the drop-down, accepting only when the button is released
    // over a row.
    if (selecting) FireCloseUp(IsPointOnRow(TPoint{x, y}));
}

// The timer is rebuilt on each direction change and dropped for direction 0.
void TqzCustomLookupGrid::SetAutoScrollDirection(Byte direction) {
    if (FAutoScrollDirection == direction) return;
    FAutoScrollTimer.reset();
    FAutoScrollDirection = direction;
    if (direction == 0) return;
    FAutoScrollTimer = std::make_unique<TqzTimer>(nullptr);
    FAutoScrollTimer->SetInterval(kAutoScrollInterval);
    FAutoScrollTimer->SetOnTimer(TNotifyEvent(this, &TqzCustomLookupGrid::AutoScrollTimerFired));
}

// Reads the cursor directly, since the timer carries no mouse position. For example, top 10 with 5
// visible rows focuses row 9 above the rows or row 16 below them; the row is clamped and scrolled
// into view.
void TqzCustomLookupGrid::AutoScrollTimerFired(TObject*) {
    POINT cursor{};
    GetCursorPos(&cursor);
    const TPoint p = ScreenToClient(TPoint{cursor.x, cursor.y});
    Integer row;
    if (p.y < FViewInfo->VisibleRowArea.top)
        row = FTopRowIndex - 1;
    else if (p.y >= FViewInfo->VisibleRowArea.bottom)
        row = FTopRowIndex + FViewInfo->VisibleRowCount + 1;
    else
        return;
    row = std::clamp(row, 0, std::max(GetRowCount() - 1, 0));
    FocusRow(row);
    MakeRowVisible(row);
    SetFocusedRowSelected(false);
}

KOV_PUBLISHED(TqzCustomLookupGrid) {}

// Only the concrete grid publishes its columns, options and look-and-feel.
KOV_PUBLISHED(TqzLookupGrid) {
    Property("Columns", &TqzLookupGrid::GetColumns, &TqzLookupGrid::SetColumns);
    Property("Options", &TqzLookupGrid::GetOptions, &TqzLookupGrid::SetOptions);
    Property("LookAndFeel", &TqzLookupGrid::GetLookAndFeel, &TqzLookupGrid::SetLookAndFeel);
}

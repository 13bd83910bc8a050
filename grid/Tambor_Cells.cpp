// The cell store, cell properties by selector code, the text operations and repaint requests.
#include <algorithm>

#include "grid/Tambor.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Strings.h"

namespace {

// Every index that CellAt rejects ends here, so a bad index throws EInvalidGridOperation instead
// of being clamped.
[[noreturn]] void RaiseGridIndex() { throw EInvalidGridOperation("Grid index out of range"); }

// Only the low byte counts, so 1 gives true, while 256 gives Byte 0 and so false.
bool ToBool(const TCellPropValue& value) { return Byte(value.AsInteger()) != 0; }

// Selector 22 carries font styles, selectors 23 and up (font name, fore text, back text) carry
// text, and every lower selector carries an integer.
TCellPropValue::TKind KindOfCode(Integer code) {
    if (code == 22) return TCellPropValue::cpFontStyles;
    if (code >= 23) return TCellPropValue::cpText;
    return TCellPropValue::cpInteger;
}

// Selectors outside 0..25 pass unchecked and ApplyCellProperty ignores them. A kind mismatch
// throws before any cell is touched, so the bulk setters change nothing on a bad value.
void CheckValueKind(Integer code, const TCellPropValue& value) {
    if (code < 0 || code > 25) return;
    if (value.Kind() != KindOfCode(code)) throw EConvertError("Invalid cell property value");
}

} // namespace

// ---- Cell access ------------------------------------------------------------------------------

TCellInfo& TCustomTambor::CellAt(Integer col, Integer row) {
    // Cells are stored by column: FCells holds one list per column, and each list holds that
    // column's cells by row. The column is checked against the store's own count rather than
    // FColCount, and the row against that column's count, so any index outside the store throws.
    if (col < 0 || row < 0 || col >= FCells.Count()) RaiseGridIndex();
    TColCellInfoList& column = FCells.Items(col);
    if (row >= column.Count()) RaiseGridIndex();
    return column.Items(row);
}

// Forwards to the non-const overload so both share one range check; the result is handed back as
// const.
const TCellInfo& TCustomTambor::CellAt(Integer col, Integer row) const {
    return const_cast<TCustomTambor*>(this)->CellAt(col, row);
}

TGridRect TCustomTambor::CellAreaOf(Integer col, Integer row) const { return CellAt(col, row).Area; }

TColor TCustomTambor::CellColorOf(Integer col, Integer row) const { return CellAt(col, row).Color; }

// A lone cell's Area is its own coordinate, {col,row,col,row}, from InitCell, so any wider Area
// means the cell belongs to a merged block.
bool TCustomTambor::IsMergedCell(Integer col, Integer row) const {
    const TGridRect& area = CellAt(col, row).Area;
    return area.Left != area.Right || area.Top != area.Bottom;
}

// The rectangle is first cut to the grid. For example, {-2,0,99,3} on a grid with 5 columns checks
// columns 0..4 and rows 0..3. An inverted or empty result checks nothing and gives false.
bool TCustomTambor::RangeHasMergedCell(const TGridRect& rect) const {
    const Integer left = std::max(rect.Left, 0);
    const Integer top = std::max(rect.Top, 0);
    const Integer right = std::min(rect.Right, FColCount - 1);
    const Integer bottom = std::min(rect.Bottom, FRowCount - 1);
    for (Integer c = left; c <= right; ++c)
        for (Integer r = top; r <= bottom; ++r)
            if (IsMergedCell(c, r)) return true;
    return false;
}

TCellInfo TCustomTambor::InitCell(Integer col, Integer row) const {
    TCellInfo cell;
    cell.DataStyle = FCellDataStyle;
    cell.AlignMode = FCellAlignMode;
    cell.ReadOnly = FCellReadOnly;
    cell.AutoWordBreak = FCellAutoWordBreak;
    cell.ShowForeText = FCellShowForeText;
    cell.LineWidth = FCellLineWidth;
    cell.PenStyle = FCellPenStyle;
    cell.MaxLength = FCellMaxLength;
    cell.IntLength = FCellIntLength;
    cell.DecLength = FCellDecLength;
    cell.FontName = CellFontName;
    cell.FontSize = FCellFontSize;
    cell.FontColor = FCellFontColor;
    // The number rules and the font style of a new cell do not follow the grid-wide defaults.
    cell.AllowNegative = true;
    cell.TrailingZero = false;
    cell.ZeroNull = false;
    cell.ThousandSep = false;
    cell.FontStyle = TFontStyles();
    cell.Spare = 0;
    // Row 0 and column 0 are title cells. For example, (0,3) and (2,0) take FTitleColor, while
    // (1,1) takes FCellColor.
    cell.Color = (col >= 1 && row >= 1) ? FCellColor : FTitleColor;
    cell.Area = TGridRect{col, row, col, row};
    return cell;
}

// A count of 1 or less is ignored and the store keeps its columns. Each new column gets FRowCount
// cells, so FRowCount must already hold the row count before columns grow.
void TCustomTambor::StoreSetColCount(Integer count) {
    if (count <= 1) return;
    while (FCells.Count() < count) {
        const Integer col = FCells.Count();
        TColCellInfoList& column = FCells.Add();
        for (Integer row = 0; row < FRowCount; ++row)
            column.Add(InitCell(col, row));
    }
    while (FCells.Count() > count)
        FCells.DeleteLast();
}

// Negative counts become 0. Each column grows or shrinks at its end, and every new cell is built
// for its own row index, so a new row 0 gets the title colour.
void TCustomTambor::StoreSetRowCount(Integer count) {
    if (count < 0) count = 0;
    for (Integer col = 0; col < FCells.Count(); ++col) {
        TColCellInfoList& column = FCells.Items(col);
        while (column.Count() < count)
            column.Add(InitCell(col, column.Count()));
        while (column.Count() > count)
            column.DeleteLast();
    }
}

// ---- Texts ------------------------------------------------------------------------------------

String TCustomTambor::ReadForeText(Integer col, Integer row) const { return CellAt(col, row).ForeText; }

String TCustomTambor::ReadBackText(Integer col, Integer row) const { return CellAt(col, row).BackText; }

void TCustomTambor::WriteForeText(Integer col, Integer row, const String& text) {
    TCellInfo& cell = CellAt(col, row);
    // The old text is kept for ForeTextBeforeWrite, which lets the handler compare old and new.
    const String before = cell.ForeText;
    // Text equal to the current text skips conversion and repaint, but the handler below still
    // fires.
    if (text != cell.ForeText) {
        String converted = text;
        try {
            switch (cell.DataStyle) {
            case dsNumber:
                // Number cells store the text reformatted by the cell's own integer and decimal
                // lengths, thousands separator, zero and trailing-zero rules.
                converted = FormatNumberText(text, cell.IntLength, cell.DecLength, cell.ThousandSep,
                                             cell.ZeroNull, cell.TrailingZero);
                break;
            case dsDate:
                // Empty text stays empty; any other text must parse as a date and is stored as
                // yyyy-mm-dd.
                if (!text.empty()) converted = FormatDateTime("yyyy-mm-dd", StrToDate(text));
                break;
            case dsTime:
                // The stored form is fixed: colons whatever the locale's time separator.
                if (!text.empty()) converted = FormatDateTime("hh':'nn':'ss", StrToTime(text));
                break;
            default:
                break;
            }
        } catch (const EConvertError&) {
            // The style's own message would follow the cell name; this system has none.
            GridErrorBox("Cell[" + IntToStr(col) + "," + IntToStr(row) + "]");
            return;
        }
        cell.ForeText = converted;
        // Area spans the whole merged block, so the block repaints as one. Hidden fore text needs
        // no repaint.
        if (cell.ShowForeText) InvalidateCells(cell.Area);
    }
    if (!OnSetForeText) return;
    // A handler may write other cells: each notice sees the text its own cell held. It may also
    // free the grid.
    const TLivenessToken alive = LivenessToken();
    // The previous pointer is saved so that a nested write from inside a handler restores the
    // outer write's value when it ends.
    const String* const outer = FForeTextBefore;
    // This points at the local copy, which is valid only until this call returns; the pointer is
    // reset before then on every path where the grid survives.
    FForeTextBefore = &before;
    try {
        OnSetForeText(this, col, row, cell.ForeText);
    } catch (...) {
        // The member is written only if the grid still exists, since the handler may have freed
        // it.
        if (alive) FForeTextBefore = outer;
        throw;
    }
    if (alive) FForeTextBefore = outer;
}

// Returns the old text of the write whose notice is running. Outside any notice it returns a
// default-constructed static String, so the reference always stays valid.
const String& TCustomTambor::ForeTextBeforeWrite() const {
    static const String kNone;
    return FForeTextBefore != nullptr ? *FForeTextBefore : kNone;
}

void TCustomTambor::WriteBackText(Integer col, Integer row, const String& text) {
    TCellInfo& cell = CellAt(col, row);
    if (text != cell.BackText) {
        cell.BackText = text;
        // Back text needs a repaint only when the cell does not show its fore text; the handler
        // fires even when the text is unchanged.
        if (!cell.ShowForeText) InvalidateCells(cell.Area);
    }
    if (OnSetBackText) OnSetBackText(this, col, row, cell.BackText);
}

// ---- Cell properties --------------------------------------------------------------------------

void TCustomTambor::ApplyCellProperty(Integer col, Integer row, Integer code, const TCellPropValue& value) {
    // Sets one field by selector and repaints nothing itself; the callers repaint. Selectors 24
    // and 25 go through the text writers, so they convert, repaint and fire the handlers for every
    // cell they touch.
    TCellInfo& cell = CellAt(col, row);
    switch (code) {
    case 0:
        cell.DataStyle = TDataStyle(Byte(value.AsInteger()));
        break;
    case 1:
        cell.AlignMode = TAlignMode(Byte(value.AsInteger()));
        break;
    case 2:
        cell.ReadOnly = ToBool(value);
        break;
    case 3:
        cell.AutoWordBreak = ToBool(value);
        break;
    case 4:
        cell.ShowForeText = ToBool(value);
        break;
    // The selectors name the lines top, left, right, bottom.
    case 5:
        cell.TopLine = ToBool(value);
        break;
    case 6:
        cell.LeftLine = ToBool(value);
        break;
    case 7:
        cell.RightLine = ToBool(value);
        break;
    case 8:
        cell.BottomLine = ToBool(value);
        break;
    case 9:
        cell.AllowNegative = ToBool(value);
        break;
    case 10:
        cell.TrailingZero = ToBool(value);
        break;
    case 11:
        cell.ZeroNull = ToBool(value);
        break;
    case 12:
        cell.ThousandSep = ToBool(value);
        break;
    case 13:
        cell.MaxLength = value.AsInteger();
        break;
    case 14:
        cell.IntLength = value.AsInteger();
        break;
    case 15:
        cell.DecLength = value.AsInteger();
        break;
    case 16:
        cell.LineWidth = value.AsInteger();
        break;
    case 17:
        cell.PenStyle = TPenStyle(Byte(value.AsInteger()));
        break;
    case 18:
        // Whatever value is passed, selector 18 sets Spare to 0.
        cell.Spare = 0;
        break;
    case 19:
        cell.Color = value.AsInteger();
        break;
    case 20:
        cell.FontSize = value.AsInteger();
        break;
    case 21:
        cell.FontColor = value.AsInteger();
        break;
    case 22:
        cell.FontStyle = value.AsFontStyles();
        break;
    case 23:
        cell.FontName = value.AsText();
        break;
    case 24:
        WriteForeText(col, row, value.AsText());
        break;
    case 25:
        WriteBackText(col, row, value.AsText());
        break;
    default:
        break;
    }
}

void TCustomTambor::SetColumnCellProperty(Integer col, Integer code, const TCellPropValue& value) {
    // Column 0 holds titles, so it and any column outside the grid are ignored. Rows start at 1 to
    // skip the title row.
    if (col <= 0 || col >= FColCount) return;
    CheckValueKind(code, value);
    for (Integer row = 1; row < FRowCount; ++row)
        ApplyCellProperty(col, row, code, value);
    RefreshIfAutoUpdate();
}

void TCustomTambor::SetRowCellProperty(Integer row, Integer code, const TCellPropValue& value) {
    if (row <= 0 || row >= FRowCount) return;
    CheckValueKind(code, value);
    for (Integer col = 1; col < FColCount; ++col)
        ApplyCellProperty(col, row, code, value);
    RefreshIfAutoUpdate();
}

TGridRect TCustomTambor::ClampToDataCells(const TGridRect& rect) const {
    // Each edge is clamped into the data cells, 1..count-1. For example, with 5 columns, Left -3
    // and Right 10 become 1 and 4. Inverted rectangles stay inverted, so the loops over them do
    // nothing.
    auto clamp = [](Integer v, Integer hi) { return std::clamp(v, 1, std::max(hi, 1)); };
    return TGridRect{clamp(rect.Left, FColCount - 1), clamp(rect.Top, FRowCount - 1),
                     clamp(rect.Right, FColCount - 1), clamp(rect.Bottom, FRowCount - 1)};
}

void TCustomTambor::SetRangeCellProperty(const TGridRect& rect, Integer code, const TCellPropValue& value) {
    CheckValueKind(code, value);
    const TGridRect r = ClampToDataCells(rect);
    for (Integer col = r.Left; col <= r.Right; ++col)
        for (Integer row = r.Top; row <= r.Bottom; ++row)
            ApplyCellProperty(col, row, code, value);
    // Only the clamped range is invalidated; InvalidateCells itself paints at once when auto
    // update is on.
    InvalidateCells(r);
}

void TCustomTambor::SetAllCellProperty(Integer code, const TCellPropValue& value) {
    CheckValueKind(code, value);
    // Only data cells are changed: the title row and title column keep their values.
    for (Integer col = 1; col < FColCount; ++col)
        for (Integer row = 1; row < FRowCount; ++row)
            ApplyCellProperty(col, row, code, value);
    RefreshIfAutoUpdate();
}

void TCustomTambor::ResetCells(const TGridRect& rect) {
    const TGridRect r = ClampToDataCells(rect);
    for (Integer col = r.Left; col <= r.Right; ++col)
        for (Integer row = r.Top; row <= r.Bottom; ++row)
            CellAt(col, row) = InitCell(col, row);
    InvalidateCells(r);
}

// ---- Defaults of new cells --------------------------------------------------------------------

void TCustomTambor::SetCellDataStyle(TDataStyle value) {
    // Existing data cells change first, then the default that later new cells take.
    SetAllCellProperty(0, Integer(value));
    FCellDataStyle = value;
}

void TCustomTambor::SetCellAlignMode(TAlignMode value) {
    SetAllCellProperty(1, Integer(value));
    FCellAlignMode = value;
}

void TCustomTambor::SetCellReadOnly(bool value) {
    SetAllCellProperty(2, Integer(value));
    FCellReadOnly = value;
}

void TCustomTambor::SetCellAutoWordBreak(bool value) {
    SetAllCellProperty(3, Integer(value));
    FCellAutoWordBreak = value;
}

void TCustomTambor::SetCellShowForeText(bool value) {
    SetAllCellProperty(4, Integer(value));
    FCellShowForeText = value;
}

void TCustomTambor::SetCellAllowNegative(bool value) {
    SetAllCellProperty(9, Integer(value));
    FCellAllowNegative = value;
}

void TCustomTambor::SetCellTrailingZero(bool value) {
    SetAllCellProperty(10, Integer(value));
    FCellTrailingZero = value;
}

void TCustomTambor::SetCellZeroNull(bool value) {
    SetAllCellProperty(11, Integer(value));
    FCellZeroNull = value;
}

void TCustomTambor::SetCellThousandSep(bool value) {
    SetAllCellProperty(12, Integer(value));
    FCellThousandSep = value;
}

void TCustomTambor::SetCellMaxLength(Integer value) {
    SetAllCellProperty(13, value);
    FCellMaxLength = value;
}

void TCustomTambor::SetCellIntLength(Integer value) {
    SetAllCellProperty(14, value);
    FCellIntLength = value;
}

void TCustomTambor::SetCellDecLength(Integer value) {
    SetAllCellProperty(15, value);
    FCellDecLength = value;
}

void TCustomTambor::SetCellLineWidth(Integer value) {
    SetAllCellProperty(16, value);
    FCellLineWidth = value;
}

void TCustomTambor::SetCellPenStyle(TPenStyle value) {
    SetAllCellProperty(17, Integer(value));
    FCellPenStyle = value;
}

void TCustomTambor::SetCellColor(TColor value) {
    SetAllCellProperty(19, value);
    FCellColor = value;
}

void TCustomTambor::SetCellFontSize(Integer value) {
    SetAllCellProperty(20, value);
    FCellFontSize = value;
}

void TCustomTambor::SetCellFontColor(TColor value) {
    SetAllCellProperty(21, value);
    FCellFontColor = value;
}

void TCustomTambor::SetCellFontStyle(TFontStyles value) {
    SetAllCellProperty(22, value);
    FCellFontStyle = value;
}

void TCustomTambor::ClearCells(const TGridRect& block) {
    const bool autoUpdate = FAutoUpdate;
    // Auto update stays off while clearing, so each per-cell invalidate is not painted at once;
    // the old setting comes back even when a write throws.
    FAutoUpdate = false;
    TGridRect widened;
    try {
        const TGridRect r = ClampToDataCells(block);
        widened = r;
        std::vector<TGridCoord> cleared;
        for (Integer col = r.Left; col <= r.Right; ++col)
            for (Integer row = r.Top; row <= r.Bottom; ++row) {
                // Every cell of a merged block shares one Area, so a block is cleared once,
                // through its top-left cell. For example, a block spanning 2..3 by 2..3 is met
                // four times but cleared once. That top-left cell may lie outside the range.
                const TGridRect area = CellAt(col, row).Area;
                const TGridCoord topLeft{area.Left, area.Top};
                if (std::find(cleared.begin(), cleared.end(), topLeft) != cleared.end()) continue;
                cleared.push_back(topLeft);
                // Read-only cells keep both texts.
                if (CellAt(topLeft.X, topLeft.Y).ReadOnly) continue;
                // These calls go through the text writers, so the text handlers fire for every
                // cleared cell.
                WriteForeText(topLeft.X, topLeft.Y, "");
                WriteBackText(topLeft.X, topLeft.Y, "");
            }
        // With a non-empty range, the repaint covers the rectangle WidenToAreas returns for its
        // corners rather than only the clamped range.
        if (r.Left <= r.Right && r.Top <= r.Bottom)
            widened = WidenToAreas({r.Left, r.Top}, {r.Right, r.Bottom});
    } catch (...) {
        FAutoUpdate = autoUpdate;
        throw;
    }
    FAutoUpdate = autoUpdate;
    InvalidateCells(widened);
}

// ---- Repainting -------------------------------------------------------------------------------

void TCustomTambor::InvalidateCells(const TGridRect& rect) {
    // A grid without a window has nothing to invalidate.
    if (!GridHasWindow()) return;
    // Unlike ClampToDataCells, this keeps the title row and column in the range.
    const TGridRect clamped{std::max(rect.Left, 0), std::max(rect.Top, 0),
                            std::min(rect.Right, FColCount - 1), std::min(rect.Bottom, FRowCount - 1)};
    if (clamped.Left > clamped.Right || clamped.Top > clamped.Bottom) return;
    RECT pixels = CellRangeRect(clamped, false);
    if (pixels.left == 0 && pixels.top == 0 && pixels.right == 0 && pixels.bottom == 0) return;
    // The pixel rectangle grows by 3 on each side. For example, {10,20,50,40} becomes
    // {7,17,53,43}.
    pixels.left -= 3;
    pixels.top -= 3;
    pixels.right += 3;
    pixels.bottom += 3;
    InvalidatePixels(pixels, false);
    // With auto update on, the invalidated part is painted at once instead of at the next paint
    // cycle.
    if (FAutoUpdate) UpdateNow();
}

void TCustomTambor::RefreshIfAutoUpdate() {
    // With auto update off, bulk changes leave the repaint to the caller.
    if (FAutoUpdate) InvalidateAll();
}

void TCustomTambor::RepaintRow(Integer row) {
    if (!GridHasWindow()) return;
    // Through the last column drawn, the partly visible one included, wherever the grid is
    // scrolled to.
    InvalidateCells(TGridRect{0, row, FFirstVisibleCol + GetVisibleColCount(), row});
}

void TCustomTambor::SetAutoUpdate(bool value) {
    // Turning auto update on repaints the whole grid at once; turning it off repaints nothing.
    FAutoUpdate = value;
    RefreshIfAutoUpdate();
}

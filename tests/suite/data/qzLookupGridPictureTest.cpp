// The lookup grid drawn in each look (columns) with each kind of grid lines, without header,
// without RowSelect and with columns narrower than the grid (rows): a sheet to look at, and
// pixel probes of the selection, the focused cell and the empty area.
#include <gtest/gtest.h>

#include "platform/runtime/Strings.h"
#include "suite/data/qzLookupGrid.h"
#include "tests/suite/editors/EditorPictureFixture.h"

namespace {

class LookupGridPictures : public edittest::EditorPicturesFixture {
protected:
    TqzLookupGrid* MakeGrid(Integer records = 6) {
        auto* grid = new TqzLookupGrid(Form);
        grid->SetParent(Form);
        grid->SetBounds(0, 0, 130, 96);
        grid->GetColumns()->Add()->SetItemValueTypeClass(ValueTypeClass<TqzStringValueType>());
        grid->GetColumns()->Add()->SetItemValueTypeClass(ValueTypeClass<TqzIntegerValueType>());
        grid->GetColumns()->GetColumn(0)->SetCaption("Name");
        grid->GetColumns()->GetColumn(1)->SetCaption("No");
        TqzCustomDataController* c = grid->GetDataController();
        {
            TqzUpdateLock lock(c);
            c->SetRecordCount(records);
            for (Integer r = 0; r < records; ++r) {
                c->SetValue(r, 0, Variant(String("Channel ") + IntToStr(r + 1)));
                c->SetValue(r, 1, Variant(r + 1));
            }
        }
        grid->GetColumns()->GetColumn(0)->SetSortOrder(soAscending);
        grid->FocusRow(2);
        grid->SetFocusedRowSelected(true);
        return grid;
    }
};

// Each variant forms one row of the sheet and each look one column. The probes read a second
// picture that PaintTo draws straight from the grid.
TEST_F(LookupGridPictures, SheetAndProbes) {
    struct TVariant {
        const char* Name;
        TqzGridLines Lines;
        bool Header;
        bool RowSelect;
        bool Narrow;
    };
    // There are seven variants. The first four differ only in grid lines, and each of the last
    // three changes one setting from the glBoth row.
    const TVariant variants[] = {
        {"glBoth", glBoth, true, true, false},         {"glNone", glNone, true, true, false},
        {"glVertical", glVertical, true, true, false}, {"glHorizontal", glHorizontal, true, true, false},
        {"no header", glBoth, false, true, false},     {"no RowSelect", glBoth, true, false, false},
        {"narrow columns", glBoth, true, true, true},
    };
    // The form is shown and pending messages are handled before the first grid is made and copied.
    Form->Show();
    App->ProcessMessages();
    TBitmap sheet;
    // Each sheet cell is 10 pixels wider and 8 taller than the 130 x 96 grid, so neighbouring
    // copies keep a gap. With seven variants the sheet is 7 * 104 = 728 pixels high.
    const int cellW = 140, cellH = 104;
    edittest::PrepareSheet(sheet, cellW * int(std::size(edittest::kSheetLooks)), cellH * int(std::size(variants)));
    for (std::size_t v = 0; v < std::size(variants); ++v) {
        for (std::size_t l = 0; l < std::size(edittest::kSheetLooks); ++l) {
            // The trace names the variant and the look index, so a failed probe tells which
            // picture it came from.
            SCOPED_TRACE(std::string(variants[v].Name) + " look " + std::to_string(l));
            // A fresh grid is made for each variant and look pair and deleted at the end of the
            // pass, so no setting carries over to the next picture.
            TqzLookupGrid* grid = MakeGrid();
            grid->GetLookAndFeel()->SetKind(edittest::kSheetLooks[l].Kind);
            grid->GetLookAndFeel()->SetNativeStyle(edittest::kSheetLooks[l].Native);
            grid->GetOptions()->SetGridLines(variants[v].Lines);
            grid->GetOptions()->SetShowHeader(variants[v].Header);
            grid->GetOptions()->SetRowSelect(variants[v].RowSelect);
            // Without RowSelect the focus moves to column 1, so the second probed cell is the
            // focused cell.
            if (!variants[v].RowSelect) grid->FocusColumnIndex(1);
            for (Integer i = 0; i < 2; ++i) {
                // Narrow columns are fixed at 40 pixels each, 80 in all, which leaves an empty
                // area to the right inside the 130-pixel grid. Otherwise the two columns take 2 *
                // 64 = 128 pixels.
                grid->GetColumns()->GetColumn(i)->SetFixed(variants[v].Narrow);
                grid->GetColumns()->GetColumn(i)->SetWidth(variants[v].Narrow ? 40 : 64);
            }
            // The layout is refreshed and messages are pumped so that the copy to the sheet and
            // the view info read below reflect the settings just made.
            grid->RefreshLayout();
            App->ProcessMessages();
            // The copy goes to sheet column l and row v; for example, look 2 of variant 3 lands at
            // (280, 312).
            edittest::CopyControl(sheet, grid, int(l) * cellW, int(v) * cellH);

            TBitmap shot;
            shot.SetSize(grid->GetWidth(), grid->GetHeight());
            grid->PaintTo(shot.GetCanvas()->GetHandle(), 0, 0);
            TqzLookupGridViewInfo* info = grid->GetViewInfo();
            // Row 2 is the row that MakeGrid focused and selected.
            TqzLookupGridRowViewInfo* row = info->FindRow(2);
            ASSERT_NE(row, nullptr);
            // The first cell of the focused row shows the selection colour; without RowSelect
            // the focused cell keeps the content colour.
            const TRect first = row->Cell(0)->ContentArea;
            EXPECT_EQ(ColorToRGB(shot.GetCanvas()->GetPixels(first.left + 2, first.bottom - 3)),
                      ColorToRGB(info->GetSelectionColor()));
            const TRect second = row->Cell(1)->ContentArea;
            EXPECT_EQ(ColorToRGB(shot.GetCanvas()->GetPixels(second.right - 3, second.bottom - 3)),
                      ColorToRGB(variants[v].RowSelect ? info->GetSelectionColor() : info->GetContentColor()));
            if (variants[v].Narrow) {
                // The empty area must have a positive width before a pixel is read from it. The
                // point sits 2 pixels inside its right edge and 30 below its top, and must match
                // the grid's own Color.
                ASSERT_LT(info->RightEmptyArea.left, info->RightEmptyArea.right);
                EXPECT_EQ(ColorToRGB(shot.GetCanvas()->GetPixels(info->RightEmptyArea.right - 2, info->RightEmptyArea.top + 30)),
                          ColorToRGB(grid->GetColor()));
            }
            delete grid;
        }
    }
    // The sheet is written once, after every variant has been drawn in every look.
    edittest::WriteSheet(sheet, "LookupGrid.png");
}

// A grid with more rows than fit shows its vertical scroll bar in a copy as on the window, in
// every look, not as a black strip.
TEST_F(LookupGridPictures, ACopyShowsTheScrollBarAsTheWindowDoes) {
    Form->Show();
    Pump();
    // Twenty records need more height than the 96-pixel grid has, so the vertical bar is expected.
    // One grid serves every look, with the look set again and the layout refreshed each time.
    TqzLookupGrid* grid = MakeGrid(20);
    for (const edittest::SheetLook& look : edittest::kSheetLooks) {
        SCOPED_TRACE("look " + std::to_string(int(look.Kind)) + (look.Native ? " native" : ""));
        grid->GetLookAndFeel()->SetKind(look.Kind);
        grid->GetLookAndFeel()->SetNativeStyle(look.Native);
        grid->RefreshLayout();
        Pump();
        // The check fails when this look's layout leaves no vertical bar to compare.
        ASSERT_TRUE(grid->IsVScrollBarVisible());
        TqzControlScrollBar* bar = grid->GetVScrollBar();
        const TRect b = bar->GetBoundsRect();
        TBitmap copy;
        copy.SetSize(grid->GetWidth(), grid->GetHeight());
        // The copy comes from PaintTo on the grid and is compared pixel by pixel with what the
        // bar's own window shows.
        grid->PaintTo(copy.GetCanvas()->GetHandle(), 0, 0);
        // The bar lies in the grid's client area, inside the border.
        POINT origin = bar->ClientToScreen(POINT{0, 0});
        // The bar's client origin on screen minus the grid's top-left on screen gives the bar's
        // offset inside the copy.
        const TRect window = grid->GetBoundsRect();
        const POINT gridOrigin = grid->GetParent()->ClientToScreen(POINT{window.left, window.top});
        origin.x -= gridOrigin.x;
        origin.y -= gridOrigin.y;
        // The bar is made to repaint now, so its window device context holds current pixels before
        // they are read.
        RedrawWindow(bar->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // GetWindowDC gives the bar's whole window, so (x, y) count from its top-left corner. The
        // context is released after the comparison.
        HDC dc = GetWindowDC(bar->GetHandle());
        // Differing pixels are counted rather than stopping at the first one, so the message tells
        // how many of the total differ.
        int differing = 0;
        for (int y = 0; y < b.bottom - b.top; ++y)
            for (int x = 0; x < b.right - b.left; ++x)
                if (COLORREF(ColorToRGB(copy.GetCanvas()->GetPixels(origin.x + x, origin.y + y))) != GetPixel(dc, x, y))
                    ++differing;
        ReleaseDC(bar->GetHandle(), dc);
        EXPECT_EQ(differing, 0) << "of " << (b.right - b.left) * (b.bottom - b.top) << " pixels";
    }
    delete grid;
}

} // namespace

// The lookup combo box's open list under the mouse, through the display's input door as a user's
// clicks come: a click on the scroll bar scrolls, a click on the header sorts, and the list stays
// open for both; a click on a row chooses it and closes the list.
#include <gtest/gtest.h>

#include "platform/classlib/Forms.h"
#include "platform/classlib/MemDataSet.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"
#include "suite/data/qzDBLookupComboBox.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class LookupComboBoxMouse : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Channels.GetFieldDefs()->Add("ID", ftInteger);
        Channels.GetFieldDefs()->Add("Name", ftString, 10);
        Channels.CreateDataSet();
        // Not in the order of their names, so that sorting by name shows.
        const char* names[] = {"KILO", "ALPHA", "JULIET", "BRAVO", "INDIA", "CHARLIE",
                               "HOTEL", "DELTA", "GOLF", "ECHO", "FOXTROT", "LIMA"};
        for (Integer i = 0; i < 12; ++i) Channels.AppendRecord({i + 1, String(names[i])});
        Channels.First();
        Source.SetDataSet(&Channels);
        Combo = new TqzLookupComboBox(Form);
        Combo->SetParent(Form);
        Combo->SetBounds(10, 10, 150, 21);
        Combo->GetProperties()->SetKeyFieldNames("ID");
        Combo->GetProperties()->SetListFieldNames("Name");
        Combo->GetProperties()->SetListSource(&Source);
        Combo->GetProperties()->SetDropDownRows(4);
        Form->Show();
        App->ProcessMessages();
        Combo->SetFocus();
        App->ProcessMessages();
        Combo->SetEditValue(Variant(1));
    }
    void TearDown() override {
        WinInputMouseMove(POINT{0, 0});
        delete Combo;
        TFormFixture::TearDown();
    }
    TqzLookupDBGrid* Grid() { return Combo->GetProperties()->GetGrid(); }
    void Open() {
        WinInputMouseMove(POINT{0, 0});
        App->ProcessMessages();
        Combo->SetDroppedDown(true);
        App->ProcessMessages();
        ASSERT_TRUE(Combo->GetDroppedDown());
    }
    // A left click at the point of the control, as the display delivers it.
    void Click(TWinControl* control, POINT at) {
        const POINT screen = control->ClientToScreen(at);
        WinInputMouseMove(screen);
        App->ProcessMessages();
        WinInputMouseButton(screen, TWinMouseButton::Left, true);
        App->ProcessMessages();
        WinInputMouseButton(screen, TWinMouseButton::Left, false);
        App->ProcessMessages();
    }
    static POINT Centre(const TRect& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    testsupport::ScopedFormatSettings Settings{testsupport::DotSettings()};
    TMemDataSet Channels{nullptr};
    TDataSource Source{nullptr};
    TqzLookupComboBox* Combo = nullptr;
};

TEST_F(LookupComboBoxMouse, ClicksInTheOpenListScrollSortAndChoose) {
    Open();
    TqzLookupDBGrid* grid = Grid();
    ASSERT_EQ(0, grid->GetTopRowIndex());

    // The scroll bar's lower arrow: one row down, the list stays open.
    TqzControlScrollBar* bar = grid->GetVScrollBar();
    ASSERT_TRUE(bar && bar->IsShown());
    Click(bar, POINT{bar->GetWidth() / 2, bar->GetHeight() - 3});
    EXPECT_TRUE(Combo->GetDroppedDown()) << "a click on the scroll bar keeps the list open";
    EXPECT_EQ(1, grid->GetTopRowIndex());
    EXPECT_EQ(1, Combo->GetEditValue().AsInteger()) << "nothing is chosen";

    // The header: sorted by name, the list stays open.
    Click(grid, Centre(grid->GetViewInfo()->HeaderArea));
    EXPECT_TRUE(Combo->GetDroppedDown()) << "a click on the header keeps the list open";
    TqzLookupGridColumn* column = grid->GetColumns()->GetColumn(0);
    EXPECT_EQ(soAscending, column->GetSortOrder());
    EXPECT_EQ(1, Combo->GetEditValue().AsInteger()) << "nothing is chosen";

    // A row: chosen, and the list closes.
    grid->SetTopRowIndex(0, false);
    App->ProcessMessages();
    const TqzLookupGridRowViewInfo* row = grid->GetViewInfo()->FindRow(2);
    ASSERT_NE(nullptr, row);
    Click(grid, Centre(row->Bounds));
    EXPECT_FALSE(Combo->GetDroppedDown()) << "a click on a row closes the list";
    EXPECT_EQ("CHARLIE", Combo->GetText()) << "the third name in order";
    EXPECT_EQ(6, Combo->GetEditValue().AsInteger());
}

} // namespace

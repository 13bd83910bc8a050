// The data-set lookup grid's columns named while the records are loaded: their values at once,
// one reading of the data set for all the columns named inside one update bracket, and columns
// sharing a field that keep showing it when one of them is renamed.
#include <gtest/gtest.h>

#include "platform/classlib/MemDataSet.h"
#include "platform/runtime/Strings.h"
#include "suite/data/qzLookupDBGrid.h"
#include "suite/editors/qzTextEdit.h"
#include "tests/support/FormFixture.h"

namespace {

class LookupDBGrid : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Channels.GetFieldDefs()->Add("ID", ftInteger);
        Channels.GetFieldDefs()->Add("Name", ftString, 10);
        Channels.GetFieldDefs()->Add("Band", ftString, 4);
        Channels.CreateDataSet();
        for (Integer id = 1; id <= 5; ++id) Channels.AppendRecord({id, "C" + IntToStr(id), String(id < 3 ? "UHF" : "VHF")});
        Channels.First();
        Channels.AfterScroll = TDataSetNotifyEvent(this, &LookupDBGrid::Scrolled);
        Source.SetDataSet(&Channels);
        Grid = new TqzLookupDBGrid(Form);
        Grid->SetDataSource(&Source);
    }
    void TearDown() override {
        Channels.AfterScroll = TDataSetNotifyEvent();
        TFormFixture::TearDown();
    }
    void Scrolled(TDataSet*) { ++Moves; }
    TqzLookupDBGridColumn* AddColumn(const String& fieldName) {
        TqzLookupDBGridColumn* column = Grid->GetDBColumns()->AddColumn();
        column->SetFieldName(fieldName);
        return column;
    }
    Variant Value(Integer record, Integer column) { return Grid->GetDataController()->GetValue(record, column); }
    // The text the grid shows in a cell of a row (laid out afresh).
    String Shown(Integer row, Integer column) {
        Grid->GetViewInfo()->Calculate();
        TqzLookupGridRowViewInfo* info = Grid->GetViewInfo()->FindRow(row);
        if (!info) return "(no row)";
        auto* cell = dynamic_cast<TqzCustomTextEditViewInfo*>(info->Cell(column)->CellEditViewInfo.get());
        return cell ? cell->Text : String("(no text)");
    }
    // The texts of a row, one per column, joined by "|".
    String ShownRow(Integer row) {
        String texts;
        for (Integer column = 0; column < Grid->GetColumns()->GetCount(); ++column)
            texts += (column ? "|" : "") + Shown(row, column);
        return texts;
    }

    TMemDataSet Channels{nullptr};
    TDataSource Source{nullptr};
    TqzLookupDBGrid* Grid = nullptr; // owned by the form
    Integer Moves = 0;
};

} // namespace

TEST_F(LookupDBGrid, ColumnsNamedAfterLoadingShowTheirValues) {
    ASSERT_EQ(Grid->GetDataController()->GetRecordCount(), 5);

    Moves = 0;
    AddColumn("Name");
    EXPECT_EQ(Value(2, 0), Variant("C3"));
    const Integer movesForOne = Moves;
    EXPECT_GT(movesForOne, 0) << "the records were read again";

    // Three columns inside the columns' bracket: read once, as for one column.
    Moves = 0;
    TqzLookupDBGridColumns* columns = Grid->GetDBColumns();
    columns->BeginUpdate();
    AddColumn("ID");
    AddColumn("Band");
    columns->Columns(0)->SetFieldName("Band");
    EXPECT_EQ(Moves, 0) << "nothing is read inside the bracket";
    columns->EndUpdate();
    EXPECT_EQ(Moves, movesForOne);
    EXPECT_EQ(Value(3, 0), Variant("VHF"));
    EXPECT_EQ(Value(3, 1), Variant(4));
    EXPECT_EQ(Value(3, 2), Variant("VHF"));

    Moves = 0;
    Grid->SetColumnsByFieldNames("Band;Name;ID");
    EXPECT_EQ(Moves, movesForOne);
    EXPECT_EQ(Value(0, 0), Variant("UHF"));
    EXPECT_EQ(Value(0, 1), Variant("C1"));
    EXPECT_EQ(Value(0, 2), Variant(1));
}

// Columns showing one field share its values; renaming one of them leaves the others showing
// the field they name, also the one a key is built on, and inside a bracket reads once.
TEST_F(LookupDBGrid, ColumnsSharingAFieldKeepShowingItWhenOneIsRenamed) {
    AddColumn("ID");
    AddColumn("Name");
    AddColumn("Name");
    AddColumn("Name");
    Grid->SetKeyFieldNames("ID");
    EXPECT_EQ(ShownRow(2), "3|C3|C3|C3");

    Moves = 0;
    Grid->GetDBColumns()->Columns(1)->SetFieldName("Band");
    const Integer movesForOne = Moves;
    EXPECT_EQ(ShownRow(2), "3|VHF|C3|C3");
    Grid->GetDBColumns()->Columns(2)->SetFieldName("ID");
    EXPECT_EQ(ShownRow(2), "3|VHF|3|C3");

    // The key shares the first column's field: renamed, the key still finds its records.
    Grid->GetDBColumns()->Columns(0)->SetFieldName("Name");
    EXPECT_EQ(ShownRow(2), "C3|VHF|3|C3");
    EXPECT_EQ(Grid->GetDBDataController()->FindRecordIndexByKey(Variant(4)), 3);

    // Several renames in the columns' bracket, two of them to fields no other column shows:
    // one reading of the data set.
    Moves = 0;
    TqzLookupDBGridColumns* columns = Grid->GetDBColumns();
    columns->BeginUpdate();
    columns->Columns(1)->SetFieldName("Missing");
    columns->Columns(3)->SetFieldName("Band");
    columns->Columns(2)->SetFieldName("Name");
    EXPECT_EQ(Moves, 0) << "nothing is read inside the bracket";
    columns->EndUpdate();
    EXPECT_EQ(Moves, movesForOne);
    EXPECT_EQ(ShownRow(0), "C1||C1|UHF");
    EXPECT_EQ(ShownRow(2), "C3||C3|VHF");
    EXPECT_EQ(Grid->GetDBDataController()->FindRecordIndexByKey(Variant(5)), 4);

    // A column freed: the one sharing its field keeps showing it.
    delete columns->Columns(0);
    EXPECT_EQ(ShownRow(2), "|C3|VHF");
    EXPECT_EQ(Grid->GetDBDataController()->FindRecordIndexByKey(Variant(2)), 1);
}

// In grid mode too, columns named or renamed after loading show their fields' values.
TEST_F(LookupDBGrid, ColumnsNamedAfterLoadingInGridMode) {
    Grid->GetDBDataController()->GetDataModeController()->SetGridMode(true);
    AddColumn("ID");
    EXPECT_EQ(ShownRow(2), "3");
    AddColumn("Name");
    EXPECT_EQ(ShownRow(2), "3|C3");
    Grid->GetDBColumns()->Columns(0)->SetFieldName("Band");
    EXPECT_EQ(ShownRow(2), "VHF|C3");
    AddColumn("Name");
    Grid->GetDBColumns()->Columns(1)->SetFieldName("ID");
    EXPECT_EQ(ShownRow(2), "VHF|3|C3");
}

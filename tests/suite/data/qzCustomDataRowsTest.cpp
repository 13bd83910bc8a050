// The data controller's rows: group tree, record comparison, filtering, sorting, grouping, focus,
// selection and expansion across recomputation.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "suite/data/qzCustomData.h"
#include "suite/data/qzData.h"
#include "platform/runtime/Filer.h"
#include "platform/runtime/Streams.h"
#include "suite/foundation/qzVariants.h"
#include "tests/support/TestSupport.h"
#include "tests/suite/data/RowsFixture.h"

using namespace rowstest;

namespace {

// Compare and filter handlers with what they were asked.
struct THooks : public TObject {
    // Counts every call before anything else, so FailAt names the 1-based call that raises; the
    // default -1 is never reached because the count starts at 0 and only grows. With RandomAnswers
    // the result is Random() % 3 - 1, that is -1, 0 or 1 with no regard to the records; otherwise
    // the result is left as the controller passed it in.
    void Compare(TqzCustomDataController*, Integer, Integer, Integer, const Variant&, const Variant&,
                 Integer& result) {
        ++CompareCalls;
        if (CompareCalls == FailAt) throw EInvalidOperation("compare failed");
        if (RandomAnswers) result = Integer(Random() % 3) - 1;
    }
    // The && stops at the record-number test, so a record rejected by number never has its value
    // read. FiltersRunInOrderAndStopAtTheFirstRejection relies on this when it counts text reads.
    void Filter(TqzCustomDataController* sender, Integer record, bool& accept) {
        ++FilterCalls;
        accept = record != RejectRecord && VarToStr(sender->GetValue(record, 0)) != RejectText;
    }
    int CompareCalls = 0;
    int FailAt = -1;
    bool RandomAnswers = false;
    // Fixed seed 7, so the random compare answers are the same sequence on every run.
    std::mt19937 Random{7};
    int FilterCalls = 0;
    Integer RejectRecord = -1;
    String RejectText = "\x01";
};

// Prints each group item as Level:Begin-End@RowIndex, space-separated, in list order. Per the
// first group-tree test, Begin and End index child items for an outer level and record positions
// for the innermost level. For example, "1:0-1@0" is a level-1 group over positions 0 to 1 whose
// row index is 0.
std::string Items(TqzDataGroups* groups) {
    std::string s;
    for (Integer i = 0; i < groups->ItemCount(); ++i) {
        const TqzDataGroupInfo* g = groups->Item(i);
        s += (i ? " " : "") + std::to_string(g->Level) + ":" + std::to_string(g->Begin) + "-" +
             std::to_string(g->End) + "@" + std::to_string(g->RowIndex);
    }
    return s;
}

} // namespace

// ---- Group tree ----------------------------------------------------------------------------------

TEST(qzDataGroupsTest, TwoLevelsCollapseExpandAndMakeVisible) {
    // In Rows(), group rows print as g followed by a number and record rows as record indexes. A
    // and its first child A/1 both print g0, so nested groups that start at the same record share
    // that number.
    TGroupedFixture f;
    TqzCustomDataControllerInfo* info = f.C.GetInfo();
    TqzDataGroups* groups = info->GetGroups();
    // A (children 1..2), A/1 (positions 0-1), A/2 (2), B (child 4), B/1 (3).
    EXPECT_EQ(Items(groups), "0:1-2@0 1:0-1@0 1:2-2@0 0:4-4@1 1:3-3@1");
    // With every group collapsed, only the two level-0 groups A and B are rows.
    EXPECT_EQ(info->GetRowCount(), 2);
    EXPECT_EQ(f.C.Rows(), "g0,g3");

    // Expanded is written directly, so UpdateRowIndexes has to run before the row count reflects
    // it. Opening A adds its two children: A, A/1, A/2, B.
    groups->Item(0)->Expanded = 1;
    groups->UpdateRowIndexes();
    EXPECT_EQ(info->GetRowCount(), 4);
    EXPECT_EQ(f.C.Rows(), "g0,g0,g2,g3");
    // Opening A/1 adds its records 0 and 1 as rows 2 and 3. A record row sits one level below its
    // innermost group, so it has level 2.
    groups->Item(1)->Expanded = 1;
    groups->UpdateRowIndexes();
    EXPECT_EQ(info->GetRowCount(), 6);
    EXPECT_EQ(f.C.Rows(), "g0,g0,0,1,g2,g3");
    EXPECT_EQ(info->GetRowInfo(2).Level, 2);

    // MakeGroupVisible(2) opens A/2 together with its parent A, giving A, A/1, A/2, record 2, B.
    // It returns true because something changed. The second call finds everything already open and
    // returns false.
    groups->SetAllExpanded(false);
    EXPECT_TRUE(groups->MakeGroupVisible(2, true));
    EXPECT_EQ(f.C.Rows(), "g0,g0,g2,2,g3");
    EXPECT_FALSE(groups->MakeGroupVisible(2, true));
    // ChildCount(-1) counts the top groups A and B. Item 0 (A) has two child groups, and item 1
    // (A/1) holds two records.
    EXPECT_EQ(groups->ChildCount(-1), 2);
    EXPECT_EQ(groups->ChildCount(0), 2);
    EXPECT_EQ(groups->ChildCount(1), 2);
    // Item indexes follow the printed list: 0 A, 1 A/1, 2 A/2, 3 B, 4 B/1. In the current rows,
    // row 3 is record 2 under A (item 0), and row 4 is B, whose level-1 group is item 4.
    EXPECT_EQ(groups->GroupOfRow(3, 0), 0);
    EXPECT_EQ(groups->GroupOfRow(4, 1), 4);
    EXPECT_EQ(groups->GroupAtLevel(3, 0), 3);
}

// The summary sort reorders only when a single grouping level remains. With two levels the item
// list must come back unchanged.
TEST(qzDataGroupsTest, TopGroupsSortBySummaryOnlyWithOneLevel) {
    TGroupedFixture f;
    TqzDataGroups* groups = f.C.GetInfo()->GetGroups();
    groups->SummaryItemIndex = 0;
    const std::string before = Items(groups);
    groups->SortTopGroupsBySummary();
    EXPECT_EQ(Items(groups), before); // two levels: nothing

    // Removing item 1 from grouping leaves one level: A over positions 0-2 and B over position 3.
    f.C.ChangeItemGroupIndex(1, -1);
    ASSERT_EQ(groups->ItemCount(), 2);
    groups->Item(0)->SummaryValues = {Variant(5)};
    groups->Item(1)->SummaryValues = {Variant(3)};
    // Ascending on summaries 5 and 3 puts B first and renumbers RowIndex. Descending then restores
    // A before B.
    groups->SortTopGroupsBySummary();
    EXPECT_EQ(Items(groups), "0:3-3@0 0:0-2@1");
    groups->SummarySortOrder = soDescending;
    groups->SortTopGroupsBySummary();
    EXPECT_EQ(Items(groups), "0:0-2@0 0:3-3@1");
}

// ---- Sorting and comparison ----------------------------------------------------------------------

TEST(qzCustomDataRowsTest, SortingKeepsEqualKeysInStorageOrder) {
    // Ascending on item 0 gives the a records 1 and 3, then the b records 0, 2 and 4. Descending
    // puts b first, but equal keys still follow storage order in both directions.
    TRowController c;
    c.Fill({{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"b", 5}});
    c.ChangeItemSortOrder(0, soAscending);
    EXPECT_EQ(c.Rows(), "1,3,0,2,4");
    c.ChangeItemSortOrder(0, soDescending);
    EXPECT_EQ(c.Rows(), "0,2,4,1,3");
    // The tie-breaker returns a sign, not a difference: INT_MIN + 1 minus INT_MAX would not fit in
    // an int, yet the result is still -1, and 1 when the arguments are swapped.
    EXPECT_EQ(c.CompareEqualRecords(INT_MIN + 1, INT_MAX), -1);
    EXPECT_EQ(c.CompareEqualRecords(INT_MAX, INT_MIN + 1), 1);
}

TEST(qzCustomDataRowsTest, TextComparisonUnderTheStringOptions) {
    // The case strings for 0 and dcoCaseInsensitive follow from code order: "ABC" sorts before
    // "abc" and "abd" ordinally. Upper-casing makes the first two equal, so storage order decides
    // between them.
    struct Case {
        Word Options;
        const char* Rows; // abc, ABC, abd stored as 0, 1, 2
    } cases[] = {
        {0, "1,0,2"},                                // by value: ordinal, upper case first
        {dcoCaseInsensitive, "0,1,2"},               // upper-cased: abc = ABC
        {dcoAnsiSort, "0,1,2"},                      // locale order, case-sensitive
        {dcoAnsiSort | dcoCaseInsensitive, "0,1,2"}, // locale order, abc = ABC
    };
    // A fresh controller per case, so options and sort order from one case never carry into the
    // next.
    for (const Case& k : cases) {
        TRowController c;
        c.Fill({{"abc", 0}, {"ABC", 0}, {"abd", 0}});
        c.SetOptions(k.Options);
        c.ChangeItemSortOrder(0, soAscending);
        EXPECT_EQ(c.Rows(), k.Rows) << k.Options;
        // With the field's CompareMode set to 1 for this one call and then put back to 0, records
        // 0 and 1 ("abc" and "ABC") must compare equal exactly when dcoCaseInsensitive is set.
        c.GetItemField(0)->CompareMode = 1;
        const Integer equal = c.CompareRecordsByField(0, 1, c.GetItemField(0));
        c.GetItemField(0)->CompareMode = 0;
        EXPECT_EQ(equal == 0, (k.Options & dcoCaseInsensitive) != 0) << k.Options;
    }
}

TEST(qzCustomDataRowsTest, ARaisingCompareHandlerLeavesNothingSet) {
    TRowController c;
    c.Fill({{"b", 1}, {"a", 2}, {"c", 3}});
    THooks hooks;
    // The second compare call raises in the middle of the sort. Every check below requires the
    // failed sort to leave no calculation running, no pending change bits, no sorting flag,
    // CompareMode at 0 and no open lock on either the controller or its info.
    hooks.FailAt = 2;
    c.OnCompare = TqzDataControllerCompareEvent(&hooks, &THooks::Compare);
    EXPECT_EQ(RaisedMessage([&] { c.ChangeItemSortOrder(0, soAscending); }), "compare failed");
    EXPECT_FALSE(c.GetInfo()->IsCalculating());
    EXPECT_EQ(c.GetInfo()->GetChanges(), 0);
    EXPECT_FALSE(c.SortingChangedFlag);
    EXPECT_EQ(c.GetItemField(0)->CompareMode, 0);
    EXPECT_EQ(c.GetLockCount(), 0);
    EXPECT_EQ(c.GetInfo()->GetLockCount(), 0);
}

// Answers of -1, 0 or 1 at random make the ordering inconsistent. The sort must still end with
// each of the 1000 records on exactly one row: a record dropped or duplicated would leave some
// entry of seen false.
TEST(qzCustomDataRowsTest, ARandomCompareHandlerCannotBreakTheSort) {
    TRowController c;
    c.SetRecordCount(1000);
    THooks hooks;
    hooks.RandomAnswers = true;
    c.OnCompare = TqzDataControllerCompareEvent(&hooks, &THooks::Compare);
    c.ChangeItemSortOrder(1, soAscending);
    std::vector<bool> seen(1000, false);
    for (Integer row = 0; row < c.GetRowCount(); ++row) seen[std::size_t(c.GetInfo()->GetRowRecordIndex(row))] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1000);
}

// Records b, d and f sorted ascending. Record 1 (d) is focused and put into edit, and the filter
// rejects any record whose item-0 text is z.
TEST(qzCustomDataRowsTest, AnEditedRecordKeepsItsPlace) {
    TRowController c;
    c.Fill({{"b", 0}, {"d", 0}, {"f", 0}});
    c.ChangeItemSortOrder(0, soAscending);
    c.SetFocusedRecordIndex(1);
    c.GetProvider()->Edit();
    THooks hooks;
    hooks.RejectText = "z";
    c.OnFilterRecord = TqzFilterRecordEvent(&hooks, &THooks::Filter);
    // While the edit is open, record 1 keeps its row even though z would now be rejected and would
    // sort last. Post applies both, leaving rows 0 and 2.
    c.SetValue(1, 0, String("z")); // filtered and sorted last were it not edited
    EXPECT_EQ(c.Rows(), "0,1,2");
    c.GetProvider()->Post();
    EXPECT_EQ(c.Rows(), "0,2");

    // With the filter gone, record 1 (z) returns after f. The appended record reads "a" but stays
    // last until it is posted, and only then sorts to the front.
    c.OnFilterRecord = nullptr;
    c.GetProvider()->Append();
    const Integer appended = c.GetProvider()->GetEditRecordIndex();
    c.SetValue(appended, 0, String("a"));
    c.GetProvider()->MarkModified();
    EXPECT_EQ(c.Rows(), "0,2,1," + std::to_string(appended)); // stays last
    c.GetProvider()->Post();
    EXPECT_EQ(c.Rows(), std::to_string(appended) + ",0,2,1");
}

// ---- Rows ------------------------------------------------------------------------------------------

TEST(qzCustomDataRowsTest, RowIndexesOutOfRange) {
    // -1 and GetRowCount() are the first indexes outside each end. All four row methods must raise
    // the same message for both.
    TGroupedFixture f;
    TqzCustomDataControllerInfo* info = f.C.GetInfo();
    for (Integer row : {Integer(-1), info->GetRowCount()}) {
        EXPECT_EQ(RaisedMessage([&] { info->GetRowInfo(row); }), "RowIndex out of range") << row;
        EXPECT_EQ(RaisedMessage([&] { info->NextRowAfterDelete(row); }), "RowIndex out of range") << row;
        EXPECT_EQ(RaisedMessage([&] { info->IsRowSelected(row); }), "RowIndex out of range") << row;
        EXPECT_EQ(RaisedMessage([&] { info->ChangeRowSelection(row, true); }), "RowIndex out of range") << row;
    }
}

// Ungrouped, row 0 is followed by row 1, and the last of four rows falls back to row 2. The
// grouped cases use the fully expanded rows listed in the comment below.
TEST(qzCustomDataRowsTest, NextRowAfterDelete) {
    struct Case {
        bool Grouped;
        Integer Row, Next;
    } cases[] = {
        {false, 0, 1}, {false, 3, 2},
        // Grouped, expanded: A, A/1, 0, 1, A/2, 2, B, B/1, 3.
        {true, 0, 1},  // A, followed by a deeper row -> the next row
        {true, 2, 3},  // record -> next record
        {true, 3, 2},  // last record of A/1 -> previous record
        {true, 5, 6},  // only record of A/2 -> next row
        {true, 8, 7},  // last row -> previous row
        {true, 1, 2},  // A/1 -> its first record
        {true, 7, 8},  // B/1, alone on its level -> its record
    };
    for (const Case& k : cases) {
        TGroupedFixture f;
        // Ungrouping both items leaves a flat list of the four records.
        if (!k.Grouped) {
            f.C.ChangeItemGroupIndex(0, -1);
            f.C.ChangeItemGroupIndex(1, -1);
        } else {
            f.C.GetInfo()->GetGroups()->SetAllExpanded(true);
        }
        EXPECT_EQ(f.C.GetInfo()->NextRowAfterDelete(k.Row), k.Next) << k.Grouped << " " << k.Row;
    }
}

// Records apple, avocado, banana and apricot. The handler rejects record 3, and the incremental
// text "A" also matches the lower-case apple and avocado, so only rows 0 and 1 remain.
TEST(qzCustomDataRowsTest, FiltersRunInOrderAndStopAtTheFirstRejection) {
    TRowController c;
    c.Fill({{"apple", 0}, {"avocado", 1}, {"banana", 2}, {"apricot", 3}});
    THooks hooks;
    hooks.RejectRecord = 3;
    c.OnFilterRecord = TqzFilterRecordEvent(&hooks, &THooks::Filter);
    c.FilterTextReads = 0;
    EXPECT_EQ(c.SetIncrementalFilter(0, "A"), 0);
    EXPECT_EQ(c.Rows(), "0,1");
    // The handler ran for all four records but the text test only for three. The handler runs
    // first, and its rejection of record 3 ends that record's test.
    EXPECT_EQ(hooks.FilterCalls, 4);
    EXPECT_EQ(c.FilterTextReads, 3); // record 3 never reached the text test
    // An empty text passes every record, but the handler still rejects record 3, so the rows are
    // 0, 1 and 2.
    c.ChangeIncrementalFilterText("");
    EXPECT_EQ(c.Rows(), "0,1,2"); // an empty text lets every record pass
    c.ResetIncrementalFilter();
    EXPECT_FALSE(c.IsIncrementalFiltering());
}

TEST(qzCustomDataRowsTest, ARaisingFilterHandlerLeavesTheRecordsItHasNotTested) {
    struct TRaiser : public TObject {
        void Filter(TqzCustomDataController*, Integer record, bool& accept) {
            if (record == 1) throw EInvalidOperation("filter failed");
            accept = record != 3;
        }
    } raiser;
    // The raise at record 1 aborts the refresh. Record 3 was already removed, while the untested
    // record 0 and the raising record 1 are kept, giving 0, 1, 2, 4.
    TRowController c;
    c.Fill({{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}});
    c.OnFilterRecord = TqzFilterRecordEvent(&raiser, &TRaiser::Filter);
    // The records are tested from the last: 4 stays, 3 leaves, 2 stays, 1 raises.
    EXPECT_EQ(RaisedMessage([&] { c.Refresh(); }), "filter failed");
    EXPECT_EQ(c.Rows(), "0,1,2,4");
    // Once the handler is cleared, the next refresh brings back all five records.
    c.OnFilterRecord = nullptr;
    c.Refresh();
    EXPECT_EQ(c.Rows(), "0,1,2,3,4");
}

// Rows: alpha, beta, gamma, "beta two". Both -1 and 4 lie outside the four rows and find nothing.
TEST(qzCustomDataRowsTest, FindRowByText) {
    TRowController c;
    c.Fill({{"alpha", 0}, {"beta", 0}, {"gamma", 0}, {"beta two", 0}});
    EXPECT_EQ(c.FindRowByText(-1, 0, true, true, true, "be"), -1);
    EXPECT_EQ(c.FindRowByText(4, 0, true, true, true, "be"), -1);
    // Read against the cases, the three flags act as forward, wrap and partial match, and case is
    // ignored. Forward from row 2 without wrap, partial "BE" finds "beta two" at row 3. Whole text
    // "beta" matches only row 1, reached by wrapping.
    EXPECT_EQ(c.FindRowByText(2, 0, true, false, true, "BE"), 3);
    EXPECT_EQ(c.FindRowByText(2, 0, true, true, false, "beta"), 1); // wraps before the start
    // Backward from row 2, "al" finds alpha at row 0. Backward from row 1, "gam" is found only by
    // wrapping round to row 2. Forward from row 1 without wrap, the whole text "bet" matches no
    // row.
    EXPECT_EQ(c.FindRowByText(2, 0, false, false, true, "al"), 0);
    EXPECT_EQ(c.FindRowByText(1, 0, false, true, true, "gam"), 2);
    EXPECT_EQ(c.FindRowByText(1, 0, true, false, false, "bet"), -1);
}

// Sorting c, a, b ascending gives records 1, 2, 0. With dcoFocusTopRowAfterSorting the focus moves
// to row 0 (record 1) instead of following record 2, and the one selected row is cleared.
TEST(qzCustomDataRowsTest, FocusTopRowAfterSortingClearsTheSelection) {
    TRowController c;
    c.Fill({{"c", 0}, {"a", 0}, {"b", 0}});
    c.SetOptions(c.GetOptions() | dcoFocusTopRowAfterSorting);
    c.SetFocusedRecordIndex(2);
    c.GetInfo()->ChangeRowSelection(1, true);
    ASSERT_EQ(c.GetInfo()->GetSelectedCount(), 1);
    c.ChangeItemSortOrder(0, soAscending);
    EXPECT_EQ(c.GetFocusedRowIndex(), 0);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 1);
    EXPECT_EQ(c.GetInfo()->GetSelectedCount(), 0);
}

// Without that option the focus stays on record 0 (c), which sorts to row 2. Its selection moves
// with it, so row 0, now record 1, is not selected.
TEST(qzCustomDataRowsTest, FocusFollowsTheRecordAcrossAResort) {
    TRowController c;
    c.Fill({{"c", 0}, {"a", 0}, {"b", 0}});
    c.SetFocusedRecordIndex(0);
    c.GetInfo()->ChangeRowSelection(0, true);
    c.ChangeItemSortOrder(0, soAscending);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
    EXPECT_EQ(c.GetFocusedRowIndex(), 2);
    EXPECT_TRUE(c.GetInfo()->IsRowSelected(2)); // the selected record moved with its row
    EXPECT_FALSE(c.GetInfo()->IsRowSelected(0));
}

// Nested locks defer all work to the outermost unlock. The value changes and the sort inside them
// cause no recomputation until the outer lock ends, and then exactly one. d and e then sort as
// records 0 and 1.
TEST(qzCustomDataRowsTest, OneRecomputationPerOutermostBracket) {
    TRowController c;
    c.Fill({{"c", 0}, {"a", 0}});
    c.Recomputations = 0;
    {
        TqzUpdateLock outer(&c);
        {
            TqzUpdateLock inner(&c);
            c.SetValue(0, 0, String("d"));
            c.ChangeItemSortOrder(0, soAscending);
        }
        c.SetValue(1, 0, String("e"));
        EXPECT_EQ(c.Recomputations, 0);
    }
    EXPECT_EQ(c.Recomputations, 1);
    EXPECT_EQ(c.Rows(), "0,1");
}

// Each action must hand on exactly one notice carrying the listed bits, and must leave neither the
// sorting nor the grouping flag set afterwards.
TEST(qzCustomDataRowsTest, ChangeBitsPassedOn) {
    struct Case {
        const char* Name;
        Word Expected;
    } cases[] = {
        {"sort", 1 | 4 | 128},   // the focused row moved with its record
        {"group", 1 | 2 | 4 | 32 | 256},
        {"select", 8},
        {"summary view", 1},
        {"focus", 4},
    };
    for (const Case& k : cases) {
        TRowController c;
        c.Fill({{"b", 0}, {"a", 0}});
        // Record 0 (b) is focused at row 0, so the ascending sort moves the focused row to row 1.
        c.SetFocusedRecordIndex(0);
        c.Passed.clear();
        const std::string name = k.Name;
        if (name == "sort") c.ChangeItemSortOrder(0, soAscending);
        if (name == "group") c.ChangeItemGroupIndex(0, 0);
        if (name == "select") c.GetInfo()->ChangeRowSelection(1, true);
        if (name == "summary view") c.GetInfo()->RequestSummaryUpdate(true);
        if (name == "focus") c.GetInfo()->FocusRow(1);
        ASSERT_EQ(c.Passed.size(), 1u) << name;
        EXPECT_EQ(c.Passed[0], k.Expected) << name;
        EXPECT_FALSE(c.SortingChangedFlag || c.GroupingChangedFlag) << name;
    }
}

// ---- Selection and expansion ---------------------------------------------------------------------

TEST(qzCustomDataRowsTest, SelectingGroupAndRecordRows) {
    // Fully expanded rows: A, A/1, 0, 1, A/2, 2, B, B/1, 3. Row 6 is group B and row 2 is record
    // 0.
    TGroupedFixture f;
    TqzCustomDataControllerInfo* info = f.C.GetInfo();
    info->GetGroups()->SetAllExpanded(true);
    info->ChangeRowSelection(6, true); // B
    info->ChangeRowSelection(2, true); // record 0
    TqzDataSelection* s = info->GetSelection();
    // Entries are kept in row order. Record row 2 comes first although B was selected earlier. The
    // entry for group row B has level -1 and carries record 3.
    ASSERT_EQ(s->Count(), 2);
    EXPECT_EQ(s->Entry(0).RowIndex, 2);
    EXPECT_EQ(s->Entry(0).Level, 2);
    EXPECT_EQ(s->Entry(0).RecordIndex, 0);
    EXPECT_EQ(s->Entry(1).Level, -1);
    EXPECT_EQ(s->Entry(1).RecordIndex, 3); // B's item
    Integer index = -1;
    // Row 4 is not selected, and the index returned is where it would be inserted, between the
    // entries for rows 2 and 6.
    EXPECT_FALSE(s->FindRow(4, index));
    EXPECT_EQ(index, 1);
    // Changing an entry's RowIndex by hand does not re-sort the entries. SortByRow moves B's row 6
    // ahead of the changed row 9.
    s->Entry(0).RowIndex = 9;
    s->SortByRow();
    EXPECT_EQ(s->Entry(0).RowIndex, 6);
    info->ChangeRowSelection(6, false);
    EXPECT_EQ(s->Count(), 1);
}

// Three entries, then the storage shrinks to 2 records and then to 0. CheckSelection keeps only as
// many entries as there are records each time.
TEST(qzCustomDataRowsTest, CheckSelectionTrimsToTheRecordCount) {
    TRowController c;
    c.Fill({{"a", 0}, {"b", 0}, {"c", 0}});
    TqzDataSelection* s = c.GetInfo()->GetSelection();
    s->ResizeEntries(3);
    c.GetStorage()->SetNumRecords(2);
    c.GetInfo()->CheckSelection();
    EXPECT_EQ(s->Count(), 2);
    c.GetStorage()->SetNumRecords(0);
    c.GetInfo()->CheckSelection();
    EXPECT_EQ(s->Count(), 0);
}

TEST(qzCustomDataRowsTest, ExpansionSurvivesARecomputation) {
    TGroupedFixture f;
    TqzCustomDataControllerInfo* info = f.C.GetInfo();
    // Opens B and its child B/1. The change that follows then needs a recomputation that rebuilds
    // the groups.
    info->GetGroups()->MakeGroupVisible(4, true); // B and B/1
    // Record 0 becomes C. A keeps records 1 and 2 and stays collapsed, B stays expanded by its
    // value, and a new collapsed group C holding record 0 goes last.
    f.C.SetValue(0, 0, String("C"));               // A/1 splits; B stays expanded
    EXPECT_EQ(f.C.Rows(), "g1,g3,g3,3,g0");
    // dcoGroupsAlwaysExpanded opens every group, giving eleven rows across A, B and C.
    f.C.SetOptions(f.C.GetOptions() | dcoGroupsAlwaysExpanded);
    EXPECT_EQ(f.C.Rows(), "g1,g1,1,g2,2,g3,g3,3,g0,g0,0");

    TqzDataExpandingInfos* infos = info->GetExpandingInfos();
    // The same field can be added only once. The second AddField raises, and Reset clears what was
    // added.
    infos->AddField(f.C.GetItemField(0));
    EXPECT_EQ(RaisedMessage([&] { infos->AddField(f.C.GetItemField(0)); }), "Item already exists");
    infos->Reset();
}

// Records that go while groups are expanded or selected: the groups are found again by the
// values they were built from, not by what the records at their old places hold now.
TEST(qzCustomDataRowsTest, GroupStatesOutliveTheRecordsTheyWereBuiltFrom) {
    // Records empty means the controller binds a TKeyedSource instead of Fill. Expand and
    // SelectRow are -1 when that case does neither.
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, Integer>> Records; // empty: the keyed source's
        Integer Expand;                                      // group item, -1 none
        Integer SelectRow;                                   // group row selected, -1 none
        std::function<void(TRowController&, TKeyedSource&)> Change;
        const char* Rows;
    } cases[] = {
        {"delete focused", {{"A", 1}, {"B", 2}}, 1, -1,
         [](TRowController& c, TKeyedSource&) {
             // Group B (item 1) was expanded. Deleting B's only record must not let the remaining
             // group A inherit that state, so A stays collapsed.
             c.SetFocusedRecordIndex(1);
             c.DeleteFocused();
         },
         "g0"},
        {"record count", {{"A", 1}, {"B", 2}}, 1, -1, [](TRowController& c, TKeyedSource&) { c.SetRecordCount(1); },
         "g0"},
        {"an earlier group goes", {{"A", 1}, {"B", 2}, {"C", 3}}, 1, -1,
         [](TRowController& c, TKeyedSource&) { c.DeleteRecord(0); }, "g0,0,g1"},
        {"source reloads", {}, 3, -1, [](TRowController&, TKeyedSource& s) { s.Remove(10); }, "g0,g1,g2,2"},
        {"source unbound", {}, 3, -1,
         [](TRowController& c, TKeyedSource&) { c.GetProvider()->SetRecordSource(nullptr); }, ""},
        {"selected group", {{"A", 1}, {"B", 2}, {"C", 3}}, -1, 1,
         [](TRowController& c, TKeyedSource&) {
             // dcoSaveExpanding is cleared here. The selected group row B must still be followed
             // by its value and end up as row 0 once A is gone.
             c.SetOptions(c.GetOptions() & ~dcoSaveExpanding);
             c.DeleteRecord(0);
         },
         "g0,g1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TRowController c;
        TKeyedSource source;
        // Binding the keyed source supplies the records. In the other cases Fill supplies them.
        if (k.Records.empty())
            c.GetProvider()->SetRecordSource(&source);
        else
            c.Fill(k.Records);
        c.MultiSelect = true;
        c.ChangeItemGroupIndex(0, 0);
        TqzCustomDataControllerInfo* info = c.GetInfo();
        // Refresh runs one recomputation with the group expanded before the change is applied.
        if (k.Expand >= 0) {
            info->GetGroups()->MakeGroupVisible(k.Expand, true);
            c.Refresh();
        }
        if (k.SelectRow >= 0) {
            info->ClearSelection();
            info->ChangeRowSelection(k.SelectRow, true);
        }
        // RaisedMessage gives "" when nothing raised. A second Refresh must reproduce the same
        // rows, so the group states are held by value and not by record position.
        EXPECT_EQ(RaisedMessage([&] { k.Change(c, source); }), "");
        EXPECT_EQ(c.Rows(), k.Rows);
        EXPECT_EQ(RaisedMessage([&] { c.Refresh(); }), "");
        EXPECT_EQ(c.Rows(), k.Rows);
        if (k.SelectRow >= 0) {
            ASSERT_EQ(info->GetSelectedCount(), 1); // the group row of B, now the first
            EXPECT_EQ(info->SelectedRow(0), 0);
        }
        // source is declared after c and is destroyed first, so it is unbound before each
        // iteration ends to keep the controller from holding it past its lifetime.
        c.GetProvider()->SetRecordSource(nullptr);
    }
}

// A recomputation that fails half-way leaves rows of records that exist.
TEST(qzCustomDataRowsTest, AFailedRecomputationLeavesNoRowOfARecordThatWent) {
    TRowController c;
    c.Fill({{"A", 1}, {"B", 2}, {"C", 3}});
    c.ChangeItemGroupIndex(0, 0);
    // Groups A, B and C, with C (item 2) expanded to show record 2.
    c.GetInfo()->GetGroups()->MakeGroupVisible(2, true);
    c.Refresh();
    ASSERT_EQ(c.Rows(), "g0,g1,g2,2");
    THooks hooks;
    // The first compare call raises during the recomputation that follows shrinking to two
    // records. Every row left must name record 0 or 1, and the focused row must lie inside the row
    // count.
    hooks.FailAt = 1;
    c.OnCompare = TqzDataControllerCompareEvent(&hooks, &THooks::Compare);
    EXPECT_EQ(RaisedMessage([&] { c.SetRecordCount(2); }), "compare failed");
    for (Integer row = 0; row < c.GetRowCount(); ++row) {
        const Integer record = c.GetInfo()->GetRowRecordIndex(row);
        EXPECT_TRUE(record >= 0 && record < 2) << row << ": " << record;
    }
    EXPECT_LT(c.GetFocusedRowIndex(), c.GetRowCount());
    // An empty event clears the handler. A clean refresh then shows the collapsed groups A and B,
    // with C gone.
    c.OnCompare = TqzDataControllerCompareEvent();
    c.Refresh();
    EXPECT_EQ(c.Rows(), "g0,g1");
}

// ---- Search and locate -----------------------------------------------------------------------------

TEST(qzCustomDataSearchTest, LocateWrapsStartsAtTheFocusAndStepsWithoutWrapping) {
    TRowController c;
    c.Fill({{"apple", 0}, {"banana", 0}, {"avocado", 0}, {"cherry", 0}});
    TqzDataControllerSearch* search = c.GetSearch();
    // Focus on cherry (record 3). The only "ap" match, apple, lies above it, so Locate wraps to it
    // and the search stays active with "ap" as its text.
    c.SetFocusedRecordIndex(3);
    EXPECT_TRUE(search->Locate(0, "ap")); // only above the focus: wraps
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
    EXPECT_TRUE(search->IsSearching()); // focusing the match did not end the search
    EXPECT_EQ(search->CurrentText(), "ap");

    // The focused record already matches "a", so it stays put. LocateNext(true) moves to avocado
    // at record 2, then finds nothing further and keeps the focus, because stepping does not wrap.
    EXPECT_TRUE(search->Locate(0, "a")); // the focused record matches: it stays
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
    EXPECT_TRUE(search->LocateNext(true));
    EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
    EXPECT_FALSE(search->LocateNext(true)); // the last match: nothing, focus kept
    EXPECT_EQ(c.GetFocusedRecordIndex(), 2);
    EXPECT_TRUE(search->LocateNext(false));
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);

    // An empty text locates nothing. Item 5 is outside the item range and raises.
    EXPECT_FALSE(search->Locate(0, ""));
    EXPECT_EQ(RaisedMessage([&] { search->SetSearchItem(5); }), "ItemIndex out of range");

    // While locked, Cancel is ignored. After Unlock, any focus change ends the search and clears
    // its text.
    search->Lock();
    search->Cancel(); // locked: nothing
    EXPECT_TRUE(search->IsSearching());
    search->Unlock();
    c.SetFocusedRecordIndex(3); // any other focus change ends it
    EXPECT_FALSE(search->IsSearching());
    EXPECT_EQ(search->CurrentText(), "");
}

TEST(qzCustomDataSearchTest, KeyAndGroupLocate) {
    TRowController c;
    // Sorted by item 0 and then item 1, the records order as a1 (1), a2 (3), b1 (2), b2 (0). The
    // key being sought is b with 1.
    c.Fill({{"b", 2}, {"a", 1}, {"b", 1}, {"a", 2}});
    c.ChangeItemSortOrder(0, soAscending);
    c.ChangeItemSortOrder(1, soAscending);
    TqzValueDefUnboundReader reader;
    reader.StoreValue(c.GetItemField(0)->GetValueDef(), Variant(String("b")));
    reader.StoreValue(c.GetItemField(1)->GetValueDef(), Variant(1));

    struct Case {
        bool Binary;
        Integer Fields;
        Integer Found;
    } cases[] = {{true, 1, 0}, {true, 2, 2}, {false, 1, 0}, {false, 2, 2}};
    TqzDataControllerKeyLocateObject locate(&c);
    // Before ReadKeyValues, and again after ReleaseRecord, there is no locate record and
    // FindRecord gives -1.
    EXPECT_EQ(locate.FindRecord(), -1); // no locate record yet
    locate.ReadKeyValues(&reader);
    for (const Case& k : cases) {
        Integer found;
        if (k.Binary) {
            // On one key field, the binary search can land on either b record, so only the found
            // value is checked. Both fields narrow it to record 2.
            found = c.FindRecordByKeyBinary(locate.GetLocateRecord(), k.Fields);
            // binary search lands on some record of the matching range
            EXPECT_EQ(VarToStr(c.GetValue(found, 0)), "b");
            if (k.Fields == 2) {
                EXPECT_EQ(found, k.Found);
            }
        } else {
            // KeyFields is cut to the first k.Fields items. One field finds record 0, the first b
            // in storage; both fields find record 2.
            locate.KeyFields.assign({c.GetItemField(0), c.GetItemField(1)});
            locate.KeyFields.resize(std::size_t(k.Fields));
            found = locate.FindRecord();
            EXPECT_EQ(found, k.Found) << k.Fields;
        }
    }
    locate.ReleaseRecord();
    EXPECT_EQ(locate.FindRecord(), -1);

    TRowController empty;
    // With no records, the binary search finds nothing and returns -1.
    TqzDataControllerKeyLocateObject none(&empty);
    none.ReadKeyValues(&reader);
    EXPECT_EQ(empty.FindRecordByKeyBinary(none.GetLocateRecord(), 1), -1);
}

// ---- Notification ----------------------------------------------------------------------------------

namespace {

// Listeners that log their calls and change the list while called.
struct TListeners : public TObject {
    // Runs during the data-changed walk and may change the listener list mid-walk: removing
    // itself, removing Second before its turn, or adding Third.
    void First(TObject*) {
        Log += "1";
        if (RemoveSelf) C->RemoveDataChangedListener(this, TNotifyEvent(this, &TListeners::First));
        if (RemoveSecond) C->RemoveDataChangedListener(this, TNotifyEvent(this, &TListeners::Second));
        if (AddThird) C->AddDataChangedListener(this, TNotifyEvent(this, &TListeners::Third));
    }
    void Second(TObject*) { Log += "2"; }
    void Third(TObject*) { Log += "3"; }
    TqzCustomDataController* C = nullptr;
    bool RemoveSelf = false, RemoveSecond = false, AddThird = false;
    std::string Log;
};

} // namespace

TEST(qzCustomDataNoticeTest, InfosOfOneBracket) {
    struct Case {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"value", "data0/0/1 OnRecordChanged1/0 OnDataChanged"},
        {"record", "data1/-1/1 OnRecordChanged1/-1 OnDataChanged"},
        {"added", "data2/-1/-1 OnDataChanged focus1>1"}, // the focused record is marked changed
        {"removed", "data3/-1/-1 OnDataChanged focus1>1"},
        {"everything", "data4/0/1 OnDataChanged"}, // two records: kind 4 with the last item and record
        {"layout", "layout"},
        {"update record", "record1"},
        {"focus", "row1>2 focus1>2"},
        {"select one", "sel[0]"},
        {"select three", "sel[]"}, // from one selected row to three
        {"search", "search"},
        {"bookmark", "bookmark"},
        {"sort", "layout OnSorting"},
        {"group", "layout OnGrouping"},
    };
    // Each action runs inside a single update lock, and the log must stay empty until the lock
    // ends. Then the whole bracket's notices arrive as listed.
    for (const Case& k : cases) {
        TRowController c;
        c.Fill({{"c", 1}, {"b", 2}, {"a", 3}});
        c.MultiSelect = true;
        c.SetFocusedRecordIndex(1);
        TNoticeLog log;
        log.Attach(&c);
        const std::string name = k.Name;
        // Row 0 is selected before the bracket and the log is cleared, so only the step from one
        // selected row to three is logged.
        if (name == "select three") {
            c.GetInfo()->ChangeRowSelection(0, true);
            log.Text.clear();
        }
        {
            TqzUpdateLock lock(&c);
            if (name == "value") c.SetValue(1, 0, String("x"));
            if (name == "record") {
                c.SetValue(1, 0, String("x"));
                c.SetValue(1, 1, 7);
            }
            if (name == "added") c.DataChanged(dcRecordsAdded, -1, -1);
            if (name == "removed") c.DataChanged(dcRecordsRemoved, -1, -1);
            if (name == "everything") {
                c.SetValue(0, 0, String("x"));
                c.SetValue(1, 0, String("y"));
            }
            if (name == "layout") c.Change(1);
            if (name == "update record") c.Change(2048);
            if (name == "focus") c.SetFocusedRecordIndex(2);
            if (name == "select one") c.GetInfo()->ChangeRowSelection(0, true);
            if (name == "select three") {
                c.GetInfo()->ChangeRowSelection(1, true);
                c.GetInfo()->ChangeRowSelection(2, true);
            }
            if (name == "search") c.Change(64);
            if (name == "bookmark") c.Change(1024);
            if (name == "sort") c.ChangeItemSortOrder(1, soDescending);
            if (name == "group") c.ChangeItemGroupIndex(1, 0);
            EXPECT_EQ(log.Text, "") << name; // nothing while the bracket holds
        }
        EXPECT_EQ(log.Text, k.Expected) << name;
    }
}

TEST(qzCustomDataNoticeTest, SelectionInfosFromOneRowToThreeAndBack) {
    // Only the steps between none and one selected row name the row, sel[0]. Every step with two
    // or more rows selected before or after logs sel[].
    TRowController c;
    c.Fill({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
    c.MultiSelect = true;
    TNoticeLog log;
    log.Attach(&c);
    TqzCustomDataControllerInfo* info = c.GetInfo();
    info->ChangeRowSelection(0, true);
    info->ChangeRowSelection(1, true);
    info->ChangeRowSelection(2, true);
    info->ChangeRowSelection(2, false);
    info->ChangeRowSelection(1, false);
    info->ChangeRowSelection(0, false);
    EXPECT_EQ(log.Text, "sel[0] sel[] sel[] sel[] sel[] sel[0]");
}

TEST(qzCustomDataNoticeTest, ListenersSurviveChangesDuringTheWalk) {
    // Removing First still lets Second run in that walk. Removing Second before its turn skips it
    // at once. A listener added during a walk runs only from the next notice on.
    struct Case {
        bool RemoveSelf, RemoveSecond, AddThird;
        const char* First;
        const char* Second;
    } cases[] = {
        {false, false, false, "12", "12"},
        {true, false, false, "12", "2"},
        {false, true, false, "1", "1"},
        {false, false, true, "12", "123"}, // the added one waits for the next notice
    };
    for (const Case& k : cases) {
        TRowController c;
        TListeners l;
        l.C = &c;
        l.RemoveSelf = k.RemoveSelf;
        l.RemoveSecond = k.RemoveSecond;
        l.AddThird = k.AddThird;
        c.AddDataChangedListener(&l, TNotifyEvent(&l, &TListeners::First));
        c.AddDataChangedListener(&l, TNotifyEvent(&l, &TListeners::Second));
        c.SetRecordCount(1);
        EXPECT_EQ(l.Log, k.First);
        l.Log.clear();
        // AddThird is cleared so that Third is added only once across the two notices.
        l.AddThird = false;
        c.SetRecordCount(2);
        EXPECT_EQ(l.Log, k.Second);
    }
}

TEST(qzCustomDataNoticeTest, DeferredWhileTheOwnerLoadsAndQuietWhileItIsRead) {
    TComponent owner(nullptr);
    // GetItem answers nullptr for every index.
    class TOwned : public TqzDataController {
    public:
        using TqzDataController::TqzDataController;
        TObject* GetItem(Integer) const override { return nullptr; }
    } c(&owner);
    TNoticeLog log;
    log.Attach(&c);
    // While the owner is loading and reading, each record-count change still logs its data notice.
    // The Change call adds nothing, and OnDataChanged is held back until Loaded.
    owner.IncludeComponentState(csLoading);
    owner.IncludeComponentState(csReading);
    c.SetRecordCount(1);
    c.SetRecordCount(2);
    c.Change(128 | 256);
    EXPECT_EQ(log.Text, "data2/-1/-1 data2/-1/-1");
    EXPECT_TRUE(c.IsDataChangedDeferred());
    owner.ExcludeComponentState(csLoading);
    owner.ExcludeComponentState(csReading);
    c.Loaded();
    EXPECT_EQ(log.Text, "data2/-1/-1 data2/-1/-1 OnDataChanged");
}

// ---- Data filter -----------------------------------------------------------------------------------

namespace {

// Records what a filer is offered and plays a writer, then a reader, with the binary data.
class TCapturingFiler : public TFiler {
public:
    // As a writer, it calls writeData only when hasData is set. As a reader, it rewinds Data and
    // calls readData whatever hasData says.
    TCapturingFiler() : TFiler(nullptr) {}
    void DefineProperty(const String&, const TReaderProc&, const TWriterProc&, bool) override {}
    void DefineBinaryProperty(const String& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override {
        Name = name;
        HasData = hasData;
        if (Reading) {
            Data.SetPosition(0);
            readData(&Data);
        } else if (hasData) {
            writeData(&Data);
        }
    }
    String Name;
    bool HasData = false;
    bool Reading = false;
    TMemoryStream Data;
};

struct TFilterLog : public TObject {
    void Changed(TObject*) { ++Changes; }
    // Logs which item was asked for and how many entries the list already held at that moment.
    void ValueList(TqzFilterCriteria*, Integer item, TqzDataFilterValueList* list) {
        Asked.push_back(item);
        Sizes.push_back(list->Count());
    }
    int Changes = 0;
    std::vector<Integer> Asked, Sizes;
};

std::string Entries(TqzDataFilterValueList* list) {
    std::string s;
    // Joins the display texts with |, so an entry with empty text shows up as two adjacent bars.
    for (Integer i = 0; i < list->Count(); ++i) s += (i ? "|" : "") + list->Items(i).DisplayText;
    return s;
}

} // namespace

TEST(qzDataFilterTest, ActiveCriteriaFilterTheRowsAndNotifyOnce) {
    TRowController c;
    c.Fill({{"a", 1}, {"b", 2}, {"c", 3}});
    TqzDataFilterCriteria* filter = c.GetFilter();
    TFilterLog log;
    filter->OnChanged = TNotifyEvent(&log, &TFilterLog::Changed);
    // Condition on item 1 greater than 1. It does not filter until the criteria are made active.
    filter->AddCondition(nullptr, c.Items[1], fokGreater, 1); // a client item names its field
    EXPECT_EQ(c.Rows(), "0,1,2");                            // not active yet
    log.Changes = 0;
    // The second SetActive(true) changes nothing and must not notify again. Record 0 (value 1)
    // leaves the rows.
    filter->SetActive(true);
    filter->SetActive(true);
    EXPECT_EQ(log.Changes, 1);
    EXPECT_EQ(c.Rows(), "1,2");
    ASSERT_NE(filter->FindByItemLink(c.Items[1]), nullptr);
    EXPECT_EQ(filter->FindByItemLink(c.Items[1])->GetItemLink(), c.GetItemField(1));

    // An extra filter changes without refiltering the controller.
    TqzDataFilterCriteria* extra = c.CreateFilter();
    extra->SetActive(true);
    c.Recomputations = 0;
    extra->AddCondition(nullptr, c.Items[0], fokEqual, String("a"));
    EXPECT_EQ(c.Recomputations, 0);

    // An OR root with no children filters nothing, so all three rows come back.
    filter->ClearTree();
    filter->GetRoot()->SetBoolOperatorKind(fboOr);
    EXPECT_FALSE(filter->IsFiltering()); // an OR root without children filters nothing
    EXPECT_EQ(c.Rows(), "0,1,2");
}

TEST(qzDataFilterTest, CriteriaPropertyIsStoredAndReadBack) {
    // Items with IDs, by which stored conditions name them.
    struct TIdentified : TRowController {
        // Item IDs are positions in Items, and -1 for an object not among them.
        Integer GetItemID(TObject* item) override {
            for (std::size_t i = 0; i < Items.size(); ++i)
                if (Items[i] == item) return Integer(i);
            return -1;
        }
    };
    struct Case {
        TqzFilterBoolOperatorKind Root;
        bool WithCondition;
        bool Stored;
    } cases[] = {{fboAnd, false, false}, {fboOr, false, true}, {fboAnd, true, true}};
    for (const Case& k : cases) {
        TIdentified c;
        TqzDataFilterCriteria* filter = c.GetFilter();
        filter->GetRoot()->SetBoolOperatorKind(k.Root);
        if (k.WithCondition) filter->AddCondition(nullptr, c.Items[0], fokEqual, String("x"));
        TCapturingFiler writer;
        static_cast<TPersistent*>(filter)->DefineProperties(&writer);
        EXPECT_EQ(writer.Name, "Criteria");
        EXPECT_EQ(writer.HasData, k.Stored) << k.Root << k.WithCondition;
        if (!k.Stored) continue;

        TIdentified other;
        TCapturingFiler reader;
        reader.Reading = true;
        reader.Data.CopyFrom(&writer.Data, 0);
        // The conditions are read into a second controller. The restored condition is found again
        // through that controller's own item 0.
        static_cast<TPersistent*>(other.GetFilter())->DefineProperties(&reader);
        EXPECT_EQ(other.GetFilter()->GetRoot()->GetBoolOperatorKind(), k.Root);
        EXPECT_EQ(other.GetFilter()->GetRoot()->Count(), k.WithCondition ? 1 : 0);
        if (k.WithCondition) {
            EXPECT_EQ(other.GetFilter()->FindByItemLink(other.Items[0])->GetItemLink(), other.GetItemField(0));
        }
    }
}

TEST(qzDataFilterTest, ValueListsOfAnItem) {
    TRowController c;
    // Item 0 holds b, "", a, b. Item 1 holds 1, 2, 3 and null, after record 3 is cleared.
    c.Fill({{"b", 1}, {"", 2}, {"a", 3}, {"b", 4}});
    c.SetValue(3, 1, Null());
    TqzDataFilterCriteria* filter = c.GetFilter();
    TFilterLog log;
    filter->OnGetValueList = TqzDataFilterGetValueListEvent(&log, &TFilterLog::ValueList);
    std::unique_ptr<TqzDataFilterValueList> list(filter->CreateValueList());

    // Without nulls in item 0, the empty string is an ordinary value and shows as the blank entry
    // before a. The duplicate b appears once.
    list->Load(0); // no nulls: an empty string is a value
    EXPECT_EQ(Entries(list.get()), "(All)|(Custom...)||a|b");
    TqzFilterCriteriaOptions options = filter->GetOptions();
    options.Include(fcoSoftNull);
    filter->SetOptions(options);
    // With fcoSoftNull the empty string counts as blank, so Blanks and NonBlanks appear and the
    // empty entry goes.
    list->Load(0); // the empty string counts as blank now
    EXPECT_EQ(Entries(list.get()), "(All)|(Custom...)|(Blanks)|(NonBlanks)|a|b");
    list->Load(1);
    EXPECT_EQ(Entries(list.get()), "(All)|(Custom...)|(Blanks)|(NonBlanks)|1|2|3");
    // A maximum of 5 entries leaves room for only the value 1 after the four fixed entries. The
    // handler, asked once per Load, last sees a list of five.
    filter->SetMaxValueListCount(5);
    list->Load(1);
    EXPECT_EQ(Entries(list.get()), "(All)|(Custom...)|(Blanks)|(NonBlanks)|1");
    EXPECT_EQ(log.Asked, (std::vector<Integer>{0, 0, 1, 1}));
    EXPECT_EQ(log.Sizes.back(), 5);
}

// ---- Record keys across a full update --------------------------------------------------------------

namespace {

// Records by handle; the handle is the key. Deleting announces a change of everything.
std::string SelectedRecords(TqzCustomDataController& c) {
    // Prints each selection entry as RecordIndex@RowIndex, comma-separated.
    std::string s;
    TqzDataSelection* sel = c.GetInfo()->GetSelection();
    for (Integer i = 0; i < sel->Count(); ++i)
        s += (i ? "," : "") + std::to_string(sel->Entry(i).RecordIndex) + "@" + std::to_string(sel->Entry(i).RowIndex);
    return s;
}

} // namespace

TEST(qzCustomDataKeysTest, SelectionFollowsItsRecordsAcrossAFullUpdate) {
    TRowController c;
    TKeyedSource source;
    // The keyed source supplies four records with keys, which makes HasRecordKeys true.
    c.GetProvider()->SetRecordSource(&source);
    ASSERT_EQ(c.GetRecordCount(), 4);
    ASSERT_TRUE(c.HasRecordKeys());
    for (Integer row : {0, 1, 3}) c.GetInfo()->ChangeRowSelection(row, true);
    c.LockFullUpdate();
    // Removing key 20 drops record 1 inside the full-update bracket. The selection follows its
    // records by key: record 0 stays at row 0, and the record keyed 40 is now record 2 at row 2.
    source.Remove(20); // record 1 goes; 30 and 40 move down
    c.UnlockFullUpdate();
    EXPECT_EQ(SelectedRecords(c), "0@0,2@2");
    EXPECT_EQ(c.GetLockCount(), 0);
    c.GetProvider()->SetRecordSource(nullptr);
}

TEST(qzCustomDataKeysTest, WithoutKeysTheBracketOnlyRechecksTheSelection) {
    TRowController c;
    c.Fill({{"a", 0}, {"b", 0}, {"c", 0}});
    EXPECT_FALSE(c.HasRecordKeys());
    // With no keys, only a recheck happens. Shrinking to two records removes row 2, so its
    // selection is dropped and the count becomes 0.
    c.GetInfo()->ChangeRowSelection(2, true);
    c.LockFullUpdate();
    c.SetRecordCount(2);
    c.UnlockFullUpdate();
    EXPECT_EQ(c.GetInfo()->GetSelectedCount(), 0);
}

TEST(qzCustomDataNoticeTest, CancellingASearchAndLosingTheFocusedRecordToTheFilter) {
    TRowController c;
    c.Fill({{"a", 1}, {"b", 2}, {"c", 3}});
    TNoticeLog log;
    log.Attach(&c);
    ASSERT_TRUE(c.GetSearch()->Locate(0, "c"));
    log.Text.clear();
    // Cancelling an active search logs exactly one search notice.
    c.GetSearch()->Cancel();
    EXPECT_EQ(log.Text, "search");

    // The filter takes the focused record away: the focus goes to row 0.
    c.GetFilter()->AddCondition(nullptr, c.Items[1], fokLess, 3);
    c.GetFilter()->SetActive(true);
    EXPECT_EQ(c.Rows(), "0,1");
    EXPECT_EQ(c.GetFocusedRowIndex(), 0);
    EXPECT_EQ(c.GetFocusedRecordIndex(), 0);
}

/*
 * Runs the report engine end to end on report definitions built in code and checks the pages it
 * prepares. Each test places bands and memos on the fixture's letter page and may attach user data
 * sets whose field values come from lambdas of the record number. The test then calls
 * PrepareReport and reads the preview store back as short strings: band names with their tops and
 * heights, memo texts, memo positions, outline items and the report's error list. Tests that loop
 * over cases call TearDown and then SetUp, so every case starts from a new report and page. The
 * worked numbers below use a printable page height of about 1010.65 units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "platform/classlib/Graphics.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Strings.h"
#include "report/pvrClass.h"
#include "report/pvrEngine.h"
#include "report/pvrPreviewPages.h"
#include "script/kq_iinterpreter.h"
#include "script/kq_isysrtti.h"
#include "tests/support/FormFixture.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"

namespace {

// A letter page (margins 10, 10, 2 and 10 mm) built in code; data sources answer from functions of
// the record number; the prepared pages are read back as "band top height" lines.
class pvrEngineTest : public testsupport::TFormFixture {
public:
    // Every case gets a new report with silent engine messages and ReloadAfterRun off. It also
    // gets one letter-size page whose margins leave 195.9 by 267.4 mm to print on.
    void SetUp() override {
        TFormFixture::SetUp();
        RegisterSysRTTI();
        Report.reset(new TpvrReport(nullptr));
        Report->GetEngineOptions()->SetNewSilentMode(simSilent);
        Report->GetEngineOptions()->ReloadAfterRun = false;
        Page = new TpvrReportPage(Report.get());
        Page->SetName("Page1");
        Page->SetPaperWidth(215.9);
        Page->SetPaperHeight(279.4);
        Page->LeftMargin = 10;
        Page->RightMargin = 10;
        Page->TopMargin = 2;
        Page->BottomMargin = 10;
    }
    void TearDown() override {
        // The report is released before the data sets in Data are freed, because Source handed the
        // report's data-set list raw pointers to them.
        Report.reset();
        Data.clear();
        TFormFixture::TearDown();
    }

    // Creates a band of type T on the design page, or on the given parent such as a subreport's
    // page. Top and height are its design position and size.
    template <class T>
    T* Band(const char* name, Extended top, Extended height, TpvrComponent* parent = nullptr) {
        auto* band = new T(parent ? parent : Page);
        band->SetName(name);
        band->SetTop(top);
        band->SetHeight(height);
        return band;
    }
    // Adds a 200-wide memo named from the fixture-wide counter (Memo1, Memo2 and so on). Bracketed
    // expressions such as [Line] in its text are evaluated when the report runs.
    TpvrMemoView* Memo(TpvrBand* band, const String& text, Extended top = 0, Extended height = 18.9) {
        auto* memo = new TpvrMemoView(band);
        memo->SetName("Memo" + IntToStr(++FMemos));
        memo->SetBounds(0, top, 200, height);
        memo->GetMemo()->SetText(StringToWide(text));
        return memo;
    }
    // A data source of `count` records; field values come from `value` (field, record number).
    TpvrUserDataSet* Source(const char* name, Integer count,
                            std::function<Variant(const String&, Integer)> value = nullptr) {
        // The fixture owns each data set; the report only refers to it through its data-set list.
        auto data = std::make_unique<TpvrUserDataSet>(nullptr);
        data->SetName(name);
        // reCount ends the set after RangeEndCount records, so a count of 0 gives a source with no
        // records.
        data->RangeEnd = reCount;
        data->RangeEndCount = count;
        TpvrUserDataSet* raw = data.get();
        if (value) {
            // Values is a std::list, so the address of back() stays valid as later sources are
            // added. The event is bound to that element, which reads the current RecNo of its own
            // source on each call.
            Values.push_back(TValues{raw, std::move(value)});
            raw->OnGetValue = MakeEvent(&Values.back(), &TValues::Get);
        }
        Report->GetDataSets()->Add()->SetDataSet(raw);
        Data.push_back(std::move(data));
        return raw;
    }
    // true is the plain run used by most tests; one test passes false to add to the pages already
    // stored.
    bool Prepare() { return Report->PrepareReport(true); }
    // The store is reached as TpvrPreviewPages to read its pages, outline and page sizes; the
    // dynamic_cast gives null for any other store type.
    TpvrPreviewPages* Store() { return dynamic_cast<TpvrPreviewPages*>(Report->GetPreviewPages()); }
    Integer PageCount() { return Store()->GetCount(); }
    // Every band of a prepared page as "name top height", two decimals.
    std::vector<String> Layout(Integer index) {
        std::vector<String> lines;
        TpvrReportPage* page = Store()->GetPage(index);
        // A null page gives an empty list instead of a crash.
        if (!page) return lines;
        // Only the page's direct objects are read, and only the bands among them, so the memos
        // inside bands never appear. For example, a band at 30 with height 26.45671 reads
        // "MasterData1 30.00 26.46".
        for (TpvrComponent* object : page->GetObjects())
            if (object->InheritsFrom(TpvrBand::StaticClass()))
                lines.push_back(object->GetName() + " " + FormatFloat("0.00", object->GetTop()) + " " +
                                FormatFloat("0.00", object->GetHeight()));
        return lines;
    }
    std::vector<String> Names(Integer index) {
        std::vector<String> names;
        // Each name is the layout line up to its first space, so band names must not contain
        // spaces.
        for (const String& line : Layout(index))
            names.push_back(line.substr(0, line.find(' ')));
        return names;
    }
    // The texts of the memos of a prepared page, in order.
    std::vector<String> Texts(Integer index) {
        std::vector<String> texts;
        TpvrReportPage* page = Store()->GetPage(index);
        // AllObjects reaches the memos nested in the bands, in page order. Texts are trimmed, so a
        // memo's trailing newline does not count.
        for (TpvrComponent* object : page->AllObjects())
            if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object))
                texts.push_back(Trim(WideToString(memo->GetMemo()->GetText())));
        return texts;
    }

    // The memos of a prepared page as "text@left+top" (left and top within the band).
    std::vector<String> Cells(Integer index) {
        std::vector<String> cells;
        TpvrReportPage* page = Store()->GetPage(index);
        // Left and top are the memo's own values, relative to its band and rounded to whole units.
        // For example, "1-2@250+0" is row 1's second cross cell, 250 from the band's left.
        for (TpvrComponent* object : page->AllObjects())
            if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object))
                cells.push_back(Trim(WideToString(memo->GetMemo()->GetText())) + "@" +
                                FormatFloat("0", memo->GetLeft()) + "+" + FormatFloat("0", memo->GetTop()));
        return cells;
    }
    // A second report page printed only through a subreport on a band of the first.
    TpvrReportPage* SubreportPage(TpvrBand* band, Extended left, Extended top, bool onParent) {
        // The new page belongs to the report like the first one, and the subreport on the band
        // points at it. Names come from the report's page count, so each call gets a fresh pair.
        // With onParent the page's views go into the holding band; without it the page's bands
        // print below that band.
        auto* page = new TpvrReportPage(Report.get());
        page->SetName("Page" + IntToStr(Report->PagesCount()));
        auto* subreport = new TpvrSubreport(band);
        subreport->SetName("Subreport" + IntToStr(Report->PagesCount()));
        subreport->SetBounds(left, top, 200, 20);
        subreport->PrintOnParent = onParent;
        subreport->SetPage(page);
        return page;
    }

    std::unique_ptr<TpvrReport> Report;
    TpvrReportPage* Page = nullptr;
    std::vector<std::unique_ptr<TpvrUserDataSet>> Data;
    // Binds one value function to its data set, so OnGetValue can pass on the record number that
    // set is at.
    struct TValues {
        TpvrUserDataSet* Source;
        std::function<Variant(const String&, Integer)> Value;
        void Get(const String& field, Variant& v) { v = Value(field, Source->RecNo); }
    };
    std::list<TValues> Values;
    // The counter is not reset by TearDown, so in looping tests memo names carry on from the
    // previous case.
    Integer FMemos = 0;
};

TEST_F(pvrEngineTest, PageMetricsFollowPaperAndMarginsAndTheFooterSitsAtTheBottom) {
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* data = Band<TpvrMasterData>("MasterData1", 50, 26.45671);
    data->SetRowCount(3);
    Band<TpvrPageFooter>("PageFooter1", 100, 22.67718);
    ASSERT_TRUE(Prepare());
    auto* engine = static_cast<TpvrEngine*>(Report->Engine);
    // The printable height is the paper height less the top and bottom margins, in millimetres
    // times 3.77953: 267.4 * 3.77953 = 1010.65.
    EXPECT_NEAR(double(engine->PageHeight), 279.4 * 3.77953 - 2 * 3.77953 - 10 * 3.77953, 1e-6);
    // The width is worked the same way: (215.9 - 10 - 10) * 3.77953 = 740.41.
    EXPECT_NEAR(double(engine->PageWidth), 740.409927, 1e-5);
    ASSERT_EQ(PageCount(), 1);
    // The header takes the top 30, and the three 26.45671-high records follow at 30, 56.46 and
    // 82.91. The footer goes to 1010.65 - 22.68 = 987.97 whatever its design top.
    EXPECT_EQ(Layout(0), (std::vector<String>{"PageHeader1 0.00 30.00", "MasterData1 30.00 26.46",
                                              "MasterData1 56.46 26.46", "MasterData1 82.91 26.46",
                                              "PageFooter1 987.97 22.68"}));
}

TEST_F(pvrEngineTest, RowCountLimitsADataSetOrCountsRecordsWithoutOne) {
    struct Case {
        bool withSource;
        Integer rowCount;
        size_t expected;
    };
    // With a source, a positive row count caps the records (3 of 10) and zero takes all of them
    // (10). Without a source, the row count alone sets how often the band prints, so zero prints
    // none.
    for (const Case& c : {Case{true, 3, 3}, Case{false, 3, 3}, Case{true, 0, 10}, Case{false, 0, 0}}) {
        SCOPED_TRACE(Format("source %d rows %d", {c.withSource ? 1 : 0, c.rowCount}));
        // Each case needs a fresh report, since the bands of the previous case would still be on
        // the page.
        TearDown();
        SetUp();
        auto* data = Band<TpvrMasterData>("MasterData1", 50, 20);
        if (c.withSource) data->SetDataSet(Source("Src", 10));
        data->SetRowCount(c.rowCount);
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(PageCount(), 1);
        EXPECT_EQ(Layout(0).size(), c.expected);
    }
}

TEST_F(pvrEngineTest, APageWithoutDataAndPrintIfEmptyOffGivesNoPage) {
    Report->GetEngineOptions()->PrintIfEmpty = false;
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    // The only data band's source has zero records, so with PrintIfEmpty off not even the page
    // header produces a page.
    Band<TpvrMasterData>("MasterData1", 50, 20)->SetDataSet(Source("Src", 0));
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(PageCount(), 0);
}

TEST_F(pvrEngineTest, GroupsShowHeadersWhereTheyStartAndEveryLaterGroupOnANewPage) {
    // Groups of 1, 3 and 2 records.
    const std::vector<Integer> groups = {1, 2, 2, 2, 3, 3};
    // Record r gives G from the table and N = r + 1, so the groups are record 0, records 1 to 3,
    // and records 4 and 5.
    TpvrUserDataSet* src = Source("Src", Integer(groups.size()), [&](const String& field, Integer rec) {
        return SameText(field, "G") ? Variant(groups[size_t(rec)]) : Variant(rec + 1);
    });
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* group = Band<TpvrGroupHeader>("GroupHeader1", 40, 20);
    group->Condition = "Src.\"G\"";
    // With StartNewPage on the group header, the first group stays on the first page and each
    // later group begins a page, which makes three pages.
    group->StartNewPage = true;
    auto* data = Band<TpvrMasterData>("MasterData1", 70, 10);
    data->SetDataSet(src);
    Memo(data, "[Src.\"N\"]", 0, 10);
    auto* footer = Band<TpvrGroupFooter>("GroupFooter1", 90, 10);
    // The footer sums N and counts the group's records: 2 + 3 + 4 = 9 over 3 for the second group,
    // and 5 + 6 = 11 over 2 for the third.
    Memo(footer, "[SUM(<Src.\"N\">)] [COUNT()]", 0, 10);
    Band<TpvrPageFooter>("PageFooter1", 200, 22.67718);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_EQ(PageCount(), 3);
    EXPECT_EQ(Names(0), (std::vector<String>{"PageHeader1", "GroupHeader1", "MasterData1", "GroupFooter1",
                                             "PageFooter1"}));
    EXPECT_EQ(Names(1), (std::vector<String>{"PageHeader1", "GroupHeader1", "MasterData1", "MasterData1",
                                             "MasterData1", "GroupFooter1", "PageFooter1"}));
    // On the second page the group header sits directly under the 30-high page header.
    EXPECT_EQ(Layout(1)[1], "GroupHeader1 30.00 20.00");
    // The footer is still pinned to the bottom on the last page, which holds only two records.
    EXPECT_EQ(Layout(2).back(), "PageFooter1 987.97 22.68");
    EXPECT_EQ(Texts(1), (std::vector<String>{"2", "3", "4", "9 3"}));
    EXPECT_EQ(Texts(2), (std::vector<String>{"5", "6", "11 2"}));
}

TEST_F(pvrEngineTest, TwoGroupHeadersFormOneRunWithInnerAndOuterChanges) {
    // (outer, inner) per record.
    const std::vector<std::pair<Integer, Integer>> keys = {{1, 1}, {1, 1}, {1, 2}, {2, 2}};
    TpvrUserDataSet* src = Source("Src", 4, [&](const String& field, Integer rec) {
        return Variant(SameText(field, "A") ? keys[size_t(rec)].first : keys[size_t(rec)].second);
    });
    // Outer watches field A and Inner watches field B; the value function gives A the first key
    // and any other field the second.
    Band<TpvrGroupHeader>("Outer", 10, 10)->Condition = "Src.\"A\"";
    Band<TpvrGroupHeader>("Inner", 20, 10)->Condition = "Src.\"B\"";
    Band<TpvrMasterData>("MasterData1", 30, 10)->SetDataSet(src);
    Band<TpvrGroupFooter>("InnerFooter", 40, 10);
    Band<TpvrGroupFooter>("OuterFooter", 50, 10);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    // A change in the outer key (record 3) closes the inner and outer footers and reopens both
    // headers. An inner-only change (record 2) closes and reopens only the inner pair.
    EXPECT_EQ(Names(0), (std::vector<String>{"Outer", "Inner", "MasterData1", "MasterData1", "InnerFooter",
                                             "Inner", "MasterData1", "InnerFooter", "OuterFooter", "Outer",
                                             "Inner", "MasterData1", "InnerFooter", "OuterFooter"}));
}

TEST_F(pvrEngineTest, ARecordThatDoesNotFitMovesToTheNextPageUnderTheReprintedHeader) {
    Band<TpvrReportTitle>("ReportTitle1", 0, 40);
    Band<TpvrPageHeader>("PageHeader1", 50, 30);
    auto* data = Band<TpvrMasterData>("MasterData1", 100, 100);
    data->SetRowCount(11);
    Band<TpvrPageFooter>("PageFooter1", 300, 22.67718);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    // 1010.65 - 22.68 - 70 leaves room for 9 records on the first page.
    std::vector<String> first = Names(0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "MasterData1"), 9);
    // The title prints once, before everything else on the first page.
    EXPECT_EQ(first.front(), "ReportTitle1");
    // The two remaining records continue on the second page under the reprinted page header, with
    // no title.
    EXPECT_EQ(Layout(1), (std::vector<String>{"PageHeader1 0.00 30.00", "MasterData1 30.00 100.00",
                                              "MasterData1 130.00 100.00", "PageFooter1 987.97 22.68"}));
}

TEST_F(pvrEngineTest, StartNewPageOnAPlainBandBreaksEveryTimeAlsoTheFirst) {
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* header = Band<TpvrHeader>("Header1", 40, 20);
    header->StartNewPage = true;
    Band<TpvrMasterData>("MasterData1", 70, 10)->SetRowCount(2);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    // Header1 breaks before printing even on the first page, so that page holds only the page
    // header and everything else moves to the second.
    EXPECT_EQ(Names(0), (std::vector<String>{"PageHeader1"}));
    EXPECT_EQ(Names(1), (std::vector<String>{"PageHeader1", "Header1", "MasterData1", "MasterData1"}));
}

TEST_F(pvrEngineTest, DoublePassKnowsTheTotalAndKeepsOnlyTheSecondPass) {
    Report->GetEngineOptions()->DoublePass = true;
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 300);
    data->SetRowCount(7);
    // The footer's [TotalPages] needs the page total, which DoublePass finds by running the report
    // twice.
    Memo(Band<TpvrPageFooter>("PageFooter1", 400, 20), "[Page] of [TotalPages]", 0, 20);
    ASSERT_TRUE(Prepare());
    // Seven 300-high records above a 20-high footer: 990.65 holds three per page, so 3 + 3 + 1
    // records give three pages.
    ASSERT_EQ(PageCount(), 3);
    // The total is known in the pass that is kept, so even the first page reads "1 of 3".
    EXPECT_EQ(Report->Engine->TotalPages, 3);
    EXPECT_EQ(Texts(0), (std::vector<String>{"1 of 3"}));
    EXPECT_EQ(Texts(2), (std::vector<String>{"3 of 3"}));
}

TEST_F(pvrEngineTest, AReportDataSetRunsThePageOncePerRecordInOneStore) {
    // The report's own data set of three records repeats the whole page once per record, and each
    // repeat adds its page to the same store.
    Report->SetDataSet(Source("Rep", 3));
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 20);
    data->SetRowCount(1);
    Memo(data, "[Page]/[Page#]", 0, 20);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 3);
    EXPECT_EQ(Texts(2), (std::vector<String>{"3/3"}));
}

TEST_F(pvrEngineTest, PageCountsFromThisRunWhilePageSharpCountsTheStore) {
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 20);
    data->SetRowCount(1);
    Memo(data, "[Page]/[Page#]", 0, 20);
    ASSERT_TRUE(Report->PrepareReport(true));
    // false keeps the first run's page in the store, so this run's single page becomes the second
    // page there.
    ASSERT_TRUE(Report->PrepareReport(false));
    ASSERT_EQ(PageCount(), 2);
    EXPECT_EQ(Texts(0), (std::vector<String>{"1/1"}));
    // [Page] restarts at 1 for the new run while [Page#] counts the pages in the store, giving
    // "1/2".
    EXPECT_EQ(Texts(1), (std::vector<String>{"1/2"}));
}

TEST_F(pvrEngineTest, AGrowingMemoShiftsTheViewsBelowByTheirShiftMode) {
    struct Case {
        TpvrShiftMode mode;
        Extended designTop;
        Extended expectedTop;
    };
    // The memo grows from 10 to four lines; one view sits right below it, one overlaps its new
    // bottom only when it would be overlapped.
    for (const Case& c : {Case{smAlways, 12, -1}, Case{smWhenOverlapped, 12, -2}, Case{smDontShift, 12, 12},
                          Case{smWhenOverlapped, 200, 200}}) {
        SCOPED_TRACE(Integer(c.mode));
        TearDown();
        SetUp();
        auto* data = Band<TpvrMasterData>("MasterData1", 10, 300);
        data->SetRowCount(1);
        TpvrMemoView* grow = Memo(data, "1\n2\n3\n4", 0, 10);
        grow->StretchMode = smActualHeight;
        // CalcHeight is taken from the design memo before the run, as the height the four lines
        // should reach.
        const Extended grown = grow->CalcHeight();
        TpvrMemoView* below = Memo(data, "x", c.designTop, 5);
        below->ShiftMode = c.mode;
        ASSERT_TRUE(Prepare());
        TpvrReportPage* page = Store()->GetPage(0);
        const Extended top = page->FindObject(below->GetName())->GetTop();
        // -1 means the view keeps its 2-unit gap and moves down by the memo's growth (12 + grown -
        // 10). -2 means it lands exactly at the memo's new bottom. Any other value is the top
        // itself, as for smDontShift and for the view at 200, which the grown memo does not reach.
        const Extended expected = c.expectedTop == -1   ? c.designTop + grown - 10
                                  : c.expectedTop == -2 ? grown
                                                        : c.expectedTop;
        EXPECT_NEAR(double(top), double(expected), 1e-6);
        EXPECT_NEAR(double(page->FindObject(grow->GetName())->GetHeight()), double(grown), 1e-6);
        // The design object is back to its size after the run.
        EXPECT_NEAR(double(grow->GetHeight()), 10.0, 1e-9);
    }
}

TEST_F(pvrEngineTest, ABandTallerThanAPageRunsPastTheBottomOfAFreshPage) {
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    Band<TpvrMasterData>("Small", 40, 20)->SetRowCount(1);
    // Each Huge record is 1500 high, more than the 1010.65 of a page. The test expects each one to
    // begin a fresh page under the page header and run past the bottom.
    Band<TpvrDetailData>("Huge", 70, 1500)->SetRowCount(2);
    ASSERT_TRUE(Prepare());
    // Small stays on the first page, followed by one page for each of the two Huge records.
    ASSERT_EQ(PageCount(), 3);
    EXPECT_EQ(Layout(0), (std::vector<String>{"PageHeader1 0.00 30.00", "Small 30.00 20.00"}));
    EXPECT_EQ(Layout(1), (std::vector<String>{"PageHeader1 0.00 30.00", "Huge 30.00 1500.00"}));
    EXPECT_EQ(Layout(2), (std::vector<String>{"PageHeader1 0.00 30.00", "Huge 30.00 1500.00"}));
}

TEST_F(pvrEngineTest, ASplitMemoContinuesOnTheNextPageAndMovesWholeWhenNoLineFits) {
    std::vector<String> lines;
    for (int i = 1; i <= 80; ++i)
        lines.push_back("line " + IntToStr(i));
    String text;
    for (const String& line : lines)
        text += line + "\n";
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 20);
    data->SetRowCount(1);
    // AllowSplit lets the band break across pages, and Stretched lets it grow with the memo's 80
    // lines.
    data->AllowSplit = true;
    data->Stretched = true;
    TpvrMemoView* memo = Memo(data, text, 0, 20);
    memo->StretchMode = smActualHeight;
    // Header1 is 1000 high and prints before the data band, leaving about 10 units on the first
    // page.
    auto* before = Band<TpvrHeader>("Header1", 5, 1000);
    (void)before;
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_GE(PageCount(), 2);
    // The header leaves about 10 units: not one line, so the memo starts on the next page.
    EXPECT_TRUE(Texts(0).empty());
    std::vector<String> printed;
    // Pages from the second on are read back and split into non-blank lines, so the memo's pieces
    // on all pages can be compared, in order, with the 80 lines.
    for (Integer i = 1; i < PageCount(); ++i)
        for (const String& t : Texts(i))
            for (std::size_t from = 0; from < t.size();) {
                // find returns npos on the last line, and min turns that into the end of the text.
                const std::size_t end = std::min(t.find('\n', from), t.size());
                const String line = Trim(t.substr(from, end - from));
                if (!line.empty()) printed.push_back(line);
                from = end + 1;
            }
    EXPECT_EQ(printed, lines) << printed.size() << " " << PageCount() << " " << printed.back();
}

TEST_F(pvrEngineTest, KeepTogetherCarriesARecordAndItsDetailsWithTheirOutlineItems) {
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* master = Band<TpvrMasterData>("MasterData1", 40, 200);
    master->SetRowCount(5);
    master->KeepTogether = true;
    master->OutlineText = "'Master ' + IntToStr(<Line>)";
    master->OutlineText = "Line";
    auto* detail = Band<TpvrDetailData>("DetailData1", 60, 50);
    detail->SetRowCount(2);
    // A record with its two details is 200 + 2 * 50 = 300 high, and KeepTogether moves them as one
    // block.
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    // 300 per record with its details: three fit below the header (30 + 900 < 1010.65), the
    // fourth is carried whole to the next page.
    ASSERT_EQ(PageCount(), 2);
    // The fourth and fifth blocks fill the second page from just under the reprinted page header.
    EXPECT_EQ(Layout(1), (std::vector<String>{"PageHeader1 0.00 30.00", "MasterData1 30.00 200.00",
                                              "DetailData1 230.00 50.00", "DetailData1 280.00 50.00",
                                              "MasterData1 330.00 200.00", "DetailData1 530.00 50.00",
                                              "DetailData1 580.00 50.00"}));
    TpvrCustomOutline* outline = Store()->GetOutline();
    outline->LevelRoot();
    // The outline holds one root item per master record, five in all.
    ASSERT_EQ(outline->GetCount(), 5);
    String text;
    Integer page = -1, top = -1;
    // Item 3 is the fourth record. Its text is the Line value 4, it sits on the second page (index
    // 1), and its top is 30, under the page header.
    outline->GetItem(3, text, page, top);
    EXPECT_EQ(text, "4");
    EXPECT_EQ(page, 1);
    EXPECT_EQ(top, 30);
}

TEST_F(pvrEngineTest, DataBandColumnsFillSideBySideAndThenDown) {
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 20);
    data->SetRowCount(5);
    data->Columns = 2;
    data->ColumnWidth = 300;
    ASSERT_TRUE(Prepare());
    std::vector<String> places;
    TpvrReportPage* page = Store()->GetPage(0);
    // Bands are the only objects on this page, so each object gives one left,top place.
    for (TpvrComponent* band : page->GetObjects())
        places.push_back(FormatFloat("0", band->GetLeft()) + "," + FormatFloat("0", band->GetTop()));
    // With two 300-wide columns the records go left, then right, then on to the next row 20 lower;
    // the fifth record starts a third row on the left.
    EXPECT_EQ(places, (std::vector<String>{"0,0", "300,0", "0,20", "300,20", "0,40"}));
}

TEST_F(pvrEngineTest, APageFooterWithoutPrintOnLastPageIsLeftOffOnlyAtTheEnd) {
    // Three 400-high records above a 20-high footer: two fit in 990.65, and the third takes the
    // second, last page.
    Band<TpvrMasterData>("MasterData1", 10, 400)->SetRowCount(3);
    Band<TpvrPageFooter>("PageFooter1", 500, 20)->PrintOnLastPage = false;
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    EXPECT_EQ(Names(0).back(), "PageFooter1");
    // The last page has no footer at all.
    EXPECT_EQ(Names(1), (std::vector<String>{"MasterData1"}));
}

// 96 rows fill two pages (48 each); the summary no longer fits on the second and goes to a third
// page of its own. Only that last page goes without the footer.
TEST_F(pvrEngineTest, AFooterWithoutPrintOnLastPageStaysOnThePageBeforeAPushedSummary) {
    Band<TpvrPageHeader>("PageHeader1", 0, 25);
    // Below the 25-high header and above the footer, 1010.65 - 25 - 20 = 965.65 holds 48 rows of
    // 20 (960). The 30-high summary would need 990.
    Band<TpvrMasterData>("MasterData1", 40, 20)->SetRowCount(96);
    Band<TpvrReportSummary>("ReportSummary1", 80, 30);
    auto* footer = Band<TpvrPageFooter>("PageFooter1", 500, 20);
    footer->PrintOnLastPage = false;
    Memo(footer, "Page [Page]", 0, 20);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 3);
    for (Integer page : {0, 1}) {
        SCOPED_TRACE(page);
        const std::vector<String> layout = Layout(page);
        // Both full pages keep the footer at 1010.65 - 20 = 990.65, and its [Page] text numbers
        // them 1 and 2.
        EXPECT_EQ(layout.empty() ? String() : layout.back(), "PageFooter1 990.65 20.00");
        const std::vector<String> texts = Texts(page);
        EXPECT_EQ(texts.empty() ? String() : texts.back(), "Page " + IntToStr(page + 1));
    }
    EXPECT_EQ(Names(2), (std::vector<String>{"PageHeader1", "ReportSummary1"}));
}

TEST_F(pvrEngineTest, LayoutErrorsStopTheRunBeforeAnyPage) {
    // A group header with no data band and a footer with no data band count as two errors, and the
    // run stops before any page.
    Band<TpvrGroupHeader>("GroupHeader1", 10, 20);
    Band<TpvrFooter>("Footer1", 40, 20);
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(PageCount(), 0);
    EXPECT_EQ(Report->GetErrors()->GetCount(), 2);
}

// A cross table: rows from a horizontal data band, columns from a vertical one; the columns that do
// not fit beside the row titles go to a second page, where the reprinted titles come first.
TEST_F(pvrEngineTest, ACrossBandPlacesItsCellsSideBySideAndGivesEachSegmentAPage) {
    // Both sources give N = record + 1 for every field; they differ only in count, 3 rows and 6
    // columns.
    TpvrUserDataSet* rows = Source("Rows", 3, [](const String&, Integer rec) { return Variant(rec + 1); });
    TpvrUserDataSet* cols = Source("Cols", 6, [](const String&, Integer rec) { return Variant(rec + 1); });
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* data = Band<TpvrMasterData>("MasterData1", 40, 20);
    data->SetDataSet(rows);
    TpvrMemoView* title = Memo(data, "R[Rows.\"N\"]");
    title->SetBounds(0, 0, 100, 20);
    // The cross cell starts at 100, just right of the 100-wide title memo, and is 150 wide like
    // the Columns band.
    Memo(data, "[Rows.\"N\"]-[Cols.\"N\"]")->SetBounds(100, 0, 150, 20);
    // The vertical header covers the title column and is reprinted, so the second page starts
    // again with the row titles.
    auto* titles = Band<TpvrHeader>("RowTitles", 0, 0);
    titles->Vertical = true;
    titles->SetWidth(100);
    titles->ReprintOnNewPage = true;
    auto* columns = Band<TpvrMasterData>("Columns", 0, 0);
    columns->Vertical = true;
    // Columns repeats once per column record. 100 + 4 * 150 = 700 fits within 740.41, while a
    // fifth column would end at 850, so the first page gets four columns and the second gets two.
    columns->SetLeft(100);
    columns->SetWidth(150);
    columns->SetDataSet(cols);
    Band<TpvrPageFooter>("PageFooter1", 200, 22.67718);
    // The run is done twice to check that the first run leaves the design as it found it.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);

        ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
        ASSERT_EQ(PageCount(), 2);
        // Each page is ended when the first row's segment is on it, so its footer comes second.
        for (Integer page = 0; page < 2; ++page)
            EXPECT_EQ(Layout(page),
                      (std::vector<String>{"PageHeader1 0.00 30.00", "MasterData1 30.00 20.00",
                                           "PageFooter1 987.97 22.68", "MasterData1 50.00 20.00",
                                           "MasterData1 70.00 20.00"}));
        const std::vector<String> first = Cells(0);
        // Three rows, each with a title and four cells.
        ASSERT_EQ(first.size(), 15u);
        EXPECT_EQ(std::vector<String>(first.begin(), first.begin() + 5),
                  (std::vector<String>{"R1@0+0", "1-1@100+0", "1-2@250+0", "1-3@400+0", "1-4@550+0"}));
        // Index 10 is the third row's title, because rows are five cells apart.
        EXPECT_EQ(first[10], "R3@0+0");
        EXPECT_EQ(Cells(1), (std::vector<String>{"R1@0+0", "1-5@100+0", "1-6@250+0", "R2@0+0", "2-5@100+0",
                                                 "2-6@250+0", "R3@0+0", "3-5@100+0", "3-6@250+0"}));
        // The cells are back on their band after the run, so a second run prints the same.
        EXPECT_EQ(title->GetParent(), data);
        EXPECT_EQ(title->CrossBand, nullptr);
        EXPECT_EQ(data->ObjectCount(), 2);
        EXPECT_DOUBLE_EQ(double(data->GetObjects()[1]->GetLeft()), 100.0);
        EXPECT_DOUBLE_EQ(double(columns->GetLeft()), 100.0);
    }
    // Both pages drawn for looking at: titles, then four and two columns of cells.
    for (Integer index = 0; index < 2; ++index) {
        // Each page is drawn at scale 1 onto a white 32-bit bitmap of the size the store gives for
        // that page.
        const TPoint size = Store()->GetPageSize(index);
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetWidth(size.x);
        bitmap.SetHeight(size.y);
        bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
        bitmap.GetCanvas()->FillRect(TRect{0, 0, size.x, size.y});
        Store()->DrawPage(index, bitmap.GetCanvas(), 1, 1, 0, 0);
        std::vector<std::uint32_t> pixels(size_t(size.x) * size_t(size.y));
        Integer rightmostInk = 0;
        for (Integer y = 0; y < size.y; ++y) {
            const auto* row = static_cast<const std::uint32_t*>(bitmap.GetScanLine(y));
            for (Integer x = 0; x < size.x; ++x) {
                // The top byte is masked off, so white compares as 0xFFFFFF whatever that byte
                // holds.
                pixels[size_t(y) * size_t(size.x) + size_t(x)] = row[x] & 0xFFFFFF;
                // Only rows above 300 are searched, which covers the header and the three cell
                // rows; rightmostInk becomes the largest x of any non-white pixel there.
                if ((row[x] & 0xFFFFFF) != 0xFFFFFF && y < 300) rightmostInk = std::max(rightmostInk, x);
            }
        }
        // The pixels are saved as an image artifact for a person to inspect; the test does not
        // read them back.
        testsupport::WritePng(
            testsupport::ArtifactPath("report-cross-table-page" + std::to_string(index + 1) + ".png"), size.x,
            size.y, pixels);
        // The left margin is 10 mm; the last cell starts at 550 on the first page, at 250 on the second.
        EXPECT_GT(rightmostInk, index == 0 ? 37 + 550 : 37 + 250) << index;
        // 37 is the 10 mm left margin in whole units. The ink must therefore end within the last
        // cell: between 587 and 737 on the first page, and between 287 and 437 on the second.
        EXPECT_LT(rightmostInk, index == 0 ? 37 + 700 : 37 + 400) << index;
    }
}

// A subreport printed on its own runs its page's data bands below the band that holds it, at the
// subreport's place, and the report goes on below the furthest band it printed.
TEST_F(pvrEngineTest, ASubreportPrintsItsPageAtItsPlaceAndTheRunContinuesBelowIt) {
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 30);
    data->SetRowCount(2);
    // The subreport sits 50 from the band's left and 5 below its top, with PrintOnParent off.
    TpvrReportPage* page = SubreportPage(data, 50, 5, false);
    auto* detail = Band<TpvrMasterData>("SubData", 10, 20, page);
    detail->SetRowCount(3);
    Memo(detail, "[Line]", 0, 20);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_EQ(PageCount(), 1);
    // Each SubData run starts 5 into its master band: 5, 25 and 45 under the first master, ending
    // at 65 where the second master goes, then 70, 90 and 110.
    EXPECT_EQ(Layout(0),
              (std::vector<String>{"MasterData1 0.00 30.00", "SubData 5.00 20.00", "SubData 25.00 20.00",
                                   "SubData 45.00 20.00", "MasterData1 65.00 30.00", "SubData 70.00 20.00",
                                   "SubData 90.00 20.00", "SubData 110.00 20.00"}));
    TpvrReportPage* prepared = Store()->GetPage(0);
    // Object 1 is the first SubData, moved to the subreport's left of 50; object 4 is the second
    // master, back at 0.
    EXPECT_DOUBLE_EQ(double(prepared->GetObjects()[1]->GetLeft()), 50.0);
    EXPECT_DOUBLE_EQ(double(prepared->GetObjects()[4]->GetLeft()), 0.0);
}

// A subreport running over the page bottom goes on on a new page under the reprinted page header,
// and the next record follows it there.
TEST_F(pvrEngineTest, ASubreportOverThePageBottomCarriesTheRunToTheNextPage) {
    Band<TpvrPageHeader>("PageHeader1", 0, 30);
    auto* data = Band<TpvrMasterData>("MasterData1", 40, 30);
    data->SetRowCount(2);
    // The subreport sits 30 into its band, so the first SubData run starts at 30 + 30 = 60.
    TpvrReportPage* page = SubreportPage(data, 50, 30, false);
    Band<TpvrMasterData>("SubData", 10, 100, page)->SetRowCount(12);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_EQ(PageCount(), 3);
    std::vector<String> first = Names(0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "SubData"), 9); // 60 + 9 * 100 <= 1010.65
    // The three SubData records left from the first master come first. The second master follows
    // at 330 with six of its records down to 960, and its last six go to a third page.
    EXPECT_EQ(Layout(1), (std::vector<String>{
                             "PageHeader1 0.00 30.00", "SubData 30.00 100.00", "SubData 130.00 100.00",
                             "SubData 230.00 100.00", "MasterData1 330.00 30.00", "SubData 360.00 100.00",
                             "SubData 460.00 100.00", "SubData 560.00 100.00", "SubData 660.00 100.00",
                             "SubData 760.00 100.00", "SubData 860.00 100.00"}));
    EXPECT_EQ(Layout(2),
              (std::vector<String>{"PageHeader1 0.00 30.00", "SubData 30.00 100.00", "SubData 130.00 100.00",
                                   "SubData 230.00 100.00", "SubData 330.00 100.00", "SubData 430.00 100.00",
                                   "SubData 530.00 100.00"}));
}

// Printed on its parent, the subreport's bands become views of the band that holds it, which
// stretches over them.
TEST_F(pvrEngineTest, ASubreportOnItsParentPutsItsViewsIntoTheBand) {
    auto* data = Band<TpvrMasterData>("MasterData1", 10, 30);
    data->SetRowCount(1);
    data->Stretched = true;
    TpvrReportPage* page = SubreportPage(data, 50, 5, true);
    auto* detail = Band<TpvrMasterData>("SubData", 10, 20, page);
    detail->SetRowCount(3);
    Memo(detail, "[Line]", 0, 20)->SetBounds(10, 0, 100, 20);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    // The band grows from 30 to 65: the subreport's 5 from the top plus three 20-high rows.
    EXPECT_EQ(Layout(0), (std::vector<String>{"MasterData1 0.00 65.00"}));
    // Each row's memo lands 50 + 10 = 60 from the band's left, at a top of 5 plus 20 per row.
    EXPECT_EQ(Cells(0), (std::vector<String>{"1@60+5", "2@60+25", "3@60+45"}));
    // Only the subreport is left on the design band after the run; the views added into it are
    // gone.
    EXPECT_EQ(data->ObjectCount(), 1);
}

// A page built by its script: the engine's members and the outline reached from the script.
TEST_F(pvrEngineTest, APageScriptBuildsPagesThroughTheEngineAndTheOutline) {
    Band<TpvrChild>("Part1", 10, 20);
    // OnManualBuild names the script procedure that builds this page in place of the band-by-band
    // run.
    Page->OnManualBuild = "Build";
    // In each pass, Build shows the 20-high Part1 three times, adds a root outline item after each
    // one and adds CurY to Heights. It starts a new page whenever the free space is one band short
    // of a full page, which is every time.
    Report->GetScriptText()->SetText(
        "var Heights: Extended; TwoPasses: Boolean;\r\n"
        "procedure Build(Sender: TObject);\r\n"
        "var i: Integer;\r\n"
        "begin\r\n"
        "  TwoPasses := Engine.DoublePass;\r\n"
        "  for i := 1 to 3 do\r\n"
        "  begin\r\n"
        "    Outline.LevelRoot;\r\n"
        "    Engine.ShowBand(Part1);\r\n"
        "    Outline.AddItem('Part ' + IntToStr(i));\r\n"
        "    Heights := Heights + Engine.CurY;\r\n"
        "    if Engine.FreeSpace < Engine.PageHeight - 20 + 0.01 then Engine.NewPage;\r\n"
        "  end;\r\n"
        "end;\r\n"
        "begin end.");
    // DoublePass makes Build run twice; Heights, a global of the script, keeps its sum from the
    // first pass into the second.
    Report->GetEngineOptions()->DoublePass = true;
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_EQ(PageCount(), 4); // the last NewPage leaves an empty page
    EXPECT_EQ(Names(2), (std::vector<String>{"Part1"}));
    TkqScript* script = Report->GetScript();
    EXPECT_DOUBLE_EQ(script->FindLocal("Heights")->GetValue().AsDouble(), 2 * 60.0); // both passes
    EXPECT_TRUE(script->FindLocal("TwoPasses")->GetValue().AsBoolean());
    TpvrCustomOutline* outline = Store()->GetOutline();
    outline->LevelRoot();
    ASSERT_EQ(outline->GetCount(), 3);
    for (Integer i = 0; i < 3; ++i) {
        String text;
        Integer page = -1;
        Integer top = -1;
        outline->GetItem(i, text, page, top);
        EXPECT_EQ(text, "Part " + IntToStr(i + 1));
        EXPECT_EQ(page, i);
        // Each item was added right after its band, when CurY was 20, and on page i, because every
        // part got its own page.
        EXPECT_EQ(top, 20);
    }
}

// [Line] counts the records of a band since its group began, [Line#] through the band's whole run.
TEST_F(pvrEngineTest, LineRestartsWithEachGroupWhileLineSharpRunsOn) {
    const std::vector<Integer> groups = {1, 1, 2, 2, 2};
    TpvrUserDataSet* src =
        Source("Src", 5, [&](const String&, Integer rec) { return Variant(groups[size_t(rec)]); });
    Band<TpvrGroupHeader>("GroupHeader1", 10, 10)->Condition = "Src.\"G\"";
    auto* data = Band<TpvrMasterData>("MasterData1", 30, 10);
    data->SetDataSet(src);
    Memo(data, "[Line]/[Line#]", 0, 10);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    // For groups 1, 1 then 2, 2, 2, [Line] restarts at 1 with the second group while [Line#] runs
    // on to 5.
    EXPECT_EQ(Texts(0), (std::vector<String>{"1/1", "2/2", "1/3", "2/4", "3/5"}));
}

// The other aggregates through a run: a group footer sees its group's records only.
TEST_F(pvrEngineTest, GroupFootersAverageAndFindTheLeastAndGreatestOfTheirGroup) {
    const std::vector<Integer> groups = {1, 1, 2, 2, 2};
    const std::vector<Integer> values = {1, 3, 4, 5, 9};
    TpvrUserDataSet* src = Source("Src", 5, [&](const String& field, Integer rec) {
        return Variant(SameText(field, "G") ? groups[size_t(rec)] : values[size_t(rec)]);
    });
    Band<TpvrGroupHeader>("GroupHeader1", 10, 10)->Condition = "Src.\"G\"";
    Band<TpvrMasterData>("MasterData1", 30, 10)->SetDataSet(src);
    Memo(Band<TpvrGroupFooter>("GroupFooter1", 50, 10),
         "[AVG(<Src.\"V\">)] [MIN(<Src.\"V\">)] [MAX(<Src.\"V\">)]", 0, 10);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    // Group 1 has the values 1 and 3 (average 2). Group 2 has 4, 5 and 9 (average 6, least 4,
    // greatest 9).
    EXPECT_EQ(Texts(0), (std::vector<String>{"2 1 3", "6 4 9"}));
}

// A record kept together with its details moves to the next page, and the page footer's totals
// count it there, not on the page it left.
TEST_F(pvrEngineTest, PageFooterTotalsCountAKeptRecordOnThePageItMovedTo) {
    TpvrUserDataSet* src = Source("Src", 3, [](const String&, Integer rec) { return Variant(rec + 1); });
    auto* master = Band<TpvrMasterData>("MasterData1", 10, 100);
    master->SetDataSet(src);
    master->KeepTogether = true;
    // A record with its two details is 100 + 2 * 200 = 500 high. Two records would need 1000 of
    // the 990.65 above the footer, so each record gets a page of its own.
    Band<TpvrDetailData>("DetailData1", 120, 200)->SetRowCount(2);
    Memo(Band<TpvrPageFooter>("PageFooter1", 400, 20), "[COUNT()] [SUM(<Src.\"N\">)]", 0, 20);
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    ASSERT_EQ(PageCount(), 3);
    for (Integer page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Names(page),
                  (std::vector<String>{"MasterData1", "DetailData1", "DetailData1", "PageFooter1"}));
        // Each footer counts one record and sums its N, which equals the page number.
        EXPECT_EQ(Texts(page), (std::vector<String>{"1 " + IntToStr(page + 1)}));
    }
}

TEST_F(pvrEngineTest, ATitleTallerThanThePageIsSplitOrCarriedAndEveryRecordFollows) {
    String text;
    std::vector<String> words;
    // The title memo holds 900 words, w1 to w900, far more than a page can hold; the 30 records
    // print r1 to r30.
    for (int i = 1; i <= 900; ++i) {
        words.push_back("w" + IntToStr(i));
        text += words.back() + " ";
    }
    std::vector<String> records;
    for (int i = 1; i <= 30; ++i)
        records.push_back("r" + IntToStr(i));
    for (int run = 0; run < 4; ++run) {
        const bool split = run < 2;
        // The four runs cover split and unsplit titles, each printed before or after the page
        // header.
        const bool titleFirst = run % 2 == 0;
        SCOPED_TRACE(String(split ? "split" : "not split") + (titleFirst ? ", title first" : ""));
        TearDown();
        SetUp();
        Page->TitleBeforeHeader = titleFirst;
        Band<TpvrPageHeader>("PageHeader1", 0, 30);
        auto* title = Band<TpvrReportTitle>("ReportTitle1", 40, 20);
        title->AllowSplit = split;
        title->Stretched = true;
        Memo(title, text, 0, 20)->StretchMode = smActualHeight;
        auto* data = Band<TpvrMasterData>("MasterData1", 80, 20);
        data->SetRowCount(30);
        Memo(data, "r[Line]");
        Band<TpvrPageFooter>("PageFooter1", 200, 30);
        ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
        std::vector<String> printed;
        const Extended bottom = Report->Engine->PageHeight;
        for (Integer i = 0; i < PageCount(); ++i) {
            for (const String& t : Texts(i)) {
                String word;
                // Words are split on spaces and line breaks, and the appended space flushes the
                // last word.
                for (char c : t + " ")
                    if (c == ' ' || c == '\n' || c == '\r') {
                        if (!word.empty()) printed.push_back(word);
                        word.clear();
                    } else {
                        word += c;
                    }
            }
            for (TpvrComponent* object : Store()->GetPage(i)->GetObjects()) {
                if (!object->InheritsFrom(TpvrBand::StaticClass())) continue;
                // Only a title that does not split may run past the bottom of its own page.
                if (!split && object->GetName() == "ReportTitle1") continue;
                EXPECT_LE(object->GetTop() + object->GetHeight(), bottom + 0.01)
                    << i << " " << object->GetName();
            }
        }
        // A split title must show all of its words before the records; an unsplit title is checked
        // only through the records that follow it.
        std::vector<String> expected = split ? words : std::vector<String>{};
        expected.insert(expected.end(), records.begin(), records.end());
        if (!split) {
            // The title that is not split is one memo, clipped at the paper's edge: its words
            // are not counted, only that it stands before the records, once.
            std::erase_if(printed, [](const String& w) { return w[0] == 'w'; });
        }
        EXPECT_EQ(printed, expected) << printed.size();
        // The page header once on every page (below the title on its first page when the title
        // comes first: a title filling that page leaves it there without one).
        EXPECT_GE(PageCount(), split ? 4 : 2);
        for (Integer i = 0; i < PageCount(); ++i) {
            const std::vector<String> names = Names(i);
            const auto headers = std::count(names.begin(), names.end(), "PageHeader1");
            EXPECT_EQ(headers, i == 0 && titleFirst ? 0 : 1) << i;
            EXPECT_EQ(std::count(names.begin(), names.end(), "PageFooter1"), 1) << i;
        }
    }
}

// Load errors name the object whose value is refused.
TEST_F(pvrEngineTest, ANegativeBandHeightIsALoadErrorAndTakenAsZero) {
    auto* data = Band<TpvrMasterData>("MasterData1", 40, 21.5);
    data->SetRowCount(30);
    Memo(data, "r[Line]");
    TStringStream saved("");
    Report->SaveToStream(&saved, true);
    String text = saved.GetDataString();
    // The saved height attribute is found and its 13 characters are replaced by a negative value
    // of the same length.
    const std::size_t at = text.find("Height=\"21.5\"");
    ASSERT_NE(at, String::npos) << text;
    text.replace(at, 13, "Height=\"-600\"");
    const std::size_t memo = text.find("<TpvrMemoView ");
    ASSERT_NE(memo, String::npos) << text;
    // 14 is the length of "<TpvrMemoView ", so the invalid HAlign attribute goes in as the memo's
    // first attribute.
    text.insert(memo + 14, "HAlign=\"haSideways\" ");
    TStringStream in(text);
    Report->LoadFromStream(&in);
    // Loading carries on past both bad values and records one error for each, naming the object,
    // in file order.
    EXPECT_EQ(Report->GetErrors()->GetText(), "MasterData1: '-600' is not a valid band height\r\n"
                                              "Memo1: 'haSideways' is not a valid TpvrHAlign value\r\n");
    data = dynamic_cast<TpvrMasterData*>(Report->FindObject("MasterData1"));
    ASSERT_NE(data, nullptr);
    // The refused height is taken as zero.
    EXPECT_EQ(data->GetHeight(), 0);

    // All 30 records print on the zero-height band, and nothing is placed above the top of the
    // page.
    ASSERT_TRUE(Prepare()) << Report->GetErrors()->GetText();
    std::vector<String> printed, expected;
    for (Integer i = 0; i < PageCount(); ++i) {
        for (const String& t : Texts(i))
            printed.push_back(t);
        for (TpvrComponent* object : Store()->GetPage(i)->GetObjects())
            EXPECT_GE(object->GetTop(), 0) << object->GetName();
    }
    for (int i = 1; i <= 30; ++i)
        expected.push_back("r" + IntToStr(i));
    EXPECT_EQ(printed, expected);
}

// A band height set below zero while the report runs (by the main script, by the band's own
// event on every record, or on the page footer) is refused where the band is placed: it takes
// no room, nothing stands above the page or past its bottom, and the report's errors say so
// once.
TEST_F(pvrEngineTest, ABandHeightSetBelowZeroAtRunTimeIsRefusedWithAnError) {
    struct Case {
        const char* what;
        const char* script;
        bool onEveryRecord;
        const char* error;
    };
    // Each case sets a negative height during the run: once from the main script, on every record
    // from the band's OnBeforePrint, or on the page footer.
    const Case cases[] = {
        {"data band, main script", "begin MasterData1.Height := -20 end.", false,
         "MasterData1: '-20' is not a valid band height"},
        {"data band, its own event", "procedure Shrink(Sender: TObject);\r\nbegin MasterData1.Height := -20 end;\r\nbegin end.",
         true, "MasterData1: '-20' is not a valid band height"},
        {"page footer, main script", "begin PageFooter1.Height := -30 end.", false,
         "PageFooter1: '-30' is not a valid band height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        auto* data = Band<TpvrMasterData>("MasterData1", 40, 21.5);
        data->SetRowCount(60);
        Memo(data, "r[Line]");
        if (c.onEveryRecord) data->OnBeforePrint = "Shrink";
        Memo(Band<TpvrPageFooter>("PageFooter1", 500, 20), "f[Page]", 0, 20);
        Report->GetScriptText()->SetText(c.script);
        // Prepare reports failure because of the error, yet the pages are still built and are
        // checked below.
        EXPECT_FALSE(Prepare());
        // The error is listed once, even when it is raised on every record.
        EXPECT_EQ(Report->GetErrors()->GetText(), String(c.error) + "\r\n");
        std::vector<String> printed, expected;
        for (Integer i = 0; i < PageCount(); ++i) {
            for (TpvrComponent* object : Store()->GetPage(i)->GetObjects()) {
                EXPECT_GE(object->GetTop(), 0) << object->GetName();
                // 1010.66 is the printable height plus a small tolerance.
                EXPECT_LE(object->GetTop() + object->GetHeight(), 1010.66) << object->GetName();
            }
            for (const String& t : Texts(i))
                if (t[0] == 'r') printed.push_back(t);
        }
        for (int i = 1; i <= 60; ++i)
            expected.push_back("r" + IntToStr(i));
        EXPECT_EQ(printed, expected);
    }
}

// A band whose height is below zero, in the design or by the main script, is placed as if it had
// none wherever the run shows it (also where a new column repeats the headers without preparing
// them), and only there: the band, and so the saved definition, keep the height, and a second run
// gives the same pages.
TEST_F(pvrEngineTest, ABandOfNegativeHeightTakesNoneOnThePagesAndKeepsIt) {
    struct Case {
        const char* band;
        bool byScript; // else set in the design
    };
    const Case cases[] = {
        {"ColumnHeader1", false}, {"ColumnHeader1", true}, {"GroupHeader1", false},
        {"PageHeader1", false},   {"PageFooter1", true},   {"MasterData1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.band) + (c.byScript ? " by script" : " in the design"));
        TearDown();
        SetUp();
        // Two columns; groups of 30 records whose header comes again at the top of each column.
        TpvrUserDataSet* src = Source("Src", 150, [](const String& field, Integer rec) {
            // G = rec / 30 gives five groups of 30 records, and N = rec + 1.
            return SameText(field, "G") ? Variant(rec / 30) : Variant(rec + 1);
        });
        // With two columns, the column header and the reprinted group header come again at the top
        // of each column.
        Page->SetColumns(2);
        Memo(Band<TpvrPageHeader>("PageHeader1", 0, 30), "h", 0, 10);
        Memo(Band<TpvrColumnHeader>("ColumnHeader1", 35, 10), "c", 0, 10);
        auto* group = Band<TpvrGroupHeader>("GroupHeader1", 50, 20);
        group->Condition = "Src.\"G\"";
        group->ReprintOnNewPage = true;
        Memo(group, "g", 0, 10);
        auto* data = Band<TpvrMasterData>("MasterData1", 80, 21.5);
        data->SetDataSet(src);
        Memo(data, "r[Src.\"N\"]");
        Memo(Band<TpvrPageFooter>("PageFooter1", 500, 20), "f", 0, 20);
        Page->AlignChildren();
        auto* band = dynamic_cast<TpvrBand*>(Report->FindObject(c.band));
        ASSERT_NE(band, nullptr);
        if (c.byScript)
            Report->GetScriptText()->SetText(String("begin ") + c.band + ".Height := -20 end.");
        else
            band->SetHeight(-20);
        // The design is saved before any run, to check afterwards that runs leave the saved
        // definition unchanged.
        TStringStream design("");
        Report->SaveToStream(&design, true);
        const String error = String(c.band) + ": '-20' is not a valid band height\r\n";

        // Each element holds one run's page layouts, so the second run can be compared with the
        // first.
        std::vector<std::vector<String>> pages[2];
        for (auto& run : pages) {
            EXPECT_FALSE(Prepare());
            std::vector<String> printed;
            for (Integer i = 0; i < PageCount(); ++i) {
                run.push_back(Layout(i));
                for (const String& t : Texts(i))
                    if (t[0] == 'r') printed.push_back(t);
                // Below the page header (when it has room), nothing above it, nothing past the bottom.
                Extended top = 0;
                for (TpvrComponent* object : Store()->GetPage(i)->GetObjects()) {
                    if (!object->InheritsFrom(TpvrBand::StaticClass())) continue;
                    EXPECT_GE(object->GetHeight(), 0) << i << " " << object->GetName();
                    EXPECT_GE(object->GetTop(), top) << i << " " << object->GetName();
                    EXPECT_LE(object->GetTop() + object->GetHeight(), 1010.66) << i << " " << object->GetName();
                    if (object->GetName() == "PageHeader1") top = object->GetTop() + object->GetHeight();
                }
            }
            // Reading the pages back raised nothing: no band went to them with its height below zero.
            EXPECT_EQ(Report->GetErrors()->GetText(), error);
            ASSERT_EQ(printed.size(), 150u);
            for (int i = 0; i < 150; ++i)
                EXPECT_EQ(printed[std::size_t(i)], "r" + IntToStr(i + 1));
            // The band keeps its -20 after the run, also when the main script set it.
            EXPECT_EQ(band->GetHeight(), -20);
            // The saved definition is compared only when the height was set in the design, because
            // in the script case the run itself changes the band.
            if (!c.byScript) {
                TStringStream saved("");
                Report->SaveToStream(&saved, true);
                EXPECT_EQ(saved.GetDataString(), design.GetDataString());
            }
        }
        EXPECT_FALSE(pages[0].empty());
        EXPECT_EQ(pages[1], pages[0]);
    }
}

// Memos whose FlowTo lead back into their own chain: the ring is cut where it closes (the link
// into the first of its memos to get its data), with an error; each line is shown once, in order.
TEST_F(pvrEngineTest, ATextFlowRingIsCutWhereItClosesAndNoTextIsLost) {
    std::vector<String> lines;
    String text;
    for (int i = 1; i <= 40; ++i) {
        lines.push_back("line " + IntToStr(i));
        text += lines.back() + "\n";
    }
    struct Case {
        const char* name;
        std::vector<const char*> order; // the memos in band order; the first holds the text
        std::vector<std::pair<const char*, const char*>> flows;
        std::vector<const char*> flowOrder; // the order their texts read
        const char* cut; // the memo whose flow is cut and the one it pointed to
    };
    const std::vector<Case> cases = {
        {"itself", {"A"}, {{"A", "A"}}, {"A"}, "A: the text flows back to A"},
        {"two", {"A", "B"}, {{"A", "B"}, {"B", "A"}}, {"A", "B"}, "B: the text flows back to A"},
        {"three in flow order", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}}, {"A", "B", "C"},
         "C: the text flows back to A"},
        {"three against it", {"A", "C", "B"}, {{"A", "B"}, {"B", "C"}, {"C", "A"}}, {"A", "B", "C"},
         "C: the text flows back to A"},
        {"a chain into a ring", {"X", "A", "B"}, {{"X", "A"}, {"A", "B"}, {"B", "A"}}, {"X", "A", "B"},
         "B: the text flows back to A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto* data = Band<TpvrMasterData>("MasterData1", 40, 300);
        data->SetRowCount(2);
        std::map<String, TpvrMemoView*> memos;
        Extended top = 0;
        for (const char* name : c.order) {
            // The first memo in band order holds all 40 lines and the others start empty; each is
            // 60 high and they are 70 apart.
            TpvrMemoView* memo = Memo(data, memos.empty() ? text : String(), top, 60);
            memo->SetName(name);
            memos[name] = memo;
            top += 70;
        }
        for (const auto& [from, to] : c.flows)
            memos[from]->SetFlowTo(memos[to]);
        // The result of Prepare is not checked here; the error list and the page are.
        Prepare();
        ASSERT_EQ(Report->GetErrors()->GetCount(), 1) << Report->GetErrors()->GetText();
        // The message names the memo whose link was cut and the memo that link pointed to.
        EXPECT_EQ(Report->GetErrors()->GetStrings(0), c.cut);
        ASSERT_EQ(PageCount(), 1);
        // Both records show the whole text once, in order.
        std::map<String, std::vector<String>> shown;
        for (TpvrComponent* object : Store()->GetPage(0)->AllObjects())
            if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object))
                shown[memo->GetName()].push_back(WideToString(memo->GetMemo()->GetText()));
        // shown keeps one text per record for each memo, in page order, so the record index picks
        // that record's piece.
        for (std::size_t record = 0; record < 2; ++record) {
            std::vector<String> printed;
            for (const char* name : c.flowOrder) {
                ASSERT_EQ(shown[name].size(), 2u) << name;
                const String& t = shown[name][record];
                for (std::size_t from = 0; from < t.size();) {
                    // Lines are split on CR or LF, and the empty piece between a CR and its LF is
                    // skipped.
                    const std::size_t end = std::min(t.find_first_of("\r\n", from), t.size());
                    if (end > from) printed.push_back(t.substr(from, end - from));
                    from = end + 1;
                }
            }
            EXPECT_EQ(printed, lines) << record;
        }
    }
}

// Definitions that are well formed but hostile end with pages or errors, never hang or crash.
TEST_F(pvrEngineTest, HostileDefinitionsEndWithPagesOrErrors) {
    struct Case {
        const char* name;
        std::function<void(pvrEngineTest&)> build;
        bool prepared;
    };
    const std::vector<Case> cases = {
        {"child cycle",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 20);
             data->SetRowCount(2);
             auto* a = t.Band<TpvrChild>("Child1", 40, 20);
             auto* b = t.Band<TpvrChild>("Child2", 70, 20);
             data->SetChild(a);
             a->SetChild(b);
             // Child2 points back to Child1, closing a loop of children under the data band.
             b->SetChild(a);
         },
         true},
        {"page header taller than the page",
         [](pvrEngineTest& t) {
             t.Band<TpvrPageHeader>("PageHeader1", 0, 5000);
             t.Band<TpvrMasterData>("MasterData1", 10, 20)->SetRowCount(3);
         },
         true},
        {"page header taller than the page that may split",
         [](pvrEngineTest& t) {
             t.Band<TpvrPageHeader>("PageHeader1", 0, 5000)->AllowSplit = true;
             t.Band<TpvrMasterData>("MasterData1", 10, 20)->SetRowCount(3);
         },
         true},
        {"reprinted headers taller than the page, split and not",
         [](pvrEngineTest& t) {
             t.Band<TpvrPageHeader>("PageHeader1", 0, 30);
             // The split title, the reprinted header (1500) and the reprinted group header (1200)
             // are each taller than a page on their own.
             t.Band<TpvrReportTitle>("ReportTitle1", 5, 2500)->AllowSplit = true;
             auto* header = t.Band<TpvrHeader>("Header1", 10, 1500);
             header->ReprintOnNewPage = true;
             t.Band<TpvrMasterData>("MasterData1", 20, 600)->SetRowCount(4);
             auto* group = t.Band<TpvrGroupHeader>("GroupHeader1", 15, 1200);
             group->ReprintOnNewPage = true;
             group->AllowSplit = true;
             // Condition Line changes on every record, so the group header starts again for each
             // record.
             group->Condition = "Line";
         },
         true},
        {"negative paper",
         [](pvrEngineTest& t) {
             // A negative paper height leaves no printable space, yet the run must still end with
             // pages.
             t.Page->SetPaperHeight(-100);
             t.Band<TpvrPageHeader>("PageHeader1", 0, 30);
             t.Band<TpvrMasterData>("MasterData1", 10, 20)->SetRowCount(20);
         },
         true},
        {"zero-height band over 10000 records",
         [](pvrEngineTest& t) { t.Band<TpvrMasterData>("MasterData1", 10, 0)->SetRowCount(10000); }, true},
        {"picture taller than the page in a split band",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 20);
             data->SetRowCount(2);
             data->AllowSplit = true;
             auto* picture = new TpvrPictureView(data);
             picture->SetName("Picture1");
             // The picture is about three pages tall and sits inside a band that may split.
             picture->SetBounds(0, 0, 100, 3000);
         },
         true},
        {"memo line taller than the page in a split band",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 20);
             data->SetRowCount(1);
             data->AllowSplit = true;
             TpvrMemoView* memo = t.Memo(data, "huge", 0, 20);
             // The font size is set so large that one line of the memo is taller than a page.
             memo->GetFont()->SetSize(1500);
             memo->StretchMode = smActualHeight;
         },
         true},
        {"subreport reaching its own page",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 20);
             data->SetRowCount(2);
             for (bool onParent : {false, true}) {
                 TpvrReportPage* page = t.SubreportPage(data, 0, 0, onParent);
                 auto* inner = t.Band<TpvrMasterData>(onParent ? "Inner2" : "Inner1", 10, 20, page);
                 inner->SetRowCount(2);
                 auto* back = new TpvrSubreport(inner);
                 // The inner band's subreport points at the page it is on, so that page would
                 // print itself again inside itself.
                 back->SetPage(page);
                 back->PrintOnParent = onParent;
             }
         },
         true},
        {"vertical bands wider than the page",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 20);
             data->SetRowCount(2);
             t.Memo(data, "[Line]")->SetBounds(0, 0, 900, 20);
             // With a 900-wide title band beside them, even a single column is wider than the
             // 740.41 page.
             t.Memo(data, "[Line]")->SetBounds(900, 0, 900, 20);
             auto* titles = t.Band<TpvrHeader>("Titles", 0, 0);
             titles->Vertical = true;
             titles->SetWidth(900);
             titles->ReprintOnNewPage = true;
             auto* columns = t.Band<TpvrMasterData>("Columns", 0, 0);
             columns->Vertical = true;
             columns->SetLeft(900);
             columns->SetWidth(900);
             columns->SetRowCount(3);
         },
         true},
        {"kept cross band over many segments and pages",
         [](pvrEngineTest& t) {
             auto* data = t.Band<TpvrMasterData>("MasterData1", 10, 300);
             data->SetRowCount(7);
             data->KeepTogether = true;
             data->KeepChild = true;
             t.Memo(data, "[Line]")->SetBounds(0, 0, 300, 300);
             auto* columns = t.Band<TpvrMasterData>("Columns", 0, 0);
             columns->Vertical = true;
             columns->SetWidth(300);
             columns->SetRowCount(9);
             auto* child = t.Band<TpvrChild>("Child1", 400, 300);
             // The kept band has 9 vertical columns of 300 and a child band, so each record
             // spreads over several segments and pages.
             data->SetChild(child);
         },
         true},
        {"unconnected group", [](pvrEngineTest& t) { t.Band<TpvrGroupHeader>("GroupHeader1", 10, 20); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.build(*this);
        // Prepare's result must match each case; only the unconnected group header is expected to
        // fail.
        EXPECT_EQ(Prepare(), c.prepared) << Report->GetErrors()->GetText();
        // A prepared run must have produced at least one page.
        if (c.prepared) { EXPECT_GT(PageCount(), 0); }
    }
}

} // namespace

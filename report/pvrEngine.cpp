/*
 * Lays a report's bands out onto preview pages, in one pass or in two when DoublePass is set. Run
 * prepares each page's band structure, then RunPages and RunPageRecord walk report, page and band
 * datasets, starting each page with its headers and ending it with its footers. Every band goes
 * through ShowBand, OutputBand and then PrepareBand, PlaceBand and FinishBand, which compare CurY
 * with PageHeight and move on with NewColumn, NewPage or SplitBand when a band does not fit.
 * Shared state links the steps: CurX and CurY, the reprint header lists, the keep state that cuts
 * objects off a page and pastes them onto the next, and FCurBand, which gives aggregates their
 * band. Cross bands gather cells from vertical bands into segments, and PrintCrossBand writes
 * those segments over following pages.
 */
#include "report/pvrEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/classlib/Forms.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "report/pvrDMPClass.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrRes.h"

namespace {

// Slack used whenever Extended positions are compared: fit tests, horizontal overlap, fresh-page
// tests and the cross-cell containment test.
constexpr Extended kTolerance = 0.0001L;

// Runs an action when the scope ends, also by an exception, unless dismissed.
template <class F> class TFinally {
public:
    // Armed from construction; the action runs in the destructor unless Dismiss was called.
    explicit TFinally(F action) : FAction(std::move(action)) {}
    ~TFinally() {
        if (FActive) FAction();
    }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;
    // ShowFooterBand uses this when it has already finished the band itself, so FinishBand and the
    // aggregate reset do not run a second time.
    void Dismiss() { FActive = false; }

private:
    F FAction;
    bool FActive = true;
};

// Both tests must hold: a data-band class whose number lies outside 6 to 11 does not count, and
// neither does another class numbered 6 to 11.
bool IsDataBand(const TpvrComponent* band) {
    const Integer n = BandNumber(band);
    return n >= 6 && n <= 11 && band->InheritsFrom(TpvrDataBand::StaticClass());
}

// A null band gives false, so callers can pass list entries without checking them first.
bool IsGroupHeader(const TpvrComponent* band) {
    return band && band->InheritsFrom(TpvrGroupHeader::StaticClass());
}

// Bands for which this holds have their aggregates reset after output, and as a cross band they
// make ShowVerticalBand total footer cells against the cross band.
bool IsFooterLike(const TpvrBand* band) {
    return band->InheritsFrom(TpvrFooter::StaticClass()) ||
           band->InheritsFrom(TpvrGroupFooter::StaticClass()) ||
           band->InheritsFrom(TpvrPageFooter::StaticClass()) ||
           band->InheritsFrom(TpvrReportSummary::StaticClass());
}

// Null when the object cannot stretch; callers use that to skip height work.
TpvrStretcheable* Stretchable(TpvrComponent* object) { return dynamic_cast<TpvrStretcheable*>(object); }

// Copies a TList into a typed vector in list order. Each item is cast unchecked, so the list must
// hold only T objects.
template <class T> std::vector<T*> ListOf(TList* list) {
    std::vector<T*> result;
    for (Integer i = 0; i < list->GetCount(); ++i)
        result.push_back(static_cast<T*>(list->Get(i)));
    return result;
}

} // namespace

// ---- Header list -------------------------------------------------------------------------------

TpvrHeaderList::~TpvrHeaderList() = default;

void TpvrHeaderList::Clear() { FItems.clear(); }

// Items are reprinted by StartPage in the order they were added; Left is the X offset they are
// reprinted at, and IsInKeepList marks items added while a keep was open.
void TpvrHeaderList::AddItem(TpvrBand* band, Extended left, bool keep) {
    auto item = std::make_unique<TpvrHeaderListItem>();
    item->Band = band;
    item->Left = left;
    item->IsInKeepList = keep;
    FItems.push_back(std::move(item));
}

// Removes only the first item for the band; a band added twice keeps one item, and an absent band
// leaves the list unchanged.
void TpvrHeaderList::RemoveItem(TpvrBand* band) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if ((*it)->Band == band) {
            FItems.erase(it);
            return;
        }
}

// ---- Engine ------------------------------------------------------------------------------------

TpvrEngine::TpvrEngine(TpvrReport* report)
    : TpvrCustomEngine(report), FAggregates(std::make_unique<TpvrAggregateList>(report)),
      FHeaderList(std::make_unique<TpvrHeaderList>()), FVHeaderList(std::make_unique<TpvrHeaderList>()) {}

TpvrEngine::~TpvrEngine() = default;

TpvrCustomPreviewPages* TpvrEngine::Pages() const {
    return static_cast<TpvrCustomPreviewPages*>(PreviewPages);
}

// Null when the preview pages are of another class. AddAnchor then does nothing, and GetAnchorPage
// answers 1.
TpvrPreviewPages* TpvrEngine::Store() const { return dynamic_cast<TpvrPreviewPages*>(Pages()); }

// Both index getters answer 0 while no preview pages are attached.
Integer TpvrEngine::CurrentPageIndex() const { return Pages() ? Pages()->CurrentPage : 0; }

Integer TpvrEngine::FirstPageIndex() const { return Pages() ? Pages()->FirstPageIndex : 0; }

void TpvrEngine::AddAnchor(const String& text) {
    if (TpvrPreviewPages* store = Store()) store->AddAnchor(text);
}

Integer TpvrEngine::GetAnchorPage(const String& text) {
    TpvrPreviewPages* store = Store();
    return store ? store->GetAnchorPage(text) : 1;
}

// A band's own dataset wins. Otherwise a band with a positive RowCount uses its virtual dataset,
// and any other band has none. A null result makes RunDataBands skip the band and PreparePageBands
// leave it out of its master's list.
TpvrDataSet* TpvrEngine::DataSetOf(TpvrDataBand* band) const {
    if (!band) return nullptr;
    if (band->GetDataSet()) return band->GetDataSet();
    return band->GetRowCount() > 0 ? band->GetVirtualDataSet() : nullptr;
}

// Looks on the page now running (FPage), not on any page passed in; null when there is no page or
// the match is not a band.
TpvrBand* TpvrEngine::PageBand(TClass bandClass) const {
    return FPage ? dynamic_cast<TpvrBand*>(FPage->FindBand(bandClass)) : nullptr;
}

Extended TpvrEngine::PageUnits(Extended millimetres) const { return millimetres * pvrMillimetre; }

// The space kept free at the bottom for the column footer and the page footer. FreeSpace subtracts
// it: PageHeight 1000, footers 40 and 60 and CurY 850 leave 50.
Extended TpvrEngine::GetFootersHeight() {
    Extended result = 0;
    if (TpvrBand* band = PageBand(TpvrColumnFooter::StaticClass())) result += PlacedHeight(band);
    if (TpvrBand* band = PageBand(TpvrPageFooter::StaticClass())) result += PlacedHeight(band);
    return result;
}

// A height set below zero (by a script, or in the designer) would stack what follows upward off
// the page: the band is placed as if it had none, and the report says so once per band. The band
// keeps the height it has; while it is placed it carries the placed one (see PrepareBand).
Extended TpvrEngine::PlacedHeight(TpvrBand* band) {
    const Extended height = band->GetHeight();
    if (height >= 0) return height;
    TBandState& state = State(band);
    // The refusal is reported once per band per run, because InitializeRun clears FBandStates.
    if (!state.HeightRefused)
        Report->GetErrors()->Add(band->GetName() + ": '" + FloatToStr(height) + "' is not a valid band height");
    state.HeightRefused = true;
    return 0;
}

// Negative when CurY has already passed the footer area; PlaceBand and SplitBand both test against
// this.
Extended TpvrEngine::FreeSpace() { return PageHeight - GetFootersHeight() - CurY; }

void TpvrEngine::GetAggregateValue(const String& name, const String& expression, Variant& result,
                                   TpvrComponent* band, Integer flags) {
    // The context comes from FCurBand and FAggregateColumn, which PrepareBand and ShowVerticalBand
    // set before a band's views are calculated.
    result = FAggregates->GetAggregate(FCurBand, FAggregateColumn, name, expression, band, flags);
}

// ---- The run -----------------------------------------------------------------------------------

bool TpvrEngine::InitializeRun() {
    // Preview pages are reset before anything else in the run touches them.
    Pages()->Initialize();
    StartDate = Date();
    StartTime = Time();
    Running = true;
    FKeeping = false;
    CurVColumn = 0;
    // Aggregates, band states, shift lists, growth and the running-page stack are all per-run, so
    // nothing from an earlier run survives.
    FAggregates->Clear();
    FBandStates.clear();
    FShiftLists.clear();
    FGrowth.clear();
    FRunningPages.clear();
    TStringList* errors = Report->GetErrors();
    FCrossBand = nullptr;
    FCollectingBand = nullptr;
    // Each report page is prepared twice, horizontal bands first. Only that call moves cross cells
    // into the vertical bands.
    for (Integer i = 0; i < Report->PagesCount(); ++i)
        if (auto* page = dynamic_cast<TpvrReportPage*>(Report->Pages(i))) {
            PreparePageBands(page, false);
            PreparePageBands(page, true);
        }
    TpvrDataSet* reportData = Report->GetDataSet();
    // A page dataset that repeats the report dataset stops all further checking. A band conflict
    // only stops checking the bands of that page.
    for (Integer i = 0; i < Report->PagesCount(); ++i) {
        auto* page = dynamic_cast<TpvrReportPage*>(Report->Pages(i));
        if (!page) continue;
        if (reportData && reportData == page->GetDataSet()) {
            errors->Add("Cannot use the same dataset for Report.DataSet and Page.DataSet");
            break;
        }
        for (TpvrDataBand* band : ListOf<TpvrDataBand>(page->GetEngineList1())) {
            if (reportData && band->GetDataSet() == reportData) {
                errors->Add("Cannot use the same dataset for Report.DataSet and Band.DataSet");
                break;
            }
            if (page->GetDataSet() && band->GetDataSet() == page->GetDataSet()) {
                errors->Add("Cannot use the same dataset for Page.DataSet and Band.DataSet");
                break;
            }
        }
    }
    // Any entry in the report's error list fails the run, including those PreparePageBands has
    // just added.
    return errors->GetCount() == 0;
}

// A script handler replaces the dialog pages. It gets a one-element array holding true, and its
// element 0 afterwards decides whether the run goes on.
bool TpvrEngine::RunDialogs() {
    const String handler = Trim(Report->OnRunDialogs);
    if (!handler.empty()) {
        Variant args = VarArrayOf({Variant(true)});
        Report->RunScriptEventArgs(handler, args, true);
        return VarArrayGet(args, {0}).AsBoolean();
    }
    for (Integer i = 0; i < Report->PagesCount(); ++i) {
        auto* page = dynamic_cast<TpvrDialogPage*>(Report->Pages(i));
        // Only visible dialog pages with at least one dialog control are shown; the host's
        // OnDialog hook replaces ShowModal when assigned.
        if (!page || !page->GetVisible()) continue;
        bool hasControl = false;
        for (TpvrComponent* object : page->GetObjects())
            if (object->InheritsFrom(TpvrDialogControl::StaticClass())) hasControl = true;
        if (!hasControl) continue;
        if (OnDialog.Assigned()) {
            OnDialog(page);
            // A cancelled dialog ends the run before any page is built.
            if (page->GetModalResult() == mrCancel) return false;
        } else if (page->ShowModal() == mrCancel) {
            return false;
        }
    }
    return true;
}

bool TpvrEngine::Run() {
    bool result = false;
    bool initialized = false;
    // Runs on every exit, exceptions included. OnStopReport fires only after a successful
    // InitializeRun, but datasets are finalized and cross cells restored in every case.
    TFinally finish([&] {
        if (initialized) Report->RunScriptEvent(Report, Report->OnStopReport);
        Report->GetDataSets()->Finalize();
        Pages()->Finish();
        RestoreCrossCells();
        FCrossBand = nullptr;
        Running = false;
    });
    if (!InitializeRun()) return false;
    initialized = true;
    Report->GetDataSets()->Initialize();
    Report->RunScriptEvent(Report, Report->OnStartReport);
    if (!RunDialogs()) return false;
    // Every report page is registered as a source page and given to the aggregates before either
    // pass starts.
    for (Integer i = 0; i < Report->PagesCount(); ++i)
        if (auto* page = dynamic_cast<TpvrReportPage*>(Report->Pages(i))) {
            Pages()->AddSourcePage(page);
            FAggregates->CollectPage(page);
        }
    // In a double pass the first pass only counts pages. TotalPages takes that count, the pages
    // roll back to the point set here, aggregate values are cleared, and the second pass runs with
    // FinalPass true.
    FinalPass = !GetDoublePass();
    TotalPages = 0;
    Pages()->SetRollbackPoint();
    RunPages();
    if (GetDoublePass()) {
        TotalPages = Pages()->GetCount();
        Pages()->Rollback();
        FAggregates->ClearValues();
        FinalPass = true;
        RunPages();
    }
    // A run cut short by termination reports failure, even though pages may already exist.
    result = !Report->Terminated;
    return result;
}

// With a report dataset, every report page is run once per record; without one they run once.
void TpvrEngine::RunPages() {
    FIsFirstReportPage = true;
    TpvrDataSet* data = Report->GetDataSet();
    if (data) {
        data->First();
        while (!data->Eof() && !Report->Terminated) {
            RunReportPages();
            data->Next();
        }
    } else {
        RunReportPages();
    }
}

// FPage is set even for invisible or subreport pages. FIsFirstReportPage clears after the first
// report page in the list, whether or not it was run.
void TpvrEngine::RunReportPages() {
    for (Integer i = 0; i < Report->PagesCount(); ++i) {
        auto* page = dynamic_cast<TpvrReportPage*>(Report->Pages(i));
        if (!page) continue;
        FPage = page;
        if (page->GetVisible() && !page->IsSubreportPage()) RunPage(page);
        if (Report->Terminated) break;
        FIsFirstReportPage = false;
    }
}

void TpvrEngine::RunPage(TpvrReportPage* page) {
    // Keeps are refused at the start of a page; RunDataBands lifts this after its first record so
    // the first rows do not open a keep.
    FNoKeep = true;
    Report->CurObject = page->GetName();
    Report->RunScriptEvent(page, page->OnBeforePrint);
    // A page dataset repeats the whole page body for each of its records.
    if (TpvrDataSet* data = page->GetDataSet()) {
        data->First();
        while (!data->Eof() && !Report->Terminated) {
            RunPageRecord(page);
            data->Next();
        }
    } else {
        RunPageRecord(page);
    }
    Report->CurObject = page->GetName();
    Report->RunScriptEvent(page, page->OnAfterPrint);
}

void TpvrEngine::RunPageRecord(TpvrReportPage* page) {
    // Nothing is built for a record whose bands have no data, unless PrintIfEmpty is set.
    if (!HasData(page, Report->GetEngineOptions()->PrintIfEmpty)) return;
    // Pushed so a subreport that points back at this page is not entered again (see PageRunning).
    FRunningPages.push_back(page);
    TFinally leave([&] { FRunningPages.pop_back(); });
    BeginReportPage(page);
    // The page's own objects, shown as one band over the whole page.
    {
        const Extended savedY = CurY;
        // The page's loose report components are hung on a temporary band the size of the page so
        // they go through the normal band path once.
        auto* null = new TpvrNullBand(nullptr);
        std::unique_ptr<TpvrNullBand> holder(null);
        null->SetWidth(PageWidth);
        null->SetHeight(PageHeight);
        std::vector<TpvrComponent*> moved;
        // The loop walks a copy of the list, since it reparents objects off the page while going
        // through it.
        for (TpvrComponent* object : std::vector<TpvrComponent*>(page->GetObjects()))
            if (!object->InheritsFrom(TpvrBand::StaticClass()) &&
                object->InheritsFrom(TpvrReportComponent::StaticClass()) &&
                !object->InheritsFrom(TpvrDialogComponent::StaticClass())) {
                moved.push_back(object);
                object->SetParent(null);
            }
        // Declared after holder, so it runs first: the objects are back on the page before the
        // temporary band is deleted, also when ShowBand throws.
        TFinally restore([&] {
            for (TpvrComponent* object : moved)
                object->SetParent(page);
        });
        if (!moved.empty()) {
            null->AlignChildren();
            ShowBand(null);
        }
        // The page objects take no vertical space; the body starts where the headers left CurY.
        CurY = savedY;
    }
    // A host callback comes first, then a page script; only without either are the data bands run
    // by the engine.
    if (Report->OnManualBuild.Assigned())
        Report->OnManualBuild(page);
    else if (!Trim(page->OnManualBuild).empty())
        Report->RunScriptEvent(page, Trim(page->OnManualBuild), true);
    else
        RunDataBands(page);
    // Raised just for the final EndPage, so the summary is shown and page footers honour
    // PrintOnLastPage.
    FIsLastPage = true;
    EndPage();
    FIsLastPage = false;
}

void TpvrEngine::BeginReportPage(TpvrReportPage* page) {
    FHeaderList->Clear();
    TpvrBand* title = PageBand(TpvrReportTitle::StaticClass());
    TpvrBand* header = PageBand(TpvrPageHeader::StaticClass());
    // The reprint order of title and page header follows TitleBeforeHeader; StartPage prints them
    // in this order.
    if (page->TitleBeforeHeader) {
        FHeaderList->AddItem(title, 0, false);
        FHeaderList->AddItem(header, 0, false);
    } else {
        FHeaderList->AddItem(header, 0, false);
        FHeaderList->AddItem(title, 0, false);
    }
    // Page size in layout units inside the margins; for example 297 mm paper with 10 mm top and
    // bottom margins gives 277 mm times pvrMillimetre.
    PageHeight = page->GetPaperHeight() * pvrMillimetre - page->TopMargin * pvrMillimetre -
                 page->BottomMargin * pvrMillimetre;
    PageWidth = page->GetPaperWidth() * pvrMillimetre - page->LeftMargin * pvrMillimetre -
                page->RightMargin * pvrMillimetre;
    CurX = 0;
    CurY = 0;
    CurColumn = 1;
    FSubreportLeft = 0;
    FIsFirstPage = true;
    FIsLastPage = false;
    // A page that prints on the previous page goes on at the last page's last Y. The title is
    // taken out of the list so StartPage does not print it, and is shown here directly.
    if (Pages()->GetCount() > 0 && page->PrintOnPreviousPage) {
        Pages()->CurrentPage = Pages()->GetCount() - 1;
        CurY = Pages()->GetLastY();
        FHeaderList->RemoveItem(title);
        ShowBandOfClass(TpvrReportTitle::StaticClass());
    } else {
        StartPage();
    }
    // Only the first report page of a pass sets FirstPageIndex.
    if (FIsFirstReportPage) Pages()->FirstPageIndex = Pages()->CurrentPage;
    // StartColumn restarts every later column at this Y.
    HeaderHeight = CurY;
    const Extended beforeColumnHeader = CurY;
    ShowBandOfClass(TpvrColumnHeader::StaticClass());
    // The column header adds to FFreshY, so a band coming right after the headers still counts as
    // starting on a fresh page.
    FFreshY += CurY - beforeColumnHeader;
    // Added after the page was started, so the column header is reprinted only on later pages; the
    // title is dropped so it prints only once.
    FHeaderList->AddItem(PageBand(TpvrColumnHeader::StaticClass()), 0, false);
    FHeaderList->RemoveItem(title);
    Pages()->GetOutline()->LevelRoot();
    AddPageOutline();
}

void TpvrEngine::AddPageOutline() {
    // Nothing is added for a page without outline text; otherwise the text is calculated as an
    // expression and added at the root level at position 0.
    if (!FPage || FPage->OutlineText.empty()) return;
    Report->CurObject = FPage->GetName();
    const String text = VarToStr(Report->Calc(FPage->OutlineText));
    Pages()->GetOutline()->LevelRoot();
    Pages()->GetOutline()->AddItem(text, 0);
}

void TpvrEngine::AddBandOutline(TpvrBand* band) {
    if (band->OutlineText.empty()) return;
    Report->CurObject = band->GetName();
    const String text = VarToStr(Report->Calc(band->OutlineText));
    // Called after the band is shown, so CurY less its height is the band's top: CurY 300 and
    // height 50 give 250.
    Pages()->GetOutline()->AddItem(text, Integer(Round(CurY - PlacedHeight(band))));
}

void TpvrEngine::StartPage() {
    // The underlay overlay is drawn first, then CurY goes back to 0 so it takes no space.
    Pages()->AddPage(FPage);
    CurY = 0;
    if (auto* overlay = dynamic_cast<TpvrOverlay*>(PageBand(TpvrOverlay::StaticClass())))
        if (!overlay->PrintOnTop) ShowBand(overlay);
    CurY = 0;
    HeaderHeight = 0;
    FFreshY = 0;
    // Counts page starts, so a header that itself causes a new page can be detected after
    // ShowBand.
    const unsigned start = ++FPageStarts;
    const Extended savedX = CurX;
    for (Integer i = 0; i < FHeaderList->Count(); ++i) {
        TpvrHeaderListItem* item = FHeaderList->Items(i);
        CurX = item->Left;
        TpvrBand* band = item->Band;
        // Skipped: items whose band is null (the title after its one showing), the band that
        // caused this page break, a page header on the first page without PrintOnFirstPage, items
        // added during a keep while keeping, and bands numbered 4 while a cross band moves to its
        // next segment.
        if (!band || band == FPageBreakBand) continue;
        if (auto* header = dynamic_cast<TpvrPageHeader*>(band))
            if (FIsFirstPage && !header->PrintOnFirstPage) continue;
        if (item->IsInKeepList && FKeeping) continue;
        if (FVPageChanged && BandNumber(band) == 4) continue;
        TBandState& state = State(band);
        state.Reprinted = true;
        // A reprinted header shows the line counters it had when it was first printed; the saved
        // values come back afterwards, also on an exception.
        const Integer savedLine = CurLine;
        const Integer savedLineThrough = CurLineThrough;
        CurLine = state.Line;
        CurLineThrough = state.LineThrough;
        FHeadersPrinting = true;
        const bool title = band->InheritsFrom(TpvrReportTitle::StaticClass());
        // The title's item is emptied before it is shown, so it is never reprinted.
        if (title) item->Band = nullptr;
        if (band->InheritsFrom(TpvrPageHeader::StaticClass())) HeaderHeight = PlacedHeight(band);
        TFinally restore([&] {
            FHeadersPrinting = false;
            State(band).Reprinted = false;
            CurLine = savedLine;
            CurLineThrough = savedLineThrough;
        });
        const Extended before = CurY;
        ShowBand(band);
        // A band that did not fit went on to a new page, whose start printed the other headers.
        if (FPageStarts != start) break;
        // The title is not counted in FFreshY; the other headers are.
        if (!title) FFreshY += CurY - before;
    }
    CurX = savedX;
}

void TpvrEngine::EndPage() {
    // With several columns, the last column's footer is placed, and the run returns to the first
    // column unless this is the report's last page.
    if (FPage && FPage->GetColumns() > 1) {
        ShowColumnFooter(PageBand(TpvrColumnFooter::StaticClass()));
        if (!FIsLastPage) {
            CurX = FSubreportLeft;
            CurColumn = 1;
        }
    }
    // ShowFooterBand adds the band only when it is not already on the page.
    ShowFooterBand(PageBand(TpvrColumnFooter::StaticClass()));
    // The summary is shown only at the end of the last page. The flag stops a summary that itself
    // ends a page from showing it again through NewPage and EndPage.
    if (FIsLastPage && !FCallFromEndPage) {
        FCallFromEndPage = true;
        TFinally guard([&] { FCallFromEndPage = false; });
        ShowBandOfClass(TpvrReportSummary::StaticClass());
    }
    if (TpvrBand* footer = PageBand(TpvrPageFooter::StaticClass())) {
        // The page footer is pinned to the bottom, whatever CurY the body reached.
        CurY = PageHeight - PlacedHeight(footer);
        ShowFooterBand(footer);
    }
    // An overlay with PrintOnTop is drawn last, from the page's top.
    if (auto* overlay = dynamic_cast<TpvrOverlay*>(PageBand(TpvrOverlay::StaticClass())))
        if (overlay->PrintOnTop) {
            CurY = 0;
            ShowFooterBand(overlay);
        }
    // Every page after the first one sees FIsFirstPage false.
    FIsFirstPage = false;
}

void TpvrEngine::ShowFooterBand(TpvrBand* band) {
    if (!band) return;
    // Prepared even when invisible, so its views' BeforePrint and AfterPrint stay paired.
    PrepareBand(band);
    TFinally finish([&] {
        FinishBand(band);
        FAggregates->Reset(band);
    });
    if (!band->GetVisible()) return;
    band->SetLeft(0);
    band->SetTop(CurY);
    // A page footer left off the first or last page is finished without an aggregate reset, so its
    // totals carry over to the next page it prints on.
    if (auto* footer = dynamic_cast<TpvrPageFooter*>(band))
        if ((FIsFirstPage && !footer->PrintOnFirstPage) || (FIsLastPage && !footer->PrintOnLastPage)) {
            // Left out: its aggregates keep their values.
            FinishBand(band);
            finish.Dismiss();
            return;
        }
    // A footer already on the page is not added a second time.
    if (!Pages()->BandExists(band)) Pages()->AddObject(band);
    CurY += PlacedHeight(band);
}

void TpvrEngine::ShowColumnFooter(TpvrBand* band) {
    if (!band) return;
    PrepareBand(band);
    if (band->GetVisible()) {
        // Placed at the current column's X, measured from the subreport's left, and its aggregates
        // reset for each column.
        band->SetLeft(CurX - FSubreportLeft);
        band->SetTop(CurY);
        Pages()->AddObject(band);
    }
    FinishBand(band);
    FAggregates->Reset(band);
}

void TpvrEngine::NewPage() {
    // While keeping, every object added since FKeepPosition is cut from the ending page. A footer
    // being kept gives back the value it added, so it is not counted twice.
    if (FKeeping) {
        if (FKeepFooter)
            if (auto* data = dynamic_cast<TpvrDataBand*>(FKeepBand)) FAggregates->Withdraw(data);
        Pages()->CutObjects(FKeepPosition);
    }
    {
        // The page ended here is not the last one, also when the final EndPage's summary
        // pushed on to a new page: only the page that final EndPage ends leaves out a footer
        // without PrintOnLastPage.
        const bool lastPage = std::exchange(FIsLastPage, false);
        TFinally restore([&] { FIsLastPage = lastPage; });
        EndPage();
    }
    // The new page's headers are printed first, then the kept objects are pasted below them and
    // the kept outline items shifted by the same Y.
    StartPage();
    if (FKeeping) {
        FAggregates->EndPageKeep();
        Pages()->PasteObjects(0, CurY);
        Pages()->GetOutline()->ShiftItems(FKeepOutline, Integer(Round(CurY)));
        // CurY continues below the pasted objects, and a kept footer adds its value again.
        CurY = Pages()->GetLastY();
        if (FKeepFooter)
            if (auto* data = dynamic_cast<TpvrDataBand*>(FKeepBand)) FAggregates->AddValue(data, 0);
    }
    // A keep ends when its objects move; it does not open again on the new page.
    FKeeping = false;
    AddPageOutline();
}

void TpvrEngine::NewColumn() {
    // On the last column, or with no page running, a new page takes the place of a new column.
    if (!FPage || CurColumn >= FPage->GetColumns()) {
        NewPage();
        return;
    }
    ShowColumnFooter(PageBand(TpvrColumnFooter::StaticClass()));
    StartColumn();
}

// The column's X comes from ColumnPositions in millimetres; a missing or unparsable entry gives 0.
// For example an entry of 95 puts the column at 95 times pvrMillimetre.
void TpvrEngine::StartColumn() {
    ++CurColumn;
    TStrings* positions = FPage->GetColumnPositions();
    Extended x = 0;
    if (CurColumn - 1 < positions->GetCount()) {
        Extended value = 0;
        if (TryStrToFloat(positions->GetStrings(CurColumn - 1), value)) x = value * pvrMillimetre;
    }
    // Every reprint header except page headers is drawn again at the top of the new column,
    // following each band's child chain.
    CurY = HeaderHeight;
    for (Integer i = 0; i < FHeaderList->Count(); ++i) {
        TpvrHeaderListItem* item = FHeaderList->Items(i);
        TpvrBand* band = item->Band;
        if (!band || band->InheritsFrom(TpvrPageHeader::StaticClass())) continue;
        CurX = item->Left + x;
        std::vector<TpvrBand*> chain;
        // The chain stops at a band already seen, or at an invisible band without
        // PrintChildIfInvisible.
        for (TpvrBand* b = band; b && std::find(chain.begin(), chain.end(), b) == chain.end();
             b = b->GetChild()) {
            chain.push_back(b);
            // Shown again without being prepared (no AfterPrint gives its bounds back): the
            // band goes to the page at this place with its placed height and keeps its own.
            const Extended left = b->GetLeft(), top = b->GetTop(), height = b->GetHeight();
            const Extended placed = PlacedHeight(b);
            b->SetLeft(CurX);
            b->SetTop(CurY);
            b->SetHeight(placed);
            Pages()->AddObject(b);
            b->SetLeft(left);
            b->SetTop(top);
            b->SetHeight(height);
            CurY += placed;
            if (!(b->GetVisible() || b->PrintChildIfInvisible)) break;
        }
    }
    CurX = FSubreportLeft + x;
    // The new column counts as fresh below its reprinted headers.
    FFreshY = CurY;
}

void TpvrEngine::ShowBandOfClass(TClass bandClass) { ShowBand(PageBand(bandClass)); }

void TpvrEngine::StartKeep(TpvrBand* band, Integer position) {
    // Keeps do not nest, and none opens while FNoKeep is set. A position of 0 means the current
    // position on the page.
    if (FKeeping || FNoKeep) return;
    FKeeping = true;
    FKeepBand = band;
    FKeepPosition = position == 0 ? Pages()->GetCurPosition() : position;
    FKeepOutline = Pages()->GetOutline()->GetLastItem();
    FAggregates->BeginPageKeep();
}

void TpvrEngine::EndKeep(TpvrBand* band) {
    // Only the band that opened the keep can close it.
    if (band != FKeepBand) return;
    FKeeping = false;
    FKeepBand = nullptr;
    FAggregates->EndPageKeep();
}

// ---- Band structure ----------------------------------------------------------------------------

void TpvrEngine::PreparePageBands(TpvrReportPage* page, bool vertical) {
    // Children are aligned first so the positions used for sorting are final.
    page->AlignChildren();
    TList* firstLevel = vertical ? page->GetEngineList2() : page->GetEngineList1();
    firstLevel->Clear();
    TStringList* errors = Report->GetErrors();
    auto error = [&](const char* key, TpvrBand* band) {
        errors->Add(GetResources()->Get(key) + " " + band->GetName());
    };
    std::vector<TpvrBand*> order;
    for (TpvrComponent* object : page->GetObjects()) {
        auto* band = dynamic_cast<TpvrBand*>(object);
        // Only bands of the orientation asked for are prepared; their shift lists are built and
        // their links cleared before they are matched again.
        if (!band || band->Vertical != vertical) continue;
        BuildShiftLists(band);
        band->GetEngineList()->Clear();
        band->HeaderBand = nullptr;
        band->FooterBand = nullptr;
        band->FirstGroup = nullptr;
        State(band).HasVerticalCells = false;
        if (auto* data = dynamic_cast<TpvrDataBand*>(band))
            if (!data->GetDataSet() && data->GetRowCount() > 0) data->GetVirtualDataSet()->Initialize();
        const Integer n = BandNumber(band);
        // Only bands numbered 4 to 13 take part in the matching below.
        if (n >= 4 && n <= 13) order.push_back(band);
    }
    // Cross cells move only on the horizontal pass, before the sort, because their host bands'
    // shift lists are rebuilt there.
    if (!vertical) MoveCrossCells(page);
    // Sorted by left for vertical bands and by top otherwise; stable, so equal positions keep
    // object order.
    if (vertical)
        std::stable_sort(order.begin(), order.end(),
                         [](TpvrBand* a, TpvrBand* b) { return a->GetLeft() < b->GetLeft(); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [](TpvrBand* a, TpvrBand* b) { return a->GetTop() < b->GetTop(); });
    std::vector<bool> gone(order.size(), false);
    // Groups: runs of headers, each attached to the data band after it.
    for (std::size_t i = 0; i < order.size();) {
        if (!IsGroupHeader(order[i])) {
            ++i;
            continue;
        }
        TpvrBand* first = order[i];
        std::size_t j = i;
        while (j < order.size() && IsGroupHeader(order[j])) {
            first->GetEngineList()->Add(order[j]);
            ++j;
        }
        std::size_t k = j;
        while (k < order.size() && !IsDataBand(order[k]))
            ++k;
        if (k < order.size())
            order[k]->FirstGroup = first;
        else
            error("enUnconnGroup", first);
        i = j;
    }
    std::vector<TpvrBand*> matched;
    // Each group footer pairs with the nearest earlier group header not yet paired. With GH1, GH2,
    // Data, F1, F2, F1 goes to GH2 and F2 to GH1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!order[i]->InheritsFrom(TpvrGroupFooter::StaticClass())) continue;
        for (std::size_t h = i; h-- > 0;) {
            if (gone[h] || !IsGroupHeader(order[h])) continue;
            order[h]->FooterBand = order[i];
            gone[h] = gone[i] = true;
            break;
        }
    }
    // Unpaired group headers are dropped without an error; unpaired group footers are reported.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (gone[i]) continue;
        if (IsGroupHeader(order[i]))
            gone[i] = true;
        else if (order[i]->InheritsFrom(TpvrGroupFooter::StaticClass())) {
            error("enUnconnGFooter", order[i]);
            gone[i] = true;
        }
    }
    // Headers and footers next to their data band.
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!gone[i]) live.push_back(i);
    // Neighbours are taken in the order of bands still left: a band numbered 4 just before a data
    // band becomes its HeaderBand, and one numbered 5 just after becomes its FooterBand.
    for (std::size_t p = 0; p < live.size(); ++p) {
        TpvrBand* band = order[live[p]];
        if (!IsDataBand(band)) continue;
        if (p > 0 && !gone[live[p - 1]] && BandNumber(order[live[p - 1]]) == 4) {
            band->HeaderBand = order[live[p - 1]];
            gone[live[p - 1]] = true;
        }
        if (p + 1 < live.size() && BandNumber(order[live[p + 1]]) == 5) {
            band->FooterBand = order[live[p + 1]];
            gone[live[p + 1]] = true;
        }
    }
    // Bands numbered 4 or 5 that no data band took are reported.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Integer n = BandNumber(order[i]);
        if (!gone[i] && (n == 4 || n == 5)) {
            error("enUnconnHeader", order[i]);
            gone[i] = true;
        }
    }
    // Levels: master data bands and their details.
    std::function<void(TpvrDataBand*, std::size_t, Integer)> collect = [&](TpvrDataBand* owner,
                                                                           std::size_t pos, Integer level) {
        for (std::size_t j = pos + 1; j < order.size(); ++j) {
            if (gone[j] && !IsDataBand(order[j])) continue;
            const Integer n = BandNumber(order[j]);
            if (!IsDataBand(order[j])) continue;
            if (n <= level) break;
            if (n != level + 1 || gone[j]) continue;
            auto* detail = static_cast<TpvrDataBand*>(order[j]);
            // A detail without a dataset is marked as used but not listed, so it is never run.
            if (DataSetOf(detail) && level < 11) owner->GetEngineList()->Add(detail);
            gone[j] = true;
            if (n < 11) collect(detail, j, n);
        }
    };
    // Each band numbered 6 is a master; it is put on the page's first-level list when it has a
    // dataset.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (gone[i] || BandNumber(order[i]) != 6) continue;
        auto* master = static_cast<TpvrDataBand*>(order[i]);
        if (DataSetOf(master)) firstLevel->Add(master);
        gone[i] = true;
        collect(master, i, 6);
    }
    // Any band still unused sits where no rule places it and is reported.
    for (std::size_t i = 0; i < order.size(); ++i)
        if (!gone[i]) error("enBandPos", order[i]);
}

void TpvrEngine::MoveCrossCells(TpvrReportPage* page) {
    std::vector<TpvrBand*> verticals;
    for (TpvrComponent* object : page->GetObjects())
        if (auto* band = dynamic_cast<TpvrBand*>(object); band && band->Vertical) verticals.push_back(band);
    if (verticals.empty()) return;
    // Views of a horizontal band that lie within a vertical band's horizontal extent, allowing
    // kTolerance, move into that vertical band as cells; the loop walks a copy because it
    // reparents them.
    for (TpvrComponent* object : std::vector<TpvrComponent*>(page->GetObjects())) {
        auto* band = dynamic_cast<TpvrBand*>(object);
        if (!band || band->Vertical || band->InheritsFrom(TpvrOverlay::StaticClass())) continue;
        const std::vector<TpvrComponent*> children = band->GetObjects();
        bool moved = false;
        for (TpvrComponent* child : children) {
            auto* view = dynamic_cast<TpvrView*>(child);
            if (!view) continue;
            for (TpvrBand* column : verticals) {
                if (!(column->GetLeft() - kTolerance <= view->GetLeft() &&
                      view->GetLeft() + view->GetWidth() <=
                          column->GetLeft() + column->GetWidth() + kTolerance))
                    continue;
                // The band's original child list is saved once, before its first cell moves, so
                // RestoreCrossCells can put back the order.
                if (!moved) FCrossBands.emplace_back(band, children);
                moved = true;
                view->SetParent(column);
                view->CrossBand = band;
                // A cell's left becomes relative to its column; the column's left is stored to
                // undo this.
                view->SetLeft(view->GetLeft() - column->GetLeft());
                FCrossCells.emplace_back(view, column->GetLeft());
                break;
            }
        }
        if (!moved) continue;
        State(band).HasVerticalCells = true;
        // The views left on the band shift among themselves only.
        for (TpvrComponent* child : children)
            FShiftLists.erase(child);
        // The shift lists are rebuilt so the views left on the band shift among themselves only.
        FShiftLists.erase(band);
        BuildShiftLists(band);
    }
}

void TpvrEngine::RestoreCrossCells() {
    for (auto& [view, shift] : FCrossCells) {
        // Each cell gets back its column's left, then every host band is emptied and refilled in
        // its saved order.
        view->SetLeft(view->GetLeft() + shift);
        view->CrossBand = nullptr;
    }
    for (auto& [band, children] : FCrossBands) {
        for (TpvrComponent* child : children)
            child->SetParent(nullptr);
        for (TpvrComponent* child : children)
            child->SetParent(band);
    }
    FCrossCells.clear();
    FCrossBands.clear();
}

void TpvrEngine::BuildShiftLists(TpvrBand* band) {
    // Built once per band; MoveCrossCells erases a band's lists to force a rebuild.
    if (!FShiftLists[band].empty()) return;
    struct TElement {
        TpvrComponent* Object;
        Extended Left, Top, Width, Height;
    };
    std::vector<TElement> elements;
    // The band is an element above every view (top -2, height 1, full width), so its list holds
    // the topmost views in each column of views.
    elements.push_back({band, 0, -2, band->GetWidth(), 1});
    std::vector<TElement> views;
    for (TpvrComponent* object : band->GetObjects())
        if (object->InheritsFrom(TpvrView::StaticClass()))
            views.push_back(
                {object, object->GetLeft(), object->GetTop(), object->GetWidth(), object->GetHeight()});
    // Sorted by top, so a later element never starts above an earlier one.
    std::stable_sort(views.begin(), views.end(),
                     [](const TElement& a, const TElement& b) { return a.Top < b.Top; });
    elements.insert(elements.end(), views.begin(), views.end());
    auto overlap = [](const TElement& a, const TElement& b) {
        return !(a.Left >= b.Left + b.Width - kTolerance || b.Left >= a.Left + a.Width - kTolerance);
    };
    // Each element's list holds the views below it that overlap it horizontally, with no view
    // between them that overlaps the lower one. With V1 at top 0 and V2 at top 20 in the same
    // horizontal range, the band lists only V1 and V1 lists V2.
    for (std::size_t a = 0; a < elements.size(); ++a) {
        std::vector<TpvrComponent*>& list = FShiftLists[elements[a].Object];
        if (a > 0) list.clear();
        for (std::size_t b = a + 1; b < elements.size(); ++b) {
            const TElement& A = elements[a];
            const TElement& B = elements[b];
            if (!(B.Top - (A.Top + A.Height) > -kTolerance) || !overlap(A, B)) continue;
            bool blocked = false;
            for (std::size_t c = a + 1; c < b && !blocked; ++c) {
                const TElement& C = elements[c];
                blocked = A.Top + kTolerance < C.Top && C.Top < B.Top - kTolerance && overlap(C, B);
            }
            if (!blocked) list.push_back(B.Object);
        }
    }
}

bool TpvrEngine::HasData(TpvrComponent* owner, bool printIfEmpty) {
    // With printIfEmpty nothing is checked.
    if (printIfEmpty) return true;
    std::vector<TpvrDataBand*> bands;
    bool result;
    // A page has data when one of its first-level bands has a record with data; a data band
    // without details has data, otherwise it needs a detail with data.
    if (auto* page = dynamic_cast<TpvrReportPage*>(owner)) {
        bands = ListOf<TpvrDataBand>(page->GetEngineList1());
        result = false;
    } else {
        auto* band = static_cast<TpvrDataBand*>(owner);
        bands = ListOf<TpvrDataBand>(band->GetEngineList());
        result = bands.empty();
    }
    for (TpvrDataBand* band : bands) {
        TpvrDataSet* data = DataSetOf(band);
        if (!data) continue;
        Report->CurObject = band->GetName();
        // Checking runs OnMasterDetail and moves the dataset cursors; RunDataBands calls First
        // again before it prints.
        Report->RunScriptEvent(band, band->OnMasterDetail);
        data->First();
        while (!data->Eof() && !Report->Terminated) {
            // Recursion uses each band's own PrintIfDetailEmpty, so one detail level can stop the
            // check.
            if (HasData(band, band->PrintIfDetailEmpty)) {
                result = true;
                break;
            }
            data->Next();
        }
    }
    return result;
}

// ---- Band output -------------------------------------------------------------------------------

void TpvrEngine::ShowBand(TpvrBand* band) {
    if (!band) return;
    // A child chain that comes back to a band already in it ends there.
    static thread_local std::vector<TpvrBand*> chain;
    if (std::find(chain.begin(), chain.end(), band) != chain.end()) return;
    chain.push_back(band);
    TFinally pop([&] { chain.pop_back(); });
    // KeepChild opens a keep around the band and its children, so they move to a new page
    // together.
    if (band->KeepChild) StartKeep(band);
    OutputBand(band);
    if (TpvrChild* child = band->GetChild())
        if (band->GetVisible() || band->PrintChildIfInvisible) ShowBand(child);
    if (band->KeepChild) EndKeep(band);
    // Aggregates count the data band after its child chain. A vertical data band counts only when
    // the cross band being filled is a data row.
    if (auto* data = dynamic_cast<TpvrDataBand*>(band))
        if (!data->Vertical || CrossBandIsRecord()) FAggregates->AddValue(data, 0);
}

void TpvrEngine::OutputBand(TpvrBand* band) {
    // A horizontal band holding cross cells first fills itself with copies of the cells from the
    // vertical bands.
    const bool cross = !band->Vertical && State(band).HasVerticalCells;
    std::vector<Integer> bounds;
    if (cross) {
        FCrossX = CurX;
        Report->CurObject = band->GetName();
        band->BeforePrint();
        Report->FireBeforePrint(band);
        // The band's own views keep their bounds and texts through the run of its cells.
        for (TpvrComponent* object : band->GetObjects())
            if (auto* view = dynamic_cast<TpvrReportComponent*>(object)) {
                Report->CurObject = view->GetName();
                view->BeforePrint();
            }
        // FVBounds holds the object indices at which the band's segments split; the copy is handed
        // to PlaceBand.
        StartVerticalBands(band);
        CurX = 0;
        Pages()->AddMode = Append;
        bounds = FVBounds;
    }
    // Vertical bands never reach the page themselves; they add cells to the cross band.
    if (band->Vertical) {
        ShowVerticalBand(band);
        return;
    }
    // StartNewPage breaks the page before the band, but not while headers are reprinted or
    // subreports collected. A data band or group header skips the break on its first line through.
    if (!FHeadersPrinting && band->GetVisible() && band->StartNewPage && !FCollectingBand) {
        const bool counted = IsDataBand(band) || IsGroupHeader(band);
        if (!counted || State(band).LineThrough != 1) {
            // The breaking band is kept out of the reprint on the new page, since it follows right
            // after.
            FPageBreakBand = band;
            TFinally clear([&] { FPageBreakBand = nullptr; });
            NewPage();
        }
    }
    {
        PrepareBand(band);
        // The band is finished even if placing it throws.
        TFinally finish([&] { FinishBand(band); });
        if (band->GetVisible()) PlaceBand(band, cross, bounds);
    }
    if (IsFooterLike(band)) FAggregates->Reset(band);
    // Subreports run after the band is placed, starting from its top.
    if (band->GetVisible()) RunSubreports(band);
}

void TpvrEngine::PlaceBand(TpvrBand* band, bool cross, const std::vector<Integer>& bounds) {
    {
        auto* data = dynamic_cast<TpvrDataBand*>(band);
        // Multi-column data bands, null bands, overlays and bands being collected are not tested
        // for fit.
        const bool columns = data && data->Columns > 1;
        const bool isNull = band->InheritsFrom(TpvrNullBand::StaticClass());
        bool split = false;
        if (!columns && !isNull && !band->InheritsFrom(TpvrOverlay::StaticClass()) &&
            FreeSpace() < PlacedHeight(band) && !FCollectingBand) {
            // A cross band is never split: its cells stand side by side over pages.
            if (band->AllowSplit && !cross) {
                SplitBand(band);
                split = true;
            } else if (CurY > FFreshY + kTolerance) {
                // On a fresh page or column a new one has no more room: the band runs past the bottom.
                NewColumn();
            }
        }
        if (!split) {
            if (!isNull) {
                // A multi-column band keeps its own left plus CurX, and null bands keep their
                // position.
                if (columns)
                    band->SetLeft(band->GetLeft() + CurX);
                else
                    band->SetLeft(CurX);
                band->SetTop(CurY);
            }
            // While collecting, the band is copied into the collector instead of the page; during
            // a header reprint it is added once.
            if (FCollectingBand) {
                CollectBand(band);
            } else if (cross) {
                FVBounds = bounds;
                PrintCrossBand(band);
            } else if (FHeadersPrinting) {
                if (!Pages()->BandExists(band)) Pages()->AddObject(band);
            } else {
                Pages()->AddObject(band);
            }
            // CurY advances by the placed height, which is 0 for a band whose height was refused.
            CurY += PlacedHeight(band);
        }
    }
}

void TpvrEngine::PrepareBand(TpvrBand* band) {
    // FCurBand gives aggregates in the band's views their context.
    FCurBand = band;
    BuildShiftLists(band);
    // A cross band had its before-print events when its cells were collected; the cells copied
    // into it already hold their data.
    const bool cross = band == FCrossBand;
    // For the cross band only the views it had before the cells were copied are calculated; copies
    // past that count already hold their data.
    const Integer ownViews = cross ? State(band).ObjectCount : band->ObjectCount();
    if (!cross) {
        Report->CurObject = band->GetName();
        band->BeforePrint();
        Report->FireBeforePrint(band);
    }
    const std::vector<TpvrComponent*> views = band->GetObjects();
    bool grew = false;
    bool subreports = false;
    for (std::size_t i = 0; i < views.size(); ++i) {
        auto* view = dynamic_cast<TpvrReportComponent*>(views[i]);
        if (!view) continue;
        if (auto* subreport = dynamic_cast<TpvrSubreport*>(view))
            if (subreport->PrintOnParent) subreports = true;
        // BeforePrint runs for every view even when the band is invisible, so FinishBand's
        // AfterPrint calls stay paired.
        if (!cross) {
            Report->CurObject = view->GetName();
            view->BeforePrint();
        }
        if (!band->GetVisible()) continue;
        Report->CurObject = view->GetName();
        Report->FireBeforePrint(view);
        if (!view->GetVisible()) continue;
        if (Integer(i) < ownViews) {
            view->GetData();
            Report->RunScriptEvent(view, view->OnAfterData);
        }
        TpvrStretcheable* stretch = Stretchable(view);
        FGrowth[view] = 0;
        // Growth is recorded per view: height 20 with CalcHeight 35 gives FGrowth 15 and height
        // 35. ShiftObjects then passes it to the views below.
        if (stretch && stretch->StretchMode != smDontStretch) {
            const Extended h = stretch->CalcHeight();
            if (h > stretch->GetHeight()) {
                FGrowth[view] = h - stretch->GetHeight();
                stretch->SetHeight(h);
                grew = true;
            }
        }
    }
    if (!band->GetVisible()) return;
    if (grew) ShiftObjects(band, 0);
    // Subreports printed on the parent are collected into the band before its height is taken.
    if (subreports) {
        CollectSubreports(band);
        FCurBand = band;
    }
    // A dot-matrix text's bottom frame line takes a line of its own below the text.
    Extended lowest = 0;
    TpvrComponent* lowestView = nullptr;
    for (TpvrComponent* object : band->GetObjects())
        if (object->InheritsFrom(TpvrView::StaticClass()) &&
            object->GetTop() + object->GetHeight() > lowest) {
            lowest = object->GetTop() + object->GetHeight();
            lowestView = object;
        }
    lowest += DMPBottomLineExtra(lowestView);
    // A stretched band takes the lowest view bottom as its height, after the dot-matrix extra is
    // added.
    if (band->Stretched) band->SetHeight(lowest);
    Report->CurObject = band->GetName();
    Report->RunScriptEvent(band, band->OnAfterCalcHeight);
    // Views in smMaxHeight mode reach down to that lowest bottom.
    for (TpvrComponent* object : band->GetObjects())
        if (TpvrStretcheable* stretch = Stretchable(object))
            if (stretch->StretchMode == smMaxHeight)
                stretch->SetHeight(lowest - stretch->GetTop() - DMPBottomLineExtra(stretch));
    // Until FinishBand the band carries the height it is placed with; its AfterPrint gives it
    // back the bounds it had before the run reached it.
    const Extended placed = PlacedHeight(band);
    if (placed != band->GetHeight()) band->SetHeight(placed);
}

void TpvrEngine::ShiftObjects(TpvrComponent* parent, Extended amount) {
    // Nothing happens for an object with no shift list.
    auto found = FShiftLists.find(parent);
    if (found == FShiftLists.end()) return;
    const std::vector<TpvrComponent*> list = found->second;
    const bool parentIsBand = parent->InheritsFrom(TpvrBand::StaticClass());
    for (TpvrComponent* object : list) {
        auto* view = dynamic_cast<TpvrView*>(object);
        if (!view) continue;
        // Each view passes on the amount it was moved plus its own growth.
        const Extended growth = FGrowth[view];
        Extended passed = amount + growth;
        switch (view->ShiftMode) {
        // With V1 grown by 15, smAlways moves V2 from 20 to 35, passing 15. smWhenOverlapped moves
        // it only to V1's new bottom (25), passing 5 plus its growth. smDontShift leaves it and
        // passes the full amount.
        case smAlways:
            view->SetTop(view->GetTop() + amount);
            break;
        case smWhenOverlapped:
            // Under the band, or already below the parent's bottom, an overlapped-mode view stays
            // put and passes only its own growth.
            if (parentIsBand || view->GetTop() >= parent->GetTop() + parent->GetHeight()) {
                passed = growth;
            } else {
                const Extended bottom = parent->GetTop() + parent->GetHeight();
                passed = bottom - view->GetTop() + growth;
                view->SetTop(bottom);
            }
            break;
        case smDontShift:
            break;
        }
        ShiftObjects(view, passed);
        // Growth is cleared once passed on, so a view listed under two parents adds it only once.
        FGrowth[view] = 0;
    }
}

void TpvrEngine::FinishBand(TpvrBand* band) {
    const std::vector<TpvrComponent*> views = band->GetObjects();
    // After-print events fire only for a visible band, but every view's AfterPrint runs, restoring
    // its bounds.
    if (band->GetVisible())
        for (TpvrComponent* object : views) {
            Report->CurObject = object->GetName();
            Report->FireAfterPrint(object);
        }
    for (TpvrComponent* object : views)
        if (auto* view = dynamic_cast<TpvrReportComponent*>(object)) view->AfterPrint();
    Report->CurObject = band->GetName();
    Report->FireAfterPrint(band);
    band->AfterPrint();
    TBandState& state = State(band);
    // Objects added beyond the saved count (cross cell copies or collected subreport views) are
    // deleted, and the count goes back to -1.
    if (state.ObjectCount >= 0) {
        while (band->ObjectCount() > state.ObjectCount)
            delete band->GetObjects().back();
        state.ObjectCount = -1;
    }
}

void TpvrEngine::SplitBand(TpvrBand* band) {
    // All views leave the band and are put back piece by piece; subreports take no part in the
    // split.
    const std::vector<TpvrComponent*> all = band->GetObjects();
    std::vector<TpvrComponent*> remaining;
    std::unordered_map<TpvrComponent*, Extended> remainingHeight;
    for (TpvrComponent* object : all) {
        object->SetParent(nullptr);
        if (object->ClassNameIs("TpvrSubreport")) continue;
        remaining.push_back(object);
        if (TpvrStretcheable* stretch = Stretchable(object)) {
            stretch->InitPart();
            remainingHeight[object] = stretch->GetHeight();
        }
    }
    TFinally restore([&] {
        for (TpvrComponent* object : std::vector<TpvrComponent*>(band->GetObjects()))
            object->SetParent(nullptr);
        for (TpvrComponent* object : all)
            object->SetParent(band);
    });
    // True when v starts at or below q's bottom and overlaps it horizontally.
    auto overlapsBelow = [](TpvrComponent* q, TpvrComponent* v) {
        return v != q && v->GetTop() >= q->GetTop() + q->GetHeight() - kTolerance &&
               !(q->GetLeft() >= v->GetLeft() + v->GetWidth() - kTolerance ||
                 v->GetLeft() >= q->GetLeft() + q->GetWidth() - kTolerance);
    };
    Extended space = FreeSpace();
    while (!remaining.empty()) {
        // Fresh means CurY is still at the top of the page or column, below only the headers.
        const bool fresh = CurY <= FFreshY + kTolerance;
        std::vector<TpvrComponent*> moved;
        const std::vector<TpvrComponent*> pass = remaining;
        auto moveBelow = [&](TpvrComponent* q, Extended by) {
            for (TpvrComponent* v : remaining)
                if (overlapsBelow(q, v) && std::find(moved.begin(), moved.end(), v) == moved.end()) {
                    v->SetTop(v->GetTop() + by);
                    moved.push_back(v);
                }
        };
        auto place = [&](TpvrComponent* q) {
            q->SetParent(band);
            remaining.erase(std::find(remaining.begin(), remaining.end(), q));
        };
        for (TpvrComponent* q : pass) {
            TpvrStretcheable* stretch = Stretchable(q);
            // A view wholly above the break goes into this piece; a stretchable one draws its
            // part.
            if (q->GetTop() + q->GetHeight() <= space) {
                place(q);
                if (stretch) stretch->DrawPart();
            } else if (stretch && q->GetTop() < space) {
                const Extended full = remainingHeight[q];
                stretch->SetHeight(space - q->GetTop());
                const Extended d = stretch->DrawPart();
                moveBelow(q, d);
                // When that amount equals the height given, the view is moved below the break with
                // its remaining height; otherwise the part joins the piece and full minus height
                // plus the amount is kept.
                if (std::fabs(double(d - stretch->GetHeight())) < double(kTolerance)) {
                    stretch->SetTop(space);
                    stretch->SetHeight(full);
                } else {
                    // The printed part goes into the band; the rest stays for the next page.
                    q->SetParent(band);
                    remainingHeight[q] = full - stretch->GetHeight() + d;
                }
            } else if (q->GetTop() < space) {
                moveBelow(q, space - q->GetTop());
                q->SetTop(space);
            }
        }
        // On a fresh page nothing more room will come: the first view left is placed whole.
        if (fresh && band->ObjectCount() == 0 && !remaining.empty()) {
            TpvrComponent* q = remaining.front();
            if (q->GetTop() >= space) q->SetTop(0);
            if (Stretchable(q)) q->SetHeight(remainingHeight[q]);
            place(q);
        }
        Extended height = 0;
        for (TpvrComponent* object : band->GetObjects())
            height = std::max(height, object->GetTop() + object->GetHeight());
        band->SetHeight(std::max<Extended>(height, 0));
        // Only on the last piece do bottom-aligned views and smMaxHeight views fit to the band's
        // final height.
        if (remaining.empty())
            for (TpvrComponent* object : band->GetObjects()) {
                if (object->GetAlignCode() == baBottom)
                    object->SetTop(band->GetHeight() - object->GetHeight());
                if (TpvrStretcheable* stretch = Stretchable(object))
                    if (stretch->StretchMode == smMaxHeight)
                        stretch->SetHeight(band->GetHeight() - stretch->GetTop());
            }
        band->SetLeft(CurX);
        band->SetTop(CurY);
        Pages()->AddObject(band);
        // More views left means another column or page; otherwise CurY goes past the last piece.
        if (!remaining.empty())
            NewColumn();
        else
            CurY += band->GetHeight();
        for (TpvrComponent* object : std::vector<TpvrComponent*>(band->GetObjects()))
            object->SetParent(nullptr);
        // Remaining views move up by the space used: a view moved to 100 with space 100 starts at
        // 0 on the next page.
        for (TpvrComponent* q : remaining) {
            q->SetTop(q->GetTop() - space);
            if (TpvrStretcheable* stretch = Stretchable(q)) {
                if (stretch->GetTop() < 0) stretch->SetTop(0);
                stretch->SetHeight(remainingHeight[q]);
            }
        }
        space = FreeSpace();
    }
}

TpvrHeaderList* TpvrEngine::HeaderListOf(TpvrBand* band) const {
    return band && band->Vertical ? FVHeaderList.get() : FHeaderList.get();
}

// A group run is the header list built in PreparePageBands; a header with no list stands alone.
std::vector<TpvrBand*> TpvrEngine::GroupRun(TpvrBand* first) const {
    std::vector<TpvrBand*> run = ListOf<TpvrBand>(first->GetEngineList());
    if (run.empty()) run.push_back(first);
    return run;
}

void TpvrEngine::ClearRepeatedValues(TpvrBand* band) {
    for (TpvrComponent* object : band->GetObjects())
        if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object)) memo->ClearRepeatedValue();
}

void TpvrEngine::NotifyObjects(TpvrBand* band) {
    TList* list = GetNotifyList();
    for (Integer i = 0; i < list->GetCount(); ++i)
        static_cast<TpvrComponent*>(list->Get(i))->NotifyBand(band);
}

void TpvrEngine::SetDataColumn(TpvrDataBand* band, Integer column) {
    // A vertical band has no columns; its left says which cells it takes.
    if (band->Vertical) return;
    band->SetCurColumn(column);
    // Column 1 starts a new row, so the lowest bottom is reset.
    if (band->GetCurColumn() == 1) State(band).LowestBottom = 0;
}

void TpvrEngine::NextDataColumn(TpvrDataBand* band, Integer& cutPosition, Extended& x) {
    // Single-column bands leave CurY alone.
    if (band->Columns < 2) return;
    TBandState& state = State(band);
    state.LowestBottom = std::max(state.LowestBottom, CurY);
    // x is the row's top: with 3 columns and x 200, a column ending at 260 records 260 and the
    // next column starts again at 200.
    if (band->GetCurColumn() < band->Columns) {
        CurY = x;
    } else if (state.LowestBottom <= PageHeight - GetFootersHeight()) {
        CurY = state.LowestBottom;
    } else if (FKeeping) {
        NewColumn();
    } else {
        Pages()->CutObjects(cutPosition);
        NewColumn();
        Pages()->PasteObjects(CurX, CurY);
        CurY += state.LowestBottom - x;
    }
    if (band->GetVisible()) SetDataColumn(band, band->GetCurColumn() + 1);
}

void TpvrEngine::ShowGroupHeaders(TpvrBand* first, Integer from, bool reset) {
    const std::vector<TpvrBand*> run = GroupRun(first);
    // Headers from index from to the end of the run are shown. A reset sets their lines to 1;
    // otherwise a header's line rises and the next header's line goes to 0.
    for (std::size_t i = std::size_t(from); i < run.size(); ++i) {
        auto* header = static_cast<TpvrGroupHeader*>(run[i]);
        TBandState& state = State(header);
        if (reset) {
            state.Line = 1;
            state.LineThrough = 1;
            ClearRepeatedValues(header);
        } else {
            state.Line += 1;
            if (i + 1 < run.size()) State(run[i + 1]).Line = 0;
            state.LineThrough += 1;
        }
        CurLine = state.Line;
        CurLineThrough = state.LineThrough;
        Report->CurObject = header->GetName();
        // The condition's value is stored before the header shows, so CheckGroups can detect the
        // next change.
        state.LastValue = Report->Calc(header->Condition);
        if (header->KeepTogether) StartKeep(header);
        ShowBand(header);
        AddBandOutline(header);
        // Reprint headers go on the list with the current keep flag, so StartPage skips them while
        // that keep is moving.
        if (header->ReprintOnNewPage) HeaderListOf(header)->AddItem(header, FSubreportLeft, FKeeping);
    }
}

void TpvrEngine::ShowGroupFooters(TpvrBand* first, Integer from) {
    const std::vector<TpvrBand*> run = GroupRun(first);
    // Footers close innermost first, down to index from, and each header leaves the outline level,
    // the reprint list and its keep.
    for (Integer i = Integer(run.size()) - 1; i >= from; --i) {
        auto* header = static_cast<TpvrGroupHeader*>(run[std::size_t(i)]);
        ShowBand(header->FooterBand);
        if (!header->OutlineText.empty()) Pages()->GetOutline()->LevelUp();
        HeaderListOf(header)->RemoveItem(header);
        if (header->KeepTogether) EndKeep(header);
    }
}

void TpvrEngine::CheckGroups(TpvrDataBand* band, TpvrBand* first, Extended& x, Integer& cutPosition) {
    const std::vector<TpvrBand*> run = GroupRun(first);
    // The outermost header whose value changed closes and reopens itself and all headers inside
    // it. With Country then City, a change of City alone redoes only City.
    for (std::size_t i = 0; i < run.size(); ++i) {
        auto* header = static_cast<TpvrGroupHeader*>(run[i]);
        Report->CurObject = header->GetName();
        const Variant value = Report->Calc(header->Condition);
        bool same = false;
        try {
            same = value == State(header).LastValue;
        } catch (const Exception&) {
            same = false;
        }
        if (same) continue;
        // Moving to the last column and past it closes the current row of columns before the
        // footers print.
        SetDataColumn(band, band->Columns);
        NextDataColumn(band, cutPosition, x);
        TpvrDataSet* data = DataSetOf(band);
        bool stepped = false;
        // The dataset steps back a record so footers see the group's last row. If Prior throws,
        // the footers use the current row and no Next follows.
        try {
            data->Prior();
            stepped = true;
        } catch (const Exception&) {
        }
        ShowGroupFooters(first, Integer(i));
        if (stepped) data->Next();
        ShowGroupHeaders(first, Integer(i), false);
        State(band).Line = 1;
        ClearRepeatedValues(band);
        break;
    }
}

void TpvrEngine::RunDataBands(TpvrComponent* owner) {
    // Lets the host process messages, which can set Terminated before any band is run.
    Application->ProcessMessages();
    if (Report->Terminated) return;
    // x tracks the top of the current row for multi-column bands.
    Extended x = CurY;
    Integer cutPosition = 0;
    Integer footerPosition = 0;
    std::vector<TpvrDataBand*> bands;
    if (auto* page = dynamic_cast<TpvrReportPage*>(owner))
        bands = ListOf<TpvrDataBand>(page->GetEngineList1());
    else
        bands = ListOf<TpvrDataBand>(static_cast<TpvrBand*>(owner)->GetEngineList());
    for (TpvrDataBand* r : bands) {
        TpvrDataSet* data = DataSetOf(r);
        if (!data) continue;
        data->First();
        TBandState& rs = State(r);
        rs.Line = 1;
        rs.LineThrough = 1;
        SetDataColumn(r, 1);
        ClearRepeatedValues(r);
        bool first = true;
        bool shown = false;
        while (!data->Eof()) {
            if (HasData(r, r->PrintIfDetailEmpty)) {
                shown = true;
                // Keeps and the header are opened only with the first record that has data; keeps
                // for KeepTogether bands without groups open per record.
                if (first) {
                    if (r->KeepTogether) StartKeep(r);
                    if (r->KeepHeader && r->HeaderBand) StartKeep(r);
                    if (r->HeaderBand)
                        if (auto* header = dynamic_cast<TpvrHeader*>(r->HeaderBand))
                            if (header->ReprintOnNewPage)
                                FHeaderList->AddItem(header, FSubreportLeft, FKeeping);
                    ShowBand(r->HeaderBand);
                } else if (!r->FirstGroup && r->KeepTogether) {
                    StartKeep(r);
                }
                if (r->FirstGroup) {
                    if (first)
                        ShowGroupHeaders(r->FirstGroup, 0, true);
                    else
                        CheckGroups(r, r->FirstGroup, x, cutPosition);
                }
                // A kept footer's keep starts at the position of the last record's band, so that
                // record moves with it.
                if (r->KeepFooter) footerPosition = Pages()->GetCurPosition();
                // The first column of a row marks where a row that does not fit is cut.
                if (r->Columns > 1 && r->GetCurColumn() == 1) cutPosition = Pages()->GetCurPosition();
                const Extended y = CurY;
                CurLine = State(r).Line;
                CurLineThrough = State(r).LineThrough;
                ShowBand(r);
                NotifyObjects(r);
                if (first && r->KeepHeader && r->HeaderBand) EndKeep(r);
                State(r).Line += 1;
                State(r).LineThrough += 1;
                x = y;
                NextDataColumn(r, cutPosition, x);
                AddBandOutline(r);
                // Details run below each master record.
                RunDataBands(r);
                if (!r->OutlineText.empty()) Pages()->GetOutline()->LevelUp();
                first = false;
            }
            // After the first record, keeps are allowed.
            FNoKeep = false;
            if (r->FooterAfterEach) ShowBand(r->FooterBand);
            if (!r->FirstGroup && r->KeepTogether) EndKeep(r);
            data->Next();
            const Integer rowCount = r->GetRowCount();
            // A RowCount of 0 means no limit; with RowCount 3, the loop stops once Line reaches 4.
            if (!((rowCount == 0 || rowCount >= State(r).Line) && !Report->Terminated)) break;
        }
        // Closing the last row of columns comes before the group footers and the footer.
        SetDataColumn(r, r->Columns);
        NextDataColumn(r, cutPosition, x);
        if (shown) {
            if (r->FirstGroup) ShowGroupFooters(r->FirstGroup, 0);
            if (!r->FooterAfterEach) {
                if (r->KeepFooter) StartKeep(r, footerPosition);
                // FKeepFooter lets NewPage withdraw and re-add the footer's aggregate value when
                // the keep moves.
                FKeepFooter = true;
                ShowBand(r->FooterBand);
                if (r->KeepFooter) EndKeep(r);
                FKeepFooter = false;
            }
            // The data band's header stops being reprinted once its data ends.
            if (r->HeaderBand) FHeaderList->RemoveItem(r->HeaderBand);
            if (r->FirstGroup && r->KeepTogether) EndKeep(r);
        }
        if (Report->Terminated) break;
        // FNoKeep is cleared after each band too, including bands with no data.
        FNoKeep = false;
    }
}

// ---- Cross bands -------------------------------------------------------------------------------

void TpvrEngine::StartVerticalBands(TpvrBand* cross) {
    // The own-object count saved here marks where copied cells start; FinishBand deletes
    // everything past it.
    FCrossBand = cross;
    State(cross).ObjectCount = cross->ObjectCount();
    FVHeaderList->Clear();
    // Bounds start at index 0; ShowVerticalBand adds one at each segment break, and the object
    // count closes the last segment.
    FVBounds.assign(1, 0);
    CurVColumn = 0;
    if (auto* page = dynamic_cast<TpvrReportPage*>(cross->Page()))
        RunVerticalDataBands(ListOf<TpvrDataBand>(page->GetEngineList2()));
    FVBounds.push_back(cross->ObjectCount());
}

void TpvrEngine::RunVerticalDataBands(const std::vector<TpvrDataBand*>& bands) {
    // Runs the vertical bands much like RunDataBands, without keeps, columns, page checks or
    // outline, and recursing into details after each record.
    for (TpvrDataBand* r : bands) {
        TpvrDataSet* data = DataSetOf(r);
        if (!data) continue;
        data->First();
        State(r).Line = 1;
        State(r).LineThrough = 1;
        SetDataColumn(r, 1);
        ClearRepeatedValues(r);
        Extended x = 0;
        Integer cutPosition = 0;
        bool first = true;
        while (!data->Eof()) {
            if (first && r->HeaderBand) {
                ShowBand(r->HeaderBand);
                if (auto* header = dynamic_cast<TpvrHeader*>(r->HeaderBand))
                    if (header->ReprintOnNewPage) FVHeaderList->AddItem(header, 0, false);
            }
            if (r->FirstGroup) {
                if (first)
                    ShowGroupHeaders(r->FirstGroup, 0, true);
                else
                    CheckGroups(r, r->FirstGroup, x, cutPosition);
            }
            CurLine = State(r).Line;
            CurLineThrough = State(r).LineThrough;
            ShowBand(r);
            NotifyObjects(r);
            State(r).Line += 1;
            State(r).LineThrough += 1;
            RunVerticalDataBands(ListOf<TpvrDataBand>(r->GetEngineList()));
            if (r->FooterAfterEach) ShowBand(r->FooterBand);
            first = false;
            data->Next();
            const Integer rowCount = r->GetRowCount();
            // Same row limit as RunDataBands: RowCount 0 is unlimited.
            if ((rowCount != 0 && rowCount < State(r).Line) || Report->Terminated) break;
        }
        if (!first) {
            if (r->FirstGroup) ShowGroupFooters(r->FirstGroup, 0);
            if (r->HeaderBand) FVHeaderList->RemoveItem(r->HeaderBand);
            if (!r->FooterAfterEach) ShowBand(r->FooterBand);
        }
        if (Report->Terminated) break;
    }
}

void TpvrEngine::ShowVerticalBand(TpvrBand* band) {
    TpvrBand* cross = FCrossBand;
    if (!cross) return;
    auto* data = IsDataBand(band) ? static_cast<TpvrDataBand*>(band) : nullptr;
    const bool footer =
        band->InheritsFrom(TpvrFooter::StaticClass()) || band->InheritsFrom(TpvrGroupFooter::StaticClass());
    // Only data bands count as columns for aggregates.
    if (data) ++CurVColumn;
    // A footer's cells total the row they stand in; in a footer-like row (the corner of a
    // summary and a row-total column, say) they total for that row like its other cells.
    TpvrBand* aggregateBand = footer && !IsFooterLike(cross) ? band : cross;
    FCurBand = aggregateBand;
    const Integer outerColumn = FAggregateColumn;
    FAggregateColumn = data ? CurVColumn : 0;
    // The outer column is restored on exit, so nested vertical bands do not disturb it.
    TFinally restoreColumn([&] { FAggregateColumn = outerColumn; });
    Report->CurObject = band->GetName();
    band->BeforePrint();
    Report->FireBeforePrint(band);
    if (band->GetVisible()) {
        // A segment that holds cells already ends at the page's right edge; an empty one takes
        // the band however wide it is.
        if (CurX > kTolerance && CurX + band->GetWidth() > PageWidth) {
            CurX = 0;
            FVBounds.push_back(cross->ObjectCount());
            std::vector<TpvrBand*> headers;
            for (Integer i = 0; i < FVHeaderList->Count(); ++i)
                headers.push_back(FVHeaderList->Items(i)->Band);
            for (TpvrBand* header : headers)
                ShowBand(header);
            FCurBand = aggregateBand;
        }
        for (TpvrComponent* object : std::vector<TpvrComponent*>(band->GetObjects())) {
            auto* cell = dynamic_cast<TpvrReportComponent*>(object);
            // Only cells taken from this cross band are copied; the copy goes into the cross band
            // at the cell's left plus CurX.
            if (!cell || cell->CrossBand != cross) continue;
            Report->CurObject = cell->GetName();
            cell->BeforePrint();
            Report->FireBeforePrint(cell);
            if (cell->GetVisible()) {
                cell->GetData();
                Report->RunScriptEvent(cell, cell->OnAfterData);
            }
            auto* copy = static_cast<TpvrReportComponent*>(cell->ClassType()->Create(cross));
            copy->Assign(cell);
            copy->Alias = cell->Alias;
            copy->SourceObject = cell->SourceObject;
            copy->SetLeft(cell->GetLeft() + CurX);
            // AfterPrint runs after the copy, so the copy keeps the calculated state while the
            // cell gets its bounds back.
            cell->AfterPrint();
        }
        CurX += band->GetWidth();
    }
    Report->CurObject = band->GetName();
    Report->FireAfterPrint(band);
    band->AfterPrint();
    // A data band counts its values only when the cross band is a data row.
    if (data && CrossBandIsRecord()) FAggregates->AddValue(data, CurVColumn);
    if (footer) FAggregates->Reset(band);
}

// Only a data row's cells are records of the table: a header's, a footer's or a summary's cells
// run the vertical data bands again, and adding them would count the row's data once more.
bool TpvrEngine::CrossBandIsRecord() const { return FCrossBand && IsDataBand(FCrossBand); }

void TpvrEngine::PrintCrossBand(TpvrBand* band) {
    // The page, Y and X are saved; later segments go onto following pages, and the run returns
    // here afterwards.
    const Integer page = Pages()->CurrentPage;
    const Extended y = CurY;
    const std::vector<TpvrComponent*> views = band->GetObjects();
    const std::vector<Integer> bounds = FVBounds;
    const Extended crossX = FCrossX;
    Pages()->AddMode = WriteOver;
    TFinally restore([&] {
        for (TpvrComponent* view : std::vector<TpvrComponent*>(band->GetObjects()))
            view->SetParent(nullptr);
        for (TpvrComponent* view : views)
            view->SetParent(band);
        FVPageChanged = false;
        Pages()->CurrentPage = page;
        CurY = y;
        CurX = crossX;
        Pages()->AddMode = Append;
    });
    // Each segment puts on the band only the views between two bounds; the clamp keeps bounds
    // within the saved views.
    for (std::size_t segment = 0; segment + 1 < bounds.size(); ++segment) {
        for (TpvrComponent* view : std::vector<TpvrComponent*>(band->GetObjects()))
            view->SetParent(nullptr);
        const std::size_t from = std::size_t(std::clamp<Integer>(bounds[segment], 0, Integer(views.size())));
        const std::size_t to =
            std::size_t(std::clamp<Integer>(bounds[segment + 1], 0, Integer(views.size())));
        for (std::size_t i = from; i < to; ++i)
            views[i]->SetParent(band);
        Pages()->AddObject(band);
        // The last segment ends its page; the others open a new page with FVPageChanged set, so
        // bands numbered 4 are not reprinted.
        if (segment + 2 == bounds.size()) {
            EndPage();
        } else {
            FVPageChanged = true;
            NewPage();
            FVPageChanged = false;
        }
    }
}

// ---- Subreports --------------------------------------------------------------------------------

bool TpvrEngine::PageRunning(TpvrReportPage* page) const {
    return std::find(FRunningPages.begin(), FRunningPages.end(), page) != FRunningPages.end();
}

void TpvrEngine::RunSubreportPage(TpvrReportPage* page) {
    FRunningPages.push_back(page);
    TFinally leave([&] { FRunningPages.pop_back(); });
    RunDataBands(page);
}

void TpvrEngine::RunSubreports(TpvrBand* band) {
    std::vector<TpvrSubreport*> subreports;
    for (TpvrComponent* object : band->GetObjects())
        if (auto* subreport = dynamic_cast<TpvrSubreport*>(object))
            if (subreport->GetVisible() && !subreport->PrintOnParent && subreport->GetPage())
                subreports.push_back(subreport);
    if (subreports.empty()) return;
    // Each subreport starts from the band's page, column and top plus its own offset; the furthest
    // page, then column, then Y reached is where the run goes on.
    const Integer page = Pages()->CurrentPage;
    const Integer column = CurColumn;
    const Extended x = CurX;
    const Extended y = CurY;
    const Extended offset = FSubreportLeft;
    // The furthest point reached; the run goes on from there, never above the band's bottom.
    Integer farPage = page;
    Integer farColumn = column;
    Extended farY = y;
    for (TpvrSubreport* subreport : subreports) {
        TpvrReportPage* subPage = subreport->GetPage();
        // A page already printing (a subreport reaching its own page) is not entered again.
        if (!subPage || PageRunning(subPage)) continue;
        Pages()->CurrentPage = page;
        CurColumn = column;
        FSubreportLeft = offset + subreport->GetLeft();
        CurX = x + subreport->GetLeft();
        CurY = y - PlacedHeight(band) + subreport->GetTop();
        RunSubreportPage(subPage);
        const Integer reached = Pages()->CurrentPage;
        // For example one subreport ending on page 3 at Y 200 and another on page 3 at Y 350 leave
        // the run on page 3 at 350.
        if (reached > farPage || (reached == farPage && CurColumn > farColumn) ||
            (reached == farPage && CurColumn == farColumn && CurY > farY)) {
            farPage = reached;
            farColumn = CurColumn;
            farY = CurY;
        }
        if (Report->Terminated) break;
    }
    Pages()->CurrentPage = farPage;
    CurColumn = farColumn;
    CurX = offset;
    // The X comes back to the offset plus the reached column's position, read as in StartColumn.
    if (farColumn > 1 && FPage) {
        Extended position = 0;
        TStrings* positions = FPage->GetColumnPositions();
        if (farColumn - 1 < positions->GetCount() &&
            TryStrToFloat(positions->GetStrings(farColumn - 1), position))
            CurX += position * pvrMillimetre;
    }
    CurY = farY;
    FSubreportLeft = offset;
}

void TpvrEngine::CollectSubreports(TpvrBand* band) {
    // Only one collection runs at a time; nested bands are copied by CollectBand instead.
    const bool collecting = FCollectingBand == nullptr;
    if (!collecting) return;
    // The count before collecting is kept, so FinishBand deletes the collected views later.
    if (State(band).ObjectCount < 0) State(band).ObjectCount = band->ObjectCount();
    std::unique_ptr<TpvrNullBand> collector(new TpvrNullBand(nullptr));
    FCollectingBand = collector.get();
    const Extended x = CurX;
    const Extended y = CurY;
    const Extended offset = FSubreportLeft;
    {
        TFinally restore([&] {
            FCollectingBand = nullptr;
            CurX = x;
            CurY = y;
            FSubreportLeft = offset;
        });
        for (TpvrComponent* object : std::vector<TpvrComponent*>(band->GetObjects())) {
            auto* subreport = dynamic_cast<TpvrSubreport*>(object);
            if (!subreport || !subreport->GetVisible() || !subreport->PrintOnParent) continue;
            TpvrReportPage* subPage = subreport->GetPage();
            if (!subPage || PageRunning(subPage)) continue;
            FSubreportLeft = offset + subreport->GetLeft();
            CurX = x + subreport->GetLeft();
            // Each subreport runs from its own top inside the band, and its bands are copied into
            // the collector by PlaceBand.
            CurY = subreport->GetTop();
            RunSubreportPage(subPage);
            if (Report->Terminated) break;
        }
    }
    // Every view collected moves onto the band at its place, printed as it was prepared.
    std::vector<TpvrComponent*> collected;
    for (TpvrComponent* object : collector->AllObjects())
        if (object->InheritsFrom(TpvrView::StaticClass()) &&
            !object->InheritsFrom(TpvrSubreport::StaticClass()))
            collected.push_back(object);
    // Each collected view moves onto the band at its absolute position and stops stretching, since
    // it was already sized when collected.
    for (TpvrComponent* object : collected) {
        const Extended left = object->AbsLeft();
        const Extended top = object->AbsTop();
        object->SetParent(band);
        object->SetLeft(left);
        object->SetTop(top);
        if (TpvrStretcheable* stretch = Stretchable(object)) stretch->StretchMode = smDontStretch;
    }
}

void TpvrEngine::CollectBand(TpvrBand* band) {
    // The copy and its views belong to the collector, which deletes them unless CollectSubreports
    // moves them onto the band.
    auto* copy = new TpvrBand(FCollectingBand);
    copy->SetBounds(band->GetLeft(), band->GetTop(), band->GetWidth(), band->GetHeight());
    for (TpvrComponent* object : band->GetObjects()) {
        auto* view = dynamic_cast<TpvrReportComponent*>(object);
        if (!view) continue;
        auto* viewCopy = static_cast<TpvrReportComponent*>(view->ClassType()->Create(copy));
        viewCopy->Assign(view);
        viewCopy->Alias = view->Alias;
        viewCopy->SourceObject = view->SourceObject;
    }
}

// Publishes the engine's layout state to scripts; DoublePass is read through its getter.
KOV_PUBLISHED(TpvrCustomEngine) {
    Property("CurColumn", &TpvrCustomEngine::CurColumn);
    Property("CurVColumn", &TpvrCustomEngine::CurVColumn);
    Property("CurX", &TpvrCustomEngine::CurX);
    Property("CurY", &TpvrCustomEngine::CurY);
    Property("DoublePass", &TpvrCustomEngine::GetDoublePass);
    Property("FinalPass", &TpvrCustomEngine::FinalPass);
    Property("PageHeight", &TpvrCustomEngine::PageHeight);
    Property("PageWidth", &TpvrCustomEngine::PageWidth);
    Property("StartDate", &TpvrCustomEngine::StartDate);
    Property("StartTime", &TpvrCustomEngine::StartTime);
    Property("TotalPages", &TpvrCustomEngine::TotalPages);
}

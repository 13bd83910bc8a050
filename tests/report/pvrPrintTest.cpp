// Printing the prepared pages: the print dialog acted on in its modal loop, the pages and copies
// that reach a recording printer, and a real document written by the PDF printer and read back
// with the poppler tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/BackendPrint.h"
#include "platform/classlib/Dialogs.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/PrintBackend.h"
#include "report/pvrClass.h"
#include "report/pvrCustomPreview.h"
#include "report/pvrExportFilter.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrPrintDialog.h"
#include "report/pvrPrinter.h"
#include "report/pvrProgress.h"
#include "report/pvrRes.h"
#include "script/kq_isysrtti.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestSupport.h"

namespace {

// Each code point below 128 becomes the same char and any other becomes '?', so drawn page texts
// compare as plain strings: U"P1" gives "P1", and an empty text gives "".
std::string Narrow(const std::u32string& text) {
    std::string result;
    for (char32_t c : text)
        result += c < 128 ? char(c) : '?';
    return result;
}

// A page of the recording printer: the settings it started with and the texts drawn on it.
struct TPrintedPage {
    // The settings handed to StartPage when this page began, so a test can check bin, duplex and
    // orientation page by page.
    TPrintSettings Settings;
    // Every DrawText made while this page was the last one is appended here in order. It stays
    // empty for a page drawn without text, which Printed shows as "-".
    std::string Text;
};

// Only text is recorded; clipping, polygons, lines and images are accepted and dropped. Text
// always goes to the last page in the shared vector, so it lands on the page most recently begun
// by RecordingJob::StartPage.
class RecordingCanvas : public TPrintCanvas {
public:
    explicit RecordingCanvas(std::vector<TPrintedPage>& pages) : FPages(pages) {}
    void SetClip(const std::vector<RECT>*) override {}
    void FillPolygons(const std::vector<std::vector<GdiPointD>>&, bool, const GdiPaint&) override {}
    void StrokePolyline(const std::vector<GdiPointD>&, bool, const TPrintPen&) override {}
    void DrawImage(double, double, double, double, int, int, const std::vector<std::uint32_t>&) override {}
    void DrawText(const TPrintText& text) override {
        // Text drawn before any page has begun has no page to go to and is dropped.
        if (!FPages.empty()) FPages.back().Text += Narrow(text.Chars);
    }

private:
    // The vector belongs to the backend, so the canvas must not outlive RecordingPrinters::Pages.
    std::vector<TPrintedPage>& FPages;
};

// One document on the recording printer. StartPage adds a page and EndPage does nothing further,
// so pages reach the backend's shared list as they begin. Finish and Abort each write one event,
// which lets a test tell a completed document from one that was given up.
class RecordingJob : public TPrintJob {
public:
    RecordingJob(std::vector<TPrintedPage>& pages, std::vector<std::string>& events)
        : FPages(pages), FEvents(events), FCanvas(pages) {}
    // Every page is accepted, so printing never stops here; a stop must come from the report
    // itself.
    bool StartPage(const TPrintSettings& s) override {
        FPages.push_back({s, ""});
        return true;
    }
    TPrintCanvas& Canvas() override { return FCanvas; }
    bool EndPage() override { return true; }
    // Appended after the "start" event that StartJob wrote, so a whole document reads as {"start
    // ...", "finish"}.
    bool Finish() override {
        FEvents.push_back("finish");
        return true;
    }
    void Abort() override { FEvents.push_back("abort"); }

private:
    std::vector<TPrintedPage>& FPages;
    std::vector<std::string>& FEvents;
    // Built on the same page vector as FPages, so canvas text and job pages share one list.
    RecordingCanvas FCanvas;
};

// Two printers, "Office" (the default) and "Label", with letter and A4 paper, three bins and
// duplex; or none.
class RecordingPrinters : public TPrintBackend {
public:
    // The list is built afresh on every call, so setting None takes effect at the next call to
    // this method.
    std::vector<TPrinterInfo> Printers() override {
        std::vector<TPrinterInfo> list;
        // With None set there are no printers, the case
        // WithoutPrintersNothingPrintsAndTheUserIsTold relies on.
        if (None) return list;
        for (const char* name : {"Office", "Label"}) {
            TPrinterInfo p;
            p.Name = name;
            p.Default = p.Name == "Office";
            // Sizes are in tenths of a millimetre: the letter height 2794 comes back as a 279.4
            // page width once the page is landscape.
            p.Papers = {{DMPAPER_A4, "A4", {2100, 2970}}, {DMPAPER_LETTER, "Letter", {2159, 2794}}};
            p.Bins = {{DMBIN_AUTO, "Automatic"}, {DMBIN_UPPER, "Upper tray"}, {DMBIN_LOWER, "Lower tray"}};
            p.Resolutions = {300};
            p.DefaultResolution = 300;
            p.Duplex = true;
            p.Margins = {50, 50, 50, 50};
            list.push_back(p);
        }
        return list;
    }
    // Each job gets the backend's own Pages and Events, so all documents in one test land in the
    // same lists until Reset clears them. The settings argument is ignored here; per-page settings
    // reach StartPage instead.
    std::unique_ptr<TPrintJob> StartJob(const TPrinterInfo& printer, const String& title,
                                        const String& output, const TPrintSettings&) override {
        // For example "start Office 'Pages' ''": the title is the report name set in NewReport,
        // and the output stays empty unless printing to a file, when it holds the file name with
        // its final extension.
        Events.push_back("start " + printer.Name + " '" + title + "' '" + output + "'");
        return std::make_unique<RecordingJob>(Pages, Events);
    }
    // Must be set before FreeReportPrinters so that the rebuilt list of report printers is empty.
    bool None = false;
    std::vector<std::string> Events;
    std::vector<TPrintedPage> Pages;
};

// Installs RecordingPrinters as the print backend for each test and gives every test a fresh
// report. Printers are freed on both sides so that no list built from another backend carries
// over.
class pvrPrintTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        RegisterSysRTTI();
        // PrintSetBackend returns the backend it replaces; TearDown puts it back.
        FPreviousBackend = PrintSetBackend(&Backend);
        // Drops any printer list built earlier, so the report printers are taken from Backend from
        // now on.
        FreeReportPrinters();
        NewReport();
    }
    // Replaces the report with one that reports errors silently, prints without the dialog, and is
    // named "Pages", the title every "start" event shows.
    void NewReport() {
        Report.reset(new TpvrReport(nullptr));
        Report->GetEngineOptions()->SetNewSilentMode(simSilent);
        Report->GetPrintOptions()->ShowDialog = false;
        Report->GetReportOptions()->Name = "Pages";
    }
    void TearDown() override {
        // The report goes first, while its printers and the recording backend still exist; the
        // rest undoes SetUp in reverse order.
        Report.reset();
        FreeReportPrinters();
        PrintSetBackend(FPreviousBackend);
        TFormFixture::TearDown();
    }

    // A report of `count` pages, each showing "P<n>".
    void Prepare(Integer count) {
        // One master data band whose rows each start a new page, so count rows give count pages.
        // The memo's "P[Line]" expands to the row number, giving "P1", "P2" and so on. A failed
        // ASSERT returns only from this helper, not from the calling test.
        auto* page = new TpvrReportPage(Report.get());
        page->SetName("Page1");
        auto* band = new TpvrMasterData(page);
        band->SetName("MasterData1");
        band->SetBounds(0, 10, 500, 20);
        band->SetRowCount(count);
        band->StartNewPage = true;
        auto* memo = new TpvrMemoView(band);
        memo->SetName("Memo1");
        memo->SetBounds(5, 0, 100, 20);
        memo->GetMemo()->SetText(u"P[Line]");
        ASSERT_TRUE(Report->PrepareReport());
        ASSERT_EQ(count, Report->GetPreviewPages()->GetCount());
    }
    TpvrReportPage* DesignPage() { return dynamic_cast<TpvrReportPage*>(Report->FindObject("Page1")); }

    // The page texts that reached the printer, blank sides as "-".
    std::string Printed() const {
        // Page texts joined by single spaces, with "-" for a page drawn without text: pages "P1",
        // "" and "P3" give "P1 - P3", and no pages give "".
        std::string result;
        for (const TPrintedPage& p : Backend.Pages) {
            if (!result.empty()) result += ' ';
            result += p.Text.empty() ? "-" : p.Text;
        }
        return result;
    }
    // Clears pages and events so that a case checks only what its own print produced.
    void Reset() {
        Backend.Pages.clear();
        Backend.Events.clear();
    }

    RecordingPrinters Backend;
    std::unique_ptr<TpvrReport> Report;

private:
    // The backend that was installed before SetUp, restored by TearDown.
    TPrintBackend* FPreviousBackend = nullptr;
};

// Writes down what the report tells an attached preview.
class TRecordingPreview : public TpvrCustomPreview {
public:
    using TpvrCustomPreview::TpvrCustomPreview;
    // Only Lock and Unlock are logged. The tests expect exactly one of each, in that order, around
    // a print.
    void Init() override {}
    void Lock() override { Log.push_back("Lock"); }
    void Unlock() override { Log.push_back("Unlock"); }
    void PreparationStarted() override {}
    void PreparationProgress(Integer) override {}
    void PreparationStopped() override {}
    std::vector<String> Log;
};

} // namespace

// Each row sets copies, collation, reverse order, parity and page numbers, and gives the texts
// that must reach the printer; an empty Expected means nothing prints and no document begins.
TEST_F(pvrPrintTest, PagesAndCopiesReachThePrinterInTheChosenOrder) {
    struct Case {
        Integer Pages;
        Integer Copies;
        bool Collate;
        bool Reverse;
        TpvrPrintPages Parity;
        const char* Numbers;
        const char* Expected;
    };
    // Worked rows: parity counts the page's own number, so ppEven within "1-3" keeps only P2.
    // Spaces are ignored and numbers past the last page dropped, so " 4, 1 ,9" over five pages
    // prints P1 P4 in page order. A backwards range "4-2" prints nothing. Copies of 0 or -3 still
    // print once.
    const Case cases[] = {
        {3, 3, true, false, ppAll, "", "P1 P2 P3 P1 P2 P3 P1 P2 P3"},
        {3, 3, false, false, ppAll, "", "P1 P1 P1 P2 P2 P2 P3 P3 P3"},
        {3, 2, true, true, ppAll, "", "P3 P2 P1 P3 P2 P1"},
        {3, 2, false, true, ppAll, "", "P3 P3 P2 P2 P1 P1"},
        {5, 1, true, false, ppEven, "1-3", "P2"},
        {5, 1, true, false, ppOdd, "", "P1 P3 P5"},
        {5, 1, true, false, ppAll, "2-", "P2 P3 P4 P5"},
        {5, 1, true, false, ppAll, " 4, 1 ,9", "P1 P4"},
        {5, 1, true, false, ppAll, "4-2", ""},
        {2, 0, true, false, ppAll, "", "P1 P2"},
        {2, -3, false, false, ppAll, "", "P1 P2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Pages << " pages, copies " << c.Copies << " collate "
                                        << c.Collate << " reverse " << c.Reverse << " '" << c.Numbers << "'");
        // A new report for each row, so options set by an earlier row do not carry over.
        NewReport();
        Prepare(c.Pages);
        TpvrPrintOptions* options = Report->GetPrintOptions();
        options->Copies = c.Copies;
        options->Collate = c.Collate;
        options->Reverse = c.Reverse;
        options->PrintPages = c.Parity;
        options->PageNumbers = c.Numbers;
        Reset();
        EXPECT_TRUE(Report->Print());
        EXPECT_EQ(c.Expected, Printed());
        const std::vector<std::string> document = {"start Office 'Pages' ''", "finish"};
        // All copies go into one document, opened once and finished once; when nothing prints, no
        // document is opened at all.
        EXPECT_EQ(*c.Expected ? document : std::vector<std::string>{}, Backend.Events);
    }
}

// Pages the report does not have print nothing, and the user is told so: with the box the
// report's silent mode chooses, or its exception.
TEST_F(pvrPrintTest, PagesTheReportDoesNotHaveAreRefusedWithAMessage) {
    // Expected is null when the chosen pages select none of the five and the no-pages message must
    // come instead of printing.
    struct Case {
        const char* Numbers;
        TpvrPrintPages Parity;
        const char* Expected; // printed; none means the message
    };
    const Case cases[] = {
        {"9", ppAll, nullptr},  {"6-8", ppAll, nullptr}, {"4-2", ppAll, nullptr},
        {"1", ppEven, nullptr}, {"9, 3", ppAll, "P3"},   {"", ppAll, "P1 P2 P3 P4 P5"},
    };
    // Five pages: "9", "6-8", "4-2" and even pages within "1" select none, while "9, 3" still
    // finds page 3.
    Prepare(5);
    // simReThrow makes the message arrive as an Exception that the loop can catch.
    Report->GetEngineOptions()->SetNewSilentMode(simReThrow);
    // The no-pages text formatted with the report's page count, 5.
    const String message = Format(GetResources()->Get("clNoPagesToPrint"), {5});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.Numbers << "' parity " << int(c.Parity));
        Reset();
        Report->GetPrintOptions()->PageNumbers = c.Numbers;
        Report->GetPrintOptions()->PrintPages = c.Parity;
        if (c.Expected) {
            EXPECT_TRUE(Report->Print());
            EXPECT_EQ(c.Expected, Printed());
            continue;
        }
        try {
            Report->Print();
            // A non-fatal failure, so the remaining rows still run.
            ADD_FAILURE() << "printed without a word";
        } catch (const Exception& e) {
            EXPECT_EQ(message, e.Message);
        }
        // The refusal comes before any document begins.
        EXPECT_TRUE(Backend.Events.empty());
    }
    // Shown in a box by default, captioned as an error.
    Report->GetEngineOptions()->SetNewSilentMode(simMessageBoxes);
    Report->GetPrintOptions()->PageNumbers = "9";
    Report->GetPrintOptions()->PrintPages = ppAll;
    // Answers the box with OK; Print then still returns true.
    TScopedPromptScript prompts({IDOK});
    EXPECT_TRUE(Report->Print());
    ASSERT_EQ(1u, prompts.Prompts().size());
    EXPECT_EQ(message, prompts.Prompts()[0].Text);
    EXPECT_EQ(GetResources()->Get("mbError"), prompts.Prompts()[0].Caption);
}

// With "Print to file", pages the report does not have are said to print nothing before any
// file is asked for, and none is; pages it has ask for the file and print into it.
TEST_F(pvrPrintTest, PrintToFileSaysThereIsNothingToPrintBeforeAskingForAFile) {
    // The dialog is shown so that the user can tick "Print to file" inside the modal script.
    Prepare(5);
    Report->GetPrintOptions()->ShowDialog = true;
    Report->GetEngineOptions()->SetNewSilentMode(simMessageBoxes);
    const String message = Format(GetResources()->Get("clNoPagesToPrint"), {5});
    testsupport::TempDir dir;
    struct Case {
        const char* Numbers;
        TpvrPrintPages Parity;
        bool Prints;
    };
    const Case cases[] = {
        {"9", ppAll, false},  {"6-8", ppAll, false}, {"4-2", ppAll, false},
        {"1", ppEven, false}, {"9, 3", ppAll, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.Numbers << "' parity " << int(c.Parity));
        Reset();
        // A fresh name per row inside the temporary directory, so no row meets a file left by
        // another.
        const std::string file = dir.File("pages" + std::to_string(++n));
        TScopedDialogScript files;
        // A file is queued only for the row that prints; the other rows queue one OK reply to the
        // message box instead.
        if (c.Prints) files.ChooseFiles({file});
        TScopedPromptScript prompts;
        if (!c.Prints) prompts.AddReply(IDOK);
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            d.PageNumbersRB->SetChecked(true);
            d.PageNumbersE->SetText(c.Numbers);
            // The combo box index is taken from the enum value; TheDialogsOwnControls shows that
            // index 2 holds the ppEven text.
            d.PrintPagesCB->SetItemIndex(Integer(c.Parity));
            d.FileCB->SetChecked(true);
            d.OkB->Click();
        });
        EXPECT_TRUE(Report->Print());
        EXPECT_TRUE(files.Errors().empty());
        EXPECT_TRUE(prompts.Errors().empty());
        if (c.Prints) {
            EXPECT_EQ(std::vector<String>{"file"}, files.Shown());
            EXPECT_TRUE(prompts.Prompts().empty());
            ASSERT_FALSE(Backend.Events.empty());
            // The chosen name gains the ".prn" extension before it reaches the printer.
            EXPECT_EQ("start Office 'Pages' '" + file + ".prn'", Backend.Events[0]);
            EXPECT_EQ("P3", Printed());
        } else {
            // The file dialog never appears when no page would print.
            EXPECT_TRUE(files.Shown().empty());
            ASSERT_EQ(1u, prompts.Prompts().size());
            EXPECT_EQ(message, prompts.Prompts()[0].Text);
            EXPECT_TRUE(Backend.Events.empty());
        }
    }
}

// No pages were prepared, so neither a direct print nor one after the dialog opens a document, and
// both still return true.
TEST_F(pvrPrintTest, NothingPreparedBeginsNoDocument) {
    EXPECT_TRUE(Report->Print());
    EXPECT_TRUE(Backend.Events.empty());
    // The same after the dialog.
    Report->GetPrintOptions()->ShowDialog = true;
    testsupport::TScopedModalScript modal;
    // The dialog is closed with an OK result without touching any control.
    modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) { d.SetModalResult(mrOk); });
    EXPECT_TRUE(Report->Print());
    EXPECT_TRUE(Backend.Events.empty());
}

// No dot-matrix route is registered: such a report prints its pages on the printer like any other.
TEST_F(pvrPrintTest, ADotMatrixReportPrintsThroughThePrinter) {
    // Set before preparing, so the pages are built as a dot-matrix report.
    Report->DotMatrixReport = true;
    Prepare(2);
    EXPECT_TRUE(Report->Print());
    EXPECT_EQ("P1 P2", Printed());
    EXPECT_EQ((std::vector<std::string>{"start Office 'Pages' ''", "finish"}), Backend.Events);
}

TEST_F(pvrPrintTest, BinsDuplexAndPaperFollowThePages) {
    Prepare(3);
    TpvrReportPage* page = DesignPage();
    ASSERT_NE(nullptr, page);
    // The first page takes the upper tray and every later page the lower one.
    page->Bin = DMBIN_UPPER;
    page->BinOtherPages = DMBIN_LOWER;
    page->Duplex = dmVertical;
    // Prepared again so that the new bin and duplex settings reach the prepared pages.
    ASSERT_TRUE(Report->PrepareReport());
    Report->GetPrintOptions()->Copies = 2;
    EXPECT_TRUE(Report->Print());
    // Three pages and a blank side per copy, so that the second copy starts on a new sheet.
    EXPECT_EQ("P1 P2 P3 - P1 P2 P3 -", Printed());
    // Three pages plus a blank side for each of two copies: 2 × (3 + 1) = 8 sides.
    ASSERT_EQ(8u, Backend.Pages.size());
    EXPECT_EQ(DMBIN_UPPER, Backend.Pages[0].Settings.Bin);
    EXPECT_EQ(DMBIN_LOWER, Backend.Pages[1].Settings.Bin);
    EXPECT_EQ(DMBIN_LOWER, Backend.Pages[2].Settings.Bin);
    // Index 4 is the first page of the second copy, so the first-page bin applies again to every
    // copy.
    EXPECT_EQ(DMBIN_UPPER, Backend.Pages[4].Settings.Bin);
    for (const TPrintedPage& p : Backend.Pages)
        EXPECT_EQ(DMDUP_VERTICAL, p.Settings.Duplex);

    // Without duplex no blank side; a landscape page prints landscape.
    page = DesignPage();
    // Fetched again after the second prepare before being changed once more.
    page->Duplex = dmNone;
    page->SetOrientation(poLandscape);
    ASSERT_TRUE(Report->PrepareReport());
    Reset();
    EXPECT_TRUE(Report->Print());
    EXPECT_EQ("P1 P2 P3 P1 P2 P3", Printed());
    for (const TPrintedPage& p : Backend.Pages)
        EXPECT_TRUE(p.Settings.Landscape);
}

TEST_F(pvrPrintTest, TheDialogChoosesPrinterPagesAndCopies) {
    // Four pages, so that page ranges, parity and copies all leave a visible trace.
    Prepare(4);
    Report->GetPrintOptions()->ShowDialog = true;
    TpvrPrinters* printers = GetReportPrinters();
    const Integer office = printers->IndexOf("Office");
    const Integer label = printers->IndexOf("Label");
    // Office is made current first, so any change seen later comes from the dialog.
    printers->SetCurrentPrinterIndex(office);

    // Another printer chosen, then cancelled: the first stays current and nothing prints.
    {
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            // Choosing a printer in the combo box and running its click handler switches the
            // current printer at once, while the dialog is still open.
            d.PrintersCB->SetItemIndex(label);
            d.PrintersCBClick(nullptr);
            EXPECT_EQ("Label", d.TypeL1->GetCaption());
            EXPECT_EQ(label, printers->GetCurrentPrinterIndex());
            d.CancelB->Click();
        });
        // Cancel makes Print return false and puts the earlier printer back.
        EXPECT_FALSE(Report->Print());
    }
    EXPECT_EQ(office, printers->GetCurrentPrinterIndex());
    EXPECT_TRUE(Backend.Events.empty());

    // The options preset the dialog; what the user sets there prints.
    Report->GetPrintOptions()->PageNumbers = "1-3";
    Report->GetPrintOptions()->Copies = 1;
    {
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            EXPECT_TRUE(d.PageNumbersRB->GetChecked());
            EXPECT_EQ("1-3", d.PageNumbersE->GetText());
            EXPECT_EQ("1", d.CopiesE->GetText());
            // Pages "1-3", odd parity at index 1, two copies, collation unticked and reverse order
            // together give "P3 P3 P1 P1".
            d.PrintersCB->SetItemIndex(label);
            d.PrintersCBClick(nullptr);
            d.CopiesE->SetText("2");
            d.PrintPagesCB->SetItemIndex(1);
            // Clicking the label toggles the box, here from ticked to unticked.
            d.CollateL->Click();
            EXPECT_FALSE(d.CollateCB->GetChecked());
            d.ReverseCB->SetChecked(true);
            d.OkB->Click();
        });
        EXPECT_TRUE(Report->Print());
    }
    EXPECT_EQ("P3 P3 P1 P1", Printed());
    ASSERT_FALSE(Backend.Events.empty());
    EXPECT_EQ("start Label 'Pages' ''", Backend.Events[0]);
    // A printer chosen in a dialog that was confirmed stays current after the print.
    EXPECT_EQ(label, printers->GetCurrentPrinterIndex());
    // The options themselves are left as they were.
    EXPECT_EQ("1-3", Report->GetPrintOptions()->PageNumbers);
    EXPECT_EQ(1, Report->GetPrintOptions()->Copies);

    // "All" and "Current page": without a preview the current page is the first.
    Report->GetPrintOptions()->PageNumbers = "";
    // The options' empty page numbers preset "All"; choosing "Current page" with no preview
    // attached prints only the first page.
    for (bool current : {false, true}) {
        Reset();
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            EXPECT_TRUE(d.AllRB->GetChecked());
            if (current) d.CurPageRB->SetChecked(true);
            d.OkB->Click();
        });
        EXPECT_TRUE(Report->Print());
        EXPECT_EQ(current ? "P1" : "P1 P2 P3 P4", Printed());
    }

    // A copies text that is no number is the conversion error.
    {
        // An empty copies text is passed to the number conversion, whose error leaves Print even
        // though the report is silent.
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            d.CopiesE->SetText("");
            d.OkB->Click();
        });
        EXPECT_THROW(Report->Print(), EConvertError);
    }
}

TEST_F(pvrPrintTest, CurrentPageWithAPreviewPrintsTheShownPageAndUnlocksIt) {
    // With a preview attached, "Current page" follows PreviewPage: set to 3 here, it prints P3.
    Prepare(4);
    std::unique_ptr<TRecordingPreview> preview(new TRecordingPreview(nullptr));
    Report->Preview = preview.get();
    Report->GetPreviewPages()->PreviewPage = 3;
    Report->GetPrintOptions()->ShowDialog = true;
    testsupport::TScopedModalScript modal;
    modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
        d.CurPageRB->SetChecked(true);
        d.OkB->Click();
    });
    EXPECT_TRUE(Report->Print());
    // Detached before the test ends, so the report keeps no pointer to the preview once the
    // preview is destroyed.
    Report->Preview = nullptr;
    EXPECT_EQ("P3", Printed());
    // The preview is locked for the print and unlocked again, once each.
    EXPECT_EQ((std::vector<String>{"Lock", "Unlock"}), preview->Log);
}

TEST_F(pvrPrintTest, TheDialogsOwnControls) {
    // Built directly, without a report, to check the controls it creates itself.
    std::unique_ptr<TpvrPrintDialog> dialog(new TpvrPrintDialog(nullptr));
    EXPECT_EQ(GetResources()->GetNumbered(200), dialog->GetCaption());
    // Three parity choices, with the first one selected by default.
    ASSERT_EQ(3, dialog->PrintPagesCB->GetItems()->GetCount());
    EXPECT_EQ(GetResources()->Get("ppEven"), dialog->PrintPagesCB->GetItems()->GetStrings(2));
    EXPECT_EQ(0, dialog->PrintPagesCB->GetItemIndex());

    // Clicking the word "Collate" toggles the check box, and the picture follows it: the third
    // stack of uncollated sheets has its edge where the collated picture shows the window.
    ASSERT_GT(dialog->CollateImg->GetPicture()->GetBitmap()->GetWidth(), 0);
    dialog->Show();
    TPaintBox* box = dialog->CopiesPB;
    // Repaints, then reads one screen pixel on the parent's device context, at an offset from the
    // paint box's position inside its parent, and releases the DC before returning the colour.
    const auto stackEdge = [&] {
        dialog->Repaint();
        HWND parent = box->GetParent()->GetHandle();
        HDC dc = GetDC(parent);
        const COLORREF pixel = GetPixel(dc, box->GetLeft() + 87, box->GetTop() + 20);
        ReleaseDC(parent, dc);
        return pixel;
    };
    // Before any click the window colour shows at that point, which is the collated picture.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), stackEdge());
    // Three clicks toggle the box off, on and off again; an unticked box shows the black edge of
    // the third stack.
    for (bool expected : {false, true, false}) {
        dialog->CollateL->Click();
        EXPECT_EQ(expected, dialog->CollateCB->GetChecked());
        EXPECT_EQ(expected ? GetSysColor(COLOR_WINDOW) : RGB(0, 0, 0), stackEdge());
    }

    // Entering the page numbers chooses "Pages:".
    EXPECT_TRUE(dialog->AllRB->GetChecked());
    // Focusing the page number edit is enough to switch the radio buttons.
    dialog->PageNumbersE->SetFocus();
    EXPECT_TRUE(dialog->PageNumbersRB->GetChecked());
    EXPECT_FALSE(dialog->AllRB->GetChecked());
    dialog->Hide();
}

TEST_F(pvrPrintTest, PrintToFileAsksForAPrnFile) {
    Prepare(2);
    Report->GetPrintOptions()->ShowDialog = true;
    testsupport::TempDir dir;
    struct Case {
        std::string Chosen; // empty: the file dialog is cancelled
        std::string Expected;
    };
    // Only the last extension is replaced by ".prn": "out" and "out.pdf" both become "out.prn",
    // while "a.b.prn" is kept. An empty name cancels the file dialog, and then Print returns false
    // and opens no document.
    const Case cases[] = {
        {dir.File("out"), dir.File("out.prn")},
        {dir.File("out.pdf"), dir.File("out.prn")},
        {dir.File("a.b.prn"), dir.File("a.b.prn")},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Chosen);
        Reset();
        TScopedDialogScript files;
        if (c.Chosen.empty())
            files.Cancel();
        else
            files.ChooseFiles({c.Chosen});
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [&](TpvrPrintDialog& d) {
            d.FileCB->SetChecked(true);
            d.OkB->Click();
        });
        // Print returns true exactly when a file was chosen.
        EXPECT_EQ(!c.Chosen.empty(), Report->Print());
        EXPECT_EQ(std::vector<String>{"file"}, files.Shown());
        if (c.Chosen.empty()) {
            EXPECT_TRUE(Backend.Events.empty());
        } else {
            ASSERT_FALSE(Backend.Events.empty());
            // The output named in the "start" event is the file with its ".prn" extension.
            EXPECT_EQ("start Office 'Pages' '" + c.Expected + "'", Backend.Events[0]);
        }
        // The file belongs to that print only.
        EXPECT_EQ("", GetReportPrinters()->CurrentPrinter()->GetFileName());
    }
    // A later print without the dialog goes to the printer again.
    Reset();
    // Without the dialog, the printer's file name, cleared after the earlier prints, sends the
    // print to the device again.
    Report->GetPrintOptions()->ShowDialog = false;
    EXPECT_TRUE(Report->Print());
    ASSERT_FALSE(Backend.Events.empty());
    EXPECT_EQ("start Office 'Pages' ''", Backend.Events[0]);
}

// Print to file over a file that is there asks first, as the save dialogs do, about the file
// that would be printed into (the name chosen with the printer's extension): No shows the file
// dialog again with that name and replaces nothing; only Yes prints into the file.
TEST_F(pvrPrintTest, PrintToFileAsksBeforeReplacingAFile) {
    Prepare(2);
    Report->GetPrintOptions()->ShowDialog = true;
    testsupport::TempDir dir;
    // A file that is already there; the test checks that its bytes survive every row.
    const std::string mine = dir.File("mine.prn");
    testsupport::WriteFileBytes(mine, "the user's own file");
    // "notes.txt" exists, but the print would go to "notes.prn", which does not, so this row asks
    // nothing.
    testsupport::WriteFileBytes(dir.File("notes.txt"), "notes");
    const String question = "mine.prn already exists.\nDo you want to replace it?";
    struct Case {
        const char* Name;
        std::vector<std::string> Chosen; // in the file dialog, in turn; "" cancels it
        std::vector<int> Replies;        // to the question, in turn
        std::string Printed;             // the file printed into; empty: nothing printed
    };
    // Trace of the first row: "mine" becomes mine.prn, which exists, so the question comes; No
    // brings the file dialog back holding mine.prn, and the queued "" cancels it, so nothing
    // prints and Print returns false.
    const Case cases[] = {
        {"No, then cancelled", {dir.File("mine"), ""}, {IDNO}, ""},
        {"No, then another name", {dir.File("mine.txt"), dir.File("other")}, {IDNO}, dir.File("other.prn")},
        {"No, No, then cancelled", {mine, mine, ""}, {IDNO, IDNO}, ""},
        {"Yes", {dir.File("mine")}, {IDYES}, mine},
        // Neither asks: the file printed into is not there.
        {"a name that is there, with another extension", {dir.File("notes.txt")}, {}, dir.File("notes.prn")},
        {"a new file", {dir.File("new")}, {}, dir.File("new.prn")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        TScopedDialogScript files;
        for (const std::string& name : c.Chosen) {
            if (name.empty())
                files.Cancel();
            else
                files.ChooseFiles({name});
        }
        TScopedPromptScript prompts;
        for (int reply : c.Replies)
            prompts.AddReply(reply);
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) {
            d.FileCB->SetChecked(true);
            d.OkB->Click();
        });
        // Print returns true only in the rows that end with a file printed into.
        EXPECT_EQ(!c.Printed.empty(), Report->Print());
        EXPECT_TRUE(files.Errors().empty());
        EXPECT_TRUE(prompts.Errors().empty());
        ASSERT_EQ(c.Replies.size(), prompts.Prompts().size());
        for (const TPromptRecord& asked : prompts.Prompts()) {
            EXPECT_EQ(question, asked.Text);
            EXPECT_EQ("Confirm Save As", asked.Caption);
            // A warning icon with Yes and No buttons, and No as the default button.
            EXPECT_EQ(UINT(MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2), asked.Flags);
        }
        // After No the dialog comes again with the name asked about.
        const std::vector<TFileDialogRequest> requests = files.FileRequests();
        ASSERT_EQ(c.Chosen.size(), requests.size());
        for (std::size_t i = 1; i < requests.size(); ++i)
            EXPECT_EQ(mine, requests[i].FileName) << i;
        if (c.Printed.empty()) {
            EXPECT_TRUE(Backend.Events.empty());
        } else {
            ASSERT_FALSE(Backend.Events.empty());
            EXPECT_EQ("start Office 'Pages' '" + c.Printed + "'", Backend.Events[0]);
        }
        // The recording job writes no file itself, so any change here would have to come from the
        // report's own file handling.
        EXPECT_EQ("the user's own file", testsupport::ReadFileBytes(mine));
    }
}

TEST_F(pvrPrintTest, WithoutPrintersNothingPrintsAndTheUserIsTold) {
    // Set before FreeReportPrinters, so the printer list that Prepare and Print see is rebuilt
    // empty.
    Backend.None = true;
    FreeReportPrinters();
    Prepare(2);
    // With simReThrow the missing printers come as an exception carrying the clNoPrinters text.
    Report->GetEngineOptions()->SetNewSilentMode(simReThrow);
    try {
        Report->Print();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(GetResources()->Get("clNoPrinters"), e.Message);
    }
    // Silently, the same print just returns false.
    Report->GetEngineOptions()->SetNewSilentMode(simSilent);
    EXPECT_FALSE(Report->Print());
}

TEST_F(pvrPrintTest, EventsAroundPrintingAndTheProgressCancel) {
    Prepare(5);
    // The receiver for the three report events. Progress ends the print by setting Terminated when
    // page 2 is reported, so pages already drawn stay drawn.
    struct Log : TObject {
        std::vector<String> Lines;
        TpvrReport* Report = nullptr;
        void Print(TObject*) { Lines.push_back("print"); }
        void After(TObject*) { Lines.push_back("after"); }
        void Progress(TpvrReport*, Integer kind, Integer page) {
            Lines.push_back("progress " + IntToStr(kind) + " " + IntToStr(page));
            if (page == 2) Report->SetTerminated(true);
        }
    } log;
    log.Report = Report.get();
    Report->OnPrintReport = MakeEvent(&log, &Log::Print);
    Report->OnAfterPrintReport = MakeEvent(&log, &Log::After);
    Report->OnProgress = MakeEvent(&log, &Log::Progress);
    Report->GetPrintOptions()->Copies = 2;
    // Print still returns true after the stop.
    EXPECT_TRUE(Report->Print());
    // Stopped at the next page: the document is given up, the second copy never starts.
    EXPECT_EQ("P1 P2", Printed());
    EXPECT_EQ((std::vector<std::string>{"start Office 'Pages' ''", "abort"}), Backend.Events);
    // One progress call per page that began, with OnPrintReport before the first page and
    // OnAfterPrintReport at the end even though the print stopped.
    EXPECT_EQ((std::vector<String>{"print", "progress 2 1", "progress 2 2", "after"}), log.Lines);
}

TEST_F(pvrPrintTest, AnErrorLeavesNoDocumentOpenAndStillEndsThePrint) {
    Prepare(3);
    struct Log : TObject {
        std::vector<String> Lines;
        void After(TObject*) { Lines.push_back("after"); }
        // Throws while page 2 is being reported, after page 2 has begun.
        void Progress(TpvrReport*, Integer, Integer page) {
            if (page == 2) throw Exception("out of paper");
        }
    } log;
    // Set once and kept for every row, so each print must end with exactly one "after" entry.
    Report->OnAfterPrintReport = MakeEvent(&log, &Log::After);
    struct Case {
        const char* Numbers;
        bool FailOnPage2;
        std::vector<std::string> Events;
    };
    // A page number that is not a number fails before any document begins; an error on page 2
    // leaves the document given up with "abort".
    const Case cases[] = {
        // A page number that is no number: nothing begins.
        {"1,x", false, {}},
        // An error while the second page prints: the document is given up, not left open.
        {"", true, {"start Office 'Pages' ''", "abort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Numbers);
        Reset();
        log.Lines.clear();
        // A new preview per row, so its Lock and Unlock log covers that row alone.
        std::unique_ptr<TRecordingPreview> preview(new TRecordingPreview(nullptr));
        Report->Preview = preview.get();
        Report->GetPrintOptions()->PageNumbers = c.Numbers;
        // The throwing handler is attached only for the row that fails on page 2.
        Report->OnProgress = c.FailOnPage2 ? MakeEvent(&log, &Log::Progress) : nullptr;
        EXPECT_THROW(Report->Print(), Exception);
        Report->Preview = nullptr;
        EXPECT_EQ(c.Events, Backend.Events);
        // Neither error leaves the printer marked as printing or a progress window set.
        EXPECT_FALSE(GetReportPrinters()->CurrentPrinter()->GetPrinting());
        EXPECT_EQ(nullptr, Report->ProgressForm);
        // The preview was unlocked even though Print ended with an exception.
        EXPECT_EQ((std::vector<String>{"Lock", "Unlock"}), preview->Log);
        EXPECT_EQ(std::vector<String>{"after"}, log.Lines);
    }
    // The printer prints the next document.
    Reset();
    // With valid numbers and no handler, the same printer prints a full document again.
    Report->GetPrintOptions()->PageNumbers = "";
    Report->OnProgress = nullptr;
    EXPECT_TRUE(Report->Print());
    EXPECT_EQ("P1 P2 P3", Printed());
}

namespace {

// Writes down the calls an export makes.
class TRecordingFilter : public TpvrCustomExportFilter {
public:
    // Logs each call and returns DialogResult, so a test can choose whether the export dialog is
    // confirmed or cancelled.
    Integer ShowModal() override {
        Log.push_back("dialog");
        return DialogResult;
    }
    bool Start() override {
        Log.push_back("start");
        return true;
    }
    void StartPage(TpvrReportPage*, Integer index) override { Log.push_back("page " + IntToStr(index)); }
    // Memos are logged with their first line and the object named "_pagebackground" as
    // "background"; any other object is passed over without a log entry.
    void ExportObject(TpvrComponent* object) override {
        if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object))
            Log.push_back("memo " + WideToString(memo->GetMemo()->GetStrings(0)));
        else if (object->GetName() == "_pagebackground")
            Log.push_back("background");
        // The throw comes after the log entry, so the object that failed is still listed.
        if (Fail) throw Exception("filter failed");
    }
    void FinishPage(TpvrReportPage*, Integer index) override { Log.push_back("end " + IntToStr(index)); }
    void Finish() override { Log.push_back("finish"); }
    std::vector<String> Log;
    // mrOk by default, so a shown dialog lets the export go on unless a test changes it.
    Integer DialogResult = mrOk;
    bool Fail = false;
};

} // namespace

// Export with no filter returns false. Pages reach the filter with zero-based indexes, so page
// index 1 shows P2.
TEST_F(pvrPrintTest, ExportHandsTheChosenPagesToTheFilter) {
    Prepare(3);
    TpvrCustomPreviewPages* pages = Report->GetPreviewPages();
    EXPECT_FALSE(pages->Export(nullptr));

    TRecordingFilter filter;
    // "2-" selects the second page to the last one.
    filter.PageNumbers = "2-";
    EXPECT_TRUE(pages->Export(&filter));
    // Export sets the filter's Report to the report the pages belong to.
    EXPECT_EQ(Report.get(), filter.Report);
    EXPECT_EQ((std::vector<String>{"start", "page 1", "background", "memo P2", "end 1", "page 2",
                                   "background", "memo P3", "end 2", "finish"}),
              filter.Log);

    filter.Log.clear();
    // A cancelled dialog stops the export before Start, so "dialog" is the only log entry.
    filter.ShowDialog = true;
    filter.DialogResult = mrCancel;
    EXPECT_FALSE(pages->Export(&filter));
    EXPECT_EQ(std::vector<String>{"dialog"}, filter.Log);

    filter.Log.clear();
    filter.ShowDialog = false;
    // CurPage takes precedence over the "2-" still set, and without a preview it exports only page
    // index 0.
    filter.CurPage = true;
    EXPECT_TRUE(pages->Export(&filter));
    EXPECT_EQ((std::vector<String>{"start", "page 0", "background", "memo P1", "end 0", "finish"}),
              filter.Log);

    filter.Log.clear();
    // After the filter throws, Export returns false, still calls Finish, and the message lands in
    // the report's error list.
    filter.Fail = true;
    EXPECT_FALSE(pages->Export(&filter));
    EXPECT_EQ("finish", filter.Log.back());
    EXPECT_GE(Report->GetErrors()->IndexOf("filter failed"), 0);
}

TEST_F(pvrPrintTest, TheProgressWindowFollowsPrintingAndItsCancelStopsIt) {
    Prepare(4);
    // Records the progress window's message on every call and whether the active form is disabled,
    // then clicks the window's Cancel button when page 2 is reported.
    struct Watch : TObject {
        TpvrReport* Report = nullptr;
        std::vector<String> Messages;
        bool FormDisabled = false;
        // Returns at once whenever no progress window exists.
        void Progress(TpvrReport*, Integer, Integer page) {
            auto* progress = dynamic_cast<TpvrProgress*>(Report->ProgressForm);
            if (!progress) return;
            Messages.push_back(progress->GetMessage());
            if (progress->GetActiveForm()) FormDisabled = !progress->GetActiveForm()->GetEnabled();
            // Cancelling has the same effect as setting Terminated: the page that is reported
            // still prints, and no later page does.
            if (page == 2) progress->CancelB->Click();
        }
    } watch;
    watch.Report = Report.get();
    Report->OnProgress = MakeEvent(&watch, &Watch::Progress);
    // Shown and focused, so that an active form exists for the print to disable.
    Form->Show();
    Form->SetFocus();
    EXPECT_TRUE(Report->Print());
    // The handler runs before the window takes each page's message; the cancel stops printing at
    // the next page.
    EXPECT_EQ("P1 P2", Printed());
    // Two calls: the first sees an empty message and the second sees the message formatted with
    // page 1, since each page's message is set after the handler runs.
    EXPECT_EQ((std::vector<String>{"", Format(GetResources()->Get("prPrinting"), {1})}), watch.Messages);
    EXPECT_TRUE(watch.FormDisabled);
    // After the print the window is gone and the form is enabled again.
    EXPECT_EQ(nullptr, Report->ProgressForm);
    // The form disabled during printing is enabled again at the end.
    EXPECT_TRUE(Form->GetEnabled());

    // Without ShowProgress no window comes.
    Report->ShowProgress = false;
    Report->OnProgress = nullptr;
    Reset();
    EXPECT_TRUE(Report->Print());
    EXPECT_EQ("P1 P2 P3 P4", Printed());
}

TEST_F(pvrPrintTest, PageDefaultsComeFromTheCurrentPrinter) {
    // Label is made current so that the defaults clearly come from it and not from Office.
    TpvrPrinters* printers = GetReportPrinters();
    printers->SetCurrentPrinterIndex(printers->IndexOf("Label"));
    TpvrCustomPrinter* printer = printers->CurrentPrinter();
    // Letter paper in landscape; the two zero arguments are passed as they are.
    printer->SetPaperLayout(DMPAPER_LETTER, 0, 0, poLandscape);
    auto* page = new TpvrReportPage(Report.get());
    page->LeftMargin = 3;
    // Paper and orientation come from the current printer, and the margins are replaced:
    // LeftMargin 3 becomes 10.
    page->SetDefaults();
    EXPECT_EQ(DMPAPER_LETTER, page->GetPaperSize());
    EXPECT_EQ(poLandscape, page->GetOrientation());
    // Landscape swaps the letter sides: the 279.4 mm side becomes the width and the 215.9 mm side
    // the height.
    EXPECT_NEAR(279.4, double(page->GetPaperWidth()), 0.1);
    EXPECT_NEAR(215.9, double(page->GetPaperHeight()), 0.1);
    EXPECT_EQ(10, page->LeftMargin);
    EXPECT_EQ(10, page->BottomMargin);
}

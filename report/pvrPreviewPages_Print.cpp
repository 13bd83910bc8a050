// Printing and exporting the prepared pages: the pages chosen by number, parity and order, in
// copies collated or not, drawn on the current printer; or handed object by object to an export
// filter.
#include <cmath>
#include <memory>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Strings.h"
#include "report/pvrClass.h"
#include "report/pvrCustomPreview.h"
#include "report/pvrExportFilter.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrPrintDialog.h"
#include "report/pvrPrinter.h"
#include "report/pvrRes.h"
#include "report/pvrUtils.h"

namespace {

// Progress kinds for DoProgressStart, DoProgress and DoProgressStop: exporting uses 1 and printing
// uses 2, so the two can be told apart.
constexpr Integer kProgressExport = 1;
constexpr Integer kProgressPrint = 2;

// Gives the report's preview only when it is a TpvrCustomPreview; a null report or any other kind
// of preview gives null.
TpvrCustomPreview* AttachedPreview(TpvrReport* report) {
    return report ? dynamic_cast<TpvrCustomPreview*>(report->Preview) : nullptr;
}

// The page a "current page" choice prints: the one the preview shows, else the first.
String CurrentPageNumber(TpvrCustomPreviewPages* pages) {
    // PreviewPage is used only when a custom preview is attached and the number is positive;
    // otherwise page "1" is chosen.
    if (AttachedPreview(pages->Report) && pages->PreviewPage > 0) return IntToStr(pages->PreviewPage);
    return "1";
}

// What a print call takes from the options and the dialog, and where it has got to.
struct TPrintJobState {
    // These defaults are overwritten by Print from the report's print options, and again from the
    // dialog when it is shown.
    Integer Copies = 1;
    bool Collate = true;
    String PageNumbers;
    TpvrPrintPages PrintPages = ppAll;
    bool Reverse = false;
    // Chosen page numbers as 1-based text ("1", "2", ...), filled by ParsePageRange; an empty list
    // means every page.
    std::unique_ptr<TStringList> Selection = std::make_unique<TStringList>();
    // Page numbers were given but name no page ("4-2"): nothing prints, rather than everything.
    bool NoneSelected = false;
    bool DocBegun = false;
    // Pages printed in the current pass of PrintAllPages; in a collated duplex print an odd count
    // gets a blank back page.
    Integer PrintedInPass = 0;
    // The settings of the page printed last.
    Integer Paper = 0;
    Integer Width = 0;
    Integer Height = 0;
    Integer Bin = 0;
    TPrinterOrientation Orientation = poPortrait;
    TpvrDuplexMode Duplex = dmNone;
};

// The text with its first "[TotalPages#]" (any case) replaced by the page count.
WideString WithTotalPages(const WideString& text, Integer count) {
    // Only ASCII A-Z are lowered, so every position in the copy matches the original; 13 is the
    // length of "[totalpages#]", e.g. "Page 2 of [TotalPages#]" with 5 pages becomes "Page 2 of
    // 5".
    WideString lower = text;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    const std::size_t pos = lower.find(u"[totalpages#]");
    if (pos == WideString::npos) return text;
    WideString result = text;
    result.replace(pos, 13, StringToWide(IntToStr(count)));
    return result;
}

// True when the text holds anything besides blanks: it asks for certain pages.
bool NamesPages(const String& text) { return text.find_first_not_of(" \t") != String::npos; }

// The list holds 1-based numbers, so index 2 is looked up as "3"; an empty list selects every
// index.
bool Selected(const TStringList* selection, Integer index) {
    return selection->GetCount() == 0 || selection->IndexOf(IntToStr(index + 1)) >= 0;
}

// Index 0 is page 1, which is odd; any parity other than ppAll and ppOdd keeps the even pages, so
// index 1 passes for ppEven and fails for ppOdd.
bool OfParity(TpvrPrintPages parity, Integer index) {
    return parity == ppAll || (parity == ppOdd) == ((index + 1) % 2 == 1);
}

// Whether the page numbers and parity name any of the report's pages (a text that is no page
// range raises the conversion error).
bool AnyPageChosen(const String& numbers, TpvrPrintPages parity, Integer count) {
    // ParsePageRange may raise for text that is no page range; the caller decides what that means.
    TStringList selection;
    ParsePageRange(numbers, &selection, count);
    // Text that is not blank but yields no numbers (such as "4-2") chooses nothing rather than
    // everything.
    if (selection.GetCount() == 0 && NamesPages(numbers)) return false;
    for (Integer i = 0; i < count; ++i)
        if (Selected(&selection, i) && OfParity(parity, i)) return true;
    return false;
}

// The pages the dialog chooses: their numbers (none for all) and parity.
void ChosenPages(TpvrPrintDialog& dialog, TpvrCustomPreviewPages* pages, String& numbers,
                 TpvrPrintPages& parity) {
    // The radio buttons decide: all pages give an empty range, the current page gives its one
    // number, otherwise the typed range is used.
    if (dialog.AllRB->GetChecked())
        numbers = "";
    else if (dialog.CurPageRB->GetChecked())
        numbers = CurrentPageNumber(pages);
    else
        numbers = dialog.PageNumbersE->GetText();
    // A combo box with no item chosen (-1) counts as item 0; the item order is cast straight to
    // TpvrPrintPages.
    parity = TpvrPrintPages(std::max(0, dialog.PrintPagesCB->GetItemIndex()));
}

} // namespace

// The printer named in the print options becomes current; a name that is not found leaves the
// current printer as it is.
void TpvrReport::SelectPrinter() {
    TpvrPrinters* printers = GetReportPrinters();
    const Integer index = printers->IndexOf(GetPrintOptions()->Printer);
    if (index >= 0) printers->SetCurrentPrinterIndex(index);
}

bool TpvrReport::Print() { return GetPreviewPages()->Print(); }

bool TpvrPreviewPages::Print() {
    TpvrPrintOptions* options = Report->GetPrintOptions();
    TPrintJobState job;
    job.Copies = options->Copies;
    job.Collate = options->Collate;
    job.PageNumbers = options->PageNumbers;
    job.PrintPages = options->PrintPages;
    job.Reverse = options->Reverse;
    Report->SelectPrinter();

    // Without a printer of the machine there is nothing that could print.
    if (!GetReportPrinters()->GetHasInstalledPrinters()) {
        ReportError(Report, GetResources()->Get("clNoPrinters"));
        return false;
    }

    if (options->ShowDialog) {
        std::unique_ptr<TpvrPrintDialog> dialog(new TpvrPrintDialog(Application));
        // Each control is filled only when it exists; the page number edit is preselected when the
        // options already name pages.
        if (dialog->UpDown1) dialog->UpDown1->SetPosition(SmallInt(job.Copies));
        if (dialog->CopiesE) dialog->CopiesE->SetText(IntToStr(job.Copies));
        if (dialog->CollateCB) dialog->CollateCB->SetChecked(job.Collate);
        if (dialog->PageNumbersE) dialog->PageNumbersE->SetText(job.PageNumbers);
        if (!job.PageNumbers.empty() && dialog->PageNumbersRB) dialog->PageNumbersRB->SetChecked(true);
        if (dialog->PrintPagesCB) dialog->PrintPagesCB->SetItemIndex(Integer(job.PrintPages));
        if (dialog->ReverseCB) dialog->ReverseCB->SetChecked(job.Reverse);
        // Pages the report does not have are said to print nothing (below) before any file is
        // asked for; a text that is no page range is refused as it is below, after the file.
        dialog->HasPagesToPrint = [this, &dialog] {
            String numbers;
            TpvrPrintPages parity = ppAll;
            try {
                ChosenPages(*dialog, this, numbers, parity);
                return AnyPageChosen(numbers, parity, GetCount());
            } catch (const Exception&) {
                return true;
            }
        };
        // A cancelled file choice turns the result to Cancel while the dialog hides.
        if (dialog->ShowModal() != mrOk || dialog->GetModalResult() != mrOk) return false;
        job.Copies = StrToInt(dialog->CopiesE->GetText());
        job.Collate = dialog->CollateCB->GetChecked();
        ChosenPages(*dialog, this, job.PageNumbers, job.PrintPages);
        job.Reverse = dialog->ReverseCB->GetChecked();
    }

    // OnPrintReport runs before the preview is locked; OnAfterPrintReport runs after the unlock on
    // both the normal and the exception path.
    if (Report->OnPrintReport.Assigned()) Report->OnPrintReport(Report);
    TpvrCustomPreview* preview = AttachedPreview(Report);
    if (preview) preview->Lock();
    try {
        ParsePageRange(job.PageNumbers, job.Selection.get(), GetCount());
        // Set only when the text names pages but none were parsed; then PrintDocument is never
        // entered.
        job.NoneSelected = job.Selection->GetCount() == 0 && NamesPages(job.PageNumbers);
        if (!job.NoneSelected) PrintDocument(&job);
    } catch (...) {
        if (preview) preview->Unlock();
        if (Report->OnAfterPrintReport.Assigned()) Report->OnAfterPrintReport(Report);
        throw;
    }
    if (preview) preview->Unlock();
    if (Report->OnAfterPrintReport.Assigned()) Report->OnAfterPrintReport(Report);
    // Pages were asked for that the report does not have ("9" of five, "4-2", the even pages of
    // page 1): the user is told, rather than left with a print that never comes.
    if (!job.DocBegun && GetCount() > 0 && (job.NoneSelected || !Report->Terminated))
        ReportError(Report, Format(GetResources()->Get("clNoPagesToPrint"), {GetCount()}));
    return true;
}

void TpvrPreviewPages::PrintDocument(void* state) {
    auto& job = *static_cast<TPrintJobState*>(state);
    TpvrCustomPrinter* printer = GetReportPrinters()->CurrentPrinter();
    // The terminated flag is cleared first, so an earlier cancel does not stop this print.
    Report->SetTerminated(false);
    Report->DoProgressStart(kProgressPrint);
    const String name = Report->GetReportOptions()->Name;
    printer->SetTitle(name.empty() ? Report->FileName : name);
    // A copy count below 1 is raised to 1, so at least one pass always runs.
    if (job.Copies < 1) job.Copies = 1;
    job.DocBegun = false;
    job.Duplex = dmNone;
    try {
        // Collated: each copy is a full pass over the pages. Uncollated: one pass, and
        // PrintOnePage repeats each page Copies times.
        if (job.Collate) {
            for (Integer copy = 0; copy < job.Copies; ++copy) {
                PrintAllPages(&job);
                if (Report->Terminated) break;
                // With duplex and an odd page count, e.g. 3 pages, the third page lands on the
                // front of the second sheet; a blank page fills its back so the next copy starts
                // on a new sheet.
                if ((job.Duplex == dmVertical || job.Duplex == dmHorizontal) && job.PrintedInPass % 2 == 1) {
                    printer->BeginPage();
                    printer->EndPage();
                }
            }
        } else {
            PrintAllPages(&job);
        }
        // EndDoc is called only when a page began the document and the printer is still printing;
        // an Abort from PrintOnePage has already ended it.
        if (job.DocBegun && printer->GetPrinting()) printer->EndDoc();
    } catch (...) {
        // A document left open would keep the printer busy and its file half written.
        if (printer->GetPrinting()) printer->Abort();
        Report->DoProgressStop(kProgressPrint);
        throw;
    }
    Report->DoProgressStop(kProgressPrint);
}

void TpvrPreviewPages::PrintAllPages(void* state) {
    auto& job = *static_cast<TPrintJobState*>(state);
    job.PrintedInPass = 0;
    const Integer count = GetCount();
    // In reverse the loop runs from the last page back, e.g. count 5 with i 0 gives index 4; a
    // false result from PrintOnePage ends the pass.
    for (Integer i = 0; i < count; ++i)
        if (!PrintOnePage(state, job.Reverse ? count - 1 - i : i)) break;
}

bool TpvrPreviewPages::PrintOnePage(void* state, Integer index) {
    auto& job = *static_cast<TPrintJobState*>(state);
    // Pages that are out of range, not selected or of the wrong parity are skipped with true, so
    // the pass continues.
    if (index >= GetCount()) return true;
    if (!Selected(job.Selection.get(), index) || !OfParity(job.PrintPages, index)) return true;
    TpvrCustomPrinter* printer = GetReportPrinters()->CurrentPrinter();
    // A stop requested before this page aborts the open document and returns false; the collated
    // loop then breaks on Terminated.
    if (Report->Terminated) {
        if (printer->GetPrinting()) printer->Abort();
        return false;
    }
    TpvrReportPage* page = GetPage(index);
    if (!page) return true;
    // The first page of the report takes Bin; every other page takes BinOtherPages.
    const Integer bin = index == 0 ? page->Bin : page->BinOtherPages;
    const Integer width = Integer(Round(page->GetPaperWidth()));
    const Integer height = Integer(Round(page->GetPaperHeight()));
    // Paper sizes are compared after rounding to whole millimetres; before the first page DocBegun
    // is false, so settings are always applied once.
    const bool same = job.DocBegun && page->GetPaperSize() == job.Paper && width == job.Width &&
                      height == job.Height && bin == job.Bin && page->GetOrientation() == job.Orientation &&
                      page->Duplex == job.Duplex;
    if (!same)
        printer->ApplyPrintSettings(page->GetPaperSize(), page->GetPaperWidth(), page->GetPaperHeight(),
                                    page->GetOrientation(), bin, Integer(page->Duplex) + 1);
    if (!job.DocBegun) printer->BeginDoc();
    job.DocBegun = true;
    const Integer times = job.Collate ? 1 : job.Copies;
    for (Integer i = 0; i < times; ++i) {
        printer->BeginPage();
        const TPoint dpi = printer->GetDPI();
        // DPI is scaled against 96 pixels per inch; the printer margins are converted from
        // millimetres to device pixels at 25.4 mm per inch, e.g. a 5 mm margin at 600 dpi moves
        // the drawing by about -118 pixels.
        DrawPage(index, printer->GetCanvas(), dpi.x / 96.0L, dpi.y / 96.0L,
                 -printer->GetLeftMargin() * dpi.x / 25.4L, -printer->GetTopMargin() * dpi.y / 25.4L);
        Report->DoProgress(kProgressPrint, index + 1);
        printer->EndPage();
        // Processing messages lets a cancel set Terminated, which stops the remaining copies of
        // this page.
        Application->ProcessMessages();
        if (Report->Terminated) break;
    }
    job.PrintedInPass += 1;
    job.Paper = page->GetPaperSize();
    job.Width = width;
    job.Height = height;
    job.Bin = bin;
    job.Orientation = page->GetOrientation();
    job.Duplex = page->Duplex;
    // The cache is cleared after each page so pages that have been read from the stream can be
    // released again.
    ClearCache();
    return true;
}

bool TpvrPreviewPages::Export(TpvrCustomExportFilter* filter) {
    if (!filter) return false;
    filter->Report = Report;
    if (filter->ShowDialog && filter->ShowModal() != mrOk) return false;
    // A current page choice replaces any page numbers set on the filter.
    if (filter->CurPage) filter->PageNumbers = CurrentPageNumber(this);
    Report->SetTerminated(false);
    auto selection = std::make_unique<TStringList>();
    bool result = true;
    try {
        ParsePageRange(filter->PageNumbers, selection.get(), GetCount());
        // As in printing, a non-blank range that names no page exports nothing.
        if (selection->GetCount() > 0 || !NamesPages(filter->PageNumbers))
            ExportAllPages(filter, selection.get());
    } catch (const Exception& e) {
        result = false;
        Report->GetErrors()->Add(e.Message);
        ReportError(Report, GetResources()->Get("clErrors") + "\n" + Report->GetErrors()->GetText());
    }
    return result;
}

void TpvrPreviewPages::ExportAllPages(TpvrCustomExportFilter* filter, TStringList* selection) {
    // When Start refuses, nothing is locked, no progress starts and Finish is not called.
    if (!filter->Start()) return;
    TpvrCustomPreview* preview = AttachedPreview(Report);
    if (preview) {
        preview->Invalidate();
        preview->Lock();
    }
    if (filter->ShowProgress) Report->DoProgressStart(kProgressExport);
    // A 1x1 bitmap gives a canvas on which auto-width memos can measure themselves.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    // Run on both the normal and the exception path: unlock and repaint the preview, stop the
    // progress and call Finish.
    const auto done = [&] {
        if (preview) {
            preview->Unlock();
            preview->Invalidate();
        }
        if (filter->ShowProgress) Report->DoProgressStop(kProgressExport);
        filter->Finish();
    };
    try {
        const Integer count = GetCount();
        for (Integer index = 0; index < count; ++index) {
            if (Selected(selection, index)) ExportOnePage(filter, index, scratch.GetCanvas());
            // A stop is checked after each page, including unselected ones, and messages are
            // processed so that a cancel can come in.
            if (Report->Terminated) break;
            Application->ProcessMessages();
        }
    } catch (...) {
        done();
        throw;
    }
    done();
}

void TpvrPreviewPages::ExportOnePage(TpvrCustomExportFilter* filter, Integer index, TCanvas* scratch) {
    TpvrReportPage* page = GetPage(index);
    if (!page) return;
    if (filter->ShowProgress) Report->DoProgress(kProgressExport, index + 1);
    filter->StartPage(page, index);
    // With mirror margins, odd indices (even page numbers) use the right margin as their left one.
    const Extended left = page->MirrorMargins && index % 2 == 1 ? page->RightMargin : page->LeftMargin;
    page->SetLeft(left * pvrMillimetre);
    page->SetTop(page->TopMargin * pvrMillimetre);
    {
        // The background object is exported before the page's objects, over the page area inside
        // the margins, and is freed after export.
        std::unique_ptr<TpvrPictureView> background(new TpvrPictureView(nullptr));
        background->SetName("_pagebackground");
        background->Color = page->GetColor();
        background->GetFrame()->Assign(page->GetFrame());
        background->SetPicture(page->GetBackPicture());
        background->Stretched = true;
        background->KeepAspectRatio = false;
        background->SetBounds(page->GetLeft(), page->GetTop(),
                              page->GetWidth() - (page->LeftMargin + page->RightMargin) * pvrMillimetre,
                              page->GetHeight() - (page->TopMargin + page->BottomMargin) * pvrMillimetre);
        filter->ExportObject(background.get());
    }
    const Integer count = GetCount();
    for (TpvrComponent* object : page->AllObjects()) {
        if (auto* memo = dynamic_cast<TpvrCustomMemoView*>(object)) {
            // An active highlight's font is applied to the memo itself, so the exported memo keeps
            // it.
            if (memo->GetHighlight()->Active) memo->SetFont(memo->GetHighlight()->GetFont());
            memo->TotalPages = count;
            const WideString text = memo->GetMemo()->GetText();
            const WideString replaced = WithTotalPages(text, count);
            if (replaced != text) memo->GetMemo()->SetText(replaced);
            // An auto-width memo is drawn on the scratch canvas at scale 1 so that its width is
            // worked out before export.
            if (memo->AutoWidth) memo->Draw(scratch, 1, 1, 0, 0);
        }
        filter->ExportObject(object);
    }
    filter->FinishPage(page, index);
    // With a preview the page is moved back to 0,0 for drawing; without one, the cache is cleared
    // after each page.
    if (AttachedPreview(Report)) {
        page->SetLeft(0);
        page->SetTop(0);
    } else {
        ClearCache();
    }
}

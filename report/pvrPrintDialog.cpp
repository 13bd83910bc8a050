/*
 * Runs the report print dialog. FormCreate looks each control up by name, captions it from the
 * resources and draws the printer and copies pictures into image controls. FormShow fills the
 * printer box from the shared printer list, selects the current printer and remembers its index.
 * Picking a printer makes it current at once and shows its name and port. When the window hides,
 * Ok with "Print to file" asks for a file, with an extension that depends on the driver, and
 * stores it on the current printer; any other result makes the printer remembered at show time
 * current again.
 */
#include "report/pvrPrintDialog.h"

#include <vector>

#include "platform/runtime/Files.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Print.h"
#include "platform/winapi/WinCore.h"
#include "platform/winapi/WinEdit.h"
#include "report/pvrPrinter.h"
#include "report/pvrRes.h"
#include "report/pvrUtils.h"

namespace {

// The dynamic_cast gives null both when no component has the name and when it has another type, so
// every later use of a looked-up control checks it first.
template <typename T> T* Find(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(name));
}

// True when the named printer's driver writes PDF files: what it prints into a file is a PDF
// document, not printer data.
bool WritesPdf(const String& printerName) {
    // This first call, with no buffer, only reports in needed how many bytes the level-1 entries
    // take; needed staying 0 means there is nothing to search.
    DWORD needed = 0, returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    EnumPrintersA(flags, nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 1, buffer.data(), needed, &needed, &returned)) return false;
    const auto* entries = reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (!entries[i].pName || printerName != entries[i].pName || !entries[i].pDescription) continue;
        // "name,driver,location"
        const String description = entries[i].pDescription;
        // The description must start with the printer's own name and a comma, otherwise the driver
        // field cannot be found. For example, "Office" with "Office,PDF,Room 2" gives rest
        // "PDF,Room 2" and driver "PDF"; with no further comma, find gives npos and substr keeps
        // the whole rest.
        if (description.compare(0, printerName.size() + 1, printerName + ",") != 0) return false;
        const String rest = description.substr(printerName.size() + 1);
        return rest.substr(0, rest.find(',')) == "PDF";
    }
    return false;
}

// The pictures are drawn on a fuchsia ground, which DrawTransparentBitmap leaves out.
constexpr TColor kClear = clFuchsia;

// Resizes the image's bitmap and fills it with the transparent colour, so only what is drawn
// afterwards shows when it is drawn transparently.
TBitmap* CleanBitmap(TImage* image, Integer width, Integer height) {
    TBitmap* bitmap = image->GetPicture()->GetBitmap();
    bitmap->SetSize(width, height);
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->GetBrush()->SetColor(kClear);
    canvas->FillRect(TRect(0, 0, width, height));
    bitmap->SetTransparentColor(kClear);
    bitmap->SetTransparent(true);
    return bitmap;
}

// A printer seen from the front: the body, its paper slot and a sheet coming out.
void DrawPrinter(TImage* image) {
    if (!image) return;
    // At 16 × 16 the picture fits in front of the printer box's item text, which
    // PrintersCBDrawItem starts 24 pixels in.
    TCanvas* canvas = CleanBitmap(image, 16, 16)->GetCanvas();
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->Rectangle(TRect(4, 1, 12, 7));
    canvas->GetBrush()->SetColor(clSilver);
    canvas->Rectangle(TRect(1, 6, 15, 13));
    canvas->GetBrush()->SetColor(clGray);
    canvas->FillRect(TRect(3, 8, 13, 9));
    canvas->GetBrush()->SetColor(clLime);
    canvas->FillRect(TRect(12, 10, 14, 11));
    canvas->GetBrush()->SetColor(clWhite);
    canvas->Rectangle(TRect(4, 11, 12, 15));
}

// One sheet with its page number, at x, y (sheets are 18 × 24, each stack shifted by 4).
void DrawSheet(TCanvas* canvas, Integer x, Integer y, Integer number) {
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->Rectangle(TRect(x, y, x + 18, y + 24));
    canvas->GetFont()->SetName("Tahoma");
    canvas->GetFont()->SetHeight(-9);
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->TextOut(x + 6, y + 12, IntToStr(number));
    canvas->GetBrush()->SetStyle(bsSolid);
}

// Collated: two stacks 3-2-1; uncollated: three stacks of the same page twice.
void DrawCopies(TImage* image, bool collated) {
    if (!image) return;
    // At 100 × 42 every sheet fits. For collated, stack 0 puts pages 3, 2, 1 at x 0, 6, 12 and y
    // 12, 6, 0, so page 1 is drawn last, on top; stack 1 repeats this 48 further right, reaching x
    // 78. The lowest sheet ends at y 36.
    TCanvas* canvas = CleanBitmap(image, 100, 42)->GetCanvas();
    if (collated) {
        for (Integer stack = 0; stack < 2; ++stack)
            for (Integer sheet = 0; sheet < 3; ++sheet)
                DrawSheet(canvas, stack * 48 + sheet * 6, 12 - sheet * 6, 3 - sheet);
    } else {
        // Each uncollated stack is 32 wide and numbered 3 - stack, so stacks show pages 3, 2 and
        // 1, each twice; the last stack ends at x 64 + 6 + 18 = 88.
        for (Integer stack = 0; stack < 3; ++stack)
            for (Integer sheet = 0; sheet < 2; ++sheet)
                DrawSheet(canvas, stack * 32 + sheet * 6, 12 - sheet * 6, 3 - stack);
    }
}

} // namespace

TpvrPrintDialog::TpvrPrintDialog(TComponent* owner) : TForm(owner) { AfterConstruction(); }

void TpvrPrintDialog::FormCreate(TObject*) {
    // Any of these may be null when the form has no component of that name and type, which is why
    // every handler below checks the field it uses.
    Label12 = Find<TGroupBox>(this, "Label12");
    PrintersCB = Find<TComboBox>(this, "PrintersCB");
    PropButton = Find<TButton>(this, "PropButton");
    TypeL = Find<TLabel>(this, "TypeL");
    WhereL = Find<TLabel>(this, "WhereL");
    TypeL1 = Find<TLabel>(this, "TypeL1");
    WhereL1 = Find<TLabel>(this, "WhereL1");
    FileCB = Find<TCheckBox>(this, "FileCB");
    ReverseCB = Find<TCheckBox>(this, "ReverseCB");
    Label1 = Find<TGroupBox>(this, "Label1");
    AllRB = Find<TRadioButton>(this, "AllRB");
    CurPageRB = Find<TRadioButton>(this, "CurPageRB");
    PageNumbersRB = Find<TRadioButton>(this, "PageNumbersRB");
    PageNumbersE = Find<TEdit>(this, "PageNumbersE");
    DescrL = Find<TLabel>(this, "DescrL");
    Label2 = Find<TGroupBox>(this, "Label2");
    CopiesL = Find<TLabel>(this, "CopiesL");
    CopiesE = Find<TEdit>(this, "CopiesE");
    UpDown1 = Find<TUpDown>(this, "UpDown1");
    CollateCB = Find<TCheckBox>(this, "CollateCB");
    CollateL = Find<TLabel>(this, "CollateL");
    CopiesPB = Find<TPaintBox>(this, "CopiesPB");
    CollateImg = Find<TImage>(this, "CollateImg");
    NonCollateImg = Find<TImage>(this, "NonCollateImg");
    PrintL = Find<TLabel>(this, "PrintL");
    PrintPagesCB = Find<TComboBox>(this, "PrintPagesCB");
    OkB = Find<TButton>(this, "OkB");
    CancelB = Find<TButton>(this, "CancelB");
    PrinterImg = Find<TImage>(this, "PrinterImg");
    FileDlg = Find<TSaveDialog>(this, "FileDlg");

    TpvrResources* res = GetResources();
    SetCaption(res->GetNumbered(200));
    // The generic lambda takes any control type that has SetCaption and skips controls that were
    // not found.
    const auto caption = [res](auto* control, Integer id) {
        if (control) control->SetCaption(res->GetNumbered(id));
    };
    caption(Label12, 201);
    caption(DescrL, 9);
    caption(Label1, 202);
    caption(CopiesL, 203);
    caption(CollateL, 204);
    caption(Label2, 205);
    caption(PrintL, 206);
    caption(TypeL, 207);
    caption(WhereL, 208);
    caption(OkB, 1);
    caption(CancelB, 2);
    caption(PropButton, 209);
    caption(AllRB, 3);
    caption(CurPageRB, 4);
    caption(PageNumbersRB, 5);
    caption(FileCB, 210);
    caption(ReverseCB, 211);
    // Item 0 is selected, and the items are added in the order of their three resource keys.
    if (PrintPagesCB) {
        TStrings* items = PrintPagesCB->GetItems();
        items->Clear();
        items->Add(res->Get("ppAll"));
        items->Add(res->Get("ppOdd"));
        items->Add(res->Get("ppEven"));
        PrintPagesCB->SetItemIndex(0);
    }
    if (CopiesE) {
        // ES_NUMBER is added to the edit's existing window style, so the box takes only digits as
        // they are typed.
        HWND edit = CopiesE->GetHandle();
        SetWindowLongA(edit, GWL_STYLE, GetWindowLongA(edit, GWL_STYLE) | ES_NUMBER);
    }
    // Above 96 pixels per inch the owner-drawn rows get a fixed height of 19.
    if (PrintersCB && Screen->GetPixelsPerInch() > 96) PrintersCB->SetItemHeight(19);
    DrawPrinter(PrinterImg);
    DrawCopies(CollateImg, true);
    DrawCopies(NonCollateImg, false);
}

void TpvrPrintDialog::FormShow(TObject*) {
    TpvrPrinters* printers = GetReportPrinters();
    if (PrintersCB) {
        PrintersCB->GetItems()->Assign(printers->GetPrinters());
        PrintersCB->SetItemIndex(printers->GetCurrentPrinterIndex());
        // Called by hand so that the type and location labels show the selected printer and that
        // printer is made current and initialised before the user clicks anything.
        PrintersCBClick(nullptr);
    }
    // Read after the selection above, so a cancelled window restores the printer that was current
    // when the window opened.
    OldIndex = printers->GetCurrentPrinterIndex();
    if (CopiesPB) CopiesPB->Invalidate();
    // The label's caption comes from the resources and its width varies with it, so the combo box
    // is placed 11 pixels after the label's right edge each time the window is shown.
    if (PrintPagesCB && PrintL) PrintPagesCB->SetLeft(PrintL->GetLeft() + PrintL->GetWidth() + 11);
}

void TpvrPrintDialog::FormHide(TObject*) {
    TpvrPrinters* printers = GetReportPrinters();
    if (GetModalResult() == mrOk) {
        TpvrCustomPrinter* printer = printers->CurrentPrinter();
        // The file name is cleared first, so a file chosen for an earlier print does not carry
        // over when this one goes to the printer.
        if (printer) printer->SetFileName("");
        // An unset HasPagesToPrint counts as true, so the file is asked for.
        if (FileCB && FileCB->GetChecked() && (!HasPagesToPrint || HasPagesToPrint())) {
            // A printer that writes PDF files prints into a ".pdf" file, every other one into ".prn".
            const bool pdf = printer && WritesPdf(printer->GetName());
            const String file = ChooseFile(pdf ? ".pdf" : ".prn");
            if (!file.empty()) {
                if (printer) printer->SetFileName(file);
            } else {
                // Cancelling the file dialog turns Ok into Cancel, so the caller does not print.
                SetModalResult(mrCancel);
            }
        }
    } else {
        // Choosing another printer in the box made it current at once; this puts the earlier one
        // back.
        printers->SetCurrentPrinterIndex(OldIndex);
    }
}

// Both the filter and the options are saved first and restored before returning, so the dialog is
// left as it was found whatever happens in the loop.
String TpvrPrintDialog::ChooseFile(const String& extension) {
    if (!FileDlg) return String();
    const String filter = FileDlg->GetFilter();
    if (extension == ".pdf") FileDlg->SetFilter("PDF files (*.pdf)|*.pdf");
    // The file dialog's overwrite prompt asks about the file printed into, which has the
    // printer's extension whatever the name chosen has: the dialog itself is kept from asking
    // about the name as chosen.
    const TOpenOptions options = FileDlg->GetOptions();
    // The original options are still held in options, and the loop below checks them to decide
    // whether to ask.
    FileDlg->SetOptions(options - TOpenOptions{ofOverwritePrompt});
    String file;
    while (FileDlg->Execute()) {
        // The extension is forced: with ".pdf", "report.txt" becomes "report.pdf", and that is the
        // name checked and returned.
        file = ChangeFileExt(FileDlg->GetFileName(), extension);
        // Without the prompt in the original options the name is taken at once; otherwise the loop
        // leaves only when ConfirmReplace agrees.
        if (!options.Contains(ofOverwritePrompt) || ConfirmReplace(file)) break;
        // No: the dialog again with that name, as the save dialogs do.
        FileDlg->SetFileName(file);
        // Cleared so that cancelling the dialog shown again returns an empty name.
        file.clear();
    }
    FileDlg->SetOptions(options);
    FileDlg->SetFilter(filter);
    return file;
}

void TpvrPrintDialog::FormKeyDown(TObject*, Word& key, TShiftState) {
    if (key == VK_F1) GetResources()->Help(this);
}

void TpvrPrintDialog::PrintersCBDrawItem(TWinControl* control, Integer index, TRect rect, TOwnerDrawState) {
    auto* combo = dynamic_cast<TComboBox*>(control);
    if (!combo) return;
    TCanvas* canvas = combo->GetCanvas();
    // The whole row is filled first with the canvas's current brush, so nothing from the previous
    // drawing stays behind the picture and text.
    canvas->FillRect(rect);
    if (PrinterImg)
        DrawTransparentBitmap(canvas, rect.left + 2, rect.top, PrinterImg->GetPicture()->GetBitmap());
    // The combo box can pass an index of -1, for example for an edit area with nothing selected,
    // so only valid indexes get text.
    if (index >= 0 && index < combo->GetItems()->GetCount())
        canvas->TextOut(rect.left + 24, rect.top + 1, combo->GetItems()->GetStrings(index));
}

void TpvrPrintDialog::PrintersCBClick(TObject*) {
    if (!PrintersCB) return;
    TpvrPrinters* printers = GetReportPrinters();
    // The new selection becomes the current printer and is initialised straight away, which is why
    // FormHide restores OldIndex when the window is cancelled.
    printers->SetCurrentPrinterIndex(PrintersCB->GetItemIndex());
    TpvrCustomPrinter* printer = printers->CurrentPrinter();
    if (!printer) return;
    if (TypeL1) TypeL1->SetCaption(printer->GetName());
    if (WhereL1) WhereL1->SetCaption(printer->GetPort());
}

void TpvrPrintDialog::PropButtonClick(TObject*) {
    // Acts on the current printer, which is the one selected in the box because PrintersCBClick
    // makes each selection current.
    if (TpvrCustomPrinter* printer = GetReportPrinters()->CurrentPrinter()) printer->ShowPropertiesDialog();
}

void TpvrPrintDialog::PageNumbersEEnter(TObject*) {
    // Typing page numbers chooses that range without the user having to click its radio button.
    if (PageNumbersRB) PageNumbersRB->SetChecked(true);
}

void TpvrPrintDialog::PageNumbersRBClick(TObject*) {
    // Focus moves only when the form is visible and the edit can take focus, because SetFocus
    // needs a focusable control.
    if (GetVisible() && PageNumbersE && PageNumbersE->CanFocus()) PageNumbersE->SetFocus();
}

void TpvrPrintDialog::CollateLClick(TObject*) {
    // Lets the label work as part of the check box.
    if (CollateCB) CollateCB->SetChecked(!CollateCB->GetChecked());
}

// Repaints straight away rather than invalidating, so the picture follows the box at once.
void TpvrPrintDialog::CollateCBClick(TObject*) { CopiesPBPaint(nullptr); }

void TpvrPrintDialog::CopiesPBPaint(TObject*) {
    if (!CopiesPB) return;
    TCanvas* canvas = CopiesPB->GetCanvas();
    canvas->GetBrush()->SetColor(clWindow);
    canvas->FillRect(TRect(0, 0, CopiesPB->GetWidth(), CopiesPB->GetHeight()));
    // The check box picks the picture, and with no collate box the uncollated one is shown.
    TImage* image = CollateCB && CollateCB->GetChecked() ? CollateImg : NonCollateImg;
    if (image) DrawTransparentBitmap(canvas, 0, 0, image->GetPicture()->GetBitmap());
}

// Publishes each handler under its own name.
KOV_PUBLISHED(TpvrPrintDialog) {
    Method("FormCreate", &TpvrPrintDialog::FormCreate);
    Method("FormShow", &TpvrPrintDialog::FormShow);
    Method("FormHide", &TpvrPrintDialog::FormHide);
    Method("FormKeyDown", &TpvrPrintDialog::FormKeyDown);
    Method("PrintersCBDrawItem", &TpvrPrintDialog::PrintersCBDrawItem);
    Method("PrintersCBClick", &TpvrPrintDialog::PrintersCBClick);
    Method("PropButtonClick", &TpvrPrintDialog::PropButtonClick);
    Method("PageNumbersEEnter", &TpvrPrintDialog::PageNumbersEEnter);
    Method("PageNumbersRBClick", &TpvrPrintDialog::PageNumbersRBClick);
    Method("CollateLClick", &TpvrPrintDialog::CollateLClick);
    Method("CollateCBClick", &TpvrPrintDialog::CollateCBClick);
    Method("CopiesPBPaint", &TpvrPrintDialog::CopiesPBPaint);
}

namespace {
// The lambda runs once during static initialisation, so the class is registered without any call
// from elsewhere.
const bool kPrintDialogRegistered = [] {
    RegisterClasses({TpvrPrintDialog::StaticClass()});
    return true;
}();
} // namespace

/*
 * Wraps the system's printers for the reports. TpvrPrinters lists the installed printers as
 * parallel name and object lists, falls back to a single virtual printer when none is installed,
 * and initialises a printer when it becomes current. TpvrPrinter opens its printer, reads the
 * device mode, and keeps a device context (while printing) or an information context whose metrics
 * give paper size and margins in millimetres. It prints documents either through the GDI document
 * calls or as raw spooler data. TpvrVirtualPrinter has fixed 600 dpi metrics and sizes from the
 * paper table. One shared list is made on first use by GetReportPrinters and freed by
 * FreeReportPrinters.
 */
#include "report/pvrPrinter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "report/pvrRes.h"

const TPaperInfo PaperInfo[PaperCount] = {
    {1, "", 2159, 2794},  {2, "", 2159, 2794},   {3, "", 2794, 4318},  {4, "", 4318, 2794},
    {5, "", 2159, 3556},  {6, "", 1397, 2159},   {7, "", 1842, 2667},  {8, "", 2970, 4200},
    {9, "", 2100, 2970},  {10, "", 2100, 2970},  {11, "", 1480, 2100}, {12, "", 2500, 3540},
    {13, "", 1820, 2570}, {14, "", 2159, 3302},  {15, "", 2150, 2750}, {16, "", 2540, 3556},
    {17, "", 2794, 4318}, {18, "", 2159, 2794},  {19, "", 984, 2254},  {20, "", 1048, 2413},
    {21, "", 1143, 2635}, {22, "", 1206, 2794},  {23, "", 1270, 2921}, {24, "", 4318, 5588},
    {25, "", 5588, 8636}, {26, "", 8636, 11176}, {27, "", 1100, 2200}, {28, "", 1620, 2290},
    {29, "", 3240, 4580}, {30, "", 2290, 3240},  {31, "", 1140, 1620}, {32, "", 1140, 2290},
    {33, "", 2500, 3530}, {34, "", 1760, 2500},  {35, "", 1760, 1250}, {36, "", 1100, 2300},
    {37, "", 984, 1905},  {38, "", 921, 1651},   {39, "", 3778, 2794}, {40, "", 2159, 3048},
    {41, "", 2159, 3302}, {42, "", 2500, 3530},  {43, "", 1000, 1480}, {44, "", 2286, 2794},
    {45, "", 2540, 2794}, {46, "", 3810, 2794},  {47, "", 2200, 2200}, {50, "", 2413, 3048},
    {51, "", 2413, 3810}, {52, "", 2969, 4572},  {53, "", 2355, 3223}, {54, "", 2159, 2794},
    {55, "", 2100, 2970}, {56, "", 2413, 3048},  {57, "", 2270, 3560}, {58, "", 3050, 4870},
    {59, "", 2159, 3223}, {60, "", 2100, 3300},  {61, "", 1480, 2100}, {62, "", 1820, 2570},
    {63, "", 3220, 4450}, {64, "", 1740, 2350},  {65, "", 2010, 2760}, {66, "", 4200, 5940},
    {67, "", 2970, 4200}, {68, "", 3220, 4450},
};

// Linear search by number, giving tenths of the stored values: entry 9, {2100, 2970}, gives 210 ×
// 297, the same as the virtual printer's default size. When the number is absent it returns false
// and leaves width and height unchanged.
bool GetPaperDimensions(Integer paper, Extended& width, Extended& height) {
    for (const TPaperInfo& info : PaperInfo) {
        if (info.Typ == paper) {
            width = Extended(info.X) / 10;
            height = Extended(info.Y) / 10;
            return true;
        }
    }
    return false;
}

// ---- Canvas ------------------------------------------------------------------------------------

void TpvrPrinterCanvas::UpdateFont() {
    // The size is read before the resolution changes and set again after it, so the font keeps its
    // point size while its pixel height follows the printer's vertical dpi. A dpi of 0, or one
    // already in use, changes nothing.
    if (!Printer) return;
    const Integer dpi = Printer->GetDPI().y;
    TFont* font = GetFont();
    if (dpi <= 0 || font->GetPixelsPerInch() == dpi) return;
    const Integer size = font->GetSize();
    font->SetPixelsPerInch(dpi);
    font->SetSize(size);
}

void TpvrPrinterCanvas::Changing() {
    // The font is adjusted before the inherited change handling runs, so text is drawn at the
    // printer's resolution.
    UpdateFont();
    inherited::Changing();
}

// ---- Printer -----------------------------------------------------------------------------------

namespace {

// Stores a small integer in the object slot of a string list; NumberAt casts it back, so paper and
// bin numbers travel with their names.
TObject* NumberObject(Integer number) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(number)); }

constexpr Extended MillimetresPerInch = 25.4;

} // namespace

TpvrCustomPrinter::TpvrCustomPrinter(const String& name, const String& port)
    : FBins(std::make_unique<TStringList>()), FCanvas(std::make_unique<TpvrPrinterCanvas>()), FName(name),
      FPapers(std::make_unique<TStringList>()), FPort(port) {
    // Index 0 of each list is always the default bin and the custom paper; Init skips driver
    // entries with these numbers so they are not listed twice.
    FBins->AddObject(GetResources()->Get("prDefault"), NumberObject(pvrDefaultBin));
    FPapers->AddObject(GetResources()->Get("prCustom"), NumberObject(pvrCustomPaper));
    FCanvas->Printer = this;
}

TpvrCustomPrinter::~TpvrCustomPrinter() = default;

Integer TpvrCustomPrinter::NumberAt(TStrings* list, Integer index) {
    return Integer(reinterpret_cast<intptr_t>(list->GetObjects(index)));
}

Integer TpvrCustomPrinter::PaperIndex(Integer paper) const {
    for (Integer i = 0; i < FPapers->GetCount(); ++i)
        if (NumberAt(FPapers.get(), i) == paper) return i;
    return -1;
}

Integer TpvrCustomPrinter::PaperNumber(const String& name) const {
    const Integer i = FPapers->IndexOf(name);
    // An unknown name falls back to index 0, the custom paper number.
    return NumberAt(FPapers.get(), i < 0 ? 0 : i);
}

TpvrPrinter::TpvrPrinter(const String& name, const String& port) : TpvrCustomPrinter(name, port) {}

TpvrPrinter::~TpvrPrinter() {
    // The canvas lets go of the context before it is deleted, so it never holds a deleted handle.
    FCanvas->SetHandle(nullptr);
    if (FDC) DeleteDC(FDC);
    if (FHandle) ClosePrinter(FHandle);
}

void TpvrPrinter::RecreateDC() {
    FCanvas->SetHandle(nullptr);
    if (FDC) DeleteDC(FDC);
    // A real device context is made only while printing; otherwise an information context, which
    // only answers queries, is enough. Both use the current device mode.
    FDC = FPrinting ? CreateDCA(FDriver.c_str(), FName.c_str(), nullptr, FMode.get())
                    : CreateICA(FDriver.c_str(), FName.c_str(), nullptr, FMode.get());
    FCanvas->SetHandle(FDC);
    FCanvas->Refresh();
    // Refresh makes the canvas take up its settings on the new handle, and UpdateFont then scales
    // the font to this context's dpi.
    FCanvas->UpdateFont();
}

void TpvrPrinter::UpdatePrinterMetrics() {
    // The metrics are converted from device pixels to millimetres. At 600 dpi, a physical width of
    // 4960 pixels gives 4960 / 600 × 25.4 ≈ 210 mm, and the right margin is what the paper width
    // leaves after the printable width and the left offset.
    FDPI = TPoint(GetDeviceCaps(FDC, LOGPIXELSX), GetDeviceCaps(FDC, LOGPIXELSY));
    if (FDPI.x == 0 || FDPI.y == 0) throw EPrinter("Printer selected is not valid");
    FPaperHeight = Extended(GetDeviceCaps(FDC, PHYSICALHEIGHT)) / FDPI.y * MillimetresPerInch;
    FPaperWidth = Extended(GetDeviceCaps(FDC, PHYSICALWIDTH)) / FDPI.x * MillimetresPerInch;
    FLeftMargin = Extended(GetDeviceCaps(FDC, PHYSICALOFFSETX)) / FDPI.x * MillimetresPerInch;
    FTopMargin = Extended(GetDeviceCaps(FDC, PHYSICALOFFSETY)) / FDPI.y * MillimetresPerInch;
    FRightMargin =
        FPaperWidth - Extended(GetDeviceCaps(FDC, HORZRES)) / FDPI.x * MillimetresPerInch - FLeftMargin;
    FBottomMargin =
        FPaperHeight - Extended(GetDeviceCaps(FDC, VERTRES)) / FDPI.y * MillimetresPerInch - FTopMargin;
}

void TpvrPrinter::Init() {
    // Every failure below returns before FInitialized is set, so the next call tries again.
    if (FInitialized) return;
    // A handle kept from an earlier attempt is reused.
    if (!FHandle && !OpenPrinterA(const_cast<LPSTR>(FName.c_str()), &FHandle, nullptr)) {
        FHandle = nullptr;
        return;
    }
    const LONG size =
        DocumentPropertiesA(nullptr, FHandle, const_cast<LPSTR>(FName.c_str()), nullptr, nullptr, 0);
    if (size <= 0) return;
    // The platform's device mode is this structure; a larger size only carries driver data.
    FMode = std::make_unique<DEVMODEA>();
    // With DM_OUT_BUFFER the driver writes its current settings into FMode. On failure FMode is
    // reset, so the methods that need a device mode return early.
    if (DocumentPropertiesA(nullptr, FHandle, const_cast<LPSTR>(FName.c_str()), FMode.get(), nullptr,
                            DM_OUT_BUFFER) < 0) {
        FMode.reset();
        return;
    }
    RecreateDC();
    UpdatePrinterMetrics();
    // The driver's starting paper, size and orientation are kept as defaults before anything
    // changes them.
    FDefaultPaper = FMode->dmPaperSize;
    FDefaultPaperWidth = FPaperWidth;
    FDefaultPaperHeight = FPaperHeight;
    FDefaultOrientation = FMode->dmOrientation != DMORIENT_PORTRAIT ? poLandscape : poPortrait;
    FPaper = FDefaultPaper;
    FOrientation = FDefaultOrientation;

    // Papers and bins: the buffers are as large as the driver says it needs.
    const int paperCount = DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_PAPERS, nullptr, FMode.get());
    if (paperCount > 0) {
        std::vector<WORD> numbers(paperCount);
        std::vector<char> names(std::size_t(paperCount) * CCHPAPERNAME + 1);
        // std::min keeps the loop inside the buffers even if the second call reports more entries
        // than the first.
        const int n =
            std::min(paperCount, DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_PAPERS,
                                                     reinterpret_cast<LPSTR>(numbers.data()), FMode.get()));
        DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_PAPERNAMES, names.data(), FMode.get());
        for (int i = 0; i < n; ++i) {
            if (numbers[i] == pvrCustomPaper) continue;
            const char* slot = names.data() + std::size_t(i) * CCHPAPERNAME;
            // Slot names need not end in a zero inside their slot, so strnlen bounds each one by
            // the slot width.
            FPapers->AddObject(String(slot, strnlen(slot, CCHPAPERNAME)), NumberObject(numbers[i]));
        }
    }
    const int binCount = DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_BINS, nullptr, FMode.get());
    if (binCount > 0) {
        std::vector<WORD> numbers(binCount);
        std::vector<char> names(std::size_t(binCount) * CCHBINNAME + 1);
        const int n =
            std::min(binCount, DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_BINS,
                                                   reinterpret_cast<LPSTR>(numbers.data()), FMode.get()));
        DeviceCapabilitiesA(FName.c_str(), FPort.c_str(), DC_BINNAMES, names.data(), FMode.get());
        for (int i = 0; i < n; ++i) {
            if (numbers[i] == pvrDefaultBin) continue;
            const char* slot = names.data() + std::size_t(i) * CCHBINNAME;
            FBins->AddObject(String(slot, strnlen(slot, CCHBINNAME)), NumberObject(numbers[i]));
        }
    }
    // -1 means no bin was picked in the driver's properties dialog; ApplyPrintSettings then uses
    // the bin it is given.
    FBin = -1;
    FInitialized = true;
}

void TpvrPrinter::SetPaperLayout(Integer paper, Extended width, Extended height,
                                 TPrinterOrientation orientation) {
    if (!FMode) return;
    if (paper == pvrCustomPaper) {
        // The device mode gets paper number 9 with the requested orientation and its metrics are
        // measured, and then width and height are replaced by the custom ones. FPaper is left as
        // the custom number.
        SetPaperLayout(9, width, height, orientation);
        FPaperWidth = width;
        FPaperHeight = height;
    } else {
        // Only orientation and paper size are marked as set.
        FMode->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
        FMode->dmPaperSize = SHORT(paper);
        FMode->dmOrientation = orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        RecreateDC();
        UpdatePrinterMetrics();
    }
    FPaper = paper;
    FOrientation = orientation;
}

void TpvrPrinter::ApplyPrintSettings(Integer paper, Extended width, Extended height,
                                     TPrinterOrientation orientation, Integer bin, Integer duplex) {
    if (!FMode) return;
    // Fields are added to those already set, so choices from the properties dialog stay marked.
    FMode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE;
    // Duplex 1 leaves the duplex field unmarked, 4 asks for simplex, and 2 or 3 is passed on as it
    // is; other values change nothing.
    if (duplex != 1) FMode->dmFields |= DM_DUPLEX;
    if (paper == pvrCustomPaper) {
        FMode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // Custom sizes go in tenths and are clamped to the SHORT range: a width of 210 becomes
        // 2100.
        FMode->dmPaperLength = SHORT(std::clamp<Extended>(Round(height * 10), 0, 32767));
        FMode->dmPaperWidth = SHORT(std::clamp<Extended>(Round(width * 10), 0, 32767));
    } else {
        FMode->dmPaperLength = 0;
        FMode->dmPaperWidth = 0;
    }
    FMode->dmPaperSize = SHORT(paper);
    FMode->dmOrientation = orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    FMode->dmCopies = 1;
    // A bin picked in the properties dialog wins over the bin passed in.
    if (FBin != -1) bin = FBin;
    if (bin != pvrDefaultBin) FMode->dmDefaultSource = SHORT(bin);
    if (duplex == 4)
        FMode->dmDuplex = DMDUP_SIMPLEX;
    else if (duplex == 2 || duplex == 3)
        FMode->dmDuplex = SHORT(duplex);
    if (FDC) {
        FCanvas->SetHandle(nullptr);
        // ResetDCA applies the new mode to the existing context. When it fails the old context is
        // kept.
        if (HDC dc = ResetDCA(FDC, FMode.get())) FDC = dc;
        FCanvas->SetHandle(FDC);
        FCanvas->Refresh();
    }
    UpdatePrinterMetrics();
    FPaper = paper;
    FOrientation = orientation;
}

void TpvrPrinter::BeginDoc() {
    // Set before RecreateDC so that a real device context, not an information one, is created for
    // StartDoc.
    FPrinting = true;
    DOCINFOA info;
    info.cbSize = 20;
    info.lpszDocName = FTitle.c_str();
    // An empty file name gives a null output, so the document goes to the printer.
    info.lpszOutput = FFileName.empty() ? nullptr : FFileName.c_str();
    RecreateDC();
    if (StartDocA(FDC, &info) > 0) return;
    // No document, so no page can print: the user learns why (the file that could not be made
    // and the system's reason) rather than being left with no file and no word.
    const String reason = PrintStartFailureText();
    // On failure the printer goes back to its non-printing state, with an information context and
    // no file, before the error is raised, so it can still be used afterwards.
    FPrinting = false;
    FFileName.clear();
    RecreateDC();
    throw EPrinter(reason);
}

void TpvrPrinter::BeginPage() { StartPage(FDC); }

void TpvrPrinter::EndPage() { ::EndPage(FDC); }

bool TpvrPrinter::FinishDoc() {
    bool ended = true;
    try {
        // An exception from EndDoc is swallowed and leaves ended true. Either way the state below
        // is reset.
        ended = ::EndDoc(FDC) > 0;
    } catch (...) {
    }
    FPrinting = false;
    // The file belongs to this document only: later documents go to the printer again.
    FFileName.clear();
    RecreateDC();
    // The bin picked in the properties dialog applies to this one document.
    FBin = -1;
    return ended;
}

void TpvrPrinter::EndDoc() {
    // A document that could not be finished (its file cut short by a full disk, and removed)
    // was not printed: the user learns why rather than finding no file, or half of one.
    if (!FinishDoc()) throw EPrinter(PrintStartFailureText());
}

void TpvrPrinter::Abort() {
    // The outcome of FinishDoc is ignored, so aborting never raises the end-of-document error.
    AbortDoc(FDC);
    FinishDoc();
}

void TpvrPrinter::BeginRawDoc() {
    // FPrinting stays false here, so only an information context is made; the raw data goes
    // through the printer handle instead.
    RecreateDC();
    DOC_INFO_1A info;
    info.pDocName = const_cast<LPSTR>(FTitle.c_str());
    // "RAW" makes the spooler pass the data to the printer unchanged. The document and page are
    // opened here, and EndRawDoc closes them in reverse order.
    info.pDatatype = const_cast<LPSTR>("RAW");
    StartDocPrinterA(FHandle, 1, reinterpret_cast<BYTE*>(&info));
    StartPagePrinter(FHandle);
}

void TpvrPrinter::EndRawDoc() {
    EndPagePrinter(FHandle);
    EndDocPrinter(FHandle);
}

void TpvrPrinter::WriteRawData(const String& data) {
    DWORD written = 0;
    // The whole string goes to the spooler in a single call, as its bytes stand.
    WritePrinter(FHandle, data.data(), DWORD(data.size()), &written);
}

void TpvrPrinter::ShowPropertiesDialog() {
    if (!FMode) return;
    HWND parent = nullptr;
    // The active form owns the driver's dialog.
    if (TForm* form = Screen->GetActiveForm()) parent = form->GetHandle();
    DEVMODEA in = *FMode;
    // The dialog starts from a copy of the current mode, and the driver writes the result back
    // into FMode. A positive result means the user confirmed; only then is the chosen paper source
    // kept as FBin and the context rebuilt.
    if (DocumentPropertiesA(parent, FHandle, const_cast<LPSTR>(FName.c_str()), FMode.get(), &in,
                            DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT) > 0) {
        FBin = FMode->dmDefaultSource;
        RecreateDC();
    }
}

// ---- Virtual printer -----------------------------------------------------------------------------

void TpvrVirtualPrinter::Init() {
    if (FInitialized) return;
    // Fixed metrics stand in for a device: 600 dpi, with paper number 9 at 210 × 297 as the
    // default.
    FDPI = TPoint(600, 600);
    FDefaultPaper = 9;
    FDefaultOrientation = poPortrait;
    FDefaultPaperWidth = 210;
    FDefaultPaperHeight = 297;
    // Every table entry is listed after the custom paper the constructor added.
    for (const TPaperInfo& info : PaperInfo)
        FPapers->AddObject(info.Name, NumberObject(info.Typ));
    FBin = -1;
    FInitialized = true;
}

void TpvrVirtualPrinter::SetPaperLayout(Integer paper, Extended width, Extended height,
                                        TPrinterOrientation orientation) {
    Extended w = 0, h = 0;
    // Known numbers take their size from the table, swapped for landscape: number 9 in landscape
    // is 297 × 210. Custom paper, or a number not in the table, uses the width and height given.
    if (paper != pvrCustomPaper && GetPaperDimensions(paper, w, h)) {
        FPaper = paper;
        FPaperWidth = orientation == poLandscape ? h : w;
        FPaperHeight = orientation == poLandscape ? w : h;
    } else {
        FPaper = pvrCustomPaper;
        FPaperWidth = width;
        FPaperHeight = height;
    }
    FOrientation = orientation;
    // Each margin is a fixed 4.
    FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 4;
}

void TpvrVirtualPrinter::ApplyPrintSettings(Integer paper, Extended width, Extended height,
                                            TPrinterOrientation orientation, Integer bin, Integer) {
    // Duplex is ignored here, and the bin is kept as given.
    SetPaperLayout(paper, width, height, orientation);
    FBin = bin;
}

// ---- The list of printers -------------------------------------------------------------------------

TpvrPrinters::TpvrPrinters() : FPrinters(std::make_unique<TStringList>()) {
    // With no installed printer, a single virtual printer is added so that there is always
    // something to lay reports out on; -1 chooses the system's default printer.
    FillPrinters();
    if (!FPrinterObjects.empty()) {
        FHasInstalledPrinters = true;
        SetCurrentPrinterIndex(-1);
    } else {
        FPrinterObjects.push_back(std::make_unique<TpvrVirtualPrinter>(GetResources()->Get("prVirtual"), ""));
        FPrinters->Add(FPrinterObjects.back()->GetName());
        FHasInstalledPrinters = false;
        SetCurrentPrinterIndex(0);
    }
}

TpvrPrinters::~TpvrPrinters() = default;

void TpvrPrinters::Clear() {
    // The owned printer objects are destroyed, and the name list is emptied so the two lists stay
    // parallel.
    FPrinterObjects.clear();
    FPrinters->Clear();
}

void TpvrPrinters::FillPrinters() {
    Clear();
    DWORD needed = 0, returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // Level 4 gives only names and attributes, so printers are created with an empty port.
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0) return;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &returned)) return;
    const auto* entries = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        // A missing name becomes an empty string, so the name list and the object list keep the
        // same indexes.
        const String name = entries[i].pPrinterName ? entries[i].pPrinterName : "";
        FPrinterObjects.push_back(std::make_unique<TpvrPrinter>(name, ""));
        FPrinters->Add(name);
    }
}

TpvrCustomPrinter* TpvrPrinters::Items(Integer index) const {
    // Out-of-range indexes, including -1, give null, so callers such as CurrentPrinter must check
    // the result.
    if (index < 0 || index >= Count()) return nullptr;
    return FPrinterObjects[std::size_t(index)].get();
}

Integer TpvrPrinters::IndexOf(const String& name) const {
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiCompareText(FPrinterObjects[std::size_t(i)]->GetName(), name) == 0) return i;
    return -1;
}

void TpvrPrinters::SetCurrentPrinterIndex(Integer index) {
    if (index == -1) {
        index = IndexOf(DefaultPrinterName());
        // No printer has the default name: the first one prints rather than none.
        if (index == -1 && Count() > 0) index = 0;
    }
    // Indexes that are still invalid are ignored, leaving the current printer as it was.
    if (index < 0 || index >= Count()) return;
    FCurrentPrinterIndex = index;
    // Init runs on each selection but does its work only once per printer, or until it succeeds.
    FPrinterObjects[std::size_t(index)]->Init();
}

TpvrCustomPrinter* TpvrPrinters::CurrentPrinter() const { return Items(FCurrentPrinterIndex); }

String TpvrPrinters::DefaultPrinterName() {
    char text[80] = {};
    // The profile's device entry holds the name followed by further comma-separated fields;
    // everything from the first comma is dropped.
    GetProfileStringA("windows", "device", "", text, sizeof(text) - 1);
    String name = text;
    const auto comma = name.find(',');
    if (comma != String::npos) name.resize(comma);
    return name;
}

namespace {

std::unique_ptr<TpvrPrinters>& ReportPrinters() {
    // A function-local static, so the list exists only once GetReportPrinters makes it.
    static std::unique_ptr<TpvrPrinters> printers;
    return printers;
}

} // namespace

TpvrPrinters* GetReportPrinters() {
    // The list is built, and the printers enumerated, on the first call after start-up or after
    // FreeReportPrinters.
    if (!ReportPrinters()) ReportPrinters() = std::make_unique<TpvrPrinters>();
    return ReportPrinters().get();
}

// Destroys every printer object; the next GetReportPrinters enumerates the printers again.
void FreeReportPrinters() { ReportPrinters().reset(); }

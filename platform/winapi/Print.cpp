// The printer calls over the installed printer backend: the list, handles, device modes and
// what they may hold, capabilities, the default printer, printer contexts and documents.
#include "platform/winapi/Print.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"
#include "platform/winapi/GdiPrinter.h"
#include "platform/winapi/PrintBackend.h"
#include "platform/winapi/WinError.h"

namespace {

// The backend every printer call goes through. It is atomic so PrintSetBackend can swap it while
// other threads read it. While it is null the printer list is empty, and raw jobs sent to a
// printer fail with ERROR_NOT_SUPPORTED.
std::atomic<TPrintBackend*> InstalledBackend{nullptr};

// Returns a fresh copy of the backend's list on each call, so callers may move entries out of it.
// It is empty when no backend is installed.
std::vector<TPrinterInfo> AllPrinters() {
    TPrintBackend* backend = InstalledBackend.load();
    return backend ? backend->Printers() : std::vector<TPrinterInfo>();
}

// A printer by name: the same name, or else the same without regard to case.
bool FindPrinter(const char* name, TPrinterInfo& out) {
    // A null name matches nothing, so OpenPrinterA, CreateDCA and DeviceCapabilitiesA fail with
    // ERROR_INVALID_PRINTER_NAME when given no name.
    if (!name) return false;
    std::vector<TPrinterInfo> printers = AllPrinters();
    // Two passes let an exact match win over a case-insensitive one. With printers "laser" then
    // "Laser", the name "Laser" picks the second even though the first comes earlier.
    for (int pass = 0; pass < 2; ++pass)
        for (TPrinterInfo& p : printers)
            if (pass == 0 ? p.Name == name : AnsiSameText(p.Name, name)) {
                // Moving the entry out is harmless because printers is this call's own copy.
                out = std::move(p);
                return true;
            }
    return false;
}

// Picks the printer flagged Default, else the first in the list, and is false only when the list
// is empty. EnumPrintersA uses it for PRINTER_ENUM_DEFAULT and GetProfileStringA for the
// windows/device key.
bool DefaultPrinter(TPrinterInfo& out) {
    std::vector<TPrinterInfo> printers = AllPrinters();
    for (TPrinterInfo& p : printers)
        if (p.Default) {
            out = std::move(p);
            return true;
        }
    if (printers.empty()) return false;
    out = std::move(printers.front());
    return true;
}

// ---- Printer handles ---------------------------------------------------------------------------

struct PrinterHandle {
    // The name as the backend spelled it. Later calls look the printer up again by this name, so a
    // printer removed after OpenPrinterA makes DocumentPropertiesA fail with
    // ERROR_INVALID_PRINTER_NAME.
    String Name;
    // The raw document open on the handle, if any.
    std::unique_ptr<TRawPrintJob> Raw;
    // Set by StartPagePrinter and cleared by EndPagePrinter, EndDocPrinter and AbortPrinter.
    bool PageOpen = false;
    // Taken from NextRawJobId, so each document started on any handle gets its own number.
    DWORD JobId = 0;
};

// A HANDLE is a raw PrinterHandle pointer, and only membership in Open makes it valid. Every call
// looks the pointer up under Lock before touching it, so a closed or foreign handle gets
// ERROR_INVALID_HANDLE instead of being dereferenced.
struct HandleSet {
    std::mutex Lock;
    std::set<PrinterHandle*> Open;
};

HandleSet& Handles() {
    // Made once and never deleted, so it still exists for calls made while static objects are
    // being destroyed.
    static HandleSet* set = new HandleSet;
    return *set;
}

// Copies the name out under the lock, so the caller can keep using it even if another thread
// closes the handle.
bool NameOfHandle(HANDLE handle, String& name) {
    HandleSet& set = Handles();
    std::lock_guard<std::mutex> lock(set.Lock);
    auto it = set.Open.find(static_cast<PrinterHandle*>(handle));
    if (it == set.Open.end()) return false;
    name = (*it)->Name;
    return true;
}

// ---- Device modes --------------------------------------------------------------------------------

// Copies UTF-8 text into a fixed field, cut at a character boundary, NUL-terminated.
void CopyField(const String& text, char* out, std::size_t size) {
    // Zeroing the whole field first leaves every byte after the text as NUL.
    std::memset(out, 0, size);
    std::size_t n = 0;
    // Steps one UTF-8 character at a time and stops before a character whose end would reach the
    // last byte, so at most size - 1 bytes go in and the NUL always fits. With size 32 and 40
    // ASCII bytes, 31 are kept.
    while (n < text.size()) {
        std::size_t next = Utf8Next(text, n);
        if (next >= size) break;
        n = next;
    }
    std::memcpy(out, text.data(), n);
}

// Returns a pointer into printer.Papers, valid only while that printer object lives. It is null
// when the printer lists no such number.
const TPrintPaper* PaperOf(const TPrinterInfo& printer, SHORT number) {
    for (const TPrintPaper& paper : printer.Papers)
        if (paper.Number == number) return &paper;
    return nullptr;
}

bool HasBin(const TPrinterInfo& printer, SHORT number) {
    return std::any_of(printer.Bins.begin(), printer.Bins.end(),
                       [&](const TPrintBin& b) { return b.Number == number; });
}

// Every field DefaultDevMode fills in, so a device mode handed back by DocumentPropertiesA marks
// all of them as set.
constexpr DWORD AllFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                            DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                            DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;

// Writes the number, both dimensions and the form name together so they agree. The dimensions are
// cut to SHORT.
void SetPaper(DEVMODEA& dm, SHORT number, SIZE size, const String& name) {
    dm.dmPaperSize = number;
    dm.dmPaperWidth = SHORT(size.cx);
    dm.dmPaperLength = SHORT(size.cy);
    CopyField(name, reinterpret_cast<char*>(dm.dmFormName), CCHFORMNAME);
}

// Builds the starting point for every device mode. Paper: the printer's default, else its first
// paper, else A4 at 2100 by 2970 tenths of a millimetre. Also portrait, one copy at 100 percent
// scale, simplex, not collated, the default bin and resolution, and colour only if the printer has
// it.
DEVMODEA DefaultDevMode(const TPrinterInfo& printer) {
    DEVMODEA dm;
    CopyField(printer.Name, reinterpret_cast<char*>(dm.dmDeviceName), CCHDEVICENAME);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEA);
    dm.dmFields = AllFields;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    const TPrintPaper* paper = PaperOf(printer, printer.DefaultPaper);
    if (!paper && !printer.Papers.empty()) paper = &printer.Papers.front();
    if (paper)
        SetPaper(dm, paper->Number, paper->Size, paper->Name);
    else
        SetPaper(dm, DMPAPER_A4, {2100, 2970}, "A4");
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = printer.DefaultBin;
    // dmPrintQuality and dmYResolution always hold the same dpi here and in Merge, which is why
    // SettingsOf reads only dmPrintQuality.
    dm.dmPrintQuality = SHORT(printer.DefaultResolution);
    dm.dmYResolution = SHORT(printer.DefaultResolution);
    dm.dmColor = printer.Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmCollate = DMCOLLATE_FALSE;
    return dm;
}

// Takes the fields of in that it marks and the printer can do; the others stay.
void Merge(DEVMODEA& dm, const DEVMODEA& in, const TPrinterInfo& printer) {
    // A field is taken only when dmFields flags it and the value suits this printer. A value the
    // printer cannot use is dropped without failing, and the default stays.
    DWORD f = in.dmFields;
    if ((f & DM_ORIENTATION) &&
        (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
        dm.dmOrientation = in.dmOrientation;
    // A custom size counts only when both dimensions are flagged and positive. For example, width
    // 2100 with length 0 keeps the paper's own size.
    bool sized = (f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH) && in.dmPaperLength > 0 && in.dmPaperWidth > 0;
    SIZE given{in.dmPaperWidth, in.dmPaperLength};
    // A paper the printer knows keeps its name and takes the given size if there is one. An
    // unknown number is accepted only as DMPAPER_USER with a size, and gets an empty form name.
    // Without DM_PAPERSIZE, a size alone makes a user paper.
    if (f & DM_PAPERSIZE) {
        const TPrintPaper* paper = PaperOf(printer, in.dmPaperSize);
        if (paper)
            SetPaper(dm, paper->Number, sized ? given : paper->Size, paper->Name);
        else if (in.dmPaperSize == DMPAPER_USER && sized)
            SetPaper(dm, DMPAPER_USER, given, "");
    } else if (sized) {
        SetPaper(dm, DMPAPER_USER, given, "");
    }
    // Copies are held between 1 and the printer's maximum, a maximum below 1 counting as 1. Asking
    // for 0 gives 1; asking for 50 with MaxCopies 10 gives 10.
    if (f & DM_COPIES) dm.dmCopies = SHORT(std::clamp<int>(in.dmCopies, 1, std::max(1, printer.MaxCopies)));
    // A bin the printer does not list is ignored.
    if ((f & DM_DEFAULTSOURCE) && HasBin(printer, in.dmDefaultSource))
        dm.dmDefaultSource = in.dmDefaultSource;
    // The value is either a dpi the printer lists or a DMRES_ level: draft and low take the lowest
    // listed dpi, medium the printer's default, high the highest. With {300, 600, 1200}, 600 stays
    // 600, DMRES_HIGH gives 1200, and 450 leaves dpi at 0, so the field is kept.
    if ((f & DM_PRINTQUALITY) && !printer.Resolutions.empty()) {
        auto [low, high] = std::minmax_element(printer.Resolutions.begin(), printer.Resolutions.end());
        int quality = in.dmPrintQuality;
        int dpi = 0;
        if (quality > 0 && std::find(printer.Resolutions.begin(), printer.Resolutions.end(), quality) !=
                               printer.Resolutions.end())
            dpi = quality;
        else if (quality == DMRES_DRAFT || quality == DMRES_LOW)
            dpi = *low;
        else if (quality == DMRES_MEDIUM)
            dpi = printer.DefaultResolution;
        else if (quality == DMRES_HIGH)
            dpi = *high;
        if (dpi > 0) dm.dmPrintQuality = dm.dmYResolution = SHORT(dpi);
    }
    // Monochrome is always accepted; colour only on a colour printer.
    if ((f & DM_COLOR) &&
        (in.dmColor == DMCOLOR_MONOCHROME || (in.dmColor == DMCOLOR_COLOR && printer.Color)))
        dm.dmColor = in.dmColor;
    // On a printer without duplex, any valid duplex request becomes simplex rather than being
    // ignored.
    if ((f & DM_DUPLEX) && in.dmDuplex >= DMDUP_SIMPLEX && in.dmDuplex <= DMDUP_HORIZONTAL)
        dm.dmDuplex = printer.Duplex ? in.dmDuplex : DMDUP_SIMPLEX;
    // Likewise, a valid collate request becomes not collated on a printer that cannot collate.
    if ((f & DM_COLLATE) && (in.dmCollate == DMCOLLATE_FALSE || in.dmCollate == DMCOLLATE_TRUE))
        dm.dmCollate = printer.Collate ? in.dmCollate : DMCOLLATE_FALSE;
    // Any positive scale is taken; no upper bound is applied here.
    if ((f & DM_SCALE) && in.dmScale > 0) dm.dmScale = in.dmScale;
}

// A caller's device mode: only as many bytes as it says it has.
DEVMODEA Given(const DEVMODEA* in) {
    DEVMODEA copy;
    // Reads no more than the caller's dmSize and at most sizeof(DEVMODEA); a dmSize of 0 reads the
    // whole structure. Fields past a short dmSize read as 0, so if dmFields flags them Merge sees
    // zeros and mostly drops them.
    std::size_t size = in->dmSize ? std::min<std::size_t>(in->dmSize, sizeof(DEVMODEA)) : sizeof(DEVMODEA);
    // The zeroed buffer gives copy defined bytes beyond what was read.
    std::uint8_t bytes[sizeof(DEVMODEA)] = {};
    std::memcpy(bytes, in, size);
    std::memcpy(static_cast<void*>(&copy), bytes, sizeof(DEVMODEA));
    return copy;
}

// Defaults first, then the caller's fields on top, so a null device mode gives exactly the
// printer's defaults.
DEVMODEA DevModeFor(const TPrinterInfo& printer, const DEVMODEA* in) {
    DEVMODEA dm = DefaultDevMode(printer);
    if (in) Merge(dm, Given(in), printer);
    return dm;
}

// Resolution falls back to the printer's default dpi when the field is zero or a negative DMRES_
// value. Landscape is true only for DMORIENT_LANDSCAPE, and Color for anything but
// DMCOLOR_MONOCHROME.
TPrintSettings SettingsOf(const DEVMODEA& dm, const TPrinterInfo& printer) {
    TPrintSettings s;
    s.Paper = dm.dmPaperSize;
    s.PaperSize = {dm.dmPaperWidth, dm.dmPaperLength};
    s.Landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
    s.Resolution = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : printer.DefaultResolution;
    s.Copies = dm.dmCopies;
    s.Collate = dm.dmCollate == DMCOLLATE_TRUE;
    s.Bin = dm.dmDefaultSource;
    s.Duplex = dm.dmDuplex;
    s.Color = dm.dmColor != DMCOLOR_MONOCHROME;
    return s;
}

// dc receives the shared_ptr, keeping the context alive while the caller uses the returned device.
// The result is null for an unknown handle or a context that is not a printer's.
GdiPrinterDevice* PrinterDevice(HDC handle, std::shared_ptr<GdiDC>& dc) {
    dc = GdiFindDC(handle);
    return dc ? dynamic_cast<GdiPrinterDevice*>(dc->Device.get()) : nullptr;
}

// information selects CreateICA's query-only context. Only the device name picks the printer.
HDC CreatePrinterDC(LPCSTR device, const DEVMODEA* devMode, bool information) {
    TPrinterInfo printer;
    if (!FindPrinter(device, printer)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    TPrintSettings settings = SettingsOf(DevModeFor(printer, devMode), printer);
    return GdiCreateDC(OBJ_DC, std::make_unique<GdiPrinterDevice>(std::move(printer), settings, information));
}

// The standard paper sizes, in tenths of a millimetre.
const std::vector<TPrintPaper>& StandardPapers() {
    // Built once on first use; the local static's initialisation is thread-safe by the language.
    // Callers see the papers in this order.
    static const std::vector<TPrintPaper> papers = {
        {DMPAPER_LETTER, "Letter", {2159, 2794}},
        {DMPAPER_LEGAL, "Legal", {2159, 3556}},
        {DMPAPER_EXECUTIVE, "Executive", {1842, 2667}},
        {DMPAPER_A3, "A3", {2970, 4200}},
        {DMPAPER_A4, "A4", {2100, 2970}},
        {DMPAPER_A5, "A5", {1480, 2100}},
        {DMPAPER_B4, "B4 (JIS)", {2570, 3640}},
        {DMPAPER_B5, "B5 (JIS)", {1820, 2570}},
        {DMPAPER_ENV_10, "Envelope #10", {1048, 2413}},
        {DMPAPER_ENV_DL, "Envelope DL", {1100, 2200}},
        {DMPAPER_ENV_C5, "Envelope C5", {1620, 2290}},
        {DMPAPER_A6, "A6", {1050, 1480}},
    };
    return papers;
}

// Writes count fixed-size text slots.
template <class T, class Get>
int Slots(LPSTR output, const std::vector<T>& items, std::size_t slot, Get&& text) {
    // With null output only the count is returned. Otherwise output must hold items.size() * slot
    // bytes, and each name is cut to slot - 1 bytes.
    if (output)
        for (std::size_t i = 0; i < items.size(); ++i)
            CopyField(text(items[i]), output + i * slot, slot);
    return int(items.size());
}

// Fills an EnumPrintersA buffer: the structures first, their strings after them.
class InfoBuffer {
public:
    // structs is the byte size of the structure array at the start of buffer. Strings are appended
    // after it, each with its NUL, and the returned pointers point into buffer, so the caller must
    // already have checked that the whole total fits.
    InfoBuffer(BYTE* buffer, std::size_t structs) : FBuffer(buffer), FText(structs) {}
    LPSTR Text(const String& s) {
        LPSTR at = reinterpret_cast<LPSTR>(FBuffer + FText);
        std::memcpy(at, s.c_str(), s.size() + 1);
        FText += s.size() + 1;
        return at;
    }

private:
    BYTE* FBuffer;
    std::size_t FText;
};

} // namespace

TPrintBackend* PrintSetBackend(TPrintBackend* backend) { return InstalledBackend.exchange(backend); }

TPrintBackend* PrintGetBackend() { return InstalledBackend.load(); }

const std::vector<TPrintPaper>& PrintStandardPapers() { return StandardPapers(); }

// Shown in a message box titled with the printer name, in Chinese when PlatformTextsChinese says
// so. The box runs a message loop, so EndDocPrinter calls this outside the handle lock.
void PrintTellChosenFile(const String& printer, const String& file) {
    const String text = PlatformTextsChinese() ? "文档已打印到文件“" + file + "”。"
                                               : "The document was printed into the file \"" + file + "\".";
    PlatformMessageBox(text, printer, MB_ICONINFORMATION | MB_OK);
}

namespace {

// The text of PrintStartFailureText, per thread.
String& StartFailureText() {
    // thread_local, so threads starting documents at the same time each read their own failure.
    thread_local String text;
    return text;
}

// The last error for a file that could not be made with the errno.
DWORD FileError(int error) {
    // errno 0 gives no system cause, so it maps to ERROR_GEN_FAILURE. A missing path or
    // non-directory maps to ERROR_PATH_NOT_FOUND; any other errno to ERROR_ACCESS_DENIED.
    if (error == 0) return ERROR_GEN_FAILURE;
    return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
}

String SystemReason(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    return String(strerror_r(error, buffer, sizeof buffer));
}

// Says why a document was not printed (PrintStartFailureText) and sets the last error.
void NoteStartFailure(const TPrintStartFailure& failure) {
    // An empty File means no file was involved: only the short sentence and ERROR_GEN_FAILURE.
    // With a file, the backend's own Reason wins, then the errno's system text, then nothing.
    const bool chinese = PlatformTextsChinese();
    String text = chinese ? "文档未打印。" : "The document was not printed.";
    if (!failure.File.empty()) {
        const String reason = !failure.Reason.empty() ? failure.Reason
                              : failure.Error         ? SystemReason(failure.Error)
                                                      : String();
        text = chinese ? "文档未打印：无法写入文件“" + failure.File + "”。" + reason +
                             (reason.empty() ? "" : "。")
                       : "The document was not printed: the file \"" + failure.File +
                             "\" could not be written." + (reason.empty() ? "" : " " + reason + ".");
    }
    StartFailureText() = text;
    SetLastError(failure.File.empty() ? ERROR_GEN_FAILURE : FileError(failure.Error));
}

// Why a document could not go into its file, from the refusal of a save ("Cannot create file
// "<file>". <reason>"): the system's error where the reason is one, else the reason itself, the
// file being refused (EACCES).
TPrintStartFailure DocumentFileFailure(const String& file, const String& message) {
    const String prefix = "Cannot create file \"" + file + "\". ";
    // rfind at position 0 acts as starts-with, so the prefix is stripped only when the message
    // begins with it.
    String reason = message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
    // The failure's text ends the sentence itself.
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    // Compares the reason with the system text of errno 1 to 255. A match returns that errno with
    // an empty reason, so NoteStartFailure rebuilds the text from it. Otherwise the result is
    // EACCES with the text kept.
    for (int error = 1; error < 256; ++error)
        if (reason == SystemReason(error)) return {file, error, {}};
    return {file, EACCES, reason};
}

} // namespace

// Turns a thrown Exception into a failure; other exception types pass through. An empty File in
// the result means the file can be written.
TPrintStartFailure PrintCheckDocumentFile(const String& file) {
    try {
        CheckFileCanBeWritten(file, TNameRule::Document);
    } catch (const Exception& e) {
        return DocumentFileFailure(file, e.Message);
    }
    return {};
}

// Writes the whole document at once; failures are reported the same way as PrintCheckDocumentFile.
TPrintStartFailure PrintWriteDocumentFile(const String& file, const String& bytes) {
    try {
        WriteFileSafely(file, bytes, nullptr, TNameRule::Document);
    } catch (const Exception& e) {
        return DocumentFileFailure(file, e.Message);
    }
    return {};
}

// Returns a copy of this thread's text. It is cleared at the start of each StartDocA and set when
// StartDocA or EndDoc fails.
String PrintStartFailureText() { return StartFailureText(); }

// Searches only the standard list, not a printer's own papers, and returns null for any other
// number.
const TPrintPaper* PrintFindPaper(SHORT number) {
    for (const TPrintPaper& paper : StandardPapers())
        if (paper.Number == number) return &paper;
    return nullptr;
}

// ---- The list and printers -----------------------------------------------------------------------

BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                   DWORD* returned) {
    // Only levels 1, 4 and 5 are supported. needed and returned are required even when only asking
    // for the size.
    if (!needed || !returned || (level != 1 && level != 4 && level != 5)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    *returned = 0;
    std::vector<TPrinterInfo> printers;
    // PRINTER_ENUM_DEFAULT wins and gives at most one printer. Local or connections give the whole
    // list, as does PRINTER_ENUM_NAME with a null or empty name. Any other request gives an empty
    // list and TRUE.
    if (flags & PRINTER_ENUM_DEFAULT) {
        TPrinterInfo p;
        if (DefaultPrinter(p)) printers.push_back(std::move(p));
    } else if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) ||
               ((flags & PRINTER_ENUM_NAME) && (!name || !*name))) {
        printers = AllPrinters();
    }
    // The first loop sizes the structures and every string with its NUL; the loop below writes
    // them, so both must count the same strings. One printer "P" at level 4 needs one
    // PRINTER_INFO_4A plus 2 bytes.
    std::size_t each = level == 1   ? sizeof(PRINTER_INFO_1A)
                       : level == 4 ? sizeof(PRINTER_INFO_4A)
                                    : sizeof(PRINTER_INFO_5A);
    std::size_t total = printers.size() * each;
    for (const TPrinterInfo& p : printers) {
        if (level == 1)
            total += (p.Name + "," + p.Driver + "," + p.Location).size() + 1 + p.Name.size() + 1 +
                     p.Comment.size() + 1;
        else if (level == 4)
            total += p.Name.size() + 1;
        else
            total += p.Name.size() + 1 + p.Port.size() + 1;
    }
    *needed = DWORD(total);
    // With nothing to return this succeeds even without a buffer. Otherwise a null or short buffer
    // fails with ERROR_INSUFFICIENT_BUFFER, with *needed already holding the size for a second
    // call.
    if (!buffer || size < total) {
        if (total == 0) return TRUE;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The string area starts right after the structure array.
    InfoBuffer out(buffer, printers.size() * each);
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const TPrinterInfo& p = printers[i];
        // Every printer is reported as queued, and as network or local by its flag.
        DWORD attributes = (p.Network ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL) |
                           (p.Default ? PRINTER_ATTRIBUTE_DEFAULT : 0) | PRINTER_ATTRIBUTE_QUEUED;
        BYTE* at = buffer + i * each;
        if (level == 1) {
            PRINTER_INFO_1A info;
            info.Flags = PRINTER_ENUM_ICON8;
            info.pDescription = out.Text(p.Name + "," + p.Driver + "," + p.Location);
            info.pName = out.Text(p.Name);
            info.pComment = out.Text(p.Comment);
            // Copied bytewise, which makes no assumption about the buffer's alignment.
            std::memcpy(at, &info, sizeof(info));
        } else if (level == 4) {
            PRINTER_INFO_4A info;
            info.pPrinterName = out.Text(p.Name);
            info.pServerName = nullptr;
            info.Attributes = attributes;
            std::memcpy(at, &info, sizeof(info));
        } else {
            PRINTER_INFO_5A info;
            info.pPrinterName = out.Text(p.Name);
            info.pPortName = out.Text(p.Port);
            info.Attributes = attributes;
            info.DeviceNotSelectedTimeout = 15000;
            info.TransmissionRetryTimeout = 45000;
            std::memcpy(at, &info, sizeof(info));
        }
    }
    *returned = DWORD(printers.size());
    return TRUE;
}

// *printer is null after any failure, and defaults is not read. The new PrinterHandle stays
// registered until ClosePrinter deletes it.
BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    TPrinterInfo info;
    if (!FindPrinter(name, info)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    auto* handle = new PrinterHandle;
    handle->Name = info.Name;
    HandleSet& set = Handles();
    std::lock_guard<std::mutex> lock(set.Lock);
    // Registered under the lock before the caller can see the pointer.
    set.Open.insert(handle);
    *printer = handle;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    HandleSet& set = Handles();
    std::lock_guard<std::mutex> lock(set.Lock);
    auto it = set.Open.find(static_cast<PrinterHandle*>(printer));
    if (it == set.Open.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An open document is aborted before the handle is freed. The entry is erased while still
    // under the lock, so no other call can find the freed pointer.
    if ((*it)->Raw) (*it)->Raw->Abort();
    delete *it;
    set.Open.erase(it);
    return TRUE;
}

// window is not used. The printer comes from the handle, or from deviceName when printer is null.
// DM_IN_BUFFER merges in onto the defaults, and DM_OUT_BUFFER writes the result to out.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, DEVMODEA* out, const DEVMODEA* in,
                         DWORD mode) {
    String name;
    // An unknown handle, or no handle and a null name, both fail with ERROR_INVALID_HANDLE.
    if (printer ? !NameOfHandle(printer, name) : !deviceName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!printer) name = deviceName;
    TPrinterInfo info;
    if (!FindPrinter(name.c_str(), info)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    // Checked only after the printer is found, so even a size query fails for an unknown printer.
    if (mode == 0) return LONG(sizeof(DEVMODEA));
    if ((mode & DM_OUT_BUFFER) && !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DEVMODEA dm = DevModeFor(info, (mode & DM_IN_BUFFER) ? in : nullptr);
    if ((mode & DM_OUT_BUFFER) && out) *out = dm;
    return 1; // IDOK
}

// port and devMode are not read; the answers depend only on the printer. With null output, each
// list case just returns its count.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output, const DEVMODEA* devMode) {
    TPrinterInfo p;
    if (!FindPrinter(device, p)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    switch (capability) {
    case DC_PAPERS:
        // Each paper or bin number is written as a 2-byte WORD and each size as a POINT. memcpy
        // lets output be unaligned.
        if (output)
            for (std::size_t i = 0; i < p.Papers.size(); ++i) {
                WORD number = WORD(p.Papers[i].Number);
                std::memcpy(output + i * sizeof(WORD), &number, sizeof(WORD));
            }
        return int(p.Papers.size());
    case DC_PAPERNAMES:
        return Slots(output, p.Papers, CCHPAPERNAME, [](const TPrintPaper& paper) { return paper.Name; });
    case DC_PAPERSIZE:
        if (output)
            for (std::size_t i = 0; i < p.Papers.size(); ++i) {
                POINT size{p.Papers[i].Size.cx, p.Papers[i].Size.cy};
                std::memcpy(output + i * sizeof(POINT), &size, sizeof(POINT));
            }
        return int(p.Papers.size());
    case DC_BINS:
        if (output)
            for (std::size_t i = 0; i < p.Bins.size(); ++i) {
                WORD number = WORD(p.Bins[i].Number);
                std::memcpy(output + i * sizeof(WORD), &number, sizeof(WORD));
            }
        return int(p.Bins.size());
    case DC_BINNAMES:
        return Slots(output, p.Bins, CCHBINNAME, [](const TPrintBin& bin) { return bin.Name; });
    case DC_COPIES:
        // At least 1, even when the printer reports 0.
        return std::max(1, p.MaxCopies);
    case DC_COLLATE:
        return p.Collate ? 1 : 0;
    case DC_ORIENTATION:
        return 90;
    // Any capability not handled above fails with ERROR_INVALID_PARAMETER.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
}

// Only the windows/device key is answered, with "name,driver,port" of the default printer. Any
// other key, or no printer, gives deflt or an empty string.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR buffer, DWORD size) {
    String value = deflt ? deflt : "";
    TPrinterInfo printer;
    if (section && key && AnsiSameText(section, "windows") && AnsiSameText(key, "device") &&
        DefaultPrinter(printer))
        value = printer.Name + "," + printer.Driver + "," + printer.Port;
    // Without room to write, 0 is returned, not the needed length.
    if (!buffer || size == 0) return 0;
    // At most size - 1 bytes, never part of a character.
    std::size_t n = 0;
    // Cuts at a character boundary within size - 1 bytes. With size 4 and "ab" followed by a
    // 3-byte character, next is 5, which exceeds 3, so "ab" and 2 are returned.
    while (n < value.size()) {
        std::size_t next = Utf8Next(value, n);
        if (next > size - 1) break;
        n = next;
    }
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// ---- Contexts and documents -----------------------------------------------------------------------

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* devMode) {
    // driver and port are ignored; the device name alone picks the printer.
    return CreatePrinterDC(device, devMode, false);
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* devMode) {
    return CreatePrinterDC(device, devMode, true);
}

// Returns the same handle on success. It returns null for a non-printer context, a null device
// mode, or when Reset refuses because a page is open.
HDC ResetDCA(HDC handle, const DEVMODEA* devMode) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    if (!device || !devMode) return nullptr;
    const TPrinterInfo& printer = device->Printer();
    if (!device->Reset(SettingsOf(DevModeFor(printer, devMode), printer))) return nullptr;
    return handle;
}

int StartDocA(HDC handle, const DOCINFOA* info) {
    // Cleared first, so a success leaves no text from an earlier failure on this thread.
    StartFailureText().clear();
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    // A handle that is not a printer context still records a failure, with the plain sentence and
    // ERROR_GEN_FAILURE.
    if (!device) {
        NoteStartFailure({});
        return SP_ERROR;
    }
    // A null info or null field becomes an empty string, passed to StartDoc as is.
    String title = info && info->lpszDocName ? info->lpszDocName : "";
    String output = info && info->lpszOutput ? info->lpszOutput : "";
    const int job = device->StartDoc(title, output);
    // Any result above 0 is a job number; otherwise the device's StartFailure explains why.
    if (job <= 0) NoteStartFailure(device->StartFailure());
    return job;
}

int StartPage(HDC handle) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    return device ? device->StartPage() : SP_ERROR;
}

int EndPage(HDC handle) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    // The HDC is passed on because the device's EndPage takes it.
    return device ? device->EndPage(handle) : SP_ERROR;
}

int EndDoc(HDC handle) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    if (!device) return SP_ERROR;
    const int result = device->EndDoc();
    // A file that could not be finished is gone: the caller can say why (PrintStartFailureText).
    if (result <= 0) NoteStartFailure(device->StartFailure());
    return result;
}

int AbortDoc(HDC handle) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    return device ? device->AbortDoc() : SP_ERROR;
}

int SetAbortProc(HDC handle, ABORTPROC proc) {
    std::shared_ptr<GdiDC> dc;
    GdiPrinterDevice* device = PrinterDevice(handle, dc);
    if (!device) return SP_ERROR;
    device->SetAbortProc(proc);
    // The procedure is only stored on the device; the result is 1 for any printer context.
    return 1;
}

// ---- Raw documents -----------------------------------------------------------------------------

namespace {

// A raw document printed into a file of the caller's: its bytes are kept until it is complete,
// then written as a document's file is (PrintWriteDocumentFile).
class FileRawJob : public TRawPrintJob {
public:
    // Write only appends to memory and Abort only drops those bytes. The file is touched only in
    // Finish.
    explicit FileRawJob(String path) : FPath(std::move(path)) {}
    bool Write(const void* data, std::size_t count) override {
        FBytes.append(static_cast<const char*>(data), count);
        return true;
    }
    // Success is a failure with an empty File.
    bool Finish() override { return PrintWriteDocumentFile(FPath, FBytes).File.empty(); }
    void Abort() override { FBytes.clear(); }

private:
    String FPath;
    String FBytes;
};

// Shared by all handles. It starts at 1, keeping ids apart from 0, which StartDocPrinterA returns
// on failure.
std::atomic<DWORD> NextRawJobId{1};

// The handle, locked in its set, or null with ERROR_INVALID_HANDLE.
template <typename F>
auto WithPrinterHandle(HANDLE printer, F f) -> decltype(f(std::declval<PrinterHandle&>())) {
    HandleSet& set = Handles();
    std::lock_guard<std::mutex> lock(set.Lock);
    auto it = set.Open.find(static_cast<PrinterHandle*>(printer));
    if (it == set.Open.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return f(**it);
}

} // namespace

DWORD StartDocPrinterA(HANDLE printer, DWORD level, BYTE* docInfo) {
    return WithPrinterHandle(printer, [&](PrinterHandle& handle) -> DWORD {
        // Checks run in this order: level, docInfo, a document already open, data type. Each
        // failure returns 0.
        if (level != 1) {
            SetLastError(ERROR_INVALID_LEVEL);
            return 0;
        }
        if (!docInfo) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (handle.Raw) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const auto* info = reinterpret_cast<const DOC_INFO_1A*>(docInfo);
        // A null data type counts as RAW; the name is compared without regard to case.
        if (info->pDatatype && !AnsiSameText(info->pDatatype, "RAW")) {
            SetLastError(ERROR_INVALID_DATATYPE);
            return 0;
        }
        String title = info->pDocName ? info->pDocName : "";
        // A non-empty output file takes the bytes instead of the printer, and needs no backend.
        if (info->pOutputFile && *info->pOutputFile) {
            // Judged now, so that the caller learns early; nothing is made or emptied yet.
            const TPrintStartFailure failure = PrintCheckDocumentFile(info->pOutputFile);
            if (!failure.File.empty()) {
                SetLastError(FileError(failure.Error));
                return 0;
            }
            handle.Raw = std::make_unique<FileRawJob>(info->pOutputFile);
        } else {
            TPrintBackend* backend = InstalledBackend.load();
            TPrinterInfo found;
            // Otherwise the backend must exist, still know the handle's printer by name, and start
            // a job. Any missing piece fails with ERROR_NOT_SUPPORTED.
            if (backend && FindPrinter(handle.Name.c_str(), found)) handle.Raw = backend->StartRawJob(found, title);
            if (!handle.Raw) {
                SetLastError(ERROR_NOT_SUPPORTED);
                return 0;
            }
        }
        handle.PageOpen = false;
        // Post-increment, so the first document gets 1.
        handle.JobId = NextRawJobId++;
        return handle.JobId;
    });
}

BOOL StartPagePrinter(HANDLE printer) {
    // Pages are not passed to the job; only PageOpen changes, and only once a document has
    // started.
    return WithPrinterHandle(printer, [&](PrinterHandle& handle) -> BOOL {
        if (!handle.Raw) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        handle.PageOpen = true;
        return TRUE;
    });
}

BOOL WritePrinter(HANDLE printer, const void* buffer, DWORD count, DWORD* written) {
    // Cleared first so *written reads 0 after any failure, including a bad handle. A count of 0
    // succeeds without touching the job.
    if (written) *written = 0;
    return WithPrinterHandle(printer, [&](PrinterHandle& handle) -> BOOL {
        if (!handle.Raw) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        if (count && !buffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (count && !handle.Raw->Write(buffer, count)) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        if (written) *written = count;
        return TRUE;
    });
}

BOOL EndPagePrinter(HANDLE printer) {
    return WithPrinterHandle(printer, [&](PrinterHandle& handle) -> BOOL {
        if (!handle.Raw) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        handle.PageOpen = false;
        return TRUE;
    });
}

BOOL EndDocPrinter(HANDLE printer) {
    String chosen, name;
    const BOOL done = WithPrinterHandle(printer, [&](PrinterHandle& handle) -> BOOL {
        if (!handle.Raw) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        // Taken out before finishing, so the handle has no document whatever Finish returns, and a
        // new StartDocPrinterA may follow even after a failure.
        std::unique_ptr<TRawPrintJob> job = std::move(handle.Raw);
        handle.PageOpen = false;
        if (!job->Finish()) {
            // A failed finish is also aborted, so the job's resources are let go.
            job->Abort();
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        // Copied out together with the name, so the message can be shown after the lock is
        // released.
        chosen = job->ChosenFile();
        name = handle.Name;
        return TRUE;
    });
    // Told with the handle set unlocked: the box runs a message loop.
    if (done && !chosen.empty()) PrintTellChosenFile(name, chosen);
    return done;
}

// Drops the open document; for a file job, nothing is written. Without a document this fails with
// ERROR_SPL_NO_STARTDOC.
BOOL AbortPrinter(HANDLE printer) {
    return WithPrinterHandle(printer, [&](PrinterHandle& handle) -> BOOL {
        if (!handle.Raw) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return FALSE;
        }
        std::unique_ptr<TRawPrintJob> job = std::move(handle.Raw);
        handle.PageOpen = false;
        job->Abort();
        return TRUE;
    });
}

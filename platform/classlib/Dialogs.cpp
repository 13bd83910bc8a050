// The common dialogs over the dialog presenter, and the test script that answers them.
#include "platform/classlib/Dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/classlib/Printers.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/WinCore.h"

// ---- Presenters --------------------------------------------------------------------------------

namespace {

// Shared state for every dialog in the process: Lock guards both pointers, Installed is the
// presenter set by SetDialogPresenter, and Script is the innermost live TScopedDialogScript, which
// takes precedence over Installed.
struct TPresenters {
    std::mutex Lock;
    TDialogPresenter* Installed = nullptr;
    TScopedDialogScript* Script = nullptr;
};

// A function-local static, so it is built on first use and every caller, including the script
// constructors and destructors, sees the same lock and pointers.
TPresenters& Presenters() {
    static TPresenters presenters;
    return presenters;
}

// Without a presenter nobody can answer: the dialog is cancelled, and the reason written.
class TNoPresenter : public TDialogPresenter {
public:
    // Only the kind of dialog is noted; the answer is built with no values set, so it carries no
    // files and TOpenDialog::Execute returns false for it.
    TFileDialogAnswer ChooseFile(const TFileDialogRequest& request) override {
        Note(request.Save ? "save dialog" : "open dialog");
        return {};
    }
    bool ChooseFont(TFontChoice&) override { return Note("font dialog"); }
    bool ChooseColor(TColor&, std::vector<TColor>&) override { return Note("colour dialog"); }
    bool ChoosePrint(TPrintChoice&, const std::vector<String>&) override { return Note("print dialog"); }
    bool ChoosePrinterSetup(TPrinterSetupChoice&, const std::vector<String>&) override {
        return Note("printer setup dialog");
    }

private:
    // Returning false lets each bool dialog method report the note and the cancellation in one
    // expression.
    static bool Note(const char* what) {
        std::fprintf(stderr, "KOV-571: no display to show the %s; cancelled\n", what);
        return false;
    }
};

} // namespace

// Answers from the innermost script (declared a friend of the script).
class TScriptPresenter : public TDialogPresenter {
public:
    // The presenter does not own FScript; WithPresenter builds one on the stack for a single
    // dialog call while the script is still the innermost.
    explicit TScriptPresenter(TScopedDialogScript* script) : FScript(script) {}
    TFileDialogAnswer ChooseFile(const TFileDialogRequest& request) override {
        {
            // The request is recorded before Next, so FileRequests lists it even when no answer or
            // a wrong answer was scripted; the lock is released first because Next takes the same
            // non-recursive mutex.
            std::lock_guard<std::mutex> lock(FScript->FLock);
            FScript->FFileRequests.push_back(request);
        }
        TScopedDialogScript::TAnswer answer;
        if (!FScript->Next("file", answer)) return {};
        TFileDialogAnswer out = answer.File;
        // A scripted filter index of 0 means keep the one the dialog was opened with:
        // ChooseFiles({"a.txt"}, 0) against a request with FilterIndex 2 answers with 2.
        if (out.FilterIndex == 0) out.FilterIndex = request.FilterIndex;
        return out;
    }
    bool ChooseFont(TFontChoice& font) override {
        TScopedDialogScript::TAnswer answer;
        if (!FScript->Next("font", answer)) return false;
        // What the dialog offered stays the caller's.
        bool effects = font.Effects;
        font = answer.Font;
        font.Effects = effects;
        return true;
    }
    // The custom colour list is left as the caller passed it; scripts only supply the chosen
    // colour.
    bool ChooseColor(TColor& color, std::vector<TColor>&) override {
        TScopedDialogScript::TAnswer answer;
        if (!FScript->Next("color", answer)) return false;
        color = answer.Color;
        return true;
    }
    bool ChoosePrint(TPrintChoice& choice, const std::vector<String>&) override {
        TScopedDialogScript::TAnswer answer;
        if (!FScript->Next("print", answer)) return false;
        choice = answer.Print;
        return true;
    }
    bool ChoosePrinterSetup(TPrinterSetupChoice& choice, const std::vector<String>&) override {
        TScopedDialogScript::TAnswer answer;
        if (!FScript->Next("printersetup", answer)) return false;
        choice = answer.Setup;
        return true;
    }

private:
    TScopedDialogScript* FScript;
};

namespace {

// Runs f with the presenter that answers now.
template <typename F>
auto WithPresenter(F f) {
    // The pointers are copied under the lock and f runs after it is released, so a presenter that
    // calls SetDialogPresenter or creates a script does not block on Lock. Order of choice is
    // script, then installed presenter, then the stderr-noting TNoPresenter.
    TPresenters& p = Presenters();
    TScopedDialogScript* script;
    TDialogPresenter* installed;
    {
        std::lock_guard<std::mutex> lock(p.Lock);
        script = p.Script;
        installed = p.Installed;
    }
    if (script) {
        TScriptPresenter presenter(script);
        return f(presenter);
    }
    if (installed) return f(*installed);
    TNoPresenter none;
    return f(none);
}

} // namespace

// Returns the presenter it replaces so the caller can put it back; passing nullptr leaves dialogs
// answered by scripts or cancelled.
TDialogPresenter* SetDialogPresenter(TDialogPresenter* presenter) {
    TPresenters& p = Presenters();
    std::lock_guard<std::mutex> lock(p.Lock);
    TDialogPresenter* old = p.Installed;
    p.Installed = presenter;
    return old;
}

// ---- TScopedDialogScript -----------------------------------------------------------------------

TScopedDialogScript::TScopedDialogScript() {
    // Scripts nest: each one remembers the script that was innermost before it and becomes the
    // innermost itself.
    TPresenters& p = Presenters();
    std::lock_guard<std::mutex> lock(p.Lock);
    FPrevious = p.Script;
    p.Script = this;
}

// It unlinks itself only while it is still the innermost; otherwise Script is left as it is.
TScopedDialogScript::~TScopedDialogScript() {
    TPresenters& p = Presenters();
    std::lock_guard<std::mutex> lock(p.Lock);
    if (p.Script == this) p.Script = FPrevious;
}

// Builds the answer outside the lock and takes FLock only for the push; a file answer is always
// marked accepted, and filterIndex 0 keeps the dialog's own index.
void TScopedDialogScript::ChooseFiles(std::vector<String> files, Integer filterIndex) {
    TAnswer a;
    a.Kind = "file";
    a.File.Accepted = true;
    a.File.Files = std::move(files);
    a.File.FilterIndex = filterIndex;
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

void TScopedDialogScript::ChooseFont(const TFontChoice& font) {
    TAnswer a;
    a.Kind = "font";
    a.Font = font;
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

void TScopedDialogScript::ChooseColor(TColor color) {
    TAnswer a;
    a.Kind = "color";
    a.Color = color;
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

void TScopedDialogScript::ChoosePrint(const TPrintChoice& choice) {
    TAnswer a;
    a.Kind = "print";
    a.Print = choice;
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

void TScopedDialogScript::ChoosePrinterSetup(const TPrinterSetupChoice& choice) {
    TAnswer a;
    a.Kind = "printersetup";
    a.Setup = choice;
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

// A cancel answer makes Next return false without recording an error, unlike an empty queue or a
// kind mismatch.
void TScopedDialogScript::Cancel() {
    TAnswer a;
    a.Kind = "cancel";
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.push_back(std::move(a));
}

// Every call records the dialog kind in FShown and consumes the oldest answer, first in first out.
// With no answer queued it records an error; a mismatched answer is still used up. Example: queue
// [font] met by a file dialog gives Shown ["file"], the error "a font answer was scripted for a
// file dialog", an empty queue and false.
bool TScopedDialogScript::Next(const String& kind, TAnswer& answer) {
    std::lock_guard<std::mutex> lock(FLock);
    FShown.push_back(kind);
    if (FAnswers.empty()) {
        FErrors.push_back("no answer scripted for a " + kind + " dialog");
        return false;
    }
    answer = std::move(FAnswers.front());
    FAnswers.pop_front();
    if (answer.Kind == "cancel") return false;
    if (answer.Kind != kind) {
        FErrors.push_back("a " + answer.Kind + " answer was scripted for a " + kind + " dialog");
        return false;
    }
    return true;
}

// Each accessor returns a copy taken under FLock, so the caller can read it while dialogs keep
// answering.
std::vector<TFileDialogRequest> TScopedDialogScript::FileRequests() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FFileRequests;
}

std::vector<String> TScopedDialogScript::Shown() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FShown;
}

std::vector<String> TScopedDialogScript::Errors() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FErrors;
}

// ---- Helpers -----------------------------------------------------------------------------------

std::vector<std::pair<String, String>> ParseDialogFilter(const String& filter) {
    // Splits on '|' keeping empty parts; start may equal the size so a trailing bar yields a final
    // empty part. "a|b|" gives ["a", "b", ""] and "" gives [""].
    std::vector<String> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        if (bar == String::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<String, String>> pairs;
    // Parts pair up as description then mask; only the mask is trimmed, pairs with a blank mask
    // are dropped, and an odd last part is ignored. "Text|*.txt|All|" gives the single pair
    // ("Text", "*.txt").
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!Trim(parts[i + 1]).empty()) pairs.push_back({parts[i], Trim(parts[i + 1])});
    return pairs;
}

namespace {

// "*.dat", ".dat" and "dat" all mean the extension "dat"; a mask character never ends up in a
// file name.
String CleanExtension(String ext) {
    // Leading '*' and '.' are stripped one character at a time, so "*.*" becomes empty and means
    // no default extension; "dat;txt" contains ';' and also becomes empty.
    ext = Trim(ext);
    while (!ext.empty() && (ext[0] == '*' || ext[0] == '.'))
        ext.erase(0, 1);
    if (ext.find_first_of("*?;|/") != String::npos) return String();
    return ext;
}

// A name ending in a bare dot, such as "report.", has the extension "." and counts as having none.
bool HasExtension(const String& path) {
    std::filesystem::path p(path);
    return p.has_extension() && p.extension() != ".";
}

// The leading dot is dropped: "notes.txt" gives "txt", a name with no extension gives "".
String ExtensionOf(const String& path) {
    String ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

} // namespace

// Returns true when the save may go ahead. When ChooseToSave returns false the name is not asked
// about; otherwise owner holds the uid it gave for the file Yes would replace.
bool ConfirmReplace(const String& fileName) {
    // The file the question names, held for the save, and whose it is; a free name is not asked about.
    uid_t owner = 0;
    if (!ChooseToSave(fileName, &owner)) return true;
    const String name = std::filesystem::path(fileName).filename().string();
    // Every text shown below, caption included, is picked in Chinese or English by this one flag.
    const bool chinese = PlatformTextsChinese();
    const String caption = chinese ? "确认另存为" : "Confirm Save As";
    // Where Yes would be refused (another user's file in a folder where only its owner may replace
    // it, another user's link, a file nobody may write), that is said at once instead.
    try {
        // A file that cannot be written is refused with the thrown message and false, which in
        // TOpenDialog::Execute reopens the file dialog.
        CheckFileCanBeWritten(fileName, TNameRule::SaveAs);
    } catch (const Exception& e) {
        PlatformMessageBox(e.Message, caption, MB_ICONERROR | MB_OK);
        return false;
    }
    // Whose is what stands at the name where it is not the user's own: a link's own owner, and whose
    // is the file it leads to, which Yes replaces, where that is another user's.
    struct stat info {};
    String whose;
    // Ownership is compared against the effective user id, the one whose rights the write will
    // use.
    const uid_t user = geteuid();
    // lstat does not follow a link, so info describes the link itself while owner describes what
    // it leads to; if lstat fails no sentence about ownership is added.
    if (lstat(fileName.c_str(), &info) == 0) {
        const bool link = S_ISLNK(info.st_mode);
        const bool othersLink = link && info.st_uid != user;
        const bool othersFile = owner != user;
        const String linkOwner = UserNameOf(info.st_uid), fileOwner = UserNameOf(owner);
        // The four cases are tried from most to least specific, so a link of another user's
        // pointing at another user's file gets the one sentence naming both owners.
        if (othersLink && othersFile)
            whose = chinese ? "它是 " + linkOwner + " 的链接，指向 " + fileOwner + " 的文件。"
                            : " It is a link of " + linkOwner + "'s to a file of " + fileOwner + "'s.";
        else if (othersLink)
            whose = chinese ? "它是 " + linkOwner + " 的链接。" : " It is a link of " + linkOwner + "'s.";
        else if (link && othersFile)
            whose = chinese ? "它是指向 " + fileOwner + " 的文件的链接。"
                            : " It is a link to a file of " + fileOwner + "'s.";
        else if (othersFile)
            whose = chinese ? "它是 " + fileOwner + " 的文件。" : " It is a file of " + fileOwner + "'s.";
    }
    const String text = chinese ? name + " 已存在。" + whose + "\n要替换它吗？"
                                : name + " already exists." + whose + "\nDo you want to replace it?";
    // The second button, No, is the default, and only an explicit Yes gives true.
    return PlatformMessageBox(text, caption, MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

// ---- TCommonDialog -----------------------------------------------------------------------------

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

// The dialog is owned by whichever window is active when Execute runs.
HWND TCommonDialog::OwnerWindow() const { return GetActiveWindow(); }

// OnShow fires once before the presenter is asked and OnClose once after, however many times a
// save dialog reopens.
void TCommonDialog::DoShow() {
    if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
    if (OnClose) OnClose(this);
}

// ---- File dialogs ------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

// Copies the properties into a request, asks the presenter, and only writes results back into the
// dialog's properties when a file was accepted.
bool TOpenDialog::Execute() {
    TFileDialogRequest request;
    request.Save = IsSave();
    request.Title = FTitle;
    request.InitialDir = FInitialDir;
    request.FileName = FFileName;
    request.DefaultExt = CleanExtension(FDefaultExt);
    request.Filters = ParseDialogFilter(FFilter);
    request.FilterIndex = FFilterIndex;
    request.MultiSelect = FOptions.Contains(ofAllowMultiSelect);
    request.OverwritePrompt = FOptions.Contains(ofOverwritePrompt);
    request.FileMustExist = FOptions.Contains(ofFileMustExist);
    // Requiring the file to exist also requires its folder to exist.
    request.PathMustExist = FOptions.Contains(ofPathMustExist) || FOptions.Contains(ofFileMustExist);
    request.Owner = OwnerWindow();
    DoShow();
    TFileDialogAnswer answer;
    std::vector<String> files;
    // Repeats the dialog until the user cancels, chooses a file with no replacement question, or
    // confirms replacing it.
    for (;;) {
        answer = WithPresenter([&](TDialogPresenter& p) { return p.ChooseFile(request); });
        // An accepted answer with no files is treated like a cancel.
        if (!answer.Accepted || answer.Files.empty()) break;
        files.clear();
        for (String file : answer.Files) {
            // The cleaned default extension is added only to names without one: with DefaultExt
            // "*.dat", "notes" becomes "notes.dat" and "notes.txt" stays as it is.
            if (!request.DefaultExt.empty() && !HasExtension(file)) file += "." + request.DefaultExt;
            files.push_back(file);
        }
        // A file that would be replaced is asked about; No goes back to the dialog.
        if (!request.Save || !request.OverwritePrompt || ConfirmReplace(files[0])) break;
        // The reopened dialog starts from the name and filter the user had just chosen.
        request.FileName = files[0];
        request.FilterIndex = answer.FilterIndex;
    }
    DoClose();
    // FFiles, FFileName and FFilterIndex are changed only after an accepted choice; a cancel
    // leaves them as they were.
    if (!answer.Accepted || answer.Files.empty()) return false;
    FFiles->Clear();
    for (const String& file : files)
        FFiles->Add(file);
    FFileName = FFiles->GetStrings(0);
    // OnTypeChange fires after the dialog has closed, and only when the final filter index differs
    // from the one it opened with.
    if (answer.FilterIndex != FFilterIndex) {
        FFilterIndex = answer.FilterIndex;
        if (OnTypeChange) OnTypeChange(this);
    }
    // With DefaultExt "dat", a final name "notes.txt" sets ofExtensionDifferent and "notes.dat"
    // clears it; with no default extension the flag is always cleared.
    if (!request.DefaultExt.empty() && !SameText(ExtensionOf(FFileName), request.DefaultExt))
        FOptions.Include(ofExtensionDifferent);
    else
        FOptions.Exclude(ofExtensionDifferent);
    return true;
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {
    // Picture dialogs start with the filter GraphicFilter builds for TGraphic.
    SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

TSavePictureDialog::TSavePictureDialog(TComponent* owner) : TSaveDialog(owner) {
    SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

// ---- Font and colour ---------------------------------------------------------------------------

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    TFontChoice choice;
    choice.Name = FFont->GetName();
    choice.Size = FFont->GetSize();
    choice.Style = FFont->GetStyle();
    choice.Color = FFont->GetColor();
    // Effects says whether colour, underline and strike-out are offered; a scripted answer cannot
    // change it.
    choice.Effects = FOptions.Contains(fdEffects);
    DoShow();
    bool ok = WithPresenter([&](TDialogPresenter& p) { return p.ChooseFont(choice); });
    DoClose();
    if (!ok) return false;
    // Limits apply only with fdLimitSize, and a limit of 0 is no limit: with 8 and 72, a chosen
    // size of 6 becomes 8 and 80 becomes 72.
    if (FOptions.Contains(fdLimitSize)) {
        if (FMinFontSize > 0 && choice.Size < FMinFontSize) choice.Size = FMinFontSize;
        if (FMaxFontSize > 0 && choice.Size > FMaxFontSize) choice.Size = FMaxFontSize;
    }
    FFont->SetName(choice.Name);
    FFont->SetSize(choice.Size);
    TFontStyles style = choice.Style;
    if (!choice.Effects) {
        // Without effects the dialog offers no colour, underline or strike-out: they stay.
        TFontStyles kept = FFont->GetStyle();
        style.Exclude(fsUnderline);
        style.Exclude(fsStrikeOut);
        if (kept.Contains(fsUnderline)) style.Include(fsUnderline);
        if (kept.Contains(fsStrikeOut)) style.Include(fsStrikeOut);
    } else {
        // Colour is only taken from the dialog when effects were offered; otherwise the font keeps
        // its own colour.
        FFont->SetColor(choice.Color);
    }
    FFont->SetStyle(style);
    return true;
}

TColorDialog::TColorDialog(TComponent* owner)
    : TCommonDialog(owner), FCustomColors(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute() {
    std::vector<TColor> custom;
    // Entries whose value does not parse as a number after a "$" prefix, the form IntToHex writes
    // below, are skipped rather than failing the dialog.
    for (Integer i = 0; i < FCustomColors->GetCount(); ++i) {
        String value = FCustomColors->GetValueFromIndex(i);
        try {
            custom.push_back(TColor(StrToInt("$" + value)));
        } catch (const EConvertError&) {
        }
    }
    TColor color = FColor;
    DoShow();
    bool ok = WithPresenter([&](TDialogPresenter& p) { return p.ChooseColor(color, custom); });
    DoClose();
    if (!ok) return false;
    FColor = color;
    FCustomColors->Clear();
    // At most 16 entries are written back, named ColorA to ColorP, each as six hex digits of the
    // low 24 bits; an unparseable entry read above is lost here.
    for (std::size_t i = 0; i < custom.size() && i < 16; ++i)
        FCustomColors->Add(String("Color") + char('A' + i) + "=" + IntToHex(custom[i] & 0xFFFFFF, 6));
    return true;
}

// ---- Printing ----------------------------------------------------------------------------------

namespace {

// Printer names are copied so the presenter gets a plain list rather than the printer's own
// TStrings.
std::vector<String> PrinterNames() {
    std::vector<String> names;
    TStrings* list = Printer()->GetPrinters();
    for (Integer i = 0; i < list->GetCount(); ++i)
        names.push_back(list->GetStrings(i));
    return names;
}

// An empty name means no printers; otherwise the current index picks the name.
String CurrentPrinterName() {
    TPrinter* printer = Printer();
    if (printer->GetPrinters()->GetCount() == 0) return String();
    return printer->GetPrinters()->GetStrings(printer->GetPrinterIndex());
}

// An empty or unknown name leaves the printer as it is, and the index is set only when it changes.
void SelectPrinterByName(const String& name) {
    if (name.empty()) return;
    TPrinter* printer = Printer();
    Integer index = printer->GetPrinters()->IndexOf(name);
    if (index >= 0 && index != printer->GetPrinterIndex()) printer->SetPrinterIndex(index);
}

} // namespace

bool TPrintDialog::Execute() {
    TPrintChoice choice;
    choice.Printer = CurrentPrinterName();
    // The dialog never offers fewer than one copy, even while Copies is 0.
    choice.Copies = FCopies > 0 ? FCopies : 1;
    choice.Collate = FCollate;
    choice.Range = FPrintRange;
    choice.FromPage = FFromPage;
    choice.ToPage = FToPage;
    choice.MinPage = FMinPage;
    choice.MaxPage = FMaxPage;
    choice.PageNums = FOptions.Contains(poPageNums);
    choice.Selection = FOptions.Contains(poSelection);
    choice.PrintToFile = FPrintToFile;
    choice.PrintToFileOffered = FOptions.Contains(poPrintToFile);
    std::vector<String> printers = PrinterNames();
    DoShow();
    bool ok = WithPresenter([&](TDialogPresenter& p) { return p.ChoosePrint(choice, printers); });
    DoClose();
    if (!ok) return false;
    SelectPrinterByName(choice.Printer);
    FCopies = choice.Copies;
    FCollate = choice.Collate;
    FPrintRange = choice.Range;
    // From and to pages are taken only for a page-number range; other ranges keep the old values.
    if (choice.Range == prPageNums) {
        // Pages outside what the document has are held to it.
        Integer low = FMinPage, high = FMaxPage;
        FFromPage = choice.FromPage;
        FToPage = choice.ToPage;
        // Clamping needs a valid page span: with MinPage 1 and MaxPage 10, pages 0 to 15 become 1
        // to 10; afterwards 8 to 3 is swapped to 3 to 8.
        if (high >= low && high > 0) {
            FFromPage = std::clamp(FFromPage, low, high);
            FToPage = std::clamp(FToPage, low, high);
        }
        if (FToPage < FFromPage) std::swap(FFromPage, FToPage);
    }
    FPrintToFile = choice.PrintToFile;
    // The copy count reaches the printer only when at least one printer exists.
    if (Printer()->GetPrinters()->GetCount() > 0) Printer()->SetCopies(FCopies);
    return true;
}

bool TPrinterSetupDialog::Execute() {
    TPrinterSetupChoice choice;
    choice.Printer = CurrentPrinterName();
    // With no printer the landscape flag keeps whatever TPrinterSetupChoice starts with.
    if (!choice.Printer.empty()) choice.Landscape = Printer()->GetOrientation() == poLandscape;
    std::vector<String> printers = PrinterNames();
    DoShow();
    bool ok = WithPresenter([&](TDialogPresenter& p) { return p.ChoosePrinterSetup(choice, printers); });
    DoClose();
    if (!ok) return false;
    SelectPrinterByName(choice.Printer);
    if (Printer()->GetPrinters()->GetCount() > 0)
        Printer()->SetOrientation(choice.Landscape ? poLandscape : poPortrait);
    return true;
}

// ---- Registration ------------------------------------------------------------------------------

KOV_PUBLISHED(TCommonDialog) {
    // Published properties let the classes' reflection read and write these members by name, with
    // the listed defaults.
    Property("HelpContext", &TCommonDialog::GetHelpContext, &TCommonDialog::SetHelpContext).Default(0);
    Property("OnShow", &TCommonDialog::OnShow);
    Property("OnClose", &TCommonDialog::OnClose);
}

KOV_PUBLISHED(TOpenDialog) {
    Property("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt);
    Property("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName);
    Property("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter);
    // FilterIndex defaults to 1, the first pair ParseDialogFilter returns.
    Property("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
    Property("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir);
    Property("Options", &TOpenDialog::GetOptions, &TOpenDialog::SetOptions)
        .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
    Property("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle);
    Property("OnCanClose", &TOpenDialog::OnCanClose);
    Property("OnTypeChange", &TOpenDialog::OnTypeChange);
}

KOV_PUBLISHED(TSaveDialog) {}
KOV_PUBLISHED(TOpenPictureDialog) {}
KOV_PUBLISHED(TSavePictureDialog) {}

KOV_PUBLISHED(TFontDialog) {
    Property("Font", &TFontDialog::GetFont, &TFontDialog::SetFont);
    Property("Device", &TFontDialog::GetDevice, &TFontDialog::SetDevice).Default(fdScreen);
    Property("MinFontSize", &TFontDialog::GetMinFontSize, &TFontDialog::SetMinFontSize).Default(0);
    Property("MaxFontSize", &TFontDialog::GetMaxFontSize, &TFontDialog::SetMaxFontSize).Default(0);
    Property("Options", &TFontDialog::GetOptions, &TFontDialog::SetOptions).Default(TFontDialogOptions{fdEffects});
}

KOV_PUBLISHED(TColorDialog) {
    Property("Color", &TColorDialog::GetColor, &TColorDialog::SetColor).TypeName("TColor").Default(clBlack);
    Property("Options", &TColorDialog::GetOptions, &TColorDialog::SetOptions).Default(TColorDialogOptions());
}

KOV_PUBLISHED(TPrintDialog) {
    Property("Collate", &TPrintDialog::GetCollate, &TPrintDialog::SetCollate).Default(false);
    Property("Copies", &TPrintDialog::GetCopies, &TPrintDialog::SetCopies).Default(0);
    Property("FromPage", &TPrintDialog::GetFromPage, &TPrintDialog::SetFromPage).Default(0);
    Property("MinPage", &TPrintDialog::GetMinPage, &TPrintDialog::SetMinPage).Default(0);
    Property("MaxPage", &TPrintDialog::GetMaxPage, &TPrintDialog::SetMaxPage).Default(0);
    Property("Options", &TPrintDialog::GetOptions, &TPrintDialog::SetOptions).Default(TPrintDialogOptions());
    Property("PrintToFile", &TPrintDialog::GetPrintToFile, &TPrintDialog::SetPrintToFile).Default(false);
    Property("PrintRange", &TPrintDialog::GetPrintRange, &TPrintDialog::SetPrintRange).Default(prAllPages);
    Property("ToPage", &TPrintDialog::GetToPage, &TPrintDialog::SetToPage).Default(0);
}

KOV_PUBLISHED(TPrinterSetupDialog) {}

namespace {

// Registers the enum value names, set type names and dialog classes once, from the constructor of
// the static object below.
struct TDialogRegistration {
    TDialogRegistration() {
        RegisterEnum<TOpenOption>("TOpenOption",
                                  {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
                                   "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
                                   "ofFileMustExist", "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn",
                                   "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames", "ofOldStyleDialog",
                                   "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"});
        RegisterTypeName<TOpenOptions>("TOpenOptions");
        RegisterEnum<TFontDialogOption>(
            "TFontDialogOption",
            {"fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly", "fdForceFontExist", "fdNoFaceSel",
             "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel", "fdNoStyleSel", "fdNoVectorFonts", "fdShowHelp",
             "fdWysiwyg", "fdLimitSize", "fdScalableOnly", "fdApplyButton"});
        RegisterTypeName<TFontDialogOptions>("TFontDialogOptions");
        RegisterEnum<TFontDialogDevice>("TFontDialogDevice", {"fdScreen", "fdPrinter", "fdBoth"});
        RegisterEnum<TColorDialogOption>("TColorDialogOption",
                                         {"cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor"});
        RegisterTypeName<TColorDialogOptions>("TColorDialogOptions");
        RegisterEnum<TPrintRange>("TPrintRange", {"prAllPages", "prSelection", "prPageNums"});
        RegisterEnum<TPrintDialogOption>("TPrintDialogOption", {"poPrintToFile", "poPageNums", "poSelection",
                                                                "poWarning", "poHelp", "poDisablePrintToFile"});
        RegisterTypeName<TPrintDialogOptions>("TPrintDialogOptions");
        // TCommonDialog is not in this list; only the eight concrete dialog classes are
        // registered.
        for (TClass cls : {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TOpenPictureDialog::StaticClass(),
                           TSavePictureDialog::StaticClass(), TFontDialog::StaticClass(),
                           TColorDialog::StaticClass(), TPrintDialog::StaticClass(),
                           TPrinterSetupDialog::StaticClass()})
            RegisterClass(cls);
    }
};
// Defining the object at namespace scope runs its constructor during this file's static
// initialization, before any dialog can be created by class name.
const TDialogRegistration DialogRegistration;

} // namespace

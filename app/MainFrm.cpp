/*
 * Implements the main window: FormCreate binds the definition's named components to fields and
 * loads the tool bar images, and FormShow then sets up the model, port, band, language, layout,
 * status and channel window from AppState. SingleModel, set in FormShow, decides what
 * ApplyModelMode shows and how RefreshStatus fills the caption and status bar. Menu and tool
 * button clicks reach RunCommand by Tag, and closing asks first and writes the settings last. The
 * destructor and Notification clear the global fMainFrm and fChInfo pointers when their windows
 * go.
 */
#include "app/MainFrm.h"

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "grid/Tambor.h"
#include "menupainter/Skarn.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Graphics.h"
#include "platform/classlib/ImgList.h"
#include "platform/classlib/Menus.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Resources.h"
#include "platform/runtime/Strings.h"
#include "suite/editors/qzDropDownEdit.h"

TfMainFrm* fMainFrm = nullptr;

namespace {

// A component that is absent or of another type raises, so FormCreate stops at the first one
// missing.
template <class T> T* Placed(TComponent* form, const char* name) {
    auto* component = dynamic_cast<T*>(form->FindComponent(name));
    if (!component) throw Exception(String("The main window's definition has no ") + name);
    return component;
}

// A null bar or an index at or past the panel count does nothing; for example, index 4 on a bar of
// four panels (0 to 3) is skipped.
void SetPanel(TStatusBar* bar, Integer index, const String& text) {
    if (bar && index < bar->GetPanels()->GetCount()) bar->GetPanels()->GetItems(index)->SetText(text);
}

} // namespace

TfMainFrm::TfMainFrm(TComponent* owner) : TForm(owner) { AfterConstruction(); }

TfMainFrm::~TfMainFrm() {
    // The painter gives the menu its own drawing back before either goes.
    if (Xp) Xp->SetActive(false);
    // The channel window goes with this window (the base frees what it owns).
    if (fChInfo && fChInfo->GetOwner() == this) fChInfo = nullptr;
    if (fMainFrm == this) fMainFrm = nullptr;
}

// The base is notified first; fChInfo is then cleared so RunCommand and the dialogs never reach a
// freed channel window.
void TfMainFrm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation == opRemove && component == fChInfo) fChInfo = nullptr;
}

void TfMainFrm::FormCreate(TObject*) {
    odOpen = Placed<TOpenDialog>(this, "odOpen");
    sdSave = Placed<TSaveDialog>(this, "sdSave");
    MainMenu = Placed<TMainMenu>(this, "MainMenu");
    pBar = Placed<TPanel>(this, "pBar");
    tbar = Placed<TToolBar>(this, "tbar");
    MainBar = Placed<TStatusBar>(this, "MainBar");
    ImBack = Placed<TImage>(this, "ImBack");
    Image = Placed<TImageList>(this, "Image");
    Timer = Placed<TTimer>(this, "Timer");
    Xp = Placed<TSkarn>(this, "Xp");
    lCom = Placed<TLabel>(this, "lCom");
    lMode = Placed<TLabel>(this, "lMode");
    Label4 = Placed<TLabel>(this, "Label4");
    lPortMissing = Placed<TLabel>(this, "lPortMissing");
    lNotDataFile = Placed<TLabel>(this, "lNotDataFile");
    lOtherModel = Placed<TLabel>(this, "lOtherModel");
    lDamagedFile = Placed<TLabel>(this, "lDamagedFile");
    lRestoredFile = Placed<TLabel>(this, "lRestoredFile");
    lJournalDamaged = Placed<TLabel>(this, "lJournalDamaged");
    lJournalWrittenSince = Placed<TLabel>(this, "lJournalWrittenSince");
    lJournalNotHeld = Placed<TLabel>(this, "lJournalNotHeld");
    lJournalGone = Placed<TLabel>(this, "lJournalGone");
    lJournalBefore = Placed<TLabel>(this, "lJournalBefore");
    lJournalAfter = Placed<TLabel>(this, "lJournalAfter");
    lTornFile = Placed<TLabel>(this, "lTornFile");
    lTornKept = Placed<TLabel>(this, "lTornKept");
    lTornHeld = Placed<TLabel>(this, "lTornHeld");
    lTornStateFolder = Placed<TLabel>(this, "lTornStateFolder");
    lTornStateNotWritable = Placed<TLabel>(this, "lTornStateNotWritable");
    lTornStateMode = Placed<TLabel>(this, "lTornStateMode");
    lTornFailed = Placed<TLabel>(this, "lTornFailed");
    lTornMaybe = Placed<TLabel>(this, "lTornMaybe");
    lTornStateUnreadable = Placed<TLabel>(this, "lTornStateUnreadable");
    lTornStateModeIs = Placed<TLabel>(this, "lTornStateModeIs");
    lTornStateAbove = Placed<TLabel>(this, "lTornStateAbove");
    lTornStateOwner = Placed<TLabel>(this, "lTornStateOwner");
    lTornCannotTell = Placed<TLabel>(this, "lTornCannotTell");
    lTornKeptIn = Placed<TLabel>(this, "lTornKeptIn");
    stModel = Placed<TStaticText>(this, "stModel");
    stFreq = Placed<TStaticText>(this, "stFreq");
    cbFreq = Placed<TqzComboBox>(this, "cbFreq");
    cbCom = Placed<TqzComboBox>(this, "cbCom");
    // Unlike the components above, tvData is looked up only when it is not already set, and it may
    // stay null without raising.
    if (!tvData) tvData = dynamic_cast<TTambor*>(FindComponent("tvData"));

    // The tool bar's eight images, 16 x 16 on magenta, in the order of the tool buttons.
    TBitmap strip;
    strip.LoadFromResourceName(HInstance, "TOOLBAR");
    Image->AddMasked(&strip, clFuchsia);
}

void TfMainFrm::FormShow(TObject*) {
    TALL& state = *AppState;
    ImBack->GetPicture()->GetBitmap()->LoadFromResourceName(HInstance, "PIC");
    if (auto* item = dynamic_cast<TMenuItem*>(FindComponent("mTestOnline"))) item->SetVisible(state.ShowTestOnline);

    // With an empty model table, AppState keeps its model and band.
    if (ModelList->Count() > 0) {
        TMacType& first = *ModelList->ModelAt(0);
        state.UseModel(first);
        state.BandText = first.DefaultBand;
    }

    TStrings* ports = cbCom->GetProperties()->GetItems();
    ports->Clear();
    ListComPorts(ports);
    state.ComPort = UpperCase(state.ComPort);
    const Integer stored = ports->IndexOf(state.ComPort);
    // Cleared first, so the status bar reflects only the port outcome of this show.
    MissingPort.clear();
    if (stored >= 0) {
        // The stored port is present: it is selected and nothing is reported.
        cbCom->SetItemIndex(stored);
    } else if (state.PortNotChosen) {
        // No port chosen yet: the first free one, without a word (the settings keep none).
        if (ports->GetCount() > 0) {
            cbCom->SetItemIndex(0);
            // With no port listed at all, ComPort stays as it was and the box has no selection.
            state.ComPort = ports->GetStrings(0);
        }
    } else {
        // Busy (another program holds it) or gone: the user is told, and the settings keep the
        // port for the next start while another one stands in.
        MissingPort = state.ComPort;
        if (ports->GetCount() > 0) {
            cbCom->SetItemIndex(0);
            state.SavedComPort = state.ComPort;
            state.ComPort = ports->GetStrings(0);
        }
    }

    // Parsing follows the choice of the first model, so the band edges come from that model's
    // default band when one was taken.
    ParseBandText(state.BandText, state.BandLow, state.BandHigh);
    FileName.clear();
    // Set here because ApplyModelMode and RefreshStatus, called below, both read it.
    SingleModel = ModelList->Count() == 1;
    if (WindowsNeedTranslation()) TranslateForm(this, state.LanguageName, true);
    SetCaption(state.Title);
    ApplyModelMode();
    RefreshStatus();
    ShowChannelWindow();
    // Cleared last, so whatever the setup steps above changed, the data start unmodified.
    state.Modified = false;
}

void TfMainFrm::FormPaint(TObject*) {
    TBitmap* background = ImBack ? ImBack->GetPicture()->GetBitmap() : nullptr;
    if (!background || background->GetEmpty()) return;
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetBitmap(background);
    // The rectangle is as large as the screen, so it covers the client area at any window size.
    canvas->FillRect(TRect(0, 0, Screen->GetWidth(), Screen->GetHeight()));
    // The bitmap is taken off the brush again so later fills on this canvas do not use it.
    canvas->GetBrush()->SetBitmap(nullptr);
}

// Panel 0 is blanked, 1 takes the date, 2 the time, 3 the port in the model-table layout, and 4
// the busy or missing port message when there is one.
void TfMainFrm::RefreshStatus() {
    const TALL& state = *AppState;
    const TDateTime now = Now();
    SetPanel(MainBar, 0, String());
    SetPanel(MainBar, 1, FormatDateTime("yyyy/mm/dd", now));
    SetPanel(MainBar, 2, FormatDateTime("HH:mm:ss", now));
    SetPanel(MainBar, 4, MissingPort.empty() ? String() : LabelText(lPortMissing, MissingPort));
    const String fileSuffix = FileName.empty() ? String() : " [" + FileName + "]";
    if (SingleModel) {
        // For example, title "KOV", model "X" and file "a.dat" give the caption "KOV--X [a.dat]".
        SetCaption(state.Title + "--" + state.ModelName + fileSuffix);
        if (cbFreq) {
            const Integer band = cbFreq->GetProperties()->GetItems()->IndexOf(state.BandText);
            // A band text that the box does not list selects the first entry.
            cbFreq->SetItemIndex(band >= 0 ? band : 0);
        }
        if (stModel) stModel->SetCaption(state.ComPort);
        SetPanel(MainBar, 3, String());
    } else {
        if (stModel) stModel->SetCaption(state.ModelName);
        if (stFreq) stFreq->SetCaption(state.BandText);
        // The lCom caption is the prefix, so a caption "Port: " and port "COM3" give "Port: COM3".
        SetPanel(MainBar, 3, (lCom ? lCom->GetCaption() : String()) + state.ComPort);
        SetCaption(state.Title + fileSuffix);
    }
}

String TfMainFrm::LabelText(TLabel* label, const String& value) const {
    // Empty flags replace only the first "%s", case-sensitively; without a label the template is
    // "%s" itself, so the value comes back unchanged. For example, "%s is busy" with "COM3" gives
    // "COM3 is busy".
    return StringReplace(label ? label->GetCaption() : String("%s"), "%s", value, TReplaceFlags());
}

void TfMainFrm::ApplyModelMode() {
    // These three are dereferenced without checks, which relies on FormCreate having bound them;
    // the menu items below are optional and are skipped when absent.
    lMode->SetVisible(!SingleModel);
    lCom->SetVisible(SingleModel);
    cbFreq->SetVisible(SingleModel);
    for (const char* name : {"mModel", "N6"})
        if (auto* item = dynamic_cast<TMenuItem*>(FindComponent(name))) item->SetVisible(!SingleModel);
}

void TfMainFrm::ShowChannelWindow() {
    // The window is created once and owned by this window, so it is freed with it, and
    // Notification clears the pointer when it goes.
    if (!fChInfo) fChInfo = new TfChInfo(this);
    fChInfo->Show();
}

// Only the time panel is updated here; the date panel changes only when RefreshStatus runs.
void TfMainFrm::TimerTimer(TObject*) { SetPanel(MainBar, 2, FormatDateTime("HH:mm:ss", Now())); }

void TfMainFrm::cbFreqChange(TObject*) {
    // The box is shown only in the single-model layout, so changes in the other layout are
    // ignored.
    if (!SingleModel) return;
    const String band = cbFreq->GetText();
    stFreq->SetCaption(band);
    AppState->UseBand(band);
}

void TfMainFrm::ButtonClick(TObject* sender) {
    // A sender that is not a component does nothing.
    if (auto* component = dynamic_cast<TComponent*>(sender)) RunCommand(component->GetTag());
}

void TfMainFrm::TButtonClick(TObject* sender) { ButtonClick(sender); }

void TfMainFrm::ExitClick(TObject*) { Close(); }

void TfMainFrm::ToolbarClick(TObject* sender) {
    pBar->SetVisible(!pBar->GetVisible());
    // A tool button sender only toggles the bar; a menu item sender is also checked to match the
    // bar's new visibility.
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) item->SetChecked(pBar->GetVisible());
}

void TfMainFrm::StatusBarClick(TObject* sender) {
    MainBar->SetVisible(!MainBar->GetVisible());
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) item->SetChecked(MainBar->GetVisible());
}

void TfMainFrm::FormCloseQuery(TObject*, bool& canClose) {
    // Any answer other than Yes keeps the window open without the save step.
    if (ShowPrompt(PromptTexts->Confirmation, PromptTexts->ExitProgram, 2) != IDYES) {
        canClose = false;
        return;
    }
    // Data the user chose to save and that were not saved must not be lost with the window.
    canClose = SaveBeforeDiscard();
}

void TfMainFrm::FormClose(TObject*, TCloseAction&) {
    // A settings file that cannot be written must never keep the program from ending.
    try {
        WriteSystemSettings();
    } catch (Exception& e) {
        Application->ShowException(&e);
    }
}

KOV_PUBLISHED(TfMainFrm) {
    Method("FormCreate", &TfMainFrm::FormCreate);
    Method("FormShow", &TfMainFrm::FormShow);
    Method("FormPaint", &TfMainFrm::FormPaint);
    Method("FormCloseQuery", &TfMainFrm::FormCloseQuery);
    Method("FormClose", &TfMainFrm::FormClose);
    Method("ButtonClick", &TfMainFrm::ButtonClick);
    Method("TButtonClick", &TfMainFrm::TButtonClick);
    Method("ExitClick", &TfMainFrm::ExitClick);
    Method("ToolbarClick", &TfMainFrm::ToolbarClick);
    Method("StatusBarClick", &TfMainFrm::StatusBarClick);
    Method("TimerTimer", &TfMainFrm::TimerTimer);
    Method("cbFreqChange", &TfMainFrm::cbFreqChange);
}

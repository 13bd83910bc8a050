// The preview window: the tool bar, status bar and menus around a preview control, and the
// commands they run on it.
#include <algorithm>

#include "platform/classlib/Buttons.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/EditCtrls.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/ImgList.h"
#include "platform/classlib/Menus.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Strings.h"
#include "report/pvrDsgnIntf.h"
#include "report/pvrExportFilter.h"
#include "report/pvrPreview.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrPrinter.h"
#include "report/pvrRes.h"
#include "report/pvrUtils.h"

namespace {

// Posted to the window after a zoom typed or chosen in the zoom box, so the box shows the zoom
// the preview took once the box has finished with its own text.
constexpr UINT WM_PVR_UPDATEZOOM = 1025;

// Looks up a component owned by the form by name and casts it to the wanted type, giving null when
// no component has that name or it has another type, so each caller must allow for null.
template <typename T> T* Find(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(name));
}

// A zero caption or hint number leaves that text as designed, and a null control is skipped, so
// controls missing from the layout are tolerated.
void SetTexts(TControl* control, Integer caption, Integer hint) {
    if (!control) return;
    TpvrResources* res = GetResources();
    if (caption) control->SetCaption(res->GetNumbered(caption));
    if (hint) control->SetHint(res->GetNumbered(hint));
}

void ShowIf(TControl* control, bool visible) {
    if (control) control->SetVisible(visible);
}

void EnableIf(TControl* control, bool enabled) {
    if (control) control->SetEnabled(enabled);
}

// Widens the zoom box (and the tool-bar panel holding it) so that its widest text, the highest
// zoom, fits the field beside the drop button in the box's font, with room for the field's
// margins (each under half an average character) and the caret after the text; never narrower
// than designed.
void FitZoomBox(TpvrComboBox* box, TControl* panel) {
    // A memory bitmap supplies a canvas for measuring in the box's font without drawing anywhere
    // on screen.
    TBitmap measure;
    TCanvas* canvas = measure.GetCanvas();
    canvas->SetFont(box->GetFont());
    TEXTMETRICA metrics{};
    GetTextMetricsA(canvas->GetHandle(), &metrics);
    // For example, if "1000%" measures 35 pixels and the average character is 6, the field needs
    // 35 + 6 + 1 = 42 pixels: the average width covers both margins and the extra pixel the caret.
    const Integer field = canvas->TextWidth("1000%") + Integer(metrics.tmAveCharWidth) + 1;
    // The field sits 3 pixels inside the frame on the left, 4 beside the button.
    const Integer width = field + box->GetImageIndent() + box->GetButtonWidth() + 7;
    // The box is only ever widened, never shrunk below its designed width.
    if (width <= box->GetWidth()) return;
    // The space right of the box inside the panel is kept. With a panel 120 wide, box left 4 and
    // width 100, the gap is 16; widening the box to 130 makes the panel 4 + 130 + 16 = 150.
    const Integer gap = panel ? panel->GetWidth() - box->GetLeft() - box->GetWidth() : 0;
    box->SetWidth(width);
    if (panel) panel->SetWidth(box->GetLeft() + width + gap);
}

} // namespace

// Routes activation, system commands and the posted zoom message to their handlers.
KOV_MESSAGE_MAP(TpvrPreviewForm) {
    map.Message(WM_ACTIVATEAPP, &TpvrPreviewForm::WMActivateApp);
    map.Message(WM_SYSCOMMAND, &TpvrPreviewForm::WMSysCommand);
    map.Message(WM_PVR_UPDATEZOOM, &TpvrPreviewForm::WMUpdateZoom);
}

TpvrPreviewForm::TpvrPreviewForm(TComponent* owner) : TForm(owner) { AfterConstruction(); }

// The pending run is stopped first, while the preview and its report can still be read. Host and
// OnPageChanged are then cleared so that the preview, which the form owns and frees later, no
// longer calls back into this form.
TpvrPreviewForm::~TpvrPreviewForm() {
    StopPendingRun();
    // A report whose window this was forgets it.
    if (FPreview && FPreview->Report && FPreview->Report->PreviewForm == this)
        FPreview->Report->PreviewForm = nullptr;
    if (FPreview) {
        FPreview->Host = nullptr;
        FPreview->OnPageChanged = {};
    }
}

// Gives null when there is no preview or the preview has no report; every caller checks for that.
TpvrPreviewOptions* TpvrPreviewForm::Options() const {
    return FPreview && FPreview->Report ? FPreview->Report->GetPreviewOptions() : nullptr;
}

// Binds the fields to the designed components by name. Any that is missing or of another type
// stays null, which is why the code below tests each control before using it.
void TpvrPreviewForm::FindComponents() {
    ToolBar = Find<TToolBar>(this, "ToolBar");
    PrintB = Find<TToolButton>(this, "PrintB");
    OpenB = Find<TToolButton>(this, "OpenB");
    SaveB = Find<TToolButton>(this, "SaveB");
    ExportB = Find<TToolButton>(this, "ExportB");
    PdfB = Find<TToolButton>(this, "PdfB");
    EmailB = Find<TToolButton>(this, "EmailB");
    FindB = Find<TToolButton>(this, "FindB");
    Sep1 = Find<TToolButton>(this, "Sep1");
    ZoomWholePageB = Find<TToolButton>(this, "ZoomWholePageB");
    ZoomPageWidthB = Find<TToolButton>(this, "ZoomPageWidthB");
    Zoom100B = Find<TToolButton>(this, "Zoom100B");
    Zoom50B = Find<TToolButton>(this, "Zoom50B");
    Sep3 = Find<TpvrTBPanel>(this, "Sep3");
    ZoomCB = Find<TpvrComboBox>(this, "ZoomCB");
    FullScreenBtn = Find<TToolButton>(this, "FullScreenBtn");
    Sep2 = Find<TToolButton>(this, "Sep2");
    PageSettingsB = Find<TToolButton>(this, "PageSettingsB");
    OutlineB = Find<TToolButton>(this, "OutlineB");
    Sep5 = Find<TToolButton>(this, "Sep5");
    HandToolB = Find<TToolButton>(this, "HandToolB");
    ZoomToolB = Find<TToolButton>(this, "ZoomToolB");
    Sep7 = Find<TToolButton>(this, "Sep7");
    NewPageB = Find<TToolButton>(this, "NewPageB");
    DelPageB = Find<TToolButton>(this, "DelPageB");
    DesignerB = Find<TToolButton>(this, "DesignerB");
    Sep6 = Find<TToolButton>(this, "Sep6");
    FirstB = Find<TToolButton>(this, "FirstB");
    PriorB = Find<TToolButton>(this, "PriorB");
    Sep4 = Find<TpvrTBPanel>(this, "Sep4");
    PageE = Find<TEdit>(this, "PageE");
    NextB = Find<TToolButton>(this, "NextB");
    LastB = Find<TToolButton>(this, "LastB");
    qoTBPanel1 = Find<TpvrTBPanel>(this, "qoTBPanel1");
    CancelB = Find<TSpeedButton>(this, "CancelB");
    StatusBar = Find<TStatusBar>(this, "StatusBar");
    ExportPopup = Find<TPopupMenu>(this, "ExportPopup");
    HiddenMenu = Find<TPopupMenu>(this, "HiddenMenu");
    Showtemplate1 = Find<TMenuItem>(this, "Showtemplate1");
    RightMenu = Find<TPopupMenu>(this, "RightMenu");
}

void TpvrPreviewForm::FormCreate(TObject*) {
    // Must come first, because every text, item and image set below goes through the fields it
    // fills.
    FindComponents();
    TpvrResources* res = GetResources();
    SetCaption(res->GetNumbered(100));
    SetTexts(PrintB, 101, 102);
    SetTexts(OpenB, 103, 104);
    SetTexts(SaveB, 105, 106);
    SetTexts(ExportB, 107, 108);
    SetTexts(FindB, 109, 110);
    SetTexts(ZoomWholePageB, 111, 112);
    SetTexts(ZoomPageWidthB, 113, 114);
    SetTexts(Zoom100B, 115, 116);
    SetTexts(Zoom50B, 117, 118);
    SetTexts(ZoomCB, 0, 119);
    SetTexts(PageSettingsB, 120, 121);
    SetTexts(OutlineB, 122, 123);
    SetTexts(HandToolB, 124, 125);
    SetTexts(ZoomToolB, 126, 127);
    SetTexts(NewPageB, 128, 129);
    SetTexts(DelPageB, 130, 131);
    SetTexts(DesignerB, 132, 133);
    SetTexts(FirstB, 134, 135);
    SetTexts(PriorB, 136, 137);
    SetTexts(NextB, 138, 139);
    SetTexts(LastB, 140, 141);
    SetTexts(CancelB, 2, 0);
    SetTexts(PageE, 0, 142);
    SetTexts(FullScreenBtn, 0, 150);
    SetTexts(PdfB, 0, 151);
    SetTexts(EmailB, 0, 152);

    if (ZoomCB) {
        TStrings* items = ZoomCB->GetItems();
        items->Clear();
        for (const char* zoom : {"25%", "50%", "75%", "100%", "150%", "200%"})
            items->Add(zoom);
        // These two entries land at indices 6 and 7, after the six percentages; ZoomCBClick relies
        // on that order.
        items->Add(res->Get("zmPageWidth"));
        items->Add(res->Get("zmWholePage"));
        FitZoomBox(ZoomCB, Sep3);
    }
    if (ToolBar) ToolBar->SetImages(res->PreviewButtons());

    // The form owns the preview, which fills the client area beneath the tool bar and status bar.
    // Host and OnPageChanged link it back to this window.
    FPreview = new TpvrPreview(this);
    FPreview->SetName("Preview");
    FPreview->SetParent(this);
    FPreview->SetAlign(alClient);
    FPreview->Host = this;
    FPreview->OnPageChanged = MakeEvent(this, &TpvrPreviewForm::PreviewPageChanged);
    SetActiveControl(FPreview);

    FFullScreen = false;
    FPdfFilter = nullptr;
    FEmailFilter = nullptr;
}

// ---- Initialising from the report's options --------------------------------------------------

void TpvrPreviewForm::RemoveSeparator(TToolButton*& separator) {
    // Separators are deleted rather than hidden. The field, passed by reference, is set to null so
    // that later code sees the separator is gone.
    delete separator;
    separator = nullptr;
}

// Does nothing until the preview has a report, since only then does Options give a value. It must
// run after FormCreate because it uses the preview and the fields.
void TpvrPreviewForm::Init() {
    TpvrPreviewOptions* options = Options();
    if (!options) return;
    const TpvrPreviewButtons buttons = options->Buttons;

    if (options->Maximized) SetWindowState(wsMaximized);
    if (options->MDIChild) SetFormStyle(fsMDIChild);
    FPreview->SetOutlineVisible(options->OutlineVisible);
    FPreview->SetOutlineWidth(options->OutlineWidth);
    // The fixed zoom is set before the zoom mode, so a mode from the options decides the final
    // zoom.
    FPreview->SetZoom(options->Zoom);
    FPreview->SetZoomMode(options->ZoomMode);
    EnableIf(NewPageB, options->AllowEdit);
    EnableIf(DelPageB, options->AllowEdit);
    EnableIf(DesignerB, options->AllowEdit);

    ShowIf(PrintB, buttons.Contains(pbPrint));
    ShowIf(OpenB, buttons.Contains(pbLoad));
    ShowIf(SaveB, buttons.Contains(pbSave));
    ShowIf(ExportB, buttons.Contains(pbExport));
    ShowIf(FindB, buttons.Contains(pbFind));
    // Both quick buttons start hidden; BuildExportMenu shows each again only when its filter is
    // registered and pbExportQuick is among the buttons.
    ShowIf(PdfB, false);
    ShowIf(EmailB, false);

    const bool zoom = buttons.Contains(pbZoom);
    for (TControl* control : std::initializer_list<TControl*>{ZoomWholePageB, ZoomPageWidthB, Zoom100B,
                                                              Zoom50B, Sep3, FullScreenBtn})
        ShowIf(control, zoom);
    // A hidden zoom group takes its separator with it.
    if (!zoom) RemoveSeparator(Sep1);

    ShowIf(OutlineB, buttons.Contains(pbOutline));
    // The outline button's pressed state follows the visibility the options just gave the preview.
    if (OutlineB) OutlineB->SetDown(FPreview->GetOutlineVisible());
    ShowIf(PageSettingsB, buttons.Contains(pbPageSetup));
    // This separator goes only when both the outline and page setup buttons are absent.
    if (!buttons.Contains(pbOutline) && !buttons.Contains(pbPageSetup)) RemoveSeparator(Sep2);

    ShowIf(HandToolB, buttons.Contains(pbTools));
    ShowIf(ZoomToolB, buttons.Contains(pbTools));
    if (!buttons.Contains(pbTools)) RemoveSeparator(Sep5);

    // No report designer is registered in this program, so the designer button never shows.
    ShowIf(NewPageB, buttons.Contains(pbEdit));
    ShowIf(DelPageB, buttons.Contains(pbEdit));
    ShowIf(DesignerB, false);
    if (!buttons.Contains(pbEdit)) RemoveSeparator(Sep7);

    const bool navigator = buttons.Contains(pbNavigator);
    for (TControl* control : std::initializer_list<TControl*>{FirstB, PriorB, Sep4, NextB, LastB})
        ShowIf(control, navigator);
    if (!navigator) RemoveSeparator(Sep6);

    if (ToolBar) ToolBar->SetShowCaptions(options->ShowCaptions);

    // Runs after the visibility settings above, because it may hide ExportB or show PdfB and
    // EmailB.
    BuildExportMenu();

    // Never null here, because Options returned a value only when the report exists.
    TpvrReport* report = FPreview->Report;
    // An empty report name keeps the caption set in FormCreate.
    if (!report->GetReportOptions()->Name.empty()) SetCaption(report->GetReportOptions()->Name);

    FPreview->Init();

    // The right-click menu copies only buttons that are visible at this point, so it has to be
    // built after every visibility change above.
    BuildRightMenu();
    SetPopupMenu(RightMenu);
    UpdateControls();
}

// Rebuilds the export drop-down from the registered filters. Each item's tag is the filter's index
// in the global collection, which ExportItemClick uses to find the filter again. The quick-export
// pointers are reset first so none survives a rebuild. If two filters share a class name, the
// later one is kept.
void TpvrPreviewForm::BuildExportMenu() {
    if (!ExportPopup) return;
    ExportPopup->GetItems()->Clear();
    FPdfFilter = nullptr;
    FEmailFilter = nullptr;
    TpvrPreviewOptions* options = Options();
    const bool quick = options && options->Buttons.Contains(pbExportQuick);
    bool any = false;
    TpvrExportFilterCollection* filters = pvrExportFilters();
    for (Integer i = 0; i < filters->GetCount(); ++i) {
        auto* filter = dynamic_cast<TpvrCustomExportFilter*>(filters->Items(i)->Filter);
        if (!filter) continue;
        const String className = filter->ClassName();
        // The dot-matrix filter serves printing only.
        if (className == "TpvrDMPExport") continue;
        any = true;
        auto* item = new TMenuItem(ExportPopup);
        item->SetCaption(className + "...");
        item->SetTag(i);
        item->OnClick = MakeEvent(this, &TpvrPreviewForm::ExportItemClick);
        ExportPopup->GetItems()->Add(item);
        if (className == "TpvrPDFExport") {
            FPdfFilter = filter;
            ShowIf(PdfB, quick);
        } else if (className == "TpvrMailExport") {
            FEmailFilter = filter;
            ShowIf(EmailB, quick);
        }
    }
    // With no usable filter, the export button is hidden.
    if (!any) ShowIf(ExportB, false);
}

// Mirrors the tool bar in the right-click menu, walking the buttons in tool bar order. The first
// separator or divider becomes a menu line, and the second ends the walk, so only the buttons
// before it appear. Separators removed by Init no longer count toward that limit.
void TpvrPreviewForm::BuildRightMenu() {
    if (!RightMenu || !ToolBar) return;
    TMenuItem* root = RightMenu->GetItems();
    root->Clear();
    RightMenu->SetImages(ToolBar->GetImages());
    Integer separators = 0;
    for (Integer i = 0; i < ToolBar->GetButtonCount(); ++i) {
        TToolButton* button = ToolBar->GetButtons(i);
        if (button->GetStyle() == tbsSeparator || button->GetStyle() == tbsDivider) {
            if (++separators == 2) break;
            auto* line = new TMenuItem(RightMenu);
            line->SetCaption("-");
            root->Add(line);
            continue;
        }
        // Check-style buttons are left out because their handlers read the button's Down state,
        // which a menu click would not change. Hidden buttons and buttons without a hint, whose
        // hint would be the caption, are left out too.
        if (!button->GetVisible() || button->GetStyle() == tbsCheck || button->GetHint().empty()) continue;
        auto* item = new TMenuItem(RightMenu);
        item->SetCaption(button->GetHint());
        item->OnClick = button->OnClick;
        item->SetImageIndex(button->GetImageIndex());
        // A drop-down menu is copied one level deep, keeping each item's tag so shared handlers
        // such as ExportItemClick still find their filter.
        if (auto* dropDown = dynamic_cast<TPopupMenu*>(button->GetDropdownMenu())) {
            TMenuItem* source = dropDown->GetItems();
            for (Integer j = 0; j < source->GetCount(); ++j) {
                TMenuItem* from = source->GetItem(j);
                auto* sub = new TMenuItem(RightMenu);
                sub->SetCaption(from->GetCaption());
                sub->SetTag(from->GetTag());
                sub->OnClick = from->OnClick;
                item->Add(sub);
            }
        }
        root->Add(item);
    }
}

// ---- State shown ---------------------------------------------------------------------------------

void TpvrPreviewForm::UpdateControls() {
    // Output buttons need pages and no run in progress; editing buttons need AllowEdit and no run
    // in progress.
    if (!FPreview) return;
    const bool running = FPreview->GetRunning();
    const bool pages = FPreview->PreviewPages && FPreview->PreviewPages->GetCount() > 0;
    const bool edit = Options() && Options()->AllowEdit;
    for (TToolButton* button : {PrintB, OpenB, SaveB, ExportB, PdfB, EmailB, FindB, PageSettingsB})
        EnableIf(button, !running && pages);
    for (TToolButton* button : {NewPageB, DelPageB, DesignerB})
        EnableIf(button, !running && edit);
    // A disabled button does not stay pressed.
    if (ToolBar)
        for (Integer i = 0; i < ToolBar->GetButtonCount(); ++i) {
            TToolButton* button = ToolBar->GetButtons(i);
            // Releases any button left pressed after it was disabled.
            if (!button->GetEnabled() && button->GetDown()) button->SetDown(false);
        }
}

String TpvrPreviewForm::ZoomText() const { return IntToStr(Integer(Round(FPreview->GetZoom() * 100))) + "%"; }

// The text goes to the second status panel, if there is one. ProcessMessages lets it paint during
// long work, but it also runs any other queued messages at this point.
void TpvrPreviewForm::SetStatusText(const String& text) {
    if (StatusBar && StatusBar->GetPanels()->GetCount() > 1)
        StatusBar->GetPanels()->GetItems(1)->SetText(text);
    Application->ProcessMessages();
}

// During the first pass of a double-pass run, the first panel shows the first-pass text and the
// number of pages so far. Otherwise it shows the formatted current page and page count. The page
// box is set to the current page in both cases.
void TpvrPreviewForm::PreviewPageChanged(TObject*, Integer pageNo) {
    TpvrCustomPreviewPages* pages = FPreview->PreviewPages;
    const Integer count = pages ? pages->GetCount() : 0;
    TpvrCustomEngine* engine = pages ? pages->Engine : nullptr;
    String text;
    if (engine && engine->Running && engine->GetDoublePass() && !engine->FinalPass)
        text = GetResources()->Get("clFirstPass") + " " + IntToStr(count);
    else
        text = Format(GetResources()->Get("clPageOf"), {pageNo, count});
    if (StatusBar && StatusBar->GetPanels()->GetCount() > 0)
        StatusBar->GetPanels()->GetItems(0)->SetText(text);
    if (PageE) PageE->SetText(IntToStr(pageNo));
}

void TpvrPreviewForm::PreviewUpdateControls() { UpdateControls(); }

void TpvrPreviewForm::PreviewZoomChanged() {
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

// The cancel button's caption matches what CancelBClick will do: cancel while running, close
// otherwise. When a run ends, the progress text in the second panel is cleared.
void TpvrPreviewForm::PreviewRunningChanged(bool running) {
    if (CancelB) CancelB->SetCaption(GetResources()->Get(running ? "clCancel" : "clClose"));
    if (!running && StatusBar && StatusBar->GetPanels()->GetCount() > 1)
        StatusBar->GetPanels()->GetItems(1)->SetText("");
    UpdateControls();
}

// A double click only leaves full screen; it never enters it.
void TpvrPreviewForm::PreviewDblClick() {
    if (FFullScreen) SwitchFullScreen();
}

// ---- Commands ------------------------------------------------------------------------------------

void TpvrPreviewForm::TakeTypedPage() {
    if (!PageE || !PageE->GetModified()) return;
    PageE->SetModified(false);
    const String typed = PageE->GetText();
    if (!typed.empty()) FPreview->SetPageNo(StrToIntDef(typed, FPreview->GetPageNo()));
}

void TpvrPreviewForm::PrintBClick(TObject*) {
    TakeTypedPage();
    // The form is enabled again afterwards, whichever branch ran.
    if (GetReportPrinters()->GetHasInstalledPrinters())
        FPreview->Print();
    else
        ShowErrorBox(GetResources()->Get("clNoPrinters"));
    SetEnabled(true);
}

// Opening and saving do not take a typed page first, unlike the other commands.
void TpvrPreviewForm::OpenBClick(TObject*) { FPreview->Load(); }
void TpvrPreviewForm::SaveBClick(TObject*) { FPreview->Save(); }
void TpvrPreviewForm::FindBClick(TObject*) {
    TakeTypedPage();
    FPreview->Find();
}

void TpvrPreviewForm::PageSettingsBClick(TObject*) {
    TakeTypedPage();
    FPreview->PageSetup();
}

void TpvrPreviewForm::NewPageBClick(TObject*) {
    TakeTypedPage();
    FPreview->AddPage();
}

void TpvrPreviewForm::DelPageBClick(TObject*) {
    TakeTypedPage();
    FPreview->DeletePage();
}

void TpvrPreviewForm::DesignerBClick(TObject*) {
    TakeTypedPage();
    FPreview->EditPage();
}

void TpvrPreviewForm::Showtemplate1Click(TObject*) {
    TakeTypedPage();
    FPreview->EditTemplate();
}

void TpvrPreviewForm::FirstBClick(TObject*) {
    TakeTypedPage();
    FPreview->First();
}

void TpvrPreviewForm::PriorBClick(TObject*) {
    TakeTypedPage();
    FPreview->Prior();
}

void TpvrPreviewForm::NextBClick(TObject*) {
    TakeTypedPage();
    FPreview->Next();
}

void TpvrPreviewForm::LastBClick(TObject*) {
    TakeTypedPage();
    FPreview->Last();
}

// A right click on the designer button pops the hidden menu at the button's top-left corner,
// converted to screen coordinates.
void TpvrPreviewForm::DesignerBMouseUp(TObject*, TMouseButton button, TShiftState, Integer, Integer) {
    if (button != mbRight || !HiddenMenu || !DesignerB) return;
    const POINT corner = DesignerB->ClientToScreen(POINT{0, 0});
    HiddenMenu->Popup(corner.x, corner.y);
}

// Each zoom button changes the preview, then shows the zoom that resulted in the zoom box.
void TpvrPreviewForm::ZoomWholePageBClick(TObject*) {
    FPreview->SetZoomMode(zmWholePage);
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

void TpvrPreviewForm::ZoomPageWidthBClick(TObject*) {
    FPreview->SetZoomMode(zmPageWidth);
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

void TpvrPreviewForm::Zoom100BClick(TObject*) {
    FPreview->SetZoom(1);
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

// Switches the preview to its many-pages zoom mode.
void TpvrPreviewForm::Zoom50BClick(TObject*) {
    FPreview->SetZoomMode(zmManyPages);
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

// Focus moves to the preview first. Entries 6 and 7 are the page-width and whole-page items added
// in FormCreate. Any other entry or typed text has its percent sign and all spaces removed before
// being read as a percentage; for example, " 150 %" becomes "150" and a zoom of 1.5. Empty text
// changes nothing, and the posted message then restores the box to the current zoom.
void TpvrPreviewForm::ZoomCBClick(TObject*) {
    if (!ZoomCB) return;
    if (FPreview->CanFocus()) FPreview->SetFocus();
    const Integer index = ZoomCB->GetItemIndex();
    if (index == 6) {
        FPreview->SetZoomMode(zmPageWidth);
    } else if (index == 7) {
        FPreview->SetZoomMode(zmWholePage);
    } else {
        String text = ZoomCB->GetText();
        const std::size_t percent = text.find('%');
        if (percent != String::npos) text[percent] = ' ';
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        if (!text.empty()) {
            // The preview keeps the zoom within its limits.
            FPreview->SetZoom(ParseFloatText(text) / 100);
        }
    }
    PostMessageA(GetHandle(), WM_PVR_UPDATEZOOM, 0, 0);
}

void TpvrPreviewForm::WMUpdateZoom(TMessage&) {
    if (ZoomCB) ZoomCB->SetText(ZoomText());
}

// Reads the check button's Down state as the new outline visibility, then redraws the pages.
void TpvrPreviewForm::OutlineBClick(TObject*) {
    if (!OutlineB) return;
    FPreview->SetOutlineVisible(OutlineB->GetDown());
    FPreview->UpdatePages();
}

// Both tool buttons share this handler. The one that is down picks the tool, the hand tool being
// checked first, and if neither is down the tool is left as it was.
void TpvrPreviewForm::SelectToolBClick(TObject*) {
    if (HandToolB && HandToolB->GetDown())
        FPreview->SetTool(ptHand);
    else if (ZoomToolB && ZoomToolB->GetDown())
        FPreview->SetTool(ptZoom);
}

// The same button cancels a running preparation or closes the window, as its caption says.
void TpvrPreviewForm::CancelBClick(TObject*) {
    if (FPreview->GetRunning())
        FPreview->Cancel();
    else
        Close();
}

void TpvrPreviewForm::FullScreenBtnClick(TObject*) { SwitchFullScreen(); }

// Entering full screen records the border style and window state before overwriting them, and
// leaving restores them. FFullScreen starts false, so a restore always follows a save.
void TpvrPreviewForm::SwitchFullScreen() {
    FFullScreen = !FFullScreen;
    if (FFullScreen) {
        if (StatusBar) StatusBar->SetVisible(false);
        if (ToolBar) ToolBar->SetVisible(false);
        FSavedBorderStyle = GetBorderStyle();
        FSavedWindowState = GetWindowState();
        SetBorderStyle(bsNone);
        SetWindowState(wsMaximized);
    } else {
        SetBorderStyle(FSavedBorderStyle);
        SetWindowState(FSavedWindowState);
        if (ToolBar) ToolBar->SetVisible(true);
        if (StatusBar) StatusBar->SetVisible(true);
    }
}

// FPdfFilter and FEmailFilter stay null when BuildExportMenu found no such filter.
void TpvrPreviewForm::PdfBClick(TObject*) {
    if (FPdfFilter) ExportThrough(FPdfFilter);
}

void TpvrPreviewForm::EmailBClick(TObject*) {
    if (FEmailFilter) ExportThrough(FEmailFilter);
}

// Serves the export drop-down and its copies in the right-click menu, whose tags were copied. A
// tag outside the collection's range is ignored.
void TpvrPreviewForm::ExportItemClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    TpvrExportFilterCollection* filters = pvrExportFilters();
    const Integer index = item->GetTag();
    if (index < 0 || index >= filters->GetCount()) return;
    if (auto* filter = dynamic_cast<TpvrCustomExportFilter*>(filters->Items(index)->Filter))
        ExportThrough(filter);
}

// Takes a typed page first, and the form ends enabled after the export.
void TpvrPreviewForm::ExportThrough(TpvrCustomExportFilter* filter) {
    TakeTypedPage();
    FPreview->Export(filter);
    SetEnabled(true);
}

// ---- Keys, wheel, closing ------------------------------------------------------------------------

void TpvrPreviewForm::FormKeyDown(TObject*, Word& key, TShiftState) {
    // Setting the key to 0 stops any other handling of the keys handled here. Escape acts like the
    // cancel button.
    switch (key) {
    case VK_ESCAPE:
        key = 0;
        CancelBClick(this);
        break;
    case VK_F11:
        key = 0;
        SwitchFullScreen();
        break;
    case VK_F1:
        key = 0;
        GetResources()->Help(this);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // In the page box they step a page from the page typed, as the navigator's buttons do.
        if (PageE && GetActiveControl() == PageE) {
            const bool prior = key == VK_PRIOR;
            key = 0;
            if (prior)
                PriorBClick(this);
            else
                NextBClick(this);
        }
        break;
    default:
        break;
    }
}

// In the page box, Enter jumps to the typed page, keeping the current one if the text is not a
// number, and moves focus to the preview. Control characters below a space, such as backspace,
// pass through. In the zoom box, Enter applies the text as if an entry had been chosen.
void TpvrPreviewForm::FormKeyPress(TObject*, char32_t& key) {
    TWinControl* active = GetActiveControl();
    if (PageE && active == PageE) {
        if (key == '\r') {
            key = 0;
            FPreview->SetPageNo(StrToIntDef(PageE->GetText(), FPreview->GetPageNo()));
            if (FPreview->CanFocus()) FPreview->SetFocus();
        } else if (key >= ' ' && (key < '0' || key > '9')) {
            // The page number takes digits only.
            key = 0;
        }
    } else if (ZoomCB && active == ZoomCB && key == '\r') {
        key = 0;
        ZoomCBClick(ZoomCB);
    }
}

// Every wheel turn over the form scrolls the preview, passing whether Ctrl is held. Setting
// handled stops any further handling of the wheel.
void TpvrPreviewForm::FormMouseWheel(TObject*, TShiftState shift, Integer wheelDelta, POINT, bool& handled) {
    FPreview->MouseWheelScroll(wheelDelta, false, shift.Contains(ssCtrl));
    handled = true;
}

void TpvrPreviewForm::FormCloseQuery(TObject*, bool& canClose) {
    // While pages are being prepared the close button stops the preparation instead.
    if (FPreview && FPreview->GetRunning()) {
        FPreview->Cancel();
        canClose = false;
    }
}

// Stops the pending run here as well as in the destructor. A second call only disables the timer
// again.
void TpvrPreviewForm::FormClose(TObject*, TCloseAction& action) {
    StopPendingRun();
    if (FreeOnClose) action = caFree;
}

// Acts only while the report still names this window as its preview form, so another window's run
// is never stopped.
void TpvrPreviewForm::StopPendingRun() {
    TpvrReport* report = FPreview ? FPreview->Report : nullptr;
    if (!report || report->PreviewForm != this) return;
    // The report's timer starts the preparation shown in this window (50 ms after showing it):
    // stopped, and without its handler, a tick still queued does nothing either.
    if (TTimer* timer = report->GetTimer()) {
        timer->SetEnabled(false);
        timer->SetOnTimer(TNotifyEvent());
    }
}

// The low four bits of a system command's WParam are used by the system, hence the mask. Setting
// Result to 0 and returning without the inherited handler keeps the window from being minimized on
// its own.
void TpvrPreviewForm::WMSysCommand(TMessage& message) {
    // Minimizing the window minimizes the program, unless it is a document of the main window.
    if ((message.WParam & 0xFFF0) == SC_MINIMIZE && GetFormStyle() != fsMDIChild) {
        Application->Minimize();
        message.Result = 0;
        return;
    }
    KOV_INHERITED(message);
}

// The inherited handler runs first. A nonzero WParam means the program is being activated; if the
// main window is minimized, the program is restored, and a window that is not an MDI document is
// made active.
void TpvrPreviewForm::WMActivateApp(TMessage& message) {
    KOV_INHERITED(message);
    // The program comes back when it is activated while minimized, with this window active.
    TForm* mainForm = Application->GetMainForm();
    if (message.WParam && mainForm && mainForm != this && mainForm->HandleAllocated() &&
        IsIconic(mainForm->GetHandle())) {
        Application->Restore();
        if (GetFormStyle() != fsMDIChild && HandleAllocated()) SetActiveWindow(GetHandle());
    }
}

// Publishes the event handlers under their names, so the designed controls' events that name them
// can be bound to these methods.
KOV_PUBLISHED(TpvrPreviewForm) {
    Method("FormCreate", &TpvrPreviewForm::FormCreate);
    Method("FormClose", &TpvrPreviewForm::FormClose);
    Method("FormCloseQuery", &TpvrPreviewForm::FormCloseQuery);
    Method("FormKeyDown", &TpvrPreviewForm::FormKeyDown);
    Method("FormKeyPress", &TpvrPreviewForm::FormKeyPress);
    Method("FormMouseWheel", &TpvrPreviewForm::FormMouseWheel);
    Method("PrintBClick", &TpvrPreviewForm::PrintBClick);
    Method("OpenBClick", &TpvrPreviewForm::OpenBClick);
    Method("SaveBClick", &TpvrPreviewForm::SaveBClick);
    Method("FindBClick", &TpvrPreviewForm::FindBClick);
    Method("ZoomWholePageBClick", &TpvrPreviewForm::ZoomWholePageBClick);
    Method("ZoomPageWidthBClick", &TpvrPreviewForm::ZoomPageWidthBClick);
    Method("Zoom100BClick", &TpvrPreviewForm::Zoom100BClick);
    Method("Zoom50BClick", &TpvrPreviewForm::Zoom50BClick);
    Method("ZoomCBClick", &TpvrPreviewForm::ZoomCBClick);
    Method("FullScreenBtnClick", &TpvrPreviewForm::FullScreenBtnClick);
    Method("PageSettingsBClick", &TpvrPreviewForm::PageSettingsBClick);
    Method("OutlineBClick", &TpvrPreviewForm::OutlineBClick);
    Method("SelectToolBClick", &TpvrPreviewForm::SelectToolBClick);
    Method("NewPageBClick", &TpvrPreviewForm::NewPageBClick);
    Method("DelPageBClick", &TpvrPreviewForm::DelPageBClick);
    Method("DesignerBClick", &TpvrPreviewForm::DesignerBClick);
    Method("DesignerBMouseUp", &TpvrPreviewForm::DesignerBMouseUp);
    Method("FirstBClick", &TpvrPreviewForm::FirstBClick);
    Method("PriorBClick", &TpvrPreviewForm::PriorBClick);
    Method("NextBClick", &TpvrPreviewForm::NextBClick);
    Method("LastBClick", &TpvrPreviewForm::LastBClick);
    Method("CancelBClick", &TpvrPreviewForm::CancelBClick);
    Method("Showtemplate1Click", &TpvrPreviewForm::Showtemplate1Click);
    Method("PdfBClick", &TpvrPreviewForm::PdfBClick);
    Method("EmailBClick", &TpvrPreviewForm::EmailBClick);
}

namespace {
// Registers the form class with the class registry during static initialisation, before the
// program's own code runs.
const bool kPreviewFormRegistered = [] {
    RegisterClasses({TpvrPreviewForm::StaticClass()});
    return true;
}();
} // namespace

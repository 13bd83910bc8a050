// The preview window: the tool bar and context menu the preview options choose, the zoom box,
// printing without a printer, closing and cancelling, the page counter, and the window opened
// by ShowReport over the channel list (with pictures for a person to look at).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classlib/Buttons.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/EditCtrls.h"
#include "platform/classlib/MemDataSet.h"
#include "platform/classlib/Menus.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinEdit.h"
#include "report/pvrClass.h"
#include "report/pvrDsgnIntf.h"
#include "report/pvrExportFilter.h"
#include "report/pvrPreview.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrPrinter.h"
#include "report/pvrRes.h"
#include "report/pvrSearchDialog.h"
#include "script/kq_isysrtti.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowGrab.h"

namespace {

// Looks up a numbered text in the report resources, so the expected menu captions follow whatever
// the resources hold instead of fixed literals.
String Numbered(Integer id) { return GetResources()->GetNumbered(id); }

// Writes what the window shows as a PNG artifact. UpdateWindow forces a paint, and the queued
// messages are drained, so the grabbed surface holds the current frame and not an older one.
void SavePicture(TCustomForm* form, const std::string& name) {
    UpdateWindow(form->GetHandle());
    Application->ProcessMessages();
    GdiSurface s;
    // An ASSERT in a void helper returns only from this helper, so the calling test goes on after
    // a failed grab with its picture missing.
    ASSERT_TRUE(WinGetSurface(form->GetHandle(), s));
    // The stride is in bytes and the pixels are 32-bit, so dividing by 4 gives the row length in
    // pixels: a stride of 3212 gives 803.
    testsupport::WritePng(testsupport::ArtifactPath(name), s.Width, s.Height,
                          reinterpret_cast<const std::uint32_t*>(s.Bits), int(s.Stride / 4));
}

// The share of white pixels (a page) in what the window shows of a control's client area.
double WhiteShare(TWinControl* control) {
    // Pending paints are handled first, so the grab sees the page and not a frame drawn before it.
    Application->ProcessMessages();
    testsupport::TWindowGrab grab;
    // A failed grab counts as no white at all, so a check expecting more than half fails instead
    // of reading an empty grab.
    if (!testsupport::GrabWindow(control->GetHandle(), grab)) return 0;
    RECT window{};
    GetWindowRect(control->GetHandle(), &window);
    POINT origin{0, 0};
    ClientToScreen(control->GetHandle(), &origin);
    // The grab covers the whole window, frame included, so the client rectangle is shifted by the
    // client origin's offset from the window corner. A window at (100,50) whose client origin is
    // at (108,81) gives left 8 and top 31.
    const LONG left = origin.x - window.left, top = origin.y - window.top;
    const RECT client{left, top, left + control->GetClientWidth(), top + control->GetClientHeight()};
    // A control with no client area returns 0 instead of dividing by zero.
    const int total = control->GetClientWidth() * control->GetClientHeight();
    return total > 0 ? double(grab.Count(client, RGB(255, 255, 255))) / total : 0;
}

// Presses a key in the window that has the focus, through the message loop (which makes the
// character of the key).
void TypeKey(Word key) {
    // Keys go to whichever window has the focus, so callers set the focus first. Without a focused
    // window the helper stops there and the key is not sent.
    HWND focus = GetFocus();
    ASSERT_NE(nullptr, focus);
    // Both messages are posted with an lParam of 0, so they carry no repeat count or scan code.
    // Only the virtual key tells the handlers what was pressed.
    PostMessageA(focus, WM_KEYDOWN, key, 0);
    PostMessageA(focus, WM_KEYUP, key, 0);
    Application->ProcessMessages();
}

// Clicks a tool button with the mouse, as a person does (check buttons toggle then).
void MouseClick(TToolButton* button) {
    // The bounds are relative to the tool bar, which is also the window getting the mouse
    // messages, so the middle point needs no conversion. A button spanning 23..46 is clicked at x
    // 34.
    const RECT r = button->GetBoundsRect();
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HWND bar = button->GetParent()->GetHandle();
    // The button-down carries MK_LBUTTON and the button-up none, as for a real press and release.
    // A click through the bar's own mouse handling toggles check buttons, which a call to Click
    // need not do.
    PostMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(bar, WM_LBUTTONUP, 0, at);
    Application->ProcessMessages();
}

// A report of `count` pages, each showing "P<n>", on a machine without printers.
class pvrPreviewFormTest : public testsupport::TFormFixture {
protected:
    // The printer list is freed before the report is made, so the report starts from a freshly
    // built list. The test that replaces Report sets the silent mode again on the new one.
    void SetUp() override {
        TFormFixture::SetUp();
        RegisterSysRTTI();
        FreeReportPrinters();
        Report.reset(new TpvrReport(nullptr));
        Report->GetEngineOptions()->SetNewSilentMode(simSilent);
    }
    // The report goes first, before the printer list and the fixture, so its windows are gone
    // before what the fixture tears down.
    void TearDown() override {
        Report.reset();
        FreeReportPrinters();
        TFormFixture::TearDown();
    }
    // One page with one master band of `count` rows; StartNewPage puts each row on a page of its
    // own, so Define(5) prepares 5 pages. The memo text P[Line] shows P with the row's number, so
    // row 3 reads "P3".
    void Define(Integer count) {
        auto* page = new TpvrReportPage(Report.get());
        page->SetName("Page1");
        auto* band = new TpvrMasterData(page);
        band->SetName("MasterData1");
        // The band sits 10 units down the page and is 20 high; the memo fills its height, starting
        // 5 units in.
        band->SetBounds(0, 10, 500, 20);
        band->SetRowCount(count);
        band->StartNewPage = true;
        auto* memo = new TpvrMemoView(band);
        memo->SetName("Memo1");
        memo->SetBounds(5, 0, 100, 20);
        memo->GetMemo()->SetText(u"P[Line]");
    }
    // The window ShowPreparedReport opens modeless over what the store holds.
    TpvrPreviewForm* OpenModeless(TpvrPreviewButtons buttons) {
        // With Modal off, ShowPreparedReport returns while the window stays open, so the caller
        // can drive it. With Maximized off, the window keeps its designed size.
        Report->GetPreviewOptions()->Buttons = buttons;
        Report->GetPreviewOptions()->Modal = false;
        Report->GetPreviewOptions()->Maximized = false;
        Report->ShowPreparedReport();
        // Messages are processed only when a window opened, so it is shown and laid out before the
        // first check. A null result is left to the caller's assertion.
        auto* form = dynamic_cast<TpvrPreviewForm*>(Report->PreviewForm);
        if (form) App->ProcessMessages();
        return form;
    }
    static TpvrPreviewButtons AppButtons() {
        // This set gives the "application" case of the first test: print, zoom, navigator and
        // quick export. Of the export buttons none shows there, because no filter is registered.
        return TpvrPreviewButtons{pbPrint, pbZoom, pbNavigator, pbExportQuick};
    }

    // Owned by the fixture. Tests delete or close the form before this reset; the last test resets
    // it while a form is still open.
    std::unique_ptr<TpvrReport> Report;
};

// Notes the status texts the window shows while a preparation runs, and can press Esc at a
// chosen page.
struct TProgressWatch : TObject {
    // The page at which Progress posts Esc; the tests that set nothing keep the default.
    Integer EscapeAtPage = 0;
    std::vector<String> Status;
    bool SawRunning = false;
    // Runs on every progress event. It reads status panel 0 and whether the preview reports a run
    // in progress. Esc is posted, not sent, so it takes effect when the running preparation next
    // pumps messages.
    void Progress(TpvrReport* report, Integer, Integer page) {
        auto* form = dynamic_cast<TpvrPreviewForm*>(report->PreviewForm);
        if (!form) return;
        Status.push_back(form->StatusBar->GetPanels()->GetItems(0)->GetText());
        if (form->GetPreview()->GetRunning()) SawRunning = true;
        // GetFocus is checked first, since posting to no window would lose the key.
        if (page == EscapeAtPage && GetFocus()) PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    }
};

// An export filter that counts the pages it is handed.
class TCountingExport : public TpvrCustomExportFilter {
    // ShowModal answers mrOk without opening anything and Start returns true, so an export runs
    // straight through. Exporting a 3-page report leaves Starts at 1 and Pages at 3.
    KOV_CLASS(TCountingExport, TpvrCustomExportFilter)
public:
    Integer ShowModal() override { return mrOk; }
    bool Start() override {
        ++Starts;
        return true;
    }
    void StartPage(TpvrReportPage*, Integer) override { ++Pages; }
    void ExportObject(TpvrComponent*) override {}
    void FinishPage(TpvrReportPage*, Integer) override {}
    void Finish() override {}
    Integer Starts = 0;
    Integer Pages = 0;
};

} // namespace

// For each option set, the form is opened, each named control's visibility is compared with the
// case, the separators kept are checked, and the context menu captions are compared in order.
TEST_F(pvrPreviewFormTest, ButtonsSeparatorsAndContextMenuFollowTheOptions) {
    struct Case {
        const char* Name;
        TpvrPreviewButtons Buttons;
        std::vector<const char*> Visible;
        std::vector<const char*> Separators;
        std::vector<String> Menu;
    };
    const std::vector<const char*> all = {
        "PrintB",        "OpenB",          "SaveB",          "ExportB",   "PdfB",      "EmailB",
        "FindB",         "ZoomWholePageB", "ZoomPageWidthB", "Zoom100B",  "Zoom50B",   "Sep3",
        "FullScreenBtn", "PageSettingsB",  "OutlineB",       "HandToolB", "ZoomToolB", "NewPageB",
        "DelPageB",      "DesignerB",      "FirstB",         "PriorB",    "Sep4",      "NextB",
        "LastB",         "CancelB"};
    // FromMask(4095) sets the low twelve bits of the mask. The "none" case leaves only the close
    // button visible, no separators and an empty menu.
    const Case cases[] = {
        {"application",
         AppButtons(),
         {"PrintB", "ZoomWholePageB", "ZoomPageWidthB", "Zoom100B", "Zoom50B", "Sep3", "FullScreenBtn",
          "FirstB", "PriorB", "Sep4", "NextB", "LastB", "CancelB"},
         {"Sep1", "Sep6"},
         {Numbered(102), "-", Numbered(112), Numbered(114), Numbered(116), Numbered(118), Numbered(150)}},
        // No export filter and no designer are registered: those buttons stay hidden.
        {"every button",
         TpvrPreviewButtons::FromMask(4095),
         {"PrintB",    "OpenB",     "SaveB",    "FindB",         "ZoomWholePageB", "ZoomPageWidthB",
          "Zoom100B",  "Zoom50B",   "Sep3",     "FullScreenBtn", "PageSettingsB",  "OutlineB",
          "HandToolB", "ZoomToolB", "NewPageB", "DelPageB",      "FirstB",         "PriorB",
          "Sep4",      "NextB",     "LastB",    "CancelB"},
         {"Sep1", "Sep2", "Sep5", "Sep7", "Sep6"},
         {Numbered(102), Numbered(104), Numbered(106), Numbered(110), "-", Numbered(112), Numbered(114),
          Numbered(116), Numbered(118), Numbered(150)}},
        {"none", TpvrPreviewButtons{}, {"CancelB"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case opens a new window over the same report and closes it at the end, so no state
        // carries from one case to the next.
        TpvrPreviewForm* form = OpenModeless(c.Buttons);
        ASSERT_NE(nullptr, form);
        EXPECT_EQ(form->GetPreview(), Report->Preview);
        for (const char* name : all) {
            auto* control = dynamic_cast<TControl*>(form->FindComponent(name));
            ASSERT_NE(nullptr, control) << name;
            // The names are compared as String, because comparing two const char* would compare
            // addresses and not text.
            const bool expected = std::find_if(c.Visible.begin(), c.Visible.end(), [&](const char* v) {
                                      return String(v) == name;
                                  }) != c.Visible.end();
            EXPECT_EQ(expected, control->GetVisible()) << name;
        }
        // Separators that are not needed are removed, not hidden, so the check is whether the
        // component still exists.
        for (const char* name : {"Sep1", "Sep2", "Sep5", "Sep7", "Sep6"}) {
            const bool kept = std::find_if(c.Separators.begin(), c.Separators.end(), [&](const char* v) {
                                  return String(v) == name;
                              }) != c.Separators.end();
            EXPECT_EQ(kept, form->FindComponent(name) != nullptr) << name;
        }
        std::vector<String> menu;
        TMenuItem* items = form->RightMenu->GetItems();
        for (Integer i = 0; i < items->GetCount(); ++i)
            menu.push_back(items->GetItem(i)->GetCaption());
        EXPECT_EQ(c.Menu, menu);
        EXPECT_EQ(form->RightMenu, form->GetPopupMenu());
        // After the close is processed, the report holds neither the window nor its preview, which
        // shows that closing frees the window and detaches it.
        form->Close();
        App->ProcessMessages();
        EXPECT_EQ(nullptr, Report->PreviewForm);
        EXPECT_EQ(nullptr, Report->Preview);
    }
}

// Menu items run the same commands as the matching tool buttons and keep the zoom box in step.
TEST_F(pvrPreviewFormTest, ContextMenuItemsRunTheButtonsCommands) {
    Define(3);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    TMenuItem* items = form->RightMenu->GetItems();
    // The application set gives the 7 entries of the first test's "application" case. Entry 2 is
    // whole page and entry 4 is 100 %.
    ASSERT_EQ(7, items->GetCount());
    // The menu entry shares the button's picture, which shows it mirrors the button.
    EXPECT_EQ(form->ZoomWholePageB->GetImageIndex(), items->GetItem(2)->GetImageIndex());
    items->GetItem(2)->Click();
    EXPECT_EQ(zmWholePage, form->GetPreview()->GetZoomMode());
    EXPECT_EQ(form->ZoomText(), form->ZoomCB->GetText());
    items->GetItem(4)->Click();
    EXPECT_EQ(zmDefault, form->GetPreview()->GetZoomMode());
    EXPECT_EQ(1.0L, form->GetPreview()->GetZoom());
    EXPECT_EQ("100%", form->ZoomCB->GetText());
    // Deleting the form outright, and not only closing it, also clears the report's reference to
    // it.
    delete form;
    EXPECT_EQ(nullptr, Report->PreviewForm);
}

TEST_F(pvrPreviewFormTest, ARegisteredExportFilterGetsTheExportMenuAndExportsThePages) {
    Define(3);
    ASSERT_TRUE(Report->PrepareReport());
    // The filter is declared before the registry entry's owner, so the entry is destroyed first
    // and the registry never holds a filter that is already gone.
    TCountingExport filter;
    auto* registration = static_cast<TpvrExportFilterItem*>(pvrExportFilters()->Add());
    registration->Filter = &filter;
    // The registry is the process's: the filter leaves it whatever happens here.
    const std::unique_ptr<TpvrExportFilterItem> unregister(registration);
    const Integer index = registration->GetIndex();
    TpvrPreviewButtons buttons = AppButtons();
    // pbExport is added to the application set so the export drop-down can appear; PdfB stays
    // hidden, as no PDF filter is registered.
    buttons.Include(pbExport);
    TpvrPreviewForm* form = OpenModeless(buttons);
    ASSERT_NE(nullptr, form);
    EXPECT_TRUE(form->ExportB->GetVisible());
    EXPECT_FALSE(form->PdfB->GetVisible());
    TMenuItem* exports = form->ExportPopup->GetItems();
    ASSERT_EQ(1, exports->GetCount());
    EXPECT_EQ("TCountingExport...", exports->GetItem(0)->GetCaption());
    // The item's tag is the filter's index in the registry, which is how a click finds its filter.
    EXPECT_EQ(index, exports->GetItem(0)->GetTag());

    // The context menu repeats the drop-down button with its items.
    TMenuItem* menu = form->RightMenu->GetItems();
    ASSERT_GE(menu->GetCount(), 2);
    EXPECT_EQ(Numbered(108), menu->GetItem(1)->GetCaption());
    ASSERT_EQ(1, menu->GetItem(1)->GetCount());
    // Clicking the submenu entry runs the export over the 3 prepared pages: one Start and one
    // StartPage per page.
    menu->GetItem(1)->GetItem(0)->Click();
    EXPECT_EQ(1, filter.Starts);
    EXPECT_EQ(3, filter.Pages);
    // The window is enabled again once the export returns.
    EXPECT_TRUE(form->GetEnabled());
    delete form;
}

TEST_F(pvrPreviewFormTest, ZoomBoxTakesTypedPercentagesAndItsNamedEntries) {
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    TpvrPreview* preview = form->GetPreview();
    // The list is 100 pixels wide and has 8 entries; the last, index 7, reads the resource text
    // for whole page.
    EXPECT_EQ(100, form->ZoomCB->GetListWidth());
    EXPECT_EQ(8, form->ZoomCB->GetItems()->GetCount());
    EXPECT_EQ(GetResources()->Get("zmWholePage"), form->ZoomCB->GetItems()->GetStrings(7));

    // Typed and confirmed with Enter; the box then shows the zoom the preview took.
    form->ZoomCB->SetFocus();
    // The space before % is accepted. After Enter, the box shows the zoom the preview took,
    // normalized to "150%", and the focus moves to the preview.
    form->ZoomCB->SetText("150 %");
    TypeKey(VK_RETURN);
    EXPECT_EQ(1.5L, preview->GetZoom());
    EXPECT_EQ("150%", form->ZoomCB->GetText());
    EXPECT_EQ(preview, form->GetActiveControl());

    // An empty text leaves the zoom as it is; a small one stops at a quarter.
    form->ZoomCB->SetText("");
    // ZoomCBClick is called directly here, without Enter. An empty text keeps 1.5, and the box
    // gets its "150%" back only after the message queue runs.
    form->ZoomCBClick(form->ZoomCB);
    EXPECT_EQ(1.5L, preview->GetZoom());
    App->ProcessMessages();
    EXPECT_EQ("150%", form->ZoomCB->GetText());
    form->ZoomCB->SetText("10%");
    // 10 % is below the preview's lowest zoom, so the zoom stops at 0.25.
    form->ZoomCBClick(form->ZoomCB);
    EXPECT_EQ(0.25L, preview->GetZoom());

    // A zoom beyond the preview's range (a typo) stops at 1000 %, with the page still in view.
    for (const char* typed : {"151500", "100000000000 %"}) {
        SCOPED_TRACE(typed);
        form->ZoomCB->SetText(typed);
        form->ZoomCBClick(form->ZoomCB);
        EXPECT_EQ(TpvrPreview::kMaxZoom, preview->GetZoom());
        App->ProcessMessages();
        EXPECT_EQ("1000%", form->ZoomCB->GetText());
        // More than half of the workspace's client area still being white means the enlarged page
        // is still in view.
        EXPECT_GT(WhiteShare(preview->GetWorkspace()), 0.5);
    }
    // A double click in the box selects its whole text, ready to be typed over.
    HWND edit = form->ZoomCB->GetEditHandle();
    RECT field{};
    GetWindowRect(edit, &field);
    const POINT middle{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
    WinInputMouseMove(middle);
    for (int click = 0; click < 2; ++click) {
        WinInputMouseButton(middle, TWinMouseButton::Left, true);
        WinInputMouseButton(middle, TWinMouseButton::Left, false);
    }
    App->ProcessMessages();
    // The out-parameters start as an impossible selection, 1 to 0, so a message that writes
    // nothing cannot pass. "1000%" has 5 characters, so a full selection is 0 to 5.
    DWORD selStart = 1, selEnd = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
    EXPECT_EQ(0u, selStart);
    EXPECT_EQ(5u, selEnd);
    // What is typed then replaces it.
    WinInputText(U"50");
    App->ProcessMessages();
    // Only the start of the text is checked, so the typed "50" must have replaced the selection
    // and not been added after it.
    EXPECT_EQ(0u, form->ZoomCB->GetText().find("50"));
    TypeKey(VK_RETURN);
    EXPECT_EQ(0.5L, preview->GetZoom());
    // Moves to the last page before the named entries are chosen.
    preview->Last();

    // The last two entries choose page width and whole page.
    form->ZoomCB->SetItemIndex(7);
    form->ZoomCBClick(form->ZoomCB);
    EXPECT_EQ(zmWholePage, preview->GetZoomMode());
    App->ProcessMessages();
    EXPECT_EQ(form->ZoomText(), form->ZoomCB->GetText());
    form->ZoomCB->SetItemIndex(6);
    form->ZoomCBClick(form->ZoomCB);
    EXPECT_EQ(zmPageWidth, preview->GetZoomMode());
    delete form;
}

// The widest zoom the box shows, "1000%", fits its field beside the drop button without
// scrolling, measured in the box's own font; the panel holding the box makes room for it.
TEST_F(pvrPreviewFormTest, TheWidestZoomFitsTheZoomBoxBesideItsButton) {
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    // The largest zoom makes the box show its widest text, "1000%".
    form->GetPreview()->SetZoom(TpvrPreview::kMaxZoom);
    App->ProcessMessages();
    TpvrComboBox* box = form->ZoomCB;
    ASSERT_EQ("1000%", box->GetText());
    HWND edit = box->GetEditHandle();

    // The text's width in the font the field draws with.
    HDC dc = GetDC(edit);
    // The field's own font is put into the device context for the measurement, and the old object
    // is put back before the context is released.
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(edit, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32A(dc, "1000%", 5, &text);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    ASSERT_GT(text.cx, 0);

    RECT shown{};
    // EM_GETRECT gives the rectangle the edit draws text in, which must be wider than the text to
    // leave room for the caret.
    SendMessageA(edit, EM_GETRECT, 0, LPARAM(&shown));
    EXPECT_GT(shown.right - shown.left, text.cx) << "room for the text and the caret after it";
    // With the caret after the last character the first one is still at the field's left.
    box->SetFocus();
    SendMessageA(edit, EM_SETSEL, 5, 5);
    App->ProcessMessages();
    // With the caret at the end, the first character's x is compared with the field's left edge.
    // LOWORD is cast to short to keep a negative x when the text has scrolled left, so 0xFFF6
    // reads as -10 and not 65526.
    const LRESULT first = SendMessageA(edit, EM_POSFROMCHAR, 0, 0);
    EXPECT_EQ(shown.left, Integer(short(LOWORD(first))));

    // The field ends left of the drop button, and the box lies within its panel, before the next
    // button of the bar.
    RECT field{}, whole{};
    GetWindowRect(edit, &field);
    GetWindowRect(box->GetHandle(), &whole);
    // The text field must stop at least 2 pixels before the drop button.
    EXPECT_LE(field.right, whole.right - box->GetButtonWidth() - 2);
    // Sep3 is the panel holding the box, so the box must end within its client width and the
    // full-screen button must start after it.
    EXPECT_LE(box->GetLeft() + box->GetWidth(), form->Sep3->GetClientWidth());
    EXPECT_GE(form->FullScreenBtn->GetLeft(), form->Sep3->GetLeft() + form->Sep3->GetWidth());
    delete form;
}

TEST_F(pvrPreviewFormTest, ZoomListOpensUpwardsNearTheScreenBottom) {
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The window's top is 90 pixels above the screen's bottom, so the list has no room to open
    // downwards.
    form->SetBounds(20, screenHeight - 90, 803, 300);
    App->ProcessMessages();
    TpvrComboBox* box = form->ZoomCB;
    box->SetDroppedDown(true);
    ASSERT_TRUE(box->GetDroppedDown());
    RECT list{}, field{};
    GetWindowRect(box->GetListHandle(), &list);
    GetWindowRect(box->GetHandle(), &field);
    // The field keeps the box's width while the list takes its own width of 100, so the two widths
    // are set apart.
    EXPECT_EQ(box->GetWidth(), field.right - field.left);
    EXPECT_EQ(100, list.right - list.left);
    EXPECT_TRUE(box->GetDroppingUp());
    EXPECT_LE(list.bottom, field.top);
    box->SetDroppedDown(false);
    delete form;
}

TEST_F(pvrPreviewFormTest, PageNumberTakesDigitsAndEnterGoesThere) {
    Define(5);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    // The status bar's first panel shows the clPageOf text formatted with the current page and the
    // page count.
    EXPECT_EQ(Format(GetResources()->Get("clPageOf"), {1, 5}),
              form->StatusBar->GetPanels()->GetItems(0)->GetText());
    form->PageE->SetFocus();
    form->PageE->SetText("");
    TypeKey('4');
    // A letter is refused, so the box keeps only the digit.
    TypeKey('X');
    EXPECT_EQ("4", form->PageE->GetText());
    TypeKey(VK_RETURN);
    EXPECT_EQ(4, form->GetPreview()->GetPageNo());
    EXPECT_EQ(Format(GetResources()->Get("clPageOf"), {4, 5}),
              form->StatusBar->GetPanels()->GetItems(0)->GetText());
    // The page box follows navigation done through the buttons.
    form->NextBClick(nullptr);
    EXPECT_EQ("5", form->PageE->GetText());
    // A number past the last page stops at the last.
    form->PageE->SetFocus();
    // 99 is past the 5 pages, so Enter goes to page 5.
    form->PageE->SetText("99");
    TypeKey(VK_RETURN);
    EXPECT_EQ(5, form->GetPreview()->GetPageNo());
    delete form;
}

// A page number typed and not taken in with Enter is where a navigator button steps from, as
// the button is clicked with the mouse (which leaves the focus in the page box).
TEST_F(pvrPreviewFormTest, TheNavigatorStepsFromThePageTyped) {
    Define(5);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    struct Case {
        // A pointer to member picks which of the form's buttons a case clicks, so one table covers
        // all the navigator buttons.
        const char* Typed; // nullptr: nothing typed
        TToolButton* TpvrPreviewForm::*Button;
        Integer Expected;
    };
    // Each case starts at page 2. With 9 typed, Prior gives 4, as 9 counts as the last page, 5. An
    // empty box or nothing typed steps from the shown page, 2.
    const Case cases[] = {
        {"3", &TpvrPreviewForm::NextB, 4},  {"3", &TpvrPreviewForm::PriorB, 2},
        {"9", &TpvrPreviewForm::PriorB, 4}, {"4", &TpvrPreviewForm::FirstB, 1},
        {"", &TpvrPreviewForm::NextB, 3},   {nullptr, &TpvrPreviewForm::NextB, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed ? c.Typed : "nothing typed");
        form->GetPreview()->SetPageNo(2);
        form->PageE->SetFocus();
        if (c.Typed) {
            // Select all then backspace empties the box before the digits are typed.
            form->PageE->SelectAll();
            TypeKey(VK_BACK);
            for (const char* k = c.Typed; *k; ++k)
                TypeKey(Word(*k));
        }
        MouseClick(form->*c.Button);
        EXPECT_EQ(c.Expected, form->GetPreview()->GetPageNo());
        EXPECT_EQ(IntToStr(c.Expected), form->PageE->GetText());
    }
    delete form;
}

// PageUp and PageDown in the page box step a page from the page typed there, as the navigator's
// buttons do, and leave the focus in the box.
TEST_F(pvrPreviewFormTest, PageUpAndPageDownInThePageBoxStepPages) {
    Define(5);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    struct Case {
        const char* Typed; // nullptr: nothing typed
        Word Key;
        Integer Expected;
    };
    // Each case starts at page 2. Nothing typed steps from there to 3 or 1; 5 with PageDown and 1
    // with PageUp stay put at the ends.
    const Case cases[] = {
        {nullptr, VK_NEXT, 3}, {nullptr, VK_PRIOR, 1}, {"4", VK_NEXT, 5},
        {"4", VK_PRIOR, 3},    {"5", VK_NEXT, 5},      {"1", VK_PRIOR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Typed ? c.Typed : "nothing typed") << " key " << c.Key);
        form->GetPreview()->SetPageNo(2);
        form->PageE->SetFocus();
        if (c.Typed) {
            form->PageE->SelectAll();
            TypeKey(VK_BACK);
            for (const char* k = c.Typed; *k; ++k)
                TypeKey(Word(*k));
        }
        TypeKey(c.Key);
        EXPECT_EQ(c.Expected, form->GetPreview()->GetPageNo());
        EXPECT_EQ(IntToStr(c.Expected), form->PageE->GetText());
        // The focus stays in the page box, so the keys can be pressed again.
        EXPECT_EQ(form->PageE->GetHandle(), GetFocus());
    }
    delete form;
}

TEST_F(pvrPreviewFormTest, PrintWithOnlyTheVirtualPrinterSaysSoAndPrintsNothing) {
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    // The fixture's report sees no installed printers, which is the situation this checks.
    ASSERT_FALSE(GetReportPrinters()->GetHasInstalledPrinters());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    EXPECT_TRUE(form->PrintB->GetEnabled());
    // No print dialog may open: the modal script has no step for one.
    testsupport::TScopedModalScript modal;
    // The prompt script answers OK to the one message box expected.
    TScopedPromptScript prompts({IDOK});
    form->PrintB->Click();
    const std::vector<TPromptRecord> shown = prompts.Prompts();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(GetResources()->Get("clNoPrinters"), shown[0].Text);
    EXPECT_EQ(GetResources()->Get("mbError"), shown[0].Caption);
    // Besides the single error box, no modal window was shown, so the print dialog never opened.
    EXPECT_TRUE(modal.Shown().empty());
    EXPECT_TRUE(form->GetEnabled());
    delete form;
}

TEST_F(pvrPreviewFormTest, ShowReportPreparesInsideTheModalWindowAndEscapeClosesIt) {
    Define(30);
    TProgressWatch watch;
    // The watch records each progress call while ShowReport runs.
    Report->OnProgress = MakeEvent(&watch, &TProgressWatch::Progress);
    Report->GetPreviewOptions()->Buttons = AppButtons();
    testsupport::TScopedModalScript modal;
    // The script runs inside the modal window's loop, so the preparation and the checks happen
    // while ShowReport is still waiting.
    modal.Add<TpvrPreviewForm>("pvrPreviewForm", [&](TpvrPreviewForm& form) {
        // The window is open before the first page; the timer starts the preparation.
        EXPECT_EQ(0, Report->GetPreviewPages()->GetCount());
        EXPECT_EQ(wsMaximized, form.GetWindowState());
        EXPECT_EQ(poDesigned, form.GetPosition());
        // Advancing the clock 50 ms and pumping messages lets the timer start the preparation,
        // which runs all 30 pages before ProcessMessages returns.
        ClockAdvanceMs(50);
        App->ProcessMessages();
        EXPECT_EQ(30, Report->GetPreviewPages()->GetCount());
        EXPECT_FALSE(form.GetPreview()->GetRunning());
        // Once the run ends, the cancel button reads clClose and printing is enabled.
        EXPECT_EQ(GetResources()->Get("clClose"), form.CancelB->GetCaption());
        EXPECT_TRUE(form.PrintB->GetEnabled());
        EXPECT_EQ(Format(GetResources()->Get("clPageOf"), {1, 30}),
                  form.StatusBar->GetPanels()->GetItems(0)->GetText());
        TypeKey(VK_ESCAPE);
    });
    Report->ShowReport();
    EXPECT_EQ(std::vector<String>{"pvrPreviewForm"}, modal.Shown());
    // Progress saw the preview running, so the preparation ran inside the open window. Terminated
    // stays false, as the Esc came after the run.
    EXPECT_TRUE(watch.SawRunning);
    EXPECT_FALSE(Report->Terminated);
    EXPECT_EQ(nullptr, Report->PreviewForm);
    EXPECT_EQ(nullptr, Report->Preview);
}

TEST_F(pvrPreviewFormTest, EscapeDuringThePreparationCancelsIt) {
    Define(30);
    TProgressWatch watch;
    // Progress posts Esc when page 3 is reached, in the middle of the 30-page run.
    watch.EscapeAtPage = 3;
    Report->OnProgress = MakeEvent(&watch, &TProgressWatch::Progress);
    testsupport::TScopedModalScript modal;
    bool closeRefused = false;
    modal.Add<TpvrPreviewForm>(
        "pvrPreviewForm",
        [&](TpvrPreviewForm& form) {
            ClockAdvanceMs(50);
            // The run stopped at the key, and the stopped run closed the window.
            App->ProcessMessages();
            // The flag is set once ProcessMessages returns, which shows the handler ran past the
            // stopped run.
            closeRefused = true;
        },
        testsupport::TScopedModalScript::MayStayOpen);
    Report->ShowReport();
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(Report->Terminated);
    // The run stopped after page 3 was reached but before all 30 pages were made.
    EXPECT_LT(Report->GetPreviewPages()->GetCount(), 30);
    EXPECT_GE(Report->GetPreviewPages()->GetCount(), 3);
    EXPECT_EQ(nullptr, Report->PreviewForm);
}

TEST_F(pvrPreviewFormTest, ClosingWhilePreparingIsRefusedAndStopsTheRun) {
    Define(30);
    struct TCloser : TObject {
        bool Refused = false;
        bool PrintEnabled = true;
        String Caption;
        // At page 2, while the run goes on, the handler records the cancel button's caption and
        // whether printing is enabled, then asks whether the form may close.
        void Progress(TpvrReport* report, Integer, Integer page) {
            auto* form = dynamic_cast<TpvrPreviewForm*>(report->PreviewForm);
            if (!form || page != 2) return;
            Caption = form->CancelB->GetCaption();
            PrintEnabled = form->PrintB->GetEnabled();
            Refused = !form->CloseQuery();
        }
    } closer;
    Report->OnProgress = MakeEvent(&closer, &TCloser::Progress);
    testsupport::TScopedModalScript modal;
    modal.Add<TpvrPreviewForm>(
        "pvrPreviewForm",
        [&](TpvrPreviewForm&) {
            ClockAdvanceMs(50);
            App->ProcessMessages();
        },
        testsupport::TScopedModalScript::MayStayOpen);
    Report->ShowReport();
    // CloseQuery said no during the run; the button read clCancel, printing was off, and the
    // request still ended the run, as Terminated shows.
    EXPECT_TRUE(closer.Refused);
    EXPECT_FALSE(closer.PrintEnabled);
    EXPECT_EQ(GetResources()->Get("clCancel"), closer.Caption);
    EXPECT_TRUE(Report->Terminated);
}

TEST_F(pvrPreviewFormTest, FirstPassOfADoublePassRunShowsItsRunningCount) {
    Define(12);
    // With two passes, the first pass shows its own status text while pages are counted.
    Report->GetEngineOptions()->DoublePass = true;
    TProgressWatch watch;
    Report->OnProgress = MakeEvent(&watch, &TProgressWatch::Progress);
    testsupport::TScopedModalScript modal;
    String after;
    modal.Add<TpvrPreviewForm>("pvrPreviewForm", [&](TpvrPreviewForm& form) {
        ClockAdvanceMs(50);
        App->ProcessMessages();
        after = form.StatusBar->GetPanels()->GetItems(0)->GetText();
        form.Close();
    });
    Report->ShowReport();
    const String firstPass = GetResources()->Get("clFirstPass") + " ";
    const bool shown = std::any_of(watch.Status.begin(), watch.Status.end(),
                                   [&](const String& text) { return text.rfind(firstPass, 0) == 0; });
    EXPECT_TRUE(shown) << testing::PrintToString(watch.Status);
    // After both passes, the status is the usual page count, 1 of 12.
    EXPECT_EQ(Format(GetResources()->Get("clPageOf"), {1, 12}), after);
}

// A window closed before the timer's first tick (50 ms after ShowReport) leaves no preparation
// behind: the timer is stopped with the window, and a tick already on its way does nothing.
TEST_F(pvrPreviewFormTest, AWindowClosedBeforeTheFirstTickPreparesNothing) {
    struct TCounter : TObject {
        Integer Runs = 0;
        void BeginDoc(TObject*) { ++Runs; }
    };
    // Both window kinds are run, each over a new report, so the begin count and the page list
    // start from zero. The new report needs the silent mode set again.
    for (const bool modalWindow : {true, false}) {
        SCOPED_TRACE(modalWindow ? "modal" : "modeless");
        Report.reset(new TpvrReport(nullptr));
        Report->GetEngineOptions()->SetNewSilentMode(simSilent);
        Define(3);
        TCounter counter;
        Report->OnBeginDoc = MakeEvent(&counter, &TCounter::BeginDoc);
        Report->GetPreviewOptions()->Modal = modalWindow;
        Report->GetPreviewOptions()->Maximized = false;
        testsupport::TScopedModalScript modal;
        if (modalWindow)
            modal.Add<TpvrPreviewForm>("pvrPreviewForm", [&](TpvrPreviewForm& form) {
                // 20 ms is less than the 50 ms before the first tick, so the window closes before
                // any preparation starts.
                ClockAdvanceMs(20);
                App->ProcessMessages();
                form.Close();
            });
        Report->ShowReport();
        if (!modalWindow) {
            ASSERT_NE(nullptr, Report->PreviewForm);
            ClockAdvanceMs(20);
            App->ProcessMessages();
            dynamic_cast<TpvrPreviewForm*>(Report->PreviewForm)->Close();
            App->ProcessMessages();
        }
        EXPECT_EQ(nullptr, Report->PreviewForm);
        // The timer is off once the window is gone.
        EXPECT_FALSE(Report->GetTimer()->GetEnabled());
        ClockAdvanceMs(100);
        App->ProcessMessages();
        // Calling OnTimer by hand stands for a tick already queued, which must start nothing: no
        // BeginDoc and no pages.
        Report->GetTimer()->GetOnTimer()(Report->GetTimer());
        EXPECT_EQ(0, counter.Runs);
        EXPECT_EQ(0, Report->GetPreviewPages()->GetCount());
    }
}

// A frame holding documents, made the program's main window.
class TPreviewTestFrame : public TForm {
    KOV_CLASS(TPreviewTestFrame, TForm)
public:
    explicit TPreviewTestFrame(TComponent* owner) : TForm(owner, TCreateNew{}) {
        // The fsMDIForm style makes it a frame that holds document windows.
        SetFormStyle(fsMDIForm);
        SetBounds(0, 0, 900, 640);
    }
};

// With MDIChild the window is a document of the main window, modal or not asked (a document is
// never modal): ShowPreparedReport returns with it open, and closing it frees it.
TEST_F(pvrPreviewFormTest, AnMdiChildPreviewIsADocumentOfTheFrameAndClosingFreesIt) {
    TPreviewTestFrame* frame = nullptr;
    // The first form created becomes the program's main window, which the MDIChild option needs.
    App->CreateForm(frame);
    ASSERT_EQ(App->GetMainForm(), frame);
    frame->Show();
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    for (const bool modalWindow : {true, false}) {
        SCOPED_TRACE(modalWindow ? "modal" : "modeless");
        Report->GetPreviewOptions()->MDIChild = true;
        Report->GetPreviewOptions()->Modal = modalWindow;
        Report->GetPreviewOptions()->Buttons = AppButtons();
        // The script has no steps, so any modal window would show up in Shown; even with Modal
        // asked for, none may appear.
        testsupport::TScopedModalScript modal; // no window may be shown modally
        Report->ShowPreparedReport();
        auto* form = dynamic_cast<TpvrPreviewForm*>(Report->PreviewForm);
        ASSERT_NE(nullptr, form);
        App->ProcessMessages();
        EXPECT_EQ(fsMDIChild, form->GetFormStyle());
        EXPECT_EQ(1, frame->GetMDIChildCount());
        EXPECT_EQ(form, frame->GetActiveMDIChild());
        // A document's parent window is the frame's client window.
        EXPECT_EQ(frame->GetClientHandle(), GetParent(form->GetHandle()));
        EXPECT_EQ(form->GetPreview(), Report->Preview);
        EXPECT_EQ(2, form->GetPreview()->GetAllPages());
        // The liveness token turns false when the form is freed, which shows closing freed it and
        // did not just hide it.
        TLivenessToken alive = form->LivenessToken();
        form->Close();
        App->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(0, frame->GetMDIChildCount());
        EXPECT_EQ(nullptr, Report->PreviewForm);
        EXPECT_EQ(nullptr, Report->Preview);
        EXPECT_TRUE(modal.Shown().empty());
    }
}

TEST_F(pvrPreviewFormTest, OutlineAndToolButtonsReachThePreview) {
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    // With OutlineVisible set, the outline button is down when the window opens.
    Report->GetPreviewOptions()->OutlineVisible = true;
    TpvrPreviewForm* form = OpenModeless(TpvrPreviewButtons::FromMask(4095));
    ASSERT_NE(nullptr, form);
    TpvrPreview* preview = form->GetPreview();
    EXPECT_TRUE(form->OutlineB->GetDown());
    // Each mouse click toggles the check button and the preview's outline with it.
    MouseClick(form->OutlineB);
    EXPECT_FALSE(form->OutlineB->GetDown());
    EXPECT_FALSE(preview->GetOutlineVisible());
    MouseClick(form->OutlineB);
    EXPECT_TRUE(preview->GetOutlineVisible());

    // The hand tool is down by default. Pressing the zoom tool releases it, as only one tool is
    // down at a time.
    EXPECT_TRUE(form->HandToolB->GetDown());
    MouseClick(form->ZoomToolB);
    EXPECT_FALSE(form->HandToolB->GetDown());
    EXPECT_EQ(ptZoom, preview->GetTool());
    MouseClick(form->HandToolB);
    EXPECT_EQ(ptHand, preview->GetTool());
    delete form;
}

TEST_F(pvrPreviewFormTest, MinimizingTheWindowMinimizesTheProgram) {
    struct TCounter : TObject {
        Integer Count = 0;
        void Minimized(TObject*) { ++Count; }
    } counter;
    // App is shared between tests, so the event is cleared at the end to leave no pointer to this
    // local counter.
    App->OnMinimize = MakeEvent(&counter, &TCounter::Minimized);
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    // The minimize command minimizes the program once, and the preview window itself is not
    // iconic.
    SendMessageA(form->GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(1, counter.Count);
    EXPECT_FALSE(IsIconic(form->GetHandle()));
    delete form;
    App->OnMinimize = nullptr;
}

TEST_F(pvrPreviewFormTest, FullScreenHidesTheBarsAndComesBack) {
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    // Full screen hides both bars, drops the border and maximizes the window.
    form->FullScreenBtn->Click();
    EXPECT_TRUE(form->GetFullScreen());
    EXPECT_FALSE(form->ToolBar->GetVisible());
    EXPECT_FALSE(form->StatusBar->GetVisible());
    EXPECT_EQ(bsNone, form->GetBorderStyle());
    EXPECT_EQ(wsMaximized, form->GetWindowState());
    // F11 leaves it.
    form->SetFocus();
    // F11 is pressed with the preview focused.
    form->GetPreview()->SetFocus();
    TypeKey(VK_F11);
    EXPECT_FALSE(form->GetFullScreen());
    EXPECT_TRUE(form->ToolBar->GetVisible());
    EXPECT_TRUE(form->StatusBar->GetVisible());
    EXPECT_EQ(bsSizeable, form->GetBorderStyle());
    // Leaving full screen restores the border and the normal state, as the window was opened with
    // Maximized off.
    EXPECT_EQ(wsNormal, form->GetWindowState());
    delete form;
}

// The application's printout: the channel list definition over its record set, shown by
// ShowReport in the modal window; pictures at 100 %, whole page, and with a search hit.
TEST_F(pvrPreviewFormTest, TheChannelListInThePreviewWindow) {
    // Sets the local clock to a fixed moment, so any time the report prints is the same in every
    // run.
    ClockSetLocalMicros(Int64(1772600767) * 1000000);
    std::unique_ptr<TDataModule> module(new TDataModule(nullptr, TCreateNew{}));
    ReadComponentText(testsupport::ReadFileBytes(testsupport::FixturePath("report/PrintData.form")),
                      module.get());
    auto* ado = dynamic_cast<TMemDataSet*>(module->FindComponent("myAdo"));
    auto* report = dynamic_cast<TpvrReport*>(module->FindComponent("pvrReport"));
    ASSERT_TRUE(ado && report);
    ado->CreateDataSet();
    // 60 records: the first 15 of type 1, the rest of type 2; AValue is n times 125, so record 8
    // holds "1000".
    for (Integer n = 1; n <= 60; ++n) {
        ado->Append();
        ado->FieldByName("TypeID")->SetAsVariant(Variant(Integer(n <= 15 ? 1 : 2)));
        ado->FieldByName("TypeName")->SetAsVariant(Variant(String(n <= 15 ? "Settings" : "Channels")));
        ado->FieldByName("AField")->SetAsVariant(Variant(String("Channel ") + IntToStr(n)));
        ado->FieldByName("AValue")->SetAsVariant(Variant(IntToStr(n * 125)));
        ado->FieldByName("BField")->SetAsVariant(Variant(String("Tone")));
        ado->FieldByName("BValue")->SetAsVariant(Variant(String("off")));
        ado->Post();
    }
    // The data set goes back to its first record, so the report reads from the start.
    ado->First();
    ASSERT_TRUE(report->LoadFromFile(testsupport::FixturePath("report/ChannelList.xml")));
    report->GetEngineOptions()->SetNewSilentMode(simSilent);
    report->GetPreviewOptions()->Buttons = AppButtons();

    testsupport::TScopedModalScript modal;
    Integer pages = 0;
    modal.Add<TpvrPreviewForm>("pvrPreviewForm", [&](TpvrPreviewForm& form) {
        ClockAdvanceMs(50);
        App->ProcessMessages();
        pages = report->GetPreviewPages()->GetCount();
        // Not maximized on a display of unknown size: a picture of the designed client size.
        form.SetWindowState(wsNormal);
        form.SetClientWidth(803);
        form.SetClientHeight(584);
        App->ProcessMessages();
        SavePicture(&form, "pvrPreviewForm-100.png");
        form.ZoomWholePageB->Click();
        SavePicture(&form, "pvrPreviewForm-whole-page.png");
        form.Zoom100B->Click();
        // Searching is not on the application's tool bar; the preview still finds.
        modal.Add<TpvrSearchDialog>("pvrSearchDialog", [](TpvrSearchDialog& d) {
            d.TextE->SetText("Channel 7");
            d.TopCB->SetChecked(true);
            d.OkB->Click();
        });
        form.GetPreview()->Find();
        EXPECT_TRUE(form.GetPreview()->GetFindActive());
        SavePicture(&form, "pvrPreviewForm-search.png");
        form.CancelB->Click();
    });
    report->ShowReport();
    EXPECT_GT(pages, 1);
    // Exactly two modal windows opened, the preview and then the search dialog.
    EXPECT_EQ((std::vector<String>{"pvrPreviewForm", "pvrSearchDialog"}), modal.Shown());
    EXPECT_EQ(nullptr, report->PreviewForm);
}

TEST_F(pvrPreviewFormTest, AModelessWindowOutlivingItsReportClosesCleanly) {
    Define(2);
    ASSERT_TRUE(Report->PrepareReport());
    TpvrPreviewForm* form = OpenModeless(AppButtons());
    ASSERT_NE(nullptr, form);
    TLivenessToken alive = form->LivenessToken();
    // Freeing the report while the window is open clears the preview's pointer to it.
    Report.reset();
    EXPECT_EQ(nullptr, form->GetPreview()->Report);
    // Updating the controls, then closing, works with no report behind the window, and closing
    // still frees it.
    form->UpdateControls();
    form->Close();
    App->ProcessMessages();
    EXPECT_FALSE(alive);
}

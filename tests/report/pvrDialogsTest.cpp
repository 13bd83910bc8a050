// The report's small windows: the progress window, the search dialog and the
// page settings; the labels of every window of the engine with the texts it gives them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/StdCtrls.h"
#include "platform/winapi/WinBackendInterface.h"
#include "report/pvrClass.h"
#include "report/pvrDialogForm.h"
#include "report/pvrPassw.h"
#include "report/pvrPreview.h"
#include "report/pvrPreviewPageSettings.h"
#include "report/pvrPrintDialog.h"
#include "report/pvrPrinter.h"
#include "report/pvrProgress.h"
#include "report/pvrRes.h"
#include "report/pvrSearchDialog.h"
#include "tests/support/FormFixture.h"

namespace {

class ProgressTest : public testsupport::TFormFixture {};

class SearchDialogTest : public testsupport::TFormFixture {};

// Page settings with the printer of a machine without printers.
class PageSettingsTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        FreeReportPrinters();
        Report = new TpvrReport(nullptr);
        Page = new TpvrReportPage(Report);
    }
    void TearDown() override {
        delete Report;
        FreeReportPrinters();
        TFormFixture::TearDown();
    }
    TpvrReport* Report = nullptr;
    TpvrReportPage* Page = nullptr;
};

// Confirms or cancels the page settings inside their modal loop, after typing a width.
struct TPageSettingsAnswer : TObject {
    bool Ok = true;
    String Width;
    void Idle(TObject*, bool& done) {
        done = false;
        for (Integer i = 0; i < Screen->GetFormCount(); ++i) {
            // Each idle pass checks every open form, and this line keeps only the page settings
            // form, so other windows in the modal loop are left alone.
            auto* form = dynamic_cast<TpvrPageSettingsForm*>(Screen->GetForms(i));
            // A form that is hidden or already has a modal result is skipped, so the form is
            // filled and its button clicked only once per showing.
            if (!form || !form->GetVisible() || form->GetModalResult() != mrNone) continue;
            // The width and left margin are typed in the form's units, so "15" and "1.5" become
            // 150 and 15 on the page when the default units are used.
            form->WidthE->SetText(Width);
            form->MarginLeftE->SetText("1.5");
            (Ok ? form->OKB : form->CancelB)->Click();
        }
    }
};

// Acts on the search dialog inside its modal loop: notes what it shows, types and presses.
struct TSearchAnswer : TObject {
    String Type;
    bool Ok = true;
    String Shown;
    Integer SelStart = -1, SelLength = -1;
    // Setting done to false keeps idle events coming while the modal loop waits, so the handler
    // runs again until the dialog appears.
    void Idle(TObject*, bool& done) {
        done = false;
        for (Integer i = 0; i < Screen->GetFormCount(); ++i) {
            auto* form = dynamic_cast<TpvrSearchDialog*>(Screen->GetForms(i));
            if (!form || !form->GetVisible() || form->GetModalResult() != mrNone) continue;
            // The text and its selection are recorded before typing, so they show what the dialog
            // opened with rather than what was typed.
            Shown = form->TextE->GetText();
            SelStart = form->TextE->GetSelStart();
            SelLength = form->TextE->GetSelLength();
            form->TextE->SetText(Type);
            (Ok ? form->OkB : form->CancelB)->Click();
        }
    }
};

} // namespace

TEST_F(ProgressTest, DisablesTheActiveFormShowsProgressAndCancelStops) {
    Form->Show();
    // The progress window records the form that is active when it is made, so that form must be
    // active first.
    ASSERT_EQ(Form, Screen->GetActiveForm());
    auto progress = std::make_unique<TpvrProgress>(nullptr);
    EXPECT_EQ(Form, progress->GetActiveForm());
    EXPECT_FALSE(Form->GetEnabled());
    ASSERT_NE(nullptr, progress->Bar);
    ASSERT_NE(nullptr, progress->LMessage);
    ASSERT_NE(nullptr, progress->CancelB);
    EXPECT_EQ(271, progress->GetClientWidth());
    EXPECT_EQ(101, progress->GetClientHeight());

    // The last argument shows the cancel button; the second Execute call passes false, and the
    // button stays hidden.
    progress->Execute(5, "Page 1", true, true);
    EXPECT_TRUE(progress->GetVisible());
    EXPECT_FALSE(progress->GetTerminated());
    EXPECT_EQ("Page 1", progress->LMessage->GetCaption());
    EXPECT_EQ(15, progress->LMessage->GetTop());
    EXPECT_EQ(5, progress->Bar->GetMax());
    EXPECT_TRUE(progress->CancelB->GetVisible());
    progress->SetPosition(3);
    EXPECT_EQ(3, progress->Bar->GetPosition());
    progress->Reset();
    EXPECT_EQ(0, progress->Bar->GetPosition());
    progress->SetMessage("Page 2");
    EXPECT_EQ("Page 2", progress->LMessage->GetCaption());

    // Without the bar the message moves down.
    progress->SetShowProgressBar(false);
    EXPECT_FALSE(progress->Bar->GetVisible());
    // The message drops from 15 to 35, that is 20 pixels lower once the bar is hidden.
    EXPECT_EQ(35, progress->LMessage->GetTop());

    // The window is dragged by any point of its surface.
    RECT r{};
    GetWindowRect(progress->GetHandle(), &r);
    // MAKELPARAM packs the screen x coordinate into the low word and y into the high word; a point
    // 5 pixels inside the corner must still count as caption.
    const LRESULT hit =
        SendMessageA(progress->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5));
    EXPECT_EQ(HTCAPTION, hit);

    progress->CancelB->Click();
    EXPECT_TRUE(progress->GetTerminated());
    // The window is only seen as hidden once pending messages are processed.
    Application->ProcessMessages();
    EXPECT_FALSE(progress->GetVisible());
    EXPECT_TRUE(Form->GetEnabled());

    // Shown again without a cancel button; freeing it enables the form it disabled.
    Form->SetEnabled(false);
    progress->Execute(2, "Again", true, false);
    EXPECT_FALSE(progress->GetTerminated());
    EXPECT_FALSE(progress->CancelB->GetVisible());
    progress.reset();
    EXPECT_TRUE(Form->GetEnabled());
}

TEST_F(SearchDialogTest, OpensWithTheLastTextSelectedAndKeepsItOnlyOnOk) {
    // LastText is static and shared by every search dialog, so it is cleared here and at the end
    // to keep other tests from seeing it.
    TpvrSearchDialog::SetLastText("");
    struct Step {
        const char* Type;
        bool Ok;
        const char* WantShown;
        const char* WantLast;
    };
    // Trace: the first dialog opens empty and Ok stores "Channel"; the second shows "Channel" and
    // Cancel keeps it; the third shows "Channel" and Ok stores "Scan list".
    const Step steps[] = {
        {"Channel", true, "", "Channel"},
        {"Zone", false, "Channel", "Channel"},
        {"Scan list", true, "Channel", "Scan list"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Type);
        TSearchAnswer answer;
        answer.Type = step.Type;
        answer.Ok = step.Ok;
        App->OnIdle = MakeEvent(&answer, &TSearchAnswer::Idle);
        std::unique_ptr<TpvrSearchDialog> dialog(new TpvrSearchDialog(nullptr));
        EXPECT_EQ(GetResources()->GetNumbered(300), dialog->GetCaption());
        EXPECT_FALSE(dialog->ReplacePanel->GetVisible());
        EXPECT_EQ(step.Ok ? mrOk : mrCancel, dialog->ShowModal());
        // The handler points at a local answer that goes out of scope each pass, so it is unhooked
        // before the next iteration.
        App->OnIdle = nullptr;
        EXPECT_EQ(step.WantShown, answer.Shown);
        EXPECT_EQ(0, answer.SelStart);
        // A start of 0 and a length equal to the text size mean the whole remembered text is
        // selected; for "Channel" that is 0 and 7.
        EXPECT_EQ(Integer(answer.Shown.size()), answer.SelLength);
        EXPECT_EQ(step.WantLast, TpvrSearchDialog::LastText());
    }
    TpvrSearchDialog::SetLastText("");
}

TEST_F(PageSettingsTest, ShowsThePageInTheUnitAndTurnsACustomPaper) {
    Page->SetPaperSize(9);
    std::unique_ptr<TpvrPageSettingsForm> form(new TpvrPageSettingsForm(nullptr));
    form->Page = Page;
    // In units 1 the page of paper size 9 is shown as 8.27 by 11.69.
    form->Units = 1;
    form->Show();
    EXPECT_EQ("8.27", form->WidthE->GetText());
    EXPECT_EQ("11.69", form->HeightE->GetText());
    TpvrCustomPrinter* printer = GetReportPrinters()->CurrentPrinter();
    // NumberAt maps the combo box index back to a paper number through the current printer's paper
    // list.
    EXPECT_EQ(9, TpvrCustomPrinter::NumberAt(printer->GetPapers(), form->SizeCB->GetItemIndex()));
    EXPECT_TRUE(form->PortraitImg->GetVisible());
    form->Hide();

    // A custom 100 x 200 mm paper in centimetres lies down as 200 x 100.
    Page->SetPaperSize(256);
    Page->SetPaperWidth(100);
    Page->SetPaperHeight(200);
    // Units 0 divides the page's 100 and 200 by ten, giving "10" and "20" in centimetres.
    form->Units = 0;
    form->Show();
    // Index 0 is the custom entry, which is chosen because size 256 has its own width and height.
    EXPECT_EQ(0, form->SizeCB->GetItemIndex());
    EXPECT_EQ("10", form->WidthE->GetText());
    EXPECT_EQ("20", form->HeightE->GetText());
    // Checking the button clicks it.
    form->LandscapeRB->SetChecked(true);
    EXPECT_EQ("20", form->WidthE->GetText());
    EXPECT_EQ("10", form->HeightE->GetText());
    EXPECT_TRUE(form->LandscapeImg->GetVisible());
    EXPECT_FALSE(form->PortraitImg->GetVisible());

    // Typing a size picks the custom entry and leaves the edits as typed.
    form->SizeCB->SetItemIndex(9);
    form->WidthE->SetText("12");
    EXPECT_EQ(0, form->SizeCB->GetItemIndex());
    EXPECT_EQ("12", form->WidthE->GetText());
    EXPECT_EQ("10", form->HeightE->GetText());
    form->Hide();
}

TEST_F(PageSettingsTest, CancelLeavesThePageAndOkAppliesTheTypedValues) {
    Page->SetPaperSize(9);
    // The width and margin are saved before any dialog runs, so the Cancel case can check that
    // neither changed.
    const Extended width = Page->GetPaperWidth();
    const Extended left = Page->LeftMargin;
    struct Case {
        bool Ok;
        Extended WantWidth, WantLeft;
        Integer WantPaper;
    };
    // With Ok, the typed 15 and 1.5 become 150 and 15, and the paper turns custom (256) because
    // the size was typed by hand.
    for (const Case& c : {Case{false, width, left, 9}, Case{true, 150, 15, 256}}) {
        SCOPED_TRACE(c.Ok);
        TPageSettingsAnswer answer;
        answer.Ok = c.Ok;
        answer.Width = "15";
        App->OnIdle = MakeEvent(&answer, &TPageSettingsAnswer::Idle);
        // A fresh form is made for each case and its Units are left at their default.
        std::unique_ptr<TpvrPageSettingsForm> form(new TpvrPageSettingsForm(nullptr));
        form->Page = Page;
        EXPECT_EQ(c.Ok ? mrOk : mrCancel, form->ShowModal());
        App->OnIdle = nullptr;
        EXPECT_EQ(c.WantWidth, Page->GetPaperWidth());
        EXPECT_EQ(c.WantLeft, Page->LeftMargin);
        EXPECT_EQ(c.WantPaper, Page->GetPaperSize());
        EXPECT_FALSE(form->ApplyToAll());
    }
}

namespace {

// "label: &X" for every label of the window whose mnemonic has no control to focus.
std::vector<std::string> LabelsWithoutControl(TComponent* window) {
    std::vector<std::string> lonely;
    for (Integer i = 0; i < window->GetComponentCount(); ++i) {
        auto* label = dynamic_cast<TCustomLabel*>(window->GetComponents(i));
        if (!label || !label->GetShowAccelChar() || label->GetFocusControl()) continue;
        // Only the digits '0' to '9' and the letters 'A' to 'Z' are tried; the characters from ':'
        // to '@' between them are skipped.
        for (char c = '0'; c <= 'Z'; ++c)
            if ((c <= '9' || c >= 'A') && IsAccel(UINT(c), label->GetCaption()))
                lonely.push_back(label->GetName() + ": &" + std::string(1, c));
    }
    return lonely;
}

class EngineWindowsTest : public testsupport::TFormFixture {};

} // namespace

// The engine's windows take their texts from its resources when they are made: a text with an
// underlined letter ("自动分页(&T)" beside the collate box) has a control the letter focuses.
TEST_F(EngineWindowsTest, EveryLabelWithAMnemonicNamesTheControlItFocuses) {
    // Factories let each window be built, checked and freed in turn, so only one exists at a time.
    const std::vector<std::function<TForm*()>> windows = {
        [] { return new TpvrPrintDialog(nullptr); },      [] { return new TpvrSearchDialog(nullptr); },
        [] { return new TpvrPageSettingsForm(nullptr); }, [] { return new TpvrProgress(nullptr); },
        [] { return new TpvrPasswordForm(nullptr); },     [] { return new TpvrDialogForm(nullptr); },
        [] { return new TpvrPreviewForm(nullptr); },
    };
    for (const auto& make : windows) {
        std::unique_ptr<TForm> window(make());
        SCOPED_TRACE(window->GetName());
        // An empty vector is expected, so a failure lists each label and letter that has no
        // control.
        EXPECT_EQ(std::vector<std::string>{}, LabelsWithoutControl(window.get()));
    }

    // Alt+T in the print dialog goes to the collate box, where Space turns it.
    std::unique_ptr<TpvrPrintDialog> dialog(new TpvrPrintDialog(nullptr));
    dialog->Show();
    App->ProcessMessages();
    // The collate box must not start with focus, or the Alt+T step below would prove nothing.
    ASSERT_FALSE(dialog->CollateCB->Focused());
    const bool collate = dialog->CollateCB->GetChecked();
    const auto key = [&](UINT k, bool down) {
        // Messages are processed after each key event, so every key reaches the dialog before the
        // next one is sent.
        WinInputKey(k, false, down);
        App->ProcessMessages();
    };
    // The keys are pressed in order: Alt down, T down and up, then Alt up, the same as a user's
    // Alt+T.
    key(VK_MENU, true);
    key('T', true);
    key('T', false);
    key(VK_MENU, false);
    EXPECT_TRUE(dialog->CollateCB->Focused());
    key(VK_SPACE, true);
    key(VK_SPACE, false);
    // Space must flip the box from whatever state it started in.
    EXPECT_NE(collate, dialog->CollateCB->GetChecked());
    dialog->Hide();
}

// The drawing objects a control's painting makes are freed again: a thousand repaints of the
// status bar (and some hundreds of other painted controls) leave the process's count of drawing
// objects where it was, and so do a canvas's pens, brushes and fonts changed while a saved state
// of its context still holds them.
#include <gtest/gtest.h>

#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Graphics.h"
#include "platform/classlib/StdCtrls.h"
#include "tests/support/DrawingObjects.h"
#include "tests/support/FormFixture.h"

namespace {

using testsupport::DrawingObjects;

class GdiHandlesTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Form->Show();
        App->ProcessMessages();
    }
};

} // namespace

TEST_F(GdiHandlesTest, RepaintsLeaveTheCountAsItWas) {
    auto* status = new TStatusBar(Form);
    status->SetParent(Form);
    for (int width : {60, 80, 120})
        status->GetPanels()->Add()->SetWidth(width);
    status->GetPanels()->GetItems(0)->SetText("COM1");
    status->GetPanels()->GetItems(1)->SetText("12:00:00");
    status->GetPanels()->GetItems(2)->SetText("Ready");
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(10, 10, 200, 60);
    panel->SetCaption("Channels");
    auto* label = new TLabel(Form);
    label->SetParent(panel);
    label->SetBounds(8, 8, 120, 16);
    label->SetCaption("Frequency");
    App->ProcessMessages();

    struct Case {
        const char* Name;
        TWinControl* Window;
        int Times;
    };
    for (const Case& k : {Case{"status bar", status, 1000}, Case{"panel with a label", panel, 250}}) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(0, testsupport::DrawingObjectsKeptByRepaints({k.Window->GetHandle()}, k.Times));
    }
}

// What the canvas had selected when the context's state was saved is held by that state: a font,
// pen or brush changed meanwhile, or a bitmap freed while another context holds it, goes when
// the context lets it go.
TEST_F(GdiHandlesTest, ObjectsChangedWhileASavedStateHoldsThemAreFreedLater) {
    const long before = DrawingObjects();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP pixels = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ oldPixels = SelectObject(dc, pixels);
    struct Case {
        const char* Name;
        void (*Change)(TCanvas*, int);
    };
    const Case cases[] = {
        {"brush", [](TCanvas* c, int i) { c->GetBrush()->SetColor(TColor(i)); }},
        {"pen", [](TCanvas* c, int i) { c->GetPen()->SetColor(TColor(i)); }},
        {"font", [](TCanvas* c, int i) { c->GetFont()->SetSize(8 + i % 2); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        {
            TCanvas canvas;
            canvas.SetHandle(dc);
            for (int i = 0; i < 10; ++i) {
                canvas.Rectangle(TRect{0, 0, 10, 10});
                canvas.TextOut(1, 1, "451");
                const int saved = SaveDC(dc);
                k.Change(&canvas, i);
                canvas.Rectangle(TRect{0, 0, 10, 10});
                canvas.TextOut(1, 1, "451");
                RestoreDC(dc, saved);
                k.Change(&canvas, i + 1);
            }
            canvas.SetHandle(nullptr);
        }
        EXPECT_EQ(before + 2, DrawingObjects());
    }
    SelectObject(dc, oldPixels);
    DeleteObject(pixels);

    // A bitmap's own object, held by someone else's context when the bitmap goes.
    {
        TBitmap held;
        held.SetWidth(8);
        held.SetHeight(8);
        SelectObject(dc, held.GetHandle());
    }
    EXPECT_EQ(before + 2, DrawingObjects());
    DeleteDC(dc);
    EXPECT_EQ(before, DrawingObjects());
}

// The drawing objects a control's painting makes are freed again: a thousand repaints of the
// status bar (and some hundreds of other painted controls) leave the process's count of drawing
// objects where it was, and so do a canvas's pens, brushes and fonts changed while a saved state
// of its context still holds them.
#include <gtest/gtest.h>

#include <cstring>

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

// A font, pen or brush given an object of its kind takes it over, as a bitmap or an icon does: it
// draws with that very object (a turned font stays turned, a dashed pen dashed) and deletes it
// when it changes or goes. The same object given again stays; nullptr changes nothing.
namespace {

template <class TObject, class THandle>
void ExpectItOwnsWhatItIsGiven(THandle (*make)(), void (*check)(THandle), void (*change)(TObject&)) {
    const long before = DrawingObjects();
    {
        TObject object;
        THandle first = make();
        object.SetHandle(first);
        EXPECT_EQ(first, object.GetHandle());
        check(object.GetHandle());
        object.SetHandle(first);
        object.SetHandle(nullptr);
        EXPECT_EQ(first, object.GetHandle());
        change(object);
        EXPECT_EQ(0u, GetObjectType(first));
        EXPECT_NE(first, object.GetHandle());
        THandle second = make();
        object.SetHandle(second);
        object.SetHandle(make());
        EXPECT_EQ(0u, GetObjectType(second));
    }
    EXPECT_EQ(before, DrawingObjects());
}

} // namespace

TEST_F(GdiHandlesTest, AFontPenOrBrushOwnsTheObjectItIsGiven) {
    {
        SCOPED_TRACE("font");
        ExpectItOwnsWhatItIsGiven<TFont, HFONT>(
            [] {
                LOGFONTA log{};
                log.lfHeight = -13;
                log.lfEscapement = 900;
                log.lfOrientation = 900;
                std::strcpy(log.lfFaceName, "Arial");
                return CreateFontIndirectA(&log);
            },
            [](HFONT handle) {
                LOGFONTA log{};
                ASSERT_GT(GetObjectA(handle, sizeof(log), &log), 0);
                EXPECT_EQ(900, log.lfEscapement);
            },
            [](TFont& font) { font.SetSize(font.GetSize() + 1); });
    }
    {
        SCOPED_TRACE("pen");
        ExpectItOwnsWhatItIsGiven<TPen, HPEN>([] { return CreatePen(PS_DASH, 1, RGB(1, 2, 3)); },
                                              [](HPEN handle) {
                                                  LOGPEN log{};
                                                  ASSERT_GT(GetObjectA(handle, sizeof(log), &log), 0);
                                                  EXPECT_EQ(UINT(PS_DASH), log.lopnStyle & PS_STYLE_MASK);
                                              },
                                              [](TPen& pen) { pen.SetWidth(pen.GetWidth() + 1); });
    }
    {
        SCOPED_TRACE("brush");
        ExpectItOwnsWhatItIsGiven<TBrush, HBRUSH>([] { return CreateHatchBrush(HS_CROSS, RGB(1, 2, 3)); },
                                                  [](HBRUSH handle) {
                                                      LOGBRUSH log{};
                                                      ASSERT_GT(GetObjectA(handle, sizeof(log), &log), 0);
                                                      EXPECT_EQ(UINT(BS_HATCHED), log.lbStyle);
                                                  },
                                                  [](TBrush& brush) { brush.SetColor(clRed); });
    }
}

// A canvas whose font is given a font object while the canvas draws with it: the object given
// draws, the one before goes, and nothing stays behind once the canvas is done.
TEST_F(GdiHandlesTest, AFontObjectGivenToACanvasInUseIsFreedWithIt) {
    const long before = DrawingObjects();
    HDC dc = CreateCompatibleDC(nullptr);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        for (int i = 0; i < 100; ++i) {
            canvas.TextOut(1, 1, "451");
            LOGFONTA log{};
            ASSERT_GT(GetObjectA(canvas.GetFont()->GetHandle(), sizeof(log), &log), 0);
            log.lfHeight = -11 - i % 3;
            HFONT given = CreateFontIndirectA(&log);
            canvas.GetFont()->SetHandle(given);
            canvas.TextOut(1, 1, "451");
            EXPECT_EQ(given, GetCurrentObject(dc, OBJ_FONT));
        }
        canvas.SetHandle(nullptr);
    }
    DeleteDC(dc);
    EXPECT_EQ(before, DrawingObjects());
}

// The progress bar, the track bar and the group box keep no drawing objects: a hundred paints, and
// a hundred turns of a group box's caption, leave the process's count of them as it was. Their
// paints put a font description back on the canvas (a font object handed to the canvas font),
// and a turned caption is a font object handed to the caption font.
#include <gtest/gtest.h>

#include "platform/classlib/Forms.h"
#include "suite/controls/qzGroupBox.h"
#include "suite/controls/qzProgressBar.h"
#include "suite/controls/qzTrackBar.h"
#include "tests/support/DrawingObjects.h"
#include "tests/support/FormFixture.h"

namespace {

using testsupport::DrawingObjects;

class ControlsDrawingObjects : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        Form->Show();
        App->ProcessMessages();
    }
    template <class T> T* Make(Integer left, Integer top, Integer width, Integer height) {
        auto* control = new T(Form);
        control->SetParent(Form);
        control->SetBounds(left, top, width, height);
        return control;
    }
};

} // namespace

TEST_F(ControlsDrawingObjects, AHundredPaintsLeaveTheCountAsItWas) {
    auto* bar = Make<TqzProgressBar>(10, 10, 200, 21);
    bar->GetBarProperties()->SetShowText(true);
    bar->SetPosition(40);
    auto* ticks = Make<TqzTrackBar>(10, 40, 200, 45);
    ticks->GetProperties()->SetMax(10);
    ticks->GetProperties()->SetTickMarks(qztmBoth);
    auto* numbers = Make<TqzTrackBar>(10, 90, 200, 60);
    numbers->GetProperties()->SetMax(10);
    numbers->GetProperties()->SetTickType(tbttNumbers);
    numbers->GetProperties()->SetTextOrientation(tbtoVertical);
    auto* top = Make<TqzCustomGroupBox>(220, 10, 150, 60);
    top->SetCaption("Channels");
    auto* left = Make<TqzCustomGroupBox>(220, 80, 150, 80);
    left->SetCaption("Tones");
    left->SetAlignment(alLeftCenter);
    App->ProcessMessages();

    struct Case {
        const char* Name;
        TWinControl* Window;
    };
    const Case cases[] = {
        {"progress bar", bar},
        {"track bar with ticks", ticks},
        {"track bar with turned numbers", numbers},
        {"group box, caption on top", top},
        {"group box, caption on the left", left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(0, testsupport::DrawingObjectsKeptByRepaints({c.Window->GetHandle()}, 100));
    }
}

TEST_F(ControlsDrawingObjects, TurningAGroupBoxsCaptionAHundredTimesLeavesTheCountAsItWas) {
    auto* box = Make<TqzCustomGroupBox>(10, 10, 150, 80);
    box->SetCaption("Tones");
    box->SetAlignment(alLeftCenter);
    App->ProcessMessages();
    const long before = DrawingObjects();
    for (int i = 0; i < 100; ++i) {
        box->SetAlignment(i % 2 ? alLeftCenter : alRightCenter);
        // A change of the style's font makes the caption font again, turned the same way.
        box->GetStyle()->GetFont()->SetSize(8 + i % 2);
        App->ProcessMessages();
    }
    box->SetAlignment(alLeftCenter);
    box->GetStyle()->GetFont()->SetSize(8);
    App->ProcessMessages();
    EXPECT_EQ(before, DrawingObjects());
}

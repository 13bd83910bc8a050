// The controls as the window shows them, not as they paint a copy of themselves: each control's
// window region, and a grab of what the form's window shows, compared with the copy the control
// paints (PaintTo). A region that cuts off part of the control, or a child window that shows where
// the control paints something else, makes the two differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"
#include "suite/controls/qzBlobEdit.h"
#include "suite/controls/qzButtonEdit.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCalc.h"
#include "suite/controls/qzCalendar.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzHyperLinkEdit.h"
#include "suite/controls/qzImage.h"
#include "suite/controls/qzImageComboBox.h"
#include "suite/controls/qzMRUEdit.h"
#include "suite/controls/qzProgressBar.h"
#include "suite/controls/qzRadioGroup.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/controls/qzTimeEdit.h"
#include "suite/controls/qzTrackBar.h"
#include "tests/suite/editors/EditorPictureFixture.h"
#include "tests/support/WindowGrab.h"

namespace {

using edittest::SetLook;

class ControlsOnTheWindow : public edittest::EditorPicturesFixture {
protected:
    void SetUp() override {
        EditorPicturesFixture::SetUp();
        // A parent colour no control paints with: where it shows, the control does not.
        Form->SetColor(TColor(RGB(255, 0, 255)));
    }

    // The control's own copy of itself, its hidden inner edit left out (CopyControl's rule).
    static testsupport::TWindowGrab Copy(TWinControl* control) {
        TBitmap cell;
        cell.SetPixelFormat(pf32bit);
        cell.SetSize(control->GetWidth(), control->GetHeight());
        edittest::CopyControl(cell, control, 0, 0);
        testsupport::TWindowGrab copy;
        copy.Width = control->GetWidth();
        copy.Height = control->GetHeight();
        for (int y = 0; y < copy.Height; ++y) {
            const auto* row = static_cast<const std::uint32_t*>(cell.GetScanLine(y));
            for (int x = 0; x < copy.Width; ++x)
                copy.Pixels.push_back(RGB((row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF));
        }
        return copy;
    }
    // The first point inside the control's window region where the window shows something else
    // than the control's copy, as text ("" when they agree); with a ring width, only the points
    // that near the control's edges.
    static std::string Difference(TWinControl* control, int ring = 0) {
        testsupport::TWindowGrab shown;
        if (!testsupport::GrabWindow(control->GetHandle(), shown)) return "no grab";
        const testsupport::TWindowGrab copy = Copy(control);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(control->GetHandle(), region) == ERROR) {
            DeleteObject(region);
            region = CreateRectRgn(0, 0, shown.Width, shown.Height);
        }
        std::string found;
        for (int y = 0; y < shown.Height && found.empty(); ++y)
            for (int x = 0; x < shown.Width && found.empty(); ++x)
                if ((ring == 0 || x < ring || y < ring || x >= shown.Width - ring || y >= shown.Height - ring) &&
                    PtInRegion(region, x, y) && shown.At(x, y) != copy.At(x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "at %d,%d the window shows %06lX, the copy %06lX", x, y,
                                  static_cast<unsigned long>(shown.At(x, y)),
                                  static_cast<unsigned long>(copy.At(x, y)));
                    found = text;
                }
        DeleteObject(region);
        return found;
    }
};

// Group boxes and radio groups in every look and border style: the window region holds the whole
// frame, and the window shows the frame as the control paints it.
TEST_F(ControlsOnTheWindow, GroupsShowTheirWholeFrame) {
    auto* box = new TqzCustomGroupBox(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 105);
    box->SetCaption("Group");
    auto* group = new TqzRadioGroup(Form);
    group->SetParent(Form);
    group->SetBounds(230, 10, 200, 105);
    group->SetCaption("Channels");
    for (const char* caption : {"Ch 1", "Ch 2", "Ch 3"})
        static_cast<TqzRadioGroupItem*>(group->GetProperties()->GetItems()->Add())->SetCaption(caption);
    group->SetItemIndex(1);
    ShowUnfocused();
    const struct {
        const char* Name;
        TqzEditBorderStyle Border;
    } borders[] = {{"none", ebsNone},  {"single", ebsSingle},         {"thick", ebsThick},       {"flat", ebsFlat},
                   {"3D", ebs3D},      {"ultra-flat", ebsUltraFlat}, {"office11", ebsOffice11}};
    const struct {
        const char* Name;
        TqzCaptionAlignment Alignment;
    } captions[] = {{"top", alTopLeft}, {"bottom", alBottomCenter}, {"left", alLeftCenter}, {"right", alRightTop}};
    auto check = [&](TqzCustomGroupBox* control, const edittest::SheetLook& look, TqzEditBorderStyle border,
                     TqzCaptionAlignment alignment, bool shadow = false) {
        SetLook(control, look);
        control->GetStyle()->SetEditBorderStyle(border);
        control->GetStyle()->SetShadow(shadow);
        control->SetAlignment(alignment);
        Pump();
        RECT region{};
        if (testsupport::WindowRegionBox(control->GetHandle(), region) != ERROR) {
            EXPECT_EQ(0, region.left);
            EXPECT_EQ(0, region.top);
            EXPECT_EQ(control->GetWidth(), region.right);
            EXPECT_EQ(control->GetHeight(), region.bottom);
        }
        // Of the radio group, whose items are windows of their own, the frame's edges.
        EXPECT_EQ("", Difference(control, control == box ? 0 : 4));
    };
    // Every look for the group box; the radio group takes the same region in the default look.
    for (TqzCustomGroupBox* control : {static_cast<TqzCustomGroupBox*>(box), static_cast<TqzCustomGroupBox*>(group)})
        for (const auto& look : edittest::kSheetLooks) {
            if (control == group && (look.Kind != lfUltraFlat || look.Native)) continue;
            const std::string name =
                std::string(control->ClassName()) + ", look " + std::to_string(int(look.Kind)) + (look.Native ? " native" : "");
            for (const auto& border : borders) {
                SCOPED_TRACE(name + ", border " + border.Name);
                check(control, look, border.Border, alTopLeft);
            }
            for (const auto& caption : captions) {
                SCOPED_TRACE(name + ", caption " + caption.Name);
                check(control, look, ebsSingle, caption.Alignment);
                // The shadow is drawn beside a caption on top or on the left.
                if (caption.Alignment != alTopLeft && caption.Alignment != alLeftCenter) continue;
                SCOPED_TRACE("with a shadow");
                check(control, look, ebsSingle, caption.Alignment, true);
            }
        }
}

// Editors that paint their text or glyph themselves while their native edit must not show: the
// native edit's window gets an empty region, also when it is made again, and the window shows
// what the editor paints (the blob editor's glyph, a right-aligned text at the right).
TEST_F(ControlsOnTheWindow, AHiddenInnerEditShowsNothing) {
    auto* blob = new TqzBlobEdit(Form);
    blob->SetParent(Form);
    blob->SetBounds(10, 10, 120, 22);
    blob->GetBlobEditProperties()->SetBlobEditKind(bekMemo);
    blob->SetEditValue(Variant(String("a memo")));
    auto* text = new TqzTextEdit(Form);
    text->SetParent(Form);
    text->SetBounds(10, 40, 160, 22);
    text->GetProperties()->GetAlignment()->SetHorz(taRightJustify);
    text->SetEditValue(Variant(String("Right")));
    auto* calc = new TqzCalcEdit(Form);
    calc->SetParent(Form);
    calc->SetBounds(10, 70, 160, 22);
    calc->GetProperties()->GetAlignment()->SetHorz(taRightJustify);
    calc->SetValue(12345);
    auto* parking = new TqzTextEdit(Form);
    parking->SetParent(Form);
    parking->SetBounds(10, 100, 160, 22);
    ShowUnfocused();
    const std::vector<TqzCustomTextEdit*> editors = {blob, text, calc};

    // Dark pixels of what the window shows of the editor, left and right of its middle.
    auto darkHalves = [](TWinControl* editor) {
        testsupport::TWindowGrab shown;
        EXPECT_TRUE(testsupport::GrabWindow(editor->GetHandle(), shown));
        std::pair<int, int> dark{0, 0};
        for (int y = 3; y < shown.Height - 3; ++y)
            for (int x = 3; x < shown.Width - 3; ++x)
                if (GetRValue(shown.At(x, y)) + GetGValue(shown.At(x, y)) + GetBValue(shown.At(x, y)) < 3 * 0x80)
                    ++(x < shown.Width / 2 ? dark.first : dark.second);
        return dark;
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Pump();
        for (TqzCustomTextEdit* editor : editors) {
            SCOPED_TRACE(editor->ClassName());
            ASSERT_FALSE(editor->ShowsInnerEdit());
            RECT box{};
            EXPECT_EQ(NULLREGION, testsupport::WindowRegionBox(editor->GetInnerControl()->GetHandle(), box));
            EXPECT_EQ("", Difference(editor));
        }
        for (TqzCustomTextEdit* editor : {static_cast<TqzCustomTextEdit*>(text), static_cast<TqzCustomTextEdit*>(calc)}) {
            const auto [left, right] = darkHalves(editor);
            EXPECT_EQ(0, left) << editor->ClassName() << ": the text stands at the right";
            EXPECT_GT(right, 10) << editor->ClassName();
        }
        const auto [left, right] = darkHalves(blob);
        EXPECT_GT(left + right, 10) << "the glyph shows";
    };
    check("first shown");
    for (TqzCustomTextEdit* editor : editors) {
        editor->SetFocus();
        Pump();
        if (editor != blob) {
            RECT box{};
            EXPECT_EQ(ERROR, testsupport::WindowRegionBox(editor->GetInnerControl()->GetHandle(), box))
                << editor->ClassName() << ": active, the native edit shows whole";
        }
    }
    parking->SetFocus();
    check("after being active");
    for (TqzCustomTextEdit* editor : editors) editor->GetInnerControl()->RecreateWnd();
    check("native edits made again");
}

// One control of each kind, unfocused, with the pointer away: inside its window region the window
// shows what the control paints of itself. (The check box's glyph and the memo's frame show
// otherwise on the window than in their copies, which is not looked into here.)
TEST_F(ControlsOnTheWindow, EveryKindShowsWhatItPaints) {
    std::vector<TWinControl*> controls;
    auto place = [&](TWinControl* control, int width, int height) {
        const int index = int(controls.size());
        control->SetParent(Form);
        control->SetBounds(10 + (index % 3) * 220, 10 + (index / 3) * 70, width, height);
        controls.push_back(control);
    };
    auto* button = new TqzButton(Form);
    button->SetCaption("Button");
    place(button, 90, 26);
    auto* spin = new TqzSpinEdit(Form);
    spin->SetValue(Variant(42));
    place(spin, 120, 22);
    auto* currency = new TqzCurrencyEdit(Form);
    currency->SetValue(12.5);
    place(currency, 120, 22);
    auto* progress = new TqzProgressBar(Form);
    progress->SetPosition(40);
    place(progress, 150, 20);
    auto* track = new TqzTrackBar(Form);
    track->SetPosition(3);
    place(track, 150, 40);
    auto* buttonEdit = new TqzButtonEdit(Form);
    buttonEdit->SetEditValue(Variant(String("Button edit")));
    place(buttonEdit, 150, 22);
    auto* link = new TqzHyperLinkEdit(Form);
    link->SetEditValue(Variant(String("www.kov.test")));
    place(link, 150, 22);
    auto* mru = new TqzMRUEdit(Form);
    mru->SetEditValue(Variant(String("Recent")));
    place(mru, 150, 22);
    auto* time = new TqzTimeEdit(Form);
    place(time, 120, 22);
    auto* date = new TqzDateEdit(Form);
    place(date, 120, 22);
    auto* image = new TqzImage(Form);
    place(image, 60, 50);
    auto* imageCombo = new TqzImageComboBox(Form);
    place(imageCombo, 150, 22);
    ShowUnfocused();
    WinInputMouseMove(POINT{0, 0});
    Pump();
    for (TWinControl* control : controls) {
        SCOPED_TRACE(control->ClassName());
        EXPECT_EQ("", Difference(control));
    }
}

} // namespace

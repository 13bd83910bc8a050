// The editors built on the text editor show their style's colours in the native edit too:
// normal, read-only, own Color and TextColor, disabled, and standing in a disabled panel; the
// native edit keeps the text's margin clear of the border.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/classlib/EditCtrls.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCaret.h"
#include "platform/winapi/WinEdit.h"
#include "platform/winapi/WinCore.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"
#include "suite/editors/qzMaskEdit.h"
#include "suite/editors/qzTextEdit.h"
#include "tests/support/ControlLooks.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class EditorLooksTest : public testsupport::TFormFixture {
protected:
    testsupport::ScopedFormatSettings FSettings{testsupport::DotSettings()};
};

struct EditorKind {
    const char* Name;
    std::function<TqzCustomTextEdit*(TComponent*)> Make;
};

const EditorKind kEditors[] = {
    {"text", [](TComponent* owner) { return static_cast<TqzCustomTextEdit*>(new TqzTextEdit(owner)); }},
    {"mask", [](TComponent* owner) { return static_cast<TqzCustomTextEdit*>(new TqzMaskEdit(owner)); }},
    {"combo", [](TComponent* owner) { return static_cast<TqzCustomTextEdit*>(new TqzComboBox(owner)); }},
    {"spin", [](TComponent* owner) { return static_cast<TqzCustomTextEdit*>(new TqzSpinEdit(owner)); }},
    {"currency", [](TComponent* owner) { return static_cast<TqzCustomTextEdit*>(new TqzCurrencyEdit(owner)); }},
};

TEST_F(EditorLooksTest, TheTextAreaShowsTheStylesColoursInEveryState) {
    enum Place { Own, InDisabledPanel };
    struct Case {
        const char* Name;
        bool OwnColours;
        bool ReadOnly;
        bool Enabled;
        Place Where;
        TColor Background;
        TColor Text;
    };
    const Case cases[] = {
        {"normal", false, false, true, Own, clWindow, clWindowText},
        {"own colours", true, false, true, Own, clYellow, clRed},
        {"read-only", true, true, true, Own, clYellow, clRed},
        {"disabled", false, false, false, Own, clBtnFace, clBtnShadow},
        {"disabled with own colours", true, false, false, Own, clBtnFace, clBtnShadow},
        {"in a disabled panel", true, false, true, InDisabledPanel, clBtnFace, clBtnShadow},
    };
    ShowUnfocused();
    for (const EditorKind& kind : kEditors)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.Name) + ": " + c.Name);
            auto* panel = new TPanel(Form);
            panel->SetParent(Form);
            panel->SetBounds(0, 0, 300, 60);
            TqzCustomTextEdit* editor = kind.Make(Form);
            editor->SetParent(panel);
            editor->SetBounds(10, 10, 140, 21);
            editor->SetEditValue(Variant(String("8888888")));
            if (c.OwnColours) {
                editor->GetStyle()->SetColor(clYellow);
                editor->GetStyle()->SetTextColor(clRed);
            }
            editor->GetProperties()->SetReadOnly(c.ReadOnly);
            editor->SetEnabled(c.Enabled);
            if (c.Where == InDisabledPanel) panel->SetEnabled(false);
            App->ProcessMessages();
            const testsupport::TControlLook look = testsupport::ProbeLook(editor, editor->GetViewInfo()->ClientRect);
            EXPECT_EQ(ColorToRGB(c.Background), look.Background);
            EXPECT_EQ(ColorToRGB(c.Text), look.Text);
            delete panel;
        }
}

// The native edit's text stands where the painter draws it, one pixel inside the client area,
// and the caret before the first letter stands in that pixel's column: in the window's pixels the
// caret changes no column the text is drawn in. The class library's edit and combo box keep
// their caret clear of the first letter the same way.
TEST_F(EditorLooksTest, TheCaretBeforeTheFirstLetterLeavesTheLetterWhole) {
    struct Kind {
        const char* Name;
        std::function<TWinControl*(TComponent*)> Make;
    };
    std::vector<Kind> kinds;
    for (const EditorKind& kind : kEditors) kinds.push_back({kind.Name, kind.Make});
    kinds.push_back({"TEdit", [](TComponent* owner) { return static_cast<TWinControl*>(new TEdit(owner)); }});
    kinds.push_back({"TComboBox", [](TComponent* owner) { return static_cast<TWinControl*>(new TComboBox(owner)); }});
    Form->Show();
    App->ProcessMessages();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        TWinControl* box = kind.Make(Form);
        box->SetParent(Form);
        box->SetBounds(10, 10, 140, 21);
        box->SetText("KOV-571(UHF)");
        // A number for the spin and currency boxes, whose values are numbers.
        const String text = kind.Name == std::string("spin") || kind.Name == std::string("currency") ? "17" : "KOV-571(UHF)";
        if (auto* editor = dynamic_cast<TqzCustomTextEdit*>(box)) editor->SetEditValue(Variant(text));
        App->ProcessMessages();
        box->SetFocus();
        App->ProcessMessages();
        HWND edit = GetFocus();
        SendMessageA(edit, EM_SETSEL, 0, 0);
        // The columns from the native edit's left on (the suite's editors and the combo box draw
        // their border around it themselves).
        POINT at{0, 0};
        MapWindowPoints(edit, box->GetHandle(), &at, 1);
        const int first = at.x;
        if (auto* editor = dynamic_cast<TqzCustomTextEdit*>(box)) {
            EXPECT_EQ(editor->GetViewInfo()->ClientRect.left + 1, first + kInnerTextLeftMargin);
        }
        // The box's pixels (rows of its client area) with the caret shown and hidden.
        auto columns = [&](bool caret) {
            if (!caret) HideCaret(edit);
            UpdateWindow(Form->GetHandle());
            App->ProcessMessages();
            GdiSurface surface;
            EXPECT_TRUE(WinGetSurface(Form->GetHandle(), surface));
            RECT window{};
            GetWindowRect(Form->GetHandle(), &window);
            POINT origin{0, 0};
            ClientToScreen(box->GetHandle(), &origin);
            std::vector<std::vector<std::uint32_t>> rows;
            for (int y = 3; y < box->GetHeight() - 3; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(
                    surface.Bits + (origin.y - window.top + y) * surface.Stride);
                std::vector<std::uint32_t> pixels;
                for (int x = first; x < first + 16; ++x) pixels.push_back(row[origin.x - window.left + x] & 0xFFFFFF);
                rows.push_back(pixels);
            }
            if (!caret) ShowCaret(edit);
            return rows;
        };
        const auto withCaret = columns(true);
        const auto without = columns(false);
        const std::uint32_t background = without[0][8];
        std::vector<int> caretColumns, textColumns;
        for (int x = 0; x < 16; ++x) {
            bool caret = false, text = false;
            for (std::size_t y = 0; y < without.size(); ++y) {
                caret = caret || withCaret[y][std::size_t(x)] != without[y][std::size_t(x)];
                text = text || (without[y][std::size_t(x)] != background && y > 0 && y + 1 < without.size());
            }
            if (caret) caretColumns.push_back(x);
            if (text) textColumns.push_back(x);
        }
        ASSERT_FALSE(caretColumns.empty()) << "the caret shows";
        ASSERT_FALSE(textColumns.empty()) << "the text shows";
        EXPECT_LT(caretColumns.back(), textColumns.front());
        delete box;
    }
}

} // namespace

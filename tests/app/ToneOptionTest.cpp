// The tone picker and the tone lists of the list editors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/AllClass.h"
#include "app/ToneOption.h"
#include "platform/classlib/FormDefs.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TScopedModalScript;

// Fixture with its own AppState, whose AppDir points at a temporary folder where language files
// can be placed; the fixture's form is the picker's owner and is shown before each test.
class ToneOptionTest : public testsupport::TFormFixture {
protected:
    // The global AppState is swapped out and given back in TearDown, so each test sees a fresh
    // TALL and other tests keep theirs. Chinese is set while FDir holds no Chinese.Ini, and the
    // tests here expect the design texts.
    void SetUp() override {
        TFormFixture::SetUp();
        FOldState = std::move(AppState);
        AppState = std::make_unique<TALL>();
        AppState->AppDir = FDir.Path() + "/";
        AppState->LanguageName = "Chinese";
        Form->Show();
    }
    // AppState is restored before the base tear-down, in the reverse order of SetUp.
    void TearDown() override {
        AppState = std::move(FOldState);
        TFormFixture::TearDown();
    }

    // Shows the picker modally, runs `step` inside it and returns what it chose. The step leaves
    // the picker open only when it expects nothing to happen; it is then closed with its
    // close box.
    String Pick(const std::function<void(TfToneOption&)>& step) {
        // Held in a unique_ptr, so ChosenTone can still be read after ShowModal returns.
        std::unique_ptr<TfToneOption> picker(new TfToneOption(Form));
        TScopedModalScript modal;
        // The modal script runs the step inside ShowModal's loop; without the close box, ShowModal
        // would not return when the step leaves the picker open.
        modal.Add<TfToneOption>("fToneOption", [&](TfToneOption& shown) {
            step(shown);
            if (shown.GetModalResult() == mrNone) CloseBox(shown);
        });
        picker->ShowModal();
        // Pending 0 shows the script's entry was used, so the step really ran inside the picker.
        EXPECT_EQ(0u, modal.Pending());
        return picker->ChosenTone;
    }

    static void Pump() { Application->ProcessMessages(); }

    static void CloseBox(TForm& form) {
        WinInputClose(form.GetHandle());
        Pump();
    }

    // A click, as input events, in the middle of a control.
    static void Click(TControl* control) {
        // The control's centre in client coordinates, turned into screen coordinates because the
        // input events take screen points; the move before the press puts the pointer over the
        // control first.
        POINT p{control->GetWidth() / 2, control->GetHeight() / 2};
        ClientToScreen(static_cast<TWinControl*>(control)->GetHandle(), &p);
        WinInputMouseMove(p);
        WinInputMouseButton(p, TWinMouseButton::Left, true);
        WinInputMouseButton(p, TWinMouseButton::Left, false);
        Pump();
    }

    // A double click, as input events, in the middle of a cell.
    static void DoubleClick(TTambor* grid, Integer col, Integer row) {
        // The cell's centre from CellRect, in grid client coordinates; two press-release pairs at
        // one point, with no pump between them, make the double click.
        const RECT r = grid->CellRect(col, row);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(grid->GetHandle(), &p);
        WinInputMouseMove(p);
        for (int click = 0; click < 2; ++click) {
            WinInputMouseButton(p, TWinMouseButton::Left, true);
            WinInputMouseButton(p, TWinMouseButton::Left, false);
        }
        Pump();
    }

    // The colour a cell is filled with, probed inside its border away from its text.
    static TColor CellFill(TForm& form, TTambor* grid, Integer col, Integer row) {
        // The probe is 3 pixels in from the cell's top-left corner, inside the border but clear of
        // the centred text. The screen point minus the window's origin indexes the form's surface;
        // without a surface the result is clNone, which matches none of the expected colours.
        const RECT r = grid->CellRect(col, row);
        POINT p{r.left + 3, r.top + 3};
        ClientToScreen(grid->GetHandle(), &p);
        RECT window{};
        GetWindowRect(form.GetHandle(), &window);
        GdiSurface surface;
        if (!WinGetSurface(form.GetHandle(), surface)) return clNone;
        return TColor(GdiPixelToColor(surface.Row(p.y - window.top)[p.x - window.left]));
    }

    // Whether any pixel of a cell has the colour.
    static bool CellHolds(TForm& form, TTambor* grid, Integer col, Integer row, TColor color) {
        // Walks every pixel of the cell, mapping each one to the form surface in the same way as
        // CellFill; this finds the focus frame wherever it lies in the cell.
        const RECT r = grid->CellRect(col, row);
        RECT window{};
        GetWindowRect(form.GetHandle(), &window);
        GdiSurface surface;
        if (!WinGetSurface(form.GetHandle(), surface)) return false;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                POINT p{x, y};
                ClientToScreen(grid->GetHandle(), &p);
                if (TColor(GdiPixelToColor(surface.Row(p.y - window.top)[p.x - window.left])) == color)
                    return true;
            }
        return false;
    }

    static void SavePicture(TForm& form, const std::string& name) {
        // Paints and pumps first, so the picture shows the current state; Stride / 4 turns the
        // byte stride into 32-bit pixels per row.
        UpdateWindow(form.GetHandle());
        Pump();
        GdiSurface s;
        ASSERT_TRUE(WinGetSurface(form.GetHandle(), s));
        testsupport::WritePng(testsupport::ArtifactPath(name), s.Width, s.Height,
                              reinterpret_cast<const std::uint32_t*>(s.Bits), int(s.Stride / 4));
    }

    testsupport::TempDir FDir;
    std::unique_ptr<TALL> FOldState;
};

// Trace: "2A-254.1-0Z-X" splits into 2A, 254.1 and 0Z-X. With one dash the middle part is repeated
// as the last ("1-D023"); with no dash the whole entry is the first part and the others are empty.
// The outputs start as "x", so an output left untouched fails.
TEST(ToneOptionParse, SplitsAnEntryAtItsFirstTwoDashes) {
    struct Case {
        const char* Entry;
        const char* First;
        const char* Middle;
        const char* Last;
    } cases[] = {
        {"01-67.0-XZ", "01", "67.0", "XZ"},       {"1-D023", "1", "D023", "D023"}, {"", "", "", ""},
        {"2A-254.1-0Z-X", "2A", "254.1", "0Z-X"}, {"solo", "solo", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        String first = "x", middle = "x", last = "x";
        TfToneOption::ParseToneEntry(c.Entry, first, middle, last);
        EXPECT_EQ(c.First, first);
        EXPECT_EQ(c.Middle, middle);
        EXPECT_EQ(c.Last, last);
    }
}

// CTCSS groups hold 9 rows: "100.0" at column 5, row 4 is in group 1, so it is entry 1×9+4 = 13.
// DCS groups are two columns of 11 rows: "85" at column 15, row 8 is in group 7, so 7×11+8 = 85.
TEST_F(ToneOptionTest, BuildsTheThreeGridsFromTheCodeTable) {
    Pick([&](TfToneOption& picker) {
        EXPECT_EQ("Channel Tone Option", picker.GetCaption());
        EXPECT_EQ(133, picker.lbValue->GetItems()->GetCount());
        EXPECT_TRUE(picker.ChosenTone.empty());
        TTambor* ctcss = picker.gvCtcss;
        ASSERT_EQ(16, ctcss->GetColCount());
        ASSERT_EQ(10, ctcss->GetRowCount());
        // Entries run down a group of three columns, then on to the next group.
        struct Cell {
            TTambor* Grid;
            Integer Col, Row;
            const char* Text;
        } cells[] = {
            {ctcss, 1, 1, "01"},
            {ctcss, 2, 1, "67.0"},
            {ctcss, 3, 1, "XZ"},
            {ctcss, 5, 4, "100.0"},
            {ctcss, 11, 7, "206.5"},
            {ctcss, 12, 7, "8Z"},
            {ctcss, 14, 6, "254.1"},
            {ctcss, 14, 7, ""},
            {ctcss, 15, 9, ""},
            {picker.gvDcsN, 1, 1, "1"},
            {picker.gvDcsN, 2, 1, "D023N"},
            {picker.gvDcsI, 2, 1, "D023I"},
            {picker.gvDcsI, 12, 9, "D525I"},
            {picker.gvDcsI, 14, 8, "D645I"},
            {picker.gvDcsN, 15, 8, "85"},
            {picker.gvDcsN, 16, 8, "D754N"},
            {picker.gvDcsN, 16, 9, ""},
            {picker.gvDcsI, 15, 11, ""},
        };
        for (const Cell& cell : cells)
            EXPECT_EQ(cell.Text, cell.Grid->ReadForeText(cell.Col, cell.Row))
                << cell.Grid->GetName() << " " << cell.Col << "," << cell.Row;
        // Every tone and code the picker offers is a tone text the editors keep as it is.
        int offered = 0;
        // Only columns marked "1" in row 1's back text, the tone and code columns, are counted,
        // and each text must already be in normalized form.
        for (TTambor* grid : {ctcss, picker.gvDcsN, picker.gvDcsI})
            for (Integer col = 1; col < grid->GetColCount(); ++col) {
                if (grid->ReadBackText(col, 1) != "1") continue;
                for (Integer row = 1; row < grid->GetRowCount(); ++row) {
                    const String text = grid->ReadForeText(col, row);
                    if (text.empty()) continue;
                    ++offered;
                    EXPECT_EQ(text, NormalizeToneText(text));
                }
            }
        // 42 CTCSS tones and 85 codes in each DCS grid.
        EXPECT_EQ(42 + 85 + 85, offered);
        // Row 1 marks the tone and code columns, and only those.
        for (Integer col = 1; col < 16; ++col)
            EXPECT_EQ(col % 3 == 2 ? "1" : "", ctcss->ReadBackText(col, 1)) << col;
        for (Integer col = 1; col < 17; ++col)
            EXPECT_EQ(col % 2 == 0 ? "1" : "", picker.gvDcsI->ReadBackText(col, 1)) << col;
        // Widths by the column's part, tones bold, every data cell centred with four lines.
        EXPECT_EQ(32, ctcss->ColumnWidthAt(4));
        EXPECT_EQ(43, ctcss->ColumnWidthAt(5));
        EXPECT_EQ(32, ctcss->ColumnWidthAt(6));
        EXPECT_EQ(25, picker.gvDcsN->ColumnWidthAt(3));
        EXPECT_EQ(43, picker.gvDcsN->ColumnWidthAt(4));
        EXPECT_TRUE(ctcss->CellAt(5, 3).FontStyle.Contains(fsBold));
        EXPECT_FALSE(ctcss->CellAt(4, 3).FontStyle.Contains(fsBold));
        // The bottom-right data cell, the last one the grid builds.
        const TCellInfo& corner = picker.gvDcsN->CellAt(16, 11);
        EXPECT_EQ(TAlignMode::taCenter, corner.AlignMode);
        EXPECT_TRUE(corner.TopLine && corner.LeftLine && corner.BottomLine && corner.RightLine);
        EXPECT_TRUE(ctcss->GetAutoUpdate());
        // The grids are only for choosing: no popup, no copy-move and no fill.
        EXPECT_FALSE(ctcss->GetShowPopup() || ctcss->GetGridCanCopyMove() || ctcss->GetGridCanFill());
    });
}

// Clicking each radio button must check it, title the group box after it, show only its grid, and
// save a picture of the result.
TEST_F(ToneOptionTest, ShowsTheGridOfTheCheckedButtonUnderItsTitle) {
    Pick([&](TfToneOption& picker) {
        struct Case {
            TqzRadioButton* Button;
            const char* Title;
            TTambor* Shown;
            const char* Picture;
        } cases[] = {
            {picker.rCTCSS, "CTCSS", picker.gvCtcss, "ToneOptionCtcss.png"},
            {picker.rDCSN, "DCS-N", picker.gvDcsN, "ToneOptionDcsN.png"},
            {picker.rDCSI, "DCS-I", picker.gvDcsI, "ToneOptionDcsI.png"},
        };
        // Shown with the CTCSS grid; the code group takes its title from lbSel.
        EXPECT_EQ("CTCSS", picker.gbList->GetCaption());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Title);
            Click(c.Button);
            EXPECT_TRUE(c.Button->GetChecked());
            EXPECT_EQ(c.Title, picker.gbList->GetCaption());
            EXPECT_TRUE(picker.gbList->GetEnabled());
            for (TTambor* grid : {picker.gvCtcss, picker.gvDcsN, picker.gvDcsI})
                EXPECT_EQ(grid == c.Shown, grid->GetVisible()) << grid->GetName();
            SavePicture(picker, c.Picture);
        }
    });
}

// The index, number and designation columns carry their own fills, while the tone and code columns
// stay white.
TEST_F(ToneOptionTest, PaintsEachColumnInTheColourOfItsPart) {
    Pick([&](TfToneOption& picker) {
        struct Probe {
            TqzRadioButton* Button;
            TTambor* Grid;
            Integer Col;
            TColor Color;
        } probes[] = {
            {picker.rCTCSS, picker.gvCtcss, 4, TColor(RGB(249, 141, 227))},
            {picker.rCTCSS, picker.gvCtcss, 5, clWhite},
            {picker.rCTCSS, picker.gvCtcss, 6, TColor(RGB(225, 249, 112))},
            {picker.rDCSN, picker.gvDcsN, 3, TColor(RGB(47, 231, 220))},
            {picker.rDCSN, picker.gvDcsN, 4, clWhite},
            {picker.rDCSI, picker.gvDcsI, 15, TColor(RGB(47, 231, 220))},
            {picker.rDCSI, picker.gvDcsI, 16, clWhite},
        };
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.Grid->GetName() + " column " + IntToStr(probe.Col));
            // Clicking the button shows its grid; UpdateWindow and a pump make the paint reach the
            // surface before it is probed.
            Click(probe.Button);
            UpdateWindow(picker.GetHandle());
            Pump();
            // Row 3: away from the current cell.
            EXPECT_EQ(probe.Color, CellFill(picker, probe.Grid, probe.Col, 3));
        }
    });
}

// Only tone and code columns choose. A double click there closes the picker with the cell's text,
// and an empty slot chooses the empty text; index, designation and number columns leave the picker
// open.
TEST_F(ToneOptionTest, ADoubleClickOnAToneOrCodeColumnChoosesIt) {
    enum Grid { Ctcss, DcsN, DcsI };
    struct Case {
        const char* What;
        Grid Which;
        Integer Col, Row;
        bool Closes;
        const char* Chosen;
    } cases[] = {
        {"a tone the lists lack", Ctcss, 11, 7, true, "206.5"},
        {"the first tone", Ctcss, 2, 1, true, "67.0"},
        {"an index", Ctcss, 10, 7, false, ""},
        {"a designation", Ctcss, 12, 7, false, ""},
        {"an empty tone slot", Ctcss, 14, 8, true, ""},
        {"a normal code", DcsN, 16, 8, true, "D754N"},
        {"an inverted code the lists lack", DcsI, 12, 9, true, "D525I"},
        {"a code number", DcsI, 11, 9, false, ""},
        {"an empty code slot", DcsN, 16, 10, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        bool closed = false;
        const String chosen = Pick([&](TfToneOption& picker) {
            TqzRadioButton* buttons[] = {picker.rCTCSS, picker.rDCSN, picker.rDCSI};
            TTambor* grids[] = {picker.gvCtcss, picker.gvDcsN, picker.gvDcsI};
            // The button is clicked first, so the grid is visible when it is double-clicked.
            Click(buttons[c.Which]);
            DoubleClick(grids[c.Which], c.Col, c.Row);
            // The double click moves the current cell to the clicked one whether or not it
            // chooses.
            EXPECT_EQ(c.Col, grids[c.Which]->GetCol());
            EXPECT_EQ(c.Row, grids[c.Which]->GetRow());
            closed = picker.GetModalResult() != mrNone;
        });
        EXPECT_EQ(c.Closes, closed);
        EXPECT_EQ(c.Chosen, chosen);
    }
}

TEST_F(ToneOptionTest, TheCloseBoxChoosesNothing) {
    const String chosen = Pick([&](TfToneOption& picker) {
        CloseBox(picker);
        EXPECT_EQ(mrCancel, picker.GetModalResult());
    });
    EXPECT_EQ("", chosen);
}

// Escape closes the picker as its close box does, on whichever grid or button the focus is.
TEST_F(ToneOptionTest, EscapeChoosesNothing) {
    enum Focus { OnGrid, OnButton };
    for (Focus where : {OnGrid, OnButton}) {
        SCOPED_TRACE(where == OnGrid ? "grid" : "button");
        const String chosen = Pick([&](TfToneOption& picker) {
            Click(picker.rDCSN);
            TWinControl* target = where == OnGrid ? static_cast<TWinControl*>(picker.gvDcsN) : picker.rDCSN;
            target->SetFocus();
            Pump();
            ASSERT_TRUE(target->Focused());
            WinInputKey(VK_ESCAPE, false, true);
            WinInputKey(VK_ESCAPE, false, false);
            Pump();
            EXPECT_EQ(mrCancel, picker.GetModalResult());
        });
        EXPECT_EQ("", chosen);
    }
}

// By keys alone: shown, the picker gives the CTCSS grid the focus on its first tone; the arrows
// move the current cell, and Enter and Space choose it as a double click does (nothing on a
// column of indexes or designations). Tab from a radio button reaches the grid it shows.
TEST_F(ToneOptionTest, KeysMoveTheCurrentCellAndEnterOrSpaceChooseIt) {
    // The picker opens on column 2, row 1 (67.0). For "arrows, then Space": two Downs reach row 3
    // and three Rights reach column 5, row 3 of the second group, which is entry 9+3 = 12, 97.4.
    // One Right from the start lands on a designation and one Left on an index.
    struct Case {
        const char* What;
        std::vector<UINT> Keys;
        bool Closes;
        const char* Chosen;
    } cases[] = {
        {"Enter at once", {VK_RETURN}, true, "67.0"},
        {"Space at once", {VK_SPACE}, true, "67.0"},
        {"arrows, then Space", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_SPACE}, true, "97.4"},
        {"arrows back, then Enter",
         {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT, VK_LEFT, VK_RETURN},
         true,
         "69.3"},
        {"Enter on a designation", {VK_RIGHT, VK_RETURN}, false, ""},
        {"Space on an index", {VK_LEFT, VK_SPACE}, false, ""},
    };
    // Each key is pressed and released, then the messages are pumped.
    auto press = [](UINT key) {
        WinInputKey(key, false, true);
        WinInputKey(key, false, false);
        Pump();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        bool closed = false;
        const String chosen = Pick([&](TfToneOption& picker) {
            ASSERT_TRUE(picker.gvCtcss->Focused());
            EXPECT_EQ(2, picker.gvCtcss->GetCol());
            EXPECT_EQ(1, picker.gvCtcss->GetRow());
            for (UINT key : c.Keys)
                press(key);
            closed = picker.GetModalResult() != mrNone;
        });
        EXPECT_EQ(c.Closes, closed);
        EXPECT_EQ(c.Chosen, chosen);
    }
    // The cell the keys are on is framed in the highlight colour while its grid has the focus.
    Pick([&](TfToneOption& picker) {
        // clHighlight turned into RGB, the form in which surface pixels are compared.
        const TColor frame = TColor(ColorToRGB(clHighlight));
        auto framed = [&](Integer col, Integer row) {
            UpdateWindow(picker.GetHandle());
            Pump();
            return CellHolds(picker, picker.gvCtcss, col, row, frame);
        };
        EXPECT_TRUE(framed(2, 1));
        EXPECT_FALSE(framed(2, 2));
        press(VK_DOWN);
        EXPECT_FALSE(framed(2, 1));
        EXPECT_TRUE(framed(2, 2));
        SavePicture(picker, "ToneOptionKeys.png");
        // Once Tab moves the focus off the grid, no cell keeps the frame.
        press(VK_TAB);
        ASSERT_FALSE(picker.gvCtcss->Focused());
        EXPECT_FALSE(framed(2, 2));
    });
    // The DCS-I grid by its radio button, Tab, Down and Enter.
    const String chosen = Pick([&](TfToneOption& picker) {
        Click(picker.rDCSI);
        ASSERT_TRUE(picker.rDCSI->Focused());
        press(VK_TAB);
        ASSERT_TRUE(picker.gvDcsI->Focused());
        press(VK_DOWN);
        press(VK_RETURN);
    });
    EXPECT_EQ("D025I", chosen);
}

TEST_F(ToneOptionTest, TranslatesItselfUnderAnotherLanguage) {
    // Copies the shipped Chinese language file into FDir, the folder AppState->AppDir names.
    testsupport::WriteFileBytes(FDir.File("Chinese.Ini"), testsupport::ReadFileBytes(testsupport::FixturePath(
                                                              "../../app/lang/Chinese.Ini")));
    // English is the design language: its windows keep their design texts.
    struct Case {
        const char* Language;
        const char* Caption;
        const char* Title;
    } cases[] = {{"English", "Channel Tone Option", "CTCSS"}, {"Chinese", "信道亚音选择", "亚音"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        AppState->LanguageName = c.Language;
        Pick([&](TfToneOption& picker) {
            EXPECT_EQ(c.Caption, picker.GetCaption());
            EXPECT_EQ(c.Title, picker.gbList->GetCaption());
            // The code table is never translated into anything but itself.
            EXPECT_EQ("01-67.0-XZ", picker.lbValue->GetItems()->GetStrings(0));
        });
    }
}

// The tone list every tone list editor carries, as the picker's Part lists it.
std::vector<String> ToneList() {
    // Builds 205 items: None, then 39 CTCSS tones, then 83 normal codes, then 82 inverted codes.
    std::vector<String> list{"None"};
    for (const char* tone :
         {"67.0",  "69.3",  "71.9",  "74.4",  "77.0",  "79.7",  "82.5",  "85.4",  "88.5",  "91.5",
          "94.8",  "97.4",  "100.0", "103.5", "107.2", "110.9", "114.8", "118.8", "123.0", "127.3",
          "131.8", "136.5", "141.3", "146.2", "151.4", "156.7", "162.2", "167.9", "173.8", "179.9",
          "186.2", "192.8", "203.5", "210.7", "218.1", "225.7", "233.6", "241.8", "250.3"})
        list.push_back(tone);
    const std::vector<String> codes{
        "023", "025", "026", "031", "032", "043", "047", "051", "054", "065", "071", "072", "073", "074",
        "114", "115", "116", "125", "131", "132", "134", "143", "152", "155", "156", "162", "165", "172",
        "174", "205", "223", "226", "243", "244", "245", "251", "261", "263", "265", "271", "306", "311",
        "315", "331", "343", "346", "351", "364", "365", "371", "411", "412", "413", "423", "431", "432",
        "445", "464", "465", "466", "503", "506", "516", "532", "546", "565", "606", "612", "624", "627",
        "631", "632", "654", "662", "664", "703", "712", "723", "731", "732", "734", "743", "754"};
    for (const String& code : codes)
        list.push_back("D" + code + "N");
    for (const String& code : codes) {
        // The inverted list skips 351 and puts 145 in place of 245, so it holds D145I but not
        // D245I or D351I.
        if (code == "351") continue;
        list.push_back("D" + String(code == "245" ? "145" : code) + "I");
    }
    return list;
}

// The items of `object <name>: TqzComboBox` in a definition text ("" quotes as stored).
std::vector<String> DefinitionItems(const String& text, const String& name) {
    // Finds the combo box's object, then its Items.Strings list, and takes each item from a quote
    // to the next quote, one line at a time; for example the line "'67.0'" gives 67.0. A name or
    // list that is not found gives an empty result.
    std::vector<String> items;
    std::size_t at = text.find("object " + name + ": TqzComboBox");
    if (at == String::npos) return items;
    at = text.find("Items.Strings = (", at);
    if (at == String::npos) return items;
    at = text.find('\n', at);
    while (at != String::npos) {
        const std::size_t open = text.find('\'', at);
        const std::size_t close = open == String::npos ? open : text.find('\'', open + 1);
        if (close == String::npos) break;
        items.push_back(text.substr(open + 1, close - open - 1));
        const std::size_t lineEnd = text.find('\n', close);
        // A ")" right after the closing quote ends the list, as in the line "'D754I')"; so does
        // the text running out.
        if (text.compare(close + 1, 1, ")") == 0 || lineEnd == String::npos) break;
        at = lineEnd;
    }
    return items;
}

// 205 items with None first and D754I last, so the list is the same one the tone box keys step
// through.
TEST(ToneList, HoldsTheCtcssTonesAndTheNormalAndInvertedCodes) {
    const std::vector<String> list = ToneList();
    ASSERT_EQ(205u, list.size());
    EXPECT_EQ("None", list.front());
    EXPECT_EQ("D754I", list.back());
    auto holds = [&](const char* item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    EXPECT_TRUE(holds("D145I"));
    EXPECT_FALSE(holds("D245I"));
    EXPECT_FALSE(holds("D351I"));
    EXPECT_FALSE(holds("206.5"));

    // Every window placing tone list editors carries exactly this list in them.
    int windows = 0;
    for (const char* window : {"TfChInfo", "TfBInfoEdit", "TfBBatchEdit"}) {
        TClass cls = GetClass(window);
        // Windows whose class is not registered, or which have no form definition of their own,
        // are skipped; the count of windows checked is reported as a property, so the report shows
        // how many were compared.
        if (cls == nullptr || !HasOwnFormDefinition(cls)) continue;
        ++windows;
        const TFormDefinition definition = FindFormDefinition(cls);
        for (const char* editor : {"cbQT", "cbDQT"})
            EXPECT_EQ(list, DefinitionItems(definition.Text, editor)) << window << "." << editor;
    }
    RecordProperty("WindowsWithToneLists", windows);
}

} // namespace

// Combo boxes on a form: items kept before the window and over its recreation, the list dropped
// and closed by every gesture with the control's events, typing with auto-completion in the edit
// field, the edit field's keys and focus belonging to the combo, owner-drawn items, definitions,
// and a sheet of every style with one list dropped.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/FormDefs.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/TypInfo.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinComboBox.h"
#include "platform/winapi/WinListBox.h"
#include "tests/support/FormFixture.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"

namespace {

// What the combo's events report, in order.
struct TComboLog : TObject {
    // Names of the fired events in firing order; each test clears it before the step whose events
    // it compares.
    std::vector<std::string> Events;
    std::vector<Integer> Measured;
    // One entry per OnDrawItem call, so a test can search afterwards for a given index drawn with
    // a given state.
    std::vector<std::pair<Integer, TOwnerDrawState>> Drawn;
    void Change(TObject*) { Events.push_back("change"); }
    void Select(TObject*) { Events.push_back("select"); }
    void DropDown(TObject*) { Events.push_back("dropdown"); }
    void CloseUp(TObject*) { Events.push_back("closeup"); }
    // Logs the key as a single char, which holds for the ASCII keys typed here; the test of typing
    // expects '#' to be logged but never to reach the field's text.
    void KeyPress(TObject*, char32_t& key) {
        Events.push_back("key " + std::string(1, char(key)));
        // Setting the key to 0 is how a handler swallows it: the field stays "Chx" after '#' is
        // typed.
        if (key == '#') key = 0; // swallowed by the program
    }
    void Enter(TObject*) { Events.push_back("enter"); }
    void Measure(TWinControl*, Integer index, Integer& height) {
        Measured.push_back(index);
        // Height grows by 4 per index: item 0 gets 18 and item 2 gets 18 + 4 * 2 = 26, the row
        // height the owner-draw test reads back from the open list.
        height = 18 + 4 * index;
    }
    void Draw(TWinControl* control, Integer index, TRect rect, TOwnerDrawState state) {
        Drawn.emplace_back(index, state);
        auto* combo = static_cast<TComboBox*>(control);
        // Fills the given rect before writing the item's text 4 pixels in, so nothing drawn
        // earlier shows through; the tests check only the log, not these pixels.
        combo->GetCanvas()->FillRect(rect);
        combo->GetCanvas()->TextOut(rect.left + 4, rect.top + 1, combo->GetItems()->GetStrings(index));
    }
};

class ComboBoxCtlTest : public testsupport::TFormFixture {
protected:
    void ShowForm() {
        Form->Show();
        App->ProcessMessages();
    }
    // Moves the pointer first, so the control sees it arrive, then pumps after each input so every
    // message is handled before the next one is sent.
    void ClickAtScreen(POINT p) {
        WinInputMouseMove(p);
        App->ProcessMessages();
        WinInputMouseButton(p, TWinMouseButton::Left, true);
        App->ProcessMessages();
        WinInputMouseButton(p, TWinMouseButton::Left, false);
        App->ProcessMessages();
    }
    // With alt, Alt is held down around both the key's press and its release.
    void Key(UINT key, bool alt = false) {
        if (alt) WinInputKey(VK_MENU, false, true);
        WinInputKey(key, false, true);
        App->ProcessMessages();
        WinInputKey(key, false, false);
        if (alt) WinInputKey(VK_MENU, false, false);
        App->ProcessMessages();
    }
    void Type(const std::u32string& text) {
        WinInputText(text);
        App->ProcessMessages();
    }
    // Items are added before the window exists, and all four notify events go to Log so gestures
    // can be compared by name.
    TComboBox* MakeCombo(TComboBoxStyle style, std::initializer_list<const char*> items, int x = 10, int y = 10) {
        auto* combo = new TComboBox(Form);
        combo->SetParent(Form);
        combo->SetStyle(style);
        combo->SetBounds(x, y, 150, 24);
        for (const char* item : items) combo->GetItems()->Add(item);
        combo->OnChange = TNotifyEvent(&Log, &TComboLog::Change);
        combo->OnSelect = TNotifyEvent(&Log, &TComboLog::Select);
        combo->OnDropDown = TNotifyEvent(&Log, &TComboLog::DropDown);
        combo->OnCloseUp = TNotifyEvent(&Log, &TComboLog::CloseUp);
        return combo;
    }
    static COMBOBOXINFO Info(TComboBox* combo) {
        // cbSize must be set before GetComboBoxInfo; the struct starts zeroed.
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        GetComboBoxInfo(combo->GetHandle(), &info);
        return info;
    }

    TComboLog Log;
};

// In the same order as the items the gesture test creates, so kNames[Selected] is the text
// expected for that index.
const std::vector<const char*> kNames = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

} // namespace

TEST_F(ComboBoxCtlTest, ItemsIndexAndTextSurviveTheWindowAndItsRecreation) {
    // The items are given unsorted, so turning sorting on later has to move them.
    auto* combo = MakeCombo(csDropDown, {"Delta", "Alpha", "Charlie"});
    // Attached to "Charlie" at index 2; the test deletes it itself at the end, after Clear has
    // removed every item.
    auto* data = new TObject;
    combo->GetItems()->SetObjects(2, data);
    combo->SetItemIndex(1);
    // Nothing is shown yet: items and index are held by the control until its window is made.
    EXPECT_FALSE(combo->HandleAllocated());
    ShowForm();
    ASSERT_TRUE(combo->HandleAllocated());
    EXPECT_EQ(combo->GetItems()->GetCount(), 3);
    EXPECT_EQ(combo->GetItemIndex(), 1);
    EXPECT_EQ(combo->GetText(), "Alpha");
    EXPECT_EQ(combo->GetItems()->GetObjects(2), data);
    EXPECT_EQ(combo->GetItems()->IndexOf("Charlie"), 2);

    // Sorting recreates the window: items, data and the selected item come along.
    combo->SetSorted(true);
    // Sorted, the items read Alpha, Charlie, Delta, and the data follows Charlie from index 2 to
    // index 1.
    EXPECT_EQ(combo->GetItems()->GetStrings(0), "Alpha");
    EXPECT_EQ(combo->GetItems()->GetStrings(2), "Delta");
    EXPECT_EQ(combo->GetItems()->GetObjects(1), data);
    // Added to a sorted list, Bravo goes in at its place, between Alpha and Charlie.
    combo->GetItems()->Add("Bravo");
    EXPECT_EQ(combo->GetItems()->IndexOf("Bravo"), 1);

    // Free text in the edit field stays over a change of style.
    combo->SetText("Foxtrot");
    combo->SetCharCase(ecUpperCase);
    // The case rule does not rewrite text that is already in the field.
    EXPECT_EQ(combo->GetText(), "Foxtrot");
    combo->GetItems()->SetStrings(0, "alpha");
    EXPECT_EQ(combo->GetItems()->GetStrings(0), "ALPHA"); // the list keeps its case rule

    // A drop-down list shows only items: text naming an item selects it.
    combo->SetStyle(csDropDownList);
    // The field reads "Charlie" but selects the item now reading "CHARLIE", so matching the text
    // to an item ignores case.
    combo->SetText("Charlie");
    EXPECT_EQ(combo->GetItems()->GetStrings(combo->GetItemIndex()), "CHARLIE");
    EXPECT_EQ(combo->GetEditHandle(), nullptr);
    // Clear empties the list and also resets the index to -1.
    combo->Clear();
    EXPECT_EQ(combo->GetItems()->GetCount(), 0);
    EXPECT_EQ(combo->GetItemIndex(), -1);
    delete data;
}

TEST_F(ComboBoxCtlTest, ListDropsAndClosesByEveryGestureWithTheEvents) {
    struct TCase {
        const char* Name;
        TComboBoxStyle Style;
        std::function<void(TComboBox*)> Open;
        std::function<void(TComboBox*)> Close;
        Integer Selected; // 1 before; Down moved the open list to 2
        std::vector<std::string> Events;
    };
    // Clicks the middle of the drop button across, 6 pixels down from the combo's top.
    auto button = [this](TComboBox* c) {
        const COMBOBOXINFO info = Info(c);
        ClickAtScreen(c->ClientToScreen(POINT{(info.rcButton.left + info.rcButton.right) / 2, 6}));
    };
    // x = 10 lies in the edit field of csDropDown and in the shown field of csDropDownList.
    auto field = [this](TComboBox* c) { ClickAtScreen(c->ClientToScreen(POINT{10, 6})); };
    auto f4 = [this](TComboBox*) { Key(VK_F4); };
    auto altDown = [this](TComboBox*) { Key(VK_DOWN, true); };
    auto property = [this](TComboBox* c) {
        c->SetDroppedDown(true);
        App->ProcessMessages();
    };
    auto esc = [this](TComboBox*) { Key(VK_ESCAPE); };
    auto enter = [this](TComboBox*) { Key(VK_RETURN); };
    // Asks the open list for item 3's rect and clicks 2 pixels below its top, converting from the
    // list's client coordinates, since the list is a window of its own.
    auto clickItem = [this](TComboBox* c) {
        RECT r{};
        SendMessageA(c->GetListHandle(), LB_GETITEMRECT, 3, LPARAM(&r));
        POINT p{10, r.top + 2};
        ClientToScreen(c->GetListHandle(), &p);
        ClickAtScreen(p);
    };
    // A point of the form well away from the combo at 10,10 and from its dropped list.
    auto outside = [this](TComboBox*) { ClickAtScreen(Form->ClientToScreen(POINT{380, 280})); };
    auto unset = [this](TComboBox* c) {
        c->SetDroppedDown(false);
        App->ProcessMessages();
    };
    // Moving in the open list selects (OnSelect); cancelling goes back and selects again.
    const std::vector<TCase> cases = {
        {"button, Esc", csDropDown, button, esc, 1, {"select", "closeup"}},
        {"F4, Enter", csDropDownList, f4, enter, 2, {"closeup"}},
        {"Alt+Down, F4", csDropDown, altDown, f4, 2, {"closeup"}},
        {"field, Alt+Down", csDropDownList, field, altDown, 2, {"closeup"}},
        {"DroppedDown, click on an item", csDropDownList, property, clickItem, 3, {"select", "closeup"}},
        {"button, click outside", csDropDownList, button, outside, 1, {"select", "closeup"}},
        {"F4, DroppedDown off", csDropDown, f4, unset, 2, {"closeup"}},
    };
    ShowForm();
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        // A new combo each case, deleted at the end, so every case starts closed at index 1 with
        // no list state left over.
        auto* c = MakeCombo(k.Style, {"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
        c->SetItemIndex(1);
        c->SetFocus();
        App->ProcessMessages();
        // Drops the events caused by setting the index and the focus, so only opening and closing
        // are compared.
        Log.Events.clear();

        k.Open(c);
        ASSERT_TRUE(c->GetDroppedDown());
        // Every gesture reports only the drop; no select comes with opening.
        EXPECT_EQ(Log.Events, (std::vector<std::string>{"dropdown"}));
        EXPECT_TRUE(IsWindowVisible(c->GetListHandle()));
        // Down in the open list moves from 1 to 2 and updates the text at once, before any
        // closing.
        Key(VK_DOWN);
        EXPECT_EQ(c->GetItemIndex(), 2);
        EXPECT_EQ(c->GetText(), "Charlie");
        Log.Events.clear();

        // Esc and a click outside go back to 1 and report select again; Enter, F4, Alt+Down and
        // DroppedDown off keep 2; a click on item 3 selects it.
        k.Close(c);
        EXPECT_FALSE(c->GetDroppedDown());
        EXPECT_FALSE(IsWindowVisible(c->GetListHandle()));
        EXPECT_EQ(c->GetItemIndex(), k.Selected);
        // Selected is 1 to 3 in every case, so it indexes kNames.
        EXPECT_EQ(c->GetText(), kNames[std::size_t(k.Selected)]);
        EXPECT_EQ(Log.Events, k.Events);
        delete c;
    }
}

TEST_F(ComboBoxCtlTest, DropDownListStepsByKeysAndTypedLetters) {
    auto* c = MakeCombo(csDropDownList, {"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
    c->OnSelect = nullptr; // OnChange stands in for it
    ShowForm();
    c->SetFocus();
    App->ProcessMessages();
    // With no item selected, Down picks the first item.
    Key(VK_DOWN);
    EXPECT_EQ(c->GetItemIndex(), 0);
    Key(VK_END);
    EXPECT_EQ(c->GetItemIndex(), 4);
    // A typed letter jumps to the first item starting with it: "c" goes to Charlie at index 2.
    Type(U"c");
    EXPECT_EQ(c->GetItemIndex(), 2);
    // Down, End and "c" each reported one change; no select, since OnSelect is unset.
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"change", "change", "change"}));
    // Setting the index in code tells nobody.
    c->SetItemIndex(0);
    // Still three events after setting the index in code.
    EXPECT_EQ(Log.Events.size(), 3u);
}

TEST_F(ComboBoxCtlTest, TypingCompletesFromTheItemsAndKeysBelongToTheCombo) {
    // The focus starts in this edit, so the click into the combo is a real focus change that runs
    // OnEnter.
    auto* before = new TEdit(Form);
    before->SetParent(Form);
    before->SetBounds(10, 100, 80, 21);
    auto* c = MakeCombo(csDropDown, {"Alpha", "Bravo", "Charlie"});
    c->OnKeyPress = TKeyPressEvent(&Log, &TComboLog::KeyPress);
    c->OnEnter = TNotifyEvent(&Log, &TComboLog::Enter);
    ShowForm();
    before->SetFocus();
    App->ProcessMessages();
    Log.Events.clear();

    // A click into the edit field focuses the combo: the form knows it, OnEnter runs.
    ClickAtScreen(c->ClientToScreen(POINT{10, 6}));
    // The focus is the inner edit window, yet the form names the combo as its active control.
    ASSERT_EQ(GetFocus(), c->GetEditHandle());
    EXPECT_EQ(Form->GetActiveControl(), c);
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"enter"}));
    Log.Events.clear();

    // "c" completes to Charlie, the rest selected; "h" goes on through it.
    Type(U"c");
    EXPECT_EQ(c->GetText(), "Charlie");
    // The caret follows the typed "C" and the completion "harlie" is selected, so the next key
    // replaces it.
    EXPECT_EQ(c->GetSelStart(), 1);
    EXPECT_EQ(c->GetSelLength(), 6);
    EXPECT_EQ(c->GetSelText(), "harlie");
    Type(U"h");
    EXPECT_EQ(c->GetText(), "Charlie");
    // "h" matches Charlie's next letter, so the completion stays and its selection shrinks to
    // start at 2.
    EXPECT_EQ(c->GetSelStart(), 2);
    // No item goes on so: the key types as it is.
    Type(U"x");
    // "x" replaces the selected "arlie", leaving the typed "Chx".
    EXPECT_EQ(c->GetText(), "Chx");
    // The program's key handler sees the keys of the field and may swallow one.
    Type(U"#");
    EXPECT_EQ(c->GetText(), "Chx");
    // Change comes only where the text changed: not after "h", which left "Charlie" as it was, and
    // not after the swallowed '#'.
    EXPECT_EQ(Log.Events, (std::vector<std::string>{"key c", "change", "key h", "key x", "change", "key #"}));

    // Without auto-completion the typed text stays as typed.
    c->SetAutoComplete(false);
    // Selecting all makes the typed "b" replace the whole text; with completion off it is not made
    // "Bravo".
    c->SelectAll();
    Type(U"b");
    EXPECT_EQ(c->GetText(), "b");

    // The field's limit applies to typing.
    c->SetMaxLength(3);
    c->SelectAll();
    // Five letters typed, three kept: the limit counts the field's whole text.
    Type(U"Bravo");
    EXPECT_EQ(c->GetText(), "Bra");
}

TEST_F(ComboBoxCtlTest, OwnerDrawnItemsAreMeasuredAndDrawnWithTheirState) {
    // Variable style asks OnMeasureItem for each item's own height.
    auto* c = MakeCombo(csOwnerDrawVariable, {"Red", "Green", "Blue"});
    c->OnMeasureItem = TMeasureItemEvent(&Log, &TComboLog::Measure);
    c->OnDrawItem = TDrawItemEvent(&Log, &TComboLog::Draw);
    c->SetItemIndex(1);
    ShowForm();
    // Paints now, so the draw log is filled before it is searched.
    UpdateWindow(c->GetHandle());
    // Each item measured once, in index order, when the window was made.
    EXPECT_EQ(Log.Measured, (std::vector<Integer>{0, 1, 2}));
    // The field shows the selected item, drawn as the combo's field.
    bool fieldDrawn = false;
    // odComboBoxEdit marks the drawing of the closed field, as against a row of the list.
    for (const auto& [index, state] : Log.Drawn)
        fieldDrawn = fieldDrawn || (index == 1 && state.Contains(odComboBoxEdit));
    EXPECT_TRUE(fieldDrawn);
    // An item added later is measured too, and the open list has each item's height.
    c->GetItems()->Add("Black");
    // The new item is measured at index 3, getting 18 + 4 * 3 = 30.
    EXPECT_EQ(Log.Measured.back(), 3);
    c->SetDroppedDown(true);
    UpdateWindow(c->GetListHandle());
    RECT r{};
    SendMessageA(c->GetListHandle(), LB_GETITEMRECT, 2, LPARAM(&r));
    // Row 2 is 26 pixels high, the height Measure gave index 2.
    EXPECT_EQ(r.bottom - r.top, 26);
    bool selectedDrawn = false;
    for (const auto& [index, state] : Log.Drawn)
        selectedDrawn = selectedDrawn || (index == 1 && state.Contains(odSelected) && !state.Contains(odComboBoxEdit));
    EXPECT_TRUE(selectedDrawn);
    c->SetDroppedDown(false);

    auto* fixed = MakeCombo(csOwnerDrawFixed, {"p", "q"}, 200, 10);
    // Set after the items were added; the combo's window and the property then agree.
    fixed->SetItemHeight(22);
    App->ProcessMessages();
    // CB_GETITEMHEIGHT with 0 reads the height of the list's items, not of the field.
    EXPECT_EQ(SendMessageA(fixed->GetHandle(), CB_GETITEMHEIGHT, 0, 0), 22);
    EXPECT_EQ(fixed->GetItemHeight(), 22);
}

TEST_F(ComboBoxCtlTest, DefinitionSetsItemsStyleAndIndex) {
    const String text = "object F: TForm\n"
                        "  Left = 0\n"
                        "  Top = 0\n"
                        "  Width = 300\n"
                        "  Height = 200\n"
                        "  object PortsComboBox: TComboBox\n"
                        "    Left = 8\n"
                        "    Top = 8\n"
                        "    Width = 120\n"
                        "    Height = 21\n"
                        "    Style = csDropDownList\n"
                        "    DropDownCount = 12\n"
                        "    ItemIndex = 1\n"
                        "    Items.Strings = (\n"
                        "      'COM1'\n"
                        "      'COM2'\n"
                        "      'COM3')\n"
                        "  end\n"
                        "end\n";
    // An empty form; ReadComponentText fills it and its components from the text.
    TForm* form = TForm::CreateNew(nullptr);
    ReadComponentText(text, form);
    // The cast yields null for a missing or differently typed component, and the assert stops
    // there.
    auto* combo = dynamic_cast<TComboBox*>(form->FindComponent("PortsComboBox"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetStyle(), csDropDownList);
    EXPECT_EQ(combo->GetDropDownCount(), 12);
    form->Show();
    App->ProcessMessages();
    EXPECT_EQ(combo->GetItems()->GetCount(), 3);
    // ItemIndex = 1 selects the second of the items read, COM2.
    EXPECT_EQ(combo->GetText(), "COM2");
    // DropDownCount reaches the window as its minimum count of visible items.
    EXPECT_EQ(SendMessageA(combo->GetHandle(), CB_GETMINVISIBLE, 0, 0), 12);
    // Written back, the items come before the index, so reading it again selects the same item.
    const String written = WriteComponentText(form);
    // Written order matters: an index read before its items could select nothing.
    EXPECT_LT(written.find("Items.Strings"), written.find("ItemIndex"));
    // The class is registered by name, so a definition can create it.
    EXPECT_NE(GetClass("TComboBox"), nullptr);
    delete form;
}

TEST_F(ComboBoxCtlTest, SheetOfComboBoxesWithOneDropped) {
    Form->SetBounds(20, 20, 520, 300);
    Form->SetCaption("Combo boxes");
    auto* dropDown = MakeCombo(csDropDown, {"67.0", "71.9", "74.4"}, 10, 10);
    dropDown->SetText("71.9");
    auto* list = MakeCombo(csDropDownList, {"Low", "Middle", "High"}, 10, 50);
    list->SetItemIndex(2);
    auto* simple = MakeCombo(csSimple, {"English", "Chinese"}, 10, 90);
    // A simple combo shows its list under the field, so it needs more height than MakeCombo gives.
    simple->SetBounds(10, 90, 150, 100);
    simple->SetItemIndex(0);
    auto* drawn = MakeCombo(csOwnerDrawFixed, {"Red", "Green", "Blue"}, 180, 10);
    drawn->SetItemHeight(20);
    drawn->SetItemIndex(0);
    // Fills the row, then a 16-pixel swatch in the item's colour, then writes with a clear brush
    // so the text does not paint over the swatch or background.
    struct TPainter : TObject {
        void Draw(TWinControl* control, Integer index, TRect rect, TOwnerDrawState state) {
            auto* combo = static_cast<TComboBox*>(control);
            TCanvas* canvas = combo->GetCanvas();
            canvas->FillRect(rect);
            // Indexed by item: Red, Green and Blue get clRed, clLime and clBlue.
            static const TColor colours[] = {clRed, clLime, clBlue};
            canvas->GetBrush()->SetColor(colours[index % 3]);
            canvas->FillRect(TRect{rect.left + 2, rect.top + 3, rect.left + 18, rect.bottom - 3});
            canvas->GetBrush()->SetStyle(bsClear);
            canvas->TextOut(rect.left + 24, rect.top + 2, combo->GetItems()->GetStrings(index));
        }
    } painter;
    drawn->OnDrawItem = TDrawItemEvent(&painter, &TPainter::Draw);
    auto* dropped = MakeCombo(csDropDownList, {"Channel 1", "Channel 2", "Channel 3", "Channel 4"}, 350, 10);
    dropped->SetItemIndex(1);
    ShowForm();
    dropped->SetDroppedDown(true);
    // Both windows painted before the pictures are taken.
    UpdateWindow(Form->GetHandle());
    UpdateWindow(dropped->GetListHandle());
    App->ProcessMessages();

    GdiSurface s;
    ASSERT_TRUE(WinGetSurface(Form->GetHandle(), s));
    RECT frame;
    GetWindowRect(Form->GetHandle(), &frame);
    // The form window's picture copied row by row into one buffer, Width pixels per row.
    std::vector<std::uint32_t> pixels(std::size_t(s.Width * s.Height));
    for (int y = 0; y < s.Height; ++y) std::copy_n(s.Row(y), s.Width, pixels.begin() + std::size_t(y * s.Width));
    // The dropped list is a window of its own: its picture goes where it is on the screen.
    GdiSurface ps;
    RECT pr;
    // The list's screen rect, offset against the form's window rect, gives where its pixels go in
    // the form's picture.
    GetWindowRect(dropped->GetListHandle(), &pr);
    ASSERT_TRUE(WinGetSurface(dropped->GetListHandle(), ps));
    for (int y = 0; y < ps.Height; ++y)
        for (int x = 0; x < ps.Width; ++x) {
            // For example, a list at screen 400,70 with the form's frame at 20,20 puts the list's
            // pixel 0,0 at 380,50; pixels falling outside the form's picture are dropped.
            const int px = pr.left - frame.left + x, py = pr.top - frame.top + y;
            if (px >= 0 && py >= 0 && px < s.Width && py < s.Height)
                pixels[std::size_t(py * s.Width + px)] = ps.Row(y)[x];
        }
    // The top byte is masked off before the pixel is turned into a colour.
    auto at = [&](int x, int y) { return GdiPixelToColor(pixels[std::size_t(y * s.Width + x)] & 0xFFFFFF); };
    // A control's client point goes to the screen and then to the form's window picture, which
    // starts at the frame, not at the client area.
    auto onSheet = [&](TControl* control, int x, int y) {
        const POINT p = control->ClientToScreen(POINT{x, y});
        return at(p.x - frame.left, p.y - frame.top);
    };
    // The owner-drawn field shows the red swatch; the dropped list highlights its selected row.
    const COMBOBOXINFO info = Info(drawn);
    // 8 pixels in from the field item's left edge lies inside the swatch (left + 2 to left + 18),
    // halfway down, so item 0 shows red.
    EXPECT_EQ(onSheet(drawn, info.rcItem.left + 8, (info.rcItem.top + info.rcItem.bottom) / 2), COLORREF(clRed));
    RECT row{};
    SendMessageA(dropped->GetListHandle(), LB_GETITEMRECT, 1, LPARAM(&row));
    // 4 pixels in from the row's right edge lies past the text, so the pixel is the highlighted
    // background of the selected row 1.
    POINT rowAt{row.right - 4, (row.top + row.bottom) / 2};
    ClientToScreen(dropped->GetListHandle(), &rowAt);
    EXPECT_EQ(at(rowAt.x - frame.left, rowAt.y - frame.top), COLORREF(ColorToRGB(clHighlight)));
    const std::string path = testsupport::ArtifactPath("ComboBoxSheet.png");
    testsupport::WritePng(path, s.Width, s.Height, pixels);
    // More than 100 bytes read back shows the picture was written.
    EXPECT_GT(testsupport::ReadFileBytes(path).size(), 100u);
    dropped->SetDroppedDown(false);
}

// Closed, the form's keys work from the edit field: Tab moves on and Enter presses the default
// button; open, Enter only closes the list.
TEST_F(ComboBoxCtlTest, DialogKeysFromTheFieldReachTheFormOnlyWhileClosed) {
    auto* c = MakeCombo(csDropDown, {"Alpha", "Bravo"});
    auto* ok = new TButton(Form);
    ok->SetParent(Form);
    ok->SetBounds(10, 100, 75, 25);
    ok->SetDefault(true);
    struct TClicks : TObject {
        int Count = 0;
        void Click(TObject*) { ++Count; }
    } clicks;
    ok->OnClick = TNotifyEvent(&clicks, &TClicks::Click);
    ShowForm();
    c->SetFocus();
    App->ProcessMessages();
    // F4 opens the list while the field has the focus.
    Key(VK_F4);
    ASSERT_TRUE(c->GetDroppedDown());
    // The first Enter closes the list and stops there: no click reaches the default button.
    Key(VK_RETURN);
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_EQ(clicks.Count, 0);
    // With the list closed, Enter reaches the form and presses the default button.
    Key(VK_RETURN);
    EXPECT_EQ(clicks.Count, 1);
    // Enter pressed the button as a click does, moving the focus to it; Tab from the field again.
    EXPECT_EQ(Form->GetActiveControl(), ok);
    c->SetFocus();
    App->ProcessMessages();
    // Tab from the field moves to the next control, the button, the only other one.
    Key(VK_TAB);
    EXPECT_EQ(Form->GetActiveControl(), ok);
}

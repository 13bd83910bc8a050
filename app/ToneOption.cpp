#include "app/ToneOption.h"

#include <algorithm>
#include <memory>

#include "app/AllClass.h"
#include "platform/runtime/Strings.h"
#include "suite/editors/qzDropDownEdit.h"

namespace {

template <typename T> T* Find(TComponent* owner, const char* name) {
    T* component = dynamic_cast<T*>(owner->FindComponent(name));
    if (component == nullptr) throw EComponentError(String("Component ") + name + " is missing");
    return component;
}

// Cell property codes of the grid.
constexpr Integer kAlignCode = 1;
constexpr Integer kTopLineCode = 5;
constexpr Integer kBottomLineCode = 8;
constexpr Integer kColorCode = 19;
constexpr Integer kFontStyleCode = 22;

// The code table's layout: 42 CTCSS entries (and three empty ones) from item 0, 85 DCS entries
// (and three empty ones) from item 45.
constexpr Integer kCtcssGroups = 5;
constexpr Integer kCtcssRows = 9;
constexpr Integer kDcsFirst = 45;
constexpr Integer kDcsPairs = 8;
constexpr Integer kDcsRows = 11;

constexpr TColor kCtcssIndexColor = TColor(249 | (141 << 8) | (227 << 16));
constexpr TColor kCtcssDesignationColor = TColor(225 | (249 << 8) | (112 << 16));
constexpr TColor kDcsNumberColor = TColor(47 | (231 << 8) | (220 << 16));

// The focus frame lies this far outside the rectangle the grid hands a cell's drawing handler
// (the cell less 4 pixels a side): 2 pixels inside the cell's lines.
constexpr Integer kFocusFrameGap = 2;

// The back text marking a column of tones or codes, in row 1.
const String kChoiceColumn = "1";

void PrepareGrid(TTambor* grid) {
    grid->SetAutoUpdate(false);
    grid->SetShowPopup(false);
    grid->SetGridCanCopyMove(false);
    grid->SetGridCanFill(false);
}

void FinishGrid(TTambor* grid) {
    grid->SetAllCellProperty(kAlignCode, Integer(TAlignMode::taCenter));
    for (Integer code = kTopLineCode; code <= kBottomLineCode; ++code)
        grid->SetAllCellProperty(code, 1);
    // The current cell starts on the first tone or code.
    grid->SetCurrentCell(2, 1, true, false);
    grid->SetAutoUpdate(true);
}

void SetCellText(TTambor* grid, Integer col, Integer row, const String& text) {
    grid->CellAt(col, row).ForeText = text;
}

} // namespace

TfToneOption::TfToneOption(TComponent* owner) : TForm(owner) {
    AfterConstruction();
    gbVoice = Find<TGroupBox>(this, "gbVoice");
    rCTCSS = Find<TqzRadioButton>(this, "rCTCSS");
    rDCSN = Find<TqzRadioButton>(this, "rDCSN");
    rDCSI = Find<TqzRadioButton>(this, "rDCSI");
    gbList = Find<TGroupBox>(this, "gbList");
    gvCtcss = Find<TTambor>(this, "gvCtcss");
    gvDcsN = Find<TTambor>(this, "gvDcsN");
    gvDcsI = Find<TTambor>(this, "gvDcsI");
    lbSel = Find<TListBox>(this, "lbSel");
    lbValue = Find<TListBox>(this, "lbValue");
}

void TfToneOption::ParseToneEntry(const String& entry, String& first, String& middle, String& last) {
    first.clear();
    middle.clear();
    last.clear();
    if (entry.empty()) return;
    const std::size_t dash = entry.find('-');
    first = entry.substr(0, dash);
    const String rest = dash == String::npos ? String() : entry.substr(dash + 1);
    const std::size_t second = rest.find('-');
    if (second == String::npos) {
        middle = rest;
        last = rest;
    } else {
        middle = rest.substr(0, second);
        last = rest.substr(second + 1);
    }
}

void TfToneOption::BuildToneGrids() {
    TStrings* entries = lbValue->GetItems();
    auto entryAt = [entries](Integer index) {
        return index < entries->GetCount() ? entries->GetStrings(index) : String();
    };
    String first, middle, last;

    PrepareGrid(gvCtcss);
    for (Integer g = 1; g <= kCtcssGroups; ++g) {
        const Integer indexCol = 3 * g - 2, toneCol = 3 * g - 1, designationCol = 3 * g;
        gvCtcss->SetColumnWidthAt(indexCol, 32);
        gvCtcss->SetColumnWidthAt(toneCol, 43);
        gvCtcss->SetColumnWidthAt(designationCol, 32);
        gvCtcss->CellAt(toneCol, 1).BackText = kChoiceColumn;
        gvCtcss->SetColumnCellProperty(indexCol, kColorCode, Integer(kCtcssIndexColor));
        gvCtcss->SetColumnCellProperty(toneCol, kColorCode, Integer(clWhite));
        gvCtcss->SetColumnCellProperty(designationCol, kColorCode, Integer(kCtcssDesignationColor));
        gvCtcss->SetColumnCellProperty(toneCol, kFontStyleCode, TFontStyles{fsBold});
        for (Integer r = 1; r <= kCtcssRows; ++r) {
            ParseToneEntry(entryAt(kCtcssRows * (g - 1) + (r - 1)), first, middle, last);
            SetCellText(gvCtcss, indexCol, r, first);
            SetCellText(gvCtcss, toneCol, r, middle);
            SetCellText(gvCtcss, designationCol, r, last);
        }
    }
    FinishGrid(gvCtcss);

    PrepareGrid(gvDcsN);
    PrepareGrid(gvDcsI);
    for (Integer p = 1; p <= kDcsPairs; ++p) {
        const Integer numberCol = 2 * p - 1, codeCol = 2 * p;
        for (TTambor* grid : {gvDcsN, gvDcsI}) {
            grid->SetColumnWidthAt(numberCol, 25);
            grid->SetColumnWidthAt(codeCol, 43);
            grid->CellAt(codeCol, 1).BackText = kChoiceColumn;
            grid->SetColumnCellProperty(numberCol, kColorCode, Integer(kDcsNumberColor));
            grid->SetColumnCellProperty(codeCol, kColorCode, Integer(clWhite));
            grid->SetColumnCellProperty(codeCol, kFontStyleCode, TFontStyles{fsBold});
        }
        for (Integer r = 1; r <= kDcsRows; ++r) {
            ParseToneEntry(entryAt(kDcsFirst + kDcsRows * (p - 1) + (r - 1)), first, middle, last);
            SetCellText(gvDcsN, numberCol, r, first);
            SetCellText(gvDcsI, numberCol, r, first);
            SetCellText(gvDcsN, codeCol, r, middle.empty() ? middle : middle + "N");
            SetCellText(gvDcsI, codeCol, r, middle.empty() ? middle : middle + "I");
        }
    }
    FinishGrid(gvDcsN);
    FinishGrid(gvDcsI);
}

void TfToneOption::FormShow(TObject*) {
    BuildToneGrids();
    ChosenTone.clear();
    if (WindowsNeedTranslation()) TranslateForm(this, AppState->LanguageName, false);
    rCTCSSClick(this);
    // The keys start on the first tone (the dialog gives the focus as it is activated).
    SetActiveControl(gvCtcss);
}

void TfToneOption::FormKeyDown(TObject*, Word& key, TShiftState shift) {
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
        return;
    }
    if (shift.Contains(ssAlt) || shift.Contains(ssCtrl)) return;
    const bool choose = key == VK_RETURN || key == VK_SPACE;
    const bool across = key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END;
    if (!choose && !across) return;
    for (TTambor* grid : {gvCtcss, gvDcsN, gvDcsI}) {
        if (!grid->Focused()) continue;
        if (choose)
            ChooseFrom(grid);
        else
            MoveAcross(grid, key);
        key = 0;
        return;
    }
}

void TfToneOption::MoveAcross(TTambor* grid, Word key) {
    // Left and Right step from tone to tone (or code to code) of the row, over the columns of
    // indexes and designations and the row's empty cells; Home and End go to its first and last.
    const Integer row = grid->GetRow();
    auto choice = [&](Integer col) {
        return grid->ReadBackText(col, 1) == kChoiceColumn && !grid->ReadForeText(col, row).empty();
    };
    const bool forward = key == VK_RIGHT || key == VK_HOME;
    Integer col = key == VK_HOME ? 0 : key == VK_END ? grid->GetColCount() : grid->GetCol();
    for (col += forward ? 1 : -1; col >= 1 && col < grid->GetColCount(); col += forward ? 1 : -1) {
        if (!choice(col)) continue;
        grid->SetCurrentCell(col, row, true, true);
        return;
    }
}

void TfToneOption::rCTCSSClick(TObject* sender) {
    gbList->SetEnabled(false);
    gvCtcss->SetVisible(rCTCSS->GetChecked());
    gvDcsN->SetVisible(rDCSN->GetChecked());
    gvDcsI->SetVisible(rDCSI->GetChecked());
    const Integer tag = sender != nullptr ? static_cast<TComponent*>(sender)->GetTag() : 0;
    TStrings* titles = lbSel->GetItems();
    if (tag >= 0 && tag < titles->GetCount()) gbList->SetCaption(titles->GetStrings(tag));
    gbList->SetEnabled(true);
}

void TfToneOption::ChooseFrom(TTambor* grid) {
    const Integer col = grid->GetCol(), row = grid->GetRow();
    if (col < 1 || col >= grid->GetColCount() || row < 1 || row >= grid->GetRowCount()) return;
    if (grid->ReadBackText(col, 1) != kChoiceColumn) return;
    ChosenTone = grid->ReadForeText(col, row);
    Close();
}

void TfToneOption::gvDrawCell(TObject* sender, Integer, Integer, TRect rect, TTamborDrawState state) {
    auto* grid = dynamic_cast<TTambor*>(sender);
    if (grid == nullptr || !state.Contains(gdFocused)) return;
    // The cell the keys work on, framed inside its lines (the grid's own focus frame would lie
    // on them and not be seen); the grid paints it only while it has the focus.
    TCanvas* canvas = grid->GetCanvas();
    TBrush* brush = canvas->GetBrush();
    const TColor oldColor = brush->GetColor();
    const TBrushStyle oldStyle = brush->GetStyle();
    brush->SetStyle(bsSolid);
    brush->SetColor(clHighlight);
    const TRect frame{rect.left - kFocusFrameGap, rect.top - kFocusFrameGap, rect.right + kFocusFrameGap,
                      rect.bottom + kFocusFrameGap};
    canvas->FrameRect(frame);
    canvas->FrameRect(TRect{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1});
    brush->SetStyle(oldStyle);
    brush->SetColor(oldColor);
}

void TfToneOption::gvCtcssDblClick(TObject*) { ChooseFrom(gvCtcss); }
void TfToneOption::gvDcsNDblClick(TObject*) { ChooseFrom(gvDcsN); }
void TfToneOption::gvDcsIDblClick(TObject*) { ChooseFrom(gvDcsI); }

// ---- Tone editors ------------------------------------------------------------------------------

void SetToneText(TqzComboBox* editor, const String& text) {
    editor->SetText(text);
    // The list's current item follows the text (none for a tone the list lacks), so that the
    // editor never brings back an item it located while the text was typed, and Up and Down
    // step from the tone shown.
    editor->SyncLookupWithText();
}

namespace {

// Where a tone sorts in the tone list: CTCSS tones (by frequency) before normal DCS codes
// before inverted ones (by code).
struct TToneOrder {
    int Group = 0;
    Extended Value = 0;
};

bool ToneOrderOf(const String& tone, TToneOrder& order) {
    if (tone.size() == 5 && tone[0] == 'D') {
        Integer code = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (tone[i] < '0' || tone[i] > '7') return false;
            code = code * 8 + (tone[i] - '0');
        }
        const char suffix = tone[4];
        const bool normal = suffix == 'N' || suffix == 'n';
        if (!normal && suffix != 'I' && suffix != 'i') return false;
        order = TToneOrder{normal ? 1 : 2, Extended(code)};
        return true;
    }
    Extended value = 0;
    if (tone.empty() || tone[0] < '0' || tone[0] > '9' || !TryChannelTextToFloat(tone, value)) return false;
    order = TToneOrder{0, value};
    return true;
}

// -1, 0 or 1 as a sorts before, with or after b.
int CompareTones(const TToneOrder& a, const TToneOrder& b) {
    if (a.Group != b.Group) return a.Group < b.Group ? -1 : 1;
    return a.Value < b.Value ? -1 : a.Value > b.Value ? 1 : 0;
}

// The first item of a tone editor's list: "None" as translated.
String FirstItem(TqzComboBox* editor) {
    TStrings* items = editor->GetProperties()->GetItems();
    return items->GetCount() > 0 ? items->GetStrings(0) : String();
}

// The item one step gives (see ToneStepIndex).
Integer OneToneStep(TStrings* items, const String& text, bool down) {
    const Integer count = items->GetCount();
    const String shown = Trim(text);
    Integer at = shown.empty() && count > 0 ? 0 : -1;
    for (Integer i = 0; i < count && at < 0; ++i)
        if (AnsiSameText(items->GetStrings(i), shown)) at = i;
    if (at >= 0) {
        const Integer next = down ? at + 1 : at - 1;
        return next >= 0 && next < count ? next : -1;
    }
    String normalized;
    TToneOrder tone;
    if (!TryNormalizeToneText(shown, normalized) || !ToneOrderOf(normalized, tone)) return kNoTone;
    // The first item (after "None") that does not sort before the tone, and the first that sorts
    // after it; they differ only when the tone equals an item written another way ("100" and
    // "100.0").
    Integer notBefore = -1, after = -1;
    for (Integer i = 1; i < count && after < 0; ++i) {
        TToneOrder item;
        if (!ToneOrderOf(items->GetStrings(i), item)) continue;
        const int c = CompareTones(item, tone);
        if (c >= 0 && notBefore < 0) notBefore = i;
        if (c > 0) after = i;
    }
    if (down) return after;
    return (notBefore < 0 ? count : notBefore) - 1;
}

} // namespace

Integer ToneStepIndex(TStrings* items, const String& text, bool down, Integer steps) {
    const Integer first = OneToneStep(items, text, down);
    if (first < 0 || steps <= 1) return first;
    const Integer last = items->GetCount() - 1;
    return down ? std::min(first + steps - 1, last) : std::max<Integer>(first - steps + 1, 0);
}

bool TakeToneText(const String& none, const String& text, String& tone) {
    const String typed = Trim(text);
    if (typed.empty() || typed == none) {
        tone = none;
        return true;
    }
    return TryNormalizeToneText(typed, tone);
}

String ChooseTone() {
    std::unique_ptr<TfToneOption> picker(new TfToneOption(nullptr));
    picker->ShowModal();
    return picker->ChosenTone;
}

void TToneEntry::KeyPress(TqzComboBox* editor, char32_t& key) {
    FilterToneKey(key);
    if (key == 13) Exit(editor);
}

void TToneEntry::Attach(TqzComboBox* editor) {
    editor->OnMouseWheel = MakeEvent(this, &TToneEntry::MouseWheel);
    // Ctrl+Enter opens the tone picker (below), not the list as the editor's button key.
    editor->GetProperties()->ClickKey = 0;
}

void TToneEntry::KeyDown(TqzComboBox* editor, Word& key, TShiftState shift) {
    if (editor->HasOpenPopup()) return;
    if (key == VK_RETURN && shift == TShiftState{ssCtrl}) {
        key = 0;
        Pick(editor);
        return;
    }
    Integer steps = 1;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        // With Alt they open the list.
        if (shift.Contains(ssAlt)) return;
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // A page as the list's own: its rows less one, so that the item paged from stays in
        // sight; with Ctrl to the first or the last item.
        steps = shift.Contains(ssCtrl) ? editor->GetProperties()->GetItems()->GetCount()
                                       : std::max<Integer>(editor->GetProperties()->GetDropDownRows() - 1, 1);
        break;
    default:
        return;
    }
    const bool down = key == VK_DOWN || key == VK_NEXT;
    key = 0;
    Step(editor, down, steps);
}

void TToneEntry::MouseWheel(TObject* sender, TShiftState, Integer wheelDelta, POINT, bool& handled) {
    auto* editor = dynamic_cast<TqzComboBox*>(sender);
    // The open list scrolls by the wheel as usual; only the wheel's direction counts.
    if (editor == nullptr || editor->HasOpenPopup()) return;
    handled = true;
    if (wheelDelta != 0) Step(editor, wheelDelta < 0, 1);
}

void TToneEntry::Step(TqzComboBox* editor, bool down, Integer steps) {
    if (!Handling()) return;
    TStrings* items = editor->GetProperties()->GetItems();
    Integer index = ToneStepIndex(items, editor->GetText(), down, steps);
    // A text that is no tone gives way to the tone held, and the step starts there; a held text
    // that is no tone either (one read from elsewhere) steps as from the first item.
    const bool refused = index == kNoTone;
    const String held = refused && Held ? Held(editor) : String();
    if (refused) index = ToneStepIndex(items, held, down, steps);
    if (index == kNoTone) index = ToneStepIndex(items, String(), down, steps);
    if (index >= 0) {
        Show(editor, items->GetStrings(index));
        if (Entered) Entered(editor);
    } else if (refused) {
        Show(editor, held);
    }
}

void TToneEntry::Exit(TqzComboBox* editor) {
    if (Handling()) Enter(editor);
}

void TToneEntry::Pick(TqzComboBox* editor) {
    const String tone = ChooseTone();
    if (tone.empty() || !Handling()) return;
    // The editor may or may not report the new text itself; the entry is made here, once.
    Setting([&] { SetToneText(editor, tone); });
    Enter(editor);
}

void TToneEntry::Enter(TqzComboBox* editor) {
    String tone;
    if (!TakeToneText(FirstItem(editor), editor->GetText(), tone)) {
        Show(editor, Held ? Held(editor) : String());
        return;
    }
    Show(editor, tone);
    if (Entered) Entered(editor);
}

void TToneEntry::Show(TqzComboBox* editor, const String& tone) {
    Setting([&] { SetToneText(editor, tone.empty() ? FirstItem(editor) : tone); });
    editor->SelectAll();
}

KOV_PUBLISHED(TfToneOption) {
    Method("FormShow", &TfToneOption::FormShow);
    Method("FormKeyDown", &TfToneOption::FormKeyDown);
    Method("rCTCSSClick", &TfToneOption::rCTCSSClick);
    Method("gvDrawCell", &TfToneOption::gvDrawCell);
    Method("gvCtcssDblClick", &TfToneOption::gvCtcssDblClick);
    Method("gvDcsNDblClick", &TfToneOption::gvDcsNDblClick);
    Method("gvDcsIDblClick", &TfToneOption::gvDcsIDblClick);
}

namespace {
const bool kToneOptionRegistered = (RegisterClasses({TfToneOption::StaticClass()}), true);
}

// The tone picker: a modal dialog showing the CTCSS tones and the DCS codes as three grids of
// codes. Callers create it, show it modally, read ChosenTone (empty: nothing chosen) and free it.
// Also the tone editors' text handling and the tone entry of the dialogs' tone editors.
#pragma once

#include <functional>

#include "grid/Tambor.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "suite/controls/qzRadioGroup.h"

class TqzComboBox;

class TfToneOption : public TForm {
    KOV_CLASS(TfToneOption, TForm)
public:
    explicit TfToneOption(TComponent* owner);

    // Builds the grids, empties ChosenTone, translates the dialog (without its combo-box items)
    // when the selected language is not the design one, and shows the CTCSS grid with the focus,
    // its first tone the current cell.
    void FormShow(TObject* sender);
    // Escape closes the dialog as its close box does (it has no Cancel button): nothing chosen.
    // Enter and Space on a grid choose its current cell as a double click does; the arrows move
    // the current cell, which the grid with the focus frames.
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    // Any of the three radio buttons: shows the grid of the checked one and titles the code
    // group with the item of lbSel at the sender's Tag.
    void rCTCSSClick(TObject* sender);
    // A double click on a tone or code column takes the current cell's text and closes the
    // dialog; on any other column it does nothing.
    void gvCtcssDblClick(TObject* sender);
    // The focused current cell of a grid gets a frame in the highlight colour.
    void gvDrawCell(TObject* sender, Integer col, Integer row, TRect rect, TTamborDrawState state);
    void gvDcsNDblClick(TObject* sender);
    void gvDcsIDblClick(TObject* sender);

    // Fills the three grids from the code table lbValue.
    void BuildToneGrids();
    // "01-67.0-XZ" → "01", "67.0", "XZ"; "1-D023" → "1", "D023", "D023"; "" → three empty texts.
    static void ParseToneEntry(const String& entry, String& first, String& middle, String& last);

    // The tone text chosen; empty until a choice is made.
    String ChosenTone;

    TGroupBox* gbVoice = nullptr;
    TqzRadioButton* rCTCSS = nullptr;
    TqzRadioButton* rDCSN = nullptr;
    TqzRadioButton* rDCSI = nullptr;
    TGroupBox* gbList = nullptr;
    TTambor* gvCtcss = nullptr;
    TTambor* gvDcsN = nullptr;
    TTambor* gvDcsI = nullptr;
    TListBox* lbSel = nullptr;
    TListBox* lbValue = nullptr;

private:
    void ChooseFrom(TTambor* grid);
    // Moves the grid's current cell along its row by a key (Left, Right, Home, End).
    void MoveAcross(TTambor* grid, Word key);
};

// ---- Tone editors ----
// A tone editor's text, with the list's current item following it (none for a tone the list
// lacks), so that Up and Down step from the tone shown.
void SetToneText(TqzComboBox* editor, const String& text);
// The tone a tone editor's text is taken as: `none` (the list's first item) for an empty text or
// that item itself, the tone text rule's result for a tone (blanks trimmed). False for a text
// that is no tone: the editor refuses it rather than making another tone of it.
bool TakeToneText(const String& none, const String& text, String& tone);
// The tone picker shown modally: the tone chosen there, empty when none was.
String ChooseTone();

// Up (down false) or Down from `text` in a tone list: the index of the item it gives, or -1
// when no item lies that way. An item of the list (in any case; an empty text counts as the
// first item) steps to its neighbour. A tone the list lacks (a typed one, or one of the picker's)
// is taken after the tone text rule and stands where it would sort in the list's order: the
// CTCSS tones by frequency, then the normal and then the inverted DCS codes, each by code; Down
// gives the first item sorting after it, Up the item just before the first one that does not
// sort before it ("None" only before the first tone). kNoTone for a text that is neither.
// `steps` (a page) goes that many items that way, the first step as above, and stops at the
// list's first or last item.
constexpr Integer kNoTone = -2;
Integer ToneStepIndex(TStrings* items, const String& text, bool down, Integer steps = 1);

// The tone editors of a window (the channel window's list editors, the channel edit and batch
// edit dialogs' tone boxes), all with one behaviour: typed tones are taken by the tone text rule
// and a text that is no tone is refused; Up, Down, PageUp, PageDown and the wheel step through
// the list from the tone shown (also one the list lacks), and the text stepped to is selected, so
// typing replaces it; a double click or Ctrl+Enter opens the tone picker. The window says when entries are
// taken, how it makes an assignment of its own to an editor (whose notices are no entry), which
// tone an editor holds, and what follows an entry.
class TToneEntry {
public:
    // Whether an entry is taken now.
    std::function<bool()> Handling;
    // Runs an assignment of the window's own.
    std::function<void(const std::function<void()>&)> Setting;
    // The tone the editor holds: the last one entered or loaded, empty for the list's first item.
    // A refused text gives way to it, and Up and Down step from it while the editor shows no tone.
    std::function<String(TqzComboBox*)> Held;
    // After a tone was entered into the editor (typed, stepped to or picked); may be empty.
    std::function<void(TqzComboBox*)> Entered;

    // Binds the editor's wheel (its OnMouseWheel, which a form cannot bind): with the list
    // closed, one notch steps one item as Up or Down does. Ctrl+Enter is no longer the editor's
    // button key (which opens the list, as Alt+Down and F4 do).
    void Attach(TqzComboBox* editor);
    // Tone characters only (FilterToneKey); Enter ends the entry as leaving the editor does.
    void KeyPress(TqzComboBox* editor, char32_t& key);
    // Up and Down (without Alt), PageUp and PageDown (a page: the list's rows less one; with Ctrl
    // the first or last item), while the list is closed: the item ToneStepIndex gives from the
    // text shown, or from the tone held when the text is no tone, is entered. The list's own
    // step, which goes from the item it was last at, never runs. The open list steps and scrolls
    // as usual: what it shows is picked by Enter or a click. Ctrl+Enter opens the tone picker.
    void KeyDown(TqzComboBox* editor, Word& key, TShiftState shift);
    // The entry ended (the editor left, or Enter): when entries are taken, a tone is corrected by
    // the tone text rule and entered; a text that is no tone gives way to the tone held.
    void Exit(TqzComboBox* editor);
    // The tone picker; a tone chosen there becomes the editor's text and is entered as if typed.
    void Pick(TqzComboBox* editor);

private:
    void MouseWheel(TObject* sender, TShiftState shift, Integer wheelDelta, POINT mousePos, bool& handled);
    void Step(TqzComboBox* editor, bool down, Integer steps);
    void Enter(TqzComboBox* editor);
    // The window's own assignment of a tone (empty: the first item), selected so that typing
    // replaces it.
    void Show(TqzComboBox* editor, const String& tone);
};

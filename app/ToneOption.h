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
    // when the selected language is not the design one, and shows the CTCSS grid.
    void FormShow(TObject* sender);
    // Escape closes the dialog as its close box does (it has no Cancel button): nothing chosen.
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    // Any of the three radio buttons: shows the grid of the checked one and titles the code
    // group with the item of lbSel at the sender's Tag.
    void rCTCSSClick(TObject* sender);
    // A double click on a tone or code column takes the current cell's text and closes the
    // dialog; on any other column it does nothing.
    void gvCtcssDblClick(TObject* sender);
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
};

// ---- Tone editors ----
// A tone editor's text, with the list's current item following it (none for a tone the list
// lacks), so that Up and Down step from the tone shown.
void SetToneText(TqzComboBox* editor, const String& text);
// The tone check: an empty editor shows the first item ("None"); any text other than that item
// is corrected by the tone text rule.
void CheckToneEditor(TqzComboBox* editor);
// The tone picker shown modally: the tone chosen there, empty when none was.
String ChooseTone();

// Up (down false) or Down in a tone editor showing `text`: the index of the tone list's item it
// gives, -1 when no item lies that way, or kListStep when the text is an item of the list (or no
// tone at all), where the list steps as usual. A tone the list lacks (a typed one, or one of the
// picker's) is taken after the tone text rule and stands where it would sort in the list's
// order: the CTCSS tones by frequency, then the normal and then the inverted DCS codes, each by
// code; Down gives the first item sorting after it, Up the item just before the first one that
// does not sort before it ("None" only before the first tone).
constexpr Integer kListStep = -2;
Integer ToneStepIndex(TStrings* items, const String& text, bool down);

// The tone entry of a dialog's tone editors (the channel edit and batch edit dialogs): typed
// tones, the tone check and the tone picker. The dialog says when entries are taken, how it
// makes an assignment of its own to an editor (whose notices are no entry), and what follows
// an entry.
class TToneEntry {
public:
    // Whether an entry is taken now.
    std::function<bool()> Handling;
    // Runs an assignment of the dialog's own.
    std::function<void(const std::function<void()>&)> Setting;
    // After a tone was entered; may be empty.
    std::function<void()> Entered;

    // Tone characters only (FilterToneKey); Enter ends the entry as leaving the editor does.
    void KeyPress(TqzComboBox* editor, char32_t& key);
    // The entry ended (the editor left, or Enter): when entries are taken, the tone check, then
    // Entered.
    void Exit(TqzComboBox* editor);
    // The tone picker; a tone chosen there becomes the editor's text and is entered as if typed.
    void Pick(TqzComboBox* editor);

private:
    void Enter(TqzComboBox* editor);
};

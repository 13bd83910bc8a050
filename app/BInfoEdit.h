// The channel edit dialog: one channel of the channel window's table at a time, in ordinary
// editors. A channel is read from the grid when it is chosen and written back after every change,
// so "&Close" only closes the dialog.
#pragma once

#include <functional>
#include <map>

#include "app/ToneOption.h"
#include "platform/classlib/Forms.h"

class TLabel;
class TListBox;
class TPanel;
class TqzButton;
class TqzCheckBox;
class TqzComboBox;
class TqzCurrencyEdit;
class TqzSpinEdit;

// ---- Shared by the channel edit and batch edit dialogs ----
// A frequency editor is empty when its trimmed text is; a text that is not a number reads false.
bool IsFrequencyEmpty(TqzCurrencyEdit* editor);
// A number too large for a double reads as the infinity of its sign.
bool ReadFrequency(TqzCurrencyEdit* editor, double& value);
// A text that is no number refused: the ErrRange prompt, and the box keeps the focus.
void RefuseEntry(TqzCurrencyEdit* box);

// The frequency boxes of a dialog. A text that is no number (only a paste makes one: the boxes
// take no second point by key), or a number the box cannot hold (1e309), is taken in, as a typed
// entry is, when the box is left: a number then as the value-change notice takes one (Take), a
// text that is no number refused (Refuse: the prompt, and the box back at its frequency); the box
// keeps the focus and the key or click that left it does nothing more (a button so pressed is
// not pressed).
class TFrequencyBoxes : public TObject {
public:
    std::function<void(TqzCurrencyEdit*)> Refuse;
    std::function<void(TqzCurrencyEdit*, double)> Take;

    // Binds the box's OnExit and its properties' OnChange.
    void Attach(TqzCurrencyEdit* box);
    // In the value-change notice: true when it brings no entry to take now (the box shows such a
    // text, or has just emptied one as it is left).
    bool Defer(TqzCurrencyEdit* box);

private:
    void BoxChange(TObject* sender);
    void BoxExit(TObject* sender);
    // The text last entered into each box while it had the focus.
    std::map<TqzCurrencyEdit*, String> FEntered;
};
// The text a fixed list shows, as the grid stores it; empty when it shows no item.
String ListText(TqzComboBox* list);
String ListText(TListBox* list);

class TfBInfoEdit : public TForm {
    KOV_CLASS(TfBInfoEdit, TForm)
public:
    explicit TfBInfoEdit(TComponent* owner);

    // ---- Handlers bound in the window definition ----
    // Translates the dialog when the selected language is not the design one, then shows
    // StartChannel.
    void FormShow(TObject* sender);
    void sexdChange(TObject* sender);
    // A typed channel number is moved onto the spin editor's steps and into its bounds; it is
    // never refused.
    void SpinEditPropertiesValidate(TObject* sender, Variant& displayValue, String& errorText, bool& error);
    // Digits, the decimal separator, backspace and Enter; anything else is dropped.
    void eReceiveKeyPress(TObject* sender, char32_t& key);
    void eSendKeyPress(TObject* sender, char32_t& key);
    // Tone characters (digits, ".", D, I, N in either case), backspace and Enter; Enter ends the
    // entry as leaving the editor does.
    void cbQTKeyPress(TObject* sender, char32_t& key);
    void cbDQTKeyPress(TObject* sender, char32_t& key);
    // Up and Down step through the tone list from the tone shown (from the channel's when the
    // text shown is no tone), and the channel is written.
    void cbQTKeyDown(TObject* sender, Word& key, TShiftState shift);
    void cbDQTKeyDown(TObject* sender, Word& key, TShiftState shift);
    // A tone entered: corrected by the tone text rule, then the channel is written; a text that
    // is no tone gives way to the channel's tone.
    void cbQTExit(TObject* sender);
    void cbDQTExit(TObject* sender);
    void cbkzChange(TObject* sender);
    void chsmtjClick(TObject* sender);
    void chpppyClick(TObject* sender);
    void chfmClick(TObject* sender);
    // The tone picker; a tone chosen there is entered as if typed.
    void cbQTDblClick(TObject* sender);
    void cbDQTDblClick(TObject* sender);
    // RX entered: emptied, it empties the channel; otherwise it is checked against the model's
    // and the band's limits (with a prompt), snapped to the channel raster, copied into an empty
    // TX, and the channel is written; so is a number too large for a double, beyond the model's
    // range. A text that is no number (pasted) is refused with the ErrRange prompt as the box is
    // left: the box shows the channel's frequency again and keeps the focus, the channel stays as
    // it was. Tab from the first RX of an empty channel goes on to TX, which the RX enabled.
    void eReceivePropertiesEditValueChanged(TObject* sender);
    // TX entered: emptied, the encode tone becomes "None"; otherwise checked and snapped as RX,
    // and a text that is no number refused as there.
    void eSendPropertiesEditValueChanged(TObject* sender);
    void btnCloseClick(TObject* sender);

    // ---- The channel ----
    // The editors from the grid row of the channel in sexd.
    void LoadChannel();
    // Empties the frequencies, resets the tones, the bandwidth and the three options; the TX
    // power keeps its choice.
    void ClearFields();
    // The editors into the grid row of the channel in sexd (no grid notices), or the row emptied
    // when RX is empty; the data are marked modified.
    void WriteChannel();

    // Set while the dialog fills its editors; the change handlers do nothing meanwhile.
    bool Loading = false;
    // The channel shown first; set by the caller.
    Integer StartChannel = 1;

    // ---- Components of the definition ----
    TqzSpinEdit* sexd = nullptr;
    TqzCurrencyEdit* eReceive = nullptr;
    TPanel* pMain = nullptr;
    TqzCurrencyEdit* eSend = nullptr;
    TqzComboBox* cbQT = nullptr;
    TqzComboBox* cbDQT = nullptr;
    TqzComboBox* cbkz = nullptr;
    TqzComboBox* cbfsgl = nullptr;
    TqzCheckBox* chsmtj = nullptr;
    TqzCheckBox* chpppy = nullptr;
    TqzCheckBox* chfm = nullptr;
    TListBox* cbsmtj = nullptr;
    TListBox* cbpppy = nullptr;
    TListBox* cbfm = nullptr;
    TqzButton* btnClose = nullptr;

private:
    void OptionClicked(TqzCheckBox* box, TListBox* list);
    // An RX or TX number entered, as the value-change notices take it.
    void TakeRx(double f);
    void TakeTx(double f);
    // The tone the channel in sexd holds in column col: empty for "None".
    String StoredTone(Integer col) const;
    // A text that is no number refused: the prompt, and the box shows the frequency the channel
    // in sexd holds in column col again.
    void RefuseFrequency(TqzCurrencyEdit* box, Integer col);
    // Whether the handlers run: not while loading nor while the dialog sets an editor itself.
    bool Handling() const { return !Loading && FSetting == 0; }

    TFrequencyBoxes FBoxes;
    // Counts the dialog's own assignments to its editors, whose notices are not entries.
    Integer FSetting = 0;
    // The tone editors' entry; a tone entered writes the channel.
    TToneEntry FTones;
    friend class TSettingScope;
};

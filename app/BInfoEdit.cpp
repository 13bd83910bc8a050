/*
 * Edits one channel row of the channel window's grid in a dialog, and holds the frequency helpers
 * that the batch dialog also uses. The spin box sexd picks the channel, whose grid row is its
 * value plus one. LoadChannel copies that row's cells into the editors, and WriteChannel copies
 * the editors back after each accepted entry. A frequency passes through ReadFrequency,
 * CheckFrequency and SnapFrequency before it is shown and written, and a refused one brings back
 * the value the grid holds. Loading stops writes while a row loads, and TSettingScope marks the
 * dialog's own assignments, so that the change notices they raise are not taken as entries.
 */
#include "app/BInfoEdit.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/ToneOption.h"
#include "grid/Tambor.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Variant.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"

// The dialog's own assignments to its editors: their notices are not entries.
class TSettingScope {
public:
    // The count goes up here and down in the destructor, so nested scopes work and an exception
    // still restores it.
    explicit TSettingScope(TfBInfoEdit* dialog) : FDialog(dialog) { ++FDialog->FSetting; }
    ~TSettingScope() { --FDialog->FSetting; }
    TSettingScope(const TSettingScope&) = delete;
    TSettingScope& operator=(const TSettingScope&) = delete;

private:
    TfBInfoEdit* FDialog;
};

namespace {

// Grid columns of a channel row: 1 holds the in-use mark, 2 the RX and 3 the TX; WriteChannel puts
// the tones in 4 and 5 and the options in 6 to 10.
constexpr Integer kMarkCol = 1;
constexpr Integer kRxCol = 2;
constexpr Integer kTxCol = 3;
constexpr Integer kReadOnly = 2; // cell property selector

template <class T> T* Part(TComponent* form, const char* name) {
    auto* component = dynamic_cast<T*>(form->FindComponent(name));
    if (!component) throw Exception(String("The channel edit dialog has no ") + name);
    return component;
}

void Prompt(const String& text) { ShowPrompt(PromptTexts->Caution, text, 1); }

// A frequency checked against the model's range (replaced by a band edge) and the band (kept);
// one prompt at most.
double CheckFrequency(double f) {
    // With a band of 400 to 470 inside a model range of 350 to 520, an entry of 600 becomes 470
    // with only ErrRange shown, while 500 stays 500 with only OutRange shown.
    if (f > AppState->ModelMax) {
        f = AppState->BandHigh;
        Prompt(PromptTexts->ErrRange);
    } else if (f < AppState->ModelMin) {
        f = AppState->BandLow;
        Prompt(PromptTexts->ErrRange);
    }
    if (f > AppState->BandHigh || f < AppState->BandLow) Prompt(PromptTexts->OutRange);
    return f;
}

// An empty editor gives an empty cell. Otherwise the text shown is used, or the stored value when
// that text does not parse or is not finite.
String FrequencyText(TqzCurrencyEdit* editor) {
    if (IsFrequencyEmpty(editor)) return String();
    double f = 0;
    if (!ReadFrequency(editor, f) || !std::isfinite(f)) f = editor->GetValue();
    return FloatToChannelText("0.00000", f);
}

} // namespace

// ---- Shared helpers ------------------------------------------------------------------------------

bool IsFrequencyEmpty(TqzCurrencyEdit* editor) { return Trim(editor->GetText()).empty(); }

bool ReadFrequency(TqzCurrencyEdit* editor, double& value) {
    // The number the editor shows: while an entry has not been taken in yet, its stored value is
    // still the one before. One the editor cannot hold (1e309) is still a number.
    const String text = Trim(editor->GetText());
    // The caller's value is written only on success; on false it keeps what it had.
    double parsed = 0;
    if (text.empty() || (!editor->GetActiveCurrencyProperties()->TextToNumber(text, parsed) &&
                         !TryFrequencyTextToFloat(text, FormatSettings, parsed)))
        return false;
    value = parsed;
    return true;
}

// The focus goes back only when the box can take it.
void RefuseEntry(TqzCurrencyEdit* box) {
    ShowPrompt(PromptTexts->Caution, PromptTexts->ErrRange, 1);
    if (box->CanFocus()) box->SetFocus();
}

namespace {

// Whether the box holds the number a text is: an empty text, or one its value takes.
bool Holds(TqzCurrencyEdit* box, const String& text) {
    double f = 0;
    return text.empty() || box->GetActiveCurrencyProperties()->TextToNumber(text, f);
}

} // namespace

// Replaces the box's exit and change handlers, so any handler bound to them before is lost.
void TFrequencyBoxes::Attach(TqzCurrencyEdit* box) {
    box->OnExit = MakeEvent(this, &TFrequencyBoxes::BoxExit);
    box->GetProperties()->OnChange = MakeEvent(this, &TFrequencyBoxes::BoxChange);
}

void TFrequencyBoxes::BoxChange(TObject* sender) {
    // What the user makes of the text; the box's own emptying as it is left is none of it.
    auto* box = static_cast<TqzCurrencyEdit*>(sender);
    if (box->Focused()) FEntered[box] = Trim(box->GetText());
}

// True when the value-changed handler must leave the box to BoxExit. Typing 1e309 gives a text the
// box cannot hold; when the box then empties itself, the recorded text still cannot be held, so
// the box stays deferred.
bool TFrequencyBoxes::Defer(TqzCurrencyEdit* box) {
    const String text = Trim(box->GetText());
    const auto entered = FEntered.find(box);
    return !Holds(box, text) || (text.empty() && entered != FEntered.end() && !Holds(box, entered->second));
}

// Each recorded text is handled once and then erased. A text the box holds was already dealt with
// by the value-changed handler. A number too large for the box is taken, and any other text is
// refused.
void TFrequencyBoxes::BoxExit(TObject* sender) {
    auto* box = static_cast<TqzCurrencyEdit*>(sender);
    const auto entered = FEntered.find(box);
    if (entered == FEntered.end()) return;
    const String text = entered->second;
    FEntered.erase(entered);
    if (Holds(box, text)) return;
    double f = 0;
    if (TryFrequencyTextToFloat(text, FormatSettings, f)) {
        Take(box, f);
        return;
    }
    Refuse(box);
    // The focus is back in the box: what was leaving it goes no further.
    Abort();
}

// The selected item's text, or an empty text when nothing valid is selected.
String ListText(TqzComboBox* list) {
    const Integer index = list->GetItemIndex();
    TStrings* items = list->GetProperties()->GetItems();
    return index >= 0 && index < items->GetCount() ? items->GetStrings(index) : String();
}

String ListText(TListBox* list) {
    const Integer index = list->GetItemIndex();
    return index >= 0 && index < list->GetItems()->GetCount() ? list->GetItems()->GetStrings(index)
                                                              : String();
}

// ---- The dialog ----------------------------------------------------------------------------------

TfBInfoEdit::TfBInfoEdit(TComponent* owner) : TForm(owner) {
    // A missing or differently typed component throws from the constructor.
    AfterConstruction();
    sexd = Part<TqzSpinEdit>(this, "sexd");
    eReceive = Part<TqzCurrencyEdit>(this, "eReceive");
    pMain = Part<TPanel>(this, "pMain");
    eSend = Part<TqzCurrencyEdit>(this, "eSend");
    cbQT = Part<TqzComboBox>(this, "cbQT");
    cbDQT = Part<TqzComboBox>(this, "cbDQT");
    cbkz = Part<TqzComboBox>(this, "cbkz");
    cbfsgl = Part<TqzComboBox>(this, "cbfsgl");
    chsmtj = Part<TqzCheckBox>(this, "chsmtj");
    chpppy = Part<TqzCheckBox>(this, "chpppy");
    chfm = Part<TqzCheckBox>(this, "chfm");
    cbsmtj = Part<TListBox>(this, "cbsmtj");
    cbpppy = Part<TListBox>(this, "cbpppy");
    cbfm = Part<TListBox>(this, "cbfm");
    btnClose = Part<TqzButton>(this, "btnClose");
    // Tone entries act only while handling, and the entry's own assignments run inside a setting
    // scope. The tone held for cbQT comes from column 4 and for cbDQT from column 5. An accepted
    // tone writes the channel.
    FTones.Handling = [this] { return Handling(); };
    FTones.Setting = [this](const std::function<void()>& assign) {
        TSettingScope setting(this);
        assign();
    };
    FTones.Held = [this](TqzComboBox* editor) { return StoredTone(editor == cbQT ? 4 : 5); };
    FTones.Entered = [this](TqzComboBox*) { WriteChannel(); };
    for (TqzComboBox* editor : {cbQT, cbDQT})
        FTones.Attach(editor);
    // A refused box is restored from its own column. A number that the box cannot hold is taken
    // only while handling.
    FBoxes.Refuse = [this](TqzCurrencyEdit* box) { RefuseFrequency(box, box == eReceive ? kRxCol : kTxCol); };
    FBoxes.Take = [this](TqzCurrencyEdit* box, double f) {
        if (!Handling()) return;
        if (box == eReceive)
            TakeRx(f);
        else
            TakeTx(f);
    };
    for (TqzCurrencyEdit* box : {eReceive, eSend})
        FBoxes.Attach(box);
    // The scope lasts to the end of the constructor, so these defaults are not entries; item 1 is
    // the unchecked state of an option.
    TSettingScope setting(this);
    for (TListBox* list : {cbsmtj, cbpppy, cbfm})
        list->SetItemIndex(1);
    cbfsgl->SetItemIndex(1);
}

// Loading is set while the form translates, so WriteChannel ignores any notices the translation
// raises; on an exception it is reset before rethrowing.
void TfBInfoEdit::FormShow(TObject*) {
    Loading = true;
    try {
        if (WindowsNeedTranslation()) TranslateForm(this, AppState->LanguageName, true);
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
    sexd->SetValue(Variant(StartChannel));
    LoadChannel();
}

void TfBInfoEdit::sexdChange(TObject*) { LoadChannel(); }

// A text that is no number becomes the minimum, and the result is snapped to the increment from
// the minimum and then clamped; no error is ever reported. With a minimum of 0 and an increment of
// 5, 12 gives a remainder of 2 and becomes 0 plus Round(2.4) times 5, which is 10.
void TfBInfoEdit::SpinEditPropertiesValidate(TObject*, Variant& displayValue, String&, bool& error) {
    TqzSpinEditProperties* properties = sexd->GetProperties();
    const double minimum = properties->GetMinValue();
    const double maximum = properties->GetMaxValue();
    const double increment = properties->GetIncrement();
    double value = 0;
    if (!TryStrToFloat(Trim(VarToStr(displayValue)), value)) value = minimum;
    const Int64 step = Round(increment);
    if (increment > 0 && step != 0 && std::fmod(value - minimum, double(step)) != 0)
        value = minimum + double(Round((value - minimum) / increment)) * increment;
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    displayValue = Variant(Integer(Round(value)));
    error = false;
}

void TfBInfoEdit::eReceiveKeyPress(TObject*, char32_t& key) { FilterFrequencyKey(key); }
void TfBInfoEdit::eSendKeyPress(TObject*, char32_t& key) { FilterFrequencyKey(key); }

void TfBInfoEdit::cbQTKeyPress(TObject*, char32_t& key) { FTones.KeyPress(cbQT, key); }
void TfBInfoEdit::cbDQTKeyPress(TObject*, char32_t& key) { FTones.KeyPress(cbDQT, key); }
void TfBInfoEdit::cbQTKeyDown(TObject*, Word& key, TShiftState shift) { FTones.KeyDown(cbQT, key, shift); }
void TfBInfoEdit::cbDQTKeyDown(TObject*, Word& key, TShiftState shift) { FTones.KeyDown(cbDQT, key, shift); }
void TfBInfoEdit::cbQTExit(TObject*) { FTones.Exit(cbQT); }
void TfBInfoEdit::cbDQTExit(TObject*) { FTones.Exit(cbDQT); }

void TfBInfoEdit::cbkzChange(TObject*) {
    if (Handling()) WriteChannel();
}

// The check box mirrors its list: checked sets item 0, unchecked item 1, and the list is set
// inside a scope so that change is no entry.
void TfBInfoEdit::OptionClicked(TqzCheckBox* box, TListBox* list) {
    if (!Handling()) return;
    {
        TSettingScope setting(this);
        list->SetItemIndex(box->GetChecked() ? 0 : 1);
    }
    WriteChannel();
}

void TfBInfoEdit::chsmtjClick(TObject*) { OptionClicked(chsmtj, cbsmtj); }
void TfBInfoEdit::chpppyClick(TObject*) { OptionClicked(chpppy, cbpppy); }
void TfBInfoEdit::chfmClick(TObject*) { OptionClicked(chfm, cbfm); }

void TfBInfoEdit::cbQTDblClick(TObject*) { FTones.Pick(cbQT); }
void TfBInfoEdit::cbDQTDblClick(TObject*) { FTones.Pick(cbDQT); }

// An emptied RX writes first, which clears the whole row, then empties the editors and disables
// the panel. Text that is no number restores the stored RX.
void TfBInfoEdit::eReceivePropertiesEditValueChanged(TObject*) {
    if (!Handling() || FBoxes.Defer(eReceive)) return;
    if (IsFrequencyEmpty(eReceive)) {
        WriteChannel();
        ClearFields();
        pMain->SetEnabled(false);
        return;
    }
    double f = 0;
    if (!ReadFrequency(eReceive, f)) {
        RefuseFrequency(eReceive, kRxCol);
        return;
    }
    TakeRx(f);
}

// The control after RX is found while the panel is still disabled; once the panel is enabled the
// search would land inside it. A new channel's TX starts equal to its RX.
void TfBInfoEdit::TakeRx(double f) {
    // Where Tab goes from RX (its inner edit stands for it in the tab order) while the panel is
    // disabled: past it.
    TWinControl* const rx = eReceive->GetInnerControl() != nullptr ? eReceive->GetInnerControl() : eReceive;
    TWinControl* const pastPanel = pMain->GetEnabled() ? nullptr : FindNextControl(rx, true, true, false);
    f = CheckFrequency(f);
    {
        TSettingScope setting(this);
        eReceive->SetValue(SnapFrequency(f));
        pMain->SetEnabled(true);
        if (IsFrequencyEmpty(eSend)) eSend->SetValue(eReceive->GetValue());
    }
    WriteChannel();
    // Tab from the first RX of a channel goes on to the boxes it has just enabled.
    if (pastPanel != nullptr && GetActiveControl() == pastPanel) {
        TWinControl* const next = FindNextControl(rx, true, true, false);
        if (next != nullptr && next != pastPanel && next->CanFocus()) next->SetFocus();
    }
}

// An emptied TX resets cbDQT to item 0 and writes the channel with an empty TX cell.
void TfBInfoEdit::eSendPropertiesEditValueChanged(TObject*) {
    if (!Handling() || FBoxes.Defer(eSend)) return;
    if (IsFrequencyEmpty(eSend)) {
        TSettingScope setting(this);
        cbDQT->SetItemIndex(0);
    } else {
        double f = 0;
        if (!ReadFrequency(eSend, f)) {
            // Written, the box's value would make the TX 0.
            RefuseFrequency(eSend, kTxCol);
            return;
        }
        TakeTx(f);
        return;
    }
    WriteChannel();
}

void TfBInfoEdit::TakeTx(double f) {
    f = CheckFrequency(f);
    {
        TSettingScope setting(this);
        eSend->SetValue(SnapFrequency(f));
    }
    // After a TX is accepted the focus moves on to the first tone.
    if (cbQT->CanFocus()) cbQT->SetFocus();
    WriteChannel();
}

// The box is set back to the grid's text for this column and row, or emptied when that text is no
// number, inside a scope so this is no entry.
void TfBInfoEdit::RefuseFrequency(TqzCurrencyEdit* box, Integer col) {
    {
        const String stored = Trim(fChInfo->gvData->ReadForeText(col, sexd->GetValue().AsInteger() + 1));
        Extended value = 0;
        TSettingScope setting(this);
        if (TryChannelTextToFloat(stored, value))
            box->SetValue(double(value));
        else
            box->SetEditValue(Null());
    }
    RefuseEntry(box);
}

void TfBInfoEdit::btnCloseClick(TObject*) { Close(); }

// Loading guards against re-entry and stays set through the assignments, so WriteChannel returns
// at once for any notices they raise. Channel 5 reads grid row 6.
void TfBInfoEdit::LoadChannel() {
    if (Loading) return;
    Loading = true;
    try {
        TTambor* grid = fChInfo->gvData;
        const Integer r = sexd->GetValue().AsInteger() + 1;
        const String rx = grid->ReadForeText(kRxCol, r);
        // An empty RX loads an unused channel: the panel is disabled, but eReceive is enabled so a
        // first RX can be typed.
        if (!Trim(rx).empty()) {
            pMain->SetEnabled(true);
            eReceive->SetValue(double(ChannelTextToFloat(Trim(rx))));
            const String tx = Trim(grid->ReadForeText(kTxCol, r));
            if (tx.empty())
                eSend->SetEditValue(Null());
            else
                eSend->SetValue(double(ChannelTextToFloat(tx)));
            const String none = fChInfo->lNone->GetCaption();
            for (auto [editor, col] : {std::pair{cbQT, 4}, std::pair{cbDQT, 5}}) {
                const String tone = grid->ReadForeText(col, r);
                // A cell equal to the None caption selects item 0 instead of being entered as a
                // tone.
                if (tone == none)
                    editor->SetItemIndex(0);
                else
                    SetToneText(editor, tone);
            }
            cbfsgl->SetItemIndex(StrToIntDef(grid->ReadBackText(6, r), 0));
            cbkz->SetItemIndex(StrToIntDef(grid->ReadBackText(7, r), 0));
            const std::tuple<TListBox*, TqzCheckBox*, Integer> options[] = {
                {cbsmtj, chsmtj, 8}, {cbpppy, chpppy, 9}, {cbfm, chfm, 10}};
            for (auto [list, box, col] : options) {
                // An unreadable option index falls back to item 1, and the box is checked for any
                // item other than 1.
                list->SetItemIndex(StrToIntDef(grid->ReadBackText(col, r), 1));
                box->SetChecked(list->GetItemIndex() != 1);
            }
        } else {
            pMain->SetEnabled(false);
            eReceive->SetEnabled(true);
            ClearFields();
        }
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
}

// The None caption reads as an empty tone.
String TfBInfoEdit::StoredTone(Integer col) const {
    const String tone = fChInfo->gvData->ReadForeText(col, sexd->GetValue().AsInteger() + 1);
    return tone == fChInfo->lNone->GetCaption() ? String() : tone;
}

// Resets the editors to the constructor's defaults inside a scope, except cbfsgl, which keeps its
// item.
void TfBInfoEdit::ClearFields() {
    TSettingScope setting(this);
    eReceive->SetEditValue(Null());
    eSend->SetEditValue(Null());
    cbQT->SetItemIndex(0);
    cbDQT->SetItemIndex(0);
    cbkz->SetItemIndex(0);
    for (TListBox* list : {cbfm, cbsmtj, cbpppy})
        list->SetItemIndex(1);
    for (TqzCheckBox* box : {chfm, chsmtj, chpppy})
        box->SetChecked(false);
}

// A non-empty RX writes columns 2 to 10, sets the mark to 1 and makes the TX cell editable. An
// empty RX clears the mark and every cell from column 2 on, and makes the TX cell read-only.
// Either way the row is repainted and the state is marked modified.
void TfBInfoEdit::WriteChannel() {
    if (Loading) return;
    TTambor* grid = fChInfo->gvData;
    const Integer r = sexd->GetValue().AsInteger() + 1;
    if (!IsFrequencyEmpty(eReceive)) {
        grid->CellAt(kRxCol, r).ForeText = FrequencyText(eReceive);
        grid->CellAt(kTxCol, r).ForeText = FrequencyText(eSend);
        grid->CellAt(4, r).ForeText = cbQT->GetText();
        grid->CellAt(5, r).ForeText = cbDQT->GetText();
        // An option cell holds its shown text in front and its item index behind, and LoadChannel
        // reads that index back.
        auto option = [&](Integer col, const String& text, Integer index) {
            grid->CellAt(col, r).ForeText = text;
            grid->CellAt(col, r).BackText = IntToStr(index);
        };
        option(6, ListText(cbfsgl), cbfsgl->GetItemIndex());
        option(7, ListText(cbkz), cbkz->GetItemIndex());
        option(8, ListText(cbsmtj), cbsmtj->GetItemIndex());
        option(9, ListText(cbpppy), cbpppy->GetItemIndex());
        option(10, ListText(cbfm), cbfm->GetItemIndex());
        grid->CellAt(kMarkCol, r).BackText = "1";
        grid->SetRangeCellProperty(TGridRect{kTxCol, r, kTxCol, r}, kReadOnly, 0);
    } else {
        grid->CellAt(kMarkCol, r).BackText.clear();
        for (Integer col = kRxCol; col < grid->GetColCount(); ++col) {
            grid->CellAt(col, r).ForeText.clear();
            grid->CellAt(col, r).BackText.clear();
        }
        grid->SetRangeCellProperty(TGridRect{kTxCol, r, kTxCol, r}, kReadOnly, 1);
    }
    grid->RepaintRow(r);
    AppState->Modified = true;
}

// Publishes the handlers by name; each name must match the one the window definition binds.
KOV_PUBLISHED(TfBInfoEdit) {
    Method("FormShow", &TfBInfoEdit::FormShow);
    Method("sexdChange", &TfBInfoEdit::sexdChange);
    Method("SpinEditPropertiesValidate", &TfBInfoEdit::SpinEditPropertiesValidate);
    Method("eReceiveKeyPress", &TfBInfoEdit::eReceiveKeyPress);
    Method("eSendKeyPress", &TfBInfoEdit::eSendKeyPress);
    Method("cbQTKeyPress", &TfBInfoEdit::cbQTKeyPress);
    Method("cbDQTKeyPress", &TfBInfoEdit::cbDQTKeyPress);
    Method("cbQTKeyDown", &TfBInfoEdit::cbQTKeyDown);
    Method("cbDQTKeyDown", &TfBInfoEdit::cbDQTKeyDown);
    Method("cbQTExit", &TfBInfoEdit::cbQTExit);
    Method("cbDQTExit", &TfBInfoEdit::cbDQTExit);
    Method("cbkzChange", &TfBInfoEdit::cbkzChange);
    Method("chsmtjClick", &TfBInfoEdit::chsmtjClick);
    Method("chpppyClick", &TfBInfoEdit::chpppyClick);
    Method("chfmClick", &TfBInfoEdit::chfmClick);
    Method("cbQTDblClick", &TfBInfoEdit::cbQTDblClick);
    Method("cbDQTDblClick", &TfBInfoEdit::cbDQTDblClick);
    Method("eReceivePropertiesEditValueChanged", &TfBInfoEdit::eReceivePropertiesEditValueChanged);
    Method("eSendPropertiesEditValueChanged", &TfBInfoEdit::eSendPropertiesEditValueChanged);
    Method("btnCloseClick", &TfBInfoEdit::btnCloseClick);
}

#include "app/BBatchEdit.h"

#include <cmath>

#include "app/AllClass.h"
#include "app/BInfoEdit.h"
#include "app/ChInfo.h"
#include "app/ToneOption.h"
#include "grid/Tambor.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FlagScope.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Variant.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzRadioGroup.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"

namespace {

constexpr Integer kMarkCol = 1;
constexpr Integer kRxCol = 2;
constexpr Integer kTxCol = 3;
constexpr Integer kReadOnly = 2; // cell property selector

template <class T> T* Part(TComponent* form, const char* name) {
    auto* component = dynamic_cast<T*>(form->FindComponent(name));
    if (!component) throw Exception(String("The batch edit dialog has no ") + name);
    return component;
}

double InModelRange(double f) {
    if (f > AppState->ModelMax) return AppState->ModelMax;
    if (f < AppState->ModelMin) return AppState->ModelMin;
    return f;
}

// The start a box shows: a number it can hold. One too large for a double (1e309, read as an
// infinity) lies beyond the model's range, but no box can show it, and held at the model's edge
// it would pass for a start inside the range: it is no start, as a text that is no number.
bool ReadStart(TqzCurrencyEdit* box, double& f) { return ReadFrequency(box, f) && std::isfinite(f); }

} // namespace

TfBBatchEdit::TfBBatchEdit(TComponent* owner) : TForm(owner) {
    AfterConstruction();
    eReceive = Part<TqzCurrencyEdit>(this, "eReceive");
    eSend = Part<TqzCurrencyEdit>(this, "eSend");
    cbJg = Part<TqzComboBox>(this, "cbJg");
    rasc = Part<TqzRadioButton>(this, "rasc");
    rdesc = Part<TqzRadioButton>(this, "rdesc");
    rall = Part<TqzRadioButton>(this, "rall");
    rOne = Part<TqzRadioButton>(this, "rOne");
    pPd = Part<TPanel>(this, "pPd");
    seFrom = Part<TqzSpinEdit>(this, "seFrom");
    seTo = Part<TqzSpinEdit>(this, "seTo");
    cbQT = Part<TqzComboBox>(this, "cbQT");
    cbDQT = Part<TqzComboBox>(this, "cbDQT");
    cbkz = Part<TqzComboBox>(this, "cbkz");
    cbfsgl = Part<TqzComboBox>(this, "cbfsgl");
    chpppy = Part<TqzCheckBox>(this, "chpppy");
    chsmtj = Part<TqzCheckBox>(this, "chsmtj");
    chfm = Part<TqzCheckBox>(this, "chfm");
    cbpppy = Part<TListBox>(this, "cbpppy");
    cbsmtj = Part<TListBox>(this, "cbsmtj");
    cbfm = Part<TListBox>(this, "cbfm");
    btnOk = Part<TqzButton>(this, "btnOk");
    btnCancel = Part<TqzButton>(this, "btnCancel");
    FTones.Handling = [this] { return !FSetting; };
    FTones.Setting = [this](const std::function<void()>& assign) {
        TFlagScope setting(FSetting);
        assign();
    };
    FTones.Held = [this](TqzComboBox* editor) { return FEnteredTones[editor == cbDQT]; };
    FTones.Entered = [this](TqzComboBox* editor) { FEnteredTones[editor == cbDQT] = editor->GetText(); };
    for (TqzComboBox* editor : {cbQT, cbDQT})
        FTones.Attach(editor);
    FBoxes.Refuse = [this](TqzCurrencyEdit* box) { RefuseStart(box); };
    FBoxes.Take = [this](TqzCurrencyEdit* box, double f) {
        if (std::isfinite(f)) {
            TakeStart(box, f);
            return;
        }
        // A number too large for a double: refused (see ReadStart), and what was leaving the box
        // goes no further.
        RefuseStart(box);
        Abort();
    };
    for (TqzCurrencyEdit* box : {eReceive, eSend})
        FBoxes.Attach(box);
    TFlagScope setting(FSetting);
    cbJg->SetItemIndex(0);
    cbQT->SetItemIndex(0);
    cbDQT->SetItemIndex(0);
    cbkz->SetItemIndex(0);
    cbfsgl->SetItemIndex(1);
    for (TListBox* list : {cbpppy, cbsmtj, cbfm})
        list->SetItemIndex(1);
}

void TfBBatchEdit::FormShow(TObject*) {
    if (WindowsNeedTranslation()) TranslateForm(this, AppState->LanguageName, true);
}

void TfBBatchEdit::eReceiveKeyPress(TObject*, char32_t& key) { FilterFrequencyKey(key); }
void TfBBatchEdit::eSendKeyPress(TObject*, char32_t& key) { FilterFrequencyKey(key); }

void TfBBatchEdit::SnapEntry(TqzCurrencyEdit* editor) {
    if (FSetting || FBoxes.Defer(editor)) return;
    // An empty editor means no entry; it must not turn into a frequency of 0.
    if (IsFrequencyEmpty(editor)) {
        FStarts[editor == eSend] = Null();
        return;
    }
    double f = 0;
    if (!ReadFrequency(editor, f)) {
        RefuseStart(editor);
        return;
    }
    TakeStart(editor, f);
}

void TfBBatchEdit::TakeStart(TqzCurrencyEdit* editor, double f) {
    // Checked against the model's range before the raster: a start beyond it needs none, and
    // stays as entered, for the checks of "&Ok" (a run over all channels starts from the model's
    // edge, a range of channels is refused).
    if (f >= AppState->ModelMin && f <= AppState->ModelMax) f = SnapFrequency(f);
    TFlagScope setting(FSetting);
    editor->SetValue(f);
    FStarts[editor == eSend] = editor->GetEditValue();
}

void TfBBatchEdit::RefuseStart(TqzCurrencyEdit* editor) {
    {
        TFlagScope setting(FSetting);
        editor->SetEditValue(FStarts[editor == eSend]);
    }
    RefuseEntry(editor);
}

void TfBBatchEdit::eReceivePropertiesEditValueChanged(TObject*) { SnapEntry(eReceive); }
void TfBBatchEdit::eSendPropertiesEditValueChanged(TObject*) { SnapEntry(eSend); }

void TfBBatchEdit::cbQTKeyPress(TObject*, char32_t& key) { FTones.KeyPress(cbQT, key); }
void TfBBatchEdit::cbDQTKeyPress(TObject*, char32_t& key) { FTones.KeyPress(cbDQT, key); }
void TfBBatchEdit::cbQTKeyDown(TObject*, Word& key, TShiftState shift) { FTones.KeyDown(cbQT, key, shift); }
void TfBBatchEdit::cbDQTKeyDown(TObject*, Word& key, TShiftState shift) { FTones.KeyDown(cbDQT, key, shift); }
void TfBBatchEdit::cbQTExit(TObject*) { FTones.Exit(cbQT); }
void TfBBatchEdit::cbDQTExit(TObject*) { FTones.Exit(cbDQT); }

void TfBBatchEdit::chpppyClick(TObject*) { cbpppy->SetItemIndex(chpppy->GetChecked() ? 0 : 1); }
void TfBBatchEdit::chsmtjClick(TObject*) { cbsmtj->SetItemIndex(chsmtj->GetChecked() ? 0 : 1); }
void TfBBatchEdit::chfmClick(TObject*) { cbfm->SetItemIndex(chfm->GetChecked() ? 0 : 1); }

void TfBBatchEdit::cbQTDblClick(TObject*) { FTones.Pick(cbQT); }
void TfBBatchEdit::cbDQTDblClick(TObject*) { FTones.Pick(cbDQT); }

void TfBBatchEdit::rallClick(TObject*) { pPd->SetEnabled(rOne->GetChecked()); }

void TfBBatchEdit::btnOkClick(TObject*) {
    if (CheckBatchInput()) ApplyBatch();
}

void TfBBatchEdit::btnCancelClick(TObject*) { Close(); }

bool TfBBatchEdit::CheckBatchInput() {
    // A text that is no start (no number, or one too large for a double) is refused with the
    // prompt; an empty start is no entry yet.
    double rx = 0, tx = 0;
    for (TqzCurrencyEdit* box : {eReceive, eSend}) {
        if (!IsFrequencyEmpty(box) && !ReadStart(box, rx)) {
            RefuseStart(box);
            return false;
        }
    }
    if (!ReadStart(eReceive, rx) || !ReadStart(eSend, tx)) return false;
    if (!rOne->GetChecked()) return true;
    if (seFrom->GetValue().AsInteger() > seTo->GetValue().AsInteger()) {
        ShowPrompt(PromptTexts->Confirmation, PromptTexts->FChBigT, 1);
        return false;
    }
    auto outside = [](double f) { return f < AppState->ModelMin || f > AppState->ModelMax; };
    if (outside(rx) || outside(tx)) {
        ShowPrompt(PromptTexts->Caution, PromptTexts->ErrRange, 1);
        return false;
    }
    return true;
}

void TfBBatchEdit::ApplyBatch() {
    // The start frequencies as the editors show them; one that cannot be read starts no run (as
    // 0 it would become the model's lowest frequency on every channel).
    double rx = 0, tx = 0;
    if (!ReadStart(eReceive, rx) || !ReadStart(eSend, tx)) {
        ShowPrompt(PromptTexts->Caution, PromptTexts->ErrRange, 1);
        return;
    }
    TTambor* grid = fChInfo->gvData;
    grid->SetAutoUpdate(false);
    try {
        Integer first = 1;
        Integer last = Integer(seTo->GetProperties()->GetMaxValue());
        if (rOne->GetChecked()) {
            first = seFrom->GetValue().AsInteger();
            last = seTo->GetValue().AsInteger();
        }
        double step = double(ChannelTextToFloat(Trim(cbJg->GetText()))) / 1000;
        if (rdesc->GetChecked()) step = -step;
        const String rxTone = cbQT->GetText();
        const String txTone = cbDQT->GetText();
        for (Integer k = first; k <= last; ++k) {
            const Integer r = k + 1;
            rx = InModelRange(rx);
            tx = InModelRange(tx);
            grid->CellAt(kRxCol, r).ForeText = FloatToChannelText("0.00000", SnapFrequency(rx));
            grid->CellAt(kTxCol, r).ForeText = FloatToChannelText("0.00000", SnapFrequency(tx));
            grid->CellAt(4, r).ForeText = rxTone;
            grid->CellAt(5, r).ForeText = txTone;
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
            // Only a row that holds a channel takes a TX.
            grid->SetRangeCellProperty(TGridRect{kTxCol, r, kTxCol, r}, kReadOnly, 0);
            AppState->Modified = true;
            rx += step;
            tx += step;
        }
    } catch (const Exception&) {
        grid->SetAutoUpdate(true);
        ShowPrompt(PromptTexts->Caution, PromptTexts->ErrRange, 1);
        return;
    }
    grid->SetAutoUpdate(true);
}

KOV_PUBLISHED(TfBBatchEdit) {
    Method("FormShow", &TfBBatchEdit::FormShow);
    Method("eReceiveKeyPress", &TfBBatchEdit::eReceiveKeyPress);
    Method("eSendKeyPress", &TfBBatchEdit::eSendKeyPress);
    Method("eReceivePropertiesEditValueChanged", &TfBBatchEdit::eReceivePropertiesEditValueChanged);
    Method("eSendPropertiesEditValueChanged", &TfBBatchEdit::eSendPropertiesEditValueChanged);
    Method("cbQTKeyPress", &TfBBatchEdit::cbQTKeyPress);
    Method("cbDQTKeyPress", &TfBBatchEdit::cbDQTKeyPress);
    Method("cbQTKeyDown", &TfBBatchEdit::cbQTKeyDown);
    Method("cbDQTKeyDown", &TfBBatchEdit::cbDQTKeyDown);
    Method("cbQTExit", &TfBBatchEdit::cbQTExit);
    Method("cbDQTExit", &TfBBatchEdit::cbDQTExit);
    Method("chpppyClick", &TfBBatchEdit::chpppyClick);
    Method("chsmtjClick", &TfBBatchEdit::chsmtjClick);
    Method("chfmClick", &TfBBatchEdit::chfmClick);
    Method("cbQTDblClick", &TfBBatchEdit::cbQTDblClick);
    Method("cbDQTDblClick", &TfBBatchEdit::cbDQTDblClick);
    Method("rallClick", &TfBBatchEdit::rallClick);
    Method("btnOkClick", &TfBBatchEdit::btnOkClick);
    Method("btnCancelClick", &TfBBatchEdit::btnCancelClick);
}

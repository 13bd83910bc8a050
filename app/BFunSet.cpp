/*
 * Shows the radio's function settings from FunctionSettings in a dialog and stores them back on
 * OK. FormShow translates the form when needed and loads each field into its check box, list or
 * spin box. btnOkClick validates the VOX level, stores every control back, marks the application
 * state modified and closes. Check boxes map 1 to checked and anything else to unchecked, and
 * lists map a field to an item index. The VOX level is shown one above its stored value.
 * AddPrintRows reloads the stored settings into the controls and appends one row per setting to
 * the main database's table.
 */
#include "app/BFunSet.h"

#include "app/AllClass.h"
#include "app/Maindb.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Exceptions.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"

namespace {

// Looks a component of the window definition up by name. A missing component, or one of another
// type, throws, so the constructor fails rather than leave a field null.
template <class T> T* Part(TComponent* form, const char* name) {
    auto* component = dynamic_cast<T*>(form->FindComponent(name));
    if (!component) throw Exception(String("The function settings dialog has no ") + name);
    return component;
}

// Only 1 checks the box, so 0, 2 or -1 all show unchecked, and storing writes back 1 or 0 only.
void LoadCheck(TqzCheckBox* box, Integer field) { box->SetChecked(field == 1); }
void StoreCheck(TqzCheckBox* box, Integer& field) { field = box->GetChecked() ? 1 : 0; }

// A field outside the list's items shows no item; it must not come back as -1, which the radio
// would receive as 0xFF.
void LoadList(TqzComboBox* list, Integer field) {
    const Integer count = list->GetProperties()->GetItems()->GetCount();
    list->SetItemIndex(field >= 0 && field < count ? field : -1);
}
// With no item selected the field keeps its value, so a field that LoadList could not show
// survives a store unchanged.
void StoreList(TqzComboBox* list, Integer& field) {
    const Integer index = list->GetItemIndex();
    if (index >= 0) field = index;
}

} // namespace

// Each field is bound by name after AfterConstruction, and every name must match a component of
// the window definition.
TfBFunSet::TfBFunSet(TComponent* owner) : TForm(owner) {
    AfterConstruction();
    cbBattSave = Part<TqzCheckBox>(this, "cbBattSave");
    cbBeepTone = Part<TqzCheckBox>(this, "cbBeepTone");
    cbVolhigh = Part<TqzCheckBox>(this, "cbVolhigh");
    cbVolLow = Part<TqzCheckBox>(this, "cbVolLow");
    cbSQvelch = Part<TqzComboBox>(this, "cbSQvelch");
    cbMonikey = Part<TqzComboBox>(this, "cbMonikey");
    cbTxTimeout = Part<TqzComboBox>(this, "cbTxTimeout");
    qzScan = Part<TqzComboBox>(this, "qzScan");
    qzWaveof = Part<TqzComboBox>(this, "qzWaveof");
    cbVoice = Part<TqzComboBox>(this, "cbVoice");
    qzAlt = Part<TqzComboBox>(this, "qzAlt");
    qzFM = Part<TqzComboBox>(this, "qzFM");
    gbVox = Part<TGroupBox>(this, "gbVox");
    chVoxFun = Part<TqzCheckBox>(this, "chVoxFun");
    Panel1 = Part<TPanel>(this, "Panel1");
    chVoxInhibit = Part<TqzCheckBox>(this, "chVoxInhibit");
    seVoxLevel = Part<TqzSpinEdit>(this, "seVoxLevel");
    lSquelch = Part<TLabel>(this, "lSquelch");
    lSideKey = Part<TLabel>(this, "lSideKey");
    lTxTimeout = Part<TLabel>(this, "lTxTimeout");
    lScan = Part<TLabel>(this, "lScan");
    lVoice = Part<TLabel>(this, "lVoice");
    lVoiceLanguage = Part<TLabel>(this, "lVoiceLanguage");
    lAlarm = Part<TLabel>(this, "lAlarm");
    lFm = Part<TLabel>(this, "lFm");
    lVoxLevel = Part<TLabel>(this, "lVoxLevel");
    btnOk = Part<TqzButton>(this, "btnOk");
    btnCancel = Part<TqzButton>(this, "btnCancel");
}

void TfBFunSet::FormShow(TObject*) { ShowSettings(); }

// Translation runs before loading, so the captions, and the print rows built from them, are in the
// selected language.
void TfBFunSet::ShowSettings() {
    if (WindowsNeedTranslation()) TranslateForm(this, AppState->LanguageName, true);
    LoadSettings();
}

void TfBFunSet::LoadSettings() {
    const TFun& f = *FunctionSettings;
    LoadCheck(cbBattSave, f.BatterySave);
    LoadCheck(cbBeepTone, f.BeepTone);
    LoadCheck(cbVolhigh, f.HighVolInhibitTx);
    LoadCheck(cbVolLow, f.LowVolInhibitTx);
    LoadList(cbSQvelch, f.Squelch);
    LoadList(cbMonikey, f.SideKey);
    LoadList(cbTxTimeout, f.TxTimeout);
    LoadList(qzScan, f.Scan);
    LoadList(qzWaveof, f.Voice);
    LoadList(cbVoice, f.VoiceLanguage);
    LoadList(qzAlt, f.InceptAlarm);
    LoadList(qzFM, f.Fm);
    LoadCheck(chVoxFun, f.VoxFunction);
    LoadCheck(chVoxInhibit, f.VoxInhibitOnReceive);
    // The VOX panel follows the VOX check box here, and chVoxFunClick keeps it in step afterwards.
    Panel1->SetEnabled(chVoxFun->GetChecked());
    // The level is stored from 0 and shown from 1: a stored 4 shows as 5, and StoreSettings
    // subtracts the 1 again.
    seVoxLevel->SetValue(Variant(Integer(f.VoxLevel + 1)));
}

void TfBFunSet::StoreSettings() {
    TFun& f = *FunctionSettings;
    StoreCheck(cbBattSave, f.BatterySave);
    StoreCheck(cbBeepTone, f.BeepTone);
    StoreCheck(cbVolhigh, f.HighVolInhibitTx);
    StoreCheck(cbVolLow, f.LowVolInhibitTx);
    StoreList(cbSQvelch, f.Squelch);
    StoreList(cbMonikey, f.SideKey);
    StoreList(cbTxTimeout, f.TxTimeout);
    StoreList(qzScan, f.Scan);
    StoreList(qzWaveof, f.Voice);
    StoreList(cbVoice, f.VoiceLanguage);
    StoreList(qzAlt, f.InceptAlarm);
    StoreList(qzFM, f.Fm);
    StoreCheck(chVoxFun, f.VoxFunction);
    StoreCheck(chVoxInhibit, f.VoxInhibitOnReceive);
    f.VoxLevel = seVoxLevel->GetValue().AsInteger() - 1;
    // Set on every store, even when no value changed.
    AppState->Modified = true;
}

void TfBFunSet::chVoxFunClick(TObject*) { Panel1->SetEnabled(chVoxFun->GetChecked()); }

void TfBFunSet::btnOkClick(TObject*) {
    // A level typed into its box and not checked yet is checked now: one outside the box's bounds
    // is refused with the box's message, and nothing is stored.
    if (!seVoxLevel->ValidateEditing(true)) return;
    StoreSettings();
    Close();
}

void TfBFunSet::btnCancelClick(TObject*) { Close(); }

void TfBFunSet::AddPrintRows() {
    // Reloading first makes the rows show the stored settings, not edits that were never stored.
    ShowSettings();
    TMemDataSet* rows = fMaindb->myAdo;
    const String typeName = GetCaption();
    // Each setting becomes one row of type 9 under the dialog's caption, with its name and value
    // in the A fields and both B fields empty.
    auto add = [&](const String& field, const String& value) {
        rows->Append();
        rows->FieldByName("TypeID")->SetAsInteger(9);
        rows->FieldByName("TypeName")->SetAsString(typeName);
        rows->FieldByName("AField")->SetAsString(field);
        rows->FieldByName("AValue")->SetAsString(value);
        rows->FieldByName("BField")->SetAsString("");
        rows->FieldByName("BValue")->SetAsString("");
        rows->Post();
    };
    auto check = [&](TqzCheckBox* box) {
        // A checked box gives the Open text, an unchecked one the Close text.
        add(box->GetCaption(), ChooseText(box->GetChecked(), PromptTexts->Open, PromptTexts->Close));
    };
    // A list, or the level box, gives the text it shows, under its label's caption.
    auto list = [&](TLabel* label, TqzCustomTextEdit* editor) {
        add(label->GetCaption(), editor->GetText());
    };
    // The order of these calls is the order of the appended rows.
    check(cbBattSave);
    check(cbBeepTone);
    check(cbVolhigh);
    check(cbVolLow);
    list(lSquelch, cbSQvelch);
    list(lSideKey, cbMonikey);
    list(lTxTimeout, cbTxTimeout);
    list(lScan, qzScan);
    list(lVoice, qzWaveof);
    list(lVoiceLanguage, cbVoice);
    list(lAlarm, qzAlt);
    list(lFm, qzFM);
    check(chVoxFun);
    list(lVoxLevel, seVoxLevel);
    check(chVoxInhibit);
}

// Publishes the handlers by name so the window definition can bind them; each name here must match
// the one the definition uses.
KOV_PUBLISHED(TfBFunSet) {
    Method("FormShow", &TfBFunSet::FormShow);
    Method("chVoxFunClick", &TfBFunSet::chVoxFunClick);
    Method("btnOkClick", &TfBFunSet::btnOkClick);
    Method("btnCancelClick", &TfBFunSet::btnCancelClick);
}

/*
 * Tests the function-settings dialog against the shared FunctionSettings record. Each test sets
 * fields of the record, opens a TfBFunSet, checks what each control shows, and then presses "&Ok"
 * or "&Cancel" to see what is written back. The dialog is opened either by Open, which shows it
 * without a modal loop so its show handler loads the values, or under a modal script as the main
 * window does. Two tables pair control names with pointers to TFun fields, so one loop covers the
 * six check boxes and the eight lists. The VOX level box shows one more than its field, and
 * AppState->Modified records whether "&Ok" ran.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/AllClass.h"
#include "app/BFunSet.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Prompts.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/DialogFixture.h"

namespace {

class BFunSetTest : public apptest::DialogFixture {
protected:
    void SetUp() override { Start(); }

    // The dialog, shown as the main window shows it (its show handler loads the settings).
    std::unique_ptr<TfBFunSet> Open() {
        // The caller owns the dialog; it is destroyed when the returned pointer goes out of scope
        // at the end of the test or loop pass.
        std::unique_ptr<TfBFunSet> dialog(new TfBFunSet(nullptr));
        dialog->Show();
        return dialog;
    }
};

// Each name is looked up with FindComponent, and the member pointer reads or writes the same field
// in FunctionSettings and in a copied TFun.
struct CheckCase {
    const char* Name;
    Integer TFun::*Field;
};
struct ListCase {
    const char* Name;
    Integer TFun::*Field;
    // Value is also the item index the list is expected to select, because the test compares
    // GetItemIndex with the field.
    Integer Value; // a value other than the default, inside the list
    const char* Shown;
};

const std::vector<CheckCase> kChecks = {
    {"cbBattSave", &TFun::BatterySave},     {"cbBeepTone", &TFun::BeepTone},
    {"cbVolhigh", &TFun::HighVolInhibitTx}, {"cbVolLow", &TFun::LowVolInhibitTx},
    {"chVoxFun", &TFun::VoxFunction},       {"chVoxInhibit", &TFun::VoxInhibitOnReceive},
};
const std::vector<ListCase> kLists = {
    {"cbSQvelch", &TFun::Squelch, 8, "8"},        {"cbMonikey", &TFun::SideKey, 3, "Alarm"},
    {"cbTxTimeout", &TFun::TxTimeout, 10, "300"}, {"qzScan", &TFun::Scan, 1, "On"},
    {"qzWaveof", &TFun::Voice, 0, "Off"},         {"cbVoice", &TFun::VoiceLanguage, 0, "English"},
    {"qzAlt", &TFun::InceptAlarm, 1, "On"},       {"qzFM", &TFun::Fm, 0, "Interdict"},
};

// These return null when no component has that name or it has another type, which is why the first
// test asserts non-null before use.
TqzCheckBox* Check(TForm* f, const char* name) { return dynamic_cast<TqzCheckBox*>(f->FindComponent(name)); }
TqzComboBox* List(TForm* f, const char* name) { return dynamic_cast<TqzComboBox*>(f->FindComponent(name)); }

TEST_F(BFunSetTest, EveryControlShowsItsFieldAndOkStoresItBack) {
    // Every check box both ways: the defaults first, then each flipped.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        FunctionSettings->ResetFunctionSettings();
        for (const CheckCase& c : kChecks)
            if (flip) (*FunctionSettings).*c.Field ^= 1;
        for (const ListCase& c : kLists)
            if (flip) (*FunctionSettings).*c.Field = c.Value;
        // Levels 2 and 4 are expected to appear as "3" and "5" in the spin editor.
        FunctionSettings->VoxLevel = flip ? 2 : 4;
        const TFun expected = *FunctionSettings;

        auto dialog = Open();
        for (const CheckCase& c : kChecks) {
            ASSERT_NE(Check(dialog.get(), c.Name), nullptr) << c.Name;
            EXPECT_EQ(Check(dialog.get(), c.Name)->GetChecked(), expected.*c.Field == 1) << c.Name;
        }
        for (const ListCase& c : kLists) {
            ASSERT_NE(List(dialog.get(), c.Name), nullptr) << c.Name;
            EXPECT_EQ(List(dialog.get(), c.Name)->GetItemIndex(), expected.*c.Field) << c.Name;
            if (flip) {
                EXPECT_EQ(List(dialog.get(), c.Name)->GetText(), c.Shown) << c.Name;
            }
        }
        EXPECT_EQ(dialog->seVoxLevel->GetText(), flip ? "3" : "5");

        // "&Ok" unchanged stores the same values; then every control turned the other way.
        FunctionSettings->ResetFunctionSettings();
        // After the reset, Squelch is set to 0 so that the record differs from the dialog wherever
        // the expected squelch is not 0; the check after "&Ok" then sees the dialog's write and
        // not the reset.
        FunctionSettings->Squelch = 0;
        dialog->btnOk->Click();
        EXPECT_EQ(FunctionSettings->Squelch, expected.Squelch);
        for (const CheckCase& c : kChecks)
            EXPECT_EQ((*FunctionSettings).*c.Field, expected.*c.Field) << c.Name;
        for (const ListCase& c : kLists)
            EXPECT_EQ((*FunctionSettings).*c.Field, expected.*c.Field) << c.Name;
        EXPECT_EQ(FunctionSettings->VoxLevel, expected.VoxLevel);
    }
}

TEST_F(BFunSetTest, TheVoxLevelShowsOneMoreThanItsField) {
    FunctionSettings->VoxLevel = 4;
    auto dialog = Open();
    EXPECT_EQ(dialog->seVoxLevel->GetValue().AsInteger(), 5);
    EXPECT_EQ(dialog->seVoxLevel->GetText(), "5");
    // Setting the box to 1 should store 0, one less than shown.
    dialog->seVoxLevel->SetValue(Variant(Integer(1)));
    dialog->btnOk->Click();
    EXPECT_EQ(FunctionSettings->VoxLevel, 0);
}

TEST_F(BFunSetTest, VoxOffDisablesItsPanelAndTheDisabledControlsAreStillStored) {
    FunctionSettings->VoxFunction = 1;
    auto dialog = Open();
    EXPECT_TRUE(dialog->Panel1->GetEnabled());

    dialog->chVoxFun->SetChecked(false); // the box's click handler runs
    EXPECT_FALSE(dialog->Panel1->GetEnabled());
    dialog->chVoxInhibit->SetChecked(true);
    // These controls sit in the disabled panel; they are still stored, and the box's 2 becomes a
    // field value of 1.
    dialog->seVoxLevel->SetValue(Variant(Integer(2)));
    dialog->btnOk->Click();
    EXPECT_EQ(FunctionSettings->VoxFunction, 0);
    EXPECT_EQ(FunctionSettings->VoxInhibitOnReceive, 1);
    EXPECT_EQ(FunctionSettings->VoxLevel, 1);

    // The reopened dialog loads the stored VoxFunction of 0, so its panel starts disabled.
    auto again = Open();
    EXPECT_FALSE(again->Panel1->GetEnabled());
    again->chVoxFun->SetChecked(true);
    EXPECT_TRUE(again->Panel1->GetEnabled());
}

TEST_F(BFunSetTest, CancelKeepsEverythingAndOkMarksTheDataModifiedEvenUnchanged) {
    // Shown modally as the main window shows it; the buttons are clicked.
    auto runModal = [&](const std::function<void(TfBFunSet&)>& body) {
        // The script runs the body once the form named "fBFunSet" is shown modally. A Pending() of
        // 0 after ShowModal returns proves the body ran.
        testsupport::TScopedModalScript modal;
        modal.Add<TfBFunSet>("fBFunSet", [&](TfBFunSet& dialog) { body(dialog); });
        std::unique_ptr<TfBFunSet> dialog(new TfBFunSet(nullptr));
        dialog->ShowModal();
        EXPECT_EQ(modal.Pending(), 0u);
    };
    const TFun before = *FunctionSettings;
    runModal([&](TfBFunSet& dialog) {
        Check(&dialog, "cbBattSave")->SetChecked(false);
        List(&dialog, "cbSQvelch")->SetItemIndex(9);
        dialog.seVoxLevel->SetValue(Variant(Integer(1)));
        Click(dialog.btnCancel);
    });
    EXPECT_EQ(FunctionSettings->BatterySave, before.BatterySave);
    EXPECT_EQ(FunctionSettings->Squelch, before.Squelch);
    EXPECT_EQ(FunctionSettings->VoxLevel, before.VoxLevel);
    // "&Cancel" leaves the record and the modified flag as they were.
    EXPECT_FALSE(AppState->Modified);

    // Pressing "&Ok" with nothing changed still sets the modified flag.
    runModal([&](TfBFunSet& dialog) { Click(dialog.btnOk); });
    EXPECT_TRUE(AppState->Modified);
    EXPECT_EQ(FunctionSettings->Squelch, before.Squelch);
}

TEST_F(BFunSetTest, AListFieldOutsideItsItemsShowsNoItemAndSurvivesOk) {
    // The side key holds 0..5 after the radio's range check (or anything from a file); its list
    // has four items.
    for (Integer sideKey : {4, 5, -1}) {
        SCOPED_TRACE(sideKey);
        FunctionSettings->SideKey = sideKey;
        FunctionSettings->Squelch = 12;
        auto dialog = Open();
        // The values 4, 5 and -1 lie outside items 0 to 3, so no item is selected. A squelch of 12
        // has no item either.
        EXPECT_EQ(dialog->cbMonikey->GetItemIndex(), -1);
        EXPECT_EQ(dialog->cbMonikey->GetText(), "");
        EXPECT_EQ(dialog->cbSQvelch->GetItemIndex(), -1);
        dialog->btnOk->Click();
        // With no item selected, "&Ok" keeps the field's earlier value instead of writing -1.
        EXPECT_EQ(FunctionSettings->SideKey, sideKey);
        EXPECT_EQ(FunctionSettings->Squelch, 12);
    }
}

// A VOX level typed beyond the box's bounds and not left yet: "&Ok", by its mnemonic or by its
// handler alone, shows the box's message, stores nothing and leaves the dialog open. A level
// within the bounds, typed and pressed the same way, is stored.
TEST_F(BFunSetTest, ATypedLevelOutOfBoundsIsRefusedBeforeOkStoresAnything) {
    // Each way of pressing "&Ok" here leaves focus in the spin editor, so the typed text has not
    // yet been committed.
    for (const TButtonPress& c : PressesWithoutLeaving('O')) {
        SCOPED_TRACE(c.Name);
        FunctionSettings->ResetFunctionSettings();
        FunctionSettings->VoxFunction = 1;
        FunctionSettings->VoxLevel = 1;
        AppState->Modified = false;
        // A single scripted IDOK answers the box's bounds message; no other prompt is expected.
        TScopedPromptScript prompts({IDOK});
        std::unique_ptr<TfBFunSet> dialog(new TfBFunSet(nullptr));
        ShowModal<TfBFunSet>(dialog.get(), [&](TfBFunSet& d) {
            Retype(d.seVoxLevel, U"52");
            c.Press(d.btnOk);
            // A modal result of mrNone shows that "&Ok" did not close the dialog.
            EXPECT_EQ(d.GetModalResult(), mrNone);
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, "Value out of bounds.");
            EXPECT_EQ(FunctionSettings->VoxLevel, 1);
            EXPECT_FALSE(AppState->Modified);

            Retype(d.seVoxLevel, U"3");
            c.Press(d.btnOk);
        });
        // The second press raises no further prompt, and the typed 3 is stored as 2.
        EXPECT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(FunctionSettings->VoxLevel, 2);
        EXPECT_TRUE(AppState->Modified);
    }
}

TEST_F(BFunSetTest, PictureOfTheDialog) {
    // With VOX off, the picture shows its panel disabled.
    FunctionSettings->VoxFunction = 0;
    auto dialog = Open();
    SavePicture(dialog.get(), "BFunSet.png");
}

} // namespace

// The batch edit dialog over a channel window of the test's own, shown modally as the main
// window shows it: runs over all channels or a range, up and down by each step, held in the
// model's range, the checks before a run, under a "." and a "," locale with the same grid texts,
// and a picture.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AllClass.h"
#include "app/BBatchEdit.h"
#include "app/ChInfo.h"
#include "app/ToneOption.h"
#include "grid/Tambor.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Prompts.h"
#include "platform/winapi/Clipboard.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzRadioGroup.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/BChannelDialogFixture.h"
#include "tests/app/ToneBoxCases.h"

namespace {

using testsupport::TScopedModalScript;

const TFormatSettings kLocales[] = {testsupport::DotSettings(), testsupport::CommaSettings()};

class BBatchEditTest : public apptest::BChannelDialogFixture {
protected:
    void SetUp() override { StartWithChannels(); }

    // Opens the dialog as the main window does (both spin editors' maximum the channel count),
    // runs the body inside its modal loop, then clicks "&Cancel".
    void Run(const std::function<void(TfBBatchEdit&)>& body,
             const std::function<void(TScopedModalScript&)>& moreSteps = nullptr, bool setMaximum = true) {
        TScopedModalScript modal;
        modal.Add<TfBBatchEdit>("fBBatchEdit", [&](TfBBatchEdit& dialog) {
            body(dialog);
            Click(dialog.btnCancel);
        });
        if (moreSteps) moreSteps(modal);
        std::unique_ptr<TfBBatchEdit> dialog(new TfBBatchEdit(nullptr));
        if (setMaximum)
            for (TqzSpinEdit* spin : {dialog->seFrom, dialog->seTo})
                spin->GetProperties()->SetMaxValue(Grid->GetRowCount() - 2);
        dialog->ShowModal();
    }

    // Start frequencies and a step as typed and chosen.
    void TypeStart(TfBBatchEdit& d, const std::u32string& rx, const std::u32string& tx, Integer step) {
        Enter(d.eReceive, rx);
        Enter(d.eSend, tx);
        d.cbJg->SetItemIndex(step);
    }

    // The RX texts of channels 1..16.
    std::vector<String> RxColumn() const {
        std::vector<String> texts;
        for (Integer row = 2; row <= 17; ++row)
            texts.push_back(Fore(2, row));
        return texts;
    }
};

// "446.00625" and the following texts of a run in steps of 10 Hz units.
std::vector<String> Texts(Integer start, Integer step, Integer count) {
    std::vector<String> texts;
    for (Integer k = 0; k < count; ++k)
        texts.push_back(FloatToChannelText("0.00000", (start + k * step) / 100000.0L));
    return texts;
}

TEST_F(BBatchEditTest, AllChannelsGetTheRunWithTheTonesAndOptions) {
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        SCOPED_TRACE(String(1, locale.DecimalSeparator));
        fChInfo->ResetRows();
        AppState->Modified = false;
        TScopedPromptScript prompts;
        Run([&](TfBBatchEdit& d) {
            EXPECT_TRUE(d.rall->GetChecked());
            EXPECT_TRUE(d.rasc->GetChecked());
            EXPECT_EQ(d.cbJg->GetText(), "25.0");
            TypeStart(d, U"446.00625", U"446.00625", 1); // 12.5
            Retype(d.cbQT, U"67");
            Key(VK_RETURN);
            Retype(d.cbDQT, U"D023n");
            Key(VK_RETURN);
            d.cbkz->SetItemIndex(1);
            d.chsmtj->SetChecked(true);
            Click(d.btnOk);
        });
        EXPECT_TRUE(prompts.Prompts().empty());
        const std::vector<String> run = Texts(44600625, 1250, 16);
        EXPECT_EQ(RxColumn(), run);
        EXPECT_EQ(run.back(), "446.19375");
        for (Integer k = 1; k <= 16; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(Row(k + 1), (std::vector<String>{run[k - 1], run[k - 1], "67.0", "D023n", "High",
                                                       "Narrow", "Yes", "No", "No"}));
            EXPECT_EQ(Marks(k + 1), (std::vector<String>{"1", "1", "1", "0", "1", "1"}));
            EXPECT_FALSE(TxLocked(k + 1));
        }
        EXPECT_TRUE(AppState->Modified);
    }
}

TEST_F(BBatchEditTest, TheRunFollowsItsDirectionUnsnappedAndStaysInTheModelsRange) {
    // The UHF model takes 300 to 650 MHz. Steps: 0 "25.0", 1 "12.5", 2 "6.25", 3 "5.00".
    struct Case {
        const char* Name;
        std::u32string Rx;
        Integer Step;
        bool Down;
        std::vector<String> First;
    };
    const std::vector<Case> cases = {
        {"down by 12.5", U"446.19375", 1, true, {"446.19375", "446.18125", "446.16875", "446.15625"}},
        // The running values are not snapped, only the written texts: 446.01125 is written
        // 446.00625, 446.01625 is written 446.01250 and 446.02125 is written 446.01875.
        {"up by 5.00", U"446.00625", 3, false, {"446.00625", "446.00625", "446.01250", "446.01875"}},
        {"up by 6.25", U"446.00625", 2, false, {"446.00625", "446.01250", "446.01875", "446.02500"}},
        {"past the top", U"649.95", 0, false, {"649.95000", "649.97500", "650.00000", "650.00000"}},
        {"past the bottom", U"300.025", 0, true, {"300.02500", "300.00000", "300.00000", "300.00000"}},
        {"from above the model", U"700", 0, true, {"650.00000", "649.97500", "649.95000", "649.92500"}},
    };
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(String(1, locale.DecimalSeparator) + " " + c.Name);
            fChInfo->ResetRows();
            TScopedPromptScript prompts;
            Run([&](TfBBatchEdit& d) {
                TypeStart(d, c.Rx, c.Rx, c.Step);
                if (c.Down) Click(d.rdesc);
                EXPECT_EQ(d.rdesc->GetChecked(), c.Down);
                Click(d.btnOk);
            });
            EXPECT_TRUE(prompts.Prompts().empty());
            std::vector<String> first = RxColumn();
            first.resize(4);
            EXPECT_EQ(first, c.First);
            EXPECT_EQ(Fore(3, 5), c.First[3]);
        }
    }
}

TEST_F(BBatchEditTest, ARangeOfChannelsIsCheckedAndWrittenAlone) {
    Program(1, "450.00000");
    TScopedPromptScript prompts({IDOK, IDOK});
    Run([&](TfBBatchEdit& d) {
        EXPECT_FALSE(d.pPd->GetEnabled());
        Click(d.rOne);
        EXPECT_TRUE(d.rOne->GetChecked());
        EXPECT_TRUE(d.pPd->GetEnabled());
        TypeStart(d, U"446.00625", U"446.00625", 0);

        // From above To: the prompt, nothing written.
        Enter(d.seFrom, U"3");
        Enter(d.seTo, U"2");
        Click(d.btnOk);
        EXPECT_EQ(Fore(2, 4), "");

        // A frequency outside the model's range is refused for a range.
        Enter(d.seTo, U"5");
        Enter(d.eSend, U"700");
        Click(d.btnOk);
        EXPECT_EQ(Fore(2, 4), "");

        Enter(d.eSend, U"446.00625");
        Click(d.btnOk);
        Click(d.rall);
        EXPECT_FALSE(d.pPd->GetEnabled());
    });
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->FChBigT);
    EXPECT_EQ(prompts.Prompts()[0].Caption, PromptTexts->Confirmation);
    EXPECT_EQ(prompts.Prompts()[1].Text, PromptTexts->ErrRange);
    EXPECT_EQ(prompts.Prompts()[1].Caption, PromptTexts->Caution);

    std::vector<String> expected(16);
    expected[0] = "450.00000";
    expected[2] = "446.00625";
    expected[3] = "446.03125";
    expected[4] = "446.05625";
    EXPECT_EQ(RxColumn(), expected);
    EXPECT_EQ(Back(1, 3), "");
    EXPECT_EQ(Back(1, 4), "1");
    EXPECT_TRUE(TxLocked(3));
    EXPECT_FALSE(TxLocked(6));
    EXPECT_TRUE(TxLocked(7));
}

TEST_F(BBatchEditTest, AnEmptyRxDoesNothingAndShowsNothing) {
    AppState->Modified = false;
    TScopedPromptScript prompts;
    Run([&](TfBBatchEdit& d) {
        Enter(d.eSend, U"446.00625");
        Enter(d.eReceive, U"");
        EXPECT_EQ(d.eReceive->GetText(), ""); // the snapping leaves an empty editor empty
        Click(d.btnOk);
        Click(d.rOne);
        Click(d.btnOk);
    });
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_EQ(RxColumn(), std::vector<String>(16));
    EXPECT_FALSE(AppState->Modified);
}

TEST_F(BBatchEditTest, APickedToneIsTakenForTheRun) {
    Run(
        [&](TfBBatchEdit& d) {
            TypeStart(d, U"446.00625", U"446.00625", 0);
            d.cbDQTDblClick(d.cbDQT);
            EXPECT_EQ(d.cbDQT->GetText(), "D645I");
            d.cbQTDblClick(d.cbQT); // closed without a choice
            EXPECT_EQ(d.cbQT->GetText(), "None");
            Click(d.btnOk);
        },
        [](TScopedModalScript& modal) {
            modal.Add<TfToneOption>("fToneOption", [](TfToneOption& picker) {
                picker.ChosenTone = "D645I";
                picker.SetModalResult(mrOk);
            });
            modal.Add<TfToneOption>("fToneOption", [](TfToneOption& picker) { picker.Close(); });
        });
    EXPECT_EQ(Fore(4, 2), "None");
    EXPECT_EQ(Fore(5, 2), "D645I");
    EXPECT_EQ(Fore(5, 17), "D645I");
}

// Ctrl+Enter in a tone box opens the tone picker as a double click does.
TEST_F(BBatchEditTest, CtrlEnterInAToneBoxOpensTheTonePicker) {
    Run(
        [&](TfBBatchEdit& d) {
            TypeStart(d, U"446.00625", U"446.00625", 0);
            Focus(d.cbDQT);
            CtrlKey(VK_RETURN);
            EXPECT_EQ(d.cbDQT->GetText(), "D645I");
            Click(d.btnOk);
        },
        [](TScopedModalScript& modal) {
            modal.Add<TfToneOption>("fToneOption", [](TfToneOption& picker) {
                picker.ChosenTone = "D645I";
                picker.SetModalResult(mrOk);
            });
        });
    EXPECT_EQ(Fore(5, 2), "D645I");
    EXPECT_EQ(Fore(5, 17), "D645I");
}

// A start too large for a double (pasted: 1e309, -1e309, 1e4000, a number of 310 digits) lies
// beyond the model's range, and no box can show it: it is refused with the ErrRange prompt, as a
// typed 700 is for a range of channels, for a range and for all channels alike, whether "&Ok" is
// clicked, pressed by its mnemonic or its handler runs while the box still shows the text. No run
// starts (shown as the model's edge, it would pass for a start inside the range); left, the box
// shows the start it had.
TEST_F(BBatchEditTest, AStartTooLargeForADoubleIsRefusedAndStartsNoRun) {
    TMemoryClipboardStore clip;
    TClipboardStore* const oldStore = SetClipboardStore(&clip);
    std::vector<TButtonPress> presses = PressesWithoutLeaving('O');
    presses.push_back({"a click", [this](TqzButton* button) { Click(button); }});
    const std::u16string digits310 = u"1" + std::u16string(309, u'0');
    const char16_t* const pasted[] = {u"1e309", u"-1e309", u"1e4000", digits310.c_str()};
    // Each number for a range and for all channels, in RX or TX by turns, each press in turn.
    for (std::size_t run = 0; run < 2 * std::size(pasted); ++run) {
        const std::size_t number = run / 2;
        const bool range = run % 2 == 0;
        const bool rx = number % 2 == 0;
        const TButtonPress& press = presses[run % presses.size()];
        SCOPED_TRACE(String(range ? "a range" : "all channels") + ", number " + std::to_string(number) +
                     (rx ? " in RX" : " in TX") + " by " + press.Name);
        fChInfo->ResetRows();
        AppState->Modified = false;
        TScopedPromptScript prompts({IDOK});
        Run([&](TfBBatchEdit& d) {
            if (range) {
                Click(d.rOne);
                Enter(d.seFrom, U"3");
                Enter(d.seTo, U"5");
            }
            TypeStart(d, U"446.00625", U"446.00625", 0);
            TqzCurrencyEdit* box = rx ? d.eReceive : d.eSend;
            PasteInto(box, clip, pasted[number]);
            press.Press(d.btnOk);
            EXPECT_EQ(RxColumn(), std::vector<String>(16));
            Key(VK_TAB);
            EXPECT_EQ(box->GetText(), "446.00625");
        });
        EXPECT_EQ(prompts.Prompts().size(), 1u);
        for (const TPromptRecord& prompt : prompts.Prompts()) {
            EXPECT_EQ(prompt.Text, PromptTexts->ErrRange);
            EXPECT_EQ(prompt.Caption, PromptTexts->Caution);
        }
        EXPECT_EQ(RxColumn(), std::vector<String>(16));
        EXPECT_EQ(Fore(3, 2), "");
        EXPECT_FALSE(AppState->Modified);
    }
    SetClipboardStore(oldStore);
}

// The tone boxes' table in both tone boxes, each tone first entered by typing; typing after a
// step replaces the tone stepped to, and the run takes the tones the boxes show.
TEST_F(BBatchEditTest, ToneBoxesStepFromTheToneShownAndRefuseATextThatIsNoTone) {
    Run([&](TfBBatchEdit& d) {
        Integer i = 0;
        for (const apptest::TToneKeyCase& c : apptest::kToneKeyCases) {
            TqzComboBox* editor = i++ % 2 == 0 ? d.cbQT : d.cbDQT;
            SCOPED_TRACE(apptest::Describe(c) + " in " + editor->GetName());
            Retype(editor, String(c.Tone) == "None" ? U"" : apptest::Keys(c.Tone));
            Key(VK_RETURN);
            ASSERT_EQ(editor->GetText(), c.Tone);
            if (c.Typed) Retype(editor, apptest::Keys(c.Typed));
            apptest::Press(c.Key, editor, [&] { Pump(); });
            EXPECT_EQ(editor->GetText(), c.Shown);
            Type(U"D245I");
            EXPECT_EQ(editor->GetText(), "D245I");
        }
        // A text that is no tone, left by Tab: the box goes back to the tone entered before.
        Retype(d.cbDQT, U"254.1");
        Key(VK_TAB);
        Retype(d.cbDQT, U"D2");
        Key(VK_TAB);
        EXPECT_EQ(d.cbDQT->GetText(), "254.1");
        TypeStart(d, U"446.00625", U"446.00625", 0);
        Click(d.btnOk);
    });
    EXPECT_EQ(Fore(4, 2), "D245I");
    EXPECT_EQ(Fore(5, 2), "254.1");
    EXPECT_EQ(Fore(5, 17), "254.1");
}

// Ctrl+PageDown and Ctrl+PageUp go to the tone list's ends, also from a tone the list lacks.
TEST_F(BBatchEditTest, CtrlPageKeysGoToTheToneListsEnds) {
    Run([&](TfBBatchEdit& d) {
        for (auto [key, shown] : {std::pair{VK_NEXT, "D754I"}, std::pair{VK_PRIOR, "None"}}) {
            SCOPED_TRACE(shown);
            Retype(d.cbQT, U"D245I");
            Key(VK_RETURN);
            WinInputKey(VK_CONTROL, false, true);
            Key(key);
            WinInputKey(VK_CONTROL, false, false);
            Pump();
            EXPECT_EQ(d.cbQT->GetText(), shown);
        }
    });
}

// A start that is no number (pasted: the boxes take no second point by key) starts no run, and
// "&Ok" says so with the ErrRange prompt, whether it is clicked, pressed by its mnemonic (both
// leave the box first) or its handler runs while the box still shows the text. Left, the box
// shows the start entered before it again.
TEST_F(BBatchEditTest, AStartThatIsNoNumberIsRefusedWithThePrompt) {
    TMemoryClipboardStore clip;
    TClipboardStore* const oldStore = SetClipboardStore(&clip);
    std::vector<TButtonPress> presses = PressesWithoutLeaving('O');
    presses.push_back({"a click", [this](TqzButton* button) { Click(button); }});
    struct Case {
        const char* What;
        bool Rx;                // pasted into RX, else into TX
        const char32_t* Other;  // the other box's start
        const char32_t* Before; // the start the box had
    } cases[] = {{"RX", true, U"446.00625", U"446.00625"},
                 {"TX", false, U"446.00625", U"446.00625"},
                 {"RX, TX empty", true, U"", U"446.00625"},
                 {"an empty RX", true, U"446.00625", U""}};
    for (const char16_t* pasted : {u"463.000.5", u"451.500452.500"}) {
        for (const TButtonPress& press : presses) {
            for (const Case& c : cases) {
                SCOPED_TRACE(String(c.What) + " by " + press.Name);
                fChInfo->ResetRows();
                AppState->Modified = false;
                TScopedPromptScript prompts({IDOK});
                Run([&](TfBBatchEdit& d) {
                    TypeStart(d, c.Rx ? c.Before : c.Other, c.Rx ? c.Other : c.Before, 0);
                    TqzCurrencyEdit* box = c.Rx ? d.eReceive : d.eSend;
                    PasteInto(box, clip, pasted);
                    press.Press(d.btnOk);
                    EXPECT_EQ(RxColumn(), std::vector<String>(16));
                    // Refused, the box shows the start it had.
                    Key(VK_TAB);
                    EXPECT_EQ(box->GetText(), *c.Before ? "446.00625" : "");
                });
                ASSERT_EQ(prompts.Prompts().size(), 1u);
                EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ErrRange);
                EXPECT_EQ(prompts.Prompts()[0].Caption, PromptTexts->Caution);
                EXPECT_EQ(RxColumn(), std::vector<String>(16));
                EXPECT_FALSE(AppState->Modified);
            }
        }
    }
    SetClipboardStore(oldStore);
}

TEST_F(BBatchEditTest, AFailureOnTheWayIsReportedAndTheRowsWrittenStay) {
    // The range editors keep their stored maximum (188): the run reaches past the table.
    TScopedPromptScript prompts({IDOK});
    Run(
        [&](TfBBatchEdit& d) {
            TypeStart(d, U"446.00625", U"446.00625", 0);
            Click(d.btnOk);
        },
        nullptr, false);
    EXPECT_EQ(RxColumn(), Texts(44600625, 2500, 16));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ErrRange);
    EXPECT_EQ(prompts.Prompts()[0].Caption, PromptTexts->Caution);
    EXPECT_TRUE(Grid->GetAutoUpdate());
}

// A start TX typed and not left yet counts as typed when "&Ok" is pressed by its mnemonic or its
// handler runs: the run starts there, not at the model's lowest frequency.
TEST_F(BBatchEditTest, AStartTypedAndNotLeftYetStartsTheRun) {
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        for (const TButtonPress& c : PressesWithoutLeaving('O')) {
            SCOPED_TRACE(String(1, locale.DecimalSeparator) + " " + c.Name);
            fChInfo->ResetRows();
            TScopedPromptScript prompts;
            Run([&](TfBBatchEdit& d) {
                Enter(d.eReceive, U"451");
                Retype(d.eSend, U"452");
                c.Press(d.btnOk);
            });
            EXPECT_TRUE(prompts.Prompts().empty());
            EXPECT_EQ(RxColumn(), Texts(45100000, 2500, 16));
            std::vector<String> tx;
            for (Integer row = 2; row <= 17; ++row)
                tx.push_back(Fore(3, row));
            EXPECT_EQ(tx, Texts(45200000, 2500, 16));
        }
    }
}

// A run whose start cannot be read writes nothing: an empty TX is no frequency of 0.
TEST_F(BBatchEditTest, ARunWithoutAReadableStartWritesNothing) {
    TScopedPromptScript prompts({IDOK});
    Run([&](TfBBatchEdit& d) {
        Enter(d.eReceive, U"451");
        d.ApplyBatch();
    });
    EXPECT_EQ(RxColumn(), std::vector<String>(16));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ErrRange);
    EXPECT_TRUE(Grid->GetAutoUpdate());
}

TEST_F(BBatchEditTest, PictureOfTheDialog) {
    Run([&](TfBBatchEdit& d) {
        TypeStart(d, U"446.00625", U"446.00625", 1);
        SavePicture(&d, "BBatchEdit.png");
    });
}

} // namespace

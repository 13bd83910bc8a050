// The channel edit dialog over a channel window of the test's own, shown modally as the main
// window shows it: channels loaded and written back, frequencies typed under a "." and a ","
// locale with the same grid texts, tones typed and picked, options and a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AllClass.h"
#include "app/BInfoEdit.h"
#include "app/ChInfo.h"
#include "app/ToneOption.h"
#include "grid/Tambor.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Clipboard.h"
#include "suite/controls/qzButtons.h"
#include "suite/controls/qzCheckBox.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzSpinEdit.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/BChannelDialogFixture.h"
#include "tests/app/ToneBoxCases.h"
#include "tests/support/ClipboardText.h"

namespace {

using testsupport::TScopedModalScript;

const TFormatSettings kLocales[] = {testsupport::DotSettings(), testsupport::CommaSettings()};

class BInfoEditBase : public apptest::BChannelDialogFixture {
protected:
    // Opens the dialog on a channel as the main window does (the spin editor's maximum the
    // channel count), runs the body inside its modal loop, then clicks "&Close".
    void Run(Integer channel, const std::function<void(TfBInfoEdit&)>& body,
             const std::function<void(TScopedModalScript&)>& moreSteps = nullptr) {
        TScopedModalScript modal;
        modal.Add<TfBInfoEdit>("fBInfoEdit", [&](TfBInfoEdit& dialog) {
            body(dialog);
            Click(dialog.btnClose);
        });
        if (moreSteps) moreSteps(modal);
        std::unique_ptr<TfBInfoEdit> dialog(new TfBInfoEdit(nullptr));
        dialog->StartChannel = channel;
        dialog->sexd->GetProperties()->SetMaxValue(Grid->GetRowCount() - 2);
        dialog->ShowModal();
    }

    // The texts of every prompt, each checked to be the "Caution" information box.
    static std::vector<String> Texts(const TScopedPromptScript& prompts) {
        std::vector<String> texts;
        for (const TPromptRecord& p : prompts.Prompts()) {
            EXPECT_EQ(p.Caption, PromptTexts->Caution);
            EXPECT_EQ(p.Flags & MB_TYPEMASK, UINT(MB_OK));
            texts.push_back(p.Text);
        }
        return texts;
    }

    // The shown text of a frequency in the current locale ("446.00625" or "446,00625").
    static String Shown(const char* channelText) {
        String text = channelText;
        for (char& c : text)
            if (c == '.') c = FormatSettings.DecimalSeparator;
        return text;
    }
};

class BInfoEditTest : public BInfoEditBase {
protected:
    void SetUp() override { StartWithChannels(); }
};

using BInfoEditLanguageTest = BInfoEditBase;

TEST_F(BInfoEditTest, AnEmptyChannelTakesATypedRxWithTheDefaults) {
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        SCOPED_TRACE(String(1, locale.DecimalSeparator));
        fChInfo->ResetRows();
        AppState->Modified = false;
        TScopedPromptScript prompts;
        Run(3, [&](TfBInfoEdit& d) {
            EXPECT_EQ(d.sexd->GetValue().AsInteger(), 3);
            EXPECT_TRUE(d.sexd->GetEnabled());
            EXPECT_TRUE(d.eReceive->GetEnabled());
            EXPECT_FALSE(d.pMain->GetEnabled());
            EXPECT_EQ(d.eReceive->GetText(), "");

            Enter(d.eReceive, U"446.0063");
            EXPECT_TRUE(d.pMain->GetEnabled());
            EXPECT_EQ(d.eReceive->GetText(), Shown("446.00625"));
            EXPECT_EQ(d.eSend->GetText(), Shown("446.00625"));
        });
        EXPECT_TRUE(prompts.Prompts().empty());
        EXPECT_EQ(Row(4), (std::vector<String>{"446.00625", "446.00625", "None", "None", "High", "Wide", "No",
                                               "No", "No"}));
        EXPECT_EQ(Marks(4), (std::vector<String>{"1", "1", "0", "1", "1", "1"}));
        EXPECT_FALSE(TxLocked(4));
        EXPECT_TRUE(AppState->Modified);
        EXPECT_EQ(Row(3), std::vector<String>(9)); // no other row touched
    }
}

TEST_F(BInfoEditTest, RxIsCheckedAgainstTheModelAndTheBandWithOnePrompt) {
    // The UHF model takes 300 to 650 MHz; the band is 400 - 470MHz.
    struct Case {
        std::u32string Typed;
        const char* Rx;
        String Prompt;
    };
    const std::vector<Case> cases = {
        {U"700", "470.00000", PromptTexts->ErrRange},
        {U"200", "400.00000", PromptTexts->ErrRange},
        {U"480", "480.00000", PromptTexts->OutRange},
        {U"350.5", "350.50000", PromptTexts->OutRange},
        {U"450.003", "450.00000", ""},
        {U"446.00625", "446.00625", ""},
    };
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(String(1, locale.DecimalSeparator) + " " + c.Rx);
            fChInfo->ResetRows();
            TScopedPromptScript prompts({IDOK});
            Run(7, [&](TfBInfoEdit& d) { Enter(d.eReceive, c.Typed); });
            EXPECT_EQ(Texts(prompts),
                      c.Prompt.empty() ? std::vector<String>() : std::vector<String>{c.Prompt});
            EXPECT_EQ(Fore(2, 8), c.Rx);
            EXPECT_EQ(Fore(3, 8), c.Rx);
            EXPECT_EQ(Back(1, 8), "1");
        }
    }
}

// The dialog's boxes are text boxes: Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V select, copy, cut and
// paste there, though their key filters take digits and "." only.
TEST_F(BInfoEditTest, TheBoxesKeepTheEditingKeysOfATextBox) {
    Program(2, "450.00000");
    TMemoryClipboardStore clip;
    TClipboardStore* old = SetClipboardStore(&clip);
    auto clipboard = [] { return testsupport::ClipboardText(); };
    TScopedPromptScript prompts;
    Run(2, [&](TfBInfoEdit& d) {
        Focus(d.eReceive);
        const String shown = d.eReceive->GetText();
        ASSERT_FALSE(shown.empty());
        CtrlKey('A');
        CtrlKey('C');
        EXPECT_EQ(clipboard(), shown);
        CtrlKey('X');
        EXPECT_EQ(d.eReceive->GetText(), "");
        CtrlKey('V');
        EXPECT_EQ(d.eReceive->GetText(), shown);
        d.cbQT->SetText("88.5");
        Focus(d.cbQT);
        CtrlKey('A');
        CtrlKey('C');
        EXPECT_EQ(clipboard(), "88.5");
    });
    SetClipboardStore(old);
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_EQ(Fore(2, 3), "450.00000");
}

// A text that is no number pasted into RX or TX (the boxes take no second point by key) is
// refused with the ErrRange prompt, as in the channel window: the channel keeps the frequencies
// it had.
TEST_F(BInfoEditTest, ATextThatIsNoNumberLeavesTheChannelItsFrequencies) {
    TMemoryClipboardStore clip;
    TClipboardStore* const oldStore = SetClipboardStore(&clip);
    for (const char16_t* pasted : {u"458.00000.5", u"451.500452.500", u"4..5"}) {
        for (bool rx : {true, false}) {
            SCOPED_TRACE(rx ? "RX" : "TX");
            fChInfo->ResetRows();
            Program(4, "446.00625");
            Grid->WriteForeText(3, 5, "447.00000");
            TScopedPromptScript prompts({IDOK, IDOK});
            Run(4, [&](TfBInfoEdit& d) {
                TqzCurrencyEdit* box = rx ? d.eReceive : d.eSend;
                PasteInto(box, clip, pasted);
                Key(VK_TAB);
                // The box shows the channel's frequency again and keeps the focus: nothing
                // written later brings the text back.
                EXPECT_TRUE(box->Focused());
                EXPECT_DOUBLE_EQ(box->GetValue(), rx ? 446.00625 : 447.0);
                Click(d.chfm);
            });
            EXPECT_EQ(Texts(prompts), std::vector<String>{PromptTexts->ErrRange});
            EXPECT_EQ(Fore(2, 5), "446.00625");
            EXPECT_EQ(Fore(3, 5), "447.00000");
            EXPECT_EQ(Back(1, 5), "1");
        }
    }
    SetClipboardStore(oldStore);
}

// A number too large for a double, pasted into RX or TX, lies beyond the model's range as any
// other: the band's edge, with the ErrRange prompt.
TEST_F(BInfoEditTest, ANumberTooLargeForADoubleBecomesTheBandsEdge) {
    TMemoryClipboardStore clip;
    TClipboardStore* const oldStore = SetClipboardStore(&clip);
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"1e309", "470.00000"},   {u"-1e309", "400.00000"},  {u"1e4000", "470.00000"},
        {u"-1e4000", "400.00000"}, {u"1e99999", "470.00000"},
    };
    for (const TFormatSettings& locale : kLocales) {
        testsupport::ScopedFormatSettings scoped(locale);
        for (auto [pasted, edge] : cases) {
            for (bool rx : {true, false}) {
                SCOPED_TRACE(String(1, locale.DecimalSeparator) + " " + edge + (rx ? " RX" : " TX"));
                fChInfo->ResetRows();
                Program(4, "446.00625");
                TScopedPromptScript prompts({IDOK});
                Run(4, [&](TfBInfoEdit& d) {
                    TqzCurrencyEdit* box = rx ? d.eReceive : d.eSend;
                    PasteInto(box, clip, pasted);
                    Key(VK_TAB);
                    EXPECT_EQ(box->GetText(), Shown(edge));
                });
                EXPECT_EQ(Texts(prompts), std::vector<String>{PromptTexts->ErrRange});
                EXPECT_EQ(Fore(rx ? 2 : 3, 5), edge);
                EXPECT_EQ(Fore(rx ? 3 : 2, 5), "446.00625");
            }
        }
    }
    SetClipboardStore(oldStore);
}

// An entry the box refuses (a text that is no number, pasted) is checked as "&Close" leaves the
// box: the prompt, and the button does nothing, by its mnemonic as by a click; the box keeps the
// focus and shows the channel's frequency again.
TEST_F(BInfoEditTest, ARefusedEntryKeepsTheDialogOpenByTheMnemonicAsByAClick) {
    TMemoryClipboardStore clip;
    TClipboardStore* const oldStore = SetClipboardStore(&clip);
    for (bool alt : {true, false}) {
        for (bool rx : {true, false}) {
            SCOPED_TRACE(std::string(alt ? "Alt+C" : "a click") + (rx ? " after RX" : " after TX"));
            fChInfo->ResetRows();
            Program(4, "446.00625");
            TScopedPromptScript prompts({IDOK});
            std::unique_ptr<TfBInfoEdit> dialog(new TfBInfoEdit(nullptr));
            dialog->StartChannel = 4;
            dialog->sexd->GetProperties()->SetMaxValue(Grid->GetRowCount() - 2);
            Integer stillOpen = -1;
            ShowModal<TfBInfoEdit>(dialog.get(), [&](TfBInfoEdit& d) {
                TqzCurrencyEdit* box = rx ? d.eReceive : d.eSend;
                PasteInto(box, clip, u"458.00000.5");
                if (alt)
                    AltKey('C');
                else
                    Click(d.btnClose);
                stillOpen = d.GetModalResult() == mrNone ? 1 : 0;
                EXPECT_TRUE(box->Focused());
                EXPECT_EQ(box->GetText(), "446.00625");
                if (d.GetModalResult() == mrNone) Click(d.btnClose);
            });
            EXPECT_EQ(stillOpen, 1);
            EXPECT_EQ(Texts(prompts), std::vector<String>{PromptTexts->ErrRange});
            EXPECT_EQ(Row(5)[0] + " " + Row(5)[1], "446.00625 446.00625");
        }
    }
    SetClipboardStore(oldStore);
}

// On an empty channel the RX entered enables the rest: Tab goes on to TX, not past the boxes
// that were disabled while it was typed, and the TX typed next is the channel's.
TEST_F(BInfoEditTest, TabFromTheFirstRxGoesToTheTxItEnabled) {
    TScopedPromptScript prompts;
    Run(3, [&](TfBInfoEdit& d) {
        ASSERT_FALSE(d.pMain->GetEnabled());
        Retype(d.eReceive, U"451");
        Key(VK_TAB);
        EXPECT_TRUE(d.pMain->GetEnabled());
        EXPECT_TRUE(d.eSend->Focused());
        Type(U"452");
        Key(VK_TAB);
        EXPECT_EQ(Fore(3, 4), "452.00000");
        // Shift+Tab from RX of a channel goes back to the channel number as before.
        Retype(d.eReceive, U"453");
        WinInputKey(VK_SHIFT, false, true);
        Key(VK_TAB);
        WinInputKey(VK_SHIFT, false, false);
        Pump();
        EXPECT_TRUE(d.sexd->Focused());
    });
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_EQ(Row(4)[0] + " " + Row(4)[1], "453.00000 452.00000");
}

TEST_F(BInfoEditTest, AnotherChannelNumberLoadsItsRowAndATypedNumberIsHeldToTheChannelCount) {
    Program(2, "450.00000");
    Grid->CellAt(4, 3).ForeText = "67.0";
    Grid->CellAt(6, 3).ForeText = "Low";
    Grid->CellAt(6, 3).BackText = "0";
    Grid->CellAt(8, 3).ForeText = "Yes";
    Grid->CellAt(8, 3).BackText = "0";
    Program(16, "460.0125");
    Grid->CellAt(3, 17).ForeText.clear();
    AppState->Modified = false;
    TScopedPromptScript prompts;
    Run(1, [&](TfBInfoEdit& d) {
        EXPECT_FALSE(d.pMain->GetEnabled());
        Enter(d.sexd, U"2");
        EXPECT_EQ(d.sexd->GetValue().AsInteger(), 2);
        EXPECT_TRUE(d.pMain->GetEnabled());
        EXPECT_DOUBLE_EQ(d.eReceive->GetValue(), 450.0);
        EXPECT_EQ(d.cbQT->GetText(), "67.0");
        EXPECT_EQ(d.cbQT->GetItemIndex(), 1);
        EXPECT_EQ(d.cbDQT->GetItemIndex(), 0);
        EXPECT_EQ(d.cbfsgl->GetItemIndex(), 0);
        EXPECT_TRUE(d.chsmtj->GetChecked());
        EXPECT_FALSE(d.chpppy->GetChecked());

        Enter(d.sexd, U"99");
        EXPECT_EQ(d.sexd->GetValue().AsInteger(), 16);
        EXPECT_DOUBLE_EQ(d.eReceive->GetValue(), 460.0125);
        EXPECT_EQ(d.eSend->GetText(), "");
        EXPECT_FALSE(d.chsmtj->GetChecked());

        Focus(d.sexd);
        Key(VK_DOWN);
        EXPECT_EQ(d.sexd->GetValue().AsInteger(), 15);
        EXPECT_FALSE(d.pMain->GetEnabled());
        EXPECT_EQ(d.eReceive->GetText(), "");
    });
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_FALSE(AppState->Modified); // looking changes nothing
    EXPECT_EQ(Fore(2, 3), "450.00000");
    EXPECT_EQ(Fore(3, 17), "");
}

TEST_F(BInfoEditTest, EmptyingRxEmptiesTheRowAndDisablesThePanel) {
    Program(5, "446.00625");
    Grid->CellAt(9, 6).ForeText = "Yes";
    Grid->CellAt(9, 6).BackText = "0";
    Run(5, [&](TfBInfoEdit& d) {
        EXPECT_TRUE(d.pMain->GetEnabled());
        EXPECT_TRUE(d.chpppy->GetChecked());
        Enter(d.eReceive, U"");
        EXPECT_FALSE(d.pMain->GetEnabled());
        EXPECT_EQ(d.eSend->GetText(), "");
        EXPECT_FALSE(d.chpppy->GetChecked());
        EXPECT_EQ(d.cbQT->GetItemIndex(), 0);
    });
    EXPECT_EQ(Row(6), std::vector<String>(9));
    EXPECT_EQ(Marks(6), std::vector<String>(6));
    EXPECT_TRUE(TxLocked(6));
}

TEST_F(BInfoEditTest, OptionsAndListsAreWrittenWithTheirIndex) {
    Program(2, "446.00625");
    Run(2, [&](TfBInfoEdit& d) {
        d.chsmtj->SetChecked(true); // the box's click handler runs
        EXPECT_EQ(Fore(8, 3), "Yes");
        EXPECT_EQ(Back(8, 3), "0");
        d.chfm->SetChecked(true);
        d.chfm->SetChecked(false);
        EXPECT_EQ(Fore(10, 3), "No");
        EXPECT_EQ(Back(10, 3), "1");
        d.cbkz->SetItemIndex(1);
        EXPECT_EQ(Fore(7, 3), "Narrow");
        EXPECT_EQ(Back(7, 3), "1");
        d.cbfsgl->SetItemIndex(0);
        EXPECT_EQ(Fore(6, 3), "Low");
        EXPECT_EQ(Back(6, 3), "0");
    });
    EXPECT_EQ(Marks(3), (std::vector<String>{"1", "0", "1", "0", "1", "1"}));
}

// A text that is no tone (Stored nullptr) gives way to the tone the channel had.
TEST_F(BInfoEditTest, TypedTonesAreCorrectedOnEnter) {
    struct Case {
        std::u32string Typed;
        const char* Stored;
    };
    const std::vector<Case> cases = {{U"d023n", nullptr}, {U"D023n", "D023n"}, {U"D245I", "D245I"},
                                     {U"D089N", nullptr}, {U"25", "30.0"},     {U"300", "290.0"},
                                     {U"100", "100.0"},   {U"", "None"},       {U"xyz67", "67.0"},
                                     {U"D", nullptr}};
    Program(4, "446.00625");
    Run(4, [&](TfBInfoEdit& d) {
        for (auto [editor, col] : {std::pair{d.cbQT, 4}, std::pair{d.cbDQT, 5}}) {
            for (const Case& c : cases) {
                const String stored = c.Stored ? String(c.Stored) : Fore(col, 5);
                SCOPED_TRACE(stored + " in column " + IntToStr(col));
                Retype(editor, c.Typed);
                Key(VK_RETURN);
                EXPECT_EQ(Fore(col, 5), stored);
                EXPECT_EQ(editor->GetText(), stored);
            }
        }
    });
}

// The tone boxes' table in both tone boxes: the channel takes the tone stepped to at once, and
// typing then replaces it.
TEST_F(BInfoEditTest, ToneBoxesStepFromTheToneShownAndRefuseATextThatIsNoTone) {
    Program(4, "446.00625");
    Run(4, [&](TfBInfoEdit& d) {
        Integer i = 0;
        for (const apptest::TToneKeyCase& c : apptest::kToneKeyCases) {
            const Integer col = i++ % 2 == 0 ? 4 : 5;
            SCOPED_TRACE(apptest::Describe(c) + " in column " + IntToStr(col));
            TqzComboBox* editor = col == 4 ? d.cbQT : d.cbDQT;
            // The channel as read from a radio: its tones in the row, loaded when it is chosen.
            Grid->CellAt(col, 5).ForeText = c.Tone;
            d.LoadChannel();
            Focus(editor);
            ASSERT_EQ(editor->GetText(), c.Tone);
            if (c.Typed) Retype(editor, apptest::Keys(c.Typed));
            apptest::Press(c.Key, editor, [&] { Pump(); });
            EXPECT_EQ(editor->GetText(), c.Shown);
            EXPECT_EQ(Fore(col, 5), c.Shown);
            Type(U"D245I");
            EXPECT_EQ(editor->GetText(), "D245I");
            Key(VK_RETURN);
            EXPECT_EQ(Fore(col, 5), "D245I");
        }
    });
}

TEST_F(BInfoEditTest, EmptyingTxSetsTheEncodeToneNoneAndKeepsTheChannel) {
    Program(6, "446.00625");
    Grid->CellAt(5, 7).ForeText = "D023N";
    TScopedPromptScript prompts({IDOK});
    Run(6, [&](TfBInfoEdit& d) {
        EXPECT_EQ(d.cbDQT->GetText(), "D023N");
        Enter(d.eSend, U"");
        EXPECT_EQ(d.cbDQT->GetItemIndex(), 0);
        EXPECT_EQ(Fore(3, 7), "");
        EXPECT_EQ(Fore(5, 7), "None");
        EXPECT_EQ(Fore(2, 7), "446.00625");
        EXPECT_EQ(Back(1, 7), "1");

        // A TX above the model's range: the band top, one prompt, and the focus moves on to the
        // receive tone.
        Enter(d.eSend, U"700");
        EXPECT_EQ(Fore(3, 7), "470.00000");
        EXPECT_TRUE(d.cbQT->Focused());
    });
    EXPECT_EQ(Texts(prompts), std::vector<String>{PromptTexts->ErrRange});
}

// A frequency typed and not left yet: "&Close" pressed by its mnemonic takes it in as a click on
// it does (also when the entry sends the focus on to the receive tone); Escape abandons it.
TEST_F(BInfoEditTest, CloseByItsMnemonicTakesInTheEntryAsAClickDoes) {
    enum TPress { AltC, ClickClose, Escape };
    struct Case {
        bool Rx; // typed into RX of the empty channel 3, else into TX of the programmed channel 4
        TPress Press;
        const char* Typed;
        std::vector<String> Written; // RX and TX of the channel's row afterwards
    };
    const std::vector<Case> cases = {
        {true, AltC, "451.0063", {"451.00625", "451.00625"}},
        {true, ClickClose, "451.0063", {"451.00625", "451.00625"}},
        {true, Escape, "451.0063", {"", ""}},
        {false, AltC, "452", {"451.00000", "452.00000"}},
        {false, ClickClose, "452", {"451.00000", "452.00000"}},
        {false, Escape, "452", {"451.00000", "451.00000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Rx ? "RX " : "TX ") << c.Press);
        fChInfo->ResetRows();
        Program(4, "451.00000");
        TScopedPromptScript prompts;
        std::unique_ptr<TfBInfoEdit> dialog(new TfBInfoEdit(nullptr));
        dialog->StartChannel = c.Rx ? 3 : 4;
        dialog->sexd->GetProperties()->SetMaxValue(Grid->GetRowCount() - 2);
        ShowModal<TfBInfoEdit>(dialog.get(), [&](TfBInfoEdit& d) {
            Retype(c.Rx ? d.eReceive : d.eSend, std::u32string(c.Typed, c.Typed + std::strlen(c.Typed)));
            switch (c.Press) {
            case AltC:
                AltKey('C');
                break;
            case ClickClose:
                Click(d.btnClose);
                break;
            case Escape:
                // The first Escape takes the typing back in the box, the second closes.
                Key(VK_ESCAPE);
                Key(VK_ESCAPE);
                break;
            }
        });
        const Integer row = c.Rx ? 4 : 5;
        EXPECT_EQ((std::vector<String>{Fore(2, row), Fore(3, row)}), c.Written);
        EXPECT_TRUE(prompts.Prompts().empty());
    }
}

TEST_F(BInfoEditTest, APickedToneLandsInTheRowOnce) {
    Program(8, "446.00625");
    // Each time the receive tone's editor reports a new value by itself.
    Integer notices = 0;
    Run(
        8,
        [&](TfBInfoEdit& d) {
            const TNotifyEvent old = d.cbQT->GetProperties()->OnEditValueChanged;
            struct Counter : TObject {
                Integer* Count;
                TNotifyEvent Next;
                void Notice(TObject* sender) {
                    ++*Count;
                    Next(sender);
                }
            } counter;
            counter.Count = &notices;
            counter.Next = old;
            d.cbQT->GetProperties()->OnEditValueChanged = MakeEvent(&counter, &Counter::Notice);
            AppState->Modified = false;
            d.cbQTDblClick(d.cbQT);
            EXPECT_EQ(Fore(4, 9), "206.5");
            EXPECT_EQ(d.cbQT->GetText(), "206.5");
            EXPECT_EQ(d.cbQT->GetItemIndex(), -1); // the list lacks it
            EXPECT_TRUE(AppState->Modified);
            // Entering and leaving the editor keeps the picked tone.
            Focus(d.cbQT);
            Key(VK_TAB);
            EXPECT_EQ(d.cbQT->GetText(), "206.5");
            EXPECT_EQ(Fore(4, 9), "206.5");

            // The picker closed without a choice changes nothing.
            d.cbQTDblClick(d.cbQT);
            EXPECT_EQ(Fore(4, 9), "206.5");
            d.cbQT->GetProperties()->OnEditValueChanged = old;
        },
        [](TScopedModalScript& modal) {
            modal.Add<TfToneOption>("fToneOption", [](TfToneOption& picker) {
                picker.ChosenTone = "206.5";
                picker.SetModalResult(mrOk);
            });
            modal.Add<TfToneOption>("fToneOption", [](TfToneOption& picker) { picker.Close(); });
        });
    EXPECT_LE(notices, 1);
}

// Ctrl+Enter in a tone box opens the tone picker as a double click does.
TEST_F(BInfoEditTest, CtrlEnterInAToneBoxOpensTheTonePicker) {
    Program(8, "446.00625");
    Run(
        8,
        [&](TfBInfoEdit& d) {
            Focus(d.cbQT);
            CtrlKey(VK_RETURN);
            EXPECT_EQ(d.cbQT->GetText(), "206.5");
            Focus(d.cbDQT);
            CtrlKey(VK_RETURN);
            EXPECT_EQ(d.cbDQT->GetText(), "D645I");
        },
        [](TScopedModalScript& modal) {
            for (const char* tone : {"206.5", "D645I"})
                modal.Add<TfToneOption>("fToneOption", [tone](TfToneOption& picker) {
                    picker.ChosenTone = tone;
                    picker.SetModalResult(mrOk);
                });
        });
    EXPECT_EQ(Fore(4, 9), "206.5");
    EXPECT_EQ(Fore(5, 9), "D645I");
}

TEST_F(BInfoEditLanguageTest, InASecondLanguageTheRowTakesTheTranslatedTexts) {
    // Chinese as the second language, with the program's own language file; the channel window
    // shows the translated "None" text, as the program shows it.
    testsupport::WriteFileBytes(Dir.File("SysInfo.Ini"),
                                "[SysInfo]\nDefaultLanguage=1\nLanguage=English|Chinese\n");
    testsupport::WriteFileBytes(Dir.File("Chinese.Ini"), testsupport::ReadFileBytes(testsupport::FixturePath(
                                                             "../../app/lang/Chinese.Ini")));
    StartWithChannels();
    fChInfo->lNone->SetCaption("无");
    TScopedPromptScript prompts;
    Run(1, [&](TfBInfoEdit& d) {
        EXPECT_EQ(d.GetCaption(), "信道编辑");
        Enter(d.eReceive, U"446.00625");
        d.chpppy->SetChecked(true);
    });
    EXPECT_EQ(Row(2),
              (std::vector<String>{"446.00625", "446.00625", "无", "无", "高", "宽带", "否", "是", "否"}));
    EXPECT_EQ(Marks(2), (std::vector<String>{"1", "1", "0", "1", "0", "1"}));

    // Opened again, the "None" cells read as the list's first item.
    Run(1, [&](TfBInfoEdit& d) {
        EXPECT_EQ(d.cbQT->GetItemIndex(), 0);
        EXPECT_EQ(d.cbDQT->GetText(), "无");
        EXPECT_TRUE(d.chpppy->GetChecked());
    });
}

TEST_F(BInfoEditTest, PictureOfTheDialog) {
    Program(2, "446.00625");
    Run(2, [&](TfBInfoEdit& d) { SavePicture(&d, "BInfoEdit.png"); });
}

} // namespace

// The batch edit dialog by keys alone: the range's labels "&From" and "&To" take the focus to their
// editors, so a range typed after Alt+F and Alt+T is the range "&Ok" writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/BBatchEdit.h"
#include "platform/runtime/Prompts.h"
#include "suite/controls/qzCurrencyEdit.h"
#include "suite/controls/qzRadioGroup.h"
#include "suite/controls/qzSpinEdit.h"
#include "tests/app/BChannelDialogFixture.h"

namespace {

using testsupport::TScopedModalScript;

class BatchMnemonicsTest : public apptest::BChannelDialogFixture {
protected:
    void SetUp() override { StartWithChannels(); }

    // Opens the dialog as the main window does (the range editors' maximum the channel count) and
    // runs the body inside its modal loop, which ends it.
    void Run(const std::function<void(TfBBatchEdit&)>& body) {
        TScopedModalScript modal;
        modal.Add<TfBBatchEdit>("fBBatchEdit", body);
        std::unique_ptr<TfBBatchEdit> dialog(new TfBBatchEdit(nullptr));
        for (TqzSpinEdit* spin : {dialog->seFrom, dialog->seTo})
            spin->GetProperties()->SetMaxValue(Grid->GetRowCount() - 2);
        dialog->ShowModal();
    }

    // The RX texts of channels 1..16.
    std::vector<String> RxColumn() const {
        std::vector<String> texts;
        for (Integer row = 2; row <= 17; ++row)
            texts.push_back(Fore(2, row));
        return texts;
    }
};

TEST_F(BatchMnemonicsTest, TheRangesLabelsFocusTheirEditors) {
    Run([&](TfBBatchEdit& d) {
        // Over all channels the range is not in use: Alt+F leaves the focus where it is.
        Focus(d.rall);
        AltKey('F');
        EXPECT_TRUE(d.rall->Focused());
        AltKey('H');
        ASSERT_TRUE(d.rOne->GetChecked());
        for (auto [letter, editor] :
             {std::pair<char, TqzSpinEdit*>{'F', d.seFrom}, {'T', d.seTo}, {'F', d.seFrom}}) {
            SCOPED_TRACE(letter);
            AltKey(UINT(letter));
            EXPECT_TRUE(editor->Focused());
        }
        d.Close();
    });
}

// The run of the issue: channels 10 to 12 chosen by keys, written by Alt+O; channel 1 keeps what
// it had.
TEST_F(BatchMnemonicsTest, ARangeTypedAfterAltFAndAltTIsTheRangeWritten) {
    Program(1, "450.00000");
    TScopedPromptScript prompts;
    Run([&](TfBBatchEdit& d) {
        Retype(d.eReceive, U"446.00625");
        Key(VK_TAB);
        Retype(d.eSend, U"446.00625");
        Key(VK_TAB);
        AltKey('H');
        AltKey('F');
        Type(U"10");
        AltKey('T');
        Type(U"12");
        AltKey('O');
        EXPECT_EQ(d.seFrom->GetText(), "10");
        EXPECT_EQ(d.seTo->GetText(), "12");
        d.Close();
    });
    EXPECT_TRUE(prompts.Prompts().empty());
    std::vector<String> expected(16);
    expected[0] = "450.00000";
    expected[9] = "446.00625";
    expected[10] = "446.03125";
    expected[11] = "446.05625";
    EXPECT_EQ(RxColumn(), expected);
}

} // namespace

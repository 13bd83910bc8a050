// The main window's radio commands against the simulated radio: a read goes through the hidden
// staging grid into the channel table only when it succeeded, and a write sends the channel
// table.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "app/WriteRead.h"
#include "grid/Tambor.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/classlib/Dialogs.h"
#include "platform/runtime/Prompts.h"
#include "platform/winapi/Comm.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/DrawingObjects.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestSupport.h"

namespace {

using radiotest::Hex;
using radiotest::PumpUntil;
using radiotest::TGridCells;

TRecord16 Record(std::initializer_list<int> bytes) {
    TRecord16 record;
    record.fill(0xFF);
    std::size_t i = 0;
    for (int b : bytes)
        record.at(i++) = Byte(b);
    return record;
}

class MainFrmRadioTest : public radiotest::TRadioLinkTest {
protected:
    MainFrmRadioTest() {
        App->CreateForm(Frame);
        Frame->Show();
        PumpUntil([] { return true; });
        fChInfo = new TfChInfo(Frame);
        PumpUntil([] { return true; });
        // Channels 1 to 4 and 6 to 16 at 450.0125 + channel MHz; channel 5 blank; channel 2
        // without tones (FF FF).
        for (int channel = 1; channel <= 16; ++channel) {
            if (channel == 5) continue;
            const int mhz = 450 + channel;
            const int hi = ((mhz / 100) << 4) | ((mhz / 10) % 10);
            const int lo = (mhz % 10) << 4;
            if (channel == 2)
                SetImage(0x10 * channel, Record({0x50, 0x12, lo, hi, 0x50, 0x12, lo, hi, 0xFF, 0xFF, 0xFF, 0xFF, 0x04}));
            else
                SetImage(0x10 * channel, Record({0x50, 0x12, lo, hi, 0x00, 0x00, lo, hi, 0x70, 0x06, 0x23, 0x80, 0x0B}));
        }
        SetImage(0x3C0, Record({0x03, 4, 2, 6}));
        SetImage(0x3D0, Record({0x00, 0x00, 244, '5', '7', '4', '2', 'P'}));
        SetImage(0x2B0, Record({1, 1, 0, 0, 4, 0, 1, 1, 0, 1}));
    }
    ~MainFrmRadioTest() override { fChInfo = nullptr; }
    // The application frees the windows.

    // The read dialog's step: OK clicked; the dialog closes itself on success.
    void AddReadStep(testsupport::TScopedModalScript& modal) {
        modal.Add<TfReadRadio>(
            "fReadRadio",
            [this](TfReadRadio& dialog) {
                dialog.btnOk->Click();
                CloseWhenEnded(dialog);
            },
            testsupport::TScopedModalScript::MayStayOpen);
    }
    // The write dialog's step: Ok, then Cancel once the write has ended and said so (`prompts`
    // records what it said).
    template <class TPrompts> void AddWriteStep(testsupport::TScopedModalScript& modal, TPrompts& prompts) {
        modal.Add<TfWriteRadio>("fWriteRadio", [this, &prompts](TfWriteRadio& dialog) {
            dialog.btnOk->Click();
            EXPECT_TRUE(PumpUntil([&] { return !prompts.Prompts().empty() && Ended(); }));
            dialog.btnCancel->Click();
        });
    }
    // Runs the read command with that step.
    void Read() {
        testsupport::TScopedModalScript modal;
        AddReadStep(modal);
        Frame->ShowReadDialog();
    }

    TfMainFrm* Frame = nullptr;
};

TEST_F(MainFrmRadioTest, ReadFillsTheChannelTable) {
    Frame->FileName = "old.dat";
    AppState->Modified = false;
    TScopedPromptScript prompts({IDOK});
    Read();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ReadOk);
    EXPECT_TRUE(prompts.Errors().empty());

    TGridCells cells(*fChInfo->gvData);
    const String none = fChInfo->lNone->GetCaption();
    EXPECT_EQ(none, "None");
    // Channel 1: mark, frequencies, tones and options as the channel window shows them.
    EXPECT_EQ(cells.GetBackText(ccInUse, 2), "1");
    EXPECT_EQ(cells.GetForeText(ccRx, 2), "451.01250");
    EXPECT_EQ(cells.GetForeText(ccTx, 2), "451.00000");
    EXPECT_EQ(cells.GetForeText(ccDecodeTone, 2), "67.0");
    EXPECT_EQ(cells.GetForeText(ccEncodeTone, 2), "D023N");
    EXPECT_EQ(cells.GetBackText(ccTxPower, 2), "1");
    EXPECT_EQ(cells.GetForeText(ccTxPower, 2), "High");
    EXPECT_EQ(cells.GetForeText(ccWideNarrow, 2), "Wide");
    EXPECT_EQ(cells.GetBackText(ccBusyLockout, 2), "1");
    EXPECT_EQ(fChInfo->gvData->CellAt(ccTx, 2).ReadOnly, false);
    // Channel 2: tones FF FF show the no-tone text.
    EXPECT_EQ(cells.GetForeText(ccDecodeTone, 3), none);
    EXPECT_EQ(cells.GetForeText(ccEncodeTone, 3), none);
    EXPECT_EQ(cells.GetForeText(ccWideNarrow, 3), "Narrow");
    // Channel 5 blank: row 6 empty and without mark.
    EXPECT_EQ(cells.GetBackText(ccInUse, 6), "");
    EXPECT_EQ(cells.GetForeText(ccRx, 6), "");
    EXPECT_EQ(cells.GetForeText(ccDecodeTone, 6), "");
    EXPECT_EQ(cells.GetForeText(ccRx, 17), "466.01250");

    // Modified, no file name in the caption, and New asks whether to save.
    EXPECT_TRUE(AppState->Modified);
    EXPECT_TRUE(Frame->FileName.empty());
    EXPECT_EQ(Frame->GetCaption().find('['), String::npos);
    TScopedPromptScript question({IDNO});
    Frame->NewData();
    ASSERT_EQ(question.Prompts().size(), 1u);
    EXPECT_EQ(question.Prompts()[0].Text, PromptTexts->SaveProgram);
    EXPECT_FALSE(AppState->Modified);
}

// A read that fails part way changes none of the channel table.
TEST_F(MainFrmRadioTest, FailedReadLeavesTheTable) {
    fChInfo->gvData->CellAt(ccRx, 4).ForeText = "440.00000";
    AddFault("no-reply,once,from=20");
    TScopedPromptScript prompts({IDCANCEL});
    testsupport::TScopedModalScript modal;
    modal.Add<TfReadRadio>("fReadRadio", [&](TfReadRadio& dialog) {
        dialog.btnOk->Click();
        EXPECT_TRUE(DriveUntil(dialog, [&] { return !prompts.Prompts().empty(); }));
        dialog.btnCancel->Click();
    });
    Frame->ShowReadDialog();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    EXPECT_EQ(fChInfo->gvData->CellAt(ccRx, 4).ForeText, "440.00000");
    EXPECT_EQ(fChInfo->gvData->CellAt(ccRx, 2).ForeText, "");
}

// The write command sends the channel table, "None" counting as no tone.
TEST_F(MainFrmRadioTest, WriteSendsTheChannelTable) {
    TScopedPromptScript readPrompts({IDOK});
    Read();
    SetImage(0x10, std::string(16, '\xEE'));
    TScopedPromptScript prompts({IDOK});
    testsupport::TScopedModalScript modal;
    AddWriteStep(modal, prompts);
    Frame->ShowWriteDialog();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->WriteOk);
    EXPECT_EQ(Hex(ImageAt(0x10)), "50 12 10 45 00 00 10 45 70 06 23 80 0B FF FF FF");
    EXPECT_EQ(Hex(ImageAt(0x20)), "50 12 20 45 50 12 20 45 FF FF FF FF 04 FF FF FF");
    EXPECT_EQ(ImageAt(0x50), std::string(16, '\xFF'));
}

// The status bar calls the port busy or missing from the first show on, while it is; once a
// read or a write has opened it, it no longer does.
TEST_F(MainFrmRadioTest, ThePortCalledBusyIsNoLongerSoOnceATransferOpensIt) {
    const String port = AppState->ComPort;
    const String busy = port + " is busy or missing";
    auto panel = [&] { return Frame->MainBar->GetPanels()->GetItems(4)->GetText(); };
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        // Another program holds the port as the window is first shown: the only port there is.
        HANDLE held =
            CreateFileA(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        Frame->FormShow(Frame);
        ASSERT_EQ(AppState->ComPort, port);
        EXPECT_EQ(panel(), busy);
        AppState->Modified = false;

        // A transfer while it is still held: "LPortError", and the dialog closes itself.
        {
            TScopedPromptScript prompts({IDOK});
            testsupport::TScopedModalScript modal;
            auto closeItself = [](auto& dialog) { ClockAdvanceMs(dialog.CloseTime->GetInterval()); };
            constexpr auto mayStay = testsupport::TScopedModalScript::MayStayOpen;
            if (write)
                modal.Add<TfWriteRadio>("fWriteRadio", closeItself, mayStay);
            else
                modal.Add<TfReadRadio>("fReadRadio", closeItself, mayStay);
            Frame->RunCommand(write ? 21 : 20);
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->LPortError);
        }
        EXPECT_EQ(panel(), busy);

        // Let go of: the next transfer opens it and succeeds.
        CloseHandle(held);
        {
            TScopedPromptScript prompts({IDOK});
            testsupport::TScopedModalScript modal;
            if (write) {
                AddWriteStep(modal, prompts);
            } else {
                AddReadStep(modal);
            }
            Frame->RunCommand(write ? 21 : 20);
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, write ? PromptTexts->WriteOk : PromptTexts->ReadOk);
        }
        EXPECT_EQ(panel(), "");
        EXPECT_EQ(Frame->MainBar->GetPanels()->GetItems(3)->GetText(), "Port: " + port);
    }
}

// A read replaces the data, so modified data are offered for saving first, as New does; when
// the save does not happen (its dialog cancelled) nothing is read and the table stays.
TEST_F(MainFrmRadioTest, AReadAsksToSaveModifiedDataFirst) {
    testsupport::TempDir dir;
    const std::string saved = dir.File("before the read.dat");
    struct Case {
        const char* Name;
        int Answer;         // to "SaveProgram"
        bool SaveDialogSaves;
        bool Reads;
    };
    const Case cases[] = {
        {"No", IDNO, false, true},
        {"Yes, saved", IDYES, true, true},
        {"Yes, save dialog cancelled", IDYES, false, false},
    };
    TTambor& grid = *fChInfo->gvData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Channel 1 as the user typed it, not saved.
        grid.CellAt(ccInUse, 2).BackText = "1";
        grid.CellAt(ccRx, 2).ForeText = "440.00000";
        for (Integer col : {Integer(ccDecodeTone), Integer(ccEncodeTone)})
            grid.CellAt(col, 2).ForeText = fChInfo->lNone->GetCaption();
        for (Integer col = ccTxPower; col <= ccBusyLockout; ++col)
            grid.CellAt(col, 2).BackText = "0";
        Frame->FileName.clear();
        AppState->Modified = true;

        TScopedPromptScript prompts({c.Answer});
        if (c.Reads) prompts.AddReply(IDOK);
        TScopedDialogScript dialogs;
        if (c.Answer == IDYES) {
            if (c.SaveDialogSaves)
                dialogs.ChooseFiles({saved});
            else
                dialogs.Cancel();
        }
        testsupport::TScopedModalScript modal;
        if (c.Reads) AddReadStep(modal);
        Frame->RunCommand(20);

        EXPECT_TRUE(prompts.Errors().empty());
        std::vector<String> asked;
        for (const TPromptRecord& prompt : prompts.Prompts())
            asked.push_back(prompt.Text);
        std::vector<String> expected = {PromptTexts->SaveProgram};
        if (c.Reads) expected.push_back(PromptTexts->ReadOk);
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(modal.Shown(), c.Reads ? std::vector<String>{"fReadRadio"} : std::vector<String>{});
        EXPECT_EQ(grid.CellAt(ccRx, 2).ForeText, c.Reads ? "451.01250" : "440.00000");
        EXPECT_TRUE(AppState->Modified);
        if (c.SaveDialogSaves) {
            EXPECT_EQ(Hex(testsupport::ReadFileBytes(saved).substr(0x10, 4)), "00 00 00 44");
        }
    }
}

// Reads and writes one after the other, as a day at the programming bench goes: each shows its
// dialog with the progress bar moving, and closes it. After the first of each (which make what
// stays for the rest of the run) the process holds no more drawing objects than it did. Ten
// transfers, not hundreds: each takes some hundred milliseconds in the checked build, and what
// a transfer kept would show after the first.
TEST_F(MainFrmRadioTest, TransfersOneAfterTheOtherKeepNoDrawingObjects) {
    auto transfer = [&](bool write) {
        SCOPED_TRACE(write ? "write" : "read");
        Line.WithCore([](TRadioCore& core) {
            core.ClearLog();
            return 0;
        });
        AppState->Modified = false;
        radiotest::TAnsweringPrompts prompts([](const TPromptRecord&) { return IDOK; });
        testsupport::TScopedModalScript modal;
        if (write) {
            AddWriteStep(modal, prompts);
        } else {
            AddReadStep(modal);
        }
        Frame->RunCommand(write ? 21 : 20);
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text, write ? PromptTexts->WriteOk : PromptTexts->ReadOk);
    };
    transfer(false);
    transfer(true);
    const long before = testsupport::DrawingObjects();
    for (int i = 0; i < 8 && !HasFailure(); ++i)
        transfer(i % 2 == 1);
    EXPECT_EQ(before, testsupport::DrawingObjects());
}

// Every step of a read failed in turn, the handshake and the identification included: the
// radio's cable is pulled as the port takes the conversation's k-th command, so that command
// never leaves, or once the radio has answered it, so the next one meets a device that is gone.
// Never "ReadOk": the communication error, once, within the time the dialog's timers give (the
// handshake timer or the reply timer asks with Retry and Cancel, the worker tells of a write that
// failed), and none of the program's data changes, the channel table included. The end command
// lost after it came is a success, and is not in the table.
// A suite of its own, which runs beside the others; the steps in runs of similar length (a later
// step comes after a longer part of the read): the commands from..to, and when the cable goes.
enum class TPulled { BeforeTheAnswer, AfterTheAnswer };
using TStepRange = std::tuple<int, int, TPulled>;
class ReadStepFailureTest : public MainFrmRadioTest, public ::testing::WithParamInterface<TStepRange> {};

TEST_P(ReadStepFailureTest, EveryStepOfAReadFailedInTurnEndsInTheCommunicationError) {
    const auto [first, last, pulled] = GetParam();
    // What the read sends: the handshake, the identification request, the exchange, 48 half-block
    // reads each with an exchange, the end.
    std::string commands = "HIA";
    for (int i = 0; i < 48; ++i)
        commands += "RA";
    commands += "E";
    ASSERT_LE(last, int(commands.size()));
    TGridCells cells(*fChInfo->gvData);
    cells.SetBackText(ccInUse, 4, "1");
    cells.SetForeText(ccRx, 4, "440.00000");
    cells.SetForeText(ccTx, 4, "441.00000");
    AppState->ModelCode = "2475";
    MessageLines->LineA = "KEPT";
    AppState->Modified = false;
    // The channel table's texts and the data a read replaces.
    auto held = [&] {
        std::string texts;
        for (Integer row = 2; row <= 17; ++row)
            for (Integer col = ccInUse; col <= ccBusyLockout; ++col)
                texts += cells.GetForeText(col, row) + "|" + cells.GetBackText(col, row) + "|";
        TBWriteRead codec;
        TRecord16 a, b;
        codec.EncodeSettingsA(a);
        codec.EncodeSettingsB(b);
        return texts + AppState->ModelCode + "|" + AppState->BandText + "|" + MessageLines->LineA + "|" +
               MessageLines->LineB + "|" + Hex(a) + "|" + Hex(b) + (AppState->Modified ? "|modified" : "");
    };
    std::string before = held();

    for (int step = first; step <= last; ++step) {
        const char command = commands[std::size_t(step - 1)];
        const bool after = pulled == TPulled::AfterTheAnswer;
        if (after && command == 'E') continue;
        SCOPED_TRACE(testing::Message()
                     << "command " << step << " " << command << (after ? " answered" : ""));
        radiotest::TAnsweringPrompts prompts;
        testsupport::TScopedModalScript modal;
        modal.Add<TfReadRadio>("fReadRadio", [&](TfReadRadio& dialog) {
            if (after)
                PullCableAfterAnswer(step);
            else
                PullCableAtCommand(dialog, step);
            dialog.btnOk->Click();
            EXPECT_TRUE(DriveUntil(dialog, [&] { return !prompts.Prompts().empty(); }));
            dialog.btnCancel->Click();
        });
        Frame->ShowReadDialog();

        ASSERT_EQ(prompts.Prompts().size(), 1u);
        // The cable gone after the last answer may still find the end command on its way out of
        // the port: the program cannot tell that from an end command lost after it came.
        const bool endOnItsWay = after && command != 'E' && commands[std::size_t(step)] == 'E';
        if (endOnItsWay && prompts.Prompts()[0].Text == PromptTexts->ReadOk) {
            before = held();
            PlugCableIn();
            continue;
        }
        EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
        // A command that cannot leave is not answered: its timer asks. Once the device has gone
        // after an answer, the next command fails as it is written or finds no answer.
        if (!after) {
            EXPECT_EQ(prompts.Prompts()[0].Flags & MB_TYPEMASK,
                      command == 'E' ? UINT(MB_OK) : UINT(MB_RETRYCANCEL));
        }
        // The radio saw everything before the step, and the step only when it answered it.
        EXPECT_EQ(Commands(), commands.substr(0, std::size_t(after ? step : step - 1)));
        EXPECT_EQ(held(), before);
        PlugCableIn();
        Line.WithCore([](TRadioCore& core) {
            core.ClearFaults();
            return 0;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReadStepFailureTest,
    ::testing::Values(
        TStepRange{1, 40, TPulled::BeforeTheAnswer}, TStepRange{41, 65, TPulled::BeforeTheAnswer},
        TStepRange{66, 84, TPulled::BeforeTheAnswer}, TStepRange{85, 100, TPulled::BeforeTheAnswer},
        TStepRange{1, 40, TPulled::AfterTheAnswer}, TStepRange{41, 65, TPulled::AfterTheAnswer},
        TStepRange{66, 84, TPulled::AfterTheAnswer}, TStepRange{85, 100, TPulled::AfterTheAnswer}),
    [](const ::testing::TestParamInfo<TStepRange>& info) {
        return std::string(std::get<2>(info.param) == TPulled::AfterTheAnswer ? "Answered" : "Unsent") +
               std::to_string(std::get<0>(info.param)) + "To" + std::to_string(std::get<1>(info.param));
    });

} // namespace

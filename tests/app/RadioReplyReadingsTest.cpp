// A read reply whose bytes, with what came after them until the acknowledgement's answer, can be
// read as two different replies: the block's data hold the block's own echo and stray bytes come
// in the pause after it, or a second whole reply with the echo and other data comes (a second
// sender, a radio answering twice), together with the reply or later. Neither reading is the
// answer: the block is read again once, then the attempt ends with the communication error, the
// program's data as they were and nothing written. Against the simulated radio, the struck reply
// changed on its way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AllClass.h"
#include "app/RadioSend.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "platform/runtime/Prompts.h"
#include "serial/QePort.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/RadioLinkTestSupport.h"
#include "tests/support/ModalScript.h"

namespace {

using radiotest::TGridCells;

// Channel 5 at 460.850 MHz, sending on 465.850 MHz: read at 0x0050, its first half holds the
// read's own echo (00 50 08) at its fourth byte.
const std::string Channel5("\x00\x50\x08\x46\x00\x50\x58\x46\x70\x06\x23\x80\x0B\xFF\xFF\xFF", 16);
// Channel 3 at 453.0125 MHz, sending on 463.000 MHz: no echo in its data.
const std::string Channel3("\x50\x12\x30\x45\x00\x00\x30\x46\x70\x06\x23\x80\x0B\xFF\xFF\xFF", 16);
// The model record naming the VHF model, and the UHF one (the data's).
const std::string VhfRecord("\x00\x00\xF2" "5741P\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16);
const std::string UhfRecord("\x00\x00\xF4" "5742P\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16);

const std::string Noise("\xA5\x5A\x00\xA5\x5A\x00\xA5", 7);

// How the struck reply goes out, given its bytes.
using TStrike = std::function<std::vector<TRadioChunk>(const std::string& reply)>;

TStrike StrayBytes(std::size_t count) {
    return [count](const std::string& reply) {
        return std::vector<TRadioChunk>{{0.0, reply}, {1.0, Noise.substr(0, count)}};
    };
}

// A second whole reply to the same command with other data, in the same piece as the reply (-1) or
// so many milliseconds after it.
TStrike SecondReply(std::string other, double afterMs) {
    return [other, afterMs](const std::string& reply) {
        const std::string second = reply.substr(0, 4) + other;
        if (afterMs < 0) return std::vector<TRadioChunk>{{0.0, reply + second}};
        return std::vector<TRadioChunk>{{0.0, reply}, {afterMs, second}};
    };
}

// The reply's bytes one by one at the line's pace, each taken in by the program before the next
// comes, and a second whole reply of other data at once behind the last: in one piece with it, faster
// than the line can carry it.
TStrike CopyAtOnceBehindTheReply(std::string other) {
    return [other](const std::string& reply) {
        std::vector<TRadioChunk> pieces;
        for (std::size_t i = 0; i + 1 < reply.size(); ++i)
            pieces.push_back({0.0, reply.substr(i, 1)});
        const std::string last = reply.substr(reply.size() - 1) + reply.substr(0, 4) + other;
        pieces.push_back({-double(last.size() - 1) * TRadioCore::PacedByteMs, last});
        return pieces;
    };
}

// A copy of the reply's beginning bunched ahead of the reply in one packet, which comes once the line
// can have carried the reply alone: the copy came before the radio could have answered.
std::vector<TRadioChunk> StartBunchedAhead(const std::string& reply) {
    return {{-4 * TRadioCore::PacedByteMs, reply.substr(0, 4) + reply}};
}

// A second whole reply of other data right behind the reply, both in one packet that comes once the
// line can have carried the first alone: either came before the radio could have answered.
TStrike SecondReplyBunched(std::string other) {
    return [other](const std::string& reply) {
        const std::string second = reply.substr(0, 4) + other;
        return std::vector<TRadioChunk>{{-double(second.size()) * TRadioCore::PacedByteMs, reply + second}};
    };
}

// A copy of the reply's beginning that may be the answer, then the reply, whose last 4 bytes come
// in the pause after the first 12.
std::vector<TRadioChunk> LateCopyOfTheStart(const std::string& reply) {
    return {{10.0, reply.substr(0, 4)}, {0.0, reply.substr(0, 8)}, {3.0, reply.substr(8)}};
}

struct TReadingsCase {
    const char* Name;
    bool Write;
    // The half-block whose reply is struck, and how; at every read of it, or at the first only.
    int Address;
    TStrike Strike;
    bool Once;
    enum { TheRadiosData, ReadAgainThenComError, AsksBeforeOverwriting } Outcome;
    // The program takes each piece of the struck reply in before the next comes.
    bool ByteByByte = false;
    // The struck half-block is read again (its bytes read two ways).
    bool ReadAgain = true;
};
void PrintTo(const TReadingsCase& c, std::ostream* out) { *out << c.Name; }

class RadioReplyReadings : public radiotest::TRadioLinkTest, public ::testing::WithParamInterface<TReadingsCase> {
protected:
    RadioReplyReadings() {
        Line.WithCore([](TRadioCore& core) { core.SetModelCode("2475"); });
        SetImage(0x30, Channel3);
        SetImage(0x50, Channel5);
        SetImage(0x3D0, GetParam().Write ? VhfRecord : UhfRecord);
        const int address = GetParam().Address;
        Line.WithCore([this, address](TRadioCore& core) {
            core.OnReply = [this, address](std::vector<TRadioChunk>& pieces) {
                const TReadingsCase& c = GetParam();
                if (!c.Strike || pieces.size() != 1) return;
                const std::string& reply = pieces[0].Bytes;
                if (reply.size() != 12 || reply.substr(1, 3) != std::string{char(address >> 8), char(address & 0xFF), 8})
                    return;
                if (c.Once && FStruck++ > 0) return;
                pieces = c.Strike(reply);
            };
            return 0;
        });
        if (!GetParam().ByteByByte) return;
        TRadioReplyState& awaited =
            GetParam().Write ? ReplyStateOf(static_cast<TfWriteRadio*>(nullptr)) : ReplyStateOf(static_cast<TfReadRadio*>(nullptr));
        const int port = Line.GetPortNumber();
        Line.Stop();
        Line.BeforePiece = [&awaited](std::size_t sent) {
            // A guard only: the program takes the bytes in at once.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (awaited.ExpectedCount > Integer(12 - sent) && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
        Line.Start(port);
    }

    // The reads of the struck half-block the radio saw.
    int Reads() {
        char block[8];
        std::snprintf(block, sizeof block, "R %04X", GetParam().Address);
        const std::vector<std::string> blocks = Blocks();
        return int(std::count(blocks.begin(), blocks.end(), block));
    }

    // Runs the dialog: OK, then on to the end of the transfer or the first prompt that is not the
    // read's success. A read that succeeded closes itself; otherwise the dialog is cancelled.
    template <class TDialog> void Run(TDialog& dialog, radiotest::TAnsweringPrompts& prompts) {
        testsupport::TScopedModalScript modal;
        modal.Add<TDialog>(
            dialog.GetName(),
            [&](TDialog& shown) {
                shown.btnOk->Click();
                auto succeeded = [&] {
                    const auto shownPrompts = prompts.Prompts();
                    return shownPrompts.size() == 1 && shownPrompts[0].Text == PromptTexts->ReadOk;
                };
                EXPECT_TRUE(DriveUntil(shown, [&] { return succeeded() ? Ended() : !prompts.Prompts().empty(); }));
                if (succeeded())
                    ClockAdvanceMs(shown.CloseTime->GetInterval());
                else
                    shown.btnCancel->Click();
            },
            testsupport::TScopedModalScript::MayStayOpen);
        dialog.ShowModal();
        EXPECT_EQ(dialog.GetWorker(), nullptr);
    }

    TTambor* Grid = MakeGrid();
    TTambor* Staging = MakeGrid();
    std::atomic<int> FStruck{0};
};

// Prompts answered as a user who does not let a radio be overwritten or try again would.
int GiveUp(const TPromptRecord& prompt) {
    const std::vector<int> buttons = PromptButtons(prompt.Flags);
    for (int answer : {IDNO, IDCANCEL})
        if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) return answer;
    return IDOK;
}

TEST_P(RadioReplyReadings, NeitherReadingOfTheBytesIsTheAnswer) {
    const TReadingsCase& c = GetParam();
    radiotest::TAnsweringPrompts prompts(GiveUp);
    std::vector<String> expected;
    if (c.Write) {
        auto dialog = std::make_unique<TfWriteRadio>(nullptr);
        dialog->ChannelGrid = Grid;
        dialog->NoneText = "None";
        Run(*dialog, prompts);
        // Nothing is written: the model record is read before any block.
        const std::vector<std::string> blocks = Blocks();
        EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const std::string& b) { return b[0] != 'R'; }), 0);
    } else {
        AppState->ModelCode = "0000";
        MessageLines->LineA = "BEFORE";
        auto dialog = std::make_unique<TfReadRadio>(nullptr);
        dialog->StagingGrid = Staging;
        Run(*dialog, prompts);
        EXPECT_EQ(dialog->ReadSucceeded, c.Outcome == TReadingsCase::TheRadiosData);
        if (c.Outcome == TReadingsCase::TheRadiosData) {
            TGridCells cells(*Staging);
            EXPECT_EQ(cells.GetForeText(ccRx, 4) + " " + cells.GetForeText(ccTx, 4), "453.01250 463.00000");
            EXPECT_EQ(cells.GetForeText(ccRx, 6) + " " + cells.GetForeText(ccTx, 6), "460.85000 465.85000");
            EXPECT_EQ(AppState->ModelCode, "2475");
        } else {
            EXPECT_EQ(AppState->ModelCode, "0000");
            EXPECT_EQ(MessageLines->LineA, "BEFORE");
        }
    }
    switch (c.Outcome) {
    case TReadingsCase::TheRadiosData: expected = {PromptTexts->ReadOk}; break;
    case TReadingsCase::ReadAgainThenComError: expected = {PromptTexts->ComError}; break;
    case TReadingsCase::AsksBeforeOverwriting: expected = {PromptTexts->Modforce}; break;
    }
    std::vector<String> texts;
    for (const TPromptRecord& prompt : prompts.Prompts())
        texts.push_back(prompt.Text);
    EXPECT_EQ(texts, expected);
    // Read again once where the bytes read two ways.
    const bool twoWays = c.Strike && c.ReadAgain;
    EXPECT_EQ(Reads(), twoWays ? 2 : 1);
}

const std::string OtherData(8, '\x22');

// The rule alone: a later beginning (the echo 00 50 08) with a whole reply of other data behind it,
// or cut short, reads the bytes another way; noise without one, the same reply again, or nothing
// after the reply, does not.
TEST(ReadsAnotherWay, ALaterBeginningWithAWholeReplyOfOtherDataOrCutShort) {
    const Byte echo[3] = {0x00, 0x50, 0x08};
    const std::string channel5 = std::string{'\x57', 0x00, 0x50, 8} + Channel5.substr(0, 8);
    const std::string plain = std::string{'\x57', 0x00, 0x50, 8} + OtherData;
    const struct {
        const char* Name;
        std::string Reply, After;
        bool Another;
    } cases[] = {
        {"channel 5 alone (a beginning inside it, cut short by its end)", channel5, "", false},
        {"channel 5, a stray byte", channel5, "\xA5", true},
        {"channel 5, 3 stray bytes (a whole reply from its fourth byte)", channel5, Noise.substr(0, 3), true},
        {"noise", plain, Noise, false},
        {"the same reply again", plain, plain, false},
        {"a reply of other data", plain, channel5, true},
        {"a reply's beginning alone", plain, plain.substr(0, 4), true},
        {"less than a beginning", plain, plain.substr(0, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = c.Reply + c.After;
        EXPECT_EQ(ReadsAnotherWay(echo, reinterpret_cast<const Byte*>(bytes.data()), 12, Integer(bytes.size())),
                  c.Another);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RadioReplyReadings,
    ::testing::Values(
        TReadingsCase{"Channel5Alone", false, 0x50, {}, false, TReadingsCase::TheRadiosData},
        TReadingsCase{"Channel5With1StrayByte", false, 0x50, StrayBytes(1), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With2StrayBytes", false, 0x50, StrayBytes(2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With3StrayBytes", false, 0x50, StrayBytes(3), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With7StrayBytes", false, 0x50, StrayBytes(7), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With3StrayBytesOnce", false, 0x50, StrayBytes(3), true,
                      TReadingsCase::TheRadiosData},
        TReadingsCase{"SecondReplyInTheSamePiece", false, 0x30, SecondReply(OtherData, -1), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReply2msLater", false, 0x30, SecondReply(OtherData, 2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReply6msLater", false, 0x30, SecondReply(OtherData, 6), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReply12msLater", false, 0x30, SecondReply(OtherData, 12), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"LateCopyOfTheReplysStartOnce", false, 0x30, LateCopyOfTheStart, true,
                      TReadingsCase::TheRadiosData},
        TReadingsCase{"CopyAtOnceBehindTheReplyByteByByte", false, 0x30, CopyAtOnceBehindTheReply(OtherData), false,
                      TReadingsCase::ReadAgainThenComError, true},
        TReadingsCase{"CopyAtOnceBehindTheReplyByteByByteOnce", false, 0x30, CopyAtOnceBehindTheReply(OtherData), true,
                      TReadingsCase::TheRadiosData, true},
        TReadingsCase{"StartBunchedAheadOfTheReplyInOnePacket", false, 0x30, StartBunchedAhead, false,
                      TReadingsCase::TheRadiosData, false, false},
        TReadingsCase{"SecondReplyBunchedInOnePacket", false, 0x30, SecondReplyBunched(OtherData), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReplyBunchedInOnePacketOnce", false, 0x30, SecondReplyBunched(OtherData), true,
                      TReadingsCase::TheRadiosData},
        TReadingsCase{"ModelRecordAlone", true, 0x3D0, {}, false, TReadingsCase::AsksBeforeOverwriting},
        TReadingsCase{"ModelRecordWithTheDatasBunchedInOnePacket", true, 0x3D0, SecondReplyBunched(UhfRecord.substr(0, 8)),
                      false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatasAtOnceBehindItByteByByte", true, 0x3D0,
                      CopyAtOnceBehindTheReply(UhfRecord.substr(0, 8)), false, TReadingsCase::ReadAgainThenComError,
                      true},
        TReadingsCase{"ModelRecordWithTheDatasAtOnceBehindItByteByByteOnce", true, 0x3D0,
                      CopyAtOnceBehindTheReply(UhfRecord.substr(0, 8)), true, TReadingsCase::AsksBeforeOverwriting,
                      true},
        TReadingsCase{"ModelRecordWithTheDatasInTheSamePiece", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), -1),
                      false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas2msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas6msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 6), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas12msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 12), false,
                      TReadingsCase::ReadAgainThenComError}),
    [](const ::testing::TestParamInfo<TReadingsCase>& info) { return std::string(info.param.Name); });

} // namespace

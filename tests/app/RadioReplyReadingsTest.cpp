// A read reply whose bytes, with what came after them until the acknowledgement's answer, can be
// read as two different replies: the block's data hold the block's own echo and stray bytes come
// in the pause after it or bunched behind it faster than the line, or a second whole reply with the echo and other data comes (a second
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
// The first half of channel 6, whose data end with the read's own echo (00 60 08).
const std::string Channel6EchoAtEnd("\x50\x12\x30\x45\x46\x00\x60\x08\x70\x06\x23\x80\x0B\xFF\xFF\xFF", 16);
// The first half of channel 8, whose data hold the read's own echo (00 70 08) inside.
const std::string Channel8EchoInside("\x46\x00\x70\x08\x46\x00\x50\x58\x70\x06\x23\x80\x0B\xFF\xFF\xFF", 16);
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
// comes, and `copies` whole replies of other data at once behind the last: in one piece with it,
// faster than the line can carry them.
TStrike CopyAtOnceBehindTheReply(std::string other, int copies = 1) {
    return [other, copies](const std::string& reply) {
        std::vector<TRadioChunk> pieces;
        for (std::size_t i = 0; i + 1 < reply.size(); ++i)
            pieces.push_back({0.0, reply.substr(i, 1)});
        std::string last = reply.substr(reply.size() - 1);
        for (int i = 0; i < copies; ++i)
            last += reply.substr(0, 4) + other;
        pieces.push_back({-double(last.size() - 1) * TRadioCore::PacedByteMs, last});
        return pieces;
    };
}

// A copy of the reply's beginning bunched ahead of the reply in one packet, which comes once the line
// can have carried the reply alone: the bytes read as the reply, and as a reply made of the copy and
// the reply's first 8 bytes, whose data hold the echo; by the line's timing they are that reply
// with 4 bytes bunched behind it as well (BunchedBehind).
std::vector<TRadioChunk> StartBunchedAhead(const std::string& reply) {
    return {{-4 * TRadioCore::PacedByteMs, reply.substr(0, 4) + reply}};
}

// `count` bytes bunched behind the reply in one packet that comes once the line can have carried the
// reply alone: faster than the line (an adapter, or a simulator, that replays its buffer).
TStrike BunchedBehind(std::size_t count) {
    return [count](const std::string& reply) {
        return std::vector<TRadioChunk>{
            {-double(count) * TRadioCore::PacedByteMs, reply + std::string(count, '\xA5')}};
    };
}

// A second whole reply of other data in a piece of its own behind the reply, at the same moment
// (a clock that did not move between them); see StillClock.
TStrike SecondReplyAtTheSameMoment(std::string other) {
    return [other](const std::string& reply) {
        return std::vector<TRadioChunk>{{0.0, reply},
                                        {-12 * TRadioCore::PacedByteMs, reply.substr(0, 4) + other}};
    };
}

// `copies` whole replies of other data right behind the reply, all in one packet that comes once
// the line can have carried the first alone: any of them came before the radio could have answered.
TStrike SecondReplyBunched(std::string other, int copies = 1) {
    return [other, copies](const std::string& reply) {
        std::string behind;
        for (int i = 0; i < copies; ++i)
            behind += reply.substr(0, 4) + other;
        return std::vector<TRadioChunk>{{-double(behind.size()) * TRadioCore::PacedByteMs, reply + behind}};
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
    // With ByteByByte: once the reply came, the worker waits until the pieces behind it are in the
    // port, so that the program's clock stands still from the reply to them.
    bool StillClock = false;
};
void PrintTo(const TReadingsCase& c, std::ostream* out) { *out << c.Name; }

// Runs a dialog: OK, then on to the end of the transfer or the first prompt that is not the read's
// success. A read that succeeded closes itself; otherwise the dialog is cancelled.
class TDialogRunTest : public radiotest::TRadioLinkTest {
protected:
    template <class TDialog> void Run(TDialog& dialog, radiotest::TAnsweringPrompts& prompts) {
        FPort = dialog.myPort;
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

    std::atomic<TQelComPort*> FPort{nullptr};
};

class RadioReplyReadings : public TDialogRunTest, public ::testing::WithParamInterface<TReadingsCase> {
protected:
    RadioReplyReadings() {
        Line.WithCore([](TRadioCore& core) { core.SetModelCode("2475"); });
        SetImage(0x30, Channel3);
        SetImage(0x50, Channel5);
        if (GetParam().Address == 0x60) SetImage(0x60, Channel6EchoAtEnd);
        if (GetParam().Address == 0x70) SetImage(0x70, Channel8EchoInside);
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
        if (!GetParam().StillClock) return;
        // Held at the struck reply until the line has sent what comes behind it and the port has it:
        // nothing moves the clock meanwhile.
        const std::string echo{char(address >> 8), char(address & 0xFF), 8};
        RadioWorkerStepHook = [this, &awaited, echo](TRadioWorkerStep step) {
            if (step != TRadioWorkerStep::Replied || awaited.RxBuffer[0] == 0x06 ||
                !std::equal(echo.begin(), echo.end(), awaited.RxBuffer.begin() + 1))
                return;
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Line.Answering() && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (TQelComPort* port = FPort) port->GetDispatcher()->TakeInEarliestArrival(1);
        };
    }

    // The reads of the struck half-block the radio saw.
    int Reads() {
        char block[8];
        std::snprintf(block, sizeof block, "R %04X", GetParam().Address);
        const std::vector<std::string> blocks = Blocks();
        return int(std::count(blocks.begin(), blocks.end(), block));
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

// The rule alone, over bytes stamped as the port would: each piece from the device at a moment
// counted from the one the radio could first have had the command.
struct TPiece {
    Int64 AtMicros;
    std::string Bytes;
};

// A byte every 1.146 ms, the line's pace, from the moment the first can have come.
std::vector<TPiece> Paced(const std::string& bytes, Int64 fromMicros = 0) {
    std::vector<TPiece> pieces;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        pieces.push_back({fromMicros + Int64(i + 1) * 1146, bytes.substr(i, 1)});
    return pieces;
}

TLineLog LogOf(const std::vector<TPiece>& pieces) {
    TLineLog log;
    for (const TPiece& piece : pieces)
        for (char c : piece.Bytes)
            log.Add(Byte(c), piece.AtMicros, AnswerBytesPossible(piece.AtMicros));
    return log;
}

TEST(WeighReadings, EveryReadingOfTheBytesIsWeighedAgainstTheReplyTaken) {
    const Byte echo[3] = {0x00, 0x50, 0x08};
    const std::string head{'\x57', 0x00, 0x50, 8};
    const std::string plain = head + OtherData;
    // The block's data hold the read's own echo at their start (channel 5), inside, at their end.
    const std::string echoAtStart = head + Channel5.substr(0, 8);
    const std::string echoInside = head + std::string("\x46\x00\x50\x08\x46\x00\x50\x58", 8);
    const std::string echoAtEnd = head + std::string("\x46\x00\x50\x58\x46\x00\x50\x08", 8);
    const std::string copy = head + std::string(8, '\x33');
    // A copy whose own data hold the echo.
    const std::string copyWithEcho = head + std::string("\x33\x00\x50\x08\x33\x33\x33\x33", 8);
    // When the line can have carried a whole reply back.
    const Int64 whole = 12 * 1146;
    // The reply at the line's pace, and what comes at once with its last byte, in one piece.
    const auto atOnceBehind = [](const std::string& reply, const std::string& behind) {
        std::vector<TPiece> pieces = Paced(reply.substr(0, 11));
        pieces.push_back({12 * 1146, reply.substr(11) + behind});
        return pieces;
    };
    const auto withLater = [](std::vector<TPiece> pieces, const std::string& later) {
        pieces.push_back({40000, later});
        return pieces;
    };
    const struct {
        const char* Name;
        std::vector<TPiece> Pieces;
        Integer Answer;
        bool Disagree;
    } cases[] = {
        {"a reply at the line's pace", Paced(plain), 0, false},
        {"a reply in one piece once the line can have carried it", {{whole, plain}}, 0, false},
        {"a reply in one piece before the line can have carried it", {{whole / 2, plain}}, -1, false},
        {"noise bunched ahead of the reply in its piece", {{whole, Noise.substr(0, 5) + plain}}, 5, false},
        {"a copy of the beginning bunched ahead of the reply in its piece", {{whole, head + plain}}, 0, true},
        {"noise after the reply", withLater(Paced(plain), Noise), 0, false},
        {"the same reply again at once (a radio answering twice)", atOnceBehind(plain, plain), 0, false},
        {"less than a beginning after the reply", withLater(Paced(plain), head.substr(0, 3)), 0, false},
        {"a beginning after the reply, cut short", withLater(Paced(plain), head), 0, true},
        {"a reply of other data later", withLater(Paced(plain), copy), 0, true},
        {"a copy at once behind the reply", atOnceBehind(plain, copy), 0, true},
        {"two identical copies at once behind the reply", atOnceBehind(plain, copy + copy), 0, true},
        {"a copy holding the echo at once behind the reply", atOnceBehind(plain, copyWithEcho), 0, true},
        {"a reply and a copy in one piece once the line can have carried one", {{whole, plain + copy}}, 0, true},
        {"the echo at the data's start, alone", Paced(echoAtStart), 0, false},
        {"the echo inside the data, alone", Paced(echoInside), 0, false},
        {"the echo at the data's end, alone", Paced(echoAtEnd), 0, false},
        {"the echo at the data's start, a stray byte later", withLater(Paced(echoAtStart), "\xA5"), 0, true},
        {"the echo at the data's start, a copy at once behind", atOnceBehind(echoAtStart, copy), 0, true},
        {"the echo inside the data, a copy at once behind", atOnceBehind(echoInside, copy), 0, true},
        {"the echo at the data's end, a copy at once behind", atOnceBehind(echoAtEnd, copy), 0, true},
        {"the echo at the data's start, two copies at once behind", atOnceBehind(echoAtStart, copy + copy), 0, true},
        {"the echo at the data's start, and a copy in one piece", {{whole, echoAtStart + copy}}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TReadings readings = WeighReadings(TReplyStart::ReadEcho, echo, 12, LogOf(c.Pieces));
        EXPECT_EQ(readings.Answer, c.Answer);
        EXPECT_EQ(readings.Disagree, c.Disagree);
    }
    // A reply whose data hold its echo, in one piece with bytes bunched behind it faster than the line
    // can carry them: its own bytes came in time, and so did the reading that begins at the echo
    // inside it (whole, or cut short with more bytes than the reply): they disagree.
    for (const std::string& reply : {echoAtStart, echoInside, echoAtEnd})
        for (const std::size_t behind : {3, 4, 8}) {
            SCOPED_TRACE(radiotest::Hex(reply) + " with " + std::to_string(behind) + " bytes bunched behind");
            const TReadings readings = WeighReadings(TReplyStart::ReadEcho, echo, 12,
                                                     LogOf({{whole, reply + std::string(behind, '\xA5')}}));
            EXPECT_EQ(readings.Answer, 0);
            EXPECT_TRUE(readings.Disagree);
        }
}

// Bytes past what the log holds are not known: no reading of them is settled.
TEST(WeighReadings, BytesBeyondTheLogDisagree) {
    const Byte echo[3] = {0x00, 0x50, 0x08};
    const std::string plain = std::string{'\x57', 0x00, 0x50, 8} + OtherData;
    std::vector<TPiece> pieces = Paced(plain);
    pieces.push_back({40000, std::string(std::size_t(TLineLog::Capacity), '\xA5')});
    const TReadings readings = WeighReadings(TReplyStart::ReadEcho, echo, 12, LogOf(pieces));
    EXPECT_EQ(readings.Answer, 0);
    EXPECT_TRUE(readings.Disagree);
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
        TReadingsCase{"Channel5WithACopyAtOnceBehindItByteByByte", false, 0x50, CopyAtOnceBehindTheReply(OtherData),
                      false, TReadingsCase::ReadAgainThenComError, true},
        TReadingsCase{"Channel5WithACopyAtOnceBehindItByteByByteOnce", false, 0x50,
                      CopyAtOnceBehindTheReply(OtherData), true, TReadingsCase::TheRadiosData, true},
        TReadingsCase{"Channel5WithASecondReplyBunchedInOnePacket", false, 0x50, SecondReplyBunched(OtherData), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5WithTwoCopiesBunchedInOnePacket", false, 0x50, SecondReplyBunched(OtherData, 2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoAtTheDataEndWithASecondReplyBunchedInOnePacket", false, 0x60, SecondReplyBunched(OtherData),
                      false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoAtTheDataEndWithACopyAtOnceBehindItByteByByte", false, 0x60,
                      CopyAtOnceBehindTheReply(OtherData), false, TReadingsCase::ReadAgainThenComError, true},
        TReadingsCase{"TwoCopiesBunchedInOnePacket", false, 0x30, SecondReplyBunched(OtherData, 2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"TwoCopiesAtOnceBehindTheReplyByteByByte", false, 0x30, CopyAtOnceBehindTheReply(OtherData, 2),
                      false, TReadingsCase::ReadAgainThenComError, true},
        TReadingsCase{"StartBunchedAheadOfTheReplyInOnePacket", false, 0x30, StartBunchedAhead, false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With3BytesBunchedBehind", false, 0x50, BunchedBehind(3), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With4BytesBunchedBehind", false, 0x50, BunchedBehind(4), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With8BytesBunchedBehind", false, 0x50, BunchedBehind(8), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"Channel5With4BytesBunchedBehindOnce", false, 0x50, BunchedBehind(4), true,
                      TReadingsCase::TheRadiosData},
        TReadingsCase{"EchoInsideTheDataWith3BytesBunchedBehind", false, 0x70, BunchedBehind(3), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoInsideTheDataWith4BytesBunchedBehind", false, 0x70, BunchedBehind(4), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoInsideTheDataWith8BytesBunchedBehind", false, 0x70, BunchedBehind(8), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoAtTheDataEndWith3BytesBunchedBehind", false, 0x60, BunchedBehind(3), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoAtTheDataEndWith4BytesBunchedBehind", false, 0x60, BunchedBehind(4), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"EchoAtTheDataEndWith8BytesBunchedBehind", false, 0x60, BunchedBehind(8), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReplyAtTheSameMomentAfterTheReplyWasTaken", false, 0x30,
                      SecondReplyAtTheSameMoment(OtherData), false, TReadingsCase::ReadAgainThenComError, true, true,
                      true},
        TReadingsCase{"SecondReplyBunchedInOnePacket", false, 0x30, SecondReplyBunched(OtherData), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"SecondReplyBunchedInOnePacketOnce", false, 0x30, SecondReplyBunched(OtherData), true,
                      TReadingsCase::TheRadiosData},
        TReadingsCase{"ModelRecordAlone", true, 0x3D0, {}, false, TReadingsCase::AsksBeforeOverwriting},
        TReadingsCase{"ModelRecordWithTheDatasBunchedInOnePacket", true, 0x3D0, SecondReplyBunched(UhfRecord.substr(0, 8)),
                      false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTwoCopiesOfTheDatasBunchedInOnePacket", true, 0x3D0,
                      SecondReplyBunched(UhfRecord.substr(0, 8), 2), false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatasAtOnceBehindItByteByByte", true, 0x3D0,
                      CopyAtOnceBehindTheReply(UhfRecord.substr(0, 8)), false, TReadingsCase::ReadAgainThenComError,
                      true},
        TReadingsCase{"ModelRecordWithTheDatasAtOnceBehindItByteByByteOnce", true, 0x3D0,
                      CopyAtOnceBehindTheReply(UhfRecord.substr(0, 8)), true, TReadingsCase::AsksBeforeOverwriting,
                      true},
        TReadingsCase{"ModelRecordWithTwoCopiesOfTheDatasAtOnceBehindItByteByByte", true, 0x3D0,
                      CopyAtOnceBehindTheReply(UhfRecord.substr(0, 8), 2), false,
                      TReadingsCase::ReadAgainThenComError, true},
        TReadingsCase{"ModelRecordWithTheDatasInTheSamePiece", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), -1),
                      false, TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas2msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 2), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas6msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 6), false,
                      TReadingsCase::ReadAgainThenComError},
        TReadingsCase{"ModelRecordWithTheDatas12msLater", true, 0x3D0, SecondReply(UhfRecord.substr(0, 8), 12), false,
                      TReadingsCase::ReadAgainThenComError}),
    [](const ::testing::TestParamInfo<TReadingsCase>& info) { return std::string(info.param.Name); });

// Once the answer's time is up, the bytes held are the answer only where they read one way. An
// identification naming no model the program knows, with two bytes behind it in its piece, reads
// as three answers: the communication error, not a verdict on the radio's model from one of them.
class RadioAnswerTimeOut : public TDialogRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RadioAnswerTimeOut, BytesThatReadSeveralWaysAreNoAnswer) {
    AddFault("unknown-model");
    AddFault("extra-bytes");
    radiotest::TAnsweringPrompts prompts(GiveUp);
    if (GetParam()) {
        auto dialog = std::make_unique<TfWriteRadio>(nullptr);
        dialog->ChannelGrid = MakeGrid();
        dialog->NoneText = "None";
        Run(*dialog, prompts);
    } else {
        auto dialog = std::make_unique<TfReadRadio>(nullptr);
        dialog->StagingGrid = MakeGrid();
        Run(*dialog, prompts);
    }
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->ComError);
    EXPECT_EQ(Commands(), "HI");
}

INSTANTIATE_TEST_SUITE_P(ReadAndWrite, RadioAnswerTimeOut, ::testing::Bool());

} // namespace

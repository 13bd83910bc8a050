/*
 * Table-driven tests of the simulated radio's core: each case feeds byte strings at absolute times
 * into a fresh TRadioCore and compares every reply, the final state and the log. Together they
 * cover the handshake and code entry, identification, the acknowledgement that starts programming
 * mode, block reads and writes, the silence that ends a mode, fault injection, pacing and
 * splitting of replies, and the bytes the simulator fills in itself. Further tests cover parsing
 * fault specs and command-line options, saving and loading the memory image, and checking that the
 * entry code appears verbatim in neither binary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/EntryCode.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/radio-sim/SimTestSupport.h"
#include "tools/radio-sim/RadioCore.h"
#include "tools/radio-sim/RadioOptions.h"

namespace {

using simtest::Block;
using simtest::Handshake;
using simtest::ReadReply;
using simtest::WriteAnswer;

// The single byte both the handshake and each later acknowledgement are answered with in the cases
// below.
const std::string Ack = "\x06";
// The identification for the default model code; cases with another model build theirs with
// simtest::Ident(code).
const std::string Ident = simtest::Ident();
// Written at 0x100 before most cases, so a read there has known data while the rest of a fresh
// image reads as 0xFF.
const std::string Half = "\x11\x22\x33\x44\x55\x66\x77\x88";
const std::string Inverted = "\xEE\xDD\xCC\xBB\xAA\x99\x88\x77"; // Half's bits inverted

// Bytes arriving at a time, and the reply they get.
struct TTimedStep {
    // An absolute time on the core's clock, not a gap; silence is measured between consecutive
    // TimeMs values.
    double TimeMs;
    std::string In;
    std::string Out;
};

// Takes the left list by value and appends to it, so chains like Enter() + ... + Enter(40) build
// one step list without touching the operands.
template <class T> std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Handshake, identification and the first acknowledgement, 10 ms apart from `start`.
std::vector<TTimedStep> Enter(double start = 0) {
    // The third step's 0x06 is the first acknowledgement, which takes the core into Programming,
    // as the state of the cases that end after Enter() shows.
    return {{start, Handshake(), Ack}, {start + 10, "\x02", Ident}, {start + 20, "\x06", Ack}};
}

TEST(RadioCoreTest, AnswersTheProtocolAndWatchesTheSilence) {
    const std::string code = EntryCode();
    // The handshake is 0x02 followed by the code (see the letter-by-letter case), so index 1 is
    // the code's first letter and index 7 its last.
    std::string wrongFirst = Handshake();
    // Flipping between 'A' and 'B' always yields a different letter, whatever the code holds at
    // that position.
    wrongFirst[1] = char(wrongFirst[1] == 'A' ? 'B' : 'A');
    std::string wrongLast = Handshake();
    wrongLast[7] = char(wrongLast[7] == 'A' ? 'B' : 'A');
    struct Case {
        const char* Name;
        std::vector<TTimedStep> Steps;
        TRadioState After;
    };
    // Times are in milliseconds with the default 500 ms silence: after Enter()'s last byte at 20,
    // a byte at 519 is 499 ms later and keeps programming mode, one at 520 is 500 ms later and
    // ends it.
    const std::vector<Case> cases = {
        {"the right code", {{0, Handshake(), Ack}}, TRadioState::Entered},
        {"the code letter by letter, 200 ms after the 0x02",
         {{0, "\x02", ""},
          {200, code.substr(0, 1), ""},
          {202, code.substr(1, 5), ""},
          {210, code.substr(6), Ack}},
         TRadioState::Entered},
        {"a wrong first letter, silently; the next attempt is answered",
         {{0, wrongFirst, ""}, {5, Handshake(), Ack}},
         TRadioState::Entered},
        {"a wrong last letter", {{0, wrongLast, ""}}, TRadioState::Idle},
        {"noise before the handshake",
         {{0, std::string("\x06R\x01\x00\x08E", 6), ""}, {5, Handshake(), Ack}},
         TRadioState::Entered},
        {"the identification", {{0, Handshake(), Ack}, {10, "\x02", Ident}}, TRadioState::Identified},
        {"a byte other than 0x02 instead of the identification request",
         {{0, Handshake(), Ack}, {10, "\x06", ""}, {20, "\x02", ""}},
         TRadioState::Code},
        {"no limit before the first 0x06",
         {{0, Handshake(), Ack}, {10, "\x02", Ident}, {3600000, "\x06", Ack}},
         TRadioState::Programming},
        {"another byte before the first 0x06 is read again from idle",
         {{0, Handshake(), Ack}, {10, "\x02", Ident}, {20, Handshake(), Ack}, {30, "\x02", Ident}},
         TRadioState::Identified},
        {"a command letter before the first 0x06 is no command",
         {{0, Handshake(), Ack}, {10, "\x02", Ident}, {20, Block('R', 0x100), ""}, {30, "\x06", ""}},
         TRadioState::Idle},
        {"a read, then the exchange",
         Enter() +
             std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)}, {40, "\x06", Ack}},
         TRadioState::Programming},
        {"a write answered by one byte, read back",
         Enter() + std::vector<TTimedStep>{{30, Block('W', 0x110, "ABCDEFGH"), WriteAnswer()},
                                           {40, Block('R', 0x110), ReadReply(0x110, "ABCDEFGH")}},
         TRadioState::Programming},
        {"a settings write",
         Enter() + std::vector<TTimedStep>{{30, Block('Y', 0x2B8, "abcdefgh"), WriteAnswer()},
                                           {40, Block('R', 0x2B8), ReadReply(0x2B8, "abcdefgh")}},
         TRadioState::Programming},
        {"a command in pieces",
         Enter() + std::vector<TTimedStep>{{30, "W\x01", ""},
                                           {35,
                                            "\x10\x08"
                                            "ABC",
                                            ""},
                                           {40, "DEFGH", WriteAnswer()}},
         TRadioState::Programming},
        {"'E' gets no answer and ends programming mode",
         Enter() + std::vector<TTimedStep>{{30, "E", ""}, {40, "\x06", ""}, {50, Block('R', 0x100), ""}},
         TRadioState::Idle},
        {"a second transfer after 'E'", Enter() + std::vector<TTimedStep>{{30, "E", ""}} + Enter(40),
         TRadioState::Programming},
        {"499 ms of silence in programming mode are not enough",
         Enter() + std::vector<TTimedStep>{{519, "\x06", Ack}}, TRadioState::Programming},
        {"500 ms of silence in programming mode end it",
         Enter() + std::vector<TTimedStep>{{520, "\x06", ""}, {530, "\x06", ""}}, TRadioState::Idle},
        {"500 ms of silence inside a command: the rest is not taken as its address",
         Enter() + std::vector<TTimedStep>{{30, "R", ""},
                                           {530, std::string("\x01\x00\x08", 3), ""},
                                           {540, "\x06", ""}},
         TRadioState::Idle},
        {"silence while the code comes", {{0, "\x02", ""}, {500, code, ""}}, TRadioState::Idle},
        {"silence before the identification request",
         {{0, Handshake(), Ack}, {500, "\x02", ""}},
         TRadioState::Code},
        {"a new attempt's handshake in programming mode is no command",
         Enter() + std::vector<TTimedStep>{{30, "\x02", ""}, {230, code, Ack}, {240, "\x02", Ident}},
         TRadioState::Identified},
        {"a block length other than 8",
         Enter() + std::vector<TTimedStep>{{30, std::string("R\x01\x00\x10", 4), ""}, {40, "\x06", ""}},
         TRadioState::Idle},
        {"addresses past the memory are not answered",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x3FC), ""},
                                           {40, Block('W', 0xFFF8, "ABCDEFGH"), ""},
                                           {50, "\x06", Ack},
                                           {60, Block('R', 0x3F8), ReadReply(0x3F8, std::string(8, '\xFF'))}},
         TRadioState::Programming},
    };
    // Each case gets a new core, so no state or fault carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRadioCore core;
        core.Image().Write(0x100, Half);
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            // Only the concatenated bytes are compared here, not how Feed divides them into
            // chunks.
            const TRadioOutput out = core.Feed(c.Steps[i].In, c.Steps[i].TimeMs);
            EXPECT_EQ(out.Bytes(), c.Steps[i].Out);
            // No case in this table pulls the cable, so every reply must leave Unplug false.
            EXPECT_FALSE(out.Unplug);
        }
        EXPECT_EQ(core.GetState(), c.After);
    }
}

// With a 50 ms silence, a gap of 49 ms is still inside programming mode and one of 50 ms ends it.
TEST(RadioCoreTest, SettingsChangeTheIdentificationAndTheSilence) {
    TRadioCore core;
    core.SetModelCode("1475");
    core.SetSilenceMs(50);
    EXPECT_EQ(core.Feed(Handshake(), 0).Bytes(), Ack);
    // 49 ms after the handshake, one under the shortened silence, the request is still answered,
    // with the set model code.
    EXPECT_EQ(core.Feed("\x02", 49).Bytes(), simtest::Ident("1475"));
    // The 4951 ms gap before the first acknowledgement is allowed because no limit applies before
    // it.
    EXPECT_EQ(core.Feed("\x06", 5000).Bytes(), Ack);
    EXPECT_EQ(core.Feed("\x06", 5049).Bytes(), Ack);
    // 5099 − 5049 = 50 ms of silence ends programming mode, so this 0x06 gets nothing.
    EXPECT_EQ(core.Feed("\x06", 5099).Bytes(), "");
    EXPECT_EQ(core.GetState(), TRadioState::Idle);
}

// The OnLog callback must see every entry as it is appended, in the same order as Log().
TEST(RadioCoreTest, LogsEveryCommandAndReplyInOrder) {
    TRadioCore core;
    std::vector<TRadioLogKind> seen;
    // Only the kinds are collected, to compare with the stored log entry by entry.
    core.OnLog = [&](const TRadioLogEntry& entry) { seen.push_back(entry.Kind); };
    // The final 0x06 comes after 'E' has ended programming mode, so it adds no entry: the expected
    // list stops at rlEnd.
    for (const TTimedStep& step : Enter() + std::vector<TTimedStep>{{30, Block('R', 0x100), ""},
                                                                    {40, Block('W', 0x110, Half), ""},
                                                                    {50, Block('Y', 0x2B0, "ABCDEFGH"), ""},
                                                                    {60, "E", ""},
                                                                    {1000, "\x06", ""}})
        core.Feed(step.In, step.TimeMs);
    struct Expected {
        TRadioLogKind Kind;
        double TimeMs;
        int Address;
        std::string Data;
    };
    // Address is -1 for entries that carry none; the read at 0x100 replies 0xFF bytes because this
    // core never had Half written there.
    const std::vector<Expected> expected = {
        {rlHandshake, 0, -1, ""},
        {rlReply, 0, -1, Ack},
        {rlIdentify, 10, -1, ""},
        {rlReply, 10, -1, Ident},
        {rlAck, 20, -1, ""},
        {rlReply, 20, -1, Ack},
        {rlRead, 30, 0x100, ""},
        {rlReply, 30, -1, ReadReply(0x100, std::string(8, '\xFF'))},
        {rlWrite, 40, 0x110, Half},
        {rlReply, 40, -1, WriteAnswer()},
        {rlWriteSettings, 50, 0x2B0, "ABCDEFGH"},
        {rlReply, 50, -1, WriteAnswer()},
        {rlEnd, 60, -1, ""},
    };
    const auto& log = core.Log();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].Kind, expected[i].Kind);
        EXPECT_EQ(log[i].TimeMs, expected[i].TimeMs);
        EXPECT_EQ(log[i].Address, expected[i].Address);
        EXPECT_EQ(log[i].Data, expected[i].Data);
        EXPECT_EQ(seen[i], log[i].Kind);
    }
    // The log line shows the time with one decimal, the command letter, the address as four
    // hexadecimal digits and the data as spaced byte pairs.
    EXPECT_EQ(FormatRadioLogEntry(log[8]), "      40.0 ms  W          0x0110  11 22 33 44 55 66 77 88");
    EXPECT_EQ(FormatRadioLogEntry(log[12]), "      60.0 ms  E");
    // Three block commands were logged: the read, the write and the settings write; 'E' and the
    // acknowledgements are not counted.
    EXPECT_EQ(core.BlockCount(), 3);
}

// The bytes a program gives no meaning (a read reply's first, a write's answer, the
// identification around the model code) are the simulator's own by default, unlike the
// command's letter and the acknowledgement; set, they are what a radio of that kind sends; drawn,
// they change from reply to reply, the same for the same seed. The address and the length are
// echoed whatever the first byte is.
TEST(RadioCoreTest, BytesWithoutAMeaningAreTheSimulatorsOwnOrDrawn) {
    // The identification, then every reply of 24 reads and 24 writes.
    auto converse = [](TRadioCore& core) {
        std::vector<std::string> replies;
        // The handshake's answer is not collected: replies[0] is the identification, then read i's
        // reply sits at 1 + 2i and write i's at 2 + 2i.
        core.Feed(Handshake(), 0);
        replies.push_back(core.Feed("\x02", 10).Bytes());
        core.Feed("\x06", 20);
        for (int i = 0; i < 24; ++i) {
            // Times 30 + i keep every gap far under the silence, so all 48 commands stay in
            // programming mode.
            replies.push_back(core.Feed(Block('R', 0x100 + 8 * i), 30 + i).Bytes());
            replies.push_back(core.Feed(Block('W', 0x200 + 8 * i, Half), 30 + i).Bytes());
        }
        return replies;
    };
    const TRadioFreeBytes defaults;
    // The defaults must differ from the set values used below, or the set case could pass without
    // SetFreeBytes having any effect.
    EXPECT_NE(defaults.ReadLead, 'R');
    EXPECT_NE(defaults.WriteAnswer, 0x06);
    EXPECT_NE(defaults.IdentFrame, "PS01");
    {
        TRadioCore core;
        const std::vector<std::string> replies = converse(core);
        EXPECT_EQ(replies[0], Ident);
        // The read reply keeps the default lead byte but still echoes address and length before
        // the 0xFF data of the fresh image.
        EXPECT_EQ(replies[1], ReadReply(0x100, std::string(8, '\xFF')));
        EXPECT_EQ(replies[1][0], char(defaults.ReadLead));
        EXPECT_EQ(replies[2], WriteAnswer());
    }
    {
        SCOPED_TRACE("set");
        TRadioCore core;
        core.SetModelCode("1475");
        // With the frame "PS01" the model code goes in after the frame's first byte, so "1475"
        // gives "P1475S01".
        core.SetFreeBytes({'R', 0x06, "PS01"});
        const std::vector<std::string> replies = converse(core);
        EXPECT_EQ(replies[0], "P1475S01");
        // With 'R' as lead the read reply becomes identical to the read command followed by its
        // data.
        EXPECT_EQ(replies[1], Block('R', 0x100, std::string(8, '\xFF')));
        EXPECT_EQ(replies[2], Ack);
    }
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("drawn, seed " + std::to_string(seed));
        // -1 for a byte and an empty frame select drawing from the seed; the model code stays the
        // default "2475" inside the drawn frame.
        const TRadioFreeBytes drawn{-1, -1, "", seed};
        TRadioCore core;
        core.SetFreeBytes(drawn);
        const std::vector<std::string> replies = converse(core);
        ASSERT_EQ(replies[0].size(), 8u);
        EXPECT_EQ(replies[0].substr(1, 4), "2475");
        std::set<char> leads, answers;
        for (int i = 0; i < 24; ++i) {
            const std::string& read = replies[std::size_t(1 + 2 * i)];
            // Everything after the lead byte must still echo the address and length, whatever lead
            // was drawn.
            EXPECT_EQ(read.substr(1), Block('R', 0x100 + 8 * i, std::string(8, '\xFF')).substr(1)) << i;
            leads.insert(read[0]);
            const std::string& write = replies[std::size_t(2 + 2 * i)];
            ASSERT_EQ(write.size(), 1u);
            answers.insert(write[0]);
        }
        // More than 12 distinct values among 24 replies shows that the byte is drawn anew per
        // reply rather than once.
        EXPECT_GT(leads.size(), 12u);
        EXPECT_GT(answers.size(), 12u);
        TRadioCore again;
        again.SetFreeBytes(drawn);
        // A new core with the same seed must repeat the whole conversation byte for byte; a
        // different seed must not.
        EXPECT_EQ(converse(again), replies);
        TRadioCore other;
        other.SetFreeBytes({-1, -1, "", seed + 10});
        EXPECT_NE(converse(other), replies);
    }
}

TEST(RadioCoreTest, ShapesRepliesIntoPiecesAndPacesThem) {
    const std::string reply = ReadReply(0x100, std::string(8, '\xFF'));
    struct Case {
        const char* Name;
        bool Pacing;
        std::vector<int> Pieces;
        std::vector<TRadioChunk> Expected;
        double LateMs = 0; // the late reply's pause, from the block command on
        const char* Noise = ""; // a noise fault after the reply, from the block command on
    };
    // One byte's time on the line; every expected delay below is a multiple of it plus the fault's
    // gap or delay.
    const double b = TRadioCore::PacedByteMs;
    std::vector<TRadioChunk> paced;
    for (std::size_t i = 0; i < reply.size(); ++i)
        paced.push_back({b, reply.substr(i, 1)});
    std::vector<TRadioChunk> pacedSplit = paced;
    // Splitting a paced reply adds the 20 ms gap only to the first byte of the second and third
    // pieces, at indices 5 and 10 for 5/5/2.
    pacedSplit[5].DelayMs = 20 + b;
    pacedSplit[10].DelayMs = 20 + b;
    const std::vector<Case> cases = {
        // Unpaced, each piece goes out whole once the line has carried it.
        {"whole", false, {}, {{12 * b, reply}}},
        {"5/5/2",
         false,
         {5, 5, 2},
         {{5 * b, reply.substr(0, 5)}, {20 + 5 * b, reply.substr(5, 5)}, {20 + 2 * b, reply.substr(10)}}},
        {"the rest as one more piece",
         false,
         {3},
         {{3 * b, reply.substr(0, 3)}, {20 + 9 * b, reply.substr(3)}}},
        {"pieces longer than the reply",
         false,
         {10, 10},
         {{10 * b, reply.substr(0, 10)}, {20 + 2 * b, reply.substr(10)}}},
        {"paced", true, {}, paced},
        {"paced and split", true, {5, 5, 2}, pacedSplit},
        {"late", false, {}, {{90 + 12 * b, reply}}, 90},
        {"late and split",
         false,
         {5, 7},
         {{90 + 5 * b, reply.substr(0, 5)}, {20 + 7 * b, reply.substr(5)}},
         90},
        // Noise follows the reply's last byte after its delay.
        {"noise after it",
         false,
         {},
         {{12 * b, reply}, {3.5, "\x15\x15"}},
         0,
         ",delay=3.5,jitter=0,bytes=1515"},
        // Or a copy of the reply to the next half-block's read, its data inverted: whole once the
        // line can have carried it, later than the delay.
        {"a copy of the next reply after it",
         false,
         {},
         {{12 * b, reply}, {12 * b, ReadReply(0x108, std::string(8, '\0'))}},
         0,
         ",delay=3.5,jitter=0,copy"},
        // Paced, its last byte comes at the delay.
        {"paced, noise after it",
         true,
         {},
         paced + std::vector<TRadioChunk>{{3.5 - 2 * b, "\xA5"}, {b, "\x5A"}, {b, std::string(1, '\0')}},
         0,
         ",delay=3.5,jitter=0"},
        // Sooner than the line can bring it: its first byte a byte time after the reply's last.
        {"paced, noise due sooner than the line brings it",
         true,
         {},
         paced + std::vector<TRadioChunk>{{b, "\xA5"}, {b, "\x5A"}, {b, std::string(1, '\0')}},
         0,
         ",delay=1,jitter=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRadioCore core;
        core.SetPacing(c.Pacing);
        if (!c.Pieces.empty()) {
            TRadioFault split;
            split.Kind = rfSplitReplies;
            split.Pieces = c.Pieces;
            split.GapMs = 20;
            // An existing comment covers FromBlock; GapMs above is the 20 ms every expected split
            // delay contains.
            split.FromBlock = 1; // the read is the first block command
            core.AddFault(split);
        }
        if (c.LateMs > 0)
            core.AddFault(ParseRadioFault("late,from=1,delay=" + std::to_string(int(c.LateMs))));
        if (*c.Noise) core.AddFault(ParseRadioFault(std::string("noise,from=1") + c.Noise));
        for (const TTimedStep& step : Enter())
            EXPECT_EQ(core.Feed(step.In, step.TimeMs).Chunks.size(), c.Pacing ? step.Out.size() : 1u);
        const TRadioOutput out = core.Feed(Block('R', 0x100), 30);
        ASSERT_EQ(out.Chunks.size(), c.Expected.size());
        for (std::size_t i = 0; i < out.Chunks.size(); ++i) {
            EXPECT_DOUBLE_EQ(out.Chunks[i].DelayMs, c.Expected[i].DelayMs) << i;
            EXPECT_EQ(out.Chunks[i].Bytes, c.Expected[i].Bytes) << i;
        }
    }
}

// The noise before a command comes after each reply at a delay drawn anew from the delay less the
// jitter to the delay and the jitter (never before the reply), the same delays for the same seed.
TEST(RadioCoreTest, NoiseBeforeACommandComesWithinItsJitter) {
    // Without from= the noise follows every reply, the three of Enter() included, so 3 + 20 = 23
    // delays are collected.
    auto delays = [](unsigned seed, const std::string& spec) {
        TRadioCore core;
        TRadioFreeBytes free;
        free.Seed = seed;
        core.SetFreeBytes(free);
        core.AddFault(ParseRadioFault(spec));
        std::vector<double> drawn;
        for (const TTimedStep& step : Enter()) {
            const TRadioOutput out = core.Feed(step.In, step.TimeMs);
            EXPECT_EQ(out.Chunks.size(), 2u);
            if (out.Chunks.size() == 2) drawn.push_back(out.Chunks[1].DelayMs);
        }
        for (int i = 0; i < 20; ++i) {
            const TRadioOutput out = core.Feed("\x06", 30 + i);
            // Each acknowledgement's answer is the Ack byte followed by the default noise bytes,
            // as its second chunk.
            EXPECT_EQ(out.Bytes(), "\x06" + std::string("\xA5\x5A\x00", 3));
            if (out.Chunks.size() == 2) drawn.push_back(out.Chunks[1].DelayMs);
        }
        return drawn;
    };
    const std::vector<double> drawn = delays(1, "noise,delay=4,jitter=1.5");
    ASSERT_EQ(drawn.size(), 23u);
    for (double ms : drawn) {
        // Delay 4 with jitter 1.5 must keep every draw within 2.5 to 5.5 ms.
        EXPECT_GE(ms, 2.5);
        EXPECT_LE(ms, 5.5);
    }
    // At least two different delays show that each is drawn anew rather than fixed.
    EXPECT_NE(*std::min_element(drawn.begin(), drawn.end()), *std::max_element(drawn.begin(), drawn.end()));
    EXPECT_EQ(delays(1, "noise,delay=4,jitter=1.5"), drawn);
    EXPECT_NE(delays(2, "noise,delay=4,jitter=1.5"), drawn);
    // Delay 0.5 with jitter 2 could go down to −1.5; the delay is never allowed to fall below
    // zero, so no noise comes before the reply.
    for (double ms : delays(1, "noise,delay=0.5,jitter=2"))
        EXPECT_GE(ms, 0);
}

TEST(RadioCoreTest, FaultsStrikeOnceFromABlockOrAlways) {
    // Three reads with their exchanges; which replies the fault took away.
    struct Case {
        const char* Spec;
        std::vector<bool> Answered; // the three reads
    };
    // from counts block commands starting at 1, once limits the fault to the first block it
    // strikes, and from=4 lies past the three writes.
    const std::vector<Case> cases = {
        {"no-reply", {false, false, false}},       {"no-reply,once", {false, true, true}},
        {"no-reply,from=2", {true, false, false}}, {"no-reply,once,from=2", {true, false, true}},
        {"no-reply,from=4", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Spec);
        TRadioCore core;
        core.AddFault(ParseRadioFault(c.Spec));
        for (const TTimedStep& step : Enter())
            core.Feed(step.In, step.TimeMs);
        for (int i = 0; i < 3; ++i) {
            // Writes go to 0x10, 0x20 and 0x30, away from Half at 0x100, so a readback equal to
            // Half can only come from a write that was carried out.
            const std::string got = core.Feed(Block('W', 0x10 * (i + 1), Half), 30 + i * 10).Bytes();
            EXPECT_EQ(got, c.Answered[std::size_t(i)] ? WriteAnswer() : "") << i;
            std::string stored;
            core.Image().Read(std::size_t(0x10 * (i + 1)), 8, stored);
            // An unanswered write is not carried out either.
            EXPECT_EQ(stored == Half, c.Answered[std::size_t(i)]) << i;
            // The exchange after each block is acknowledged whether or not the block was answered.
            EXPECT_EQ(core.Feed("\x06", 35 + i * 10).Bytes(), Ack) << "programming mode goes on";
        }
    }
}

TEST(RadioCoreTest, FaultsChangeWhatTheRadioAnswers) {
    struct Case {
        const char* Spec;
        std::vector<TTimedStep> Steps;
        bool Unplugged;
    };
    // Every case here must log an rlFault entry, and only the cable-pull cases must leave the core
    // Unplugged.
    const std::vector<Case> cases = {
        // The identification request finds the radio idle; the retry comes after the silence.
        {"no-handshake,once", {{0, Handshake(), ""}, {10, "\x02", ""}, {600, Handshake(), Ack}}, false},
        {"wrong-ack,on=handshake,once",
         {{0, Handshake(), "\x15"}, {10, "\x02", ""}, {600, Handshake(), Ack}},
         false},
        {"wrong-ack,on=exchange",
         {{0, Handshake(), Ack}, {10, "\x02", Ident}, {20, "\x06", "\x15"}, {30, "\x06", "\x15"}},
         false},
        {"wrong-ack,from=1",
         Enter() +
             std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)}, {40, "\x06", "\x15"}},
         false},
        {"two-byte-ack", {{0, Handshake(), std::string("\x00\x06", 2)}, {10, "\x02", Ident}}, false},
        {"unknown-model", {{0, Handshake(), Ack}, {10, "\x02", simtest::Ident("0000")}}, false},
        // Another model's identification right after the request, before the radio's own or
        // alone.
        {"ident-noise", {{0, Handshake(), Ack}, {10, "\x02", simtest::Ident("1475") + Ident}}, false},
        {"ident-noise,code=3475,alone", {{0, Handshake(), Ack}, {10, "\x02", simtest::Ident("3475")}}, false},
        // A second read reply in one piece with the reply: other data, inverted or given.
        {"copy-at-once",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x100),
                                            ReadReply(0x100, Half) + ReadReply(0x100, Half).substr(0, 4) +
                                                Inverted},
                                           {40, "\x06", Ack}},
         false},
        {"copy-at-once,bytes=0000F43537343250",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x3D0),
                                            ReadReply(0x3D0, std::string(8, '\xFF')) +
                                                ReadReply(0x3D0, std::string("\x00\x00\xF4" "5742P", 8))}},
         false},
        {"copy-at-once,noise,bytes=A5A5A5A5",
         Enter() +
             std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half) + "\xA5\xA5\xA5\xA5"}},
         false},
        {"extra-bytes,once", {{0, Handshake(), "\x06\x55\xAA"}, {10, "\x02", Ident}}, false},
        {"extra-bytes,from=1",
         Enter() + std::vector<TTimedStep>{{30, Block('W', 0x10, Half), WriteAnswer() + "\x55\xAA"}}, false},
        {"cable-pull,from=2",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)},
                                           {40, "\x06", Ack},
                                           {50, Block('R', 0x108), ""},
                                           {60, Handshake(), ""}},
         true},
        // The second block's exchange is answered, then the cable goes: 'E' is never taken.
        {"cable-pull-after,from=2",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)},
                                           {40, "\x06", Ack},
                                           {50, Block('R', 0x108), ReadReply(0x108, std::string(8, '\xFF'))},
                                           {60, "\x06", Ack},
                                           {70, "E", ""},
                                           {80, Handshake(), ""}},
         true},
        // Noise after the handshake's answer, or after every acknowledgement's.
        {"junk,on=handshake,once", {{0, Handshake(), Ack + "\x55\xAA\x55"}, {10, "\x02", Ident}}, false},
        // Noise after every reply, whatever it answers.
        {"noise",
         Enter() +
             std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)}, {40, "\x06", Ack}} +
             std::vector<TTimedStep>{{50, Block('W', 0x10, Half), WriteAnswer()}},
         false},
        {"junk,on=exchange",
         {{0, Handshake(), Ack}, {10, "\x02", Ident}, {20, "\x06", Ack + "\x55\xAA\x55"}},
         false},
        // The cable goes after the answer to the K-th command of any kind.
        {"cable-pull-after,at=1", {{0, Handshake(), Ack}, {10, "\x02", ""}}, true},
        {"cable-pull-after,at=2", {{0, Handshake(), Ack}, {10, "\x02", Ident}, {20, "\x06", ""}}, true},
        {"cable-pull-after,at=4",
         Enter() + std::vector<TTimedStep>{{30, Block('R', 0x100), ReadReply(0x100, Half)}, {40, "\x06", ""}},
         true},
        {"cable-pull-after,from=2",
         Enter() + std::vector<TTimedStep>{{30, Block('W', 0x10, Half), WriteAnswer()},
                                           {40, Block('W', 0x18, Half), WriteAnswer()},
                                           {50, "E", ""},
                                           {60, Handshake(), ""}},
         true},
    };
    // The default noise bytes, which the "noise" spec appends to every step's expected reply.
    const std::string noise("\xA5\x5A\x00", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Spec);
        TRadioCore core;
        core.Image().Write(0x100, Half);
        core.AddFault(ParseRadioFault(c.Spec));
        bool unplugged = false;
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const TRadioOutput out = core.Feed(c.Steps[i].In, c.Steps[i].TimeMs);
            const bool noisy = std::string(c.Spec) == "noise";
            EXPECT_EQ(out.Bytes(), c.Steps[i].Out + (noisy ? noise : "")) << i;
            // Unplug is accumulated over the steps, since only the step at which the cable goes
            // reports it.
            unplugged = unplugged || out.Unplug;
        }
        EXPECT_EQ(unplugged, c.Unplugged);
        EXPECT_EQ(core.GetState() == TRadioState::Unplugged, c.Unplugged);
        bool logged = false;
        for (const TRadioLogEntry& entry : core.Log())
            logged = logged || entry.Kind == rlFault;
        EXPECT_TRUE(logged);
    }
}

TEST(RadioCoreTest, ReadsFaultsAndOptionsFromText) {
    // Options come in any order after the kind: pieces are separated by '/', and once and from are
    // shared by every kind.
    const TRadioFault split = ParseRadioFault("split,pieces=4/4,gap=30,once,from=3");
    EXPECT_EQ(split.Kind, rfSplitReplies);
    EXPECT_EQ(split.Pieces, (std::vector<int>{4, 4}));
    EXPECT_EQ(split.GapMs, 30);
    EXPECT_TRUE(split.Once);
    EXPECT_EQ(split.FromBlock, 3);
    const TRadioFault plain = ParseRadioFault("split");
    // A bare split defaults to pieces 5/5/2 and applies from the start, every time.
    EXPECT_EQ(plain.Pieces, (std::vector<int>{5, 5, 2}));
    EXPECT_FALSE(plain.Once);
    EXPECT_EQ(plain.FromBlock, 0);
    const TRadioFault ack = ParseRadioFault("wrong-ack,on=exchange");
    EXPECT_FALSE(ack.OnHandshake);
    EXPECT_TRUE(ack.OnExchange);
    const TRadioFault junk = ParseRadioFault("junk,on=handshake,delay=40");
    EXPECT_TRUE(junk.OnHandshake);
    EXPECT_FALSE(junk.OnExchange);
    EXPECT_EQ(junk.DelayMs, 40);
    EXPECT_EQ(ParseRadioFault("late,delay=90").DelayMs, 90);
    const TRadioFault noise = ParseRadioFault("noise");
    EXPECT_EQ(noise.DelayMs, 3.5);
    EXPECT_EQ(noise.JitterMs, 1);
    EXPECT_EQ(noise.Noise, std::string("\xA5\x5A\x00", 3));
    // bytes= takes hexadecimal digits of either case, two per byte, and delay and jitter take
    // fractions.
    const TRadioFault noisy = ParseRadioFault("noise,delay=4.6,jitter=0.25,bytes=15a5,from=2");
    EXPECT_DOUBLE_EQ(noisy.DelayMs, 4.6);
    EXPECT_DOUBLE_EQ(noisy.JitterMs, 0.25);
    EXPECT_EQ(noisy.Noise, "\x15\xA5");
    EXPECT_EQ(noisy.FromBlock, 2);
    EXPECT_EQ(ParseRadioFault("cable-pull-after,at=7").AtCommand, 7);

    // Each of these must throw invalid_argument: unknown kinds, malformed or empty values, a
    // trailing comma, and options the kind does not take.
    for (const char* bad : {"",
                            "bogus",
                            "split,pieces=0",
                            "split,pieces=5//2",
                            "no-reply,from=x",
                            "no-reply,from=-1",
                            "no-reply,gap=3",
                            "wrong-ack,on=both",
                            "cable-pull,once,",
                            "split,gap",
                            "late,on=handshake",
                            "split,delay=5",
                            "cable-pull,at=3",
                            "cable-pull-after,at=0",
                            "noise,delay=-1",
                            "noise,jitter=x",
                            "noise,bytes=",
                            "noise,bytes=5",
                            "noise,bytes=5G",
                            "late,jitter=1",
                            "junk,bytes=15",
                            "noise,on=handshake"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseRadioFault(bad), std::invalid_argument);
    }

    // --fault can be repeated, and the faults are kept in the order given.
    const TRadioSimOptions options = ParseRadioSimOptions(
        {"--port", "12", "--model", "1475", "--image", "a.bin", "--log", "l.txt", "--pace", "--silence",
         "300", "--fault", "no-reply,once,from=5", "--fault", "split"});
    EXPECT_EQ(options.PortNumber, 12);
    EXPECT_EQ(options.ModelCode, "1475");
    EXPECT_EQ(options.ImagePath, "a.bin");
    EXPECT_EQ(options.LogPath, "l.txt");
    EXPECT_TRUE(options.Pacing);
    EXPECT_EQ(options.SilenceMs, 300);
    ASSERT_EQ(options.Faults.size(), 2u);
    EXPECT_EQ(options.Faults[0].Kind, rfNoBlockReply);
    EXPECT_EQ(options.Faults[0].FromBlock, 5);
    // With no arguments, port 0, model code "2475", log "-", no pacing and 500 ms of silence are
    // used.
    const TRadioSimOptions defaults = ParseRadioSimOptions({});
    EXPECT_EQ(defaults.PortNumber, 0);
    EXPECT_EQ(defaults.ModelCode, "2475");
    EXPECT_EQ(defaults.LogPath, "-");
    EXPECT_FALSE(defaults.Pacing);
    EXPECT_EQ(defaults.SilenceMs, 500);
    EXPECT_EQ(defaults.FreeBytes.ReadLead, TRadioFreeBytes().ReadLead);
    EXPECT_EQ(defaults.FreeBytes.IdentFrame, TRadioFreeBytes().IdentFrame);

    // The bytes without a meaning, in hexadecimal or drawn.
    const TRadioSimOptions set = ParseRadioSimOptions(
        {"--read-lead", "52", "--write-answer", "0x06", "--ident-frame", "50533031", "--seed", "7"});
    EXPECT_EQ(set.FreeBytes.ReadLead, 0x52);
    EXPECT_EQ(set.FreeBytes.WriteAnswer, 0x06);
    EXPECT_EQ(set.FreeBytes.IdentFrame, "PS01");
    EXPECT_EQ(set.FreeBytes.Seed, 7u);
    // "random" gives -1 for a byte and an empty frame, the same values that select drawing in
    // SetFreeBytes.
    const TRadioSimOptions drawn =
        ParseRadioSimOptions({"--read-lead", "random", "--write-answer", "ff", "--ident-frame", "random"});
    EXPECT_EQ(drawn.FreeBytes.ReadLead, -1);
    EXPECT_EQ(drawn.FreeBytes.WriteAnswer, 0xFF);
    EXPECT_EQ(drawn.FreeBytes.IdentFrame, "");

    // Each must throw invalid_argument: a missing value, ports 0 and 257, a model code of three
    // digits, an unknown option, an odd number of hex digits, a byte above 0xFF and a negative
    // seed.
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},
        {"--port", "0"},
        {"--port", "257"},
        {"--port", "3x"},
        {"--model", "247"},
        {"--silence", "0"},
        {"--fault", "nothing"},
        {"--verbose"},
        {"--read-lead", "5"},
        {"--read-lead", "5G"},
        {"--read-lead", "0x"},
        {"--write-answer", "100"},
        {"--ident-frame", "505330"},
        {"--ident-frame", "P2S01"},
        {"--seed", "-1"},
        {"--read-lead"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_THROW(ParseRadioSimOptions(args), std::invalid_argument);
    }
}

TEST(RadioCoreTest, TheImageRoundTripsThroughAFile) {
    testsupport::TempDir dir;
    TRadioImage fresh;
    // A new image starts with every byte 0xFF, which is why unwritten addresses read back 0xFF in
    // the tests above.
    for (unsigned char b : fresh.Bytes)
        ASSERT_EQ(b, 0xFF);

    TRadioImage image;
    for (std::size_t i = 0; i < TRadioImage::Size; ++i)
        image.Bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    const std::string path = dir.File("radio.bin");
    // A file already in place must be replaced, so the saved file's size must be exactly Size.
    testsupport::WriteFileBytes(path, "an older image");
    image.Save(path);
    const std::string stored = testsupport::ReadFileBytes(path);
    ASSERT_EQ(stored.size(), TRadioImage::Size);
    EXPECT_EQ(stored, std::string(reinterpret_cast<const char*>(image.Bytes.data()), TRadioImage::Size));
    TRadioImage loaded;
    loaded.Load(path);
    EXPECT_EQ(loaded.Bytes, image.Bytes);

    // A file of another size, or none, is refused and changes nothing.
    for (const std::string& bytes :
         {std::string(TRadioImage::Size - 1, 'x'), std::string(TRadioImage::Size + 1, 'x'), std::string()}) {
        testsupport::WriteFileBytes(path, bytes);
        EXPECT_THROW(loaded.Load(path), std::runtime_error) << bytes.size();
        // A failed load must leave the image as it was, not partly overwritten.
        EXPECT_EQ(loaded.Bytes, image.Bytes);
    }
    EXPECT_THROW(loaded.Load(dir.File("missing.bin")), std::runtime_error);
    // Saving into a directory that does not exist throws as well.
    EXPECT_THROW(image.Save(dir.File("no/such/dir/radio.bin")), std::runtime_error);
}

TEST(RadioCoreTest, TheEntryCodeIsSevenLettersFoundInNoBinary) {
    const std::string code = EntryCode();
    ASSERT_EQ(code.size(), std::size_t(EntryCodeLength));
    for (char c : code)
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c))) << c;
    for (const char* binary : {KOV_RADIO_SIM, "/proc/self/exe"}) {
        // Opening at the end makes tellg the file size, so the whole binary is read in one go.
        std::ifstream in(binary, std::ios::binary | std::ios::ate);
        ASSERT_TRUE(in) << binary;
        std::string bytes(std::size_t(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(in) << binary;
        EXPECT_GT(bytes.size(), 0u);
        // The code must not appear as one contiguous run of bytes in the simulator or in this test
        // binary.
        EXPECT_EQ(memmem(bytes.data(), bytes.size(), code.data(), code.size()), nullptr) << binary;
    }
}

} // namespace

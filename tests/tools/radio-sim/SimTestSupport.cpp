/*
 * Helpers for the radio-sim tests. They build the byte strings the client sends and expects, and
 * wait with a time limit, either serving window messages or not. TRadioClient opens the port
 * component on COMn and collects what arrives through its trigger event. Converse sends a script
 * of steps with that client and checks the total it received against the concatenated expected
 * answers.
 */
#include "tests/tools/radio-sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/EntryCode.h"
#include "platform/winapi/WinCore.h"
#include "tools/radio-sim/RadioCore.h"

namespace simtest {

namespace {

using TSteady = std::chrono::steady_clock;

// Milliseconds left before the deadline, clamped at 0 once it has passed.
int Remaining(TSteady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteady::now()).count();
    return left > 0 ? int(left) : 0;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    // Two hex digits, a space and the terminator: four chars.
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    return text;
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, int guardMs) {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(guardMs);
    MSG msg;
    for (;;) {
        // Dispatches every queued message before testing `done`, since the port's data arrive
        // through message handlers.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (Remaining(deadline) == 0) return false;
        // Wakes at the next message, or after a short while to look at `done` again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool WaitUntil(const std::function<bool()>& done, int guardMs) {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(guardMs);
    // Dispatches no messages, so it suits waits on files or processes, not on port events.
    while (!done()) {
        if (Remaining(deadline) == 0) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string Handshake() { return "\x02" + EntryCode(); }

std::string Block(char letter, int address, const std::string& data) {
    // Address high byte, then low byte, then 8. For example, 'W' at 0x120 gives 'W', 0x01, 0x20,
    // 0x08, followed by the data.
    std::string bytes{letter, char(address >> 8), char(address & 0xFF), '\x08'};
    return bytes + data;
}

std::string ReadReply(int address, const std::string& data) {
    std::string reply = Block('R', address, data);
    reply[0] = char(TRadioFreeBytes().ReadLead);
    return reply;
}

std::string WriteAnswer() { return std::string(1, char(TRadioFreeBytes().WriteAnswer)); }

std::string Ident(const std::string& code) {
    const std::string frame = TRadioFreeBytes().IdentFrame;
    // The model code goes after the frame's first byte.
    return frame.substr(0, 1) + code + frame.substr(1);
}

TRadioClient::TRadioClient(int number) : FPort(std::make_unique<TQelComPort>(nullptr)) {
    FPort->SetPromptForPort(false);
    FPort->SetComNumber(Word(number));
    FPort->SetBaud(9600);
    FPort->SetParity(pNone);
    FPort->SetDataBits(8);
    FPort->SetStopBits(2);
    FPort->SetOnTrigger(MakeEvent(this, &TRadioClient::Trigger));
    FPort->SetOnTriggerLineError(MakeEvent(this, &TRadioClient::LineError));
}

// The port is released here, while the fields its callbacks write into still exist.
TRadioClient::~TRadioClient() { FPort.reset(); }

void TRadioClient::Trigger(TObject*, Word msg, Word, Word) {
    // Only this one trigger message counts. Each counts as one notice and moves every byte the
    // port holds into Received.
    if (msg != 0x7E01) return;
    ++Notices;
    while (FPort->HasInputByte())
        Received += char(FPort->ReadByte());
}

void TRadioClient::Send(const std::string& bytes) { FPort->WriteBlock(bytes.data(), Integer(bytes.size())); }

bool TRadioClient::AwaitTotal(std::size_t count, int guardMs) {
    return PumpUntil([&] { return Received.size() >= count; }, guardMs);
}

std::vector<int> Converse(TRadioClient& client, const std::vector<TStep>& steps) {
    std::vector<int> notices;
    // Bytes received before the script count as expected, so the totals awaited below are
    // cumulative.
    std::string expected = client.Received;
    for (const TStep& step : steps) {
        const int before = client.Notices;
        client.Send(step.Send);
        expected += step.Expect;
        // A step with no answer is not waited for; bytes it brings show up only in the final
        // comparison.
        if (!step.Expect.empty()) {
            EXPECT_TRUE(client.AwaitTotal(expected.size())) << "awaiting " << Hex(step.Expect);
        }
        notices.push_back(client.Notices - before);
    }
    // Compared as hex, so a failure shows unprintable bytes.
    EXPECT_EQ(Hex(client.Received), Hex(expected));
    return notices;
}

} // namespace simtest

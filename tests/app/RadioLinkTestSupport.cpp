#include "tests/app/RadioLinkTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/EntryCode.h"
#include "app/MeMode.h"
#include "app/RadioSend.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinCore.h"

namespace radiotest {

std::vector<std::string> TransferBlocks(char block, char last) {
    std::vector<std::string> blocks;
    char text[16];
    auto add = [&](char letter, int address) {
        std::snprintf(text, sizeof text, "%c %04X", letter, address);
        blocks.push_back(text);
    };
    for (int a = 0; a <= 0x108; a += 8)
        add(block, a);
    for (int a = 0x380; a <= 0x3D8; a += 8)
        add(block, a);
    add(last, 0x2B0);
    add(last, 0x2B8);
    return blocks;
}

namespace {

using TSteady = std::chrono::steady_clock;

std::string HexOf(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, int guardMs) {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(guardMs);
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (TSteady::now() >= deadline) return false;
        // What is awaited comes from other threads (the line, the radio, a worker), not all of
        // it as a message, and the manual clock ends no timed wait: look again shortly.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

std::string Hex(const std::string& bytes) {
    return HexOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Hex(const TRecord16& record) { return HexOf(record.data(), record.size()); }

TRadioLinkTest::TRadioLinkTest() : FOldMode(ClockGetMode()), FOldSleepAdvances(ClockGetSleepAdvances()) {
    // The program's timers run out only when a test says so; its pauses between the bytes
    // and steps of an exchange pass at once.
    ClockSetMode(TClockMode::Manual);
    ClockSetSleepAdvances(true);
    apptest::MakeFreshDataModel();
    AppState->UseModel(*ModelList->FindModelByCode("2475"));
    AppState->UseBand("450 - 470MHz");

    App = std::make_unique<TApplication>(nullptr);
    Host = TForm::CreateNew(nullptr);
    Host->SetBounds(40, 40, 600, 400);
    // The radio has a command once the line has carried it: that time passes on the program's
    // clock, as every time of the exchange does.
    KeepRadioTimeOnTheProgramClock();
    AppState->ComPort = "COM" + std::to_string(Line.GetPortNumber());
}

Integer TCablePullingDispatcher::QueueOutput(const char* block, Integer count) {
    if (++FPull.Taken == FPull.AtBlock && FPull.Line) FPull.Line->PullCable();
    return TQelWin32Dispatcher::QueueOutput(block, count);
}

TAnsweringPrompts::TAnsweringPrompts(std::function<int(const TPromptRecord&)> answer) {
    FBefore = SetPromptPresenter([this, answer](const String& text, const String& caption, UINT flags) {
        TPromptRecord prompt{text, caption, flags, 0};
        if (answer) {
            prompt.Result = answer(prompt);
        } else {
            const std::vector<int> buttons = PromptButtons(flags);
            prompt.Result =
                std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end() ? IDCANCEL : IDOK;
        }
        std::lock_guard<std::mutex> guard(FLock);
        FPrompts.push_back(prompt);
        return prompt.Result;
    });
}

TAnsweringPrompts::~TAnsweringPrompts() { SetPromptPresenter(FBefore); }

std::vector<TPromptRecord> TAnsweringPrompts::Prompts() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FPrompts;
}

void TRadioLinkTest::PullCableAfterAnswer(int command) {
    Line.WithCore([command](TRadioCore& core) {
        core.ClearFaults();
        TRadioFault pull = ParseRadioFault("cable-pull-after,once");
        pull.AtCommand = core.CommandCount() + command;
        core.AddFault(pull);
        return 0;
    });
}

void TRadioLinkTest::ArmCablePullAtCommand(int command) {
    FCablePull.Line = &Line;
    FCablePull.Taken = 0;
    // Each command is one block, but the handshake: 0x02, then each letter of the entry code.
    const int handshake = 1 + int(EntryCode().size());
    FCablePull.AtBlock = command == 1 ? handshake : handshake + command - 1;
}

TRadioLinkTest::~TRadioLinkTest() {
    RadioWorkerStepHook = nullptr;
    delete Host;
    App.reset();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    Line.Stop();
    ClockSetSleepAdvances(FOldSleepAdvances);
    ClockSetMode(FOldMode);
}

TTambor* TRadioLinkTest::MakeGrid() {
    auto* grid = new TTambor(Host);
    grid->SetParent(Host);
    grid->SetColCount(11);
    grid->SetRowCount(18);
    return grid;
}

void TRadioLinkTest::PutRow(TTambor& grid, Integer channel, const TChannelRow& row) {
    TGridCells cells(grid);
    const Integer r = channel + 1;
    cells.SetBackText(ccInUse, r, row.Rx.empty() ? "" : "1");
    cells.SetForeText(ccRx, r, row.Rx);
    cells.SetForeText(ccTx, r, row.Tx);
    cells.SetForeText(ccDecodeTone, r, row.DecodeTone);
    cells.SetForeText(ccEncodeTone, r, row.EncodeTone);
    cells.SetBackText(ccTxPower, r, IntToStr(row.TxPower));
    cells.SetBackText(ccWideNarrow, r, IntToStr(row.WideNarrow));
    cells.SetBackText(ccScanAdd, r, IntToStr(row.ScanAdd));
    cells.SetBackText(ccBeatShift, r, IntToStr(row.BeatShift));
    cells.SetBackText(ccBusyLockout, r, IntToStr(row.BusyLockout));
}

std::string TRadioLinkTest::ImageAt(int address, int count) {
    return Line.WithCore([&](TRadioCore& core) {
        std::string bytes;
        core.Image().Read(std::size_t(address), std::size_t(count), bytes);
        return bytes;
    });
}

void TRadioLinkTest::SetImage(int address, const std::string& bytes) {
    Line.WithCore([&](TRadioCore& core) { return core.Image().Write(std::size_t(address), bytes); });
}

void TRadioLinkTest::SetImage(int address, const TRecord16& record) {
    SetImage(address, std::string(record.begin(), record.end()));
}

std::vector<TRadioLogEntry> TRadioLinkTest::Log() {
    return Line.WithCore([](TRadioCore& core) { return core.Log(); });
}

std::vector<std::string> TRadioLinkTest::Blocks() {
    std::vector<std::string> blocks;
    char text[16];
    for (const TRadioLogEntry& entry : Log()) {
        const char letter = entry.Kind == rlRead ? 'R' : entry.Kind == rlWrite ? 'W' : entry.Kind == rlWriteSettings ? 'Y' : 0;
        if (!letter) continue;
        std::snprintf(text, sizeof text, "%c %04X", letter, entry.Address);
        blocks.push_back(text);
    }
    return blocks;
}

namespace {

// The letter of a command in the radio's log; 0 for what is not a command.
char CommandLetter(TRadioLogKind kind) {
    switch (kind) {
    case rlHandshake: return 'H';
    case rlIdentify: return 'I';
    case rlAck: return 'A';
    case rlRead: return 'R';
    case rlWrite: return 'W';
    case rlWriteSettings: return 'Y';
    case rlEnd: return 'E';
    default: return 0;
    }
}

} // namespace

std::string TRadioLinkTest::Commands() {
    std::string commands;
    for (const TRadioLogEntry& entry : Log())
        if (const char letter = CommandLetter(entry.Kind)) commands += letter;
    return commands;
}

void TRadioLinkTest::PlugCableIn() {
    const int port = Line.GetPortNumber();
    Line.Stop();
    Line.WithCore([](TRadioCore& core) {
        core.ClearLog();
        return 0;
    });
    Line.Start(port);
}

int TRadioLinkTest::Unanswered(const std::function<bool()>& answerHeld) {
    const std::vector<TRadioLogEntry> log = Log();
    // Read after the log: while the line is still sending what the radio answered to its last
    // command, a fault noted with it has not yet shown on the line (a wrong answer is on its way;
    // the time it has must not pass before it came).
    const bool answering = Line.Answering();
    int count = 0, counted = 0;
    bool answered = false; // the last command's fault is a wrong answer
    for (const TRadioLogEntry& entry : log) {
        if (CommandLetter(entry.Kind)) {
            counted = count;
            answered = false;
        }
        if (entry.Kind != rlFault) continue;
        if (entry.Note == "no answer to the handshake" || entry.Note == "no reply" || entry.Note == "cable pulled") {
            ++count;
        } else if (entry.Note == "wrong acknowledgement" || entry.Note == "unknown model code") {
            // An answer without the beginning awaited is judged only once its time is up.
            ++count;
            answered = true;
        }
    }
    if (answering || (answered && answerHeld && !answerHeld())) return counted;
    return count;
}

std::string TRadioLinkTest::DriveState(TRadioConversation& dialog, TRadioReplyState& reply) {
    const TRadioConversation::TAnswerWait wait = dialog.AnswerWait();
    std::string state = "the drive stood still: commands " + Commands() + "; unanswered " +
                        std::to_string(Unanswered([&reply] { return reply.ExpectedCount <= 0; })) +
                        "; expected " + std::to_string(reply.ExpectedCount.load()) + "; timed out " +
                        std::to_string(reply.ReplyTimedOut.load()) + "; reported " +
                        std::to_string(reply.ErrorReported.load()) + "; wait serial " +
                        std::to_string(wait.Serial) + " command " + std::to_string(wait.Command) + " ms " +
                        std::to_string(wait.Ms) + "; handed " +
                        std::to_string(dialog.myPort->OutputHandedMicros()) + "; now " +
                        std::to_string(ClockMonotonicMicros()) + "; line answering " +
                        std::to_string(Line.Answering()) + "; transfer state " +
                        std::to_string(dialog.TransferState.load()) + "\nthe radio's last entries:\n";
    const std::vector<TRadioLogEntry> log = Log();
    for (std::size_t i = log.size() > 8 ? log.size() - 8 : 0; i < log.size(); ++i)
        state += FormatRadioLogEntry(log[i]) + "\n";
    return state;
}

void TRadioLinkTest::KeepRadioTimeOnTheProgramClock() {
    const int port = Line.GetPortNumber();
    Line.Stop();
    using TSteady = TRadioLine::TSteady;
    Line.SetClock({[] { return TSteady::time_point(std::chrono::microseconds(ClockMonotonicMicros())); },
                   [](TSteady::time_point at) {
                       SleepUntilMicros(
                           std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count());
                   }});
    Line.Start(port);
}

std::vector<TRadioLinkTest::TPause> TRadioLinkTest::PausesAfterReplies() {
    std::vector<TPause> pauses;
    char command = 0;
    double replyAt = -1;
    for (const TRadioLogEntry& entry : Log()) {
        if (entry.Kind == rlReply) {
            // The radio logs its reply as it makes it; its last byte is on the line once the line
            // has carried the reply.
            replyAt = entry.TimeMs + double(entry.Data.size()) * TRadioCore::PacedByteMs;
            continue;
        }
        const char letter = CommandLetter(entry.Kind);
        if (!letter) continue;
        // The radio logs a command once the line has carried it: the program sent it that much
        // before.
        const int bytes = letter == 'R' ? 4 : letter == 'W' || letter == 'Y' ? 12 : 1;
        const double sentAt = entry.TimeMs - bytes * TRadioCore::PacedByteMs;
        // To a hundredth of a millisecond: the line's time and the clock's microseconds round
        // apart.
        if (replyAt >= 0) pauses.push_back({command, letter, std::round((sentAt - replyAt) * 100) / 100});
        command = letter;
        replyAt = -1;
    }
    return pauses;
}

bool TRadioLinkTest::Ended() {
    const std::string commands = Commands();
    return !commands.empty() && commands.back() == 'E';
}

void TRadioLinkTest::AddFault(const std::string& spec) {
    Line.WithCore([&](TRadioCore& core) {
        core.AddFault(ParseRadioFault(spec));
        return 0;
    });
}

TWorkerLatch::TWorkerLatch(TRadioWorkerStep kind, int at, std::function<bool()> released)
    : FState(std::make_shared<TState>()) {
    FState->Kind = kind;
    FState->At = at;
    FState->Released = std::move(released);
    std::shared_ptr<TState> state = FState;
    RadioWorkerStepHook = [state](TRadioWorkerStep step) { Step(*state, step); };
}

TWorkerLatch::~TWorkerLatch() { Open(); }

bool TWorkerLatch::Holding() const {
    std::lock_guard<std::mutex> guard(FState->Lock);
    return FState->Holding;
}

void TWorkerLatch::Open() {
    {
        std::lock_guard<std::mutex> guard(FState->Lock);
        FState->Open = true;
    }
    FState->Opened.notify_all();
}

void TWorkerLatch::Step(TState& state, TRadioWorkerStep step) {
    std::unique_lock<std::mutex> lock(state.Lock);
    if (step != state.Kind || ++state.Count != state.At || state.Open) return;
    state.Holding = true;
    // A release is seen within a millisecond: it does not notify the latch.
    while (!state.Opened.wait_for(lock, std::chrono::milliseconds(1),
                                  [&state] { return state.Open || (state.Released && state.Released()); })) {
    }
    state.Holding = false;
}

} // namespace radiotest

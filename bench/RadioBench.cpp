// A whole read from and a whole write to the simulated radio, paced like the real 9600-baud
// line both ways: what the user waits for between pressing OK and the end (the read dialog
// closed, the write's success message). The dialogs run as the program runs them, on the real
// clock, every prompt answered at once with the button that gives up.
//
// Each is compared with its floor: the time the line and the protocol's own pauses take, counted
// from the protocol (16 channels), not from a run. The counter "ratio" is the time over the
// floor.
//
// The radio is the simulated radio in the process (its line served by a thread of its own), which
// draws the reply bytes the program gives no meaning anew for each reply; with KOV_RADIO_SIM
// naming the radio-sim program, each is also taken against that program, started paced as a
// process of its own with its own fixed bytes of that kind, the benchmark going on as soon as
// its port appears ("/program").
//
// Beside them, how late this machine runs a thread after a sleep and one woken through a pipe
// (BM_ThreadWakeUp): a virtual machine whose processors sit idle now and then wakes one
// milliseconds late, and a transfer wakes threads about a thousand times.
//
// With KOV_RADIO_BENCH_FAULTS set to faults as radio-sim's --fault takes them, separated by ';'
// (say "noise" or "noise,delay=4.5,jitter=0.5"), both radios misbehave so: to try the program's
// transfers against them.
//
// With KOV_RADIO_BENCH_PACKETS set to a number of milliseconds (1 to 16), both radios hand the
// program their bytes in packets that often, as a USB serial adapter's latency timer does (the
// floor does not count the wait for the packets).
//
// Against the radio in the process the benchmark also counts the simulated line's own lateness:
// for each command the radio answers (the program waits for the answer), how long after the
// program wrote it to the device the line's thread woke to read it (a real line has the first
// bit on the wire as the write is given), summed over a transfer ("radio_late_ms"), and the
// ratio with that time left out ("ratio_less_radio").
//
// BM_PacketTransfers counts the transfers that failed or took wrong data through an adapter's
// packets (KOV_RADIO_BENCH_PACKETS, else 16 ms): KOV_RADIO_BENCH_ROUNDS reads and as many writes on
// a quiet line, with noise before each command, and with a copy of the next read's reply.
//
// A transfer that failed is told on the error output with why and the radio's log of it, and
// counted; docs/BENCHMARKS.md says what each counter counts. With KOV_RADIO_BENCH_LOG set to a
// file name, the radio's whole log is written there at the end.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AllClass.h"
#include "app/MeMode.h"
#include "app/ReadRadio.h"
#include "app/WriteRadio.h"
#include "app/WriteRead.h"
#include "app/myFun.h"
#include "grid/Tambor.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Prompts.h"
#include "platform/winapi/Comm.h"
#include "platform/winapi/WinCore.h"
#include "suite/controls/qzButtons.h"
#include "tools/radio-sim/RadioLine.h"

namespace {

// 9600 baud, 8 data bits, no parity, 2 stop bits: 11 bits a byte.
constexpr double ByteMs = 1.146;
// The handshake: 0x02, 200 ms, then the seven letters of the entry code 2 ms apart; answered by
// one byte. 0x02 and the first six letters are on the line during the pauses that follow them,
// so of the handshake's own bytes only the last letter adds line time. The identification: 0x02,
// answered by 8 bytes. The handshake's reply is followed by a 5 ms pause, the identification by
// the look for a second one, which lasts until one could be whole (8 bytes of 11 bits on a clock
// 4% slow, 9.55 ms) and in hand through an adapter's next packet (16 ms); the command goes 0.4 ms
// after that look. Then the first acknowledgement exchange (0x06 for 0x06).
constexpr double HandshakeBytes = 1 + 1 + 1 + 8 + 1 + 1;
constexpr double HandshakeMs = 200 + 6 * 2 + 5 + 25.95;
// 24 records of 16 bytes (block 0, 16 channels, four text records, settings A, the model record,
// settings B), each as two half-blocks.
constexpr double HalfBlocks = 2 * 24;

// Read: OK pauses 500 ms. Each half-block is 'R' hi lo 8 answered by 12 bytes, then an
// acknowledgement exchange; the read dialog pauses 5 ms on each reply it hands to the worker
// (the first exchange's and two per half-block). 'E' ends it; after the success message the
// dialog closes 300 ms later.
constexpr double ReadFloorMs = 500 + HandshakeMs + (1 + 2 * HalfBlocks) * 5 + 300 +
                               (HandshakeBytes + HalfBlocks * (4 + 12 + 1 + 1) + 1) * ByteMs;
// Write: OK pauses 450 ms and 50 ms more before the handshake. The first half of the radio's
// model record is read ('R' hi lo 8 answered by 12 bytes, then 28 ms) and acknowledged. Each
// half-block is 'W' (or 'Y') hi lo 8 and its 8 bytes, answered by one byte, then 28 ms. 'E' ends
// it with the success message.
constexpr double WriteFloorMs = 450 + 50 + HandshakeMs + 28 + HalfBlocks * 28 +
                                (HandshakeBytes + 4 + 12 + 1 + 1 + HalfBlocks * (12 + 1) + 1) * ByteMs;

extern "C" char** environ;

// A command that took this long to reach the radio left its answer no time to come back within the
// program's 100 ms (the radio answers on its adapter's next packet, 16 ms at most, and the answer
// takes the same way back).
constexpr double LateDeliveryMs = 80;

// Milliseconds on the steady clock since `from`.
double MsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// One decimal.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A transfer that failed, on the error output, with where it failed.
void Tell(const std::string& where, const std::string& failure) {
    std::fprintf(stderr, "failed: %s: %s\n", where.c_str(), failure.c_str());
}

// The faults of KOV_RADIO_BENCH_FAULTS, each as radio-sim's --fault takes it.
std::vector<std::string> BenchFaults() {
    std::vector<std::string> faults;
    const char* given = std::getenv("KOV_RADIO_BENCH_FAULTS");
    std::string text = given ? given : "";
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start) faults.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return faults;
}

// The milliseconds of KOV_RADIO_BENCH_PACKETS, or 0.
int BenchPacketMs() {
    const char* given = std::getenv("KOV_RADIO_BENCH_PACKETS");
    return given ? std::max(0, std::atoi(given)) : 0;
}

// The data model, an application, a port directory of its own and the paced radio on it: the
// simulated radio in the process, or the radio-sim program.
class TBench {
public:
    explicit TBench(bool program, int packetMs = BenchPacketMs()) {
        char pattern[] = "/tmp/kov571-radio-bench-XXXXXX";
        FDir = mkdtemp(pattern);
        const std::string noDefaults = FDir + "/nodefaults";
        if (FILE* file = std::fopen(noDefaults.c_str(), "w")) std::fclose(file);
        setenv("KOV571_PORTS", FDir.c_str(), 1);
        ClockSetMode(TClockMode::Real);
        CreateDataModelInstances();
        FillBandCodeTable(*BandList);
        BuildModelTable();
        AppState->UseModel(*ModelList->FindModelByCode("2475"));
        AppState->UseBand("450 - 470MHz");
        App = std::make_unique<TApplication>(nullptr);
        Host = TForm::CreateNew(nullptr);
        Grid = new TTambor(Host);
        Grid->SetParent(Host);
        Grid->SetColCount(11);
        Grid->SetRowCount(18);
        for (Integer row = 2; row <= 17; ++row) {
            Grid->CellAt(2, row).ForeText = "45" + std::to_string(row % 10) + ".01250";
            Grid->CellAt(3, row).ForeText = "46" + std::to_string(row % 10) + ".00000";
            Grid->CellAt(4, row).ForeText = "67.0";
            Grid->CellAt(5, row).ForeText = "D023N";
            for (Integer col = 6; col <= 10; ++col)
                Grid->CellAt(col, row).BackText = "1";
        }
        // Every prompt is kept, and answered at once with the button that gives up.
        FPresenter = SetPromptPresenter([this](const String& text, const String& caption, UINT flags) {
            const std::vector<int> buttons = PromptButtons(flags);
            const auto giveUp = std::find_if(buttons.begin(), buttons.end(),
                                             [](int button) { return button == IDCANCEL || button == IDNO; });
            Prompts.push_back({text, caption, flags, giveUp != buttons.end() ? *giveUp : buttons.front()});
            return Prompts.back().Result;
        });
        TCommDeviceCalls calls;
        calls.Write = [this](int fd, const void* buffer, std::size_t size) {
            // Stamped as the write begins: the line's thread may wake for the bytes, and take
            // its stamp, before the write returns.
            const auto at = std::chrono::steady_clock::now();
            const long written = long(write(fd, buffer, size));
            if (written > 0) Note(FWrites, at);
            return written;
        };
        calls.Read = [this](int fd, void* buffer, std::size_t size) {
            const long got = long(::read(fd, buffer, size));
            if (got > 0) Note(FGot, std::chrono::steady_clock::now());
            return got;
        };
        SetCommDeviceCalls(calls);
        if (program) {
            FProgramLog = FDir + "/radio.log";
            StartProgram(packetMs);
            return;
        }
        Line.WithCore([](TRadioCore& core) {
            core.SetPacing(true);
            core.SetFreeBytes({-1, -1, "", 1});
            for (const std::string& fault : BenchFaults())
                core.AddFault(ParseRadioFault(fault));
        });
        Line.OnRead = [this](std::chrono::steady_clock::time_point at, bool answered) {
            if (answered) Note(FReads, at);
            Note(FTaken, at);
        };
        Line.OnSentLate = [this](double sentMs, double lateMs) {
            Line.WithCore([&](TRadioCore& core) {
                core.NoteFault(sentMs, "sent late: " + Fixed(lateMs) + " ms after its time");
            });
        };
        Line.SetPacketMs(packetMs);
        Line.Start();
        AppState->ComPort = "COM" + std::to_string(Line.GetPortNumber());
    }
    ~TBench() {
        if (FProgram > 0) {
            kill(FProgram, SIGTERM);
            waitpid(FProgram, nullptr, 0);
        }
        if (const char* log = std::getenv("KOV_RADIO_BENCH_LOG")) std::ofstream(log) << LogSince(0);
        SetPromptPresenter(FPresenter);
        delete Host;
        App.reset();
        Line.Stop();
        SetCommDeviceCalls({});
        std::filesystem::remove_all(FDir);
    }

    // Where the radio's log ends now (the radio-sim program's: the size of its file), and the log
    // from such a mark on, an entry a line.
    std::size_t LogMark() {
        if (FProgram > 0)
            return std::filesystem::exists(FProgramLog) ? std::filesystem::file_size(FProgramLog) : 0;
        return Line.WithCore([](TRadioCore& core) { return core.Log().size(); });
    }
    std::string LogSince(std::size_t mark) {
        std::ifstream in(FProgramLog);
        std::string text;
        if (FProgram > 0 && in.seekg(std::streamoff(mark)))
            return text.assign(std::istreambuf_iterator<char>(in), {});
        return Line.WithCore([&](TRadioCore& core) {
            for (std::size_t i = mark; i < core.Log().size(); ++i)
                text += FormatRadioLogEntry(core.Log()[i]) + "\n";
            return text;
        });
    }

    // Serves the messages until `done`; false after a minute without it.
    static bool Pump(const std::function<bool()>& done) {
        MSG msg;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (done()) return true;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        return false;
    }

    // The simulated line's own lateness over [from, to] (milliseconds): for each read the radio
    // answered, how long after the program's last write before it the line's thread woke.
    double RadioLateMs(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
        std::lock_guard<std::mutex> lock(FTimesLock);
        double late = 0;
        auto after = from;
        for (const auto& read : FReads) {
            if (read < from || read > to) continue;
            const auto write = std::upper_bound(FWrites.begin(), FWrites.end(), read);
            if (write != FWrites.begin() && *std::prev(write) >= after) late += Ms(read - *std::prev(write));
            after = read;
        }
        return late;
    }

    // How the last command the program wrote over [from, to] (the one a failed transfer failed
    // on) reached the radio's thread: how long it took to its read (milliseconds), or that it was
    // not read by `to`. On a busy machine the system hands a terminal's bytes over through a worker
    // of its own that may run late, and a command that reaches the radio late is answered late,
    // however promptly the radio answers; one that never reached it is not the radio's doing.
    // Other commands of the transfer, slow or not, were answered.
    struct TDelivery {
        double LastMs = 0;
        bool LastUndelivered = false;
    };
    TDelivery Delivery(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
        if (FProgram > 0) return ProgramDelivery(from, to);
        std::lock_guard<std::mutex> lock(FTimesLock);
        TDelivery delivery;
        const auto last = std::upper_bound(FWrites.begin(), FWrites.end(), to);
        if (last == FWrites.begin() || *std::prev(last) < from) return delivery;
        const auto write = *std::prev(last);
        const auto read = std::lower_bound(FTaken.begin(), FTaken.end(), write);
        if (read == FTaken.end() || *read >= to)
            delivery.LastUndelivered = true;
        else
            delivery.LastMs = Ms(*read - write);
        return delivery;
    }

    // How long after the program's last write over [from, to] the last bytes it took from the device
    // by `to` came (milliseconds; -1 when none came after it).
    double BackMs(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
        std::lock_guard<std::mutex> lock(FTimesLock);
        const auto write = std::upper_bound(FWrites.begin(), FWrites.end(), to);
        const auto got = std::upper_bound(FGot.begin(), FGot.end(), to);
        if (write == FWrites.begin() || *std::prev(write) < from || got == FGot.begin() ||
            *std::prev(got) < *std::prev(write))
            return -1;
        return Ms(*std::prev(got) - *std::prev(write));
    }

    // The same against the radio-sim program, by its log: each command came down the line its
    // bytes' time after the line's thread read it, which the command took that long to reach
    // after the program's last write before. A write after the radio's last logged command was
    // not delivered, or not taken as a command.
    TDelivery ProgramDelivery(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to) {
        const std::vector<TLogged> commands = ProgramCommands();
        std::lock_guard<std::mutex> lock(FTimesLock);
        TDelivery delivery;
        auto logged = from;
        for (const TLogged& command : commands) {
            const auto read = command.At - std::chrono::microseconds(std::int64_t(command.Bytes * TRadioCore::PacedByteMs * 1000));
            if (read < from || read > to) continue;
            const auto write = std::upper_bound(FWrites.begin(), FWrites.end(), read);
            if (write != FWrites.begin() && *std::prev(write) >= from) delivery.LastMs = Ms(read - *std::prev(write));
            logged = std::max(logged, command.At);
        }
        const auto last = std::upper_bound(FWrites.begin(), FWrites.end(), to);
        delivery.LastUndelivered = last != FWrites.begin() && *std::prev(last) > logged;
        return delivery;
    }

    // What a transfer came to: what the program showed instead of success and why (empty when it
    // succeeded), its time from pressing OK, and how its last command reached the radio.
    struct TOutcome {
        std::string Failure;
        double Ms = 0;
        TDelivery Delivery;
    };
    // One transfer as the user makes it: the dialog shown, OK pressed, until the read dialog has
    // closed itself or another prompt than the read's success came (the write's success, or a
    // failure: with Retry and Cancel a reply the program judged missing, with OK alone a reply it
    // refused or a port error); then the dialog closes. A read goes into `staging`.
    TOutcome Transfer(bool read, TTambor* staging) {
        Prompts.clear();
        const std::size_t mark = LogMark();
        TOutcome outcome;
        bool succeeded = false;
        std::chrono::steady_clock::time_point start;
        auto run = [&](TForm& dialog, TqzButton& ok, const String& success) {
            dialog.Show();
            start = std::chrono::steady_clock::now();
            ok.Click();
            auto ended = [&] {
                return !dialog.GetVisible() ||
                       std::any_of(Prompts.begin(), Prompts.end(),
                                   [](const TPromptRecord& p) { return p.Text != PromptTexts->ReadOk; });
            };
            succeeded = Pump(ended) && Prompts.size() == 1 && Prompts[0].Text == success;
            outcome.Ms = MsSince(start);
            dialog.Close();
        };
        if (read) {
            TfReadRadio dialog(nullptr);
            dialog.StagingGrid = staging;
            run(dialog, *dialog.btnOk, PromptTexts->ReadOk);
        } else {
            TfWriteRadio dialog(nullptr);
            dialog.ChannelGrid = Grid;
            dialog.NoneText = "None";
            run(dialog, *dialog.btnOk, PromptTexts->WriteOk);
        }
        if (succeeded) return outcome;
        const auto end = std::chrono::steady_clock::now();
        const TDelivery delivery = outcome.Delivery = Delivery(start, end);
        const double back = BackMs(start, end);
        outcome.Failure = std::string("the ") + (read ? "read" : "write") + " did not succeed; prompts:";
        for (const TPromptRecord& prompt : Prompts)
            outcome.Failure += " \"" + prompt.Text + "\"/" + std::to_string(prompt.Flags);
        outcome.Failure +=
            "; the command it failed on " +
            (delivery.LastUndelivered ? "never reached the radio or was not taken"
                                      : "took " + Fixed(delivery.LastMs) + " ms to reach the radio" +
                                            (delivery.LastMs >= LateDeliveryMs ? " (too late)" : "")) +
            (back < 0 ? "; nothing came back after it"
                      : "; the last bytes back came " + Fixed(back) + " ms after it") +
            "; the radio's log of the transfer:\n" + LogSince(mark);
        return outcome;
    }

    std::unique_ptr<TApplication> App;
    TForm* Host = nullptr;
    TTambor* Grid = nullptr;
    TRadioLine Line;
    // Empty when the radio is ready.
    std::string StartFailure;
    // The prompts of the transfer under way.
    std::vector<TPromptRecord> Prompts;

private:
    // Starts the radio-sim program on the bench's port directory and waits until its port is
    // there (the program registers it once it serves the line). A radio has a processor of its
    // own: the program runs before ordinary processes where the system allows it (nice -10; a
    // refusal leaves it at the ordinary priority), so a busy machine delays the transfer, not
    // the radio.
    void StartProgram(int packetMs) {
        const char* path = std::getenv("KOV_RADIO_SIM");
        std::vector<std::string> args = {"nice", "-n", "-10", path, "--pace", "--log", FProgramLog};
        for (const std::string& fault : BenchFaults()) {
            args.push_back("--fault");
            args.push_back(fault);
        }
        if (packetMs > 0) {
            args.push_back("--packets");
            args.push_back(std::to_string(packetMs));
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&FProgram, "nice", nullptr, nullptr, argv.data(), environ) != 0) {
            FProgram = 0;
            StartFailure = std::string("cannot start ") + path;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : std::filesystem::directory_iterator(FDir)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("COM", 0) == 0 && entry.is_symlink()) {
                    AppState->ComPort = name;
                    // The program's log counts from when it registered the port (its line
                    // started just after): seen here within the look's millisecond.
                    FProgramStart = std::chrono::steady_clock::now();
                    return;
                }
            }
            if (waitpid(FProgram, nullptr, WNOHANG) == FProgram) {
                FProgram = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        StartFailure = std::string(path) + " registered no port";
    }

    static double Ms(std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    }

    void Note(std::vector<std::chrono::steady_clock::time_point>& times,
              std::chrono::steady_clock::time_point at) {
        std::lock_guard<std::mutex> lock(FTimesLock);
        times.push_back(at);
    }

    // The radio-sim program's log: each command (its kind, as many bytes as it has) with the
    // moment it had come down the line, on the bench's clock.
    struct TLogged {
        std::chrono::steady_clock::time_point At;
        int Bytes;
    };
    std::vector<TLogged> ProgramCommands() {
        std::vector<TLogged> commands;
        std::ifstream in(FProgramLog);
        std::string line;
        while (std::getline(in, line)) {
            double ms = 0;
            char kind[32] = {};
            if (std::sscanf(line.c_str(), "%lf ms %31s", &ms, kind) != 2) continue;
            const std::string k = kind;
            static const std::pair<const char*, int> sizes[] = {
                {"handshake", 1}, {"identify", 1}, {"ack", 1}, {"R", 4}, {"W", 12}, {"Y", 12}, {"E", 1}};
            for (const auto& [name, bytes] : sizes)
                if (k == name)
                    commands.push_back(
                        {FProgramStart + std::chrono::microseconds(std::int64_t(ms * 1000)), bytes});
        }
        return commands;
    }

    pid_t FProgram = 0;
    std::string FProgramLog;
    std::chrono::steady_clock::time_point FProgramStart;
    std::mutex FTimesLock;
    // The program's writes, the reads the radio answered, every read of the radio's thread, and the
    // program's reads that took bytes.
    std::vector<std::chrono::steady_clock::time_point> FWrites, FReads, FTaken, FGot;
    std::string FDir;
    TPromptPresenter FPresenter;
};

// A whole write or read (`name`), timed from pressing OK: making the dialog and opening the port
// come before. A transfer that failed is told and counted, and the next one taken; three in a row
// end the row. The floor, and the mean time of an iteration over it, also with the simulated
// line's own lateness left out (against the radio in the process).
void BM_WholeRadio(benchmark::State& state, bool read, bool program, const std::string& name) {
    TBench bench(program);
    if (!bench.StartFailure.empty()) {
        state.SkipWithError(bench.StartFailure.c_str());
        return;
    }
    double totalMs = 0, radioLateMs = 0;
    int failed = 0;
    for (auto _ : state) {
        TBench::TOutcome outcome;
        for (int inARow = 0; inARow < 3; ++inARow) {
            const auto start = std::chrono::steady_clock::now();
            outcome = bench.Transfer(read, bench.Grid);
            if (outcome.Failure.empty()) {
                radioLateMs += bench.RadioLateMs(start, std::chrono::steady_clock::now());
                break;
            }
            ++failed;
            Tell(name, outcome.Failure);
        }
        if (!outcome.Failure.empty()) {
            state.SkipWithError("three transfers in a row failed (told on the error output)");
            break;
        }
        state.SetIterationTime(outcome.Ms / 1000.0);
        totalMs += outcome.Ms;
    }
    const double floorMs = read ? ReadFloorMs : WriteFloorMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["failed"] = failed;
    if (state.iterations() == 0) return;
    const double iterations = double(state.iterations());
    state.counters["ratio"] = totalMs / iterations / floorMs;
    if (program) return;
    state.counters["radio_late_ms"] = radioLateMs / iterations;
    state.counters["ratio_less_radio"] = (totalMs - radioLateMs) / iterations / floorMs;
}

// What a read took from the radio, as the program holds it after the read: the staging grid's
// rows, the message lines, the settings records and the model and band.
std::string ReadData(TTambor& staging) {
    std::string data;
    for (Integer row = 2; row < staging.GetRowCount(); ++row)
        for (Integer col = 1; col <= 10; ++col)
            data += staging.CellAt(col, row).ForeText + "|" + staging.CellAt(col, row).BackText + "|";
    data += MessageLines->LineA + "|" + MessageLines->LineB + "|" + AppState->ModelCode + "|" +
            AppState->BandText;
    TBWriteRead codec;
    TRecord16 a{}, b{};
    codec.EncodeSettingsA(a);
    codec.EncodeSettingsB(b);
    data += std::string(a.begin(), a.end()) + std::string(b.begin(), b.end());
    return data;
}

std::string RadioMemory(TRadioLine& line) {
    return line.WithCore(
        [](TRadioCore& core) { return std::string(core.Image().Bytes.begin(), core.Image().Bytes.end()); });
}

void BM_PacketTransfers(benchmark::State& state, bool program) {
    const int packetMs = BenchPacketMs() > 0 ? BenchPacketMs() : 16;
    const char* given = std::getenv("KOV_RADIO_BENCH_ROUNDS");
    const int rounds = given ? std::max(1, std::atoi(given)) : 50;
    TBench bench(program, packetMs);
    if (!bench.StartFailure.empty()) {
        state.SkipWithError(bench.StartFailure.c_str());
        return;
    }
    TTambor* staging = new TTambor(bench.Host);
    staging->SetParent(bench.Host);
    staging->SetColCount(11);
    staging->SetRowCount(18);
    auto faults = [&](const std::vector<std::string>& specs) {
        bench.Line.WithCore([&](TRadioCore& core) {
            core.ClearFaults();
            for (const std::string& spec : specs)
                core.AddFault(ParseRadioFault(spec));
            return 0;
        });
    };
    for (auto _ : state) {
        // What the radio holds, written and read back on a quiet line.
        faults({});
        for (const bool read : {false, true})
            if (const TBench::TOutcome outcome = bench.Transfer(read, staging); !outcome.Failure.empty()) {
                Tell("quiet", outcome.Failure);
                state.SkipWithError("a transfer on a quiet line failed (told on the error output)");
                return;
            }
        // The radio-sim program's memory is its own: a write's data are checked by the reads.
        const std::string image = program ? std::string() : RadioMemory(bench.Line);
        const std::string data = ReadData(*staging);
        // Noise 0.1 to 1.9 ms before each command of a read (5 ms after each reply) and of a
        // write (28 ms after a block's reply); then a copy of the reply to the block the next
        // read command asks for, which only its time tells from the radio's.
        struct TPhase {
            const char* Name;
            std::vector<std::string> Read, Write;
        };
        const std::vector<TPhase> phases = {
            {"quiet", {}, {}},
            {"noise", {"noise,delay=4,jitter=0.9"}, {"noise,delay=27,jitter=0.9"}},
            {"copy", {"noise,copy,delay=4,jitter=0.9"}, {}},
        };
        for (const TPhase& phase : phases) {
            // The radio-sim program misbehaves only as it was started: a quiet line.
            if (program && !phase.Read.empty()) continue;
            int failed = 0, wrong = 0, late = 0, undelivered = 0;
            // Each transfer that did not succeed is told; one whose failing command reached the
            // radio too late for its answer to come in time counts apart, and so does one whose
            // last command the radio never took.
            auto tell = [&](const TBench::TOutcome& outcome) {
                const TBench::TDelivery& delivery = outcome.Delivery;
                ++(delivery.LastUndelivered            ? undelivered
                   : delivery.LastMs >= LateDeliveryMs ? late
                                                       : failed);
                Tell(phase.Name, outcome.Failure);
            };
            for (int round = 0; round < rounds; ++round) {
                faults(phase.Read);
                if (const TBench::TOutcome read = bench.Transfer(true, staging); !read.Failure.empty())
                    tell(read);
                else if (ReadData(*staging) != data)
                    ++wrong;
                faults(phase.Write);
                if (const TBench::TOutcome write = bench.Transfer(false, staging); !write.Failure.empty())
                    tell(write);
                else if (!program && RadioMemory(bench.Line) != image)
                    ++wrong;
            }
            const std::string name = phase.Name;
            state.counters[name + "_failed"] = failed;
            state.counters[name + "_wrong"] = wrong;
            state.counters[name + "_radio_late"] = late;
            state.counters[name + "_undelivered"] = undelivered;
        }
        state.counters["transfers"] = 2 * rounds;
        state.counters["packet_ms"] = packetMs;
    }
}

} // namespace

// How this machine wakes threads, beside the transfers (each wakes threads about a thousand
// times): a thread sleeps 1.5 ms and then wakes another through a pipe, 2,000 times. The
// counters give, in microseconds, how late the sleeping thread ran after its time ("sleep_")
// and how long after the write the woken one ran ("pipe_"): the median, the slowest in a
// thousand, the slowest, and how many came over a millisecond late.
void BM_ThreadWakeUp(benchmark::State& state) {
    constexpr int wakeUps = 2000;
    using TClock = std::chrono::steady_clock;
    auto report = [&](const char* prefix, std::vector<double>& late) {
        std::sort(late.begin(), late.end());
        const std::string p = prefix;
        state.counters[p + "median_us"] = late[late.size() / 2];
        state.counters[p + "p999_us"] = late[late.size() * 999 / 1000];
        state.counters[p + "max_us"] = late.back();
        state.counters[p + "over_1ms"] =
            double(std::count_if(late.begin(), late.end(), [](double us) { return us > 1000; }));
    };
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::vector<double> slept, piped;
        slept.reserve(wakeUps);
        piped.reserve(wakeUps);
        std::thread waker([&] {
            for (int i = 0; i < wakeUps; ++i) {
                const TClock::time_point due = TClock::now() + std::chrono::microseconds(1500);
                std::this_thread::sleep_until(due);
                const TClock::time_point woken = TClock::now();
                slept.push_back(std::chrono::duration<double, std::micro>(woken - due).count());
                const TClock::rep at = woken.time_since_epoch().count();
                if (write(pipeFds[1], &at, sizeof at) != sizeof at) return;
            }
        });
        for (int i = 0; i < wakeUps; ++i) {
            pollfd ready{pipeFds[0], POLLIN, 0};
            TClock::rep at = 0;
            if (poll(&ready, 1, 1000) != 1 || read(pipeFds[0], &at, sizeof at) != sizeof at) break;
            piped.push_back(std::chrono::duration<double, std::micro>(TClock::now().time_since_epoch() -
                                                                      TClock::duration(at))
                                .count());
        }
        waker.join();
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (slept.size() != wakeUps || piped.size() != wakeUps) {
            state.SkipWithError("a wake-up did not come");
            return;
        }
        report("sleep_", slept);
        report("pipe_", piped);
    }
}

// The rows that failed. A row that failed fails in its later repetitions too: the benchmark library
// aggregates repetitions by the statistics of the first, which a failed one does not have (one
// that failed first beside two that succeeded crashed it).
std::set<std::string> FailedRows;

template <class... TParams, class... TArgs>
benchmark::internal::Benchmark* Row(const std::string& name, void (*body)(benchmark::State&, TParams...),
                                    TArgs... args) {
    return benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        if (FailedRows.count(name))
            state.SkipWithError("failed in an earlier repetition");
        else
            body(state, args...);
        if (state.error_occurred()) FailedRows.insert(name);
    });
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Row("BM_ThreadWakeUp", BM_ThreadWakeUp)->Iterations(1)->Unit(benchmark::kMillisecond);
    Row("BM_PacketTransfers", BM_PacketTransfers, false)->Iterations(1)->Unit(benchmark::kSecond);
    if (std::getenv("KOV_RADIO_SIM"))
        Row("BM_PacketTransfers/program", BM_PacketTransfers, true)->Iterations(1)->Unit(benchmark::kSecond);
    for (const bool program : {false, true}) {
        if (program && !std::getenv("KOV_RADIO_SIM")) continue;
        for (const bool read : {false, true}) {
            const std::string name =
                std::string(read ? "BM_ReadWholeRadio" : "BM_WriteWholeRadio") + (program ? "/program" : "");
            Row(name, BM_WholeRadio, read, program, name)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

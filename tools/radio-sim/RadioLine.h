// The simulated radio's line: a pseudo-terminal whose slave side is the radio's serial port.
// The slave is set raw and kept open by the line itself, so the program can open and close
// the port any number of times. A terminal kept open that way keeps its exclusive mode too,
// which a program that ended without closing its port properly (killed, or gone with its
// display) leaves on: the line watches the slave's device node and gives the mode back when a
// port someone opened on it has closed, so the next one opens, whoever runs it. It is
// registered as "COMn" in the port directory
// ($KOV571_PORTS, by default ~/.config/kov571/ports) without ever replacing an entry that is not
// its own, and the entry goes when the line stops. A thread of the line feeds what arrives to
// the radio's core and sends the replies.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/radio-sim/RadioCore.h"

// The port directory the program looks ports up in.
std::string RadioPortDirectory();

class TRadioLine {
public:
    using TSteady = std::chrono::steady_clock;
    // The clock the line keeps its time by: the time now, and a wait until a given time. The
    // steady clock of the system unless a test gives one of its own before the line starts.
    struct TClock {
        std::function<TSteady::time_point()> Now;
        std::function<void(TSteady::time_point)> SleepUntil;
    };

    TRadioLine() = default;
    ~TRadioLine();
    TRadioLine(const TRadioLine&) = delete;
    TRadioLine& operator=(const TRadioLine&) = delete;

    // Opens the terminal, registers it as COM<portNumber> (0: the first number from 1 on that
    // has no entry) and starts serving; a radio whose cable was pulled has it back. Raises
    // std::runtime_error when the number is taken or the terminal cannot be made.
    void Start(int portNumber = 0);
    // Stops serving, closes the terminal and removes the entry when it is still the line's own.
    void Stop();

    int GetPortNumber() const { return FPortNumber; }
    const std::string& GetDevicePath() const { return FDevicePath; }
    const std::string& GetEntryPath() const { return FEntryPath; }
    // The cable was pulled: the terminal is closed and the entry removed.
    bool GetUnplugged() const { return FUnplugged; }
    // Pulls the cable now, from any thread (a test's): the radio notes it as the fault does, the
    // line's thread closes the terminal and removes the entry, and this returns once it has. The
    // program's port finds its device gone. Nothing for a line that is not serving.
    void PullCable();

    // Runs `action` on the core while the line's thread keeps off it (the core's callbacks
    // run on the line's thread with the core held the same way).
    template <class F> auto WithCore(F action) {
        std::lock_guard<std::mutex> lock(FCoreLock);
        return action(FCore);
    }
    // Called on the line's thread after every 'E', with the core held.
    std::function<void(TRadioCore&)> OnEnded;
    // Called on the line's thread when a reply's last piece went out more than a millisecond
    // after its time (this thread was not run when it was due): when it went out and how late,
    // in milliseconds of the line's time. Before Start only.
    std::function<void(double sentMs, double lateMs)> OnSentLate;
    // Called on the line's thread when the radio has made its answer to what came (its log tells
    // of it) and before the answer goes out, with the core free: tests hold the line there.
    // Before Start only.
    std::function<void()> BeforeAnswer;
    // Called on the line's thread before each piece of an answer after its first, with how many
    // of the answer's bytes went out before it: tests hold the line until the program has them.
    // Before Start only.
    std::function<void(std::size_t sent)> BeforePiece;
    // Called on the line's thread for what it read of the program's, with when it woke for it
    // (the line counts the bytes' time from about then) and whether the radio answered it.
    // Before Start only.
    std::function<void(TSteady::time_point, bool answered)> OnRead;
    // The line has taken bytes in and has not yet sent all the radio answered to them: what the
    // log tells of the radio's last answer may not have reached the terminal yet.
    bool Answering() const { return FAnswering; }
    // The program gets the radio's bytes in packets every `ms` milliseconds of the line's time
    // (0: as they are sent), as a USB serial adapter hands the system what it received only
    // when its latency timer runs out. Before Start only.
    void SetPacketMs(double ms) { FPacketMs = ms; }
    // Before Start only.
    void SetClock(TClock clock) {
        FClock = std::move(clock);
        FSystemClock = false;
    }

private:
    void Run();
    // Sends the reply's pieces, each due its delay after the one before, the first counted from
    // `from`.
    void Send(const TRadioOutput& output, TSteady::time_point from);
    void Unplug();
    // Takes the opens and closes of the slave noted since the last look; where the last was a
    // close, the terminal's exclusive mode is given back.
    void TakeOpensAndCloses();
    void Register(int portNumber);
    void Unregister();
    void CloseTerminal();
    double Elapsed(TSteady::time_point at) const;

    TRadioCore FCore;
    std::mutex FCoreLock;
    std::thread FThread;
    TClock FClock{[] { return TSteady::now(); },
                  [](TSteady::time_point at) { std::this_thread::sleep_until(at); }};
    // The steady clock of the system keeps the time (no clock of a test's).
    bool FSystemClock = true;
    double FPacketMs = 0;
    TSteady::time_point FStart;
    int FMaster = -1;
    int FSlave = -1;
    int FWake = -1;
    // Notes the slave's opens and closes (an inotify descriptor), or -1 where the system has none
    // to give.
    int FWatch = -1;
    int FPortNumber = 0;
    std::string FDevicePath;
    std::string FEntryPath;
    std::atomic<bool> FRegistered{false};
    std::atomic<bool> FUnplugged{false};
    std::atomic<bool> FPullAsked{false};
    std::atomic<bool> FAnswering{false};
};

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/SyncObjs.h"
#include "platform/winapi/Comm.h"
#include "tests/support/TestPty.h"
#include "tests/support/TestSupport.h"

namespace {

using ptytest::ReadExactly;
using ptytest::TPortDir;
using ptytest::TPty;
using ptytest::WriteAll;

constexpr DWORD Bounded = 5000; // ms; only a fault makes a wait last this long

// Bytes 0..255 over and over, shifted by `seed`.
std::string Pattern(std::size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i + std::size_t(seed)) & 0xFF);
    return bytes;
}

// The clock in manual mode for a test's length.
struct TManualClock {
    TManualClock() { ClockSetMode(TClockMode::Manual); }
    ~TManualClock() { ClockSetMode(TClockMode::Real); }
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;
};

// An overlapped record with a manual-reset event of its own.
struct TOverlapped : OVERLAPPED {
    TOverlapped() { hEvent = CreateEventA(nullptr, TRUE, FALSE); }
    ~TOverlapped() { CloseHandle(hEvent); }
    TOverlapped(const TOverlapped&) = delete;
    TOverlapped& operator=(const TOverlapped&) = delete;
    bool Signaled(DWORD ms = 0) const { return WaitForSingleObject(hEvent, ms) == WAIT_OBJECT_0; }
};

HANDLE OpenPort(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
}

class CommIo : public ::testing::Test {
protected:
    void SetUp() override {
        ClockSetMode(TClockMode::Real);
        FPorts.Link(2, FPty.SlavePath());
        FPort = OpenPort("\\\\.\\COM2");
        ASSERT_NE(FPort, INVALID_HANDLE_VALUE) << GetLastError();
        DCB dcb;
        ASSERT_TRUE(GetCommState(FPort, &dcb));
        dcb.BaudRate = 9600;
        dcb.StopBits = TWOSTOPBITS;
        ASSERT_TRUE(SetCommState(FPort, &dcb));
    }
    void TearDown() override {
        if (FPort != INVALID_HANDLE_VALUE) CloseHandle(FPort);
    }

    // Opens the port anew with `calls` in place of the device's own (they stay with the port),
    // reads returning at once.
    void ReopenThrough(const TCommDeviceCalls& calls) {
        CloseHandle(FPort);
        SetCommDeviceCalls(calls);
        FPort = OpenPort("\\\\.\\COM2");
        SetCommDeviceCalls({});
        ASSERT_NE(FPort, INVALID_HANDLE_VALUE) << GetLastError();
        SetTimeouts(MAXDWORD, 0, 0);
    }

    void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
        COMMTIMEOUTS timeouts{interval, multiplier, constant, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(FPort, &timeouts));
    }

    // Reads `count` bytes, each read returning what has arrived (the library's way).
    std::string ReadBytes(std::size_t count) {
        SetTimeouts(MAXDWORD, MAXDWORD, Bounded);
        std::string received;
        TOverlapped ov;
        std::vector<char> buffer(1000);
        while (received.size() < count) {
            DWORD got = 0;
            if (!ReadFile(FPort, buffer.data(), DWORD(buffer.size()), &got, &ov)) {
                EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
                EXPECT_TRUE(GetOverlappedResult(FPort, &ov, &got, TRUE));
            }
            if (got == 0) break; // timed out
            received.append(buffer.data(), got);
        }
        return received;
    }

    // Reads as many bytes as `bytes` holds, and finds them: taken from the device foundMs after
    // `start`, and may have come from earliestMs on.
    void ExpectReadCame(const std::string& bytes, Int64 start, Int64 foundMs, Int64 earliestMs) {
        SCOPED_TRACE(bytes);
        std::string buffer(bytes.size(), '\0');
        DWORD got = 0;
        TOverlapped ov;
        ASSERT_TRUE(ReadFile(FPort, buffer.data(), DWORD(buffer.size()), &got, &ov));
        EXPECT_EQ(buffer.substr(0, got), bytes);
        Int64 arrival = -1, earliest = -1;
        ASSERT_TRUE(GetCommReadArrival(FPort, &arrival, &earliest));
        EXPECT_EQ(arrival - start, foundMs * 1000);
        EXPECT_EQ(earliest - start, earliestMs * 1000);
    }

    // Starts a write that cannot finish until the peer reads: far more than a terminal holds.
    void StartBlockedWrite(const std::vector<char>& bytes, TOverlapped& ov) {
        DWORD written = 0;
        ASSERT_FALSE(WriteFile(FPort, bytes.data(), DWORD(bytes.size()), &written, &ov));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        DWORD got = 0;
        EXPECT_FALSE(GetOverlappedResult(FPort, &ov, &got, FALSE));
        EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    }

    TPty FPty;
    TPortDir FPorts;
    HANDLE FPort = INVALID_HANDLE_VALUE;
};

TEST_F(CommIo, DataCrossesIntactBothWays) {
    const std::string out = Pattern(4096);
    TOverlapped ov;
    DWORD written = 0;
    if (!WriteFile(FPort, out.data(), DWORD(out.size()), &written, &ov)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_TRUE(GetOverlappedResult(FPort, &ov, &written, TRUE));
    }
    EXPECT_EQ(written, 4096u);
    EXPECT_TRUE(ov.Signaled());
    EXPECT_EQ(ReadExactly(FPty.Master(), 4096), out);

    const std::string in = Pattern(4096, 77);
    std::thread peer([&] { EXPECT_TRUE(WriteAll(FPty.Master(), in)); });
    EXPECT_EQ(ReadBytes(4096), in);
    peer.join();
}

TEST_F(CommIo, ReadsReturnAtOnceUnderTheLibrarysTimeouts) {
    SetTimeouts(MAXDWORD, 0, 0);
    TOverlapped ov;
    char buffer[64];
    DWORD got = 99;
    ASSERT_TRUE(ReadFile(FPort, buffer, sizeof buffer, &got, &ov));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(ov.Signaled());

    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR));
    DWORD events = 0;
    TOverlapped wait;
    if (!WaitCommEvent(FPort, &events, &wait)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    ASSERT_TRUE(WriteAll(FPty.Master(), "hello"));
    ASSERT_TRUE(wait.Signaled(Bounded));
    DWORD count = 0;
    ASSERT_TRUE(ClearCommError(FPort, nullptr, nullptr));
    ASSERT_TRUE(GetOverlappedResult(FPort, &wait, &count, FALSE));
    EXPECT_EQ(events, EV_RXCHAR);
    COMSTAT stat;
    DWORD errors = 99;
    ASSERT_TRUE(ClearCommError(FPort, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 5u);
    ASSERT_TRUE(ReadFile(FPort, buffer, 3, &got, &ov));
    EXPECT_EQ(std::string(buffer, got), "hel");
    ASSERT_TRUE(ReadFile(FPort, buffer, sizeof buffer, &got, &ov));
    EXPECT_EQ(std::string(buffer, got), "lo");
}

// The port wakes a thread waiting for it (a receive event, a read's completion) once it holds
// nothing that thread needs to go on: a woken thread on a busy machine gets the processor the
// port's thread had, and would otherwise wait for that thread's next turn, milliseconds later,
// before it could so much as look at the port.
TEST_F(CommIo, AThreadThePortWakesGoesOnWhileThePortsThreadHasNotRunAgain) {
    struct TCase {
        const char* name;
        // Starts what the bytes complete; false when it completed at once.
        bool (*start)(HANDLE port, OVERLAPPED& ov, DWORD& result, char* buffer);
    };
    const TCase cases[] = {
        {"receive event",
         [](HANDLE port, OVERLAPPED& ov, DWORD& result, char*) {
             return SetCommMask(port, EV_RXCHAR) && !WaitCommEvent(port, &result, &ov) &&
                    GetLastError() == ERROR_IO_PENDING;
         }},
        {"read",
         [](HANDLE port, OVERLAPPED& ov, DWORD& result, char* buffer) {
             COMMTIMEOUTS timeouts{0, 0, Bounded, 0, 0};
             return SetCommTimeouts(port, &timeouts) && !ReadFile(port, buffer, 1, &result, &ov) &&
                    GetLastError() == ERROR_IO_PENDING;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOverlapped ov;
        DWORD result = 0;
        char buffer[1] = {};
        ASSERT_TRUE(c.start(FPort, ov, result, buffer));
        const Integer blocked = BlockedWaitCount();
        std::atomic<bool> wentOn{false};
        std::thread waiter([&] {
            if (!ov.Signaled(Bounded)) return;
            // A look at the port, as the dispatcher makes one when woken.
            DWORD errors = 0;
            COMSTAT stat{};
            ClearCommError(FPort, &errors, &stat);
            wentOn = true;
        });
        ASSERT_TRUE(testsupport::Eventually([&] { return BlockedWaitCount() == blocked + 1; }));
        std::atomic<bool> looked{false};
        bool wentOnAtTheWake = false;
        const std::thread::id waiterId = waiter.get_id();
        SetKernelWakeHook([&] {
            if (std::this_thread::get_id() == waiterId || looked.exchange(true)) return;
            wentOnAtTheWake = testsupport::Eventually([&] { return wentOn.load(); });
        });
        const bool written = WriteAll(FPty.Master(), "a");
        waiter.join();
        // The port's thread calls the hook once it has woken the waiter; the waiter may well have
        // gone on before that thread got to it (it had let go of the port): the hook then finds
        // it gone on at once. Once it is called, the test waits for the port's thread to come
        // back from it: what it saw is known then.
        EXPECT_TRUE(testsupport::Eventually([&] { return looked.load(); }));
        SetKernelWakeHook(nullptr);
        ASSERT_TRUE(written);
        EXPECT_TRUE(wentOn);
        EXPECT_TRUE(wentOnAtTheWake);
        EXPECT_TRUE(looked);
        ReadBytes(1);
    }
}

TEST_F(CommIo, EachArrivalGivesOneReceiveEvent) {
    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING));
    TOverlapped wait;
    for (const std::string chunk : {"abc", "defg", "h"}) {
        SCOPED_TRACE(chunk);
        DWORD events = 0;
        ASSERT_FALSE(WaitCommEvent(FPort, &events, &wait)) << "an event without new bytes";
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        // Nothing new has arrived: the wait stays pending.
        EXPECT_FALSE(wait.Signaled(50));
        ASSERT_TRUE(WriteAll(FPty.Master(), chunk));
        DWORD count = 0;
        ASSERT_TRUE(wait.Signaled(Bounded));
        ASSERT_TRUE(GetOverlappedResult(FPort, &wait, &count, TRUE));
        EXPECT_EQ(events, EV_RXCHAR);
        EXPECT_EQ(ReadBytes(chunk.size()), chunk);
    }
    // Bytes that arrive while no wait is pending are reported by the next wait, at once.
    ASSERT_TRUE(WriteAll(FPty.Master(), "xyz"));
    EXPECT_EQ(ReadBytes(3), "xyz");
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(FPort, &events, &wait));
    EXPECT_EQ(events, EV_RXCHAR);
    EXPECT_TRUE(wait.Signaled());
}

// A read learns when its last byte came from the device, however late it comes round to it.
TEST_F(CommIo, ReadsTellWhenTheirLastByteCame) {
    const TManualClock manual;
    SetTimeouts(MAXDWORD, 0, 0);
    Int64 arrival = 0;
    ASSERT_TRUE(GetCommReadArrival(FPort, &arrival));
    EXPECT_EQ(arrival, -1) << "nothing read yet";
    // Writes the bytes as the device and waits until the port has taken them all in.
    auto arrive = [this](const std::string& bytes, DWORD queued) {
        ASSERT_TRUE(WriteAll(FPty.Master(), bytes));
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bounded);
        COMSTAT stat{};
        while (ClearCommError(FPort, nullptr, &stat) && stat.cbInQue < queued &&
               std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
        ASSERT_EQ(stat.cbInQue, queued);
    };
    TOverlapped ov;
    auto read = [&](DWORD size) {
        char buffer[16];
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(FPort, buffer, size, &got, &ov));
        EXPECT_TRUE(GetCommReadArrival(FPort, &arrival));
        return std::string(buffer, got);
    };

    const Int64 start = ClockMonotonicMicros();
    arrive("ab", 2);
    ClockAdvanceMs(10);
    arrive("cd", 4);
    ClockAdvanceMs(10);
    struct Case {
        DWORD Size;
        const char* Bytes;
        Int64 Arrival;
    };
    for (const Case& c : {Case{1, "a", start}, Case{2, "bc", start + 10000}, Case{5, "d", start + 10000}}) {
        EXPECT_EQ(read(c.Size), c.Bytes);
        EXPECT_EQ(arrival, c.Arrival) << c.Bytes;
    }
    // A read that takes nothing leaves the last answer.
    EXPECT_EQ(read(5), "");
    EXPECT_EQ(arrival, start + 10000);

    // Cleared input is forgotten with its times.
    arrive("stale", 5);
    ASSERT_TRUE(PurgeComm(FPort, PURGE_RXCLEAR));
    ClockAdvanceMs(5);
    arrive("f", 1);
    EXPECT_EQ(read(5), "f");
    EXPECT_EQ(arrival, start + 25000);

    SetLastError(0);
    EXPECT_FALSE(GetCommReadArrival(FPort, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Nothing tells when a thread woken by arriving bytes gets to run (a busy machine, a stalled
// process), so a port cannot tell when the bytes it finds came: no later than it found them, and
// perhaps as early as its last look at the device that found it without them. A look
// (ClearCommError) takes in and counts what the device has, as the thread would, and a look that
// finds nothing counts as a look. So it is whoever finds the bytes, however soon after they came,
// and whether an answer is awaited or not (a command written just before, or a second and more
// before).
TEST_F(CommIo, BytesFoundMayHaveComeAnyTimeSinceTheLastLookFoundNone) {
    const TManualClock manual;
    SetTimeouts(MAXDWORD, 0, 0);
    struct Case {
        const char* Name;
        Int64 EmptyLookMs;
        Int64 ArriveMs;
        Int64 FoundMs;
        bool ThreadFindsThem; // else a look does, while the thread is still held
        Int64 EarliestMs;
        bool Awaited = true; // a command was written just before
    };
    for (const Case& c : {Case{"found by a look", 0, 60, 115, false, 0},
                          Case{"found by the thread once it runs", 0, 60, 115, true, 0},
                          Case{"a look found nothing at 40 ms", 40, 60, 115, false, 40},
                          Case{"found by a look soon after they came", 0, 3, 6, false, 0},
                          Case{"found by the thread soon after they came", 0, 3, 6, true, 0},
                          Case{"nothing awaited, found by a look", 0, 60, 115, false, 0, false},
                          Case{"nothing awaited, found by the thread", 0, 60, 115, true, 0, false}}) {
        SCOPED_TRACE(c.Name);
        // No receive event of an earlier case is left to end the wait below at once.
        ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR));
        // The command, on its way to the other side.
        TOverlapped written;
        DWORD count = 0;
        ASSERT_TRUE(WriteFile(FPort, "?", 1, &count, &written));
        ASSERT_EQ(ReadExactly(FPty.Master(), 1), "?");
        // The answer window over: a second after the line carried the byte.
        if (!c.Awaited) ClockAdvanceMs(1002);
        const Int64 start = ClockMonotonicMicros();
        ASSERT_TRUE(HoldCommInput(FPort, TRUE));
        ClockAdvanceMs(c.EmptyLookMs);
        COMSTAT stat{};
        ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
        EXPECT_EQ(stat.cbInQue, 0u);
        ClockAdvanceMicros(start + c.ArriveMs * 1000 - ClockMonotonicMicros());
        ASSERT_TRUE(WriteAll(FPty.Master(), "ab"));
        ASSERT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 2));
        ClockAdvanceMs(c.FoundMs - c.ArriveMs);
        if (c.ThreadFindsThem) {
            TOverlapped wait;
            DWORD events = 0;
            if (!WaitCommEvent(FPort, &events, &wait)) {
                ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
            }
            ASSERT_TRUE(HoldCommInput(FPort, FALSE));
            ASSERT_TRUE(wait.Signaled(Bounded));
        } else {
            // The device's bytes are counted although the thread has not taken them in.
            ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
            EXPECT_EQ(stat.cbInQue, 2u);
            ASSERT_TRUE(HoldCommInput(FPort, FALSE));
        }
        ExpectReadCame("ab", start, c.FoundMs, c.EarliestMs);
    }
    SetLastError(0);
    EXPECT_FALSE(HoldCommInput(INVALID_HANDLE_VALUE, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A look that found the device without bytes tells only that none had come when it began: bytes
// that come while the looking thread is held up after its look (before it notes the time) may
// have come any time since the look began, not only after the thread got to run again.
TEST_F(CommIo, BytesThatCameWhileALookWasHeldUpMayHaveComeSinceItBegan) {
    const TManualClock manual;
    // The device: the first look that finds nothing once armed is held up 80 ms after the read,
    // and the bytes come meanwhile.
    std::atomic<bool> armed{false};
    TCommDeviceCalls calls;
    calls.Read = [&](int fd, void* buffer, std::size_t size) {
        const long got = long(read(fd, buffer, size));
        if (got < 0 && errno == EAGAIN && armed.exchange(false)) {
            EXPECT_TRUE(WriteAll(FPty.Master(), "ab"));
            ClockAdvanceMs(80);
            errno = EAGAIN;
        }
        return got;
    };
    ReopenThrough(calls);
    if (HasFatalFailure()) return;
    // The command, on its way to the other side: an answer is awaited.
    TOverlapped written;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(FPort, "?", 1, &count, &written));
    ASSERT_EQ(ReadExactly(FPty.Master(), 1), "?");
    const Int64 start = ClockMonotonicMicros();
    ASSERT_TRUE(HoldCommInput(FPort, TRUE));
    ClockAdvanceMs(40);
    armed = true;
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_FALSE(armed);
    ASSERT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 2));
    ClockAdvanceMs(30);
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 2u);
    ASSERT_TRUE(HoldCommInput(FPort, FALSE));
    ExpectReadCame("ab", start, 150, 40);
}

// The system hands a terminal's bytes to their reader through a worker of its own, which on a
// busy machine runs late: a read gives what the reader holds without waiting for what the system
// still has, while a read that finds nothing waits for it. So a look that took fewer bytes than it
// asked for does not tell that no more had come: what the system held is found by the next read,
// and may have come any time since the last look that found nothing.
TEST_F(CommIo, BytesTheSystemStillHeldWhenALookTookOthersMayHaveComeBeforeIt) {
    const TManualClock manual;
    // The device: the first read that gives bytes once armed leaves "b" with the system.
    std::atomic<bool> armed{false};
    TCommDeviceCalls calls;
    calls.Read = [&](int fd, void* buffer, std::size_t size) {
        const long got = long(read(fd, buffer, size));
        if (got > 0 && armed.exchange(false)) {
            EXPECT_TRUE(WriteAll(FPty.Master(), "b"));
            EXPECT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 1));
        }
        return got;
    };
    ReopenThrough(calls);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(HoldCommInput(FPort, TRUE));
    const Int64 start = ClockMonotonicMicros();
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    ClockAdvanceMs(20);
    ASSERT_TRUE(WriteAll(FPty.Master(), "a"));
    ASSERT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 1));
    armed = true;
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_FALSE(armed);
    ClockAdvanceMs(30);
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 2u);
    ASSERT_TRUE(HoldCommInput(FPort, FALSE));
    // Each in hand with the look at 20 ms, and may have come since the look that found nothing.
    ExpectReadCame("a", start, 20, 0);
    ExpectReadCame("b", start, 20, 0);
}

// A write takes in what the device received before it, then gives its bytes, then looks at the
// device again: bytes in hand before the write began came before it; bytes found by the look
// after it came while it was given (on either side of its bytes); bytes found later came after
// it. The port's I/O thread is held throughout: only the write's own looks take bytes in.
TEST_F(CommIo, AWriteTellsWhenItBeganAndWhenTheDeviceLookedAfterIt) {
    const TManualClock manual;
    // The peer's byte "w" comes 2 ms into the device's write of "!", which takes 5 ms.
    TCommDeviceCalls calls;
    calls.Write = [&](int fd, const void* buffer, std::size_t size) {
        if (size == 1 && *static_cast<const char*>(buffer) == '!') {
            ClockAdvanceMs(2);
            EXPECT_TRUE(WriteAll(FPty.Master(), "w"));
            EXPECT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 1));
            ClockAdvanceMs(3);
        }
        return long(write(fd, buffer, size));
    };
    ReopenThrough(calls);
    if (HasFatalFailure()) return;
    Int64 began = -2, looked = -2, writes = -2;
    ASSERT_TRUE(GetCommWriteTimes(FPort, &began, &looked, &writes));
    EXPECT_EQ(began, -1);
    EXPECT_EQ(looked, -1);
    EXPECT_EQ(writes, 0);

    ASSERT_TRUE(HoldCommInput(FPort, TRUE));
    const Int64 start = ClockMonotonicMicros();
    ASSERT_TRUE(WriteAll(FPty.Master(), "b"));
    ASSERT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 1));
    ClockAdvanceMs(1);
    TOverlapped written;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(FPort, "!", 1, &count, &written));
    ASSERT_TRUE(GetCommWriteTimes(FPort, &began, &looked, &writes));
    EXPECT_EQ(began - start, 1000);
    EXPECT_EQ(looked - start, 6000);
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(ReadExactly(FPty.Master(), 1), "!");
    ClockAdvanceMs(4);
    ASSERT_TRUE(WriteAll(FPty.Master(), "a"));
    ASSERT_TRUE(ptytest::AwaitTerminalInput(FPty.Slave(), 1));
    ClockAdvanceMs(1);
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 3u);
    ASSERT_TRUE(HoldCommInput(FPort, FALSE));

    // One byte a read: each with the span it came in.
    auto next = [&](char expected, Int64 foundMs, Int64 earliestMs) {
        ExpectReadCame(std::string(1, expected), start, foundMs, earliestMs);
    };
    // In hand as the write began; the look before it was when the port opened.
    next('b', 1, 0);
    next('w', 6, 1);
    next('a', 11, 6);
}

// While an answer may come the I/O thread looks at its device on a beat of its own, not a fixed
// time after the last bytes it took: the program's next command goes a fixed pause after a reply's
// last byte (a radio's 5 ms), and a look timed from that byte woke the I/O thread at the very
// moment the command was to be written, where on a busy machine the two threads took turns.
TEST_F(CommIo, LooksWhileAnAnswerMayComeKeepABeatOfTheirOwn) {
    constexpr Int64 LookBeatMicros = 5000;
    const TManualClock manual;
    std::mutex lock;
    std::vector<std::pair<Int64, int>> timedWaits; // when each began, and its time-out
    TCommDeviceCalls calls;
    calls.Poll = [&](void* fds, unsigned count, int timeoutMs) {
        if (timeoutMs >= 0) {
            std::lock_guard<std::mutex> guard(lock);
            timedWaits.emplace_back(ClockMonotonicMicros(), timeoutMs);
        }
        return poll(static_cast<pollfd*>(fds), nfds_t(count), timeoutMs);
    };
    ReopenThrough(calls);
    // A written byte: an answer may come from now on.
    TOverlapped written;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(FPort, "?", 1, &count, &written));
    ASSERT_EQ(ReadExactly(FPty.Master(), 1), "?");
    for (const Int64 offset : {Int64(500), Int64(2500), Int64(4700)}) {
        SCOPED_TRACE(offset);
        // The answer comes `offset` into a beat of the look.
        const Int64 now = ClockMonotonicMicros();
        ClockAdvanceMicros((offset - now % LookBeatMicros + LookBeatMicros) % LookBeatMicros +
                           LookBeatMicros);
        const Int64 arrival = ClockMonotonicMicros();
        ASSERT_TRUE(WriteAll(FPty.Master(), "a"));
        COMSTAT stat{};
        ASSERT_TRUE(testsupport::Eventually([&] { return ClearCommError(FPort, nullptr, &stat) && stat.cbInQue == 1; }));
        // The wait the thread computed before the clock moved may begin after it moved: the second
        // wait from now on was computed after.
        {
            std::lock_guard<std::mutex> guard(lock);
            timedWaits.clear();
        }
        ASSERT_TRUE(testsupport::Eventually([&] {
            std::lock_guard<std::mutex> guard(lock);
            return timedWaits.size() >= 2;
        }));
        Int64 began;
        int timeout;
        {
            std::lock_guard<std::mutex> guard(lock);
            std::tie(began, timeout) = timedWaits[1];
        }
        EXPECT_EQ(began, arrival);
        // The next look comes at the beat (to the millisecond the wait counts in), not 5 ms after.
        const Int64 beat = (arrival / LookBeatMicros + 1) * LookBeatMicros;
        EXPECT_EQ(timeout, int((beat - arrival + 999) / 1000));
        char byte = 0;
        DWORD got = 0;
        TOverlapped read;
        ASSERT_TRUE(ReadFile(FPort, &byte, 1, &got, &read));
    }
}

// A terminal that answers the modem-line requests and the error counters as a USB serial adapter
// does (a pseudo-terminal has neither), with CTS and DSR on. It notes every call a port opened
// while it is installed makes on its device, and every wait of that port's I/O thread: a wait
// without a time-out that begins with nothing to do (no bytes, no wake-up pending) is an idle
// wait, which only the device or a wake-up can end.
class TAdapterDevice {
public:
    TAdapterDevice() {
        TCommDeviceCalls calls;
        calls.Ioctl = [this](int fd, unsigned long request, void* argument) {
            ++FSeq;
            ++FCalls;
            switch (request) {
            case TIOCMGET:
                *static_cast<int*>(argument) = FLines;
                return 0;
            case TIOCMBIS:
                FLines |= *static_cast<int*>(argument);
                return 0;
            case TIOCMBIC:
                FLines &= ~*static_cast<int*>(argument);
                return 0;
            case TIOCGICOUNT:
                *static_cast<serial_icounter_struct*>(argument) = serial_icounter_struct{};
                return 0;
            default:
                return ioctl(fd, request, argument);
            }
        };
        calls.Read = [this](int fd, void* buffer, std::size_t size) {
            ++FSeq;
            ++FCalls;
            return long(read(fd, buffer, size));
        };
        calls.Write = [this](int fd, const void* buffer, std::size_t size) {
            ++FSeq;
            ++FCalls;
            return long(write(fd, buffer, size));
        };
        calls.Poll = [this](void* fds, unsigned count, int timeoutMs) {
            auto* records = static_cast<pollfd*>(fds);
            if (timeoutMs >= 0) {
                ++FTimedWaits;
                return poll(records, nfds_t(count), timeoutMs);
            }
            const int ready = poll(records, nfds_t(count), 0);
            if (ready != 0) return ready;
            FWakeFd = records[0].fd;
            FIdleSince = ++FSeq;
            const int woken = poll(records, nfds_t(count), -1);
            FIdleSince = 0;
            ++FIdleWakes;
            return woken;
        };
        SetCommDeviceCalls(calls);
    }
    ~TAdapterDevice() { SetCommDeviceCalls({}); }
    TAdapterDevice(const TAdapterDevice&) = delete;
    TAdapterDevice& operator=(const TAdapterDevice&) = delete;

    // True once the I/O thread waits idle with no wake-up pending, so that nothing but the
    // device can end its wait; false when the guard time runs out first.
    bool AwaitIdle() const {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bounded);
        for (;;) {
            const long since = FIdleSince;
            pollfd wake{FWakeFd, POLLIN, 0};
            // A wake-up given after the wait began ends it: the same wait, with none pending.
            if (since != 0 && poll(&wake, 1, 0) == 0 && FIdleSince == since) return true;
            if (std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::yield();
        }
    }
    long IdleSince() const { return FIdleSince; }
    long Calls() const { return FCalls; }
    long TimedWaits() const { return FTimedWaits; }
    long IdleWakes() const { return FIdleWakes; }
    void SetLines(int lines) { FLines = lines; }

private:
    std::atomic<long> FSeq{0};
    std::atomic<long> FCalls{0};
    std::atomic<long> FTimedWaits{0};
    std::atomic<long> FIdleWakes{0};
    std::atomic<long> FIdleSince{0};
    std::atomic<int> FWakeFd{-1};
    std::atomic<int> FLines{TIOCM_CTS | TIOCM_DSR | TIOCM_DTR | TIOCM_RTS};
};

// A port on an adapter, its mask asking for every line event and a wait for them pending (as the
// serial port library keeps it), looks at nothing while nothing is awaited: its I/O thread waits
// without a time-out, and a minute of the clock passes without a call on the device. While an
// answer may come it looks at the lines again, and a change of CTS is reported.
TEST_F(CommIo, AnIdlePortOnAnAdapterMakesNoDeviceCall) {
    CloseHandle(FPort);
    FPort = INVALID_HANDLE_VALUE;
    const TManualClock manual;
    TAdapterDevice adapter;
    FPort = OpenPort("COM2");
    ASSERT_NE(FPort, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING));
    SetTimeouts(MAXDWORD, 0, 0);
    TOverlapped wait;
    DWORD events = 0;
    TOverlapped written;
    // The port closes before the records of its pending operations go.
    const std::unique_ptr<HANDLE, void (*)(HANDLE*)> closeFirst(&FPort, [](HANDLE* port) {
        CloseHandle(*port);
        *port = INVALID_HANDLE_VALUE;
    });
    ASSERT_FALSE(WaitCommEvent(FPort, &events, &wait));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    ASSERT_TRUE(adapter.AwaitIdle()) << "the I/O thread waits with a time-out";
    const long idleSince = adapter.IdleSince();
    const long calls = adapter.Calls();
    const long timedWaits = adapter.TimedWaits();
    const long wakes = adapter.IdleWakes();
    for (int step = 0; step < 3000; ++step)
        ClockAdvanceMs(20);
    // Still the same wait, and nothing asked of the device.
    EXPECT_EQ(adapter.IdleSince(), idleSince);
    EXPECT_EQ(adapter.IdleWakes(), wakes);
    EXPECT_EQ(adapter.TimedWaits(), timedWaits);
    EXPECT_EQ(adapter.Calls(), calls);
    EXPECT_FALSE(wait.Signaled());

    // A command written: its answer may come, and the lines are watched.
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(FPort, "?", 1, &count, &written));
    ASSERT_EQ(ReadExactly(FPty.Master(), 1), "?");
    adapter.SetLines(TIOCM_DSR | TIOCM_DTR | TIOCM_RTS);
    ClockAdvanceMs(25);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bounded);
    while (!wait.Signaled() && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    ASSERT_TRUE(wait.Signaled());
    DWORD unused = 0;
    ASSERT_TRUE(GetOverlappedResult(FPort, &wait, &unused, FALSE));
    EXPECT_EQ(events, DWORD(EV_CTS));

    // A second after the line carried the command, the port is idle again.
    ClockAdvanceMs(1100);
    ASSERT_FALSE(WaitCommEvent(FPort, &events, &wait));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(adapter.AwaitIdle()) << "the I/O thread waits with a time-out";
}

TEST_F(CommIo, TransmitEmptyFollowsTheLastWrite) {
    ASSERT_TRUE(SetCommMask(FPort, EV_TXEMPTY));
    TOverlapped wait;
    DWORD events = 0;
    ASSERT_FALSE(WaitCommEvent(FPort, &events, &wait));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    TOverlapped write;
    DWORD written = 0;
    if (!WriteFile(FPort, "ping", 4, &written, &write)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    ASSERT_TRUE(wait.Signaled(Bounded));
    EXPECT_EQ(events, EV_TXEMPTY);
    EXPECT_EQ(ReadExactly(FPty.Master(), 4), "ping");
}

// Without an event in the record, the wait is on the port itself.
TEST_F(CommIo, RecordsWithoutAnEventWaitOnThePort) {
    SetTimeouts(0, 0, 0);
    OVERLAPPED ov;
    char buffer[6];
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(FPort, buffer, sizeof buffer, &got, &ov));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_NE(WaitForSingleObject(FPort, 0), WAIT_OBJECT_0);
    std::thread peer([&] {
        EXPECT_TRUE(WriteAll(FPty.Master(), "abc"));
        EXPECT_TRUE(WriteAll(FPty.Master(), "def"));
    });
    ASSERT_TRUE(GetOverlappedResult(FPort, &ov, &got, TRUE));
    peer.join();
    EXPECT_EQ(std::string(buffer, got), "abcdef");
}

TEST_F(CommIo, SetCommMaskFromAnotherThreadEndsAPendingWait) {
    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR));
    TOverlapped wait;
    DWORD events = 12345;
    ASSERT_FALSE(WaitCommEvent(FPort, &events, &wait));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    // A second wait is refused while one is pending.
    DWORD other = 0;
    TOverlapped second;
    EXPECT_FALSE(WaitCommEvent(FPort, &other, &second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    std::thread changer([&] { EXPECT_TRUE(SetCommMask(FPort, 0)); });
    DWORD count = 99;
    EXPECT_TRUE(GetOverlappedResult(FPort, &wait, &count, TRUE));
    changer.join();
    EXPECT_EQ(events, 0u);
    // With an empty mask there is nothing to wait for.
    EXPECT_FALSE(WaitCommEvent(FPort, &events, &wait));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CommIo, APendingWriteCompletesWhenThePeerReads) {
    const std::size_t size = 1 << 20;
    const std::string expected = Pattern(size, 5);
    auto bytes = std::make_unique<std::vector<char>>(expected.begin(), expected.end());
    TOverlapped ov;
    SetEvent(ov.hEvent); // starting the write resets it
    StartBlockedWrite(*bytes, ov);
    EXPECT_FALSE(ov.Signaled());
    bytes.reset(); // the write has its own copy

    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_GT(stat.cbOutQue, 0u);
    EXPECT_LE(stat.cbOutQue, size);

    std::string received;
    std::thread peer([&] { received = ReadExactly(FPty.Master(), size, 10000); });
    DWORD written = 0;
    EXPECT_TRUE(GetOverlappedResult(FPort, &ov, &written, TRUE));
    peer.join();
    EXPECT_EQ(written, size);
    EXPECT_TRUE(received == expected);
}

TEST_F(CommIo, PurgeAbortsPendingOperationsAndClearsInput) {
    const std::vector<char> bytes(1 << 20, 'w');
    TOverlapped write;
    StartBlockedWrite(bytes, write);
    SetTimeouts(0, 0, 0); // a read waits for all its bytes
    TOverlapped read;
    char buffer[10];
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(FPort, buffer, sizeof buffer, &got, &read));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    ASSERT_TRUE(PurgeComm(FPort, PURGE_TXABORT | PURGE_TXCLEAR));
    ASSERT_TRUE(write.Signaled());
    DWORD written = 0;
    EXPECT_FALSE(GetOverlappedResult(FPort, &write, &written, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_LT(written, bytes.size());
    EXPECT_FALSE(read.Signaled());

    ASSERT_TRUE(PurgeComm(FPort, PURGE_RXABORT));
    EXPECT_FALSE(GetOverlappedResult(FPort, &read, &got, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR));
    TOverlapped wait;
    DWORD events = 0;
    if (!WaitCommEvent(FPort, &events, &wait)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    ASSERT_TRUE(WriteAll(FPty.Master(), "stale"));
    ASSERT_TRUE(wait.Signaled(Bounded));
    ASSERT_TRUE(PurgeComm(FPort, PURGE_RXCLEAR));
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(FPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);

    SetLastError(0);
    EXPECT_FALSE(PurgeComm(FPort, 0x10));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CommIo, ClosingWakesEveryWaiter) {
    SetTimeouts(0, 0, 0);
    ASSERT_TRUE(SetCommMask(FPort, EV_RXCHAR));
    auto read = std::make_unique<TOverlapped>();
    auto write = std::make_unique<TOverlapped>();
    auto wait = std::make_unique<TOverlapped>();
    auto buffer = std::make_unique<char[]>(100);
    auto events = std::make_unique<DWORD>(77);
    const std::vector<char> bytes(1 << 20, 'c');
    ASSERT_FALSE(ReadFile(FPort, buffer.get(), 100, nullptr, read.get()));
    ASSERT_FALSE(WaitCommEvent(FPort, events.get(), wait.get()));
    StartBlockedWrite(bytes, *write);

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (OVERLAPPED* ov : {static_cast<OVERLAPPED*>(read.get()), static_cast<OVERLAPPED*>(write.get()),
                           static_cast<OVERLAPPED*>(wait.get())})
        waiters.emplace_back([&, ov] {
            DWORD count = 0;
            EXPECT_FALSE(GetOverlappedResult(FPort, ov, &count, TRUE));
            EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
            ++woken;
        });
    ASSERT_TRUE(CloseHandle(FPort));
    const HANDLE closed = FPort;
    FPort = INVALID_HANDLE_VALUE;
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);
    // Nothing touches the records or the buffer once the handle is closed.
    read.reset();
    wait.reset();
    buffer.reset();
    events.reset();
    ASSERT_TRUE(WriteAll(FPty.Master(), "late bytes"));

    SetLastError(0);
    DWORD got = 0;
    char small[4];
    OVERLAPPED ov;
    EXPECT_FALSE(ReadFile(closed, small, 4, &got, &ov));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(closed));
}

// Open and close under traffic: every pending operation ends, and no descriptor number that a
// closed port gave back is touched afterwards (a pipe takes the numbers at once and must keep
// exactly what was put into it).
TEST_F(CommIo, OpenCloseCyclesUnderTraffic) {
    ASSERT_TRUE(CloseHandle(FPort));
    FPort = INVALID_HANDLE_VALUE;
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        const std::string chunk = Pattern(512);
        char sink[4096];
        while (!stop) {
            [[maybe_unused]] ssize_t put = write(FPty.Master(), chunk.data(), chunk.size());
            while (read(FPty.Master(), sink, sizeof sink) > 0) {
            }
            pollfd p{FPty.Master(), POLLIN, 0};
            poll(&p, 1, 1);
        }
    });
    const std::string sentinel = "sentinel";
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        const HANDLE port = OpenPort("COM2");
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        COMMTIMEOUTS timeouts{0, 0, 0, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
        ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_TXEMPTY));
        auto read = std::make_unique<TOverlapped>();
        auto wait = std::make_unique<TOverlapped>();
        auto write = std::make_unique<TOverlapped>();
        auto buffer = std::make_unique<std::vector<char>>(1 << 16);
        auto events = std::make_unique<DWORD>(0);
        if (!WaitCommEvent(port, events.get(), wait.get())) {
            ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        }
        if (!ReadFile(port, buffer->data(), DWORD(buffer->size()), nullptr, read.get())) {
            ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        }
        const std::string out = Pattern(2048, cycle);
        if (!WriteFile(port, out.data(), DWORD(out.size()), nullptr, write.get())) {
            ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        }
        if (cycle % 2 == 0) wait->Signaled(Bounded); // half the time, with traffic under way
        ASSERT_TRUE(CloseHandle(port));
        for (TOverlapped* ov : {read.get(), wait.get(), write.get()}) {
            DWORD count = 0;
            EXPECT_TRUE(ov->Signaled());
            GetOverlappedResult(port, ov, &count, FALSE);
            EXPECT_NE(GetLastError(), ERROR_IO_INCOMPLETE);
        }
        read.reset();
        wait.reset();
        write.reset();
        buffer.reset();
        events.reset();

        int pipes[2][2];
        ASSERT_EQ(pipe2(pipes[0], O_NONBLOCK), 0);
        ASSERT_EQ(pipe2(pipes[1], O_NONBLOCK), 0);
        for (auto& p : pipes)
            ASSERT_EQ(::write(p[1], sentinel.data(), sentinel.size()), ssize_t(sentinel.size()));
        std::this_thread::yield();
        for (auto& p : pipes) {
            char back[64];
            EXPECT_EQ(::read(p[0], back, sizeof back), ssize_t(sentinel.size()));
            close(p[0]);
            close(p[1]);
        }
    }
    stop = true;
    peer.join();
}

} // namespace

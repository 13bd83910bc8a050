// The serial ports a process still has open when it ends by its own way out (the display gone,
// however that is noticed, or an exit), or a signal or std::terminate ends it: each gives its
// exclusive mode back. The mode belongs to
// the device, so where something else keeps the device open (a simulated radio's pseudo-terminal)
// it would otherwise outlive the process and bar the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/runtime/SyncObjs.h"
#include "platform/winapi/Comm.h"
#include "tests/support/TestPty.h"
#include "tests/support/TestSupport.h"

namespace {

using ptytest::TPortDir;
using ptytest::TPty;

enum class TWayOut {
    DisplayLostByTheLoop,
    DisplayLostByQtWithItsReport,
    DisplayLostByQtSilently,
    Exit,
    Signal,
    Terminal,
    Terminate
};

struct TWayOutCase {
    TWayOut way;
    // The exit status, or for a process a signal ends, minus the signal (a Signal way sends it; a
    // Terminal way has its controlling terminal send it: Ctrl+C, Ctrl+\ or a hang-up).
    int status;
    const char* said;
    const char* name;
};

// The device the test's process made, named to the process that runs the way out: a death test's
// process runs the test again from its start, and must open the same device, not one of its own.
constexpr const char* DeviceVariable = "KOV_TEST_EXIT_PORT_DEVICE";

// The process's own session, with a fresh pseudo-terminal as its controlling terminal; its master.
// `signal` is held back from every thread until the terminal has sent it (TheTerminalSends): the
// threads the process starts from now on inherit that.
int TakeAControllingTerminal(int signal, sigset_t& before) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0) std::_Exit(6);
    const int slave = open(ptsname(master), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) std::_Exit(6);
    return master;
}

// The terminal sends `signal` as it does for a user: the kernel sends it, with a code of its own.
// Once it has, this thread lets it through: a signal that does not end the process lets it go on.
[[noreturn]] void TheTerminalSends(int master, int signal, const sigset_t& before) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, signal);
    const int sent = signalfd(-1, &ending, SFD_CLOEXEC);
    if (signal == SIGHUP) {
        close(master);
    } else {
        const char key = signal == SIGINT ? '\x03' : '\x1c';
        if (write(master, &key, 1) != 1) std::_Exit(6);
    }
    pollfd pending{sent, POLLIN, 0};
    if (sent < 0 || poll(&pending, 1, 10000) != 1) std::_Exit(6);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    std::_Exit(7);
}

// The port open with a read waiting for bytes that never come, then the way out.
[[noreturn]] void OpenThePortAndGo(TWayOut way, int signal) {
    // A core of the process a Ctrl+\ ends is no part of the test.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t before{};
    const int terminal = way == TWayOut::Terminal ? TakeAControllingTerminal(signal, before) : -1;
    BackendInstall(true);
    const HANDLE port = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) std::_Exit(3);
    static char buffer[16];
    static OVERLAPPED reading;
    reading.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (ReadFile(port, buffer, sizeof buffer, nullptr, &reading) || GetLastError() != ERROR_IO_PENDING)
        std::_Exit(4);
    switch (way) {
    case TWayOut::DisplayLostByTheLoop:
        BackendSimulateDisplayLoss(TBackendLossNoticed::ByTheLoop);
        break;
    case TWayOut::DisplayLostByQtWithItsReport:
        BackendSimulateDisplayLoss(TBackendLossNoticed::ByQtWithItsReport);
        break;
    case TWayOut::DisplayLostByQtSilently:
        BackendSimulateDisplayLoss(TBackendLossNoticed::ByQtWithoutAWord);
        break;
    case TWayOut::Exit:
        std::exit(0);
    case TWayOut::Signal:
        kill(getpid(), signal);
        break;
    case TWayOut::Terminal:
        TheTerminalSends(terminal, signal, before);
    case TWayOut::Terminate:
        std::terminate();
    }
    BackendRunNestedLoop();
    std::_Exit(5); // the loop ended without the display's loss ending the process
}

class BackendExitPortsTest : public ::testing::TestWithParam<TWayOutCase> {};

TEST_P(BackendExitPortsTest, TheWayOutGivesThePortsExclusiveModeBack) {
    const TWayOutCase& c = GetParam();
    const char* inherited = std::getenv(DeviceVariable);
    std::optional<TPty> pty;
    if (inherited == nullptr) pty.emplace();
    const std::string device = pty ? pty->SlavePath() : inherited;
    TPortDir ports;
    ports.Link(1, device);
    testsupport::ScopedEnv named(DeviceVariable, device.c_str());

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto ended = [status = c.status](int got) {
        return status < 0 ? WIFSIGNALED(got) && WTERMSIG(got) == -status : WIFEXITED(got) && WEXITSTATUS(got) == status;
    };
    EXPECT_EXIT(OpenThePortAndGo(c.way, -c.status), ended,
                ::testing::AllOf(::testing::HasSubstr(c.said),
                                 ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error"))));
    // The test's own descriptor of the device kept it open all along, as a simulated radio does.
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty->Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

using enum TWayOut;
constexpr const char* Lost = "the connection to the display was lost";
INSTANTIATE_TEST_SUITE_P(Cases, BackendExitPortsTest,
                         ::testing::Values(TWayOutCase{DisplayLostByTheLoop, 1, Lost, "DisplayLostByTheLoop"},
                                           TWayOutCase{DisplayLostByQtWithItsReport, 1, Lost,
                                                       "DisplayLostByQtWithItsReport"},
                                           TWayOutCase{DisplayLostByQtSilently, 1, "", "DisplayLostByQtSilently"},
                                           TWayOutCase{Exit, 0, "", "Exit"},
                                           TWayOutCase{Signal, -SIGTERM, "", "Terminated"},
                                           TWayOutCase{Signal, -SIGINT, "", "Interrupted"},
                                           TWayOutCase{Signal, -SIGHUP, "", "HungUp"},
                                           TWayOutCase{Signal, -SIGUSR1, "", "User1"},
                                           TWayOutCase{Signal, -SIGALRM, "", "Alarm"},
                                           TWayOutCase{Signal, -SIGPIPE, "", "BrokenPipe"},
                                           TWayOutCase{Signal, -SIGRTMIN, "", "RealTime"},
                                           TWayOutCase{Terminal, -SIGINT, "", "CtrlCInTheTerminal"},
                                           TWayOutCase{Terminal, -SIGQUIT, "", "CtrlBackslashInTheTerminal"},
                                           TWayOutCase{Terminal, -SIGHUP, "", "TheTerminalHungUp"},
                                           TWayOutCase{Terminate, -SIGABRT, "", "Terminate"}),
                         [](const ::testing::TestParamInfo<TWayOutCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

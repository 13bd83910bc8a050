/*
 * Runs the radio-sim program as a child process and checks it from outside. Each test waits for
 * the program's COMn entry to appear in a port directory, talks to it through the simulated serial
 * port or gives it bad options, then ends it by a signal. After that it checks the exit status,
 * that the entry is gone, and what the image file and the log hold.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/radio-sim/SimTestSupport.h"
#include "tools/radio-sim/RadioImage.h"

// Handed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace {

using simtest::Block;
using simtest::Converse;
using simtest::Handshake;
using simtest::TPortDir;
using simtest::TRadioClient;
using simtest::TStep;
using simtest::WaitUntil;

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The radio-sim program as a child process, killed at the end should a test stop early.
class TChild {
public:
    explicit TChild(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KOV_RADIO_SIM));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // On failure FPid stays -1, so the tests' Pid() assertion fails and the destructor sends
        // no signal.
        if (posix_spawn(&FPid, KOV_RADIO_SIM, nullptr, nullptr, argv.data(), environ) != 0) FPid = -1;
    }
    ~TChild() {
        // Only a child not yet reaped is killed and waited for, so none is left running or
        // unreaped.
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }
    // Waits for the end; the exit status, or -1 (a signal, or still running after the guard).
    int Wait() {
        int status = 0;
        // Polls without blocking for up to 10 s; on a timeout FPid is kept, so the destructor
        // still kills the child.
        if (!WaitUntil([&] { return waitpid(FPid, &status, WNOHANG) == FPid; }, 10000)) return -1;
        // The child has been reaped and its pid may be reused, so the destructor must not signal
        // it again.
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Terminate(int signal) {
        kill(FPid, signal);
        return Wait();
    }

private:
    pid_t FPid = -1;
};

TEST(RadioSimProgramTest, RegistersAnswersSavesAndLeaves) {
    TPortDir ports;
    testsupport::TempDir dir;
    const std::string image = dir.File("radio.bin");
    const std::string log = dir.File("radio.log");
    const std::string entry = ports.Path() + "/COM6";
    // Port 6 and model 1475, which the identification answer below must carry.
    TChild child({"--port", "6", "--model", "1475", "--image", image, "--log", log});
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Exists(entry); }, 10000)) << "the port is registered";
    {
        TRadioClient client(6);
        const std::string data = "ABCDEFGH";
        // Handshake answered by 0x06, 0x02 by the identification of model 1475, 0x06 by 0x06, an
        // 8-byte write at 0x120 by the write answer, and 'E' by nothing.
        Converse(client, {{Handshake(), "\x06"},
                          {"\x02", simtest::Ident("1475")},
                          {"\x06", "\x06"},
                          {Block('W', 0x120, data), simtest::WriteAnswer()},
                          {"E", ""}});
        ASSERT_TRUE(WaitUntil([&] { return Exists(image); }, 10000)) << "the image is saved after 'E'";
        TRadioImage saved;
        saved.Load(image);
        std::string bytes;
        saved.Read(0x120, 8, bytes);
        EXPECT_EQ(bytes, data);
        // The next 8 bytes were never written and must read as 0xFF.
        saved.Read(0x128, 8, bytes);
        EXPECT_EQ(bytes, std::string(8, '\xFF'));
    }
    EXPECT_EQ(child.Terminate(SIGTERM), 0);
    EXPECT_FALSE(Exists(entry)) << "the entry is removed at the end";
    const std::string text = testsupport::ReadFileBytes(log);
    // The log shows the write with its address and data in hex: "ABCDEFGH" is 41 to 48.
    EXPECT_NE(text.find("W          0x0120  41 42 43 44 45 46 47 48"), std::string::npos) << text;
    EXPECT_NE(text.find("ms  E"), std::string::npos) << text;
}

TEST(RadioSimProgramTest, AnInterruptEndsItAsTerminationDoes) {
    TPortDir ports;
    // With no options the program takes the lowest free number, COM1 here.
    TChild child({});
    ASSERT_GT(child.Pid(), 0);
    const std::string entry = ports.Path() + "/COM1";
    ASSERT_TRUE(WaitUntil([&] { return Exists(entry); }, 10000)) << "the first free number";
    {
        TRadioClient client(1);
        Converse(client, {{Handshake(), "\x06"}, {"\x02", simtest::Ident()}});
    }
    EXPECT_EQ(child.Terminate(SIGINT), 0);
    EXPECT_FALSE(Exists(entry));
}

TEST(RadioSimProgramTest, RefusesATakenPortAndBadOptions) {
    TPortDir ports;
    // A COM2 entry already present makes port 2 taken.
    testsupport::WriteFileBytes(ports.Path() + "/COM2", "/dev/ttyS1\n");
    struct Case {
        std::vector<std::string> Args;
        int Status;
    };
    const std::vector<Case> cases = {
        {{"--port", "2"}, 1},
        {{"--port", "x"}, 2},
        {{"--fault", "sparks"}, 2},
        {{"--image", ports.Path() + "/COM2"}, 1}, // a file that is no image
    };
    for (const Case& c : cases) {
        // Every case has exactly two arguments, which this trace relies on.
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        TChild child(c.Args);
        EXPECT_EQ(child.Wait(), c.Status);
    }
    // The refused program leaves the existing entry as it was.
    EXPECT_EQ(testsupport::ReadFileBytes(ports.Path() + "/COM2"), "/dev/ttyS1\n");
    EXPECT_FALSE(Exists(ports.Path() + "/COM1")) << "no entry is left behind";
}

} // namespace

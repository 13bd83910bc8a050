#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "serial/QeExcept.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/radio-sim/SimTestSupport.h"
#include "tools/radio-sim/RadioLine.h"

namespace {

using simtest::Block;
using simtest::Converse;
using simtest::Handshake;
using simtest::PumpUntil;
using simtest::ReadReply;
using simtest::TPortDir;
using simtest::TRadioClient;
using simtest::TStep;
using simtest::WaitUntil;
using simtest::WriteAnswer;

const std::string Ack = "\x06";
const std::string Ident = simtest::Ident();
const std::string Preset = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string ImageAt(TRadioLine& line, int address) {
    return line.WithCore([&](TRadioCore& core) {
        std::string bytes;
        core.Image().Read(std::size_t(address), 8, bytes);
        return bytes;
    });
}

std::vector<TStep> Enter() { return {{Handshake(), Ack}, {"\x02", Ident}, {"\x06", Ack}}; }

std::vector<TStep> operator+(std::vector<TStep> a, const std::vector<TStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RadioLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Line.WithCore([](TRadioCore& core) { core.Image().Write(0x100, Preset); });
    }
    TPortDir Ports;
    TRadioLine Line;
};

TEST_F(RadioLineTest, CarriesTwoTransfersWithThePortReopenedBetween) {
    Line.Start(3);
    EXPECT_EQ(Line.GetPortNumber(), 3);
    EXPECT_EQ(Line.GetEntryPath(), Ports.Path() + "/COM3");
    TRadioClient client(3);
    const std::string w = "WWWWwwww";
    const std::string y = "YYYYyyyy";
    Converse(client, Enter() + std::vector<TStep>{{Block('R', 0x100), ReadReply(0x100, Preset)},
                                                  {"\x06", Ack},
                                                  {Block('W', 0x110, w), WriteAnswer()},
                                                  {Block('Y', 0x2B0, y), WriteAnswer()},
                                                  {"E", ""}});
    EXPECT_TRUE(WaitUntil(
        [&] { return Line.WithCore([](TRadioCore& core) { return core.Log().back().Kind == rlEnd; }); }));
    EXPECT_EQ(ImageAt(Line, 0x110), w);
    EXPECT_EQ(ImageAt(Line, 0x2B0), y);

    // The log: every command with its address and data, each answered but the last, in order.
    struct Expected {
        TRadioLogKind Kind;
        int Address;
        std::string Data;
    };
    const std::vector<Expected> commands = {
        {rlHandshake, -1, ""},       {rlIdentify, -1, ""}, {rlAck, -1, ""},
        {rlRead, 0x100, ""},         {rlAck, -1, ""},      {rlWrite, 0x110, w},
        {rlWriteSettings, 0x2B0, y}, {rlEnd, -1, ""},
    };
    const std::vector<TRadioLogEntry> log = Line.WithCore([](TRadioCore& core) { return core.Log(); });
    ASSERT_EQ(log.size(), 2 * commands.size() - 1);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        const TRadioLogEntry& command = log[2 * i];
        EXPECT_EQ(command.Kind, commands[i].Kind);
        EXPECT_EQ(command.Address, commands[i].Address);
        EXPECT_EQ(command.Data, commands[i].Data);
        if (i + 1 < commands.size()) {
            EXPECT_EQ(log[2 * i + 1].Kind, rlReply);
        }
    }
    EXPECT_EQ(log[7].Data, ReadReply(0x100, Preset));
    for (std::size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].TimeMs, log[i - 1].TimeMs) << i;
    EXPECT_GT(log.back().TimeMs, log.front().TimeMs);

    client.Port().SetOpen(false);
    client.Port().SetOpen(true);
    Converse(client, Enter() + std::vector<TStep>{{Block('R', 0x110), ReadReply(0x110, w)},
                                                  {"\x06", Ack},
                                                  {"E", ""},
                                                  {Handshake(), Ack}});
}

TEST_F(RadioLineTest, EachFaultShowsInWhatTheProgramReceives) {
    struct Case {
        const char* Spec;
        std::vector<TStep> Steps;
    };
    const std::string read = ReadReply(0x100, Preset);
    const std::vector<Case> cases = {
        {"split,pieces=5/5/2,gap=40", Enter() + std::vector<TStep>{{Block('R', 0x100), read}, {"\x06", Ack}}},
        {"extra-bytes", {{Handshake(), "\x06\x55\xAA"}, {"\x02", Ident + "\x55\xAA"}}},
        {"two-byte-ack", {{Handshake(), std::string("\x00\x06", 2)}, {"\x02", Ident}}},
        {"unknown-model", {{Handshake(), Ack}, {"\x02", simtest::Ident("0000")}, {"\x06", Ack}}},
        // The unanswered read is followed at once by the exchange, whose 0x06 comes first.
        {"no-reply,once,from=2", Enter() + std::vector<TStep>{{Block('R', 0x100), read},
                                                              {"\x06", Ack},
                                                              {Block('R', 0x108), ""},
                                                              {"\x06", Ack},
                                                              {Block('R', 0x100), read}}},
        {"wrong-ack,on=exchange,from=1",
         Enter() + std::vector<TStep>{{Block('R', 0x100), read}, {"\x06", "\x15"}}},
        {"wrong-ack,on=handshake,once", {{Handshake(), "\x15"}, {Handshake(), Ack}, {"\x02", Ident}}},
        {"no-handshake,once", {{Handshake(), ""}, {Handshake(), Ack}, {"\x02", Ident}}},
    };
    int number = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Spec);
        TRadioLine line;
        line.WithCore([&](TRadioCore& core) {
            core.Image().Write(0x100, Preset);
            core.AddFault(ParseRadioFault(c.Spec));
        });
        line.Start(number);
        TRadioClient client(number++);
        const std::vector<int> notices = Converse(client, c.Steps);
        if (HasFailure()) {
            // What the radio made of it, for a run that went wrong.
            std::string entries;
            for (const TRadioLogEntry& entry : line.WithCore([](TRadioCore& core) { return core.Log(); }))
                entries += FormatRadioLogEntry(entry) + "\n";
            ADD_FAILURE() << "the radio's log:\n" << entries;
        }
        if (std::string(c.Spec).rfind("split", 0) == 0) {
            EXPECT_GE(notices[1], 2) << "the identification in two pieces";
            EXPECT_GE(notices[3], 2) << "the read reply in three pieces";
        }
    }
}

TEST_F(RadioLineTest, APulledCableLeavesAClosedPortThatCannotReopen) {
    Line.WithCore([](TRadioCore& core) { core.AddFault(ParseRadioFault("cable-pull,from=2")); });
    Line.Start(3);
    TRadioClient client(3);
    const std::string read = ReadReply(0x100, Preset);
    Converse(client, Enter() + std::vector<TStep>{{Block('R', 0x100), read}, {"\x06", Ack}});
    client.Send(Block('R', 0x108));
    EXPECT_TRUE(WaitUntil([&] { return Line.GetUnplugged(); }));
    EXPECT_FALSE(Exists(Ports.Path() + "/COM3")) << "the entry went with the device";

    // The notices already queued are served: nothing came after the last reply.
    const std::string before = client.Received;
    PumpUntil([] { return true; });
    EXPECT_EQ(client.Received, before);

    // Once the port has noticed the loss, writing raises the device error.
    EXPECT_TRUE(PumpUntil([&] { return client.LineErrors > 0; }));
    EXPECT_THROW(client.Send("\x06"), EInOutError);
    EXPECT_EQ(client.Received, before);

    client.Port().SetOpen(false);
    EXPECT_FALSE(client.Port().GetOpen());
    try {
        client.Port().SetOpen(true);
        ADD_FAILURE() << "the port opened";
    } catch (const EBadId& e) {
        EXPECT_EQ(e.ErrorCode, -2001);
    }
}

// A clock of the test's own: time passes only by the line's waits, and every wait that is not
// over yet when it starts ends `LateMs` after its time (a thread of a busy machine waking late).
class TLateClock {
public:
    explicit TLateClock(double lateMs) : FLate(std::chrono::microseconds(long(lateMs * 1000))) {}
    TRadioLine::TClock Clock() {
        return {[this] {
                    std::lock_guard<std::mutex> lock(FLock);
                    return FTime;
                },
                [this](TRadioLine::TSteady::time_point at) {
                    std::lock_guard<std::mutex> lock(FLock);
                    if (at > FTime) FTime = at + FLate;
                }};
    }
    // Milliseconds since the clock was made.
    double Elapsed() {
        std::lock_guard<std::mutex> lock(FLock);
        return std::chrono::duration<double, std::milli>(FTime - FStart).count();
    }

private:
    std::mutex FLock;
    const TRadioLine::TSteady::time_point FStart = TRadioLine::TSteady::time_point() + std::chrono::hours(1);
    TRadioLine::TSteady::time_point FTime = FStart;
    const TRadioLine::TSteady::duration FLate;
};

// The line paced on `clock`, handing its bytes over in packets of packetMs (0: as they go): the
// radio entered, then block 0x100 read, as the radio's log shows it.
std::vector<TRadioLogEntry> ReadOnAPacedLine(TRadioLine& line, TLateClock& clock, double packetMs) {
    line.SetClock(clock.Clock());
    line.SetPacketMs(packetMs);
    line.WithCore([](TRadioCore& core) {
        core.SetPacing(true);
        core.Image().Write(0x100, Preset);
    });
    line.Start(6);
    TRadioClient client(6);
    Converse(client, Enter() + std::vector<TStep>{{Block('R', 0x100), ReadReply(0x100, Preset)}});
    return line.WithCore([](TRadioCore& core) { return core.Log(); });
}

// Paced, a command is taken once its bytes have come down the line and its reply is complete
// when its bytes have gone up the line, one every 1.146 ms. A line thread that wakes late sends
// what is due at once: the reply is late by that one wake and no more, and the line tells so.
TEST_F(RadioLineTest, PacedRepliesKeepTheLinesTimeWhenTheThreadWakesLate) {
    const double b = TRadioCore::PacedByteMs;
    struct Case {
        const char* Name;
        double LateMs;
        double ReplyEndsMs; // after the read command is complete
    };
    for (const Case& c : {Case{"on time", 0, 12 * b}, Case{"woken late", 50, b + 50}}) {
        SCOPED_TRACE(c.Name);
        TLateClock clock(c.LateMs);
        TRadioLine line;
        std::vector<std::pair<double, double>> sentLate;
        line.OnSentLate = [&sentLate](double sentMs, double lateMs) {
            sentLate.emplace_back(sentMs, lateMs);
        };
        const std::vector<TRadioLogEntry> log = ReadOnAPacedLine(line, clock, 0);
        ASSERT_GE(log.size(), 2u);
        const TRadioLogEntry& read = log[log.size() - 2];
        ASSERT_EQ(read.Kind, rlRead);
        // The read is sent when the acknowledgement's one byte has arrived, and its four bytes
        // take the line's time.
        const TRadioLogEntry& ackReply = log[log.size() - 3];
        EXPECT_NEAR(read.TimeMs - ackReply.TimeMs, b + c.LateMs + 4 * b, 1e-3);
        EXPECT_NEAR(clock.Elapsed() - read.TimeMs, c.ReplyEndsMs, 1e-3);
        line.Stop();
        if (c.LateMs == 0) {
            EXPECT_TRUE(sentLate.empty());
        } else {
            ASSERT_FALSE(sentLate.empty());
            EXPECT_NEAR(sentLate.back().first, clock.Elapsed(), 1e-3);
            EXPECT_NEAR(sentLate.back().second, c.ReplyEndsMs - 12 * b, 1e-3);
        }
    }
}

// In packets, as a USB adapter hands over what it received when its latency timer runs out: a
// paced reply reaches the program no earlier than its last byte came down the line, and no later
// than the packet after that, the bytes that came within one packet's time handed over together,
// though the line's thread wakes a little after each packet's time.
TEST_F(RadioLineTest, PacketsHandOverEveryByteThatCameWithinThem) {
    const double b = TRadioCore::PacedByteMs;
    const double lateMs = 0.05;
    for (const double packetMs : {1.0, 16.0}) {
        SCOPED_TRACE(packetMs);
        TLateClock clock(lateMs);
        TRadioLine line;
        const std::vector<TRadioLogEntry> log = ReadOnAPacedLine(line, clock, packetMs);
        ASSERT_GE(log.size(), 2u);
        const TRadioLogEntry& read = log[log.size() - 2];
        ASSERT_EQ(read.Kind, rlRead);
        // The reply's 12 bytes take the line's time after the command; its last packet is the
        // line's last wait.
        EXPECT_GE(clock.Elapsed() - read.TimeMs, 12 * b - 1e-3);
        EXPECT_LE(clock.Elapsed() - read.TimeMs, 12 * b + packetMs + 12 * lateMs + 1e-3);
        line.Stop();
    }
}

// An open of `device` by an ordinary user: 0 when it opened, else the error. The super-user, whom
// a terminal's exclusive mode does not hold back, tries as "nobody" in a child process.
int OpenAsAnOrdinaryUser(const std::string& device) {
    const bool superUser = geteuid() == 0;
    const pid_t child = superUser ? fork() : 0;
    if (child < 0) return -1;
    if (child == 0) {
        if (superUser && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                          setresuid(65534, 65534, 65534) != 0))
            _exit(255);
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) close(fd);
        if (!superUser) return error;
        _exit(error);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A program that opened the port in exclusive mode and ended without giving the mode back (it
// closed the port so, or was killed, which closes it for it): the next open, anyone's, works.
// The terminal stays open all along by the line's own descriptor, and here by the test's too.
TEST_F(RadioLineTest, APortLeftInExclusiveModeOpensForAnyoneOnceItsHolderHasGone) {
    Line.Start(3);
    const std::string device = Line.GetDevicePath();
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(device.c_str(), 0666), 0) << "nobody may open it but for the mode";
    }
    const int own = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    auto exclusive = [own] {
        int mode = -1;
        ioctl(own, TIOCGEXCL, &mode);
        return mode;
    };
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0 || ioctl(fd, TIOCEXCL) != 0) _exit(1);
            if (killed) raise(SIGKILL);
            close(fd);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
        ASSERT_EQ(killed, WIFSIGNALED(status));
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0);
        EXPECT_TRUE(WaitUntil([&] { return exclusive() == 0; })) << "the mode stayed";
        EXPECT_EQ(OpenAsAnOrdinaryUser(device), 0);
    }
    close(own);
}

TEST_F(RadioLineTest, NeverReplacesAnEntryThatIsNotItsOwn) {
    testsupport::WriteFileBytes(Ports.Path() + "/COM3", "/dev/ttyS9\n");
    TRadioLine taken;
    EXPECT_THROW(taken.Start(3), std::runtime_error);
    EXPECT_EQ(testsupport::ReadFileBytes(Ports.Path() + "/COM3"), "/dev/ttyS9\n");

    // Without a number it takes the first free one.
    ASSERT_EQ(symlink("/dev/null", (Ports.Path() + "/COM1").c_str()), 0);
    Line.Start();
    EXPECT_EQ(Line.GetPortNumber(), 2);
    char target[256] = {};
    ASSERT_GT(readlink(Line.GetEntryPath().c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), Line.GetDevicePath());

    // An entry someone put in its place meanwhile stays when the line stops.
    unlink(Line.GetEntryPath().c_str());
    testsupport::WriteFileBytes(Line.GetEntryPath(), "/dev/ttyUSB0\n");
    Line.Stop();
    EXPECT_EQ(testsupport::ReadFileBytes(Ports.Path() + "/COM2"), "/dev/ttyUSB0\n");
    EXPECT_TRUE(Exists(Ports.Path() + "/COM1"));

    TRadioLine again;
    again.Start(5);
    const std::string entry = again.GetEntryPath();
    EXPECT_TRUE(Exists(entry));
    again.Stop();
    EXPECT_FALSE(Exists(entry));
}

} // namespace

// Replacing a file when any step fails: each system call of a save failing in turn, a disk that
// fills half-way through a write, and an ordinary user saving a file of a group that user is in.
// Afterwards the file holds all its old bytes or all the new ones, keeps its owner, group and
// mode, and nothing is left beside it, but for a copy of the old bytes that the error names.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::DirectoryEntries;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The old file is shorter than the new one, so a write that stops anywhere leaves neither.
const String kOld = String(150, 'o') + String(150, 'O');
const String kNew = String(496, 'n') + String(496, 'N');
const String kKeptIn = "Its old contents are kept in \"";

struct TSaveRun {
    bool Saved = false;
    String Error;
};

TSaveRun Save(const String& fileName, const String& bytes) {
    try {
        WriteFileSafely(fileName, bytes);
        return {true, String()};
    } catch (const EFCreateError& e) {
        return {false, e.Message};
    }
}

// The copy of the old bytes that an error says it left, or "".
String KeptCopy(const String& error) {
    const std::size_t start = error.find(kKeptIn);
    if (start == String::npos) return String();
    const std::size_t from = start + kKeptIn.size();
    const std::size_t end = error.find('"', from);
    return end == String::npos ? String() : error.substr(from, end - from);
}

struct TIds {
    uid_t Owner;
    gid_t Group;
};

// Ids a file of the test's can have and a new file of the test's does not get, so that a save
// must give them to it: the superuser may give any; another user one of its other groups.
std::optional<TIds> OtherIds() {
    if (geteuid() == 0) return TIds{4242, 4343};
    std::vector<gid_t> groups(std::size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    for (gid_t group : groups)
        if (group != getegid()) return TIds{geteuid(), group};
    return std::nullopt;
}

// Disarms every fault at the end of the scope.
class ScopedFaults {
public:
    ScopedFaults() { filefaults::Clear(); }
    ~ScopedFaults() { filefaults::Clear(); }
    int Arm(const TFileFault& fault) { return filefaults::Arm(fault); }
};

// Which call the Nth call of the save was, for the failure's trace.
String CallName(int n) {
    const std::vector<TFileCall> calls = filefaults::Calls();
    return n >= 1 && std::size_t(n) <= calls.size() ? filefaults::Name(calls[std::size_t(n) - 1]) : "none";
}

// The file `name` in `dir` after a save: the old bytes or the new, its owner, group and mode
// kept, and nothing beside it but a copy the error names (which holds the old bytes), or, where
// every later call failed too, what such calls could not remove. Removes what is left beside it.
void ExpectOldOrNew(const TempDir& dir, const std::string& name, const TSaveRun& run, const TIds& ids,
                    bool laterCallsFail) {
    const std::string path = dir.File(name);
    const String copy = KeptCopy(run.Error);
    std::vector<std::string> expected = {name};
    if (run.Saved) {
        EXPECT_EQ(ReadFileBytes(path), kNew);
    } else {
        EXPECT_EQ(run.Error.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << run.Error;
        if (copy.empty()) {
            EXPECT_EQ(ReadFileBytes(path), kOld);
        } else {
            EXPECT_EQ(ReadFileBytes(copy), kOld) << run.Error;
            EXPECT_EQ(copy.rfind(dir.Path() + "/", 0), 0u) << copy;
            expected.push_back(copy.substr(dir.Path().size() + 1));
            // Only where putting the old bytes back failed too may the file hold other bytes.
            if (!laterCallsFail) {
                EXPECT_TRUE(ReadFileBytes(path) == kOld || ReadFileBytes(path) == kNew);
            }
        }
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, ids.Owner);
    EXPECT_EQ(info.st_gid, ids.Group);

    std::vector<std::string> entries = DirectoryEntries(dir.Path());
    for (const std::string& entry : entries) {
        if (entry == name) continue;
        unlink(dir.File(entry).c_str());
        // The new file (or a part of the old one's copy) that no call could remove any more.
        if (laterCallsFail && entry.rfind("." + name + ".saving-", 0) == 0) continue;
        EXPECT_NE(std::find(expected.begin(), expected.end(), entry), expected.end()) << "left: " << entry;
    }
    for (const std::string& entry : expected)
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << "missing: " << entry;
}

// The two ways of a save: a new file renamed over the old one, and, where the new file may not
// be given the old one's owner or group, the old file written where it is.
struct TWay {
    const char* Name;
    bool InPlace;
};
const TWay kWays[] = {{"replaced", false}, {"written in place", true}};

// One save of a table that fails the n-th thing of a save: its outcome, and whether the fault
// fired (a save that no longer reaches it ends the table).
struct TStep {
    TSaveRun Run;
    bool Fired = false;
    String Call; // the name of the n-th call
};

// Saves the new bytes over a file of old ones (mode 0640, the ids given) for n = 1, 2, ...: `arm`
// arms the faults of the n-th save (on the in-place way after the refusal that leads there) and
// returns the fault whose firing says the save reached the n-th thing; `check` looks at each
// outcome. Ends with the first save the fault no longer fires in.
void FailInTurn(const TWay& way, const TIds& ids, int most, const std::function<int(ScopedFaults&, int)>& arm,
                const std::function<void(int, const TempDir&, const TStep&)>& check) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    for (int n = 1;; ++n) {
        ASSERT_LT(n, most) << "the save never ends";
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(chown(path.c_str(), ids.Owner, ids.Group), 0);
        TStep step;
        {
            ScopedFaults faults;
            // A user may not give a new file these ids (the superuser could).
            if (way.InPlace) faults.Arm({TFileCall::Chown, 1, EPERM, true});
            const int fault = arm(faults, n);
            step.Run = Save(path, kNew);
            step.Fired = filefaults::Fired(fault) > 0;
            step.Call = CallName(n);
        }
        check(n, dir, step);
        if (!step.Fired) break;
    }
}

// The ids of a file of either way; nullopt where the machine gives the in-place way no second group.
std::optional<TIds> IdsFor(const TWay& way, const std::optional<TIds>& other) {
    if (!way.InPlace) return TIds{geteuid(), getegid()};
    if (!other) std::cout << "[ SKIPPED  ] " << way.Name << ": the machine gives the test no second group\n";
    return other;
}

// Each call of a save fails in turn (once, or with every call after it, as a failing disk does),
// until a save makes fewer calls than the count.
TEST(WriteFileSafelyFaults, EachCallFailingInTurnLeavesTheOldBytesOrTheNew) {
    const std::optional<TIds> other = OtherIds();
    for (const TWay& way : kWays) {
        for (const bool onward : {false, true}) {
            SCOPED_TRACE(std::string(way.Name) +
                         (onward ? ", every call from the failing one on failing" : ""));
            const std::optional<TIds> ids = IdsFor(way, other);
            if (!ids) continue;
            FailInTurn(
                way, *ids, 200,
                [&](ScopedFaults& faults, int n) { return faults.Arm({TFileCall::Any, n, EIO, onward}); },
                [&](int n, const TempDir& dir, const TStep& step) {
                    SCOPED_TRACE("call " + std::to_string(n) + " (" + step.Call + ") failing");
                    ExpectOldOrNew(dir, "radio.dat", step.Run, *ids, onward);
                    if (!step.Fired) {
                        EXPECT_TRUE(step.Run.Saved) << step.Run.Error;
                    }
                });
        }
    }
}

// A disk that fills up part way through any write of a save: the write writes half its bytes,
// the next one finds no room.
TEST(WriteFileSafelyFaults, ADiskFillingUpPartWayThroughAnyWrite) {
    const std::optional<TIds> other = OtherIds();
    for (const TWay& way : kWays) {
        SCOPED_TRACE(way.Name);
        const std::optional<TIds> ids = IdsFor(way, other);
        if (!ids) continue;
        FailInTurn(
            way, *ids, 50,
            [](ScopedFaults& faults, int n) {
                // As on a file system that cannot reserve room.
                faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP, true});
                const int partial = faults.Arm({TFileCall::Write, n, 0, false, true});
                faults.Arm({TFileCall::Write, n + 1, ENOSPC});
                return partial;
            },
            [&](int n, const TempDir& dir, const TStep& step) {
                SCOPED_TRACE("write " + std::to_string(n) + " stopping half-way");
                ExpectOldOrNew(dir, "radio.dat", step.Run, *ids, false);
                if (!step.Fired) return;
                EXPECT_FALSE(step.Run.Saved);
                EXPECT_NE(step.Run.Error.find("No space left on device"), String::npos) << step.Run.Error;
            });
    }
}

// ---- An ordinary user ---------------------------------------------------------------------------

constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr gid_t kSharedGroup = 4343; // the user's other group
constexpr uid_t kOtherUser = 4444;

// What a save in a child process reported: ran (else Error says why it could not), saved.
struct TChildRun {
    bool Ran = false;
    bool Saved = false;
    String Error;
};

// Saves `name` (relative to `dir`, the child's working directory, so the folders above need
// not be open to the user) in a child process: as the superuser's test, as user 4242 of group
// 4242 and of group 4343; otherwise as the test's own user. `prepare` runs in the child first.
TChildRun SaveInChild(const std::string& dir, const String& name, const String& bytes,
                      const std::function<void()>& prepare) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {false, false, "no pipe"};
    const pid_t child = fork();
    if (child < 0) return {false, false, "no fork"};
    if (child == 0) {
        close(pipeFds[0]);
        auto report = [&](const String& text) {
            const char* data = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                const ssize_t n = write(pipeFds[1], data, left);
                if (n <= 0) break;
                data += n;
                left -= std::size_t(n);
            }
            _exit(0);
        };
        if (chdir(dir.c_str()) != 0) report("Xcannot enter the folder");
        if (geteuid() == 0) {
            const gid_t groups[] = {kUserGroup, kSharedGroup};
            if (setgroups(2, groups) != 0 || setresgid(kUserGroup, kUserGroup, kUserGroup) != 0 ||
                setresuid(kUser, kUser, kUser) != 0)
                report("Xthe superuser may not become another user here");
        }
        prepare();
        try {
            WriteFileSafely(name, bytes);
            report("S");
        } catch (const Exception& e) {
            report("E" + e.Message);
        }
    }
    close(pipeFds[1]);
    String text;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return {false, false, "the child ended without a word"};
    if (text[0] == 'X') return {false, false, text.substr(1)};
    return {true, text[0] == 'S', text.substr(1)};
}

// Ends the child's writes at `bytes` bytes a file, as a quota would, without the signal.
void LimitFileSize(rlim_t bytes) {
    TreatFileSizeLimitAsWriteError();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A user saves a data file in a folder shared by a group the user is in: a file of the user's
// own that belongs to that group is replaced and keeps the group; one of another user that the
// group may write is written where it is, and a write that stops half-way leaves its old bytes.
TEST(WriteFileSafelyFaults, AUserSavesAFileOfAGroupTheUserIsIn) {
    const bool root = geteuid() == 0;
    const std::optional<TIds> other = OtherIds();
    if (!other) GTEST_SKIP() << "the machine gives the test no second group";
    const uid_t user = root ? kUser : geteuid();
    const gid_t shared = root ? kSharedGroup : other->Group;
    struct Case {
        const char* Name;
        bool OtherOwner;
        mode_t Mode;
        std::function<void()> Prepare;
        bool Saved;
        String Reason;
    };
    const Case cases[] = {
        {"the user's own file of the group", false, 0640, [] {}, true, ""},
        {"another user's file the group may write", true, 0664, [] {}, true, ""},
        // The room for the new bytes cannot be had: refused before a byte is written.
        {"another user's file, past a size limit", true, 0664, [] { LimitFileSize(500); }, false,
         "File too large"},
        // The room cannot be reserved first, so the write itself stops half-way.
        {"another user's file, past a size limit where no room is reserved", true, 0664,
         [] {
             LimitFileSize(500);
             filefaults::Arm({TFileCall::Allocate, 1, EOPNOTSUPP, true});
         },
         false, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OtherOwner && !root) {
            std::cout << "[ SKIPPED  ] " << c.Name
                      << ": only the superuser can make a file of another user\n";
            continue;
        }
        TempDir dir;
        // The group's folder.
        ASSERT_EQ(chown(dir.Path().c_str(), root ? 0 : geteuid(), shared), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0770), 0);
        const std::string path = dir.File("radio.dat");
        WriteFileBytes(path, kOld);
        const uid_t owner = c.OtherOwner ? kOtherUser : user;
        ASSERT_EQ(chown(path.c_str(), owner, shared), 0);
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);

        const TChildRun run = SaveInChild(dir.Path(), "radio.dat", kNew, c.Prepare);
        if (!run.Ran) GTEST_SKIP() << run.Error;
        EXPECT_EQ(run.Saved, c.Saved) << run.Error;
        if (!c.Saved) {
            EXPECT_EQ(run.Error, "Cannot create file \"radio.dat\". " + c.Reason);
        }
        EXPECT_EQ(ReadFileBytes(path), c.Saved ? kNew : kOld);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, shared);
        EXPECT_EQ(after.st_mode & 07777, c.Mode);
        // A file of the user's own is replaced whole; another user's stays the same file.
        if (c.Saved) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.OtherOwner);
        }
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
    }
}

// A write past the file size limit is an error the save reports, not the end of the program.
TEST(WriteFileSafelyFaults, AFileSizeLimitIsAWriteErrorNotTheEndOfTheProcess) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TreatFileSizeLimitAsWriteError();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 500;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileSafely(path, kNew);
        } catch (const Exception& e) {
            _exit(e.Message.find("File too large") != String::npos ? 3 : 4);
        }
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the save ended the process with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
}

} // namespace

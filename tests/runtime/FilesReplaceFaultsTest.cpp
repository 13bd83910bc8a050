// Replacing a file when any step fails: each system call of a save failing in turn, a disk that
// fills half-way through a write, a save killed at each step, and an ordinary user saving a file
// of a group that user is in. Afterwards the file holds all its old bytes or all the new ones
// (where a journal of the old bytes is named, once the next open has put them back), keeps its
// owner, group, mode and other names, and nothing is left beside it after the next save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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

// The journal of the old bytes that an error says it left, or "".
String KeptJournal(const String& error) {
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
String CallName(const std::vector<TFileCall>& calls, int n) {
    return n >= 1 && std::size_t(n) <= calls.size() ? filefaults::Name(calls[std::size_t(n) - 1]) : "none";
}

// The position (from 1) of the last call of a kind, 0 for none.
int LastCall(const std::vector<TFileCall>& calls, TFileCall kind) {
    for (std::size_t i = calls.size(); i > 0; --i)
        if (calls[i - 1] == kind) return int(i);
    return 0;
}

// The three ways of a save: a new file renamed over the old one, and the old file written where
// it is, with a journal of its old bytes, where the new file may not be given the old one's
// owner or group, or where the file has a second name that a new file would leave behind.
enum class TWayKind { Replaced, OwnerRefused, TwoNames };
struct TWay {
    const char* Name;
    TWayKind Kind;
};
const TWay kWays[] = {{"Replaced", TWayKind::Replaced},
                      {"InPlaceOwnerRefused", TWayKind::OwnerRefused},
                      {"InPlaceTwoNames", TWayKind::TwoNames}};

// A folder holding "radio.dat" for one way of a save: old bytes, mode 0640, the way's ids (for
// TwoNames with a second name, "other.dat").
class TSaveFolder {
public:
    explicit TSaveFolder(const TWay& way) : FWay(way) {
        if (way.Kind == TWayKind::OwnerRefused) {
            const std::optional<TIds> other = OtherIds();
            if (other) FIds = *other;
        } else {
            FIds = TIds{geteuid(), getegid()};
        }
    }
    // Whether the machine lets the test make the file of this way.
    bool Usable() const { return FIds.has_value(); }
    const TIds& Ids() const { return *FIds; }
    std::string Path() const { return FDir.File("radio.dat"); }
    const TempDir& Dir() const { return FDir; }

    void Reset(const String& bytes = kOld) {
        const std::string second = FDir.File("other.dat");
        unlink(second.c_str());
        WriteFileBytes(Path(), bytes);
        ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
        ASSERT_EQ(chown(Path().c_str(), FIds->Owner, FIds->Group), 0);
        if (FWay.Kind == TWayKind::TwoNames) {
            ASSERT_EQ(link(Path().c_str(), second.c_str()), 0);
        }
    }
    // Arms what makes a save take this way (a user may not give a new file these ids).
    void ArmWay() const {
        if (FWay.Kind == TWayKind::OwnerRefused) filefaults::Arm({TFileCall::Chown, 1, EPERM, true});
    }
    // The names the folder should hold.
    std::vector<std::string> Names() const {
        if (FWay.Kind == TWayKind::TwoNames) return {"other.dat", "radio.dat"};
        return {"radio.dat"};
    }
    // The file's bytes, with its owner, group, mode and second name as they were.
    String Bytes() const {
        struct stat info {};
        EXPECT_EQ(stat(Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_uid, FIds->Owner);
        EXPECT_EQ(info.st_gid, FIds->Group);
        const String bytes = ReadFileBytes(Path());
        if (FWay.Kind == TWayKind::TwoNames) {
            struct stat other {};
            EXPECT_EQ(stat(FDir.File("other.dat").c_str(), &other), 0);
            EXPECT_EQ(other.st_ino, info.st_ino) << "the second name lost its file";
            EXPECT_EQ(info.st_nlink, 2u);
        }
        return bytes;
    }
    // The next save of the file (without faults, the same way): done, and nothing left beside it.
    void ExpectTheNextSaveCleans() const {
        ScopedFaults faults;
        ArmWay();
        const TSaveRun run = Save(Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(Bytes(), kNew);
        EXPECT_EQ(DirectoryEntries(FDir.Path()), Names());
    }

private:
    TWay FWay;
    TempDir FDir;
    std::optional<TIds> FIds;
};

// The file after a save that a fault ended (run), and after the next open of it: the old bytes or
// the new, its owner, group, mode and names kept. A failure leaves the old bytes, or names the
// journal that the next open puts them back from, or, where it came after the rename, the new
// ones; where the old bytes are not there, the next open puts them back and says so.
// `pastRename`: the failing call came after the new file's rename.
void ExpectOldOrNew(const TSaveFolder& folder, const TSaveRun& run, bool pastRename) {
    const std::string path = folder.Path();
    const String journal = KeptJournal(run.Error);
    const String left = folder.Bytes();
    if (run.Saved) {
        EXPECT_EQ(left, kNew);
    } else {
        EXPECT_EQ(run.Error.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << run.Error;
        if (!journal.empty()) {
            EXPECT_EQ(journal, path + ".journal") << run.Error;
        } else if (!pastRename) {
            EXPECT_EQ(left, kOld);
        } else {
            EXPECT_TRUE(left == kOld || left == kNew);
        }
    }
    bool restored = false;
    try {
        restored = RecoverInterruptedSave(path);
    } catch (const EFOpenError& e) {
        ADD_FAILURE() << "the next open: " << e.Message;
    }
    const String opened = folder.Bytes();
    EXPECT_TRUE(opened == kOld || opened == kNew);
    if (left != kOld && left != kNew) {
        EXPECT_TRUE(restored) << "a file neither old nor new was opened as it was";
    }
    if (restored) {
        EXPECT_EQ(opened, kOld);
        EXPECT_FALSE(run.Saved);
    }
    // No journal outlives the next open.
    const std::vector<std::string> names = DirectoryEntries(folder.Dir().Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "radio.dat.journal"), 0);
}

// One save of a table that fails the n-th thing of a save: its outcome, and whether the fault
// fired (a save that no longer reaches it ends the table).
struct TStep {
    TSaveRun Run;
    bool Fired = false;
    String Call;             // the name of the n-th call
    bool PastRename = false; // the n-th call came after the rename
};

// Saves the new bytes over a file of old ones for n = 1, 2, ...: `arm` arms the faults of the
// n-th save and returns the fault whose firing says the save reached the n-th thing; `check`
// looks at each outcome, and the next save (without faults) must leave nothing beside the file.
// Ends with the first save the fault no longer fires in.
void FailInTurn(const TWay& way, int most, const std::function<int(ScopedFaults&, int)>& arm,
                const std::function<void(int, const TSaveFolder&, const TStep&)>& check) {
    TSaveFolder folder(way);
    if (!folder.Usable()) GTEST_SKIP() << way.Name << ": the machine gives the test no second group";
    for (int n = 1;; ++n) {
        ASSERT_LT(n, most) << "the save never ends";
        folder.Reset();
        TStep step;
        {
            ScopedFaults faults;
            folder.ArmWay();
            const int fault = arm(faults, n);
            step.Run = Save(folder.Path(), kNew);
            step.Fired = filefaults::Fired(fault) > 0;
            const std::vector<TFileCall> calls = filefaults::Calls();
            step.Call = CallName(calls, n);
            const int rename = LastCall(calls, TFileCall::Rename);
            step.PastRename = rename > 0 && n > rename;
        }
        SCOPED_TRACE("call " + std::to_string(n) + " (" + step.Call + ")");
        check(n, folder, step);
        folder.ExpectTheNextSaveCleans();
        if (!step.Fired) break;
    }
}

class WriteFileSafelyWays : public ::testing::TestWithParam<TWay> {};

INSTANTIATE_TEST_SUITE_P(Ways, WriteFileSafelyWays, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each call of a save fails in turn (once, or with every call after it, as a failing disk does),
// until a save makes fewer calls than the count.
TEST_P(WriteFileSafelyWays, EachCallFailingInTurnLeavesTheOldBytesOrTheNew) {
    for (const bool onward : {false, true}) {
        SCOPED_TRACE(onward ? "every call from the failing one on failing" : "one call failing");
        FailInTurn(
            GetParam(), 200,
            [&](ScopedFaults& faults, int n) {
                return faults.Arm({TFileCall::Any, n, EIO, onward});
            },
            [&](int, const TSaveFolder& folder, const TStep& step) {
                ExpectOldOrNew(folder, step.Run, step.PastRename);
                if (!step.Fired) {
                    EXPECT_TRUE(step.Run.Saved) << step.Run.Error;
                }
            });
    }
}

// A disk that fills up part way through any write of a save: the write writes half its bytes,
// the next one finds no room.
TEST_P(WriteFileSafelyWays, ADiskFillingUpPartWayThroughAnyWrite) {
    FailInTurn(
        GetParam(), 50,
        [](ScopedFaults& faults, int n) {
            // As on a file system that cannot reserve room.
            faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP, true});
            const int partial = faults.Arm({TFileCall::Write, n, 0, false, true});
            faults.Arm({TFileCall::Write, n + 1, ENOSPC});
            return partial;
        },
        [&](int, const TSaveFolder& folder, const TStep& step) {
            ExpectOldOrNew(folder, step.Run, false);
            if (!step.Fired) return;
            // The journal's mark that it is no longer needed may fail: the save is done all the
            // same once the journal is gone.
            if (step.Run.Saved) return;
            EXPECT_NE(step.Run.Error.find("No space left on device"), String::npos) << step.Run.Error;
        });
}

// A save killed before each of its calls in turn, and in the middle of each of its writes (half
// the bytes written): the next open finds the old file, or the new one where the save had passed
// its point of no return (the rename of the new file; in place, the journal's mark that it is
// no longer needed), says so where it put the old bytes back, and leaves no journal; the next
// save leaves nothing beside the file. With an old file shorter and one longer than the new.
TEST_P(WriteFileSafelyWays, AKillAtEachStepLeavesTheOldFileOrTheNewForTheNextOpen) {
    TSaveFolder folder(GetParam());
    if (!folder.Usable()) GTEST_SKIP() << GetParam().Name << ": the machine gives the test no second group";
    const String longOld = String(1500, 'L') + String(500, 'l');
    for (const String& old : {kOld, longOld}) {
        SCOPED_TRACE(old.size() < kNew.size() ? "old file shorter" : "old file longer");
        // The calls of a whole save, and its point of no return.
        folder.Reset(old);
        std::vector<TFileCall> calls;
        {
            ScopedFaults faults;
            folder.ArmWay();
            faults.Arm({TFileCall::Any, 1000, EIO});
            ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
            calls = filefaults::Calls();
        }
        const int noReturn =
            LastCall(calls, GetParam().Kind == TWayKind::Replaced ? TFileCall::Rename : TFileCall::Write);
        ASSERT_GT(noReturn, 0);
        int writes = 0;
        for (int n = 1; n <= int(calls.size()); ++n) {
            const bool write = calls[std::size_t(n) - 1] == TFileCall::Write;
            writes += write ? 1 : 0;
            for (const bool half : {false, true}) {
                if (half && !write) continue;
                SCOPED_TRACE("killed " + std::string(half ? "half-way through" : "before") + " call " +
                             std::to_string(n) + " (" + CallName(calls, n) + ")");
                folder.Reset(old);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    filefaults::Clear();
                    folder.ArmWay();
                    if (half) filefaults::Arm({TFileCall::Write, writes, 0, false, true});
                    filefaults::Arm({TFileCall::Any, half ? n + 1 : n, 0, false, false, true});
                    try {
                        WriteFileSafely(folder.Path(), kNew);
                    } catch (...) {
                        _exit(2);
                    }
                    _exit(1);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";

                const String left = ReadFileBytes(folder.Path());
                bool restored = false;
                try {
                    restored = RecoverInterruptedSave(folder.Path());
                } catch (const EFOpenError& e) {
                    ADD_FAILURE() << "the next open: " << e.Message;
                }
                const String expected = n > noReturn ? kNew : old;
                EXPECT_EQ(folder.Bytes(), expected);
                if (left != expected) {
                    EXPECT_TRUE(restored) << "the next open did not say it put the old bytes back";
                }
                if (restored) {
                    EXPECT_EQ(expected, old);
                }
                const std::vector<std::string> names = DirectoryEntries(folder.Dir().Path());
                EXPECT_EQ(std::count(names.begin(), names.end(), "radio.dat.journal"), 0);
                folder.ExpectTheNextSaveCleans();
            }
        }
    }
}

// Where the rename of the new file is made to last: syncing the folder after it decides whether
// the save is done. A folder the user may not open is synced with its whole file system. In
// place, the save is done once the journal is marked as no longer needed, whether or not its
// removal fails; the leftover goes at the next save.
TEST(WriteFileSafelyFaults, TheStepThatMakesASaveLastDecidesWhetherItIsDone) {
    struct Case {
        const char* Name;
        TWayKind Way;
        // Arms the faults, given the calls of a whole save.
        std::function<void(const std::vector<TFileCall>&)> Arm;
        bool Saved;
        const char* Reason; // the end of the error
        bool JournalLeft;
    };
    auto after = [](const std::vector<TFileCall>& calls, TFileCall landmark, TFileCall kind) {
        for (int n = LastCall(calls, landmark) + 1; n <= int(calls.size()); ++n)
            if (calls[std::size_t(n) - 1] == kind) return n;
        return 0;
    };
    // Fails the call at that position of a whole save (counted among the calls of its kind, so
    // that an earlier failure that leaves out a call does not move it).
    auto failAt = [](const std::vector<TFileCall>& calls, int position, int error) {
        ASSERT_GT(position, 0);
        const TFileCall kind = calls[std::size_t(position) - 1];
        const int nth = int(std::count(calls.begin(), calls.begin() + position, kind));
        filefaults::Arm({kind, nth, error});
    };
    const Case cases[] = {
        {"the folder cannot be synced", TWayKind::Replaced,
         [&](const std::vector<TFileCall>& calls) {
             failAt(calls, after(calls, TFileCall::Rename, TFileCall::Sync), EIO);
         },
         false, "Input/output error", false},
        {"the folder cannot be opened", TWayKind::Replaced,
         [&](const std::vector<TFileCall>& calls) {
             failAt(calls, after(calls, TFileCall::Rename, TFileCall::Open), EIO);
         },
         false, "Input/output error", false},
        {"the folder may not be opened: its file system is synced", TWayKind::Replaced,
         [&](const std::vector<TFileCall>& calls) {
             failAt(calls, after(calls, TFileCall::Rename, TFileCall::Open), EACCES);
         },
         true, "", false},
        {"the folder may not be opened, and its file system cannot be synced", TWayKind::Replaced,
         [&](const std::vector<TFileCall>& calls) {
             failAt(calls, after(calls, TFileCall::Rename, TFileCall::Open), EACCES);
             filefaults::Arm({TFileCall::SyncFs, 1, EIO});
         },
         false, "Input/output error", false},
        {"in place, the journal cannot be removed", TWayKind::TwoNames,
         [&](const std::vector<TFileCall>& calls) { failAt(calls, LastCall(calls, TFileCall::Unlink), EIO); },
         true, "", true},
        {"in place, the journal cannot be marked but is removed", TWayKind::TwoNames,
         [&](const std::vector<TFileCall>& calls) { failAt(calls, LastCall(calls, TFileCall::Write), EIO); },
         true, "", false},
        {"in place, the journal can be neither marked nor removed", TWayKind::TwoNames,
         [&](const std::vector<TFileCall>& calls) {
             failAt(calls, LastCall(calls, TFileCall::Write), EIO);
             failAt(calls, LastCall(calls, TFileCall::Unlink), EPERM);
         },
         false, "Operation not permitted. Its old contents are kept in \"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(c.Way)]);
        folder.Reset();
        std::vector<TFileCall> calls;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 1000, EIO});
            ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
            calls = filefaults::Calls();
        }
        folder.Reset();
        TSaveRun run;
        {
            ScopedFaults faults;
            c.Arm(calls);
            run = Save(folder.Path(), kNew);
        }
        EXPECT_EQ(run.Saved, c.Saved) << run.Error;
        if (!c.Saved) {
            EXPECT_NE(run.Error.find(c.Reason), String::npos) << run.Error;
        }
        // The new bytes are in the file in every case: only whether they last is in question.
        EXPECT_EQ(folder.Bytes(), kNew);
        const std::vector<std::string> names = DirectoryEntries(folder.Dir().Path());
        EXPECT_EQ(std::count(names.begin(), names.end(), "radio.dat.journal"), c.JournalLeft ? 1 : 0);
        // A journal left after a done save is no longer needed: the next open keeps the new bytes.
        if (c.Saved) {
            EXPECT_FALSE(RecoverInterruptedSave(folder.Path()));
            EXPECT_EQ(folder.Bytes(), kNew);
        }
        folder.ExpectTheNextSaveCleans();
    }
}

// What the next open takes for a journal, and what it does with it: a file of its name that is no
// journal stays; a journal whose old bytes are damaged, or whose writer still holds it, is left,
// the file as it is, and the open refused with the reason.
TEST(WriteFileSafelyFaults, TheNextOpenPutsBackOnlyWhatAJournalWhoseWriterIsGoneHolds) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const std::string journal = folder.Path() + ".journal";
    // A save whose write stops half-way and whose old bytes cannot be put back leaves its journal.
    auto interrupted = [&] {
        folder.Reset();
        ScopedFaults faults;
        faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP});
        faults.Arm({TFileCall::Write, 4, 0, false, true});
        faults.Arm({TFileCall::Write, 5, ENOSPC, true});
        const TSaveRun run = Save(folder.Path(), kNew);
        ASSERT_EQ(KeptJournal(run.Error), journal) << run.Error;
        ASSERT_NE(ReadFileBytes(folder.Path()), kOld);
    };
    struct Case {
        const char* Name;
        std::function<void()> Make;
        const char* Refusal; // "" where the open goes on
        bool Restored;
    };
    int holder = -1;
    const Case cases[] = {
        {"a file of that name that is no journal",
         [&] {
             folder.Reset();
             WriteFileBytes(journal, "notes on the radio's channels");
         },
         "", false},
        {"a journal whose old bytes are damaged",
         [&] {
             interrupted();
             const int fd = open(journal.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "X", 1, 100), 1);
             close(fd);
         },
         "A save of it did not finish, and the copy of its old contents in \"", false},
        {"a journal whose writer still holds it",
         [&] {
             interrupted();
             holder = open(journal.c_str(), O_RDONLY);
             ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
         },
         "It is being saved by another process.", false},
        {"a journal whose writer is gone", [&] { interrupted(); }, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make();
        const String file = ReadFileBytes(folder.Path());
        const String kept = ReadFileBytes(journal);
        bool restored = false;
        String refusal;
        try {
            restored = RecoverInterruptedSave(folder.Path());
        } catch (const EFOpenError& e) {
            refusal = e.Message;
        }
        if (holder >= 0) close(holder);
        holder = -1;
        EXPECT_EQ(restored, c.Restored);
        if (*c.Refusal == '\0') {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind("Cannot open file \"" + folder.Path() + "\". " + c.Refusal, 0), 0u)
                << refusal;
        }
        EXPECT_EQ(folder.Bytes(), c.Restored ? kOld : file);
        if (c.Restored) {
            EXPECT_EQ(DirectoryEntries(folder.Dir().Path()), folder.Names());
        } else {
            EXPECT_EQ(ReadFileBytes(journal), kept);
        }
        unlink(journal.c_str());
    }
}

// A file with an access list entry (another user may write it) and an attribute of its user:
// a replaced file keeps both. Where the new file may not be given one, the file is written in
// place, which keeps them too.
TEST(WriteFileSafelyFaults, AReplacedFileKeepsItsAccessListAndAttributes) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    // user::rw-, user:4343:rw-, group::r--, mask::rw-, other::---
    std::string acl;
    testsupport::Put32(acl, 2);
    const unsigned entries[][3] = {{0x01, 6, 0xFFFFFFFF},
                                   {0x02, 6, 4343},
                                   {0x04, 4, 0xFFFFFFFF},
                                   {0x10, 6, 0xFFFFFFFF},
                                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        testsupport::Put16(acl, e[0]);
        testsupport::Put16(acl, e[1]);
        testsupport::Put32(acl, e[2]);
    }
    const std::string attribute = "radio programmes";
    auto attributeOf = [&](const char* name) {
        std::string value(256, '\0');
        const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
        value.resize(size < 0 ? 0 : std::size_t(size));
        return value;
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "an attribute refused: written in place" : "replaced");
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        if (setxattr(path.c_str(), "user.comment", attribute.data(), attribute.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no attributes of users: " << strerror(errno);
        if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ASSERT_EQ(before.st_mode & 07777, 0660u); // the mask is the group's bits
        TSaveRun run;
        {
            ScopedFaults faults;
            if (refused) faults.Arm({TFileCall::SetAttr, 1, EPERM});
            run = Save(path, kNew);
        }
        ASSERT_TRUE(run.Saved) << run.Error;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(ReadFileBytes(path), kNew);
        EXPECT_EQ(after.st_ino == before.st_ino, refused);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
        EXPECT_EQ(attributeOf("system.posix_acl_access"), acl);
        EXPECT_EQ(attributeOf("user.comment"), attribute);
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
        removexattr(path.c_str(), "system.posix_acl_access");
        removexattr(path.c_str(), "user.comment");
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
// The cases of one owner or the other.
void SaveFilesOfTheGroup(bool otherOwner) {
    const bool root = geteuid() == 0;
    if (otherOwner && !root) GTEST_SKIP() << "only the superuser can make a file of another user";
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
        if (c.OtherOwner != otherOwner) continue;
        SCOPED_TRACE(c.Name);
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

TEST(WriteFileSafelyFaults, AUserSavesAFileOfTheirsOfAGroupTheUserIsIn) { SaveFilesOfTheGroup(false); }

TEST(WriteFileSafelyFaults, AUserSavesAFileOfAnotherUserThatTheirGroupMayWrite) { SaveFilesOfTheGroup(true); }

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

// Replacing a file when any step fails: each system call of a save failing in turn, a disk that
// fills half-way through a write, a save killed at each step, and an ordinary user saving a file
// of a group that user is in. Afterwards the file holds all its old bytes or all the new ones
// (where a journal of the old bytes is named, once the next open has put them back), keeps its
// owner, group, mode and other names, and nothing is left beside it after the next save, nor in
// the user's state folder after the next open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <iostream>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/SaveJournal.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// The bytes the sanitizer's allocator holds for the program (GCC ships no header of it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// Where a refused save says it left the file as it was ("The file as it was is now "<path>"."), or "".
std::string KeptAs(const String& error) {
    const String mark = "The file as it was is now \"";
    const std::size_t start = error.find(mark);
    if (start == String::npos) return std::string();
    const std::size_t from = start + mark.size();
    return error.substr(from, error.find('"', from) - from);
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
// owner or group, or where the file has a second name that a new file would leave behind; and
// the last with a pipe beside the file at the name an earlier version kept its journal under,
// which changes nothing: the journal is in the user's state folder.
enum class TWayKind { Replaced, OwnerRefused, TwoNames };
struct TWay {
    const char* Name;
    TWayKind Kind;
    bool JournalNameTaken = false;
};
const TWay kWays[] = {{"Replaced", TWayKind::Replaced},
                      {"InPlaceOwnerRefused", TWayKind::OwnerRefused},
                      {"InPlaceTwoNames", TWayKind::TwoNames},
                      {"InPlaceTwoNamesJournalNameTaken", TWayKind::TwoNames, true}};

// The journals in the user's state folder (every file there but the notes of new files, and the old
// contents a message named as data files of their own, which are the user's to keep).
std::vector<std::string> StateJournals() {
    std::vector<std::string> journals;
    for (const std::string& name : DirectoryEntries(savejournal::StateFolder()))
        if (name.rfind("new-", 0) != 0 && name.rfind("old-", 0) != 0) journals.push_back(name);
    return journals;
}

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
        if (FWay.JournalNameTaken && access(Taken().c_str(), F_OK) != 0) {
            ASSERT_EQ(mkfifo(Taken().c_str(), 0644), 0);
        }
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
        std::vector<std::string> names{"radio.dat"};
        if (FWay.Kind == TWayKind::TwoNames) names.insert(names.begin(), "other.dat");
        if (FWay.JournalNameTaken) names.push_back("radio.dat.journal");
        return names;
    }
    // The journals in the state folder; the pipe beside the file stays a pipe.
    std::vector<std::string> Journals() const {
        if (FWay.JournalNameTaken) {
            struct stat taken {};
            EXPECT_EQ(lstat(Taken().c_str(), &taken), 0);
            EXPECT_TRUE(S_ISFIFO(taken.st_mode)) << "the pipe beside the file was not left alone";
        }
        return StateJournals();
    }
    // The name the journal of a save has: in the user's state folder.
    static bool IsJournal(const String& journal) {
        return ExtractFilePath(journal) == savejournal::StateFolder() &&
               ExtractFileName(journal).rfind("journal-", 0) == 0;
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
    // The next save of the file (without faults, the same way): done, and nothing left beside it,
    // not even the new file of a save killed before it noted that file's inode number.
    void ExpectTheNextSaveCleans() const {
        ScopedFaults faults;
        ArmWay();
        const TSaveRun run = Save(Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(Bytes(), kNew);
        EXPECT_EQ(DirectoryEntries(FDir.Path()), Names());
    }

private:
    std::string Taken() const { return Path() + ".journal"; }

    TWay FWay;
    TempDir FDir;
    std::optional<TIds> FIds;
};

// The file after a save that a fault ended (run), and after the next open of it: the old bytes or
// the new, its owner, group, mode and names kept. A failure leaves the old bytes, or names the
// journal that the next open puts them back from, or, where it came after the rename, the new
// ones; where the old bytes are not there, the next open puts them back and says so.
// `pastRename`: the failing call came after the new file's rename (or the file's sync, written in place).
void ExpectOldOrNew(const TSaveFolder& folder, const TSaveRun& run, bool pastRename) {
    const std::string path = folder.Path();
    const String journal = KeptJournal(run.Error);
    const String left = folder.Bytes();
    if (run.Saved) {
        EXPECT_EQ(left, kNew);
    } else {
        EXPECT_EQ(run.Error.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << run.Error;
        if (!journal.empty()) {
            EXPECT_TRUE(folder.IsJournal(journal)) << run.Error;
        } else if (!pastRename) {
            EXPECT_EQ(left, kOld);
        } else {
            EXPECT_TRUE(left == kOld || left == kNew);
        }
    }
    bool restored = false;
    try {
        restored = RecoverInterruptedSave(path).Restored;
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
    EXPECT_EQ(folder.Journals(), std::vector<std::string>());
}

// One save of a table that fails the n-th thing of a save: its outcome, and whether the fault
// fired (a save that no longer reaches it ends the table).
struct TStep {
    TSaveRun Run;
    bool Fired = false;
    String Call;             // the name of the n-th call
    bool PastRename = false; // the n-th call came after the rename, or, written in place, the
                             // file's sync, after which a save writes the file no more
};

// What a process killed now would leave under `root`: each name in it with its kind, inode number,
// birth, mode, owner, group, links, size and bytes (a link's target), and its extended
// attributes; one line each, sorted.
std::string FilesUnder(const std::string& root) {
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        struct statx info {};
        if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
            continue;
        std::string line = path;
        for (const std::uint64_t value : {std::uint64_t(info.stx_ino), std::uint64_t(info.stx_btime.tv_sec),
                                          std::uint64_t(info.stx_btime.tv_nsec), std::uint64_t(info.stx_mode),
                                          std::uint64_t(info.stx_uid), std::uint64_t(info.stx_gid),
                                          std::uint64_t(info.stx_nlink), std::uint64_t(info.stx_size)})
            line += ' ' + std::to_string(value);
        if (S_ISREG(info.stx_mode)) {
            try {
                line += " [" + ReadFileBytes(path) + "]";
            } catch (const std::exception&) {
                line += " unreadable";
            }
        } else if (S_ISLNK(info.stx_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            line += " -> " + target.substr(0, std::size_t(std::max<ssize_t>(length, 0)));
        }
        std::string names(65536, '\0');
        const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
        for (std::size_t at = 0; size > 0 && at < std::size_t(size);
             at += std::strlen(names.c_str() + at) + 1) {
            std::string value(65536, '\0');
            const ssize_t length = lgetxattr(path.c_str(), names.c_str() + at, value.data(), value.size());
            line += std::string(" ") + (names.c_str() + at) + "=" +
                    value.substr(0, std::size_t(std::max<ssize_t>(length, 0)));
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

// A call of a whole save, with what a kill just before it would leave of the folder's files and
// of the user's state folder ("" where the call was not seen: another fault decided it).
struct TRecordedCall {
    TFileCall Call = TFileCall::Any;
    std::string Left;
};

// The calls of a whole save of the new bytes over the folder's file as it is, without faults but
// the way's.
std::vector<TRecordedCall> RecordSave(const TSaveFolder& folder) {
    std::vector<TRecordedCall> save;
    ScopedFaults faults;
    // Armed before the way's fault, which thus still decides the call it hits.
    faults.Arm({TFileCall::Any, 1, 0, true, false, false, [&] {
                    save.resize(filefaults::Calls().size());
                    save.back().Left =
                        FilesUnder(folder.Dir().Path()) + FilesUnder(savejournal::StateFolder());
                }});
    folder.ArmWay();
    EXPECT_TRUE(Save(folder.Path(), kNew).Saved);
    const std::vector<TFileCall> calls = filefaults::Calls();
    save.resize(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        save[i].Call = calls[i];
    return save;
}

// How many times the calls from `at` on repeat the `length` calls there, one after another.
std::size_t Rounds(const std::vector<TFileCall>& calls, std::size_t at, std::size_t length) {
    std::size_t rounds = 1;
    while (at + (rounds + 1) * length <= calls.size() &&
           std::equal(calls.begin() + long(at), calls.begin() + long(at + length),
                      calls.begin() + long(at + rounds * length)))
        ++rounds;
    return rounds;
}

// The positions (from 1) of the calls of a save that a table tries: every call but, of a loop (the
// same one to four calls four times or more in a row, as a loop over the parts of a path, the
// names of a folder or the blocks of a file makes), only those of its first round, of one in the
// middle and of its last.
std::vector<int> StepsOf(const std::vector<TFileCall>& calls) {
    std::vector<int> steps;
    for (std::size_t at = 0; at < calls.size();) {
        std::size_t length = 1;
        while (length <= 4 && Rounds(calls, at, length) < 4)
            ++length;
        if (length > 4) {
            steps.push_back(int(at) + 1);
            ++at;
            continue;
        }
        const std::size_t rounds = Rounds(calls, at, length);
        for (const std::size_t round : {std::size_t(0), rounds / 2, rounds - 1})
            for (std::size_t i = 0; i < length; ++i)
                steps.push_back(int(at + round * length + i) + 1);
        at += rounds * length;
    }
    return steps;
}

// Saves the new bytes over a file of old ones for n = 1, 2, ...: `arm` arms the faults of the
// n-th save and returns the fault whose firing says the save reached the n-th thing; `check`
// looks at each outcome, and the next save (without faults) must leave nothing beside the file.
// With `byCall`, n counts every call of a save, and of the calls a whole save makes only those
// StepsOf gives are tried (and every one after them). Ends with the first save the fault no
// longer fires in.
void FailInTurn(const TWay& way, int most, bool byCall, const std::function<int(ScopedFaults&, int)>& arm,
                const std::function<void(int, const TSaveFolder&, const TStep&)>& check) {
    TSaveFolder folder(way);
    if (!folder.Usable()) GTEST_SKIP() << way.Name << ": the machine gives the test no second group";
    std::vector<int> steps;
    if (byCall) {
        // As every save of the table finds the state folder: made.
        folder.Reset();
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        folder.Reset();
        std::vector<TFileCall> calls;
        for (const TRecordedCall& call : RecordSave(folder))
            calls.push_back(call.Call);
        steps = StepsOf(calls);
    }
    for (int n = 1;; ++n) {
        ASSERT_LT(n, most) << "the save never ends";
        if (!steps.empty() && n < steps.back() && std::find(steps.begin(), steps.end(), n) == steps.end())
            continue;
        folder.Reset();
        struct stat old {};
        ASSERT_EQ(stat(folder.Path().c_str(), &old), 0);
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
            const std::vector<TFileCallRecord> records = filefaults::Records();
            int synced = 0;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (records[i].Call == TFileCall::Sync && records[i].Inode == old.st_ino) synced = int(i) + 1;
            step.PastRename = (rename > 0 && n > rename) || (synced > 0 && n > synced);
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

// Each call of a save fails in turn (once, or with every call after it, as a failing disk does;
// of a loop, the calls of its first, a middle and its last round), until a save makes fewer calls
// than the count.
TEST_P(WriteFileSafelyWays, EachCallFailingInTurnLeavesTheOldBytesOrTheNew) {
    for (const bool onward : {false, true}) {
        SCOPED_TRACE(onward ? "every call from the failing one on failing" : "one call failing");
        FailInTurn(
            GetParam(), 200, true,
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
        GetParam(), 50, false,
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

// A save killed at each step: before each call where a kill leaves the files (or the count of
// syncs made) otherwise than every kill before it did, so not before a call that follows one that
// only read, and in the middle of each write (about half the bytes written, up to a 512-byte
// boundary of the file, as a kill or a power loss stops a write); of a loop, only in its first, a
// middle and its last round (StepsOf). The next open finds the old file, or the new one where the
// save had passed its point of no return (the rename of the new file; in place, the file holding
// exactly the new bytes), says so where it put the old bytes back, and leaves no journal; the next
// save leaves nothing beside the file. With an old file shorter and one longer than the new, and
// an empty one.
TEST_P(WriteFileSafelyWays, AKillAtEachStepLeavesTheOldFileOrTheNewForTheNextOpen) {
    TSaveFolder folder(GetParam());
    if (!folder.Usable()) GTEST_SKIP() << GetParam().Name << ": the machine gives the test no second group";
    const String longOld = String(1500, 'L') + String(500, 'l');
    for (const String& old : {kOld, longOld, String()}) {
        SCOPED_TRACE(old.empty() ? "old file empty" : old.size() < kNew.size() ? "old file shorter" : "old file longer");
        // The calls of a whole save (with the state folder made, as every later save finds it),
        // what a kill before each leaves, and the save's point of no return.
        folder.Reset(old);
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        folder.Reset(old);
        const std::vector<TRecordedCall> save = RecordSave(folder);
        std::vector<TFileCall> calls;
        for (const TRecordedCall& call : save)
            calls.push_back(call.Call);
        const int noReturn = LastCall(calls, TFileCall::Rename);
        ASSERT_TRUE(GetParam().Kind != TWayKind::Replaced || noReturn > 0);
        std::vector<std::string> killedIn; // what the kills so far left
        for (const int n : StepsOf(calls)) {
            const TFileCall call = calls[std::size_t(n) - 1];
            const auto made = calls.begin() + (n - 1); // the calls before it
            const long syncs = std::count(calls.begin(), made, TFileCall::Sync) +
                               std::count(calls.begin(), made, TFileCall::SyncFs);
            const int write = int(std::count(calls.begin(), made, TFileCall::Write)) + 1;
            for (const bool half : {false, true}) {
                if (half && call != TFileCall::Write) continue;
                if (!half) {
                    const std::string& left = save[std::size_t(n) - 1].Left;
                    const std::string state =
                        left.empty() ? "call " + std::to_string(n) : left + "syncs " + std::to_string(syncs);
                    if (std::find(killedIn.begin(), killedIn.end(), state) != killedIn.end()) continue;
                    killedIn.push_back(state);
                }
                SCOPED_TRACE("killed " + std::string(half ? "half-way through" : "before") + " call " +
                             std::to_string(n) + " (" + CallName(calls, n) + ")");
                folder.Reset(old);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    filefaults::Clear();
                    folder.ArmWay();
                    if (half) {
                        TFileFault partial{TFileCall::Write, write, 0, false, true};
                        partial.Sectors = true;
                        filefaults::Arm(partial);
                    }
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
                    restored = RecoverInterruptedSave(folder.Path()).Restored;
                } catch (const EFOpenError& e) {
                    ADD_FAILURE() << "the next open: " << e.Message;
                }
                // In place, a file of exactly the new bytes is a save that finished; anything
                // else goes back to the old bytes.
                const bool replaced = GetParam().Kind == TWayKind::Replaced;
                const String expected = (replaced ? n > noReturn : left == kNew) ? kNew : old;
                EXPECT_EQ(folder.Bytes(), expected);
                if (left != expected) {
                    EXPECT_TRUE(restored) << "the next open did not say it put the old bytes back";
                }
                if (restored) {
                    EXPECT_EQ(expected, old);
                }
                EXPECT_EQ(folder.Journals(), std::vector<std::string>());
                folder.ExpectTheNextSaveCleans();
            }
        }
    }
}

// Where the rename of the new file is made to last: syncing the folder after it decides whether
// the save is done. A folder the user may not open is synced with its whole file system. In
// place, the save is done once the file is synced, whether or not the journal's removal fails:
// a journal of a file that holds its new bytes goes at the next open or save.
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
        // A save not done leaves the file as it was where the two names were exchanged (the new file
        // is not let go); written in place, the new bytes are in the file.
        EXPECT_EQ(folder.Bytes(), c.Saved ? kNew : kOld);
        EXPECT_EQ(folder.Journals().size(), c.JournalLeft ? 1u : 0u);
        // A journal left after a done save is no longer needed: the next open keeps the new bytes.
        if (c.Saved) {
            EXPECT_FALSE(RecoverInterruptedSave(folder.Path()).Restored);
            EXPECT_EQ(folder.Bytes(), kNew);
        }
        folder.ExpectTheNextSaveCleans();
    }
}

// What the next open does with the journal of a save in place that stopped half-way and could not
// put the old bytes back: a complete journal whose checksum fails is set aside under a name of its
// own and named, and the file opens as it is; one that another save of the user's still holds
// stays for a later open, which the open does not wait for; one whose writer is gone puts the old
// bytes back. A journal never completed is removed. No case refuses the open or a later save.
TEST(WriteFileSafelyFaults, TheNextOpenPutsBackOnlyWhatAJournalWhoseWriterIsGoneHolds) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    String journal;
    // A save whose write of the file stops half-way and whose old bytes cannot be put back leaves
    // its journal: the journal's text and mark are the first writes, the file's the third.
    auto interrupted = [&] {
        folder.Reset();
        ScopedFaults faults;
        faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP});
        faults.Arm({TFileCall::Write, 3, 0, false, true});
        faults.Arm({TFileCall::Write, 4, ENOSPC, true});
        const TSaveRun run = Save(folder.Path(), kNew);
        journal = KeptJournal(run.Error);
        ASSERT_TRUE(TSaveFolder::IsJournal(journal)) << run.Error;
        ASSERT_NE(ReadFileBytes(folder.Path()), kOld);
    };
    struct Case {
        const char* Name;
        std::function<void()> Make;
        bool Restored;
        const char* SetAside; // why the journal was set aside, "" where it was not
        bool Stays;           // the journal stays where it is
    };
    int holder = -1;
    const Case cases[] = {
        {"a journal whose bytes are damaged",
         [&] {
             interrupted();
             const int fd = open(journal.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "X", 1, 200), 1);
             close(fd);
         },
         false, "it is damaged", false},
        {"a journal never completed",
         [&] {
             interrupted();
             ASSERT_EQ(truncate(journal.c_str(), 100), 0);
         },
         false, "", false},
        {"a journal another save of the user's holds",
         [&] {
             interrupted();
             holder = open(journal.c_str(), O_RDONLY);
             ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
         },
         false, "", true},
        {"a journal whose writer is gone", [&] { interrupted(); }, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make();
        const String file = ReadFileBytes(folder.Path());
        const String kept = ReadFileBytes(journal);
        TSaveRecovery recovery;
        String refusal;
        try {
            recovery = RecoverInterruptedSave(folder.Path());
        } catch (const EFOpenError& e) {
            refusal = e.Message;
        }
        if (holder >= 0) close(holder);
        holder = -1;
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(recovery.Restored, c.Restored);
        EXPECT_EQ(recovery.Reason, c.SetAside);
        EXPECT_EQ(folder.Bytes(), c.Restored ? kOld : file);
        if (*c.SetAside != '\0') {
            EXPECT_EQ(recovery.LeftAlone, journal + ".set-aside-1");
            EXPECT_EQ(ReadFileBytes(recovery.LeftAlone), kept);
            EXPECT_TRUE(recovery.Aside.Damaged);
            // Nothing it holds is believed: no files of the file before and after are written.
            EXPECT_EQ(recovery.Aside.Before, "");
            EXPECT_EQ(recovery.Aside.After, "");
            EXPECT_EQ(folder.Journals(), std::vector<std::string>{ExtractFileName(journal) + ".set-aside-1"});
        } else {
            EXPECT_EQ(recovery.LeftAlone, "");
            EXPECT_EQ(folder.Journals().size(), c.Stays ? 1u : 0u);
        }
        // Nothing stops the next save.
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        std::filesystem::remove_all(savejournal::StateFolder());
    }
}

// A file with an access list entry (another user may write it) and an attribute of its user:
// a replaced file keeps both. Where the new file may not be given one, the file is written in
// place, which keeps them too.
// An access list as the system keeps it: entries of a tag (1 the owner, 2 a user, 4 the group, 8 a
// group, 16 the mask, 32 others), permissions (4 read, 2 write, 1 execute) and, for a user or
// group, its id.
struct TAclEntry {
    unsigned Tag, Permissions, Id = 0xFFFFFFFF;
};
std::string AccessList(std::initializer_list<TAclEntry> entries) {
    std::string acl;
    testsupport::Put32(acl, 2);
    for (const TAclEntry& e : entries) {
        testsupport::Put16(acl, e.Tag);
        testsupport::Put16(acl, e.Permissions);
        testsupport::Put32(acl, e.Id);
    }
    return acl;
}
constexpr const char* kAccessList = "system.posix_acl_access";

// An extended attribute of a file, "" where it has none of that name.
std::string AttributeOf(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : std::size_t(size));
    return value;
}

TEST(WriteFileSafelyFaults, AReplacedFileKeepsItsAccessListAndAttributes) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    const std::string acl = AccessList({{0x01, 6}, {0x02, 6, 4343}, {0x04, 4}, {0x10, 6}, {0x20, 0}});
    const std::string attribute = "radio programmes";
    auto attributeOf = [&](const char* name) { return AttributeOf(path, name); };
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

// In a folder whose default access list lets another user read and write what is made in it, a
// replaced file lets in nobody the old one kept out: it has the old file's access list, or none.
TEST(WriteFileSafelyFaults, AReplacedFileIsNoMoreOpenThanTheOldOne) {
    const std::string fileList = AccessList({{0x01, 6}, {0x02, 4, 4343}, {0x04, 4}, {0x10, 4}, {0x20, 0}});
    const std::string folderDefault = AccessList({{0x01, 7}, {0x02, 6, 4444}, {0x04, 5}, {0x10, 7}, {0x20, 0}});
    for (const std::string& list : {std::string(), fileList}) {
        SCOPED_TRACE(list.empty() ? "a file without an access list" : "a file with its own access list");
        TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
        folder.Reset();
        if (!list.empty() && setxattr(folder.Path().c_str(), kAccessList, list.data(), list.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        if (setxattr(folder.Dir().Path().c_str(), "system.posix_acl_default", folderDefault.data(),
                     folderDefault.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        const TSaveRun run = Save(folder.Path(), kNew);
        ASSERT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(AttributeOf(folder.Path(), kAccessList), list);
    }
}

// The umask 022 while it lives.
struct TUmask022 {
    mode_t Was = umask(022);
    ~TUmask022() { umask(Was); }
};

// Save As over another user's file makes a new file of the user's. At no moment from its making does
// it let the group or others further in than the old file did: whoever opens it meanwhile keeps that
// access while the data are written. So whether the umask or the folder's default access list (which
// here gives another user, the group and others more) decides what a new file gets.
TEST(WriteFileSafelyFaults, ANewFileOverAnotherUsersIsAtNoMomentMoreOpenThanTheOldOne) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
    const std::string folderDefault = AccessList({{0x01, 7}, {0x02, 6, 4444}, {0x04, 7}, {0x10, 7}, {0x20, 5}});
    const TUmask022 mask;
    const struct {
        const char* Name;
        mode_t Old;
        bool DefaultList;
    } cases[] = {{"a private file", 0600, false},
                 {"a file the group may read", 0640, false},
                 {"a file nobody may open", 0000, false},
                 {"a private file, under a default access list", 0600, true},
                 {"a file the group may read, under a default access list", 0640, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TempDir dir;
        const std::string path = dir.File("radio.dat");
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chown(path.c_str(), 4444, 4444), 0);
        ASSERT_EQ(chmod(path.c_str(), c.Old), 0);
        if (c.DefaultList && setxattr(dir.Path().c_str(), "system.posix_acl_default", folderDefault.data(),
                                      folderDefault.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        // The group's and others' bits of the new file (under an access list, the group's are its
        // mask) at each call of the save.
        mode_t widest = 0;
        String error;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 1, 0, true, false, false, [&] {
                            for (const std::string& name : DirectoryEntries(dir.Path())) {
                                struct stat info {};
                                if (name.rfind(".radio.dat.saving-", 0) == 0 &&
                                    lstat(dir.File(name).c_str(), &info) == 0)
                                    widest |= info.st_mode & 077;
                            }
                        }});
            try {
                WriteFileSafely(path, kNew, nullptr, TNameRule::SaveAs);
            } catch (const EFCreateError& e) {
                error = e.Message;
            }
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(ReadFileBytes(path), kNew);
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_EQ(saved.st_uid, 0u);
        EXPECT_EQ(saved.st_mode & 077 & ~c.Old, 0u) << std::oct << (saved.st_mode & 0777);
        EXPECT_EQ(widest & ~c.Old, 0u) << "opened to " << std::oct << widest;
    }
}

// ---- An ordinary user ---------------------------------------------------------------------------

constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr gid_t kSharedGroup = 4343; // the user's other group
constexpr uid_t kOtherUser = 4444;

// What a child process reported: ran, and what it did: saved (or, for an open, went on), else Error
// holds the message; or Cannot: it said that it cannot run here (the superuser may not become the
// user), which skips its test, and Error says why. Where it did neither (it crashed, aborted, was
// killed, ended with another code or without a word) its test fails, and Error says how it ended.
struct TChildRun {
    bool Ran = false;
    bool Saved = false;
    String Error;
    bool Cannot = false;
};

// The code with which a child process of a test ends where it says that it cannot run here ("X" and
// why); it ends with 0 where it reports anything else, so that any other end is a fault of its own.
constexpr int kChildCannot = 77;

// The skip of a test whose child cannot run here, and the failure of one whose child failed.
#define SKIP_OR_ASSERT_RAN(run)                                                                              \
    do {                                                                                                     \
        if ((run).Cannot) GTEST_SKIP() << (run).Error;                                                       \
        ASSERT_TRUE((run).Ran) << (run).Error;                                                               \
    } while (false)

// How a child process ended that did not end as it should, for a failure's message.
String ChildEnd(int status, const String& said) {
    const String words = said.empty() ? String(" without a word") : ", saying \"" + said + "\"";
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")" + words;
    if (WIFEXITED(status)) return "the child ended with code " + std::to_string(WEXITSTATUS(status)) + words;
    return "the child ended as nothing tells" + words;
}

// A user the superuser's test runs a child as, with its groups (the first its primary one).
struct TAccount {
    uid_t User;
    std::vector<gid_t> Groups;
};
const TAccount kTheUser{kUser, {kUserGroup, kSharedGroup}};

// `body` run in a child process in `dir` (its working directory, so the folders above need not be
// open to the user): as the superuser's test, as `account`; otherwise as the test's own user. body
// returns "S" and what it saw, or "E" and the message of the error it met. `keptState`: a folder
// (the user's, 0700) that stands for the user's state home, kept from one child to the next; else
// one of its own. The child first closes `notItsOwn` (ends of pipes it is not to hold open). The test
// goes on meanwhile; Wait gives the child's report.
class TChildProcess {
public:
    TChildProcess(const std::string& dir, const TAccount& account, const std::function<String()>& body,
                  const std::string& keptState = std::string(), std::initializer_list<int> notItsOwn = {}) {
        const std::string state = keptState.empty() ? FStateHome.File("state") : keptState;
        if (geteuid() == 0 && keptState.empty() &&
            (mkdir(state.c_str(), 0700) != 0 || chown(state.c_str(), account.User, gid_t(-1)) != 0)) {
            FError = "no state folder for the user: " + String(strerror(errno));
            return;
        }
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            FError = "no pipe";
            return;
        }
        FPid = fork();
        if (FPid != 0) {
            close(pipeFds[1]);
            FReport = pipeFds[0];
            if (FPid < 0) FError = "no fork";
            return;
        }
        close(pipeFds[0]);
        for (const int fd : notItsOwn)
            close(fd);
        auto report = [&](const String& text) {
            const char* data = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                const ssize_t n = write(pipeFds[1], data, left);
                if (n <= 0) _exit(1);
                data += n;
                left -= std::size_t(n);
            }
            _exit(!text.empty() && text[0] == 'X' ? kChildCannot : 0);
        };
        if (chdir(dir.c_str()) != 0) report("Fcannot enter the folder");
        if (geteuid() == 0) {
            // The user's own state folder, reached through a descriptor, as the folders above it
            // need not be open to the user.
            const int stateHome = open(state.c_str(), O_PATH | O_DIRECTORY);
            setenv("XDG_STATE_HOME", ("/proc/self/fd/" + std::to_string(stateHome)).c_str(), 1);
            const gid_t group = account.Groups.front();
            if (setgroups(account.Groups.size(), account.Groups.data()) != 0 ||
                setresgid(group, group, group) != 0 || setresuid(account.User, account.User, account.User) != 0)
                report("Xthe superuser may not become another user here");
            // A process whose ids changed may not look at its own descriptors otherwise.
            prctl(PR_SET_DUMPABLE, 1);
        }
        report(body());
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess() { Wait(); }

    TChildRun Wait() {
        if (FPid <= 0) {
            if (FReport >= 0) close(FReport);
            FReport = -1;
            return {false, false, FError.empty() ? String("waited for already") : FError};
        }
        String text;
        char buffer[512];
        for (ssize_t n; (n = read(FReport, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        close(FReport);
        FReport = -1;
        int status = 0;
        const bool waited = waitpid(FPid, &status, 0) == FPid;
        FPid = -1;
        FError = "waited for already";
        if (!waited) return {false, false, "the child was not waited for"};
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kChildCannot && !text.empty() && text[0] == 'X') return {false, false, text.substr(1), true};
        if (code == 0 && !text.empty() && (text[0] == 'S' || text[0] == 'E'))
            return {true, text[0] == 'S', text.substr(1)};
        return {false, false, ChildEnd(status, text)};
    }

private:
    const TempDir FStateHome;
    pid_t FPid = -1;
    int FReport = -1;
    String FError;
};

TChildRun RunInChild(const std::string& dir, const TAccount& account, const std::function<String()>& body,
                     const std::string& keptState = std::string()) {
    return TChildProcess(dir, account, body, keptState).Wait();
}

// Saves `name` (relative to `dir`) in a child process as `account` (see RunInChild). `prepare`
// runs in the child first.
TChildRun SaveInChild(const std::string& dir, const String& name, const String& bytes,
                      const std::function<void()>& prepare, const TAccount& account = kTheUser) {
    return RunInChild(dir, account, [&]() -> String {
        prepare();
        try {
            WriteFileSafely(name, bytes);
            return "S";
        } catch (const Exception& e) {
            return "E" + e.Message;
        }
    });
}

// A child of a test that says it cannot run here skips the test; one that crashes, aborts, is killed,
// ends with another code or says nothing fails it.
TEST(WriteFileSafelyFaults, AChildThatCrashesFailsItsTestAndOnlyOneThatCannotRunSkipsIt) {
    enum TEnd { Ran, Cannot, Failed };
    struct Case {
        const char* Name;
        std::function<String()> Body;
        TEnd End;
    };
    auto noCore = [] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    };
    const Case cases[] = {
        {"saved", [] { return String("S"); }, Ran},
        {"refused", [] { return String("Ewhy"); }, Ran},
        {"cannot run here", [] { return String("Xwhy"); }, Cannot},
        {"aborted",
         [&]() -> String {
             noCore();
             std::abort();
         },
         Failed},
        {"killed",
         []() -> String {
             raise(SIGKILL);
             return "S";
         },
         Failed},
        {"ended with another code (a sanitizer's report)", []() -> String { _exit(1); }, Failed},
        {"ended with the code of one that cannot, saying nothing", []() -> String { _exit(kChildCannot); },
         Failed},
        {"said nothing", [] { return String(); }, Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        const TChildRun run = RunInChild(dir.Path(), kTheUser, c.Body);
        if (run.Cannot && c.End != Cannot) {
            // The superuser may not become the user here: only the cases that say so can be told.
            EXPECT_EQ(run.Error, "the superuser may not become another user here");
            continue;
        }
        EXPECT_EQ(run.Ran, c.End == Ran) << run.Error;
        EXPECT_EQ(run.Cannot, c.End == Cannot) << run.Error;
    }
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
// group may write is written where it is, and a journal that cannot be written leaves its old
// bytes.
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
        // Its journal, which holds the new bytes too, cannot be written in the user's state folder:
        // refused before a byte of the file is written, naming the folder.
        {"another user's file, past a size limit", true, 0664, [] { LimitFileSize(500); }, false,
         "kov571/\": File too large."},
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
        SKIP_OR_ASSERT_RAN(run);
        EXPECT_EQ(run.Saved, c.Saved) << run.Error;
        if (!c.Saved) {
            EXPECT_EQ(
                run.Error.rfind("Cannot create file \"radio.dat\". Its journal cannot be kept in \"", 0), 0u)
                << run.Error;
            EXPECT_EQ(run.Error.substr(run.Error.size() - std::min(run.Error.size(), c.Reason.size())),
                      c.Reason);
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

constexpr uid_t kThirdUser = 4747; // in the user's primary group, and in no other

// The file at `path` holds the new bytes, and is the user's, of `group` and with `mode`.
void ExpectTheUsersNewFile(const std::string& path, gid_t group, mode_t mode) {
    EXPECT_EQ(ReadFileBytes(path), kNew);
    struct stat made {};
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, kUser);
    EXPECT_EQ(made.st_gid, group);
    EXPECT_EQ(made.st_mode & 07777, mode) << std::oct << (made.st_mode & 07777);
}

// The colleague's file "radio.dat" in the team's folder `dir` (0775), of `group` and `mode`, with the
// access list `list` and the folder's default one `folderList` where they are not empty: false where the
// file system keeps no access lists.
bool MakeColleaguesFile(const TempDir& dir, gid_t group, mode_t mode, const std::string& list,
                        const std::string& folderList) {
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    EXPECT_EQ(chown(dir.Path().c_str(), 0, kSharedGroup), 0);
    EXPECT_EQ(chmod(dir.Path().c_str(), 0775), 0);
    EXPECT_EQ(chown(path.c_str(), kOtherUser, group), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return (list.empty() || setxattr(path.c_str(), kAccessList, list.data(), list.size(), 0) == 0) &&
           (folderList.empty() ||
            setxattr(dir.Path().c_str(), "system.posix_acl_default", folderList.data(), folderList.size(), 0) == 0);
}

// Save As over a colleague's file in a folder of the team that is not setgid, where a new file's group is
// the user's own, and where the folder's default access list names a third user, who is in the user's
// primary group: the new file lets in nobody the old one kept out. Its group is the old file's where the
// user is in it, else the group gets nothing; a user the folder's list names gets no more than the old
// file gave him.
TEST(WriteFileSafelyFaults, ANewFileOverAColleaguesLetsInNobodyTheOldOneKeptOut) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
    const TUmask022 mask;
    // The folder's: the third user may read and write what is made in it.
    const std::string folderDefault =
        AccessList({{0x01, 7}, {0x02, 6, kThirdUser}, {0x04, 5}, {0x10, 7}, {0x20, 0}});
    const std::string thirdMayRead = AccessList({{0x01, 6}, {0x02, 4, kThirdUser}, {0x04, 4}, {0x10, 4}, {0x20, 0}});
    const struct {
        const char* Name;
        gid_t Group;
        mode_t Mode;
        std::string List;  // the old file's access list
        bool FolderList;   // the folder has the default list above
        gid_t NewGroup;    // the new file's
        mode_t NewMode;    // (under an access list, its group's bits are the list's mask)
        const char* Third; // what the third user may open the new file for
    } cases[] = {
        {"a file of a team the user is in", kSharedGroup, 0640, "", false, kSharedGroup, 0640, ""},
        {"a file of a group the user is not in", kOtherUser, 0640, "", false, kUserGroup, 0600, ""},
        {"a file of the team, under the default list", kSharedGroup, 0640, "", true, kSharedGroup, 0640, ""},
        {"a file whose own list lets the third user read, under the default list", kSharedGroup, 0640,
         thirdMayRead, true, kSharedGroup, 0640, "r"},
        {"a file others may read, under the default list", kSharedGroup, 0644, "", true, kSharedGroup, 0640, "r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TempDir dir;
        const std::string path = dir.File("radio.dat");
        if (!MakeColleaguesFile(dir, c.Group, c.Mode, c.List, c.FolderList ? folderDefault : std::string()))
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        const TChildRun run = RunInChild(dir.Path(), kTheUser, [] {
            try {
                WriteFileSafely("radio.dat", kNew, nullptr, TNameRule::SaveAs);
                return String("S");
            } catch (const Exception& e) {
                return "E" + e.Message;
            }
        });
        SKIP_OR_ASSERT_RAN(run);
        ASSERT_TRUE(run.Saved) << run.Error;
        ExpectTheUsersNewFile(path, c.NewGroup, c.NewMode);
        const TChildRun third = RunInChild(dir.Path(), {kThirdUser, {kUserGroup}}, [] {
            String may = "S";
            for (const auto& [flags, letter] : {std::pair{O_RDONLY, "r"}, std::pair{O_WRONLY, "w"}}) {
                const int fd = open("radio.dat", flags | O_CLOEXEC);
                if (fd >= 0) may += letter;
                if (fd >= 0) close(fd);
            }
            return may;
        });
        SKIP_OR_ASSERT_RAN(third);
        EXPECT_EQ(third.Error, c.Third);
    }
}

constexpr uid_t kWatcher = 4545;
constexpr gid_t kWatcherGroup = 4545;
constexpr gid_t kOtherUsersGroup = 4444; // the colleague's own, which the user is not in
constexpr gid_t kNamedGroup = 4646;      // a group a file's access list names, which only the watcher is in

// Save As over a colleague's file, while a third user watches the folder (as inotify lets anyone who may
// read it) and opens every new name the moment it appears, keeping what he opens: at every call of the save
// he looks (the save waits for him), and once it is done he says whether he holds the file now at the name
// and still reads it. He gets into the new file only where the old one let him in: not where he is in the
// old file's group and that group may not read it, whether or not the user may give the new file that
// group; not where the old file's access list keeps him out by name (even where he is in the new file's
// group, or in a group the folder's list names) or by a group of his; not where the
// folder's default access list names him and the old file's list keeps him out. Others may read the new
// file as they could the old one.
TEST(WriteFileSafelyFaults, AWatcherOfTheFolderGetsIntoANewFileOverAColleaguesOnlyWhereTheOldOneLetHimIn) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
    const TUmask022 mask;
    const std::string keepsHimOut =
        AccessList({{0x01, 6}, {0x02, 0, kWatcher}, {0x04, 4}, {0x10, 4}, {0x20, 4}});
    const std::string keepsHisGroupOut =
        AccessList({{0x01, 6}, {0x04, 4}, {0x08, 0, kNamedGroup}, {0x10, 4}, {0x20, 4}});
    const std::string letsHimRead =
        AccessList({{0x01, 6}, {0x02, 4, kWatcher}, {0x04, 4}, {0x10, 4}, {0x20, 4}});
    const std::string keepsHimOutLetsHisGroupRead =
        AccessList({{0x01, 6}, {0x02, 0, kWatcher}, {0x04, 4}, {0x08, 4, kNamedGroup}, {0x10, 4}, {0x20, 0}});
    // A folder's that lets a group of the watcher's read what is made in it.
    const std::string namesHisGroup = AccessList({{0x01, 7}, {0x04, 7}, {0x08, 4, kNamedGroup}, {0x10, 7}, {0x20, 5}});
    // The folder's: the watcher may read and write what is made in it, and so may others read it.
    const std::string namesHim =
        AccessList({{0x01, 7}, {0x02, 6, kWatcher}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
    const struct {
        const char* Name;
        gid_t Group; // the old file's
        mode_t Mode;
        std::string List;             // its access list
        std::string FolderList;       // the folder's default access list
        std::vector<gid_t> HisGroups; // the watcher's, but his own
        gid_t NewGroup;
        mode_t NewMode;  // (under an access list, its group's bits are the list's mask)
        const char* Got; // what the watcher holds of the new file in the end
    } cases[] = {
        {"0604, of a group the user is not in, the watcher in it", kOtherUsersGroup, 0604, "", "",
         {kOtherUsersGroup}, kUserGroup, 0600, ""},
        {"0604, of the team, the watcher in it", kSharedGroup, 0604, "", "", {kSharedGroup}, kSharedGroup, 0604, ""},
        {"0604, of the team, the watcher not in it", kSharedGroup, 0604, "", "", {}, kSharedGroup, 0604, "read"},
        {"0644, of the team", kSharedGroup, 0644, "", "", {}, kSharedGroup, 0644, "read"},
        {"0644, its list keeping the watcher out", kSharedGroup, 0644, keepsHimOut, "", {}, kSharedGroup, 0600, ""},
        {"0644, its list keeping the watcher out, the watcher in its group", kSharedGroup, 0644, keepsHimOut, "",
         {kSharedGroup}, kSharedGroup, 0600, ""},
        {"0640, its list keeping the watcher out, the watcher in a group the folder's list names", kSharedGroup,
         0640, keepsHimOutLetsHisGroupRead, namesHisGroup, {kNamedGroup}, kSharedGroup, 0600, ""},
        {"0644, its list keeping a group of the watcher's out", kSharedGroup, 0644, keepsHisGroupOut, "",
         {kNamedGroup}, kSharedGroup, 0640, ""},
        {"0644, its list keeping the watcher out, the folder's naming him", kSharedGroup, 0644, keepsHimOut,
         namesHim, {}, kSharedGroup, 0644, ""},
        {"0644, its list letting the watcher read, the folder's naming him", kSharedGroup, 0644, letsHimRead,
         namesHim, {}, kSharedGroup, 0644, "read"},
        // Where the folder's list names him, the new file's entry for him is no wider than what the old
        // file gave him through a group of his.
        {"0644, its list keeping a group of the watcher's out, the folder's naming him", kSharedGroup, 0644,
         keepsHisGroupOut, namesHim, {kNamedGroup}, kSharedGroup, 0640, ""},
        {"0604, of a group the user is in, the watcher in it, the folder's naming him", kSharedGroup, 0604, "",
         namesHim, {kSharedGroup}, kSharedGroup, 0600, ""},
        // The new file's group gets nothing, nor does anyone the folder's list names: where a list's mask is
        // empty, the system gives those it names what it gives others.
        {"0644, of a group the user is not in, its list keeping the watcher out, the folder's naming him",
         kOtherUsersGroup, 0644, keepsHimOut, namesHim, {}, kUserGroup, 0600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TempDir dir;
        const std::string path = dir.File("radio.dat");
        if (!MakeColleaguesFile(dir, c.Group, c.Mode, c.List, c.FolderList))
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);

        // The save tells the watcher to look (`look`), and waits until he has (`looked`).
        int look[2], looked[2];
        ASSERT_EQ(pipe(look), 0);
        ASSERT_EQ(pipe(looked), 0);
        TAccount watcher{kWatcher, {kWatcherGroup}};
        watcher.Groups.insert(watcher.Groups.end(), c.HisGroups.begin(), c.HisGroups.end());
        TChildProcess watching(
            dir.Path(), watcher,
            [&]() -> String {
                const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                if (events < 0 || inotify_add_watch(events, ".", IN_CREATE | IN_MOVED_TO) < 0)
                    return "Xno inotify here: " + String(strerror(errno));
                std::vector<int> held;
                auto openNewNames = [&] {
                    alignas(inotify_event) char buffer[4096];
                    for (ssize_t n; (n = read(events, buffer, sizeof buffer)) > 0;)
                        for (const char* at = buffer; at < buffer + n;) {
                            const auto* event = reinterpret_cast<const inotify_event*>(at);
                            const int fd =
                                event->len == 0
                                    ? -1
                                    : open(event->name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                            if (fd >= 0) held.push_back(fd);
                            at += sizeof(inotify_event) + event->len;
                        }
                };
                char byte = 'w';
                if (write(looked[1], &byte, 1) != 1) return String("Ethe save is gone");
                while (read(look[0], &byte, 1) == 1) {
                    openNewNames();
                    if (write(looked[1], &byte, 1) != 1) return String("Ethe save is gone");
                }
                openNewNames();
                struct stat now {};
                if (stat("radio.dat", &now) != 0) return "Eno file at the name: " + String(strerror(errno));
                String got;
                for (const int fd : held) {
                    struct stat info {};
                    if (fstat(fd, &info) == 0 && info.st_ino == now.st_ino && info.st_dev == now.st_dev)
                        got = pread(fd, &byte, 1, 0) == 1 ? "read" : "opened";
                    close(fd);
                }
                return "S" + got;
            },
            std::string(), {look[1], looked[0]});
        close(look[0]);
        close(looked[1]);
        const TChildRun run = RunInChild(dir.Path(), kTheUser, [&] {
            signal(SIGPIPE, SIG_IGN);
            char byte = 's';
            if (read(looked[0], &byte, 1) != 1) return String("Ethe watcher did not start");
            ScopedFaults faults;
            // Before each call the watcher looks, where he is still there.
            faults.Arm({TFileCall::Any, 1, 0, true, false, false, [&] {
                            static_cast<void>(write(look[1], &byte, 1) == 1 && read(looked[0], &byte, 1) == 1);
                        }});
            try {
                WriteFileSafely("radio.dat", kNew, nullptr, TNameRule::SaveAs);
                return String("S");
            } catch (const Exception& e) {
                return "E" + e.Message;
            }
        });
        close(look[1]);
        close(looked[0]);
        const TChildRun watched = watching.Wait();
        SKIP_OR_ASSERT_RAN(run);
        SKIP_OR_ASSERT_RAN(watched);
        ASSERT_TRUE(run.Saved) << run.Error;
        ASSERT_TRUE(watched.Saved) << watched.Error;
        EXPECT_EQ(watched.Error, c.Got);
        ExpectTheUsersNewFile(path, c.NewGroup, c.NewMode);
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

// ---- The journal in the user's state folder ---------------------------------------------------

constexpr uid_t kStranger = 4545; // a user who may not write the file

void Put64(std::string& bytes, std::uint64_t value) {
    testsupport::Put32(bytes, unsigned(value & 0xFFFFFFFF));
    testsupport::Put32(bytes, unsigned(value >> 32));
}

// A journal an earlier version left beside the file at `path`, holding `old`: a header made for
// this very file, with a valid checksum (anyone can make one: the checksum is public arithmetic).
String OldJournalFor(const std::string& path, const String& old) {
    struct statx info {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info), 0) << path;
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    std::uint64_t sum = 0xcbf29ce484222325ULL;
    for (const char c : old) {
        sum ^= static_cast<unsigned char>(c);
        sum *= 0x100000001b3ULL;
    }
    std::string journal = "JOURNAL2";
    Put64(journal, old.size());
    Put64(journal, sum);
    Put64(journal, info.stx_ino);
    Put64(journal, born ? std::uint64_t(info.stx_btime.tv_sec) : 0);
    Put64(journal, born ? info.stx_btime.tv_nsec : 0);
    return journal + std::string(8, '\0') + old;
}

// Saves `bytes` to `path` in a child process, which `kill` ends (a fault with Kill, or one whose Before
// raises SIGKILL), with the seam as `seam` sets it up (nothing where none): "S" where the save was
// killed, else "E" and why. It asserts nothing, so that a test's child process may call it too.
String KillSaveInChild(const std::string& path, const String& bytes, const TFileFault& kill,
                       const std::function<void()>& seam = nullptr) {
    const pid_t child = fork();
    if (child < 0) return "Eno fork";
    if (child == 0) {
        filefaults::Clear();
        if (seam) seam();
        filefaults::Arm(kill);
        try {
            WriteFileSafely(path, bytes);
        } catch (...) {
        }
        _exit(1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
               ? "S"
               : "Ethe save was not killed";
}

// Kills a save of the file at `path` at the nth call of a kind (before it is made); with `shift`,
// the save sees the file's device under another number (its disk mounted elsewhere then).
// `told`, where given, sets what the file system tells the save of its files (see TFileTold).
void KillSave(const std::string& path, const String& bytes, TFileCall call, int nth = 1, unsigned shift = 0,
              const std::function<void()>& told = nullptr) {
    EXPECT_EQ(KillSaveInChild(path, bytes, {call, nth, 0, false, false, true},
                              [&] {
                                  filefaults::ShiftDevices(shift);
                                  if (told) told();
                              }),
              "S");
}

// What the next open of the file found; a refusal is a failure.
TSaveRecovery OpenedWithoutRefusal(const std::string& path) {
    try {
        return RecoverInterruptedSave(path);
    } catch (const EFOpenError& e) {
        ADD_FAILURE() << "the open was refused: " << e.Message;
        return {};
    }
}

// The runtime's clock stands still and a wait makes its own time pass, so that waiting for a lock
// takes no time.
class ScopedManualClock {
public:
    ScopedManualClock() {
        ClockSetMode(TClockMode::Manual);
        ClockSetSleepAdvances(true);
    }
    ~ScopedManualClock() {
        ClockSetSleepAdvances(false);
        ClockSetMode(TClockMode::Real);
    }
};

// Takes a lock of its own open file description on the whole file: 0 or the errno.
int HoldLock(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &range) == 0 ? 0 : errno;
}

const String kBusy = "It is being saved or locked by another program.";

// Whatever another user, or an earlier version, left beside the file (a journal of that version
// with bytes of that user's choosing and a valid sum, a pipe, a folder, a link, a sparse file, a
// file held locked, 10,000 names of journals) changes nothing: a killed save in place is put back
// from the user's own journal, the file saves as usual, everything beside it stays as it was, and
// the calls the seam recorded show that the open and the save looked at nothing in the folder but
// the file and the save's new file.
TEST(WriteFileSafelyJournal, WhatOthersLeaveBesideTheFileChangesNothing) {
    const String old = String(1000, 'o') + String(500, 'O');
    const String planted = String(496, 'p') + String(496, 'P');
    int holder = -1;
    struct Case {
        const char* Name;
        std::function<void(const std::string& path)> Plant;
    };
    const Case cases[] = {
        {"another user's journal of an earlier version",
         [&](const std::string& path) {
             WriteFileBytes(path + ".journal", OldJournalFor(path, planted));
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((path + ".journal").c_str(), kStranger, kStranger), 0);
             }
         }},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo((path + ".journal").c_str(), 0666), 0); }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir((path + ".journal").c_str(), 0777), 0); }},
        {"a link to the file",
         [](const std::string& path) { ASSERT_EQ(symlink("radio.dat", (path + ".journal").c_str()), 0); }},
        {"a sparse file",
         [](const std::string& path) {
             WriteFileBytes(path + ".journal-backup", "");
             ASSERT_EQ(truncate((path + ".journal-backup").c_str(), off_t(1) << 30), 0);
         }},
        {"a file held locked",
         [&](const std::string& path) {
             WriteFileBytes(path + ".journal", OldJournalFor(path, planted));
             holder = open((path + ".journal").c_str(), O_RDWR);
             ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
             ASSERT_EQ(HoldLock(holder, F_WRLCK), 0);
         }},
        {"10,000 names of journals",
         [](const std::string& path) {
             for (int i = 0; i < 10000; ++i) {
                 char name[16];
                 std::snprintf(name, sizeof name, "-%06d", i);
                 const int fd = open((path + ".journal" + name).c_str(), O_CREAT | O_WRONLY, 0600);
                 ASSERT_GE(fd, 0);
                 close(fd);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset(old);
        c.Plant(folder.Path());
        struct stat dir {};
        ASSERT_EQ(stat(folder.Dir().Path().c_str(), &dir), 0);
        std::vector<std::pair<std::string, std::string>> beside;
        std::vector<ino_t> besideInodes;
        for (const std::string& name : DirectoryEntries(folder.Dir().Path())) {
            if (name == "radio.dat" || name == "other.dat") continue;
            struct stat info {};
            ASSERT_EQ(lstat(folder.Dir().File(name).c_str(), &info), 0);
            besideInodes.push_back(info.st_ino);
            beside.emplace_back(name, S_ISREG(info.st_mode) && info.st_size < 100000
                                          ? ReadFileBytes(folder.Dir().File(name))
                                          : std::string());
        }
        // Killed once the file holds the new bytes, before it is cut to their length.
        KillSave(folder.Path(), kNew, TFileCall::Truncate);
        ASSERT_NE(ReadFileBytes(folder.Path()), old);

        auto lookedAtNothingElse = [&](const char* what) {
            SCOPED_TRACE(what);
            for (const TFileCallRecord& call : filefaults::Records()) {
                EXPECT_NE(call.Name.rfind("radio.dat.", 0), 0u)
                    << filefaults::Name(call.Call) << " " << call.Name;
                EXPECT_EQ(std::count(besideInodes.begin(), besideInodes.end(), call.Inode), 0)
                    << filefaults::Name(call.Call) << " of a file beside it";
                EXPECT_FALSE(call.Call == TFileCall::ReadDir && call.Inode == dir.st_ino)
                    << "the folder was listed";
            }
        };
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
            EXPECT_TRUE(recovery.Restored);
            EXPECT_EQ(recovery.LeftAlone, "");
            lookedAtNothingElse("the open");
        }
        EXPECT_EQ(folder.Bytes(), old);
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            const TSaveRun run = Save(folder.Path(), kNew);
            EXPECT_TRUE(run.Saved) << run.Error;
            lookedAtNothingElse("the save");
        }
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
        for (const auto& [name, bytes] : beside)
            if (!bytes.empty()) {
                EXPECT_EQ(ReadFileBytes(folder.Dir().File(name)), bytes) << name;
            }
        std::vector<std::string> names;
        for (const auto& entry : beside)
            names.push_back(entry.first);
        names.push_back("other.dat");
        names.push_back("radio.dat");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(DirectoryEntries(folder.Dir().Path()), names);
        if (holder >= 0) close(holder);
        holder = -1;
    }
}

// Files as a crash, a kill or a killed put-back leave them, made by hand over the journal of a
// save killed before the file's first byte, and files written since: the next open puts the old
// bytes back only where the file's length lies between the old and new lengths and every
// 512-byte block holds, at its place, the old bytes (zeros beyond the old length) or the new
// ones. A file of the new or the old bytes drops the journal; anything else sets it aside and
// names it, and the file is left as it is.
TEST(WriteFileSafelyJournal, TheOldBytesGoBackOnlyOverWhatAKillLeaves) {
    std::string longer, shorter;
    for (int i = 0; i < 2000; ++i)
        longer.push_back(char('A' + i % 23));
    for (int i = 0; i < 1500; ++i)
        shorter.push_back(char('a' + i % 19));
    enum class TOutcome { Restored, Dropped, SetAside };
    struct Case {
        const char* Name;
        bool NewLonger;
        std::function<String(const String& old, const String& bytes)> File;
        TOutcome Outcome;
    };
    auto blocks = [](std::initializer_list<std::pair<const String*, int>> parts, std::size_t size) {
        String file(size, '\0');
        for (const auto& [from, block] : parts) {
            const std::size_t at = std::size_t(block) * 512;
            if (at < from->size())
                file.replace(at, std::min<std::size_t>(512, std::min(from->size(), size) - at), *from, at,
                             512);
        }
        return file;
    };
    const Case cases[] = {
        {"blocks old and new in any order, the last old one with zeros after it", true,
         [&](const String& old, const String& bytes) {
             return blocks({{&bytes, 0}, {&old, 1}, {&old, 2}, {&bytes, 3}}, bytes.size());
         },
         TOutcome::Restored},
        {"the old bytes with a tail of zeros", true,
         [](const String& old, const String& bytes) { return old + String(bytes.size() - old.size(), '\0'); },
         TOutcome::Restored},
        {"the new bytes with the old one's tail", false,
         [](const String& old, const String& bytes) { return bytes + old.substr(bytes.size()); },
         TOutcome::Restored},
        {"the old bytes cut to the new length", false,
         [](const String& old, const String& bytes) { return old.substr(0, bytes.size()); },
         TOutcome::Restored},
        {"a put-back killed half-way", true,
         [](const String& old, const String& bytes) { return old.substr(0, 1024) + bytes.substr(1024); },
         TOutcome::Restored},
        {"the new bytes", true, [](const String&, const String& bytes) { return bytes; }, TOutcome::Dropped},
        {"the old bytes", false, [](const String& old, const String&) { return old; }, TOutcome::Dropped},
        {"the new bytes with one byte changed", true,
         [](const String&, const String& bytes) {
             String file = bytes;
             file[700] = '!';
             return file;
         },
         TOutcome::SetAside},
        {"a block of neither", true,
         [&](const String& old, const String& bytes) {
             String file = blocks({{&bytes, 0}, {&old, 2}, {&bytes, 3}}, bytes.size());
             file.replace(512, 512, String(512, 'x'));
             return file;
         },
         TOutcome::SetAside},
        {"zeros within the old length", true,
         [](const String& old, const String& bytes) {
             return old.substr(0, 512) + String(bytes.size() - 512, '\0');
         },
         TOutcome::SetAside},
        {"longer than both", true,
         [](const String&, const String& bytes) { return bytes + bytes.substr(0, 512); }, TOutcome::SetAside},
        {"shorter than both", true, [](const String& old, const String&) { return old.substr(0, 1000); },
         TOutcome::SetAside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const String old = c.NewLonger ? shorter : longer;
        const String bytes = c.NewLonger ? longer : shorter;
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset(old);
        KillSave(folder.Path(), bytes, TFileCall::Allocate);
        ASSERT_EQ(ReadFileBytes(folder.Path()), old) << "the save was killed after it wrote the file";
        const std::vector<std::string> journals = folder.Journals();
        ASSERT_EQ(journals.size(), 1u);
        const String file = c.File(old, bytes);
        const int fd = open(folder.Path().c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
        close(fd);

        const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
        EXPECT_EQ(recovery.Restored, c.Outcome == TOutcome::Restored);
        EXPECT_EQ(folder.Bytes(), c.Outcome == TOutcome::Restored ? old : file);
        if (c.Outcome == TOutcome::SetAside) {
            // Set aside where nothing reads it again, with the file's bytes before and after that
            // save as data files of their own beside it.
            const std::string aside = journals[0] + ".set-aside-1";
            EXPECT_EQ(recovery.LeftAlone, savejournal::StateFolder() + aside);
            EXPECT_EQ(recovery.Reason, "the file was written since");
            EXPECT_FALSE(recovery.Aside.Damaged);
            EXPECT_EQ(recovery.Aside.Journal, savejournal::StateFolder() + aside);
            EXPECT_EQ(recovery.Aside.Before, savejournal::StateFolder() + aside + ".before.dat");
            EXPECT_EQ(recovery.Aside.After, savejournal::StateFolder() + aside + ".after.dat");
            EXPECT_EQ(ReadFileBytes(recovery.Aside.Before), old);
            EXPECT_EQ(ReadFileBytes(recovery.Aside.After), bytes);
            EXPECT_EQ(folder.Journals(),
                      (std::vector<std::string>{aside, aside + ".after.dat", aside + ".before.dat"}));
        } else {
            EXPECT_EQ(recovery.LeftAlone, "");
            EXPECT_EQ(folder.Journals(), std::vector<std::string>());
        }
        // What the next open does not put back stays as it is.
        EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
        std::filesystem::remove_all(savejournal::StateFolder());
    }
}

// The open reads the file it judged and put the old bytes back into, through the same descriptor:
// another file renamed to its name meanwhile is not what it reads. Without a journal it reads the
// file as it is, and where the file cannot be opened that way it reads nothing.
TEST(WriteFileSafelyJournal, TheOpenReadsTheFileItJudged) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const String old = String(1500, 'o');
    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const std::string other = folder.Dir().File("other.tmp");
    WriteFileBytes(other, "another file");
    TSaveRecovery recovery;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Sync, 1, 0, false, false, false,
                    [&] { ASSERT_EQ(rename(other.c_str(), folder.Path().c_str()), 0); }});
        recovery = RecoverInterruptedSave(folder.Path(), 100000);
    }
    EXPECT_TRUE(recovery.Restored);
    EXPECT_TRUE(recovery.Read);
    EXPECT_EQ(recovery.Contents, old);
    EXPECT_EQ(ReadFileBytes(folder.Dir().File("other.dat")), old);

    recovery = RecoverInterruptedSave(folder.Path(), 5);
    EXPECT_TRUE(recovery.Read);
    EXPECT_EQ(recovery.Contents, "anoth");
    // What cannot be read is refused, not left for another open by name.
    EXPECT_THROW(RecoverInterruptedSave(folder.Dir().File("missing.dat"), 5), EFOpenError);
    EXPECT_THROW(RecoverInterruptedSave(folder.Dir().Path(), 5), EFOpenError);
}

// The journal belongs to the file, not to a name: a save in place killed through one name is put
// back by the next open through the other, and a save through the other name after the kill is a
// later save that no open undoes (it settles the journal first).
TEST(WriteFileSafelyJournal, EitherNameOfAFileFindsItsJournal) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const std::string other = folder.Dir().File("other.dat");
    const String old = String(1500, 'o');
    const String later = String(700, 'l');

    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const TSaveRecovery recovery = OpenedWithoutRefusal(other);
    EXPECT_TRUE(recovery.Restored);
    EXPECT_EQ(folder.Bytes(), old);
    EXPECT_EQ(folder.Journals(), std::vector<std::string>());

    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const TSaveRun run = Save(other, later);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(folder.Bytes(), later);
    EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_EQ(folder.Bytes(), later);
    EXPECT_EQ(folder.Journals(), std::vector<std::string>());
}

// A file put at the name since a save in place of the file there before was killed (another
// program's save that replaces the file) is another file: the journal, which belongs to the
// killed save's file, never goes into it, and opening the killed save's file by its other name
// puts that one back.
TEST(WriteFileSafelyJournal, AJournalNeverUndoesAFileReplacedSinceItsSave) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const String old = String(1500, 'o');
    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const std::string replacement = folder.Dir().File("replacement.tmp");
    WriteFileBytes(replacement, "the file another program saved");
    ASSERT_EQ(rename(replacement.c_str(), folder.Path().c_str()), 0);

    TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
    EXPECT_FALSE(recovery.Restored);
    EXPECT_EQ(recovery.LeftAlone, "");
    EXPECT_EQ(ReadFileBytes(folder.Path()), "the file another program saved");
    recovery = OpenedWithoutRefusal(folder.Dir().File("other.dat"));
    EXPECT_TRUE(recovery.Restored);
    EXPECT_EQ(ReadFileBytes(folder.Dir().File("other.dat")), old);
    EXPECT_EQ(ReadFileBytes(folder.Path()), "the file another program saved");
    EXPECT_EQ(folder.Journals(), std::vector<std::string>());
}

// A state folder that is a link, another user's, open to others (0777, or through an access
// list), the user's alone with another mode than 0700 (0500, a special bit), or one that may not be
// made (naming the first folder on its path that could not be, and why, not that it is not there)
// refuses a save in
// place with a message naming it and saying why, the file untouched; a save that
// replaces the file does not need it.
TEST(WriteFileSafelyJournal, AStateFolderNotTheUsersOwnRefusesASaveInPlace) {
    const std::string state = savejournal::StateFolder();
    const std::string stateDir = state.substr(0, state.size() - 1);
    const std::string elsewhere = ExtractFileDir(stateDir) + "/elsewhere";
    const std::string local = ExtractFileDir(ExtractFileDir(stateDir));
    struct Case {
        const char* Name;
        std::function<bool()> Make; // false where the machine cannot make it
        String Why;                 // "" where the folder is used
    };
    const Case cases[] = {
        {"the user's own link to a folder of the user's (dotfiles kept elsewhere)",
         [&] { return mkdir(elsewhere.c_str(), 0700) == 0 && symlink("elsewhere", stateDir.c_str()) == 0; },
         ""},
        {"the user's own link to another user's folder",
         [&] {
             return geteuid() == 0 && mkdir(elsewhere.c_str(), 0700) == 0 &&
                    chown(elsewhere.c_str(), kStranger, kStranger) == 0 &&
                    symlink("elsewhere", stateDir.c_str()) == 0;
         },
         "it is not a folder of your own that only you may open"},
        {"the user's own link to a link to a folder of the user's",
         [&] {
             return mkdir(elsewhere.c_str(), 0700) == 0 &&
                    symlink("elsewhere", (elsewhere + "-link").c_str()) == 0 &&
                    symlink("elsewhere-link", stateDir.c_str()) == 0;
         },
         "it is a link to \"" + elsewhere + "-link\", which is not a folder"},
        {"a folder anyone may open",
         [&] { return mkdir(stateDir.c_str(), 0700) == 0 && chmod(stateDir.c_str(), 0777) == 0; },
         "its mode is 0777, which lets others into it (it must be 0700)"},
        {"another user's folder",
         [&] {
             return geteuid() == 0 && mkdir(stateDir.c_str(), 0700) == 0 &&
                    chown(stateDir.c_str(), kStranger, kStranger) == 0;
         },
         "it is not a folder of your own that only you may open"},
        {"a folder whose access list lets another user in",
         [&] {
             const std::string list =
                 AccessList({{0x01, 7}, {0x02, 7, kStranger}, {0x04, 0}, {0x10, 7}, {0x20, 0}});
             return mkdir(stateDir.c_str(), 0700) == 0 &&
                    setxattr(stateDir.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) == 0;
         },
         "it has an access list that lets others open it"},
        {"a folder of the user's alone that may not be written",
         [&] { return mkdir(stateDir.c_str(), 0700) == 0 && chmod(stateDir.c_str(), 0500) == 0; },
         "its mode is 0500, which does not let you write in it (it must be 0700)"},
        {"a folder of the user's alone with a special bit",
         [&] { return mkdir(stateDir.c_str(), 0700) == 0 && chmod(stateDir.c_str(), 02700) == 0; },
         "its mode is 2700, not 0700"},
        // As the kernel refuses it: the folder whose parent may not be written fails with EACCES, and
        // those below it, whose parent is missing, with ENOENT.
        {"a folder on its path that may not be made",
         [&] {
             std::filesystem::remove_all(local);
             return filefaults::Arm({TFileCall::MakeDir, 1, EACCES, true, false, false, nullptr, false, local}) >=
                    0;
         },
         "\"" + local +
             "/\" could not be made: Permission denied (it must be made for you, or XDG_STATE_HOME set to a "
             "folder of your own)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::create_directories(ExtractFileDir(stateDir));
        if (!c.Make()) {
            std::cout << "skipped: " << c.Name << " cannot be made here\n";
        } else {
            TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
            folder.Reset();
            const TSaveRun run = Save(folder.Path(), kNew);
            EXPECT_EQ(run.Saved, c.Why.empty());
            EXPECT_EQ(run.Error, c.Why.empty() ? String()
                                               : "Cannot create file \"" + folder.Path() +
                                                     "\". Its journal cannot be kept in \"" + state + "\": " +
                                                     c.Why + ".");
            EXPECT_EQ(folder.Bytes(), c.Why.empty() ? kNew : kOld);
            TSaveFolder replaced(kWays[int(TWayKind::Replaced)]);
            replaced.Reset();
            const TSaveRun replacing = Save(replaced.Path(), kNew);
            EXPECT_TRUE(replacing.Saved) << replacing.Error;
            EXPECT_EQ(replaced.Bytes(), kNew);
        }
        filefaults::Clear();
        unlink(stateDir.c_str());
        unlink((elsewhere + "-link").c_str());
        std::filesystem::remove_all(stateDir);
        std::filesystem::remove_all(elsewhere);
    }
}

// A state folder the program makes where the folder above it has a default access list (one
// that would let another user in) does not keep the list it was given: the save in place goes on.
TEST(WriteFileSafelyJournal, AStateFolderMadeUnderADefaultAccessListKeepsNone) {
    const std::string state = savejournal::StateFolder();
    const std::string above = ExtractFileDir(state.substr(0, state.size() - 1));
    std::filesystem::create_directories(above);
    const std::string list = AccessList({{0x01, 7}, {0x02, 7, kStranger}, {0x04, 0}, {0x10, 7}, {0x20, 0}});
    if (setxattr(above.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    const TSaveRun run = Save(folder.Path(), kNew);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(folder.Bytes(), kNew);
    EXPECT_EQ(AttributeOf(state, "system.posix_acl_access"), "");
    EXPECT_EQ(AttributeOf(state, "system.posix_acl_default"), "");
}

// Locks others may take: a read lock on the file (anyone who may read it may take one) stops
// neither a save nor an open; a write lock (another user's save under way) is waited for, then
// the save is refused and the put-back is left to a later open, which the open does not refuse.
TEST(WriteFileSafelyJournal, AReadLockStopsNothingAndAnotherSavesWriteLockIsWaitedFor) {
    ScopedManualClock clock;
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const String old = String(1500, 'o');
    folder.Reset(old);
    {
        const int reader = open(folder.Path().c_str(), O_RDONLY);
        ASSERT_EQ(HoldLock(reader, F_RDLCK), 0);
        KillSave(folder.Path(), kNew, TFileCall::Truncate);
        EXPECT_TRUE(OpenedWithoutRefusal(folder.Path()).Restored);
        EXPECT_EQ(folder.Bytes(), old);
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(folder.Bytes(), kNew);
        close(reader);
    }
    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const String torn = ReadFileBytes(folder.Path());
    const int writer = open(folder.Path().c_str(), O_RDWR);
    ASSERT_EQ(HoldLock(writer, F_WRLCK), 0);
    const Int64 start = ClockMonotonicMicros();
    EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_GE(ClockMonotonicMicros() - start, Int64(savejournal::kLockWaitMs) * 1000)
        << "the open did not wait";
    EXPECT_EQ(ReadFileBytes(folder.Path()), torn);
    const TSaveRun run = Save(folder.Path(), kNew);
    EXPECT_EQ(run.Error, "Cannot create file \"" + folder.Path() + "\". " + kBusy);
    EXPECT_EQ(ReadFileBytes(folder.Path()), torn);
    EXPECT_EQ(folder.Journals().size(), 1u);
    close(writer);
    EXPECT_TRUE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_EQ(folder.Bytes(), old);
}

// The save's lock on the file belongs to the descriptor it writes through: opening and closing
// another descriptor of the file meanwhile (as a process's other code may) does not drop it.
TEST(WriteFileSafelyJournal, TheSavesLockOutlivesTheCloseOfAnotherDescriptorOfTheFile) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    short seen = -1;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Allocate, 1, 0, false, false, false, [&] {
                        close(open(folder.Path().c_str(), O_RDONLY));
                        const int other = open(folder.Path().c_str(), O_RDWR);
                        struct flock range {};
                        range.l_type = F_WRLCK;
                        range.l_whence = SEEK_SET;
                        ASSERT_EQ(fcntl(other, F_OFD_GETLK, &range), 0);
                        seen = range.l_type;
                        close(other);
                    }});
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
    }
    EXPECT_EQ(seen, F_WRLCK) << "no lock held the file while it was written";
}

// Two saves in place of one file by one user, in one process and in two, exclude each other: the
// one that comes second while the first writes the file waits, then is refused; the first saves.
TEST(WriteFileSafelyJournal, TwoSavesOfOneUserExcludeEachOther) {
    ScopedManualClock clock;
    for (const bool twoProcesses : {false, true}) {
        SCOPED_TRACE(twoProcesses ? "two processes" : "one process");
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset();
        TSaveRun second;
        int childStatus = -1;
        TSaveRun first;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Allocate, 1, 0, false, false, false, [&] {
                            if (!twoProcesses) {
                                second = Save(folder.Dir().File("other.dat"), "the second save");
                                return;
                            }
                            const pid_t child = fork();
                            if (child == 0) {
                                filefaults::Clear();
                                const TSaveRun run = Save(folder.Dir().File("other.dat"), "the second save");
                                _exit(!run.Saved && run.Error.find(kBusy) != String::npos ? 3 : 4);
                            }
                            waitpid(child, &childStatus, 0);
                        }});
            first = Save(folder.Path(), kNew);
        }
        EXPECT_TRUE(first.Saved) << first.Error;
        if (twoProcesses) {
            EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 3);
        } else {
            EXPECT_EQ(second.Error,
                      "Cannot create file \"" + folder.Dir().File("other.dat") + "\". " + kBusy);
        }
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
    }
}

// What a third party may hold on the file while two users save it: any reader may take an fcntl
// read lock (of its open file description, or of its process) or a flock; a program may hold both
// kinds at once.
struct TThirdParty {
    const char* Name;
    std::function<void(int fd)> Hold;
    bool BothKinds = false;
};

const TThirdParty kThirdParties[] = {
    {"a read lock of its open file description", [](int fd) { ASSERT_EQ(HoldLock(fd, F_RDLCK), 0); }},
    {"a read lock of its process",
     [](int fd) {
         struct flock range {};
         range.l_type = F_RDLCK;
         range.l_whence = SEEK_SET;
         ASSERT_EQ(fcntl(fd, F_SETLK, &range), 0);
     }},
    {"a shared flock", [](int fd) { ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0); }},
    {"an exclusive flock", [](int fd) { ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0); }},
    {"both kinds",
     [](int fd) {
         ASSERT_EQ(HoldLock(fd, F_RDLCK), 0);
         ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
     },
     true},
};

// A file of two names, "radio.dat" and "other.dat", that a third party holds locked, longer than
// kNew, so that a save of kNew killed at its cut leaves it torn.
const String kLongOld = String(1500, 'o');
struct TLockedFile {
    explicit TLockedFile(const TThirdParty& party) {
        WriteFileBytes(Path, kLongOld);
        EXPECT_EQ(link(Path.c_str(), Other.c_str()), 0);
        Reader = open(Path.c_str(), O_RDONLY);
        party.Hold(Reader);
    }
    ~TLockedFile() { Release(); }
    // The third party lets go.
    void Release() {
        if (Reader >= 0) close(Reader);
        Reader = -1;
    }
    TempDir Dir;
    const std::string Path = Dir.File("radio.dat"), Other = Dir.File("other.dat");
    int Reader = -1;
};

// Two users' saves of one file (in one process, each with a state folder of its own: the locks
// belong to the descriptors) while a third party holds a lock of each kind in turn. A's save in
// place is held at its cut; meanwhile B's save in place waits a few seconds and is refused, and
// the file ends as A saved it; or B replaces the file, which waits as long, then renames, and A is
// told that the file was not saved. Where the third party holds both kinds, A itself waits and is
// refused, the file unchanged. And a put-back of A's that is due while B's save writes the file
// waits and is left, putting nothing back over it.
TEST(WriteFileSafelyJournal, SaversExcludeEachOtherWhateverAReaderLocks) {
    ScopedManualClock clock;
    const TempDir stateA, stateB;
    const testsupport::ScopedEnv restore("XDG_STATE_HOME", stateA.Path().c_str());
    auto as = [](const TempDir& state) { setenv("XDG_STATE_HOME", state.Path().c_str(), 1); };
    const String bytesA = String(700, 'a'), bytesB = String(900, 'b');
    const String inPlaceBusy = "It is being saved or locked by another program.";
    for (const TThirdParty& party : kThirdParties) {
        SCOPED_TRACE(party.Name);
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(replace ? "B replaces the file" : "B saves in place");
            TLockedFile file(party);
            const std::string path = file.Path, other = file.Other;
            TSaveRun runA, runB;
            Int64 waitedB = -1;
            {
                ScopedFaults faults;
                faults.Arm({TFileCall::Truncate, 1, 0, false, false, false, [&] {
                                as(stateB);
                                if (replace) {
                                    ASSERT_EQ(unlink(other.c_str()), 0);
                                }
                                const Int64 start = ClockMonotonicMicros();
                                runB = Save(replace ? path : other, bytesB);
                                waitedB = ClockMonotonicMicros() - start;
                                as(stateA);
                            }});
                const Int64 start = ClockMonotonicMicros();
                runA = Save(path, bytesA);
                if (party.BothKinds) {
                    EXPECT_GE(ClockMonotonicMicros() - start, Int64(savejournal::kLockWaitMs) * 1000);
                }
            }
            file.Release();
            if (party.BothKinds) {
                EXPECT_EQ(runA.Error, "Cannot create file \"" + path + "\". " + inPlaceBusy);
                EXPECT_EQ(ReadFileBytes(path), kLongOld);
                EXPECT_EQ(waitedB, -1) << "A wrote the file";
                break;
            }
            EXPECT_GE(waitedB, Int64(savejournal::kLockWaitMs) * 1000) << "B did not wait";
            EXPECT_LT(waitedB, Int64(savejournal::kLockWaitMs) * 2000) << "B waited more than once";
            if (replace) {
                EXPECT_TRUE(runB.Saved) << runB.Error;
                // B's save replaced the file A was writing: A's message says so, and what the name holds.
                EXPECT_EQ(runA.Error, "Cannot create file \"" + path +
                                          "\". The file was replaced or moved while it was being saved. The file as it "
                                          "was is gone. The name now holds your own file.");
                EXPECT_EQ(ReadFileBytes(path), bytesB);
            } else {
                EXPECT_EQ(runB.Error, "Cannot create file \"" + other + "\". " + inPlaceBusy);
                EXPECT_TRUE(runA.Saved) << runA.Error;
                EXPECT_EQ(ReadFileBytes(path), bytesA);
            }
            EXPECT_EQ(DirectoryEntries(stateA.Path() + "/kov571"), std::vector<std::string>());
        }
        // A's save killed at its cut leaves its journal; B's save in place holds the file while
        // A opens it.
        TLockedFile file(party);
        const std::string path = file.Path, other = file.Other;
        if (party.BothKinds) file.Release(); // which would refuse the save
        KillSave(path, kNew, TFileCall::Truncate);
        if (party.BothKinds) {
            // The put-back is left, the open goes on, and A's next save waits once in all.
            file.Reader = open(path.c_str(), O_RDONLY);
            party.Hold(file.Reader);
            const String torn = ReadFileBytes(path);
            EXPECT_TRUE(OpenedWithoutRefusal(path).Held);
            const Int64 start = ClockMonotonicMicros();
            EXPECT_EQ(Save(path, bytesA).Error, "Cannot create file \"" + path + "\". " + inPlaceBusy);
            EXPECT_LT(ClockMonotonicMicros() - start, Int64(savejournal::kLockWaitMs) * 2000)
                << "A waited twice";
            EXPECT_EQ(ReadFileBytes(path), torn);
            file.Release();
            EXPECT_TRUE(OpenedWithoutRefusal(path).Restored);
            EXPECT_EQ(ReadFileBytes(path), kLongOld);
            continue;
        }
        TSaveRecovery opened;
        TSaveRun runB;
        {
            as(stateB);
            ScopedFaults faults;
            faults.Arm({TFileCall::Allocate, 1, 0, false, false, false, [&] {
                            as(stateA);
                            opened = OpenedWithoutRefusal(path);
                            as(stateB);
                        }});
            runB = Save(other, bytesB);
            as(stateA);
        }
        file.Release();
        EXPECT_TRUE(runB.Saved) << runB.Error;
        EXPECT_FALSE(opened.Restored);
        EXPECT_TRUE(opened.Held);
        EXPECT_EQ(ReadFileBytes(path), bytesB);
        EXPECT_EQ(DirectoryEntries(stateA.Path() + "/kov571").size(), 1u) << "A's journal did not stay";
        for (const std::string& name : DirectoryEntries(stateA.Path() + "/kov571"))
            unlink((stateA.Path() + "/kov571/" + name).c_str());
    }
}

// Where no file was opened under the name (Save As, a new name, a report's file), a save follows a
// symbolic link, at the name or on its path, only where it is the user's own or root's: another
// user's is refused, naming the link, its owner and where it leads, and what it leads to stays as
// it was; the user's own links lead the save into their target and stay links.
TEST(WriteFileSafelyJournal, AnotherUsersLinkIsNotFollowedWhereNoFileWasOpened) {
    constexpr uid_t kColleague = 4646;
    struct Case {
        const char* Name;
        bool Colleague;
        bool OnThePath; // a link to the folder, not to the file
    };
    const Case cases[] = {{"the user's own link at the name", false, false},
                          {"the user's own link on the path", false, true},
                          {"a colleague's link at the name", true, false},
                          {"a colleague's link on the path", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Colleague && geteuid() != 0) {
            std::cout << "only the superuser can make a link of another user's\n";
            continue;
        }
        TempDir dir;
        ASSERT_EQ(mkdir(dir.File("real").c_str(), 0777), 0);
        const std::string target = dir.File("real/radio.dat");
        WriteFileBytes(target, kOld);
        const std::string link = c.OnThePath ? dir.File("folder") : dir.File("radio.dat");
        const std::string linkText = c.OnThePath ? "real" : "real/radio.dat";
        ASSERT_EQ(symlink(linkText.c_str(), link.c_str()), 0);
        if (c.Colleague) {
            ASSERT_EQ(lchown(link.c_str(), kColleague, kColleague), 0);
        }
        const std::string path = c.OnThePath ? dir.File("folder/radio.dat") : link;
        const TSaveRun run = Save(path, kNew);
        struct stat info {};
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        if (!c.Colleague) {
            EXPECT_TRUE(run.Saved) << run.Error;
            EXPECT_EQ(ReadFileBytes(target), kNew);
            continue;
        }
        EXPECT_EQ(ReadFileBytes(target), kOld);
        EXPECT_EQ(run.Error.rfind("Cannot create file \"" + path + "\". It leads through \"", 0), 0u)
            << run.Error;
        EXPECT_NE(run.Error.find(ExtractFileName(link) + "\", a link of 4646's to \"" + linkText +
                                 "\", and another user's link is not followed."),
                  String::npos)
            << run.Error;
        EXPECT_EQ(DirectoryEntries(dir.File("real")), std::vector<std::string>{"radio.dat"});
    }
}

// The folder of a save's own, in which it makes its new file, is named with 64 random bits nobody can
// foresee, each name noted in the state folder (and the note synced) before the folder is made; a name
// that is taken is passed over for another.
TEST(WriteFileSafelyJournal, ATakenNameOfTheSavesFolderIsPassedOver) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    // Each folder made.
    auto creations = [](const std::vector<TFileCallRecord>& calls) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].Call == TFileCall::MakeDir && calls[i].Name.rfind(".radio.dat.saving-", 0) == 0)
                at.push_back(i);
        return at;
    };
    // Which of the save's folders made is its own.
    int first = 0;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 100000000, EIO});
        ASSERT_TRUE(Save(path, kNew).Saved);
        const std::vector<TFileCallRecord> calls = filefaults::Records();
        const std::vector<std::size_t> made = creations(calls);
        ASSERT_EQ(made.size(), 1u);
        first = int(std::count_if(calls.begin(), calls.begin() + std::ptrdiff_t(made[0]) + 1,
                                  [](const TFileCallRecord& call) { return call.Call == TFileCall::MakeDir; }));
    }
    WriteFileBytes(path, kOld);
    ScopedFaults faults;
    faults.Arm({TFileCall::MakeDir, first, EEXIST});
    faults.Arm({TFileCall::MakeDir, first + 1, EEXIST});
    const TSaveRun run = Save(path, kNew);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(ReadFileBytes(path), kNew);
    const std::vector<TFileCallRecord> calls = filefaults::Records();
    const std::vector<std::size_t> made = creations(calls);
    ASSERT_EQ(made.size(), 3u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::string name = calls[made[i]].Name;
        names.push_back(name);
        const std::string bits = name.substr(std::strlen(".radio.dat.saving-"));
        EXPECT_EQ(bits.size(), 16u) << name;
        EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](char ch) { return std::isxdigit(ch) != 0; }))
            << name;
        // The note of the name written and synced since the previous creation.
        const std::size_t from = i == 0 ? 0 : made[i - 1] + 1;
        bool noted = false, synced = false;
        for (std::size_t k = from; k < made[i]; ++k) {
            noted = noted || calls[k].Call == TFileCall::Write;
            synced = synced || (noted && calls[k].Call == TFileCall::Sync);
        }
        EXPECT_TRUE(synced) << name << " was not noted first";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name was drawn twice";
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
}

// One inode number on two file systems: a journal at the file's name made for a file of another
// device (another disk with a file of that inode number and birth time) is never dropped or set
// aside, whatever the file holds; a save in place of the file keeps its own journal beside it.
TEST(WriteFileSafelyJournal, AJournalOfAnotherDeviceIsLeftAsItIs) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    struct statx info {};
    ASSERT_EQ(statx(AT_FDCWD, folder.Path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info), 0);
    if ((info.stx_mask & STATX_BTIME) == 0) GTEST_SKIP() << "the file system keeps no birth times";
    // A journal of the other disk's file: its old bytes are the file's, its new bytes others.
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09u", unsigned(info.stx_btime.tv_nsec));
    const std::string name = "journal-" + std::to_string(info.stx_ino) + "-" +
                             std::to_string(info.stx_btime.tv_sec) + "." + nanoseconds;
    const std::string path = "/kept/elsewhere.dat";
    std::string journal = "KOVSAVE3";
    Put64(journal, makedev(info.stx_dev_major, info.stx_dev_minor) + 1);
    Put64(journal, info.stx_ino);
    Put64(journal, std::uint64_t(info.stx_btime.tv_sec));
    Put64(journal, info.stx_btime.tv_nsec);
    Put64(journal, 1);
    Put64(journal, path.size());
    Put64(journal, kOld.size());
    Put64(journal, 5);
    const std::string rest = path + kOld + "other";
    std::uint64_t sum = 0xcbf29ce484222325ULL;
    for (const char ch : journal + rest) {
        sum ^= static_cast<unsigned char>(ch);
        sum *= 0x100000001b3ULL;
    }
    Put64(journal, sum);
    journal += rest + "COMPLETE";
    std::filesystem::create_directories(savejournal::StateFolder());
    ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0700), 0);
    const std::string kept = savejournal::StateFolder() + name;
    WriteFileBytes(kept, journal);

    for (const String& file : {kOld, String("written by another program")}) {
        folder.Reset(file);
        const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(recovery.LeftAlone, "");
        EXPECT_EQ(ReadFileBytes(kept), journal);
    }
    folder.Reset();
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    EXPECT_EQ(folder.Journals().size(), 2u);
    EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
    const TSaveRun run = Save(folder.Path(), kNew);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(folder.Bytes(), kNew);
    EXPECT_EQ(folder.Journals(), std::vector<std::string>{name});
    EXPECT_EQ(ReadFileBytes(kept), journal);
}

// A save in place syncs the journal (its text, then its completion mark), then the state folder,
// before the first byte of the file is written, and drops the journal only after the file is
// synced, so that no crash finds the file changed without its journal.
TEST(WriteFileSafelyJournal, TheJournalIsSyncedBeforeTheFileIsWrittenAndDroppedAfterItIsSynced) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    std::vector<TFileCallRecord> calls;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 1000000, EIO});
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        calls = filefaults::Records();
    }
    struct stat file {
    }, state{};
    ASSERT_EQ(stat(folder.Path().c_str(), &file), 0);
    ASSERT_EQ(stat(savejournal::StateFolder().c_str(), &state), 0);
    ino_t journal = 0;
    std::string journalName;
    for (const TFileCallRecord& call : calls)
        if (call.Call == TFileCall::Open && call.Name.rfind("journal-", 0) == 0 && call.Inode != 0) {
            journal = call.Inode;
            journalName = call.Name;
        }
    ASSERT_NE(journal, 0u);
    auto first = [&](TFileCall kind, ino_t inode, int from) {
        for (int i = std::max(from, 0); i < int(calls.size()); ++i)
            if (calls[std::size_t(i)].Call == kind && calls[std::size_t(i)].Inode == inode) return i;
        return -1;
    };
    auto last = [&](TFileCall kind, ino_t inode, int before) {
        for (int i = before - 1; i >= 0; --i)
            if (calls[std::size_t(i)].Call == kind && calls[std::size_t(i)].Inode == inode) return i;
        return -1;
    };
    const int fileWritten = first(TFileCall::Write, file.st_ino, 0);
    const int marked = last(TFileCall::Write, journal, fileWritten);
    const int text = last(TFileCall::Write, journal, marked);
    ASSERT_GT(fileWritten, 0);
    EXPECT_GT(text, 0);
    EXPECT_GT(first(TFileCall::Sync, journal, text), text);
    EXPECT_LT(first(TFileCall::Sync, journal, text), marked);
    const int markSynced = first(TFileCall::Sync, journal, marked);
    const int folderSynced = first(TFileCall::Sync, state.st_ino, markSynced);
    EXPECT_GT(markSynced, marked);
    EXPECT_GT(folderSynced, markSynced);
    EXPECT_LT(folderSynced, fileWritten);
    const int fileSynced = last(TFileCall::Sync, file.st_ino, int(calls.size()));
    int dropped = -1;
    for (int i = 0; i < int(calls.size()); ++i)
        if (calls[std::size_t(i)].Call == TFileCall::Unlink && calls[std::size_t(i)].Name == journalName)
            dropped = i;
    EXPECT_GT(fileSynced, fileWritten);
    EXPECT_GT(dropped, fileSynced);
}

// Whatever the umask, the state folder is the user's alone (0700) and a journal, which holds the
// file's bytes, is readable by the user alone (0600) while the file is written.
TEST(WriteFileSafelyJournal, TheStateFolderAndTheJournalAreTheUsersAlone) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    const mode_t mask = umask(0);
    std::vector<mode_t> journals;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Allocate, 1, 0, false, false, false, [&] {
                        for (const std::string& name : StateJournals()) {
                            struct stat info {};
                            EXPECT_EQ(lstat((savejournal::StateFolder() + name).c_str(), &info), 0);
                            journals.push_back(info.st_mode & 07777);
                        }
                    }});
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
    }
    umask(mask);
    EXPECT_EQ(journals, std::vector<mode_t>{0600});
    struct stat state {};
    ASSERT_EQ(lstat(savejournal::StateFolder().c_str(), &state), 0);
    EXPECT_EQ(state.st_mode & 07777, 0700u);
}

// The new file of a save that replaces the file, killed before its rename, is removed by the next
// save, found through the note the save made in the state folder; a file beside it whose name only
// looks like one stays, and the folder is never listed.
TEST(WriteFileSafelyJournal, ASaveRemovesTheNewFileAKilledSaveLeft) {
    TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
    folder.Reset();
    WriteFileBytes(folder.Dir().File(".radio.dat.saving-12-3"), "someone's notes");
    KillSave(folder.Path(), kNew, TFileCall::Rename);
    EXPECT_EQ(DirectoryEntries(folder.Dir().Path()).size(), 3u);
    struct stat dir {};
    ASSERT_EQ(stat(folder.Dir().Path().c_str(), &dir), 0);
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 100000000, EIO});
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        for (const TFileCallRecord& call : filefaults::Records())
            EXPECT_FALSE(call.Call == TFileCall::ReadDir && call.Inode == dir.st_ino)
                << "the folder was listed";
    }
    EXPECT_EQ(folder.Bytes(), kNew);
    EXPECT_EQ(DirectoryEntries(folder.Dir().Path()),
              (std::vector<std::string>{".radio.dat.saving-12-3", "radio.dat"}));
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
}

// The file a save killed after the exchange left in the save's own folder goes at the next save only
// where it is still that file. A file of another user's there that took its inode number (the
// superuser put it there: nobody else may) is kept, told by its birth time, or, where the file system
// keeps none, by its owner, and goes back beside the file. Without it, the next save removes the
// file, as the save would have, and its folder.
TEST(WriteFileSafelyJournal, AKilledSavesLeftFileGoesOnlyWhereItIsStillTheFileItReplaced) {
    const struct {
        const char* Name;
        filefaults::TFileTold Births;
        bool Planted;
    } cases[] = {
        {"left as it was", filefaults::TFileTold::AsItIs, false},
        {"his file under its number, birth times kept", filefaults::TFileTold::AsItIs, true},
        {"his file under its number, no birth times", filefaults::TFileTold::Nothing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Births == filefaults::TFileTold::Nothing && geteuid() != 0) {
            std::printf("skipped \"%s\": another owner needs the superuser\n", c.Name);
            continue;
        }
        TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
        folder.Reset();
        std::vector<TFileCall> calls;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
            calls = filefaults::Calls();
        }
        folder.Reset();
        // Killed at the folder's sync after the exchange: the file as it was is under the new file's name.
        const int exchange = LastCall(calls, TFileCall::Rename);
        const int syncs = int(std::count(calls.begin(), calls.begin() + exchange, TFileCall::Sync));
        KillSave(folder.Path(), kNew, TFileCall::Sync, syncs + 1, 0,
                 [&] { filefaults::TellBirthTimes(c.Births); });
        std::string own;
        for (const std::string& name : DirectoryEntries(folder.Dir().Path()))
            if (name.rfind(".radio.dat.saving-", 0) == 0) own = folder.Dir().File(name);
        ASSERT_FALSE(own.empty());
        const std::string hidden = own + "/radio.dat";
        ASSERT_EQ(ReadFileBytes(hidden), kOld);
        TSaveRun run;
        {
            ScopedFaults faults;
            filefaults::TellBirthTimes(c.Births);
            if (c.Planted) {
                // He keeps the number taken (the file at another name) and shows his own under it.
                const std::string kept = folder.Dir().File("kept");
                ASSERT_EQ(rename(hidden.c_str(), kept.c_str()), 0);
                WriteFileBytes(hidden, "his own");
                if (c.Births == filefaults::TFileTold::Nothing) {
                    ASSERT_EQ(chown(hidden.c_str(), 65534, 65534), 0);
                }
                ASSERT_TRUE(filefaults::GiveNumberAgain(kept, hidden));
            }
            run = Save(folder.Path(), kNew);
        }
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_FALSE(std::filesystem::exists(own)) << "the killed save's folder stayed";
        int his = 0;
        for (const std::string& name : DirectoryEntries(folder.Dir().Path()))
            his += ReadFileBytes(folder.Dir().File(name)) == "his own";
        EXPECT_EQ(his, c.Planted ? 1 : 0) << "the next save removed his file";
        EXPECT_EQ(DirectoryEntries(folder.Dir().Path()).size(), c.Planted ? 3u : 1u);
    }
}

// The attributes a replaced file keeps are read from the file looked at, through a descriptor
// opened without following a link: a link swapped in for it meanwhile lends none of its target's.
TEST(WriteFileSafelyJournal, AttributesAreReadFromTheFileNotThroughALinkSwappedIn) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    const std::string secret = dir.File("secret.dat");
    WriteFileBytes(path, kOld);
    WriteFileBytes(secret, "another file");
    const std::string attribute = "not the file's";
    if (setxattr(secret.c_str(), "user.comment", attribute.data(), attribute.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no attributes of users: " << strerror(errno);
    TSaveRun run;
    {
        ScopedFaults faults;
        // The second open: the old file's, for its attributes, after the new file's.
        faults.Arm({TFileCall::ListAttr, 1, 0, false, false, false, [&] {
                        ASSERT_EQ(rename(path.c_str(), dir.File("moved.dat").c_str()), 0);
                        ASSERT_EQ(symlink("secret.dat", path.c_str()), 0);
                    }});
        run = Save(path, kNew);
    }
    EXPECT_NE(AttributeOf(path, "user.comment"), attribute) << run.Error;
    EXPECT_EQ(ReadFileBytes(secret), "another file");
}

// ---- Journals that cannot go back now, and the state folder's own entries ---------------------

// The first two names a journal of the file at `path` may have in the state folder; with `earlier`,
// the first eight an earlier version gave it, which named its device too.
std::vector<std::string> JournalNamesOf(const std::string& path, bool earlier = false) {
    struct statx info {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info), 0) << path;
    const std::string device =
        "dev" + std::to_string(info.stx_dev_major) + "." + std::to_string(info.stx_dev_minor);
    std::string name = "journal-" + std::to_string(info.stx_ino);
    if ((info.stx_mask & STATX_BTIME) != 0) {
        char nanoseconds[16];
        std::snprintf(nanoseconds, sizeof nanoseconds, "%09u", unsigned(info.stx_btime.tv_nsec));
        name += "-" + std::to_string(info.stx_btime.tv_sec) + "." + nanoseconds;
    }
    if (!earlier) return {name, name + "-2"};
    std::vector<std::string> names;
    if ((info.stx_mask & STATX_BTIME) != 0) names.push_back(name);
    names.push_back(name + "-" + device);
    for (int n = 2; names.size() < 8; ++n)
        names.push_back(name + "-" + device + "-" + std::to_string(n));
    return names;
}

// The state folder, made as a save makes it.
// Writes a journal of `size` bytes at `journal`: `header`, zeros, and, where `complete`, the
// completion mark at its end. Its inode number.
ino_t PlantJournal(const std::string& journal, const std::string& header, off_t size, bool complete) {
    WriteFileBytes(journal, header);
    EXPECT_EQ(truncate(journal.c_str(), size), 0);
    if (complete) {
        const int fd = open(journal.c_str(), O_WRONLY);
        EXPECT_EQ(pwrite(fd, "COMPLETE", 8, size - 8), 8);
        close(fd);
    }
    struct stat info {};
    EXPECT_EQ(stat(journal.c_str(), &info), 0);
    return info.st_ino;
}

// The checksum of a journal's `bytes`, from `sum` on.
std::uint64_t JournalChecksum(const std::string& bytes, std::uint64_t sum = 0xcbf29ce484222325ULL) {
    for (const char c : bytes) {
        sum ^= static_cast<unsigned char>(c);
        sum *= 0x100000001b3ULL;
    }
    return sum;
}

// The checksum of `count` zeros from `sum` on, without going through them: each multiplies it by
// the prime.
std::uint64_t ChecksumOfZeros(std::uint64_t sum, std::uint64_t count) {
    for (std::uint64_t power = 0x100000001b3ULL; count != 0; count >>= 1, power *= power)
        if (count & 1) sum *= power;
    return sum;
}

// The header of a journal of the file at `path` (its device, inode number and birth time, the
// device's minor number shifted by `devices` and the inode number by `inodes`) with these lengths,
// less its checksum.
std::string JournalHeaderFor(const std::string& path, std::uint64_t pathLength, std::uint64_t old,
                             std::uint64_t bytes, std::uint64_t inodes = 0, unsigned devices = 0) {
    struct statx info {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info), 0) << path;
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    std::string header = "KOVSAVE3";
    for (const std::uint64_t value : std::initializer_list<std::uint64_t>{
             makedev(info.stx_dev_major, info.stx_dev_minor + devices), info.stx_ino + inodes,
             born ? std::uint64_t(info.stx_btime.tv_sec) : 0, born ? info.stx_btime.tv_nsec : 0,
             born ? 1u : 0u, pathLength, old, bytes})
        Put64(header, value);
    return header;
}

// The bytes the program's heap holds now.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// How an open read the journal of inode `journal`.
struct TJournalReads {
    std::size_t Count = 0;    // the reads of the journal
    std::size_t Bytes = 0;    // the bytes they asked for
    std::size_t MostHeld = 0; // the most the heap held at any file call above what it held before
};

// What the next open of the file found, and how it read the journal of inode `journal`.
TSaveRecovery OpenCountingReads(const std::string& path, ino_t journal, TJournalReads& reads) {
    ScopedFaults faults;
    const std::size_t before = HeapInUse();
    std::size_t most = before;
    faults.Arm({TFileCall::Any, 1, 0, true, false, false, [&] { most = std::max(most, HeapInUse()); }});
    TSaveRecovery recovery = OpenedWithoutRefusal(path);
    reads = TJournalReads();
    reads.MostHeld = most - before;
    for (const TFileCallRecord& call : filefaults::Records())
        if (call.Call == TFileCall::Read && call.Inode == journal) {
            ++reads.Count;
            reads.Bytes += call.Size;
        }
    return recovery;
}

std::string MadeStateFolder() {
    const std::string state = savejournal::StateFolder();
    std::filesystem::create_directories(state);
    EXPECT_EQ(chmod(state.c_str(), 0700), 0);
    return state;
}

// A save of a group's file killed half-way by a user of the group, then the file made 0644 by its
// owner: the user's opens are not refused; they open the file as it is and name the journal that
// keeps its old contents, which go back at the first open while the user may write the file.
TEST(WriteFileSafelyJournal, TheTornFileMadeReadOnlyOpens) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user";
    TempDir dir;
    ASSERT_EQ(chown(dir.Path().c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0770), 0);
    const std::string path = dir.File("radio.dat");
    // Longer than the new bytes, so that a save killed before its cut leaves neither.
    const String old = String(1500, 'o');
    WriteFileBytes(path, old);
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kSharedGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const TempDir stateHome;
    const std::string state = stateHome.File("state");
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(chown(state.c_str(), kUser, gid_t(-1)), 0);

    // The user's save in place (a new file could not be the owner's), killed once the file holds
    // the new bytes, before it is cut to their length.
    const TChildRun killed = RunInChild(
        dir.Path(), kTheUser,
        [] {
            // Killed at the first cut once the file holds new bytes.
            return KillSaveInChild("radio.dat", kNew,
                                   {TFileCall::Truncate, 1, 0, true, false, false, [] {
                                        if (ReadFileBytes("radio.dat").substr(0, 5) == "nnnnn")
                                            raise(SIGKILL);
                                    }});
        },
        state);
    SKIP_OR_ASSERT_RAN(killed);
    ASSERT_TRUE(killed.Saved) << killed.Error;
    const String torn = ReadFileBytes(path);
    ASSERT_NE(torn, old);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    auto open = [&] {
        return RunInChild(
            dir.Path(), kTheUser,
            [] {
                try {
                    const TSaveRecovery recovery = RecoverInterruptedSave("radio.dat", 5000);
                    return String("S") + (recovery.Restored ? "restored " : "") +
                           (recovery.Torn == TPutBackLeft::NotWritable ? "not writable " : "") +
                           (recovery.Read && recovery.Contents == ReadFileBytes("radio.dat") ? "read " : "") +
                           recovery.Kept;
                } catch (const Exception& e) {
                    return "E" + e.Message;
                }
            },
            state);
    };
    for (int i = 0; i < 2; ++i) {
        const TChildRun opened = open();
        ASSERT_TRUE(opened.Ran) << opened.Error;
        EXPECT_TRUE(opened.Saved) << opened.Error;
        EXPECT_EQ(opened.Error.rfind("not writable read /proc/self/fd/", 0), 0u) << opened.Error;
        EXPECT_NE(opened.Error.find("/kov571/journal-"), String::npos) << opened.Error;
        EXPECT_EQ(ReadFileBytes(path), torn);
    }
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    const TChildRun opened = open();
    EXPECT_EQ(opened.Error, "restored read ");
    EXPECT_EQ(ReadFileBytes(path), old);
}

// A put-back that is due and cannot be done now (another program holds the file, the state folder
// is no longer the user's alone or has another mode than 0700, the write fails) opens the torn
// file as it is and says why; the journal stays, and a later open puts the old bytes back while
// the file is as the save left it.
TEST(WriteFileSafelyJournal, APutBackThatCannotBeDoneNowIsReported) {
    ScopedManualClock clock;
    struct Case {
        const char* Name;
        std::function<void(const std::string& path)> Hinder; // until the scope's end of `Let`
        std::function<void()> Let;
        TPutBackLeft Torn;
        const char* Why;
    };
    int holder = -1;
    const Case cases[] = {
        {"another program holds the file",
         [&](const std::string& path) {
             holder = open(path.c_str(), O_RDWR);
             ASSERT_EQ(HoldLock(holder, F_WRLCK), 0);
         },
         [&] { close(holder); }, TPutBackLeft::Held, ""},
        {"the state folder is open to others",
         [](const std::string&) { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0755), 0); },
         [] { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0700), 0); }, TPutBackLeft::StateFolder,
         ""},
        {"the state folder is the user's alone but may not be written",
         [](const std::string&) { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0500), 0); },
         [] { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0700), 0); },
         TPutBackLeft::StateFolderNotWritable, ""},
        {"the state folder is the user's alone with a special bit",
         [](const std::string&) { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 01700), 0); },
         [] { ASSERT_EQ(chmod(savejournal::StateFolder().c_str(), 0700), 0); }, TPutBackLeft::StateFolderMode,
         ""},
        {"the write fails",
         [](const std::string&) {
             filefaults::Arm({TFileCall::Write, 1, EIO, true});
         },
         [] { filefaults::Clear(); }, TPutBackLeft::Failed, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        const String old = String(1500, 'o');
        folder.Reset(old);
        KillSave(folder.Path(), kNew, TFileCall::Truncate);
        const String torn = ReadFileBytes(folder.Path());
        const std::vector<std::string> journals = folder.Journals();
        ASSERT_EQ(journals.size(), 1u);
        TSaveRecovery recovery;
        {
            ScopedFaults faults;
            c.Hinder(folder.Path());
            recovery = OpenedWithoutRefusal(folder.Path());
            c.Let();
        }
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(recovery.Torn, c.Torn);
        EXPECT_EQ(recovery.Kept, savejournal::StateFolder() + journals[0]);
        const bool stateFolder = c.Torn == TPutBackLeft::StateFolder ||
                                 c.Torn == TPutBackLeft::StateFolderNotWritable ||
                                 c.Torn == TPutBackLeft::StateFolderMode;
        EXPECT_EQ(recovery.Why, stateFolder ? savejournal::StateFolder() : String(c.Why));
        EXPECT_EQ(ReadFileBytes(folder.Path()), torn);
        EXPECT_EQ(folder.Journals(), journals);
        recovery = OpenedWithoutRefusal(folder.Path());
        EXPECT_TRUE(recovery.Restored);
        EXPECT_EQ(recovery.Torn, TPutBackLeft::None);
        EXPECT_EQ(folder.Bytes(), old);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
    }
}

// The kinds of the put-back left undone, by name, for a test's report.
const char* PutBackLeftName(TPutBackLeft left) {
    switch (left) {
    case TPutBackLeft::None:
        return "none";
    case TPutBackLeft::NotWritable:
        return "not writable";
    case TPutBackLeft::Held:
        return "held";
    case TPutBackLeft::StateFolder:
        return "state folder";
    case TPutBackLeft::Failed:
        return "failed";
    case TPutBackLeft::StateFolderNotWritable:
        return "state folder not writable";
    case TPutBackLeft::StateFolderMode:
        return "state folder mode";
    case TPutBackLeft::StateFolderNotReadable:
        return "state folder not readable";
    case TPutBackLeft::StateFolderUnreachable:
        return "state folder unreachable";
    case TPutBackLeft::CannotTell:
        return "cannot tell";
    }
    return "?";
}

// The name of the user `uid`, or its number where it has none.
std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

// A state folder of the user's own that the user may not read or search (0300, 0100, 0000, 0600), or that
// lies in a folder the user may not search, cannot be looked in for a journal: an open of the file a save
// left torn says that a save may not have finished, with the folder's mode (or that of the folder above
// it) and the mode it must have, and writes nothing, and a save in place is refused naming them, as for
// 0500, for a folder open to others (0750) and for another user's link to the folder; below a colleague's
// folder (0700) the save names whose folder it is, not a mode it has already. The user's own link
// to a folder of the user's own (dotfiles kept elsewhere) is used: the open puts the old bytes back, and
// the save writes the file. The user's own, run as that user (the superuser is stopped by no mode). Once
// the folder is 0700 again, the next open puts the old bytes back.
TEST(WriteFileSafelyJournal, AStateFolderTheUserMayNotLookInIsToldWithItsMode) {
    const bool root = geteuid() == 0;
    TempDir dir;
    const TempDir stateHome;
    const std::string keptState = stateHome.File("state");
    if (root) {
        ASSERT_EQ(chown(dir.Path().c_str(), kUser, kUserGroup), 0);
        ASSERT_EQ(mkdir(keptState.c_str(), 0700), 0);
        ASSERT_EQ(chown(keptState.c_str(), kUser, gid_t(-1)), 0);
    }
    const std::string state =
        root ? keptState + "/kov571" : ExcludeTrailingPathDelimiter(savejournal::StateFolder());
    const String old = String(1500, 'o');
    const String unreadable = ", which does not let you read or search it (it must be 0700)";
    // The folder the state folder is in, and the folder it is kept in where it is a link.
    const std::string above = state.substr(0, state.rfind('/')), kept = above + "/kov571-kept";
    struct stat aboveWas {};
    ASSERT_EQ(stat(above.c_str(), &aboveWas), 0);
    // What is done to the state folder: its mode is `Mode`; or it is a link, of the user's own or of
    // another's, to the folder (0700) kept elsewhere; or the folder it is in has the mode `Mode`, and
    // is the user's or a colleague's.
    enum class TMade { Mode, OwnLink, OthersLink, InUnsearchable, InOthers };
    struct Case {
        mode_t Mode;
        TPutBackLeft Torn;
        String Why; // of the save's refusal
        TMade Made = TMade::Mode;
    };
    const Case cases[] = {
        {0300, TPutBackLeft::StateFolderNotReadable, "its mode is 0300" + unreadable},
        {0100, TPutBackLeft::StateFolderNotReadable, "its mode is 0100" + unreadable},
        {0000, TPutBackLeft::StateFolderNotReadable, "its mode is 0000" + unreadable},
        {0600, TPutBackLeft::StateFolderNotReadable, "its mode is 0600" + unreadable},
        {0500, TPutBackLeft::StateFolderNotWritable,
         "its mode is 0500, which does not let you write in it (it must be 0700)"},
        {0750, TPutBackLeft::StateFolder, "its mode is 0750, which lets others into it (it must be 0700)"},
        {0700, TPutBackLeft::None, "", TMade::OwnLink},
        {0700, TPutBackLeft::StateFolder, "it is a link of another user's", TMade::OthersLink},
        {0600, TPutBackLeft::StateFolderUnreachable,
         "it lies in \"STATEHOME/\", whose mode is 0600, which does not let you search it (it must, as 0700 does)",
         TMade::InUnsearchable},
        // A colleague's folder, whose mode is what it should be: the trouble is whose it is.
        {0700, TPutBackLeft::StateFolderUnreachable,
         "it lies in \"STATEHOME/\", a folder of " + UserName(kStranger) +
             "'s that you may not search (it must lie in folders you may search: set XDG_STATE_HOME to a "
             "folder of your own)",
         TMade::InOthers},
    };
    for (const Case& c : cases) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(c.Mode));
        SCOPED_TRACE(std::string(mode) + " " + std::to_string(int(c.Made)));
        // Another user's link or folder is made by the superuser alone.
        if ((c.Made == TMade::OthersLink || c.Made == TMade::InOthers) && !root) continue;
        // A save in place of the user's file of two names, killed once the file holds new bytes,
        // before it is cut to their length.
        const TChildRun killed = RunInChild(
            dir.Path(), kTheUser,
            [&] {
                unlink("second.dat");
                WriteFileBytes("radio.dat", old);
                if (link("radio.dat", "second.dat") != 0) return String("Eno second name");
                return KillSaveInChild("radio.dat", kNew, {TFileCall::Truncate, 1, 0, false, false, true});
            },
            keptState);
        ASSERT_TRUE(killed.Ran) << killed.Error;
        ASSERT_TRUE(killed.Saved) << killed.Error;
        const String torn = ReadFileBytes(dir.File("radio.dat"));
        ASSERT_NE(torn, old);
        // The open and a save, told with the state folder's path as "STATE/".
        if (c.Made == TMade::Mode) {
            ASSERT_EQ(chmod(state.c_str(), c.Mode), 0);
        } else if (c.Made == TMade::InUnsearchable || c.Made == TMade::InOthers) {
            ASSERT_EQ(chmod(above.c_str(), c.Mode), 0);
            if (c.Made == TMade::InOthers) {
                ASSERT_EQ(chown(above.c_str(), kStranger, gid_t(-1)), 0);
            }
        } else {
            ASSERT_EQ(rename(state.c_str(), kept.c_str()), 0);
            ASSERT_EQ(symlink("kov571-kept", state.c_str()), 0);
            if (root) {
                ASSERT_EQ(lchown(state.c_str(), c.Made == TMade::OwnLink ? kUser : kStranger, gid_t(-1)), 0);
            }
        }
        const TChildRun opened = RunInChild(
            dir.Path(), kTheUser,
            [] {
                const String folder = savejournal::StateFolder();
                const String home = folder.substr(0, folder.size() - 7);
                auto shown = [&](String text) {
                    for (std::size_t at; (at = text.find(folder)) != String::npos;)
                        text.replace(at, folder.size(), "STATE/");
                    for (std::size_t at; (at = text.find(home)) != String::npos;)
                        text.replace(at, home.size(), "STATEHOME/");
                    return text;
                };
                String text = "S";
                try {
                    const TSaveRecovery recovery = RecoverInterruptedSave("radio.dat", 1 << 20);
                    text += String(recovery.Restored ? "restored" : "not restored") + "|" +
                            PutBackLeftName(recovery.Torn) + "|" + shown(recovery.Why) + "|" +
                            recovery.StateMode + "|" +
                            (recovery.Kept.empty() ? "-" : shown(ExtractFilePath(recovery.Kept))) + "\n";
                } catch (const Exception& e) {
                    text += "open refused: " + e.Message + "\n";
                }
                try {
                    WriteFileSafely("radio.dat", kNew);
                    text += "saved";
                } catch (const Exception& e) {
                    text += shown(e.Message);
                }
                return text;
            },
            keptState);
        if (c.Made == TMade::Mode) {
            ASSERT_EQ(chmod(state.c_str(), 0700), 0);
        } else if (c.Made == TMade::InUnsearchable || c.Made == TMade::InOthers) {
            ASSERT_EQ(chown(above.c_str(), aboveWas.st_uid, gid_t(-1)), 0);
            ASSERT_EQ(chmod(above.c_str(), aboveWas.st_mode & 07777), 0);
        } else {
            ASSERT_EQ(unlink(state.c_str()), 0);
            ASSERT_EQ(rename(kept.c_str(), state.c_str()), 0);
        }
        ASSERT_TRUE(opened.Ran) << opened.Error;
        if (c.Made == TMade::OwnLink) {
            EXPECT_EQ(opened.Error, "restored|none|||-\nsaved");
            EXPECT_EQ(ReadFileBytes(dir.File("radio.dat")), kNew);
            continue;
        }
        const bool looked = c.Torn != TPutBackLeft::StateFolderNotReadable &&
                            c.Torn != TPutBackLeft::StateFolderUnreachable;
        EXPECT_EQ(opened.Error, String("not restored|") + PutBackLeftName(c.Torn) + "|STATE/|" + mode + "|" +
                                    (looked ? "STATE/" : "-") +
                                    "\nCannot create file \"radio.dat\". Its journal "
                                    "cannot be kept in \"STATE/\": " +
                                    c.Why + ".");
        EXPECT_EQ(ReadFileBytes(dir.File("radio.dat")), torn);
        const TChildRun again = RunInChild(
            dir.Path(), kTheUser,
            [] {
                return String(RecoverInterruptedSave("radio.dat", 1 << 20).Restored ? "Srestored"
                                                                                    : "Snot restored");
            },
            keptState);
        EXPECT_EQ(again.Error, "restored");
        EXPECT_EQ(ReadFileBytes(dir.File("radio.dat")), old);
    }
}

// A journal recorded on another device (the save saw the file's disk under another number) goes
// back only where the path it recorded, opened now, leads to that very file: a disk mounted again
// at its place. A copy of the file elsewhere with its inode number and birth time (here the same
// file moved away, and another file put at its path) is never written from it, and it is kept; the
// open of the copy, torn as the killed save left it, says that it cannot tell and names the journal.
// A journal that went back into a file under another device number than its save saw is kept for
// any other copy of the disk the save tore, until the file is seen whole under that very number.
TEST(WriteFileSafelyJournal, AJournalOfAnotherDeviceGoesBackOnlyWhereItsPathLeadsToTheFile) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const String old = String(1500, 'o');
    folder.Reset(old);
    struct statx info {};
    ASSERT_EQ(statx(AT_FDCWD, folder.Path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info), 0);
    if ((info.stx_mask & STATX_BTIME) == 0) GTEST_SKIP() << "the file system keeps no birth times";
    const auto keptUntilSeenWholeOnItsOwnDevice = [&] {
        EXPECT_EQ(folder.Journals().size(), 1u);
        EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
        EXPECT_EQ(folder.Journals().size(), 1u);
        filefaults::ShiftDevices(1);
        EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
        filefaults::Clear();
        EXPECT_EQ(folder.Bytes(), old);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
    };

    // Mounted again at its place.
    KillSave(folder.Path(), kNew, TFileCall::Truncate, 1, 1);
    ASSERT_NE(ReadFileBytes(folder.Path()), old);
    EXPECT_TRUE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_EQ(folder.Bytes(), old);
    keptUntilSeenWholeOnItsOwnDevice();

    // A copy elsewhere: the file is no longer at the path the journal recorded.
    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate, 1, 1);
    const String torn = ReadFileBytes(folder.Path());
    const std::vector<std::string> journals = folder.Journals();
    ASSERT_EQ(journals.size(), 1u);
    const std::string moved = folder.Dir().File("moved.dat");
    ASSERT_EQ(rename(folder.Path().c_str(), moved.c_str()), 0);
    WriteFileBytes(folder.Path(), "another file");
    for (const std::string& name : {moved, folder.Dir().File("other.dat"), folder.Path()}) {
        SCOPED_TRACE(name);
        const TSaveRecovery recovery = OpenedWithoutRefusal(name);
        EXPECT_FALSE(recovery.Restored);
        const bool copy = name != folder.Path();
        EXPECT_EQ(recovery.Torn, copy ? TPutBackLeft::CannotTell : TPutBackLeft::None);
        EXPECT_EQ(recovery.Kept, copy ? savejournal::StateFolder() + journals[0] : String());
        EXPECT_EQ(recovery.Why.find("its journal was written while the file's disk was the device "),
                  copy ? 0u : String::npos);
        EXPECT_EQ(recovery.LeftAlone, "");
    }
    EXPECT_EQ(ReadFileBytes(moved), torn);
    EXPECT_EQ(ReadFileBytes(folder.Path()), "another file");
    EXPECT_EQ(folder.Journals(), journals);
    // Back at its path, it is its journal's file again.
    ASSERT_EQ(rename(moved.c_str(), folder.Path().c_str()), 0);
    EXPECT_TRUE(OpenedWithoutRefusal(folder.Dir().File("other.dat")).Restored);
    EXPECT_EQ(folder.Bytes(), old);
    // A later save of the file whose blocks are the old bytes' or the new ones', as a torn file's are,
    // is its own: saved whatever the kept journal, never put back, and, seen under its own device
    // number, it has the journal set aside as written since, and named.
    const String mixed = kNew.substr(0, 512) + old.substr(512);
    const TSaveRun run = Save(folder.Path(), mixed);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_FALSE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_EQ(folder.Bytes(), mixed);
    ASSERT_EQ(folder.Journals().size(), 1u);
    const std::string kept = folder.Journals()[0];
    filefaults::ShiftDevices(1);
    const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
    filefaults::Clear();
    EXPECT_FALSE(recovery.Restored);
    EXPECT_EQ(recovery.LeftAlone, savejournal::StateFolder() + kept + ".set-aside-1");
    EXPECT_EQ(recovery.Reason, "the file was written since");
    EXPECT_EQ(folder.Bytes(), mixed);

    // A copy of the disk seen under another device number while the disk the save tore is away,
    // made before the save (it holds the old bytes) or saved since: the journal stays, with not a
    // word, for the disk, which has its old bytes back once it comes back under its own number.
    for (const String& copy : {old, String("bytes of a later save")}) {
        SCOPED_TRACE(copy.substr(0, 8));
        folder.Reset(old);
        const std::vector<std::string> before = folder.Journals();
        KillSave(folder.Path(), kNew, TFileCall::Truncate, 1, 1);
        const String tornByTheSave = ReadFileBytes(folder.Path());
        ASSERT_NE(tornByTheSave, old);
        WriteFileBytes(folder.Path(), copy);
        const TSaveRecovery seen = OpenedWithoutRefusal(folder.Path());
        EXPECT_FALSE(seen.Restored);
        EXPECT_EQ(seen.LeftAlone, "");
        EXPECT_EQ(folder.Journals().size(), before.size() + 1);
        WriteFileBytes(folder.Path(), tornByTheSave);
        filefaults::ShiftDevices(1);
        EXPECT_TRUE(OpenedWithoutRefusal(folder.Path()).Restored);
        filefaults::Clear();
        EXPECT_EQ(folder.Bytes(), old);
        EXPECT_EQ(folder.Journals(), before);
    }
    // Such a journal never refuses a save of the copy, and stays.
    folder.Reset(old);
    const std::vector<std::string> before = folder.Journals();
    KillSave(folder.Path(), kNew, TFileCall::Truncate, 1, 1);
    WriteFileBytes(folder.Path(), old);
    const TSaveRun saved = Save(folder.Path(), kNew);
    EXPECT_TRUE(saved.Saved) << saved.Error;
    EXPECT_EQ(folder.Bytes(), kNew);
    EXPECT_EQ(folder.Journals().size(), before.size() + 1);
}

// Entries of the user's state folder at a journal's names that are not journals of the user's of
// the file (a folder, a pipe, a link, a file of two names, another user's file, journals of other
// files at both first names, and journals of files of its number on another disk at every name an
// earlier version gave it and the first eight of this one) are never opened and never refuse a save: the
// journal takes a further name, and an open finds it there; the entries stay as they were.
TEST(WriteFileSafelyJournal, WhatTakesAJournalsNameInTheStateFolderRefusesNothing) {
    const String old = String(1500, 'o');
    std::string file; // the file's path, for the journals planted
    struct Case {
        const char* Name;
        std::function<void(const std::string& state, const std::vector<std::string>& names)> Plant;
    };
    const Case cases[] = {
        {"a folder",
         [](const std::string& state, const std::vector<std::string>& names) {
             ASSERT_EQ(mkdir((state + names[0]).c_str(), 0700), 0);
         }},
        {"a pipe",
         [](const std::string& state, const std::vector<std::string>& names) {
             ASSERT_EQ(mkfifo((state + names[0]).c_str(), 0600), 0);
         }},
        {"a link",
         [](const std::string& state, const std::vector<std::string>& names) {
             WriteFileBytes(state + "elsewhere", "");
             ASSERT_EQ(symlink("elsewhere", (state + names[0]).c_str()), 0);
         }},
        {"a file of two names",
         [](const std::string& state, const std::vector<std::string>& names) {
             WriteFileBytes(state + "elsewhere", "");
             ASSERT_EQ(link((state + "elsewhere").c_str(), (state + names[0]).c_str()), 0);
         }},
        {"another user's file",
         [](const std::string& state, const std::vector<std::string>& names) {
             WriteFileBytes(state + names[0], "");
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((state + names[0]).c_str(), kStranger, kStranger), 0);
             }
         }},
        {"journals of other files at both first names",
         [](const std::string& state, const std::vector<std::string>& names) {
             for (const std::string& name : names) {
                 // A complete journal of a file of another inode number.
                 std::string journal = "KOVSAVE3";
                 for (std::uint64_t value :
                      {std::uint64_t(1), std::uint64_t(2), std::uint64_t(3), std::uint64_t(4),
                       std::uint64_t(1), std::uint64_t(0), std::uint64_t(0), std::uint64_t(0)})
                     Put64(journal, value);
                 std::uint64_t sum = 0xcbf29ce484222325ULL;
                 for (const char ch : journal) {
                     sum ^= static_cast<unsigned char>(ch);
                     sum *= 0x100000001b3ULL;
                 }
                 Put64(journal, sum);
                 WriteFileBytes(state + name, journal + "COMPLETE");
             }
         }},
        {"journals of files of its number on another disk at the first names of both versions",
         [&file](const std::string& state, const std::vector<std::string>& names) {
             std::vector<std::string> taken = JournalNamesOf(file, true);
             for (int n = 2; n <= 8; ++n)
                 taken.push_back(names[0] + "-" + std::to_string(n));
             const std::string elsewhere = "/elsewhere/radio.dat";
             for (const std::string& name : taken) {
                 std::string journal = JournalHeaderFor(file, elsewhere.size(), 0, 0, 0, 1);
                 Put64(journal, JournalChecksum(elsewhere, JournalChecksum(journal)));
                 WriteFileBytes(state + name, journal + elsewhere + "COMPLETE");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset(old);
        file = folder.Path();
        const std::string state = MadeStateFolder();
        const std::vector<std::string> names = JournalNamesOf(folder.Path());
        c.Plant(state, names);
        const std::vector<std::string> planted = DirectoryEntries(state);
        std::vector<std::pair<std::string, struct stat>> before;
        for (const std::string& name : planted) {
            struct stat info {};
            ASSERT_EQ(lstat((state + name).c_str(), &info), 0);
            before.emplace_back(name, info);
        }
        KillSave(folder.Path(), kNew, TFileCall::Truncate);
        if (ReadFileBytes(folder.Path()) == old) {
            ADD_FAILURE() << "the save was refused before it wrote the file";
            std::filesystem::remove_all(state);
            continue;
        }
        EXPECT_TRUE(OpenedWithoutRefusal(folder.Dir().File("other.dat")).Restored);
        EXPECT_EQ(folder.Bytes(), old);
        const TSaveRun run = Save(folder.Path(), kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(DirectoryEntries(state), planted);
        for (const auto& [name, info] : before) {
            struct stat now {};
            EXPECT_EQ(lstat((state + name).c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, info.st_ino) << name;
            EXPECT_EQ(now.st_size, info.st_size) << name;
        }
        std::filesystem::remove_all(state);
    }
}

// A journal is read from its header and its end first, and whole only where the lengths in its
// header add up to its size: a large sparse one that ends as a journal does, or whose lengths tell less,
// is set aside as damaged without being read, with no contents beside it; one without the end mark
// whose lengths tell more than it holds was never written whole, and goes.
TEST(WriteFileSafelyJournal, AJournalIsReadWholeOnlyWhereItsLengthsAddUp) {
    constexpr off_t kSize = off_t(64) << 20;
    const struct {
        const char* Name;
        bool Complete;
        std::uint64_t Lengths; // of its path, old bytes and new bytes
    } cases[] = {{"complete, lengths short of its size", true, 10},
                 {"complete, lengths past its size", true, std::uint64_t(kSize)},
                 {"no end mark, lengths short of its size", false, 10},
                 {"no end mark, lengths past its size", false, std::uint64_t(kSize)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool damaged = c.Complete || c.Lengths == 10;
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset();
        const std::string state = MadeStateFolder();
        const std::string journal = state + JournalNamesOf(folder.Path())[0];
        std::string header = "KOVSAVE3";
        while (header.size() < 80)
            Put64(header, c.Lengths);
        const ino_t planted = PlantJournal(journal, header, kSize, c.Complete);
        TJournalReads reads;
        const TSaveRecovery recovery = OpenCountingReads(folder.Path(), planted, reads);
        EXPECT_LE(reads.Count, 2u) << "the journal was read whole";
        EXPECT_LE(reads.Bytes, 80u + 8u) << "more than its header and its end were read";
        EXPECT_LT(reads.MostHeld, std::size_t(8) << 20) << "the journal was held";
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(folder.Bytes(), kOld);
        if (damaged) {
            EXPECT_EQ(recovery.LeftAlone, journal + ".set-aside-1");
            EXPECT_EQ(recovery.Reason, "it is damaged");
            EXPECT_TRUE(recovery.Aside.Damaged);
            EXPECT_EQ(recovery.Aside.Before, "");
            EXPECT_EQ(recovery.Aside.After, "");
            EXPECT_EQ(folder.Journals(), std::vector<std::string>{ExtractFileName(journal) + ".set-aside-1"});
        } else {
            EXPECT_EQ(recovery.LeftAlone, "");
            EXPECT_EQ(folder.Journals(), std::vector<std::string>());
        }
        std::filesystem::remove_all(state);
    }
}

// A relative HOME, like a relative XDG_STATE_HOME, is not where the state folder is: it never
// depends on the working folder.
TEST(WriteFileSafelyJournal, TheStateFolderNeverDependsOnTheWorkingFolder) {
    const testsupport::ScopedEnv state("XDG_STATE_HOME", "relative/state");
    const testsupport::ScopedEnv home("HOME", "relative/home");
    const std::string folder = savejournal::StateFolder();
    EXPECT_EQ(folder.rfind('/', 0), 0u) << folder;
    EXPECT_EQ(folder.find("relative"), std::string::npos) << folder;
    EXPECT_EQ(folder.substr(folder.size() - std::min<std::size_t>(folder.size(), 21)),
              "/.local/state/kov571/");
}

// A note of a killed save's new file that lacks the new file's inode number (the save was killed
// before it was written) removes nothing: the file of the user's at that name stays.
TEST(WriteFileSafelyJournal, ANewFileNoteWithoutItsInodeRemovesNothing) {
    TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
    folder.Reset();
    const std::string kept = folder.Dir().File(".radio.dat.saving-1-1");
    WriteFileBytes(kept, "someone's file of that name");
    struct stat dir {};
    ASSERT_EQ(stat(folder.Dir().Path().c_str(), &dir), 0);
    const std::string state = MadeStateFolder();
    WriteFileBytes(state + "new-1-1", std::to_string(dir.st_dev) + " " + std::to_string(dir.st_ino) + "\n" +
                                          folder.Dir().Path() + "\n.radio.dat.saving-1-1\n");
    const TSaveRun run = Save(folder.Path(), kNew);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(ReadFileBytes(kept), "someone's file of that name");
    EXPECT_EQ(DirectoryEntries(state), std::vector<std::string>());
}

// The place (from 1) of the call a save makes after the first call `after` picks, in the calls a
// save of the same file made before; 0 where none is picked.
int CallAfter(const std::vector<TFileCallRecord>& calls,
              const std::function<bool(const TFileCallRecord&)>& after, bool last = false) {
    int found = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (after(calls[i])) {
            found = int(i) + 2;
            if (!last) break;
        }
    return found;
}

// Another user exchanges the file's name with a file of his as the new file takes the name, and again
// before it can go back: the save is refused, his file is at the name again and the file that was saved
// beside it, where the message says. Or he moves the save's own folder away and puts a file of his under
// its name, which the save, holding its folder, never sees: the save is done. Either way no file is
// removed but the new one, or the file the done save replaced.
TEST(WriteFileSafelyJournal, ANameExchangedBackAndForthAroundTheExchangeRemovesNoFileButTheNewOne) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat"), theirs = dir.File("theirs.dat");
    auto reset = [&] {
        WriteFileBytes(path, kOld);
        WriteFileBytes(theirs, "his own");
    };
    reset();
    // The renames of a save, as the save below makes them: the new file's exchange with the file is the first.
    ASSERT_TRUE(Save(path, kNew).Saved);
    std::vector<TFileCallRecord> calls;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 100000000, EIO});
        ASSERT_TRUE(Save(path, kNew).Saved);
        calls = filefaults::Records();
    }
    int renames = 0, exchangeAt = 0;
    for (const TFileCallRecord& call : calls)
        if (call.Call == TFileCall::Rename && ++renames && call.Name == "radio.dat" && exchangeAt == 0)
            exchangeAt = renames;
    ASSERT_GT(exchangeAt, 0);
    auto exchange = [&] { ASSERT_EQ(renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0); };
    auto putUnderTheFoldersName = [&] {
        for (const std::string& name : DirectoryEntries(dir.Path()))
            if (name.rfind(".radio.dat.saving-", 0) == 0) {
                ASSERT_EQ(rename(dir.File(name).c_str(), dir.File("moved").c_str()), 0);
                ASSERT_EQ(rename(theirs.c_str(), dir.File(name).c_str()), 0);
            }
    };
    for (const bool backAndForth : {true, false}) {
        SCOPED_TRACE(backAndForth ? "the names exchanged back and forth" : "his file under the save's folder's name");
        for (const std::string& name : DirectoryEntries(dir.Path()))
            std::filesystem::remove_all(dir.File(name));
        reset();
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        TSaveRun run;
        {
            ScopedFaults faults;
            // Before the exchange, and before the exchange back.
            faults.Arm({TFileCall::Rename, exchangeAt, 0, false, false, false,
                        backAndForth ? std::function<void()>(exchange) : putUnderTheFoldersName});
            if (backAndForth) faults.Arm({TFileCall::Rename, exchangeAt + 1, 0, false, false, false, exchange});
            run = Save(path, kNew);
        }
        // What the folder holds, by inode number and bytes.
        std::map<ino_t, std::string> files;
        for (const std::string& name : DirectoryEntries(dir.Path())) {
            struct stat info {};
            EXPECT_EQ(lstat(dir.File(name).c_str(), &info), 0);
            if (S_ISREG(info.st_mode)) files[info.st_ino] = ReadFileBytes(dir.File(name));
        }
        EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const auto& file) { return file.second == "his own"; }), 1);
        if (!backAndForth) {
            EXPECT_TRUE(run.Saved) << run.Error;
            EXPECT_EQ(ReadFileBytes(path), kNew);
            EXPECT_EQ(files.size(), 2u);
            continue;
        }
        EXPECT_FALSE(run.Saved);
        EXPECT_EQ(run.Error.rfind(
                      "Cannot create file \"" + path + "\". The file was replaced or moved while it was being saved.", 0),
                  0u)
            << run.Error;
        // His file, at the name again; the file that was saved where the message says, as it was.
        EXPECT_EQ(ReadFileBytes(path), "his own");
        const std::string kept = KeptAs(run.Error);
        struct stat where {};
        ASSERT_EQ(lstat(kept.c_str(), &where), 0) << run.Error;
        EXPECT_EQ(where.st_ino, saved.st_ino) << run.Error;
        EXPECT_EQ(files[saved.st_ino], kOld) << "the file that was saved lost its last name or its bytes";
        // The user's next save, of another file, removes what a killed save leaves, and nothing else.
        ASSERT_TRUE(Save(dir.File("other.dat"), kNew).Saved);
        EXPECT_EQ(ReadFileBytes(kept), kOld) << "the next save removed the file that was saved";
        EXPECT_EQ(ReadFileBytes(path), "his own");
    }
}

// A colleague's own file, which the group may write, renamed onto the name of the owner's file
// while the owner saves it: after the name was followed, after the journal of a killed save was
// settled (before the save's first write), just before a new file takes the name (after the last
// look at it), and after the save's last sync, as its bytes are read back. The colleague's file gets none of the owner's bytes, and the save is not reported
// done, whichever way it goes about the file; the owner's file, not reported saved, keeps its old bytes.
TEST(WriteFileSafelyJournal, AFileRenamedOntoTheNameDuringASaveGetsNoneOfItsBytes) {
    constexpr uid_t kColleague = 4646;
    const String theirs = "the colleague's own file";
    struct Moment {
        const char* Name;
        std::function<int(const std::vector<TFileCallRecord>&)> At;
    };
    const Moment moments[] = {
        {"after the name was followed",
         [](const auto& calls) {
             return CallAfter(calls, [](const TFileCallRecord& c) {
                 return c.Call == TFileCall::Open && c.Name == "radio.dat";
             });
         }},
        {"before the save's first write",
         [](const auto& calls) {
             return CallAfter(calls, [](const TFileCallRecord& c) { return c.Call == TFileCall::Write; }) - 1;
         }},
        // The last look at the name is over; the new file is about to take the name (saves that
        // replace the file only).
        {"just before the new file takes the name",
         [](const auto& calls) {
             return CallAfter(
                        calls,
                        [](const TFileCallRecord& c) {
                            return c.Call == TFileCall::Rename && c.Name.rfind(".radio.dat.saving-", 0) == 0;
                        },
                        true) -
                    1;
         }},
        {"after the last sync, before the read-back",
         [](const auto& calls) {
             const int synced = CallAfter(
                 calls, [](const TFileCallRecord& c) { return c.Call == TFileCall::Sync; }, true);
             for (std::size_t i = std::size_t(std::max(synced, 1)) - 1; i < calls.size(); ++i)
                 if (calls[i].Call == TFileCall::Read) return int(i) + 1;
             return 0;
         }},
    };
    for (const TWay& way : kWays) {
        if (way.JournalNameTaken) continue;
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(way.Name) + ", " + moment.Name);
            TSaveFolder folder(way);
            if (!folder.Usable()) continue;
            folder.Reset();
            // The calls of a save that finds the state folder made, as the save below does.
            MadeStateFolder();
            std::vector<TFileCallRecord> calls;
            {
                ScopedFaults faults;
                folder.ArmWay();
                faults.Arm({TFileCall::Any, 100000000, EIO});
                ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
                calls = filefaults::Records();
            }
            folder.Reset();
            const int at = moment.At(calls);
            // A save written in place puts no new file at the name.
            if (at < 0) continue;
            ASSERT_GT(at, 0);
            const std::string made = folder.Dir().File("theirs.dat");
            WriteFileBytes(made, theirs);
            ASSERT_EQ(chmod(made.c_str(), 0666), 0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(made.c_str(), kColleague, kColleague), 0);
            }
            // The owner's file, wherever it went: a save not reported done leaves it as it was.
            const int owners = open(folder.Path().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(owners, 0);
            TSaveRun run;
            {
                ScopedFaults faults;
                folder.ArmWay();
                TFileFault swap{TFileCall::Any, at, 0};
                swap.Before = [&] { ASSERT_EQ(rename(made.c_str(), folder.Path().c_str()), 0); };
                const int fault = faults.Arm(swap);
                run = Save(folder.Path(), kNew);
                EXPECT_EQ(filefaults::Fired(fault), 1);
            }
            EXPECT_EQ(ReadFileBytes("/proc/self/fd/" + std::to_string(owners)), kOld)
                << "the save not reported done wrote the owner's file";
            close(owners);
            // His file, at the name, or under the new file's name where the save's exchange took it from
            // the name in the instant between its look and the exchange: the names do not go back then
            // (what stands under the new file's name is never put at the name), and the name holds what
            // was saved, as the message says.
            const bool atTheName = ReadFileBytes(folder.Path()) == theirs;
            if (!atTheName) {
                EXPECT_NE(run.Error.find("its name holds what was saved"), String::npos) << run.Error;
                EXPECT_EQ(ReadFileBytes(folder.Path()), kNew);
            }
            std::vector<std::string> his;
            for (const std::string& name : DirectoryEntries(folder.Dir().Path()))
                if (ReadFileBytes(folder.Dir().File(name)) == theirs) his.push_back(name);
            EXPECT_EQ(his.size(), 1u) << "his file is gone or was written";
            EXPECT_FALSE(run.Saved);
            EXPECT_NE(run.Error.find("The file was replaced or moved while it was being saved."),
                      String::npos)
                << run.Error;
            EXPECT_EQ(StateJournals(), std::vector<std::string>());
            // The owner's file stays under the new file's name where the save left it there, and says so.
            std::vector<std::string> names = folder.Names();
            if (!atTheName && !his.empty()) {
                names.push_back(his[0]);
                std::sort(names.begin(), names.end());
            }
            if (const std::string kept = KeptAs(run.Error); !kept.empty()) {
                EXPECT_EQ(ReadFileBytes(kept), kOld);
                names.push_back(kept.substr(kept.rfind('/') + 1));
                std::sort(names.begin(), names.end());
            }
            EXPECT_EQ(DirectoryEntries(folder.Dir().Path()), names);
        }
    }
}

// A colleague who may rename in the folder moves the save's own folder away and puts a file of his under
// its name, or, once the new file took the file's name, moves it away, exchanges it with the save's
// folder, or renames a file of his over it, at the moments a save can be held up: while it waits for the
// savers' exclusion, as a file system that cannot exchange names refuses to, at the read-back of the new
// file, and right after the new file took the file's name. The save, which holds its folder, never sees
// the first; after the others it is refused. It removes neither his file nor the owner's, leaves the
// owner's file at its name or where its message says, and the program goes on holding the file it held,
// which a later Save writes.
TEST(WriteFileSafelyJournal, AColleagueRenamingInTheFolderNeverCostsTheOwnerAFile) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat"), theirs = dir.File("theirs.dat");
    const std::string hiddenMark = ".radio.dat.saving-";
    auto hidden = [&] {
        for (const std::string& name : DirectoryEntries(dir.Path()))
            if (name.rfind(hiddenMark, 0) == 0) return dir.File(name);
        return std::string();
    };
    auto isHidden = [&](const TFileCallRecord& c) { return c.Name.rfind(hiddenMark, 0) == 0; };
    auto isExchange = [](const TFileCallRecord& c) { return c.Call == TFileCall::Rename && c.Name == "radio.dat"; };
    // What the colleague does.
    auto plant = [&] {
        const std::string at = hidden();
        ASSERT_FALSE(at.empty());
        ASSERT_EQ(rename(at.c_str(), dir.File("moved.dat").c_str()), 0);
        WriteFileBytes(theirs, "his own");
        ASSERT_EQ(rename(theirs.c_str(), at.c_str()), 0);
    };
    // His file in the save's folder for the new file, as on a disk that keeps no owners anybody may put.
    auto plantInside = [&] {
        WriteFileBytes(theirs, "his own");
        ASSERT_EQ(rename(theirs.c_str(), (hidden() + "/radio.dat").c_str()), 0);
    };
    auto moveAway = [&] { ASSERT_EQ(rename(path.c_str(), dir.File("moved.dat").c_str()), 0); };
    // His file renamed over the new file at the name: that file is gone by his hand.
    auto plantOver = [&] {
        WriteFileBytes(theirs, "his own");
        ASSERT_EQ(rename(theirs.c_str(), path.c_str()), 0);
    };
    auto exchange = [&] {
        ASSERT_EQ(renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, hidden().c_str(), RENAME_EXCHANGE), 0);
    };
    using TCalls = std::vector<TFileCallRecord>;
    // Where in a save's calls (counted from 1) he acts; 0: at the exchange, which the file system refuses.
    auto exchangeAt = [&](const TCalls& calls) {
        return CallAfter(calls, isExchange) - 1;
    };
    auto whileWaiting = [&](const TCalls& calls) {
        int at = 0;
        for (int i = 1; i < exchangeAt(calls); ++i)
            if (calls[std::size_t(i) - 1].Call == TFileCall::Lock) at = i;
        return at;
    };
    // The new file's second open in the save's folder, after that folder's.
    auto atTheReadBack = [&](const TCalls& calls) {
        int opens = -1;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].Call == TFileCall::Open && (isHidden(calls[i]) ? opens < 0 : calls[i].Name == "radio.dat"))
                if (++opens == 2) return int(i) + 1;
        return -1;
    };
    auto afterTheExchange = [&](const TCalls& calls) { return exchangeAt(calls) + 1; };
    auto atTheRefusedExchange = [](const TCalls&) { return 0; };
    struct Case {
        const char* Name;
        bool Exchanges; // whether the file system exchanges names
        std::function<int(const TCalls&)> At;
        std::function<void()> Does;
        bool Plants = false; // he puts a file of his own in the folder
        bool Refused = true; // the save sees what he did
    };
    const Case cases[] = {
        {"no exchange: while the save waits, his file under the save's folder's name", false, whileWaiting, plant,
         true, false},
        {"no exchange: as the exchange is refused, his file under the save's folder's name", false,
         atTheRefusedExchange, plant, true, false},
        {"no exchange: at the read-back, his file under the save's folder's name", false, atTheReadBack, plant, true,
         false},
        {"no exchange: while the save waits, his file in the save's folder for the new file", false, whileWaiting,
         plantInside, true},
        {"at the read-back, his file under the save's folder's name", true, atTheReadBack, plant, true, false},
        {"the exchange done, the new file moved away from the name", true, afterTheExchange, moveAway},
        {"the exchange done, the name exchanged with the save's folder", true, afterTheExchange, exchange},
        {"the exchange done, his file renamed over the new file", true, afterTheExchange, plantOver, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const std::string& name : DirectoryEntries(dir.Path()))
            std::filesystem::remove_all(dir.File(name));
        WriteFileBytes(path, kOld);
        MadeStateFolder();
        // The file as the program opened it, and the calls of a save of it.
        int fired = 0;
        // A save through the seam, `arm` giving the fault whose hits are counted (-1 for none).
        auto save = [&](TOpenedFile& opened, const std::function<int(ScopedFaults&)>& arm) {
            ScopedFaults faults;
            const int fault = arm(faults);
            TSaveRun run{true, String()};
            try {
                WriteFileSafely(path, kNew, opened, TNameRule::Data);
            } catch (const EFCreateError& e) {
                run = TSaveRun{false, e.Message};
            }
            fired = fault < 0 ? 0 : filefaults::Fired(fault);
            return run;
        };
        // The exchange, the save's first rename of its new file, fails as where names cannot be exchanged, and
        // so does the next, the exchange in the save's own folder by which the save tells such a file system.
        auto noExchange = [&](ScopedFaults& faults, const std::function<void()>& before) {
            if (c.Exchanges) return -1;
            faults.Arm({TFileCall::Rename, 2, EINVAL});
            return faults.Arm({TFileCall::Rename, 1, EINVAL, false, false, false, before, false, ""});
        };
        TCalls calls;
        // The calls of a save that nobody disturbs.
        {
            TOpenedFile opened = RecoverInterruptedSave(path, 1 << 20).File;
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            noExchange(faults, nullptr);
            try {
                WriteFileSafely(path, kNew, opened, TNameRule::Data);
            } catch (const EFCreateError& e) {
                FAIL() << e.Message;
            }
            calls = filefaults::Records();
        }
        for (const std::string& name : DirectoryEntries(dir.Path()))
            std::filesystem::remove_all(dir.File(name));
        WriteFileBytes(path, kOld);
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        const int at = c.At(calls);
        ASSERT_GE(at, 0);
        TOpenedFile opened = RecoverInterruptedSave(path, 1 << 20).File;
        const TSaveRun run = save(opened, [&](ScopedFaults& faults) {
            const int colleague = at > 0 ? faults.Arm({TFileCall::Any, at, 0, false, false, false, c.Does}) : -1;
            const int refused = noExchange(faults, at == 0 ? c.Does : nullptr);
            return at > 0 ? colleague : refused;
        });
        EXPECT_EQ(fired, 1) << "the colleague did not get to act";
        // His file, wherever he left it.
        bool his = !c.Plants;
        for (const std::string& name : DirectoryEntries(dir.Path()))
            his = his || (std::filesystem::is_regular_file(dir.File(name)) && ReadFileBytes(dir.File(name)) == "his own");
        EXPECT_TRUE(his) << "the save removed his file";
        if (!c.Refused) {
            EXPECT_TRUE(run.Saved) << run.Error;
            EXPECT_EQ(ReadFileBytes(path), kNew);
            continue;
        }
        EXPECT_FALSE(run.Saved);
        EXPECT_EQ(run.Error.rfind("Cannot create file \"" + path +
                                      "\". The file was replaced or moved while it was being saved.",
                                  0),
                  0u)
            << run.Error;
        // The owner's file, at its name or where the message says, as it was.
        const std::string kept = KeptAs(run.Error);
        const std::string where = kept.empty() ? path : kept;
        struct stat now {};
        const bool there = lstat(where.c_str(), &now) == 0;
        EXPECT_TRUE(there && now.st_ino == saved.st_ino) << "the owner's file is not where the save says: " << run.Error;
        if (there) {
            EXPECT_EQ(ReadFileBytes(where), kOld);
        }
        // The program holds the file it held, and its next Save, where the file is at its name, writes it.
        EXPECT_EQ(opened.Identity.Inode, saved.st_ino) << "the program holds another file than it opened";
        if (kept.empty()) {
            const TSaveRun again = save(opened, [&](ScopedFaults& faults) { return noExchange(faults, nullptr); });
            EXPECT_TRUE(again.Saved) << again.Error;
            EXPECT_EQ(ReadFileBytes(path), kNew);
        }
    }
}

// A colleague who may rename in the folder acts in the instant just before a call of the save that
// removes or exchanges: the removal that ends a done save, with the file's name exchanged with the
// save's hidden name beside it or with a file of his; the removal of the new file of a save refused
// before its exchange (the new file could not be read back), the name exchanged with the hidden name;
// and the exchange itself, with a file of his put under the hidden name. His file is never removed, nor
// the new one of a save that got to its exchange; the user's file only by a save that had replaced it;
// his file never takes the user's name by the save's hand; and a save said to be done leaves the new
// bytes at the name, looked at after its last step.
TEST(WriteFileSafelyJournal, AColleagueJustBeforeARemovalOrTheExchangeCostsNobodyAFile) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat"), theirs = dir.File("theirs.dat");
    using TCalls = std::vector<TFileCallRecord>;
    auto hidden = [&] {
        for (const std::string& name : DirectoryEntries(dir.Path()))
            if (name.rfind(".radio.dat.saving-", 0) == 0) return dir.File(name);
        return std::string();
    };
    auto exchangeWith = [&](const std::function<std::string()>& other) {
        return [&, other] {
            ASSERT_EQ(renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other().c_str(), RENAME_EXCHANGE), 0);
        };
    };
    auto plant = [&] {
        const std::string at = hidden();
        ASSERT_EQ(rename(at.c_str(), dir.File("moved").c_str()), 0);
        ASSERT_EQ(rename(theirs.c_str(), at.c_str()), 0);
    };
    auto isExchange = [](const TFileCallRecord& c) { return c.Call == TFileCall::Rename; };
    // The first removal in the save's folder after the call `after` (its notes in the state folder aside).
    auto removalAfter = [](const std::function<bool(const TFileCallRecord&)>& after) {
        return [after](const TCalls& calls) {
            const int from = CallAfter(calls, after);
            for (std::size_t i = std::size_t(std::max(from, 1)) - 1; from > 0 && i < calls.size(); ++i)
                if (calls[i].Call == TFileCall::Unlink && calls[i].Name.rfind("new-", 0) != 0) return int(i) + 1;
            return 0;
        };
    };
    // The read-back of the new file, which fails where the save is to be refused before its exchange.
    auto isReadBack = [](const TFileCallRecord& c) { return c.Call == TFileCall::Read && c.Size == kNew.size() + 1; };
    struct Case {
        const char* Name;
        std::function<int(const TCalls&)> At;
        std::function<void()> Does;
        bool Refused = false;   // the save is refused before its exchange (its new file cannot be read back)
        bool HisAtName = false; // he puts his file at the user's name himself
        bool Replaced = false;  // he acts once the save has replaced the user's file
    };
    const Case cases[] = {
        {"the removal ending a done save, the name exchanged with the hidden name", removalAfter(isExchange),
         exchangeWith(hidden), false, false, true},
        {"the removal ending a done save, the name exchanged with a file of his", removalAfter(isExchange),
         exchangeWith([&] { return theirs; }), false, true, true},
        {"the removal of a refused save's new file, the name exchanged with the hidden name",
         removalAfter(isReadBack), exchangeWith(hidden), true},
        {"the exchange, a file of his under the hidden name",
         [&](const TCalls& calls) { return CallAfter(calls, isExchange) - 1; }, plant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const std::string& name : DirectoryEntries(dir.Path()))
            std::filesystem::remove_all(dir.File(name));
        WriteFileBytes(path, kOld);
        MadeStateFolder();
        // The calls of the save, undisturbed, and where a refused one fails.
        TCalls calls;
        int readBack = 0;
        for (const bool failing : {false, true}) {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            if (failing) faults.Arm({TFileCall::Any, readBack, EIO});
            Save(path, kNew);
            calls = filefaults::Records();
            readBack = CallAfter(calls, isReadBack) - 1;
            if (!c.Refused) break;
            WriteFileBytes(path, kOld);
        }
        for (const std::string& name : DirectoryEntries(dir.Path()))
            std::filesystem::remove_all(dir.File(name));
        WriteFileBytes(path, kOld);
        WriteFileBytes(theirs, "his own");
        const int at = c.At(calls);
        ASSERT_GT(at, 0);
        // The user's file and his, held, to tell whether either lost its last name.
        const int owners = open(path.c_str(), O_RDONLY | O_CLOEXEC), his = open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(owners, 0);
        ASSERT_GE(his, 0);
        TSaveRun run;
        int fired = 0;
        {
            ScopedFaults faults;
            const int colleague = faults.Arm({TFileCall::Any, at, 0, false, false, false, c.Does});
            if (c.Refused) faults.Arm({TFileCall::Any, readBack, EIO});
            run = Save(path, kNew);
            fired = filefaults::Fired(colleague);
        }
        EXPECT_EQ(fired, 1) << "the colleague did not get to act";
        struct stat info {};
        ASSERT_EQ(fstat(his, &info), 0);
        EXPECT_GT(info.st_nlink, 0u) << "his file was removed: " << run.Error;
        ASSERT_EQ(fstat(owners, &info), 0);
        if (!run.Saved && !c.Replaced) {
            EXPECT_GT(info.st_nlink, 0u) << "a save not done removed the user's file: " << run.Error;
        }
        if (run.Saved) {
            EXPECT_EQ(ReadFileBytes(path), kNew) << "said to be done without the new bytes at the name";
        }
        if (c.Refused) {
            EXPECT_FALSE(run.Saved);
        }
        if (c.Replaced) {
            bool kept = false;
            for (const std::string& name : DirectoryEntries(dir.Path()))
                kept = kept || (std::filesystem::is_regular_file(dir.File(name)) && ReadFileBytes(dir.File(name)) == kNew);
            EXPECT_TRUE(kept) << "the new file was removed: " << run.Error;
        }
        // His file is at the user's name only where he put it there himself.
        if (std::filesystem::is_regular_file(path) && ReadFileBytes(path) == "his own") {
            EXPECT_FALSE(run.Saved);
            EXPECT_TRUE(c.HisAtName) << "the save put his file at the user's name: " << run.Error;
        }
        close(owners);
        close(his);
    }
}

// Save As, or a document, under a name the user chose in a dialog: a free name, or the user's own file the
// question named. A file put at the name after that (another user's, where the test may make one), before
// the save starts or as its new file takes the name, is neither replaced nor removed: the save is refused
// and says whose file is at the name. (Without a dialog, a name free when the save starts is taken as
// chosen free.)
TEST(WriteFileSafelyJournal, AFilePutAtTheNameTheUserChoseIsNeverReplaced) {
    constexpr uid_t kColleague = 4646;
    const uid_t colleague = geteuid() == 0 ? kColleague : geteuid();
    const String kPut = "A file was put at the name while it was being saved.";
    const String kMoved = "The file was replaced or moved while it was being saved.";
    struct Case {
        const char* Name;
        bool Mine;      // the user's own file is at the name when the dialog asks
        bool Chosen;    // the dialog's choice is noted
        bool AtRename;  // he puts his file there as the new file takes the name, else before the save
        const String& Says;
    };
    const Case cases[] = {
        {"a free name, his file put there before the save", false, true, false, kPut},
        {"a free name, his file put there as the new file takes it", false, false, true, kPut},
        {"the user's file the question named, his put in its place before the save", true, true, false, kMoved},
    };
    for (const TNameRule rule : {TNameRule::SaveAs, TNameRule::Document})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rule == TNameRule::SaveAs ? "Save As, " : "a document, ") + c.Name);
            const TempDir dir;
            const std::string path = dir.File("radio.dat");
            auto save = [&] {
                try {
                    WriteFileSafely(path, kNew, nullptr, rule);
                    return TSaveRun{true, String()};
                } catch (const EFCreateError& e) {
                    return TSaveRun{false, e.Message};
                }
            };
            auto put = [&] {
                if (c.Mine) {
                    ASSERT_EQ(rename(path.c_str(), dir.File("mine.dat").c_str()), 0);
                }
                WriteFileBytes(path, "his own");
                ASSERT_EQ(chown(path.c_str(), colleague, colleague), 0);
            };
            // The save's rename of its new file to the name, the first.
            int rename = 0;
            {
                ScopedFaults faults;
                faults.Arm({TFileCall::Any, 100000000, EIO});
                ASSERT_TRUE(save().Saved);
                const std::vector<TFileCall> calls = filefaults::Calls();
                rename = int(std::find(calls.begin(), calls.end(), TFileCall::Rename) - calls.begin()) + 1;
            }
            ASSERT_EQ(unlink(path.c_str()), 0);
            if (c.Mine) WriteFileBytes(path, kOld);
            if (c.Chosen) {
                EXPECT_EQ(ChooseToSave(path), c.Mine);
            }
            if (!c.AtRename) put();
            TSaveRun run;
            {
                ScopedFaults faults;
                if (c.AtRename) faults.Arm({TFileCall::Any, rename, 0, false, false, false, put});
                run = save();
            }
            EXPECT_FALSE(run.Saved);
            EXPECT_EQ(run.Error, "Cannot create file \"" + path + "\". " + c.Says + " The name now holds a file of " +
                                     UserName(colleague) + "'s.");
            EXPECT_EQ(ReadFileBytes(path), "his own");
            if (c.Mine) {
                EXPECT_EQ(ReadFileBytes(dir.File("mine.dat")), kOld);
            }
            EXPECT_EQ(DirectoryEntries(dir.Path()).size(), c.Mine ? 2u : 1u);
        }
}

// A killed save's note on a disk that makes its inode numbers up as it is mounted (a file system in user
// space, which keeps no birth time either), after the disk was mounted again under the same device
// number: a colleague's file, made under the numbers the note records and put under the hidden name the
// killed save left, is never removed by the user's next save.
TEST(WriteFileSafelyJournal, AKilledSavesNoteRemovesNothingOnAnotherMountOfADiskThatMakesItsNumbersUp) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    MadeStateFolder();
    auto disk = [] {
        filefaults::ShowFileSystemsAs(0x65735546);
        filefaults::TellBirthTimes(filefaults::TFileTold::Nothing);
    };
    // Killed at its exchange (or rename), its new file noted.
    KillSave(path, kNew, TFileCall::Rename, 1, 0, disk);
    std::string hidden;
    for (const std::string& name : DirectoryEntries(dir.Path()))
        if (name.rfind(".radio.dat.saving-", 0) == 0) hidden = dir.File(name);
    ASSERT_FALSE(hidden.empty());
    ScopedFaults faults;
    disk();
    filefaults::ShowMountsAsOthers();
    // The colleague's look-alike of what the killed save left, under its numbers.
    const std::string kept = dir.File("kept");
    ASSERT_EQ(rename(hidden.c_str(), kept.c_str()), 0);
    std::string his = hidden;
    if (std::filesystem::is_directory(kept)) {
        ASSERT_EQ(mkdir(hidden.c_str(), 0700), 0);
        his = hidden + "/radio.dat";
        WriteFileBytes(his, "his own");
        ASSERT_TRUE(filefaults::GiveNumberAgain(kept, hidden));
        ASSERT_TRUE(filefaults::GiveNumberAgain(kept + "/radio.dat", his));
    } else {
        WriteFileBytes(his, "his own");
        ASSERT_TRUE(filefaults::GiveNumberAgain(kept, his));
    }
    const TSaveRun run = Save(path, kNew);
    EXPECT_TRUE(run.Saved) << run.Error;
    ASSERT_TRUE(std::filesystem::exists(his)) << "the next save removed his file";
    EXPECT_EQ(ReadFileBytes(his), "his own");
}

// An inode number is given again as soon as it is free: a file made under the number of the file
// that was opened, after that one went, is not it, and a Save of the data does not write it.
TEST(WriteFileSafelyJournal, AFileMadeUnderTheInodeNumberOfTheOpenedOneIsAnotherFile) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    const TFileIdentity opened = RecoverInterruptedSave(path, 1 << 20).File.Identity;
    ASSERT_TRUE(opened.Known());
    if (!opened.Born) GTEST_SKIP() << "the file system keeps no birth times";
    const String refused = "Cannot create file \"" + path +
                           "\". It is no longer the file that was opened (it is now your own file); Save As "
                           "saves over it.";
    // As the file that was opened, made earlier under the same number.
    TFileIdentity earlier = opened;
    earlier.BornNanoseconds = (earlier.BornNanoseconds + 1) % 1000000000u;
    try {
        WriteFileSafely(path, kNew, &earlier);
        ADD_FAILURE() << "saved into another file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, refused);
    }
    EXPECT_EQ(ReadFileBytes(path), kOld);
    TFileIdentity same = opened;
    WriteFileSafely(path, kNew, &same);
    EXPECT_EQ(ReadFileBytes(path), kNew);

    // And for real: the file goes, and files are made until one gets its number.
    const TFileIdentity saved = same;
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::string reused;
    for (int n = 0; n < 500 && reused.empty(); ++n) {
        const std::string made = dir.File("made-" + std::to_string(n));
        WriteFileBytes(made, "another file");
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        if (info.st_ino == saved.Inode) reused = made;
    }
    if (reused.empty()) {
        std::cout << "the file system gave the number to none of 500 new files\n";
        return;
    }
    ASSERT_EQ(rename(reused.c_str(), path.c_str()), 0);
    TFileIdentity before = saved;
    try {
        WriteFileSafely(path, kNew, &before);
        ADD_FAILURE() << "saved into another file of the same inode number";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, refused);
    }
    EXPECT_EQ(ReadFileBytes(path), "another file");
}

// Where a file system keeps no birth time, or no generation either, a colleague who may write the folder
// deletes the owner's 0600 file, makes a file of their own, which gets its inode number at once, and
// renames it onto the name. A caller that keeps only the file's identity tells the two apart by their
// birth times, else their generations, else refuses whatever the name leads to; the window's file, held
// open, keeps its number (its save of the genuine file goes on on any file system, and the next save
// writes the file that save put at the name), and the colleague's file gets another. On a network file
// system that gives file handles (NFS: no birth times, no generations), the colleague deletes the file on
// another machine, where this one's holding it keeps nothing, and the server gives its number to their
// file: the handles tell the two apart. The colleague's file is never written.
// The journal of a killed save in place, which nothing holds open: its old bytes go back into the genuine
// file where a birth time or a generation says it is that very file; where neither is told, nothing is
// put back, the open says that it cannot tell, and so does the next save, which sets the journal aside
// and writes nothing (the save after it writes the file). The colleague's copy of the torn bytes, made
// under the number the kill freed, is never written from the journal, which is kept, or, where the owner's
// file is known to be gone, set aside and named, by a save as by an open (the save writes nothing then).
TEST(WriteFileSafelyJournal, AFileMadeLaterUnderTheOpenedFilesNumberIsToldApartOnAnyFileSystem) {
    using filefaults::TFileTold;
    constexpr uid_t kColleague = 4646;
    const uid_t colleague = geteuid() == 0 ? kColleague : geteuid();
    const String theirs = "the colleague's file";
    struct Case {
        const char* Name;
        TFileTold BirthTimes, Generations, Handles;
        bool Told; // the identity alone tells the file apart
    };
    const Case cases[] = {
        {"birth times", TFileTold::OwnNumber, TFileTold::Nothing, TFileTold::Nothing, true},
        {"generations only", TFileTold::Nothing, TFileTold::OwnNumber, TFileTold::Nothing, true},
        {"neither", TFileTold::Nothing, TFileTold::Nothing, TFileTold::Nothing, false},
        {"handles, the number given again by another machine", TFileTold::Nothing, TFileTold::Nothing,
         TFileTold::OwnNumber, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string path = dir.File("radio.dat"), gone = dir.File("gone.dat"),
                          made = dir.File("theirs.dat");
        const String prefix = "Cannot create file \"" + path + "\". ";
        const String another = prefix + "It is no longer the file that was opened (it is now a file of " +
                               UserName(colleague) + "'s); Save As saves over it.";
        const String cannotTell =
            prefix + "The program cannot tell whether it is still the file that was opened: the file "
                     "system keeps neither when a file was made nor its inode's generation; Save As "
                     "saves over it.";
        ScopedFaults faults;
        const auto tell = [&c] {
            filefaults::TellBirthTimes(c.BirthTimes);
            filefaults::TellGenerations(c.Generations);
            filefaults::TellHandles(c.Handles);
        };
        tell();
        // The refusal of a save of `file` (an identity alone, or a file held open), "" for none.
        auto save = [&](auto& file) -> String {
            try {
                if constexpr (std::is_same_v<std::decay_t<decltype(file)>, TFileIdentity>)
                    WriteFileSafely(path, kNew, &file);
                else
                    WriteFileSafely(path, kNew, file);
                return String();
            } catch (const EFCreateError& e) {
                return e.Message;
            }
        };
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        // The genuine file, by its identity alone, and held open.
        TFileIdentity identity = RecoverInterruptedSave(path, 1 << 20).File.Identity;
        EXPECT_EQ(save(identity), c.Told ? String() : cannotTell);
        EXPECT_EQ(ReadFileBytes(path), c.Told ? kNew : kOld);
        WriteFileBytes(path, kOld);
        TOpenedFile opened = RecoverInterruptedSave(path, 1 << 20).File;
        ASSERT_TRUE(opened.Held());
        EXPECT_EQ(save(opened), String());
        EXPECT_EQ(ReadFileBytes(path), kNew);
        EXPECT_EQ(save(opened), String());
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_TRUE(opened.Held());
        EXPECT_EQ(opened.Identity.Inode, saved.st_ino);

        // The colleague's file (the owner's is moved aside, which keeps its number really taken: the seam
        // alone gives it again, where nothing holds it).
        ASSERT_EQ(rename(path.c_str(), gone.c_str()), 0);
        WriteFileBytes(made, theirs);
        ASSERT_EQ(chmod(made.c_str(), 0666), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(made.c_str(), colleague, colleague), 0);
        }
        ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
        EXPECT_FALSE(filefaults::GiveNumberAgain(gone, path)) << "the held file's number was given again";
        EXPECT_EQ(save(opened), another);
        if (c.Handles != TFileTold::Nothing) {
            ASSERT_TRUE(filefaults::GiveNumberAgainElsewhere(gone, path));
            EXPECT_EQ(save(opened), another);
        }
        // Once it is let go, a caller with its identity alone.
        identity = opened.Identity;
        opened.Close();
        ASSERT_TRUE(filefaults::GiveNumberAgain(gone, path));
        struct stat reused {};
        ASSERT_EQ(filecalls::LStat(path.c_str(), &reused), 0);
        EXPECT_EQ(reused.st_ino, identity.Inode);
        EXPECT_EQ(save(identity), c.Told ? another : cannotTell);
        EXPECT_EQ(ReadFileBytes(path), theirs);
        ASSERT_EQ(lstat(path.c_str(), &reused), 0);
        EXPECT_EQ(reused.st_mode & 07777, 0666u);
        EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"gone.dat", "radio.dat"}));

        // The journal: the owner's file, of two names so that it is saved in place, torn by a killed save.
        filefaults::Clear();
        tell();
        const String old = String(1500, 'o');
        const std::string second = dir.File("second.dat");
        auto killed = [&] {
            for (const std::string& name : DirectoryEntries(dir.Path()))
                unlink(dir.File(name).c_str());
            WriteFileBytes(path, old);
            EXPECT_EQ(chmod(path.c_str(), 0644), 0);
            EXPECT_EQ(link(path.c_str(), second.c_str()), 0);
            KillSave(path, kNew, TFileCall::Truncate, 1, 0, tell);
            const String torn = ReadFileBytes(path);
            EXPECT_TRUE(torn != old && torn != kNew);
            EXPECT_EQ(StateJournals().size(), 1u);
            return torn;
        };
        const String cannotTellTorn =
            "A save of it did not finish, and the program cannot tell whether it is still the file that "
            "save was writing: the file system keeps neither when a file was made nor its inode's generation";
        String torn = killed();
        TSaveRecovery recovery = RecoverInterruptedSave(path, 1 << 20);
        EXPECT_EQ(recovery.Restored, c.Told);
        EXPECT_EQ(recovery.Torn, c.Told ? TPutBackLeft::None : TPutBackLeft::CannotTell);
        EXPECT_EQ(ReadFileBytes(path), c.Told ? old : torn);
        if (!c.Told) {
            const std::vector<std::string> journals = StateJournals();
            ASSERT_EQ(journals.size(), 1u);
            const std::string journal = savejournal::StateFolder() + journals[0];
            EXPECT_EQ(recovery.Kept, journal);
            // The save of the file that was opened writes nothing while the journal is there.
            const String aside = journal + ".set-aside-1";
            EXPECT_EQ(save(recovery.File),
                      prefix + cannotTellTorn + ". Nothing was written; its journal was set aside as \"" +
                          aside + "\", with the file's contents before and after that save in \"" + aside +
                          ".before.dat\" and \"" + aside + ".after.dat\", and a save now writes the file.");
            EXPECT_EQ(ReadFileBytes(path), torn);
            EXPECT_EQ(ReadFileBytes(aside + ".before.dat"), old);
            EXPECT_EQ(ReadFileBytes(aside + ".after.dat"), kNew);
            EXPECT_EQ(save(recovery.File), String());
            EXPECT_EQ(ReadFileBytes(path), kNew);
        }
        EXPECT_EQ(StateJournals().size(), c.Told ? 0u : 3u);
        recovery = TSaveRecovery();
        std::filesystem::remove_all(savejournal::StateFolder());

        // Killed again; the colleague copies the torn bytes into a file of their own, which gets the
        // number the kill freed, and renames it onto the name.
        std::vector<std::string> journals;
        const auto theirsUnderTheNumber = [&] {
            filefaults::Clear();
            tell();
            torn = killed();
            journals = StateJournals();
            ASSERT_EQ(rename(path.c_str(), gone.c_str()), 0);
            ASSERT_EQ(unlink(second.c_str()), 0);
            WriteFileBytes(made, torn);
            ASSERT_EQ(chmod(made.c_str(), 0666), 0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(made.c_str(), colleague, colleague), 0);
            }
            ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
            ASSERT_TRUE(filefaults::GiveNumberAgain(gone, path));
        };
        ASSERT_NO_FATAL_FAILURE(theirsUnderTheNumber());
        recovery = RecoverInterruptedSave(path, 1 << 20);
        EXPECT_FALSE(recovery.Restored);
        const bool known = c.Told || c.Handles != TFileTold::Nothing;
        EXPECT_EQ(recovery.Torn, known ? TPutBackLeft::None : TPutBackLeft::CannotTell);
        EXPECT_EQ(ReadFileBytes(path), torn);
        if (c.Told) {
            // The owner's file is known to be gone: its journal is set aside with what it holds, and
            // named once.
            const std::string aside = savejournal::StateFolder() + journals[0] + ".set-aside-1";
            EXPECT_TRUE(recovery.Aside.Gone);
            EXPECT_EQ(recovery.LeftAlone, aside);
            EXPECT_EQ(recovery.Reason, "the file it was written for is gone");
            EXPECT_EQ(ReadFileBytes(recovery.Aside.Before), old);
            EXPECT_EQ(ReadFileBytes(recovery.Aside.After), kNew);
            recovery = RecoverInterruptedSave(path, 1 << 20);
            EXPECT_EQ(recovery.LeftAlone, "");
            EXPECT_EQ(StateJournals().size(), 3u);
            EXPECT_EQ(ReadFileBytes(path), torn);
            // A save that finds it first says so as the open does, and writes nothing; the next writes.
            std::filesystem::remove_all(savejournal::StateFolder());
            ASSERT_NO_FATAL_FAILURE(theirsUnderTheNumber());
            const std::string again = savejournal::StateFolder() + journals[0] + ".set-aside-1";
            TFileIdentity none;
            EXPECT_EQ(save(none),
                      prefix +
                          "A save that did not finish left a journal that no longer fits the "
                          "file: the file it was written for is gone. Nothing was written; its "
                          "journal was set aside as \"" +
                          again + "\", with the file's contents before and after that save in \"" + again +
                          ".before.dat\" and \"" + again + ".after.dat\", and a save now writes the file.");
            EXPECT_EQ(ReadFileBytes(path), torn);
            EXPECT_EQ(save(none), String());
            EXPECT_EQ(ReadFileBytes(path), kNew);
        } else {
            EXPECT_EQ(StateJournals(), journals);
            EXPECT_EQ(ReadFileBytes(path), torn);
        }
        std::filesystem::remove_all(savejournal::StateFolder());
    }
}

// The window's file holds the handle that the file system gives the file (this machine's disk, and tmpfs
// where /dev/shm is one; a file system that gives none is passed over): the same through a save in place,
// the new file's once a save has replaced it, each the handle that the name leads to.
TEST(WriteFileSafelyJournal, TheHeldFilesHandleIsThatOfTheFileItHoldsThroughEachKindOfSave) {
    // The handle of the file at `path`, as the system gives it by the name.
    auto byName = [](const std::string& path) {
        TFileHandle handle;
        std::vector<unsigned char> buffer(sizeof(file_handle) + MAX_HANDLE_SZ);
        auto* got = reinterpret_cast<file_handle*>(buffer.data());
        got->handle_bytes = MAX_HANDLE_SZ;
        int mount = 0;
        if (name_to_handle_at(AT_FDCWD, path.c_str(), got, &mount, 0) == 0)
            handle = {true, got->handle_type,
                      String(reinterpret_cast<const char*>(got->f_handle), got->handle_bytes)};
        return handle;
    };
    TempDir disk;
    struct TShm {
        std::string Path;
        ~TShm() {
            std::error_code ignored;
            if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
        }
    } shm;
    std::vector<std::string> folders{disk.Path()};
    struct statfs info {};
    char made[] = "/dev/shm/kov571-handles-XXXXXX";
    if (statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC && mkdtemp(made) != nullptr)
        folders.push_back(shm.Path = made);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string path = folder + "/radio.dat", other = folder + "/other.dat";
        WriteFileBytes(path, kOld);
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        TOpenedFile opened = RecoverInterruptedSave(path, 1 << 20).File;
        const TFileHandle first = byName(path);
        if (!first.Given) {
            std::cout << folder << ": the file system gives no handles\n";
            continue;
        }
        EXPECT_EQ(opened.Handle(), first);
        // In place, as the file has another name.
        WriteFileSafely(path, kNew, opened);
        EXPECT_EQ(byName(path), first);
        EXPECT_EQ(opened.Handle(), first);
        ASSERT_EQ(unlink(other.c_str()), 0);
        WriteFileSafely(path, kOld, opened);
        const TFileHandle replaced = byName(path);
        EXPECT_NE(replaced, first);
        EXPECT_EQ(opened.Handle(), replaced);
        WriteFileSafely(path, kNew, opened);
        EXPECT_EQ(ReadFileBytes(path), kNew);
    }
}

// The path of the system's program `name` (on the PATH, or in /sbin or /usr/sbin), "" for none.
std::string SystemProgram(const std::string& name) {
    const char* path = getenv("PATH");
    const std::string folders = std::string(path != nullptr ? path : "") + ":/sbin:/usr/sbin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string program = folders.substr(at, colon - at) + "/" + name;
        if (colon > at && access(program.c_str(), X_OK) == 0) return program;
        at = colon + 1;
    }
    return std::string();
}

// Runs a program, its output thrown away: whether it ended well.
bool RunQuietly(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const int none = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(none, fd);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the process may mount a disk image: the superuser's CAP_SYS_ADMIN, and a loop device to be had.
bool MayMountLoopDisks() {
    if (geteuid() != 0) return false;
    const std::string status = ReadFileBytes("/proc/self/status");
    const std::size_t at = status.find("CapEff:");
    if (at == std::string::npos) return false;
    const std::uint64_t effective = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    if ((effective & (std::uint64_t(1) << 21)) == 0) return false; // CAP_SYS_ADMIN
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return false;
    close(control);
    return true;
}

// A disk image made by the system's `mkfs` program with `options`, of `size` bytes, and the empty
// folder to mount it on; a program that is missing or fails is a failure.
struct TDiskImage {
    TempDir Dir;
    std::string Image = Dir.File("disk.img"), Disk = Dir.File("disk"), Mounter = SystemProgram("mount");
    void Make(const std::string& mkfs, off_t size, std::vector<std::string> options) {
        const std::string program = SystemProgram(mkfs);
        ASSERT_FALSE(program.empty()) << mkfs << " is not installed";
        ASSERT_FALSE(Mounter.empty()) << "mount is not installed";
        ASSERT_EQ(mkdir(Disk.c_str(), 0755), 0);
        WriteFileBytes(Image, std::string());
        ASSERT_EQ(truncate(Image.c_str(), size), 0);
        options.insert(options.begin(), program);
        options.push_back(Image);
        ASSERT_TRUE(RunQuietly(options)) << mkfs << " cannot make the disk";
    }
};

// Runs `body` in a child process with a mount namespace of its own, which takes away what it mounts
// whatever becomes of the child: what it reports (through `report`, which ends the child), "X" and why
// where it could not run, or "F" and how it ended where it crashed or ended otherwise than by `report`.
std::string InMountNamespaceOfItsOwn(const std::function<void(const std::function<void(const std::string&)>&)>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "Xno pipe";
    const pid_t child = fork();
    if (child < 0) return "Xno child";
    if (child == 0) {
        close(pipeFds[0]);
        const std::function<void(const std::string&)> report = [&](const std::string& text) {
            const ssize_t written = write(pipeFds[1], text.data(), text.size());
            _exit(written != ssize_t(text.size()) ? 1 : !text.empty() && text[0] == 'X' ? kChildCannot : 0);
        };
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report("Xno mount namespace of its own");
        body(report);
        report("");
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "Fthe child was not waited for";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool cannot = !text.empty() && text[0] == 'X';
    if ((code == 0 && !text.empty() && !cannot) || (code == kChildCannot && cannot)) return text;
    return "F" + ChildEnd(status, text);
}

// On a small ext2 disk made with 128-byte inodes (no birth times), which gives the lowest free inode
// number to the next file made, that of a file deleted just now too: in a folder anyone may write, the
// colleague deletes the owner's 0600 file, makes a 0666 file of their own and renames it onto the name. The
// file the owner opened and holds keeps its number, so the colleague's file gets another, and the owner's
// Save is refused; a caller with the file's identity alone sees the number given again, and the inode's
// generation tells the files apart. The colleague's file is never written, and, once the owner lets go of
// the file, the disk unmounts. The disk is mounted in a mount namespace of a child's own, which takes it
// away whatever becomes of the child.
// A save in place of the owner's file of two names, killed half-way, leaves its journal, and nothing holds
// the file: the colleague copies the torn bytes into a file of their own, deletes both names of the
// owner's, which frees its number for their file, and renames theirs onto the name. The owner's open puts
// nothing back into it and keeps the journal, as the generation tells the files apart; where the file
// system told neither a generation nor a birth time (the seam hides the generation, and the handle that
// carries it), the open says that it cannot tell, and the owner's save, in place as a user's is (a user
// may not give a file away), writes nothing either. Where the generation tells that the owner's file is
// gone, the journal is set aside with what it holds, and named.
// A save in place killed half-way, then the disk mounted again under another device number (another disk
// holds the loop device it had) at another folder, as a USB disk plugged into another port is: the open
// finds the journal by the identity the disk keeps and the file's path within it, and puts the old
// contents back. The disk was a copy of the torn disk, made while that was away: the journal is kept,
// and the disk itself, back under another device number still, is put back too; a later save of the
// copy that looks torn (its blocks the old bytes' or the new ones') is its own, and stays. A copy
// mounted while no other disk is, which gets the very device number the disk had, takes nothing from
// the disk: the journal goes back into it and is kept, and the disk, back, is put back too. With the
// copy and the disk mounted at once, the copy, which the journal fits as well as the disk at the
// path it recorded, says that the program cannot tell; a save of the copy writes it and leaves the
// journal where it is, and the disk's open puts the disk's old contents back.
// Where the test may mount a disk, a disk that cannot be made or mounted is a failure.
TEST(WriteFileSafelyOnExt2, AFileMadeUnderTheOpenedFilesNumberIsNeverWritten) {
    constexpr uid_t kColleague = 4646;
    if (!MayMountLoopDisks())
        GTEST_SKIP() << "mounting a disk image needs the superuser's CAP_SYS_ADMIN and /dev/loop-control";
    TDiskImage made;
    ASSERT_NO_FATAL_FAILURE(made.Make("mkfs.ext2", 1 << 20, {"-q", "-F", "-I", "128", "-N", "64", "-b", "1024"}));
    TDiskImage spare;
    ASSERT_NO_FATAL_FAILURE(spare.Make("mkfs.ext2", 1 << 20, {"-q", "-F", "-I", "128", "-N", "64", "-b", "1024"}));
    const std::string &image = made.Image, &disk = made.Disk, &mounter = made.Mounter;
    const std::string shared = disk + "/shared", path = shared + "/radio.dat",
                      second = shared + "/second.dat", again = made.Dir.File("again");
    const String theirs = "the colleague's file";

    const std::string text = InMountNamespaceOfItsOwn([&](const auto& report) {
        if (!RunQuietly({mounter, "-o", "loop", image, disk})) report("Xthe disk cannot be mounted here");
        struct statx info {};
        if (mkdir(shared.c_str(), 0777) != 0 || chmod(shared.c_str(), 0777) != 0 ||
            statx(AT_FDCWD, shared.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) != 0)
            report("Xthe disk is not as made");
        // The colleague's steps, in the folder (those above it are not theirs to enter): the number of
        // the file they made of `bytes`, once they deleted the names `names` of the owner's.
        auto colleague = [&](const std::string& bytes, const std::vector<std::string>& names) -> ino_t {
            const pid_t as = fork();
            if (as == 0) {
                bool deleted = chdir(shared.c_str()) == 0 && setgroups(0, nullptr) == 0 &&
                               setresgid(kColleague, kColleague, kColleague) == 0 &&
                               setresuid(kColleague, kColleague, kColleague) == 0;
                for (const std::string& name : names)
                    deleted = deleted && unlink(name.c_str()) == 0;
                const int made = deleted ? open("theirs.dat", O_WRONLY | O_CREAT | O_EXCL, 0666) : -1;
                _exit(made >= 0 && write(made, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                              fchmod(made, 0666) == 0 && rename("theirs.dat", "radio.dat") == 0
                          ? 0
                          : 1);
            }
            int status = 0;
            struct stat at {};
            if (as < 0 || waitpid(as, &status, 0) != as || status != 0 || lstat(path.c_str(), &at) != 0)
                report("Xthe colleague could not make their file");
            return at.st_ino;
        };
        auto save = [&](auto& file) -> std::string {
            try {
                if constexpr (std::is_same_v<std::decay_t<decltype(file)>, TFileIdentity>)
                    WriteFileSafely(path, kNew, &file);
                else
                    WriteFileSafely(path, kNew, file);
                return "saved";
            } catch (const EFCreateError& e) {
                return e.Message;
            }
        };
        std::string text = "S";
        WriteFileBytes(path, kOld);
        chmod(path.c_str(), 0600);
        {
            TOpenedFile opened = RecoverInterruptedSave(path, 1 << 20).File;
            text += save(opened) + "\n";
            // The number the save freed goes to another file, so that the file held has the lowest
            // number free once it is deleted.
            WriteFileBytes(shared + "/other.dat", std::string());
            text += colleague(theirs, {"radio.dat"}) == opened.Identity.Inode ? "the same number\n"
                                                                              : "another number\n";
            text += save(opened) + "\n";
            text += ReadFileBytes(path) + "\n";
        }
        unlink(path.c_str());
        WriteFileBytes(path, kOld);
        chmod(path.c_str(), 0600);
        TFileIdentity identity = RecoverInterruptedSave(path, 1 << 20).File.Identity;
        text += colleague(theirs, {"radio.dat"}) == identity.Inode ? "the same number\n" : "another number\n";
        text += save(identity) + "\n";
        text += ReadFileBytes(path) + "\n";

        // The journal.
        const String old = String(1500, 'o');
        // The owner's file of two names made afresh with the old bytes, and a save of it killed
        // after its first block; `told` runs in the killed child first.
        const auto killASave = [&](const std::function<void()>& told) {
            std::filesystem::remove_all(savejournal::StateFolder());
            unlink(path.c_str());
            unlink(second.c_str());
            WriteFileBytes(path, old);
            if (chmod(path.c_str(), 0644) != 0 || link(path.c_str(), second.c_str()) != 0)
                report("Xthe owner's file could not be made");
            if (KillSaveInChild(path, kNew, {TFileCall::Truncate, 1, 0, false, false, true}, told) != "S")
                report("Xthe save was not killed");
        };
        for (const bool hidden : {false, true}) {
            text += hidden ? "neither told:\n" : "as the disk tells:\n";
            const auto told = [hidden] {
                if (!hidden) return;
                filefaults::TellGenerations(filefaults::TFileTold::Nothing);
                filefaults::TellHandles(filefaults::TFileTold::Nothing);
            };
            filefaults::Clear();
            told();
            killASave(told);
            struct stat owners {};
            lstat(path.c_str(), &owners);
            const String torn = ReadFileBytes(path);
            text += torn != old && torn != kNew ? "torn\n" : "not torn\n";
            const std::vector<std::string> journals = DirectoryEntries(savejournal::StateFolder());
            text += colleague(torn, {"radio.dat", "second.dat"}) == owners.st_ino ? "the same number\n"
                                                                                  : "another number\n";
            TSaveRecovery recovery = RecoverInterruptedSave(path, 1 << 20);
            text += String(recovery.Restored ? "put back" : "not put back") + ", " +
                    PutBackLeftName(recovery.Torn) + "\n";
            text += ReadFileBytes(path) == torn ? "theirs as they made it\n" : "written\n";
            const std::vector<std::string> now = DirectoryEntries(savejournal::StateFolder());
            const std::string aside = journals.empty() ? std::string() : journals[0] + ".set-aside-1";
            text += now == journals ? "journal kept\n"
                    : recovery.Aside.Gone && recovery.LeftAlone == savejournal::StateFolder() + aside &&
                            now == std::vector<std::string>{aside, aside + ".after.dat", aside + ".before.dat"}
                        ? "journal set aside, named\n"
                        : "journal gone\n";
            if (hidden) {
                filefaults::Arm({TFileCall::Chown, 1, EPERM, true});
                const std::string refused = save(recovery.File);
                text +=
                    refused.rfind("Cannot create file \"" + path +
                                      "\". A save of it did not finish, and the program cannot tell whether "
                                      "it is still the file that save was writing",
                                  0) == 0
                        ? "save refused: cannot tell\n"
                        : refused + "\n";
                text += ReadFileBytes(path) == torn ? "theirs as they made it\n" : "written\n";
            }
        }
        // Mounted again under another device number, at another folder.
        filefaults::Clear();
        killASave(nullptr);
        text += ReadFileBytes(path) != old ? "torn\n" : "not torn\n";
        struct stat first {}, then{};
        lstat(disk.c_str(), &first);
        text += umount(disk.c_str()) == 0 ? "unmounted\n" : "busy\n";
        // The torn file as the disk keeps it a while after the kill, and a copy of the whole disk.
        const std::string debugfs = SystemProgram("debugfs"), clone = made.Dir.File("clone.img");
        const auto copy = [&] {
            std::error_code copied;
            if (debugfs.empty() ||
                !RunQuietly(
                    {debugfs, "-w", "-R", "set_inode_field shared/radio.dat ctime @1577836800", image}) ||
                !std::filesystem::copy_file(image, clone, std::filesystem::copy_options::overwrite_existing,
                                            copied))
                report("Xthe disk could not be copied");
        };
        copy();
        const std::string moved = again + "/shared/radio.dat";
        auto mounted = [&](const std::string& which) {
            if (!RunQuietly({mounter, "-o", "loop", which, again}))
                report("Xthe disk could not be mounted again");
            lstat(again.c_str(), &then);
            text += then.st_dev != first.st_dev ? "another device\n" : "the same device\n";
        };
        auto opened = [&] {
            const TSaveRecovery recovery = RecoverInterruptedSave(moved, 1 << 20);
            text += recovery.Restored ? "put back\n"
                                      : String("not put back, ") + PutBackLeftName(recovery.Torn) + "\n";
        };
        if (mkdir(again.c_str(), 0755) != 0 || !RunQuietly({mounter, "-o", "loop", spare.Image, spare.Disk}))
            report("Xthe disk could not be mounted again");
        mounted(clone);
        opened();
        text += ReadFileBytes(moved) == old ? "the old contents\n" : "other contents\n";
        text += DirectoryEntries(savejournal::StateFolder()).empty() ? "no journal\n" : "a journal kept\n";
        // A later save of the copy whose every block is the old bytes' or the new ones', as a torn
        // file's are, is its own.
        const String mixed = kNew.substr(0, 512) + old.substr(512);
        try {
            WriteFileSafely(moved, mixed);
            text += "saved\n";
        } catch (const EFCreateError& e) {
            text += e.Message + "\n";
        }
        {
            const TSaveRecovery recovery = RecoverInterruptedSave(moved, 1 << 20);
            text += recovery.Restored ? "put back\n" : "not put back\n";
        }
        text += ReadFileBytes(moved) == mixed ? "as saved\n" : "other contents\n";
        text += umount(again.c_str()) == 0 ? "unmounted\n" : "busy\n";
        // The disk itself back, still torn.
        mounted(image);
        opened();
        text += ReadFileBytes(moved) == old ? "the old contents\n" : "other contents\n";
        umount(spare.Disk.c_str());
        text += umount(again.c_str()) == 0 ? "unmounted\n" : "busy\n";
        // Torn again, and a copy of it mounted while it is away with no other disk mounted first: the
        // copy gets the very device number the disk had. The disk itself, back, is put back too.
        if (!RunQuietly({mounter, "-o", "loop", image, disk})) report("Xthe disk could not be mounted again");
        killASave(nullptr);
        text += ReadFileBytes(path) != old ? "torn\n" : "not torn\n";
        lstat(disk.c_str(), &first);
        text += umount(disk.c_str()) == 0 ? "unmounted\n" : "busy\n";
        copy();
        mounted(clone);
        opened();
        text += umount(again.c_str()) == 0 ? "unmounted\n" : "busy\n";
        mounted(image);
        opened();
        text += ReadFileBytes(moved) == old ? "the old contents\n" : "other contents\n";
        text += umount(again.c_str()) == 0 ? "unmounted\n" : "busy\n";
        // Torn again, and the copy and the disk mounted at once, the disk at its place: the copy, which
        // the journal fits as well as the disk, says that the program cannot tell, and a save of it
        // writes it and leaves the journal to the disk, which is put back.
        if (!RunQuietly({mounter, "-o", "loop", image, disk})) report("Xthe disk could not be mounted again");
        killASave(nullptr);
        lstat(disk.c_str(), &first);
        text += umount(disk.c_str()) == 0 ? "unmounted\n" : "busy\n";
        copy();
        mounted(clone);
        if (!RunQuietly({mounter, "-o", "loop", image, disk})) report("Xthe disk could not be mounted again");
        opened();
        try {
            WriteFileSafely(moved, kNew);
            text += "the copy saved\n";
        } catch (const EFCreateError& e) {
            text += e.Message + "\n";
        }
        text += RecoverInterruptedSave(path, 1 << 20).Restored ? "the disk put back\n"
                                                               : "the disk not put back\n";
        text += ReadFileBytes(path) == old && ReadFileBytes(moved) == kNew ? "the disk's old contents\n"
                                                                           : "other contents\n";
        umount(disk.c_str());
        text += umount(again.c_str()) == 0 ? "unmounted" : "busy";
        report(text);
    });
    ASSERT_FALSE(text.empty()) << "the child ended without a word";
    ASSERT_NE(text[0], 'X') << text.substr(1);
    const std::string another = "Cannot create file \"" + path +
                                "\". It is no longer the file that was opened (it is now a file of " +
                                UserName(kColleague) + "'s); Save As saves over it.";
    const std::string journal = "torn\nthe same number\nnot put back, ";
    EXPECT_EQ(text,
              "Ssaved\nanother number\n" + another + "\n" + theirs + "\nthe same number\n" + another + "\n" +
                  theirs + "\nas the disk tells:\n" + journal +
                  "none\ntheirs as they made it\njournal set aside, named\nneither told:\n" + journal +
                  "cannot tell\ntheirs as they made it\njournal kept\nsave refused: cannot tell\ntheirs "
                  "as they made it\ntorn\nunmounted\nanother device\nput back\nthe old contents\na "
                  "journal kept\nsaved\nnot put back\nas saved\nunmounted\nanother device\nput back\nthe "
                  "old contents\nunmounted\ntorn\nunmounted\nthe same device\nput back\nunmounted\nthe same "
                  "device\nput back\nthe old contents\nunmounted\nunmounted\nthe same device\nnot put back, "
                  "cannot tell\nthe copy saved\nthe disk put back\nthe disk's old contents\nunmounted");
}

// A name that leads to a pipe (or another thing that is not a file) is never opened, which would
// hold the program until someone writes into the pipe: the open and the save say what it is.
TEST(WriteFileSafelyJournal, ANameThatLeadsToAPipeIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0666), 0);
    ASSERT_EQ(symlink("pipe", dir.File("link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    struct Case {
        const char* Name;
        String Why;
    };
    const Case cases[] = {{"pipe", "It is a pipe, not a file."},
                          {"link", "It is a pipe, not a file."},
                          {"folder", "Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File(c.Name);
        try {
            RecoverInterruptedSave(path, 1 << 20);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, "Cannot open file \"" + path + "\". " + c.Why);
        }
        // Without reading, the look for a killed save is silent.
        EXPECT_FALSE(RecoverInterruptedSave(path).Read);
        const TSaveRun run = Save(path, kNew);
        EXPECT_EQ(run.Error, "Cannot create file \"" + path + "\". " + c.Why);
        try {
            CheckFileCanBeWritten(path);
            ADD_FAILURE() << "taken for a file to write";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message, "Cannot create file \"" + path + "\". " + c.Why);
        }
    }
    struct stat info {};
    ASSERT_EQ(lstat(dir.File("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"folder", "link", "pipe"}));
    // A name that is not there is no file to open.
    try {
        RecoverInterruptedSave(dir.File("none"), 1 << 20);
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file \"" + dir.File("none") + "\". No such file or directory");
    }
}

// A killed save's journal that cannot be written now (the state folder's file system mounted
// read-only after an error): the open goes on with the file as it is and says that a save did not
// finish and why its old contents were not put back; the journal stays for a later open.
TEST(WriteFileSafelyJournal, AJournalThatCannotBeWrittenNowIsReportedWithTheTornFile) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const String old = String(1500, 'o');
    folder.Reset(old);
    KillSave(folder.Path(), kNew, TFileCall::Truncate);
    const String torn = ReadFileBytes(folder.Path());
    ASSERT_NE(torn, old);
    const std::vector<std::string> journals = StateJournals();
    ASSERT_EQ(journals.size(), 1u);
    TSaveRecovery recovery;
    {
        ScopedFaults faults;
        TFileFault readOnly{TFileCall::Open, 1, EROFS};
        readOnly.Name = journals[0];
        faults.Arm(readOnly);
        recovery = OpenedWithoutRefusal(folder.Path());
    }
    EXPECT_FALSE(recovery.Restored);
    EXPECT_EQ(recovery.Torn, TPutBackLeft::Failed);
    EXPECT_EQ(recovery.Kept, savejournal::StateFolder() + journals[0]);
    EXPECT_EQ(recovery.Why, "its journal \"" + savejournal::StateFolder() + journals[0] +
                                "\" cannot be written: Read-only file system");
    EXPECT_EQ(ReadFileBytes(folder.Path()), torn);
    EXPECT_EQ(StateJournals(), journals);
    // Once it can be, the old contents go back.
    EXPECT_TRUE(OpenedWithoutRefusal(folder.Path()).Restored);
    EXPECT_EQ(folder.Bytes(), old);
}

// A complete journal of the file whose lengths add up but whose checksum fails, where its old bytes
// are due to go back (every block of the file is theirs, its length between theirs and the new ones'),
// is checked a piece at a time, never held whole, and set aside without files of what it holds:
// nothing in it is believed.
TEST(WriteFileSafelyJournal, ADamagedJournalIsCheckedInPiecesAndNothingOfItIsWrittenOut) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset(String(kOld.size(), '\0'));
    const std::string state = MadeStateFolder();
    const std::string journal = state + JournalNamesOf(folder.Path())[0];
    constexpr std::uint64_t kHalf = std::uint64_t(32) << 20;
    std::string header = JournalHeaderFor(folder.Path(), 0, 16, 2 * kHalf - 16);
    Put64(header, 1);
    ASSERT_EQ(header.size(), 80u);
    const ino_t planted = PlantJournal(journal, header, off_t(80 + 2 * kHalf + 8), true);
    TJournalReads reads;
    const TSaveRecovery recovery = OpenCountingReads(folder.Path(), planted, reads);
    EXPECT_GE(reads.Count, std::size_t(2 * kHalf >> 20)) << "the journal was read in larger pieces";
    EXPECT_GE(reads.Bytes, 2 * kHalf) << "the journal was not checked whole";
    EXPECT_LT(reads.MostHeld, std::size_t(8) << 20) << "the journal was held whole";
    EXPECT_TRUE(recovery.Aside.Damaged);
    EXPECT_EQ(recovery.LeftAlone, journal + ".set-aside-1");
    EXPECT_EQ(recovery.Aside.Before, "");
    EXPECT_EQ(recovery.Aside.After, "");
    EXPECT_EQ(DirectoryEntries(state), std::vector<std::string>{ExtractFileName(journal) + ".set-aside-1"});
    EXPECT_EQ(folder.Bytes(), String(kOld.size(), '\0'));
    std::filesystem::remove_all(state);
}

// A journal of the file recorded on another mount (here of the earlier version, which names none: after
// a restart, every journal is), which the file leaves as it is there, is read no further than what
// tells so: its header and path, and of its old and new bytes only as much as the file is long, up to
// the first block that fits neither. The file holds neither, nor what a kill leaves, by its length
// alone; or it holds the new bytes whole (a save that finished, killed before it dropped its journal),
// the old bytes being many; or it was written since, its length between theirs.
TEST(WriteFileSafelyJournal, AJournalLeftAsItIsOnAnotherMountIsReadOnlyAsFarAsTheFileIsLong) {
    constexpr std::uint64_t kHalf = std::uint64_t(32) << 20;
    struct Case {
        const char* Name;
        String File;
        std::uint64_t Old, New;
    };
    const String saved(kOld.size(), '\0');
    const Case cases[] = {{"neither length", kOld, kHalf, kHalf},
                          {"the new bytes whole", saved, 2 * kHalf - saved.size(), saved.size()},
                          {"written since", kOld, 16, 2 * kHalf - 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset(c.File);
        const std::string state = MadeStateFolder();
        const std::string journal = state + JournalNamesOf(folder.Path())[0];
        const std::string path = folder.Path();
        std::string header = JournalHeaderFor(path, path.size(), c.Old, c.New);
        Put64(header, ChecksumOfZeros(JournalChecksum(path, JournalChecksum(header)), c.Old + c.New));
        const off_t size = off_t(header.size() + path.size() + c.Old + c.New + 8);
        const ino_t planted = PlantJournal(journal, header + path, size, true);
        TJournalReads reads;
        const TSaveRecovery recovery = OpenCountingReads(path, planted, reads);
        EXPECT_LE(reads.Bytes, header.size() + 8u + path.size() + 2 * c.File.size())
            << "the journal was read past what the file's length asks";
        EXPECT_LT(reads.MostHeld, std::size_t(8) << 20) << "the journal was held";
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(recovery.Torn, TPutBackLeft::None);
        EXPECT_EQ(recovery.LeftAlone, "");
        EXPECT_EQ(folder.Bytes(), c.File);
        EXPECT_EQ(DirectoryEntries(state), std::vector<std::string>{ExtractFileName(journal)});
        struct stat info {};
        EXPECT_EQ(stat(journal.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, size);
        std::filesystem::remove_all(state);
    }
}

// A journal that an earlier version of the program wrote ("KOVSAVE3") recorded the file's birth time,
// or, on a file system that keeps none, its device, and never its inode's generation nor its mount. Where
// it recorded a birth time, its old bytes go back into the file the kill left torn, as they always did,
// and it is kept, as where they went back into a copy of the disk; where it did
// not, its inode number alone does not say that the file is still the one that save was writing: nothing
// goes back, the open says so, and the journal is kept, until a save sets it aside with what it holds
// and writes nothing (the save after it writes the file).
TEST(WriteFileSafelyJournal, AJournalOfTheEarlierVersionGoesBackOnlyByABirthTime) {
    using filefaults::TFileTold;
    for (const bool born : {true, false}) {
        SCOPED_TRACE(born ? "a birth time" : "no birth time");
        ScopedFaults faults;
        filefaults::TellBirthTimes(born ? TFileTold::OwnNumber : TFileTold::Nothing);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        const String old = String(1500, 'o');
        folder.Reset(old);
        // As a save killed before its cut leaves the file.
        const String torn = kNew + old.substr(kNew.size());
        WriteFileBytes(folder.Path(), torn);
        struct statx info {};
        ASSERT_EQ(filecalls::StatX(AT_FDCWD, folder.Path().c_str(), STATX_INO | STATX_BTIME, &info), 0);
        const std::uint64_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
        const std::string state = MadeStateFolder();
        const std::string journal =
            state + "journal-" + std::to_string(info.stx_ino) + "-" +
            (born ? std::to_string(info.stx_btime.tv_sec) + ".000000000"
                  : "dev" + std::to_string(info.stx_dev_major) + "." + std::to_string(info.stx_dev_minor));
        std::string header = "KOVSAVE3";
        for (const std::uint64_t value : std::initializer_list<std::uint64_t>{
                 device, info.stx_ino, born ? std::uint64_t(info.stx_btime.tv_sec) : 0, 0, born ? 1u : 0u,
                 folder.Path().size(), old.size(), kNew.size()})
            Put64(header, value);
        const std::string body = folder.Path() + old + kNew;
        Put64(header, JournalChecksum(body, JournalChecksum(header)));
        WriteFileBytes(journal, header + body + "COMPLETE");

        const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
        EXPECT_EQ(recovery.Restored, born);
        if (born) {
            EXPECT_EQ(folder.Bytes(), old);
            // It names no mount, so nothing tells that the disk is not a copy of the one the save tore:
            // the journal is kept, for that disk.
            ASSERT_EQ(folder.Journals().size(), 1u);
            EXPECT_EQ(folder.Journals()[0].rfind(ExtractFileName(journal) + "-kept-", 0), 0u);
            std::filesystem::remove_all(state);
            continue;
        }
        EXPECT_EQ(recovery.Torn, TPutBackLeft::CannotTell);
        EXPECT_EQ(recovery.Kept, journal);
        EXPECT_EQ(recovery.Why,
                  "its journal, of an earlier version of the program, records neither when the file "
                  "was made nor its inode's generation");
        EXPECT_EQ(folder.Bytes(), torn);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>{ExtractFileName(journal)});
        const String aside = journal + ".set-aside-1";
        EXPECT_EQ(
            Save(folder.Path(), old).Error,
            "Cannot create file \"" + folder.Path() +
                "\". A save of it did not finish, and the program cannot tell whether it is still the file "
                "that save was writing: " +
                recovery.Why + ". Nothing was written; its journal was set aside as \"" + aside +
                "\", with the file's contents before and after that save in \"" + aside +
                ".before.dat\" and \"" + aside + ".after.dat\", and a save now writes the file.");
        EXPECT_EQ(folder.Bytes(), torn);
        EXPECT_EQ(ReadFileBytes(aside + ".before.dat"), old);
        EXPECT_EQ(ReadFileBytes(aside + ".after.dat"), kNew);
        EXPECT_TRUE(Save(folder.Path(), old).Saved);
        EXPECT_EQ(folder.Bytes(), old);
        std::filesystem::remove_all(state);
    }
}

// A whole, valid journal of another file at the file's journal name (another inode number; or the
// file's inode number and birth time on another device, with a path that leads elsewhere) is
// known for another file's by its header and its path, and stays as it is: the open neither reads
// the rest of it nor holds it, however long it is.
TEST(WriteFileSafelyJournal, AJournalOfAnotherFileIsNotReadPastItsHeaderAndPath) {
    constexpr std::uint64_t kHalf = std::uint64_t(32) << 20;
    struct Case {
        const char* Name;
        std::uint64_t Inodes;
        unsigned Devices;
        std::string Path;
    };
    const Case cases[] = {{"another inode number", 1, 0, ""},
                          {"another device, the path leading elsewhere", 0, 1, "/nowhere/radio.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset();
        const std::string state = MadeStateFolder();
        const std::string journal = state + JournalNamesOf(folder.Path())[0];
        std::string header =
            JournalHeaderFor(folder.Path(), c.Path.size(), kHalf, kHalf, c.Inodes, c.Devices);
        Put64(header, ChecksumOfZeros(JournalChecksum(c.Path, JournalChecksum(header)), 2 * kHalf));
        const off_t size = off_t(80 + c.Path.size() + 2 * kHalf + 8);
        const ino_t planted = PlantJournal(journal, header + c.Path, size, true);
        TJournalReads reads;
        const TSaveRecovery recovery = OpenCountingReads(folder.Path(), planted, reads);
        EXPECT_LE(reads.Bytes, 80u + 8u + c.Path.size()) << "the journal was read past its header and path";
        EXPECT_LT(reads.MostHeld, std::size_t(8) << 20) << "the journal was held";
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(recovery.Torn, TPutBackLeft::None);
        EXPECT_EQ(recovery.LeftAlone, "");
        EXPECT_EQ(folder.Bytes(), kOld);
        EXPECT_EQ(DirectoryEntries(state), std::vector<std::string>{ExtractFileName(journal)});
        struct stat info {};
        EXPECT_EQ(stat(journal.c_str(), &info), 0);
        EXPECT_EQ(info.st_ino, planted);
        EXPECT_EQ(info.st_size, size);
        std::filesystem::remove_all(state);
    }
}

// A save that replaces the file, killed at each call from its new file's name being noted to the
// rename: the next save leaves nothing beside the file, the new file made but not yet noted with
// its inode number included. A file of the user's at a name no save makes stays.
TEST(WriteFileSafelyJournal, ANewFileLeftByAKilledSaveGoesAtTheNextSaveWhereverTheKill) {
    TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
    folder.Reset();
    MadeStateFolder();
    std::vector<TFileCallRecord> calls;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 100000000, EIO});
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        calls = filefaults::Records();
    }
    auto isNewFile = [](const TFileCallRecord& c) { return c.Name.rfind(".radio.dat.saving-", 0) == 0; };
    const int made = CallAfter(calls, isNewFile) - 1;
    const int renamed =
        CallAfter(calls, [](const TFileCallRecord& c) { return c.Call == TFileCall::Rename; }) - 1;
    ASSERT_GT(made, 0);
    ASSERT_GT(renamed, made);
    WriteFileBytes(folder.Dir().File(".radio.dat.saving-mine"), "the user's own notes");
    for (int n = made; n <= renamed; ++n) {
        SCOPED_TRACE("killed before call " + std::to_string(n) + " (" +
                     filefaults::Name(calls[std::size_t(n) - 1].Call) + ")");
        folder.Reset();
        KillSave(folder.Path(), kNew, TFileCall::Any, n);
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        EXPECT_EQ(DirectoryEntries(folder.Dir().Path()),
                  (std::vector<std::string>{".radio.dat.saving-mine", "radio.dat"}));
        EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
    }
}

// Another save of the user's takes a note of a new file that it can lock for a killed save's and
// drops it. A save that replaces the file, with another's save looking at the state folder before
// each of its calls once a note (and once a note's name of its own) can be seen there: its note is
// locked by then, or, made under a name of its own where the file system makes no file without a
// name, dropped, and the save makes another. Killed once its new file is made, the save leaves
// its note, and the next save removes that new file.
TEST(WriteFileSafelyJournal, ANoteOfANewFileIsLockedBeforeAnotherSaveCanSeeIt) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "made without a name" : "where the file system makes no file without a name");
        TSaveFolder folder(kWays[int(TWayKind::Replaced)]);
        folder.Reset();
        const std::string state = MadeStateFolder();
        // What the other save looked at, as the killed save can tell nothing.
        const TempDir seen;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            filefaults::Clear();
            bool looking = false, note = false, making = false;
            filefaults::Arm({TFileCall::Any, 1, 0, true, false, false, [&] {
                                 if (looking) return;
                                 looking = true;
                                 for (const std::string& name : DirectoryEntries(state)) {
                                     if (name.rfind("new-", 0) != 0) continue;
                                     const bool own = name.find(".making") != std::string::npos;
                                     bool& looked = own ? making : note;
                                     if (looked) continue;
                                     looked = true;
                                     WriteFileBytes(seen.File(own ? "making" : "note"), "");
                                     savejournal::RemoveKilledNewFiles();
                                 }
                                 looking = false;
                             }});
            // The state folder's first open as "." is the one that makes the note without a name.
            if (!unnamed)
                filefaults::Arm({TFileCall::Open, 1, EOPNOTSUPP, false, false, false, nullptr, false, "."});
            // Killed at the rename of its new file.
            filefaults::Arm({TFileCall::Rename, 1, 0, false, false, true});
            try {
                WriteFileSafely(folder.Path(), kNew);
            } catch (...) {
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";
        const std::vector<std::string> looked =
            unnamed ? std::vector<std::string>{"note"} : std::vector<std::string>{"making", "note"};
        EXPECT_EQ(DirectoryEntries(seen.Path()), looked);
        const std::vector<std::string> left = DirectoryEntries(folder.Dir().Path());
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0].rfind(".radio.dat.saving-", 0), 0u) << left[0];
        const std::vector<std::string> notes = DirectoryEntries(state);
        ASSERT_EQ(notes.size(), 1u) << "the note went";
        EXPECT_EQ(notes[0].rfind("new-", 0), 0u) << notes[0];
        EXPECT_EQ(notes[0].find(".making"), std::string::npos) << notes[0];
        folder.ExpectTheNextSaveCleans();
        EXPECT_EQ(DirectoryEntries(state), std::vector<std::string>());
        std::filesystem::remove_all(state);
    }
}

// A document (a file of a report) is never made through a link at its name that leads to no file,
// the user's own either; data files are, as they always were.
TEST(WriteFileSafelyJournal, ADocumentIsNotMadeThroughALinkThatLeadsToNoFile) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
    const std::string link = dir.File("chan.pdf");
    ASSERT_EQ(symlink("elsewhere/made.pdf", link.c_str()), 0);
    const String refused =
        "Cannot create file \"" + link + "\". It is your own link to \"elsewhere/made.pdf\", which leads to no "
        "file, and a link is not followed to make one.";
    try {
        CheckFileCanBeWritten(link, TNameRule::Document);
        ADD_FAILURE() << "taken for a file to write";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, refused);
    }
    try {
        WriteFileSafely(link, kNew, nullptr, TNameRule::Document);
        ADD_FAILURE() << "made through the link";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, refused);
    }
    EXPECT_EQ(DirectoryEntries(dir.File("elsewhere")), std::vector<std::string>());
    CheckFileCanBeWritten(link);
    WriteFileSafely(link, kNew);
    EXPECT_EQ(ReadFileBytes(dir.File("elsewhere/made.pdf")), kNew);
    // Once it leads to a file, a document replaces that file.
    WriteFileSafely(link, kOld, nullptr, TNameRule::Document);
    EXPECT_EQ(ReadFileBytes(dir.File("elsewhere/made.pdf")), kOld);
}

// A FAT disk (the USB sticks users carry data files on) keeps no owner or mode of each file's own: it
// shows every file as its mount's user's with one mode, refuses any other user a change of either
// (EPERM; a file system in user space may have no such calls at all: ENOSYS), keeps no birth time and
// tells no generation. A user it does not show as the owner opens a
// data file and saves it, again and again, and saves data over another file of the disk (Save As): where
// the new file has the old one's mode all the same, the file is replaced, else it is written where it is,
// which keeps its mode. No save is refused or says a word, the file held open is known for the one opened,
// and nothing is left beside the files.
TEST(WriteFileSafelyFaults, OnAFileSystemThatKeepsNoModeOrOwnerSavesGoAsUsual) {
    struct Case {
        const char* Name;
        mode_t Mode;   // the files', as the disk shows them
        bool Replaced; // a new file takes the name, else the file is written where it is
        // The type of file system the disk is shown as, one that keeps no numbers of its files across
        // mounts, where the new file has what it gives it (here a new file's mode); 0 for what it is.
        unsigned long Type = 0;
        int Refusal = EPERM; // how a change of owner or mode is refused
    };
    // A new file of a replacing save is made 0600. A disk that keeps no number of its files across
    // mounts (FAT itself) could never find a journal again, nor could a file system in user space, which
    // makes its numbers up unless told to keep those of the files it serves: nothing is written in
    // place there.
    const Case cases[] = {{"the mode a new file has", 0600, true},
                          {"another mode", 0644, false},
                          {"another mode, on FAT", 0644, true, 0x4d44},
                          {"another mode, on a file system in user space", 0644, true, 0x65735546},
                          {"another mode, on a file system in user space without the calls", 0644, true, 0x65735546,
                           ENOSYS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string path = dir.File("radio.dat"), other = dir.File("other.dat");
        for (const std::string& file : {path, other}) {
            WriteFileBytes(file, kOld);
            ASSERT_EQ(chmod(file.c_str(), c.Mode), 0);
        }
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        ScopedFaults faults;
        faults.Arm({TFileCall::Chmod, 1, c.Refusal, true});
        faults.Arm({TFileCall::Chown, 1, c.Refusal, true});
        filefaults::TellBirthTimes(filefaults::TFileTold::Nothing);
        filefaults::TellGenerations(filefaults::TFileTold::Nothing);
        filefaults::ShowFileSystemsAs(c.Type);
        const mode_t saved = c.Type == 0 ? c.Mode : 0600;
        TSaveRecovery opened = RecoverInterruptedSave(path, 1 << 20);
        EXPECT_EQ(opened.Torn, TPutBackLeft::None);
        EXPECT_FALSE(opened.Restored);
        ASSERT_TRUE(opened.File.Held());
        TOpenedFile savedAs;
        auto save = [&](const std::string& file, const String& bytes, TOpenedFile& held, TNameRule rule) {
            try {
                WriteFileSafely(file, bytes, held, rule);
            } catch (const EFCreateError& e) {
                ADD_FAILURE() << e.Message;
            }
            EXPECT_EQ(ReadFileBytes(file), bytes);
            struct stat now {};
            EXPECT_EQ(stat(file.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & 07777, saved);
            return now.st_ino;
        };
        EXPECT_EQ(save(path, kNew, opened.File, TNameRule::Data) != before.st_ino, c.Replaced);
        // Known for the file opened, whatever the disk tells of it: the file held keeps its number.
        save(path, kOld, opened.File, TNameRule::Data);
        save(path, kNew, opened.File, TNameRule::Data);
        save(other, kNew, savedAs, TNameRule::SaveAs);
        EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"other.dat", "radio.dat"}));
        EXPECT_EQ(StateJournals(), std::vector<std::string>());
    }
}

// A file system that gives back other bytes than it was given. One in user space that reads zeros
// through the descriptor that wrote a file, and its bytes once it is opened again (fusefat), saves as
// usual: the new file is read back as the next open reads it. One that reads other bytes however the
// file is opened refuses the save, saying so, before the new file takes the name: the old file stays as
// it was, and nothing is left beside it. So over the user's own file, at a new name and over another
// user's file.
TEST(WriteFileSafelyFaults, ANewFileIsReadBackAsTheNextOpenReadsItBeforeItTakesTheName) {
    const struct {
        const char* Name;
        bool There;
        uid_t Owner;
    } targets[] = {{"the user's own file", true, geteuid()}, {"a new name", false, geteuid()},
                   {"another user's file", true, kOtherUser}};
    const struct {
        const char* Name;
        filefaults::TReadBack Back;
        bool Saved;
    } disks[] = {{"zeros through the descriptor that wrote", filefaults::TReadBack::ZerosToTheWriter, true},
                 {"zeros however opened", filefaults::TReadBack::Zeros, false}};
    for (const auto& target : targets)
        for (const auto& disk : disks) {
            SCOPED_TRACE(std::string(target.Name) + ", " + disk.Name);
            if (target.Owner != geteuid() && geteuid() != 0) continue; // only the superuser can give one away
            const TempDir dir;
            const std::string path = dir.File("radio.dat");
            struct stat before {};
            if (target.There) {
                WriteFileBytes(path, kOld);
                ASSERT_EQ(chown(path.c_str(), target.Owner, gid_t(-1)), 0);
                ASSERT_EQ(stat(path.c_str(), &before), 0);
            }
            String error;
            {
                ScopedFaults faults;
                filefaults::ReadBack(disk.Back);
                try {
                    WriteFileSafely(path, kNew, nullptr, TNameRule::SaveAs);
                } catch (const EFCreateError& e) {
                    error = e.Message;
                }
            }
            EXPECT_EQ(error, disk.Saved
                                 ? String()
                                 : "Cannot create file \"" + path +
                                       "\". The file system gave back other bytes than were written to it.");
            struct stat after {};
            const bool there = stat(path.c_str(), &after) == 0;
            EXPECT_EQ(there, disk.Saved || target.There);
            if (there) {
                EXPECT_EQ(ReadFileBytes(path), disk.Saved ? kNew : kOld);
            }
            if (there && !disk.Saved) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            EXPECT_EQ(DirectoryEntries(dir.Path()),
                      there ? std::vector<std::string>{"radio.dat"} : std::vector<std::string>());
        }
}

// A journal's mark torn by a crash as it was changed (half of one mark, half of the other, as a write
// across two sectors leaves it), or one that this build does not know: the next open drops the journal
// only where the file holds the bytes before or after its save; otherwise the journal, the only copy of
// the old bytes, is set aside with them beside it as a data file, never removed.
TEST(WriteFileSafelyFaults, AJournalWithAMarkItDoesNotKnowGoesOnlyWhereTheFileHoldsWhatItRecords) {
    struct Case {
        const char* Name;
        String Then; // what the file holds at the next open
        bool Kept;
    };
    const Case cases[] = {
        {"the file holds the bytes written", kNew, false},
        {"the file holds the old bytes", kOld, false},
        {"the file was written since", "written since", true},
    };
    for (const char* mark : {"NOTHLETE", "COMPHELD", "LATERVER"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mark) + ", " + c.Name);
            TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
            folder.Reset();
            const std::string path = folder.Path();
            {
                ScopedFaults faults;
                filefaults::ReadBack(filefaults::TReadBack::Zeros);
                ASSERT_FALSE(Save(path, kNew).Saved);
            }
            const std::vector<std::string> journals = folder.Journals();
            ASSERT_EQ(journals.size(), 1u);
            const std::string journal = savejournal::StateFolder() + journals[0];
            // The data file the message named is the user's, who may have thrown it away.
            unlink((savejournal::StateFolder() + "old-" + journals[0] + ".dat").c_str());
            std::string bytes = ReadFileBytes(journal);
            bytes.replace(bytes.size() - 8, 8, mark);
            WriteFileBytes(journal, bytes);
            WriteFileBytes(path, c.Then);
            OpenedWithoutRefusal(path);
            EXPECT_EQ(ReadFileBytes(path), c.Then) << "the open wrote the file";
            const std::vector<std::string> left = folder.Journals();
            if (!c.Kept) {
                EXPECT_EQ(left, std::vector<std::string>());
                continue;
            }
            const std::string before = journal + ".set-aside-1.before.dat";
            EXPECT_EQ(left, (std::vector<std::string>{journals[0] + ".set-aside-1", journals[0] + ".set-aside-1.after.dat",
                                                      journals[0] + ".set-aside-1.before.dat"}));
            EXPECT_EQ(ReadFileBytes(before), kOld) << "the only copy of the old bytes is gone";
            for (const std::string& name : left)
                unlink((savejournal::StateFolder() + name).c_str());
        }
    }
}

// A file written in place (one of two names) that reads back other bytes than were written, or cannot be
// read back, after its sync: the save guesses no cause and drops nothing; its journal, the only copy of
// the file's bytes before the save, stays and is named. The next open or save settles it by what the file
// holds then: the bytes written (the save finished) drop it; other bytes, the old ones or what a killed
// save leaves too, set it aside with the bytes before and after the save beside it, named, the file left
// as it is, and the save after that writes the file.
TEST(WriteFileSafelyFaults, AFileWrittenInPlaceThatReadsBackOtherBytesKeepsItsJournal) {
    const String cannotRead = "It cannot be read back: " + String(strerror(EIO));
    const String zeros(kNew.size(), '\0');
    const String torn = kOld + String(512 - kOld.size(), '\0') + kNew.substr(512);
    const String notHeld = "the file does not hold what that save wrote to it";
    const struct {
        const char* Name;
        bool Unread; // the reads after the file's sync fail, else they give zeros
        String Then; // what the file holds when it is next opened or saved
        bool BySave; // settled by the next save, else by the next open
    } cases[] = {
        {"zeros read back, the written bytes held; the next open", false, kNew, false},
        {"zeros read back, and held; the next open", false, zeros, false},
        {"zeros read back, and held; the next save", false, zeros, true},
        {"nothing read back, the written bytes held; the next save", true, kNew, true},
        {"zeros read back, the old bytes held; the next open", false, kOld, false},
        {"zeros read back, the old bytes held; the next save", false, kOld, true},
        {"zeros read back, its first block old and its second new held; the next open", false, torn, false},
        {"zeros read back, its first block old and its second new held; the next save", false, torn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        const std::string path = folder.Path();
        // The reads of the whole save up to its last sync, the file's.
        folder.Reset();
        int reads = 0;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 1, 0, true});
            ASSERT_TRUE(Save(path, kNew).Saved);
            const std::vector<TFileCall> calls = filefaults::Calls();
            reads = int(
                std::count(calls.begin(), calls.begin() + LastCall(calls, TFileCall::Sync), TFileCall::Read));
        }
        folder.Reset();
        TSaveRun run;
        {
            ScopedFaults faults;
            if (c.Unread)
                faults.Arm({TFileCall::Read, reads + 1, EIO, true});
            else
                filefaults::ReadBack(filefaults::TReadBack::Zeros);
            run = Save(path, kNew);
        }
        ASSERT_FALSE(run.Saved);
        // The journal, and the old bytes as a data file the user can open, which the message names.
        const std::vector<std::string> journals = folder.Journals();
        ASSERT_EQ(journals.size(), 1u) << run.Error;
        const String journal = savejournal::StateFolder() + journals[0];
        const String data = savejournal::StateFolder() + "old-" + journals[0] + ".dat";
        EXPECT_EQ(run.Error,
                  "Cannot create file \"" + path + "\". " +
                      (c.Unread ? cannotRead
                                : String("It does not hold what was written to it: the file system gave "
                                         "back other bytes")) +
                      ". Its contents before the save are kept in \"" + journal + "\"; they are also in \"" + data +
                      "\", a data file that opens as the file did.");
        EXPECT_NE(ReadFileBytes(journal).find(kOld), std::string::npos) << "the journal lost the old bytes";
        EXPECT_EQ(ReadFileBytes(data), kOld);
        unlink(data.c_str());
        EXPECT_EQ(ReadFileBytes(path), kNew) << "the save wrote the file again";

        WriteFileBytes(path, c.Then);
        const bool finished = c.Then == kNew;
        TJournalAside aside;
        if (c.BySave) {
            const TSaveRun next = Save(path, kOld);
            EXPECT_EQ(next.Saved, finished) << next.Error;
            if (!next.Saved) {
                aside.Journal = journal + ".set-aside-1";
                aside.Before = aside.Journal + ".before.dat";
                aside.After = aside.Journal + ".after.dat";
                EXPECT_EQ(next.Error,
                          "Cannot create file \"" + path +
                              "\". A save that did not finish left a journal that no longer fits the "
                              "file: " +
                              notHeld + ". Nothing was written; its journal was set aside as \"" +
                              aside.Journal +
                              "\", with the file's contents before and after that save in \"" + aside.Before +
                              "\" and \"" + aside.After + "\", and a save now writes the file.");
            }
        } else {
            const TSaveRecovery opened = OpenedWithoutRefusal(path);
            EXPECT_FALSE(opened.Restored);
            EXPECT_EQ(opened.Reason, finished ? String() : notHeld);
            aside = opened.Aside;
        }
        EXPECT_EQ(aside.Journal.empty(), finished);
        if (!finished) {
            EXPECT_EQ(ReadFileBytes(path), c.Then) << "the file was not left as it was";
        }
        if (!aside.Journal.empty()) {
            EXPECT_EQ(ReadFileBytes(aside.Before), kOld);
            EXPECT_EQ(ReadFileBytes(aside.After), kNew);
        }
        // The next save writes the file; nothing stays in the state folder but what was set aside.
        const TSaveRun last = Save(path, kNew);
        EXPECT_TRUE(last.Saved) << last.Error;
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(StateJournals().size(), finished ? 0u : 3u);
        std::filesystem::remove_all(savejournal::StateFolder());
    }
}

// Whether the running kernel knows the file system `type` (/proc/filesystems).
bool KernelKnows(const std::string& type) {
    const std::string known = ReadFileBytes("/proc/filesystems");
    return known.find("\t" + type + "\n") != std::string::npos;
}

// The same on a real FAT disk, where the kernel has the driver: mounted with every file open to
// everyone (umask=000), which it shows as the superuser's, a user opens a data file and saves it twice,
// saves it under a new name and then over that file (Save As). Every save is done without a word, and
// the disk holds the two files and nothing else. The disk is mounted in a mount namespace of a child's
// own, which takes it away whatever becomes of the child.
TEST(WriteFileSafelyOnFat, SavesGoAsUsual) {
    if (!MayMountLoopDisks())
        GTEST_SKIP() << "mounting a disk image needs the superuser's CAP_SYS_ADMIN and /dev/loop-control";
    TDiskImage made;
    ASSERT_NO_FATAL_FAILURE(made.Make("mkfs.vfat", 8 << 20, {}));
    const std::string &image = made.Image, &disk = made.Disk, &mounter = made.Mounter;

    const std::string text = InMountNamespaceOfItsOwn([&](const auto& report) {
        if (!RunQuietly({mounter, "-t", "vfat", "-o", "loop,umask=000", image, disk})) {
            if (!KernelKnows("vfat")) report("Xthe kernel has no vfat driver");
            if (access("/dev/loop-control", R_OK | W_OK) != 0) report("Xno loop devices here");
            report("Fthe disk cannot be mounted");
        }
        const TChildRun run = RunInChild(disk, kTheUser, [&]() -> String {
            String text;
            auto save = [&](const String& name, const String& bytes, TOpenedFile& file, TNameRule rule) {
                try {
                    WriteFileSafely(name, bytes, file, rule);
                    text += "saved\n";
                } catch (const EFCreateError& e) {
                    text += e.Message + "\n";
                }
            };
            WriteFileBytes("radio.dat", kOld);
            TSaveRecovery opened = RecoverInterruptedSave("radio.dat", 1 << 20);
            text += opened.Torn == TPutBackLeft::None && !opened.Restored ? "opened\n" : "told\n";
            save("radio.dat", kNew, opened.File, TNameRule::Data);
            save("radio.dat", kOld, opened.File, TNameRule::Data);
            TOpenedFile copy, over;
            save("copy.dat", kNew, copy, TNameRule::SaveAs);
            save("copy.dat", kOld, over, TNameRule::SaveAs);
            return "S" + text;
        });
        // The user's saves that cannot run here skip the test; any other end of them fails it.
        std::string text =
            run.Ran ? "S" + run.Error : (run.Cannot ? "X" : "F") + ("the user's saves: " + run.Error + "\n");
        if (run.Ran) {
            text += ReadFileBytes(disk + "/radio.dat") == kOld && ReadFileBytes(disk + "/copy.dat") == kOld
                        ? "bytes kept\n"
                        : "other bytes\n";
            for (const std::string& name : DirectoryEntries(disk))
                text += name + "\n";
        }
        text += umount(disk.c_str()) == 0 ? "unmounted" : "busy";
        report(text);
    });
    ASSERT_FALSE(text.empty()) << "the child ended without a word";
    if (text[0] == 'X') GTEST_SKIP() << text.substr(1);
    ASSERT_NE(text[0], 'F') << text.substr(1);
    EXPECT_EQ(text, "Sopened\nsaved\nsaved\nsaved\nsaved\nbytes kept\ncopy.dat\nradio.dat\nunmounted");
}

// A save in place whose write fails puts the old bytes back, and drops its journal only once the
// file reads back as them. Where the file system gives back other bytes, the journal stays, the
// message names it and the old bytes as a data file, and the next open, the file holding the old
// bytes, lets the journal go.
TEST(WriteFileSafelyFaults, APutBackThatReadsBackOtherBytesKeepsItsJournal) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    const std::string path = folder.Path();
    folder.Reset();
    TSaveRun run;
    {
        ScopedFaults faults;
        // The journal's body and mark are the first writes; the file's, the third, finds no room.
        faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP, true});
        faults.Arm({TFileCall::Write, 3, ENOSPC});
        filefaults::ReadBack(filefaults::TReadBack::Zeros);
        run = Save(path, kNew);
    }
    ASSERT_FALSE(run.Saved);
    const std::vector<std::string> journals = folder.Journals();
    ASSERT_EQ(journals.size(), 1u) << "the journal went, the put-back not read back: " << run.Error;
    const String journal = savejournal::StateFolder() + journals[0];
    const String data = savejournal::StateFolder() + "old-" + journals[0] + ".dat";
    EXPECT_EQ(run.Error, "Cannot create file \"" + path + "\". " + String(strerror(ENOSPC)) +
                             ". Its old contents are kept in \"" + journal +
                             "\" and are put back when it is next opened; they are also in \"" + data +
                             "\", a data file that opens as the file did.");
    EXPECT_EQ(ReadFileBytes(data), kOld);
    unlink(data.c_str());
    RecoverInterruptedSave(path);
    EXPECT_EQ(folder.Bytes(), kOld);
    EXPECT_TRUE(folder.Journals().empty());
    folder.ExpectTheNextSaveCleans();
}

// The data file that a refused save's message names as holding the file's old contents, or "".
std::string OldContentsIn(const String& error) {
    const String mark = "they are also in \"";
    const std::size_t start = error.find(mark);
    if (start == String::npos) return std::string();
    const std::size_t from = start + mark.size();
    return error.substr(from, error.find('"', from) - from);
}

// A journal of a layout this build does not know (a later version's header, whatever its end mark) is
// set aside whole, unread, and named, by the next open and by the next save, whatever the file holds;
// never dropped; the save after that writes the file. Made as the world makes it: a killed save's
// journal, its header's mark and its end mark rewritten to a later version's.
TEST(WriteFileSafelyFaults, AJournalOfALayoutItDoesNotKnowIsSetAsideWholeWhateverTheFileHolds) {
    const String old(1500, 'o');
    for (const char* end : {"FUTURE!!", "COMPLETE"})
        for (const bool bySave : {false, true})
            for (const String* held : {static_cast<const String*>(nullptr), &old, &kNew}) {
                SCOPED_TRACE(std::string(end) + (bySave ? ", the next save, " : ", the next open, ") +
                             (held == nullptr ? "the file as the killed save left it"
                              : held == &old  ? "the old bytes"
                                              : "the new bytes"));
                std::filesystem::remove_all(savejournal::StateFolder());
                TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
                folder.Reset(old);
                const std::string path = folder.Path();
                KillSave(path, kNew, TFileCall::Truncate);
                const std::vector<std::string> journals = folder.Journals();
                ASSERT_EQ(journals.size(), 1u);
                const std::string journal = savejournal::StateFolder() + journals[0];
                std::string later = ReadFileBytes(journal);
                later.replace(0, 8, "KOVSAVE7");
                later.replace(later.size() - 8, 8, end);
                WriteFileBytes(journal, later);
                if (held != nullptr) WriteFileBytes(path, *held);
                const String then = ReadFileBytes(path);
                const String aside = journal + ".set-aside-1";
                if (bySave) {
                    const TSaveRun run = Save(path, kOld);
                    EXPECT_EQ(run.Error,
                              "Cannot create file \"" + path +
                                  "\". A save that did not finish left a journal that no longer fits "
                                  "the file: it is damaged. Nothing was written; its journal was set "
                                  "aside as \"" +
                                  aside + "\", and a save now writes the file.");
                } else {
                    const TSaveRecovery opened = OpenedWithoutRefusal(path);
                    EXPECT_FALSE(opened.Restored);
                    EXPECT_EQ(opened.Torn, TPutBackLeft::None);
                    EXPECT_EQ(opened.LeftAlone, aside);
                    EXPECT_TRUE(opened.Aside.Damaged);
                    EXPECT_EQ(opened.Aside.Before + opened.Aside.After, String())
                        << "its contents were believed";
                }
                EXPECT_EQ(ReadFileBytes(path), then) << "the file was written";
                ASSERT_EQ(folder.Journals(), std::vector<std::string>{journals[0] + ".set-aside-1"});
                EXPECT_EQ(ReadFileBytes(aside), later) << "the journal was not set aside whole";
                // And the save after that writes the file.
                EXPECT_TRUE(Save(path, kOld).Saved);
                EXPECT_EQ(folder.Bytes(), kOld);
            }
}

// Every put-back of a journal's old bytes reads the file back through a descriptor of its own, and lets
// the journal go only where the file holds them. At the open after a killed save, on a disk that gives
// back other bytes (zeros): the open says that they could not be put back, and the journal stays; once
// the disk reads right, the next open finds the old bytes and lets it go. Where only the descriptor that
// wrote reads zeros (a file system in user space), the put-back holds: at that open, and in a save in
// place refused for a full disk.
TEST(WriteFileSafelyFaults, EveryPutBackReadsTheFileBackBeforeItsJournalGoes) {
    const String old(1500, 'o');
    for (const auto back : {filefaults::TReadBack::Zeros, filefaults::TReadBack::ZerosToTheWriter}) {
        const bool held = back == filefaults::TReadBack::ZerosToTheWriter;
        SCOPED_TRACE(held ? "zeros to the writer" : "zeros however read");
        std::filesystem::remove_all(savejournal::StateFolder());
        TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
        folder.Reset(old);
        const std::string path = folder.Path();
        KillSave(path, kNew, TFileCall::Truncate);
        ASSERT_NE(ReadFileBytes(path), old);
        const std::vector<std::string> journals = folder.Journals();
        ASSERT_EQ(journals.size(), 1u);
        TSaveRecovery opened;
        {
            ScopedFaults faults;
            filefaults::ReadBack(back);
            opened = OpenedWithoutRefusal(path);
        }
        EXPECT_EQ(opened.Restored, held);
        EXPECT_EQ(opened.Torn, held ? TPutBackLeft::None : TPutBackLeft::Failed);
        EXPECT_EQ(opened.Why, held ? String() : String("the file, read back, does not hold them"));
        EXPECT_EQ(opened.Kept, held ? String() : savejournal::StateFolder() + journals[0]);
        EXPECT_EQ(folder.Journals(), held ? std::vector<std::string>() : journals)
            << "the journal went, the put-back not read back";
        const TSaveRecovery next = OpenedWithoutRefusal(path);
        EXPECT_EQ(next.Torn, TPutBackLeft::None);
        EXPECT_EQ(folder.Bytes(), old);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
    }
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    TSaveRun run;
    {
        ScopedFaults faults;
        // The journal's body and mark are the first writes; the file's, the third, finds no room.
        faults.Arm({TFileCall::Allocate, 1, EOPNOTSUPP, true});
        faults.Arm({TFileCall::Write, 3, ENOSPC});
        filefaults::ReadBack(filefaults::TReadBack::ZerosToTheWriter);
        run = Save(folder.Path(), kNew);
    }
    EXPECT_EQ(run.Error, "Cannot create file \"" + folder.Path() + "\". " + String(strerror(ENOSPC)));
    EXPECT_EQ(folder.Bytes(), kOld);
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
}

// Each save in place that is refused keeps the file's contents before it as a data file of its own,
// under a name no earlier one has: two refused saves of one file (its journal named the same both times)
// leave two, each with the bytes the file held before its save, and neither removed.
TEST(WriteFileSafelyFaults, EveryRefusedSaveInPlaceKeepsItsOwnCopyOfTheOldContents) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    const std::string path = folder.Path();
    const String third(700, '3');
    std::vector<std::string> copies;
    for (const String& bytes : {kNew, third}) {
        TSaveRun run;
        {
            ScopedFaults faults;
            filefaults::ReadBack(filefaults::TReadBack::Zeros);
            run = Save(path, bytes);
        }
        ASSERT_FALSE(run.Saved);
        copies.push_back(OldContentsIn(run.Error));
        ASSERT_NE(copies.back(), std::string()) << run.Error;
        // The file holds what was written: the next open lets the journal go.
        OpenedWithoutRefusal(path);
        EXPECT_EQ(folder.Journals(), std::vector<std::string>());
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_EQ(ReadFileBytes(copies[0]), kOld);
    EXPECT_EQ(ReadFileBytes(copies[1]), kNew);
}

// A save in place killed while it writes the copy of the file's old contents that its refusal names
// leaves no file under a copy's name ("old-..."), whole or not, however often it is killed; what it leaves
// stays one file, which the next copy's writing takes, and the journal keeps the old bytes meanwhile.
TEST(WriteFileSafelyFaults, AKillWhileTheOldContentsAreCopiedLeavesNoCopyThatIsNotWhole) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    const std::string path = folder.Path();
    // The last write of a save refused for the bytes it read back is that of the copy.
    int writes = 0;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 1, 0, true});
        filefaults::ReadBack(filefaults::TReadBack::Zeros);
        ASSERT_FALSE(Save(path, kNew).Saved);
        const std::vector<TFileCall> calls = filefaults::Calls();
        writes = int(std::count(calls.begin(), calls.end(), TFileCall::Write));
    }
    std::filesystem::remove_all(savejournal::StateFolder());
    std::vector<std::string> left;
    for (int kill = 0; kill < 2; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        folder.Reset();
        EXPECT_EQ(KillSaveInChild(path, kNew, {TFileCall::Write, writes, 0, false, false, true},
                                  [] { filefaults::ReadBack(filefaults::TReadBack::Zeros); }),
                  "S");
        std::string journal;
        for (const std::string& name : DirectoryEntries(savejournal::StateFolder())) {
            EXPECT_NE(name.rfind("old-", 0), 0u) << name << " stands for a copy that was never written whole";
            if (name.rfind("journal-", 0) == 0) journal = savejournal::StateFolder() + name;
        }
        ASSERT_NE(journal, std::string());
        EXPECT_NE(ReadFileBytes(journal).find(kOld), std::string::npos) << "the journal lost the old bytes";
        OpenedWithoutRefusal(path);
        if (kill == 0) left = DirectoryEntries(savejournal::StateFolder());
    }
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), left)
        << "what a kill leaves grows with each kill";
    TSaveRun run;
    {
        ScopedFaults faults;
        filefaults::ReadBack(filefaults::TReadBack::Zeros);
        run = Save(path, kNew);
    }
    EXPECT_EQ(ReadFileBytes(OldContentsIn(run.Error)), kNew) << run.Error;
    OpenedWithoutRefusal(path);
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()),
              std::vector<std::string>{ExtractFileName(OldContentsIn(run.Error))});
}

// A private folder of the user's in a folder a colleague may rename in: mode 0700, holding a file others
// may read, one only the user may, and a folder with a file in it.
void MakePrivateFolder(const std::string& at) {
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    WriteFileBytes(at + "/open.txt", "anyone may read this");
    WriteFileBytes(at + "/secret.txt", "the user's alone");
    ASSERT_EQ(chmod((at + "/open.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod((at + "/secret.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((at + "/sub").c_str(), 0700), 0);
    WriteFileBytes(at + "/sub/more.txt", "more");
}

void ExpectPrivateFolderWhole(const std::string& at) {
    struct stat info {};
    ASSERT_EQ(lstat(at.c_str(), &info), 0) << at << " is gone";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(DirectoryEntries(at), (std::vector<std::string>{"open.txt", "secret.txt", "sub"}));
    EXPECT_EQ(ReadFileBytes(at + "/secret.txt"), "the user's alone");
    EXPECT_EQ(ReadFileBytes(at + "/sub/more.txt"), "more");
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A colleague who may rename in the folder moves a killed save's own folder away and renames a private
// folder of the user's to its name. The next open, and the next save, leave that folder whole and private:
// it lacks the killed save's mark. So too where the disk keeps no birth times and the private folder shows
// the killed folder's inode number, also where the save was killed before its new file was noted.
TEST(WriteFileSafelyJournal, APrivateFolderRenamedToAKilledSavesFolderNameStaysWhole) {
    const struct {
        const char* Name;
        filefaults::TFileTold Births;
        bool BeforeTheNewFile;
    } cases[] = {
        {"killed at the exchange", filefaults::TFileTold::AsItIs, false},
        {"killed at the exchange, no birth times, under its number", filefaults::TFileTold::Nothing, false},
        {"killed before its new file was noted, no birth times, under its number", filefaults::TFileTold::Nothing,
         true},
    };
    for (const auto& c : cases)
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (open ? ", the next open" : ", the next save"));
            const TempDir dir;
            const std::string path = dir.File("radio.dat");
            WriteFileBytes(path, kOld);
            MadeStateFolder();
            auto disk = [&] { filefaults::TellBirthTimes(c.Births); };
            // The exchange is the save's first rename; the new file is made by the first open of its name
            // once the save's folder is made.
            TFileCall kill = TFileCall::Rename;
            int nth = 1;
            if (c.BeforeTheNewFile) {
                std::vector<TFileCallRecord> calls;
                {
                    ScopedFaults faults;
                    faults.Arm({TFileCall::Any, 100000000, EIO});
                    ASSERT_TRUE(Save(path, kNew).Saved);
                    calls = filefaults::Records();
                }
                WriteFileBytes(path, kOld);
                kill = TFileCall::Open;
                nth = 0;
                bool made = false;
                for (const TFileCallRecord& call : calls) {
                    made = made || call.Call == TFileCall::MakeDir;
                    if (call.Call == TFileCall::Open && ++nth && made && call.Name == "radio.dat") break;
                }
            }
            KillSave(path, kNew, kill, nth, 0, disk);
            std::string own;
            for (const std::string& name : DirectoryEntries(dir.Path()))
                if (name.rfind(".radio.dat.saving-", 0) == 0) own = name;
            ASSERT_FALSE(own.empty());
            const std::string hidden = dir.File(own), moved = dir.File("moved");
            ASSERT_EQ(rename(hidden.c_str(), moved.c_str()), 0);
            MakePrivateFolder(dir.File("private"));
            ASSERT_EQ(rename(dir.File("private").c_str(), hidden.c_str()), 0);
            {
                ScopedFaults faults;
                disk();
                if (c.Births == filefaults::TFileTold::Nothing) {
                    ASSERT_TRUE(filefaults::GiveNumberAgain(moved, hidden));
                }
                if (open) {
                    OpenedWithoutRefusal(path);
                } else {
                    const TSaveRun run = Save(path, kNew);
                    EXPECT_TRUE(run.Saved) << run.Error;
                }
            }
            ExpectPrivateFolderWhole(hidden);
            EXPECT_EQ(DirectoryEntries(dir.Path()), Sorted({own, "moved", "radio.dat"}));
            EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
        }
}

// A colleague renames the save's own folder away as the save makes it, and a private folder of the user's
// to its name: the save does not take it for its own, and leaves it whole; it is done in a folder it makes
// under another name.
TEST(WriteFileSafelyJournal, AFolderRenamedInAsTheSavesFolderIsMadeIsNotUsed) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    MakePrivateFolder(dir.File("private"));
    std::string taken;
    TSaveRun run;
    {
        ScopedFaults faults;
        // Before the save opens the folder it made by its name.
        TFileFault swap{TFileCall::Open, 1, 0, true};
        swap.Before = [&] {
            if (!taken.empty()) return;
            for (const std::string& name : DirectoryEntries(dir.Path()))
                if (name.rfind(".radio.dat.saving-", 0) == 0) taken = name;
            if (taken.empty()) return;
            ASSERT_EQ(rename(dir.File(taken).c_str(), dir.File("made").c_str()), 0);
            ASSERT_EQ(rename(dir.File("private").c_str(), dir.File(taken).c_str()), 0);
        };
        faults.Arm(swap);
        run = Save(path, kNew);
    }
    ASSERT_FALSE(taken.empty());
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(ReadFileBytes(path), kNew);
    ExpectPrivateFolderWhole(dir.File(taken));
    EXPECT_EQ(DirectoryEntries(dir.File("made")), std::vector<std::string>());
    EXPECT_EQ(DirectoryEntries(dir.Path()), Sorted({taken, "made", "radio.dat"}));
}

// A colleague exchanges the file's name with the save's own folder just as the save exchanges its new file
// with the file, which makes the exchange fail (a folder cannot go into itself) on a disk that exchanges
// names; he exchanges the two back at the save's next look at the name, and his own file with the name at
// its next rename. The save is refused and removes nothing: a rename over the name would have replaced his
// file.
TEST(WriteFileSafelyJournal, AnExchangeMadeToFailRefusesTheSaveAndRemovesNothing) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat"), theirs = dir.File("theirs.dat");
    WriteFileBytes(path, kOld);
    WriteFileBytes(theirs, "his own");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(theirs.c_str(), 4646, 4646), 0);
    }
    std::string own;
    bool back = false, planted = false;
    auto exchange = [](const std::string& one, const std::string& other) {
        ASSERT_EQ(renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0) << strerror(errno);
    };
    TSaveRun run;
    {
        ScopedFaults faults;
        TFileFault withOwn{TFileCall::Rename, 1, 0};
        withOwn.Name = "radio.dat";
        withOwn.Before = [&] {
            for (const std::string& name : DirectoryEntries(dir.Path()))
                if (name.rfind(".radio.dat.saving-", 0) == 0) own = dir.File(name);
            exchange(path, own);
        };
        TFileFault lookedAt{TFileCall::Stat, 1, 0, true};
        lookedAt.Name = "radio.dat";
        lookedAt.Before = [&] {
            if (own.empty() || back) return;
            back = true;
            exchange(path, own);
        };
        TFileFault renamed{TFileCall::Rename, 1, 0, true};
        renamed.Before = [&] {
            if (!back || planted) return;
            planted = true;
            exchange(theirs, path);
        };
        // Of the faults a call hits, the one armed last decides.
        faults.Arm(renamed);
        faults.Arm(lookedAt);
        faults.Arm(withOwn);
        run = Save(path, kNew);
    }
    ASSERT_FALSE(own.empty());
    EXPECT_FALSE(run.Saved);
    std::map<std::string, int> files;
    for (const std::string& name : DirectoryEntries(dir.Path()))
        if (std::filesystem::is_regular_file(dir.File(name))) ++files[ReadFileBytes(dir.File(name))];
    EXPECT_EQ(files, (std::map<std::string, int>{{kOld, 1}, {"his own", 1}})) << run.Error;
}

// A name as long as the disk allows, also one of characters of several bytes: the save's own folder, named
// after the file, cuts that name to fit, at a character's start.
TEST(WriteFileSafelyJournal, ANameAsLongAsTheDiskAllowsIsSaved) {
    std::string wide;
    for (int i = 0; i < 85; ++i) wide += "\xe5\xad\x97";
    for (const std::string& name : {std::string(255, 'r'), wide}) {
        const TempDir dir;
        const std::string path = dir.File(name);
        WriteFileBytes(path, kOld);
        TSaveRun run;
        std::string folder;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 100000000, EIO});
            run = Save(path, kNew);
            for (const TFileCallRecord& call : filefaults::Records())
                if (call.Call == TFileCall::MakeDir && call.Name.rfind(".", 0) == 0) folder = call.Name;
        }
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(ReadFileBytes(path), kNew);
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{name});
        ASSERT_GT(folder.size(), 252u);
        ASSERT_LE(folder.size(), 255u);
        EXPECT_EQ(name.rfind(folder.substr(1, folder.rfind(".saving-") - 1), 0), 0u) << folder;
        EXPECT_EQ((folder.rfind(".saving-") - 1) % (name == wide ? 3 : 1), 0u) << folder;
    }
}

// In the one instant a colleague still has (he moves the new file away from the name after the save's last
// look, just as it removes the file it replaced), the save says that it is not done, that the file as it was
// is gone, where what was saved is, and whose is what the name holds: "your own file" for the user's own.
TEST(WriteFileSafelyJournal, ASaveNotDoneAfterItsRemovalSaysWhereEachFileIs) {
    for (const bool his : {true, false}) {
        SCOPED_TRACE(his ? "his file put at the name" : "a file of the user's put at the name");
        if (his && geteuid() != 0) {
            std::printf("skipped: another owner needs the superuser\n");
            continue;
        }
        const TempDir dir;
        const std::string path = dir.File("radio.dat"), kept = dir.File(".radio.dat.saving-his"),
                          other = dir.File("other.dat");
        WriteFileBytes(path, kOld);
        WriteFileBytes(other, "put there");
        if (his) {
            ASSERT_EQ(chown(other.c_str(), 4646, 4646), 0);
        }
        TSaveRun run;
        {
            ScopedFaults faults;
            // The removal of the file replaced, in the save's own folder.
            TFileFault move{TFileCall::Unlink, 1, 0};
            move.Name = "radio.dat";
            move.Before = [&] {
                ASSERT_EQ(rename(path.c_str(), kept.c_str()), 0);
                ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
            };
            faults.Arm(move);
            run = Save(path, kNew);
        }
        EXPECT_FALSE(run.Saved);
        EXPECT_EQ(run.Error, "Cannot create file \"" + path +
                                 "\". The file was replaced or moved while it was being saved. The file as it was "
                                 "is gone. What was saved is now \"" +
                                 std::filesystem::canonical(kept).string() + "\". The name now holds " +
                                 (his ? "a file of " + UserName(4646) + "'s" : std::string("your own file")) + ".");
        EXPECT_EQ(ReadFileBytes(kept), kNew);
        EXPECT_EQ(ReadFileBytes(path), "put there");
    }
}

// A save killed at its exchange, on a disk that keeps its files' numbers, which is then mounted again under
// another device number: the next open still finds the save's folder by its note and empties it.
TEST(WriteFileSafelyJournal, AKilledSavesFolderGoesAfterItsDiskIsMountedAgainUnderAnotherNumber) {
    const TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    MadeStateFolder();
    KillSave(path, kNew, TFileCall::Rename);
    ASSERT_EQ(DirectoryEntries(dir.Path()).size(), 2u);
    {
        ScopedFaults faults;
        filefaults::ShiftDevices(1);
        OpenedWithoutRefusal(path);
    }
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
}

} // namespace

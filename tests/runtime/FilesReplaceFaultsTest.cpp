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
#include <cctype>
#include <cstdint>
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
// owner or group, or where the file has a second name that a new file would leave behind; and
// the last with the journal's name taken by what no save may use (a pipe), so that the journal
// has a name of its own.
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

// Whether `name` is one the journal of "radio.dat" is given where "radio.dat.journal" is taken.
bool IsAlternateJournal(const std::string& name) {
    const std::string prefix = "radio.dat.journal-";
    return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0 &&
           std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The journals of "radio.dat" in the folder, of either name.
std::vector<std::string> JournalsIn(const std::string& dir) {
    std::vector<std::string> journals;
    for (const std::string& name : DirectoryEntries(dir))
        if (name == "radio.dat.journal" || IsAlternateJournal(name)) journals.push_back(name);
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
    // The journals beside the file, the pipe at the journal's name left out (which stays a pipe).
    std::vector<std::string> Journals() const {
        std::vector<std::string> journals = JournalsIn(FDir.Path());
        if (FWay.JournalNameTaken) {
            struct stat taken {};
            EXPECT_EQ(lstat(Taken().c_str(), &taken), 0);
            EXPECT_TRUE(S_ISFIFO(taken.st_mode)) << "the pipe at the journal's name was not left alone";
            journals.erase(std::remove(journals.begin(), journals.end(), "radio.dat.journal"), journals.end());
        }
        return journals;
    }
    // The name the journal of a save has.
    bool IsJournal(const String& journal) const {
        const std::string name = ExtractFileName(journal);
        return ExtractFilePath(journal) == ExtractFilePath(Path()) &&
               (FWay.JournalNameTaken ? IsAlternateJournal(name) : name == "radio.dat.journal");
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
    std::string Taken() const { return Path() + ".journal"; }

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
// save leaves nothing beside the file. With an old file shorter and one longer than the new, and
// an empty one (whose journal is its header alone).
TEST_P(WriteFileSafelyWays, AKillAtEachStepLeavesTheOldFileOrTheNewForTheNextOpen) {
    TSaveFolder folder(GetParam());
    if (!folder.Usable()) GTEST_SKIP() << GetParam().Name << ": the machine gives the test no second group";
    const String longOld = String(1500, 'L') + String(500, 'l');
    for (const String& old : {kOld, longOld, String()}) {
        SCOPED_TRACE(old.empty() ? "old file empty" : old.size() < kNew.size() ? "old file shorter" : "old file longer");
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
                    restored = RecoverInterruptedSave(folder.Path()).Restored;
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
                EXPECT_EQ(folder.Journals(), std::vector<std::string>());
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
            EXPECT_FALSE(RecoverInterruptedSave(folder.Path()).Restored);
            EXPECT_EQ(folder.Bytes(), kNew);
        }
        folder.ExpectTheNextSaveCleans();
    }
}

// What the next open takes for a journal, and what it does with it: a file of its name that is no
// journal, and a journal whose old bytes are damaged, stay and are named, and the file opens as it
// is; a journal whose writer still holds it stays, and the open is refused with the reason.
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
        const char* LeftAlone; // why the journal was left as it is and named, "" where it was not
    };
    int holder = -1;
    const Case cases[] = {
        {"a file of that name that is no journal",
         [&] {
             folder.Reset();
             WriteFileBytes(journal, "notes on the radio's channels");
         },
         "", false, "it is not a journal of this program"},
        {"a journal whose old bytes are damaged",
         [&] {
             interrupted();
             const int fd = open(journal.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "X", 1, 100), 1);
             close(fd);
         },
         "", false, "it is damaged"},
        {"a journal whose writer still holds it",
         [&] {
             interrupted();
             holder = open(journal.c_str(), O_RDONLY);
             ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
         },
         "It is being saved by another process.", false, ""},
        {"a journal whose writer is gone", [&] { interrupted(); }, "", true, ""},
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
        EXPECT_EQ(recovery.Restored, c.Restored);
        EXPECT_EQ(recovery.Reason, c.LeftAlone);
        EXPECT_EQ(recovery.LeftAlone, *c.LeftAlone == '\0' ? String() : String(journal));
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

// ---- An ordinary user ---------------------------------------------------------------------------

constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr gid_t kSharedGroup = 4343; // the user's other group
constexpr uid_t kOtherUser = 4444;

// What a child process reported: ran (else Error says why it could not, or it was killed), and
// what it did: saved (or, for an open, went on), else Error holds the message.
struct TChildRun {
    bool Ran = false;
    bool Saved = false;
    String Error;
    bool Killed = false;
};

// A user the superuser's test runs a child as, with its groups (the first its primary one).
struct TAccount {
    uid_t User;
    std::vector<gid_t> Groups;
};
const TAccount kTheUser{kUser, {kUserGroup, kSharedGroup}};

// Runs `body` in a child process in `dir` (its working directory, so the folders above need not
// be open to the user): as the superuser's test, as `account`; otherwise as the test's own user.
// body returns "S" and what it saw, or "E" and the message of the error it met.
TChildRun RunInChild(const std::string& dir, const TAccount& account, const std::function<String()>& body) {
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
            const gid_t group = account.Groups.front();
            if (setgroups(account.Groups.size(), account.Groups.data()) != 0 ||
                setresgid(group, group, group) != 0 || setresuid(account.User, account.User, account.User) != 0)
                report("Xthe superuser may not become another user here");
        }
        report(body());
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
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return {false, false, "killed", true};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return {false, false, "the child ended without a word"};
    if (text[0] == 'X') return {false, false, text.substr(1)};
    return {true, text[0] == 'S', text.substr(1)};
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

// ---- What the next open believes of a journal ---------------------------------------------------

constexpr uid_t kStranger = 4545;                            // a user who may not write the file
const String kPlanted = String(496, 'p') + String(496, 'P'); // bytes of that user's choosing

void Put64(std::string& bytes, std::uint64_t value) {
    testsupport::Put32(bytes, unsigned(value & 0xFFFFFFFF));
    testsupport::Put32(bytes, unsigned(value >> 32));
}

// A journal as a save in place writes it for the file at `path` as it is now, holding `old`, its
// header saying `length` bytes where that is given: anyone can make one (its checksum is public
// arithmetic).
String JournalFor(const std::string& path, const String& old, std::optional<std::uint64_t> length = std::nullopt) {
    struct statx info {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info), 0) << path;
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    std::uint64_t sum = 0xcbf29ce484222325ULL;
    for (const char c : old) {
        sum ^= static_cast<unsigned char>(c);
        sum *= 0x100000001b3ULL;
    }
    std::string journal = "JOURNAL2";
    Put64(journal, length.value_or(old.size()));
    Put64(journal, sum);
    Put64(journal, info.stx_ino);
    Put64(journal, born ? std::uint64_t(info.stx_btime.tv_sec) : 0);
    Put64(journal, born ? info.stx_btime.tv_nsec : 0);
    return journal + std::string(8, '\0') + old;
}

// Writes a file of that owner (its own group, or the test's for the test's user) and mode.
void Plant(const std::string& path, const String& bytes, uid_t owner, mode_t mode) {
    WriteFileBytes(path, bytes);
    ASSERT_EQ(chown(path.c_str(), owner, owner == geteuid() ? getegid() : gid_t(owner)), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Kills a save of the file at `path` in place once the file holds all the new bytes, before it
// is cut to their length.
void KillSaveInPlace(const std::string& path, const String& bytes) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        filefaults::Clear();
        filefaults::Arm({TFileCall::Truncate, 1, 0, false, false, true});
        try {
            WriteFileSafely(path, bytes);
        } catch (...) {
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";
}

// What the next open of "radio.dat" found: left alone (with why), put back or refused.
TSaveRecovery OpenedWithoutRefusal(const std::string& path) {
    try {
        return RecoverInterruptedSave(path);
    } catch (const EFOpenError& e) {
        ADD_FAILURE() << "the open was refused: " << e.Message;
        return {};
    }
}

// In a folder where anyone may make files (as the system's temporary folder), beside the user's
// "radio.dat", whatever was put at "radio.dat.journal", or at a name a journal is given where that
// one is taken: the next open puts its bytes back only where it is the user's own whole journal
// made for this very file; anything else stays as it is, is named with the reason, and is read no
// further than needed to tell (a pipe not opened at all, so it cannot hold the open up). The file
// opens as it is, and saves as usual, in place too (its journal then under a name of its own).
TEST(WriteFileSafelyJournal, AFileAtTheJournalsNameIsBelievedOnlyWhereItIsAJournalOfThisFile) {
    const bool root = geteuid() == 0;
    int holder = -1;
    struct Case {
        const char* Name;
        bool NeedsRoot; // the file at the journal's name is another user's
        std::function<void(const std::string& path, const std::string& journal)> Make;
        const char* Reason; // why it is left as it is; "" where its bytes go back
        int MostReads;      // the reads of it the open may make; -1 for any
    };
    const uid_t me = geteuid();
    const Case cases[] = {
        {"a whole journal of the user's own", false,
         [&](auto& path, auto& journal) { Plant(journal, JournalFor(path, kPlanted), me, 0600); }, "", -1},
        {"another user's whole journal", true,
         [&](auto& path, auto& journal) { Plant(journal, JournalFor(path, kPlanted), kStranger, 0644); },
         "its owner may not write the file", 0},
        {"another user's whole journal that anyone may change", true,
         [&](auto& path, auto& journal) { Plant(journal, JournalFor(path, kPlanted), kStranger, 0666); },
         "its owner may not write the file", 0},
        {"another user's whole journal, held locked by that user", true,
         [&](auto& path, auto& journal) {
             Plant(journal, JournalFor(path, kPlanted), kStranger, 0644);
             holder = open(journal.c_str(), O_RDONLY);
             ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
         },
         "its owner may not write the file", 0},
        {"another user's sparse journal of 2 GB, as long as its header says", true,
         [&](auto& path, auto& journal) {
             const std::uint64_t length = std::uint64_t(1) << 31;
             Plant(journal, JournalFor(path, "", length), kStranger, 0644);
             ASSERT_EQ(truncate(journal.c_str(), off_t(56 + length)), 0);
         },
         "its owner may not write the file", 0},
        {"another user's empty file", true, [&](auto&, auto& journal) { Plant(journal, "", kStranger, 0644); },
         "its owner may not write the file", 0},
        {"another user's file of zeros", true,
         [&](auto&, auto& journal) { Plant(journal, String(300, '\0'), kStranger, 0644); },
         "its owner may not write the file", 0},
        {"a journal of the user's own that anyone may change", false,
         [&](auto& path, auto& journal) { Plant(journal, JournalFor(path, kPlanted), me, 0666); },
         "users who may not write the file may change it", 0},
        {"a damaged journal", false,
         [&](auto& path, auto& journal) {
             String bytes = JournalFor(path, kPlanted);
             bytes[100] ^= 1;
             Plant(journal, bytes, me, 0600);
         },
         "it is damaged", -1},
        {"a journal of 1 GB whose header says less", false,
         [&](auto& path, auto& journal) {
             Plant(journal, JournalFor(path, kPlanted), me, 0600);
             ASSERT_EQ(truncate(journal.c_str(), off_t(1) << 30), 0);
         },
         "it is damaged", 1},
        {"a journal made for another file", false,
         [&](auto& path, auto& journal) {
             const std::string other = path + ".other";
             WriteFileBytes(other, kOld);
             Plant(journal, JournalFor(other, kPlanted), me, 0600);
         },
         "it was made for another file of that name", 1},
        {"a pipe the user may only read", false,
         [&](auto&, auto& journal) { ASSERT_EQ(mkfifo(journal.c_str(), 0444), 0); }, "it is not a regular file", 0},
        {"a folder", false, [&](auto&, auto& journal) { ASSERT_EQ(mkdir(journal.c_str(), 0755), 0); },
         "it is not a regular file", 0},
        {"a symbolic link to a whole journal", false,
         [&](auto& path, auto& journal) {
             Plant(path + ".kept", JournalFor(path, kPlanted), me, 0600);
             ASSERT_EQ(symlink("radio.dat.kept", journal.c_str()), 0);
         },
         "it is not a regular file", 0},
        {"a second name of a whole journal", false,
         [&](auto& path, auto& journal) {
             Plant(path + ".kept", JournalFor(path, kPlanted), me, 0600);
             ASSERT_EQ(link((path + ".kept").c_str(), journal.c_str()), 0);
         },
         "it has other names", 0},
        {"a file of the user's that is no journal", false,
         [&](auto&, auto& journal) { Plant(journal, "notes on the radio's channels", me, 0600); },
         "it is not a journal of this program", 1},
        {"a journal of another version of the program", false,
         [&](auto&, auto& journal) { Plant(journal, "JOURNAL1" + String(300, 'o'), me, 0600); },
         "it is a journal of another version of this program", 1},
    };
    int skipped = 0;
    for (const char* journalName : {"radio.dat.journal", "radio.dat.journal-Ab3xYz"})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " at " + journalName);
        if (c.NeedsRoot && !root) {
            ++skipped;
            continue;
        }
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
        const std::string path = dir.File("radio.dat");
        const std::string journal = dir.File(journalName);
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        c.Make(path, journal);
        struct stat planted {};
        ASSERT_EQ(lstat(journal.c_str(), &planted), 0);
        const bool readable = S_ISREG(planted.st_mode) && planted.st_size < (1 << 20);
        const String kept = readable ? ReadFileBytes(journal) : String();
        // It stays as it was: the same file, with the same bytes.
        auto expectKept = [&](const char* when) {
            SCOPED_TRACE(when);
            struct stat now {};
            ASSERT_EQ(lstat(journal.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, planted.st_ino);
            EXPECT_EQ(now.st_size, planted.st_size);
            EXPECT_EQ(now.st_mode, planted.st_mode);
            if (readable) {
                EXPECT_EQ(ReadFileBytes(journal), kept);
            }
        };
        const bool restores = *c.Reason == '\0';

        TSaveRecovery recovery;
        int reads = 0;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Any, 1000000, EIO});
            recovery = OpenedWithoutRefusal(path);
            for (const TFileCallRecord& call : filefaults::Records())
                reads += call.Call == TFileCall::Read && call.Inode == planted.st_ino ? 1 : 0;
        }
        if (holder >= 0) close(holder);
        holder = -1;
        EXPECT_EQ(recovery.Restored, restores);
        EXPECT_EQ(recovery.Reason, c.Reason);
        EXPECT_EQ(recovery.LeftAlone, restores ? String() : String(journal));
        if (c.MostReads >= 0) {
            EXPECT_LE(reads, c.MostReads);
        }
        EXPECT_EQ(ReadFileBytes(path), restores ? kPlanted : kOld);
        if (restores) {
            EXPECT_NE(access(journal.c_str(), F_OK), 0);
            continue;
        }
        expectKept("after the open");

        TSaveRun run = Save(path, kNew);
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(ReadFileBytes(path), kNew);
        expectKept("after a save");

        // A file of two names is saved in place, with a journal beside it that is gone after.
        ASSERT_EQ(link(path.c_str(), dir.File("second.dat").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        bool journaled = false;
        {
            ScopedFaults faults;
            faults.Arm({TFileCall::Allocate, 1, 0, false, false, false,
                        [&] { journaled = JournalsIn(dir.Path()).size() == 2; }});
            run = Save(path, kOld);
        }
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_TRUE(journaled) << "no journal beside the file while it was written";
        EXPECT_EQ(ReadFileBytes(path), kOld);
        EXPECT_EQ(ReadFileBytes(dir.File("second.dat")), kOld);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        expectKept("after a save in place");
        EXPECT_EQ(JournalsIn(dir.Path()), std::vector<std::string>{journalName});
        recovery = OpenedWithoutRefusal(path);
        EXPECT_FALSE(recovery.Restored);
        EXPECT_EQ(ReadFileBytes(path), kOld);
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need another user, which only the superuser can make";
}

// Journals are looked for only under the names a save gives them ("radio.dat.journal", and
// "radio.dat.journal-" and six letters or digits): a whole journal of the user's own under any
// other name is not looked at. Where two journals would each put old bytes back, which of them
// holds the file's last whole contents is not known: neither is put back, the open and every save
// are refused naming both, and once one is removed the other is put back.
TEST(WriteFileSafelyJournal, OnlyJournalNamesAreLookedAtAndOfTwoPendingJournalsNeitherIsPutBack) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    const uid_t me = geteuid();
    const String whole = JournalFor(path, kPlanted);
    for (const char* name : {"radio.dat.journal-Ab3xY", "radio.dat.journal-Ab3xYz7", "radio.dat.journal-Ab3x_z",
                             "radio.dat.journal-", "radio.dat.journalAb3xYz", "radio.dat.journal-Ab3xYz.bak",
                             "other.dat.journal-Ab3xYz"})
        Plant(dir.File(name), whole, me, 0600);
    const std::vector<std::string> planted = DirectoryEntries(dir.Path());
    TSaveRecovery recovery = OpenedWithoutRefusal(path);
    EXPECT_FALSE(recovery.Restored);
    EXPECT_EQ(recovery.LeftAlone, "");
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(DirectoryEntries(dir.Path()), planted);

    const String other = String(992, 'q');
    Plant(path + ".journal", whole, me, 0600);
    Plant(path + ".journal-Zz9Zz9", JournalFor(path, other), me, 0600);
    const String why = "A save of it did not finish, and more than one journal holds old contents of it: \"" + path +
                       ".journal\", \"" + path +
                       ".journal-Zz9Zz9\". None was put back: remove all but the one to put back, or all of them to "
                       "keep the file as it is.";
    String refusal;
    try {
        RecoverInterruptedSave(path);
    } catch (const EFOpenError& e) {
        refusal = e.Message;
    }
    EXPECT_EQ(refusal, "Cannot open file \"" + path + "\". " + why);
    const TSaveRun run = Save(path, kNew);
    EXPECT_FALSE(run.Saved);
    EXPECT_EQ(run.Error, "Cannot create file \"" + path + "\". " + why);
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(ReadFileBytes(path + ".journal"), whole);

    ASSERT_EQ(unlink((path + ".journal").c_str()), 0);
    recovery = OpenedWithoutRefusal(path);
    EXPECT_TRUE(recovery.Restored);
    EXPECT_EQ(ReadFileBytes(path), other);
    EXPECT_EQ(DirectoryEntries(dir.Path()), planted);
}

// A pipe at the journal's name, which the user may only read (the user's own, so that only what
// it is tells it from a journal): the open is not held up (a pipe opened for reading waits for a
// writer). The child is ended by an alarm instead of hanging the run where it would be.
TEST(WriteFileSafelyJournal, APipeAtTheJournalsNameDoesNotHoldTheOpenUp) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    const std::string path = dir.File("radio.dat");
    const uid_t user = geteuid() == 0 ? kUser : geteuid();
    Plant(path, kOld, user, 0644);
    ASSERT_EQ(mkfifo((path + ".journal").c_str(), 0444), 0);
    ASSERT_EQ(chown((path + ".journal").c_str(), user, gid_t(-1)), 0);
    const TChildRun run = RunInChild(dir.Path(), kTheUser, []() -> String {
        alarm(10);
        try {
            const TSaveRecovery recovery = RecoverInterruptedSave("radio.dat");
            return "S" + recovery.LeftAlone + "|" + recovery.Reason;
        } catch (const Exception& e) {
            return "E" + e.Message;
        }
    });
    ASSERT_TRUE(run.Ran) << run.Error;
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(run.Error, "radio.dat.journal|it is not a regular file");
    EXPECT_EQ(ReadFileBytes(path), kOld);
}

// A colleague's save in place of the owner's file of their group, in the group's folder where
// only owners remove names, killed once the file held the new bytes. The owner's next open puts
// the old bytes back and marks the journal, which the owner may not remove, as done: later opens
// leave the file as it is (an edit made with another program too), the owner saves and opens it
// as usual, and another colleague saves in place through the same journal. Where the
// colleague's journal could not be given the group, the owner may not read it; where the group
// may read it but not change it (as an earlier version made it), the owner may neither mark it
// nor remove it: the open is refused rather than put the old bytes back at every open.
TEST(WriteFileSafelyJournal, AColleaguesKilledSaveInAStickyGroupFolderIsPutBackOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs users of its own, which only the superuser can make";
    constexpr uid_t kSecondColleague = 4646;
    const TAccount owner{kUser, {kUserGroup, kSharedGroup}};
    const TAccount colleague{kOtherUser, {gid_t(kOtherUser), kSharedGroup}};
    // Opens the file as the owner, to whom the colleague is a member of the group.
    auto openAsOwner = [](const std::string& folder) {
        return RunInChild(folder, {kUser, {kUserGroup, kSharedGroup}}, []() -> String {
            filefaults::Clear();
            filefaults::AddGroupMember(kOtherUser, kSharedGroup);
            try {
                const TSaveRecovery recovery = RecoverInterruptedSave("radio.dat");
                return String("S") + (recovery.Restored ? "put back" : "as it is") + recovery.LeftAlone;
            } catch (const Exception& e) {
                return "E" + e.Message;
            }
        });
    };
    enum TJournalGroup { Grouped, NotGrouped, ReadOnlyForTheGroup };
    for (const TJournalGroup kind : {Grouped, NotGrouped, ReadOnlyForTheGroup}) {
        SCOPED_TRACE(kind == Grouped      ? "the journal has the file's group"
                     : kind == NotGrouped ? "the journal could not be given the group"
                                          : "the group may only read the journal");
        const bool grouped = kind != NotGrouped;
        TempDir dir;
        ASSERT_EQ(chown(dir.Path().c_str(), 0, kSharedGroup), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 01770), 0);
        const std::string path = dir.File("radio.dat");
        WriteFileBytes(path, kOld);
        ASSERT_EQ(chown(path.c_str(), kUser, kSharedGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0660), 0);

        TChildRun run = SaveInChild(
            dir.Path(), "radio.dat", kNew,
            [&] {
                filefaults::Clear();
                if (!grouped) filefaults::Arm({TFileCall::Chown, 1, EPERM, true});
                filefaults::Arm({TFileCall::Truncate, 1, 0, false, false, true});
            },
            colleague);
        ASSERT_TRUE(run.Killed) << run.Error;
        ASSERT_EQ(ReadFileBytes(path), kNew);
        struct stat journal {};
        ASSERT_EQ(stat((path + ".journal").c_str(), &journal), 0);
        EXPECT_EQ(journal.st_uid, kOtherUser);
        EXPECT_EQ(journal.st_mode & 07777, grouped ? 0660u : 0600u);
        if (kind == ReadOnlyForTheGroup) {
            ASSERT_EQ(chmod((path + ".journal").c_str(), 0640), 0);
        }

        TChildRun opened = openAsOwner(dir.Path());
        ASSERT_TRUE(opened.Ran) << opened.Error;
        if (kind != Grouped) {
            EXPECT_FALSE(opened.Saved);
            EXPECT_EQ(opened.Error,
                      kind == NotGrouped
                          ? "Cannot open file \"radio.dat\". A save of it may not have finished, and its journal "
                            "\"radio.dat.journal\" cannot be read: Permission denied."
                          : "Cannot open file \"radio.dat\". A save of it did not finish. Its old contents are kept "
                            "in \"radio.dat.journal\", which you may neither change nor remove, so only its owner "
                            "can put them back.");
            EXPECT_EQ(ReadFileBytes(path), kNew);
            continue;
        }
        EXPECT_TRUE(opened.Saved) << opened.Error;
        EXPECT_EQ(opened.Error, "put back");
        EXPECT_EQ(ReadFileBytes(path), kOld);
        // The colleague's journal stays: only its owner may remove it from the folder.
        EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"radio.dat", "radio.dat.journal"}));

        const String edit = "edited with another program";
        WriteFileBytes(path, edit);
        opened = openAsOwner(dir.Path());
        EXPECT_EQ(opened.Error, "as it is");
        EXPECT_EQ(ReadFileBytes(path), edit);

        const String ownersSave = String(992, 'a');
        run = SaveInChild(dir.Path(), "radio.dat", ownersSave, [] {}, owner);
        EXPECT_TRUE(run.Saved) << run.Error;
        opened = openAsOwner(dir.Path());
        EXPECT_EQ(opened.Error, "as it is");
        EXPECT_EQ(ReadFileBytes(path), ownersSave);

        // Another colleague's save, in place, takes over the journal that stays.
        const String colleaguesSave = String(992, 'c');
        run = SaveInChild(
            dir.Path(), "radio.dat", colleaguesSave,
            [] {
                filefaults::Clear();
                filefaults::AddGroupMember(kOtherUser, kSharedGroup);
            },
            {kSecondColleague, {gid_t(kSecondColleague), kSharedGroup}});
        EXPECT_TRUE(run.Saved) << run.Error;
        EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"radio.dat", "radio.dat.journal"}));
        opened = openAsOwner(dir.Path());
        EXPECT_EQ(opened.Error, "as it is");
        EXPECT_EQ(ReadFileBytes(path), colleaguesSave);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kUser);
        EXPECT_EQ(after.st_gid, kSharedGroup);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
    }
}

// A save in place killed while it wrote the file, and then the file replaced whole (by another
// program, or another user's save): the journal was made for the file that was there before, so
// the next open leaves the new file as it is and names the journal.
TEST(WriteFileSafelyJournal, AJournalNeverUndoesAFileReplacedSinceItsSave) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    KillSaveInPlace(folder.Path(), kNew);
    ASSERT_EQ(ReadFileBytes(folder.Path()), kNew);
    const std::string replacement = folder.Dir().File("replacement.tmp");
    WriteFileBytes(replacement, "the file another program saved");
    ASSERT_EQ(rename(replacement.c_str(), folder.Path().c_str()), 0);

    const TSaveRecovery recovery = OpenedWithoutRefusal(folder.Path());
    EXPECT_FALSE(recovery.Restored);
    EXPECT_EQ(recovery.LeftAlone, folder.Path() + ".journal");
    EXPECT_EQ(recovery.Reason, "it was made for another file of that name");
    EXPECT_EQ(ReadFileBytes(folder.Path()), "the file another program saved");
    // Its second name is the file of the killed save, which that name does not recover.
    EXPECT_EQ(ReadFileBytes(folder.Dir().File("other.dat")), kNew);
}

// The file swapped for a link to another file of the user's while the next open looks at the
// journal: nothing is written through the link.
TEST(WriteFileSafelyJournal, TheOldBytesGoOnlyIntoTheFileTheJournalWasMadeFor) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    KillSaveInPlace(folder.Path(), kNew);
    const std::string victim = folder.Dir().File("victim.dat");
    WriteFileBytes(victim, "the user's other file");
    String refusal;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Read, 1, 0, false, false, false, [&] {
                        ASSERT_EQ(rename(folder.Path().c_str(), folder.Dir().File("moved.dat").c_str()), 0);
                        ASSERT_EQ(symlink("victim.dat", folder.Path().c_str()), 0);
                    }});
        try {
            RecoverInterruptedSave(folder.Path());
        } catch (const EFOpenError& e) {
            refusal = e.Message;
        }
    }
    EXPECT_EQ(ReadFileBytes(victim), "the user's other file") << refusal;
    EXPECT_EQ(ReadFileBytes(folder.Dir().File("moved.dat")), kNew);
    EXPECT_EQ(access((folder.Path() + ".journal").c_str(), F_OK), 0);
}

// In a folder whose default access list lets another user read and write what is made in it: a
// replaced file lets in nobody the old one kept out, and the journal of a save in place is no
// more open than the file: it has the file's access list, or none; and no group permissions
// where it could not be given the file's group. Looked at while the file is being written.
TEST(WriteFileSafelyJournal, NeitherASavedFileNorItsJournalIsMoreOpenThanTheFile) {
    struct Case {
        const char* Name;
        TWayKind Way;
        std::string FileList; // the file's own access list, "" for none
        mode_t JournalMode;
    };
    const std::string fileList = AccessList({{0x01, 6}, {0x02, 4, 4343}, {0x04, 4}, {0x10, 4}, {0x20, 0}});
    const Case cases[] = {
        {"replaced", TWayKind::Replaced, "", 0},
        {"in place, a file without an access list", TWayKind::TwoNames, "", 0640},
        {"in place, a file with its own access list", TWayKind::TwoNames, fileList, 0640},
        {"in place, the journal refused the file's group", TWayKind::OwnerRefused, "", 0600},
    };
    const std::string folderDefault = AccessList({{0x01, 7}, {0x02, 6, 4444}, {0x04, 5}, {0x10, 7}, {0x20, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSaveFolder folder(kWays[int(c.Way)]);
        if (!folder.Usable()) continue;
        folder.Reset();
        if (!c.FileList.empty() &&
            setxattr(folder.Path().c_str(), kAccessList, c.FileList.data(), c.FileList.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        if (setxattr(folder.Dir().Path().c_str(), "system.posix_acl_default", folderDefault.data(),
                     folderDefault.size(), 0) != 0)
            GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
        const std::string journal = folder.Path() + ".journal";
        struct stat seen {};
        std::string journalList = "not looked at";
        {
            ScopedFaults faults;
            folder.ArmWay();
            faults.Arm({TFileCall::Allocate, 1, 0, false, false, false, [&] {
                            ASSERT_EQ(stat(journal.c_str(), &seen), 0);
                            journalList = AttributeOf(journal, kAccessList);
                        }});
            const TSaveRun run = Save(folder.Path(), kNew);
            ASSERT_TRUE(run.Saved) << run.Error;
        }
        EXPECT_EQ(folder.Bytes(), kNew);
        EXPECT_EQ(AttributeOf(folder.Path(), kAccessList), c.FileList);
        if (c.Way == TWayKind::Replaced) {
            EXPECT_EQ(journalList, "not looked at");
            continue;
        }
        EXPECT_EQ(journalList, c.FileList);
        EXPECT_EQ(seen.st_mode & 07777, c.JournalMode);
        if (c.JournalMode & 0070) {
            EXPECT_EQ(seen.st_gid, folder.Ids().Group);
        }
    }
}

// A save in place syncs the journal, then its folder, before the first byte of the file is
// written, so that no crash finds the file changed without its journal.
TEST(WriteFileSafelyJournal, TheJournalAndItsFolderAreSyncedBeforeTheFileIsWritten) {
    TSaveFolder folder(kWays[int(TWayKind::TwoNames)]);
    folder.Reset();
    std::vector<TFileCallRecord> calls;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Any, 1000000, EIO});
        ASSERT_TRUE(Save(folder.Path(), kNew).Saved);
        calls = filefaults::Records();
    }
    struct stat file {}, dir {};
    ASSERT_EQ(stat(folder.Path().c_str(), &file), 0);
    ASSERT_EQ(stat(folder.Dir().Path().c_str(), &dir), 0);
    ino_t journal = 0;
    for (const TFileCallRecord& call : calls)
        if (call.Call == TFileCall::Open && call.Name == "radio.dat.journal" && call.Inode != 0) journal = call.Inode;
    ASSERT_NE(journal, 0u);
    // The first call of a kind on a file from `from` on, and the last before `before`; -1 for none.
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
    const int journalWritten = last(TFileCall::Write, journal, fileWritten);
    const int journalSynced = first(TFileCall::Sync, journal, journalWritten);
    const int folderSynced = first(TFileCall::Sync, dir.st_ino, journalSynced);
    ASSERT_GT(fileWritten, 0);
    EXPECT_GT(journalWritten, 0);
    EXPECT_GT(journalSynced, journalWritten);
    EXPECT_GT(folderSynced, journalSynced);
    EXPECT_LT(folderSynced, fileWritten);
    EXPECT_EQ(last(TFileCall::Truncate, file.st_ino, fileWritten), -1);
}

// A save removes what killed saves of the file left (".NAME.saving-PID-N", of one name, that
// nobody holds), never a file whose name only begins like one, one with another name, or one
// another save holds.
TEST(WriteFileSafelyJournal, ASaveRemovesOnlyTheNewFilesKilledSavesLeft) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    for (const char* name : {".radio.dat.saving-12-3", ".radio.dat.saving-notes", ".radio.dat.saving-12-3.bak",
                             ".radio.dat.saving-7-1", ".radio.dat.saving-8-2", ".radio.dat.saving--"})
        WriteFileBytes(dir.File(name), "left");
    ASSERT_EQ(link(dir.File(".radio.dat.saving-7-1").c_str(), dir.File("kept.lnk").c_str()), 0);
    const int holder = open(dir.File(".radio.dat.saving-8-2").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const TSaveRun run = Save(path, kNew);
    close(holder);
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(DirectoryEntries(dir.Path()),
              (std::vector<std::string>{".radio.dat.saving--", ".radio.dat.saving-12-3.bak", ".radio.dat.saving-7-1",
                                        ".radio.dat.saving-8-2", ".radio.dat.saving-notes", "kept.lnk", "radio.dat"}));
}

// Another save takes the new file for a leftover and removes it before this save has locked it:
// the save makes another and goes on.
TEST(WriteFileSafelyJournal, ANewFileTakenForALeftoverBeforeItIsLockedIsMadeAgain) {
    TempDir dir;
    const std::string path = dir.File("radio.dat");
    WriteFileBytes(path, kOld);
    TSaveRun run;
    {
        ScopedFaults faults;
        faults.Arm({TFileCall::Lock, 1, 0, false, false, false, [&] {
                        for (const std::string& name : DirectoryEntries(dir.Path()))
                            if (name.rfind(".radio.dat.saving-", 0) == 0) unlink(dir.File(name).c_str());
                    }});
        run = Save(path, kNew);
    }
    EXPECT_TRUE(run.Saved) << run.Error;
    EXPECT_EQ(ReadFileBytes(path), kNew);
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
}

} // namespace

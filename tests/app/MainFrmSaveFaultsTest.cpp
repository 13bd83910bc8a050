// Saving the program's data while each system call of the save fails in turn: the error shown
// names the file, the file holds its old bytes or the new ones once the next open has undone what
// a save written in place left, and the data are as they were,
// still marked modified; a save that says it saved has left the new bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "grid/Tambor.h"
#include "platform/classlib/Dialogs.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Prompts.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::DirectoryEntries;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The channel table of the channel window, as the save reads it.
class TGridCells : public IChannelCells {
public:
    explicit TGridCells(TTambor& grid) : FGrid(grid) {}
    String GetForeText(Integer col, Integer row) const override { return FGrid.ReadForeText(col, row); }
    String GetBackText(Integer col, Integer row) const override { return FGrid.ReadBackText(col, row); }
    void SetForeText(Integer, Integer, const String&) override {}
    void SetBackText(Integer, Integer, const String&) override {}

private:
    TTambor& FGrid;
};

// Disarms every fault at the end of the scope.
class ScopedFaults {
public:
    ScopedFaults() { filefaults::Clear(); }
    ~ScopedFaults() { filefaults::Clear(); }
};

// Ids the data file can have and a new file of the test's does not get, so that a save must give
// them to it: the superuser may give any; another user one of its other groups.
std::optional<std::pair<uid_t, gid_t>> OtherIds() {
    if (geteuid() == 0) return std::pair<uid_t, gid_t>{4242, 4343};
    std::vector<gid_t> groups(std::size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    for (gid_t group : groups)
        if (group != getegid()) return std::pair<uid_t, gid_t>{geteuid(), group};
    return std::nullopt;
}

class MainFrmSaveFaultsTest : public mainfrmtest::TMainFrmFixture {
protected:
    MainFrmSaveFaultsTest() {
        AppState->UseModel(*ModelList->ModelAt(0));
        AppState->UseBand("450 - 470MHz");
        Start();
        Frame->RefreshStatus();
    }

    // All the data would save (at a fixed date), the file name, the caption and the modified flag.
    String Data() {
        TGridCells cells(*Grid);
        return EncodeDataFile(cells, Grid->GetRowCount() - 2, fChInfo->lNone->GetCaption(),
                              EncodeDate(2026, 1, 2)) +
               "|" + Frame->FileName + "|" + Frame->GetCaption() + "|" +
               (AppState->Modified ? "modified" : "saved");
    }
};

// How the save has to go about the file: replace it, or write it in place because a new file
// cannot be given its group (the seam refuses that), or because the file has a second name.
enum class TSavePath { Replaced, InPlaceForItsGroup, InPlaceForASecondName };

class MainFrmSaveFaultsPathTest : public MainFrmSaveFaultsTest,
                                  public ::testing::WithParamInterface<TSavePath> {};

TEST_P(MainFrmSaveFaultsPathTest, ASaveFailingAtEachStepKeepsTheFileAndTheData) {
    const TSavePath savePath = GetParam();
    const std::optional<std::pair<uid_t, gid_t>> otherIds = OtherIds();
    if (savePath == TSavePath::InPlaceForItsGroup && !otherIds)
        GTEST_SKIP() << "the machine gives the test no second group";
    const std::string folder = File("data");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/radio.dat";
    const std::string otherName = File("radio-other-name.dat");
    const String oldBytes = SaveChannelOneAt451(path);
    if (savePath == TSavePath::InPlaceForASecondName) {
        ASSERT_EQ(link(path.c_str(), otherName.c_str()), 0);
    }
    // The data change after the save.
    Grid->WriteForeText(ccRx, 3, "452.5");
    Grid->WriteForeText(ccRx, 2, "453");

    const bool groupRefused = savePath == TSavePath::InPlaceForItsGroup;
    const uid_t owner = groupRefused ? otherIds->first : geteuid();
    const gid_t group = groupRefused ? otherIds->second : getegid();
    // What the file holds after each failing save, and whether that save said it saved.
    std::vector<std::pair<bool, String>> contents;
    String newBytes;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 200) << "the save never ends";
        WriteFileBytes(path, oldBytes);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(chown(path.c_str(), owner, group), 0);
        AppState->Modified = true;
        Frame->RefreshStatus();
        const String before = Data();

        TScopedPromptScript prompts({IDOK});
        bool saved = false, fired = false;
        String call = "none";
        {
            ScopedFaults faults;
            if (groupRefused) filefaults::Arm({TFileCall::Chown, 1, EPERM, true});
            const int fault = filefaults::Arm({TFileCall::Any, n, EIO});
            saved = Frame->SaveData(3);
            fired = filefaults::Fired(fault) > 0;
            if (fired) call = filefaults::Name(filefaults::Calls()[std::size_t(n) - 1]);
        }
        SCOPED_TRACE("call " + std::to_string(n) + " (" + call + ") failing");
        EXPECT_EQ(Frame->FileName, path);
        if (!fired) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(prompts.Prompts().empty());
            EXPECT_FALSE(AppState->Modified);
            newBytes = ReadFileBytes(path);
            // The save that went through has also removed what the failed ones left.
            EXPECT_EQ(DirectoryEntries(folder), std::vector<std::string>{"radio.dat"});
            break;
        }
        if (saved) {
            // A step whose failure does not undo the save (removing what is no longer needed).
            EXPECT_TRUE(prompts.Prompts().empty());
            EXPECT_FALSE(AppState->Modified);
        } else {
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            const String shown = prompts.Prompts()[0].Text;
            EXPECT_EQ(shown.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << shown;
            EXPECT_EQ(Data(), before);
        }
        // What the next open finds: a journal left behind is put back first.
        RecoverInterruptedSave(path);
        contents.emplace_back(saved, ReadFileBytes(path));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        if (savePath == TSavePath::InPlaceForASecondName) {
            EXPECT_EQ(info.st_nlink, 2u);
            EXPECT_EQ(ReadFileBytes(otherName), contents.back().second);
        }
        // Beside the file at most new files of killed saves, which the next save removes.
        for (const std::string& name : DirectoryEntries(folder))
            EXPECT_TRUE(name == "radio.dat" || name.rfind(".radio.dat.saving-", 0) == 0) << name;
    }
    ASSERT_NE(newBytes, oldBytes);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1) + " failing");
        const auto& [saved, bytes] = contents[i];
        // A save that says it saved has put the new bytes there; any other left the old or the new.
        if (saved)
            EXPECT_EQ(bytes, newBytes);
        else
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes);
    }
}

// The name of a user as a message gives it.
std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

// Between the open of a file of a shared group folder and the next Save, its name is made to lead
// to another file (a link to another file of the owner's, another user's file put in its place):
// the Save is refused, says what the name now is, and writes nothing; Save As, which means the
// name, saves through the user's own link into its target, and over another user's file makes a
// new file of the user's own, the other user's file left as it was.
TEST_F(MainFrmSaveFaultsTest, ASaveWritesOnlyTheFileThatWasOpened) {
    constexpr uid_t kColleague = 4646;
    const bool root = geteuid() == 0;
    struct Case {
        const char* Name;
        bool Link;
        bool Colleague;
    };
    const Case cases[] = {{"a link of the colleague's to another file of the owner's", true, true},
                          {"a file of the colleague's", false, true},
                          {"a link of the user's own", true, false},
                          {"another file of the user's", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Colleague && !root) {
            std::cout << "only the superuser can make a file of another user's\n";
            continue;
        }
        const std::string folder =
            File(std::string("group-") + (c.Link ? "l" : "f") + (c.Colleague ? "c" : "u"));
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02777), 0);
        const std::string path = folder + "/radio.dat", target = folder + "/spare.dat";
        const String saved = SaveChannelOneAt451(path);
        WriteFileBytes(target, "the owner's other file");
        Grid->WriteForeText(ccRx, 2, "453");
        AppState->Modified = true;
        ASSERT_EQ(rename(path.c_str(), (folder + "/moved.dat").c_str()), 0);
        const uid_t owner = c.Colleague ? kColleague : geteuid();
        if (c.Link) {
            ASSERT_EQ(symlink("spare.dat", path.c_str()), 0);
            ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
        } else {
            WriteFileBytes(path, "another file");
            ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        }
        const String atName = c.Link ? ReadFileBytes(target) : ReadFileBytes(path);
        {
            TScopedPromptScript prompts({IDOK});
            EXPECT_FALSE(Frame->SaveData(3));
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text,
                      "Cannot create file \"" + path +
                          "\". It is no longer the file that was opened (it is now " +
                          (c.Link ? (c.Colleague ? "a link of " + UserName(owner) + "'s" : "your own link") +
                                        " to \"spare.dat\""
                           : c.Colleague ? "a file of " + UserName(owner) + "'s"
                                         : std::string("your own file")) +
                          (c.Link && c.Colleague ? "); Save As saves the data under another name."
                                                 : "); Save As saves over it."));
        }
        EXPECT_EQ(c.Link ? ReadFileBytes(target) : ReadFileBytes(path), atName);
        EXPECT_EQ(ReadFileBytes(folder + "/moved.dat"), saved);
        EXPECT_TRUE(AppState->Modified);
        if (c.Colleague && !c.Link) {
            const int theirs = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(theirs, 0);
            TScopedDialogScript dialogs;
            dialogs.ChooseFiles({path});
            TScopedPromptScript prompts({IDYES});
            EXPECT_TRUE(Frame->SaveData(4));
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, "radio.dat already exists. It is a file of " + UserName(owner) +
                                                     "'s.\nDo you want to replace it?");
            struct stat was {}, now {};
            ASSERT_EQ(fstat(theirs, &was), 0);
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            EXPECT_NE(now.st_ino, was.st_ino);
            EXPECT_EQ(now.st_uid, geteuid());
            EXPECT_EQ(ReadFileBytes("/proc/self/fd/" + std::to_string(theirs)), atName);
            close(theirs);
        }
        if (c.Colleague || !c.Link) continue;
        // Save As of that name: through the user's own link, into its target.
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        TScopedPromptScript prompts({IDYES});
        EXPECT_TRUE(Frame->SaveData(4));
        EXPECT_EQ(prompts.Errors(), std::vector<String>());
        EXPECT_FALSE(AppState->Modified);
        EXPECT_NE(ReadFileBytes(target), atName);
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        // And Save again goes on into the file it saved.
        Grid->WriteForeText(ccRx, 2, "454");
        TScopedPromptScript again;
        EXPECT_TRUE(Frame->SaveData(3));
        EXPECT_EQ(again.Prompts().size(), 0u);
    }
}

// A Save As that failed once it had made its file (its bytes could not be read back) leaves the data
// with the file that was opened: Save writes that file, without a word.
TEST_F(MainFrmSaveFaultsTest, AFailedSaveAsLeavesTheDataTheFileThatWasOpened) {
    const std::string path = File("radio.dat"), other = File("other.dat");
    const String first = SaveChannelOneAt451(path);
    Grid->WriteForeText(ccRx, 2, "452");
    {
        ScopedFaults faults;
        filefaults::Arm({TFileCall::Read, 1, EIO, true});
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({other});
        TScopedPromptScript prompts({IDOK});
        EXPECT_FALSE(Frame->SaveData(4));
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text.rfind("Cannot create file \"" + other + "\".", 0), 0u)
            << prompts.Prompts()[0].Text;
    }
    EXPECT_EQ(Frame->FileName, path);
    EXPECT_TRUE(AppState->Modified);
    TScopedPromptScript prompts;
    EXPECT_TRUE(Frame->SaveData(3));
    EXPECT_EQ(prompts.Prompts().size(), 0u);
    EXPECT_FALSE(AppState->Modified);
    // The file holds the data (all but the header's date).
    const String saved = ReadFileBytes(path);
    EXPECT_NE(saved, first);
    EXPECT_EQ(saved.substr(16), Data().substr(16, saved.size() - 16));
}

// A Save refused once its new file took the name, where the names could not go back (the folder could not
// be synced after the exchange, nor the names exchanged back), leaves what was saved at the name and says
// so, and where the file as it was is now. The window then holds the file at the name, which the next
// Save writes.
TEST_F(MainFrmSaveFaultsTest, AfterARefusedSaveThatLeftWhatWasSavedAtTheNameSaveWritesIt) {
    const std::string path = File("radio.dat");
    SaveChannelOneAt451(path);
    auto save = [&] {
        Grid->WriteForeText(ccRx, 2, "452");
        AppState->Modified = true;
        return Frame->SaveData(3);
    };
    // The exchange, a save's first rename, and the first sync after it, that of the folder.
    int sync = 0;
    {
        ScopedFaults faults;
        filefaults::Arm({TFileCall::Any, 100000000, EIO});
        TScopedPromptScript prompts;
        ASSERT_TRUE(save());
        const std::vector<TFileCall> calls = filefaults::Calls();
        const auto exchange = std::find(calls.begin(), calls.end(), TFileCall::Rename);
        ASSERT_NE(exchange, calls.end());
        sync = int(std::count(calls.begin(), exchange, TFileCall::Sync)) + 1;
    }
    String saved;
    {
        ScopedFaults faults;
        filefaults::Arm({TFileCall::Sync, sync, EIO});
        filefaults::Arm({TFileCall::Rename, 2, EIO});
        TScopedPromptScript prompts({IDOK});
        EXPECT_FALSE(save());
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        const String shown = prompts.Prompts()[0].Text;
        EXPECT_EQ(shown.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << shown;
        EXPECT_NE(shown.find("\". Its name holds what was saved."), String::npos) << shown;
        saved = ReadFileBytes(path);
    }
    EXPECT_TRUE(AppState->Modified);
    Grid->WriteForeText(ccRx, 2, "453");
    TScopedPromptScript prompts;
    EXPECT_TRUE(Frame->SaveData(3));
    EXPECT_EQ(prompts.Prompts().size(), 0u) << (prompts.Prompts().empty() ? String() : prompts.Prompts()[0].Text);
    EXPECT_FALSE(AppState->Modified);
    EXPECT_NE(ReadFileBytes(path), saved);
}

// A pipe put at a data file's name (anyone who may write the folder can) is refused at once, with
// the reason; opening it would wait until someone writes into it. The data keep their file.
TEST_F(MainFrmSaveFaultsTest, APipeAtTheNameIsRefusedWithoutWaiting) {
    const std::string path = File("radio.dat"), pipe = File("pipe.dat");
    const String saved = SaveChannelOneAt451(path);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    TScopedDialogScript dialogs;
    dialogs.ChooseFiles({pipe});
    TScopedPromptScript prompts({IDOK});
    Frame->OpenData();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].Text, "Cannot open file \"" + pipe + "\". It is a pipe, not a file.");
    EXPECT_EQ(Frame->FileName, path);
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
}

// On a file system that keeps no birth time and tells no generation, a colleague deletes the opened data
// file, makes one of their own and renames it onto the name. The window holds the file it opened, so its
// number is given to no other file, and the Save is refused and writes nothing; the Save of the genuine
// file before went on. A Save As to another name, and New, let go of the file the window held.
TEST_F(MainFrmSaveFaultsTest, ASaveNeverWritesAFileMadeLaterUnderTheOpenedFilesNumber) {
    ScopedFaults faults;
    filefaults::TellBirthTimes(filefaults::TFileTold::Nothing);
    filefaults::TellGenerations(filefaults::TFileTold::Nothing);
    const std::string path = File("radio.dat"), gone = File("gone.dat"), made = File("theirs.dat");
    const std::string mine = File("mine.dat");
    SaveChannelOneAt451(path);
    {
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        TScopedPromptScript prompts;
        Frame->OpenData();
        EXPECT_EQ(prompts.Prompts().size(), 0u);
    }
    Grid->WriteForeText(ccRx, 2, "452");
    AppState->Modified = true;
    {
        TScopedPromptScript prompts;
        EXPECT_TRUE(Frame->SaveData(3));
        EXPECT_EQ(prompts.Prompts().size(), 0u);
    }
    Grid->WriteForeText(ccRx, 2, "453");
    AppState->Modified = true;
    ASSERT_EQ(rename(path.c_str(), gone.c_str()), 0);
    WriteFileBytes(made, "the colleague's file");
    EXPECT_FALSE(filefaults::GiveNumberAgain(gone, made)) << "the window's file was not held";
    ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
    {
        TScopedPromptScript prompts({IDOK});
        EXPECT_FALSE(Frame->SaveData(3));
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text,
                  "Cannot create file \"" + path +
                      "\". It is no longer the file that was opened (it is now your own file); Save As "
                      "saves over it.");
    }
    EXPECT_EQ(ReadFileBytes(path), "the colleague's file");
    EXPECT_TRUE(AppState->Modified);

    TScopedDialogScript dialogs;
    dialogs.ChooseFiles({mine});
    TScopedPromptScript prompts({IDYES});
    EXPECT_TRUE(Frame->SaveData(4));
    EXPECT_EQ(prompts.Prompts().size(), 0u);
    EXPECT_TRUE(filefaults::GiveNumberAgain(gone, path)) << "the file saved under another name is still held";
    Frame->NewData();
    EXPECT_TRUE(filefaults::GiveNumberAgain(mine, path)) << "New kept the file held";
}

INSTANTIATE_TEST_SUITE_P(Paths, MainFrmSaveFaultsPathTest,
                         ::testing::Values(TSavePath::Replaced, TSavePath::InPlaceForItsGroup,
                                           TSavePath::InPlaceForASecondName),
                         [](const ::testing::TestParamInfo<TSavePath>& info) {
                             switch (info.param) {
                             case TSavePath::Replaced: return std::string("Replaced");
                             case TSavePath::InPlaceForItsGroup: return std::string("InPlaceForItsGroup");
                             default: return std::string("InPlaceForASecondName");
                             }
                         });

} // namespace

/*
 * Tests how the program's settings are read and written. ReadSystemSettings fills the global
 * AppState from the user's settings file under XDG_CONFIG_HOME; a key that file lacks is taken
 * from the file beside the program, and a key neither file holds takes a built-in default.
 * LoadMessages fills PromptTexts from the selected language's file, and WriteSystemSettings writes
 * the chosen values only to the user's file. ListLanguages appends file names and display names to
 * two lists. The fixture swaps in fresh globals and a temporary config home, so a test sets
 * AppState->AppDir before reading whenever it replaces AppState.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <memory>
#include <vector>

#include "app/AllClass.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Profile.h"
#include "platform/runtime/StringLists.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Each test runs with a fresh application state whose program directory is a temporary
// directory of its own, and the user's settings folder in "config" beside it; the instances
// that were there before come back afterwards.
class SettingsTest : public ::testing::Test {
protected:
    // The previous global instances are moved out in the initialiser list before the body replaces
    // them, so the destructor can put exactly those back. AppDir ends in a slash, matching the
    // program/SysInfo.Ini path the tests expect.
    SettingsTest() : FOldState(std::move(AppState)), FOldTexts(std::move(PromptTexts)) {
        AppState = std::make_unique<TALL>();
        AppState->AppDir = FDir.File("program") + "/";
        // The program folder must exist before tests write into it or chmod it.
        mkdir(FDir.File("program").c_str(), 0755);
        PromptTexts = std::make_unique<TLanguage>();
    }
    // Restoring the globals keeps one test's state from reaching any other test.
    ~SettingsTest() override {
        AppState = std::move(FOldState);
        PromptTexts = std::move(FOldTexts);
    }

    // The file beside the program, and the user's own.
    std::string SettingsPath() const { return FDir.File("program/SysInfo.Ini"); }
    // This sits under the folder that FConfigHome names as XDG_CONFIG_HOME, in its kov571
    // subfolder.
    std::string UserSettingsPath() const { return FDir.File("config/kov571/SysInfo.Ini"); }
    void WriteSettings(const std::string& text) const { WriteFileBytes(SettingsPath(), text); }

    // Copying the list into a vector lets a whole list be compared with EXPECT_EQ and printed on
    // failure.
    static std::vector<String> Items(const TStringList& list) {
        std::vector<String> items;
        for (Integer i = 0; i < list.GetCount(); ++i)
            items.push_back(list.GetStrings(i));
        return items;
    }

    // FDir is declared before FConfigHome so its Path exists when the variable's value is built.
    // Members are destroyed in reverse order, so the variable is restored before the directory
    // goes.
    testsupport::TempDir FDir;
    testsupport::ScopedEnv FConfigHome{"XDG_CONFIG_HOME", (FDir.Path() + "/config").c_str()};

private:
    std::unique_ptr<TALL> FOldState;
    std::unique_ptr<TLanguage> FOldTexts;
};

TEST_F(SettingsTest, StartWithoutSettingsFileTakesTheDefaults) {
    // Stale texts show that LoadMessages overwrites them with the built-in texts when no file for
    // the language exists.
    PromptTexts->ReadOk = "stale";
    PromptTexts->Confirmation = "stale";

    ReadSystemSettings();
    LoadMessages(AppState->LanguageName);

    EXPECT_EQ(AppState->ComPort, "Com1");
    EXPECT_TRUE(AppState->PortNotChosen); // a stand-in, which no message names
    EXPECT_EQ(AppState->LanguageIndex, 0);
    EXPECT_EQ(AppState->LanguageName, "Chinese");
    EXPECT_EQ(AppState->HelpName, "VZ");
    EXPECT_EQ(AppState->PictureId, 1);
    EXPECT_EQ(PromptTexts->ReadOk, "读取完成！");
    EXPECT_EQ(PromptTexts->Confirmation, "提示");
    // Reading creates nothing.
    EXPECT_FALSE(FileExists(SettingsPath()));
    EXPECT_FALSE(DirectoryExists(FDir.File("config")));
}

TEST_F(SettingsTest, ReadsEveryKeyAndLoadsTheSelectedLanguage) {
    // The leading comment line and CRLF endings must not disturb parsing. PicID=2 reads as 3
    // because the file stores PictureId minus one.
    WriteSettings("; settings\r\n[SysInfo]\r\nCom=COM3\r\nDefaultLanguage=1\r\nHelp=Manual\r\nPicID=2\r\n");
    // WriteOk is absent from this file, so below it keeps its built-in text.
    WriteFileBytes(FDir.File("program/English.Ini"), "[Language]\nReadOk=Read done\nConfirmation=Note\n");

    ReadSystemSettings();
    EXPECT_EQ(AppState->ComPort, "COM3");
    EXPECT_FALSE(AppState->PortNotChosen);
    EXPECT_EQ(AppState->LanguageIndex, 1);
    EXPECT_EQ(AppState->LanguageName, "English");
    EXPECT_EQ(AppState->HelpName, "Manual");
    EXPECT_EQ(AppState->PictureId, 3);

    LoadMessages(AppState->LanguageName);
    EXPECT_EQ(PromptTexts->ReadOk, "Read done");
    EXPECT_EQ(PromptTexts->Confirmation, "Note");
    EXPECT_EQ(PromptTexts->WriteOk, "写入完成！");
}

TEST_F(SettingsTest, LanguageIndexSelectsTheEntryOfTheList) {
    struct Case {
        const char* Name;
        const char* Lines; // the keys of section SysInfo
        Integer Index;
        String Language;
    };
    // Without a Language key the list is Chinese|English. An index that is negative or past the
    // end gives an empty name rather than being clamped. Text that is not a whole 32-bit integer,
    // such as a fraction, an overflow or an empty value, reads as 0. Empty entries between bars
    // keep their position, while a trailing bar adds none, so "A|B|" with index 2 gives an empty
    // name.
    const std::vector<Case> cases = {
        {"default list, first", "", 0, "Chinese"},
        {"default list, second", "DefaultLanguage=1\n", 1, "English"},
        {"past the end", "DefaultLanguage=2\n", 2, ""},
        {"far past the end", "DefaultLanguage=2147483647\n", INT_MAX, ""},
        {"negative", "DefaultLanguage=-1\n", -1, ""},
        {"very negative", "DefaultLanguage=-2147483648\n", INT_MIN, ""},
        {"not an integer", "DefaultLanguage=abc\n", 0, "Chinese"},
        {"a fraction", "DefaultLanguage=1.5\n", 0, "Chinese"},
        {"too large for an integer", "DefaultLanguage=99999999999\n", 0, "Chinese"},
        {"present but empty", "DefaultLanguage=\n", 0, "Chinese"},
        {"empty entry between two bars", "Language=Chinese||English\nDefaultLanguage=1\n", 1, ""},
        {"entry after an empty one", "Language=Chinese||English\nDefaultLanguage=2\n", 2, "English"},
        {"one name", "Language=Solo\nDefaultLanguage=0\n", 0, "Solo"},
        {"past one name", "Language=Solo\nDefaultLanguage=1\n", 1, ""},
        {"trailing bar", "Language=A|B|\nDefaultLanguage=2\n", 2, ""},
        {"last of three", "Language=A|B|C\nDefaultLanguage=2\n", 2, "C"},
        {"empty list", "Language=\nDefaultLanguage=0\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case rewrites the whole file, so no key leaks from the previous case.
        WriteSettings(std::string("[SysInfo]\n") + c.Lines);
        // The stale name proves every read assigns the name, including an empty one when the index
        // misses the list.
        AppState->LanguageName = "stale";
        ReadSystemSettings();
        EXPECT_EQ(AppState->LanguageIndex, c.Index);
        EXPECT_EQ(AppState->LanguageName, c.Language);
    }
}

TEST_F(SettingsTest, PictureIdIsTheStoredValuePlusOne) {
    struct Case {
        const char* Lines;
        Integer PictureId;
    };
    // The stored value plus one: 5 gives 6 and -1 gives 0. Anything unparsed counts as stored 0
    // and gives 1.
    const std::vector<Case> cases = {
        {"", 1},
        {"PicID=0\n", 1},
        {"PicID=5\n", 6},
        {"PicID=-1\n", 0},
        {"PicID=x\n", 1},
        {"PicID=\n", 1},
        {"PicID=3.0\n", 1},
        // The shift wraps instead of overflowing; writing back shifts it back.
        {"PicID=2147483647\n", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteSettings(std::string("[SysInfo]\n") + c.Lines);
        ReadSystemSettings();
        EXPECT_EQ(AppState->PictureId, c.PictureId);
    }
}

TEST_F(SettingsTest, WriteKeepsTheOtherLinesOfTheFile) {
    // The user's folder is made first so the file can be placed in it before the write.
    ASSERT_TRUE(ForceDirectories(FDir.File("config/kov571")));
    WriteFileBytes(UserSettingsPath(), "; kept comment\r\n"
                                       "[SysInfo]\r\n"
                                       "Com=Com1\r\n"
                                       "Help=VZ\r\n"
                                       "Language=Chinese|English\r\n"
                                       "Chinese=中文|英文\r\n"
                                       "\r\n"
                                       "[Other]\r\n"
                                       "PicID=keep\r\n");
    AppState->ComPort = "COM4";
    AppState->LanguageIndex = 1;
    AppState->PictureId = 3;
    // Help is not among the keys written: the file below still holds Help=VZ.
    AppState->HelpName = "not written";

    WriteSystemSettings();

    // Com is replaced where it stands. The absent DefaultLanguage and PicID are appended to the
    // end of the SysInfo section, before its blank line, with PicID stored as 3 minus 1. The PicID
    // of section Other is untouched.
    EXPECT_EQ(ReadFileBytes(UserSettingsPath()), "; kept comment\r\n"
                                                 "[SysInfo]\r\n"
                                                 "Com=COM4\r\n"
                                                 "Help=VZ\r\n"
                                                 "Language=Chinese|English\r\n"
                                                 "Chinese=中文|英文\r\n"
                                                 "DefaultLanguage=1\r\n"
                                                 "PicID=2\r\n"
                                                 "\r\n"
                                                 "[Other]\r\n"
                                                 "PicID=keep\r\n");
    // Writing never creates the file beside the program.
    EXPECT_FALSE(FileExists(SettingsPath()));
}

TEST_F(SettingsTest, WrittenSettingsReadBackUnchanged) {
    struct Case {
        String ComPort;
        Integer LanguageIndex;
        Integer PictureId;
        const char* PicText;
        String ReadPort; // an empty port is no choice: the default, not chosen
        bool Chosen = true;
    };
    // The empty port is written empty but reads back as the default Com1, not chosen. INT_MIN is
    // stored as 2147483647, and reading adds one and wraps back to INT_MIN.
    const std::vector<Case> cases = {
        {"COM2", 0, 1, "0", "COM2"},
        {"Com12", 1, 7, "6", "Com12"},
        {"", -1, 0, "-1", "Com1", false},
        {"COM1", 5, INT_MIN, "2147483647", "COM1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PicText);
        // Deleting the user's file keeps a case from seeing the previous case's keys.
        DeleteFile(UserSettingsPath());
        // As chosen in the port dialog.
        AppState->ComPort = c.ComPort;
        AppState->PortNotChosen = false;
        AppState->LanguageIndex = c.LanguageIndex;
        AppState->PictureId = c.PictureId;
        WriteSystemSettings();
        // Reading the raw key checks the stored form, which is PictureId minus one, e.g. 0 is
        // stored as "-1".
        EXPECT_EQ(ReadProfileString("SysInfo", "PicID", "missing", UserSettingsPath()), c.PicText);

        const String appDir = AppState->AppDir;
        // A fresh state stands for a restart. Only AppDir is carried over, so every value checked
        // below must come from the file.
        AppState = std::make_unique<TALL>();
        AppState->AppDir = appDir;
        ReadSystemSettings();
        EXPECT_EQ(AppState->ComPort, c.ReadPort);
        EXPECT_EQ(AppState->PortNotChosen, !c.Chosen);
        EXPECT_EQ(AppState->LanguageIndex, c.LanguageIndex);
        EXPECT_EQ(AppState->PictureId, c.PictureId);
    }
}

// The settings are the user's: run from a folder nobody may write (as a program installed by the
// system is), the program writes them to the user's folder, reads them back from there and takes
// from the file beside the program only what the user's file does not hold. The program's folder
// stays as it was, whether or not permissions would stop the user.
TEST_F(SettingsTest, SettingsAreTheUsersAndTheProgramFolderIsOnlyRead) {
    // DefaultLanguage=2 selects German, the third entry. The English key supplies display names
    // when English is the language.
    const std::string shipped = "[SysInfo]\r\nCom=COM2\r\nDefaultLanguage=2\r\nHelp=Manual\r\n"
                                "Language=Chinese|English|German\r\nEnglish=Chinese|English|German\r\n";
    WriteSettings(shipped);
    // The program folder becomes read-only to others as well as its owner.
    ASSERT_EQ(chmod(FDir.File("program").c_str(), 0555), 0);

    ReadSystemSettings();
    EXPECT_EQ(AppState->ComPort, "COM2");
    EXPECT_EQ(AppState->LanguageName, "German");

    AppState->ComPort = "COM5";
    AppState->LanguageIndex = 1;
    AppState->PictureId = 4;
    EXPECT_NO_THROW(WriteSystemSettings());
    EXPECT_EQ(ReadFileBytes(SettingsPath()), shipped);
    EXPECT_EQ(ReadProfileString("SysInfo", "Com", "", UserSettingsPath()), "COM5");

    // A fresh start: the user's values, the program's language list and help name.
    const String appDir = AppState->AppDir;
    AppState = std::make_unique<TALL>();
    AppState->AppDir = appDir;
    // With English selected, ListLanguages below reads its display names from the English key of
    // the file beside the program.
    AppState->LanguageName = "English";
    ReadSystemSettings();
    EXPECT_EQ(AppState->ComPort, "COM5");
    EXPECT_EQ(AppState->LanguageIndex, 1);
    EXPECT_EQ(AppState->LanguageName, "English");
    EXPECT_EQ(AppState->PictureId, 4);
    EXPECT_EQ(AppState->HelpName, "Manual");
    TStringList displayNames, fileNames;
    ListLanguages(&displayNames, &fileNames);
    // The user's file holds no Language key, so the list comes from the file beside the program.
    EXPECT_EQ(Items(fileNames), (std::vector<String>{"Chinese", "English", "German"}));
    EXPECT_EQ(Items(displayNames), (std::vector<String>{"Chinese", "English", "German"}));
    // Write permission on the folder is restored so the temporary directory's entries can be
    // removed.
    chmod(FDir.File("program").c_str(), 0755);
}

TEST_F(SettingsTest, WriteToAPlaceThatCannotBeWrittenRaises) {
    const std::string original = "[SysInfo]\nCom=COM2\n";
    ASSERT_TRUE(ForceDirectories(FDir.File("config/kov571")));
    WriteFileBytes(UserSettingsPath(), original);
    // The user's file is read-only for the first case. "a file" is a regular file, so a config
    // home beneath it cannot be made a folder in the second case.
    ASSERT_EQ(chmod(UserSettingsPath().c_str(), 0444), 0);
    WriteFileBytes(FDir.File("a file"), "not a folder");

    struct Case {
        const char* Name;
        std::string ConfigHome;
    };
    const std::vector<Case> cases = {
        {"read-only file", FDir.File("config")},
        {"folder that cannot be made", FDir.File("a file/config")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // This overrides the fixture's config home for one iteration only and is restored at the
        // end of the loop body.
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", c.ConfigHome.c_str());
        AppState->ComPort = "COM9";
        try {
            WriteSystemSettings();
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            // The message names the full path under whichever config home was in effect.
            EXPECT_EQ(e.Message, "Unable to write to " + c.ConfigHome + "/kov571/SysInfo.Ini");
        }
    }
    EXPECT_EQ(ReadFileBytes(UserSettingsPath()), original);
    EXPECT_EQ(ReadFileBytes(FDir.File("a file")), "not a folder");
    EXPECT_FALSE(FileExists(SettingsPath()));
}

// A settings file whose lines end in CR CR LF (or was edited on a system that ends lines with a
// lone CR) gives the values without the CR, so the choices the user makes are all written back.
TEST_F(SettingsTest, ChoicesReadFromAFileWithStrayCarriageReturnsAreSaved) {
    for (const char* lineEnd : {"\r\r\n", "\r"}) {
        // lineEnd[1] is '\r' only for "\r\r\n"; for "\r" it is the terminating NUL.
        SCOPED_TRACE(lineEnd[1] == '\r' ? "CR CR LF" : "CR");
        ASSERT_TRUE(ForceDirectories(FDir.File("config/kov571")));
        const std::string e = lineEnd;
        WriteFileBytes(UserSettingsPath(), "[SysInfo]" + e + "Com=COM3" + e + "DefaultLanguage=0" + e +
                                               "PicID=0" + e + "Help=VZ" + e);
        // A fresh state per line ending; the user's file is rewritten each pass.
        AppState = std::make_unique<TALL>();
        AppState->AppDir = FDir.File("program") + "/";
        ReadSystemSettings();
        EXPECT_EQ(AppState->ComPort, "COM3");
        EXPECT_EQ(AppState->LanguageName, "Chinese");
        EXPECT_EQ(AppState->HelpName, "VZ");

        // Both values differ from the file's, so the reread shows they replaced the old keys
        // instead of leaving the old values in force.
        AppState->LanguageIndex = 1;
        AppState->PictureId = 5;
        EXPECT_NO_THROW(WriteSystemSettings());

        AppState = std::make_unique<TALL>();
        AppState->AppDir = FDir.File("program") + "/";
        ReadSystemSettings();
        EXPECT_EQ(AppState->ComPort, "COM3");
        EXPECT_EQ(AppState->LanguageIndex, 1);
        EXPECT_EQ(AppState->LanguageName, "English");
        EXPECT_EQ(AppState->PictureId, 5);
        EXPECT_EQ(AppState->HelpName, "VZ");
    }
}

// A key that cannot be written costs none of the others: they are written, and the one failure is
// raised once, after them. A file that cannot be written at all is reported once too.
TEST_F(SettingsTest, AKeyThatCannotBeWrittenCostsNotTheOthers) {
    struct Case {
        const char* Name;
        String ComPort;
        String SavedComPort;
        bool ReadOnly;
        const char* After; // the user's file afterwards
    };
    const std::string before = "[SysInfo]\r\nCom=COM2\r\nDefaultLanguage=0\r\nPicID=0\r\n";
    // A port holding a line break cannot be one line, so Com keeps COM2 while DefaultLanguage
    // becomes 1 and PicID becomes 6 (7 minus 1). A SavedComPort ending in CR makes Com fail the
    // same way, though ComPort itself is plain. A read-only file is left as it was.
    const std::vector<Case> cases = {
        {"port with a line break", "COM1\n[x]", "", false,
         "[SysInfo]\r\nCom=COM2\r\nDefaultLanguage=1\r\nPicID=6\r\n"},
        {"kept port with a line break", "COM4", "COM1\r", false,
         "[SysInfo]\r\nCom=COM2\r\nDefaultLanguage=1\r\nPicID=6\r\n"},
        {"read-only file", "COM4", "", true, before.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(ForceDirectories(FDir.File("config/kov571")));
        // This undoes the read-only mode a previous case may have left. The result is ignored
        // because on the first pass the file may not exist yet.
        chmod(UserSettingsPath().c_str(), 0644);
        WriteFileBytes(UserSettingsPath(), before);
        if (c.ReadOnly) {
            ASSERT_EQ(chmod(UserSettingsPath().c_str(), 0444), 0);
        }
        AppState->ComPort = c.ComPort;
        AppState->SavedComPort = c.SavedComPort;
        AppState->PortNotChosen = false;
        AppState->LanguageIndex = 1;
        AppState->PictureId = 7;

        // Counting the catches shows the failure is raised exactly once, not once per key.
        int raised = 0;
        try {
            WriteSystemSettings();
        } catch (const EIniFileException& e) {
            ++raised;
            EXPECT_EQ(e.Message, "Unable to write to " + UserSettingsPath());
        }
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(ReadFileBytes(UserSettingsPath()), c.After);
    }
}

TEST_F(SettingsTest, ListLanguagesAppendsFileAndDisplayNames) {
    struct Case {
        const char* Name;
        const char* Lines;
        String LanguageName;
        std::vector<String> FileNames;
        std::vector<String> DisplayNames;
    };
    // Display names come from the key named by LanguageName. Without that key, or without any
    // settings file, the built-in display names are used. Empty entries keep their place, a
    // trailing bar adds nothing, and empty values give no entries.
    const std::vector<Case> cases = {
        {"no settings file", nullptr, "Chinese", {"Chinese", "English"}, {"中文", "英文"}},
        {"display names of the selected language",
         "Language=Chinese|English|German\nChinese=中文|英文|德文\nEnglish=Chinese|English|German\n",
         "English",
         {"Chinese", "English", "German"},
         {"Chinese", "English", "German"}},
        {"empty entries are kept",
         "Language=Chinese||English\nChinese=中文||英文\n",
         "Chinese",
         {"Chinese", "", "English"},
         {"中文", "", "英文"}},
        {"a trailing bar adds nothing", "Language=A|B|\nA=a|b|\n", "A", {"A", "B"}, {"a", "b"}},
        {"no key for the language", "Language=A|B\n", "B", {"A", "B"}, {"中文", "英文"}},
        {"empty values", "Language=\nA=\n", "A", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with no file beside the program, which the first case relies on.
        DeleteFile(SettingsPath());
        if (c.Lines != nullptr) WriteSettings(std::string("[SysInfo]\n") + c.Lines);
        AppState->LanguageName = c.LanguageName;

        // The lists are appended to, not replaced.
        TStringList displayNames;
        TStringList fileNames;
        displayNames.Add("before");
        fileNames.Add("before");
        ListLanguages(&displayNames, &fileNames);

        std::vector<String> expectedFiles = {"before"};
        expectedFiles.insert(expectedFiles.end(), c.FileNames.begin(), c.FileNames.end());
        std::vector<String> expectedDisplay = {"before"};
        expectedDisplay.insert(expectedDisplay.end(), c.DisplayNames.begin(), c.DisplayNames.end());
        EXPECT_EQ(Items(fileNames), expectedFiles);
        EXPECT_EQ(Items(displayNames), expectedDisplay);
    }
}

} // namespace

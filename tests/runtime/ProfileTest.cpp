/*
 * Tests the INI profile functions ReadProfileString, GetPrivateProfileStringA and
 * WritePrivateProfileStringA against real files in a temporary directory. Each test writes raw
 * bytes with WriteFileBytes, calls the functions, and checks either the returned value or the
 * file's exact bytes through ReadFileBytes. The fixture holds the directory, the path of the INI
 * file under test, a sorted listing to spot leftover files, and a helper that expects a write to
 * raise EIniFileException. Most tests walk a table of cases, and SCOPED_TRACE names the row that
 * failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Profile.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

class Profile : public ::testing::Test {
protected:
    TempDir FDir;
    // Members are initialised in declaration order, so this relies on FDir being declared above
    // it.
    const String FIni = FDir.File("SysInfo.Ini");

    // Every name in the directory, to see that no temporary file is left behind.
    std::vector<String> DirectoryNames() const {
        std::vector<String> names;
        for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration order is unspecified; sorting makes the listing comparable to a
        // fixed vector, as in the check after the read-only writes.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Only an EIniFileException counts as the expected outcome; a normal return, even FALSE, is
    // reported as a failure.
    static void ExpectWriteFails(const String& fileName, const char* section = "SysInfo",
                                 const char* key = "Com", const char* value = "COM2") {
        try {
            WritePrivateProfileStringA(section, key, value, fileName.c_str());
            ADD_FAILURE() << "the write succeeded";
        } catch (const EIniFileException& e) {
            // The message carries the path exactly as it was passed in, e.g. "Unable to write to "
            // followed by the path ending in plain/SysInfo.Ini.
            EXPECT_EQ(e.Message, "Unable to write to " + fileName);
        }
    }
};

}  // namespace

TEST_F(Profile, MissingFileSectionOrKeyGivesDefault) {
    // This file holds the section and key, so the missing section and missing key rows fail only
    // on the name they change.
    WriteFileBytes(FIni, "[SysInfo]\r\nCom=COM3\r\n");
    struct Case {
        const char* what;
        String file, section, key;
    };
    const std::vector<Case> cases = {
        {"missing file", FDir.File("none.Ini"), "SysInfo", "Com"},
        {"missing directory", FDir.File("none/SysInfo.Ini"), "SysInfo", "Com"},
        {"a directory", FDir.Path(), "SysInfo", "Com"},
        {"missing section", FIni, "Other", "Com"},
        {"missing key", FIni, "SysInfo", "Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row, including a path that names a directory, must yield the default rather than
        // an error.
        EXPECT_EQ(ReadProfileString(c.section, c.key, "Com1", c.file), "Com1");
        char buffer[16];
        // Filling the buffer with 'x' proves that the empty result below was written, terminator
        // included, when the default is nullptr.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), nullptr, buffer, sizeof buffer,
                                           c.file.c_str()),
                  0u);
        EXPECT_STREQ(buffer, "");
    }
    // Reading a missing file must not create it.
    EXPECT_FALSE(FileExists(FDir.File("none.Ini")));
}

TEST_F(Profile, MatchingTrimmingAndQuotes) {
    WriteFileBytes(FIni,
                   "; comment=1\r\n"
                   "top=outside\r\n"
                   "[SysInfo]\r\n"
                   "  Com =  COM3 \t\r\n"
                   "Quoted=\"  spaced  \"\r\n"
                   "Single='x'\r\n"
                   "Mixed=\"x'\r\n"
                   "Lone=\"\r\n"
                   "Inner=a \"b\" c\r\n"
                   "Empty=\r\n"
                   "Eq=a=b\r\n"
                   "dup=first\r\n"
                   "DUP=second\r\n"
                   "  ;Help=commented\r\n"
                   "no equals sign\r\n"
                   "[  Spaced Section  ] trailing\r\n"
                   "Key=v\r\n"
                   "[Über]\r\n"
                   "ÄRGER=umlaut\r\n"
                   "[sysinfo]\r\n"
                   "Com=second section\r\n"
                   "Only=only in the second\r\n");
    struct Case {
        String section, key, expected;
    };
    // Expected rules: section and key names match case-insensitively, even for umlauts, and ignore
    // surrounding blanks. Values are trimmed, and one pair of matching quotes is stripped, while a
    // mismatched or lone quote stays. The first duplicate key wins. Only the first section of a
    // name is searched, so Only gives the default. Comment lines, lines without '=', and keys
    // before any section are not found, and text after ']' is ignored.
    const std::vector<Case> cases = {
        {"SysInfo", "Com", "COM3"},
        {"SYSINFO", "com", "COM3"},
        {" SysInfo ", " Com ", "COM3"},
        {"SysInfo", "Quoted", "  spaced  "},
        {"SysInfo", "Single", "x"},
        {"SysInfo", "Mixed", "\"x'"},
        {"SysInfo", "Lone", "\""},
        {"SysInfo", "Inner", "a \"b\" c"},
        {"SysInfo", "Empty", ""},
        {"SysInfo", "Eq", "a=b"},
        {"SysInfo", "dup", "first"},
        {"SysInfo", "Help", "default"},
        {"SysInfo", ";Help", "default"},
        {"SysInfo", "no equals sign", "default"},
        {"Spaced Section", "key", "v"},
        {"über", "ärger", "umlaut"},
        {"SysInfo", "Only", "default"},
        {"", "top", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key);
        EXPECT_EQ(ReadProfileString(c.section, c.key, "default", FIni), c.expected);
    }
}

TEST_F(Profile, LongValuesAreCut) {
    const String ascii(3000, 'a');
    String chinese;
    for (int i = 0; i < 1000; ++i)
        chinese += "中";  // three bytes each
    WriteFileBytes(FIni, "[s]\nascii=" + ascii + "\nchinese=" + chinese + "\n");

    // The extra 16 bytes let the test see that nothing is written past the size it passes.
    std::vector<char> buffer(2048 + 16, 'x');
    // A size of 2048 holds 2047 bytes plus the terminator, and the count excludes the terminator.
    EXPECT_EQ(GetPrivateProfileStringA("s", "ascii", "", buffer.data(), 2048, FIni.c_str()), 2047u);
    EXPECT_EQ(String(buffer.data()), ascii.substr(0, 2047));
    EXPECT_EQ(buffer[2048], 'x');
    EXPECT_EQ(ReadProfileString("s", "ascii", "", FIni), ascii.substr(0, 2047));

    // 2047 bytes would end inside a character: the whole character is left out.
    EXPECT_EQ(GetPrivateProfileStringA("s", "chinese", "", buffer.data(), 2048, FIni.c_str()), 2046u);
    EXPECT_EQ(String(buffer.data()), chinese.substr(0, 2046));

    struct Case {
        DWORD size;
        String expected;
    };
    // The default is cut the same way.
    const std::vector<Case> cases = {{0, "untouched"}, {1, ""}, {4, "中"}, {5, "中"}, {7, "中文"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::strcpy(buffer.data(), "untouched");
        DWORD count =
            GetPrivateProfileStringA("s", "missing", "中文|", buffer.data(), c.size, FIni.c_str());
        EXPECT_EQ(String(buffer.data()), c.expected);
        // The count is the number of bytes stored without the terminator, or 0 when no buffer
        // space was given.
        EXPECT_EQ(count, c.size == 0 ? 0u : c.expected.size());
    }
}

TEST_F(Profile, GbkFileIsReadThenStoredAsUtf8) {
    // "中文|英文" and a comment "; 注释" in GBK.
    WriteFileBytes(FIni,
                   "[SysInfo]\r\n"
                   "Language=Chinese|English\r\n"
                   "Chinese=\xD6\xD0\xCE\xC4|\xD3\xA2\xCE\xC4\r\n"
                   "; \xD7\xA2\xCA\xCD\r\n"
                   "[Other]\r\n"
                   "x=1\r\n");
    EXPECT_EQ(ReadProfileString("SysInfo", "Chinese", "", FIni), "中文|英文");

    // The new key goes right after the section's last key line, ahead of the comment. The whole
    // file, comment included, is then written back in UTF-8.
    EXPECT_EQ(WritePrivateProfileStringA("SysInfo", "Com", "COM2", FIni.c_str()), TRUE);
    EXPECT_EQ(ReadFileBytes(FIni),
              "[SysInfo]\r\n"
              "Language=Chinese|English\r\n"
              "Chinese=中文|英文\r\n"
              "Com=COM2\r\n"
              "; 注释\r\n"
              "[Other]\r\n"
              "x=1\r\n");
    EXPECT_EQ(ReadProfileString("SysInfo", "Chinese", "", FIni), "中文|英文");
    EXPECT_EQ(ReadProfileString("SysInfo", "Com", "", FIni), "COM2");
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
    struct Case {
        const char* what;
        std::optional<String> before;  // nullopt: no file
        const char* section;
        const char* key;
        const char* value;
        std::optional<String> after;  // nullopt: still no file
    };
    // A nullopt before deletes the file first, and a nullopt after means the file must still be
    // absent. The rows expect the following. A replaced line keeps the file's key spelling but
    // loses its blanks. Section and key match case-insensitively. An added key lands after the
    // last key, before trailing comments and blank lines. A new section follows the file's LF
    // style and adds a missing final line end. The byte-order mark survives. Deleting a section
    // removes every section of that name with its trailing comments. A delete that finds nothing
    // leaves the file byte for byte or still absent, and returns TRUE.
    const std::vector<Case> cases = {
        {"new file", std::nullopt, "SysInfo", "Com", "COM1", "[SysInfo]\r\nCom=COM1\r\n"},
        {"empty file", "", "SysInfo", "Com", "COM1", "[SysInfo]\r\nCom=COM1\r\n"},
        {"replace keeps the key's spelling", "[a]\r\n; c\r\n  KEY = old\r\n\r\n[b]\r\nkey=z\r\n", "A", "key",
         "new", "[a]\r\n; c\r\nKEY=new\r\n\r\n[b]\r\nkey=z\r\n"},
        {"added after the last key", "[a]\r\nx=1\r\n; note\r\n\r\n[b]\r\n", "a", "y", "2",
         "[a]\r\nx=1\r\ny=2\r\n; note\r\n\r\n[b]\r\n"},
        {"section without keys", "[a]\r\n[b]\r\n", "a", "y", "2", "[a]\r\ny=2\r\n[b]\r\n"},
        {"new section, LF file without a last line end", "[a]\nx=1", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[a]\r\nx=1\r\n", "a", "x", "2", "\xEF\xBB\xBF[a]\r\nx=2\r\n"},
        {"delete key", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nx=3\r\n", "a", "X", nullptr,
         "[a]\r\ny=2\r\n[b]\r\nx=3\r\n"},
        {"delete section", "; head\r\n[a]\r\nx=1\r\n; about a\r\n[b]\r\ny=2\r\n[A]\r\nz=3\r\n", "a", nullptr,
         nullptr, "; head\r\n[b]\r\ny=2\r\n"},
        {"delete a missing key", "[a]\nx=1", "a", "y", nullptr, "[a]\nx=1"},
        {"delete in a missing file", std::nullopt, "a", "y", nullptr, std::nullopt},
        {"delete a missing section", std::nullopt, "a", nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            WriteFileBytes(FIni, *c.before);
        else
            DeleteFile(FIni);
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, FIni.c_str()), TRUE);
        ASSERT_EQ(FileExists(FIni), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(ReadFileBytes(FIni), *c.after);
        }
        // One name for a written file and none otherwise shows that no temporary file is left.
        EXPECT_EQ(DirectoryNames().size(), c.after ? 1u : 0u);
    }
}

TEST_F(Profile, DeletedKeyAndSectionReadAsMissing) {
    WriteFileBytes(FIni, "[a]\r\nx=1\r\nx=2\r\n[b]\r\ny=1\r\n[B]\r\ny=2\r\n");
    // Both x lines go: afterwards the read falls back to the default and only the header remains.
    WritePrivateProfileStringA("a", "x", nullptr, FIni.c_str());
    EXPECT_EQ(ReadProfileString("a", "x", "gone", FIni), "gone");
    // The second section of the same name does not show through.
    WritePrivateProfileStringA("b", nullptr, nullptr, FIni.c_str());
    EXPECT_EQ(ReadProfileString("b", "y", "gone", FIni), "gone");
    EXPECT_EQ(ReadFileBytes(FIni), "[a]\r\n");
}

// Every read sees the file as it is now: rewritten at once with the same size, written through
// the profile functions, in a different encoding, gone, or read in turn with many other files.
TEST_F(Profile, EveryReadSeesTheFileAsItIsNow) {
    WriteFileBytes(FIni, "[a]\r\nx=1\r\n");
    EXPECT_EQ(ReadProfileString("a", "x", "", FIni), "1");
    // The rewrite has the same size as the first contents, so the read cannot rely on the size to
    // notice the change.
    WriteFileBytes(FIni, "[a]\r\nx=2\r\n");
    EXPECT_EQ(ReadProfileString("a", "x", "", FIni), "2");
    WritePrivateProfileStringA("a", "x", "3", FIni.c_str());
    EXPECT_EQ(ReadProfileString("a", "x", "", FIni), "3");
    // The same key, now stored in the other encoding the reader accepts, must come back as UTF-8.
    WriteFileBytes(FIni, "[a]\r\nx=\xD6\xD0\r\n");
    EXPECT_EQ(ReadProfileString("a", "x", "", FIni), "中");
    DeleteFile(FIni);
    EXPECT_EQ(ReadProfileString("a", "x", "gone", FIni), "gone");

    std::vector<String> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(FDir.File("f" + std::to_string(i) + ".Ini"));
        WriteFileBytes(files.back(), "[a]\nx=" + std::to_string(i) + "\n");
    }
    // The second round reads each file again after the five others, and each must still give its
    // own value.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ReadProfileString("a", "x", "", files[i]), std::to_string(i));
        }
    // After many files were read, a rewrite of one of them must still be seen.
    WriteFileBytes(files[5], "[a]\nx=9\n");
    EXPECT_EQ(ReadProfileString("a", "x", "", files[5]), "9");
}

TEST_F(Profile, WriteKeepsPermissionsAndFollowsLinks) {
    WriteFileBytes(FIni, "[a]\nx=1\n");
    ASSERT_EQ(chmod(FIni.c_str(), 0640), 0);
    const String link = FDir.File("link.Ini");
    ASSERT_EQ(symlink(FIni.c_str(), link.c_str()), 0);

    // The write goes through the link: the link stays a link, and the target keeps mode 0640 and
    // gets the new bytes.
    WritePrivateProfileStringA("a", "x", "2", link.c_str());
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(FIni.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFileBytes(FIni), "[a]\nx=2\n");
}

TEST_F(Profile, FailedWritesRaiseAndChangeNothing) {
    // A parent that is a regular file fails for every user.
    WriteFileBytes(FDir.File("plain"), "");
    ExpectWriteFails(FDir.File("plain/SysInfo.Ini"));
    // A failed write must not create the missing parent directory.
    ExpectWriteFails(FDir.File("missing/SysInfo.Ini"));
    EXPECT_FALSE(DirectoryExists(FDir.File("missing")));

    // Contents that would break the file's lines.
    WriteFileBytes(FIni, "[a]\r\nx=1\r\n");
    // A line end in the value, '=' in the key, a key starting with '[', a blank key, and ']' in
    // the section name are all refused. The file keeps its bytes.
    ExpectWriteFails(FIni, "a", "x", "1\r\n[b]");
    ExpectWriteFails(FIni, "a", "x=y", "1");
    ExpectWriteFails(FIni, "a", "[b", "1");
    ExpectWriteFails(FIni, "a", "  ", "1");
    ExpectWriteFails(FIni, "a]", "x", "1");
    EXPECT_EQ(ReadFileBytes(FIni), "[a]\r\nx=1\r\n");

    // A read-only file is refused, whoever runs the test.
    ASSERT_EQ(chmod(FIni.c_str(), 0444), 0);
    ExpectWriteFails(FIni, "a", "x", "2");
    // Deleting a whole section is refused on a read-only file just like setting a key.
    ExpectWriteFails(FIni, "a", nullptr, nullptr);
    EXPECT_EQ(ReadFileBytes(FIni), "[a]\r\nx=1\r\n");
    // Uppercase bytes sort before lowercase, so "SysInfo.Ini" comes before "plain". No temporary
    // file is left beside them.
    EXPECT_EQ(DirectoryNames(), (std::vector<String>{"SysInfo.Ini", "plain"}));

    // A null section or file name gives FALSE instead of an exception.
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, "x", "1", FIni.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileStringA("a", "x", "1", nullptr), FALSE);
}

TEST_F(Profile, WriteIntoReadOnlyDirectoryRaises) {
    // The superuser is not stopped by directory permissions, so the write would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories; the regular-file parent case covers this";
    const String dir = FDir.File("locked");
    ASSERT_EQ(mkdir(dir.c_str(), 0555), 0);
    ExpectWriteFails(dir + "/SysInfo.Ini");
    EXPECT_FALSE(FileExists(dir + "/SysInfo.Ini"));
}

// A line ends at LF, CR LF, a lone CR, or CRs followed by LF (a file that went through two
// conversions): no CR is left in a name or a value, and a rewrite leaves one kind of line end, so
// the next read finds the same values.
TEST_F(Profile, EveryKindOfLineEndEndsALine) {
    struct Case {
        const char* what;
        String before;
        String after;  // once Com is set to COM2
    };
    // Every file whose first line end holds a CR is rewritten with CR LF throughout.
    const String crlf = "[SysInfo]\r\nCom=COM2\r\nDefaultLanguage=1\r\n";
    // The rows expect the following. The first line end decides the style, so "mixed, LF first"
    // becomes pure LF. Blank lines stay. Untouched lines keep their trailing blanks and change
    // only their line end, while the replaced line is written as "Com=COM2".
    const std::vector<Case> cases = {
        {"CR LF", "[SysInfo]\r\nCom=COM1\r\nDefaultLanguage=1\r\n", crlf},
        {"LF", "[SysInfo]\nCom=COM1\nDefaultLanguage=1\n", "[SysInfo]\nCom=COM2\nDefaultLanguage=1\n"},
        {"CR CR LF", "[SysInfo]\r\r\nCom=COM1\r\r\nDefaultLanguage=1\r\r\n", crlf},
        {"three CRs and LF", "[SysInfo]\r\r\r\nCom=COM1\r\r\r\nDefaultLanguage=1\r\r\r\n", crlf},
        {"lone CR", "[SysInfo]\rCom=COM1\rDefaultLanguage=1\r", crlf},
        {"lone CR, blank lines kept", "[SysInfo]\r\rCom=COM1\r\rDefaultLanguage=1",
         "[SysInfo]\r\n\r\nCom=COM2\r\n\r\nDefaultLanguage=1\r\n"},
        {"CR before the end of the file", "[SysInfo]\r\nDefaultLanguage=1\r\nCom=COM1\r",
         "[SysInfo]\r\nDefaultLanguage=1\r\nCom=COM2\r\n"},
        {"CR after blanks", "[SysInfo] \r\r\nCom=COM1 \t\r\r\nDefaultLanguage= 1\t\r",
         "[SysInfo] \r\nCom=COM2\r\nDefaultLanguage= 1\t\r\n"},
        {"mixed, LF first", "[SysInfo]\nCom=COM1\r\r\nDefaultLanguage=1\r",
         "[SysInfo]\nCom=COM2\nDefaultLanguage=1\n"},
        {"mixed, lone CR first", "[SysInfo]\rCom=COM1\nDefaultLanguage=1\r\r\n", crlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(FIni, c.before);
        // A CR left at the end of the line would make these values differ from "COM1" and "1".
        EXPECT_EQ(ReadProfileString("SysInfo", "Com", "default", FIni), "COM1");
        EXPECT_EQ(ReadProfileString("SysInfo", "DefaultLanguage", "default", FIni), "1");

        EXPECT_EQ(WritePrivateProfileStringA("SysInfo", "Com", "COM2", FIni.c_str()), TRUE);
        EXPECT_EQ(ReadFileBytes(FIni), c.after);
        EXPECT_EQ(ReadProfileString("SysInfo", "Com", "default", FIni), "COM2");
        EXPECT_EQ(ReadProfileString("SysInfo", "DefaultLanguage", "default", FIni), "1");
        // The second write works on the file just rewritten, so a single line-end style must still
        // parse.
        EXPECT_EQ(WritePrivateProfileStringA("SysInfo", "DefaultLanguage", "0", FIni.c_str()), TRUE);
        EXPECT_EQ(ReadProfileString("SysInfo", "DefaultLanguage", "default", FIni), "0");
    }
}

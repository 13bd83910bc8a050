#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/AllClass.h"
#include "app/MainFrm.h"
#include "app/MeMode.h"
#include "platform/classlib/Dialogs.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/SaveJournal.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::DirectoryEntries;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

String HexBytes(const String& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    String text;
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

String Repeat(const String& hex, int times) {
    String text;
    for (int i = 0; i < times; ++i)
        text += (text.empty() ? "" : " ") + hex;
    return text;
}

const String kBlankRecord = Repeat("FF", 16);

// A channel table held in memory, by (column, row).
class FakeCells : public IChannelCells {
public:
    String GetForeText(Integer col, Integer row) const override { return Lookup(FFore, col, row); }
    String GetBackText(Integer col, Integer row) const override { return Lookup(FBack, col, row); }
    void SetForeText(Integer col, Integer row, const String& text) override { FFore[{col, row}] = text; }
    void SetBackText(Integer col, Integer row, const String& text) override { FBack[{col, row}] = text; }

private:
    using TCells = std::map<std::pair<Integer, Integer>, String>;
    static String Lookup(const TCells& cells, Integer col, Integer row) {
        auto it = cells.find({col, row});
        return it == cells.end() ? String() : it->second;
    }
    TCells FFore, FBack;
};

// The data model of a freshly started program with the UHF model in "450 - 470MHz".
class DataFileImageTest : public ::testing::TestWithParam<bool> {
protected:
    DataFileImageTest()
        : FSettings(GetParam() ? testsupport::CommaSettings() : testsupport::DotSettings()),
          FOldModels(std::move(ModelList)), FOldState(std::move(AppState)),
          FOldMessages(std::move(MessageLines)), FOldFunctions(std::move(FunctionSettings)),
          FOldBands(std::move(BandList)) {
        ModelList = std::make_unique<TMacList>();
        AppState = std::make_unique<TALL>();
        MessageLines = std::make_unique<TEnMsg>();
        FunctionSettings = std::make_unique<TFun>();
        BandList = std::make_unique<TFrqList>();
        FillBandCodeTable(*BandList);
        BuildModelTable();
        AppState->UseModel(*ModelList->FindModelByCode("2475"));
        AppState->UseBand("450 - 470MHz");
    }
    ~DataFileImageTest() override {
        ModelList = std::move(FOldModels);
        AppState = std::move(FOldState);
        MessageLines = std::move(FOldMessages);
        FunctionSettings = std::move(FOldFunctions);
        BandList = std::move(FOldBands);
    }

    testsupport::ScopedFormatSettings FSettings;

private:
    std::unique_ptr<TMacList> FOldModels;
    std::unique_ptr<TALL> FOldState;
    std::unique_ptr<TEnMsg> FOldMessages;
    std::unique_ptr<TFun> FOldFunctions;
    std::unique_ptr<TFrqList> FOldBands;
};

INSTANTIATE_TEST_SUITE_P(Locales, DataFileImageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Comma" : "Dot"; });

TEST_P(DataFileImageTest, SixteenEmptyChannelsGiveTheWholeLayout) {
    FakeCells cells;
    const String image =
        EncodeDataFile(cells, 16, "None", EncodeDate(2026, 12, 8) + EncodeTime(23, 54, 31, 0));

    ASSERT_EQ(image.size(), 992u);
    EXPECT_EQ(DataFileRecordCount(*AppState->CurrentModel), 62);
    std::vector<String> records;
    for (std::size_t offset = 0; offset < image.size(); offset += 16)
        records.push_back(HexBytes(image.substr(offset, 16)));

    std::vector<String> expected;
    expected.push_back("50 32 34 37 35 45 04 70 EA 07 0C 08 17 36 FF FF");
    for (int i = 0; i < 16 + 38; ++i)
        expected.push_back(kBlankRecord);
    expected.push_back("01 01 00 00 04 00 01 01 00 01 FF FF FF FF FF FF"); // settings B at 0x370
    for (int i = 0; i < 4; ++i)
        expected.push_back(kBlankRecord);
    expected.push_back("03 05 01 06 FF FF FF FF FF FF FF FF FF FF FF FF"); // settings A at 0x3C0
    expected.push_back("00 00 F4 35 37 34 32 50 FF FF FF FF FF FF FF FF"); // model record at 0x3D0
    EXPECT_EQ(records, expected);
    EXPECT_EQ(AppState->UsedBits, String(16, '0'));
    EXPECT_EQ(AppState->ScanBits, String(16, '0'));
}

TEST_P(DataFileImageTest, MessageLinesAreSplitIntoTwoRecordsEach) {
    MessageLines->LineA = "ABCDEFGHIJKLMNOP";                 // 16: the second record stays blank
    MessageLines->LineB = "0123456789abcdefghijklmnopqrstuv"; // 32
    FakeCells cells;
    const String image = EncodeDataFile(cells, 16, "None", EncodeDate(2026, 1, 2));
    ASSERT_EQ(image.size(), 992u);
    EXPECT_EQ(image.substr(0x380, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(HexBytes(image.substr(0x390, 16)), kBlankRecord);
    EXPECT_EQ(image.substr(0x3A0, 32), "0123456789abcdefghijklmnopqrstuv");
}

TEST_P(DataFileImageTest, ChannelsAndTheirFlags) {
    FakeCells cells;
    // Channel 2: RX, no TX, tones, TX Power High, W/N Wide, Scan Add Yes, Beat Shift No,
    // Busy Lockout No; channel 4 only RX with the "None" tones.
    const std::pair<Integer, String> row3[] = {
        {ccRx, "450.01250"}, {ccDecodeTone, "67.0"}, {ccEncodeTone, "D023N"}};
    for (const auto& [col, text] : row3)
        cells.SetForeText(col, 3, text);
    const std::pair<Integer, String> back3[] = {
        {ccTxPower, "1"}, {ccWideNarrow, "0"}, {ccScanAdd, "0"}, {ccBeatShift, "1"}, {ccBusyLockout, "1"}};
    for (const auto& [col, text] : back3)
        cells.SetBackText(col, 3, text);
    cells.SetForeText(ccRx, 5, "440.00000");
    cells.SetForeText(ccTx, 5, "445.50000");
    cells.SetForeText(ccDecodeTone, 5, "None");
    cells.SetForeText(ccEncodeTone, 5, "None");
    for (Integer col = ccTxPower; col <= ccBusyLockout; ++col)
        cells.SetBackText(col, 5, "0");

    const String image = EncodeDataFile(cells, 16, "None", EncodeDate(2026, 1, 2));
    EXPECT_EQ(HexBytes(image.substr(0x020, 16)), "50 12 00 45 FF FF FF FF 70 06 23 80 0B FF FF FF");
    EXPECT_EQ(HexBytes(image.substr(0x040, 16)), "00 00 00 44 00 00 55 44 FF FF FF FF 00 FF FF FF");
    EXPECT_EQ(AppState->UsedBits, "0101000000000000");
    EXPECT_EQ(AppState->ScanBits, "0000000000000000");
}

TEST_P(DataFileImageTest, AModelOfMoreThanSixteenChannelsAddsTheBitmaps) {
    TMacType* model = ModelList->AddModel(std::make_unique<TMacType>("9999", 20, "Test(20)"));
    model->SetGapBlocks(2);
    AppState->UseModel(*model);
    FakeCells cells;
    for (Integer row : {2, 11, 21}) {
        cells.SetForeText(ccRx, row, "450.00000");
        for (Integer col = ccTxPower; col <= ccBusyLockout; ++col)
            cells.SetBackText(col, row, row == 11 ? "1" : "0");
    }
    const String image = EncodeDataFile(cells, 20, "None", EncodeDate(2026, 1, 2));
    // Header, 20 channels, 1 blank record, 7 records after the gap, 4 bitmaps.
    ASSERT_EQ(image.size(), 33u * 16);
    EXPECT_EQ(DataFileRecordCount(*model), 33);
    EXPECT_EQ(HexBytes(image.substr(29 * 16, 16)), "01 02 08 " + Repeat("00", 13)); // channels 1, 10, 20
    EXPECT_EQ(HexBytes(image.substr(30 * 16, 16)), Repeat("00", 16));
    EXPECT_EQ(HexBytes(image.substr(31 * 16, 16)), "00 02 " + Repeat("00", 14)); // Scan Add: channel 10
    EXPECT_EQ(HexBytes(image.substr(32 * 16, 16)), Repeat("00", 16));
}

TEST_P(DataFileImageTest, ATextThatIsNoFrequencyRaises) {
    FakeCells cells;
    cells.SetForeText(ccRx, 2, "4x0");
    EXPECT_THROW(EncodeDataFile(cells, 16, "None", EncodeDate(2026, 1, 2)), EConvertError);
}

// ---- The band of an opened file ------------------------------------------------------------------

// The model record's band code gives the band only when it names one of the file's model's bands;
// otherwise (a blank record's 0xFF, " 27 -  72MHz", another model's band) the model's default band,
// as a radio read does.
class OpenedBandTest : public mainfrmtest::TMainFrmFixture {};

TEST_F(OpenedBandTest, ABandCodeOfNoneOfTheModelsBandsGivesItsDefaultBand) {
    Start();
    const struct {
        const char* Model;
        const char* SavedBand;
        Integer Code; // patched into the model record
        const char* Band;
        double Low, High;
    } cases[] = {
        {"2475", "400 - 420MHz", 248, "400 - 420MHz", 400, 420}, // as saved
        {"2475", "400 - 420MHz", 246, "470 - 650MHz", 470, 650}, // the record wins over the header
        {"2475", "400 - 420MHz", 0xFF, "450 - 470MHz", 450, 470},
        {"2475", "400 - 420MHz", 253, "450 - 470MHz", 450, 470},
        {"2475", "400 - 420MHz", 241, "450 - 470MHz", 450, 470}, // a band of the VHF model
        {"2475", "400 - 420MHz", 0, "450 - 470MHz", 450, 470},
        {"1475", "136 - 150MHz", 243, "216 - 223MHz", 216, 223},
        {"1475", "136 - 150MHz", 244, "150 - 174MHz", 150, 174}, // a band of the UHF model
        {"1475", "136 - 150MHz", 0xFF, "150 - 174MHz", 150, 174},
    };
    const std::string path = File("band.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Model) + " " + std::to_string(c.Code));
        AppState->UseModel(*ModelList->FindModelByCode(c.Model));
        AppState->UseBand(c.SavedBand);
        FakeCells cells;
        String image = EncodeDataFile(cells, 16, "None", EncodeDate(2026, 1, 2));
        ASSERT_EQ(image.size(), 992u);
        image[0x3D2] = char(c.Code);
        WriteFileBytes(path, image);
        // Another model and band are current when the file is opened.
        AppState->UseModel(*ModelList->FindModelByCode(String(c.Model) == "2475" ? "1475" : "2475"));
        AppState->UseBand(AppState->CurrentModel->DefaultBand);

        Frame->FileName = path;
        ASSERT_TRUE(Frame->ReadDataFile());
        EXPECT_EQ(AppState->ModelCode, c.Model);
        EXPECT_EQ(AppState->BandText, c.Band);
        EXPECT_EQ(AppState->BandLow, c.Low);
        EXPECT_EQ(AppState->BandHigh, c.High);
        EXPECT_EQ(Frame->stFreq->GetCaption(), c.Band);
    }
}

// A model record naming no known model (blank, or a code of no model) leaves the header's model,
// so the file saved again opens again; a record naming a known model gives its code.
TEST_F(OpenedBandTest, AModelRecordOfNoKnownModelKeepsTheHeadersModelThroughSaveAndOpen) {
    Start();
    const struct {
        const char* Name;
        std::string Bytes; // the model record's code bytes, last character first
        const char* Code;
    } cases[] = {
        {"blank", std::string(4, '\xFF'), "2475"},
        {"unknown", "0000", "2475"},
        {"spaces", "    ", "2475"},
        {"the header's", "5742", "2475"},
        {"another known", "5741", "1475"},
    };
    const std::string path = File("model.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        AppState->UseModel(*ModelList->FindModelByCode("2475"));
        AppState->UseBand("450 - 470MHz");
        FakeCells cells;
        String image = EncodeDataFile(cells, 16, "None", EncodeDate(2026, 1, 2));
        ASSERT_EQ(image.size(), 992u);
        image.replace(0x3D3, 4, c.Bytes);
        WriteFileBytes(path, image);

        Frame->FileName = path;
        ASSERT_TRUE(Frame->ReadDataFile());
        EXPECT_EQ(AppState->ModelCode, c.Code);
        ASSERT_TRUE(Frame->SaveFile(0));
        const String saved = testsupport::ReadFileBytes(path);
        EXPECT_EQ(saved.substr(1, 4), c.Code);
        Frame->FileName = path;
        EXPECT_TRUE(Frame->ReadDataFile());
        EXPECT_EQ(AppState->ModelCode, c.Code);
    }
}

// ---- Where the file dialogs start ------------------------------------------------------------------

// Open and Save As start in the current file's folder, else in the folder of the file last chosen
// in either dialog, else in the user's home; never in the working folder, which may be the
// program's own and not the user's to write.
class DialogFolderTest : public mainfrmtest::TMainFrmFixture {};

TEST_F(DialogFolderTest, OpenAndSaveAsStartInTheDataFolderTheLastOneOrHome) {
    const std::string home = File("home"), a = File("a"), b = File("b");
    for (const std::string& folder : {home, a, b})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    testsupport::ScopedEnv homeEnv("HOME", home.c_str());
    Start();
    TScopedPromptScript prompts;
    TScopedDialogScript dialogs;
    // Each step's dialog answers, then what the open and the save dialogs start in afterwards.
    const struct {
        const char* Name;
        std::function<void()> Step;
        std::string Folder;
    } steps[] = {
        {"first start", [] {}, home},
        {"saved as into a",
         [&] {
             dialogs.ChooseFiles({a + "/one.dat"});
             ASSERT_TRUE(Frame->SaveData(4));
         },
         a},
        {"new data", [&] { Frame->NewData(); }, a},
        {"opened from b",
         [&] {
             WriteFileBytes(b + "/two.dat", ReadFileBytes(a + "/one.dat"));
             dialogs.ChooseFiles({b + "/two.dat"});
             Frame->OpenData();
             ASSERT_EQ(Frame->FileName, b + "/two.dat");
         },
         b},
        {"refused a file of a: the data keep b's file",
         [&] {
             WriteFileBytes(a + "/bad.dat", "not a data file");
             dialogs.ChooseFiles({a + "/bad.dat"});
             prompts.AddReply(IDOK);
             Frame->OpenData();
         },
         b},
        {"new data after choosing in a", [&] { Frame->NewData(); }, a},
        {"the last folder gone",
         [&] {
             for (const char* name : {"/one.dat", "/bad.dat"})
                 unlink((a + name).c_str());
             ASSERT_EQ(rmdir(a.c_str()), 0);
         },
         home},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Step();
        AppState->Modified = false;
        const std::size_t asked = dialogs.FileRequests().size();
        dialogs.Cancel();
        Frame->OpenData();
        dialogs.Cancel();
        EXPECT_FALSE(Frame->SaveData(4));
        const std::vector<TFileDialogRequest> requests = dialogs.FileRequests();
        ASSERT_EQ(requests.size(), asked + 2);
        EXPECT_FALSE(requests[asked].Save);
        EXPECT_EQ(requests[asked].InitialDir, step.Folder);
        EXPECT_EQ(requests[asked].FileName, "");
        EXPECT_TRUE(requests[asked + 1].Save);
        EXPECT_EQ(requests[asked + 1].InitialDir, step.Folder);
        EXPECT_EQ(requests[asked + 1].FileName, Frame->FileName);
    }
    EXPECT_EQ(dialogs.Errors(), std::vector<String>());
    EXPECT_EQ(prompts.Errors(), std::vector<String>());
}

// ---- A save that did not finish ------------------------------------------------------------------

// A data file with a second name is saved in place, after a journal of its old bytes in the user's
// state folder. Where the write stops half-way and even putting the old bytes back fails, the
// error names the journal; the next open puts the old bytes back, says so naming the file, and
// opens the old data.
class InterruptedSaveTest : public mainfrmtest::TMainFrmFixture {
protected:
    // Gives the file at `path` a second name, so that it is saved in place, and leaves it torn by a
    // save of changed data whose write stopped half-way and whose old bytes could not go back:
    // its journal stays in the state folder.
    void LeaveAJournal(const std::string& path) {
        ASSERT_EQ(link(path.c_str(), File("second.dat").c_str()), 0);
        Grid->WriteForeText(ccRx, 2, "462.5");
        // The journal's text and mark are the save's first writes, the file's the third.
        TScopedPromptScript prompts({IDOK});
        filefaults::Arm({TFileCall::Write, 3, 0, false, true});
        filefaults::Arm({TFileCall::Write, 4, EIO, true});
        EXPECT_FALSE(Frame->SaveData(3));
        filefaults::Clear();
    }
    // The one journal in the state folder, and the file at `path` as the save left it, not `oldBytes`.
    void TakeTheTornFile(const std::string& path, const String& oldBytes, std::vector<std::string>& journals,
                         String& torn) {
        journals = DirectoryEntries(savejournal::StateFolder());
        ASSERT_EQ(journals.size(), 1u);
        torn = ReadFileBytes(path);
        ASSERT_NE(torn, oldBytes);
    }
};

TEST_F(InterruptedSaveTest, TheNextOpenPutsTheOldBytesBackAndSaysSo) {
    Start();
    const std::string path = File("radio.dat");
    const String oldBytes = SaveChannelOneAt451(path);
    ASSERT_EQ(link(path.c_str(), File("second.dat").c_str()), 0);

    // Which write of a save is the file's own: the first after the room for it is reserved.
    int fileWrite = 0;
    {
        filefaults::Clear();
        filefaults::Arm({TFileCall::Any, 1000, EIO});
        WriteFileSafely(path, String(oldBytes.size(), 'x'));
        const std::vector<TFileCall> calls = filefaults::Calls();
        filefaults::Clear();
        bool reserved = false;
        for (TFileCall call : calls) {
            reserved = reserved || call == TFileCall::Allocate;
            if (call == TFileCall::Write) ++fileWrite;
            if (reserved && call == TFileCall::Write) break;
        }
        ASSERT_TRUE(reserved);
        WriteFileBytes(path, oldBytes);
    }

    // Changes at the start of the file and at its end, so that a write stopped half-way leaves a
    // file of neither the old bytes nor the new.
    Grid->WriteForeText(ccRx, 2, "462.5");
    Grid->WriteForeText(ccRx, 3, "463");
    MessageLines->LineA = "A line at the end";
    {
        TScopedPromptScript prompts({IDOK});
        filefaults::Arm({TFileCall::Write, fileWrite, 0, false, true});
        filefaults::Arm({TFileCall::Write, fileWrite + 1, EIO, true});
        EXPECT_FALSE(Frame->SaveData(3));
        filefaults::Clear();
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_NE(prompts.Prompts()[0].Text.find("Its old contents are kept in \"" +
                                                 savejournal::StateFolder() + "journal-"),
                  String::npos)
            << prompts.Prompts()[0].Text;
    }
    ASSERT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_TRUE(AppState->Modified);

    TScopedDialogScript dialogs;
    // Not saving the changed data; the notice.
    TScopedPromptScript prompts({IDNO, IDOK});
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    EXPECT_EQ(prompts.Errors(), std::vector<String>());
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(prompts.Prompts()[1].Text,
              "A save of \"" + path + "\" did not finish. The file was put back as it was before that save.");
    EXPECT_EQ(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(ReadFileBytes(File("second.dat")), oldBytes);
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()), std::vector<std::string>());
    EXPECT_EQ(Frame->FileName, path);
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
    EXPECT_EQ(Grid->ReadForeText(ccRx, 3), "");
    EXPECT_FALSE(AppState->Modified);

    // Opened again: nothing to put back, nothing said.
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    EXPECT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
}

// A journal of a save that did not finish, damaged since, is set aside and named, and the data
// file opens as it is and saves as usual, in place too; a file an earlier version left beside it
// (here a folder at "NAME.journal") is never looked at.
TEST_F(InterruptedSaveTest, ADamagedJournalIsSetAsideAndNamedAndTheFileOpensAsItIs) {
    Start();
    const std::string path = File("radio.dat");
    SaveChannelOneAt451(path);
    ASSERT_EQ(mkdir((path + ".journal").c_str(), 0755), 0);
    LeaveAJournal(path);
    std::vector<std::string> journals = DirectoryEntries(savejournal::StateFolder());
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = savejournal::StateFolder() + journals[0];
    {
        const int fd = open(journal.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, "X", 1, 100), 1);
        close(fd);
    }
    const String torn = ReadFileBytes(path);

    TScopedDialogScript dialogs;
    // Not saving the changed data; the notice.
    TScopedPromptScript prompts({IDNO, IDOK});
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    EXPECT_EQ(prompts.Errors(), std::vector<String>());
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    // Nothing a damaged journal holds is believed: no file of what the file held is offered.
    const std::string aside = journal + ".set-aside-1";
    EXPECT_EQ(prompts.Prompts()[1].Text,
              "\"" + aside +
                  "\" was set aside: it is the journal of a save of this file that did not finish, and it "
                  "is damaged. Nothing reads it again. The file was opened as it is.");
    EXPECT_EQ(Frame->FileName, path);
    EXPECT_EQ(ReadFileBytes(path), torn);

    Grid->WriteForeText(ccRx, 2, "453");
    EXPECT_TRUE(Frame->SaveData(3));
    EXPECT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_NE(ReadFileBytes(path), torn);
    EXPECT_EQ(ReadFileBytes(File("second.dat")), ReadFileBytes(path));
    struct stat beside {};
    ASSERT_EQ(stat((path + ".journal").c_str(), &beside), 0);
    EXPECT_TRUE(S_ISDIR(beside.st_mode));
    EXPECT_EQ(DirectoryEntries(savejournal::StateFolder()),
              std::vector<std::string>{journals[0] + ".set-aside-1"});
}

// A journal of a save that did not finish, of a file written since in another way, is set aside
// with what the file held before and after that save beside it, named; the old contents open as a
// data file of their own.
TEST_F(InterruptedSaveTest, AJournalOfAFileWrittenSinceIsSetAsideWithItsContentsBesideIt) {
    Start();
    const std::string path = File("radio.dat");
    const String oldBytes = SaveChannelOneAt451(path);
    LeaveAJournal(path);
    const std::vector<std::string> journals = DirectoryEntries(savejournal::StateFolder());
    ASSERT_EQ(journals.size(), 1u);
    const std::string aside = savejournal::StateFolder() + journals[0] + ".set-aside-1";
    // Another program writes the file: channel 2 at 451 MHz too.
    String written = oldBytes;
    written.replace(32, 16, oldBytes.substr(16, 16));
    WriteFileBytes(path, written);

    TScopedDialogScript dialogs;
    TScopedPromptScript prompts({IDNO, IDOK});
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(
        prompts.Prompts()[1].Text,
        "\"" + aside +
            "\" was set aside: it is the journal of a save of this file that did not finish, and the "
            "file was written since. Nothing reads it again. The file was opened as it is. What the file "
            "held before that save is in \"" +
            aside + ".before.dat\". What that save was writing is in \"" + aside + ".after.dat\".");
    EXPECT_EQ(ReadFileBytes(aside + ".before.dat"), oldBytes);
    dialogs.ChooseFiles({aside + ".before.dat"});
    Frame->OpenData();
    EXPECT_EQ(Frame->FileName, aside + ".before.dat");
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
}

// A save that stopped half-way and left its journal: where its old bytes cannot go back now (the
// user may not write the file, another program holds it, the state folder is no longer the
// user's alone, or is but has another mode than 0700), the file opens as it is and the message
// says that it may be half-written and why; the next open that can puts them back.
TEST_F(InterruptedSaveTest, ATornFileWhoseOldBytesCannotGoBackNowOpensAndSaysWhy) {
    Start();
    const std::string path = File("radio.dat");
    const String oldBytes = SaveChannelOneAt451(path);
    ASSERT_EQ(link(path.c_str(), File("second.dat").c_str()), 0);
    const std::string state = savejournal::StateFolder();
    const String half = "A save of yours of \"" + path +
                        "\" did not finish, so the file may be half-written. "
                        "It was opened as it is. ";
    const String later = "; a later open puts them back if the file is still as that save left it.";
    int holder = -1;
    struct Case {
        const char* Name;
        std::function<void()> Hinder, Let;
        std::function<String(const std::string& journal)> Says;
    };
    const Case cases[] = {
        {"the user may not write the file",
         [&] {
             // The second open of the name is the one for writing (the first only looks at it).
             filefaults::Arm({TFileCall::Open, 2, EACCES, false, false, false, nullptr, false, "radio.dat"});
         },
         [] { filefaults::Clear(); },
         [&](const std::string& journal) {
             return half + "Its old contents are kept in \"" + journal +
                    "\" and go back when you open the file while you may write it.";
         }},
        {"another program holds the file",
         [&] {
             holder = open(path.c_str(), O_RDWR);
             struct flock range {};
             range.l_type = F_WRLCK;
             range.l_whence = SEEK_SET;
             ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &range), 0);
         },
         [&] { close(holder); },
         [&](const std::string&) {
             return half + "Its old contents were not put back now because another program holds the file" +
                    later;
         }},
        {"the state folder is open to others", [&] { ASSERT_EQ(chmod(state.c_str(), 0755), 0); },
         [&] { ASSERT_EQ(chmod(state.c_str(), 0700), 0); },
         [&](const std::string&) {
             return half + "Its old contents were not put back now because your state folder \"" + state +
                    "\" is no longer yours alone (a folder of your own, mode 0700, no access list); a later "
                    "open puts them back once it is again, if the file is still as that save left it.";
         }},
        {"the state folder is the user's alone but may not be written",
         [&] { ASSERT_EQ(chmod(state.c_str(), 0500), 0); }, [&] { ASSERT_EQ(chmod(state.c_str(), 0700), 0); },
         [&](const std::string&) {
             return half + "Its old contents were not put back now because your state folder \"" + state +
                    "\" cannot be written (its mode must be 0700); a later open puts them back once it "
                    "is, if the file is still as that save left it.";
         }},
        {"the state folder is the user's alone with a special bit",
         [&] { ASSERT_EQ(chmod(state.c_str(), 01700), 0); },
         [&] { ASSERT_EQ(chmod(state.c_str(), 0700), 0); },
         [&](const std::string&) {
             return half + "Its old contents were not put back now because the mode of your state folder \"" +
                    state +
                    "\" is not 0700; a later open puts them back once it is, if the file is still as that "
                    "save left it.";
         }},
        {"the state folder is the user's alone but may not be read or searched",
         [&] { ASSERT_EQ(chmod(state.c_str(), 0300), 0); }, [&] { ASSERT_EQ(chmod(state.c_str(), 0700), 0); },
         [&](const std::string&) {
             return "A save of yours of \"" + path +
                    "\" may not have finished, so the file may be half-written. It was opened as it is. Your "
                    "state folder \"" +
                    state +
                    "\", where the journal of such a save is kept, cannot be read or searched. Its mode is "
                    "0300, and it must be 0700; once it is, a later open puts the old contents back if the "
                    "file is still as that save left it.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Changes at the start of the file and at its end, so that a write stopped half-way leaves
        // a file of neither the old bytes nor the new.
        Grid->WriteForeText(ccRx, 2, "462.5");
        MessageLines->LineA = "A line at the end";
        {
            // The journal's text and mark are the save's first writes, the file's the third.
            TScopedPromptScript prompts({IDOK});
            filefaults::Arm({TFileCall::Write, 3, 0, false, true});
            filefaults::Arm({TFileCall::Write, 4, EIO, true});
            EXPECT_FALSE(Frame->SaveData(3));
            filefaults::Clear();
        }
        std::vector<std::string> journals;
        String torn;
        ASSERT_NO_FATAL_FAILURE(TakeTheTornFile(path, oldBytes, journals, torn));

        TScopedDialogScript dialogs;
        // Not saving the changed data; the notice.
        TScopedPromptScript prompts({IDNO, IDOK, IDOK});
        dialogs.ChooseFiles({path});
        c.Hinder();
        Frame->OpenData();
        c.Let();
        EXPECT_EQ(prompts.Errors(), std::vector<String>());
        ASSERT_EQ(prompts.Prompts().size(), 2u);
        EXPECT_EQ(prompts.Prompts()[1].Text, c.Says(state + journals[0]));
        EXPECT_EQ(Frame->FileName, path);
        EXPECT_EQ(ReadFileBytes(path), torn);
        EXPECT_EQ(DirectoryEntries(state), journals);

        dialogs.ChooseFiles({path});
        Frame->OpenData();
        ASSERT_EQ(prompts.Prompts().size(), 3u);
        EXPECT_EQ(prompts.Prompts()[2].Text,
                  "A save of \"" + path +
                      "\" did not finish. The file was put back as it was before that save.");
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "451.00000");
    }
}

// The name of the user `uid`, or its number where it has none.
String UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? String(entry->pw_name) : String(std::to_string(uid));
}

// Where the state folder lies in a folder the user may not search, no journal can be looked for: the
// open says that a save may not have finished, names that folder and tells the cure. The user's own
// folder is told with its mode and the mode it must have; a colleague's folder, whose mode (0700) is
// already that, with whose it is and that the state folder must lie in folders the user may search.
// Opened as an ordinary user in a process of its own (the superuser is stopped by no mode); a
// colleague's folder is made by the superuser alone.
TEST_F(InterruptedSaveTest, AStateFolderInAFolderTheUserMayNotSearchIsToldWithItsModeOrWhoseItIs) {
    const bool root = geteuid() == 0;
    const uid_t user = root ? 4242 : geteuid(), colleague = 65534;
    Start();
    const std::string path = File("radio.dat");
    SaveChannelOneAt451(path);
    ASSERT_EQ(chmod(FDir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // The folder the user's state folder lies in.
    const TempDir home;
    ASSERT_EQ(chmod(home.Path().c_str(), 0755), 0);
    const std::string above = home.File("state");
    ASSERT_EQ(mkdir(above.c_str(), 0700), 0);
    const String maybe =
        "A save of yours of \"" + path +
        "\" may not have finished, so the file may be half-written. It was opened as it is. Your "
        "state folder, where the journal of such a save is kept, lies in \"" +
        above + "/\", which you may not search. ";
    struct Case {
        const char* Name;
        uid_t Owner;
        mode_t Mode;
        String Says;
    };
    const Case cases[] = {
        {"the user's own folder", user, 0600,
         maybe +
             "Its mode is 0600, and it must be 0700; once it is, a later open puts the old contents back if "
             "the file is still as that save left it."},
        {"a colleague's folder", colleague, 0700,
         maybe + "It is a folder of " + UserName(colleague) +
             "'s, and your state folder must lie in folders you may search: set XDG_STATE_HOME to a "
             "folder of your own."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Owner != user && !root) continue;
        ASSERT_EQ(chown(above.c_str(), c.Owner, gid_t(-1)), 0);
        ASSERT_EQ(chmod(above.c_str(), c.Mode), 0);
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The open and what it showed, written to the pipe.
            close(told[0]);
            setenv("XDG_STATE_HOME", above.c_str(), 1);
            if (root && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                         setresuid(user, user, user) != 0))
                _exit(3);
            prctl(PR_SET_DUMPABLE, 1);
            if (access(path.c_str(), R_OK) != 0) _exit(3);
            TScopedDialogScript dialogs;
            TScopedPromptScript prompts({IDOK});
            dialogs.ChooseFiles({path});
            Frame->FileName = "";
            Frame->OpenData();
            String text = Frame->FileName == path ? "opened" : "not opened";
            for (const TPromptRecord& prompt : prompts.Prompts())
                text += "\n" + prompt.Text;
            for (const String& error : prompts.Errors())
                text += "\nerror: " + error;
            _exit(write(told[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
        }
        close(told[1]);
        String text;
        char piece[4096];
        for (ssize_t got; (got = read(told[0], piece, sizeof piece)) > 0;)
            text.append(piece, std::size_t(got));
        close(told[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(chmod(above.c_str(), 0700), 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the test's folder is out of an ordinary user's reach";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(text, "opened\n" + c.Says);
    }
}

// Where the file system tells neither when a file was made nor its inode's generation, a journal of a
// save that stopped half-way does not say that the file is still the one that save was writing (its
// number may have gone to a file made since): the open puts nothing back and says so, naming the
// journal, and the next save writes nothing, setting the journal aside; the save after it writes the
// file.
TEST_F(InterruptedSaveTest, AFileThatMayNotBeTheTornOneIsNeitherPutBackNorSavedInto) {
    using filefaults::TFileTold;
    const auto tellNeither = [] {
        filefaults::TellBirthTimes(TFileTold::Nothing);
        filefaults::TellGenerations(TFileTold::Nothing);
        filefaults::TellHandles(TFileTold::Nothing);
    };
    Start();
    tellNeither();
    const std::string path = File("radio.dat");
    const String oldBytes = SaveChannelOneAt451(path);
    const std::string state = savejournal::StateFolder();
    // A change at the end of the file too, so that the write stopped half-way leaves neither.
    MessageLines->LineA = "A line at the end";
    LeaveAJournal(path);
    tellNeither();
    std::vector<std::string> journals;
    String torn;
    ASSERT_NO_FATAL_FAILURE(TakeTheTornFile(path, oldBytes, journals, torn));

    TScopedDialogScript dialogs;
    // Not saving the changed data; the notice; the refused save.
    TScopedPromptScript prompts({IDNO, IDOK, IDOK});
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    EXPECT_EQ(prompts.Errors(), std::vector<String>());
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(
        prompts.Prompts()[1].Text,
        "A save of yours of \"" + path +
            "\" did not finish, so the file may be half-written. It was opened as it is. Its old contents "
            "were not put back: the program cannot tell whether this is still the file that save was "
            "writing, as the file system keeps neither when a file was made nor its inode's generation. "
            "They are kept in \"" +
            state + journals[0] + "\".");
    EXPECT_EQ(ReadFileBytes(path), torn);
    EXPECT_EQ(DirectoryEntries(state), journals);

    // Changed, then saved.
    Grid->WriteForeText(ccRx, 2, "455");
    EXPECT_FALSE(Frame->SaveData(3));
    ASSERT_EQ(prompts.Prompts().size(), 3u);
    EXPECT_NE(prompts.Prompts()[2].Text.find("Nothing was written; its journal was set aside as \"" + state +
                                             journals[0] + ".set-aside-1\""),
              String::npos)
        << prompts.Prompts()[2].Text;
    EXPECT_EQ(ReadFileBytes(path), torn);
    EXPECT_TRUE(Frame->SaveData(3));
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(File("second.dat")));
    EXPECT_NE(ReadFileBytes(path), torn);
    filefaults::Clear();
    dialogs.ChooseFiles({path});
    Frame->OpenData();
    EXPECT_EQ(prompts.Prompts().size(), 3u);
    EXPECT_EQ(Grid->ReadForeText(ccRx, 2), "455.00000");
}

// ---- Replacing a file ---------------------------------------------------------------------------

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : FOld(umask(mask)) {}
    ~ScopedUmask() { umask(FOld); }

private:
    mode_t FOld;
};

TEST(WriteFileSafely, ReplacesWholeKeepingModeAndLinks) {
    TempDir dir;
    ScopedUmask mask(022);

    // A new file gets the usual mode.
    WriteFileSafely(dir.File("new.dat"), "first");
    EXPECT_EQ(ReadFileBytes(dir.File("new.dat")), "first");
    EXPECT_EQ(ModeOf(dir.File("new.dat")), 0644u);

    // An existing file keeps its mode.
    WriteFileBytes(dir.File("old.dat"), "a longer old content");
    ASSERT_EQ(chmod(dir.File("old.dat").c_str(), 0640), 0);
    WriteFileSafely(dir.File("old.dat"), "new");
    EXPECT_EQ(ReadFileBytes(dir.File("old.dat")), "new");
    EXPECT_EQ(ModeOf(dir.File("old.dat")), 0640u);

    // A relative link in another directory: the link stays, the file it names is replaced.
    ASSERT_EQ(mkdir(dir.File("links").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../old.dat", dir.File("links/via.dat").c_str()), 0);
    WriteFileSafely(dir.File("links/via.dat"), "through the link");
    struct stat info {};
    ASSERT_EQ(lstat(dir.File("links/via.dat").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFileBytes(dir.File("old.dat")), "through the link");
    EXPECT_EQ(ModeOf(dir.File("old.dat")), 0640u);

    // Nothing is left beside the files.
    EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{"links", "new.dat", "old.dat"}));
    EXPECT_EQ(DirectoryEntries(dir.File("links")), (std::vector<std::string>{"via.dat"}));
}

// Writes past a file-size limit fail as a full disk would, for any user.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    sighandler_t FOldHandler = nullptr;
};

TEST(WriteFileSafely, AFailureLeavesTheOldFileAsItWas) {
    TempDir dir;
    const std::string target = dir.File("kept.dat");
    const std::string oldBytes(300, 'o');
    struct Case {
        const char* Name;
        std::string FileName;
        std::function<void()> Before, After;
    };
    const bool root = geteuid() == 0;
    std::vector<Case> cases = {
        {"disk full", target, [] {}, [] {}},
        {"missing directory", dir.File("missing/kept.dat"), [] {}, [] {}},
        {"a directory in the way", dir.File("sub"), [&] { mkdir(dir.File("sub").c_str(), 0755); },
         [&] { rmdir(dir.File("sub").c_str()); }},
        // Nobody may write it, the superuser included, though the directory allows a rename.
        {"read-only file", target, [&] { chmod(target.c_str(), 0444); }, [&] { chmod(target.c_str(), 0640); }},
    };
    // Permissions do not stop the superuser.
    if (!root)
        cases.push_back({"read-only directory", target, [&] { chmod(dir.Path().c_str(), 0555); },
                         [&] { chmod(dir.Path().c_str(), 0755); }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(target, oldBytes);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        c.Before();
        try {
            if (std::string(c.Name) == "disk full") {
                ScopedFileSizeLimit limit(100);
                WriteFileSafely(c.FileName, std::string(992, 'n'));
            } else {
                WriteFileSafely(c.FileName, std::string(992, 'n'));
            }
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message.rfind("Cannot create file \"" + c.FileName + "\". ", 0), 0u) << e.Message;
        }
        c.After();
        EXPECT_EQ(ReadFileBytes(target), oldBytes);
        EXPECT_EQ(ModeOf(target), 0640u);
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"kept.dat"});
    }
}

// A replaced file keeps its owner, group and mode. A user who may write a file of someone else
// cannot give a new file away, so the file is written where it is.
struct TOwnedFileCase {
    const char* Name;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    bool AsOtherUser; // written by a user who may not give files away
};

void SaveKeepsOwnerGroupAndMode(const std::vector<TOwnedFileCase>& cases) {
    TempDir dir;
    // A user other than the superuser reaches the directory and may write in it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = dir.File("radio.dat");
    for (const TOwnedFileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(path, "old bytes");
        ASSERT_EQ(chown(path.c_str(), c.Owner, c.Group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
        if (c.AsOtherUser) {
            // An ordinary user, without the superuser's right to give files away, in a process of
            // its own, with a state folder of its own reached through a descriptor.
            const TempDir stateHome;
            ASSERT_EQ(chown(stateHome.Path().c_str(), 65534, 65534), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int state = open(stateHome.Path().c_str(), O_PATH | O_DIRECTORY);
                setenv("XDG_STATE_HOME", ("/proc/self/fd/" + std::to_string(state)).c_str(), 1);
                if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                    setresuid(65534, 65534, 65534) != 0)
                    _exit(3);
                prctl(PR_SET_DUMPABLE, 1);
                if (access(dir.Path().c_str(), W_OK | X_OK) != 0) _exit(3);
                try {
                    WriteFileSafely(path, "the new bytes");
                } catch (const Exception& e) {
                    _exit(1);
                }
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 3)
                GTEST_SKIP() << c.Name << ": the test's folder is out of an ordinary user's reach";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
        } else {
            try {
                WriteFileSafely(path, "the new bytes");
            } catch (const Exception& e) {
                ADD_FAILURE() << e.Message;
            }
        }
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(ReadFileBytes(path), "the new bytes");
        EXPECT_EQ(info.st_uid, c.Owner);
        EXPECT_EQ(info.st_gid, c.Group);
        EXPECT_EQ(info.st_mode & 07777, c.Mode);
        EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"radio.dat"});
    }
}

TEST(WriteFileSafely, KeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
    SaveKeepsOwnerGroupAndMode({{"own file, unusual mode", geteuid(), getegid(), 0604, false}});
}

TEST(WriteFileSafely, KeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other owners: only the superuser can make them";
    SaveKeepsOwnerGroupAndMode({{"another user's file", 4242, 4343, 0640, false},
                                {"another user's file, written by a user", 0, 0, 0666, true}});
}

} // namespace

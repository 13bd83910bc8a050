// The main window with its channel window: the caption, and the data file commands New, Open,
// Save and Save As with their prompts and dialogs answered by the tests' scripts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/AllClass.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/MeMode.h"
#include "grid/Tambor.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/WinBackendInterface.h"
#include "suite/editors/qzDropDownEdit.h"
#include "tests/app/MainFrmFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Turns each byte into two uppercase hex digits, with one space between bytes, so a byte mismatch
// prints readably. For example, the bytes 0x0A 0xFF give "0A FF", and an empty string gives an
// empty string.
String HexBytes(const String& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    String text;
    // The bytes are read as unsigned char so that bytes above 0x7F shift down to 0 to 15. As plain
    // char they could be negative and index outside digits.
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Gives the permission bits, including the setuid, setgid and sticky bits, without the file type.
// If stat fails, the EXPECT records the failure and the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// What a user sees of the data: every cell of the channel rows, the TX cells' lock, the
// settings, the message, model and band, the file name, the caption and the modified flag.
struct TDataView {
    // Eleven entries per channel row. The first ten are "fore|back" for columns 1 to 10, and the
    // eleventh is "locked" or "open" for the TX cell, so row r, column c sits at index (r-2)*11 +
    // c-1.
    std::vector<String> Cells;
    // The fifteen TFun values, in the fixed order View lists them.
    std::vector<Integer> Settings;
    String LineA, LineB, ModelCode, ModelName, BandText, FileName, Caption;
    double BandLow = 0, BandHigh = 0;
    bool Modified = false;
    // The defaulted comparison lets EXPECT_EQ compare every field at once.
    bool operator==(const TDataView&) const = default;
};

// Found by gtest for TDataView values through argument-dependent lookup. It skips cells whose fore
// and back are both empty ("|") and locked TX entries. The rest are printed with their index, so a
// difference can be traced back to a row and column.
void PrintTo(const TDataView& v, std::ostream* os) {
    *os << "\n  cells:";
    for (std::size_t i = 0; i < v.Cells.size(); ++i)
        if (v.Cells[i] != "|" && v.Cells[i] != "locked") *os << " [" << i << "]" << v.Cells[i];
    *os << "\n  settings:";
    for (Integer value : v.Settings)
        *os << " " << value;
    *os << "\n  lines: " << testing::PrintToString(v.LineA) << " " << testing::PrintToString(v.LineB)
        << "\n  model " << v.ModelCode << " " << v.ModelName << ", band " << v.BandText << " " << v.BandLow
        << "-" << v.BandHigh << "\n  file " << v.FileName << ", caption " << v.Caption << ", modified "
        << v.Modified;
}

// The main window as the program's main form over a fresh data model (UHF, "450 - 470MHz"),
// with its channel window, on the manual clock, with the built-in prompt texts.
class MainFrmTest : public mainfrmtest::TMainFrmFixture {
protected:
    // Grid is taken from the channel window only after the window is shown and its messages are
    // pumped, so the tests drive the grid the user sees.
    MainFrmTest() {
        AppState->UseModel(*ModelList->ModelAt(0));
        AppState->UseBand("450 - 470MHz");
        Start();
        Frame->ShowChannelWindow();
        Pump();
        Grid = fChInfo->gvData;
        Frame->RefreshStatus();
    }

    // A channel as the window's editors make one: RX (and TX) through the grid's checked write,
    // tones and options as the list editors write them back.
    void SetChannel(Integer channel, const String& rx, const String& tx, const String& decode,
                    const String& encode, const std::vector<Integer>& options) {
        // Channel n is in row n+1, so channel 1 is row 2, the first row View reads.
        const Integer row = channel + 1;
        // RX and TX go through the grid's checked write, which formats what it accepts.
        Grid->WriteForeText(ccRx, row, rx);
        Grid->WriteForeText(ccTx, row, tx);
        // Tones are set on ForeText directly, bypassing the checked write.
        Grid->CellAt(ccDecodeTone, row).ForeText = decode;
        Grid->CellAt(ccEncodeTone, row).ForeText = encode;
        // One list per option column from ccTxPower onwards; the last three option columns share
        // cbHave.
        TqzComboBox* lists[] = {fChInfo->cbfsgl, fChInfo->cbkz, fChInfo->cbHave, fChInfo->cbHave,
                                fChInfo->cbHave};
        for (std::size_t i = 0; i < options.size(); ++i) {
            TCellInfo& cell = Grid->CellAt(ccTxPower + Integer(i), row);
            // The back text holds the chosen index and the fore text holds that item's text, as
            // the list editors write them back. Both must agree, or a save and reopen would not
            // compare equal.
            cell.BackText = IntToStr(options[i]);
            cell.ForeText = lists[i]->GetProperties()->GetItems()->GetStrings(options[i]);
        }
    }

    TDataView View() const {
        TDataView view;
        // Rows 0 and 1 hold no channel; with 18 rows this reads the 16 channel rows 2 to 17.
        for (Integer row = 2; row < Grid->GetRowCount(); ++row) {
            // The tone cells' back texts are nobody's business: only their texts count.
            for (Integer col = 1; col <= 10; ++col)
                view.Cells.push_back(
                    Grid->ReadForeText(col, row) + "|" +
                    (col == ccDecodeTone || col == ccEncodeTone ? String() : Grid->ReadBackText(col, row)));
            view.Cells.push_back(Grid->CellAt(ccTx, row).ReadOnly ? "locked" : "open");
        }
        // The settings order matters only in that both sides of a comparison are built by this
        // same function.
        const TFun& f = *FunctionSettings;
        view.Settings = {f.BatterySave,
                         f.BeepTone,
                         f.Squelch,
                         f.SideKey,
                         f.TxTimeout,
                         f.VoxFunction,
                         f.VoxInhibitOnReceive,
                         f.VoxLevel,
                         f.VoiceLanguage,
                         f.Scan,
                         f.Voice,
                         f.HighVolInhibitTx,
                         f.LowVolInhibitTx,
                         f.InceptAlarm,
                         f.Fm};
        view.LineA = MessageLines->LineA;
        view.LineB = MessageLines->LineB;
        view.ModelCode = AppState->ModelCode;
        view.ModelName = AppState->ModelName;
        view.BandText = AppState->BandText;
        view.BandLow = AppState->BandLow;
        view.BandHigh = AppState->BandHigh;
        view.FileName = Frame->FileName;
        view.Caption = Frame->GetCaption();
        view.Modified = AppState->Modified;
        return view;
    }

    // Saves through Save As into `path`, replacing a file there; every prompt must have been
    // scripted.
    void SaveAs(const std::string& path) {
        // FileExists is checked before the save. The replace question, answered Yes, is expected
        // only when a file is already there; otherwise any prompt at all fails the test.
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        const bool replaces = FileExists(path);
        TScopedPromptScript prompts;
        if (replaces) prompts.AddReply(IDYES);
        // The tests use tag 4 for Save As and tag 3 for Save.
        EXPECT_TRUE(Frame->SaveData(4));
        EXPECT_EQ(prompts.Prompts().size(), replaces ? 1u : 0u);
        EXPECT_TRUE(prompts.Errors().empty());
        EXPECT_TRUE(dialogs.Errors().empty());
    }
    // Opens `path` through the open dialog, the data not being modified.
    void Open(const std::string& path) {
        // No prompt script is set up here, so any question before the dialog is not answered by
        // this helper.
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        Frame->OpenData();
        // Exactly one dialog, the open dialog, must have been shown.
        EXPECT_EQ(dialogs.Shown(), std::vector<String>{"file"});
    }
};

TEST_F(MainFrmTest, IsAFrameHoldingTheChannelWindowWithTheDataFileDialogs) {
    // The frame is the MDI form and the channel window its only child.
    EXPECT_EQ(Frame->GetFormStyle(), fsMDIForm);
    ASSERT_NE(fChInfo, nullptr);
    EXPECT_EQ(fChInfo->GetFormStyle(), fsMDIChild);
    EXPECT_EQ(Frame->GetMDIChildCount(), 1);
    // 18 rows: 16 channel rows after the two leading rows.
    EXPECT_EQ(Grid->GetRowCount(), 18);
    // Both dialogs are checked through the TOpenDialog interface for the same filter and default
    // extension.
    for (TOpenDialog* dialog :
         {static_cast<TOpenDialog*>(Frame->odOpen), static_cast<TOpenDialog*>(Frame->sdSave)}) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetFilter(), "Data File(*.dat)|*.dat");
        EXPECT_EQ(dialog->GetDefaultExt(), "*.dat");
    }
    EXPECT_EQ(Frame->sdSave->ClassName(), "TSaveDialog");
    EXPECT_TRUE(Frame->FileName.empty());
}

TEST_F(MainFrmTest, CaptionIsTheTitleWithTheFileName) {
    struct Case {
        bool SingleModel;
        String FileName, Caption;
    };
    const Case cases[] = {
        {false, "", "KOV-571"},
        {false, "/data/a.dat", "KOV-571 [/data/a.dat]"},
        {true, "", "KOV-571--KOV-571(UHF)"},
        {true, "/data/a.dat", "KOV-571--KOV-571(UHF) [/data/a.dat]"},
    };
    for (const Case& c : cases) {
        // SingleModel switches the title between the bare title and the longer form with the band;
        // a file name, when set, is appended in brackets.
        Frame->SingleModel = c.SingleModel;
        Frame->FileName = c.FileName;
        Frame->RefreshStatus();
        EXPECT_EQ(Frame->GetCaption(), c.Caption);
    }
}

// The whole file of 16 empty channels, byte for byte, under a "." and a "," locale.
TEST_F(MainFrmTest, SavingEmptyChannelsWritesTheWholeLayout) {
    // A record of sixteen 0xFF bytes, in HexBytes form.
    const String blank = HexBytes(String(16, '\xFF'));
    std::vector<String> expected;
    // The header record is compared byte for byte as written.
    expected.push_back("50 32 34 37 35 45 04 70 EA 07 0C 08 17 36 FF FF");
    // 54 blank records. With the header, the record after them, four more blanks and the last two
    // records, that makes 1+54+1+4+1+1 = 62 records of 16 bytes, the 992 bytes checked below.
    for (int i = 0; i < 16 + 38; ++i)
        expected.push_back(blank);
    expected.push_back("01 01 00 00 04 00 01 01 00 01 FF FF FF FF FF FF");
    for (int i = 0; i < 4; ++i)
        expected.push_back(blank);
    expected.push_back("03 05 01 06 FF FF FF FF FF FF FF FF FF FF FF FF");
    expected.push_back("00 00 F4 35 37 34 32 50 FF FF FF FF FF FF FF FF");

    // Both locales are compared against the same expected records, so a decimal separator must
    // never leak into the bytes.
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma" : "dot");
        testsupport::ScopedFormatSettings settings(comma ? testsupport::CommaSettings()
                                                         : testsupport::DotSettings());
        const std::string path = File(comma ? "comma.dat" : "dot.dat");
        // Modified is set so the save has a change to write in each pass.
        AppState->Modified = true;
        SaveAs(path);
        const String bytes = ReadFileBytes(path);
        // The size is asserted first, so the record split below always sees whole records.
        ASSERT_EQ(bytes.size(), 992u);
        std::vector<String> records;
        // Splits the file into 16-byte records; 992 bytes give 62 records.
        for (std::size_t offset = 0; offset < bytes.size(); offset += 16)
            records.push_back(HexBytes(bytes.substr(offset, 16)));
        EXPECT_EQ(records, expected);
        EXPECT_FALSE(AppState->Modified);
        EXPECT_EQ(Frame->GetCaption(), "KOV-571 [" + path + "]");
    }
}

// Saved, emptied by New, opened again: the same cells, settings and message, and saving again
// gives the same bytes.
TEST_F(MainFrmTest, FilesOpenAsTheyWereSaved) {
    struct Case {
        const char* Name;
        String LineA, LineB;
    };
    // The second case holds bytes that are not text, including an embedded NUL. The explicit
    // length 8 keeps the string from stopping at that NUL.
    const Case cases[] = {
        {"lines of 16 and 32", "ABCDEFGHIJKLMNOP", "0123456789abcdefghijklmnopqrstuv"},
        {"bytes that are no text",
         String("\x80\x81\xFE\x00\x01"
                "A\xD6\xD0",
                8),
         "\xC4\xE3\xBA\xC3"},
    };
    // Every case is saved and reopened under both locales.
    for (bool comma : {false, true}) {
        testsupport::ScopedFormatSettings settings(comma ? testsupport::CommaSettings()
                                                         : testsupport::DotSettings());
        for (const Case& c : cases) {
            SCOPED_TRACE(String(c.Name) + (comma ? ", comma" : ", dot"));
            // Any prompt during the round trip is recorded and checked to be absent below.
            TScopedPromptScript noPrompts;
            Frame->NewData();
            SetChannel(1, "450.0125", "455", "67.0", "D754I", {0, 0, 0, 0, 0});
            SetChannel(2, "462.5625", "", "D023N", "None", {1, 1, 1, 1, 1});
            SetChannel(16, "470", "460", "250.3", "100.0", {1, 0, 1, 0, 1}); // channel 2: an emptied TX
            MessageLines->LineA = c.LineA;
            MessageLines->LineB = c.LineB;
            // Settings outside their ranges are stored and read back as they are.
            FunctionSettings->Squelch = 200;
            FunctionSettings->SideKey = 9;
            FunctionSettings->TxTimeout = 255;
            FunctionSettings->VoxLevel = 7;
            FunctionSettings->Voice = 3;
            FunctionSettings->Fm = 12;
            // The edits above must have marked the data modified, or SaveAs would have nothing to
            // show.
            ASSERT_TRUE(AppState->Modified);

            const std::string path = File("roundtrip.dat");
            SaveAs(path);
            const String saved = ReadFileBytes(path);
            const TDataView before = View();
            // This check applies only to the case whose LineA has exactly 16 characters.
            if (c.LineA.size() == 16) {
                EXPECT_EQ(saved.substr(0x390, 16), String(16, '\xFF'));
            }

            Frame->NewData();
            // Asserting that New really changed the view makes the equality after Open prove the
            // file restored everything.
            ASSERT_NE(View(), before);
            Open(path);
            EXPECT_EQ(View(), before);
            EXPECT_TRUE(noPrompts.Prompts().empty());
            // Row 2 is channel 1, in use. Row 3 is channel 2, which has an RX but no TX and shows
            // an editable TX with "None" as its encode tone. Row 4 is channel 3, never set, and
            // its TX is locked.
            EXPECT_EQ(Grid->ReadBackText(ccInUse, 2), "1");
            EXPECT_EQ(Grid->ReadForeText(ccEncodeTone, 3), "None");
            EXPECT_EQ(Grid->ReadForeText(ccTx, 3), "");
            EXPECT_FALSE(Grid->CellAt(ccTx, 3).ReadOnly);
            EXPECT_TRUE(Grid->CellAt(ccTx, 4).ReadOnly);
            // The date is read back from the header of the file just opened.
            EXPECT_EQ(AppState->FileDate, "2026-12-08 23:54");

            // Emptying the file first ensures equal bytes can only come from this save writing
            // them again, not from the old file being left as it was.
            WriteFileBytes(path, ""); // the second save writes the same bytes again
            // With a file name set, Save writes straight to it without a dialog.
            Frame->SaveData(3);
            EXPECT_EQ(HexBytes(ReadFileBytes(path)), HexBytes(saved));
        }
    }
}

TEST_F(MainFrmTest, TypingAnRxIntoAChannelFromAFileKeepsTheRest) {
    SetChannel(4, "451", "452", "D754I", "88.5", {0, 1, 0, 1, 0});
    const std::string path = File("typed.dat");
    SaveAs(path);
    Frame->NewData();
    Open(path);
    // The view is taken right after opening, as the reference for the cells that typing must not
    // touch.
    const TDataView opened = View();

    // Typed into the grid's editor over the RX cell and committed with Enter.
    TScopedPromptScript prompts;
    // The window gets focus and messages are pumped so that the synthetic mouse and keys reach the
    // grid.
    fChInfo->SetFocus();
    Pump();
    // The centre of the RX cell of row 5 (channel 4), turned into screen coordinates for the input
    // calls.
    const RECT r = Grid->CellRect(ccRx, 5);
    const POINT p = Grid->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    WinInputMouseMove(p);
    WinInputMouseButton(p, TWinMouseButton::Left, true);
    WinInputMouseButton(p, TWinMouseButton::Left, false);
    Pump();
    ASSERT_TRUE(Grid->InplaceEditorShown());
    WinInputText(U"453.5");
    // Enter is sent as a press and then a release, committing the editor.
    WinInputKey(VK_RETURN, false, true);
    WinInputKey(VK_RETURN, false, false);
    Pump();
    EXPECT_TRUE(prompts.Prompts().empty());
    // The typed RX is stored in the grid's five-decimal form, and TX keeps its own value.
    EXPECT_EQ(Grid->ReadForeText(ccRx, 5), "453.50000");
    EXPECT_EQ(Grid->ReadForeText(ccTx, 5), "452.00000");
    for (Integer col = ccDecodeTone; col <= ccBusyLockout; ++col) {
        // Matches View's layout: row 5 is 3 rows after row 2, so the index is 33 + col - 1. For
        // example, column 1 would be index 33.
        const std::size_t index = std::size_t((5 - 2) * 11 + col - 1);
        EXPECT_EQ(Grid->ReadForeText(col, 5) + "|" + Grid->ReadBackText(col, 5), opened.Cells[index]) << col;
    }
    EXPECT_TRUE(AppState->Modified);
}

// ---- Opening files that are not what they should be ---------------------------------------------

// A file is read only when it is whole: a bad header, an unknown model or a file that ends before
// its last record is refused, naming the file, and the window keeps its data and their file.
TEST_F(MainFrmTest, OpeningRefusesBadHeadersAndShortFiles) {
    // A file of the UHF model in "400 - 470MHz" with a channel in each of channels 1 to 6, a
    // message and settings of its own.
    AppState->UseBand("400 - 470MHz");
    // Channels 1 to 6 get RX 441 to 446, so a cut file can be checked channel by channel.
    for (Integer channel = 1; channel <= 6; ++channel)
        SetChannel(channel, IntToStr(440 + channel), "", "67.0", "None", {0, 0, 0, 0, 0});
    MessageLines->LineA = "MESSAGE A";
    MessageLines->LineB = "MESSAGE B";
    FunctionSettings->Squelch = 2;  // settings A
    FunctionSettings->VoxLevel = 1; // settings B
    const std::string good = File("good.dat");
    SaveAs(good);
    // The good image is the base for every altered copy below; it must be the full 992 bytes.
    const String image = ReadFileBytes(good);
    ASSERT_EQ(image.size(), 992u);

    // The data the window holds when each file is opened: one channel not saved yet.
    const std::string previous = File("previous.dat");
    // Each open starts from data that differ from the file. Channel 9 is set in another band, the
    // data are marked modified, and the file name points at a path that does not exist.
    auto prepare = [&] {
        TScopedPromptScript noPrompts;
        AppState->Modified = false;
        Frame->NewData();
        AppState->UseBand("400 - 420MHz");
        SetChannel(9, "410", "", "None", "None", {1, 1, 1, 1, 1});
        // The file at the previous name is removed, so the Save after a refused open can only pass
        // by writing it anew.
        unlink(previous.c_str());
        Frame->FileName = previous;
        Frame->RefreshStatus();
        AppState->Modified = true;
    };
    // The view right after prepare, which a refused open must leave unchanged.
    const TDataView defaults = [&] {
        prepare();
        return View();
    }();

    String header = image.substr(0, 16);
    String unknownModel = image;
    // Four bytes from offset 1 become "9999", which this case expects to be read as an unknown
    // model.
    unknownModel.replace(1, 4, "9999");
    String otherEdges = image; // header 450 - 470, model record 400 - 470
    otherEdges[5] = '\x45';
    otherEdges[6] = '\x04';
    otherEdges[7] = '\x70';
    String badDigits = image;
    badDigits[6] = '\x4A'; // "404A70"

    String blankEdges = image; // a radio image's blank header: band bytes FF FF FF
    blankEdges.replace(5, 3, "\xFF\xFF\xFF");
    String noP = image;
    noP[0] = 'Q';
    String random;
    // A fixed pattern of 992 bytes, so the length alone cannot reject it. For example, i=0 gives
    // 41 and i=1 gives 114.
    for (int i = 0; i < 992; ++i)
        random += char((i * 73 + 41) % 251);

    enum Outcome { NotDataFile, OtherModel, Damaged, Read };
    struct Case {
        const char* Name;
        String Bytes;
        Outcome Result;
        // These fields matter only for cases that are read; refused cases keep the defaults.
        String Band = "";         // after a read
        Integer ChannelsLeft = 0; // channels read
        bool Message = false, SettingsA = false, SettingsB = false;
    };
    const std::vector<Case> cases = {
        {"whole file", image, Read, "400 - 470MHz", 6, true, true, true},
        {"unknown model", unknownModel, OtherModel},
        {"header edges differ from the model record", otherEdges, Read, "400 - 470MHz", 6, true, true, true},
        {"band edges that are no number", badDigits, NotDataFile},
        {"band bytes FF FF FF", blankEdges, NotDataFile},
        {"no P before the model", noP, NotDataFile},
        {"random bytes", random, NotDataFile},
        {"empty", "", NotDataFile},
        {"10 bytes", image.substr(0, 10), NotDataFile},
        // Cut short: what the file lacks would silently become defaults or empty.
        {"cut after the header", header, Damaged},
        {"cut after channel 5", image.substr(0, 16 * 6), Damaged},
        {"cut inside channel 6", image.substr(0, 16 * 6 + 8), Damaged},
        {"the first 500 bytes", image.substr(0, 500), Damaged},
        {"cut before settings B", image.substr(0, 0x370), Damaged},
        {"cut before the message", image.substr(0, 0x380), Damaged},
        {"cut inside the message", image.substr(0, 0x3A8), Damaged},
        {"cut before settings A", image.substr(0, 0x3C0), Damaged},
        {"cut before the model record", image.substr(0, 0x3D0), Damaged},
        {"cut inside the model record", image.substr(0, 991), Damaged},
        {"longer than the layout", image + String(100, '\x11'), Read, "400 - 470MHz", 6, true, true, true},
    };
    // Without the model record, whatever band edges the header has.
    String headerEdges = image.substr(0, 0x3D0);
    // Both copies end at 0x3D0, before the model record, and are expected to be Damaged whichever
    // edges the header carries.
    headerEdges[5] = '\x35';
    headerEdges[6] = '\x03';
    headerEdges[7] = '\x90';
    String noBandEdges = image.substr(0, 0x3D0);
    noBandEdges[5] = '\x12';
    noBandEdges[6] = '\x34';
    noBandEdges[7] = '\x56';
    // A mutable copy, so the two extra cases can be appended to the const list.
    std::vector<Case> all = cases;
    all.push_back({"no model record, header edges of a band", headerEdges, Damaged});
    all.push_back({"no model record, edges of no band", noBandEdges, Damaged});

    const std::string path = File("opened.dat");
    for (const Case& c : all) {
        SCOPED_TRACE(c.Name);
        prepare();
        WriteFileBytes(path, c.Bytes);
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        // prepare leaves the data modified, so Open first asks whether to save them, which is
        // answered No. Refused files also show an error box, which OK closes.
        TScopedPromptScript prompts({IDNO}); // not saving what the window holds
        if (c.Result != Read) prompts.AddReply(IDOK);
        Frame->OpenData();
        EXPECT_TRUE(prompts.Errors().empty());
        const TDataView after = View();
        ASSERT_GE(prompts.Prompts().size(), 1u);
        // The first question is always the save question, whatever the file holds.
        EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->SaveProgram);
        if (c.Result != Read) {
            // Refused, naming the file: nothing changed, Modified and the data's file included.
            const String reason = c.Result == NotDataFile ? "is not a data file of this program."
                                  : c.Result == OtherModel
                                      ? "holds the data of a radio model this program does not know."
                                      : "is damaged: it is shorter than a data file of its radio model.";
            EXPECT_EQ(prompts.Prompts().size(), 2u);
            // The guard keeps a wrong prompt count from indexing past the end; the count check
            // above already reports it.
            if (prompts.Prompts().size() == 2) {
                EXPECT_EQ(prompts.Prompts()[1].Text, "\"" + path + "\" " + reason);
                EXPECT_EQ(prompts.Prompts()[1].Caption, PromptTexts->Confirmation);
                EXPECT_EQ(prompts.Prompts()[1].Flags, UINT(MB_ICONINFORMATION | MB_OK));
            }
            EXPECT_EQ(after, defaults);
            // Save writes the data to their own file without asking for a name.
            TScopedDialogScript noDialogs;
            TScopedPromptScript noPrompts;
            // Save must go to the kept previous name without a dialog, proving the refused open
            // left the file name alone.
            Frame->RunCommand(3);
            EXPECT_EQ(noDialogs.Shown(), std::vector<String>());
            EXPECT_EQ(noPrompts.Prompts().size(), 0u);
            EXPECT_TRUE(FileExists(previous));
            if (FileExists(previous)) {
                EXPECT_EQ(ReadFileBytes(previous).size(), 992u);
            }
            continue;
        }
        // A file that is read shows only the save question and no error.
        EXPECT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(after.FileName, path);
        EXPECT_EQ(after.Caption, "KOV-571 [" + path + "]");
        EXPECT_FALSE(after.Modified);
        EXPECT_EQ(after.ModelCode, "2475");
        EXPECT_EQ(after.BandText, c.Band);
        for (Integer channel = 1; channel <= 16; ++channel) {
            const Integer row = channel + 1;
            const bool held = channel <= c.ChannelsLeft;
            // Channels up to ChannelsLeft hold their RX in the grid's text form; later ones are
            // empty.
            EXPECT_EQ(Grid->ReadForeText(ccRx, row), held ? FloatToChannelText("0.00000", 440 + channel) : "")
                << channel;
            EXPECT_EQ(Grid->ReadBackText(ccInUse, row), held ? "1" : "") << channel;
        }
        EXPECT_EQ(MessageLines->LineA, c.Message ? "MESSAGE A" : "");
        EXPECT_EQ(MessageLines->LineB, c.Message ? "MESSAGE B" : "");
        // A default-constructed TFun gives the value a setting has when it was not read.
        EXPECT_EQ(FunctionSettings->Squelch, c.SettingsA ? 2 : TFun().Squelch);
        EXPECT_EQ(FunctionSettings->VoxLevel, c.SettingsB ? 1 : TFun().VoxLevel);
    }
}

// ---- New, Open and Save with their questions ----------------------------------------------------

TEST_F(MainFrmTest, NewAndOpenAskToSaveAndNeverDropWhatWasNotSaved) {
    const std::string other = File("other.dat");
    // An empty data file for Open to choose.
    SaveAs(other); // an empty file to open

    // The read-only folder case is added only when not running as the superuser.
    const bool root = geteuid() == 0;
    struct Case {
        const char* Name;
        int Answer;             // to "SaveProgram"
        bool DialogChoosesFile; // the save dialog (no file name yet)
        std::string SaveTo;
        bool GoesOn; // New empties, Open shows its dialog
    };
    ASSERT_EQ(mkdir(File("readonly").c_str(), 0555), 0);
    std::vector<Case> cases = {
        {"No", IDNO, false, "", true},
        {"Yes, saved", IDYES, true, File("saved.dat"), true},
        {"Yes, save dialog cancelled", IDYES, false, "", false},
        {"Yes, save fails", IDYES, true, File("missing/dir.dat"), false},
    };
    if (!root) cases.push_back({"Yes, read-only directory", IDYES, true, File("readonly/x.dat"), false});

    for (bool open : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(String(open ? "Open: " : "New: ") + c.Name);
            // saved.dat is removed each round so its size check below proves this round's save.
            unlink(File("saved.dat").c_str());
            {
                TScopedPromptScript quiet;
                // The data are set to unmodified first, so this New asks nothing.
                AppState->Modified = false;
                Frame->NewData();
            }
            SetChannel(3, "455", "", "None", "None", {1, 0, 1, 1, 1});
            ASSERT_TRUE(AppState->Modified);
            const TDataView before = View();

            TScopedPromptScript prompts({c.Answer});
            TScopedDialogScript dialogs;
            if (c.Answer == IDYES) {
                if (c.DialogChoosesFile)
                    dialogs.ChooseFiles({c.SaveTo});
                else
                    dialogs.Cancel();
            }
            // Choosing any name other than saved.dat makes the save fail, because of a missing or
            // read-only folder.
            const bool saveFails = c.DialogChoosesFile && c.SaveTo != File("saved.dat");
            if (saveFails) prompts.AddReply(IDOK); // the error box
            // Open's own dialog comes only when the command goes on.
            if (open && c.GoesOn) dialogs.ChooseFiles({other});
            if (open)
                Frame->OpenData();
            else
                Frame->NewData();

            EXPECT_TRUE(prompts.Errors().empty());
            EXPECT_TRUE(dialogs.Errors().empty());
            ASSERT_GE(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].Text, PromptTexts->SaveProgram);
            // Only the button set and the icon are compared, not the other flag bits.
            EXPECT_EQ(prompts.Prompts()[0].Flags & (MB_TYPEMASK | MB_ICONMASK),
                      UINT(MB_YESNO | MB_ICONQUESTION));
            EXPECT_EQ(prompts.Prompts().size(), saveFails ? 2u : 1u);
            if (saveFails) {
                EXPECT_EQ(prompts.Prompts()[1].Text.rfind("Cannot create file", 0), 0u);
            }

            // Which dialogs came: the save dialog when asked to save, then Open's own.
            std::vector<String> shown;
            if (c.Answer == IDYES) shown.push_back("file");
            if (open && c.GoesOn) shown.push_back("file");
            EXPECT_EQ(dialogs.Shown(), shown);
            if (c.Answer == IDYES && c.DialogChoosesFile) {
                // The first dialog request must be a save dialog.
                EXPECT_TRUE(dialogs.FileRequests()[0].Save);
            }

            // When the save was cancelled or failed, New and Open stop and the data stay exactly
            // as they were.
            if (!c.GoesOn) {
                EXPECT_EQ(View(), before);
                continue;
            }
            EXPECT_EQ(Grid->ReadForeText(ccRx, 4), "");
            EXPECT_FALSE(AppState->Modified);
            EXPECT_EQ(Frame->FileName, open ? other : "");
            EXPECT_EQ(Frame->GetCaption(), open ? "KOV-571 [" + other + "]" : "KOV-571");
            if (c.Answer == IDYES) {
                EXPECT_EQ(ReadFileBytes(File("saved.dat")).size(), 992u);
                // Offset 0x030 is the fourth 16-byte record: after the header and channels 1 and
                // 2, it is channel 3, set above.
                EXPECT_EQ(ReadFileBytes(File("saved.dat")).substr(0x030, 4), String("\x00\x00\x50\x45", 4));
            }
        }
    }
    chmod(File("readonly").c_str(), 0755);
}

TEST_F(MainFrmTest, SaveAsksForANameOnlyWhenThereIsNone) {
    const std::string first = File("first.dat");
    const std::string second = File("second.dat");
    struct Step {
        const char* Name;
        std::function<void(TScopedDialogScript&)> Script;
        Integer Tag;
        bool Saved;
        std::vector<String> Shown;
        String FileName;
    };
    // Steps run in order and share the frame's file name, so each step starts where the previous
    // one left off.
    const std::vector<Step> steps = {
        {"Save without a name, cancelled",
         [](TScopedDialogScript& d) { d.Cancel(); },
         3,
         false,
         {"file"},
         ""},
        {"Save without a name",
         [&](TScopedDialogScript& d) { d.ChooseFiles({first}); },
         3,
         true,
         {"file"},
         first},
        {"Save with a name", [](TScopedDialogScript&) {}, 3, true, {}, first},
        {"Save As, cancelled", [](TScopedDialogScript& d) { d.Cancel(); }, 4, false, {"file"}, first},
        {"Save As", [&](TScopedDialogScript& d) { d.ChooseFiles({second}); }, 4, true, {"file"}, second},
        {"Save As the same name",
         [&](TScopedDialogScript& d) { d.ChooseFiles({second}); },
         4,
         true,
         {"file"},
         second},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        SetChannel(1, "451", "", "None", "None", {0, 0, 0, 0, 0});
        // Both files are removed every step, so the size check proves a file written in this step.
        // "Save with a name" recreates first without a dialog.
        unlink(first.c_str());
        unlink(second.c_str());
        TScopedDialogScript dialogs;
        s.Script(dialogs);
        TScopedPromptScript prompts;
        EXPECT_EQ(Frame->SaveData(s.Tag), s.Saved);
        EXPECT_TRUE(prompts.Prompts().empty());
        EXPECT_EQ(dialogs.Shown(), s.Shown);
        EXPECT_EQ(Frame->FileName, s.FileName);
        EXPECT_EQ(Frame->GetCaption(),
                  s.FileName.empty() ? String("KOV-571") : "KOV-571 [" + s.FileName + "]");
        // A save that went through clears Modified; a cancelled one leaves it set.
        EXPECT_EQ(AppState->Modified, !s.Saved);
        if (s.Saved) {
            EXPECT_EQ(ReadFileBytes(s.FileName).size(), 992u);
        }
    }
}

// The save dialog offers only the data's own file name, never one chosen for other data, and a
// file that exists is replaced only when the user says so; No goes back to the dialog.
TEST_F(MainFrmTest, TheSaveDialogOffersTheDatasOwnNameAndAsksBeforeReplacing) {
    const std::string first = File("first.dat");
    const std::string other = File("other radio.dat");
    const String otherBytes = "another radio's data, not to be lost";
    WriteFileBytes(other, otherBytes);
    SetChannel(1, "451", "", "None", "None", {0, 0, 0, 0, 0});
    // A file was chosen for earlier data, and New then clears the name, so the dialog must not
    // offer first.
    SaveAs(first);
    {
        TScopedPromptScript quiet;
        Frame->NewData();
    }

    struct Step {
        const char* Name;
        Integer Tag;
        std::vector<int> Answers;       // to the replace question, in turn
        bool Saved;
        std::vector<String> Offered;    // the file name each dialog starts with
        String FileName;
    };
    const String replace = "other radio.dat already exists.\nDo you want to replace it?";
    const std::vector<Step> steps = {
        // New data have no file: nothing is offered. No, then the dialog again, cancelled.
        {"Save, No", 3, {IDNO}, false, {"", other}, ""},
        {"Save, No twice", 3, {IDNO, IDNO}, false, {"", other, other}, ""},
        {"Save As, Yes", 4, {IDYES}, true, {""}, other},
        // Now the data have a file: Save As offers it.
        {"Save As again, No", 4, {IDNO}, false, {other, other}, other},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        SetChannel(2, "452", "", "None", "None", {0, 0, 0, 0, 0});
        TScopedDialogScript dialogs;
        TScopedPromptScript prompts;
        // Each answer is paired with one choice of the existing file. When the step does not save,
        // a final Cancel ends it. For example, "Save, No twice" shows three dialogs, offering "",
        // other, other.
        for (int answer : s.Answers) {
            dialogs.ChooseFiles({other});
            prompts.AddReply(answer);
        }
        if (!s.Saved) dialogs.Cancel();
        EXPECT_EQ(Frame->SaveData(s.Tag), s.Saved);
        EXPECT_TRUE(prompts.Errors().empty());
        EXPECT_TRUE(dialogs.Errors().empty());
        ASSERT_EQ(prompts.Prompts().size(), s.Answers.size());
        for (const TPromptRecord& asked : prompts.Prompts()) {
            EXPECT_EQ(asked.Text, replace);
            EXPECT_EQ(asked.Caption, "Confirm Save As");
            // A warning with Yes and No, with the second button (No) as the default.
            EXPECT_EQ(asked.Flags, UINT(MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2));
        }
        std::vector<String> offered;
        for (const TFileDialogRequest& request : dialogs.FileRequests()) {
            EXPECT_TRUE(request.Save);
            offered.push_back(request.FileName);
        }
        EXPECT_EQ(offered, s.Offered);
        EXPECT_EQ(Frame->FileName, s.FileName);
        EXPECT_EQ(AppState->Modified, !s.Saved);
        // Until a save is confirmed, the other file keeps its original bytes.
        if (!s.Saved && s.FileName.empty()) {
            EXPECT_EQ(ReadFileBytes(other), otherBytes); // byte for byte
        }
    }
    // After the confirmed Save As, the other file is a full data file. Offset 0x020 is the third
    // record, channel 2, set at 452 in each step.
    EXPECT_EQ(ReadFileBytes(other).size(), 992u);
    EXPECT_EQ(ReadFileBytes(other).substr(0x020, 4), String("\x00\x00\x20\x45", 4));
}

TEST_F(MainFrmTest, AFileThatCannotBeReadChangesNothing) {
    ASSERT_EQ(mkdir(File("folder.dat").c_str(), 0755), 0);
    // A missing file and a folder named like a data file, both unreadable as data.
    const std::string paths[] = {File("missing.dat"), File("folder.dat")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        SetChannel(2, "455", "", "None", "None", {1, 0, 1, 1, 1});
        Frame->FileName = File("kept.dat");
        Frame->RefreshStatus();
        const TDataView before = View();
        // No answers the save question and OK closes the error box.
        TScopedPromptScript prompts({IDNO, IDOK});
        TScopedDialogScript dialogs;
        dialogs.ChooseFiles({path});
        Frame->OpenData();
        EXPECT_TRUE(prompts.Errors().empty());
        ASSERT_EQ(prompts.Prompts().size(), 2u);
        EXPECT_EQ(prompts.Prompts()[1].Text.rfind("Cannot open file \"" + path + "\". ", 0), 0u)
            << prompts.Prompts()[1].Text;
        EXPECT_EQ(View(), before);
    }
}

TEST_F(MainFrmTest, OpenCancelledChangesNothing) {
    SetChannel(2, "455", "", "None", "None", {1, 0, 1, 1, 1});
    Frame->FileName = File("kept.dat");
    Frame->RefreshStatus();
    const TDataView before = View();
    TScopedPromptScript prompts({IDNO});
    TScopedDialogScript dialogs;
    dialogs.Cancel();
    Frame->OpenData();
    EXPECT_EQ(dialogs.Shown(), std::vector<String>{"file"});
    EXPECT_EQ(View(), before);
    EXPECT_TRUE(prompts.Errors().empty());
}

// Writes past a file-size limit fail as a full disk would, for any user.
class ScopedFileSizeLimit {
public:
    // Keeps the old limit and handler. SIGXFSZ is ignored so that a write past the limit fails
    // with an error instead of ending the process.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        // Only the soft limit changes; the hard limit is kept, so the destructor can put the old
        // soft limit back.
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no write can raise SIGXFSZ with the default
    // handler in place.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    sighandler_t FOldHandler = nullptr;
};

TEST_F(MainFrmTest, AFailedSaveKeepsTheFileItsModeAndTheModifiedFlag) {
    const std::string path = File("kept.dat");
    SetChannel(1, "451", "", "None", "None", {0, 0, 0, 0, 0});
    SaveAs(path);
    // A mode other than the usual default, so the checks below can tell whether a save kept it.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const String oldBytes = ReadFileBytes(path);

    struct Case {
        const char* Name;
        std::function<void()> Break, Mend;
        String Error;
    };
    // Each case breaks the save in a different way: an unstorable cell, a file-size limit, or a
    // read-only file. Each must give its own message.
    const Case cases[] = {
        {"a channel that cannot be stored", [&] { Grid->CellAt(ccRx, 5).ForeText = "4x0"; },
         [&] { Grid->CellAt(ccRx, 5).ForeText.clear(); }, "'4x0' is not a valid floating point value."},
        {"disk full", [] {}, [] {}, "Cannot create file \"" + path + "\". File too large."},
        // Refused alike whether or not permissions stop the user: nobody may write the file.
        {"read-only file", [&] { ASSERT_EQ(chmod(path.c_str(), 0444), 0); },
         [&] { ASSERT_EQ(chmod(path.c_str(), 0640), 0); },
         "Cannot create file \"" + path + "\". Permission denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh change each round gives the save something to write.
        SetChannel(2, "452", "", "None", "None", {0, 0, 0, 0, 0});
        c.Break();
        TScopedPromptScript prompts({IDOK});
        {
            std::unique_ptr<ScopedFileSizeLimit> limit;
            // The 100-byte limit is far below the 992 bytes a save writes, and it applies only for
            // the SaveData call inside this block.
            if (String(c.Name) == "disk full") limit = std::make_unique<ScopedFileSizeLimit>(100);
            EXPECT_FALSE(Frame->SaveData(3));
        }
        // The breakage is undone right after the save, before the checks, so later cases and the
        // final save start from a working state.
        c.Mend();
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].Text, c.Error);
        EXPECT_EQ(prompts.Prompts()[0].Caption, App->GetTitle());
        // The failed save left the old bytes, the mode, Modified and the file name as they were.
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(ModeOf(path), 0640u);
        EXPECT_TRUE(AppState->Modified);
        EXPECT_EQ(Frame->FileName, path);
    }

    // A save that succeeds keeps the mode.
    TScopedPromptScript prompts;
    // With every case mended, Save writes new bytes and keeps the 0640 mode.
    EXPECT_TRUE(Frame->SaveData(3));
    EXPECT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(ModeOf(path), 0640u);
}

} // namespace

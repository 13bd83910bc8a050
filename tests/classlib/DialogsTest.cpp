// The common dialogs answered by the test script: what each asks, what an answer changes, and
// that a cancel or a missing answer changes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <memory>

#include "platform/classlib/Dialogs.h"
#include "platform/classlib/Printers.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/SysInfo.h"
#include "platform/winapi/PrintBackend.h"
#include "tests/support/TestSupport.h"

namespace {

// Offers "Office", the default, at index 0 and "Label" at index 1, each with the standard papers,
// one resolution of 300 and up to 99 copies; StartJob starts no job.
class TwoPrinters : public TPrintBackend {
public:
    std::vector<TPrinterInfo> Printers() override {
        std::vector<TPrinterInfo> list;
        for (const char* name : {"Office", "Label"}) {
            TPrinterInfo p;
            p.Name = name;
            p.Default = std::string(name) == "Office";
            p.Papers = PrintStandardPapers();
            p.Resolutions = {300};
            p.DefaultResolution = 300;
            p.MaxCopies = 99;
            list.push_back(p);
        }
        return list;
    }
    std::unique_ptr<TPrintJob> StartJob(const TPrinterInfo&, const String&, const String&,
                                        const TPrintSettings&) override {
        return nullptr;
    }
};

} // namespace

// Name and pattern alternate: an empty filter or a lone name gives no pair, and a pair with an
// empty part, as "A" with "" in "A||B|*.b", is left out.
TEST(DialogFilterTest, SplitsIntoPairs) {
    struct Case {
        String Filter;
        std::vector<std::pair<String, String>> Pairs;
    } cases[] = {
        {"Data File(*.dat)|*.dat", {{"Data File(*.dat)", "*.dat"}}},
        {"A|*.a|B|*.b;*.c", {{"A", "*.a"}, {"B", "*.b;*.c"}}},
        {"", {}},
        {"Lonely", {}},
        {"A||B|*.b", {{"B", "*.b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(c.Pairs, ParseDialogFilter(c.Filter));
    }
}

TEST(FileDialogTest, AsksWithItsSettingsAndTakesTheAnswer) {
    TScopedDialogScript script;
    TSaveDialog dialog(nullptr);
    dialog.SetFilter("Data File(*.dat)|*.dat|All|*.*");
    // Given as "*.dat", it is asked for as "dat": the leading "*." is dropped.
    dialog.SetDefaultExt("*.dat");
    dialog.SetTitle("Save");
    dialog.SetInitialDir("/tmp");
    // The overwrite option is added to the options already set.
    dialog.SetOptions(dialog.GetOptions() + TOpenOptions{ofOverwritePrompt});
    // A name without an extension gets the default one; one with an extension keeps it.
    script.ChooseFiles({"/tmp/radio"});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ("/tmp/radio.dat", dialog.GetFileName());
    EXPECT_FALSE(dialog.GetOptions().Contains(ofExtensionDifferent));
    // The second argument chooses filter 2; ".bak" differs from the default, so
    // ofExtensionDifferent is set.
    script.ChooseFiles({"/tmp/radio.bak"}, 2);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ("/tmp/radio.bak", dialog.GetFileName());
    EXPECT_EQ(2, dialog.GetFilterIndex());
    EXPECT_TRUE(dialog.GetOptions().Contains(ofExtensionDifferent));
    // A cancel keeps what was there.
    script.Cancel();
    // A cancel makes Execute return false and leaves the file name as it was.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ("/tmp/radio.bak", dialog.GetFileName());

    // One request per Execute, the cancelled one included.
    std::vector<TFileDialogRequest> asked = script.FileRequests();
    ASSERT_EQ(3u, asked.size());
    EXPECT_TRUE(asked[0].Save);
    EXPECT_EQ("dat", asked[0].DefaultExt);
    EXPECT_EQ("Save", asked[0].Title);
    EXPECT_EQ("/tmp", asked[0].InitialDir);
    EXPECT_TRUE(asked[0].OverwritePrompt);
    ASSERT_EQ(2u, asked[0].Filters.size());
    EXPECT_EQ("*.*", asked[0].Filters[1].second);
    // The second showing starts with the name the first one took.
    EXPECT_EQ("/tmp/radio.dat", asked[1].FileName);
    EXPECT_TRUE(script.Errors().empty());
}

// A save dialog with the overwrite option asks before an existing file is chosen, in the user's
// language, saying whose file it is where it is another user's, and, for the user's own link to
// another user's file, that the name is a link to that file, which Yes replaces; No shows the dialog
// again with that name. Other files and open dialogs are not asked.
TEST(FileDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    testsupport::TempDir dir;
    const std::string existing = dir.File("old.dat");
    testsupport::WriteFileBytes(existing, "old");
    // A colleague's file, which only the superuser's test can make.
    const std::string theirs = dir.File("theirs.dat");
    testsupport::WriteFileBytes(theirs, "theirs");
    // Only root can give the file to user 4646; without it the cases naming that file or the link
    // are skipped below.
    const bool colleague = geteuid() == 0 && chown(theirs.c_str(), 4646, 4646) == 0;
    // The user's own link to it.
    const std::string link = dir.File("link.dat");
    // The link's target is relative, so it resolves inside the temporary directory.
    ASSERT_EQ(symlink("theirs.dat", link.c_str()), 0);
    struct Case {
        const char* Name;
        bool Save;
        const char* Locale;
        std::vector<std::string> Chosen; // "" cancels
        std::vector<int> Replies;
        String Question; // asked for each reply
        bool Accepted;
    };
    // 4646 is the owner's id given by chown above.
    const String english = "old.dat already exists.\nDo you want to replace it?";
    const String whose = "theirs.dat already exists. It is a file of 4646's.\nDo you want to replace it?";
    const String whoseChinese = "theirs.dat 已存在。它是 4646 的文件。\n要替换它吗？";
    const String linked =
        "link.dat already exists. It is a link to a file of 4646's.\nDo you want to replace it?";
    const String linkedChinese = "link.dat 已存在。它是指向 4646 的文件的链接。\n要替换它吗？";
    // "old" becomes dir/old, which the default extension makes old.dat: it exists, so the question
    // comes, No shows the dialog again, and the new name gets no question.
    const std::vector<Case> cases = {
        {"Yes", true, "en_US.UTF-8", {existing}, {IDYES}, english, true},
        {"No, then cancelled", true, "en_US.UTF-8", {existing, ""}, {IDNO}, english, false},
        {"No, then another name", true, "en_US.UTF-8", {"old", dir.File("new")}, {IDNO}, english, true},
        {"Chinese", true, "zh_CN.UTF-8", {existing}, {IDYES}, "old.dat 已存在。\n要替换它吗？", true},
        {"another user's file", true, "en_US.UTF-8", {theirs}, {IDYES}, whose, true},
        {"another user's file, in Chinese", true, "zh_CN.UTF-8", {theirs}, {IDYES}, whoseChinese, true},
        {"the user's link to another user's file", true, "en_US.UTF-8", {link}, {IDYES}, linked, true},
        {"the user's link to another user's file, in Chinese", true, "zh_CN.UTF-8", {link}, {IDYES}, linkedChinese,
         true},
        {"a new file", true, "en_US.UTF-8", {dir.File("new.dat")}, {}, "", true},
        {"opening", false, "en_US.UTF-8", {existing}, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if ((c.Chosen[0] == theirs || c.Chosen[0] == link) && !colleague) {
            std::cout << "only the superuser can make a file of another user's\n";
            continue;
        }
        // The locale is set back to English before the asserts below, so a failed assert leaves no
        // Chinese for the cases and tests after it.
        SetUserMessagesLocale(c.Locale);
        TScopedDialogScript script;
        TScopedPromptScript prompts;
        for (int reply : c.Replies)
            prompts.AddReply(reply);
        // The dialog is held through TOpenDialog whichever of the two kinds it is.
        std::unique_ptr<TOpenDialog> dialog(c.Save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
        dialog->SetDefaultExt("dat");
        dialog->SetInitialDir(dir.Path());
        dialog->SetOptions(dialog->GetOptions() + TOpenOptions{ofOverwritePrompt});
        // Each chosen entry scripts one showing: "" a cancel and "old" a name without an
        // extension.
        for (const std::string& name : c.Chosen) {
            if (name.empty())
                script.Cancel();
            else
                script.ChooseFiles({name == "old" ? dir.File("old") : name});
        }
        EXPECT_EQ(dialog->Execute(), c.Accepted);
        SetUserMessagesLocale("en_US.UTF-8");
        EXPECT_TRUE(script.Errors().empty());
        EXPECT_TRUE(prompts.Errors().empty());
        // As many questions as replies; cases with none, a new file and opening, check that
        // nothing was asked.
        ASSERT_EQ(prompts.Prompts().size(), c.Replies.size());
        for (const TPromptRecord& asked : prompts.Prompts()) {
            EXPECT_EQ(asked.Text, c.Question);
            // The caption follows the locale, told apart by its first letter.
            EXPECT_EQ(asked.Caption, String(c.Locale[0] == 'z' ? "确认另存为" : "Confirm Save As"));
            // Warning icon, Yes and No, with No, the second button, as the default.
            EXPECT_EQ(asked.Flags, UINT(MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2));
        }
        // After No the dialog comes again with the name that was asked about.
        const std::vector<TFileDialogRequest> requests = script.FileRequests();
        ASSERT_EQ(requests.size(), c.Chosen.size());
        // After No, the second showing starts with the existing file's path.
        if (requests.size() > 1) {
            EXPECT_EQ(requests[1].FileName, existing);
        }
        if (c.Accepted) {
            const std::string last = c.Chosen.back();
            // The chosen name, with ".dat" added when it lacks it: dir/new becomes dir/new.dat.
            EXPECT_EQ(dialog->GetFileName(), last.size() > 4 && last.substr(last.size() - 4) == ".dat" ? last : last + ".dat");
        }
    }
    // After every case, the Yes replies included, old.dat still holds "old": Execute leaves the
    // file's content alone.
    EXPECT_EQ(testsupport::ReadFileBytes(existing), "old");
}

TEST(FileDialogTest, ManyFilesAndWrongOrMissingAnswers) {
    TScopedDialogScript script;
    TOpenDialog dialog(nullptr);
    // Both options reach the request, as the checks below show.
    dialog.SetOptions(TOpenOptions{ofAllowMultiSelect, ofFileMustExist});
    script.ChooseFiles({"/a/one.txt", "/a/two.txt"});
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(2, dialog.GetFiles()->GetCount());
    EXPECT_EQ("/a/two.txt", dialog.GetFiles()->GetStrings(1));
    // Of several files, the file name is the first.
    EXPECT_EQ("/a/one.txt", dialog.GetFileName());
    EXPECT_TRUE(script.FileRequests()[0].MultiSelect);
    EXPECT_TRUE(script.FileRequests()[0].FileMustExist);

    // A colour answer to a file dialog fails and records an error; the script is then empty, so
    // the next Execute fails with a second error.
    script.ChooseColor(clRed);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(2u, script.Errors().size());
    EXPECT_EQ("a color answer was scripted for a file dialog", script.Errors()[0]);
    EXPECT_EQ("no answer scripted for a file dialog", script.Errors()[1]);
    EXPECT_EQ("/a/one.txt", dialog.GetFileName());
}

TEST(FontAndColorDialogTest, TakeTheChoice) {
    TScopedDialogScript script;
    TFontDialog fonts(nullptr);
    // Underline set beforehand; with no effects option it stays.
    fonts.GetFont()->SetStyle(TFontStyles{fsUnderline});
    TFontChoice choice;
    choice.Name = "Courier New";
    choice.Size = 30;
    choice.Style = TFontStyles{fsBold};
    choice.Color = clRed;
    script.ChooseFont(choice);
    // With fdLimitSize and a maximum of 20, the chosen size 30 is held to 20.
    fonts.SetOptions(TFontDialogOptions{fdLimitSize});
    fonts.SetMaxFontSize(20);
    ASSERT_TRUE(fonts.Execute());
    EXPECT_EQ("Courier New", fonts.GetFont()->GetName());
    EXPECT_EQ(20, fonts.GetFont()->GetSize());
    // Without effects the dialog leaves colour and underline alone.
    EXPECT_TRUE(fonts.GetFont()->GetStyle().Contains(fsUnderline));
    // Bold comes from the choice on top of the underline already there.
    EXPECT_TRUE(fonts.GetFont()->GetStyle().Contains(fsBold));
    // The chosen red is not taken without effects.
    EXPECT_EQ(clWindowText, fonts.GetFont()->GetColor());

    TColorDialog colors(nullptr);
    colors.SetColor(clBlue);
    script.ChooseColor(clLime);
    ASSERT_TRUE(colors.Execute());
    EXPECT_EQ(clLime, colors.GetColor());
    script.Cancel();
    EXPECT_FALSE(colors.Execute());
    EXPECT_EQ(clLime, colors.GetColor());
    // Shown records the kind of each dialog shown, the cancelled one included.
    EXPECT_EQ((std::vector<String>{"font", "color", "color"}), script.Shown());
}

TEST(PrintDialogTest, ChoosesThePrinterPagesAndCopies) {
    TwoPrinters printers;
    // Both setters return what they replace, so the end of the test can put it back.
    TPrintBackend* previous = PrintSetBackend(&printers);
    TPrinter printer;
    TPrinter* before = SetPrinter(&printer);
    {
        TScopedDialogScript script;
        TPrintDialog dialog(nullptr);
        dialog.SetMinPage(1);
        dialog.SetMaxPage(5);
        dialog.SetOptions(TPrintDialogOptions{poPageNums});
        TPrintChoice choice;
        choice.Printer = "Label";
        choice.Copies = 3;
        choice.Collate = true;
        choice.Range = prPageNums;
        // 9 is held to the last page, 5; with 2 as the other end, the range comes out as 2 to 5.
        choice.FromPage = 9; // beyond the document: held to its last page
        choice.ToPage = 2;
        script.ChoosePrint(choice);
        ASSERT_TRUE(dialog.Execute());
        // "Label" is index 1 in the backend's list.
        EXPECT_EQ(1, printer.GetPrinterIndex());
        EXPECT_EQ(3, dialog.GetCopies());
        // The copies reach the printer as well as the dialog.
        EXPECT_EQ(3, printer.GetCopies());
        EXPECT_TRUE(dialog.GetCollate());
        EXPECT_EQ(prPageNums, dialog.GetPrintRange());
        EXPECT_EQ(2, dialog.GetFromPage());
        EXPECT_EQ(5, dialog.GetToPage());

        TPrinterSetupDialog setup(nullptr);
        // The setup answer selects "Office", index 0, and leaves the printer in landscape.
        script.ChoosePrinterSetup({"Office", true});
        ASSERT_TRUE(setup.Execute());
        EXPECT_EQ(0, printer.GetPrinterIndex());
        EXPECT_EQ(poLandscape, printer.GetOrientation());
        EXPECT_TRUE(script.Errors().empty());
    }
    // The printer is local to this test, so the global is never left pointing at it.
    SetPrinter(before == &printer ? nullptr : before);
    PrintSetBackend(previous);
}

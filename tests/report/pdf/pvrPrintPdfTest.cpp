// The channel list printed by the PDF printer into a file chosen in the print dialog, read back
// with the poppler tools: its text in order, its letter pages and the places of its texts; and
// the pages of small reports in the order that copies, collation, reverse, parity, page numbers
// and the current page ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/classlib/DB.h"
#include "platform/classlib/Dialogs.h"
#include "platform/classlib/MemDataSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/ObjectText.h"
#include "platform/runtime/Prompts.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"
#include "report/pvrClass.h"
#include "report/pvrCustomPreview.h"
#include "report/pvrPreviewPages.h"
#include "report/pvrPrintDialog.h"
#include "report/pvrPrinter.h"
#include "tests/report/ChannelListFixture.h"
#include "tests/report/pdf/PdfPrintFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestSupport.h"

namespace {

using pdftest::PageTexts;
using pdftest::Shell;

bool PopplerInstalled() { return pdftest::Installed({"pdftotext", "pdfinfo", "pdftoppm"}); }

// A preview that only takes what printing tells it.
class TQuietPreview : public TpvrCustomPreview {
public:
    using TpvrCustomPreview::TpvrCustomPreview;
    void Init() override {}
    void Lock() override {}
    void Unlock() override {}
    void PreparationStarted() override {}
    void PreparationProgress(Integer) override {}
    void PreparationStopped() override {}
};

// The channel list of the print data module, printed by the PDF printer.
class pvrPrintPdfTest : public reporttest::TChannelListFixture<pdftest::TPdfPrintFixture> {};

} // namespace

TEST_F(pvrPrintPdfTest, TheChannelListPrintsIntoAPdfFile) {
    if (!PopplerInstalled()) GTEST_SKIP() << "poppler-utils are not installed";
    Fill({1, 40, 75});
    ASSERT_TRUE(LoadReport());
    // A right-aligned text in the page footer and a centred one in the page header.
    auto* right = new TpvrMemoView(dynamic_cast<TpvrBand*>(Report->FindObject("PageFooter1")));
    right->SetName("RightMemo");
    right->SetBounds(300, 0, 190, 22.67718);
    right->HAlign = haRight;
    right->GetMemo()->SetText(u"Righthand");
    auto* centred = new TpvrMemoView(dynamic_cast<TpvrBand*>(Report->FindObject("PageHeader1")));
    centred->SetName("CentredMemo");
    centred->SetBounds(400, 37.7953, 300, 18.89765);
    centred->HAlign = haCenter;
    centred->GetMemo()->SetText(u"Centred");
    ASSERT_TRUE(Report->PrepareReport()) << Report->GetErrors()->GetText();
    ASSERT_EQ(6, Report->GetPreviewPages()->GetCount());

    testsupport::TempDir dir;
    Report->GetPrintOptions()->Printer = "PDF";
    Report->GetPrintOptions()->ShowDialog = true;
    TScopedDialogScript files;
    files.ChooseFiles({dir.File("channels")});
    testsupport::TScopedModalScript modal;
    modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) {
        EXPECT_EQ("PDF", d.TypeL1->GetCaption());
        d.FileCB->SetChecked(true);
        d.OkB->Click();
    });
    ASSERT_TRUE(Report->Print());
    const std::string file = dir.File("channels.pdf");

    const std::string info = Shell("pdfinfo '" + file + "' 2>&1");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+6\n"))) << info;
    EXPECT_NE(std::string::npos, info.find("612 x 792 pts (letter)")) << info;

    // The texts in their order: title, date and time, the group headings, rows, totals, and the
    // page numbers with the page count filled in.
    const std::string text = Shell("pdftotext -layout '" + file + "' - 2>&1");
    const std::vector<std::string> order = {"Channel list",
                                            "Radio: KOV-571",
                                            "Type 1",
                                            "Channel 1",
                                            "125",
                                            "Sum 1 of 1 records",
                                            "Page 1 of 6",
                                            "Type 2",
                                            "Channel 2",
                                            "Channel 3",
                                            "a long description",
                                            "onto a second line",
                                            "Page 2 of 6",
                                            "Sum 80 of 40 records",
                                            "Page 3 of 6",
                                            "Type 3",
                                            "Channel 42",
                                            "Sum 225 of 75 records",
                                            "Page 6 of 6"};
    std::size_t at = 0;
    for (const std::string& item : order) {
        const std::size_t found = text.find(item, at);
        EXPECT_NE(std::string::npos, found) << item << " after offset " << at;
        if (found != std::string::npos) at = found + item.size();
    }
    EXPECT_EQ(std::string::npos, text.find("[TotalPages#]"));

    // Report positions are the page's: the title starts at the left margin (10 mm) plus the
    // memo's gap of 2 pixels; the page number at 500 pixels further right.
    const std::string boxes = Shell("pdftotext -f 1 -l 1 -bbox '" + file + "' - 2>&1");
    // The left (or right) edges of every word with that text on the page, in order.
    auto edges = [&](const std::string& word, int which) {
        std::vector<double> result;
        const std::regex pattern(
            "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">" + word +
            "</word>");
        for (std::sregex_iterator it(boxes.begin(), boxes.end(), pattern), end; it != end; ++it)
            result.push_back(std::stod((*it)[which]));
        return result;
    };
    auto lefts = [&](const std::string& word) { return edges(word, 1); };
    const double px = 72.0 / 96.0;
    const double margin = 10 / 25.4 * 72;
    const std::vector<double> channel = lefts("Channel");
    ASSERT_EQ(2u, channel.size()) << boxes;
    EXPECT_NEAR(margin + 2 * px, channel[0], 1.0);              // the title
    EXPECT_NEAR(margin + (18.89765 + 2) * px, channel[1], 1.0); // the first row
    const std::vector<double> ones = lefts("1");
    ASSERT_FALSE(ones.empty());
    EXPECT_NEAR(margin + (500 + 2) * px, ones.back(), 1.0); // the page number in the footer
    const std::vector<double> values = lefts("125");
    ASSERT_EQ(1u, values.size());
    EXPECT_NEAR(margin + (190 + 2) * px, values[0], 1.0);
    // The right-aligned text ends at its memo's right edge less the gap; the centred one is
    // centred on its memo.
    const std::vector<double> rightEnds = edges("Righthand", 2);
    ASSERT_EQ(1u, rightEnds.size()) << boxes;
    EXPECT_NEAR(margin + (300 + 190 - 2) * px, rightEnds[0], 1.0);
    const std::vector<double> centredLeft = edges("Centred", 1), centredRight = edges("Centred", 2);
    ASSERT_EQ(1u, centredLeft.size()) << boxes;
    EXPECT_NEAR(margin + (400 + 150) * px, (centredLeft[0] + centredRight[0]) / 2, 1.0);

    // Pictures of the pages for a person to look at.
    Shell("pdftoppm -r 60 -png '" + file + "' '" + testsupport::ArtifactPath("pvrPrintPdf-page") + "'");
}

// A report of small pages, each showing "P<n>", printed by the PDF printer: the file holds the
// pages in the order the print options or the print dialog ask for.
TEST_F(pvrPrintPdfTest, ThePdfHoldsThePagesInTheChosenOrder) {
    if (!PopplerInstalled()) GTEST_SKIP() << "poppler-utils are not installed";
    testsupport::TempDir dir;
    struct Case {
        Integer Pages;
        Integer Copies;
        bool Collate;
        bool Reverse;
        TpvrPrintPages Parity;
        const char* Numbers;
        // "current" / "current, preview on 2": "Current page" chosen in the print dialog.
        const char* Dialog;
        const char* Expected; // empty: no file
    };
    const Case cases[] = {
        {3, 3, true, false, ppAll, "", "", "P1 P2 P3 P1 P2 P3 P1 P2 P3"},
        {3, 3, false, false, ppAll, "", "", "P1 P1 P1 P2 P2 P2 P3 P3 P3"},
        {3, 2, true, true, ppAll, "", "", "P3 P2 P1 P3 P2 P1"},
        {5, 1, true, false, ppEven, "1-3", "", "P2"},
        {5, 1, true, false, ppAll, "2-", "", "P2 P3 P4 P5"},
        {2, 0, true, false, ppAll, "", "", "P1 P2"},
        {3, 1, true, false, ppAll, "", "current", "P1"},
        {3, 1, true, false, ppAll, "", "current, preview on 2", "P2"},
        {0, 1, true, false, ppAll, "", "", ""},
        {0, 1, true, false, ppAll, "", "current", ""},
    };
    Integer n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Pages << " pages, copies " << c.Copies << " collate " << c.Collate << " reverse "
                     << c.Reverse << " '" << c.Numbers << "' " << c.Dialog);
        const std::string file = dir.File("order" + std::to_string(++n) + ".pdf");
        std::unique_ptr<TpvrReport> report = pdftest::NumberedPagesReport("Order", c.Pages);
        if (c.Pages > 0) {
            ASSERT_TRUE(report->PrepareReport());
        }
        ASSERT_EQ(c.Pages, report->GetPreviewPages()->GetCount());
        TpvrPrintOptions* options = report->GetPrintOptions();
        options->Printer = "PDF";
        options->Copies = c.Copies;
        options->Collate = c.Collate;
        options->Reverse = c.Reverse;
        options->PrintPages = c.Parity;
        options->PageNumbers = c.Numbers;
        options->ShowDialog = *c.Dialog != 0;
        const std::string dialog = c.Dialog;
        std::unique_ptr<TQuietPreview> preview;
        if (dialog.find("preview") != std::string::npos) {
            preview.reset(new TQuietPreview(nullptr));
            report->Preview = preview.get();
            report->GetPreviewPages()->PreviewPage = 2;
        }
        bool printed = false;
        if (dialog.empty()) {
            TpvrPrinters* printers = GetReportPrinters();
            printers->SetCurrentPrinterIndex(printers->IndexOf("PDF"));
            printers->CurrentPrinter()->SetFileName(file);
            printed = report->Print();
        } else {
            printed = pdftest::PrintCurrentPageToFile(file, [&] { return report->Print(); });
        }
        report->Preview = nullptr;
        EXPECT_TRUE(printed);
        EXPECT_EQ(*c.Expected != 0, std::filesystem::exists(file));
        EXPECT_EQ(c.Expected, PageTexts(file));
    }
}

// A print whose file cannot be made prints nothing and says so, with the file's name and the
// system's reason: into a folder that is not there or that the user may not write, and, with
// the PDF printer choosing the file itself, from a home folder that is no folder or may not be
// written. The "printed into" box never comes then, and the printer prints again afterwards.
TEST_F(pvrPrintPdfTest, APrintThatCannotMakeItsFileSaysWhyAndPrintsNothing) {
    if (!PopplerInstalled()) GTEST_SKIP() << "poppler-utils are not installed";
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("plain"), "a file, not a folder");
    struct Case {
        const char* Name;
        std::string Chosen; // the file chosen for "Print to file"; empty: the PDF printer chooses
        const char* Home;   // the home folder, in dir
        bool Refused;       // the system refuses to make any file (a folder the user may not write)
        std::string File;   // the file named in the message
        int Error;
    };
    const Case cases[] = {
        {"into a folder that is not there", dir.File("missing/out"), "", false, dir.File("missing/out.pdf"),
         ENOENT},
        {"into a folder the user may not write", dir.File("out"), "", true, dir.File("out.pdf"), EACCES},
        {"home is no folder", "", "plain", false, dir.File("plain/Order.pdf"), ENOTDIR},
        {"home may not be written", "", "", true, dir.File("Order.pdf"), EACCES},
    };
    std::unique_ptr<TpvrReport> report = pdftest::NumberedPagesReport("Order", 2);
    ASSERT_TRUE(report->PrepareReport());
    report->GetPrintOptions()->Printer = "PDF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::ScopedEnv home("HOME", (dir.Path() + "/" + c.Home).c_str());
        report->GetPrintOptions()->ShowDialog = !c.Chosen.empty();
        TScopedDialogScript files;
        if (!c.Chosen.empty()) files.ChooseFiles({c.Chosen});
        testsupport::TScopedModalScript modal;
        if (!c.Chosen.empty())
            modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) {
                d.FileCB->SetChecked(true);
                d.OkB->Click();
            });
        TScopedPromptScript prompts;
        if (c.Refused) filefaults::Arm({TFileCall::Open, 1, EACCES, true});
        String message;
        try {
            report->Print();
        } catch (const EPrinter& e) {
            message = e.Message;
        }
        filefaults::Clear();
        EXPECT_EQ("The document was not printed: the file \"" + c.File + "\" could not be written. " +
                      std::strerror(c.Error) + ".",
                  message);
        EXPECT_TRUE(prompts.Prompts().empty()); // no "printed into" box
        EXPECT_FALSE(std::filesystem::exists(c.File));
        EXPECT_FALSE(GetReportPrinters()->CurrentPrinter()->GetPrinting());
        EXPECT_EQ("", GetReportPrinters()->CurrentPrinter()->GetFileName());
    }
    // The printer prints again.
    report->GetPrintOptions()->ShowDialog = true;
    EXPECT_TRUE(pdftest::PrintCurrentPageToFile(dir.File("again"), [&] { return report->Print(); }));
    EXPECT_EQ("P1", PageTexts(dir.File("again.pdf")));
}

// Print to file over a file the user agreed to replace, onto a disk that is full before the
// document is written whole: the document is not printed, the file is as it was, nothing is left
// beside it, and the user is told why; a new file is not made at all. The printer prints again
// afterwards, and then the file is replaced by the whole document.
TEST_F(pvrPrintPdfTest, APrintCutShortByAFullDiskKeepsTheFileAndSaysWhy) {
    if (!PopplerInstalled()) GTEST_SKIP() << "poppler-utils are not installed";
    testsupport::TempDir dir;
    const std::string file = dir.File("out.pdf");
    std::unique_ptr<TpvrReport> report = pdftest::NumberedPagesReport("Order", 2);
    ASSERT_TRUE(report->PrepareReport());
    report->GetPrintOptions()->Printer = "PDF";
    report->GetPrintOptions()->ShowDialog = true;
    const String question = "out.pdf already exists.\nDo you want to replace it?";
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
        if (replacing) testsupport::WriteFileBytes(file, "the old document");
        TScopedDialogScript files;
        files.ChooseFiles({dir.File("out")});
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) {
            d.FileCB->SetChecked(true);
            d.OkB->Click();
        });
        TScopedPromptScript prompts;
        if (replacing) prompts.AddReply(IDYES);
        // Every write fails: the disk has no room left.
        filefaults::Arm({TFileCall::Write, 1, ENOSPC, true});
        String message;
        try {
            report->Print();
        } catch (const EPrinter& e) {
            message = e.Message;
        }
        filefaults::Clear();
        EXPECT_EQ("The document was not printed: the file \"" + file + "\" could not be written. " +
                      std::strerror(ENOSPC) + ".",
                  message);
        // Only the question, no "printed into" box.
        ASSERT_EQ(replacing ? 1u : 0u, prompts.Prompts().size());
        if (replacing) {
            EXPECT_EQ(question, prompts.Prompts()[0].Text);
        }
        EXPECT_EQ(replacing ? std::vector<std::string>{"out.pdf"} : std::vector<std::string>{},
                  testsupport::DirectoryEntries(dir.Path()));
        if (replacing) {
            EXPECT_EQ("the old document", testsupport::ReadFileBytes(file));
        }
        EXPECT_FALSE(GetReportPrinters()->CurrentPrinter()->GetPrinting());
        std::filesystem::remove(file);
    }
    // The printer prints again, and the whole document replaces the file.
    testsupport::WriteFileBytes(file, "the old document");
    TScopedPromptScript yes({IDYES});
    EXPECT_TRUE(pdftest::PrintCurrentPageToFile(dir.File("out"), [&] { return report->Print(); }));
    EXPECT_EQ("P1", PageTexts(file));
    EXPECT_EQ("1", pdftest::PageCount(file));
    EXPECT_EQ(std::vector<std::string>{"out.pdf"}, testsupport::DirectoryEntries(dir.Path()));
}

// Print to file follows links as a save of a report's file does. A colleague's link in a shared
// folder to a file of the user's is not asked about: the file dialog tells the user of the link at
// once, nothing is printed, and the file stays as it was. A link that leads to no file, the
// colleague's or the user's own, is not asked about and is not followed to make one: the print
// says so, and nothing is made where it leads.
TEST_F(pvrPrintPdfTest, PrintToFileWritesThroughNoLinkASaveWouldNotFollow) {
    testsupport::TempDir dir;
    const std::string own = dir.File("own"), shared = dir.File("shared");
    ASSERT_TRUE(std::filesystem::create_directory(own));
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    const std::string data = own + "/f1.dat";
    testsupport::WriteFileBytes(data, "the owner's data");
    struct Case {
        const char* Name;
        bool Colleague;
        std::string Link, Target; // in shared
        bool AtOnce;              // the file dialog tells of the link (else the print does)
        std::string Reason;
    };
    const Case cases[] = {
        {"a colleague's link to the user's file", true, "chan", data, true,
         "It leads through \"" + shared + "/chan.pdf\", a link of 4646's to \"" + data +
             "\", and another user's link is not followed."},
        {"a colleague's link that leads to no file", true, "new", own + "/new.pdf", false,
         "It leads through \"" + shared + "/new.pdf\", a link of 4646's to \"" + own +
             "/new.pdf\", and another user's link is not followed."},
        {"the user's own link that leads to no file", false, "mine", own + "/mine.pdf", false,
         "It is your own link to \"" + own +
             "/mine.pdf\", which leads to no file, and a link is not followed to make one."},
    };
    std::unique_ptr<TpvrReport> report = pdftest::NumberedPagesReport("Order", 2);
    ASSERT_TRUE(report->PrepareReport());
    report->GetPrintOptions()->Printer = "PDF";
    report->GetPrintOptions()->ShowDialog = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Colleague && geteuid() != 0) {
            std::cout << "only the superuser can make a link of another user's\n";
            continue;
        }
        const std::string link = shared + "/" + c.Link + ".pdf";
        ASSERT_EQ(symlink(c.Target.c_str(), link.c_str()), 0);
        if (c.Colleague) {
            ASSERT_EQ(lchown(link.c_str(), 4646, 4646), 0);
        }
        TScopedDialogScript files;
        files.ChooseFiles({shared + "/" + c.Link});
        files.Cancel();
        testsupport::TScopedModalScript modal;
        modal.Add<TpvrPrintDialog>("pvrPrintDialog", [](TpvrPrintDialog& d) {
            d.FileCB->SetChecked(true);
            d.OkB->Click();
        });
        TScopedPromptScript prompts;
        if (c.AtOnce) prompts.AddReply(IDOK);
        String message;
        try {
            report->Print();
        } catch (const EPrinter& e) {
            message = e.Message;
        }
        EXPECT_EQ(c.AtOnce ? "" : "The document was not printed: the file \"" + link + "\" could not be written. " + c.Reason,
                  message);
        ASSERT_EQ(c.AtOnce ? 1u : 0u, prompts.Prompts().size());
        if (c.AtOnce) {
            EXPECT_EQ("Cannot create file \"" + link + "\". " + c.Reason, prompts.Prompts()[0].Text);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ("the owner's data", testsupport::ReadFileBytes(data));
        EXPECT_EQ(std::vector<std::string>{"f1.dat"}, testsupport::DirectoryEntries(own));
        EXPECT_FALSE(GetReportPrinters()->CurrentPrinter()->GetPrinting());
        EXPECT_EQ("", GetReportPrinters()->CurrentPrinter()->GetFileName());
    }
}

namespace {

constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4242;
constexpr gid_t kSharedGroup = 4343; // the user's and the colleague's group
constexpr uid_t kColleague = 4646;

// The test's process as an ordinary user (kUser, of the shared group too) until the end of the
// scope: its real and effective ids are the user's and its saved ones the superuser's, so that
// AsSuperuser can take a step with the superuser's rights (what a colleague does meanwhile), and
// the end of the scope takes them back. Only the superuser's test can be another user.
class TScopedUser {
public:
    TScopedUser() {
        FGroups.resize(std::size_t(std::max(getgroups(0, nullptr), 0)));
        FGroups.resize(std::size_t(std::max(getgroups(int(FGroups.size()), FGroups.data()), 0)));
        const gid_t groups[] = {kUserGroup, kSharedGroup};
        FBecame = geteuid() == 0 && setgroups(2, groups) == 0 && setresgid(kUserGroup, kUserGroup, 0) == 0 &&
                  setresuid(kUser, kUser, 0) == 0;
        // A process whose ids changed may not look at its own descriptors otherwise.
        prctl(PR_SET_DUMPABLE, 1);
    }
    ~TScopedUser() {
        if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0 ||
            setgroups(FGroups.size(), FGroups.data()) != 0)
            std::abort();
        prctl(PR_SET_DUMPABLE, 1);
    }
    TScopedUser(const TScopedUser&) = delete;
    TScopedUser& operator=(const TScopedUser&) = delete;
    bool Became() const { return FBecame; }
    static void AsSuperuser(const std::function<void()>& step) {
        if (seteuid(0) != 0) std::abort();
        step();
        if (seteuid(kUser) != 0) std::abort();
        prctl(PR_SET_DUMPABLE, 1);
    }

private:
    std::vector<gid_t> FGroups;
    bool FBecame = false;
};

// Makes `path` a file of `owner`'s with `mode` holding `bytes`; a descriptor of it, which keeps
// it readable whatever becomes of its name.
int PutFile(const std::string& path, uid_t owner, mode_t mode, const std::string& bytes) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    if (fd < 0) return -1;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    EXPECT_EQ(fchown(fd, owner, gid_t(-1)), 0);
    EXPECT_EQ(fchmod(fd, mode), 0);
    return fd;
}

// What the file open as fd holds.
std::string HeldBytes(int fd) {
    std::string bytes(4096, '\0');
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(std::size_t(std::max<ssize_t>(n, 0)));
    return bytes;
}

} // namespace

// Only a Save of the file that was opened writes another user's file. A user prints a report to a
// file, saves the prepared report to one, or saves data under a name chosen in the save dialog (Save
// As), where a colleague's file is, whatever its mode: there before (where the dialog asks, the question
// says whose is what stands at the name, a link's own owner for a link, and whose is the file a link
// leads to where that is the colleague's, and the user says Yes), or put at the free name while the file
// is made (when the print's end looks at the name, or just as the new file is renamed to it). One there
// before is, in the group's folder (setgid), replaced by a new file of the user's, with the user's usual
// permissions, the group's and others' narrowed to the old file's, and the colleague's file is as it was;
// the user goes on saving that file (Save, or the same print again), whatever the colleague's file allowed
// its owner. One put at the free name since is never replaced: the save is refused naming him. Where the
// folder does not let the user replace it (sticky, or a folder the user may not write), or where a
// colleague's link stands at the name (never followed), the save is refused naming him, and the dialog
// says so at once instead of asking. The user's own file is replaced as always.
TEST_F(pvrPrintPdfTest, ASaveAsOrADocumentNeverGoesIntoAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a file of another user's";
    testsupport::TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string group = dir.File("group"), sticky = dir.File("sticky"), closed = dir.File("closed");
    const std::string state = dir.File("state");
    ASSERT_EQ(mkdir(group.c_str(), 0), 0);
    ASSERT_EQ(chown(group.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(chmod(group.c_str(), 02770), 0);
    ASSERT_EQ(mkdir(sticky.c_str(), 0), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    // The colleague's own folder, which the user may read but not write.
    ASSERT_EQ(mkdir(closed.c_str(), 0), 0);
    ASSERT_EQ(chown(closed.c_str(), kColleague, kSharedGroup), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(chown(state.c_str(), kUser, kUserGroup), 0);
    // The user's new files are 0644.
    struct TUmask {
        mode_t Was = umask(022);
        ~TUmask() { umask(Was); }
    } mask;

    std::unique_ptr<TpvrReport> report = pdftest::NumberedPagesReport("Order", 2);
    ASSERT_TRUE(report->PrepareReport());
    report->GetPrintOptions()->Printer = "PDF";
    report->GetPrintOptions()->ShowDialog = true;
    // What a save of the prepared report writes.
    report->GetPreviewPages()->SaveToFile(dir.File("prepared.vp3"));
    const std::string prepared = testsupport::ReadFileBytes(dir.File("prepared.vp3"));
    const String data = "the user's data";
    // The user's state folder, where a save in place would keep its journal.
    testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state.c_str());
    const std::string theirs = "the colleague's own", mine = "the user's own";
    enum TWhat { Print, Prepared, SaveAs };
    enum TWhen {
        Before,   // there before
        AtStart,  // put at the name once the print's start found it free, before its end looks at it
        AtRename, // put at the name just as the new file is renamed to it
        Link,     // a link at the name (the colleague's, else the superuser's) to a file of the user's own
        OwnLink,  // a link of the user's own at the name to the colleague's file
        RootLink, // a link of the superuser's at the name to the colleague's file
    };
    struct Case {
        const char* Name;
        TWhat What;
        bool Colleague; // the colleague's file, else the user's own
        TWhen When;
        mode_t Mode;
        const std::string& Folder;
        const char* Locale = "en_US.UTF-8"; // the user's language
    };
    const Case cases[] = {
        {"the user's own file", Print, false, Before, 0644, group},
        {"a colleague's file in the group's folder", Print, true, Before, 0666, group},
        {"a colleague's private file in the group's folder", Print, true, Before, 0600, group},
        {"a colleague's read-only file in the group's folder", Print, true, Before, 0444, group},
        {"a colleague's file nobody may open in the group's folder", Print, true, Before, 0000, group},
        {"a colleague's file in a sticky folder", Print, true, Before, 0666, sticky},
        {"a colleague's file put at the name in the group's folder", Print, true, AtStart, 0660, group},
        {"a colleague's file put at the name in a sticky folder", Print, true, AtStart, 0660, sticky},
        {"a colleague's private file put at the name as it is renamed", Print, true, AtRename, 0600, group},
        {"a colleague's link", Print, true, Link, 0777, group},
        {"the user's own file, saved", Prepared, false, Before, 0644, group},
        {"a colleague's file in the group's folder, saved", Prepared, true, Before, 0666, group},
        {"a colleague's file in a sticky folder, saved", Prepared, true, Before, 0666, sticky},
        {"a colleague's file put at the name in the group's folder, saved", Prepared, true, AtRename, 0660,
         group},
        {"a colleague's file put at the name in a sticky folder, saved", Prepared, true, AtRename, 0660,
         sticky},
        {"a colleague's link, saved", Prepared, true, Link, 0777, group},
        {"the user's own data file, Save As", SaveAs, false, Before, 0644, group},
        {"a colleague's data file in the group's folder, Save As", SaveAs, true, Before, 0666, group},
        {"a colleague's private data file in the group's folder, Save As", SaveAs, true, Before, 0600, group},
        {"a colleague's read-only data file in the group's folder, Save As", SaveAs, true, Before, 0444,
         group},
        {"a colleague's data file nobody may open in the group's folder, Save As", SaveAs, true, Before, 0000,
         group},
        {"a colleague's data file in a sticky folder, Save As", SaveAs, true, Before, 0666, sticky},
        {"a colleague's data file in their own folder, Save As", SaveAs, true, Before, 0666, closed},
        {"a colleague's private data file put at the name, Save As", SaveAs, true, AtRename, 0600, group},
        {"a colleague's data file put at the name in a sticky folder, Save As", SaveAs, true, AtRename, 0666,
         sticky},
        {"a colleague's link, Save As", SaveAs, true, Link, 0777, group},
        // Followed: the question names the link's owner, and the file's where that is the colleague's,
        // whose file Yes replaces.
        {"the superuser's link, Save As", SaveAs, false, Link, 0644, group},
        {"the user's own link to a colleague's data file, Save As", SaveAs, true, OwnLink, 0664, group},
        {"the superuser's link to a colleague's read-only data file, Save As", SaveAs, true, RootLink, 0444,
         group},
        {"the user's own link to a colleague's file", Print, true, OwnLink, 0664, group},
        // Refused, the refusal saying that the name is a link, as the question would.
        {"the user's own link to a colleague's data file in a sticky folder, Save As", SaveAs, true, OwnLink,
         0664, sticky},
        {"the user's own link to a colleague's data file in a sticky folder, Save As, in Chinese", SaveAs,
         true, OwnLink, 0664, sticky, "zh_CN.UTF-8"},
        {"the superuser's link to a colleague's data file in a sticky folder, Save As", SaveAs, true,
         RootLink, 0664, sticky},
        {"the user's own link to a colleague's file in a sticky folder", Print, true, OwnLink, 0664, sticky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string& folder = c.Folder;
        const std::string extension = c.What == Print ? ".pdf" : c.What == Prepared ? ".vp3" : ".dat";
        const std::string name = "own" + extension, target = "mine" + extension;
        const std::string file = folder + "/" + name;
        for (const char* ext : {".pdf", ".vp3", ".dat"})
            for (const char* base : {"/own", "/mine"})
                std::filesystem::remove(folder + base + ext);
        const bool linked = c.When == Link || c.When == OwnLink || c.When == RootLink;
        const std::string old = c.Colleague && c.When != Link ? theirs : mine;
        // What was at the name, or where the link leads: its descriptor keeps it readable whatever
        // becomes of its name.
        int held = -1;
        // The colleague's file is open to everyone, or to the group, or to them alone; the user's own
        // is as a new file of the user's.
        const uid_t owner = c.Colleague && c.When != Link ? kColleague : kUser;
        if (c.When == Before) held = PutFile(file, owner, c.Mode, old);
        if (linked) {
            held = PutFile(folder + "/" + target, owner, c.When == Link ? 0644 : c.Mode, old);
            ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
            if (c.When == OwnLink || (c.When == Link && c.Colleague)) {
                const uid_t linkOwner = c.When == OwnLink ? kUser : kColleague;
                ASSERT_EQ(lchown(file.c_str(), linkOwner, linkOwner), 0);
            }
        }
        const bool putMeanwhile = c.When == AtRename || (c.When == AtStart && &folder == &group);
        const bool refused = c.Colleague && (&folder != &group || c.When == Link || putMeanwhile);
        // Where the dialog finds the file, it asks, or says at once why it may not be replaced.
        const bool dialogFinds = c.What != Prepared && (c.When == Before || linked);
        const String what = c.When == OwnLink    ? "a link to a file of 4646's"
                            : c.When == RootLink ? "a link of root's to a file of 4646's"
                                                 : "a file of 4646's";
        const String reason = c.When == Link ? "It leads through \"" + file + "\", a link of 4646's to \"" +
                                                   target + "\", and another user's link is not followed."
                              : putMeanwhile
                                  ? String("A file was put at the name while it was being saved. The name now holds "
                                           "a file of 4646's.")
                              : &folder == &closed
                                  ? "It is " + what + " in a folder where you may not make a file."
                                  : "It is " + what + " in a folder where only its owner may replace it.";
        String message;
        std::vector<TPromptRecord> asked;
        // The Save As's data, held as the file it wrote, for the Save after it.
        TOpenedFile written;
        {
            TScopedUser user;
            if (!user.Became()) GTEST_SKIP() << "the superuser may not become another user here";
            if (access(group.c_str(), W_OK | X_OK) != 0) GTEST_SKIP() << "the test's folder is out of the user's reach";
            int fault = 0;
            if (c.When == AtStart || c.When == AtRename) {
                TFileFault put{c.When == AtRename ? TFileCall::Rename : TFileCall::Open, c.When == AtRename ? 1 : 2, 0};
                put.Name = c.When == AtRename ? "" : name;
                put.Before = [&] {
                    TScopedUser::AsSuperuser([&] { held = PutFile(file, owner, c.Mode, old); });
                };
                fault = filefaults::Arm(put);
            }
            TScopedPromptScript prompts;
            if (dialogFinds) prompts.AddReply(refused ? IDOK : IDYES);
            SetUserMessagesLocale(c.Locale);
            try {
                if (c.What == Prepared) {
                    report->GetPreviewPages()->SaveToFile(file);
                } else if (c.What == Print) {
                    pdftest::PrintCurrentPageToFile(folder + "/own", [&] { return report->Print(); });
                } else {
                    // As the program's Save As does it: the dialog, then a save of the name chosen,
                    // which holds no file that was opened.
                    TScopedDialogScript files;
                    files.ChooseFiles({file});
                    files.Cancel();
                    TSaveDialog dialog(nullptr);
                    dialog.SetOptions(dialog.GetOptions() + TOpenOptions{ofOverwritePrompt});
                    if (dialog.Execute()) WriteFileSafely(dialog.GetFileName(), data, written, TNameRule::SaveAs);
                }
            } catch (const Exception& e) {
                message = e.Message;
            }
            SetUserMessagesLocale("en_US.UTF-8");
            if (fault != 0) {
                EXPECT_EQ(filefaults::Fired(fault), 1);
            }
            filefaults::Clear();
            asked = prompts.Prompts();
        }
        const String refusal = "Cannot create file \"" + file + "\". " + reason;
        EXPECT_EQ(message, !refused || dialogFinds ? ""
                           : c.What == Print
                               ? "The document was not printed: the file \"" + file + "\" could not be written. " + reason
                               : refusal);
        ASSERT_EQ(asked.size(), dialogFinds ? 1u : 0u);
        if (!asked.empty()) {
            const String whose = c.When == Link       ? " It is a link of root's."
                                 : c.When == OwnLink  ? " It is a link to a file of 4646's."
                                 : c.When == RootLink ? " It is a link of root's to a file of 4646's."
                                 : c.Colleague        ? " It is a file of 4646's."
                                                      : "";
            EXPECT_EQ(asked[0].Text, refused ? refusal : name + " already exists." + whose + "\nDo you want to replace it?");
            if (c.What == SaveAs) {
                EXPECT_EQ(asked[0].Caption, String(c.Locale[0] == 'z' ? "确认另存为" : "Confirm Save As"));
            }
        }
        // The file that was there is as it was, the colleague's and the user's own; a link too.
        ASSERT_GE(held, 0);
        struct stat was {};
        struct stat now {};
        ASSERT_EQ(fstat(held, &was), 0);
        EXPECT_EQ(was.st_uid, owner);
        EXPECT_EQ(HeldBytes(held), old);
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        if (refused) {
            EXPECT_EQ(now.st_ino, was.st_ino);
        } else {
            // Replaced by a new file of the user's, which gives the group and others no more than the
            // old one did, and the user what a new file of the user's gives (0644: rw for the user).
            EXPECT_NE(now.st_ino, was.st_ino);
            EXPECT_EQ(was.st_nlink, 0u);
            EXPECT_EQ(now.st_uid, kUser);
            EXPECT_EQ(now.st_gid, kSharedGroup);
            EXPECT_EQ(now.st_mode & 07777, c.Colleague ? 0600u | (0644u & c.Mode & 077u) : c.Mode);
            const std::string bytes = testsupport::ReadFileBytes(file);
            EXPECT_EQ(c.What == Print ? bytes.substr(0, 5) : bytes,
                      c.What == Print ? "%PDF-" : c.What == Prepared ? prepared : data);
            // The user's file takes the user's next save: Save of the data Save As wrote, or the
            // document written again as a print or a save writes it.
            const String again = "the user's data, saved again";
            {
                TScopedUser user;
                ASSERT_TRUE(user.Became());
                try {
                    if (c.What == SaveAs)
                        WriteFileSafely(file, again, written, TNameRule::Data);
                    else
                        WriteFileSafely(file, again, nullptr, TNameRule::Document);
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.Message;
                }
            }
            EXPECT_EQ(testsupport::ReadFileBytes(file), again);
        }
        close(held);
        std::vector<std::string> names{name};
        if (linked) names = {target, name};
        EXPECT_EQ(testsupport::DirectoryEntries(folder), names);
        EXPECT_FALSE(GetReportPrinters()->CurrentPrinter()->GetPrinting());
    }
}

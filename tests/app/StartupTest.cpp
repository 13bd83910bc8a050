/*
 * Tests the program's start and end: the runtime start ignoring the file-size-limit signal, the
 * data module building the shared data model in a fixed order of steps, the defaults when no
 * settings file exists, the print record sets, the windows coming up on the data module, and
 * closing with its prompts, port choice and settings writing. The fixture gives each test its own
 * program directory, application object and manual clock. MaindbStepHook lets a test look at the
 * model after each start step. The close tests rebuild the application for each case, point
 * XDG_CONFIG_HOME at a temporary folder, script the prompt and dialog replies, and then read the
 * settings file written at exit.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "app/AllClass.h"
#include "app/Maindb.h"
#include "app/MeMode.h"
#include "app/Program.h"
#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/SetPort.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Profile.h"
#include "platform/runtime/Prompts.h"
#include "suite/controls/qzButtons.h"
#include "tests/app/DataModelGuard.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestPty.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TScopedModalScript;
using testsupport::WriteFileBytes;

// Each test runs the start-up in a program directory of its own, with an application object of
// its own; the data model instances that were there before come back afterwards.
class StartupTest : public ::testing::Test {
protected:
    // Switches the clock to manual before the application object exists, so nothing built during
    // start reads real time; the old mode is kept for the destructor to restore. MaindbProgramDir
    // gets a trailing slash, which AppState->AppDir is later expected to equal.
    StartupTest() {
        FOldClockMode = ClockGetMode();
        ClockSetMode(TClockMode::Manual);
        App = std::make_unique<TApplication>(nullptr);
        MaindbProgramDir = FDir.Path() + "/";
    }
    // Tears down in reverse order of use: the application goes first, then the global form
    // pointers are cleared so a later test cannot reach a form of this one, and then the clock
    // mode, the step hook and the program directory are put back.
    ~StartupTest() override {
        App.reset();
        fMaindb = nullptr;
        fMainFrm = nullptr;
        fChInfo = nullptr;
        MSG msg;
        // Drains every queued message, so none posted during this test reaches the windows of a
        // later test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ClockSetMode(FOldClockMode);
        MaindbStepHook = nullptr;
        MaindbProgramDir.clear();
    }

    // The settings file inside the program directory; the close tests expect nothing to be written
    // here, because the settings go under the config folder.
    std::string SettingsPath() const { return FDir.File("SysInfo.Ini"); }

    testsupport::TempDir FDir;
    std::unique_ptr<TApplication> App;

private:
    // Declared after FDir and App, so it is destroyed before them, and after the destructor body
    // has already reset App.
    apptest::TDataModelGuard FDataModel;
    TClockMode FOldClockMode = TClockMode::Real;
};

// A write past the process's file size limit must fail as a write and be reported as such, not end
// the program: the program's start ignores the signal that limit raises.
TEST(StartRuntimeTest, TheProgramsStartIgnoresTheFileSizeLimitSignal) {
    // Sets SIGXFSZ to its default action first, so the later check proves that StartRuntime set it
    // to ignored rather than finding it already ignored from an earlier test; the previous action
    // is kept so it can be restored at the end.
    struct sigaction old {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    ASSERT_EQ(sigaction(SIGXFSZ, &deflt, &old), 0);
    // FormatSettings is copied and restored after the call, so whatever StartRuntime sets there
    // does not carry into other tests.
    const TFormatSettings oldSettings = FormatSettings;

    const char* argv[] = {"KOV-571"};
    StartRuntime(1, argv);
    struct sigaction now {};
    // The signal action is queried before any restoring, while the state StartRuntime left is
    // still in place; the result is asserted only after the cleanup, so a failed assert cannot
    // skip the restore.
    const int queried = sigaction(SIGXFSZ, nullptr, &now);

    FormatSettings = oldSettings;
    // Clears the command line again, so later tests see none.
    SetCommandLine(0, nullptr);
    sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_EQ(queried, 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// At each step the hook checks what that step left behind and what must not have happened yet.
// Some steps plant a value (ShowTestOnline, Squelch, Refreshing) that a later step must overwrite,
// which proves the later step really runs after them.
TEST_F(StartupTest, DataModuleCreatesTheModelInOrder) {
    // DefaultLanguage=1 picks the second name in Language=Chinese|English. LanguageName therefore
    // becomes English at ReadSystemSettings, and LoadMessages then takes ReadOk from English.Ini.
    WriteFileBytes(SettingsPath(), "[SysInfo]\r\nCom=COM4\r\nDefaultLanguage=1\r\nPicID=0\r\n"
                                   "Language=Chinese|English\r\n");
    WriteFileBytes(FDir.File("English.Ini"), "[Language]\r\nReadOk=Read done\r\n");

    // What each step leaves behind, seen right after it.
    std::vector<String> steps;
    std::vector<String> problems;
    // Records a failure tagged with the step it was seen in. steps.back() always has an entry,
    // because check runs only inside the hook after the push.
    auto check = [&](bool ok, const String& what) {
        if (!ok) problems.push_back(steps.back() + ": " + what);
    };
    TfMaindb* module = nullptr;
    MaindbStepHook = [&](const String& step) {
        steps.push_back(step);
        if (step == "RecordSets") {
            // At RecordSets the shared instances must still be null, which shows they are created
            // only in the Instances step.
            check(!AppState && !ModelList && !PromptTexts, "no instances yet");
        } else if (step == "Instances") {
            check(ModelList && AppState && TestFrequencies && MessageLines && FunctionSettings && BandList &&
                      PromptTexts,
                  "every instance");
            check(AppState->AppDir.empty() && AppState->Title.empty(), "AppState empty");
            check(ModelList->Count() == 0 && BandList->Count() == 0, "lists empty");
            AppState->ShowTestOnline = true; // the next steps must put it back
        } else if (step == "AppDir") {
            check(AppState->AppDir == FDir.Path() + "/", "AppDir is the program directory");
            // ShowTestOnline still holds the planted true after AppDir, so only the ShowTestOnline
            // step clears it.
            check(AppState->ShowTestOnline, "ShowTestOnline not yet");
        } else if (step == "ShowTestOnline") {
            check(!AppState->ShowTestOnline, "ShowTestOnline off");
            check(BandList->Count() == 0, "band table not yet");
        } else if (step == "BuildBandCodeTable") {
            check(BandList->Count() > 0, "band table filled");
            check(ModelList->Count() == 0 && AppState->Title.empty(), "model table not yet");
        } else if (step == "BuildModelTable") {
            check(ModelList->Count() > 0 && !AppState->Title.empty(), "model table and title");
            FunctionSettings->Squelch = 0; // the reset comes next
        } else if (step == "ResetSettingsAndMessages") {
            // Compared against a fresh TFun, so the check follows whatever default Squelch has
            // rather than a fixed number; the check only means something if the planted 0 differs
            // from that default.
            check(FunctionSettings->Squelch == TFun().Squelch, "function settings reset");
            check(AppState->ComPort.empty(), "settings not read yet");
        } else if (step == "ReadSystemSettings") {
            check(AppState->ComPort == "COM4" && AppState->LanguageName == "English", "settings read");
            // Still the built-in text of a fresh TLanguage: reading the settings picks the
            // language name but does not load its file.
            check(PromptTexts->ReadOk == TLanguage().ReadOk, "language not loaded yet");
        } else if (step == "LoadMessages") {
            check(PromptTexts->ReadOk == "Read done", "language loaded");
            AppState->Refreshing = true; // the last step clears it
        } else if (step == "Refreshing") {
            check(!AppState->Refreshing, "Refreshing off");
        }
    };

    // CreateForm runs the whole start sequence, calling the hook at each step, and stores the new
    // module in module.
    App->CreateForm(module);

    const std::vector<String> expected = {"RecordSets",
                                          "Instances",
                                          "AppDir",
                                          "ShowTestOnline",
                                          "BuildBandCodeTable",
                                          "BuildModelTable",
                                          "ResetSettingsAndMessages",
                                          "ReadSystemSettings",
                                          "LoadMessages",
                                          "Refreshing"};
    // The steps are compared as a whole, so an added, dropped or reordered step fails here;
    // problems lists each failed check together with its step.
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(problems, std::vector<String>());
    EXPECT_EQ(module->GetName(), "fMaindb");
    EXPECT_EQ(AppState->CurrentModel, nullptr); // the main window selects the first model
}

// With no settings file the start falls back to Com1, language index 0 named Chinese, and the
// built-in prompt texts, and it must not create the file.
TEST_F(StartupTest, WithoutSettingsFileStartsWithTheDefaults) {
    App->CreateForm(fMaindb);

    EXPECT_EQ(AppState->ComPort, "Com1");
    EXPECT_EQ(AppState->LanguageIndex, 0);
    EXPECT_EQ(AppState->LanguageName, "Chinese");
    EXPECT_EQ(PromptTexts->ExitProgram, TLanguage().ExitProgram);
    EXPECT_EQ(PromptTexts->Confirmation, TLanguage().Confirmation);
    EXPECT_FALSE(FileExists(SettingsPath()));
}

// The data module builds two in-memory record sets for printing; each must be open and empty and
// carry exactly the listed field names, types and string sizes.
TEST_F(StartupTest, PrintRecordSetsAreOpenAndEmptyWithTheirFields) {
    App->CreateForm(fMaindb);

    struct FieldCase {
        TMemDataSet* DataSet;
        const char* Name;
        TFieldType Type;
        Integer Size;
    };
    TMemDataSet* main = fMaindb->myMain;
    TMemDataSet* ado = fMaindb->myAdo;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(ado, nullptr);
    // The member pointers must be the same objects the module finds by name, so code reaching the
    // sets either way uses one set.
    EXPECT_EQ(main, fMaindb->FindComponent("myMain"));
    EXPECT_EQ(ado, fMaindb->FindComponent("myAdo"));
    // The field counts checked below (9 and 6) equal the number of entries for each set here, so
    // an extra field on either set fails the count.
    const std::vector<FieldCase> cases = {
        {main, "Title", ftString, 20},   {main, "AField", ftString, 100}, {main, "AValue", ftString, 100},
        {main, "BField", ftString, 100}, {main, "BValue", ftString, 100}, {main, "CField", ftString, 30},
        {main, "CValue", ftString, 30},  {main, "DFiled", ftString, 30},  {main, "DValue", ftString, 30},
        {ado, "TypeID", ftInteger, 0},   {ado, "TypeName", ftString, 20}, {ado, "AField", ftString, 100},
        {ado, "AValue", ftString, 100},  {ado, "BField", ftString, 100},  {ado, "BValue", ftString, 100},
    };
    for (TMemDataSet* dataSet : {main, ado}) {
        EXPECT_TRUE(dataSet->GetActive());
        EXPECT_EQ(dataSet->GetRecordCount(), 0);
    }
    EXPECT_EQ(main->GetFieldDefs()->GetCount(), 9);
    EXPECT_EQ(ado->GetFieldDefs()->GetCount(), 6);
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TField* field = c.DataSet->FindField(c.Name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetFieldName(), c.Name); // spelled as stored
        EXPECT_EQ(field->GetDataType(), c.Type);
        // Integer fields are not size-checked; their entry carries 0 only to fill the row.
        if (c.Type == ftString) {
            EXPECT_EQ(field->GetSize(), c.Size);
        }
    }

    // A print record goes in and the set empties again.
    main->Append();
    // The set names this field DFiled, so that spelling is the one that finds it.
    main->FieldByName("DFiled")->SetAsString("Date");
    main->Post();
    EXPECT_EQ(main->GetRecordCount(), 1);
    // EmptyDataSet drops the appended record, and the count back at 0 shows the set can be filled
    // again.
    main->EmptyDataSet();
    EXPECT_EQ(main->GetRecordCount(), 0);
}

TEST_F(StartupTest, ProgramWindowsComeUpBehindTheDataModule) {
    // Creates the data module and the program's windows on App, and sets fMaindb, fMainFrm and
    // fChInfo.
    CreateProgramWindows();

    EXPECT_EQ(App->GetTitle(), "KOV-571");
    ASSERT_NE(fMaindb, nullptr);
    ASSERT_NE(fMainFrm, nullptr);
    EXPECT_EQ(App->GetMainForm(), fMainFrm);
    EXPECT_EQ(fMainFrm->GetName(), "fMainFrm");
    EXPECT_FALSE(AppState->Title.empty());
    // The caption and the model name are checked only after Show and a message pump.
    fMainFrm->Show();
    App->ProcessMessages();
    EXPECT_EQ(fMainFrm->GetCaption(), AppState->Title);
    // The main window selects the first entry of ModelList, so that entry's display name becomes
    // the current model name.
    EXPECT_EQ(AppState->ModelName, ModelList->ModelAt(0)->DisplayName);
    ASSERT_NE(fChInfo, nullptr);
    EXPECT_FALSE(AppState->Modified);

    // At the end the windows and the data module go while the application still stands.
    EndProgram();
    // No components left on App shows that EndProgram freed every window and the data module, and
    // the main form pointer is reset with them.
    EXPECT_EQ(App->GetComponentCount(), 0);
    EXPECT_EQ(App->GetMainForm(), nullptr);
}

// Each case starts a fresh program in its own folder, sets the data as the port dialog would,
// scripts the prompt replies and the save dialog answers, closes the main window, and then checks
// which questions were asked, whether the program terminated and which settings were written.
TEST_F(StartupTest, CloseAsksAndWritesTheSettings) {
    struct Case {
        const char* Name;
        bool Modified;
        std::vector<int> Replies;
        std::vector<String> Asked; // the prompt texts, in order
        bool Closes;
        std::vector<std::string> Chosen; // answers of the save dialog ("" cancels it)
    };
    // A fresh TLanguage gives the built-in prompt texts, which the program shows because no
    // language file is loaded in the case folder.
    const TLanguage texts;
    // Trace of the last case: Yes to the close question and Yes to saving, then the save dialog is
    // cancelled. The close is abandoned, so no settings are written and Modified stays true. An
    // unmodified program asks only the close question.
    const std::vector<Case> cases = {
        {"No to the close question", false, {IDNO}, {texts.ExitProgram}, false, {}},
        {"No to the close question, modified", true, {IDNO}, {texts.ExitProgram}, false, {}},
        {"Yes, unmodified", false, {IDYES}, {texts.ExitProgram}, true, {}},
        {"Yes, modified, not saved", true, {IDYES, IDNO}, {texts.ExitProgram, texts.SaveProgram}, true, {}},
        {"Yes, modified, saved", true, {IDYES, IDYES}, {texts.ExitProgram, texts.SaveProgram}, true,
         {"saved.dat"}},
        {"Yes, modified, save dialog cancelled", true, {IDYES, IDYES}, {texts.ExitProgram, texts.SaveProgram},
         false, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        // XDG_CONFIG_HOME points into the case folder, so the settings written at exit land in a
        // folder under it and not in the user's own config.
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", dir.File("config").c_str());
        MaindbProgramDir = dir.Path() + "/";
        // A new application for each case; the previous one was reset at the end of the last pass.
        App = std::make_unique<TApplication>(nullptr);
        CreateProgramWindows();
        fMainFrm->Show();
        App->ProcessMessages();
        AppState->Modified = c.Modified;
        // As chosen in the port dialog, which the settings then keep.
        AppState->ComPort = "COM7";
        AppState->PortNotChosen = false;
        // PortNotChosen false with an empty SavedComPort marks COM7 as the user's own choice,
        // which the settings then keep.
        AppState->SavedComPort.clear();
        AppState->LanguageIndex = 1;
        AppState->PictureId = 3;

        // The replies go to the prompts in the order the prompts appear.
        TScopedPromptScript prompts;
        for (int reply : c.Replies)
            prompts.AddReply(reply);
        TScopedDialogScript dialogs;
        // An empty name scripts a cancelled save dialog; any other name scripts a file chosen in
        // the case folder.
        for (const std::string& name : c.Chosen) {
            if (name.empty())
                dialogs.Cancel();
            else
                dialogs.ChooseFiles({dir.File(name)});
        }
        fMainFrm->Close();

        EXPECT_EQ(prompts.Errors(), std::vector<String>());
        std::vector<String> asked;
        for (const TPromptRecord& prompt : prompts.Prompts()) {
            asked.push_back(prompt.Text);
            EXPECT_EQ(prompt.Caption, texts.Confirmation);
            // Both questions use the Confirmation caption and a Yes/No question box.
            EXPECT_EQ(prompt.Flags, UINT(MB_ICONQUESTION | MB_YESNO));
        }
        EXPECT_EQ(asked, c.Asked);
        // The application terminates only when the close goes through; otherwise the main window
        // and its data stay.
        EXPECT_EQ(App->GetTerminated(), c.Closes);
        const std::string settings = dir.File("config/kov571/SysInfo.Ini");
        // The settings file appears only on a real close, and never in the program directory.
        EXPECT_EQ(FileExists(settings), c.Closes);
        EXPECT_FALSE(FileExists(dir.File("SysInfo.Ini")));
        if (c.Closes) {
            for (const std::string& name : c.Chosen)
                EXPECT_EQ(ReadFileBytes(dir.File(name)).size(), 992u);
            // The port and language index set before closing come back from the written settings.
            EXPECT_EQ(ReadProfileString("SysInfo", "Com", "", settings), "COM7");
            EXPECT_EQ(ReadProfileString("SysInfo", "DefaultLanguage", "", settings), "1");
            EXPECT_EQ(ReadProfileString("SysInfo", "PicID", "", settings), "2");
        } else {
            // Still running, with its data.
            EXPECT_EQ(App->GetMainForm(), fMainFrm);
            EXPECT_EQ(AppState->Modified, c.Modified);
        }
        // Reset before dir and configHome go out of scope, so the application is gone before its
        // folder is removed and the variable is restored.
        App.reset();
    }
}

// Without a port in the settings the program takes the first present port without a word and,
// unless the user takes one in the port dialog, keeps none at exit, so each start takes the first
// present port again. A port the settings name is reported when it is busy or missing, and kept.
TEST_F(StartupTest, APortIsNamedAsMissingAndKeptOnlyWhenTheUserChoseIt) {
    // Two pseudo-terminals, which each case's TPortDir links as port 1 or port 5.
    ptytest::TPty com1, com5;
    struct Case {
        const char* Name;
        const char* Saved; // "Com" of the user's settings; null: no settings file
        std::vector<int> Present;
        const char* Port;
        const char* Notice; // status bar panel 4
        const char* Kept;   // "Com" of the settings written at exit ("": none)
        bool ChoosesInDialog = false; // OK in the port dialog, on the port shown
    };
    // Trace of "saved port missing": the settings name COM9 and only COM5 is present. The program
    // opens COM5, panel 4 reports COM9 as busy or missing, and COM9 is still written back at exit.
    const std::vector<Case> cases = {
        {"first start, no ports", nullptr, {}, "COM1", "", ""},
        {"first start, only COM5 (held by the program before)", nullptr, {5}, "COM5", "", ""},
        {"first start, COM1 and COM5", nullptr, {1, 5}, "COM1", "", ""},
        {"first start, COM5 taken in the port dialog", nullptr, {5}, "COM5", "", "COM5", true},
        {"saved port present", "COM5", {1, 5}, "COM5", "", "COM5"},
        {"saved port missing", "COM9", {5}, "COM5", "COM9 is busy or missing", "COM9"},
        {"saved port missing, no ports", "COM9", {}, "COM9", "COM9 is busy or missing", "COM9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        const std::string config = dir.File("config");
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
        const std::string settings = config + "/kov571/SysInfo.Ini";
        // A null Saved means no settings file at all, as on a first start.
        if (c.Saved) {
            ASSERT_TRUE(ForceDirectories(config + "/kov571"));
            WriteFileBytes(settings, std::string("[SysInfo]\r\nCom=") + c.Saved + "\r\n");
        }
        ptytest::TPortDir ports;
        for (int n : c.Present)
            ports.Link(n, (n == 1 ? com1 : com5).SlavePath());
        MaindbProgramDir = dir.Path() + "/";
        App = std::make_unique<TApplication>(nullptr);
        CreateProgramWindows();
        fMainFrm->Show();
        App->ProcessMessages();

        EXPECT_EQ(AppState->ComPort, c.Port);
        TStatusPanels* panels = fMainFrm->MainBar->GetPanels();
        // Panel 3 names the port in use and panel 4 holds the notice, which is empty when nothing
        // is missing.
        EXPECT_EQ(panels->GetItems(3)->GetText(), String("Port: ") + c.Port);
        EXPECT_EQ(panels->GetItems(4)->GetText(), c.Notice);
        if (c.ChoosesInDialog) {
            TScopedModalScript modal;
            // The scripted port dialog presses OK on the port it shows, which makes that port the
            // user's choice.
            modal.Add<TfSetPort>("fSetPort", [](TfSetPort& d) { d.btnOK->Click(); });
            // RunCommand(24) is expected to show fSetPort, which the modal script then answers.
            fMainFrm->RunCommand(24);
            App->ProcessMessages();
            EXPECT_EQ(AppState->ComPort, c.Port);
        }

        // One Yes for the close question.
        TScopedPromptScript prompts({IDYES});
        fMainFrm->Close();
        EXPECT_EQ(prompts.Errors(), std::vector<String>());
        ASSERT_TRUE(App->GetTerminated());
        EXPECT_EQ(ReadProfileString("SysInfo", "Com", "", settings), c.Kept);
        // DefaultLanguage is written as 0 in every case, because no case changes the language.
        EXPECT_EQ(ReadProfileString("SysInfo", "DefaultLanguage", "", settings), "0");
        App.reset();
    }
}

// Each case spoils the config folder after the start and before the close, so writing the settings
// at exit fails. The program must then show an error box naming the file, and still terminate.
TEST_F(StartupTest, SettingsThatCannotBeWrittenAreReportedAndTheProgramCloses) {
    struct Case {
        const char* Name;
        void (*Spoil)(const std::string& config);
    };
    const std::vector<Case> cases = {
        {"read-only settings file",
         [](const std::string& config) {
             ASSERT_TRUE(ForceDirectories(config + "/kov571"));
             WriteFileBytes(config + "/kov571/SysInfo.Ini", "[SysInfo]\r\nCom=COM2\r\n");
             // The read-only mode makes the write fail; the mode is set back at the end of the
             // pass, so the temporary folder can be removed.
             ASSERT_EQ(chmod((config + "/kov571/SysInfo.Ini").c_str(), 0444), 0);
         }},
        {"settings folder that cannot be made",
         [](const std::string& config) { WriteFileBytes(config, "a file where the folder would go"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir root;
        const std::string dir = root.File("program");
        const std::string config = root.File("config");
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
        // The program directory is a subfolder, beside the config path rather than containing it.
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        MaindbProgramDir = dir + "/";
        App = std::make_unique<TApplication>(nullptr);
        CreateProgramWindows();
        fMainFrm->Show();
        App->ProcessMessages();
        c.Spoil(config);

        // Yes for the close question, then OK for the error box.
        TScopedPromptScript prompts({IDYES, IDOK});
        fMainFrm->Close();

        EXPECT_EQ(prompts.Errors(), std::vector<String>());
        const std::vector<TPromptRecord> asked = prompts.Prompts();
        ASSERT_EQ(asked.size(), 2u);
        // The error text names the full settings path and ends with a period.
        EXPECT_EQ(asked[1].Text, "Unable to write to " + config + "/kov571/SysInfo.Ini.");
        EXPECT_EQ(asked[1].Caption, "KOV-571");
        // Only the icon bits are compared, so the box may use any buttons.
        EXPECT_EQ(asked[1].Flags & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_TRUE(App->GetTerminated());
        App.reset();
        // Write access is given back before root is removed; in the folder case no such file
        // exists, so nothing is changed.
        if (FileExists(config + "/kov571/SysInfo.Ini")) chmod((config + "/kov571/SysInfo.Ini").c_str(), 0644);
    }
}

} // namespace

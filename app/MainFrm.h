// The main window: the frame that holds the channel window, keeps the current data file and
// runs the file commands (New, Open, Save, Save As).
#pragma once

#include "app/MacType.h"
#include "app/WriteRead.h"
#include "platform/classlib/Dialogs.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Files.h"

// ---- The data file ----------------------------------------------------------------------------
// A data file is an image of the radio memory in 16-byte records with a header record in
// front. With N channels and G gap blocks (the model's GapBlocks):
//   0                header: "P" + model code, band edges "000""000", date and time of saving
//   1 .. N           channel records
//   N+1 .. N+G-1     blank records (sixteen 0xFF)
//   N+G              function settings record B
//   N+G+1 .. N+G+4   message text records: LineA bytes 1-16, 17-32, LineB bytes 1-16, 17-32
//   N+G+5            function settings record A
//   N+G+6            model record with the band code of AppState->BandText
//   N+G+7 .. N+G+10  only for a model of more than 16 channels: the in-use and scan bitmaps
// Records 1 onwards sit where the radio keeps them, except settings B (0x2B0 in the radio),
// which takes the place of the last gap record.

// Number of records of a data file for a model (the bitmap records included when it has them).
Integer DataFileRecordCount(const TMacType& model);

// The whole data file in memory, from channel rows 2 .. channelRows + 1 of `cells` and the data
// model (AppState, FunctionSettings, MessageLines), dated `saved`. A tone cell holding
// noneText counts as no tone. Rebuilds AppState->UsedBits and ScanBits. A frequency or tone
// text that cannot be stored raises EConvertError.
String EncodeDataFile(const IChannelCells& cells, Integer channelRows, const String& noneText,
                      TDateTime saved);


// ---- The window ---------------------------------------------------------------------------------

class TTambor;
class TfChInfo;
class TImage;
class TImageList;
class TLabel;
class TMainMenu;
class TMenuItem;
class TPanel;
class TSkarn;
class TStaticText;
class TStatusBar;
class TTimer;
class TToolBar;
class TqzComboBox;

class TfMainFrm : public TForm {
    KOV_CLASS(TfMainFrm, TForm)
public:
    explicit TfMainFrm(TComponent* owner);
    ~TfMainFrm() override;

    // The creation handler (OnCreate): takes the components of the definition and loads the
    // tool bar's images.
    void FormCreate(TObject* sender);
    // The first show: the background picture, the first model with its default band, the port
    // (upper-cased; without a port chosen (AppState->PortNotChosen) the first present port, saying
    // nothing; else the first present port when the chosen one is not present, the settings
    // keeping the chosen one and the status bar saying it is busy or missing), the language,
    // the layout for the model table, the status and the channel window; the data start
    // unmodified.
    void FormShow(TObject* sender);
    // The background picture as the brush over the whole client area.
    void FormPaint(TObject* sender);
    // "ExitProgram" (No refuses the close); with modified data "SaveProgram", whose Yes saves
    // as Save does (a cancelled or failed save refuses the close).
    void FormCloseQuery(TObject* sender, bool& canClose);
    // Writes "SysInfo.Ini"; a write that fails is reported and the program closes anyway.
    void FormClose(TObject* sender, TCloseAction& action);
    // Menu items and tool buttons: RunCommand with the sender's Tag.
    void ButtonClick(TObject* sender);
    void TButtonClick(TObject* sender);
    void ExitClick(TObject* sender);
    // "&Toolbar" and "&Status bar": show or hide the bar and check the item to match.
    void ToolbarClick(TObject* sender);
    void StatusBarClick(TObject* sender);
    // Panel 2 shows the time.
    void TimerTimer(TObject* sender);
    // The band box of the single-model layout.
    void cbFreqChange(TObject* sender);

    // ---- Commands (MainFrm_Commands.cpp) ----
    // The command of a menu item or tool button by its Tag; an unknown tag does nothing. An
    // open edit of the channel grid is committed and the channel window's list editors hidden
    // first.
    void RunCommand(Integer tag);
    // Shows the controls that fit SingleModel.
    void ApplyModelMode();
    void ShowModelDialog();
    void ShowChannelDialog();
    void ShowBatchDialog();
    void ShowTestFrequencyDialog();
    void ShowMessageDialog();
    void ShowFunctionDialog();
    void ShowPortDialog();
    void ShowLanguageDialog();
    void ShowAbout();
    // The help window when it is open, else the help file through the desktop; a help file
    // that cannot be opened is reported naming the file.
    void ShowHelp();
    void TestOnline();

    // ---- Printing (MainFrm_Print.cpp) ----
    // Fills the data module's print record sets (emptied first) from the window, the function
    // settings and the channel table, then previews the report or prints it (through the print
    // dialog; pages are printed only when their preparation succeeded).
    void PrintData(bool preview);

    // ---- Data file (MainFrm_File.cpp) ----
    // Writes the current data to FileName (the channel window's table, settings, message,
    // model and band). The file is encoded whole first, so a conversion error writes nothing;
    // any failure raises and leaves the old file as it was and Modified set. Clears Modified.
    void WriteDataFile();
    // Reads FileName into the data model and the channel table. Nothing changes unless the
    // whole file is good: a file that cannot be read raises; a file without the header of a
    // data file ("P", a model code, band edges of digits) says it is not a data file of this
    // program, a header of a model the program does not know says so, and a file that ends
    // before its model record (the last record read; a larger model's bitmaps are not read)
    // says it is damaged, each naming the file and answering false. Answers true when the file
    // was read.
    bool ReadDataFile();
    // Kinds 0 and 1 write FileName; a failure is shown in the error box. Other kinds do
    // nothing. Answers true when the file was written.
    bool SaveFile(Integer kind);
    // New (Tag 1): after the save-before-discard step, default settings, empty message and
    // channels, no file name, not modified.
    void NewData();
    // Open (Tag 2): after the save-before-discard step, the open dialog (starting in
    // DialogFolder()); a chosen file is read. FileName names the chosen file only once it has
    // been read; a file that cannot be read or is refused is reported and changes nothing.
    void OpenData();
    // Save (Tag 3) writes to FileName, asking for a name first when there is none; Save As
    // (Tag 4) always asks. The save dialog starts in DialogFolder() with the current file's name
    // (empty without one) and asks before it replaces an existing file. FileName takes a chosen name once the
    // file is written; a cancelled dialog or a failed write leaves it as it was. Answers true
    // when the file was written.
    bool SaveData(Integer tag = 3);
    // The step before data are discarded (New, Open, closing, a model change): when Modified,
    // asks "SaveProgram"; Yes saves as Save does. Answers whether the caller may go on: after
    // No, after a successful save, or when there was nothing to save.
    bool SaveBeforeDiscard();
    // Where the open and save dialogs start: the current file's folder, else the folder of the
    // file last chosen in either dialog, else the user's home (a folder that is gone is passed).
    String DialogFolder() const;

    // Caption (and, with the rest of the window, the information strip and status bar; panel 4
    // says when the stored port is busy or missing).
    void RefreshStatus();
    // The caption of one of the hidden text labels with its "%s" replaced by value.
    String LabelText(TLabel* label, const String& value) const;
    // Creates the channel window (fChInfo, owned by this window) on first use and shows it.
    void ShowChannelWindow();
    // Forgets the channel window when it goes.
    void Notification(TComponent* component, TOperation operation) override;

    // The current data file, empty while the data have none.
    String FileName;
    // Which file a name stood for when it was last opened or saved here, held open until another
    // file is opened or saved under another name, New, a read from the radio or close: a Save (not
    // Save As) of that name writes only that file.
    String OpenedName;
    TOpenedFile OpenedFile;
    // The folder of the file last chosen in the open or save dialog, empty before.
    String LastFolder;
    // The model table holds exactly one model.
    bool SingleModel = false;
    // The port the settings named when it could not be opened at the first show; the status
    // bar says so until the user chooses a port or a transfer opens that port. Empty otherwise.
    String MissingPort;

    TOpenDialog* odOpen = nullptr;
    TSaveDialog* sdSave = nullptr;
    TMainMenu* MainMenu = nullptr;
    TPanel* pBar = nullptr;
    TToolBar* tbar = nullptr;
    TStatusBar* MainBar = nullptr;
    TImage* ImBack = nullptr;
    TImageList* Image = nullptr;
    TTimer* Timer = nullptr;
    TSkarn* Xp = nullptr;
    TLabel* lCom = nullptr;
    TLabel* lMode = nullptr;
    TLabel* Label4 = nullptr;
    // Hidden labels holding texts of the window's messages ("%s" stands for the port or file).
    TLabel* lPortMissing = nullptr;
    TLabel* lNotDataFile = nullptr;
    TLabel* lOtherModel = nullptr;
    TLabel* lDamagedFile = nullptr;
    TLabel* lRestoredFile = nullptr;
    TLabel* lJournalDamaged = nullptr;
    TLabel* lJournalWrittenSince = nullptr;
    TLabel* lJournalNotHeld = nullptr;
    TLabel* lJournalGone = nullptr;
    TLabel* lJournalBefore = nullptr;
    TLabel* lJournalAfter = nullptr;
    TLabel* lTornFile = nullptr;
    TLabel* lTornKept = nullptr;
    TLabel* lTornHeld = nullptr;
    TLabel* lTornStateFolder = nullptr;
    TLabel* lTornStateNotWritable = nullptr;
    TLabel* lTornStateMode = nullptr;
    TLabel* lTornFailed = nullptr;
    TLabel* lTornMaybe = nullptr;
    TLabel* lTornStateUnreadable = nullptr;
    TLabel* lTornStateModeIs = nullptr;
    TLabel* lTornStateAbove = nullptr;
    TLabel* lTornStateOwner = nullptr;
    TLabel* lTornCannotTell = nullptr;
    TLabel* lTornKeptIn = nullptr;
    TStaticText* stModel = nullptr;
    TStaticText* stFreq = nullptr;
    TqzComboBox* cbFreq = nullptr;
    TqzComboBox* cbCom = nullptr;

    // ---- Radio (MainFrm_Radio.cpp) ----
    // "Read From Radio": after the save-before-discard step (a save that was cancelled or
    // failed reads nothing), the read dialog fills the staging grid; after a successful read
    // the staging grid goes into the channel table.
    void ShowReadDialog();
    // "Write To Radio": the write dialog, writing the channel table.
    void ShowWriteDialog();
    // A transfer dialog opened the current port: when that is the port the status bar calls busy
    // or missing, it no longer does.
    void PortOpenedAgain();
    // The staging grid with 2 rows, then AppState->ChannelCount + 2 (every channel row empty).
    void ResetStagingRows();
    // Copies the staging grid into the channel table (the in-use mark, frequencies as they are,
    // tones and options through the checked writes, editable TX cells); the data are modified
    // and belong to no file.
    void ApplyReadResult();
    // The hidden staging grid of a read, laid out like the channel table.
    TTambor* tvData = nullptr;
};

extern TfMainFrm* fMainFrm;

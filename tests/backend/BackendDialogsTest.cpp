// The toolkit's own dialogs and what the window manager is asked for: a file dialog that gets the
// releases of keys held when it opened leaves no key held behind; the dialogs speak the user's
// locale; the file dialog's buttons answer to Alt and their letter; fixed dialogs ask for neither
// minimise nor maximise buttons.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/backend/Backend.h"
#include "platform/backend/BackendDialogs.h"
#include "platform/backend/BackendQt.h"
#include "platform/classlib/Dialogs.h"
#include "platform/runtime/SysInfo.h"
#include "platform/winapi/WinBackendInterface.h"
#include "tests/support/TestSupport.h"
#include "tests/winapi/WinTestSupport.h"

using namespace wintest;

namespace {

class BackendDialogsTest : public WinTest {
protected:
    void SetUp() override {
        BackendInstall(true);
        WinTest::SetUp();
        FPrevious = SetDialogPresenter(nullptr);
        BackendInstallDialogs();
        Window = Make(WS_POPUP | WS_VISIBLE, 200, 150, 160, 120);
        SetFocus(Window);
        Settle();
        Rec.Clear();
    }
    void TearDown() override {
        SetDialogPresenter(FPrevious);
        WinTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
        PumpAll();
    }
    std::vector<std::pair<UINT, WPARAM>> KeyMessages() const {
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const Seen& s : Rec.Log)
            if (s.Message >= WM_KEYFIRST && s.Message <= WM_KEYLAST) out.push_back({s.Message, s.WParam});
        return out;
    }
    HWND Window = nullptr;

private:
    TDialogPresenter* FPrevious = nullptr;
};

// As with Ctrl+O: Ctrl and O go down here, the dialog opens and gets their releases, Escape
// closes it. Our key state follows the keyboard again, so the next keys type what they type.
TEST_F(BackendDialogsTest, KeysReleasedInAFileDialogAreReleasedHereToo) {
    for (const char* held : {"Down:Ctrl Down:O", "Down:Alt Down:Shift Down:O"}) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(BackendSynthKeys(Window, held));
        Settle();
        ASSERT_LT(GetKeyState('O'), 0);
        ASSERT_LT(GetAsyncKeyState(held[5] == 'C' ? VK_CONTROL : VK_MENU), 0);
        bool shown = false;
        BackendWhenDialogShows([&] {
            shown = true;
            EXPECT_TRUE(BackendSynthDialogKeys("Up:O Up:Shift Up:Alt Up:Ctrl Escape"));
        });
        TOpenDialog dialog(nullptr);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(shown);
        for (int vk : {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_SHIFT, int('O')}) {
            EXPECT_GE(GetKeyState(vk), 0) << vk;
            EXPECT_GE(GetAsyncKeyState(vk), 0) << vk;
        }

        Rec.Clear();
        ASSERT_TRUE(BackendSynthKeys(Window, "Return Backspace Alt+F"));
        Settle();
        using M = std::pair<UINT, WPARAM>;
        const std::vector<M> expected = {
            {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13},      {WM_KEYUP, VK_RETURN},     {WM_KEYDOWN, VK_BACK},
            {WM_CHAR, 8},            {WM_KEYUP, VK_BACK}, {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'F'},
            {WM_SYSCHAR, 'f'},       {WM_SYSKEYUP, 'F'},  {WM_KEYUP, VK_MENU},
        };
        EXPECT_EQ(KeyMessages(), expected);
    }
}

// Alt+Tab to another program leaves the releases of Alt there: when the window manager gives one
// of our windows the focus back, Alt is up again and keys are no system keys.
TEST_F(BackendDialogsTest, KeysHeldWhenAnotherProgramTookTheFocusAreReleasedWhenItComesBack) {
    ASSERT_TRUE(BackendSynthKeys(Window, "Down:Alt Down:Tab"));
    Settle();
    ASSERT_LT(GetKeyState(VK_MENU), 0);
    // The releases went elsewhere; the window manager focuses our window again.
    ASSERT_TRUE(BackendSynthKeys(nullptr, "Up:Tab Up:Alt"));
    QWindow* surface = BackendInstance()->Surface(Window);
    ASSERT_NE(surface, nullptr);
    QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(surface, &focus);
    Settle();
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    EXPECT_GE(GetKeyState(VK_TAB), 0);
    Rec.Clear();
    ASSERT_TRUE(BackendSynthKeys(Window, "f"));
    Settle();
    using M = std::pair<UINT, WPARAM>;
    EXPECT_EQ(KeyMessages(), (std::vector<M>{{WM_KEYDOWN, 'F'}, {WM_CHAR, 'f'}, {WM_KEYUP, 'F'}}));
}

// The file dialog's captions and labels, and the print dialog's title, in the user's language
// (Cancel with the letter it answers to).
TEST_F(BackendDialogsTest, DialogTextsFollowTheUsersLocale) {
    struct Case {
        const char* Locale;
        const char* Cancel;
        const char* FileName;
        const char* PrintTitle;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "取消(&C)", "文件名称(&N)：", "打印"},
        {"en_US.UTF-8", "&Cancel", "File &name:", "Print"},
        {"C", "&Cancel", "File &name:", "Print"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        SetUserMessagesLocale(c.Locale);
        QString cancel, fileName, title, printTitle;
        BackendWhenDialogShows([&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            cancel = dialog->labelText(QFileDialog::Reject);
            fileName = dialog->labelText(QFileDialog::FileName);
            title = dialog->windowTitle();
            BackendSynthDialogKeys("Escape");
        });
        TOpenDialog open(nullptr);
        EXPECT_FALSE(open.Execute());
        EXPECT_EQ(cancel.toStdString(), c.Cancel);
        EXPECT_EQ(fileName.toStdString(), c.FileName);
        EXPECT_FALSE(title.isEmpty());

        BackendWhenDialogShows([&] {
            printTitle = QApplication::activeModalWidget()->windowTitle();
            BackendSynthDialogKeys("Escape");
        });
        TPrintDialog print(nullptr);
        EXPECT_FALSE(print.Execute());
        EXPECT_EQ(printTitle.toStdString(), c.PrintTitle);
    }
}

// The file dialog's buttons answer to Alt and their letter while the focus stays in the name just
// typed, as the buttons of the program's own dialogs do; their texts stay those of the user's
// language, with the letter marked as the desktop's dialogs of that language mark it.
TEST_F(BackendDialogsTest, FileDialogButtonsAnswerToAltAndTheirLetter) {
    struct Case {
        const char* Locale;
        bool Save;
        const char* Accept;
        const char* Cancel;
        const char* Keys;
        bool Accepted;
    };
    const Case cases[] = {
        {"en_US.UTF-8", true, "&Save", "&Cancel", "Alt+S", true},
        {"en_US.UTF-8", true, "&Save", "&Cancel", "Alt+C", false},
        {"en_US.UTF-8", false, "&Open", "&Cancel", "Alt+O", true},
        {"zh_CN.UTF-8", true, "保存(&S)", "取消(&C)", "Alt+S", true},
        {"zh_CN.UTF-8", false, "打开(&O)", "取消(&C)", "Alt+O", true},
        {"zh_CN.UTF-8", false, "打开(&O)", "取消(&C)", "Alt+C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Locale) + (c.Save ? " save " : " open ") + c.Keys);
        SetUserMessagesLocale(c.Locale);
        // An empty folder: the name typed completes to nothing, so no list of names pops up.
        testsupport::TempDir folder;
        QString accept, cancel;
        QPushButton* pressed = nullptr;
        QPushButton* acceptButton = nullptr;
        QPushButton* cancelButton = nullptr;
        auto drive = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The program's own dialog, whatever the desktop theme would supply.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            auto* box = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            acceptButton = box->button(c.Save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
            cancelButton = box->button(QDialogButtonBox::Cancel);
            ASSERT_NE(acceptButton, nullptr);
            ASSERT_NE(cancelButton, nullptr);
            // The window manager makes the dialog the active window.
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::activeWindow(), dialog);
            ASSERT_TRUE(BackendSynthDialogKeys("x . d a t"));
            ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
            // Typing changed the Save/Open button's text: it is read as it is now.
            accept = acceptButton->text();
            cancel = cancelButton->text();
            ASSERT_TRUE(BackendSynthDialogKeys(c.Keys));
            // A button answering its letter goes down at once and is clicked once the dialog's
            // loop has shown it down a moment. A dialog that no button answered, or that stays
            // open after the click, is closed here.
            for (QPushButton* button : {acceptButton, cancelButton})
                if (button->isDown()) pressed = button;
            if (pressed)
                QObject::connect(
                    pressed, &QPushButton::clicked, dialog,
                    [dialog] {
                        if (dialog->isVisible()) BackendSynthDialogKeys("Escape");
                    },
                    Qt::QueuedConnection);
        };
        BackendWhenDialogShows([&] {
            drive();
            if (!pressed) BackendSynthDialogKeys("Escape");
        });
        std::unique_ptr<TOpenDialog> dialog =
            c.Save ? std::make_unique<TSaveDialog>(nullptr) : std::make_unique<TOpenDialog>(nullptr);
        dialog->SetInitialDir(folder.Path());
        const bool accepted = dialog->Execute();
        EXPECT_EQ(accept.toStdString(), c.Accept);
        EXPECT_EQ(cancel.toStdString(), c.Cancel);
        EXPECT_EQ(pressed, c.Accepted ? acceptButton : cancelButton);
        EXPECT_EQ(accepted, c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(dialog->GetFileName(), folder.File("x.dat"));
        }
    }
}

// A folder is shown without a file in it being read: the dialog tells a file's kind by its name, not
// by its bytes, which would read every file another user put in a shared folder, and, through his
// links, files of the user's that nobody else may read.
TEST_F(BackendDialogsTest, AFolderIsShownWithoutAFileInItBeingRead) {
    SetUserMessagesLocale("en_US.UTF-8");
    testsupport::TempDir folder, elsewhere;
    const std::string note = elsewhere.File("note");
    testsupport::WriteFileBytes(note, "private\n");
    testsupport::WriteFileBytes(folder.File("radio.dat"), std::string(64, '\xFF'));
    testsupport::WriteFileBytes(folder.File("plain"), "words\n");
    testsupport::WriteFileBytes(folder.File("picture"), std::string("\x89PNG\r\n\x1A\n", 8));
    ASSERT_EQ(symlink(note.c_str(), folder.File("link").c_str()), 0);
    ASSERT_EQ(symlink(note.c_str(), folder.File("link.dat").c_str()), 0);
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, folder.Path().c_str(), IN_OPEN), 0);
    ASSERT_GE(inotify_add_watch(events, note.c_str(), IN_OPEN), 0);
    int listed = 0;
    BackendWhenDialogShows([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (model) {
            // Everything a view of the folder shows of each file: its name, kind and icon.
            const QModelIndex root = model->index(QString::fromStdString(folder.Path()));
            for (int turn = 0; turn < 20000 && model->rowCount(root) < 5; ++turn)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            listed = model->rowCount(root);
            for (int row = 0; row < listed; ++row) {
                const QModelIndex index = model->index(row, 0, root);
                model->data(index, Qt::DecorationRole);
                model->type(index);
            }
            QCoreApplication::processEvents();
        }
        BackendSynthDialogKeys("Escape");
    });
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(folder.Path());
    dialog.SetFilter("All files (*)|*");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(listed, 5);
    // The opens seen: of files in the folder (by name) and of the note (by its watch).
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(events, buffer, sizeof buffer)) > 0;)
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (!(event->mask & IN_ISDIR)) opened.push_back(event->len > 0 ? event->name : "note");
            at += sizeof(inotify_event) + event->len;
        }
    close(events);
    EXPECT_EQ(opened, std::vector<std::string>());
}

// An Alt and a letter that no button of the file dialog answers (none has it, or its button is
// greyed out, as Save is while the name is empty) types nothing into the name: a second press
// would otherwise save under that letter.
TEST_F(BackendDialogsTest, AnAltLetterNoFileDialogButtonAnswersTypesNothing) {
    SetUserMessagesLocale("en_US.UTF-8");
    const struct {
        const char* Typed;
        const char* Keys;
    } cases[] = {{"", "Alt+S"}, {"", "Alt+O"}, {"x", "Alt+Q"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Typed + "\" then " + c.Keys);
        testsupport::TempDir folder;
        QString name = "not looked at";
        BackendWhenDialogShows([&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QCoreApplication::processEvents();
            if (*c.Typed) BackendSynthDialogKeys(c.Typed);
            BackendSynthDialogKeys(c.Keys);
            if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) name = box->text();
            if (dialog && dialog->isVisible()) BackendSynthDialogKeys("Escape");
        });
        TSaveDialog dialog(nullptr);
        dialog.SetInitialDir(folder.Path());
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(name.toStdString(), c.Typed);
    }
}

// The same while the name's completion list is open, which takes the keys while it shows: an Alt
// and a letter no button answers leaves the name as typed, in the open and the save dialog.
TEST_F(BackendDialogsTest, AnAltLetterTypesNothingWhileTheCompletionListShows) {
    SetUserMessagesLocale("en_US.UTF-8");
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save dialog" : "open dialog");
        testsupport::TempDir folder;
        testsupport::WriteFileBytes(folder.File("one.dat"), std::string(16, '\xFF'));
        bool listShown = false;
        QString name = "not looked at";
        BackendWhenDialogShows([&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
            if (model) {
                const QModelIndex root = model->index(QString::fromStdString(folder.Path()));
                for (int turn = 0; turn < 20000 && model->rowCount(root) < 1; ++turn)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            BackendSynthDialogKeys("o");
            QCoreApplication::processEvents();
            // The name's box (the list, while it shows, may hold the focus).
            auto* box = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            listShown = box && box->completer() && box->completer()->popup()->isVisible();
            BackendSynthDialogKeys("Alt+Q Alt+X");
            if (box) name = box->text();
            while (dialog && dialog->isVisible()) {
                BackendSynthDialogKeys("Escape");
                QCoreApplication::processEvents();
            }
        });
        std::unique_ptr<TOpenDialog> open;
        std::unique_ptr<TSaveDialog> saveDialog;
        bool done;
        if (save) {
            saveDialog = std::make_unique<TSaveDialog>(nullptr);
            saveDialog->SetInitialDir(folder.Path());
            done = saveDialog->Execute();
        } else {
            open = std::make_unique<TOpenDialog>(nullptr);
            open->SetInitialDir(folder.Path());
            done = open->Execute();
        }
        EXPECT_FALSE(done);
        EXPECT_TRUE(listShown);
        EXPECT_EQ(name.toStdString(), "o");
    }
}

// Which buttons the window manager is asked to put into a window's frame.
TEST_F(BackendDialogsTest, FixedDialogsAskForNoMinimiseOrMaximiseButton) {
    struct Case {
        const char* Name;
        DWORD Style;
        bool Minimize;
        bool Maximize;
    };
    const Case cases[] = {
        {"dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU, false, false},
        {"single frame with minimise", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, false, false},
        {"single frame with maximise", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         true, true},
        {"sizeable", WS_OVERLAPPEDWINDOW, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND window = Make(c.Style | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0, nullptr, c.Name);
        Settle();
        TBackendSurfaceInfo info;
        ASSERT_TRUE(BackendSurfaceInfo(window, info));
        EXPECT_EQ(info.MinimizeButton, c.Minimize);
        EXPECT_EQ(info.MaximizeButton, c.Maximize);
        DestroyWindow(window);
    }
}

} // namespace

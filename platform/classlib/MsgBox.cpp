#include "platform/classlib/MsgBox.h"

#include "platform/classlib/Forms.h"
#include "platform/winapi/WinMessageBox.h"
#include "platform/winapi/WinModal.h"

namespace {

// Installed while the program starts. The runtime's presenter slot may be set up after this unit
// (the order of start-up between libraries is not fixed), so the application installs it again
// when it is made (TApplication's constructor).
const bool kPresenterInstalled = (InstallDrawnMessageBox(), true);

}  // namespace

int ShowDrawnMessageBox(const String& text, const String& caption, UINT flags) {
    (void)kPresenterInstalled;
    HWND mainWindow = nullptr;
    TForm* mainForm = Application->GetMainForm();
    if (mainForm && mainForm->HandleAllocated() && IsWindowVisible(mainForm->GetHandle()))
        mainWindow = mainForm->GetHandle();
    HWND owner = GetActiveWindow();
    if (!owner) owner = mainWindow;
    // While a modal window runs (the read dialog over the main form), the program may have no
    // active window (another program or the desktop has the activation) or a disabled one: the
    // box then goes over the modal window, not beside it over the disabled main form, where the
    // window manager could raise the modal window over the box and leave it hidden.
    if (owner && !IsWindowEnabled(owner)) {
        HWND modal = WinModalWindowOver(owner);
        if (!modal && mainWindow) modal = WinModalWindowOver(mainWindow);
        if (modal) owner = modal;
    }
    const int result = MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
    // A box that could not be shown answers as its default button would.
    return result != 0 ? result : DefaultPromptButton(flags);
}

void InstallDrawnMessageBox() { SetPromptPresenter(ShowDrawnMessageBox); }

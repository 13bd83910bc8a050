// The text the clipboard holds, as a test reads it back after a copy or a cut.
#pragma once

#include "platform/winapi/Clipboard.h"

namespace testsupport {

// The clipboard's CF_TEXT ("" where it holds none), opened for `owner`.
inline String ClipboardText(HWND owner = nullptr) {
    String text;
    if (OpenClipboard(owner)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(HGLOBAL(data)));
            GlobalUnlock(HGLOBAL(data));
        }
        CloseClipboard();
    }
    return text;
}

} // namespace testsupport

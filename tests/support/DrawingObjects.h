// The drawing objects (pens, brushes, fonts, bitmaps, regions, contexts) the process holds, and
// how many of them repaints of some windows leave behind.
#pragma once

#include <initializer_list>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Threads.h"
#include "platform/winapi/Gdi.h"

namespace testsupport {

inline long DrawingObjects() { return long(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)); }

// Paints the windows again and again, as a clock or a blinking text makes them do (after two
// paints that make what a first paint keeps for later), and answers how many more drawing
// objects the process holds afterwards: 0 where the paints free all they make.
inline long DrawingObjectsKeptByRepaints(std::initializer_list<HWND> windows, int times) {
    auto repaint = [&](int count) {
        for (int i = 0; i < count; ++i) {
            for (HWND window : windows) {
                InvalidateRect(window, nullptr, TRUE);
                UpdateWindow(window);
            }
        }
        Application->ProcessMessages();
    };
    repaint(2);
    const long before = DrawingObjects();
    repaint(times);
    return DrawingObjects() - before;
}

} // namespace testsupport

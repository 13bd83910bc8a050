// What the display shows of one window: the pixels of its whole window rectangle as its top-level
// window's image holds them once the pending painting is done, so a window region that cuts the
// window off shows what lies behind it, and a child window covered by a sibling shows the sibling.
// For checks of what the user sees, as opposed to a copy the control paints of itself.
#pragma once

#include <vector>

#include "platform/winapi/WinCore.h"

namespace testsupport {

struct TWindowGrab {
    int Width = 0;
    int Height = 0;
    std::vector<COLORREF> Pixels; // row after row

    COLORREF At(int x, int y) const { return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
    // Whether every pixel of the rectangle (window coordinates, clipped to the grab) is `color`.
    bool All(const RECT& rect, COLORREF color) const;
    // How many pixels of the rectangle (clipped to the grab) are `color`.
    int Count(const RECT& rect, COLORREF color) const;
};

// Paints what is pending for the window's top-level window, then takes the grab. False when the
// window has no top-level image (not shown yet) or lies wholly outside it.
bool GrabWindow(HWND window, TWindowGrab& grab);

// The window's region: GetWindowRgn's answer (ERROR for a window without one, else NULLREGION,
// SIMPLEREGION or COMPLEXREGION) and the region's bounding box in window coordinates.
int WindowRegionBox(HWND window, RECT& box);

} // namespace testsupport

/*
 * Takes a window's pixels out of the surface of its top-level window and counts colours in
 * rectangles of the result. GrabWindow first forces pending painting of the whole tree, then
 * copies the window's rectangle, offset from the top-level window's origin, into a row-major
 * buffer. Pixels that fall outside the surface stay 0. Count and All clip their rectangle to the
 * grab before looking at pixels, so rectangles partly outside it are allowed.
 */
#include "tests/support/WindowGrab.h"

#include <algorithm>

#include "platform/winapi/Gdi.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/WinBackendInterface.h"

namespace testsupport {

namespace {

// Clips to [0, Width) × [0, Height); a rectangle wholly outside can come out with right ≤ left,
// which leaves the callers' loops empty.
RECT Clipped(const TWindowGrab& grab, const RECT& rect) {
    return RECT{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, grab.Width),
                std::min<LONG>(rect.bottom, grab.Height)};
}

} // namespace

int TWindowGrab::Count(const RECT& rect, COLORREF color) const {
    const RECT r = Clipped(*this, rect);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (At(x, y) == color) ++count;
    return count;
}

bool TWindowGrab::All(const RECT& rect, COLORREF color) const {
    const RECT r = Clipped(*this, rect);
    // An empty clipped rectangle counts as false rather than vacuously true; Clipped is applied
    // again inside Count, which changes nothing for an already clipped rectangle.
    return r.right > r.left && r.bottom > r.top && Count(r, color) == (r.right - r.left) * (r.bottom - r.top);
}

bool GrabWindow(HWND window, TWindowGrab& grab) {
    grab = TWindowGrab{};
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top) return false;
    // Without RDW_UPDATENOW the surface could still hold the picture from before the latest
    // invalidation.
    RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiSurface surface;
    if (!WinGetSurface(top, surface)) return false;
    RECT topRect{}, rect{};
    GetWindowRect(top, &topRect);
    GetWindowRect(window, &rect);
    // Offsets of the window within its top-level window, e.g. a child at screen (130, 240) in a
    // top at (100, 200) starts at (30, 40) of the surface.
    const int left = rect.left - topRect.left, top0 = rect.top - topRect.top;
    grab.Width = rect.right - rect.left;
    grab.Height = rect.bottom - rect.top;
    // Refuses only a grab that is empty or lies wholly outside the surface; a partial overlap goes
    // on and leaves the uncovered pixels 0.
    if (grab.Width <= 0 || grab.Height <= 0 || left >= surface.Width || top0 >= surface.Height ||
        left + grab.Width <= 0 || top0 + grab.Height <= 0)
        return false;
    grab.Pixels.assign(std::size_t(grab.Width) * std::size_t(grab.Height), COLORREF(0));
    for (int y = 0; y < grab.Height; ++y) {
        const int sy = top0 + y;
        if (sy < 0 || sy >= surface.Height) continue;
        const GdiPixel* row = surface.Row(sy);
        for (int x = 0; x < grab.Width; ++x) {
            const int sx = left + x;
            if (sx < 0 || sx >= surface.Width) continue;
            // The top byte of the surface pixel is masked off before conversion, so only the three
            // colour bytes decide the COLORREF.
            grab.Pixels[std::size_t(y) * std::size_t(grab.Width) + std::size_t(x)] = GdiPixelToColor(row[sx] & 0xFFFFFF);
        }
    }
    return true;
}

int WindowRegionBox(HWND window, RECT& box) {
    box = RECT{};
    // GetWindowRgn copies into an existing region, so an empty one is made to receive it and
    // deleted on every path.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(window, region);
    // On ERROR the box stays all zero.
    if (kind != ERROR) GetRgnBox(region, &box);
    DeleteObject(region);
    return kind;
}

} // namespace testsupport

// Objects and device contexts: handles, stock objects, GetObject, selection and deletion,
// compatible bitmaps, DIB scan lines, SaveDC/RestoreDC, device capabilities, system colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/runtime/Threads.h"
#include "platform/winapi/GdiObjects.h"
#include "platform/winapi/GdiText.h"
#include "tests/winapi/GdiTestImage.h"

namespace {

using gditest::Canvas;

TEST(GdiObjects, StockObjectsAreStableAndNeverFreed) {
    struct Case {
        int index;
        DWORD type;
        COLORREF color;
    };
    const std::vector<Case> cases = {
        {WHITE_BRUSH, OBJ_BRUSH, RGB(255, 255, 255)}, {LTGRAY_BRUSH, OBJ_BRUSH, RGB(192, 192, 192)},
        {GRAY_BRUSH, OBJ_BRUSH, RGB(128, 128, 128)},  {DKGRAY_BRUSH, OBJ_BRUSH, RGB(64, 64, 64)},
        {BLACK_BRUSH, OBJ_BRUSH, RGB(0, 0, 0)},       {WHITE_PEN, OBJ_PEN, RGB(255, 255, 255)},
        {BLACK_PEN, OBJ_PEN, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        HGDIOBJ h = GetStockObject(c.index);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(h, GetStockObject(c.index));
        EXPECT_EQ(c.type, GetObjectType(h));
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_EQ(c.type, GetObjectType(h)) << "a stock object outlives DeleteObject";
        if (c.type == OBJ_BRUSH) {
            LOGBRUSH lb;
            ASSERT_EQ(int(sizeof(LOGBRUSH)), GetObject(h, sizeof(lb), &lb));
            EXPECT_EQ(BS_SOLID, lb.lbStyle);
            EXPECT_EQ(c.color, lb.lbColor);
        } else {
            LOGPEN lp;
            ASSERT_EQ(int(sizeof(LOGPEN)), GetObject(h, sizeof(lp), &lp));
            EXPECT_EQ(UINT(PS_SOLID), lp.lopnStyle);
            EXPECT_EQ(c.color, lp.lopnColor);
        }
    }
    LOGBRUSH nullBrush;
    GetObject(GetStockObject(NULL_BRUSH), sizeof(nullBrush), &nullBrush);
    EXPECT_EQ(BS_NULL, nullBrush.lbStyle);
    LOGPEN nullPen;
    GetObject(GetStockObject(NULL_PEN), sizeof(nullPen), &nullPen);
    EXPECT_EQ(UINT(PS_NULL), nullPen.lopnStyle);
    EXPECT_EQ(nullptr, GetStockObject(99));
    EXPECT_EQ(nullptr, GetStockObject(-1));
}

// Each case checks what GetObject writes back against the arguments given at creation. Bad styles,
// widths and hatch indices make creation return null rather than a handle.
TEST(GdiObjects, DescriptionsOfPensBrushesAndBitmaps) {
    HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    LOGPEN lp;
    ASSERT_EQ(int(sizeof(LOGPEN)), GetObject(pen, sizeof(lp), &lp));
    EXPECT_EQ(UINT(PS_DASH), lp.lopnStyle);
    EXPECT_EQ(1, lp.lopnWidth.x);
    EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);
    // A buffer one byte short of a LOGPEN gives 0. A null buffer with size 0 instead asks for the
    // size needed, here exactly sizeof(LOGPEN).
    EXPECT_EQ(0, GetObject(pen, sizeof(lp) - 1, &lp));
    EXPECT_EQ(int(sizeof(LOGPEN)), GetObject(pen, 0, nullptr));
    // CreatePen refuses PS_ALTERNATE and gives null.
    EXPECT_EQ(nullptr, CreatePen(PS_ALTERNATE, 1, 0)) << "only ExtCreatePen makes alternate pens";

    LOGBRUSH solid{BS_SOLID, RGB(9, 8, 7), 0};
    const DWORD dashes[] = {2, 1};
    // A geometric user-styled pen five units wide with dashes {2, 1}. Its EXTLOGPEN ends in an
    // array of style entries, so the size is asked for first and the buffer is sized from that
    // answer.
    HPEN ext =
        ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, &solid, 2, dashes);
    ASSERT_NE(nullptr, ext);
    EXPECT_EQ(OBJ_EXTPEN, GetObjectType(ext));
    std::vector<char> buffer(GetObject(ext, 0, nullptr));
    ASSERT_GE(buffer.size(), sizeof(EXTLOGPEN));
    ASSERT_EQ(int(buffer.size()), GetObject(ext, int(buffer.size()), buffer.data()));
    auto* elp = reinterpret_cast<EXTLOGPEN*>(buffer.data());
    EXPECT_EQ(DWORD(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER), elp->elpPenStyle);
    EXPECT_EQ(5u, elp->elpWidth);
    EXPECT_EQ(RGB(9, 8, 7), elp->elpColor);
    // Both dash entries are kept in order, so the second reads back as 1.
    ASSERT_EQ(2u, elp->elpNumEntries);
    EXPECT_EQ(1u, elp->elpStyleEntry[1]);
    // Cosmetic pens are one pixel wide and solid-coloured.
    EXPECT_EQ(nullptr, ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr));
    // PS_ALTERNATE is refused for geometric pens. A user style with zero entries and no array is
    // refused too.
    EXPECT_EQ(nullptr, ExtCreatePen(PS_GEOMETRIC | PS_ALTERNATE, 1, &solid, 0, nullptr));
    EXPECT_EQ(nullptr, ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &solid, 0, nullptr));

    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(5, 5, 5));
    LOGBRUSH lb;
    ASSERT_EQ(int(sizeof(LOGBRUSH)), GetObject(hatch, sizeof(lb), &lb));
    EXPECT_EQ(BS_HATCHED, lb.lbStyle);
    EXPECT_EQ(ULONG_PTR(HS_DIAGCROSS), lb.lbHatch);
    // Hatch index 6 lies past HS_DIAGCROSS, the last hatch style, so no brush is made.
    EXPECT_EQ(nullptr, CreateHatchBrush(6, 0));

    // Each WORD is one row of the 8x8 monochrome bitmap, padded to 16 bits. The pattern brush
    // reports BS_PATTERN with the bitmap handle in lbHatch.
    const WORD bits[] = {0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00};
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH pattern = CreatePatternBrush(mono);
    ASSERT_EQ(int(sizeof(LOGBRUSH)), GetObject(pattern, sizeof(lb), &lb));
    EXPECT_EQ(BS_PATTERN, lb.lbStyle);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(mono), lb.lbHatch);
    LOGBRUSH indirect{BS_HATCHED, RGB(1, 1, 1), HS_CROSS};
    HBRUSH viaIndirect = CreateBrushIndirect(&indirect);
    GetObject(viaIndirect, sizeof(lb), &lb);
    EXPECT_EQ(BS_HATCHED, lb.lbStyle);
    EXPECT_EQ(ULONG_PTR(HS_CROSS), lb.lbHatch);

    BITMAP bm;
    ASSERT_EQ(int(sizeof(BITMAP)), GetObject(mono, sizeof(bm), &bm));
    EXPECT_EQ(8, bm.bmWidth);
    EXPECT_EQ(1, bm.bmBitsPixel);
    EXPECT_EQ(2, bm.bmWidthBytes) << "monochrome rows are padded to 16 bits";
    EXPECT_EQ(nullptr, bm.bmBits);
    // 17 one-bit pixels need 17 bits, three bytes, padded to two 16-bit words: 4 bytes.
    HBITMAP wide = CreateBitmap(17, 3, 1, 1, nullptr);
    GetObject(wide, sizeof(bm), &bm);
    EXPECT_EQ(4, bm.bmWidthBytes);

    // The canvas is a 32-bit DIB section, so a 5-pixel row takes 20 bytes. A buffer of DIBSECTION
    // size gets the header as well, where biHeight -3 marks it top-down. A BITMAP-sized buffer
    // gets only the BITMAP part.
    Canvas canvas(5, 3);
    DIBSECTION ds;
    ASSERT_EQ(int(sizeof(DIBSECTION)), GetObject(canvas.Bitmap(), sizeof(ds), &ds));
    EXPECT_EQ(5, ds.dsBm.bmWidth);
    EXPECT_EQ(32, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(20, ds.dsBm.bmWidthBytes);
    EXPECT_EQ(static_cast<const void*>(canvas.Bits()), ds.dsBm.bmBits);
    EXPECT_EQ(-3, ds.dsBmih.biHeight);
    ASSERT_EQ(int(sizeof(BITMAP)), GetObject(canvas.Bitmap(), sizeof(bm), &bm));

    for (HGDIOBJ h : {(HGDIOBJ)pen, (HGDIOBJ)ext, (HGDIOBJ)hatch, (HGDIOBJ)pattern, (HGDIOBJ)viaIndirect,
                      (HGDIOBJ)mono, (HGDIOBJ)wide})
        EXPECT_TRUE(DeleteObject(h));
    // After DeleteObject the handle names nothing: its type reads 0 and GetObject fills nothing.
    EXPECT_EQ(0u, GetObjectType(pen)) << "a freed handle names nothing";
    EXPECT_EQ(0, GetObject(pen, sizeof(lp), &lp));
}

// A new memory context starts with the black pen, the white brush and a 1x1 monochrome bitmap.
// SelectObject returns what it replaced. An object stays alive while any context, or any state
// saved in one, holds it.
TEST(GdiObjects, SelectionAndDeletion) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(dc));
    EXPECT_EQ(GetStockObject(BLACK_PEN), GetCurrentObject(dc, OBJ_PEN));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetCurrentObject(dc, OBJ_BRUSH));
    BITMAP bm;
    GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bm), &bm);
    EXPECT_EQ(1, bm.bmWidth);
    EXPECT_EQ(1, bm.bmHeight);
    EXPECT_EQ(1, bm.bmBitsPixel) << "a new memory context holds a 1x1 monochrome bitmap";

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(dc, pen));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), SelectObject(dc, brush));
    // Selecting the pen already selected returns that same pen.
    EXPECT_EQ(pen, SelectObject(dc, pen));
    EXPECT_FALSE(DeleteObject(pen)) << "a selected pen is kept";
    EXPECT_EQ(OBJ_PEN, GetObjectType(pen));
    EXPECT_EQ(pen, SelectObject(dc, GetStockObject(BLACK_PEN)));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(nullptr, SelectObject(dc, pen)) << "a freed handle cannot be selected";

    // A state saved with SaveDC holds its objects too.
    int level = SaveDC(dc);
    // The brush is now held only by the state saved at level, yet DeleteObject still refuses it.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    EXPECT_FALSE(DeleteObject(brush));
    // Restoring brings the saved brush back as the current one. It must be swapped out again
    // before it can be deleted.
    EXPECT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(brush, GetCurrentObject(dc, OBJ_BRUSH));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));

    // A bitmap lives in one memory context at a time.
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    // other is a second memory context. The bitmap goes into dc first, so other must be refused
    // it.
    HDC other = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_NE(nullptr, old);
    EXPECT_EQ(nullptr, SelectObject(other, bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    // Putting the default bitmap back frees the 4x4 bitmap from dc, so other can take it.
    SelectObject(dc, old);
    EXPECT_NE(nullptr, SelectObject(other, bitmap));
    EXPECT_TRUE(DeleteDC(other)) << "deleting the context lets the bitmap go";
    EXPECT_EQ(0u, GetObjectType(other));
    EXPECT_TRUE(DeleteObject(bitmap));

    // DeleteObject refuses a device context. After DeleteDC succeeds, a second DeleteDC fails and
    // the handle can no longer select anything.
    EXPECT_FALSE(DeleteObject(dc)) << "contexts go with DeleteDC";
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(nullptr, SelectObject(dc, GetStockObject(BLACK_PEN)));
}

// The count of drawing objects follows what is made and freed. An object deleted by
// GdiDeleteObjectWhenFree while a context holds it (selected, or in a state SaveDC kept) stays
// usable through its handle and goes when the last context lets it go, as it does at once when
// none holds it; DeleteObject refuses such an object, and one who forgets its handle then loses
// a slot of the table for good.
TEST(GdiObjects, AnObjectDeletedWhileHeldGoesWithItsLastHolder) {
    // The GDI object count of this process. It is compared against start, so objects made before
    // this test do not matter.
    auto count = [] { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); };
    const DWORD start = count();
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(start + 1, count());
    // This code reports no user objects. A handle that names no known process gives 0.
    EXPECT_EQ(0u, GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    EXPECT_EQ(0u, GetGuiResources(reinterpret_cast<HANDLE>(std::intptr_t(1234)), GR_GDIOBJECTS));
    GetStockObject(LTGRAY_BRUSH);
    EXPECT_EQ(start + 1, count()) << "stock objects are not counted";

    LOGFONTA log{};
    log.lfHeight = -11;
    std::strcpy(log.lfFaceName, "Arial");
    struct Case {
        const char* Name;
        HGDIOBJ Object;
        DWORD Type;
    };
    // Four objects are made here, so the count is start plus the context plus four.
    const std::vector<Case> cases = {
        {"brush", CreateSolidBrush(RGB(0, 128, 0)), OBJ_BRUSH},
        {"pen", CreatePen(PS_SOLID, 1, RGB(128, 0, 0)), OBJ_PEN},
        {"font", CreateFontIndirectA(&log), OBJ_FONT},
        {"bitmap", CreateBitmap(4, 4, 1, 32, nullptr), OBJ_BITMAP},
    };
    EXPECT_EQ(start + 5, count());
    // For each kind the object is selected, the state is saved, and the old object is put back.
    // The saved state is then its only holder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(c.Type, GetObjectType(c.Object));
        // Held by a saved state only.
        HGDIOBJ old = SelectObject(dc, c.Object);
        ASSERT_NE(nullptr, old);
        const int level = SaveDC(dc);
        SelectObject(dc, old);
        EXPECT_FALSE(DeleteObject(c.Object));
        // Marking succeeds while the saved state holds the object, so it stays alive.
        EXPECT_TRUE(GdiDeleteObjectWhenFree(c.Object));
        EXPECT_EQ(c.Type, GetObjectType(c.Object)) << "kept while the saved state holds it";
        EXPECT_TRUE(RestoreDC(dc, level));
        EXPECT_EQ(c.Object, GetCurrentObject(dc, c.Type));
        const DWORD held = count();
        // Putting old back lets go of the last holder. The marked object is freed at once and the
        // count drops by one.
        EXPECT_EQ(c.Object, SelectObject(dc, old));
        EXPECT_EQ(0u, GetObjectType(c.Object)) << "gone with the last holder";
        EXPECT_EQ(held - 1, count());
        // The freed handle can be neither selected nor marked a second time.
        EXPECT_EQ(nullptr, SelectObject(dc, c.Object));
        EXPECT_FALSE(GdiDeleteObjectWhenFree(c.Object));
    }
    EXPECT_EQ(start + 1, count());

    // Held by a context that goes; held by none.
    HBRUSH selected = CreateSolidBrush(RGB(1, 2, 3));
    // This brush is held by the current selection only.
    SelectObject(dc, selected);
    EXPECT_TRUE(GdiDeleteObjectWhenFree(selected));
    // Once marked, DeleteObject returns TRUE, but the brush still counts: the context plus the
    // brush gives start + 2.
    EXPECT_TRUE(DeleteObject(selected)) << "already going";
    EXPECT_EQ(start + 2, count());
    // Deleting the context releases its selected brush, which was marked, so it is freed with it.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(0u, GetObjectType(selected));
    // Nothing holds this pen, so marking frees it at once and the count returns to start.
    HPEN loose = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    EXPECT_TRUE(GdiDeleteObjectWhenFree(loose));
    EXPECT_EQ(0u, GetObjectType(loose));
    EXPECT_EQ(start, count());
    // Marking a stock object reports success, yet the stock pen stays alive.
    EXPECT_TRUE(GdiDeleteObjectWhenFree(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(OBJ_PEN, GetObjectType(GetStockObject(BLACK_PEN)));
    HDC context = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(GdiDeleteObjectWhenFree(context)) << "contexts go with DeleteDC";
    DeleteDC(context);
}

// A compatible bitmap takes the bit depth of the bitmap selected in the context. A null context
// gives 32 bits per pixel.
TEST(GdiObjects, CompatibleBitmapsFollowTheContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP bm;
    HBITMAP fromFresh = CreateCompatibleBitmap(dc, 3, 2);
    GetObject(fromFresh, sizeof(bm), &bm);
    EXPECT_EQ(1, bm.bmBitsPixel) << "compatible with the 1x1 monochrome bitmap of a new memory context";
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 3, 2);
    GetObject(colour, sizeof(bm), &bm);
    EXPECT_EQ(32, bm.bmBitsPixel);
    HGDIOBJ old = SelectObject(dc, colour);
    HBITMAP fromColour = CreateCompatibleBitmap(dc, 5, 5);
    GetObject(fromColour, sizeof(bm), &bm);
    EXPECT_EQ(32, bm.bmBitsPixel);
    // HORZRES of a memory context reports the width of its selected bitmap, 3 here.
    EXPECT_EQ(3, GetDeviceCaps(dc, HORZRES));
    // A zero width yields a 1x1 monochrome bitmap, even though the context holds a 32-bit bitmap.
    HBITMAP empty = CreateCompatibleBitmap(dc, 0, 7);
    GetObject(empty, sizeof(bm), &bm);
    EXPECT_EQ(1, bm.bmWidth);
    EXPECT_EQ(1, bm.bmBitsPixel);
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, -1, 7));
    // 65536 by 65536 pixels is refused and gives null.
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(dc, 1 << 16, 1 << 16)) << "too large";
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HBITMAP b : {fromFresh, colour, fromColour})
        EXPECT_TRUE(DeleteObject(b));
}

TEST(GdiObjects, DeviceCapsOfImageContexts) {
    Canvas canvas(300, 150);
    struct Case {
        int index, value;
    };
    // HORZSIZE and VERTSIZE are millimetres at 96 dots per inch. 300 px is 3.125 in, 79.375 mm,
    // shown as 79. 150 px is 39.6875 mm, shown as 40. NUMCOLORS is -1 for this 32-bit surface.
    const std::vector<Case> cases = {
        {LOGPIXELSX, 96},
        {LOGPIXELSY, 96},
        {BITSPIXEL, 32},
        {PLANES, 1},
        {HORZRES, 300},
        {VERTRES, 150},
        {TECHNOLOGY, DT_RASDISPLAY},
        {HORZSIZE, 79},
        {VERTSIZE, 40},
        {NUMCOLORS, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, GetDeviceCaps(canvas.Dc(), c.index)) << c.index;
    int raster = GetDeviceCaps(canvas.Dc(), RASTERCAPS);
    EXPECT_TRUE(raster & RC_BITBLT);
    EXPECT_TRUE(raster & RC_STRETCHBLT);
    EXPECT_TRUE(raster & RC_DI_BITMAP);
    // A null context answers 0 rather than the default resolution.
    EXPECT_EQ(0, GetDeviceCaps(nullptr, LOGPIXELSX));
}

// SaveDC numbers its states from 1 upward. RestoreDC(-1) pops the newest state. A positive level
// returns to that state and drops every later one.
TEST(GdiObjects, SaveAndRestoreTheState) {
    Canvas canvas(4, 4);
    HDC dc = canvas.Dc();
    SetTextColor(dc, RGB(1, 1, 1));
    SetBkMode(dc, TRANSPARENT);
    int first = SaveDC(dc);
    EXPECT_EQ(1, first);
    SetTextColor(dc, RGB(2, 2, 2));
    SetWindowOrgEx(dc, 5, 6, nullptr);
    SetROP2(dc, R2_XORPEN);
    int second = SaveDC(dc);
    EXPECT_EQ(2, second);
    SetTextColor(dc, RGB(3, 3, 3));
    SetBkMode(dc, OPAQUE);
    SetPolyFillMode(dc, WINDING);
    EXPECT_EQ(3, SaveDC(dc));

    // Level 3 was saved after text colour 3 and WINDING were set, so restoring it keeps both.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(RGB(3, 3, 3), GetTextColor(dc));
    EXPECT_EQ(WINDING, GetPolyFillMode(dc));
    // Level 2 was saved before WINDING was set, so the fill mode returns to ALTERNATE. The XOR mix
    // and window origin set before level 2 remain.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(RGB(2, 2, 2), GetTextColor(dc));
    EXPECT_EQ(R2_XORPEN, GetROP2(dc));
    EXPECT_EQ(ALTERNATE, GetPolyFillMode(dc));
    POINT org;
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(5, org.x);

    // These two saves take levels 2 and 3 again. Restoring level 1 discards them and empties the
    // stack.
    SaveDC(dc);
    SaveDC(dc);
    EXPECT_TRUE(RestoreDC(dc, first)) << "a positive level goes back to that state and drops the later ones";
    EXPECT_EQ(RGB(1, 1, 1), GetTextColor(dc));
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
    EXPECT_EQ(R2_COPYPEN, GetROP2(dc));
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(0, org.x);
    // An empty stack, level 0, and a level beyond the depth all fail.
    EXPECT_FALSE(RestoreDC(dc, -1)) << "nothing left to restore";
    EXPECT_FALSE(RestoreDC(dc, 0));
    EXPECT_FALSE(RestoreDC(dc, 5));

    // The setters answer with the old value and refuse values outside their range.
    EXPECT_EQ(R2_COPYPEN, SetROP2(dc, R2_NOT));
    // 17 is past the last binary raster operation, R2_WHITE (16). The call returns 0 and leaves
    // R2_NOT in place.
    EXPECT_EQ(0, SetROP2(dc, 17));
    EXPECT_EQ(R2_NOT, GetROP2(dc));
    // 3 is neither TRANSPARENT nor OPAQUE, so it is refused.
    EXPECT_EQ(0, SetBkMode(dc, 3));
    EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc, HALFTONE));
    EXPECT_EQ(AD_COUNTERCLOCKWISE, SetArcDirection(dc, AD_CLOCKWISE));
    EXPECT_EQ(MM_TEXT, SetMapMode(dc, MM_TEXT));
    EXPECT_EQ(0, SetMapMode(dc, MM_LOMETRIC)) << "only the pixel mapping is provided";
    EXPECT_EQ(MM_TEXT, GetMapMode(dc));
    EXPECT_EQ(TA_LEFT | TA_TOP, SetTextAlign(dc, TA_CENTER | TA_BASELINE));
    EXPECT_EQ(TA_CENTER | TA_BASELINE, GetTextAlign(dc));
    EXPECT_EQ(RGB(255, 255, 255), SetBkColor(dc, RGB(0, 0, 9)));
    EXPECT_EQ(RGB(0, 0, 9), GetBkColor(dc));
    EXPECT_EQ(CLR_INVALID, SetBkColor(nullptr, 0));
    POINT old;
    // Offsets add up: (3, -2) then (1, 1) gives (4, -1). The second call reports the origin before
    // it, (3, -2).
    EXPECT_TRUE(OffsetViewportOrgEx(dc, 3, -2, &old));
    EXPECT_TRUE(OffsetViewportOrgEx(dc, 1, 1, &old));
    EXPECT_EQ(3, old.x);
    EXPECT_EQ(-2, old.y);
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(4, org.x);
    EXPECT_EQ(-1, org.y);
}

TEST(GdiObjects, DibScanLinesRoundTrip) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A bitmap compatible with a null context is 32-bit, 3 by 2.
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 3, 2);
    // A bottom-up 24-bit DIB: the first scan line is the bottom row.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 3;
    info.h.biHeight = 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = 24;
    // Three 24-bit pixels take 9 bytes per row, padded to 12 to reach a four-byte boundary. Bytes
    // are blue, green, red, so 0,0,255 is red.
    const unsigned char rows[] = {
        0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0, // bottom: red, green, blue, padding
        255, 255, 255, 0, 0,   0, 128, 128, 128, 0, 0, 0, // top: white, black, grey, padding
    };
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    EXPECT_EQ(2, SetDIBits(dc, bitmap, 0, 2, rows, bmi, DIB_RGB_COLORS));
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The top row lands at y 0 and the first scan line at y 1, as the header's positive height
    // says.
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 0, 0));
    EXPECT_EQ(RGB(128, 128, 128), GetPixel(dc, 2, 0));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 1));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 2, 1));
    SelectObject(dc, old);

    // Read back top-down as 32-bit.
    BITMAPINFO query{};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With null bits, GetDIBits fills in the header, 3 wide and 32-bit, and returns the bitmap's 2
    // lines.
    EXPECT_EQ(2, GetDIBits(dc, bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS));
    EXPECT_EQ(3, query.bmiHeader.biWidth);
    EXPECT_EQ(32, query.bmiHeader.biBitCount);
    // The negative height asks for top-down output, so out[0..2] is the top row and out[3..5] the
    // bottom row.
    query.bmiHeader.biHeight = -2;
    std::uint32_t out[6] = {};
    EXPECT_EQ(2, GetDIBits(dc, bitmap, 0, 2, out, &query, DIB_RGB_COLORS));
    EXPECT_EQ(0x00FFFFFFu, out[0] & 0x00FFFFFF);
    EXPECT_EQ(0x00808080u, out[2] & 0x00FFFFFF);
    EXPECT_EQ(0x00FF0000u, out[3] & 0x00FFFFFF) << "red";
    EXPECT_EQ(0x000000FFu, out[5] & 0x00FFFFFF) << "blue";

    // A 4-bit DIB through its colour table into a monochrome bitmap: nearer of black and white.
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[16];
    } pal{};
    pal.h.biSize = sizeof(BITMAPINFOHEADER);
    pal.h.biWidth = 4;
    pal.h.biHeight = 1;
    pal.h.biPlanes = 1;
    pal.h.biBitCount = 4;
    // Only two table entries are used. RGBQUAD order is blue, green, red: light has red 240, dark
    // has red 90.
    pal.h.biClrUsed = 2;
    pal.colors[0] = {200, 220, 240, 0}; // light
    pal.colors[1] = {40, 10, 90, 0};    // dark
    // The nibbles 0,1,1,0 pick light, dark, dark, light. The 2 data bytes are padded to 4.
    const unsigned char nibbles[] = {0x01, 0x10, 0, 0};
    EXPECT_EQ(1,
              SetDIBits(nullptr, mono, 0, 1, nibbles, reinterpret_cast<BITMAPINFO*>(&pal), DIB_RGB_COLORS));
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } one{};
    one.h.biSize = sizeof(BITMAPINFOHEADER);
    one.h.biWidth = 4;
    one.h.biHeight = 1;
    one.h.biPlanes = 1;
    one.h.biBitCount = 1;
    unsigned char bits[4] = {};
    // One bit per pixel, most significant first. White is 1 and black is 0, so 1,0,0,1 packs into
    // 0x90. The returned table gives black at index 0 and white at index 1.
    EXPECT_EQ(1, GetDIBits(dc, mono, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&one), DIB_RGB_COLORS));
    EXPECT_EQ(0x90, bits[0]) << "white, black, black, white";
    EXPECT_EQ(255, one.colors[1].rgbRed);
    EXPECT_EQ(0, one.colors[0].rgbRed);

    // GetDIBits fails with a null context, though SetDIBits above accepted one. DIB_PAL_COLORS is
    // refused for this call.
    EXPECT_EQ(0, GetDIBits(nullptr, mono, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&one), DIB_RGB_COLORS));
    EXPECT_EQ(0, SetDIBits(dc, mono, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&one), DIB_PAL_COLORS));
    DeleteObject(mono);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiObjects, DibSectionsTopDownAndBottomUp) {
    // Height 3 gives a bottom-up section and -3 a top-down one. The same image coordinates must
    // reach the right memory rows in both.
    for (LONG height : {3, -3}) {
        SCOPED_TRACE(height);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(nullptr, bitmap);
        ASSERT_NE(nullptr, bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SetPixel(dc, 1, 0, RGB(0x11, 0x22, 0x33));
        auto* words = static_cast<std::uint32_t*>(bits);
        // B, G, R, x in memory: the word reads 0x00RRGGBB.
        std::size_t topRow = height < 0 ? 0 : 2;
        EXPECT_EQ(0x00112233u, words[topRow * 2 + 1]) << "row 0 is the top row of the image";
        // This writes image row 2 in the caller's memory, then reads it back through the context.
        words[(height < 0 ? 2 : 0) * 2] = 0x00445566;
        EXPECT_EQ(RGB(0x44, 0x55, 0x66), GetPixel(dc, 0, 2)) << "the caller's writes show through";
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    BITMAPINFO eight{};
    eight.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    eight.bmiHeader.biWidth = 2;
    eight.bmiHeader.biHeight = 2;
    eight.bmiHeader.biBitCount = 8;
    // bits starts non-null to show the failed call sets it to null.
    void* bits = reinterpret_cast<void*>(1);
    // An 8-bit section is refused here.
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &eight, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(nullptr, bits);
}

TEST(GdiObjects, StockSlotsAreTakenOnce) {
    // WHITE_BRUSH is already taken, and index 40 is refused as well. On refusal the brush gets no
    // handle.
    auto brush = std::make_shared<GdiBrush>();
    EXPECT_FALSE(GdiRegisterStockObject(WHITE_BRUSH, brush));
    EXPECT_FALSE(GdiRegisterStockObject(40, brush));
    EXPECT_EQ(nullptr, brush->Handle);
}

TEST(GdiObjects, SystemColoursResolveWhenDrawn) {
    Canvas canvas(2, 1);
    HDC dc = canvas.Dc();
    // COLOR_BTNFACE starts as 212, 208, 200. An index past the table, here 31, gives 0.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(RGB(212, 208, 200), face);
    EXPECT_EQ(RGB(255, 255, 255), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(0u, GetSysColor(31));
    // 0xFF000000 ORed with an index names a system colour. The brush keeps that reference and
    // looks up the colour each time it fills.
    HBRUSH brush = CreateSolidBrush(0xFF000000 | COLOR_BTNFACE);
    RECT r{0, 0, 1, 1};
    FillRect(dc, &r, brush);
    EXPECT_EQ(face, canvas.Pixel(0, 0));

    const INT index[] = {COLOR_BTNFACE};
    const COLORREF changed[] = {RGB(10, 20, 30)};
    ASSERT_TRUE(SetSysColors(1, index, changed));
    FillRect(dc, &r, brush);
    EXPECT_EQ(RGB(10, 20, 30), canvas.Pixel(0, 0)) << "the same brush takes the new colour";
    LOGBRUSH lb;
    GetObject(brush, sizeof(lb), &lb);
    EXPECT_EQ(0xFF000000 | COLOR_BTNFACE, lb.lbColor) << "the brush keeps the system colour, not its value";
    // A system colour index + 1 stands for its brush.
    RECT second{1, 0, 2, 1};
    // A system colour index plus one, cast to a brush handle, fills with that colour's current
    // value.
    FillRect(dc, &second, reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1)));
    EXPECT_EQ(RGB(10, 20, 30), canvas.Pixel(1, 0));
    // The original face colour is put back for later tests. Index 40 is refused by SetSysColors.
    const COLORREF original[] = {face};
    ASSERT_TRUE(SetSysColors(1, index, original));
    const INT bad[] = {40};
    EXPECT_FALSE(SetSysColors(1, bad, original));
    EXPECT_TRUE(DeleteObject(brush));
    // Palette forms draw as plain colours.
    EXPECT_EQ(RGB(1, 2, 3), SetPixel(dc, 0, 0, PALETTERGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), canvas.Pixel(0, 0));
}

} // namespace

// The display on Qt's offscreen platform: a Qt window for each shown top-level window at its
// screen position, with its title and the image our code painted; what the window manager does
// to it comes back as messages.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "platform/backend/Backend.h"
#include "platform/backend/BackendQt.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinMenu.h"
#include "platform/winapi/WinMonitor.h"
#include "platform/winapi/WinScroll.h"
#include "tests/support/TestSupport.h"
#include "tests/winapi/WinTestSupport.h"

using namespace wintest;

namespace {

class BackendSurfaceTest : public WinTest {
protected:
    void SetUp() override {
        BackendInstall(true);
        WinTest::SetUp();
    }
    // Lets Qt deliver what it has (a zero wait for messages does).
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
        PumpAll();
    }
    static void Fill(HWND w, COLORREF c) {
        HDC dc = GetDC(w);
        RECT r{0, 0, 10000, 10000};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(w, dc);
    }
    // What the display has been handed of the window: its Qt window's backing store, as the
    // offscreen platform's screen grab reads it.
    static QImage Presented(HWND w) {
        TBackendSurface* surface = BackendInstance()->Surface(w);
        if (!surface) return QImage();
        return QGuiApplication::primaryScreen()->grabWindow(surface->winId()).toImage();
    }
    static QRgb PresentedAt(HWND w, int x, int y) {
        QImage image = Presented(w);
        return image.valid(x, y) ? image.pixel(x, y) & 0xFFFFFF : 0xFF000000u;
    }
    static int Presents(HWND w) {
        TBackendSurfaceInfo info;
        return BackendSurfaceInfo(w, info) ? info.Presents : -1;
    }
    // What a framed window's surface shows is its client area, where it is on the screen.
    static void ExpectShowsClientArea(HWND w, const TBackendSurfaceInfo& info) {
        RECT client;
        GetClientRect(w, &client);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(info.Geometry.left, origin.x);
        EXPECT_EQ(info.Geometry.top, origin.y);
        EXPECT_EQ(info.Geometry.right - info.Geometry.left, client.right);
        EXPECT_EQ(info.Geometry.bottom - info.Geometry.top, client.bottom);
    }
};

TEST_F(BackendSurfaceTest, ShownWindowsGetAQtWindowAtTheirPlace) {
    ASSERT_TRUE(BackendInstalled());
    HWND popup = Make(WS_POPUP | WS_BORDER, 40, 30, 120, 80, nullptr, 0, nullptr, "Popup");
    TBackendSurfaceInfo info;
    EXPECT_FALSE(BackendSurfaceInfo(popup, info)); // hidden: no surface yet
    ShowWindow(popup, SW_SHOW);
    Settle();
    ASSERT_TRUE(BackendSurfaceInfo(popup, info));
    EXPECT_TRUE(info.Visible);
    EXPECT_TRUE(info.Exposed); // what we present reaches the screen
    EXPECT_TRUE(info.Frameless);
    EXPECT_EQ(info.Geometry.left, 40); // the whole window, our frame included
    EXPECT_EQ(info.Geometry.top, 30);
    EXPECT_EQ(info.Geometry.right, 160);
    EXPECT_EQ(info.Title, "Popup");

    // A window with a caption: the window manager frames it; Qt shows the client area.
    HWND framed = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0, nullptr, "Framed");
    Settle();
    ASSERT_TRUE(BackendSurfaceInfo(framed, info));
    EXPECT_FALSE(info.Frameless);
    ExpectShowsClientArea(framed, info);

    // Our changes follow.
    SetWindowTextA(framed, "\xE8\xAF\xBB\xE5\x8F\x96"); // 读取
    MoveWindow(popup, 50, 60, 100, 70, TRUE);
    ShowWindow(framed, SW_HIDE);
    Settle();
    ASSERT_TRUE(BackendSurfaceInfo(framed, info));
    EXPECT_EQ(info.Title, "\xE8\xAF\xBB\xE5\x8F\x96");
    EXPECT_FALSE(info.Visible);
    EXPECT_FALSE(info.Exposed);
    ASSERT_TRUE(BackendSurfaceInfo(popup, info));
    EXPECT_EQ(info.Geometry.left, 50);
    EXPECT_EQ(info.Geometry.bottom, 130);
    DestroyWindow(popup);
    EXPECT_FALSE(BackendSurfaceInfo(popup, info));
    // Children and hidden windows never get one.
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, framed);
    EXPECT_FALSE(BackendSurfaceInfo(child, info));
}

TEST_F(BackendSurfaceTest, QtShowsThePaintedImageAndSavesItAsPng) {
    HWND w = Make(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, 10, 10, 64, 48);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 16, w);
    Settle();
    Fill(w, RGB(0, 0, 255)); // kept out of the child by WS_CLIPCHILDREN
    Fill(child, RGB(255, 0, 0));
    Settle();
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(BackendSurfacePixels(w, width, height, pixels));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
    EXPECT_EQ(at(0, 0), 0x000000u);                   // the border (window frame colour)
    EXPECT_EQ(at(5, 5), 0x0000FFu);                   // blue client area
    EXPECT_EQ(at(1 + 10 + 2, 1 + 10 + 2), 0xFF0000u); // the red child
    std::string path = testsupport::ArtifactPath("BackendSurfaceTest_Window.png");
    ASSERT_TRUE(BackendSaveSurfacePng(w, path));
    std::string png = testsupport::ReadFileBytes(path);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
}

// Painting hands nothing to the display by itself: whatever a pass of the loop painted, however
// often and wherever, is presented in one go when the loop comes round again, whether it looks
// for the next message, peeks or waits.
TEST_F(BackendSurfaceTest, WhatAPassPaintedIsPresentedOnceWhenTheLoopComesRound) {
    HWND w = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 64, 48);
    HWND bar = Make(WS_CHILD | WS_VISIBLE, 4, 20, 56, 8, w);
    Settle();
    int step = 0;
    Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (h != w || m != WM_USER) return false;
        // A progress bar stepped a hundred times, and the window behind it painted.
        Fill(w, RGB(0, 0, 100 + step));
        for (int i = 1; i <= 100; ++i)
            Fill(bar, RGB(i + step, 0, 0));
        return true;
    };
    const std::pair<const char*, std::function<void()>> passes[] = {
        {"GetMessage",
         [] {
             PostMessageA(nullptr, WM_NULL, 0, 0);
             MSG m;
             GetMessageA(&m, nullptr, 0, 0);
         }},
        {"PeekMessage",
         [] {
             MSG m;
             PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
         }},
        {"a wait for messages or an object",
         [] {
             HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
             MsgWaitForMultipleObjects(1, &set, FALSE, INFINITE, QS_ALLINPUT);
             CloseHandle(set);
         }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        step += 20;
        const int before = Presents(w);
        ASSERT_GE(before, 1);
        PostMessageA(w, WM_USER, 0, 0);
        MSG m;
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        DispatchMessageA(&m);
        EXPECT_EQ(Presents(w), before);
        pass();
        EXPECT_EQ(Presents(w), before + 1);
        EXPECT_EQ(PresentedAt(w, 6, 22), qRgb(100 + step, 0, 0) & 0xFFFFFFu);
        EXPECT_EQ(PresentedAt(w, 2, 2), qRgb(0, 0, 100 + step) & 0xFFFFFFu);
        // Nothing more to present: the next passes hand nothing over.
        Settle();
        EXPECT_EQ(Presents(w), before + 1);
    }
}

// What reads a window's image presents first what was painted, so that the desktop shows what
// the read saw: pixels read or saved right after a paint, before the loop runs; and a window
// hidden right after a paint has it presented before it goes.
TEST_F(BackendSurfaceTest, AWindowsImageReadRightAfterAPaintShowsIt) {
    HWND w = Make(WS_POPUP | WS_VISIBLE, 10, 10, 40, 30);
    Settle();
    const int before = Presents(w);
    Fill(w, RGB(0, 200, 0));
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(BackendSurfacePixels(w, width, height, pixels));
    ASSERT_EQ(pixels.size(), size_t(40 * 30));
    EXPECT_EQ(pixels[size_t(5 * 40 + 5)], 0x00C800u);
    EXPECT_EQ(PresentedAt(w, 5, 5), 0x00C800u);

    Fill(w, RGB(0, 0, 200));
    std::string path = testsupport::ArtifactPath("BackendSurfaceTest_ReadAfterPaint.png");
    ASSERT_TRUE(BackendSaveSurfacePng(w, path));
    EXPECT_EQ(QImage(QString::fromStdString(path)).pixel(5, 5) & 0xFFFFFF, 0x0000C8u);
    EXPECT_EQ(PresentedAt(w, 5, 5), 0x0000C8u);

    Fill(w, RGB(200, 0, 0));
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(PresentedAt(w, 5, 5), 0xC80000u);
    EXPECT_EQ(Presents(w), before + 3);
}

// Inside a loop of Qt's own (a dialog of the toolkit), what our messages or Qt's events paint is
// shown before that loop sleeps.
TEST_F(BackendSurfaceTest, QtsOwnLoopPresentsWhatWasPaintedBeforeItSleeps) {
    HWND w = Make(WS_POPUP | WS_VISIBLE, 10, 10, 40, 30);
    Settle();
    std::vector<QRgb> seen;
    int stage = 0;
    QObject context;
    Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (h != w || m != WM_USER) return false;
        Fill(w, RGB(200, 0, 0)); // painted by our queue's message
        stage = 1;
        return true;
    };
    // Connected after the display: it looks once the display has done what it does there.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                     [&] {
                         if (stage == 1) {
                             seen.push_back(PresentedAt(w, 5, 5));
                             stage = 2;
                             QMetaObject::invokeMethod(
                                 &context,
                                 [&] {
                                     Fill(w, RGB(0, 0, 200)); // painted by a Qt event
                                     stage = 3;
                                 },
                                 Qt::QueuedConnection);
                         } else if (stage == 3) {
                             seen.push_back(PresentedAt(w, 5, 5));
                             stage = 4;
                             BackendQuitNestedLoop(1);
                         }
                     });
    PostMessageA(w, WM_USER, 0, 0);
    EXPECT_EQ(BackendRunNestedLoop(), 1);
    EXPECT_EQ(seen, (std::vector<QRgb>{0xC80000u, 0x0000C8u}));
}

TEST_F(BackendSurfaceTest, WindowManagerMovesResizesAndCloses) {
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    Settle();
    RECT client;
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    Rec.Clear();
    RECT moved{origin.x + 20, origin.y + 10, origin.x + 20 + 250, origin.y + 10 + 150};
    ASSERT_TRUE(BackendSynthGeometry(w, moved));
    Settle();
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 250);
    EXPECT_EQ(client.bottom, 150);
    POINT now{0, 0};
    ClientToScreen(w, &now);
    EXPECT_EQ(now.x, moved.left);
    EXPECT_EQ(now.y, moved.top);
    EXPECT_TRUE(Rec.Find(WM_WINDOWPOSCHANGED, w));
    const Seen* size = Rec.Find(WM_SIZE, w);
    ASSERT_TRUE(size);
    EXPECT_EQ(LOWORD(size->LParam), 250);
    // Minimizing and restoring by the window manager go through WM_SYSCOMMAND.
    Rec.Clear();
    ASSERT_TRUE(BackendSynthWindowState(w, true, false));
    Settle();
    const Seen* command = Rec.Find(WM_SYSCOMMAND, w);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->WParam, SC_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    BackendSynthWindowState(w, false, false);
    Settle();
    EXPECT_FALSE(IsIconic(w));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 250);
    // Closing asks the window (WM_SYSCOMMAND, then WM_CLOSE), which may refuse.
    Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) { return h == w && m == WM_CLOSE; };
    ASSERT_TRUE(BackendSynthClose(w));
    Settle();
    EXPECT_TRUE(Rec.Find(WM_CLOSE, w));
    EXPECT_TRUE(IsWindow(w));
    Rec.Handler = nullptr;
    BackendSynthClose(w);
    Settle();
    EXPECT_FALSE(IsWindow(w));
}

// The window manager maximizes a window (a double click on its title bar) and restores it; the
// program maximizes and restores it. Either way the window manager is told, its geometry is the
// window's, the window hears SIZE_MAXIMIZED with that size and paints all of it, and nothing
// puts the old size back.
TEST_F(BackendSurfaceTest, MaximizedByTheWindowManagerOrByTheProgramTheWindowTakesItsGeometry) {
    for (const bool byProgram : {false, true}) {
        SCOPED_TRACE(byProgram ? "by the program" : "by the window manager");
        HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
        Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
            if (h != w || m != WM_PAINT) return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return true;
        };
        Settle();
        RECT normal;
        GetWindowRect(w, &normal);
        Rec.Clear();
        if (byProgram)
            ShowWindow(w, SW_MAXIMIZE);
        else
            ASSERT_TRUE(BackendSynthWindowState(w, false, true));
        Settle();
        Settle();
        TBackendSurfaceInfo info;
        ASSERT_TRUE(BackendSurfaceInfo(w, info));
        EXPECT_TRUE(info.Maximized);
        EXPECT_TRUE(IsZoomed(w));
        const RECT work = WinGetBackend()->WorkArea();
        // What the window manager shows is the window's client area, inside the work area.
        ExpectShowsClientArea(w, info);
        RECT client;
        GetClientRect(w, &client);
        EXPECT_GE(info.Geometry.left, work.left);
        EXPECT_GE(info.Geometry.top, work.top);
        EXPECT_LE(info.Geometry.right, work.right);
        EXPECT_LE(info.Geometry.bottom, work.bottom);
        EXPECT_GT(client.right, 300);
        const Seen* size = nullptr;
        for (const Seen& seen : Rec.Log)
            if (seen.Message == WM_SIZE && seen.Window == w) size = &seen;
        ASSERT_TRUE(size);
        EXPECT_EQ(size->WParam, SIZE_MAXIMIZED);
        EXPECT_EQ(LOWORD(size->LParam), client.right);
        EXPECT_EQ(HIWORD(size->LParam), client.bottom);
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(BackendSurfacePixels(w, width, height, pixels));
        ASSERT_EQ(width, client.right);
        ASSERT_EQ(height, client.bottom);
        EXPECT_EQ(pixels.back(), 0x008000u); // painted to the far corner

        // Restored, by the same hand: the size from before, and the window manager knows.
        if (byProgram)
            ShowWindow(w, SW_RESTORE);
        else
            ASSERT_TRUE(BackendSynthWindowState(w, false, false));
        Settle();
        Settle();
        ASSERT_TRUE(BackendSurfaceInfo(w, info));
        EXPECT_FALSE(info.Maximized);
        EXPECT_FALSE(IsZoomed(w));
        RECT now;
        GetWindowRect(w, &now);
        EXPECT_EQ(now.right - now.left, normal.right - normal.left);
        EXPECT_EQ(now.bottom - now.top, normal.bottom - normal.top);
        Rec.Handler = nullptr;
        DestroyWindow(w);
    }
    // A window that refuses to be maximized has the window manager put it back.
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    Rec.Handler = [&](HWND h, UINT m, WPARAM wParam, LPARAM, LRESULT& r) {
        if (h != w || m != WM_SYSCOMMAND || (wParam & 0xFFF0) != SC_MAXIMIZE) return false;
        r = 0;
        return true;
    };
    Settle();
    RECT before;
    GetWindowRect(w, &before);
    ASSERT_TRUE(BackendSynthWindowState(w, false, true));
    Settle();
    Settle();
    TBackendSurfaceInfo info;
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    EXPECT_FALSE(info.Maximized);
    EXPECT_FALSE(IsZoomed(w));
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    ExpectShowsClientArea(w, info);
    Rec.Handler = nullptr;
}

TEST_F(BackendSurfaceTest, SurfacesShowTheCurrentCursor) {
    // The class cursor reaches the surfaces through WM_SETCURSOR when the pointer moves.
    WNDCLASSA wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    wc.lpszClassName = "KovBackendCursorClass";
    if (!GetClassInfoA(nullptr, wc.lpszClassName, &wc)) RegisterClassA(&wc);
    HWND w = Make(WS_POPUP | WS_VISIBLE, 300, 300, 40, 40, nullptr, 0, "KovBackendCursorClass");
    Settle();
    SetCursor(nullptr);
    TBackendSurfaceInfo info;
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    EXPECT_TRUE(info.CursorHidden);
    BackendSynthMouse(w, TBackendMouse::Move, 5, 5);
    Settle();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    EXPECT_TRUE(info.CursorPicture);
    EXPECT_FALSE(info.CursorHidden);
    ShowCursor(FALSE);
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    EXPECT_TRUE(info.CursorHidden);
    ShowCursor(TRUE);
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    EXPECT_TRUE(info.CursorPicture);
}

} // namespace

TEST_F(BackendSurfaceTest, MonitorsAreQtsScreens) {
    std::vector<TWinScreen> screens = WinGetBackend()->Screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(screens.front().Primary);
    for (size_t i = 1; i < screens.size(); ++i)
        EXPECT_FALSE(screens[i].Primary);
    RECT screen = WinGetBackend()->ScreenRect();
    EXPECT_EQ(screens.front().Geometry.right, screen.right);
    EXPECT_EQ(screens.front().Geometry.bottom, screen.bottom);
    // The window system's monitors are these screens; a window on the primary one finds it.
    std::vector<TWinMonitor> monitors = WinMonitors();
    ASSERT_EQ(monitors.size(), screens.size());
    HWND w = Make(WS_POPUP | WS_VISIBLE, 10, 10, 50, 50);
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.rcMonitor.right, screen.right);
    EXPECT_EQ(info.rcWork.bottom, WinGetBackend()->WorkArea().bottom);
}

TEST_F(BackendSurfaceTest, ACaptionedWindowShowsItsMenuBarAndScrollBars) {
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "&File");
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0, nullptr,
                  "Framed", bar);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    Settle();
    RECT window, client;
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    TBackendSurfaceInfo info;
    ASSERT_TRUE(BackendSurfaceInfo(w, info));
    // The window manager draws the caption and the border; the menu bar above the client area
    // and the scroll bar beside it are ours and shown.
    const int border = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(info.Geometry.left, window.left + border);
    EXPECT_EQ(info.Geometry.right, window.right - border);
    EXPECT_EQ(info.Geometry.bottom, window.bottom - border);
    EXPECT_EQ(info.Geometry.top, origin.y - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(info.Geometry.right - info.Geometry.left, client.right + GetSystemMetrics(SM_CXVSCROLL));
    // Moved by the window manager, the window keeps that relation.
    RECT moved{info.Geometry.left + 30, info.Geometry.top + 20, info.Geometry.right + 30 + 40,
               info.Geometry.bottom + 20 + 10};
    ASSERT_TRUE(BackendSynthGeometry(w, moved));
    Settle();
    RECT after;
    GetClientRect(w, &after);
    EXPECT_EQ(after.right, client.right + 40);
    EXPECT_EQ(after.bottom, client.bottom + 10);
    POINT now{0, 0};
    ClientToScreen(w, &now);
    EXPECT_EQ(now.x, origin.x + 30);
    EXPECT_EQ(now.y, origin.y + 20);
}

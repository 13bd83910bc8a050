// The screen object's cursor, monitors and fonts, and the mouse object.
#include <gtest/gtest.h>

#include <vector>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Strings.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/SysMetrics.h"
#include "platform/winapi/WinMonitor.h"
#include "tests/support/DrawingObjects.h"

// SetCursor both shows a cursor and records it as the screen override, and crDefault clears that
// override again. A cursor index with no entry, such as 12345, reads back as the arrow cursor.
TEST(Screen, TheScreenCursorIsShownAndCursorsCanBeAdded) {
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_EQ(GetScreenCursorOverride(), crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(GetScreenCursorOverride(), crDefault);

    EXPECT_EQ(Screen->GetCursors(crHandPoint), LoadCursorA(nullptr, IDC_HAND));
    EXPECT_EQ(Screen->GetCursors(12345), LoadCursorA(nullptr, IDC_ARROW));
    HCURSOR mine = LoadCursorA(nullptr, "EXCEL");
    ASSERT_NE(mine, nullptr);
    // Index 1001 has no built-in cursor, so the handle stored here is what both GetCursors and
    // SetCursor use for it.
    Screen->SetCursors(1001, mine);
    EXPECT_EQ(Screen->GetCursors(1001), mine);
    Screen->SetCursor(1001);
    EXPECT_EQ(GetCursor(), mine);
    Screen->SetCursor(crDefault);
    // Storing a null handle removes the entry, so index 1001 falls back to the arrow like any
    // unknown index.
    Screen->SetCursors(1001, nullptr);
    EXPECT_EQ(Screen->GetCursors(1001), LoadCursorA(nullptr, IDC_ARROW));
}

// Two 1280 x 1024 monitors sit side by side. The left one is primary and its work area stops 30
// pixels short of the bottom; the right one's work area covers the whole monitor.
TEST(Screen, MonitorsComeFromTheWindowSystem) {
    TWinMonitor left, right;
    left.Monitor = RECT{0, 0, 1280, 1024};
    left.Work = RECT{0, 0, 1280, 994};
    left.Primary = true;
    right.Monitor = RECT{1280, 0, 2560, 1024};
    right.Work = RECT{1280, 0, 2560, 1024};
    WinSetTestMonitors({left, right});

    EXPECT_EQ(Screen->GetMonitorCount(), 2);
    struct Case {
        POINT Point;
        Integer Monitor;
    };
    // (5000, 500) lies to the right of both monitors, yet by default it still maps to monitor 1;
    // only mdNull below makes the lookup return null.
    for (const Case& c : std::vector<Case>{{{10, 10}, 0}, {{2000, 500}, 1}, {{5000, 500}, 1}}) {
        SCOPED_TRACE(c.Point.x);
        TMonitor* m = Screen->MonitorFromPoint(c.Point);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetMonitorNum(), c.Monitor);
        EXPECT_EQ(m, Screen->GetMonitors(c.Monitor));
    }
    EXPECT_EQ(Screen->MonitorFromPoint(POINT{5000, 500}, mdNull), nullptr);
    TMonitor* second = Screen->GetMonitors(1);
    EXPECT_EQ(second->GetLeft(), 1280);
    EXPECT_EQ(second->GetWidth(), 1280);
    EXPECT_FALSE(second->GetPrimary());
    EXPECT_TRUE(Screen->GetMonitors(0)->GetPrimary());
    EXPECT_EQ(Screen->GetMonitors(0)->GetWorkareaRect().bottom, 994);
    // The rectangle overlaps the left monitor by 80 pixels and the right one by 220, and the right
    // one is returned.
    EXPECT_EQ(Screen->MonitorFromRect(RECT{1200, 0, 1500, 100}), second);
    // The desktop width spans both monitors, while the screen's own width and work-area height are
    // those of the primary monitor.
    EXPECT_EQ(Screen->GetDesktopWidth(), 2560);
    EXPECT_EQ(Screen->GetWidth(), 1280);
    EXPECT_EQ(Screen->GetWorkAreaHeight(), 994);
    EXPECT_THROW(Screen->GetMonitors(2), EListError);
    WinSetTestMonitors({});
}

TEST(Screen, FontsAndThePixelsPerInch) {
    TStrings* fonts = Screen->GetFonts();
    ASSERT_NE(fonts, nullptr);
    EXPECT_GT(fonts->GetCount(), 0);
    // Each neighbouring pair must compare less than or equal under CompareText, so the list is in
    // CompareText order.
    for (Integer i = 1; i < fonts->GetCount(); ++i)
        EXPECT_LE(CompareText(fonts->GetStrings(i - 1), fonts->GetStrings(i)), 0);
    EXPECT_EQ(Screen->GetPixelsPerInch(), 96);
    EXPECT_FALSE(Screen->GetMenuFont()->GetName().empty());
}

// The screen's fonts are the system's menu, status and icon title fonts; they draw with objects
// of their own, which go with the screen.
TEST(Screen, TheSystemFontsLiveAsLongAsTheScreen) {
    // The system's own font descriptions, read straight from SystemParametersInfoA, are what the
    // screen's fonts are compared against.
    NONCLIENTMETRICSA metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    LOGFONTA iconTitle;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(iconTitle), &iconTitle, 0));
    // This is counted before the scope that builds a private TScreen. The same count after that
    // scope closes shows its font objects were released.
    const long before = testsupport::DrawingObjects();
    {
        TScreen screen(nullptr);
        struct Case {
            const char* Name;
            TFont* Font;
            const LOGFONTA& Expected;
        };
        const Case cases[] = {{"menu", screen.GetMenuFont(), metrics.lfMenuFont},
                              {"hint", screen.GetHintFont(), metrics.lfStatusFont},
                              {"icon", screen.GetIconFont(), iconTitle}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            LOGFONTA log{};
            // GetObjectA reads back the font the handle really selects, so height and face name
            // are checked on the drawing object itself rather than on TFont's properties.
            ASSERT_GT(GetObjectA(c.Font->GetHandle(), sizeof(log), &log), 0);
            EXPECT_EQ(c.Expected.lfHeight, log.lfHeight);
            EXPECT_STREQ(c.Expected.lfFaceName, log.lfFaceName);
        }
    }
    EXPECT_EQ(before, testsupport::DrawingObjects());
}

TEST(Mouse, PositionThresholdAndWheel) {
    // The threshold is shared with the free GetDragThreshold, and the pointer position is shared
    // too. Each is put back after its check so that later tests see the old values.
    const Integer oldThreshold = Mouse->GetDragThreshold();
    Mouse->SetDragThreshold(9);
    EXPECT_EQ(Mouse->GetDragThreshold(), 9);
    EXPECT_EQ(GetDragThreshold(), 9);
    Mouse->SetDragThreshold(oldThreshold);

    const POINT old = Mouse->GetCursorPos();
    Mouse->SetCursorPos(POINT{33, 44});
    EXPECT_EQ(Mouse->GetCursorPos().x, 33);
    EXPECT_EQ(Mouse->GetCursorPos().y, 44);
    Mouse->SetCursorPos(old);

    // These expect the machine's mouse settings: three wheel lines, a mouse present, no drag in
    // progress and no capture.
    EXPECT_EQ(Mouse->GetWheelScrollLines(), 3);
    EXPECT_TRUE(Mouse->GetMousePresent());
    EXPECT_FALSE(Mouse->IsDragging());
    EXPECT_EQ(Mouse->GetCapture(), nullptr);
}

// Input through Qt's events: keys, text of an input method, mouse buttons, double clicks and the
// wheel arrive as the window system's messages for the right windows; the key state follows what
// the display says is held, also when a key's release went to a window already closed.
#include <gtest/gtest.h>

#include <functional>

#include "platform/backend/Backend.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinMessageBox.h"
#include "tests/winapi/WinTestSupport.h"

using namespace wintest;

namespace {

class BackendInputTest : public WinTest {
protected:
    void SetUp() override {
        BackendInstall(true);
        WinTest::SetUp();
        Window = Make(WS_POPUP | WS_VISIBLE, 200, 150, 160, 120);
        SetFocus(Window);
        Settle();
        Rec.Clear();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
        PumpAll();
    }
    // A left click at (x, y) of Window, the pointer moved there first, as the display delivers it.
    void ClickAt(int x, int y) const {
        BackendSynthMouse(Window, TBackendMouse::Move, x, y);
        BackendSynthMouse(Window, TBackendMouse::Press, x, y);
        BackendSynthMouse(Window, TBackendMouse::Release, x, y);
        Settle();
    }
    std::vector<std::pair<UINT, WPARAM>> KeyMessages() const {
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const Seen& s : Rec.Log)
            if (s.Message >= WM_KEYFIRST && s.Message <= WM_KEYLAST) out.push_back({s.Message, s.WParam});
        return out;
    }
    HWND Window = nullptr;
};

TEST_F(BackendInputTest, KeysFromQtGiveTheirCodes) {
    using M = std::pair<UINT, WPARAM>;
    struct Case {
        const char* Keys;
        std::vector<M> Expected;
    };
    const std::vector<Case> cases = {
        {"a", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"5", {{WM_KEYDOWN, '5'}, {WM_CHAR, '5'}, {WM_KEYUP, '5'}}},
        {"Return", {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"Escape", {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}},
        {"Tab", {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
        {"Backspace", {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"Left", {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
        {"Down", {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}},
        {"F1", {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}}},
        {"F12", {{WM_KEYDOWN, VK_F12}, {WM_KEYUP, VK_F12}}},
        {"Ctrl+A",
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, 'A'},
          {WM_CHAR, 1},
          {WM_KEYUP, 'A'},
          {WM_KEYUP, VK_CONTROL}}},
        {"Ctrl+R",
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, 'R'},
          {WM_CHAR, 18},
          {WM_KEYUP, 'R'},
          {WM_KEYUP, VK_CONTROL}}},
        {"Ctrl+Z",
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, 'Z'},
          {WM_CHAR, 26},
          {WM_KEYUP, 'Z'},
          {WM_KEYUP, VK_CONTROL}}},
        {"Shift+B",
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT}}},
        {"Shift+2",
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '2'}, {WM_CHAR, '@'}, {WM_KEYUP, '2'}, {WM_KEYUP, VK_SHIFT}}},
        {"Alt+F",
         {{WM_SYSKEYDOWN, VK_MENU},
          {WM_SYSKEYDOWN, 'F'},
          {WM_SYSCHAR, 'f'},
          {WM_SYSKEYUP, 'F'},
          {WM_KEYUP, VK_MENU}}},
        {"Ctrl+Shift+Tab",
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, VK_SHIFT},
          {WM_KEYDOWN, VK_TAB},
          {WM_KEYUP, VK_TAB},
          {WM_KEYUP, VK_SHIFT},
          {WM_KEYUP, VK_CONTROL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        Rec.Clear();
        ASSERT_TRUE(BackendSynthKeys(Window, c.Keys));
        Settle();
        EXPECT_EQ(KeyMessages(), c.Expected);
    }
}

TEST_F(BackendInputTest, InputMethodTextBecomesCharacters) {
    ASSERT_TRUE(
        BackendSynthInputMethod(Window, "\xE4\xB8\xAD\xE6\x96\x87\xE4\xBF\xA1\xE9\x81\x93")); // 中文信道
    Settle();
    std::vector<WPARAM> chars;
    for (const Seen& s : Rec.Log)
        if (s.Message == WM_CHAR) chars.push_back(s.WParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{0x4E2D, 0x6587, 0x4FE1, 0x9053}));
}

TEST_F(BackendInputTest, MouseButtonsAndWheel) {
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 10, 50, 40, Window);
    HWND dbl = Make(WS_CHILD | WS_VISIBLE, 80, 10, 50, 40, Window, 0, RecordingDblClass());
    Settle();
    Rec.Clear();
    ClickAt(30, 20);
    const Seen* down = Rec.Find(WM_LBUTTONDOWN, child);
    ASSERT_TRUE(down);
    EXPECT_EQ(GET_X_LPARAM(down->LParam), 10); // the child's client coordinates
    EXPECT_EQ(GET_Y_LPARAM(down->LParam), 10);
    EXPECT_EQ(down->WParam, MK_LBUTTON);
    EXPECT_TRUE(Rec.Find(WM_LBUTTONUP, child));
    // A double click as Qt delivers it: press, release, press, its double click, release. The
    // second press is the double click for the class that asks for them (a press for others);
    // Qt's double-click event adds no third press.
    for (HWND target : {child, dbl}) {
        ClockAdvanceMs(1000);
        Rec.Clear();
        int x = target == child ? 30 : 90;
        BackendSynthMouse(Window, TBackendMouse::Press, x, 20);
        BackendSynthMouse(Window, TBackendMouse::Release, x, 20);
        ClockAdvanceMs(100);
        BackendSynthMouse(Window, TBackendMouse::Press, x, 20);
        BackendSynthMouse(Window, TBackendMouse::DoubleClick, x, 20);
        BackendSynthMouse(Window, TBackendMouse::Release, x, 20);
        Settle();
        EXPECT_EQ(Rec.Count(WM_LBUTTONDBLCLK, target), target == dbl ? 1 : 0);
        EXPECT_EQ(Rec.Count(WM_LBUTTONDOWN, target), target == dbl ? 1 : 2);
        EXPECT_EQ(Rec.Count(WM_LBUTTONUP, target), 2);
    }
    Rec.Clear();
    SetFocus(child);
    BackendSynthMouse(Window, TBackendMouse::Press, 5, 5, 1);
    BackendSynthMouse(Window, TBackendMouse::Release, 5, 5, 1);
    BackendSynthWheel(Window, 5, 5, -120);
    Settle();
    EXPECT_TRUE(Rec.Find(WM_RBUTTONDOWN, Window));
    EXPECT_TRUE(Rec.Find(WM_CONTEXTMENU, Window));
    const Seen* wheel = Rec.Find(WM_MOUSEWHEEL, child);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->WParam), -120);
    EXPECT_EQ(GET_X_LPARAM(wheel->LParam), 205); // screen coordinates
    // Leaving the surface ends mouse tracking.
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = Window;
    BackendSynthMouse(Window, TBackendMouse::Move, 5, 5);
    Settle();
    TrackMouseEvent(&tme);
    Rec.Clear();
    BackendSynthLeave(Window);
    Settle();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE, Window), 1);
}

// The modifiers each key and mouse event carries overrule a key state that missed a press or a
// release; the correction comes in the order of the input, after the keys read before it.
TEST_F(BackendInputTest, TheModifiersAnEventCarriesOverruleTheKeyState) {
    using M = std::pair<UINT, WPARAM>;
    struct Case {
        const char* Name;
        UINT TableOnly;          // pressed as far as our key state knows, never on the keyboard
        bool ReadFirst;          // and read before the next key comes
        const char* DisplayOnly; // held on the keyboard, the press went elsewhere
        const char* Keys;
        std::vector<M> Expected;
        int Modifier;      // the modifier looked at when the typed key is read,
        bool HeldWhenRead; // held then (on the left) or not
    };
    const Case cases[] = {
        {"Alt released elsewhere",
         VK_MENU,
         true,
         "",
         "7",
         {{WM_KEYDOWN, '7'}, {WM_CHAR, '7'}, {WM_KEYUP, '7'}},
         VK_MENU,
         false},
        {"Ctrl released elsewhere",
         VK_CONTROL,
         true,
         "",
         "a",
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}},
         VK_CONTROL,
         false},
        {"Alt released elsewhere, its press not read yet",
         VK_MENU,
         false,
         "",
         "7",
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_KEYDOWN, '7'}, {WM_CHAR, '7'}, {WM_KEYUP, '7'}},
         VK_MENU,
         false},
        {"Shift pressed elsewhere",
         0,
         false,
         "Down:Shift",
         "a",
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}},
         VK_SHIFT,
         true},
    };
    const int left[] = {VK_LSHIFT, VK_LCONTROL, VK_LMENU};
    auto leftOf = [&](int vk) { return left[vk == VK_SHIFT ? 0 : vk == VK_CONTROL ? 1 : 2]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<bool, bool>> seen; // the modifier and its left key, when a key is read
        Rec.Handler = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
            if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && w != WPARAM(VK_MENU) && w != WPARAM(VK_CONTROL))
                seen.push_back({GetKeyState(c.Modifier) < 0, GetKeyState(leftOf(c.Modifier)) < 0});
            return false;
        };
        Rec.Clear();
        if (c.TableOnly) WinInputKey(c.TableOnly, false, true);
        if (c.ReadFirst) {
            Settle();
            Rec.Clear();
        }
        ASSERT_TRUE(BackendSynthKeys(nullptr, c.DisplayOnly));
        ASSERT_TRUE(BackendSynthKeys(Window, c.Keys));
        Settle();
        EXPECT_EQ(KeyMessages(), c.Expected);
        EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{c.HeldWhenRead, c.HeldWhenRead}}));
        EXPECT_EQ(GetKeyState(c.Modifier) < 0, c.HeldWhenRead);
        EXPECT_EQ(GetAsyncKeyState(c.Modifier) < 0, c.HeldWhenRead);
        Rec.Handler = nullptr;
        if (c.HeldWhenRead) {
            ASSERT_TRUE(BackendSynthKeys(Window, "Up:Shift"));
        }
        Settle();
    }
    // A click without Ctrl, when Ctrl's release never came.
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 10, 50, 40, Window);
    WinInputKey(VK_CONTROL, false, true);
    Settle();
    Rec.Clear();
    ClickAt(30, 20);
    const Seen* down = Rec.Find(WM_LBUTTONDOWN, child);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->WParam, MK_LBUTTON);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// Alt+F4 closes a window between the press of Alt and its release; the release goes to the closed
// window, to the window manager that did the closing, to nothing or to the window activated next,
// in the order a display delivers it. Alt is up afterwards: a digit types into an edit, and Enter
// answers a message box (also the question that the window manager's Alt+F4 on the main window
// asks).
TEST_F(BackendInputTest, AKeyReleasedAfterItsWindowClosedLeavesNoKeyDown) {
    HWND main = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, 0, nullptr, "Main");
    HWND edit = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, 24, main, 0, "EDIT", "");
    // Enter on a box that shows over the main window; one that does not answer is cancelled. The
    // main window asks such a question when it is to close.
    int idle = 0;
    int closeAnswer = 0;
    Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (h == main && m == WM_CLOSE) {
            idle = 0;
            closeAnswer = MessageBoxA(main, "Exit?", "KOV-571", MB_OKCANCEL);
            return true;
        }
        if (h != main || m != WM_ENTERIDLE) return false;
        auto box = reinterpret_cast<HWND>(l);
        if (++idle == 1)
            EXPECT_TRUE(BackendSynthKeys(box, "Return"));
        else
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        r = 0;
        return true;
    };
    auto answerWithEnter = [&] {
        idle = 0;
        return MessageBoxA(main, "Exit?", "KOV-571", MB_OKCANCEL);
    };
    // What a release that came nowhere leaves is known at the next event or activation.
    auto check = [&] {
        SetFocus(edit);
        SetWindowTextA(edit, "");
        EXPECT_TRUE(BackendSynthKeys(main, "7"));
        Settle();
        char text[16] = {};
        GetWindowTextA(edit, text, int(sizeof text));
        EXPECT_STREQ(text, "7");
        EXPECT_GE(GetKeyState(VK_MENU), 0);
        EXPECT_GE(GetKeyState(VK_LMENU), 0);
        EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
        EXPECT_EQ(answerWithEnter(), IDOK);
        EXPECT_GE(GetKeyState(VK_F4), 0);
        EXPECT_GE(GetAsyncKeyState(VK_F4), 0);
    };

    struct Case {
        const char* Name;
        std::function<void(HWND dialog)> Steps;
    };
    const Case cases[] = {
        {"the window manager closes it and keeps the release",
         [](HWND dialog) {
             BackendSynthKeys(dialog, "Down:Alt");
             BackendSynthClose(dialog); // on F4, which it took
             BackendSynthKeys(nullptr, "Up:Alt");
             Settle();
         }},
        {"it closes on Alt+F4, the releases reached it before",
         [](HWND dialog) {
             BackendSynthKeys(dialog, "Down:Alt Down:F4 Up:F4 Up:Alt");
             Settle();
         }},
        {"it closes on Alt+F4, the releases reach nothing of ours",
         [](HWND dialog) {
             BackendSynthKeys(dialog, "Down:Alt Down:F4");
             Settle();
             BackendSynthKeys(nullptr, "Up:F4 Up:Alt");
         }},
        {"it closes on Alt+F4, the releases reach the main window",
         [main](HWND dialog) {
             BackendSynthKeys(dialog, "Down:Alt Down:F4");
             Settle();
             BackendSynthKeys(main, "Up:F4 Up:Alt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 150, 150, 200, 120, main, 0,
                           nullptr, "About");
        SetActiveWindow(dialog);
        Settle();
        ASSERT_EQ(GetActiveWindow(), dialog);
        c.Steps(dialog);
        Settle();
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(GetActiveWindow(), main);
        check();
    }

    // The window manager's Alt+F4 on the main window: the window asks whether to close; the
    // release of Alt went to the window manager.
    SetActiveWindow(main);
    Settle();
    BackendSynthKeys(main, "Down:Alt");
    BackendSynthClose(main);
    BackendSynthKeys(nullptr, "Up:Alt");
    Settle();
    EXPECT_EQ(closeAnswer, IDOK);
    Rec.Handler = nullptr;
}

} // namespace

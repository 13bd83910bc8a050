// Input through the display's door: key messages with their codes and flags, the characters
// TranslateMessage makes, the key state, the keyboard layout calls, mouse messages in the client
// and non-client areas, double clicks, capture, activation by click and mouse tracking.
#include <gtest/gtest.h>

#include <functional>

#include "platform/winapi/WinBackendInterface.h"
#include "tests/winapi/WinTestSupport.h"

using namespace wintest;

namespace {

// Each input test starts with one visible 200×150 popup at screen (100,100) that holds the focus,
// and with an empty record. The popup has no frame, so its client origin is its screen corner:
// screen (150,150) arrives as client (50,50), and screen (130,118) as client x 30.
class WinInputTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        Window = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
        SetFocus(Window);
        // Pumping before the clear drains the messages that creating and focusing the window
        // produced, so each test's record holds only what its own input causes.
        PumpAll();
        Rec.Clear();
    }
    // The keyboard messages the focus window got, as (message, wParam).
    std::vector<std::pair<UINT, WPARAM>> KeyMessages() const {
        std::vector<std::pair<UINT, WPARAM>> out;
        // Keeps every message in the WM_KEYFIRST..WM_KEYLAST range, in log order and from every
        // window. That covers key down and up, WM_CHAR and the WM_SYS variants, but not mouse or
        // focus messages.
        for (const Seen& s : Rec.Log)
            if (s.Message >= WM_KEYFIRST && s.Message <= WM_KEYLAST) out.push_back({s.Message, s.WParam});
        return out;
    }
    HWND Window = nullptr;
};

// One injected key event. The extended flag defaults to false and is passed to WinInputKey as it
// stands.
struct Key {
    UINT Vk;
    bool Down;
    bool Extended = false;
};

// Each case feeds its keys and compares the key-range messages with a list of (message, wParam).
// Arrows and function keys expect no WM_CHAR. Ctrl with a letter expects its control code: Ctrl+A
// gives 1, Ctrl+Z 26 and Ctrl+Shift+C 3. Alt turns the messages into their WM_SYS forms.
TEST_F(WinInputTest, KeysGiveTheirMessagesAndCharacters) {
    using M = std::pair<UINT, WPARAM>;
    struct Case {
        const char* Name;
        std::vector<Key> Keys;
        std::vector<M> Expected;
    };
    // In the Alt+F and Alt+Shift+X cases the closing Alt release is expected as WM_KEYUP, but in
    // "Alt alone" it is expected as WM_SYSKEYUP. The keypad case presses two keys and never
    // releases them.
    const std::vector<Case> cases = {
        {"letter", {{'A', true}, {'A', false}}, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"digit", {{'7', true}, {'7', false}}, {{WM_KEYDOWN, '7'}, {WM_CHAR, '7'}, {WM_KEYUP, '7'}}},
        {"Enter",
         {{VK_RETURN, true}, {VK_RETURN, false}},
         {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"Esc",
         {{VK_ESCAPE, true}, {VK_ESCAPE, false}},
         {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}},
        {"Tab", {{VK_TAB, true}, {VK_TAB, false}}, {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
        {"Backspace",
         {{VK_BACK, true}, {VK_BACK, false}},
         {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"arrow", {{VK_LEFT, true}, {VK_LEFT, false}}, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
        {"F1", {{VK_F1, true}, {VK_F1, false}}, {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}}},
        {"F12", {{VK_F12, true}, {VK_F12, false}}, {{WM_KEYDOWN, VK_F12}, {WM_KEYUP, VK_F12}}},
        {"F10 is a system key",
         {{VK_F10, true}, {VK_F10, false}},
         {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
        {"Shift+letter",
         {{VK_SHIFT, true}, {'B', true}, {'B', false}, {VK_SHIFT, false}},
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT}}},
        {"Shift+digit",
         {{VK_SHIFT, true}, {'2', true}, {'2', false}, {VK_SHIFT, false}},
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '2'}, {WM_CHAR, '@'}, {WM_KEYUP, '2'}, {WM_KEYUP, VK_SHIFT}}},
        {"Shift+punctuation",
         {{VK_SHIFT, true}, {VK_OEM_1, true}, {VK_OEM_1, false}, {VK_SHIFT, false}},
         {{WM_KEYDOWN, VK_SHIFT},
          {WM_KEYDOWN, VK_OEM_1},
          {WM_CHAR, ':'},
          {WM_KEYUP, VK_OEM_1},
          {WM_KEYUP, VK_SHIFT}}},
        {"Ctrl+A",
         {{VK_CONTROL, true}, {'A', true}, {'A', false}, {VK_CONTROL, false}},
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, 'A'},
          {WM_CHAR, 1},
          {WM_KEYUP, 'A'},
          {WM_KEYUP, VK_CONTROL}}},
        {"Ctrl+Z",
         {{VK_CONTROL, true}, {'Z', true}, {'Z', false}, {VK_CONTROL, false}},
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, 'Z'},
          {WM_CHAR, 26},
          {WM_KEYUP, 'Z'},
          {WM_KEYUP, VK_CONTROL}}},
        {"Ctrl+Shift+C",
         {{VK_CONTROL, true},
          {VK_SHIFT, true},
          {'C', true},
          {'C', false},
          {VK_SHIFT, false},
          {VK_CONTROL, false}},
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, VK_SHIFT},
          {WM_KEYDOWN, 'C'},
          {WM_CHAR, 3},
          {WM_KEYUP, 'C'},
          {WM_KEYUP, VK_SHIFT},
          {WM_KEYUP, VK_CONTROL}}},
        {"Alt+F",
         {{VK_MENU, true}, {'F', true}, {'F', false}, {VK_MENU, false}},
         {{WM_SYSKEYDOWN, VK_MENU},
          {WM_SYSKEYDOWN, 'F'},
          {WM_SYSCHAR, 'f'},
          {WM_SYSKEYUP, 'F'},
          {WM_KEYUP, VK_MENU}}},
        {"Alt alone",
         {{VK_MENU, true}, {VK_MENU, false}},
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}}},
        {"Alt+Shift+X",
         {{VK_MENU, true}, {VK_SHIFT, true}, {'X', true}, {'X', false}, {VK_SHIFT, false}, {VK_MENU, false}},
         {{WM_SYSKEYDOWN, VK_MENU},
          {WM_SYSKEYDOWN, VK_SHIFT},
          {WM_SYSKEYDOWN, 'X'},
          {WM_SYSCHAR, 'X'},
          {WM_SYSKEYUP, 'X'},
          {WM_SYSKEYUP, VK_SHIFT},
          {WM_KEYUP, VK_MENU}}},
        {"Ctrl+Alt types nothing",
         {{VK_CONTROL, true},
          {VK_MENU, true},
          {'Q', true},
          {'Q', false},
          {VK_MENU, false},
          {VK_CONTROL, false}},
         {{WM_KEYDOWN, VK_CONTROL},
          {WM_KEYDOWN, VK_MENU},
          {WM_KEYDOWN, 'Q'},
          {WM_KEYUP, 'Q'},
          {WM_KEYUP, VK_MENU},
          {WM_KEYUP, VK_CONTROL}}},
        {"Caps Lock",
         {{VK_CAPITAL, true},
          {VK_CAPITAL, false},
          {'K', true},
          {'K', false},
          {VK_CAPITAL, true},
          {VK_CAPITAL, false}},
         {{WM_KEYDOWN, VK_CAPITAL},
          {WM_KEYUP, VK_CAPITAL},
          {WM_KEYDOWN, 'K'},
          {WM_CHAR, 'K'},
          {WM_KEYUP, 'K'},
          {WM_KEYDOWN, VK_CAPITAL},
          {WM_KEYUP, VK_CAPITAL}}},
        {"keypad",
         {{VK_NUMPAD5, true}, {VK_DECIMAL, true}},
         {{WM_KEYDOWN, VK_NUMPAD5}, {WM_CHAR, '5'}, {WM_KEYDOWN, VK_DECIMAL}, {WM_CHAR, '.'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The clear runs per case, so the release messages sent at the end of the previous case
        // never reach this comparison.
        Rec.Clear();
        for (const Key& k : c.Keys) {
            // The messages are pumped after each key, so the expected order is the order in which
            // each key's messages are read before the next key is queued.
            WinInputKey(k.Vk, k.Extended, k.Down);
            PumpAll();
        }
        EXPECT_EQ(KeyMessages(), c.Expected);
        // Nothing stays pressed from one case to the next.
        WinInputKey(VK_NUMPAD5, false, false);
        WinInputKey(VK_DECIMAL, false, false);
        PumpAll();
    }
}

// Each key lParam follows the Win32 layout: bits 0-15 repeat count, 16-23 scan code, 24 extended,
// 29 context (Alt held), 30 previous state, 31 transition. For example, 0xC01E0001 is repeat 1,
// scan 0x1E, with the previous-down and transition bits set.
TEST_F(WinInputTest, KeyMessageFlags) {
    WinInputKey('A', false, true);
    WinInputKey('A', false, true); // auto-repeat
    WinInputKey('A', false, false);
    WinInputKey(VK_RIGHT, false, true);
    WinInputKey(VK_MENU, false, true);
    WinInputKey(VK_F4, false, true);
    WinInputKey(VK_F4, false, false);
    WinInputKey(VK_MENU, false, false);
    WinInputKey(VK_RIGHT, false, false);
    // The handler claims WM_SYSKEYDOWN, so default processing never acts on Alt+F4. It is
    // installed after all keys are queued but before the pump, which is when the messages are
    // dispatched.
    Rec.Handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        return m == WM_SYSKEYDOWN;
    }; // no Alt+F4 close
    PumpAll();
    std::vector<DWORD> flags;
    // WM_CHAR is skipped, so the nine entries match the nine key events queued above, one for one.
    // The auto-repeat press counts as its own entry.
    for (const Seen& s : Rec.Log)
        if (s.Message != WM_CHAR && s.Message >= WM_KEYFIRST && s.Message <= WM_KEYLAST)
            flags.push_back(DWORD(s.LParam));
    ASSERT_EQ(flags.size(), 9u);
    EXPECT_EQ(flags[0], 0x001E0001u); // A down: scan 0x1E, first press
    EXPECT_EQ(flags[1], 0x401E0001u); // repeat: previous state down
    EXPECT_EQ(flags[2], 0xC01E0001u); // up: previous down, transition
    EXPECT_EQ(flags[3], 0x014D0001u); // right arrow: extended
    EXPECT_EQ(flags[4], 0x20380001u); // Alt: context bit
    EXPECT_EQ(flags[5], 0x203E0001u); // F4 with Alt
    // F4 released with Alt still down: 0xE03E0001 sets bits 31, 30 and 29, meaning transition,
    // previously down and context.
    EXPECT_EQ(flags[6], 0xE03E0001u);
    // Only the upper 16 bits are compared, so the repeat count of the Alt release goes unchecked.
    // 0xC0380000 has no context bit (29), as a plain key up has.
    EXPECT_EQ(flags[7] & 0xFFFF0000u, 0xC0380000u); // Alt up after a key: a plain key up
    // Right arrow up, 0xC14D0001, keeps the extended bit 24 next to the release bits.
    EXPECT_EQ(flags[8], 0xC14D0001u);
}

// Text goes in through WinInputText. It is expected as one WM_KEYDOWN of VK_PROCESSKEY followed by
// one WM_CHAR per code point. The character beyond the BMP arrives whole as 0x20000, not as a
// surrogate pair.
TEST_F(WinInputTest, InputMethodTextArrivesAsCharacters) {
    const std::u32string text = U"\u4E2D\u6587\U00020000"; // two ideographs and one beyond the BMP
    WinInputText(text);
    PumpAll();
    std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, VK_PROCESSKEY}, {WM_CHAR, 0x4E2D}, {WM_CHAR, 0x6587}, {WM_CHAR, 0x20000}};
    EXPECT_EQ(KeyMessages(), expected);
    // Text the display types where the layout would type something else wins for that key.
    Rec.Clear();
    // The fourth argument is the text this key types. The expected WM_CHAR is 0xE4 from that text,
    // whatever the layout maps VK_OEM_7 to.
    WinInputKey(VK_OEM_7, false, true, U"\u00E4");
    WinInputKey(VK_OEM_7, false, false);
    PumpAll();
    expected = {{WM_KEYDOWN, VK_OEM_7}, {WM_CHAR, 0xE4}, {WM_KEYUP, VK_OEM_7}};
    EXPECT_EQ(KeyMessages(), expected);
}

// The asynchronous state changes as soon as input is injected. GetKeyState changes only once the
// key's message has been retrieved from the queue.
TEST_F(WinInputTest, KeyStateFollowsRetrievalAsyncStateFollowsInput) {
    WinInputKey(VK_SHIFT, false, true);
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000); // not retrieved yet
    MSG m;
    // Removing the queued Shift message is what moves the retrieved key state. After that, both
    // VK_SHIFT and the side-specific VK_LSHIFT report down, and GetKeyboardState shows bit 0x80.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    EXPECT_TRUE(GetKeyState(VK_LSHIFT) & 0x8000);
    BYTE state[256];
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0x80);
    WinInputKey(VK_SHIFT, false, false);
    PumpAll();
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    // Toggle keys keep their toggled bit.
    WinInputKey(VK_NUMLOCK, false, true);
    WinInputKey(VK_NUMLOCK, false, false);
    PumpAll();
    // Bit 0 of GetKeyState is the toggle bit. One press and release of Num Lock reads 1, and a
    // second reads 0, so this expects Num Lock to start off.
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
    WinInputKey(VK_NUMLOCK, false, true);
    WinInputKey(VK_NUMLOCK, false, false);
    PumpAll();
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
    // The async "pressed since" bit is reported once.
    WinInputKey('Q', false, true);
    WinInputKey('Q', false, false);
    // The key was pressed and released with no query in between, so the high bit is clear and only
    // bit 0 is set, giving 1. The second call returns 0 because the bit is reported only once.
    EXPECT_EQ(GetAsyncKeyState('Q'), 1);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0);
    // Mouse buttons are keys too.
    WinInputMouseButton(POINT{150, 150}, TWinMouseButton::Right, true);
    EXPECT_TRUE(GetAsyncKeyState(VK_RBUTTON) & 0x8000);
    PumpAll();
    EXPECT_TRUE(GetKeyState(VK_RBUTTON) & 0x8000);
    WinInputMouseButton(POINT{150, 150}, TWinMouseButton::Right, false);
    PumpAll();
    EXPECT_FALSE(GetKeyState(VK_RBUTTON) & 0x8000);
}

// A release that no window of ours takes (its window closed before it was read, or none is
// active) still releases the key or button.
TEST_F(WinInputTest, ReleasesForAWindowThatIsGoneStillReleaseTheKey) {
    // Each case runs steps that end with the dialog destroyed and a key or button let go.
    // Afterwards neither GetKeyState nor GetAsyncKeyState may be negative, which would mean the
    // high "down" bit is still set.
    struct Case {
        const char* Name;
        std::function<void(HWND dialog)> Steps;
        int Vk;
    };
    const Case cases[] = {
        {"read after Alt+F4 closed the window",
         [](HWND) {
             // All four Alt+F4 events are queued before one pump. The test then expects the dialog
             // to be gone, so the F4 and Alt releases are read after their window closed.
             for (Key k : {Key{VK_MENU, true}, Key{VK_F4, true}, Key{VK_F4, false}, Key{VK_MENU, false}})
                 WinInputKey(k.Vk, false, k.Down);
             PumpAll();
         },
         VK_MENU},
        {"while no window is active",
         [](HWND dialog) {
             WinInputKey(VK_MENU, false, true);
             PumpAll();
             // The dialog is destroyed and activation cleared before the Alt release is queued. No
             // pump follows, so the release must reach both key states without any message being
             // retrieved.
             DestroyWindow(dialog);
             SetActiveWindow(nullptr);
             WinInputKey(VK_MENU, false, false);
         },
         VK_MENU},
        {"a button released outside our windows",
         [](HWND dialog) {
             // The dialog covers screen (200,150) to (360,270), so (260,210) is inside it. (5,5)
             // lies outside every window of the test.
             const POINT inside{260, 210}, outside{5, 5};
             WinInputMouseMove(inside);
             WinInputMouseButton(inside, TWinMouseButton::Left, true);
             PumpAll();
             // A negative value means the button-down was read before the dialog is destroyed.
             EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
             DestroyWindow(dialog);
             WinInputMouseMove(outside);
             WinInputMouseButton(outside, TWinMouseButton::Left, false);
             PumpAll();
         },
         VK_LBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The dialog is created owned by the fixture window and activated afresh for each case,
        // since every case destroys it.
        HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 200, 150, 160, 120, Window);
        SetActiveWindow(dialog);
        PumpAll();
        c.Steps(dialog);
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_GE(GetKeyState(c.Vk), 0);
        EXPECT_GE(GetAsyncKeyState(c.Vk), 0);
        // F4 is checked in every case, including the cases that never press it.
        EXPECT_GE(GetKeyState(VK_F4), 0);
        // For Alt, the left-side code VK_LMENU must also read released, not only the generic
        // VK_MENU.
        if (c.Vk == VK_MENU) {
            EXPECT_GE(GetKeyState(VK_LMENU), 0);
        }
    }
}

// VkKeyScanA returns the virtual key in the low byte and the shift state in the high byte: 0x100
// for Shift, 0x200 for Ctrl. So '!' is 0x100|'1', and control character 0x01 is 0x200|'A'.
TEST_F(WinInputTest, LayoutConversions) {
    struct Case {
        char Ch;
        SHORT Scan;
    };
    const std::vector<Case> vkScan = {{'a', 'A'},
                                      {'A', 0x100 | 'A'},
                                      {'1', '1'},
                                      {'!', 0x100 | '1'},
                                      {'\r', VK_RETURN},
                                      {' ', VK_SPACE},
                                      {':', 0x100 | VK_OEM_1},
                                      {'/', VK_OEM_2},
                                      {'\x01', 0x200 | 'A'},
                                      {'\x1b', VK_ESCAPE}};
    for (const Case& c : vkScan) {
        SCOPED_TRACE(int(c.Ch));
        EXPECT_EQ(VkKeyScanA(c.Ch), c.Scan);
    }
    // A character the layout cannot type, here byte 0xE9, is expected to give -1.
    EXPECT_EQ(VkKeyScanA(char(0xE9)), -1);
    struct MapCase {
        UINT Code;
        UINT Type;
        UINT Expected;
    };
    // Scan code 0x36 maps to the generic VK_SHIFT under MAPVK_VSC_TO_VK but to the side-specific
    // VK_RSHIFT under MAPVK_VSC_TO_VK_EX. MAPVK_VK_TO_CHAR gives 0 for F1, which types nothing.
    const std::vector<MapCase> maps = {
        {'A', MAPVK_VK_TO_VSC, 0x1E},          {VK_RETURN, MAPVK_VK_TO_VSC, 0x1C},
        {VK_LEFT, MAPVK_VK_TO_VSC, 0x4B},      {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
        {VK_F12, MAPVK_VK_TO_VSC, 0x58},       {0x1E, MAPVK_VSC_TO_VK, 'A'},
        {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},     {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
        {0x4B, MAPVK_VSC_TO_VK, VK_LEFT},      {'A', MAPVK_VK_TO_CHAR, 'A'},
        {VK_OEM_COMMA, MAPVK_VK_TO_CHAR, ','}, {VK_F1, MAPVK_VK_TO_CHAR, 0},
    };
    for (const MapCase& c : maps) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(MapVirtualKeyA(c.Code, c.Type), c.Expected);
    }
}

// With the focus cleared but the window still active, a plain 'A' is expected as WM_SYSKEYDOWN,
// WM_SYSCHAR and WM_SYSKEYUP, although no Alt is held.
TEST_F(WinInputTest, KeysWithoutFocusGoToTheActiveWindowAsSystemKeys) {
    SetFocus(nullptr);
    EXPECT_EQ(GetActiveWindow(), Window);
    WinInputKey('A', false, true);
    WinInputKey('A', false, false);
    PumpAll();
    std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_SYSKEYDOWN, 'A'}, {WM_SYSCHAR, 'a'}, {WM_SYSKEYUP, 'A'}};
    EXPECT_EQ(KeyMessages(), expected);
}

// Keys queued before the focus moves go to the window that has the focus when they are read.
TEST_F(WinInputTest, KeysGoToTheFocusOfTheMomentTheyAreRead) {
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, Window);
    PumpAll();
    Rec.Clear();
    WinInputKey('A', false, true);
    WinInputKey('A', false, false);
    // Both key events are queued before the focus moves, and the pump runs only afterwards. The
    // child must therefore get all three messages.
    SetFocus(child);
    PumpAll();
    std::vector<HWND> targets;
    for (const Seen& s : Rec.Log)
        if (s.Message == WM_KEYDOWN || s.Message == WM_CHAR || s.Message == WM_KEYUP) targets.push_back(s.Window);
    EXPECT_EQ(targets, (std::vector<HWND>{child, child, child}));
}

// ---- Mouse ------------------------------------------------------------------------------------------

TEST_F(WinInputTest, DoubleClicksOnlyForClassesThatAskForThem) {
    // The cases expect dbl, built with RecordingDblClass(), to produce double clicks, and the
    // fixture window not to.
    HWND dbl = Make(WS_POPUP | WS_VISIBLE, 400, 100, 50, 50, nullptr, 0, RecordingDblClass());
    struct Case {
        const char* Name;
        HWND Target;
        POINT Where;
        std::vector<DWORD> Gaps; // ms before each click after the first
        std::vector<UINT> Downs;
    };
    // The time limit is inclusive: a 500 ms gap still makes a double click, and 501 ms does not. A
    // third click after a double click starts a new pair, so four clicks give down, dblclk, down,
    // dblclk.
    const std::vector<Case> cases = {
        {"plain class", Window, {150, 150}, {100}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"double-click class", dbl, {420, 120}, {100}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"too slow", dbl, {420, 120}, {501}, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"just in time", dbl, {420, 120}, {500}, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"third click starts over",
         dbl,
         {420, 120},
         {100, 100, 100},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 1000 ms advance before each case keeps its first click far from the previous case's
        // last click.
        ClockAdvanceMs(1000);
        Rec.Clear();
        // Runs Gaps.size()+1 clicks. Gaps {100,100,100} gives four clicks, each after the first
        // preceded by a 100 ms advance.
        for (size_t i = 0; i <= c.Gaps.size(); ++i) {
            if (i > 0) ClockAdvanceMs(c.Gaps[i - 1]);
            WinInputMouseButton(c.Where, TWinMouseButton::Left, true);
            WinInputMouseButton(c.Where, TWinMouseButton::Left, false);
            PumpAll();
        }
        std::vector<UINT> downs;
        // Only downs on the case's own target are counted.
        for (const Seen& s : Rec.Log)
            if ((s.Message == WM_LBUTTONDOWN || s.Message == WM_LBUTTONDBLCLK) && s.Window == c.Target)
                downs.push_back(s.Message);
        EXPECT_EQ(downs, c.Downs);
    }
    // Too far apart is no double click either.
    ClockAdvanceMs(1000);
    Rec.Clear();
    WinInputMouseButton(POINT{420, 120}, TWinMouseButton::Left, true);
    WinInputMouseButton(POINT{420, 120}, TWinMouseButton::Left, false);
    // The second click is 3 pixels to the right of the first, with no clock advance, so distance
    // alone rules out the double click.
    WinInputMouseButton(POINT{423, 120}, TWinMouseButton::Left, true);
    WinInputMouseButton(POINT{423, 120}, TWinMouseButton::Left, false);
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_LBUTTONDBLCLK), 0);
}

TEST_F(WinInputTest, ClientAndNonClientMessages) {
    // Subtracting the client origin from (310,340) gives the expected client point (6,17). The
    // caption point (400,310) lies above the client area and is expected with HTCAPTION, in screen
    // coordinates.
    HWND framed = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 150);
    PumpAll();
    Rec.Clear();
    // The client area (client origin at 304, 323).
    WinInputMouseMove(POINT{310, 340});
    // The caption.
    WinInputMouseMove(POINT{400, 310});
    WinInputMouseButton(POINT{400, 310}, TWinMouseButton::Left, true);
    WinInputMouseButton(POINT{400, 310}, TWinMouseButton::Left, false);
    PumpAll();
    const Seen* move = Rec.Find(WM_MOUSEMOVE, framed);
    ASSERT_TRUE(move);
    EXPECT_EQ(GET_X_LPARAM(move->LParam), 6);
    EXPECT_EQ(GET_Y_LPARAM(move->LParam), 17);
    const Seen* ncMove = Rec.Find(WM_NCMOUSEMOVE, framed);
    ASSERT_TRUE(ncMove);
    EXPECT_EQ(ncMove->WParam, WPARAM(HTCAPTION));
    EXPECT_EQ(GET_X_LPARAM(ncMove->LParam), 400); // screen coordinates
    EXPECT_TRUE(Rec.Find(WM_NCLBUTTONDOWN, framed));
    EXPECT_TRUE(Rec.Find(WM_NCLBUTTONUP, framed));
    // A non-client double click needs no class style.
    ClockAdvanceMs(100);
    Rec.Clear();
    WinInputMouseButton(POINT{400, 310}, TWinMouseButton::Left, true);
    PumpAll();
    EXPECT_TRUE(Rec.Find(WM_NCLBUTTONDBLCLK, framed));
    WinInputMouseButton(POINT{400, 310}, TWinMouseButton::Left, false);
    PumpAll();
    // The bottom-right corner of a sizable frame.
    EXPECT_EQ(SendMessageA(framed, WM_NCHITTEST, 0, MAKELPARAM(499, 449)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageA(framed, WM_NCHITTEST, 0, MAKELPARAM(301, 400)), HTLEFT);
}

TEST_F(WinInputTest, ClickActivatesAndSetsTheCursorFirst) {
    HWND other = Make(WS_POPUP | WS_VISIBLE, 400, 100, 50, 50);
    SetActiveWindow(Window);
    PumpAll();
    Rec.Clear();
    // other covers screen (400,100) to (450,150), so (410,110) is its client point (10,10).
    WinInputMouseButton(POINT{410, 110}, TWinMouseButton::Left, true);
    PumpAll();
    // WM_ACTIVATEAPP is left out. In the rest, WM_MOUSEACTIVATE must come first, then activation
    // and focus, and the button-down last.
    std::vector<UINT> seen;
    for (const Seen& s : Rec.Log)
        if (s.Window == other && s.Message != WM_ACTIVATEAPP) seen.push_back(s.Message);
    EXPECT_EQ(seen,
              (std::vector<UINT>{WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN}));
    EXPECT_EQ(GetActiveWindow(), other);
    const Seen* activate = Rec.Find(WM_ACTIVATE, other);
    // The low word of WM_ACTIVATE's wParam says how the window was activated. WA_CLICKACTIVE marks
    // activation by a mouse click.
    EXPECT_EQ(LOWORD(activate->WParam), WA_CLICKACTIVE);
    WinInputMouseButton(POINT{410, 110}, TWinMouseButton::Left, false);
    PumpAll();
    // The cursor question comes with each mouse message.
    Rec.Ignored.erase(WM_SETCURSOR);
    Rec.Clear();
    WinInputMouseMove(POINT{411, 111});
    PumpAll();
    EXPECT_EQ(Rec.Messages(other), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
    const Seen* cursor = Rec.Find(WM_SETCURSOR, other);
    // WM_SETCURSOR's lParam holds the hit-test code in its low word and the mouse message that
    // prompted it in its high word.
    EXPECT_EQ(LOWORD(cursor->LParam), HTCLIENT);
    EXPECT_EQ(HIWORD(cursor->LParam), WM_MOUSEMOVE);
    // A window that eats the activating click does not get it.
    SetActiveWindow(Window);
    PumpAll();
    // For other only, the handler answers MA_NOACTIVATEANDEAT. The activation and the button-down
    // are dropped, while the button-up is still delivered, as the counts below expect.
    Rec.Handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (h != other || m != WM_MOUSEACTIVATE) return false;
        r = MA_NOACTIVATEANDEAT;
        return true;
    };
    Rec.Clear();
    WinInputMouseButton(POINT{410, 110}, TWinMouseButton::Left, true);
    WinInputMouseButton(POINT{410, 110}, TWinMouseButton::Left, false);
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_LBUTTONDOWN, other), 0);
    EXPECT_EQ(Rec.Count(WM_LBUTTONUP, other), 1);
    EXPECT_EQ(GetActiveWindow(), Window);
}

TEST_F(WinInputTest, CaptureGetsEveryMouseMessage) {
    HWND other = Make(WS_POPUP | WS_VISIBLE, 400, 100, 50, 50);
    SetCapture(Window);
    EXPECT_EQ(GetCapture(), Window);
    Rec.Clear();
    // With capture set, a move over other and a move outside every window both go to Window, in
    // its client coordinates: 420-100 = 320 and 10-100 = -90.
    WinInputMouseMove(POINT{420, 120});
    PumpAll();
    WinInputMouseMove(POINT{10, 10}); // outside every window
    PumpAll();
    std::vector<POINT> points;
    for (const Seen& s : Rec.Log)
        if (s.Message == WM_MOUSEMOVE) {
            EXPECT_EQ(s.Window, Window);
            points.push_back(MakePointFromLParam(s.LParam));
        }
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 320); // client coordinates of the capture window
    EXPECT_EQ(points[1].x, -90);
    Rec.Clear();
    // Taking capture for other sends WM_CAPTURECHANGED to the previous holder, Window, with the
    // new holder in lParam. Releasing sends it to other and leaves no capture.
    SetCapture(other);
    EXPECT_TRUE(Rec.Find(WM_CAPTURECHANGED, Window));
    EXPECT_EQ(HWND(Rec.Find(WM_CAPTURECHANGED, Window)->LParam), other);
    ReleaseCapture();
    EXPECT_TRUE(Rec.Find(WM_CAPTURECHANGED, other));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WinInputTest, UnreadMovesMergeIntoTheNewest) {
    // Three moves queued before the button-down are expected as one WM_MOUSEMOVE at client x 30
    // (130-100). The move after the down stays separate at 40.
    WinInputMouseMove(POINT{110, 110});
    WinInputMouseMove(POINT{120, 115});
    WinInputMouseMove(POINT{130, 118});
    WinInputMouseButton(POINT{130, 118}, TWinMouseButton::Left, true);
    WinInputMouseMove(POINT{140, 120});
    PumpAll();
    std::vector<std::pair<UINT, int>> seen;
    for (const Seen& s : Rec.Log)
        if (s.Window == Window && (s.Message == WM_MOUSEMOVE || s.Message == WM_LBUTTONDOWN))
            seen.push_back({s.Message, GET_X_LPARAM(s.LParam)});
    // A move is not merged across a button message, and the merged one keeps the last point.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{WM_MOUSEMOVE, 30}, {WM_LBUTTONDOWN, 30}, {WM_MOUSEMOVE, 40}}));
    // Releases the button so the left button does not stay down when the test ends.
    WinInputMouseButton(POINT{140, 120}, TWinMouseButton::Left, false);
    PumpAll();
}

TEST_F(WinInputTest, DisabledWindowsGetNoClicks) {
    EnableWindow(Window, FALSE);
    EXPECT_FALSE(IsWindowEnabled(Window));
    Rec.Clear();
    // Client point (50,50) of the disabled window. Neither the down nor the up may reach any
    // recorded window.
    WinInputMouseButton(POINT{150, 150}, TWinMouseButton::Left, true);
    WinInputMouseButton(POINT{150, 150}, TWinMouseButton::Left, false);
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(Rec.Count(WM_LBUTTONUP), 0);
    Rec.Clear();
    // Re-enabling is expected to send Window exactly one message, WM_ENABLE.
    EnableWindow(Window, TRUE);
    EXPECT_EQ(Rec.Messages(Window), std::vector<UINT>{WM_ENABLE});
}

TEST_F(WinInputTest, MouseLeaveTracking) {
    HWND other = Make(WS_POPUP | WS_VISIBLE, 400, 100, 50, 50);
    // The pointer is placed over Window before tracking starts, so the leave has something to end.
    WinInputMouseMove(POINT{150, 150});
    PumpAll();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = Window;
    EXPECT_TRUE(TrackMouseEvent(&tme));
    TRACKMOUSEEVENT query;
    query.dwFlags = TME_QUERY;
    // TME_QUERY fills the structure with the tracking currently active: the window and its flags.
    TrackMouseEvent(&query);
    EXPECT_EQ(query.hwndTrack, Window);
    EXPECT_EQ(query.dwFlags, DWORD(TME_LEAVE));
    Rec.Clear();
    WinInputMouseMove(POINT{160, 160}); // still inside
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE), 0);
    // (420,120) is over other and outside Window, so Window gets one leave.
    WinInputMouseMove(POINT{420, 120});
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE, Window), 1);
    // Tracking ends with the leave.
    WinInputMouseMove(POINT{150, 150});
    WinInputMouseMove(POINT{420, 120});
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE, Window), 1);
    // Asking while the pointer is elsewhere reports the leave at once.
    Rec.Clear();
    tme.hwndTrack = Window;
    // The pointer is still at (420,120), outside Window, when tracking restarts. The leave is
    // expected without any further move.
    TrackMouseEvent(&tme);
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE, Window), 1);
    // Leaving every surface ends it too.
    tme.hwndTrack = other;
    TrackMouseEvent(&tme);
    // WinInputMouseLeft reports the pointer leaving all surfaces. It was over other, so other gets
    // its leave.
    WinInputMouseLeft();
    PumpAll();
    EXPECT_EQ(Rec.Count(WM_MOUSELEAVE, other), 1);
}

TEST_F(WinInputTest, WheelGoesToTheFocusAndUpTheParents) {
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, Window);
    SetFocus(child);
    PumpAll();
    Rec.Clear();
    WinInputKey(VK_CONTROL, false, true);
    // Screen (500,500) lies outside both windows, yet the wheel goes to the focused child. wParam
    // carries the delta in its high word and MK_CONTROL from the held Ctrl in its low word, and
    // lParam keeps screen coordinates.
    WinInputMouseWheel(POINT{500, 500}, -WHEEL_DELTA);
    PumpAll();
    const Seen* atChild = Rec.Find(WM_MOUSEWHEEL, child);
    ASSERT_TRUE(atChild);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(atChild->WParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(atChild->WParam), MK_CONTROL);
    EXPECT_EQ(GET_X_LPARAM(atChild->LParam), 500);
    EXPECT_TRUE(Rec.Find(WM_MOUSEWHEEL, Window)); // DefWindowProc passed it on
    // Lets go of Ctrl so it does not stay down after the test.
    WinInputKey(VK_CONTROL, false, false);
    PumpAll();
}

TEST_F(WinInputTest, ContextMenuFromTheRightButtonAndTheKeyboard) {
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, Window);
    SetFocus(child);
    PumpAll();
    Rec.Clear();
    // The child covers screen (110,110) to (160,160), so (120,120) lands in it. The menu message
    // names child in wParam and carries the screen point.
    WinInputMouseButton(POINT{120, 120}, TWinMouseButton::Right, true);
    WinInputMouseButton(POINT{120, 120}, TWinMouseButton::Right, false);
    PumpAll();
    const Seen* menu = Rec.Find(WM_CONTEXTMENU, child);
    ASSERT_TRUE(menu);
    EXPECT_EQ(HWND(menu->WParam), child);
    EXPECT_EQ(GET_X_LPARAM(menu->LParam), 120);
    EXPECT_TRUE(Rec.Find(WM_CONTEXTMENU, Window)); // passed up
    Rec.Clear();
    // Invoked from the Apps key, WM_CONTEXTMENU carries lParam -1, meaning no mouse position.
    WinInputKey(VK_APPS, false, true);
    WinInputKey(VK_APPS, false, false);
    PumpAll();
    menu = Rec.Find(WM_CONTEXTMENU, child);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->LParam, -1);
}

TEST_F(WinInputTest, FocusMessages) {
    HWND a = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, Window);
    HWND b = Make(WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, Window);
    Rec.Clear();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(a), Window);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    std::vector<std::pair<HWND, UINT>> expected = {
        {Window, WM_KILLFOCUS}, {a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
    EXPECT_EQ(Rec.Pairs(), expected);
    // WM_SETFOCUS's wParam is the window that lost the focus, and WM_KILLFOCUS's wParam is the
    // window that gets it. Log[1] is a's set and Log[2] is a's kill.
    EXPECT_EQ(HWND(Rec.Log[1].WParam), Window);
    EXPECT_EQ(HWND(Rec.Log[2].WParam), b);
    // Hiding the focus window hands the focus to its parent; disabling it drops the focus.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), Window);
    SetFocus(a);
    EnableWindow(a, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

} // namespace

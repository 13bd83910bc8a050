// The keys of a tone box, one table for every window that has tone boxes (the channel window's
// tone editors, the channel edit and the batch edit dialogs): Up, Down, PageUp, PageDown and the
// wheel from the tone shown, also one the list lacks or one typed over another, and a text that
// is no tone.
#pragma once

#include <cstring>
#include <string>

#include "platform/classlib/Controls.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinCore.h"

namespace apptest {

// No keys: the wheel turned one notch up or down over the box.
constexpr UINT kWheelUp = 0x10001;
constexpr UINT kWheelDown = 0x10002;

struct TToneKeyCase {
    const char* Tone;  // the box's tone first (its cell's, or the one entered last)
    const char* Typed; // then typed over it; nullptr for nothing
    UINT Key;          // VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, a wheel notch, or VK_RETURN (ends the entry)
    const char* Shown; // the tone the box shows and holds afterwards
};

inline const TToneKeyCase kToneKeyCases[] = {
    // Tones the list lacks: a code and a tone of the picker.
    {"D245I", nullptr, VK_DOWN, "D251I"},
    {"D245I", nullptr, VK_UP, "D145I"},
    {"254.1", nullptr, VK_DOWN, "D023N"},
    {"254.1", nullptr, VK_UP, "250.3"},
    // A tone typed over another: the step starts from the typed one.
    {"D754I", "250.3", VK_DOWN, "D023N"},
    {"D754I", "250.3", VK_UP, "241.8"},
    {"None", "100", VK_UP, "97.4"},
    {"None", "100", VK_DOWN, "103.5"},
    // A text that is no tone is refused: the box keeps its tone, and a step starts from that.
    {"D245I", "D24", VK_RETURN, "D245I"},
    {"67.0", "D2451", VK_RETURN, "67.0"},
    {"D251I", "DI", VK_DOWN, "D261I"},
    {"67.0", "DD", VK_UP, "None"},
    // A page (the list's 16 rows less one: 15 items) from the tone shown, or from where a tone the
    // list lacks would sort, stopping at the list's last item.
    {"D245I", nullptr, VK_NEXT, "D411I"},
    {"254.1", nullptr, VK_PRIOR, "151.4"},
    {"D754I", "250.3", VK_NEXT, "D114N"},
    {"None", "100", VK_NEXT, "167.9"},
    {"D745I", nullptr, VK_NEXT, "D754I"},
    // The wheel: one item a notch.
    {"D245I", nullptr, kWheelDown, "D251I"},
    {"254.1", nullptr, kWheelUp, "250.3"},
    {"D754I", "250.3", kWheelDown, "D023N"},
    {"D245I", "DI", kWheelUp, "D145I"},
};

// A text of the table as typed.
inline std::u32string Keys(const char* text) { return std::u32string(text, text + std::strlen(text)); }

// The case's key pressed and released, or the wheel turned a notch over the box; `pump` runs the
// messages after each.
template <class TPump> void Press(UINT key, TControl* box, TPump pump) {
    if (key == kWheelUp || key == kWheelDown) {
        const POINT p = box->ClientToScreen(POINT{box->GetWidth() / 2, box->GetHeight() / 2});
        WinInputMouseWheel(p, key == kWheelUp ? WHEEL_DELTA : -WHEEL_DELTA);
        pump();
        return;
    }
    WinInputKey(key, false, true);
    pump();
    WinInputKey(key, false, false);
    pump();
}

inline std::string Describe(const TToneKeyCase& c) {
    const char* key = c.Key == VK_UP        ? " Up"
                      : c.Key == VK_DOWN    ? " Down"
                      : c.Key == VK_PRIOR   ? " PageUp"
                      : c.Key == VK_NEXT    ? " PageDown"
                      : c.Key == kWheelUp   ? " wheel up"
                      : c.Key == kWheelDown ? " wheel down"
                                            : " Enter";
    return std::string(c.Tone) + (c.Typed ? std::string(", typed ") + c.Typed : std::string()) + key;
}

} // namespace apptest

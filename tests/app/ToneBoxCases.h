// The keys of a tone box, one table for every window that has tone boxes (the channel window's
// tone editors, the channel edit and the batch edit dialogs): Up and Down from the tone shown,
// also one the list lacks or one typed over another, and a text that is no tone.
#pragma once

#include <cstring>
#include <string>

#include "platform/winapi/WinCore.h"

namespace apptest {

struct TToneKeyCase {
    const char* Tone;  // the box's tone first (its cell's, or the one entered last)
    const char* Typed; // then typed over it; nullptr for nothing
    UINT Key;          // VK_UP, VK_DOWN, or VK_RETURN, which ends the entry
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
};

// A text of the table as typed.
inline std::u32string Keys(const char* text) { return std::u32string(text, text + std::strlen(text)); }

inline std::string Describe(const TToneKeyCase& c) {
    const char* key = c.Key == VK_UP ? " Up" : c.Key == VK_DOWN ? " Down" : " Enter";
    return std::string(c.Tone) + (c.Typed ? std::string(", typed ") + c.Typed : std::string()) + key;
}

} // namespace apptest

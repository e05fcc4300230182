// The browser's keyboard for the emulated PC: KeyboardEvent.code (the key's position) gives the
// PC scan code, KeyboardEvent.key (what the player's layout types) gives the character, as a DOS
// keyboard driver for that layout would have. Plain C++: the page's glue hands the two strings
// over, so the table is tested without a browser.
#pragma once

#include <cstdint>
#include <string_view>

namespace webkeys {

// The PC set-1 make code of the key at KeyboardEvent.code, 0x80 | code for the grey keys sent
// with E0; 0 for keys the PC keyboard lacks (modifiers and locks included).
std::uint8_t ScanForCode(std::string_view code);

struct KeyDown {
    std::string_view code; // KeyboardEvent.code
    std::string_view key;  // KeyboardEvent.key: the character typed, or a key name
    bool shift = false, ctrl = false, alt = false;
    bool altGraph = false; // getModifierState("AltGraph")
    bool numLock = true;
};

// The BIOS key word for a key going down, by the translation the window uses too
// (pckeys::TranslateKey); 0 when it gives none.
std::uint16_t WordForKey(const KeyDown& e);

} // namespace webkeys

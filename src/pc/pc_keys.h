// The key words of the PC/AT BIOS keyboard read: scan code (the key's position) high, character
// low, for plain, Shift, Ctrl and Alt combinations.
#pragma once

#include <cstdint>
#include <string_view>

namespace pckeys {

enum Modifier { kShift = 1, kCtrl = 2, kAlt = 4 };

// The word for the key at PC scan code `scan` (set 1) with the modifiers, as a US layout gives
// it (keypad with Num Lock on, grey cursor keys with character 0); 0 when the BIOS gives none.
std::uint16_t KeyWord(std::uint8_t scan, int modifiers);
// The word for typing character c on a US keyboard (Shift where needed); 0 when none.
std::uint16_t KeyWordForChar(char c);
// The word for a key name: Esc, Enter, Space, Backspace, Tab, Up, Down, Left, Right, Home, End,
// PgUp, PgDn, Ins, Del, F1-F12, Ctrl-Left, Ctrl-Right, Ctrl-C, Ctrl-H, Alt-S, and more of the
// same forms (Ctrl-X, Alt-X, Shift-F1 ...); 0 when unknown.
std::uint16_t KeyWordForName(std::string_view name);

// The code page 437 character a keyboard layout types, given as one UTF-8 character (the text of
// a window's key press, a browser's KeyboardEvent.key); 0 when it is not one printable character
// of the code page. Both the window and the browser read typed characters through it.
std::uint8_t Cp437FromUtf8(std::string_view text);

} // namespace pckeys

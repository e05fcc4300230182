// A key going down on the player's keyboard to the BIOS key word, the same for every front-end:
// the window and the page each say which key it was and what the player's layout typed with it,
// in this one form, and the machine decides what a PC with a DOS keyboard driver for that layout
// would have put in its buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace pckeys {

// A key as a front-end knows it, with nothing of the host's own names left.
struct HostKey {
    // PC set-1 make code of the key's position, 0x80 | code for the grey keys sent with E0
    // (pc_keys.h); 0 for keys the PC keyboard lacks.
    std::uint8_t scan = 0;
    bool shift = false, ctrl = false, alt = false;
    // The layout's third-level shift (right Alt on most layouts). Hosts that report it as Ctrl
    // and Alt as well need not take those off: with AltGr down they are not read.
    bool altGr = false;
    bool numLock = true, capsLock = false;
    // The character the layout typed with these modifiers (one UTF-8 character), empty when the
    // host gave none: a dead key, no layout, or a host that had not said yet.
    std::string_view typed;
    // The ASCII character the layout puts on the key unshifted, lower case for a letter ('z' on
    // the Y key of a German layout), 0 when unknown: the letter Ctrl makes a control character
    // of, and what the key types when no character came with it.
    char layoutKey = 0;
};

// The BIOS key word for the key going down; 0 when it gives none.
//
// - Letters, digits and punctuation take the layout's character when it is one of code page 437
//   (Shift and Caps Lock are the layout's business then); without one, the layout's own key
//   (letters in the case Shift and Caps Lock give, other keys unshifted only), else the US
//   keyboard's character.
// - The key between left Shift and Z on ISO keyboards (0x56) types the layout's character as
//   any other key of the main block does; the US keyboard has no such key, so without a
//   character it gives nothing.
// - AltGr types the layout's character. Where the layout has none (a key without a third level,
//   a character outside the code page, or right Alt on a layout that has no AltGr) it is the
//   Alt key, as the BIOS would read the right Alt.
// - Ctrl with a letter gives the control character of the letter the layout puts there; Alt
//   and the other Ctrl combinations are the key's position as the BIOS reads it.
// - The keypad reads digits with Num Lock on and the cursor functions with it off, Shift
//   reversing it; its grey Enter and / read like the main ones.
std::uint16_t TranslateKey(const HostKey& key);

// Whether TranslateKey would read key.typed: a window whose host sends the typed character
// after the key holds the key back until it comes.
bool TakesTypedCharacter(const HostKey& key);

} // namespace pckeys

// The browser's keys as the game reads them: the key's position gives the scan code, the player's
// layout the character (shifted, AltGr, Ctrl letters), through the translation the window uses
// too (its own cases: test_key_translate.cpp).
#include "frontend/web/web_keys.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One key press and the word expected for it: scan code in the high byte, character in the low
// byte, and 0 when the press gives the game no key.
struct Case {
    const char* what;
    webkeys::KeyDown key;
    std::uint16_t word;
};

// Builds a key press from one letter per modifier, so "cag" sets Ctrl, Alt and AltGr together. The
// letter n works the other way round and turns Num Lock off. Other letters are ignored, and fields
// not named keep the defaults of KeyDown.
webkeys::KeyDown Key(const char* code, const char* key, const char* mods = "") {
    webkeys::KeyDown k;
    k.code = code;
    k.key = key;
    for (const char* m = mods; *m; ++m) {
        switch (*m) {
        case 's': k.shift = true; break;
        case 'c': k.ctrl = true; break;
        case 'a': k.alt = true; break;
        case 'g': k.altGraph = true; break;
        case 'n': k.numLock = false; break;
        default: break;
        }
    }
    return k;
}

// In 0x1061 the position of Q gives scan code 0x10 and the French layout gives 'a', 0x61. Ctrl
// turns a letter into its place in the alphabet: z is 26, so Ctrl with z on the W position gives
// 0x111A. Characters are stored in code page 437, where é is 0x82; the euro sign has no place
// there and leaves a low byte of 0. Shift with Num Lock off gives the keypad digit again.
const Case kCases[] = {
    {"letter", Key("KeyA", "a"), 0x1E61},
    {"shifted letter", Key("KeyA", "A", "s"), 0x1E41},
    {"caps lock: the layout's case", Key("KeyA", "A"), 0x1E41},
    {"French layout: Q key types a", Key("KeyQ", "a"), 0x1061},
    {"German layout: Y position types z", Key("KeyY", "z"), 0x157A},
    {"shifted digit", Key("Digit2", "@", "s"), 0x0340},
    {"French digit row unshifted", Key("Digit2", "\xC3\xA9"), 0x0382}, // é
    {"German sharp s", Key("Minus", "\xC3\x9F"), 0x0CE1},              // ß
    {"AltGr character", Key("KeyQ", "@", "g"), 0x1040},
    {"AltGr reported with Ctrl and Alt", Key("Digit2", "@", "cag"), 0x0340},
    {"AltGr without a character is Alt", Key("KeyS", "Unidentified", "g"), 0x1F00},
    {"character outside code page 437", Key("KeyE", "\xE2\x82\xAC", "g"), 0x1200}, // €
    {"dead key: as a US keyboard", Key("BracketLeft", "Dead"), 0x1A5B},
    {"Ctrl letter follows the layout", Key("KeyW", "z", "c"), 0x111A},
    {"Ctrl-H", Key("KeyH", "h", "c"), 0x2308},
    {"Ctrl-C shifted", Key("KeyC", "C", "cs"), 0x2E03},
    {"Alt letter", Key("KeyS", "s", "a"), 0x1F00},
    {"Alt digit", Key("Digit1", "1", "a"), 0x7800},
    {"Space", Key("Space", " "), 0x3920},
    {"Enter", Key("Enter", "Enter"), 0x1C0D},
    {"Escape", Key("Escape", "Escape"), 0x011B},
    {"Backspace", Key("Backspace", "Backspace"), 0x0E08},
    {"Tab", Key("Tab", "Tab"), 0x0F09},
    {"Shift-Tab", Key("Tab", "Tab", "s"), 0x0F00},
    {"grey Up", Key("ArrowUp", "ArrowUp"), 0x4800},
    {"grey Left", Key("ArrowLeft", "ArrowLeft"), 0x4B00},
    {"Ctrl-Right", Key("ArrowRight", "ArrowRight", "c"), 0x7400},
    {"grey Home", Key("Home", "Home"), 0x4700},
    {"F1", Key("F1", "F1"), 0x3B00},
    {"Shift-F1", Key("F1", "F1", "s"), 0x5400},
    {"F12", Key("F12", "F12"), 0x8600},
    {"keypad digit with Num Lock", Key("Numpad8", "8"), 0x4838},
    {"keypad without Num Lock", Key("Numpad8", "ArrowUp", "n"), 0x4800},
    {"keypad Shift without Num Lock", Key("Numpad8", "8", "ns"), 0x4838},
    {"keypad Enter", Key("NumpadEnter", "Enter"), 0x1C0D},
    {"keypad divide", Key("NumpadDivide", "/"), 0x352F},
    {"ISO key left of Z", Key("IntlBackslash", "<"), 0x563C},
    {"ISO key with AltGr", Key("IntlBackslash", "|", "g"), 0x567C},
    {"AltGr on a function key reads as Alt", Key("F1", "F1", "g"), 0x6800},
    {"AltGr reported with Ctrl and Alt, on a function key", Key("F1", "F1", "cag"), 0x6800},
    {"modifier alone", Key("ShiftLeft", "Shift", "s"), 0},
    {"lock key", Key("CapsLock", "CapsLock"), 0},
    {"key the PC lacks", Key("MetaLeft", "Meta"), 0},
    {"unknown code", Key("", "x"), 0},
};

TEST(WebKeys, KeyWordsFromPositionAndLayout) {
    // The name of the case and the word in hex are printed on failure, because the table is
    // written in hex and gtest would print decimal.
    for (const Case& c : kCases)
        EXPECT_EQ(webkeys::WordForKey(c.key), c.word)
            << c.what << std::hex << " got 0x" << webkeys::WordForKey(c.key);
}

// Keys of the extended group carry the high bit here: keypad Enter is 0x1C + 0x80 = 0x9C, though
// its key word above holds plain 0x1C. Names must match whole and in case, so "keya" and "KeyAA"
// give 0, as does a modifier such as AltLeft.
TEST(WebKeys, ScanCodesByPosition) {
    const struct {
        const char* code;
        std::uint8_t scan;
    } cases[] = {{"Escape", 0x01}, {"KeyZ", 0x2C},    {"Slash", 0x35},       {"F10", 0x44},
                 {"F11", 0x57},    {"Numpad0", 0x52}, {"NumpadEnter", 0x9C}, {"Delete", 0xD3},
                 {"AltLeft", 0},   {"keya", 0},       {"KeyAA", 0}};
    for (const auto& c : cases) EXPECT_EQ(webkeys::ScanForCode(c.code), c.scan) << c.code;
}

} // namespace

// The one translation of a player's key to the BIOS key word, which the window and the page both
// call: the key's position, its modifiers and what the layout typed, as the game then reads them.
#include "pc/pc_keys_translate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

struct Case {
    const char* what;
    pckeys::HostKey key;
    std::uint16_t word;
};

// A key at scan code `scan`; typed: what the layout typed ("" for nothing); layoutKey: the
// layout's unshifted character on the key (0 unknown); mods: s Shift, c Ctrl, a Alt, g AltGr,
// n Num Lock off, l Caps Lock on.
pckeys::HostKey Key(std::uint8_t scan, const char* typed, char layoutKey = 0,
                    const char* mods = "") {
    pckeys::HostKey k;
    k.scan = scan;
    k.typed = typed;
    k.layoutKey = layoutKey;
    for (const char* m = mods; *m; ++m) {
        switch (*m) {
        case 's': k.shift = true; break;
        case 'c': k.ctrl = true; break;
        case 'a': k.alt = true; break;
        case 'g': k.altGr = true; break;
        case 'n': k.numLock = false; break;
        case 'l': k.capsLock = true; break;
        default: break;
        }
    }
    return k;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class KeyTranslation : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTranslation, GivesTheBiosWord) {
    const Case& c = GetParam();
    EXPECT_EQ(pckeys::TranslateKey(c.key), c.word)
        << std::hex << "0x" << pckeys::TranslateKey(c.key) << " for 0x" << c.word;
}

// Letters: the layout's character when it comes; without one the layout's key, in the case
// Shift and Caps Lock give.
INSTANTIATE_TEST_SUITE_P(
    Letters, KeyTranslation,
    ::testing::Values(Case{"a typed", Key(0x1E, "a", 'a'), 0x1E61},
                      Case{"A typed with Shift", Key(0x1E, "A", 'a', "s"), 0x1E41},
                      Case{"A typed with Caps Lock", Key(0x1E, "A", 'a', "l"), 0x1E41},
                      Case{"a typed with Shift and Caps Lock", Key(0x1E, "a", 'a', "sl"), 0x1E61},
                      Case{"no text: the layout's letter", Key(0x1E, "", 'a'), 0x1E61},
                      Case{"no text, Shift", Key(0x1E, "", 'a', "s"), 0x1E41},
                      Case{"no text, Caps Lock", Key(0x1E, "", 'a', "l"), 0x1E41},
                      Case{"no text, Shift and Caps Lock", Key(0x1E, "", 'a', "sl"), 0x1E61},
                      Case{"German layout: the Y position types z", Key(0x15, "z", 'z'), 0x157A},
                      Case{"German layout, no text: its z", Key(0x15, "", 'z'), 0x157A},
                      Case{"French layout: the Q position types a", Key(0x10, "a", 'a'), 0x1061},
                      Case{"no text and no layout: the US letter", Key(0x1E, ""), 0x1E61},
                      Case{"Ctrl-A", Key(0x1E, "", 'a', "c"), 0x1E01},
                      Case{"Ctrl-Shift-C", Key(0x2E, "", 'c', "cs"), 0x2E03},
                      Case{"Ctrl-H is not Backspace", Key(0x23, "", 'h', "c"), 0x2308},
                      Case{"Ctrl with the layout's letter (German Z position)",
                           Key(0x2C, "", 'y', "c"), 0x2C19},
                      Case{"Ctrl, layout unknown: the US letter", Key(0x11, "", 0, "c"), 0x1117},
                      Case{"Alt-S", Key(0x1F, "", 's', "a"), 0x1F00},
                      Case{"Alt ignores the layout", Key(0x15, "", 'z', "a"), 0x1500},
                      Case{"Ctrl-Alt-S reads as Alt", Key(0x1F, "", 's', "ca"), 0x1F00}));

// AltGr types the layout's character; where there is none it is the Alt key.
INSTANTIATE_TEST_SUITE_P(
    AltGr, KeyTranslation,
    ::testing::Values(
        Case{"@ on the Q key of a German layout", Key(0x10, "@", 'q', "g"), 0x1040},
        Case{"reported with Ctrl and Alt too", Key(0x10, "@", 'q', "gca"), 0x1040},
        Case{"| on the ISO key of a German layout", Key(0x56, "|", '<', "g"), 0x567C},
        Case{"a code page character: German AltGr+M gives mu", Key(0x32, "\xC2\xB5", 'm', "g"),
             0x32E6},
        Case{"euro sign, not in the code page: Alt-E", Key(0x12, "\xE2\x82\xAC", 'e', "g"), 0x1200},
        Case{"no character (right Alt of a US layout): Alt-S", Key(0x1F, "", 's', "g"), 0x1F00},
        Case{"F1: Alt-F1", Key(0x3B, "", 0, "g"), 0x6800},
        Case{"grey arrow: nothing, as Alt with it", Key(0xC8, "", 0, "g"), 0}));

// The layout's characters on the other keys of the main block, and the ISO key.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyTranslation,
    ::testing::Values(Case{"shifted digit typed", Key(0x03, "@", '2', "s"), 0x0340},
                      Case{"French digit row: e acute", Key(0x03, "\xC3\xA9", 0, ""), 0x0382},
                      Case{"German sharp s", Key(0x0C, "\xC3\x9F", 0), 0x0CE1},
                      Case{"dead key: as a US keyboard", Key(0x1A, ""), 0x1A5B},
                      Case{"no text: the layout's punctuation unshifted", Key(0x33, "", ';'),
                           0x333B},
                      Case{"no text, Shift: the US character", Key(0x33, "", ';', "s"), 0x333C},
                      Case{"a key name is no character", Key(0x1C, "Enter"), 0x1C0D},
                      Case{"ISO key types <", Key(0x56, "<", '<'), 0x563C},
                      Case{"ISO key Shift types >", Key(0x56, ">", '<', "s"), 0x563E},
                      Case{"ISO key, no text: the layout's key", Key(0x56, "", '<'), 0x563C},
                      Case{"ISO key, nothing known: no US character", Key(0x56, ""), 0},
                      Case{"ISO key with Ctrl", Key(0x56, "", '<', "c"), 0},
                      Case{"Space", Key(0x39, " "), 0x3920},
                      Case{"Space with Shift", Key(0x39, " ", 0, "s"), 0x3920},
                      Case{"Space, no text", Key(0x39, ""), 0x3920}));

// The keys that type no character: Enter, Backspace, Esc, Tab, function keys, cursor keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    ::testing::Values(
        Case{"Enter", Key(0x1C, ""), 0x1C0D}, Case{"Ctrl-Enter", Key(0x1C, "", 0, "c"), 0x1C0A},
        Case{"keypad Enter", Key(0x9C, ""), 0x1C0D},
        Case{"keypad Enter, Num Lock off", Key(0x9C, "", 0, "n"), 0x1C0D},
        Case{"Backspace", Key(0x0E, ""), 0x0E08},
        Case{"Ctrl-Backspace", Key(0x0E, "", 0, "c"), 0x0E7F}, Case{"Esc", Key(0x01, ""), 0x011B},
        Case{"Tab", Key(0x0F, ""), 0x0F09}, Case{"Shift-Tab", Key(0x0F, "", 0, "s"), 0x0F00},
        Case{"F1", Key(0x3B, ""), 0x3B00}, Case{"Shift-F1", Key(0x3B, "", 0, "s"), 0x5400},
        Case{"Ctrl-F1", Key(0x3B, "", 0, "c"), 0x5E00},
        Case{"Alt-F1", Key(0x3B, "", 0, "a"), 0x6800}, Case{"F10", Key(0x44, ""), 0x4400},
        Case{"F12", Key(0x58, ""), 0x8600}, Case{"Shift-F11", Key(0x57, "", 0, "s"), 0x8700},
        Case{"Alt-F12", Key(0x58, "", 0, "a"), 0x8C00}, Case{"grey Up", Key(0xC8, ""), 0x4800},
        Case{"Ctrl-grey Right", Key(0xCD, "", 0, "c"), 0x7400},
        Case{"grey Home, Num Lock off", Key(0xC7, "", 0, "n"), 0x4700},
        Case{"grey /", Key(0xB5, "/"), 0x352F}, Case{"a key the PC lacks", Key(0, "x", 'x'), 0},
        Case{"scan code past the table", Key(0x7F, ""), 0},
        Case{"grey code past the table", Key(0xFF, ""), 0}));

// The keypad: digits with Num Lock on, the cursor functions with it off, Shift reversing it.
INSTANTIATE_TEST_SUITE_P(
    Keypad, KeyTranslation,
    ::testing::Values(Case{"8, Num Lock on", Key(0x48, "8"), 0x4838},
                      Case{"8, Num Lock off: Up", Key(0x48, "", 0, "n"), 0x4800},
                      Case{"8, Num Lock off, Shift: the digit", Key(0x48, "8", 0, "ns"), 0x4838},
                      Case{"8, Num Lock on, Shift: Up", Key(0x48, "", 0, "s"), 0x4800},
                      Case{"7, Num Lock off: Home", Key(0x47, "", 0, "n"), 0x4700},
                      Case{"1, Num Lock off: End", Key(0x4F, "", 0, "n"), 0x4F00},
                      Case{"9, Num Lock off: PgUp", Key(0x49, "", 0, "n"), 0x4900},
                      Case{"3, Num Lock off: PgDn", Key(0x51, "", 0, "n"), 0x5100},
                      Case{"0, Num Lock off: Ins", Key(0x52, "", 0, "n"), 0x5200},
                      Case{"., Num Lock off: Del", Key(0x53, "", 0, "n"), 0x5300},
                      Case{"4, Num Lock off: Left", Key(0x4B, "", 0, "n"), 0x4B00},
                      Case{"5, Num Lock off: nothing", Key(0x4C, "", 0, "n"), 0},
                      Case{"0, Num Lock on", Key(0x52, "0"), 0x5230},
                      Case{"., Num Lock on", Key(0x53, "."), 0x532E},
                      Case{"Ctrl-7, Num Lock off: Ctrl-Home", Key(0x47, "", 0, "nc"), 0x7700},
                      Case{"the layout's , on the keypad point: still .", Key(0x53, ","), 0x532E},
                      Case{"keypad *", Key(0x37, "*"), 0x372A},
                      Case{"keypad -", Key(0x4A, "-"), 0x4A2D}));

// A window whose host says the character after the key holds back exactly the keys that read it.
TEST(KeyTranslation, TakesTypedCharacterOnlyWhereItIsRead) {
    const struct {
        pckeys::HostKey key;
        bool takes;
    } cases[] = {
        {Key(0x1E, ""), true},
        {Key(0x1E, "", 0, "s"), true},
        {Key(0x56, ""), true},
        {Key(0x10, "", 0, "g"), true},
        {Key(0x39, ""), true},
        {Key(0x1E, "", 0, "c"), false},
        {Key(0x1E, "", 0, "a"), false},
        {Key(0x1C, ""), false},
        {Key(0x0F, ""), false},
        {Key(0x3B, "", 0, "g"), false},
        {Key(0x48, ""), false},
        {Key(0xC8, ""), false},
        {Key(0, ""), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pckeys::TakesTypedCharacter(c.key), c.takes) << std::hex << int{c.key.scan};
}

} // namespace

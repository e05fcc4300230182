// The BIOS key words the game compares against, by key position, by typed character and by name.
#include "pc/pc_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using pckeys::kAlt;
using pckeys::kCtrl;
using pckeys::kShift;

struct ScanCase {
    std::uint8_t scan; // 0x80 | make code for the grey keys
    int modifiers;
    std::uint16_t word;
};

constexpr ScanCase kScanCases[] = {
    {0x01, 0, 0x011B},      // Esc
    {0x1C, 0, 0x1C0D},      // Enter
    {0x1C, kCtrl, 0x1C0A},  // Ctrl-Enter: line feed
    {0x0E, 0, 0x0E08},      // Backspace
    {0x0E, kCtrl, 0x0E7F},  // Ctrl-Backspace: DEL
    {0x0F, 0, 0x0F09},      // Tab
    {0x0F, kShift, 0x0F00}, // Shift-Tab
    {0x39, 0, 0x3920},      // Space
    {0x39, kShift, 0x3920}, // Space ignores Shift
    {0x1E, 0, 0x1E61},      // a
    {0x1E, kShift, 0x1E41}, // A
    {0x1E, kCtrl, 0x1E01},  // Ctrl-A
    {0x1E, kAlt, 0x1E00},   // Alt-A
    {0x2E, kCtrl, 0x2E03},  // Ctrl-C
    {0x2E, kCtrl | kShift, 0x2E03},
    {0x23, kCtrl, 0x2308},        // Ctrl-H, not Backspace
    {0x1F, kAlt, 0x1F00},         // Alt-S
    {0x1F, kAlt | kCtrl, 0x1F00}, // Alt wins over Ctrl
    {0x32, kCtrl, 0x320D},        // Ctrl-M
    {0x06, 0, 0x0635},            // 5
    {0x06, kShift, 0x0625},       // %
    {0x06, kCtrl, 0},             // no Ctrl-5
    {0x03, kCtrl, 0x0300},        // Ctrl-2: NUL
    {0x02, kAlt, 0x7800},         // Alt-1
    {0x0B, kAlt, 0x8100},         // Alt-0
    {0x0D, kAlt, 0x8300},         // Alt-=
    {0x0C, kShift, 0x0C5F},       // _
    {0x1A, kCtrl, 0x1A1B},        // Ctrl-[
    {0x27, kShift, 0x273A},       // :
    {0x28, kShift, 0x2822},       // "
    {0x29, 0, 0x2960},            // `
    {0x2B, kShift, 0x2B7C},       // |
    {0x35, kShift, 0x353F},       // ?
    {0x3B, 0, 0x3B00},            // F1
    {0x44, 0, 0x4400},            // F10
    {0x3B, kShift, 0x5400},       // Shift-F1
    {0x3B, kCtrl, 0x5E00},        // Ctrl-F1
    {0x44, kAlt, 0x7100},         // Alt-F10
    {0x57, 0, 0x8500},            // F11
    {0x58, 0, 0x8600},            // F12
    {0x57, kShift, 0x8700},
    {0x58, kCtrl, 0x8A00},
    {0x58, kAlt, 0x8C00},
    // Grey cursor block: character 0.
    {0xCB, 0, 0x4B00}, // Left
    {0xCD, 0, 0x4D00}, // Right
    {0xC8, 0, 0x4800}, // Up
    {0xD0, 0, 0x5000}, // Down
    {0xC7, 0, 0x4700}, // Home
    {0xCF, 0, 0x4F00}, // End
    {0xC9, 0, 0x4900}, // PgUp
    {0xD1, 0, 0x5100}, // PgDn
    {0xD2, 0, 0x5200}, // Ins
    {0xD3, 0, 0x5300}, // Del
    {0xC8, kShift, 0x4800},
    {0xCB, kCtrl, 0x7300}, // Ctrl-Left
    {0xCD, kCtrl, 0x7400}, // Ctrl-Right
    {0xC7, kCtrl, 0x7700}, // Ctrl-Home
    {0xC9, kCtrl, 0x8400}, // Ctrl-PgUp
    {0xC8, kCtrl, 0},      // Ctrl-Up exists only for the extended read
    {0xC8, kAlt, 0},
    // Keypad with Num Lock on: digits; Shift gives the cursor functions.
    {0x48, 0, 0x4838},
    {0x4B, 0, 0x4B34},
    {0x52, 0, 0x5230},
    {0x53, 0, 0x532E},
    {0x48, kShift, 0x4800},
    {0x4B, kShift, 0x4B00},
    {0x4B, kCtrl, 0x7300},
    {0x4C, kShift, 0},
    {0x37, 0, 0x372A}, // keypad *
    {0x4A, 0, 0x4A2D}, // keypad -
    {0x4E, 0, 0x4E2B}, // keypad +
    // Grey keypad Enter and / read like their main-block twins.
    {0x9C, 0, 0x1C0D},
    {0xB5, 0, 0x352F},
    // Keys without a word: modifiers, locks, unknown codes.
    {0x1D, 0, 0}, // Ctrl
    {0x2A, 0, 0}, // left Shift
    {0x36, 0, 0}, // right Shift
    {0x38, 0, 0}, // Alt
    {0x3A, 0, 0}, // Caps Lock
    {0x45, 0, 0}, // Num Lock
    {0x59, 0, 0},
    {0x7F, 0, 0},
    {0xFF, 0, 0},
    {0x00, 0, 0},
};

TEST(PcKeys, WordsByKeyPositionAndModifiers) {
    for (const ScanCase& c : kScanCases)
        EXPECT_EQ(pckeys::KeyWord(c.scan, c.modifiers), c.word)
            << std::hex << "scan 0x" << int{c.scan} << " modifiers " << c.modifiers;
}

TEST(PcKeys, WordsForTypedCharacters) {
    struct Case {
        char c;
        std::uint16_t word;
    };
    constexpr Case cases[] = {
        {'a', 0x1E61},
        {'A', 0x1E41},
        {'z', 0x2C7A},
        {'5', 0x0635},
        {'%', 0x0625},
        {' ', 0x3920},
        {'~', 0x297E},
        {'?', 0x353F},
        {'*', 0x092A},
        {'+', 0x0D2B},
        {'\r', 0x1C0D},
        {'\n', 0x1C0D},
        {'\t', 0x0F09},
        {'\b', 0x0E08},
        {0x1B, 0x011B},
        {'\0', 0},
        {0x01, 0},
        {0x7F, 0},
        {static_cast<char>(0xE9), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pckeys::KeyWordForChar(c.c), c.word) << "char " << int{c.c};
}

TEST(PcKeys, WordsForNames) {
    struct Case {
        std::string_view name;
        std::uint16_t word;
    };
    constexpr Case cases[] = {
        {"Esc", 0x011B},
        {"Enter", 0x1C0D},
        {"Space", 0x3920},
        {"Backspace", 0x0E08},
        {"Tab", 0x0F09},
        {"Up", 0x4800},
        {"Down", 0x5000},
        {"Left", 0x4B00},
        {"Right", 0x4D00},
        {"Home", 0x4700},
        {"End", 0x4F00},
        {"PgUp", 0x4900},
        {"PgDn", 0x5100},
        {"Ins", 0x5200},
        {"Del", 0x5300},
        {"F1", 0x3B00},
        {"F10", 0x4400},
        {"F11", 0x8500},
        {"F12", 0x8600},
        {"Shift-F1", 0x5400},
        {"Ctrl-F2", 0x5F00},
        {"Alt-F4", 0x6B00},
        {"Ctrl-Left", 0x7300},
        {"Ctrl-Right", 0x7400},
        {"Ctrl-C", 0x2E03},
        {"Ctrl-c", 0x2E03},
        {"Ctrl-H", 0x2308},
        {"Alt-S", 0x1F00},
        {"Alt-1", 0x7800},
        {"Shift-Tab", 0x0F00},
        {"Ctrl-Enter", 0x1C0A},
        {"Shift-a", 0x1E41},
        {"Shift-1", 0x0221},
        {"a", 0x1E61},
        {"A", 0x1E41},
        {"5", 0x0635},
        {"Keypad8", 0x4838},
        {"KeypadEnter", 0x1C0D},
        {"Keypad.", 0x532E},
        {"0x4B00", 0x4B00},
        {"0xff01", 0xFF01},
        {"0X1e61", 0x1E61},
        // Unknown or malformed names.
        {"", 0},
        {"esc", 0},
        {"F13", 0},
        {"Ctrl-", 0},
        {"Ctrl-Up", 0},
        {"Hyper-A", 0},
        {"ab", 0},
        {"0x", 0},
        {"0x12345", 0},
        {"0x4G00", 0},
        {"0x-1", 0},
        {"Keypad", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pckeys::KeyWordForName(c.name), c.word) << "name \"" << c.name << '"';
}

// What a layout types, as the window's text events and the browser's KeyboardEvent.key hand it
// over: one character of UTF-8, or a key's name, or an input method's several characters.
TEST(PcKeys, TypedCharactersInTheCodePage) {
    struct Case {
        std::string_view text;
        std::uint8_t c;
    };
    const Case cases[] = {
        {"A", 0x41},
        {" ", 0x20},
        {"~", 0x7E},
        {"\xC3\xBC", 0x81},     // ü
        {"\xC3\xA9", 0x82},     // é
        {"\xC2\xA3", 0x9C},     // £
        {"\xC3\x9F", 0xE1},     // ß
        {"\xC2\xB2", 0xFD},     // ²
        {"\xE2\x96\x91", 0xB0}, // ░: three bytes
        // Not printable, or not in the code page.
        {"\x7F", 0},
        {"\t", 0},
        {"\r", 0},
        {"\xE2\x82\xAC", 0}, // €
        {"\xE2\x98\xBA", 0}, // ☺: the code page's control characters are not typed
        {"\xC3", 0},         // a character cut short
        {"", 0},
        // More than one character: a composition, or a key's name.
        {"ab", 0},
        {"\xC3\xBC\xC3\xBC", 0},
        {"Enter", 0},
        {"Dead", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pckeys::Cp437FromUtf8(c.text), c.c) << "text \"" << c.text << '"';
}

} // namespace

// The key words of the PC/AT BIOS keyboard read (interrupt 16h, function 0).
//
// Keys are named by their set-1 make code. The grey keys of the enhanced keyboard (the ones sent
// with an E0 prefix: the cursor block, keypad Enter and keypad /) are given as 0x80 | make code,
// e.g. 0xC8 for the grey Up arrow; the plain codes 0x47..0x53 are the numeric keypad, which reads
// as digits with Num Lock on. Combinations that only the extended read (function 10h) reports are
// discarded by the basic read and give 0 here, except F11 and F12, which we keep so that they can
// serve as playing keys.
#include "pc/pc_keys.h"
#include "pc/machine.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <string>
#include <utility>

namespace pckeys {
namespace {

struct Words {
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr std::size_t kGreyBit = 0x80;

// Main block, function keys and numeric keypad, by make code 0x00..0x58.
constexpr std::array<Words, 0x59> kMain = [] {
    std::array<Words, 0x59> t{};
    auto set = [&t](int scan, std::uint16_t plain, std::uint16_t shift, std::uint16_t ctrl,
                    std::uint16_t alt) {
        t[static_cast<std::size_t>(scan)] = {plain, shift, ctrl, alt};
    };
    auto ch = [](int scan, int c) { return static_cast<std::uint16_t>((scan << 8) | c); };
    auto bare = [](int scan) { return static_cast<std::uint16_t>(scan << 8); };

    set(0x01, 0x011B, 0x011B, 0x011B, 0);
    // Digit row: Alt gives the 78h..83h codes; Ctrl only on 2 (NUL), 6 (RS) and - (US).
    constexpr std::array<char, 12> digits{'1', '2', '3', '4', '5', '6',
                                          '7', '8', '9', '0', '-', '='};
    constexpr std::array<char, 12> digitsShifted{'!', '@', '#', '$', '%', '^',
                                                 '&', '*', '(', ')', '_', '+'};
    for (int i = 0; i < 12; ++i) {
        int scan = 0x02 + i;
        set(scan, ch(scan, digits[static_cast<std::size_t>(i)]),
            ch(scan, digitsShifted[static_cast<std::size_t>(i)]), 0, bare(0x78 + i));
    }
    t[0x03].ctrl = 0x0300;
    t[0x07].ctrl = 0x071E;
    t[0x0C].ctrl = 0x0C1F;

    set(0x0E, 0x0E08, 0x0E08, 0x0E7F, 0);
    set(0x0F, 0x0F09, 0x0F00, 0, 0);
    set(0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0);
    set(0x39, 0x3920, 0x3920, 0x3920, 0x3920);

    // Letters: Ctrl gives the control character, Alt the bare scan code.
    constexpr std::array<const char*, 3> rows{"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr std::array<int, 3> rowStart{0x10, 0x1E, 0x2C};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int scan = rowStart[r];
        for (const char* p = rows[r]; *p; ++p, ++scan) {
            const int c = static_cast<unsigned char>(*p);
            set(scan, ch(scan, c), ch(scan, c - 'a' + 'A'), ch(scan, c - 'a' + 1), bare(scan));
        }
    }

    // Punctuation: Ctrl only where ASCII has a control character for it; Alt is extended-only.
    set(0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0);
    set(0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0);
    set(0x27, 0x273B, 0x273A, 0, 0);
    set(0x28, 0x2827, 0x2822, 0, 0);
    set(0x29, 0x2960, 0x297E, 0, 0);
    set(0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0);
    set(0x33, 0x332C, 0x333C, 0, 0);
    set(0x34, 0x342E, 0x343E, 0, 0);
    set(0x35, 0x352F, 0x353F, 0, 0);

    // F1..F10: plain 3Bh.., Shift 54h.., Ctrl 5Eh.., Alt 68h..
    for (int i = 0; i < 10; ++i)
        set(0x3B + i, bare(0x3B + i), bare(0x54 + i), bare(0x5E + i), bare(0x68 + i));
    set(0x57, 0x8500, 0x8700, 0x8900, 0x8B00);
    set(0x58, 0x8600, 0x8800, 0x8A00, 0x8C00);

    // Numeric keypad with Num Lock on: digits; Shift reverts to the cursor functions.
    set(0x37, 0x372A, 0x372A, 0, 0);
    set(0x4A, 0x4A2D, 0x4A2D, 0, 0);
    set(0x4E, 0x4E2B, 0x4E2B, 0, 0);
    set(0x47, 0x4737, 0x4700, 0x7700, 0);
    set(0x48, 0x4838, 0x4800, 0, 0);
    set(0x49, 0x4939, 0x4900, 0x8400, 0);
    set(0x4B, 0x4B34, 0x4B00, 0x7300, 0);
    set(0x4C, 0x4C35, 0, 0, 0);
    set(0x4D, 0x4D36, 0x4D00, 0x7400, 0);
    set(0x4F, 0x4F31, 0x4F00, 0x7500, 0);
    set(0x50, 0x5032, 0x5000, 0, 0);
    set(0x51, 0x5133, 0x5100, 0x7600, 0);
    set(0x52, 0x5230, 0x5200, 0, 0);
    set(0x53, 0x532E, 0x5300, 0, 0);
    return t;
}();

// Grey keys (E0 prefix) by make code 0x00..0x58. The basic read strips the E0 marker: the cursor
// block reads with character 0, keypad Enter and / read like the main Enter and / keys.
constexpr std::array<Words, 0x59> kGrey = [] {
    std::array<Words, 0x59> t{};
    auto set = [&t](int scan, std::uint16_t plain, std::uint16_t ctrl) {
        t[static_cast<std::size_t>(scan)] = {plain, plain, ctrl, 0};
    };
    set(0x1C, 0x1C0D, 0x1C0A);
    set(0x35, 0x352F, 0);
    set(0x47, 0x4700, 0x7700);
    set(0x48, 0x4800, 0);
    set(0x49, 0x4900, 0x8400);
    set(0x4B, 0x4B00, 0x7300);
    set(0x4D, 0x4D00, 0x7400);
    set(0x4F, 0x4F00, 0x7500);
    set(0x50, 0x5000, 0);
    set(0x51, 0x5100, 0x7600);
    set(0x52, 0x5200, 0);
    set(0x53, 0x5300, 0);
    return t;
}();

struct Named {
    std::string_view name;
    std::uint8_t scan; // with kGreyBit for the grey keys
};

constexpr std::array<Named, 32> kNames{{
    {"Esc", 0x01},     {"Enter", 0x1C},   {"Space", 0x39},   {"Backspace", 0x0E},
    {"Tab", 0x0F},     {"Up", 0xC8},      {"Down", 0xD0},    {"Left", 0xCB},
    {"Right", 0xCD},   {"Home", 0xC7},    {"End", 0xCF},     {"PgUp", 0xC9},
    {"PgDn", 0xD1},    {"Ins", 0xD2},     {"Del", 0xD3},     {"F1", 0x3B},
    {"F2", 0x3C},      {"F3", 0x3D},      {"F4", 0x3E},      {"F5", 0x3F},
    {"F6", 0x40},      {"F7", 0x41},      {"F8", 0x42},      {"F9", 0x43},
    {"F10", 0x44},     {"F11", 0x57},     {"F12", 0x58},     {"KeypadEnter", 0x9C},
    {"Keypad/", 0xB5}, {"Keypad*", 0x37}, {"Keypad-", 0x4A}, {"Keypad+", 0x4E},
}};

// Keypad digits and point as names "Keypad0".."Keypad9", "Keypad.".
constexpr std::array<std::uint8_t, 11> kKeypadDigits{0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                                     0x4D, 0x47, 0x48, 0x49, 0x53};

int ScanOfName(std::string_view name) {
    for (const Named& n : kNames)
        if (n.name == name) return n.scan;
    constexpr std::string_view keypad = "Keypad";
    if (name.size() == keypad.size() + 1 && name.substr(0, keypad.size()) == keypad) {
        char c = name.back();
        if (c >= '0' && c <= '9') return kKeypadDigits[static_cast<std::size_t>(c - '0')];
        if (c == '.') return kKeypadDigits[10];
    }
    return -1;
}

std::uint16_t RawWord(std::string_view name) {
    if (name.size() < 3 || name.size() > 6 || name[0] != '0' || (name[1] != 'x' && name[1] != 'X'))
        return 0;
    unsigned value = 0;
    const char* first = name.data() + 2;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, value, 16);
    if (ec != std::errc{} || end != last) return 0;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::uint16_t KeyWord(std::uint8_t scan, int modifiers) {
    std::size_t code = scan & ~kGreyBit;
    if (code >= kMain.size()) return 0;
    const Words& w = (scan & kGreyBit) ? kGrey[code] : kMain[code];
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    if (modifiers & kAlt) return w.alt;
    if (modifiers & kCtrl) return w.ctrl;
    if (modifiers & kShift) return w.shift;
    return w.plain;
}

std::uint16_t KeyWordForChar(char c) {
    switch (c) {
    case '\r':
    case '\n': return 0x1C0D;
    case '\t': return 0x0F09;
    case '\b': return 0x0E08;
    case 0x1B: return 0x011B;
    default: break;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return 0;
    // The main block only: the keypad would give the same characters under other scan codes.
    for (std::uint8_t scan = 0x01; scan <= 0x39; ++scan) {
        const Words& w = kMain[scan];
        if ((w.plain & 0xFF) == u) return w.plain;
        if ((w.shift & 0xFF) == u) return w.shift;
    }
    return 0;
}

std::uint16_t KeyWordForName(std::string_view name) {
    if (std::uint16_t raw = RawWord(name)) return raw;
    int modifiers = 0;
    for (;;) {
        if (name.starts_with("Shift-")) {
            modifiers |= kShift;
            name.remove_prefix(6);
        } else if (name.starts_with("Ctrl-")) {
            modifiers |= kCtrl;
            name.remove_prefix(5);
        } else if (name.starts_with("Alt-")) {
            modifiers |= kAlt;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    if (name.empty()) return 0;
    int scan = ScanOfName(name);
    if (scan >= 0) return KeyWord(static_cast<std::uint8_t>(scan), modifiers);
    if (name.size() != 1) return 0;
    char c = name[0];
    if (modifiers == 0) return KeyWordForChar(c);
    // A modified character names the key that types it: Ctrl-C, Alt-S, Shift-1. A letter names
    // its key whatever its case.
    std::uint16_t word = KeyWordForChar(c);
    if (word == 0) return 0;
    bool shiftedChar =
        word == kMain[word >> 8].shift && !std::isalpha(static_cast<unsigned char>(c));
    if (shiftedChar) modifiers |= kShift;
    return KeyWord(static_cast<std::uint8_t>(word >> 8), modifiers);
}

std::uint8_t Cp437FromUtf8(std::string_view text) {
    if (text.size() == 1) {
        const auto c = static_cast<unsigned char>(text[0]);
        return c >= 0x20 && c < 0x7F ? c : 0;
    }
    // The upper half, from the same table the text screen is shown with.
    static const auto upperHalf = [] {
        std::array<std::pair<std::string, std::uint8_t>, 128> t;
        for (int c = 0x80; c <= 0xFF; ++c)
            t[static_cast<std::size_t>(c - 0x80)] = {
                machine::Cp437ToUtf8(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)};
        return t;
    }();
    for (const auto& [utf8, c] : upperHalf)
        if (utf8 == text) return c;
    return 0;
}

} // namespace pckeys

// KeyboardEvent.code to the PC's scan codes, and the key word a layout's character gives.
#include "frontend/web/web_keys.h"
#include "pc/pc_keys.h"

#include <algorithm>

namespace webkeys {
namespace {

struct CodeScan {
    std::string_view code;
    std::uint8_t scan;
};

// Keys by position; a lookup per key press, so a plain list serves.
constexpr CodeScan kCodes[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"Digit0", 0x0B},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"KeyQ", 0x10},
    {"KeyW", 0x11},
    {"KeyE", 0x12},
    {"KeyR", 0x13},
    {"KeyT", 0x14},
    {"KeyY", 0x15},
    {"KeyU", 0x16},
    {"KeyI", 0x17},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", 0x1C},
    {"KeyA", 0x1E},
    {"KeyS", 0x1F},
    {"KeyD", 0x20},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},
    {"KeyC", 0x2E},
    {"KeyV", 0x2F},
    {"KeyB", 0x30},
    {"KeyN", 0x31},
    {"KeyM", 0x32},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"Space", 0x39},
    {"IntlBackslash", 0x56},
    {"F1", 0x3B},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"F10", 0x44},
    {"F11", 0x57},
    {"F12", 0x58},
    // Numeric keypad.
    {"NumpadMultiply", 0x37},
    {"NumpadSubtract", 0x4A},
    {"NumpadAdd", 0x4E},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    // Grey keys.
    {"NumpadEnter", 0x9C},
    {"NumpadDivide", 0xB5},
    {"Home", 0xC7},
    {"ArrowUp", 0xC8},
    {"PageUp", 0xC9},
    {"ArrowLeft", 0xCB},
    {"ArrowRight", 0xCD},
    {"End", 0xCF},
    {"ArrowDown", 0xD0},
    {"PageDown", 0xD1},
    {"Insert", 0xD2},
    {"Delete", 0xD3},
};

// One UTF-8 character (not a key name such as "Enter" or "Dead").
bool SingleCharacter(std::string_view s) {
    if (s.empty()) return false;
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    return length == s.size();
}

} // namespace

std::uint8_t ScanForCode(std::string_view code) {
    for (const CodeScan& e : kCodes)
        if (e.code == code) return e.scan;
    return 0;
}

std::uint16_t WordForKey(const KeyDown& e) {
    const std::uint8_t scan = ScanForCode(e.code);
    if (scan == 0) return 0;
    // AltGr comes as Ctrl and Alt on some systems: it types the layout's third characters.
    const bool ctrl = e.ctrl && !e.altGraph;
    const bool alt = e.alt && !e.altGraph;
    int modifiers = 0;
    if (e.shift) modifiers |= pckeys::kShift;
    if (ctrl) modifiers |= pckeys::kCtrl;
    if (alt) modifiers |= pckeys::kAlt;
    const bool keypad = scan >= 0x47 && scan <= 0x53;
    // With Num Lock off the keypad gives the cursor functions, and Shift the digits.
    if (keypad && !e.numLock) modifiers ^= pckeys::kShift;

    const std::uint16_t word = pckeys::KeyWord(scan, modifiers);
    const bool mainBlock = scan < 0x47 || scan == 0x56;
    const auto withChar = [scan](std::uint8_t c) {
        return static_cast<std::uint16_t>((scan & 0x7F) << 8 | c);
    };
    if (mainBlock && !ctrl && !alt) {
        const std::uint8_t typed = SingleCharacter(e.key) ? pckeys::Cp437FromUtf8(e.key) : 0;
        const auto us = static_cast<std::uint8_t>(word & 0xFF);
        // The 102nd key (left of Z) has no US character: the layout's driver gives one.
        const bool typing = (word != 0 && us >= 0x20 && us < 0x7F) || scan == 0x56;
        if (typed != 0 && typing) return withChar(typed);
        if (typed != 0 && e.altGraph) return withChar(typed);
        // AltGr without a character of the layout is the Alt key.
        if (e.altGraph) return pckeys::KeyWord(scan, modifiers | pckeys::kAlt);
        return word; // a dead key or no layout: as a US keyboard types it
    }
    if (ctrl && !alt && word != 0 && (word & 0xFF) >= 1 && (word & 0xFF) <= 26 &&
        e.key.size() == 1) {
        // Ctrl with a letter gives the control character of the letter the layout puts there.
        const char k = e.key[0];
        if (k >= 'a' && k <= 'z') return withChar(static_cast<std::uint8_t>(k - 'a' + 1));
        if (k >= 'A' && k <= 'Z') return withChar(static_cast<std::uint8_t>(k - 'A' + 1));
    }
    return word;
}

} // namespace webkeys

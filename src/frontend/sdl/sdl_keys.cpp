// SDL's keys in the machine's own form of a key.
#include "frontend/sdl/sdl_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// SDL scan code (USB usage) to PC set-1 make code; 0x80 marks the grey keys sent with E0.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kPcScan = [] {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> t{};
    constexpr std::array<std::uint8_t, 26> letters{
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (std::size_t i = 0; i < letters.size(); ++i) t[SDL_SCANCODE_A + i] = letters[i];
    for (std::size_t i = 0; i < 10; ++i) t[SDL_SCANCODE_1 + i] = static_cast<std::uint8_t>(2 + i);
    t[SDL_SCANCODE_RETURN] = 0x1C;
    t[SDL_SCANCODE_ESCAPE] = 0x01;
    t[SDL_SCANCODE_BACKSPACE] = 0x0E;
    t[SDL_SCANCODE_TAB] = 0x0F;
    t[SDL_SCANCODE_SPACE] = 0x39;
    t[SDL_SCANCODE_MINUS] = 0x0C;
    t[SDL_SCANCODE_EQUALS] = 0x0D;
    t[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
    t[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
    t[SDL_SCANCODE_BACKSLASH] = 0x2B;
    t[SDL_SCANCODE_NONUSHASH] = 0x2B;
    t[SDL_SCANCODE_SEMICOLON] = 0x27;
    t[SDL_SCANCODE_APOSTROPHE] = 0x28;
    t[SDL_SCANCODE_GRAVE] = 0x29;
    t[SDL_SCANCODE_COMMA] = 0x33;
    t[SDL_SCANCODE_PERIOD] = 0x34;
    t[SDL_SCANCODE_SLASH] = 0x35;
    t[SDL_SCANCODE_NONUSBACKSLASH] = 0x56;
    for (std::size_t i = 0; i < 10; ++i)
        t[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(0x3B + i);
    t[SDL_SCANCODE_F11] = 0x57;
    t[SDL_SCANCODE_F12] = 0x58;
    t[SDL_SCANCODE_INSERT] = 0xD2;
    t[SDL_SCANCODE_HOME] = 0xC7;
    t[SDL_SCANCODE_PAGEUP] = 0xC9;
    t[SDL_SCANCODE_DELETE] = 0xD3;
    t[SDL_SCANCODE_END] = 0xCF;
    t[SDL_SCANCODE_PAGEDOWN] = 0xD1;
    t[SDL_SCANCODE_RIGHT] = 0xCD;
    t[SDL_SCANCODE_LEFT] = 0xCB;
    t[SDL_SCANCODE_DOWN] = 0xD0;
    t[SDL_SCANCODE_UP] = 0xC8;
    t[SDL_SCANCODE_KP_DIVIDE] = 0xB5;
    t[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
    t[SDL_SCANCODE_KP_MINUS] = 0x4A;
    t[SDL_SCANCODE_KP_PLUS] = 0x4E;
    t[SDL_SCANCODE_KP_ENTER] = 0x9C;
    constexpr std::array<std::uint8_t, 9> keypad{0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                                 0x4D, 0x47, 0x48, 0x49};
    for (std::size_t i = 0; i < keypad.size(); ++i) t[SDL_SCANCODE_KP_1 + i] = keypad[i];
    t[SDL_SCANCODE_KP_0] = 0x52;
    t[SDL_SCANCODE_KP_PERIOD] = 0x53;
    // Modifiers, locks and keys the PC lacks stay 0: they give no key word.
    return t;
}();

} // namespace

namespace sdlhost {

pckeys::HostKey HostKeyOf(const SDL_Keysym& keysym) {
    pckeys::HostKey k;
    const SDL_Scancode sc = keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return k;
    k.scan = kPcScan[static_cast<std::size_t>(sc)];
    const Uint16 mod = keysym.mod;
    k.shift = (mod & KMOD_SHIFT) != 0;
    k.ctrl = (mod & KMOD_CTRL) != 0;
    k.alt = (mod & KMOD_LALT) != 0;
    // X reports AltGr as the mode switch or as right Alt; on a layout without a third level
    // right Alt types nothing and reads as Alt.
    k.altGr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    k.numLock = (mod & KMOD_NUM) != 0;
    k.capsLock = (mod & KMOD_CAPS) != 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(sc);
    if (key > 0x20 && key < 0x7F) k.layoutKey = static_cast<char>(key);
    return k;
}

} // namespace sdlhost

// A key's SDL event as the keyboard sends it, for the window's tests that push keys.
#pragma once

#include <SDL.h>

namespace steps {

inline SDL_Event KeyEvent(Uint32 type, SDL_Scancode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    e.key.keysym.mod = mod;
    return e;
}

} // namespace steps

// A key event pushed into SDL's queue as the keyboard sends it: how the window test programs
// play their scripted sessions.
#pragma once

#include <SDL.h>

inline void Push(Uint32 type, SDL_Scancode key) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&e);
}

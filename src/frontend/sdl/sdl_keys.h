// SDL's key events in the machine's own form of a key (pc/pc_keys_translate.h): the scan code
// follows the key's position on the keyboard, as the PC's did, and SDL's key map says what the
// player's layout puts on it.
#pragma once

#include "pc/pc_keys_translate.h"

#include <SDL.h>

namespace sdlhost {

// The key in the machine's form, without the typed character (SDL sends it in a text event
// after the key); scan 0 for keys the PC keyboard lacks.
pckeys::HostKey HostKeyOf(const SDL_Keysym& keysym);

} // namespace sdlhost

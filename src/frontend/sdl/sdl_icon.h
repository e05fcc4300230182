// The window's icon: the program's icon at each size it is drawn in, embedded at build time.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace sdlhost {

struct IconPng {
    int size;
    const unsigned char* png;
    std::size_t bytes;
};
// Smallest first (generated: sdl_icons_data.cpp in the build tree).
const std::vector<IconPng>& IconPngs();

// Gives the window the program's icon: every size on X11 (the window manager picks), the largest
// elsewhere. Quietly nothing when an icon cannot be read.
void SetWindowIcon(SDL_Window* window);

} // namespace sdlhost

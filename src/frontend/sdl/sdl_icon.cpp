// The window's icon: see sdl_icon.h.
#include "frontend/sdl/sdl_icon.h"

#include <SDL_syswm.h>
#include <cstdint>
#include <dlfcn.h>
#include <memory>
#include <png.h>

namespace {

// Turns the embedded PNGs into ARGB pixels and gives them to the window. SetWindowIcon decodes
// them all, hands the last one to SDL, then writes the whole set into an X11 window property. The
// list keeps the order of IconPngs, smallest first, so its last entry is the largest that decoded.
struct Icon {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

std::vector<Icon> Decode() {
    std::vector<Icon> icons;
    for (const sdlhost::IconPng& p : sdlhost::IconPngs()) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&image, p.png, p.bytes) == 0) continue;
        // Blue, green, red, alpha bytes: ARGB words on a little-endian machine.
        image.format = PNG_FORMAT_BGRA;
        // The buffer and row stride below come from p.size, so a picture of other dimensions must
        // not reach the read. Leaving before png_image_finish_read means freeing the reader's
        // state here.
        if (image.width != static_cast<png_uint_32>(p.size) ||
            image.height != static_cast<png_uint_32>(p.size)) {
            png_image_free(&image);
            continue;
        }
        Icon icon{p.size, std::vector<std::uint32_t>(static_cast<std::size_t>(p.size * p.size))};
        if (png_image_finish_read(&image, nullptr, icon.argb.data(), p.size * 4, nullptr) != 0)
            icons.push_back(std::move(icon));
    }
    return icons;
}

// _NET_WM_ICON holds every size, each as width, height and its ARGB pixels, in longs. The X
// library is the one SDL has loaded already; nothing is linked for it.
void SetX11Icons(SDL_Window* window, const std::vector<Icon>& icons) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills info, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // RTLD_NOLOAD gives a handle only if the library is already in the process.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty =
        int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    auto intern = reinterpret_cast<InternAtom>(::dlsym(x11, "XInternAtom"));
    auto change = reinterpret_cast<ChangeProperty>(::dlsym(x11, "XChangeProperty"));
    auto flush = reinterpret_cast<Flush>(::dlsym(x11, "XFlush"));
    if (intern && change && flush) {
        // Xlib takes 32-bit property items as C longs, even where a long has 64 bits, so each
        // pixel is widened. A 16-pixel icon adds 2 + 256 = 258 items.
        std::vector<unsigned long> data;
        for (const Icon& icon : icons) {
            data.push_back(static_cast<unsigned long>(icon.size));
            data.push_back(static_cast<unsigned long>(icon.size));
            data.insert(data.end(), icon.argb.begin(), icon.argb.end());
        }
        Display* d = info.info.x11.display;
        constexpr Atom kCardinal = 6;
        constexpr int kReplace = 0;
        change(d, info.info.x11.window, intern(d, "_NET_WM_ICON", False), kCardinal, 32, kReplace,
               reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        // The property change is only queued until the connection is flushed.
        flush(d);
    }
    ::dlclose(x11);
}

} // namespace

namespace sdlhost {

void SetWindowIcon(SDL_Window* window) {
    std::vector<Icon> icons = Decode();
    if (icons.empty()) return;
    Icon& largest = icons.back();
    // The surface borrows the pixels of largest, so icons must outlive it.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(largest.argb.data(), largest.size, largest.size, 32,
                                           largest.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    // Comes after SDL_SetWindowIcon, which on X11 writes the same property with one size; the
    // replacement must be last.
    SetX11Icons(window, icons);
}

} // namespace sdlhost

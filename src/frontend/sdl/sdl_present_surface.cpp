// The surface presenter: without a graphics card (a software OpenGL) the window's own surface is
// the cheaper way. Only the rectangles that changed since the last frame are converted, scaled
// and sent to the display.
#include "frontend/sdl/frame_changes.h"
#include "frontend/sdl/picture_layout.h"
#include "frontend/sdl/sdl_present.h"
#include "pc/machine.h"
#include "pc/pc_pointer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using picture::Area;

// The window surface's copy of what it shows, and the mapping of its pixels to screen pixels.
struct SurfaceView {
    bool whole = true; // the next frame redraws everything, letterbox included
    picture::Mapping map;
    std::array<std::uint32_t, 256> palette{}; // in the surface's pixel format
    std::uint32_t black = 0, white = 0;
    sdlhost::Vga vga{};
    sdlhost::Dac dac{};
    picture::PointerPlace pointer;
    std::vector<std::uint32_t> composed = std::vector<std::uint32_t>(kScreenWidth * kScreenHeight);
    std::vector<Area> areas;          // this frame's, kept to reuse their memory
    std::vector<SDL_Rect> rects;      // the same, in window pixels
    std::vector<layer::Panel> panels; // the on-screen layer as last drawn
};

SurfaceView view;

// Converts an area of the screen through the palette, with the pointer over it.
void Compose(SurfaceView& v, const sdlhost::Vga& vga, const Area& a) {
    for (int y = a.y0; y < a.y1; ++y) {
        const std::uint8_t* src = vga.data() + y * kScreenWidth;
        std::uint32_t* dst = v.composed.data() + y * kScreenWidth;
        for (int x = a.x0; x < a.x1; ++x) dst[x] = v.palette[src[x]];
    }
    if (!v.pointer.shown) return;
    machine::DrawPointer(v.composed, kScreenWidth, v.pointer.x, v.pointer.y, v.black, v.white,
                         machine::PixelArea{a.x0, a.y0, a.x1, a.y1});
}

// Scales a composed area into the surface; gives the surface rectangle it covers.
SDL_Rect Scale(const SurfaceView& v, SDL_Surface* surface, const Area& a) {
    const picture::Mapping& m = v.map;
    const picture::Rect& p = m.picture;
    const int i0 = m.firstColumn[static_cast<std::size_t>(a.x0)];
    const int i1 = m.firstColumn[static_cast<std::size_t>(a.x1)];
    const int j0 = m.firstRow[static_cast<std::size_t>(a.y0)];
    const int j1 = m.firstRow[static_cast<std::size_t>(a.y1)];
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const std::uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int j = j0; j < j1; ++j) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(p.y + j) *
                                                                surface->pitch) +
                    p.x;
        const int source = m.rowSource[static_cast<std::size_t>(j)];
        if (source == previousSource) {
            std::memcpy(row + i0, previous + i0, static_cast<std::size_t>(i1 - i0) * 4);
        } else {
            const std::uint32_t* src = v.composed.data() + source * kScreenWidth;
            for (int i = i0; i < i1; ++i) row[i] = src[m.columnSource[static_cast<std::size_t>(i)]];
        }
        previous = row;
        previousSource = source;
    }
    return SDL_Rect{p.x + i0, p.y + j0, i1 - i0, j1 - j0};
}

// The screen pixels under a rectangle of the window's picture.
Area Under(const picture::Mapping& m, const picture::Rect& r) {
    const picture::Rect& p = m.picture;
    if (p.w <= 0 || p.h <= 0) return {};
    const auto column = [&](int x) {
        return m.columnSource[static_cast<std::size_t>(std::clamp(x - p.x, 0, p.w - 1))];
    };
    const auto row = [&](int y) {
        return m.rowSource[static_cast<std::size_t>(std::clamp(y - p.y, 0, p.h - 1))];
    };
    return Area{column(r.x), row(r.y), column(r.x + r.w - 1) + 1, row(r.y + r.h - 1) + 1};
}

bool Overlap(const Area& a, const Area& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The layer's panels need drawing again when they changed or the picture under them did; the
// picture under them (and under the panels they replace) is then redrawn first, so that they are
// blended over the game's pixels only.
bool AddLayerAreas(SurfaceView& v, const std::vector<layer::Panel>& panels) {
    const bool changed = panels != v.panels;
    bool under = changed;
    for (const layer::Panel& panel : panels) {
        const Area a = Under(v.map, panel.at);
        for (std::size_t i = 0; i < v.areas.size() && !under; ++i) under = Overlap(a, v.areas[i]);
    }
    if (!under) return false;
    if (changed)
        for (const layer::Panel& panel : v.panels)
            picture::AddArea(v.areas, Under(v.map, panel.at));
    for (const layer::Panel& panel : panels) picture::AddArea(v.areas, Under(v.map, panel.at));
    picture::LimitAreas(v.areas);
    return !panels.empty();
}

SDL_Surface* UsableSurface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0)
        return nullptr;
    return surface;
}

} // namespace

namespace sdlhost {

bool SurfaceStart(SDL_Window* window) {
    view = SurfaceView{};
    SDL_Surface* surface = UsableSurface(window);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    return true;
}

bool SurfacePresent(SDL_Window* window, const Vga& vga, const Dac& dac, bool pointerShown,
                    int pointerX, int pointerY) {
    SDL_Surface* surface = UsableSurface(window);
    if (!surface) return false;
    SurfaceView& v = view;
    if (surface->w != v.map.w || surface->h != v.map.h || v.map.scaling != CurrentScaling()) {
        picture::MapPicture(v.map, surface->w, surface->h, CurrentScaling());
        v.whole = true;
    }
    if (v.whole || dac != v.dac) {
        // A new palette changes every pixel that uses it: the whole picture.
        for (std::size_t i = 0; i < v.palette.size(); ++i)
            v.palette[i] =
                SDL_MapRGB(surface->format, machine::DacTo8(dac[i * 3]),
                           machine::DacTo8(dac[i * 3 + 1]), machine::DacTo8(dac[i * 3 + 2]));
        v.black = SDL_MapRGB(surface->format, 0, 0, 0);
        v.white = SDL_MapRGB(surface->format, 255, 255, 255);
        v.dac = dac;
        v.whole = true;
    }
    const picture::PointerPlace pointer{pointerShown, pointerX, pointerY};
    std::vector<layer::Panel> panels = LayerPanels(v.map.picture);
    bool blend = !panels.empty();
    if (v.whole) {
        v.areas.assign(1, Area{0, 0, kScreenWidth, kScreenHeight});
    } else {
        picture::FrameChanges(v.vga, vga, v.pointer, pointer, v.areas);
        blend = AddLayerAreas(v, panels);
    }
    v.vga = vga;
    v.pointer = pointer;
    v.panels = std::move(panels);
    if (v.areas.empty()) return true;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        v.whole = true; // nothing drawn: the next frame draws it all
        return true;
    }
    v.rects.clear();
    if (v.whole) SDL_FillRect(surface, nullptr, v.black); // the letterbox
    for (const Area& a : v.areas) {
        Compose(v, vga, a);
        SDL_Rect r = Scale(v, surface, a);
        if (r.w > 0 && r.h > 0) v.rects.push_back(r);
    }
    if (blend) {
        const SDL_PixelFormat& f = *surface->format;
        for (const layer::Panel& panel : v.panels) {
            layer::Blend(panel, static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4,
                         surface->w, surface->h, f.Rshift, f.Gshift, f.Bshift);
            if (!v.whole) v.rects.push_back({panel.at.x, panel.at.y, panel.at.w, panel.at.h});
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (v.whole)
        SDL_UpdateWindowSurface(window);
    else if (!v.rects.empty())
        SDL_UpdateWindowSurfaceRects(window, v.rects.data(), static_cast<int>(v.rects.size()));
    v.whole = false;
    return true;
}

void SurfaceRedrawWhole() {
    view.whole = true;
}

void SurfaceStop() {
    view = SurfaceView{};
}

} // namespace sdlhost

// Where the 320 x 200 picture lands in an output of a given size (the 4:3 shape of a VGA monitor,
// centred, letterboxed), which screen pixel each output pixel shows, and the way back from a
// window position to a screen pixel. Plain arithmetic, without SDL, so that it is tested alone.
#pragma once

#include "pc/pc.h"
#include "port/port_settings.h"

#include <array>
#include <vector>

namespace picture {

// A rectangle of output pixels.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// How the picture fills the window (the player's setting): the largest 4:3 rectangle (sharp:
// whole screen pixels may differ by one output pixel), whole multiples of the screen pixel (every
// pixel the same size, the shape within 10 % of 4:3 where the window allows, else square pixels),
// or all the window.
using Scaling = port::Scaling;

// The picture inside an output of w x h, centred.
Rect PictureRect(int w, int h, Scaling scaling = Scaling::Sharp);

// The screen pixel of each output pixel, one mapping for the whole picture, so that an area
// redrawn alone matches its surroundings exactly.
struct Mapping {
    int w = 0, h = 0; // the output's size the mapping was made for
    Scaling scaling = Scaling::Sharp;
    Rect picture;
    // The picture's first column (row) showing each screen column (row); the last entry is the
    // picture's width (height).
    std::array<int, kScreenWidth + 1> firstColumn{};
    std::array<int, kScreenHeight + 1> firstRow{};
    std::vector<int> columnSource, rowSource; // each picture column's (row's) screen column (row)
};
void MapPicture(Mapping& m, int w, int h, Scaling scaling = Scaling::Sharp);

// A position on the screen, in screen pixels.
struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The screen pixel under a window position, clamped to the picture. The window is winW x winH
// in window units and outW x outH in output pixels (they differ on high-density displays).
ScreenPoint WindowToScreen(int windowX, int windowY, int winW, int winH, int outW, int outH,
                           Scaling scaling = Scaling::Sharp);

// A window's size fitted to a display's usable area: a size that fits is kept; a larger one
// becomes the largest 4:3 size that fits (never below the smallest window, 320 x 240).
struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
Size FitWindow(Size wanted, Size usable);

// How many texels per screen pixel a pre-scaled picture needs along one axis so that its final
// linear scale to `out` pixels only shrinks: at least 1, at most kMaxPrescale, and within a
// texture size limit when one is known (limit > 0).
constexpr int kMaxPrescale = 12;
int PrescaleFactor(int out, int in, int limit);

} // namespace picture

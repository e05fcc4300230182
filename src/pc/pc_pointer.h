// The mouse driver's pointer as the front-ends draw it over the screen they show: an arrow with a
// black outline and a white body, its hot spot at the tip (top-left). It stays out of VGA memory,
// as the driver's own pointer did not show in the game's screen reads.
#pragma once

#include <cstdint>
#include <span>

namespace machine {

constexpr int kPointerSize = 16; // the arrow fits a square this wide
// The arrow's colours in an opaque 32-bit picture, in either component order.
constexpr std::uint32_t kPointerOutline = 0xFF000000u;
constexpr std::uint32_t kPointerBody = 0xFFFFFFFFu;

// A rectangle of picture pixels, [x0, x1) x [y0, y1).
struct PixelArea {
    int x0, y0, x1, y1;
};

// The screen pixel (a column or a row, 0..cells - 1) a host position falls on: position and size
// in the same host units, measured from the picture's edge. Clamped to the picture (a position
// off it, however far, or not a number, gives the nearest edge); 0 when the picture has no size.
// The window and the page both map their pointer this way.
int ScreenCellAt(double position, double size, int cells);

// Draws the arrow with its tip at (x, y) into a picture of 32-bit pixels, width a row, in the
// colours given; pixels outside the picture or outside `within` stay as they are.
void DrawPointer(std::span<std::uint32_t> picture, int width, int x, int y, std::uint32_t outline,
                 std::uint32_t body, PixelArea within);
void DrawPointer(std::span<std::uint32_t> picture, int width, int x, int y,
                 std::uint32_t outline = kPointerOutline, std::uint32_t body = kPointerBody);

} // namespace machine

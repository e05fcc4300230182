// The areas of the screen a frame must redraw: the rows of VGA memory that differ from what is
// shown, and where the mouse pointer was and is. Without SDL, so that it is tested alone.
#pragma once

#include "pc/pc.h"
#include "pc/pc_pointer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

// A rectangle of screen pixels, [x0, x1) x [y0, y1).
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Area&) const = default;
};

// More changed areas than this are drawn as the one area around them all.
constexpr std::size_t kMaxAreas = 16;
// The pointer's square, in screen pixels, from its hot spot at the top-left.
using machine::kPointerSize;

// Where the pointer is drawn, if it is.
struct PointerPlace {
    bool shown = false;
    int x = 0, y = 0;
    bool operator==(const PointerPlace&) const = default;
};

using Vga = std::array<std::uint8_t, kScreenBytes>;

// Adds a, clipped to the screen, unless nothing of it is left.
void AddArea(std::vector<Area>& areas, Area a);

// The areas of `now` that differ from `shown`: each run of changed rows, as wide as its changes.
void ChangedAreas(const Vga& shown, const Vga& now, std::vector<Area>& areas);

// At most kMaxAreas areas: more become the one around them all.
void LimitAreas(std::vector<Area>& areas);

// Everything a frame redraws when `shown` (with the pointer at `was`) becomes `now` (pointer at
// `is`): the changed runs, the pointer's old and new squares when it moved, and at most
// kMaxAreas areas (more become the one around them all). Replaces the contents of areas.
void FrameChanges(const Vga& shown, const Vga& now, PointerPlace was, PointerPlace is,
                  std::vector<Area>& areas);

} // namespace picture

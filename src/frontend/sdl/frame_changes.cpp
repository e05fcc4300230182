// The areas a frame redraws: see frame_changes.h.
#include "frontend/sdl/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace picture {

// Areas are half open: x1 and y1 lie one past the last pixel. Clipping lets callers pass a pointer
// that hangs over an edge; one wholly outside leaves nothing and is not added.
void AddArea(std::vector<Area>& areas, Area a) {
    a.x0 = std::max(a.x0, 0);
    a.y0 = std::max(a.y0, 0);
    a.x1 = std::min(a.x1, kScreenWidth);
    a.y1 = std::min(a.y1, kScreenHeight);
    if (a.x0 < a.x1 && a.y0 < a.y1) areas.push_back(a);
}

// Neighbouring changed rows grow one rectangle, and an unchanged row closes it. Changes at columns
// 5 to 7 of row 10 and 20 to 21 of row 11 give the area 5, 10, 22, 12.
void ChangedAreas(const Vga& shown, const Vga& now, std::vector<Area>& areas) {
    Area run{0, 0, 0, 0};
    bool open = false;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::uint8_t* is = now.data() + y * kScreenWidth;
        const std::uint8_t* was = shown.data() + y * kScreenWidth;
        if (std::memcmp(is, was, kScreenWidth) == 0) {
            if (open) AddArea(areas, run);
            open = false;
            continue;
        }
        // The two scans need no bounds check, because memcmp has just found a differing byte in
        // this row.
        int x0 = 0, x1 = kScreenWidth;
        while (is[x0] == was[x0]) ++x0;
        while (is[x1 - 1] == was[x1 - 1]) --x1;
        if (!open) {
            run = Area{x0, y, x1, y + 1};
            open = true;
        } else {
            run.x0 = std::min(run.x0, x0);
            run.x1 = std::max(run.x1, x1);
            run.y1 = y + 1;
        }
    }
    // A run that reaches the bottom row has no unchanged row after it to close it.
    if (open) AddArea(areas, run);
}

void FrameChanges(const Vga& shown, const Vga& now, PointerPlace was, PointerPlace is,
                  std::vector<Area>& areas) {
    areas.clear();
    ChangedAreas(shown, now, areas);
    // A pointer hidden in both frames counts as unmoved, wherever its coordinates went.
    const bool moved = is.shown != was.shown || (is.shown && (is.x != was.x || is.y != was.y));
    if (moved && was.shown)
        AddArea(areas, Area{was.x, was.y, was.x + kPointerSize, was.y + kPointerSize});
    if (moved && is.shown)
        AddArea(areas, Area{is.x, is.y, is.x + kPointerSize, is.y + kPointerSize});
    LimitAreas(areas);
}

// Too many areas collapse into their bounding box, which may redraw unchanged pixels but misses no
// changed one.
void LimitAreas(std::vector<Area>& areas) {
    if (areas.size() <= kMaxAreas) return;
    Area all = areas.front();
    for (const Area& a : areas)
        all = Area{std::min(all.x0, a.x0), std::min(all.y0, a.y0), std::max(all.x1, a.x1),
                   std::max(all.y1, a.y1)};
    areas.assign(1, all);
}

} // namespace picture

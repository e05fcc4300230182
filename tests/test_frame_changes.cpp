// The areas of the screen a frame redraws in the window (the window's arithmetic, without SDL).
#include "frontend/sdl/frame_changes.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using picture::Area;
using picture::PointerPlace;

// One row of the table. The expected areas are half-open, with right and bottom one past the last
// changed pixel, so a change at (10, 20) alone gives {10, 20, 11, 21}.
struct Case {
    const char* what;
    std::function<void(picture::Vga&)> change; // applied to a copy of the shown screen
    PointerPlace was, is;
    std::vector<Area> expected;
};

// XOR with a nonzero value makes the pixel differ whatever the background held there, where
// storing a fixed colour could match it by chance. A second call on the same pixel would undo the
// change.
void Set(picture::Vga& v, int x, int y) {
    v[static_cast<std::size_t>(y * kScreenWidth + x)] ^= 0x55;
}

TEST(FrameChanges, AreasAFrameRedraws) {
    const PointerPlace hidden{};
    const Case cases[] = {
        {"nothing changed", [](picture::Vga&) {}, hidden, hidden, {}},
        {"one pixel", [](picture::Vga& v) { Set(v, 10, 20); }, hidden, hidden, {{10, 20, 11, 21}}},
        {"the last pixel",
         [](picture::Vga& v) { Set(v, 319, 199); },
         hidden,
         hidden,
         {{319, 199, 320, 200}}},
        {"adjacent rows make one run as wide as both",
         [](picture::Vga& v) {
             Set(v, 5, 30);
             Set(v, 40, 31);
         },
         hidden,
         hidden,
         {{5, 30, 41, 32}}},
        {"an unchanged row between two changes makes two areas",
         [](picture::Vga& v) {
             Set(v, 5, 30);
             Set(v, 40, 32);
         },
         hidden,
         hidden,
         {{5, 30, 6, 31}, {40, 32, 41, 33}}},
        {"the pointer moved: where it was and where it is",
         [](picture::Vga&) {},
         {true, 0, 0},
         {true, 100, 50},
         {{0, 0, 16, 16}, {100, 50, 116, 66}}},
        {"the pointer shown at the corner, clipped to the screen",
         [](picture::Vga&) {},
         hidden,
         {true, 310, 190},
         {{310, 190, 320, 200}}},
        {"the pointer hidden", [](picture::Vga&) {}, {true, 40, 40}, hidden, {{40, 40, 56, 56}}},
        {"the pointer still", [](picture::Vga&) {}, {true, 40, 40}, {true, 40, 40}, {}},
        {"a hidden pointer that moved is nothing to draw",
         [](picture::Vga&) {},
         {false, 1, 1},
         {false, 90, 90},
         {}},
        {"more than sixteen areas become the one around them all",
         [](picture::Vga& v) {
             // Seventeen changed rows, each parted from the next by an unchanged one, so they
             // cannot join into runs. The last has y = 32 and lands on (132, 42), which gives the
             // surrounding area its exclusive corner (133, 43).
             for (int y = 0; y < 34; y += 2) Set(v, 100 + y, y + 10);
         },
         hidden,
         hidden,
         {{100, 10, 133, 43}}},
    };
    for (const Case& c : cases) {
        picture::Vga shown{};
        // The pattern repeats every 251 bytes and a row is 320 wide, so neighbouring rows differ
        // and a comparison made at the wrong row offset would report changes.
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i] = static_cast<std::uint8_t>(i % 251);
        picture::Vga now = shown;
        c.change(now);
        // FrameChanges has to replace what the list holds. If it appended, even the cases that
        // expect no area would fail.
        std::vector<Area> areas{{1, 2, 3, 4}}; // left over from a previous frame
        picture::FrameChanges(shown, now, c.was, c.is, areas);
        EXPECT_EQ(areas, c.expected) << c.what;
    }
}

} // namespace

// The pointer's arrow and its drawing.
#include "pc/pc_pointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace machine {
namespace {

// B the outline, W the body, blank where the screen shows through.
constexpr std::array<const char*, kPointerSize> kArrow{
    "B               ", "BB              ", "BWB             ", "BWWB            ",
    "BWWWB           ", "BWWWWB          ", "BWWWWWB         ", "BWWWWWWB        ",
    "BWWWWWWWB       ", "BWWWWWWWWB      ", "BWWWWWBBBBB     ", "BWWBWWB         ",
    "BWB BWWB        ", "BB  BWWB        ", "B    BWWB       ", "      BB        ",
};

} // namespace

void DrawPointer(std::span<std::uint32_t> picture, int width, int x, int y, std::uint32_t outline,
                 std::uint32_t body, PixelArea within) {
    if (width <= 0) return;
    // Counts whole rows only, so an incomplete last row is never drawn into. The division relies
    // on the width check above.
    const int height = static_cast<int>(picture.size() / static_cast<std::size_t>(width));
    // Cutting to the arrow's square as well as to the picture keeps both table indexes below
    // within 0..15. With x = -3 the loop starts at px 0 and reads the arrow's column 3; areas that
    // do not meet leave the start at or past the end, and nothing is drawn.
    const int x0 = std::max({within.x0, x, 0});
    const int y0 = std::max({within.y0, y, 0});
    const int x1 = std::min({within.x1, x + kPointerSize, width});
    const int y1 = std::min({within.y1, y + kPointerSize, height});
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const char c = kArrow[static_cast<std::size_t>(py - y)][px - x];
            if (c != ' ')
                picture[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(px)] = c == 'B' ? outline : body;
        }
}

void DrawPointer(std::span<std::uint32_t> picture, int width, int x, int y, std::uint32_t outline,
                 std::uint32_t body) {
    DrawPointer(picture, width, x, y, outline, body,
                PixelArea{x, y, x + kPointerSize, y + kPointerSize});
}

int ScreenCellAt(double position, double size, int cells) {
    // The negated test also catches a size that is NaN.
    if (!(size > 0) || cells <= 0) return 0;
    const double c = std::floor(position * cells / size);
    // Compared before the conversion: a far position or NaN would not fit an int.
    if (!(c >= 0)) return 0;
    // With 320 cells over 640 units, 639 floors to 319, while 640 gives 320 and is held at 319.
    return c >= cells - 1 ? cells - 1 : static_cast<int>(c);
}

} // namespace machine

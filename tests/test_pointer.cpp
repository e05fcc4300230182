// The pointer's arrow as the front-ends draw it over the screen, and the DAC's colours as the
// 32-bit pixels they show.
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_pointer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using machine::DrawPointer;
using machine::kPointerSize;

constexpr std::uint32_t kBackground = 0x12345678u;
constexpr std::uint32_t kOutline = 1, kBody = 2;

std::vector<std::uint32_t> Screen() {
    return std::vector<std::uint32_t>(kScreenBytes, kBackground);
}

std::uint32_t At(const std::vector<std::uint32_t>& picture, int x, int y) {
    return picture[static_cast<std::size_t>(y * kScreenWidth + x)];
}

// The arrow alone, drawn in a square of its own.
std::vector<std::uint32_t> Arrow() {
    std::vector<std::uint32_t> square(kPointerSize * kPointerSize, 0);
    DrawPointer(square, kPointerSize, 0, 0, kOutline, kBody);
    return square;
}

TEST(Pointer, ArrowHasItsTipAtTheHotSpotAnOutlineAndABody) {
    const auto arrow = Arrow();
    const auto at = [&](int x, int y) { return arrow[static_cast<std::size_t>(y * 16 + x)]; };
    EXPECT_EQ(at(0, 0), kOutline); // the tip
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(at(1, 2), kBody);
    EXPECT_EQ(at(2, 2), kOutline);
    EXPECT_EQ(at(6, 15), kOutline); // the bottom of the tail
    EXPECT_EQ(at(15, 15), 0u);
    int outline = 0, body = 0;
    for (std::uint32_t p : arrow) {
        outline += p == kOutline;
        body += p == kBody;
    }
    EXPECT_EQ(outline, 41);
    EXPECT_EQ(body, 52);
}

TEST(Pointer, DrawsOverTheScreenAndLeavesTheRestAsItWas) {
    auto screen = Screen();
    DrawPointer(screen, kScreenWidth, 100, 50, kOutline, kBody);
    const auto arrow = Arrow();
    int changed = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool inSquare = x >= 100 && x < 116 && y >= 50 && y < 66;
            const std::uint32_t a =
                inSquare ? arrow[static_cast<std::size_t>((y - 50) * 16 + x - 100)] : 0;
            EXPECT_EQ(At(screen, x, y), a != 0 ? a : kBackground) << x << ", " << y;
            changed += At(screen, x, y) != kBackground;
        }
    EXPECT_EQ(changed, 41 + 52);
}

TEST(Pointer, ClippedAtTheScreensEdgesAndToTheAreaAsked) {
    const auto arrow = Arrow();
    const auto arrowAt = [&](int x, int y) { return arrow[static_cast<std::size_t>(y * 16 + x)]; };
    // In the bottom-right corner only the part on the screen is drawn; nothing wraps to the
    // next row or past the end.
    auto screen = Screen();
    DrawPointer(screen, kScreenWidth, kScreenWidth - 3, kScreenHeight - 2, kOutline, kBody);
    EXPECT_EQ(At(screen, kScreenWidth - 3, kScreenHeight - 2), kOutline);
    EXPECT_EQ(At(screen, kScreenWidth - 2, kScreenHeight - 1), arrowAt(1, 1));
    EXPECT_EQ(At(screen, 0, kScreenHeight - 1), kBackground);
    // Above and left of the screen (a picture's edge where the tip is off it).
    screen = Screen();
    DrawPointer(screen, kScreenWidth, -2, -5, kOutline, kBody);
    EXPECT_EQ(At(screen, 0, 0), arrowAt(2, 5));
    EXPECT_EQ(At(screen, 1, 4), arrowAt(3, 9));
    EXPECT_EQ(At(screen, kScreenWidth - 1, 0), kBackground);
    // Within an area: only its pixels change (a changed rectangle of the window).
    screen = Screen();
    DrawPointer(screen, kScreenWidth, 10, 10, kOutline, kBody, machine::PixelArea{11, 12, 13, 30});
    EXPECT_EQ(At(screen, 10, 10), kBackground);
    EXPECT_EQ(At(screen, 10, 20), kBackground);
    EXPECT_EQ(At(screen, 11, 12), arrowAt(1, 2));
    EXPECT_EQ(At(screen, 12, 12), arrowAt(2, 2));
    EXPECT_EQ(At(screen, 13, 14), kBackground);
    // A picture too small for a row draws nothing.
    std::vector<std::uint32_t> tiny(3, kBackground);
    DrawPointer(tiny, 4, 0, 0, kOutline, kBody);
    EXPECT_EQ(tiny, std::vector<std::uint32_t>(3, kBackground));
}

TEST(Pointer, DacColoursAsOpaquePixelsInEitherOrder) {
    std::array<std::uint8_t, 768> dac{};
    dac[3] = 63; // colour 1: red 63, green 32, blue 1
    dac[4] = 32;
    dac[5] = 1;
    dac[6] = 0xC1; // colour 2: the DAC keeps six bits (1)
    const auto argb = machine::DacPalette(dac, machine::PixelOrder::Argb);
    const auto abgr = machine::DacPalette(dac, machine::PixelOrder::Abgr);
    EXPECT_EQ(argb[0], 0xFF000000u);
    EXPECT_EQ(argb[1], 0xFFFF8204u);
    EXPECT_EQ(abgr[1], 0xFF0482FFu);
    EXPECT_EQ(argb[2], 0xFF040000u);
    EXPECT_EQ(abgr[2], 0xFF000004u);
    EXPECT_EQ(abgr[255], 0xFF000000u);
}

} // namespace

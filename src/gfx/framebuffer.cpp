// Drawing primitives on the VGA framebuffer.
#include "gfx/framebuffer.h"

#include "pc/pc.h"

#include <algorithm>
#include <cstdlib>

std::array<Viewport, 4> Viewports;
std::uint8_t CurrentViewport = 0;

namespace {
bool OnScreen(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}
} // namespace

void InitGraphics() {
    Viewports.fill(Viewport{});
    CurrentViewport = 0;
    VideoSetGraphicsMode(false);
    VideoSetGreySumming(false);
    VideoSetGraphicsMode(true);
}

// Fills a slot without selecting it; CurrentViewport decides which one ClipPixel uses. A slot
// outside 0..3 changes nothing and returns 1, success returns 0. Note the order of the edges: top,
// left, right, bottom.
int SetViewport(std::int16_t top, std::int16_t left, std::int16_t right, std::int16_t bottom,
                std::uint8_t colour, std::int16_t slot) {
    if (slot < 0 || slot > 3) return 1;
    Viewport& v = Viewports[static_cast<std::size_t>(slot)];
    v.left = static_cast<std::uint16_t>(left);
    v.right = static_cast<std::uint16_t>(right);
    v.top = static_cast<std::uint8_t>(top);
    v.bottom = static_cast<std::uint8_t>(bottom);
    v.colour = colour;
    return 0;
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
    if (OnScreen(x, y)) VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

std::uint8_t GetPixel(std::int16_t x, std::int16_t y) {
    // Off-screen pixels read as 0, which BlinkApple takes as unlit.
    return OnScreen(x, y) ? VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)] : 0;
}

void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour) {
    if (y < 0 || y >= kScreenHeight) return;
    // Both ends are inclusive and clipped to the screen. A line wholly outside, or given with x1
    // greater than x2, leaves from above to and draws nothing.
    const int from = std::max<int>(x1, 0), to = std::min<int>(x2, kScreenWidth - 1);
    if (from > to) return;
    auto row = VgaMemory().subspan(static_cast<std::size_t>(y * kScreenWidth));
    std::fill(row.begin() + from, row.begin() + to + 1, colour);
}

void VLine(std::int16_t y1, std::int16_t y2, std::int16_t x, std::uint8_t colour) {
    if (x < 0 || x >= kScreenWidth) return;
    const int from = std::max<int>(y1, 0), to = std::min<int>(y2, kScreenHeight - 1);
    for (int y = from; y <= to; ++y)
        VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

void DrawRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour) {
    HLine(x1, x2, y1, colour);
    HLine(x1, x2, y2, colour);
    VLine(y1, y2, x1, colour);
    VLine(y1, y2, x2, colour);
}

void FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour) {
    for (int y = y1; y <= y2; ++y) HLine(x1, x2, static_cast<std::int16_t>(y), colour);
}

void Panel3D(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
             std::uint8_t fill, std::uint8_t frame, std::uint8_t step, std::uint8_t frames) {
    // The fill reaches under the innermost frame, which is drawn over its edge. For x 15, width
    // 101 and 5 frames, k is 4: the fill spans x 19..112 and the outermost frame 15..116.
    const auto k = static_cast<std::uint8_t>(frames - 1);
    FillRect(static_cast<std::int16_t>(x + k), static_cast<std::int16_t>(y + k),
             static_cast<std::int16_t>(x + width - k), static_cast<std::int16_t>(y + height - k),
             fill);
    std::uint8_t c = frame;
    for (std::uint8_t i = 0; i < frames; ++i) {
        DrawRect(static_cast<std::int16_t>(x + i), static_cast<std::int16_t>(y + i),
                 static_cast<std::int16_t>(x + width - i),
                 static_cast<std::int16_t>(y + height - i), c);
        // Each frame further in takes the next colour: frame 104 with step 1 and 5 frames runs
        // from 104 to 108.
        c = static_cast<std::uint8_t>(c + step);
    }
}

void ClipPixel(std::int16_t x, std::int16_t y) {
    const Viewport& v = Viewports[CurrentViewport & 3];
    // As an unsigned value a negative x becomes very large, -1 turning into 65535, so the test
    // against the right edge rejects it.
    const auto ux = static_cast<std::uint16_t>(x);
    if (ux < v.left || ux > v.right || y < v.top || y > v.bottom) return;
    PutPixel(x, y, v.colour);
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    int dx = x2 - x1, dy = y2 - y1;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    dx = std::abs(dx);
    dy = std::abs(dy);
    const int n = std::max(dx, dy);
    int ex = 0, ey = 0, x = x1, y = y1;
    // The counters step only once they exceed n, so the first pass moves nothing and the start is
    // plotted twice; hence n + 2 passes to reach the end. From (0,0) to (4,2), n is 4 and the six
    // passes plot (0,0), (0,0), (1,0), (2,1), (3,1), (4,2). A line of zero length plots its point
    // twice.
    for (int i = 0; i < n + 2; ++i) {
        ClipPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        ex += dx;
        ey += dy;
        if (ex > n) {
            ex -= n;
            x += sx;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
        }
    }
}

// The window's picture on SDL's dummy video driver, read back from the window surface: a frame
// that redraws only what changed must leave exactly the picture a whole redraw gives.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "pc/machine.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Vga = std::array<std::uint8_t, kScreenBytes>;
using Dac = std::array<std::uint8_t, 768>;

// What one call to host::Present shows. It is a plain value, so copying it gives an independent
// second frame, and the test relies on that to change one thing while keeping the rest.
struct Frame {
    Vga vga{};
    Dac dac{};
    bool pointer = false;
    int px = 0, py = 0;
};

// A screen with something different in every pixel's neighbourhood, so that a misplaced pixel
// shows.
Frame BaseFrame() {
    Frame f;
    // The remainder keeps the indices in 0 to 199, which leaves 250 to 254 for the changes: a cell
    // filled with one of those differs from whatever was under it.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            f.vga[static_cast<std::size_t>(y * kScreenWidth + x)] =
                static_cast<std::uint8_t>((x / 3 + y / 2 * 7 + x * y) % 200);
    // DAC components are six bits wide, 0 to 63, hence the remainder by 64.
    for (std::size_t i = 0; i < f.dac.size(); ++i)
        f.dac[i] = static_cast<std::uint8_t>((i * 37 + i / 3) % 64);
    f.pointer = true;
    f.px = 150;
    f.py = 90;
    return f;
}

// Nothing is clipped: x0 + 9 and y0 + 9 must stay within the screen, or the cell runs on into the
// next row or past the array.
void FillCell(Frame& f, int x0, int y0, std::uint8_t colour) {
    for (int y = y0; y < y0 + 9; ++y)
        for (int x = x0; x < x0 + 9; ++x)
            f.vga[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
}

// Returns a copy, so the picture outlives the next Present. Without a surface the size comes back
// as 0 by 0, and the test's size check then fails.
std::vector<std::uint32_t> ReadWindow(int& w, int& h) {
    SDL_Surface* s = SDL_GetWindowSurface(sdlhost::Window());
    w = s ? s->w : 0;
    h = s ? s->h : 0;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // The pitch is in bytes and may exceed the row's pixels, so the row is found by bytes
        // first and only then read as 32-bit pixels.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
        std::copy(row, row + w, pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return pixels;
}

void Show(const Frame& f) {
    host::Present(f.vga, f.dac, f.pointer, f.px, f.py);
}

// The first window pixel showing a screen pixel, for the given window size.
std::uint32_t PixelOfScreen(const std::vector<std::uint32_t>& pixels, int w, int h, int sx,
                            int sy) {
    // The picture is fitted at 4:3 and centred. A 1001x600 window is too wide (3003 > 2400), so
    // the picture is 800 wide from x = 100; 333x411 is too tall, so it is 250 high from y = 80.
    int pw = w, ph = h, x0 = 0, y0 = 0;
    if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
        pw = (h * 4 + 1) / 3;
        x0 = (w - pw) / 2;
    } else {
        ph = (w * 3 + 2) / 4;
        y0 = (h - ph) / 2;
    }
    // Rounded up, since rounding down could land on the previous screen pixel: at 333 wide, screen
    // x 104 starts at 108.2, so its first whole window pixel is 109.
    const int x = x0 + (sx * pw + kScreenWidth - 1) / kScreenWidth;
    const int y = y0 + (sy * ph + kScreenHeight - 1) / kScreenHeight;
    return pixels[static_cast<std::size_t>(y * w + x)];
}

// Mapped through the surface's own format, so the result compares directly with what ReadWindow
// returns.
std::uint32_t Colour(const Dac& dac, std::uint8_t index) {
    SDL_Surface* s = SDL_GetWindowSurface(sdlhost::Window());
    const std::size_t i = index * 3u;
    return SDL_MapRGB(s->format, machine::DacTo8(dac[i]), machine::DacTo8(dac[i + 1]),
                      machine::DacTo8(dac[i + 2]));
}

struct Change {
    const char* name;
    std::function<void(Frame&)> apply;
    int sx, sy; // a screen pixel whose colour the change decides (-1: none)
};

// AllCases picks entries by position, so a new change belongs at the end, or the indices there
// must follow.
const std::vector<Change>& Changes() {
    static const std::vector<Change> changes{
        {"Nothing", [](Frame&) {}, -1, -1},
        {"OnePixel", [](Frame& f) { f.vga[100 * kScreenWidth + 200] = 250; }, 200, 100},
        {"OneCell", [](Frame& f) { FillCell(f, 100, 50, 251); }, 104, 54},
        {"TwoDistantCells",
         [](Frame& f) {
             FillCell(f, 3, 3, 252);
             FillCell(f, 300, 185, 253);
         },
         304, 189},
        {"CellUnderThePointer", [](Frame& f) { FillCell(f, 155, 95, 254); }, 162, 102},
        {"WholeScreen",
         [](Frame& f) {
             for (auto& p : f.vga) p = static_cast<std::uint8_t>(p + 1);
         },
         0, 0},
        {"DacOnly",
         [](Frame& f) {
             for (auto& c : f.dac) c = static_cast<std::uint8_t>(c / 2);
         },
         10, 10},
        {"PointerMoved",
         [](Frame& f) {
             // The pixel checked is where the pointer was: it must have its DAC colour back.
             f.px = 20;
             f.py = 190;
         },
         150, 90},
        {"PointerHidden", [](Frame& f) { f.pointer = false; }, 151, 91},
        {"PointerAtTheCorner",
         [](Frame& f) {
             f.px = 319;
             f.py = 199;
         },
         319, 199},
    };
    return changes;
}

struct Case {
    std::size_t change;
    int w, h; // the window's size
};

class WindowPicture : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        // Set before the window opens, so that the choice is in place by then; the test asserts
        // that it took effect.
        setenv("BRIKFALL_PRESENT", "surface", 1);
        host::GraphicsModeEntered();
    }
    static void TearDownTestSuite() { host::Shutdown(); }
};

TEST_P(WindowPicture, ChangedRegionsGiveThePictureOfAWholeRedraw) {
    ASSERT_TRUE(sdlhost::PresentsOnSurface());
    const Change& change = Changes()[GetParam().change];
    SDL_SetWindowSize(sdlhost::Window(), GetParam().w, GetParam().h);
    Frame before = BaseFrame();
    // All cases share one window, so a whole redraw first clears what the previous case left. The
    // next Show then has only the change to draw.
    sdlhost::RedrawWhole();
    Show(before);
    Frame after = before;
    change.apply(after);
    Show(after);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> changed = ReadWindow(w, h);
    ASSERT_EQ(w, GetParam().w);
    ASSERT_EQ(h, GetParam().h);

    // Same frame again, now drawn in full as the reference.
    sdlhost::RedrawWhole();
    Show(after);
    int w2 = 0, h2 = 0;
    const std::vector<std::uint32_t> whole = ReadWindow(w2, h2);
    ASSERT_EQ(changed.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(changed[i], whole[i]) << "window pixel (" << i % static_cast<std::size_t>(w)
                                        << ", " << i / static_cast<std::size_t>(w) << ")";

    // And that picture is the screen's: a pointer pixel is black, any other its DAC colour.
    if (change.sx >= 0) {
        // Comparing the two pictures would miss a mistake common to both, so one pixel is also
        // checked against the frame itself.
        const std::size_t at = static_cast<std::size_t>(change.sy * kScreenWidth + change.sx);
        const bool underPointer = after.pointer && change.sx == after.px && change.sy == after.py;
        const std::uint32_t expected =
            underPointer ? Colour(Dac{}, 0) : Colour(after.dac, after.vga[at]);
        EXPECT_EQ(PixelOfScreen(whole, w, h, change.sx, change.sy), expected);
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (std::size_t c = 0; c < Changes().size(); ++c) cases.push_back({c, 960, 720});
    // Letterboxed and odd sizes: bars at the sides, bars above and below, uneven pixel sizes.
    for (std::size_t c : {2u, 3u, 7u}) {
        cases.push_back({c, 1001, 600});
        cases.push_back({c, 333, 411});
        cases.push_back({c, 320, 240});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPicture, ::testing::ValuesIn(AllCases()),
                         [](const auto& test) {
                             // Gives names such as OneCell_1001x600, which must be unique within
                             // the suite.
                             return std::string(Changes()[test.param.change].name) + "_" +
                                    std::to_string(test.param.w) + "x" +
                                    std::to_string(test.param.h);
                         });

} // namespace

int main(int argc, char** argv) {
    // A machine without a display: SDL's dummy video driver gives the window a surface in memory.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Where the picture lands in a window of each size, which screen pixel each window pixel shows,
// and the way back from a window position to a screen pixel (the window's arithmetic, without
// SDL).
#include "frontend/sdl/picture_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureLayout, FourThreePictureCentredInTheWindow) {
    struct Case {
        int w, h;
        picture::Rect expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},       // the default window: no bars
        {1920, 1080, {240, 0, 1440, 1080}}, // wide display: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},   // 5:4 display: bars above and below
        {321, 240, {0, 0, 320, 240}},       // an odd pixel goes to the bar
        {800, 601, {0, 0, 800, 600}},       {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::PictureRect(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

// Every screen pixel shows in at least one window pixel, in order, and firstColumn/firstRow
// name exactly where each one starts: an area redrawn alone lands where the whole picture puts it.
TEST(PictureLayout, MappingShowsEveryScreenPixelWhereTheWholePictureDoes) {
    for (auto [w, h] :
         {std::pair{960, 720}, {1920, 1080}, {1280, 1024}, {400, 300}, {333, 977}, {3840, 2160}}) {
        picture::Mapping m;
        picture::MapPicture(m, w, h);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ASSERT_EQ(m.picture, picture::PictureRect(w, h));
        ASSERT_EQ(m.columnSource.size(), static_cast<std::size_t>(m.picture.w));
        ASSERT_EQ(m.rowSource.size(), static_cast<std::size_t>(m.picture.h));
        EXPECT_EQ(m.firstColumn[kScreenWidth], m.picture.w);
        EXPECT_EQ(m.firstRow[kScreenHeight], m.picture.h);
        for (int s = 0; s < kScreenWidth; ++s) {
            const int i = m.firstColumn[static_cast<std::size_t>(s)];
            ASSERT_LT(i, m.picture.w);
            EXPECT_EQ(m.columnSource[static_cast<std::size_t>(i)], s);
            if (i > 0) {
                EXPECT_EQ(m.columnSource[static_cast<std::size_t>(i - 1)], s - 1);
            }
        }
        for (int s = 0; s < kScreenHeight; ++s) {
            const int j = m.firstRow[static_cast<std::size_t>(s)];
            ASSERT_LT(j, m.picture.h);
            EXPECT_EQ(m.rowSource[static_cast<std::size_t>(j)], s);
            if (j > 0) {
                EXPECT_EQ(m.rowSource[static_cast<std::size_t>(j - 1)], s - 1);
            }
        }
    }
}

TEST(PictureLayout, WholeMultiplesGiveEvenPixels) {
    picture::Mapping m;
    picture::MapPicture(m, 960, 720); // 3 x 3.6: every column three wide
    for (int s = 0; s < kScreenWidth; ++s)
        EXPECT_EQ(m.firstColumn[static_cast<std::size_t>(s + 1)] -
                      m.firstColumn[static_cast<std::size_t>(s)],
                  3);
}

TEST(PictureLayout, WindowPositionToScreenPixel) {
    struct Case {
        const char* what;
        int x, y, winW, winH, outW, outH;
        picture::ScreenPoint expected;
    };
    const Case cases[] = {
        {"top-left", 0, 0, 960, 720, 960, 720, {0, 0}},
        {"bottom-right", 959, 719, 960, 720, 960, 720, {319, 199}},
        {"centre", 480, 360, 960, 720, 960, 720, {160, 100}},
        {"last pixel of the first column", 2, 0, 960, 720, 960, 720, {0, 0}},
        {"first pixel of the second column", 3, 0, 960, 720, 960, 720, {1, 0}},
        {"left bar clamps", 10, 500, 1920, 1080, 1920, 1080, {0, 92}},
        {"right bar clamps", 1910, 1079, 1920, 1080, 1920, 1080, {319, 199}},
        {"picture's left edge", 240, 0, 1920, 1080, 1920, 1080, {0, 0}},
        {"high density output", 480, 360, 960, 720, 1920, 1440, {160, 100}},
        {"outside the window", -50, 9000, 960, 720, 960, 720, {0, 199}},
        {"no size yet", 5, 5, 0, 0, 960, 720, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::WindowToScreen(c.x, c.y, c.winW, c.winH, c.outW, c.outH), c.expected)
            << c.what;
}

TEST(PictureLayout, AWindowTooLargeForTheDisplayShrinksTo4By3) {
    struct Case {
        picture::Size wanted, usable, expected;
    };
    const Case cases[] = {
        {{960, 720}, {1280, 984}, {960, 720}},      // fits: kept
        {{5000, 5000}, {1280, 984}, {1280, 960}},   // the width decides
        {{5000, 5000}, {1920, 1040}, {1384, 1038}}, // the height decides, 4:3
        {{1000, 300}, {800, 600}, {800, 600}},      // too wide: 4:3 from then on
        {{2000, 2000}, {200, 100}, {320, 240}},     // never below the smallest window
        {{960, 720}, {0, 0}, {960, 720}},           // no display known: as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::FitWindow(c.wanted, c.usable), c.expected)
            << c.wanted.w << "x" << c.wanted.h << " on " << c.usable.w << "x" << c.usable.h;
}

TEST(PictureLayout, ScalingChoices) {
    struct Case {
        picture::Scaling scaling;
        int w, h;
        picture::Rect expected;
    };
    const Case cases[] = {
        {picture::Scaling::Whole, 1280, 1024, {0, 12, 1280, 1000}},   // 4 x 5 output pixels
        {picture::Scaling::Whole, 1000, 800, {20, 0, 960, 800}},      // 3 x 4: 4:3 within 10 %
        {picture::Scaling::Whole, 1920, 1080, {320, 40, 1280, 1000}}, // 4 x 5 fits, 5 x 6 not
        {picture::Scaling::Whole, 300, 200, {16, 0, 267, 200}},       // too small: sharp
        {picture::Scaling::Whole, 960, 720, {0, 60, 960, 600}},       // no 4:3 fits: square pixels
        {picture::Scaling::Whole, 1600, 1200, {0, 0, 1600, 1200}},    // 5 x 6: exactly 4:3
        {picture::Scaling::Stretch, 1920, 1080, {0, 0, 1920, 1080}},
        {picture::Scaling::Sharp, 1920, 1080, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::PictureRect(c.w, c.h, c.scaling), c.expected) << c.w << "x" << c.h;
}

TEST(PictureLayout, PrescaleOnlyShrinksWithinLimits) {
    struct Case {
        int out, in, limit, expected;
    };
    const Case cases[] = {
        {960, 320, 0, 3},     {961, 320, 0, 4},
        {100, 320, 0, 1},     {10000, 320, 0, 12}, // never above the cap
        {3840, 320, 2048, 6},                      // a texture size limit wins
        {3840, 320, 100, 1},                       // a tiny limit still gives one texel a pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::PrescaleFactor(c.out, c.in, c.limit), c.expected)
            << c.out << " " << c.in << " " << c.limit;
}

} // namespace

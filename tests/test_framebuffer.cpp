// Drawing primitives as the screens rely on them.
#include "frontend/headless/headless.h"
#include "gfx/framebuffer.h"
#include "pc/pc.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

// Each test starts from default headless options and a fresh InitGraphics, which puts back the
// viewports that an earlier test may have narrowed. The tests also count on the screen being blank
// at that point.
class Framebuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        InitGraphics();
    }
    // Gathers the coordinates of the nonzero pixels, so anything drawn in colour 0 goes unseen and
    // a full-screen FillRect with 0 wipes the slate between checks. The pairs sort by x first,
    // which makes the first element a leftmost pixel.
    static std::set<std::pair<int, int>> Lit() {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)] != 0)
                    lit.insert({x, y});
        return lit;
    }
};

TEST_F(Framebuffer, InitGraphicsSetsEveryViewportToTheScreen) {
    // Spoils one slot first, so the second InitGraphics has to restore the colour and cannot pass
    // on values left from SetUp.
    Viewports[2].colour = 3;
    InitGraphics();
    for (const Viewport& v : Viewports) {
        EXPECT_EQ(v.left, 0);
        EXPECT_EQ(v.right, 319);
        EXPECT_EQ(v.top, 0);
        EXPECT_EQ(v.bottom, 199);
        EXPECT_EQ(v.colour, 15);
    }
    EXPECT_EQ(CurrentViewport, 0);
}

TEST_F(Framebuffer, LinesPlotTheExpectedPixels) {
    DrawLine(10, 5, 10, 5);
    EXPECT_EQ(Lit(), (std::set<std::pair<int, int>>{{10, 5}}));
    FillRect(0, 0, 319, 199, 0);
    // The slope is 3/5, so the exact heights 0.6, 1.2, 1.8 and 2.4 round to rows 1, 1, 2 and 2
    // between the two end points.
    DrawLine(0, 0, 5, 3);
    EXPECT_EQ(Lit(),
              (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}));
    FillRect(0, 0, 319, 199, 0);
    DrawLine(5, 3, 0, 0); // reversed: ends exactly on the far point
    EXPECT_TRUE(Lit().count({0, 0}));
    EXPECT_TRUE(Lit().count({5, 3}));
}

TEST_F(Framebuffer, LinesAreClippedToTheCurrentViewport) {
    // Both ends lie 100 pixels outside the screen. The visible part must still reach both side
    // edges, so dropping the whole line because its ends are outside would fail.
    DrawLine(-100, 50, 419, 60);
    const auto lit = Lit();
    ASSERT_FALSE(lit.empty());
    for (const auto& [x, y] : lit) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 319);
        EXPECT_GE(y, 50);
        EXPECT_LE(y, 60);
    }
    int atLeft = 0, atRight = 0;
    for (const auto& [x, y] : lit) {
        atLeft += x == 0;
        atRight += x == 319;
    }
    EXPECT_GE(atLeft, 1);
    EXPECT_GE(atRight, 1);
    // Slot 1 ends at row 123 inclusive: lines on rows 124 and 150 vanish, while columns 0 to 10 on
    // row 123 leave 11 pixels.
    EXPECT_EQ(SetViewport(0, 0, 319, 123, 15, 1), 0);
    CurrentViewport = 1;
    FillRect(0, 0, 319, 199, 0);
    DrawLine(0, 124, 319, 124);
    DrawLine(0, 150, 319, 150);
    EXPECT_TRUE(Lit().empty());
    DrawLine(0, 123, 10, 123);
    EXPECT_EQ(Lit().size(), 11u);
}

TEST_F(Framebuffer, SetViewportRefusesSlotsOutsideTheTable) {
    // Slots run from 0 to 3. A refused call returns 1 and must leave the last slot as it was.
    EXPECT_EQ(SetViewport(1, 2, 3, 4, 5, 4), 1);
    EXPECT_EQ(SetViewport(1, 2, 3, 4, 5, -1), 1);
    EXPECT_EQ(Viewports[3].right, 319);
}

TEST_F(Framebuffer, RunsAndRectangles) {
    FillRect(10, 10, 5, 20, 7); // x1 > x2 draws nothing
    EXPECT_TRUE(Lit().empty());
    HLine(4, 4, 9, 3);
    EXPECT_EQ(Lit(), (std::set<std::pair<int, int>>{{4, 9}}));
    FillRect(0, 0, 319, 199, 0);
    // A 3 x 3 outline has 9 - 1 = 8 pixels, and its centre stays unpainted.
    DrawRect(1, 1, 3, 3, 2);
    EXPECT_EQ(Lit().size(), 8u);
    EXPECT_EQ(GetPixel(2, 2), 0);
}

TEST_F(Framebuffer, Panel3DFramesStepInwardsOverTheFill) {
    // The two sizes are distances to the far edge, so 101 and 24 cover 102 columns and 25 rows, up
    // to x 116 and y 151. Five one-pixel frames in colours 104 to 108 leave the fill at x 20 to
    // 111 and y 132 to 146.
    Panel3D(15, 127, 101, 24, 15, 104, 1, 5);
    const auto lit = Lit();
    EXPECT_EQ(lit.size(), 102u * 25u);
    EXPECT_EQ(lit.begin()->first, 15);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(15 + i), 140), 104 + i);
        EXPECT_EQ(GetPixel(60, static_cast<std::int16_t>(151 - i)), 104 + i);
    }
    for (int y = 132; y <= 146; ++y)
        for (int x = 20; x <= 111; ++x)
            ASSERT_EQ(GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), 15);
    // Frame colours wrap at 256: 254 + 3 = 257 becomes 1, then 4, 7 and 10.
    Panel3D(0, 0, 20, 20, 9, 254, 3, 5);
    const int expected[5] = {254, 1, 4, 7, 10};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetPixel(static_cast<std::int16_t>(i), 10), expected[i]);
}

TEST_F(Framebuffer, UnclippedOperationsNeverLeaveTheScreen) {
    // Off-screen pixels are dropped, not wrapped onto the next row or outside video memory.
    PutPixel(320, 0, 9);
    PutPixel(-1, 5, 9);
    PutPixel(0, 200, 9);
    HLine(300, 400, 199, 9);
    VLine(-50, 250, 319, 9);
    FillRect(-10, -10, 5, 5, 9);
    Panel3D(300, 190, 50, 50, 1, 2, 1, 5);
    EXPECT_EQ(GetPixel(0, 1), 9);
    // Reading outside the screen gives 0, even next to pixels that were just painted 9.
    EXPECT_EQ(GetPixel(-5, -5), 0);
    EXPECT_EQ(GetPixel(320, 10), 0);
    EXPECT_EQ(GetPixel(0, 6), 0); // (320, 5) did not wrap to the next row
}

} // namespace

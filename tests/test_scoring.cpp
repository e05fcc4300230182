// Row clearing, points, levels and picture sets, the apple and the end-of-zone bonus.
#include "frontend/headless/headless.h"
#include "game/game_screen.h"
#include "game/playfield.h"
#include "game/random.h"
#include "game/scoring.h"
#include "game/state.h"
#include "gfx/images.h"
#include "pc/pc.h"
#include "well_test.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

void PutPixelForTest(int x, int y, std::uint8_t v) {
    VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)] = v;
}

// Top-left pixel of a well cell.
int CellX(int column) {
    return 148 + 9 * column;
}
int CellY(int row) {
    return 12 + 9 * row;
}

class ScoringTest : public WellTest {
  protected:
    void SetUp() override {
        WellTest::SetUp();
        AppleCol = AppleRow = 0;
        Seconds = 0;
        BlinkCount = 0;
        EmptyWell();
        SeedRandom(7);
    }
    void PutApple(int column, int row) {
        WellCell(column, row) = 100;
        ApplePresent = 1;
        AppleCol = static_cast<std::int16_t>(column);
        AppleRow = static_cast<std::int16_t>(row);
    }
};

TEST_F(ScoringTest, FullRowsClearTopToBottomAndTheAppleMovesDownWithTheRowsAbove) {
    FillRow(17, 3);
    FillRow(19, 3);
    for (int c = 1; c <= 5; ++c) WellCell(c, 18) = 4; // a partial row between the two full ones
    WellCell(2, 15) = 6;
    PutApple(9, 16);

    ClearFullRows();

    EXPECT_EQ(Lines, 2);
    EXPECT_EQ(Score, 200u);
    for (int c = 1; c <= 15; ++c) EXPECT_EQ(WellCell(c, 19), c <= 5 ? 4 : -1) << c;
    EXPECT_EQ(ApplePresent, 1);
    EXPECT_EQ(AppleRow, 18);
    EXPECT_EQ(AppleCol, 9);
    EXPECT_EQ(WellCell(9, 18), 100);
    EXPECT_EQ(WellCell(9, 16), -1);
    EXPECT_EQ(WellCell(2, 17), 6);
    // The moved apple shows block picture 0 of the current set.
    EXPECT_EQ(ScreenAt(CellX(9) + 4, CellY(18) + 4), 100);
    // The walls and the floor are untouched.
    EXPECT_EQ(WellCell(0, 19), 1);
    EXPECT_EQ(WellCell(16, 19), 1);
    EXPECT_EQ(WellCell(5, 20), 1);
}

TEST_F(ScoringTest, AdjacentFullRowsAreAllCleared) {
    FillRow(16, 2);
    FillRow(17, 2);
    FillRow(18, 2);
    FillRow(19, 2);
    WellCell(4, 15) = 9;
    ClearFullRows();
    EXPECT_EQ(Lines, 4);
    EXPECT_EQ(Score, 400u); // no extra reward for several rows at once
    EXPECT_EQ(WellCell(4, 19), 9);
    for (int r = 0; r < 19; ++r)
        for (int c = 1; c <= 15; ++c) EXPECT_EQ(WellCell(c, r), -1) << c << "," << r;
}

TEST_F(ScoringTest, ClearingTheApplesRowTakesTheAppleEvenWithOtherRows) {
    FillRow(18, 3);
    FillRow(19, 3);
    PutApple(4, 19);
    WellCell(7, 10) = 5;
    ClearFullRows();
    EXPECT_EQ(ApplePresent, 0);
    EXPECT_EQ(Lines, 2);
    EXPECT_EQ(WellCell(7, 12), 5);
    for (int c = 1; c <= 15; ++c) EXPECT_NE(WellCell(c, 19), 100);
}

TEST_F(ScoringTest, EveryFifthRowRaisesTheLevelAndSwitchesThePictureSet) {
    struct Milestone {
        int lines;
        int level;
        int pictureSet;
    };
    const std::vector<Milestone> milestones = {
        {4, 0, 8},   {5, 1, 0},   {9, 1, 0},  {10, 2, 1},  {45, 9, 8},
        {50, 10, 0}, {54, 10, 0}, {55, 0, 1}, {100, 9, 1},
    };
    std::size_t next = 0;
    for (int n = 1; n <= 100; ++n) {
        FillRow(19, 3);
        ClearRow(19);
        if (next < milestones.size() && milestones[next].lines == n) {
            EXPECT_EQ(Level, milestones[next].level) << n << " lines";
            EXPECT_EQ(PictureSet, milestones[next].pictureSet) << n << " lines";
            ++next;
        }
    }
    EXPECT_EQ(Lines, 100);
    EXPECT_EQ(Score, 10000u);
}

TEST_F(ScoringTest, FromFourToSixLinesRaisesTheLevelOnce) {
    Lines = 4;
    FillRow(18, 3);
    FillRow(19, 3);
    ClearFullRows();
    EXPECT_EQ(Lines, 6);
    EXPECT_EQ(Level, 1);
    EXPECT_EQ(PictureSet, 0);
}

TEST_F(ScoringTest, ZoneBonusPaysForEachEmptyRowAboveTheStack) {
    struct Case {
        std::uint16_t seconds;
        int stackTop;
        std::uint32_t bonus;
    };
    const std::vector<Case> cases = {
        {30, 12, 12 * 71}, // 71 a row
        {0, 12, 0},        // finished before the timer first moved: nothing
        {101, 12, 0},      // 100 seconds or more: nothing
        {100, 19, 19 * 1}, // the last second that still pays
        {30, 20, 20 * 71}, // an empty well counts all 20 rows
    };
    ZoneCount = 3;
    for (auto& zone : ZoneTable)
        for (auto& row : zone) row.fill(-1);
    ZoneTable[1][5][5] = 2;
    for (const auto& c : cases) {
        EmptyWell();
        if (c.stackTop < 20) WellCell(3, c.stackTop) = 5;
        ApplePresent = 0;
        ZoneIndex = 0;
        Score = 1000;
        Seconds = c.seconds;
        PressEnterWhenWaiting(); // the key that leaves the bonus panel

        ZoneBonus();

        EXPECT_EQ(Score, 1000u + c.bonus) << c.seconds << " s, top " << c.stackTop;
        // The next zone has started: timer reset, its pattern in place, a new apple.
        EXPECT_EQ(ZoneIndex, 1);
        EXPECT_EQ(Seconds, 0);
        EXPECT_EQ(ApplePresent, 1);
        EXPECT_EQ(AppleCol, 6);
        EXPECT_EQ(AppleRow, 15);
        for (int r = 0; r < 10; ++r)
            for (int col = 1; col <= 15; ++col) EXPECT_EQ(WellCell(col, r), -1);
    }
}

TEST_F(ScoringTest, AfterTheLastZoneComesTheFirst) {
    ZoneCount = 3;
    for (auto& zone : ZoneTable)
        for (auto& row : zone) row.fill(1);
    ZoneIndex = 2;
    PressEnterWhenWaiting();
    ZoneBonus();
    EXPECT_EQ(ZoneIndex, 0);
}

// The apple stands in rows 11-17, columns 1-14, and its cell holds the apple code.
void ExpectAppleInItsArea() {
    ASSERT_EQ(ApplePresent, 1);
    EXPECT_GE(AppleRow, 11);
    EXPECT_LE(AppleRow, 17);
    EXPECT_GE(AppleCol, 1);
    EXPECT_LE(AppleCol, 14);
    EXPECT_EQ(WellCell(AppleCol, AppleRow), 100);
}

TEST_F(ScoringTest, AppleIsPlacedOnABlockOfRows11To17AndColumns1To14) {
    // Blocks everywhere, including where the apple may never go.
    for (int r = 10; r < 20; ++r) FillRow(r, 4);
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (int r = 10; r < 20; ++r) FillRow(r, 4);
        SeedRandom(seed);
        PlaceApple();
        ExpectAppleInItsArea();
    }
    // Placed with block picture 13.
    EXPECT_EQ(ScreenAt(CellX(AppleCol) + 4, CellY(AppleRow) + 4), 113);
}

TEST_F(ScoringTest, AppleFindsTheOnlyBlockOfItsArea) {
    WellCell(7, 14) = 2;
    FillRow(10, 2);
    FillRow(18, 2);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        WellCell(7, 14) = 2;
        SeedRandom(seed);
        PlaceApple();
        EXPECT_EQ(AppleCol, 7);
        EXPECT_EQ(AppleRow, 14);
    }
}

TEST_F(ScoringTest, ZoneWithoutBlocksInTheAppleAreaStillGetsAnApple) {
    // Blocks only where the apple may not go: rows 10, 18, 19 and column 15.
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        EmptyWell();
        FillRow(10, 2);
        FillRow(18, 2);
        FillRow(19, 2);
        for (int r = 11; r <= 17; ++r) WellCell(15, r) = 2;
        SeedRandom(seed);
        PlaceApple();
        ExpectAppleInItsArea();
        EXPECT_EQ(ScreenAt(CellX(AppleCol), CellY(AppleRow)), 113);
    }
    // And an entirely empty well too.
    EmptyWell();
    PlaceApple();
    EXPECT_EQ(ApplePresent, 1);
    EXPECT_EQ(WellCell(AppleCol, AppleRow), 100);
}

TEST_F(ScoringTest, AppleCyclesItsColoursEveryTenthStep) {
    PutApple(5, 5);
    const int x = CellX(5), y = CellY(5);
    for (int dy = 0; dy < 9; ++dy)
        for (int dx = 0; dx < 9; ++dx) PutPixelForTest(x + dx, y + dy, 255);
    PutPixelForTest(x + 1, y, 0);
    PutPixelForTest(x + 2, y, 40);

    for (int k = 0; k < 9; ++k) BlinkApple();
    EXPECT_EQ(ScreenAt(x, y), 255);
    BlinkApple();
    EXPECT_EQ(ScreenAt(x, y), 16); // wraps within 16..255
    EXPECT_EQ(ScreenAt(x + 1, y), 0);
    EXPECT_EQ(ScreenAt(x + 2, y), 41);
    EXPECT_EQ(ScreenAt(x + 9, y), 0); // nothing outside the cell

    // A cell found black gets block picture 0 back; its code stays the apple's.
    for (int dy = 0; dy < 9; ++dy)
        for (int dx = 0; dx < 9; ++dx) PutPixelForTest(x + dx, y + dy, 0);
    for (int k = 0; k < 10; ++k) BlinkApple();
    EXPECT_EQ(ScreenAt(x + 4, y + 4), 100);
    EXPECT_EQ(WellCell(5, 5), 100);
}

} // namespace

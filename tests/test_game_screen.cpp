// The game screen's band, the start of a zone and the GAME OVER picture.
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

class GameScreenTest : public WellTest {
  protected:
    void SetUp() override {
        WellTest::SetUp();
        SeedRandom(11);
        for (auto& zone : ZoneTable)
            for (auto& row : zone) row.fill(-1);
    }
};

TEST_F(GameScreenTest, BandRisesAndFallsThroughItsColours) {
    DrawFloorGradient(0, 124, 319);
    const std::vector<std::pair<int, int>> rows = {{0, 37},  {18, 55}, {19, 79}, {37, 61},
                                                   {38, 61}, {56, 79}, {57, 55}, {75, 37}};
    for (const auto& [i, colour] : rows) {
        EXPECT_EQ(ScreenAt(0, 124 + i), colour) << i;
        EXPECT_EQ(ScreenAt(319, 124 + i), colour) << i;
    }
}

TEST_F(GameScreenTest, ZoneStartReplacesTheWholeStackWithTheZone) {
    ZoneCount = 2;
    ZoneTable[1][0][0] = 4;  // well column 1, row 10
    ZoneTable[1][9][14] = 7; // well column 15, row 19
    ZoneTable[1][3][6] = 2;  // well column 7, row 13: the only block the apple can take
    Playfield.fill(5);       // a previous zone's stack everywhere
    ZoneIndex = 1;
    Seconds = 40;

    SetupZone();

    EXPECT_EQ(WellCell(1, 10), 4);
    EXPECT_EQ(WellCell(15, 19), 7);
    EXPECT_EQ(WellCell(7, 13), 100);
    EXPECT_EQ(ApplePresent, 1);
    EXPECT_EQ(ScreenAt(148 + 9 + 4, 12 + 90 + 4), 104);
    for (int r = 0; r < 20; ++r)
        for (int c = 1; c <= 15; ++c) {
            if ((c == 1 && r == 10) || (c == 15 && r == 19) || (c == 7 && r == 13)) continue;
            EXPECT_EQ(WellCell(c, r), -1) << c << "," << r;
        }
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(WellCell(0, r), 1);
        EXPECT_EQ(WellCell(16, r), 1);
    }
    for (int c = 0; c <= 15; ++c) EXPECT_EQ(WellCell(c, 20), 1);
    EXPECT_EQ(Seconds, 0);
    EXPECT_EQ(LastTick, ClockSeconds());
}

TEST_F(GameScreenTest, FirstZoneBeyondTheSetCountsRoundIt) {
    struct Case {
        std::int16_t count, chosen, played;
    };
    const std::vector<Case> cases = {{3, 9, 0}, {3, 4, 1}, {2, 9, 1}, {10, 9, 9}, {1, 5, 0}};
    for (const auto& c : cases) {
        ZoneCount = c.count;
        for (int z = 0; z < c.count; ++z) {
            for (auto& row : ZoneTable[static_cast<std::size_t>(z)]) row.fill(-1);
            ZoneTable[static_cast<std::size_t>(z)][5][static_cast<std::size_t>(z)] = 3;
        }
        ZoneIndex = c.chosen;
        SetupZone();
        EXPECT_EQ(ZoneIndex, c.played) << c.chosen + 1 << " of " << c.count;
        EXPECT_EQ(AppleCol, c.played + 1);
        EXPECT_EQ(AppleRow, 15);
    }
}

TEST_F(GameScreenTest, EmptyZoneSetStillGivesAPlayableZone) {
    ZoneCount = 0;
    ZoneIndex = 4;
    SetupZone();
    EXPECT_EQ(ApplePresent, 1);
    EXPECT_EQ(WellCell(AppleCol, AppleRow), 100);
}

TEST_F(GameScreenTest, GameOverPaintsTheWordsIntoTheWholeWellAndWaitsForAKey) {
    PressEnterWhenWaiting();
    Playfield.fill(-1);
    for (int c = 0; c <= 15; ++c) WellCell(c, 20) = 1;

    GameOverPicture();

    for (int r = 0; r < 20; ++r)
        for (int c = 1; c <= 15; ++c) {
            const int picture =
                GameOverPattern[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)];
            EXPECT_EQ(WellCell(c, r), picture) << c << "," << r;
            EXPECT_EQ(ScreenAt(148 + 9 * c + 4, 12 + 9 * r + 4), 100 + picture);
        }
    for (int c = 0; c <= 15; ++c) EXPECT_EQ(WellCell(c, 20), 1); // the floor is never painted
    // The falling tones end in silence while the picture waits.
    ASSERT_FALSE(headless::SoundLog().empty());
    EXPECT_EQ(headless::SoundLog().back().second, 0);
    // The letters: G of GAME and O of OVER.
    EXPECT_EQ(WellCell(1, 3), 0);
    EXPECT_EQ(WellCell(2, 11), 14);
}

} // namespace

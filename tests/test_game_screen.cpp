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
#include "zones/zone_designer.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills the playing cells of a row that are empty with blocks of picture 3.
void FillRowAround(int row) {
    for (int c = 1; c <= kWellPlayingColumns; ++c)
        if (WellCell(c, row) < 0) WellCell(c, row) = 3;
}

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

// A zone file may hold any 16-bit code. Codes without a picture of their own, the apple's
// included, are plain blocks of picture 0 in the designer and in the game: they stop pieces and
// go with their row, and only the zone's real apple finishes it.
TEST_F(GameScreenTest, StrayCodesFromAZoneFileArePlainBlocksOfPictureZero) {
    const auto previous = std::filesystem::current_path();
    const auto dir =
        std::filesystem::temp_directory_path() / ("brikfall-stray-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (const int stray : {15, 99, 100, 101, 255, 32767}) {
        SCOPED_TRACE(stray);
        // One zone: the stray code at zone row 9, cell 0 (well column 1, row 19), outside the
        // apple's rows, and one block where the apple goes (well column 7, row 13).
        std::vector<std::int16_t> words(1 + 150, -1);
        words[0] = 1;
        words[1 + 9 * 15 + 0] = static_cast<std::int16_t>(stray);
        words[1 + 3 * 15 + 6] = 2;
        {
            std::ofstream out("STRAY.ZNE", std::ios::binary);
            for (const std::int16_t w : words) {
                const auto u = static_cast<std::uint16_t>(w);
                out.put(static_cast<char>(u & 0xFF)).put(static_cast<char>(u >> 8));
            }
        }
        LoadZoneFile("STRAY.ZNE");
        ZoneIndex = 0;
        PictureSet = 0;
        SetupZone();
        ASSERT_EQ(ApplePresent, 1);
        ASSERT_EQ(AppleCol, 7);
        ASSERT_EQ(AppleRow, 13);
        EXPECT_EQ(ScreenAt(148 + 9 + 4, 12 + 9 * 19 + 4), 100); // picture 0
        EXPECT_GE(WellCell(1, 19), 0);                          // it stops pieces

        FillRowAround(19);
        ClearRow(19);
        EXPECT_EQ(ApplePresent, 1) << "the zone ended on a stray code";

        // The designer's cell of the same code.
        WellLeft = 0;
        PictureSet = 0;
        DrawDesignerCell(2, 2, ZoneTable[0][9][0]);
        EXPECT_EQ(ScreenAt(18 + 4, 12 + 18 + 4), 100);
        WellLeft = 148;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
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
            // The pattern's cells are small colour numbers, read as such.
            const int picture = static_cast<unsigned char>(
                GameOverPattern[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)]);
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

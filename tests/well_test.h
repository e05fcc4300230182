// The game's state for tests of the well and the screens around it: the well's cells, an empty
// well, a new game's state through the game's own reset, and a fixture with a fresh machine, the
// game screen's geometry and solid block pictures.
#pragma once

#include "frontend/headless/headless.h"
#include "game/playfield.h"
#include "game/state.h"
#include "gfx/images.h"
#include "pc/pc.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>

// The well's cell at a column and row (walls at columns 0 and kWellColumns - 1, floor at row 20).
inline std::int16_t& WellCell(int column, int row) {
    return Playfield[static_cast<std::size_t>(column * kWellRows + row)];
}

// An empty well with its walls and floor, as a zone start leaves it.
inline void EmptyWell() {
    Playfield.fill(kEmptyCell);
    for (int r = 0; r < kWellRows - 1; ++r) WellCell(0, r) = WellCell(kWellColumns - 1, r) = 1;
    for (int c = 0; c < kWellColumns - 1; ++c) WellCell(c, kWellRows - 1) = 1;
}

// Every playing column of a row holds code.
inline void FillRow(int row, std::int16_t code) {
    for (int c = 1; c <= kWellPlayingColumns; ++c) WellCell(c, row) = code;
}

// The cells of the current piece's shape, as (column offset, row offset).
inline std::set<std::pair<int, int>> PieceCells() {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (PieceBox[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)])
                cells.insert({i, j});
    return cells;
}

// The state a new game starts from, as the menu leaves it (the first piece set and zone), with
// the well at its place in a game, no grid and the sound on.
inline void NewGameState() {
    WellWidth = kWellColumns;
    ResetGame(1, 0);
    ShowGrid = 0;
    SoundOn = 1;
}

// A fresh machine, a new game's state, solid block pictures (picture k is 9 x 9 pixels of colour
// 100 + k in every set), and the zone set put back afterwards.
class WellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        savedZones = ZoneTable;
        savedCount = ZoneCount;
        NewGameState();
        for (auto& set : blockpic)
            for (int k = 0; k < kBlockPictures; ++k) {
                auto& pic = set[static_cast<std::size_t>(k)];
                pic.width = pic.height = 9;
                pic.pixels.assign(81, static_cast<std::uint8_t>(100 + k));
            }
    }
    void TearDown() override {
        ZoneTable = savedZones;
        ZoneCount = savedCount;
        for (auto& set : blockpic)
            for (auto& pic : set) pic = ImageBlock{};
    }
    static std::uint8_t ScreenAt(int x, int y) {
        return VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)];
    }
    // A fresh machine whose script types Enter once the game waits for a key (keys typed
    // before a wait may be discarded).
    static void PressEnterWhenWaiting() {
        headless::Options options;
        std::istringstream script("idle\nkey Enter\n");
        std::string error;
        ASSERT_TRUE(headless::ParseScript(script, options.script, error)) << error;
        headless::Configure(options);
    }

    std::array<Zone, kMaxZones> savedZones{};
    std::int16_t savedCount = 0;
};

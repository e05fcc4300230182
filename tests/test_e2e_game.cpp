// Whole games through the headless runner: starting from the menu, a row clear with the panel's
// figures, a finished zone with its bonus panel, and the GAME OVER picture.
#include "headless_run.h"
#include "well_test.h"

#include "frontend/headless/headless.h"
#include "game/game_screen.h"
#include "game/playfield.h"
#include "game/scoring.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "pc/pc.h"
#include "text/font.h"
#include "text/print_fnt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using ZoneRows = std::vector<std::vector<std::int16_t>>; // 10 rows of 15 cells

ZoneRows EmptyZone() {
    return ZoneRows(10, std::vector<std::int16_t>(15, -1));
}

std::string ZoneFile(const std::vector<ZoneRows>& zones) {
    std::string bytes;
    auto word = [&](std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    };
    word(static_cast<std::int16_t>(zones.size()));
    for (const auto& zone : zones)
        for (const auto& row : zone)
            for (std::int16_t cell : row) word(cell);
    return bytes;
}

std::function<void(const std::string&)> WithZones(const std::vector<ZoneRows>& zones) {
    return [zones](const std::string& dir) { WriteFile(dir + "/BOARDS.DAT", ZoneFile(zones)); };
}

std::string Script(const std::string& name) {
    return ScriptText("game_start.txt") + ScriptText(name);
}

// The same screen parts drawn in-process with the game's own font and pictures, to compare a
// shot against.
class Reference {
  public:
    Reference() {
        const fs::path old = fs::current_path();
        const std::string dir = MakeDataDir();
        fs::current_path(dir);
        headless::Configure(headless::Options{});
        LoadFnt("BRIKFALL.FNT", GameFont);
        SelectFnt(GameFont);
        FntColorBase = 56;
        LoadBlockPics(kBlockPictures);
        fs::current_path(old);
        fs::remove_all(dir);
        NewGameState();
    }
    ~Reference() {
        for (auto& set : blockpic)
            for (auto& pic : set) pic = ImageBlock{};
    }
    static std::vector<std::uint8_t> Screen() {
        auto vga = VgaMemory();
        return {vga.begin(), vga.end()};
    }
};

// The pixels of a rectangle (inclusive) that differ between two screens.
int Differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x1,
                int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (Pixel(a, x, y) != Pixel(b, x, y)) ++n;
    return n;
}

std::vector<std::uint8_t> PanelWith(std::uint32_t score, std::uint16_t lines, std::uint16_t blocks,
                                    std::int16_t zoneIndex, std::int16_t level) {
    Panel3D(0, 61, 142, 62, 8, 178, 3, 5);
    Score = score;
    Lines = lines;
    Blocks = blocks;
    ZoneIndex = zoneIndex;
    Level = level;
    DrawPanel();
    return Reference::Screen();
}

TEST(GameEndToEnd, PieceLockedOnAFullRowClearsItAndThePanelCountsIt) {
    // The bottom row is full; one block in the apple's area takes the apple.
    ZoneRows zone = EmptyZone();
    zone[9].assign(15, 3);
    zone[2][4] = 6;
    const auto run = RunHeadless(Script("game_row_clear.txt"), {}, "", WithZones({zone, zone}));
    ASSERT_EQ(run.status, 124) << run.output;
    const auto shot = ReadVga(run, "cleared");
    ASSERT_EQ(shot.size(), 64000u);

    Reference ref;
    // One row, 100 points, and 10 for the second piece brought into play.
    const auto expected = PanelWith(110, 1, 2, 0, 0);
    // Below the preview box's frame, which overlaps the panel's top edge.
    EXPECT_EQ(Differences(shot, expected, 0, 62, 141, 122), 0);
    const auto wrong = PanelWith(100, 1, 2, 0, 0);
    EXPECT_GT(Differences(shot, wrong, 0, 62, 141, 122), 0);

    // The apple's block moved down with the rows above the cleared one: the cell of column 5,
    // row 12 is empty now.
    for (int y = 12 + 9 * 12; y < 12 + 9 * 13; ++y)
        for (int x = 148 + 45; x < 148 + 54; ++x) EXPECT_EQ(Pixel(shot, x, y), 0) << x << "," << y;
}

TEST(GameEndToEnd, ClearingTheApplesRowShowsTheBonusPanelThenTheNextZone) {
    // Three full rows at the bottom: the apple can only be in the top one of them.
    ZoneRows first = EmptyZone();
    for (int r = 7; r <= 9; ++r) first[static_cast<std::size_t>(r)].assign(15, 3);
    ZoneRows second = EmptyZone();
    second[5][5] = 2;
    const auto run = RunHeadless(Script("game_zone_bonus.txt"), {}, "", WithZones({first, second}));
    ASSERT_EQ(run.status, 124) << run.output;
    const auto bonus = ReadVga(run, "bonus");
    const auto next = ReadVga(run, "next");
    ASSERT_EQ(bonus.size(), 64000u);
    ASSERT_EQ(next.size(), 64000u);

    Reference ref;
    FillRect(0, 0, 319, 199, 0);
    Panel3D(157, 16, 132, 22, 15, 80, 1, 5);
    Panel3D(157, 39, 132, 23, 15, 80, 1, 5);
    PrintFnt(169, 22, "#15c#26pSECONDS");
    PrintFnt(169, 45, "#15c#26pBONUS: ");
    const auto panels = Reference::Screen();
    // The two panels with their labels; the figures behind them depend on the time taken.
    EXPECT_EQ(Differences(bonus, panels, 157, 16, 288, 21), 0);
    EXPECT_EQ(Differences(bonus, panels, 157, 16, 238, 31), 0);
    EXPECT_EQ(Differences(bonus, panels, 157, 39, 238, 55), 0);

    // After a key the second zone is in the well and the panel says so.
    FillRect(0, 0, 319, 199, 0);
    PanelWith(0, 3, 2, 1, 0);
    const auto zoneTwo = Reference::Screen();
    EXPECT_EQ(Differences(next, zoneTwo, 0, 98, 141, 117), 0);
    // Its one block, at well column 6, row 15, is the apple.
    EXPECT_NE(Pixel(next, 148 + 54 + 4, 12 + 135 + 4), 0);
    // Nothing of the bonus panel is left in the well.
    EXPECT_GT(Differences(next, panels, 157, 16, 238, 31), 0);
}

TEST(GameEndToEnd, EscEndsTheGameWithTheGameOverPicture) {
    const auto run = RunHeadless(Script("game_over.txt"));
    ASSERT_EQ(run.status, 124) << run.output;
    const auto shot = ReadVga(run, "over");
    ASSERT_EQ(shot.size(), 64000u);

    Reference ref;
    PictureSet = 8; // no row was cleared: the game's first picture set
    for (int r = 0; r < 20; ++r)
        for (int c = 1; c <= 15; ++c)
            DrawCell(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r),
                     GameOverPattern[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)]);
    const auto expected = Reference::Screen();
    EXPECT_EQ(Differences(shot, expected, 157, 12, 291, 191), 0);
}

} // namespace

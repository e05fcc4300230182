// Sessions through the zone screens, played by the headless runner: loading a zone file with and
// without a mouse, designing a zone, and playing what was loaded or designed.
#include "headless_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Pattern = std::array<std::array<int, 15>, 10>; // [row][cell], -1 empty

std::string Word(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string ZoneBytes(const Pattern& zone) {
    std::string bytes;
    for (const auto& row : zone)
        for (const int cell : row) bytes += Word(cell);
    return bytes;
}

Pattern Empty() {
    Pattern p;
    for (auto& row : p) row.fill(-1);
    return p;
}

// A zone no shipped file has: a sparse lattice of blocks in the lower rows.
Pattern Lattice() {
    Pattern p = Empty();
    for (int r = 3; r < 10; ++r)
        for (int c = 0; c < 15; ++c)
            if ((r + c) % 4 == 0) p[r][c] = (r + c) % 15;
    return p;
}

// What the design scripts paint: picture 3 in the bottom row's corners and next to the left one,
// picture 12 in the middle of the row above.
Pattern Designed() {
    Pattern p = Empty();
    p[9][0] = p[9][1] = p[9][14] = 3;
    p[8][7] = 12;
    return p;
}

// Sorted first among the files of the data directory, so the keyboard's first entry.
void AddLatticeFile(const std::string& dir) {
    Pattern second = Empty();
    second[9][0] = 1;
    WriteFile(dir + "/AAA.ZNE", Word(2) + ZoneBytes(Lattice()) + ZoneBytes(second));
}

bool CellHasInk(const std::vector<std::uint8_t>& vga, int x, int y) {
    for (int dy = 0; dy < 9; ++dy)
        for (int dx = 0; dx < 9; ++dx)
            if (Pixel(vga, x + dx, y + dy) != 0) return true;
    return false;
}

// Cells of the well's lower half (where a zone goes) whose look does not match the pattern:
// a block where the zone has one, black where it has none.
int WellMismatches(const std::vector<std::uint8_t>& vga, const Pattern& zone) {
    int wrong = 0;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 15; ++c) {
            const int x = 148 + 9 * (c + 1);
            const int y = 12 + 9 * (10 + r);
            if (CellHasInk(vga, x, y) != (zone[r][c] >= 0)) ++wrong;
        }
    return wrong;
}

int BlocksInPattern(const Pattern& zone) {
    int n = 0;
    for (const auto& row : zone)
        for (const int cell : row) n += cell >= 0;
    return n;
}

TEST(ZonesSession, KeyboardLoadsTheFirstListedFileAndTheGamePlaysIt) {
    const auto run =
        RunHeadless(ScriptText("zones_load_keys.txt"), {"--no-mouse"}, "", AddLatticeFile);
    ASSERT_EQ(run.status, 124) << run.output;
    const auto loader = ReadVga(run, "loader");
    ASSERT_EQ(loader.size(), kVgaBytes);
    // The marker of the first entry stands in the left column's lane, on the panel.
    bool marker = false;
    for (int y = 61; y < 72; ++y)
        for (int x = 147; x < 160; ++x) marker |= Pixel(loader, x, y) != 52;
    EXPECT_TRUE(marker);

    const auto game = ReadVga(run, "game");
    ASSERT_EQ(game.size(), kVgaBytes);
    ASSERT_GT(BlocksInPattern(Lattice()), 10);
    // One block may have become the apple.
    EXPECT_LE(WellMismatches(game, Lattice()), 1);
}

TEST(ZonesSession, MouseLoadsTheClickedFileAndTheGamePlaysIt) {
    const auto run = RunHeadless(ScriptText("zones_load_mouse.txt"), {}, "", AddLatticeFile);
    ASSERT_EQ(run.status, 124) << run.output;
    const auto selected = ReadVga(run, "selected");
    ASSERT_EQ(selected.size(), kVgaBytes);
    // The selected name is printed in colour 43 on the panel.
    bool highlighted = false;
    for (int y = 61; y < 72; ++y)
        for (int x = 24; x < 110; ++x) highlighted |= Pixel(selected, x, y) == 43;
    EXPECT_TRUE(highlighted);

    const auto game = ReadVga(run, "game");
    ASSERT_EQ(game.size(), kVgaBytes);
    EXPECT_LE(WellMismatches(game, Lattice()), 1);
}

TEST(ZonesSession, DesignedZoneIsCopiedLeftAndPlayed) {
    const auto run = RunHeadless(ScriptText("zones_design.txt"));
    ASSERT_EQ(run.status, 124) << run.output;
    const Pattern designed = Designed();

    const auto painted = ReadVga(run, "painted");
    ASSERT_EQ(painted.size(), kVgaBytes);
    // The edit grid shows the painting from x 54, y 102.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 15; ++c)
            EXPECT_EQ(Pixel(painted, 54 + 9 * c + 4, 102 + 9 * r + 4) != 0, designed[r][c] >= 0)
                << "grid cell " << r << "," << c;

    // COPY refreshes the middle thumbnail: zone cell (9, 0) is the 2 x 2 at (107, 54) in the
    // shades of picture 3's colour 34.
    const auto copied = ReadVga(run, "copied");
    ASSERT_EQ(copied.size(), kVgaBytes);
    EXPECT_EQ(Pixel(copied, 107, 54), 33);
    EXPECT_EQ(Pixel(copied, 108, 55), 36);
    EXPECT_EQ(Pixel(copied, 107 + 4, 54), 0);

    const auto game = ReadVga(run, "game");
    ASSERT_EQ(game.size(), kVgaBytes);
    EXPECT_LE(WellMismatches(game, designed), 1);
}

TEST(ZonesSession, EscWithAnEmptyZoneShowsTheMessageAndKeepsTheDesignerOpen) {
    const auto run = RunHeadless(ScriptText("zones_design_empty.txt"));
    ASSERT_EQ(run.status, 124) << "still in the designer when the script ends\n" << run.output;
    const auto designer = ReadVga(run, "designer");
    const auto message = ReadVga(run, "message");
    const auto back = ReadVga(run, "back");
    ASSERT_EQ(message.size(), kVgaBytes);
    ASSERT_EQ(back.size(), kVgaBytes);
    // "ZONE 1 IS EMPTY !!" in its box at (33, 111), fill colour 199.
    EXPECT_EQ(Pixel(message, 100, 130), 199);
    EXPECT_NE(Pixel(designer, 100, 130), 199);
    // A key puts back what the box covered; the designer is still on the screen.
    EXPECT_EQ(back, designer);
}

TEST(ZonesSession, DesignedSetIsSavedAndAnotherSessionLoadsAndPlaysIt) {
    const auto run = RunHeadless(ScriptText("zones_save.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    const Pattern designed = Designed();

    // The question, then the name field, each over the designer at (60, 76); both gone after.
    const auto copied = ReadVga(run, "copied");
    const auto asked = ReadVga(run, "asked");
    const auto named = ReadVga(run, "named");
    ASSERT_EQ(asked.size(), kVgaBytes);
    ASSERT_EQ(named.size(), kVgaBytes);
    EXPECT_EQ(Pixel(asked, 66, 82), 45); // the prompt box's fill
    EXPECT_NE(Pixel(copied, 66, 82), 45);
    EXPECT_EQ(Pixel(named, 66, 82), 8); // the name field's framed prompt
    int typed = 0;                      // "A1" in the field's ink
    for (int y = 83; y < 93; ++y)
        for (int x = 130; x < 160; ++x) typed += Pixel(named, x, y) == 14;
    EXPECT_GT(typed, 5);

    // A1.ZNE holds the one zone as designed.
    EXPECT_EQ(ReadFile(run.dir + "/A1.ZNE"), Word(1) + ZoneBytes(designed));

    // Another session lists it first, loads it and plays it.
    const std::string saved = run.dir + "/A1.ZNE";
    const auto next =
        RunHeadless(ScriptText("zones_load_keys.txt"), {"--no-mouse"}, "",
                    [&](const std::string& dir) { WriteFile(dir + "/A1.ZNE", ReadFile(saved)); });
    ASSERT_EQ(next.status, 124) << next.output;
    const auto game = ReadVga(next, "game");
    ASSERT_EQ(game.size(), kVgaBytes);
    EXPECT_LE(WellMismatches(game, designed), 1);
}

} // namespace

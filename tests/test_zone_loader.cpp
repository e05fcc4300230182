// The zone loader: its selection rules with and without a mouse, and the files it loads.
#include "fatal_report.h"
#include "frontend/headless/headless.h"
#include "game/state.h"
#include "input/input.h"
#include "pc/machine.h"
#include "text/font.h"
#include "zones/zone_loader.h"
#include "zones/zone_screens.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the loader at two levels. LoaderMove and LoaderHit are called directly with tables of
// inputs, while the LoaderScreen tests run the whole ZoneLoader screen on scripted input. Each
// screen test writes its zone files into a temporary current directory, plays a script through
// Run, then reads the globals ZoneCount, EditZone and ZoneTable. SetUp gives those globals marker
// values first, so a load and a plain return can be told apart. A screen that returns lets Run
// return; one still waiting at the end of its script throws ProgramExit.
struct Move {
    int s;
    KeyCode key;
    int n;
    int expected;
};

TEST(LoaderSelection, ArrowKeysMoveWithinTheListedEntries) {
    // Entries stand in two columns of ten, so Up stops at 0 and 10 and Down at 9 or at the last
    // entry. Right adds 10 only if that entry exists: from 3 it stays with 13 entries, but reaches
    // 13 with 14. Other keys leave the selection alone.
    const Move cases[] = {
        {0, KeyUp, 20, 0},     {10, KeyUp, 20, 10},    {5, KeyUp, 20, 4},    {11, KeyUp, 20, 10},
        {9, KeyDown, 20, 9},   {8, KeyDown, 20, 9},    {4, KeyDown, 5, 4},   {3, KeyDown, 5, 4},
        {18, KeyDown, 20, 19}, {19, KeyDown, 20, 19},  {3, KeyRight, 13, 3}, {3, KeyRight, 14, 13},
        {9, KeyRight, 20, 19}, {12, KeyRight, 20, 12}, {13, KeyLeft, 14, 3}, {3, KeyLeft, 14, 3},
        {0, KeyEnter, 1, 0},   {2, 'x', 9, 2},
    };
    for (const Move& c : cases)
        EXPECT_EQ(LoaderMove(c.s, c.key, c.n), c.expected)
            << "from " << c.s << " key " << std::hex << c.key << std::dec << " with " << c.n;
}

TEST(LoaderSelection, PointerHitsTitleOrRows) {
    const struct {
        std::int16_t x, y;
        int hit;
    } cases[] = {
        {109, 2, kLoaderLoad},
        {214, 27, kLoaderLoad},
        {108, 10, kLoaderNothing},
        {24, 61, 0},
        {143, 71, 0},
        {144, 65, kLoaderNothing},
        {23, 65, kLoaderNothing},
        {60, 72, kLoaderNothing},
        {60, 73, 1},
        {60, 169, 9},
        {60, 179, 9},
        {60, 180, kLoaderNothing},
        {175, 61, 10},
        {294, 179, 19},
        {295, 179, kLoaderNothing},
        {160, 100, kLoaderNothing},
    };
    for (const auto& c : cases) EXPECT_EQ(LoaderHit(c.x, c.y), c.hit) << c.x << "," << c.y;
}

// The loader screen itself, run in a directory of zone files with scripted input.
class LoaderScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The font is loaded once and kept for later tests. LoadFnt gets a bare file name, so the
        // current directory has to be the data directory during the call.
        if (GameFont.fontptr.empty()) {
            fs::current_path(BRIKFALL_DATA_DIR);
            LoadFnt("BRIKFALL.FNT", GameFont);
            fs::current_path(previous_);
        }
        SelectFnt(GameFont);
        std::string templ = (fs::temp_directory_path() / "brikfall-loader-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer, and dir_ is set only afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::current_path(dir_);
        // These values, with ZoneCount 42 and EditZone 5, are what Untouched looks for; a test
        // that uses it must not write a file with the same values.
        for (auto& zone : ZoneTable)
            for (auto& row : zone) row.fill(3);
        ZoneCount = 42;
        EditZone = 5;
        SoundOn = 1;
    }
    void TearDown() override {
        // Step out of the temporary directory before it is deleted; otherwise the process would be
        // left in a directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    // A file of `count` zones whose first cell tells which file it came from.
    void WriteZones(const std::string& name, int count, std::int16_t mark) {
        std::ofstream out(dir_ / name, std::ios::binary);
        const auto put = [&out](std::int16_t w) {
            // Low byte first: 300 is 0x012C and goes out as 2C 01.
            out.put(static_cast<char>(w & 0xFF));
            out.put(static_cast<char>((w >> 8) & 0xFF));
        };
        put(static_cast<std::int16_t>(count));
        // A zone is 150 words, so a file takes 2 + 300 * count bytes. Only the very first cell
        // gets the mark; the others are -1, the empty cell.
        for (int i = 0; i < count * 150; ++i) put(i == 0 ? mark : std::int16_t{-1});
    }
    void Run(const std::string& script, bool mouse) {
        headless::Options options;
        options.stopAtScriptEnd = true; // a screen still waiting at the end throws ProgramExit 124
        std::istringstream in(script);
        std::string error;
        // A failed ASSERT leaves only Run, not the calling test, so the checks after it still
        // execute.
        ASSERT_TRUE(headless::ParseScript(in, options.script, error)) << error;
        headless::Configure(options);
        MouseAvailable = mouse;
        ZoneLoader();
    }
    bool Untouched() const { return ZoneCount == 42 && EditZone == 5 && ZoneTable[0][0][0] == 3; }
    bool Beeped() const {
        const auto& log = headless::SoundLog();
        // The second member of a log entry is compared with the 70 Hz tone. Tests that call Run
        // several times count on the log holding the latest run only.
        return std::any_of(log.begin(), log.end(), [](const auto& e) { return e.second == 70; });
    }

    fs::path previous_;
    fs::path dir_;
};

TEST_F(LoaderScreen, KeyboardEnterAtOnceLoadsTheFirstSortedFile) {
    // B is written first, so that loading A shows the sorted order and not the order of creation.
    // Without a mouse entry 0 is already selected, and Enter needs no move before it.
    WriteZones("B.ZNE", 2, 11);
    WriteZones("A.ZNE", 3, 10);
    Run("idle\nkey Enter\n", false);
    EXPECT_EQ(ZoneCount, 3);
    EXPECT_EQ(ZoneTable[0][0][0], 10);
    EXPECT_EQ(EditZone, 0);
}

TEST_F(LoaderScreen, KeyboardMovesAcrossColumnsAndSpaceLoads) {
    // The names F10 to F23 sort in the order of i, so each file's mark equals its entry number and
    // the first cell loaded tells which entry was chosen.
    for (int i = 0; i < 14; ++i)
        WriteZones("F" + std::to_string(10 + i) + ".ZNE", 1, std::int16_t(i));
    // Right to entry 10, Down to 11, Right does nothing there, Left back to 1, Down to 2.
    Run("idle\nkey Right\nkey Down\nkey Right\nkey Left\nkey Down\nidle\nkey Space\n", false);
    EXPECT_EQ(ZoneTable[0][0][0], 2);
    EXPECT_EQ(ZoneCount, 1);
}

TEST_F(LoaderScreen, EscapeLeavesTheSetAsItWas) {
    WriteZones("A.ZNE", 3, 10);
    Run("idle\nkey Down\nkey Esc\n", false);
    EXPECT_TRUE(Untouched());
    Run("idle\nclick left 60 62\nidle\nkey Esc\n", true);
    EXPECT_TRUE(Untouched());
}

TEST_F(LoaderScreen, MouseSelectsARowThenTheTitleLoadsIt) {
    WriteZones("A.ZNE", 3, 10);
    WriteZones("B.ZNE", 2, 11);
    // y 75 lies in row 1 (73 to 83), which is B after sorting; the second click is inside the
    // title and loads it.
    Run("idle\nclick left 60 75\nidle\nclick left 150 10\n", true);
    EXPECT_EQ(ZoneCount, 2);
    EXPECT_EQ(ZoneTable[0][0][0], 11);
    EXPECT_TRUE(Beeped()) << "the list is redrawn under a 70 Hz tone";
}

TEST_F(LoaderScreen, AnyKeyOverARowSelectsItAsAClickWould) {
    WriteZones("A.ZNE", 3, 10);
    WriteZones("B.ZNE", 2, 11);
    Run("idle\nmouse 60 75\nwait 50\nkey q\nidle\nclick left 150 10\n", true);
    EXPECT_EQ(ZoneTable[0][0][0], 11);
}

TEST_F(LoaderScreen, TitleBeforeAnySelectionReturnsWithoutLoading) {
    WriteZones("A.ZNE", 3, 10);
    // Run would throw if the screen were still waiting, so reaching the next line shows that the
    // title click closed it.
    Run("idle\nclick left 150 10\n", true);
    EXPECT_TRUE(Untouched());
}

TEST_F(LoaderScreen, EmptyRowsAreSilentAndOutsideBeepsOnlyWithSound) {
    WriteZones("A.ZNE", 3, 10);
    // y 100 falls in row 3 (97 to 107), but only one file is listed. The screen keeps waiting,
    // hence the ProgramExit at the script's end.
    EXPECT_THROW(Run("idle\nclick left 60 100\nidle\n", true), machine::ProgramExit);
    EXPECT_FALSE(Beeped());
    EXPECT_THROW(Run("idle\nclick left 5 5\nidle\n", true), machine::ProgramExit);
    EXPECT_TRUE(Beeped());
    SoundOn = 0;
    EXPECT_THROW(Run("idle\nclick left 5 5\nidle\n", true), machine::ProgramExit);
    EXPECT_FALSE(Beeped());
    EXPECT_TRUE(Untouched());
}

TEST_F(LoaderScreen, NoFilesShowsTheMessageAndAnyKeyReturns) {
    Run("idle\nkey x\n", false);
    EXPECT_TRUE(Untouched());
    Run("idle\nclick left 10 10\n", true);
    EXPECT_TRUE(Untouched());
}

TEST_F(LoaderScreen, FileGoneBeforeItIsChosenEndsWithTheReadingReport) {
    WriteZones("A.ZNE", 3, 10);
    // Run is not used here, so the test sets up a fresh machine itself before it scans and loads.
    headless::Configure(headless::Options{});
    ASSERT_EQ(ScanZoneFiles("*.ZNE"), 1);
    fs::remove(dir_ / "A.ZNE");
    // What the loader opens for the listed entry.
    const std::string chosen = std::string(ZoneFileList.entries[0].name.data()) + ".ZNE";
    ExpectFatal([&] { LoadZoneFile(chosen.c_str()); }, "Reading file A.ZNE");
}

} // namespace

// Keeping the designer's work: leaving a changed set offers to save it to a zone file in the
// player's folder, which the loader then lists.
#include "frontend/headless/headless.h"
#include "game/state.h"
#include "gfx/images.h"
#include "headless_run.h"
#include "input/input.h"
#include "machine_test.h"
#include "pc/machine.h"
#include "port/port_folders.h"
#include "text/font.h"
#include "zones/zone_designer.h"
#include "zones/zone_edit.h"
#include "zones/zone_save.h"
#include "zones/zone_screens.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

bool Beeped() {
    const auto& log = headless::SoundLog();
    return std::any_of(log.begin(), log.end(), [](const auto& e) { return e.second == 70; });
}

// Enter the designer keeping the set, paint grid cell (0, 0) with picture 0, store it with COPY,
// and press Esc: the set has changed.
const std::string kChangeAndLeave = "idle\nkey c\nidle\n"
                                    "click left 12 20\nidle\n"
                                    "click left 58 106\nidle\n"
                                    "click left 250 120\nidle\n"
                                    "key Esc\nidle\n";

class ZoneSave : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        for (int z = 0; z < kMaxZones; ++z) ZoneTable[z] = Filled(-1);
        for (int z = 0; z < 3; ++z) ZoneTable[z] = Filled(static_cast<std::int16_t>(z + 4));
        ZoneCount = 3;
        EditZone = 0;
        SoundOn = 1;
        MouseAvailable = true;
        ImageScale = 0;
        UseGameFont();
        // The player's folder, not made yet.
        player_ = MakeTempDir() + "/player";
        pcfile::SetFolders({player_, ""});
    }
    void TearDown() override { pcfile::SetFolders({}); }
    std::string player_;
};

TEST_F(ZoneSave, NamesAZoneFileMayHave) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"MINE", true},       {"A", true},    {"12345678", true}, {"_-!{}~@'", true}, {"", false},
        {"NINECHARS", false}, {"A.B", false}, {"A B", false},     {"A*", false},      {"A?", false},
        {"A/B", false},       {"..", false},  {"A\\B", false},    {"A\"B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidZoneName(c.name), c.valid) << c.name;
}

TEST_F(ZoneSave, AChangedSetIsSavedListedAndLoadedBack) {
    UseScript(kChangeAndLeave + "key y\nidle\ntype mine\nkey Enter\nidle\n");
    ZoneDesigner();
    EXPECT_EQ(ShowGrid, 0) << "the designer was left";
    const auto saved = ZoneTable;
    ASSERT_EQ(saved[0][0][0], 0);

    // The file is in the player's folder, in the zone file format.
    const std::string bytes = ReadFile(player_ + "/MINE.ZNE");
    ASSERT_EQ(bytes.size(), 2u + 3 * 300);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4)); // count 3, cell (0, 0)

    // The loader lists it, and loading it gives the same cells back.
    ASSERT_EQ(ScanZoneFiles("*.ZNE"), 1);
    EXPECT_STREQ(ZoneFileList.entries[0].name.data(), "MINE");
    EXPECT_EQ(ZoneFileList.entries[0].zoneCount, 3);
    for (auto& zone : ZoneTable) zone = Filled(9);
    ZoneCount = 1;
    LoadZoneFile("MINE.ZNE");
    EXPECT_EQ(ZoneCount, 3);
    EXPECT_EQ(ZoneTable, saved);
}

TEST_F(ZoneSave, AnUnchangedSetAsksNothing) {
    // Painting without COPY changes nothing that is kept.
    UseScript("idle\nkey c\nidle\nclick left 12 20\nidle\nclick left 58 106\nidle\nkey Esc\n");
    ZoneDesigner(); // a question would still be waiting when the script ends
    EXPECT_FALSE(fs::exists(player_));
}

TEST_F(ZoneSave, NoOrEscLeavesWithoutAFile) {
    for (const char* answer : {"key n\nidle\n", "key Esc\nidle\n"}) {
        ZoneTable[0] = Filled(4);
        UseScript(kChangeAndLeave + answer);
        ZoneDesigner();
        EXPECT_EQ(ShowGrid, 0) << answer;
        EXPECT_EQ(ZoneTable[0][0][0], 0) << "the set stays in memory as today";
    }
    EXPECT_FALSE(fs::exists(player_));
}

TEST_F(ZoneSave, ABadNameIsRefusedInTheField) {
    // "A.B" is refused with a beep, and the field stays open for another name.
    UseScript(kChangeAndLeave + "key y\nidle\ntype a.b\nkey Enter\nidle\n");
    EXPECT_THROW(ZoneDesigner(), machine::ProgramExit); // the field still waits
    EXPECT_TRUE(Beeped());
    EXPECT_EQ(Screen(66, 82), 8) << "the name field's framed prompt";
    EXPECT_FALSE(fs::exists(player_));
    // Esc in the field goes back to the question, where N leaves.
    ZoneTable[0] = Filled(4);
    UseScript(kChangeAndLeave + "key y\nidle\nkey Esc\nidle\nkey n\nidle\n");
    ZoneDesigner();
    EXPECT_EQ(ShowGrid, 0);
    EXPECT_FALSE(fs::exists(player_));
}

TEST_F(ZoneSave, AnExistingNameAsksBeforeReplacing) {
    fs::create_directories(player_);
    WriteFile(player_ + "/MINE.ZNE", "old");
    // Not replaced: back to the question, answered N.
    UseScript(kChangeAndLeave +
              "key y\nidle\ntype mine\nkey Enter\nidle\nkey n\nidle\nkey n\nidle\n");
    ZoneDesigner();
    EXPECT_EQ(ReadFile(player_ + "/MINE.ZNE"), "old");
    // Replaced.
    ZoneTable[0] = Filled(4);
    UseScript(kChangeAndLeave + "key y\nidle\ntype mine\nkey Enter\nidle\nkey y\nidle\n");
    ZoneDesigner();
    EXPECT_EQ(ReadFile(player_ + "/MINE.ZNE").size(), 2u + 3 * 300);
}

TEST_F(ZoneSave, AFailedWriteReportsAndKeepsTheDesignerOpen) {
    const std::string blocked = MakeTempDir() + "/file";
    WriteFile(blocked, "a file where the player's folder should be");
    pcfile::SetFolders({blocked + "/brikfall", ""});
    UseScript(kChangeAndLeave + "key y\nidle\ntype mine\nkey Enter\nidle\n");
    EXPECT_THROW(ZoneDesigner(), machine::ProgramExit); // still in the designer at the end
    // The report in the empty-zone message's colours; the set is intact.
    EXPECT_EQ(Screen(100, 125), 199);
    EXPECT_EQ(ShowGrid, 1);
    EXPECT_EQ(ZoneCount, 3);
    EXPECT_EQ(ZoneTable[0][0][0], 0);
    EXPECT_EQ(ZoneTable[1], Filled(5));
}

} // namespace

// Zone files: the count word, short and hostile files, and the loader's directory listing.
#include "fatal_report.h"
#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends a word low byte first. Going through the unsigned type keeps the sign out of the shift:
// -1 becomes FF FF and 300 becomes 2C 01.
void PutWord(Bytes& bytes, std::int16_t word) {
    const auto u = static_cast<std::uint16_t>(word);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
}

// Cell (r, c) of zone z gets a code unique enough to tell zones and places apart.
std::int16_t CodeOf(int z, int r, int c) {
    // The result is 0 to 14, so it can't be mistaken for the empty cell -1. Zone 1, row 0, column
    // 2 gives 9. Zones 15 apart share all their codes, which matters when choosing slots to
    // compare.
    return static_cast<std::int16_t>((z * 7 + r * 3 + c) % 15);
}

// A file with the count word and `zones` whole zones of recognisable cells.
Bytes ZoneFile(std::int16_t count, int zones) {
    Bytes bytes;
    // The count is written as given and need not match the zones that follow, which lets a test
    // make files whose count lies. The size is 2 + 300 * zones bytes.
    PutWord(bytes, count);
    for (int z = 0; z < zones; ++z)
        for (int r = 0; r < kZoneRows; ++r)
            for (int c = 0; c < kZoneColumns; ++c) PutWord(bytes, CodeOf(z, r, c));
    return bytes;
}

// Empty means that all 150 cells are -1; the 7s left by Spoil fail this, so a slot that a load
// skipped is noticed.
bool SlotIsEmpty(int z) {
    for (const auto& row : ZoneTable[z])
        for (const std::int16_t cell : row)
            if (cell != -1) return false;
    return true;
}

// The slot and the file's zone are separate arguments, because the codes depend on the zone's
// place in the file.
bool SlotHolds(int z, int fileZone) {
    for (int r = 0; r < kZoneRows; ++r)
        for (int c = 0; c < kZoneColumns; ++c)
            if (ZoneTable[z][r][c] != CodeOf(fileZone, r, c)) return false;
    return true;
}

class ZoneFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        previous_ = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "brikfall-zones-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::current_path(dir_);
        // Spoiling last gives every test a table full of stale cells, so that even its first load
        // has something to replace.
        Spoil();
    }
    // Something to be replaced: every load must rewrite all of it.
    static void Spoil() {
        for (auto& zone : ZoneTable)
            for (auto& row : zone) row.fill(7);
        ZoneCount = 55;
        EditZone = 9;
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void Write(const std::string& name, const Bytes& bytes) {
        // Opening the stream truncates an older file of that name, so loops can reuse one name
        // without bytes left over from a longer case. Binary mode keeps each byte as it is.
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path previous_;
    fs::path dir_;
};

// One load: the count word written, the whole zones really behind it, and the ZoneCount wanted
// afterwards.
struct CountCase {
    const char* what;
    std::int16_t count;
    int zonesInFile;
    int expectedCount;
};

TEST_F(ZoneFiles, CountWordDecidesHowManyZonesLoadAndNeverWritesPastTheTable) {
    // The count is held between 0 and 100, the size of the table, whatever the file's length: 101
    // gives 100, and 30000 over two zones also gives 100, with slots 2 to 99 empty.
    const CountCase cases[] = {
        {"negative count is an empty set", -1, 2, 0},
        {"most negative count", -32768, 1, 0},
        {"count 0", 0, 0, 0},
        {"three whole zones", 3, 3, 3},
        {"a full table", 100, 100, 100},
        {"one zone too many: the hundred that fit", 101, 101, 100},
        {"absurd count over a short file", 30000, 2, 100},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Spoiled again for each case, or slots emptied by the case before would pass without
        // being rewritten.
        Spoil();
        Write("Z.ZNE", ZoneFile(c.count, c.zonesInFile));
        LoadZoneFile("Z.ZNE");
        EXPECT_EQ(ZoneCount, c.expectedCount);
        EXPECT_EQ(EditZone, 0);
        for (int z = 0; z < kMaxZones; ++z) {
            // A slot holds file data only if it is below both the accepted count and the zones
            // present. With count -1 over two zones neither is loaded, and with 101 over 101 the
            // last one is dropped.
            if (z < c.expectedCount && z < c.zonesInFile)
                EXPECT_TRUE(SlotHolds(z, z)) << "slot " << z;
            else
                EXPECT_TRUE(SlotIsEmpty(z)) << "slot " << z;
        }
    }
}

TEST_F(ZoneFiles, ShortFileGivesEmptyCellsWhereTheBytesRunOut) {
    // Count 5 over two whole zones: zones 3 to 5 load empty.
    Write("SHORT.ZNE", ZoneFile(5, 2));
    LoadZoneFile("SHORT.ZNE");
    EXPECT_EQ(ZoneCount, 5);
    EXPECT_TRUE(SlotHolds(0, 0));
    EXPECT_TRUE(SlotHolds(1, 1));
    for (int z = 2; z < kMaxZones; ++z) EXPECT_TRUE(SlotIsEmpty(z)) << "slot " << z;

    // A file that stops one byte into cell (0, 3) of zone 0.
    Bytes cut = ZoneFile(1, 1);
    // Nine bytes: the count, three whole cells and the low byte of the fourth. Half a cell must
    // load as -1, not as 5.
    cut.resize(2 + 2 * 3 + 1);
    cut.back() = 0x05;
    Write("CUT.ZNE", cut);
    LoadZoneFile("CUT.ZNE");
    EXPECT_EQ(ZoneCount, 1);
    EXPECT_EQ(ZoneTable[0][0][2], CodeOf(0, 0, 2));
    EXPECT_EQ(ZoneTable[0][0][3], -1);
    EXPECT_EQ(ZoneTable[0][9][14], -1);

    // Nothing at all: not even a count.
    Write("EMPTY.ZNE", {});
    LoadZoneFile("EMPTY.ZNE");
    // A missing count word is taken as 0, so the set is empty and not an error, unlike a missing
    // file.
    EXPECT_EQ(ZoneCount, 0);
    EXPECT_TRUE(SlotIsEmpty(0));
}

TEST_F(ZoneFiles, BytesBehindTheLastZoneAreIgnoredAndMinusOneIsStoredAsFFFF) {
    Bytes bytes = ZoneFile(1, 2);
    // Bytes 2 and 3 are the first cell, right behind the count word. The file holds two zones but
    // counts one, so slot 1 must stay empty.
    bytes[2] = 0xFF;
    bytes[3] = 0xFF;
    Write("LONG.ZNE", bytes);
    LoadZoneFile("LONG.ZNE");
    EXPECT_EQ(ZoneCount, 1);
    EXPECT_EQ(ZoneTable[0][0][0], -1);
    EXPECT_EQ(ZoneTable[0][0][1], CodeOf(0, 0, 1));
    EXPECT_TRUE(SlotIsEmpty(1));
}

TEST_F(ZoneFiles, MissingFileEndsTheProgramWithTheReadingReport) {
    // ExpectFatal hands back the text of the screen, so the heading and the line naming the file
    // can be looked for separately.
    const std::string screen = ExpectFatal([] { LoadZoneFile("GONE.ZNE"); });
    EXPECT_NE(screen.find("FILE OPERATION ERROR"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Reading file GONE.ZNE"), std::string::npos) << screen;
}

TEST_F(ZoneFiles, HostileFilesLoadWithinTheTable) {
    Bytes random;
    // A fixed seed makes the noise the same on every run, so a failure can be repeated. The 40000
    // bytes are more than the 30002 of a full table, so the load can't simply run out of data.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245u + 12345u;
        random.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"one byte", {0x7F}},
        {"count FFFF", {0xFF, 0xFF, 1, 0}},
        {"count 7FFF, nothing behind", {0xFF, 0x7F}},
        {"count 8000", {0x00, 0x80, 3, 0, 3, 0}},
        {"noise", random},
        {"odd length over a full table", Bytes(2 + 300 * 100 + 1, 0x01)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        Spoil();
        Write("BAD.ZNE", bytes);
        LoadZoneFile("BAD.ZNE");
        EXPECT_GE(ZoneCount, 0);
        EXPECT_LE(ZoneCount, kMaxZones);
        EXPECT_EQ(EditZone, 0);
        // Whatever count was accepted, the slots from there on must be empty, with none of Spoil's
        // 7s left.
        for (int z = ZoneCount; z < kMaxZones; ++z) EXPECT_TRUE(SlotIsEmpty(z)) << "slot " << z;
    }
}

TEST_F(ZoneFiles, ListingIsSortedByNameWithEachFilesCountWord) {
    // No zones follow these counts, so the listed numbers can only come from the count word and
    // not from the file's size.
    Write("B.ZNE", ZoneFile(4, 0));
    Write("A10.ZNE", ZoneFile(12, 0));
    Write("A1.ZNE", ZoneFile(3, 0));
    // One byte is too short for a count word, so the file is still listed, but with -1; the empty
    // NONE gets the same.
    Write("TINY.ZNE", {0x09});
    Write("NONE.ZNE", {});
    Write("OTHER.DAT", ZoneFile(1, 1));
    // This long name, the other extension above and the directory below must all be left out,
    // which leaves five entries.
    Write("toolongname.zne", ZoneFile(1, 1));
    fs::create_directory(dir_ / "DIR.ZNE");

    ASSERT_EQ(ScanZoneFiles("*.ZNE"), 5);
    ASSERT_EQ(ZoneFileList.count, 5);
    // Names are listed without their extension, and A1 sorts before A10.
    const std::vector<std::pair<std::string, std::int16_t>> expected = {
        {"A1", 3}, {"A10", 12}, {"B", 4}, {"NONE", -1}, {"TINY", -1}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(std::string(ZoneFileList.entries[k].name.data()), expected[k].first);
        EXPECT_EQ(ZoneFileList.entries[k].zoneCount, expected[k].second);
    }
}

TEST_F(ZoneFiles, ListingHoldsTheFirstTwentyFilesInDirectoryOrderSorted) {
    for (int i = 0; i < 25; ++i) Write("F" + std::to_string(100 + i) + ".ZNE", ZoneFile(1, 0));
    std::vector<std::string> firstTwenty;
    // The expected names come from DosFindFiles because directory order depends on the file
    // system. The first twenty are taken before sorting; sorting all 25 and then cutting could
    // pick other files.
    for (const std::string& name : DosFindFiles("*.ZNE"))
        if (firstTwenty.size() < 20) firstTwenty.push_back(name.substr(0, name.find('.')));
    std::sort(firstTwenty.begin(), firstTwenty.end());

    EXPECT_EQ(ScanZoneFiles("*.ZNE"), 20);
    ASSERT_EQ(ZoneFileList.count, 20);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(std::string(ZoneFileList.entries[k].name.data()), firstTwenty[k]);
}

TEST_F(ZoneFiles, NoMatchingFileGivesAnEmptyListing) {
    // A stale count shows that the scan resets the listing even when it finds nothing.
    ZoneFileList.count = 7;
    Write("BOARDS.DAT", ZoneFile(1, 1));
    EXPECT_EQ(ScanZoneFiles("*.ZNE"), 0);
    EXPECT_EQ(ZoneFileList.count, 0);
}

} // namespace

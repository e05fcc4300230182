// The key file and the key redefinition screen.
#include "data_dir_test.h"
#include "fatal_report.h"
#include "frontend/headless/headless.h"
#include "gfx/framebuffer.h"
#include "headless_run.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "text/font.h"
#include "text/print_fnt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how the six keys of KeyTable travel between memory, the file BRIKFALL.CFG and the
// redefinition screen. Keys are stored in the emulated keyboard buffer before SaveKeys or
// RedefineKeys is called, because those calls read their answers from it. Results are then read
// from the table, from the bytes on disk and from the pixels in video memory. The fixture builds
// on DataDirTest, whose set-up has to run first.
class KeyFileTest : public DataDirTest {
  protected:
    void SetUp() override {
        DataDirTest::SetUp();
        // With a mouse, the confirmation's wait takes the key already in the buffer.
        MouseAvailable = true;
    }
    // Appending byte by byte keeps the zeros; a string made from a plain literal would end at the
    // first one.
    static std::string Bytes(std::initializer_list<int> values) {
        std::string s;
        for (int v : values) s += static_cast<char>(v);
        return s;
    }
};

TEST_F(KeyFileTest, SaveWritesTwelveLittleEndianBytesAndLoadReadsThemBack) {
    // Six words of two bytes, low byte first: KeyLeft, 0x4B00, is written as 00 4B, and
    // kBuiltInKeys, 0x270F, as 0F 27.
    KeyTable = {KeyLeft, KeyRight, 0x0041, kBuiltInKeys, KeySpace, 0xFF02};
    const auto before = Names();
    machine::KeyStore(KeyEnter); // the key that ends the confirmation
    SaveKeys();
    EXPECT_EQ(ReadFile("BRIKFALL.CFG"),
              Bytes({0x00, 0x4B, 0x00, 0x4D, 0x41, 0x00, 0x0F, 0x27, 0x20, 0x39, 0x02, 0xFF}));
    EXPECT_EQ(Names(), before); // no temporary file left behind
    // Clearing the table makes sure that the values compared below come from the file and not from
    // the assignment above.
    KeyTable.fill(0);
    LoadKeys();
    EXPECT_EQ(KeyTable,
              (std::array<KeyCode, 6>{KeyLeft, KeyRight, 0x0041, kBuiltInKeys, KeySpace, 0xFF02}));
}

TEST_F(KeyFileTest, HostileFilesNeverReadPastTheirEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::array<KeyCode, 6> table;
    };
    const KeyCode kB = kBuiltInKeys;
    // A word counts when both of its bytes are there; the rest of the table becomes kBuiltInKeys.
    // Five bytes give two keys, and the lone 0x41 is dropped. Of the oversized file the first
    // twelve bytes are used.
    const Case cases[] = {
        {"empty", "", {kB, kB, kB, kB, kB, kB}},
        {"one byte", Bytes({0x41}), {kB, kB, kB, kB, kB, kB}},
        {"five bytes", Bytes({0x00, 0x4B, 0x00, 0x4D, 0x41}), {KeyLeft, KeyRight, kB, kB, kB, kB}},
        {"oversized",
         Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}) + std::string(100000, 'x'),
         {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        WriteFile("BRIKFALL.CFG", c.bytes);
        KeyTable.fill(0);
        LoadKeys();
        EXPECT_EQ(KeyTable, c.table) << c.name;
    }
}

TEST_F(KeyFileTest, MissingFileIsFatal) {
    fs::remove("BRIKFALL.CFG");
    ExpectFatal([] { LoadKeys(); }, "Reading file BRIKFALL.CFG");
}

TEST_F(KeyFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    // A directory in the file's place cannot be replaced.
    fs::remove("BRIKFALL.CFG");
    fs::create_directory("BRIKFALL.CFG");
    // The file inside keeps the directory from being empty, so it can be neither replaced by a
    // rename nor removed as an empty directory.
    WriteFile("BRIKFALL.CFG/keep", "old");
    const auto before = Names();
    machine::KeyStore(KeyEnter);
    ExpectFatal([] { SaveKeys(); }, "Writing file BRIKFALL.CFG");
    EXPECT_EQ(ReadFile("BRIKFALL.CFG/keep"), "old");
    EXPECT_EQ(Names(), before);
}

// What the screen shows in a key's name cell of row i.
std::vector<std::uint8_t> NameCell(int row) {
    std::vector<std::uint8_t> cell;
    const auto vga = VgaMemory();
    const int y = 60 + 13 * row;
    for (int r = y; r < y + 10; ++r)
        for (int x = 208; x < kScreenWidth; ++x)
            cell.push_back(vga[static_cast<std::size_t>(r * kScreenWidth + x)]);
    return cell;
}

// Draws the name afresh and returns its pixels. It wipes the whole screen first, so whatever a
// test still wants from the old picture must be copied before this call.
std::vector<std::uint8_t> ExpectedCell(int row, const char* name) {
    FillRect(0, 0, 319, 199, 0);
    SetFntBack(0);
    PrintFnt(208, static_cast<std::int16_t>(60 + 13 * row), "#224p%s", name);
    return NameCell(row);
}

TEST_F(KeyFileTest, RedefineRefusesDuplicatesAndUnusableKeysAndNamesSpecialOnes) {
    KeyTable.fill(kBuiltInKeys);
    const std::string old = ReadFile("BRIKFALL.CFG");
    const KeyCode keys[] = {
        0x1E61,                                              // a: row 0
        0x1E41,                                              // A: the same key, refused
        KeyEnter, KeyEsc, 0x0F09 /* Tab */, 0x3B00 /* F1 */, // refused
        0x2308,                                              // Ctrl-H: row 1, named BACKSPACE
        KeyUp,                                               // row 2
        KeySpace,
        0x0423, // #: row 4
        0x2C7A, // z: row 5
        0x1071, // q: not an answer
        0x316E, // n: keep the file
    };
    // All thirteen keys are queued ahead and fit the buffer of fifteen; a dropped key would shift
    // the later answers to the wrong rows.
    for (KeyCode k : keys) ASSERT_TRUE(machine::KeyStore(k));
    RedefineKeys();
    EXPECT_EQ(KeyTable, (std::array<KeyCode, 6>{0x0041, 0x2308, KeyUp, KeySpace, 0x0023, 0x005A}));
    // Answering n leaves the file as it was, although the table in memory already holds the new
    // keys.
    EXPECT_EQ(ReadFile("BRIKFALL.CFG"), old);

    // The six cells are copied now because ExpectedCell below clears the screen.
    const std::vector<std::vector<std::uint8_t>> shown = {NameCell(0), NameCell(1), NameCell(2),
                                                          NameCell(3), NameCell(4), NameCell(5)};
    // PrintFnt reads # as the start of a code, as in #224p, so the name of that key is written
    // doubled.
    const char* names[] = {"A", "BACKSPACE", "UP KEY", "SPACE BAR", "##", "Z"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shown[i], ExpectedCell(i, names[i])) << names[i];
}

TEST_F(KeyFileTest, RedefineAndSave) {
    // Six keys fill the rows, Y agrees to save, and Enter ends the confirmation that follows.
    const KeyCode keys[] = {KeyLeft, KeyRight, KeyHome,        KeyDown,
                            KeyDel,  KeyPgDn,  0x1559 /* Y */, KeyEnter};
    for (KeyCode k : keys) ASSERT_TRUE(machine::KeyStore(k));
    RedefineKeys();
    EXPECT_EQ(ReadFile("BRIKFALL.CFG"),
              Bytes({0x00, 0x4B, 0x00, 0x4D, 0x00, 0x47, 0x00, 0x50, 0x00, 0x53, 0x00, 0x51}));
}

} // namespace

// The high-score table: its file, the place of a new record and the screens.
#include "data_dir_test.h"
#include "fatal_report.h"
#include "frontend/headless/headless.h"
#include "gfx/palette.h"
#include "headless_run.h"
#include "input/input.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "scores/score_table.h"
#include "scores/scores.h"
#include "text/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the high-score table through its file, its ranking rule and its screens. The table is a
// global of ten entries, and the fixture fills it with scores from 1000 down to 100 and writes it
// out, so table and file agree when a test body begins. The tests then change one side, call the
// read, write, entry or display routine, and compare whole entries, raw file bytes or screen
// pixels. Keys must be queued before a call that waits for them, since the test has no chance to
// type during the call.
HighScore Entry(const char* score, const char* name, std::int16_t zone, std::int16_t set) {
    HighScore e;
    // A text longer than its slot is cut and still terminated, so an oversized argument cannot
    // spill into the next field.
    std::snprintf(e.score.data(), e.score.size(), "%s", score);
    std::snprintf(e.name.data(), e.name.size(), "%s", name);
    e.zone = zone;
    e.set = set;
    return e;
}

// Two bytes, low one first: 60000 is 0xEA60 and becomes 60 EA. Masking also gives negative zones
// their two's complement form.
std::string Word(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// One entry as the file lays it out.
std::string FileEntry(const std::string& score, const std::string& name, int zone, int set) {
    // Each text is preceded by its length and has no terminator, so score 30, name A, zone 1 and
    // set 0 take 2+2+2+1+2+2 = 11 bytes.
    return Word(static_cast<int>(score.size())) + score + Word(static_cast<int>(name.size())) +
           name + Word(zone) + Word(set);
}

// Texts are compared up to their terminator; whatever lies behind it in a slot does not count.
bool SameEntry(const HighScore& a, const HighScore& b) {
    return std::strcmp(a.score.data(), b.score.data()) == 0 &&
           std::strcmp(a.name.data(), b.name.data()) == 0 && a.zone == b.zone && a.set == b.set;
}

class ScoreTest : public DataDirTest {
  protected:
    void SetUp() override {
        DataDirTest::SetUp();
        LoadPalette();
        MouseAvailable = true; // waits take the keys already put in the buffer
        for (std::size_t i = 0; i < HighScoreTable.size(); ++i)
            HighScoreTable[i] = Entry(std::to_string(1000 - 100 * i).c_str(), "OLD", 1, 0);
        WriteScores(); // the file holds what the game read from it
    }
};

TEST_F(ScoreTest, WriteThenReadGivesTheSameTable) {
    // The largest 32-bit score has ten digits and the name has 19 letters, the longest texts the
    // slots keep.
    HighScoreTable[0] = Entry("4294967295", "ABCDEFGHIJKLMNOPQRS", 10, 2);
    HighScoreTable[4] = Entry("", "", 0, 0);
    // The percent sign would show up a text used as a format string, and -3 checks that the sign
    // survives the two-byte word.
    HighScoreTable[5] = Entry("77", "A%S#5PB", -3, 1);
    const auto written = HighScoreTable;
    const auto before = Names();
    WriteScores();
    EXPECT_EQ(Names(), before); // no temporary file left behind
    // Spoils every entry, so the comparison below can succeed only if ReadScores filled them all
    // again.
    HighScoreTable.fill(Entry("1", "X", 9, 9));
    ReadScores();
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_TRUE(SameEntry(HighScoreTable[i], written[i])) << i;
    // Checked against the literal because the saved copy went through Entry as well and would hide
    // a cut digit.
    EXPECT_STREQ(HighScoreTable[0].score.data(), "4294967295");
}

TEST_F(ScoreTest, FileLayout) {
    HighScoreTable.fill(Entry("", "", 0, 0));
    HighScoreTable[0] = Entry("1500", "ANN", 3, 2);
    WriteScores();
    const std::string bytes = ReadFile("BRIKFALL.SCO");
    std::string expected = FileEntry("1500", "ANN", 3, 2);
    // The file has all ten entries even when only one is in use.
    for (int i = 1; i < 10; ++i) expected += FileEntry("", "", 0, 0);
    EXPECT_EQ(bytes, expected);
}

TEST_F(ScoreTest, HostileFilesKeepWhatFitsAndLeaveTheRestEmpty) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += FileEntry(std::to_string(900 - i), "P", i + 1, 1);
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<HighScore> expected; // the first entries; the rest must be empty
    };
    // When the bytes run out, the entry keeps what was read and its numbers are zero: a name
    // announced as 10 letters with only BOB left stays BOB. An overlong text is cut to its slot,
    // but its full length must still be skipped, or the entry after it would be read from the
    // middle of the text.
    const Case cases[] = {
        {"empty file", "", {}},
        {"three entries",
         FileEntry("30", "A", 1, 0) + FileEntry("20", "B", 2, 1) + FileEntry("10", "C", 3, 2),
         {Entry("30", "A", 1, 0), Entry("20", "B", 2, 1), Entry("10", "C", 3, 2)}},
        {"cut inside a name",
         FileEntry("30", "A", 1, 0) + Word(2) + "40" + Word(10) + "BOB",
         {Entry("30", "A", 1, 0), Entry("40", "BOB", 0, 0)}},
        {"lengths beyond the slots",
         FileEntry(std::string(300, '9'), std::string(5000, 'N'), 4, 1) + FileEntry("5", "E", 2, 0),
         {Entry("9999999999", std::string(19, 'N').c_str(), 4, 1), Entry("5", "E", 2, 0)}},
        {"length beyond the file", Word(60000) + "12", {Entry("12", "", 0, 0)}},
    };
    for (const auto& c : cases) {
        WriteFile("BRIKFALL.SCO", c.bytes);
        HighScoreTable.fill(Entry("1", "X", 9, 9));
        ReadScores();
        for (std::size_t i = 0; i < HighScoreTable.size(); ++i) {
            // Entries past the expected ones must be cleared, not left with the 9/9 filler set
            // above.
            const HighScore want = i < c.expected.size() ? c.expected[i] : HighScore{};
            EXPECT_TRUE(SameEntry(HighScoreTable[i], want))
                << c.name << " entry " << i << ": " << HighScoreTable[i].score.data() << " "
                << HighScoreTable[i].name.data();
        }
    }
    // A huge file: ten entries are read, the rest is left alone.
    WriteFile("BRIKFALL.SCO", ten + std::string(2000000, '\xFF'));
    // The last of the ten has score 900 - 9 = 891 and zone 10, so reading it correctly shows that
    // the trailing bytes did not disturb it.
    ReadScores();
    EXPECT_TRUE(SameEntry(HighScoreTable[9], Entry("891", "P", 10, 1)));
}

TEST_F(ScoreTest, MissingFileIsFatal) {
    fs::remove("BRIKFALL.SCO");
    ExpectFatal([] { ReadScores(); }, "Reading file BRIKFALL.SCO");
}

TEST_F(ScoreTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    fs::remove("BRIKFALL.SCO");
    // A directory under the file's name makes the write fail, and the file inside keeps it from
    // being removed as an empty one.
    fs::create_directory("BRIKFALL.SCO");
    WriteFile("BRIKFALL.SCO/keep", "old");
    const auto before = Names();
    // "Writting": the game's own spelling.
    ExpectFatal([] { WriteScores(); }, "Writting file BRIKFALL.SCO");
    EXPECT_EQ(ReadFile("BRIKFALL.SCO/keep"), "old");
    // The same names as before also mean that the failed write left no temporary file.
    EXPECT_EQ(Names(), before);
}

TEST_F(ScoreTest, PlaceOfANewScore) {
    struct Case {
        const char* name;
        std::vector<const char*> table;
        std::uint32_t score;
        int place;
    };
    // The place is an index from 0 to 9, or -1 for no entry. A score goes below its equals: 1000
    // ties with indexes 3 and 4 and gets 5. The largest score needs an unsigned 32-bit comparison
    // to land behind its equal at index 0.
    const Case cases[] = {
        {"tie with the last",
         {"900", "800", "700", "600", "550", "540", "530", "520", "510", "500"},
         500,
         -1},
        {"beats the last",
         {"900", "800", "700", "600", "550", "540", "530", "520", "510", "500"},
         501,
         9},
        {"ties go below",
         {"3000", "2000", "1500", "1000", "1000", "900", "8", "7", "6", "5"},
         1000,
         5},
        {"new best",
         {"900", "800", "700", "600", "550", "540", "530", "520", "510", "500"},
         901,
         0},
        {"empty text counts as 0", {"9", "8", "7", "6", "5", "4", "3", "2", "1", ""}, 1, 9},
        {"largest score",
         {"4294967295", "9", "8", "7", "6", "5", "4", "3", "2", "1"},
         4294967295u,
         1},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 10; ++i) HighScoreTable[i] = Entry(c.table[i], "P", 1, 0);
        EXPECT_EQ(RecordPlace(c.score), c.place) << c.name;
    }
}

TEST_F(ScoreTest, RecordIsInsertedBelowTiesAndWritten) {
    const char* scores[] = {"3000", "2000", "1500", "1000", "1000", "900", "8", "7", "6", "5"};
    for (std::size_t i = 0; i < 10; ++i) HighScoreTable[i] = Entry(scores[i], "P", 1, 0);
    WriteScores();
    // These keys are what ends up as the name BOB; Enter closes the field.
    for (KeyCode k : {KeyCode{0x3062}, KeyCode{0x186F}, KeyCode{0x3062}, KeyEnter})
        machine::KeyStore(k);
    // The zone is stored as passed, but the set is stored one lower: 3 comes back as 2.
    EnterRecord(1000, 4, 3);
    ReadScores(); // the file holds what the table holds
    EXPECT_TRUE(SameEntry(HighScoreTable[4], Entry("1000", "P", 1, 0)));
    EXPECT_TRUE(SameEntry(HighScoreTable[5], Entry("1000", "BOB", 4, 2)));
    EXPECT_TRUE(SameEntry(HighScoreTable[6], Entry("900", "P", 1, 0)));
    // Everything from index 5 moved down one, so 6 went from index 8 to 9 and the old last score,
    // 5, dropped out.
    EXPECT_TRUE(SameEntry(HighScoreTable[9], Entry("6", "P", 1, 0)));
}

TEST_F(ScoreTest, EscStillRecordsWithTheNamePadded) {
    for (KeyCode k : {KeyCode{0x3062}, KeyCode{0x186F}, KeyEsc}) machine::KeyStore(k);
    EnterRecord(5000, 1, 1);
    ReadScores();
    // After Esc the name keeps its trailing blanks, unlike BOB after Enter, and the comparison
    // counts them.
    EXPECT_TRUE(SameEntry(HighScoreTable[0], Entry("5000", "BO           ", 1, 0)));
    EXPECT_TRUE(SameEntry(HighScoreTable[1], Entry("1000", "OLD", 1, 0)));
}

TEST_F(ScoreTest, NoRecordAsksNothingAndKeepsTheFile) {
    const std::string old = ReadFile("BRIKFALL.SCO");
    machine::KeyStore(0x1E61); // would be typed into a name field
    EnterRecord(100, 1, 1);    // the table's last entry is 100: a tie does not enter
    EXPECT_EQ(ReadFile("BRIKFALL.SCO"), old);
    // The key is still waiting, which shows that EnterRecord took no input.
    EXPECT_EQ(PollInput(), 0x1E61);
}

// Whether row y of the screen has ink of about that colour between x1 and x2.
bool HasInk(int x1, int x2, int y, int colour) {
    const auto vga = VgaMemory();
    // Looks through ten lines from y downwards; x2 itself is not included.
    for (int r = y; r < y + 10; ++r)
        for (int x = x1; x < x2; ++x) {
            const int p = vga[static_cast<std::size_t>(r * kScreenWidth + x)];
            // Pixels of colour 0 are passed over, and a match may be 8 palette steps off either
            // way, so 80 accepts 72 to 88.
            if (p != 0 && std::abs(p - colour) <= 8) return true;
        }
    return false;
}

TEST_F(ScoreTest, ScreenRightAlignsScoresAndZones) {
    // The percent signs in the name must reach the screen as plain characters.
    HighScoreTable[0] = Entry("12345", "%S%D", 10, 2);
    // Queued first so that the wait inside ShowScores ends at once.
    machine::KeyStore(KeyEnter);
    ShowScores();
    const int y = 70;
    EXPECT_TRUE(HasInk(170, 220, y, 80));  // five digits from x 170 to 220
    EXPECT_FALSE(HasInk(150, 170, y, 80)); // nothing of the score before
    EXPECT_TRUE(HasInk(160, 170, y, 155)); // the dot leader shows there
    EXPECT_TRUE(HasInk(240, 260, y, 26));  // zone 10 ends at 260
    EXPECT_FALSE(HasInk(230, 240, y, 26));
    EXPECT_TRUE(HasInk(280, 310, y, 104)); // PRO
    EXPECT_TRUE(HasInk(0, 40, y, 56));     // the name, drawn as it stands
}

} // namespace

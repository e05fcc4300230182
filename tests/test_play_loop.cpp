// The fall's pass count, the random pieces, the next piece, the timer and the two pop-up boxes.
#include "frontend/headless/headless.h"
#include "game/play_loop.h"
#include "game/playfield.h"
#include "game/random.h"
#include "game/sound.h"
#include "game/state.h"
#include "gfx/images.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "shell/command_line.h"
#include "well_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Seconds is a global that outlives a test, so it goes back to 0 after the base fixture's own
// set-up.
class PlayLoopTest : public WellTest {
  protected:
    void SetUp() override {
        WellTest::SetUp();
        Seconds = 0;
    }
};

TEST(FallCountdown, PassesPerRowFollowTheLevelAndTheSpeedUnit) {
    struct Case {
        std::int16_t level, unit, passes;
    };
    // At levels 0, 5 and 9 the factor is 10.5 - level: 10.5, 5.5 and 1.5. Level 10 breaks the
    // pattern with 1.3. The unit-1 rows pin truncation: 1.5 gives 1, where rounding would give 2.
    const std::vector<Case> cases = {
        {0, 43, 451},   // the reference machine: 10.5 x 43
        {9, 43, 64},    // trunc(1.5 x 43 = 64.5)
        {10, 43, 55},   // trunc(1.3 x 43 = 55.9)
        {5, 43, 236},   // trunc(5.5 x 43 = 236.5)
        {0, 119, 1249}, // trunc(10.5 x 119 = 1249.5)
        {9, 119, 178},  // trunc(178.5)
        {10, 119, 154}, // trunc(154.7)
        {10, 1, 1},     {9, 1, 1}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FallCountdown(c.level, c.unit), c.passes)
            << "level " << c.level << ", unit " << c.unit;
}

// The count is a signed 16-bit value. At level 0 the last unit that fits is 3120 (32760 passes);
// 3121 gives 32770 and wraps negative. A wrap past 65536 turns positive again, so a slower unit
// can mean fewer passes.
TEST(FallCountdown, KeepsOnlyTheLow16Bits) {
    // 10.5 x 3200 = 33600 does not fit: it wraps to 33600 - 65536, and the loop makes no pass.
    EXPECT_EQ(FallCountdown(0, 3200), static_cast<std::int16_t>(33600 - 65536));
    // 10.5 x 6300 = 66150: 66150 - 65536 = 614 passes.
    EXPECT_EQ(FallCountdown(0, 6300), 614);
    // Level 10 stays in range longer: 1.3 x 30000 = 39000 wraps too.
    EXPECT_EQ(FallCountdown(10, 30000), static_cast<std::int16_t>(39000 - 65536));
}

// The values match the sample rand of the C standard: for seed 1, 1103515245 + 12345 = 1103527590,
// and dividing by 65536 gives 16838. Seeding again with the same number must restart the sequence,
// or a game could not be replayed from its seed.
TEST(Random, IsTheClassicSequenceForASeed) {
    SeedRandom(1);
    const std::vector<int> expected = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (int e : expected) EXPECT_EQ(Random15(), e);
    SeedRandom(12345);
    const int a = Random15();
    SeedRandom(12345);
    EXPECT_EQ(Random15(), a);
}

// The seed has its top bit set, so a sign that leaked into the result would show as a negative
// number.
TEST(Random, StaysWithin15Bits) {
    SeedRandom(0xDEADBEEF);
    for (int k = 0; k < 100000; ++k) {
        const int r = Random15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

// As many distinct values as the count, with smallest 0 and largest count - 1, leave no gap and
// nothing outside the set. The fixed seed makes the 5000 draws the same in every run.
TEST(RandomPieceType, DrawsEveryTypeOfTheChosenSetAndNoOther) {
    for (const std::int16_t count : {std::int16_t{7}, std::int16_t{12}, std::int16_t{15}}) {
        PieceCount = count;
        SeedRandom(99);
        std::set<int> seen;
        for (int k = 0; k < 5000; ++k) seen.insert(RandomPieceType());
        EXPECT_EQ(static_cast<int>(seen.size()), count);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), count - 1);
    }
}

TEST_F(PlayLoopTest, NextPieceStartsAtTheTopInTheMiddleAndANewPreviewShows) {
    struct Case {
        std::int16_t next;
        std::int16_t column;
    };
    // The columns fit (17 - box size) / 2, rounded down: type 11 with size 1 gives 8, types 5 and
    // 0 with sizes 2 and 3 give 7, types 2 and 14 with size 4 give 6.
    const std::vector<Case> cases = {{11, 8}, {5, 7}, {0, 7}, {2, 6}, {14, 6}};
    PieceCount = 15;
    SeedRandom(3);
    for (const auto& c : cases) {
        // Each spawn moves NextPiece into CurrentPiece and draws a new random NextPiece, so the
        // type under test has to be set again every round.
        NextPiece = c.next;
        const std::uint32_t score = Score;
        const std::uint16_t blocks = Blocks;
        // Neither value is a right answer, so both outputs must really be written by the call.
        std::int16_t column = 0, row = 9;
        SpawnNextPiece(column, row);
        EXPECT_EQ(CurrentPiece, c.next);
        EXPECT_EQ(column, c.column) << "type " << c.next;
        EXPECT_EQ(row, 0);
        EXPECT_EQ(Score, score + 10);
        EXPECT_EQ(Blocks, blocks + 1);
        // After the preview is drawn the box holds the falling piece's shape again.
        const auto box = PieceBox;
        // Rebuilding the shape gives the reference to compare with. The collision tests take no
        // type and work from the shared box, so a preview shape left in it would make the falling
        // piece collide wrongly.
        SetPieceShape(c.next);
        EXPECT_EQ(box, PieceBox) << "type " << c.next;
    }
}

TEST_F(PlayLoopTest, PreviewShowsOnlyTheNextPiece) {
    PieceCount = 7;
    NextPiece = 2;
    std::int16_t column = 0, row = 0;
    SeedRandom(5);
    SpawnNextPiece(column, row); // the preview now holds a random type
    const std::int16_t shown = NextPiece;
    // Loads the previewed type into PieceBox, which then serves as the expected picture for the
    // pixel checks.
    SetPieceShape(shown);
    // Every cell of the 4 x 4 preview at column -5, row 1 is drawn or black as the shape says.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Cells are 9 pixels wide and high from (148, 12), and the 4 picks the middle of a
            // cell. For i = 0, j = 0 that is 148 - 45 + 4 = 107 and 12 + 9 + 4 = 25.
            const int x = 148 + 9 * (-5 + i) + 4, y = 12 + 9 * (1 + j) + 4;
            const bool set = PieceBox[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            EXPECT_EQ(ScreenAt(x, y), set ? 100 + shown : 0) << i << "," << j;
        }
    EXPECT_EQ(CurrentPiece, 2);
}

// SpeakerTone itself checks SoundOn, so callers need no check of their own. With the sound off not
// even a log entry appears.
TEST_F(PlayLoopTest, TonesSoundOnlyWithTheSoundOn) {
    SoundOn = 0;
    SpeakerTone(440);
    EXPECT_TRUE(headless::SoundLog().empty());
    SoundOn = 1;
    SpeakerTone(440);
    ASSERT_EQ(headless::SoundLog().size(), 1u);
    EXPECT_EQ(headless::SoundLog().back().second, 440);
}

TEST_F(PlayLoopTest, TimeShowsTheCountThenAdvancesIt) {
    Seconds = 0;
    LastTick = 0;
    ShowTime();
    EXPECT_EQ(Seconds, 1);
    EXPECT_EQ(LastTick, ClockSeconds());
    // The counter is 16 bits wide: 65535 + 1 wraps to 0.
    Seconds = 65535;
    ShowTime();
    EXPECT_EQ(Seconds, 0);
}

TEST_F(PlayLoopTest, SoundBoxLeavesTheScreenAsItWas) {
    auto vga = VgaMemory();
    // Neighbouring bytes differ by 7 and neighbouring 320-byte rows by 2240 mod 256 = 192, so a
    // background put back one pixel or one row off would be noticed.
    for (std::size_t k = 0; k < vga.size(); ++k) vga[k] = static_cast<std::uint8_t>(k * 7);
    const std::vector<std::uint8_t> before(vga.begin(), vga.end());
    SoundOn = 0;
    SoundBox();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vga.begin()));
}

TEST_F(PlayLoopTest, PauseWaitsForAKeyAndDoesNotCountThePausedTime) {
    // Must be arranged before PauseBox, which does not return until a key arrives.
    PressEnterWhenWaiting();
    auto vga = VgaMemory();
    for (std::size_t k = 0; k < vga.size(); ++k) vga[k] = static_cast<std::uint8_t>(k * 3);
    const std::vector<std::uint8_t> before(vga.begin(), vga.end());
    // A stale tick: PauseBox has to bring it up to the present clock, or the timer would take the
    // pause for playing time.
    LastTick = 0;
    PauseBox();
    EXPECT_EQ(LastTick, ClockSeconds());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vga.begin()));
}

} // namespace

namespace {

// One row's passes with keys waiting in the BIOS buffer, in a well with walls and a floor.
class PlayKeysTest : public PlayLoopTest {
  protected:
    void SetUp() override {
        PlayLoopTest::SetUp();
        // An action whose entry is kBuiltInKeys answers to its built-in keys; rotating is one of
        // these until a test defines a key for it.
        KeyTable = {0x4B00, 0x4D00, kBuiltInKeys, 0x5000, kBuiltInKeys, kBuiltInKeys};
        EmptyWell();
        Level = 10;
        // 1.3 x 20 = 26, with the factor of level 10.
        DelayUnit = 20; // 26 passes a row
        LastTick = ClockSeconds();
        CurrentPiece = 10; // XX / .X: a turn shows
        SetPieceShape(CurrentPiece);
    }
    // Runs the passes of one row with the keys typed; returns the piece's column.
    std::int16_t Passes(const std::vector<std::uint16_t>& keys, std::int16_t column = 6) {
        // The piece must stand in the well before the passes move it. It is not erased afterwards,
        // so a test that calls this again with another shape or place clears it first.
        DrawPiece(column, 5, CurrentPiece);
        for (auto k : keys) EXPECT_TRUE(machine::KeyStore(k));
        // FallPasses changes column through a reference, which is how a move reaches the caller;
        // the row stays 5.
        FallPasses(column, 5);
        return column;
    }
};

TEST_F(PlayKeysTest, ArrowsMoveThePieceUnlessBlocked) {
    EXPECT_EQ(Passes({0x4B00, 0x4B00}), 4);
    EXPECT_EQ(WellCell(4, 5), 10);
    EXPECT_EQ(WellCell(6, 5), -1);
    // This wipes the walls too, so the next line puts them back. The floor is left out, since the
    // piece stays in rows 5 and 6.
    Playfield.fill(-1);
    for (int r = 0; r < 20; ++r) WellCell(0, r) = WellCell(16, r) = 1;
    // Against the wall: the key does nothing.
    EXPECT_EQ(Passes({0x4B00, 0x4B00, 0x4D00}, 1), 2);
}

TEST_F(PlayKeysTest, BuiltInRotateKeysTurnThePiece) {
    const auto start = PieceCells();
    for (const std::uint16_t key :
         {std::uint16_t{0x3920}, std::uint16_t{0x1C0D}, std::uint16_t{0x4800}}) {
        // The previous key left the box turned; without this reset the second turn would start
        // from another shape than start.
        SetPieceShape(CurrentPiece);
        Passes({key});
        EXPECT_NE(PieceCells(), start) << std::hex << key;
        // Erasing goes by the box, so it has to happen while the box still holds the turned shape
        // that was drawn.
        ErasePiece(6, 5);
    }
}

TEST_F(PlayKeysTest, DefinedRotateKeyReplacesTheBuiltInOnes) {
    KeyTable[KeyRotate] = 'R';
    const auto start = PieceCells();
    Passes({0x3920, 0x4800});
    EXPECT_EQ(PieceCells(), start);
    ErasePiece(6, 5);
    Passes({0x1372}); // "r" typed: reduced to its upper-case character
    EXPECT_NE(PieceCells(), start);
}

TEST_F(PlayKeysTest, DropKeyEndsTheRowAtOnce) {
    const std::uint64_t t0 = headless::VirtualNowUs();
    Passes({0x5000});
    const std::uint64_t oneKey = headless::VirtualNowUs() - t0;
    const std::uint64_t t1 = headless::VirtualNowUs();
    Passes({});
    const std::uint64_t full = headless::VirtualNowUs() - t1;
    // Time here is virtual, so the comparison does not depend on the machine. The drop must take
    // less than a tenth of a full row, that is under 2.6 of its 26 passes.
    EXPECT_LT(oneKey * 10, full);
}

TEST_F(PlayKeysTest, SoundKeysToggleTheSound) {
    SoundOn = 1;
    Passes({0x1F73}); // "s"
    EXPECT_EQ(SoundOn, 0);
    // Alt+S carries character 0, so it cannot be recognised by its letter as 0x1F73 can.
    Passes({0x1F00}); // Alt+S
    EXPECT_EQ(SoundOn, 1);
}

TEST_F(PlayKeysTest, EscEndsTheGame) {
    const std::uint64_t t0 = headless::VirtualNowUs();
    Passes({0x011B});
    EXPECT_EQ(GameOver, 1);
    // Esc must also cut the row short: the bound is 26 x 640 = 16640 microseconds.
    EXPECT_LT(headless::VirtualNowUs() - t0, 26u * 640u);
}

} // namespace

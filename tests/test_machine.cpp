// The emulated PC as the game relies on it: key buffer, typematic, mouse driver, DOS files.
#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/pc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Drives the emulated PC from both sides: events go in through the machine calls, and the results
// are read through the keyboard, mouse, speaker, palette and DOS file calls that the game uses.
// Time is virtual, moved on by calls such as ClockDelay and KbdPeek, so the timing tests can
// expect exact counts. The fixture configures the headless front end afresh, and DosFiles adds a
// temporary working directory on top of it.
class Machine : public ::testing::Test {
  protected:
    void SetUp() override { headless::Configure(headless::Options{}); }
};

TEST_F(Machine, KeyBufferHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(machine::KeyStore(static_cast<std::uint16_t>(0x1E61 + i)));
    EXPECT_FALSE(machine::KeyStore(0x3920));
    // The keys come back in the order stored, and the refused sixteenth has not overwritten one of
    // them.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(KbdRead(), 0x1E61 + i);
    EXPECT_EQ(KbdPeek(), 0);
}

TEST_F(Machine, PeekLeavesTheKeyAndReadTakesIt) {
    machine::KeyStore(0x011B);
    EXPECT_EQ(KbdPeek(), 0x011B);
    EXPECT_EQ(KbdPeek(), 0x011B);
    EXPECT_EQ(KbdRead(), 0x011B);
    EXPECT_EQ(KbdPeek(), 0);
}

TEST_F(Machine, TypematicTables) {
    struct Case {
        int delay, rate;
        std::uint64_t delayUs, periodUs;
    };
    // The delay grows by 250 ms a step, so 3 gives a full second. The period is the inverse of the
    // rate: 91743 microseconds is about 10.9 keys a second.
    const Case cases[] = {{0, 0, 250000, 33333},
                          {1, 11, 500000, 91743},
                          {3, 31, 1000000, 500000},
                          {2, 12, 750000, 100000}};
    for (const Case& c : cases) {
        EXPECT_EQ(machine::TypematicDelayUs(c.delay), c.delayUs);
        EXPECT_EQ(machine::TypematicPeriodUs(c.rate), c.periodUs);
    }
}

TEST_F(Machine, HeldKeyRepeatsAtTheTypematicRate) {
    // Default: 500 ms delay, then 10.9 a second; after one second about 1 + 1 + 5 keys.
    machine::KeyPress(0x4B00, 0x4B);
    // The press gives a key at 0 ms and the first repeat at 500 ms. Five more follow 91.7 ms
    // apart, the last at about 959 ms; the next would fall at about 1050 ms, after the release.
    ClockDelay(1000);
    machine::KeyRelease(0x4B);
    int n = 0;
    while (KbdPeek() != 0) {
        KbdRead();
        ++n;
    }
    EXPECT_EQ(n, 7);
    KbdSetTypematic(0, 0); // 250 ms, 30 a second
    machine::KeyPress(0x4B00, 0x4B);
    // Keys come at 0, 250, 283, 317 and just under 350 ms: the period of 33333 microseconds is
    // rounded down, so the third repeat after the delay still fits.
    ClockDelay(350);
    machine::KeyRelease(0x4B);
    n = 0;
    while (KbdPeek() != 0) {
        KbdRead();
        ++n;
    }
    EXPECT_EQ(n, 1 + 1 + 3);
}

TEST_F(Machine, PacedChecksTakeOneSliceEach) {
    const std::uint64_t start = headless::VirtualNowUs();
    for (int i = 0; i < 1000; ++i) KbdPeek();
    // An empty check costs virtual time too, so a loop that polls for a key moves the clock on
    // instead of standing still.
    EXPECT_EQ(headless::VirtualNowUs() - start, 1000 * machine::kMicrosPerSlice);
}

TEST_F(Machine, MouseDriverCountsPressesAndReportsDoubledX) {
    MouseRegisters r;
    r.ax = 0;
    MouseInterrupt(r);
    EXPECT_NE(r.ax, 0);
    machine::MouseMoveTo(319, 150);
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    machine::MouseMoveTo(10, 20);
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    machine::MouseButton(1, true);
    // Function 5 with button 0 in BX asks for the presses of the left button. It returns their
    // count and the position of the last one, so x is 10 doubled, not 319 doubled.
    r = {5, 0, 0, 0};
    MouseInterrupt(r);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 20);
    EXPECT_EQ(r.dx, 20);
    r = {5, 0, 0, 0};
    MouseInterrupt(r);
    EXPECT_EQ(r.bx, 0); // the question reset the count
    // Function 3 returns the buttons held now as bits, with the right one as 2, and the current
    // position.
    r = {3, 0, 0, 0};
    MouseInterrupt(r);
    EXPECT_EQ(r.bx, 2); // right still held
    EXPECT_EQ(r.cx, 20);
    machine::MouseMoveTo(500, 500);
    r = {3, 0, 0, 0};
    MouseInterrupt(r);
    // The move to 500,500 is held to the last pixel, 319,199, and x is then doubled.
    EXPECT_EQ(r.cx, 638);
    EXPECT_EQ(r.dx, 199);
}

TEST_F(Machine, MissingDriversForThePresenceTest) {
    EXPECT_FALSE(MouseVectorIsNull());
    // 0xCF is the IRET instruction: a vector pointing at it returns at once, which means no driver
    // is behind it.
    EXPECT_NE(MouseVectorFirstByte(), 0xCF);
    machine::M().mouse.setup = machine::MouseSetup::NullVector;
    EXPECT_TRUE(MouseVectorIsNull());
    machine::M().mouse.setup = machine::MouseSetup::IretVector;
    EXPECT_EQ(MouseVectorFirstByte(), 0xCF);
    machine::M().mouse.setup = machine::MouseSetup::ResetFails;
    MouseRegisters r;
    MouseInterrupt(r);
    EXPECT_EQ(r.ax, 0);
}

TEST_F(Machine, SpeakerIgnoresFrequenciesTooLowForTheTimer) {
    // The timer divides about 1193182 Hz by a 16-bit number. For 18 Hz the divisor would be about
    // 66288, above 65535, so 18 and 10 leave no entry in the log; switching off is logged as 0.
    SpeakerOn(18);
    SpeakerOn(440);
    SpeakerOn(10);
    SpeakerOff();
    const auto& log = headless::SoundLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].second, 440);
    EXPECT_EQ(log[1].second, 0);
}

TEST_F(Machine, DacKeepsSixBitsAndShowsThemScaled) {
    VideoSetGraphicsMode(false);
    VideoSetGreySumming(false);
    const std::uint8_t rgb[3] = {63, 0x7F, 32};
    DacSetBlock(5, 1, rgb);
    // Colour 5 starts at byte 15, three bytes to a colour. Of 0x7F the low six bits remain, which
    // is 63.
    EXPECT_EQ(machine::M().dac[15], 63);
    EXPECT_EQ(machine::M().dac[16], 63);
    EXPECT_EQ(machine::DacTo8(63), 255);
    // Multiplying by 4 would stop at 252; the scaling reaches full white at 255 and turns 32 into
    // 130.
    EXPECT_EQ(machine::DacTo8(32), 130);
    EXPECT_EQ(machine::DacTo8(0), 0);
}

class DosFiles : public Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        old_ = fs::current_path();
        std::string t = (fs::temp_directory_path() / "brikfall-dos-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // buffer, and dir_ is set after the call.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The working directory is changed back before the temporary one is deleted, so the
        // process does not stay in a directory that is gone.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void Touch(const std::string& name, const std::string& text = "x") {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    fs::path old_, dir_;
};

TEST_F(DosFiles, NamesMatchWithoutRegardToCaseExactFirst) {
    Touch("boards.dat", "lower");
    std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen("BOARDS.DAT", "rb"));
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fgetc(f.get()), 'l');
    // Both spellings now exist side by side, which needs a file system that tells case apart; the
    // exact name wins.
    Touch("BOARDS.DAT", "UPPER");
    f.reset(DosOpen("BOARDS.DAT", "rb"));
    EXPECT_EQ(std::fgetc(f.get()), 'U');
    EXPECT_EQ(DosOpen("missing.dat", "rb"), nullptr);
    EXPECT_EQ(DosOpen("../etc/passwd", "rb"), nullptr);
    EXPECT_EQ(DosOpen("", "rb"), nullptr);
}

TEST_F(DosFiles, DirectorySearchListsValidShortNamesUpperCased) {
    // Besides the two good names, the list has a base name over eight characters, a second dot, a
    // four-letter extension, another file type and a space.
    for (const char* n :
         {"easy.zne", "HARD.ZNE", "toolongname.zne", "a.b.zne", "x.zne2", "NOTE.TXT", "sp ace.zne"})
        Touch(n);
    fs::create_directory("dir.zne");
    auto names = DosFindFiles("*.ZNE");
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EASY.ZNE", "HARD.ZNE"}));
    EXPECT_EQ(DosFindFiles("?ASY.*").size(), 1u);
}

TEST_F(DosFiles, ReplaceFileIsAtomicAndLeavesNoTemporaryFile) {
    Touch("Brikfall.sco", "old");
    const std::uint8_t bytes[3] = {'n', 'e', 'w'};
    EXPECT_TRUE(DosReplaceFile("BRIKFALL.SCO", bytes));
    std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen("BRIKFALL.SCO", "rb"));
    EXPECT_EQ(std::fgetc(f.get()), 'n');
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1); // the existing name was kept, no temporary left behind
    EXPECT_FALSE(DosReplaceFile("../x", bytes));
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write despite the permission bits, so the refusal is checked for ordinary users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(DosReplaceFile("BRIKFALL.SCO", bytes));
    }
    // Write permission must come back, or TearDown could not delete the files in the directory.
    fs::permissions(".", fs::perms::owner_all);
}

} // namespace

// The paced checks that set the game's speed: one slice each on average, whether every check
// sleeps for its slice or checks run a few slices ahead of real time and sleep in one go.
#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/pc.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

struct Batching {
    std::uint64_t leadUs;
    int maxWakeUpsPerSecond; // sleeps that moved the clock, per second of play
};

class PacedChecks : public ::testing::TestWithParam<Batching> {};

TEST_P(PacedChecks, AverageOneSliceAndNeverFurtherAheadThanTheLead) {
    headless::Configure(headless::Options{});
    machine::M().pacedLeadUs = GetParam().leadUs;
    constexpr int kChecks = 10000;
    const std::uint64_t start = headless::VirtualNowUs();
    const std::uint64_t emulatedStart = machine::M().pacedUs;
    std::uint64_t last = start, maxLead = 0;
    int wakeUps = 0;
    for (int i = 0; i < kChecks; ++i) {
        KbdPeek();
        const std::uint64_t now = headless::VirtualNowUs();
        if (now != last) ++wakeUps;
        last = now;
        const std::uint64_t emulated = machine::M().pacedUs;
        maxLead = std::max(maxLead, emulated > now ? emulated - now : 0);
    }
    EXPECT_EQ(machine::M().pacedUs - emulatedStart, kChecks * machine::kMicrosPerSlice);
    EXPECT_LE(maxLead, GetParam().leadUs);
    // Real time keeps up with the passes: never more than the lead behind them.
    EXPECT_GE(headless::VirtualNowUs() - start + GetParam().leadUs,
              kChecks * machine::kMicrosPerSlice);
    const double seconds = static_cast<double>(kChecks * machine::kMicrosPerSlice) / 1e6;
    EXPECT_LE(wakeUps / seconds, GetParam().maxWakeUpsPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Lead, PacedChecks,
                         ::testing::Values(Batching{0, 1563},
                                           Batching{machine::kMicrosPacedLead, 300}),
                         [](const auto& test) {
                             return test.param.leadUs == 0 ? std::string("EveryCheckSleeps")
                                                           : std::string("ChecksRunAhead");
                         });

TEST(PacedChecksRunningAhead, SpeakerChangesCarryTheEmulatedTime) {
    headless::Configure(headless::Options{});
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    for (int i = 0; i < 6; ++i) KbdPeek(); // 3.84 ms of passes, no sleep yet
    ASSERT_EQ(headless::VirtualNowUs(), 0u);
    SpeakerOn(440);
    for (int i = 0; i < 6; ++i) KbdPeek(); // the lead is used up: a sleep, then more passes
    SpeakerOff();
    const auto& log = headless::SoundLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, 6 * machine::kMicrosPerSlice / 1000);
    EXPECT_EQ(log[1].first, 12 * machine::kMicrosPerSlice / 1000);
}

TEST(PacedChecksRunningAhead, ADelayedToneKeepsItsLength) {
    headless::Configure(headless::Options{});
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    for (int i = 0; i < 5; ++i) KbdPeek(); // 3.2 ms ahead of the clock
    SpeakerOn(440);
    ClockDelay(10);
    SpeakerOff();
    const auto& log = headless::SoundLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].first - log[0].first, 10u);
}

TEST(PacedChecksRunningAhead, LeadHoldsAgainstTheRealClock) {
    headless::Options options;
    options.realTime = true;
    headless::Configure(options);
    ASSERT_EQ(machine::M().pacedLeadUs, machine::kMicrosPacedLead);
    for (int i = 0; i < 1500; ++i) {
        KbdPeek();
        const std::uint64_t now = headless::VirtualNowUs();
        const std::uint64_t emulated = machine::M().pacedUs;
        ASSERT_LE(emulated, now + machine::kMicrosPacedLead) << "check " << i;
    }
}

// The window shows a change as soon as it is drawn (one frame a refresh), and the answer to a key
// without waiting for its frame slot; a key also ends the paced checks' sleep. When the change
// showed, in the clock's microseconds after the frame shown before it, played the window's way
// or the old way (a look for changes once a frame).
std::uint64_t ShownAfter(bool atOnce, bool key) {
    headless::Configure(headless::Options{});
    machine::State& m = machine::M();
    m.pacedLeadUs = machine::kMicrosPacedLead;
    m.presentAtOnce = atOnce;
    VideoSetGraphicsMode(false);
    for (int i = 0; i < 100 && !m.presentedOnce; ++i) KbdPeek();
    const std::uint64_t shown = m.presentedUs;
    m.vga[100] ^= 1; // the game draws (a piece moved)
    if (key) machine::KeyPress(0x4B00, 1);
    while (m.shownVga != m.vga && headless::VirtualNowUs() < shown + 100000) KbdPeek();
    return m.presentedUs - shown;
}

TEST(ShowingTheScreen, AKeysAnswerGoesOutAtOnceOtherChangesAtTheirFrameSlot) {
    EXPECT_LE(ShownAfter(true, true), machine::kMicrosPacedLead + machine::kMicrosPerSlice);
    EXPECT_GE(ShownAfter(true, false), machine::kMicrosPerFrame);
    EXPECT_LT(ShownAfter(true, false), machine::kMicrosPerFrame + machine::kMicrosPacedLead);
    // The old way (the headless runner's, which keeps it) looks once a frame, key or not.
    EXPECT_GE(ShownAfter(false, true), machine::kMicrosPerFrame);
}

// Key 1 pressed at the next read of the events once armed is set, as a player's key arrives
// while a paced check sleeps.
void PressOneAtNextReadOnceArmed(bool& armed) {
    headless::Options options;
    options.onPump = [&armed] {
        if (!armed) return;
        armed = false;
        machine::KeyPress(0x0231, 2);
    };
    headless::Configure(options);
}

// A key read while the passes are far ahead of the clock (a still menu's lead): the window's way
// the game sees it at once and the passes come back near the clock; the old way the sleep
// runs to its end first. The clock's advance over the check that read the key.
std::uint64_t SleptAfterKey(bool atOnce) {
    bool armed = false;
    PressOneAtNextReadOnceArmed(armed);
    machine::State& m = machine::M();
    m.pacedLeadUs = machine::kMicrosStillLead;
    m.presentAtOnce = atOnce;
    while (m.pacedUs + machine::kMicrosPerSlice < m.pacedLeadUs) KbdPeek();
    const std::uint64_t before = headless::VirtualNowUs();
    armed = true;
    KbdPeek();
    EXPECT_NE(m.keyboard.head, m.keyboard.tail);
    if (atOnce) {
        EXPECT_LE(m.pacedUs, headless::VirtualNowUs() + machine::kMicrosPacedLead);
    }
    return headless::VirtualNowUs() - before;
}

// The page keeps a lead of a frame, and shows a change as soon as it is drawn as the window does
// (or, as it once did, once a frame): the player's input (a pointer moving at every pass here)
// never keeps the passes from sleeping, which is when the page runs.
TEST(ShowingTheScreen, InputNeverKeepsThePassesFromSleeping) {
    for (const bool atOnce : {true, false}) {
        headless::Options options;
        headless::Configure(options);
        machine::State& m = machine::M();
        m.pacedLeadUs = machine::kMicrosPerFrame;
        m.presentAtOnce = atOnce;
        const std::uint64_t before = headless::VirtualNowUs();
        constexpr int kPasses = 100;
        for (int i = 0; i < kPasses; ++i) {
            machine::MouseMoveTo(i % 2 * 10, 0);
            KbdPeek();
        }
        EXPECT_GE(headless::VirtualNowUs() - before, kPasses * machine::kMicrosPerSlice -
                                                         machine::kMicrosPerFrame -
                                                         machine::kMicrosPerSlice)
            << (atOnce ? "shown at once" : "shown once a frame");
    }
}

TEST(ShowingTheScreen, AKeyEndsThePacedChecksSleep) {
    EXPECT_EQ(SleptAfterKey(true), 0u);
    EXPECT_GE(SleptAfterKey(false), machine::kMicrosStillLead);
}

// The menus' loop: a look at the keyboard, then at the pointer, each a paced check.
void PointerPass() {
    MouseRegisters r;
    r.ax = 3;
    MouseInterrupt(r);
}

// A key that ends the sleep of the pointer's pass (the window's way, with its lead) is taken by
// the game at the keyboard's pass right after it, with no sleep before; the sleep is made up at
// the passes after, and a key the game leaves in the buffer lets the passes run a little further
// ahead, never more, with their pace kept.
TEST(ShowingTheScreen, AKeyThatEndedThePointersSleepIsTakenBeforeTheNextSleep) {
    bool armed = false;
    PressOneAtNextReadOnceArmed(armed);
    machine::State& m = machine::M();
    m.pacedLeadUs = machine::kMicrosPacedLead;
    m.presentAtOnce = true;
    // Passes until the pointer's pass is one that sleeps.
    for (int i = 0; i < 100 && m.pacedUs + machine::kMicrosPerSlice <
                                   headless::VirtualNowUs() + machine::kMicrosPacedLead;
         ++i) {
        KbdPeek();
        PointerPass();
    }
    const std::uint64_t start = headless::VirtualNowUs();
    const std::uint64_t emulatedStart = m.pacedUs;
    armed = true;
    PointerPass();
    ASSERT_FALSE(armed);
    const std::uint64_t before = headless::VirtualNowUs();
    EXPECT_EQ(KbdPeek(), 0x0231);
    EXPECT_EQ(headless::VirtualNowUs(), before) << "slept before the game saw the key";

    // The key stays in the buffer: ahead by one lead more at most, on pace.
    constexpr int kPasses = 2000;
    for (int i = 0; i < kPasses; ++i) {
        i % 2 == 0 ? PointerPass() : static_cast<void>(KbdPeek());
        ASSERT_LE(m.pacedUs, headless::VirtualNowUs() + 2 * machine::kMicrosPacedLead)
            << "pass " << i;
    }
    // The key brought the passes back to the clock by part of a slice, as input does.
    const std::uint64_t passes = m.pacedUs - emulatedStart;
    EXPECT_LE(passes, (kPasses + 2) * machine::kMicrosPerSlice);
    EXPECT_GT(passes, (kPasses + 1) * machine::kMicrosPerSlice);
    EXPECT_GE(headless::VirtualNowUs() - start + 2 * machine::kMicrosPacedLead, passes);
}

} // namespace

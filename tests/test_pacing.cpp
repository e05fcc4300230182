// The paced checks that set the game's speed: one slice each on average, whether every check
// sleeps for its slice or checks run a few slices ahead of real time and sleep in one go.
#include "frontend/headless/headless.h"
#include "pc/machine.h"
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

} // namespace

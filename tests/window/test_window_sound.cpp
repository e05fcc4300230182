// The window's sound device at a still screen, on SDL's disk audio driver (a dummy device that
// writes what it plays to a file): the device rests while the speaker is silent, and the next
// sound (a tone of the game, the keyboard's beep, the port's click) opens it again and is heard,
// a tone for its length and at its pitch.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Whether SDL's audio thread runs in this process (SDL names it SDLAudioP and a number).
bool AudioThreadRuns() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) == 0) return true;
    }
    return false;
}

// The game's polling at a still menu until done says so; false at the deadline (machine time).
bool PollUntil(const std::function<bool()>& done, std::uint64_t seconds) {
    const std::uint64_t deadline = host::NowUs() + seconds * 1000000;
    std::uint64_t looked = 0;
    while (host::NowUs() < deadline) {
        machine::PacedCheck();
        // A look every few milliseconds, not at every pass.
        if (host::NowUs() < looked + 5000) continue;
        looked = host::NowUs();
        if (done()) return true;
    }
    return done();
}

// What the device played since it last opened: 16-bit mono samples.
std::vector<std::int16_t> Played(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

// The stretch of sound in samples: from the first sound to the last, which silence follows.
struct Heard {
    std::size_t first = 0, last = 0;
    bool ended = false;
};

Heard SoundIn(const std::vector<std::int16_t>& s) {
    Heard h;
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) return h;
    h.first = h.last = i;
    for (; i < s.size(); ++i)
        if (s[i] != 0) h.last = i;
    // A buffer's worth of silence after it: the sound is over, not still being written.
    h.ended = s.size() - h.last > 2048;
    return h;
}

constexpr int kRate = 48000;

// Where the disk driver writes, one file a test process.
const fs::path& SoundFile() {
    static const fs::path file =
        fs::temp_directory_path() / ("brikfall-sound-" + std::to_string(::getpid()));
    return file;
}

// The device rests: what it played last is over in its file, and its thread has ended. The thread
// alone does not say so: SDL's new thread names itself a moment after the device opened, and
// until then a device just opened looks closed.
bool Rested() {
    return SoundIn(Played(SoundFile())).ended && !AudioThreadRuns();
}

class WindowSound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", SoundFile().c_str(), 1);
        machine::Reset();
        host::GraphicsModeEntered();
        // The device opened afresh on the disk driver, whatever an earlier test opened.
        sdlhost::SoundSettingsChanged();
    }
    static void TearDownTestSuite() {
        host::Shutdown();
        machine::Reset();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::remove(SoundFile());
    }
};

struct Wake {
    const char* name;
    std::function<void()> sound;
};

// Named in the test's report by its name, not its bytes.
void PrintTo(const Wake& wake, std::ostream* out) {
    *out << wake.name;
}

class WindowSoundWakes : public WindowSound, public ::testing::WithParamInterface<Wake> {};

TEST_P(WindowSoundWakes, TheSilentDeviceRestsAndTheNextSoundIsHeard) {
    ASSERT_TRUE(sdlhost::WindowOpen());
    // The settings' click played, then silence: the still menu's device rests.
    ASSERT_TRUE(PollUntil(Rested, 10)) << "the device never rested";
    GetParam().sound();
    EXPECT_TRUE(PollUntil(AudioThreadRuns, 2)) << "the device stayed closed";
    ASSERT_TRUE(PollUntil([] { return SoundIn(Played(SoundFile())).ended; }, 5)) << "nothing heard";
    // The device rests again after it.
    EXPECT_TRUE(PollUntil([] { return !AudioThreadRuns(); }, 10));
}

INSTANTIATE_TEST_SUITE_P(Sounds, WindowSoundWakes,
                         ::testing::Values(Wake{"Beep", [] { host::Beep(); }},
                                           Wake{"Click", [] { sdlhost::Click(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

// The game's tone, stamped with the machine's clock as the game sets the speaker, is heard for
// its length at its pitch: opening the device again costs it nothing.
TEST_F(WindowSound, AToneAfterRestIsHeardForItsLengthAtItsPitch) {
    ASSERT_TRUE(PollUntil(Rested, 10)) << "the device never rested";
    const std::uint64_t on = machine::EmulatedNowUs();
    SpeakerOn(440);
    PollUntil([&] { return machine::EmulatedNowUs() >= on + 200000; }, 2);
    const std::uint64_t off = machine::EmulatedNowUs();
    SpeakerOff();
    ASSERT_TRUE(PollUntil([] { return SoundIn(Played(SoundFile())).ended; }, 5)) << "nothing heard";

    const std::vector<std::int16_t> s = Played(SoundFile());
    const Heard h = SoundIn(s);
    const double stampedMs = static_cast<double>(off - on) / 1000;
    const double heardMs = static_cast<double>(h.last - h.first) * 1000 / kRate;
    // Heard for its length, not a blip: on an idle machine within the ramp of it, but the disk
    // driver is a thread of this process, and on a busy machine it falls behind the clock, and the
    // late part of a tone is dropped as on a stalled device. Half of it is what any load leaves.
    EXPECT_GE(heardMs, stampedMs / 2) << "the tone began " << h.first << " samples in";
    EXPECT_LE(heardMs, stampedMs * 1.1);
    // Its pitch: two sign changes a period.
    int changes = 0;
    for (std::size_t i = h.first + 1; i <= h.last; ++i) changes += (s[i - 1] < 0) != (s[i] < 0);
    EXPECT_NEAR(changes / 2.0 / (heardMs / 1000), 440, 10);
}

} // namespace

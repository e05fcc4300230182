// The PC speaker and the keyboard beep through the host's sound device.
//
// The game switches the speaker at moments of the host clock; the audio thread plays each change
// a fixed delay later, so that changes made between two audio buffers still land at their own
// sample instead of being bunched at the start of the next buffer. Without a sound device
// everything plays silently.
//
// A still screen with a silent speaker lets the device rest: SDL's audio thread wakes at every
// buffer even while the device is paused, so it is closed, and the next sound opens it again.
// The delay every change is played with covers the opening: the first tone lands on its own
// sample as if the device had stayed open.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "port/port_settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int kWantedRate = 48000;
constexpr int kWantedFrames = 256; // about 5 ms a buffer
constexpr double kFullVolume = 0.2 * 32767;
constexpr double kRampSeconds = 0.001; // on and off without clicks
constexpr double kBeepHz = 800;
constexpr double kBeepSeconds = 0.08;
constexpr double kClickSeconds = 0.008;
constexpr std::size_t kMaxQueued = 4096;
constexpr std::size_t kMaxPerBuffer = 64;
// Tones above this are inaudible and would only alias.
constexpr double kHighestHz = 20000;
// Silence this long at a still screen closes the device until the next sound.
constexpr std::uint64_t kRestAfterSilentUs = 2000000;

struct ToneChange {
    std::uint64_t atUs;
    std::uint16_t hz;
};

struct Audio {
    bool tried = false;
    SDL_AudioDeviceID device = 0;
    bool resting = false; // closed for silence; the next sound opens it again
    SDL_AudioSpec want{};
    std::uint64_t openedUs = 0;
    double rate = kWantedRate;
    double delayUs = 0;          // from a speaker change to the sample that plays it
    double volume = kFullVolume; // the player's volume setting, fixed when the device opens

    std::mutex lock; // guards queue
    std::deque<ToneChange> queue;
    std::atomic<int> beepRequests{0};
    std::atomic<int> clickRequests{0};
    // When the audio thread last played something (a tone, its fading, a beep).
    std::atomic<std::uint64_t> soundUs{0};

    // Audio thread only.
    bool anchored = false;
    double bufferStartUs = 0;   // host time the next buffer's first sample stands for
    double phase = 0, step = 0; // speaker square wave, in cycles
    double amplitude = 0, target = 0;
    double beepPhase = 0;
    int beepDone = 0, beepLength = 0;
};

Audio audio;

// Corrects the naive square's jumps so that high tones do not alias into false notes.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double Square(double phase, double step) {
    // The half-period edge's phase, formed so that rounding cannot carry it across the wrap.
    if (phase < 0.5) return 1.0 + PolyBlep(phase, step) - PolyBlep(phase + 0.5, step);
    return -1.0 + PolyBlep(phase, step) - PolyBlep(phase - 0.5, step);
}

void Apply(std::uint16_t hz) {
    if (hz == 0 || hz > kHighestHz) {
        audio.target = 0; // the old tone fades out over the ramp
        return;
    }
    if (audio.amplitude == 0) audio.phase = 0;
    audio.step = hz / audio.rate;
    audio.target = audio.volume;
}

void Fill(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    int frames = len / static_cast<int>(sizeof(std::int16_t));
    double usPerFrame = 1e6 / audio.rate;

    // The buffer stands for the host moments a fixed delay ago. Follow the host clock gently so
    // that callbacks coming in bursts do not shake the timing; jump when far off (a stall).
    double expected = static_cast<double>(sdlhost::MonotonicUs()) - audio.delayUs;
    if (!audio.anchored || std::abs(expected - audio.bufferStartUs) > 20000) {
        audio.bufferStartUs = expected;
        audio.anchored = true;
    } else {
        audio.bufferStartUs += (expected - audio.bufferStartUs) / 32;
    }
    double endUs = audio.bufferStartUs + frames * usPerFrame;

    std::array<ToneChange, kMaxPerBuffer> due;
    std::size_t dueCount = 0;
    {
        std::lock_guard<std::mutex> guard(audio.lock);
        while (!audio.queue.empty() && dueCount < due.size() &&
               static_cast<double>(audio.queue.front().atUs) < endUs) {
            due[dueCount++] = audio.queue.front();
            audio.queue.pop_front();
        }
    }

    const bool click = audio.clickRequests.exchange(0) > 0;
    if (audio.beepRequests.exchange(0) > 0 || click) {
        audio.beepDone = 0;
        audio.beepPhase = 0;
        audio.beepLength = static_cast<int>((click ? kClickSeconds : kBeepSeconds) * audio.rate);
    }
    double ramp = audio.volume / (kRampSeconds * audio.rate);
    int beepRamp = std::max(1, static_cast<int>(kRampSeconds * audio.rate));
    double beepStep = kBeepHz / audio.rate;

    std::size_t next = 0;
    bool heard = false;
    for (int i = 0; i < frames; ++i) {
        double t = audio.bufferStartUs + i * usPerFrame;
        while (next < dueCount && static_cast<double>(due[next].atUs) <= t) Apply(due[next++].hz);

        if (audio.amplitude < audio.target)
            audio.amplitude = std::min(audio.target, audio.amplitude + ramp);
        else if (audio.amplitude > audio.target)
            audio.amplitude = std::max(audio.target, audio.amplitude - ramp);
        double v = 0;
        if (audio.amplitude > 0) {
            v = audio.amplitude * Square(audio.phase, audio.step);
            audio.phase += audio.step;
            if (audio.phase >= 1) audio.phase -= 1;
        }
        if (audio.beepDone < audio.beepLength) {
            int edge = std::min(audio.beepDone, audio.beepLength - 1 - audio.beepDone);
            double envelope = std::min(1.0, static_cast<double>(edge) / beepRamp);
            v += audio.volume * envelope * Square(audio.beepPhase, beepStep);
            audio.beepPhase += beepStep;
            if (audio.beepPhase >= 1) audio.beepPhase -= 1;
            ++audio.beepDone;
        }
        heard = heard || v != 0;
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
    }
    if (heard || dueCount > 0) audio.soundUs.store(sdlhost::MonotonicUs());
    // Changes left over (more than fit in one buffer) play at the start of the next one.
    if (next < dueCount) {
        std::lock_guard<std::mutex> guard(audio.lock);
        for (std::size_t k = dueCount; k > next; --k) audio.queue.push_front(due[k - 1]);
    }
    audio.bufferStartUs = endUs;
}

// The sound libraries under SDL report a missing device in many lines of their own on stderr;
// while the device opens they go nowhere, and the game says it once in its own words.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

// Opens the device for the wanted format and starts it, fresh: its thread (none runs now)
// starts from silence and anchors itself to the clock again.
void OpenDevice() {
    audio.anchored = false;
    audio.amplitude = audio.target = 0;
    audio.phase = audio.beepPhase = 0;
    audio.beepDone = audio.beepLength = 0;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &audio.want, &have, 0);
    if (audio.device == 0) return;
    audio.rate = have.freq;
    // One buffer to fill ahead plus a margin for the callback's own jitter.
    audio.delayUs = have.samples * 1e6 / have.freq + 4000;
    audio.openedUs = sdlhost::MonotonicUs();
    SDL_PauseAudioDevice(audio.device, 0);
}

// The device open and playing, opened first when it rested; false without one.
bool SoundReady() {
    sdlhost::OpenAudio();
    if (audio.resting) {
        audio.resting = false;
        {
            QuietStderr quiet;
            OpenDevice();
        }
        if (audio.device == 0) {
            std::fprintf(stderr, "brikfall: the sound device is gone (%s); playing without sound\n",
                         SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    return audio.device != 0;
}

} // namespace

namespace sdlhost {

void OpenAudio() {
    if (audio.tried) return;
    audio.tried = true;
    const port::Settings& settings = port::ActiveSettings();
    // Muted, the device stays closed: nothing to play, nothing to wake the sound server for.
    if (settings.mute || settings.volume <= 0) return;
    audio.volume = kFullVolume * std::clamp(settings.volume, 0, 100) / 100.0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    audio.want = SDL_AudioSpec{};
    audio.want.freq = kWantedRate;
    audio.want.format = AUDIO_S16SYS;
    audio.want.channels = 1;
    audio.want.samples = kWantedFrames;
    audio.want.callback = Fill;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            OpenDevice();
            if (audio.device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (audio.device == 0)
        std::fprintf(stderr, "brikfall: no sound device (%s); playing without sound\n",
                     SDL_GetError());
}

void CloseAudio() {
    if (audio.device != 0 || audio.resting) {
        if (audio.device != 0) SDL_CloseAudioDevice(audio.device);
        audio.device = 0;
        audio.resting = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    audio.queue.clear();
}

void SoundMayRest(bool still) {
    if (!still || audio.device == 0) return;
    // The audio thread may have stamped a sound after this clock was read.
    const std::uint64_t now = MonotonicUs();
    if (now < std::max(audio.soundUs.load(), audio.openedUs) + kRestAfterSilentUs ||
        audio.beepRequests.load() != 0 || audio.clickRequests.load() != 0)
        return;
    {
        std::lock_guard<std::mutex> guard(audio.lock);
        if (!audio.queue.empty()) return; // a change still to play (stamped ahead)
    }
    SDL_CloseAudioDevice(audio.device); // its thread has ended when this returns
    audio.device = 0;
    audio.resting = true;
}

void SoundSettingsChanged() {
    CloseAudio();
    audio.tried = false;
    OpenAudio();
    Click(); // the new loudness, heard at once
}

void Click() {
    if (SoundReady()) audio.clickRequests.fetch_add(1);
}

} // namespace sdlhost

namespace host {

void SpeakerChanged(std::uint64_t atUs, std::uint16_t hertz) {
    // A fast-forwarded replay plays silent: its tones would be chirps.
    if (sdlhost::ClockSpeed() != 1) hertz = 0;
    if (hertz == 0) {
        sdlhost::OpenAudio();
        if (audio.device == 0) return; // none, or resting: silence needs no device
    } else if (!SoundReady()) {
        return;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    // A stalled device must not make the queue grow without end: the oldest change goes.
    if (audio.queue.size() >= kMaxQueued) audio.queue.pop_front();
    audio.queue.push_back({sdlhost::RealUsOf(atUs), hertz});
}

void Beep() {
    if (SoundReady()) audio.beepRequests.fetch_add(1);
}

} // namespace host

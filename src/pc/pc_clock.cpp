// The PC speaker and the clocks.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_challenge.h"
#include "pc/replay/replay.h"

using machine::M;

void SpeakerOn(std::uint16_t hertz) {
    // The timer cannot be programmed below 19 Hz; such a request leaves the speaker as it was.
    if (hertz <= 18) return;
    if (M().speakerHz == hertz) return;
    M().speakerHz = hertz;
    host::SpeakerChanged(machine::EmulatedNowUs(), hertz);
}

void SpeakerOff() {
    if (M().speakerHz == 0) return;
    M().speakerHz = 0;
    host::SpeakerChanged(machine::EmulatedNowUs(), 0);
}

std::uint32_t ClockSeconds() {
    // A challenge's calendar runs from its seed, so that its pieces are seeded alike everywhere.
    const std::uint64_t us = host::CalendarUs();
    return replay::ClockSecondsRead(
        machine::ChallengeCalendarSeconds(static_cast<std::uint32_t>(us / 1000000), us));
}

void ClockTime(std::uint32_t& seconds, std::uint16_t& milliseconds) {
    const std::uint64_t us = host::CalendarUs();
    seconds = static_cast<std::uint32_t>(us / 1000000);
    milliseconds = static_cast<std::uint16_t>(us / 1000 % 1000);
    replay::ClockTimeRead(seconds, milliseconds);
}

void ClockDelay(std::uint32_t milliseconds) {
    // From the emulated clock: a delay after passes that ran ahead lasts its full length on it,
    // so a tone timed by a delay keeps its length.
    const std::uint64_t deadline =
        machine::EmulatedNowUs() + static_cast<std::uint64_t>(milliseconds) * 1000;
    machine::WaitUntil(deadline, machine::WaitKind::Delay, false);
}

// What a front-end (the SDL window, the headless runner or the browser page) provides to the
// emulated PC. One of them is linked into each program.
#pragma once

#include "pc/machine.h"

#include <cstdint>
#include <span>

namespace host {

// Monotonic clock in microseconds (virtual in the headless runner).
std::uint64_t NowUs();
// Calendar time in microseconds since 1970.
std::uint64_t CalendarUs();
// Sleeps until deadlineUs or until an event arrives; never spins. The kind tells the headless
// runner whether the game is waiting for input.
void SleepUntil(std::uint64_t deadlineUs, machine::WaitKind kind);
// Reads the host's events into the machine (keys, mouse, window, quit requests). A quit request
// throws machine::ProgramExit.
void PumpEvents();
// Shows a frame: VGA memory through the DAC, with the driver's pointer at (x, y) (screen pixels)
// when pointerShown. Called only when something shown changed.
void Present(const std::array<std::uint8_t, kScreenBytes>& vga,
             const std::array<std::uint8_t, 768>& dac, bool pointerShown, int pointerX,
             int pointerY);
// Called on the first graphics mode set (the window opens then).
void GraphicsModeEntered();
// The speaker's new frequency (0 for off), at the host clock's time atUs.
void SpeakerChanged(std::uint64_t atUs, std::uint16_t hertz);
// A short beep of the keyboard (full buffer) or of the console bell.
void Beep();
// Closes the window and the sound; called once before the program ends.
void Shutdown();

} // namespace host

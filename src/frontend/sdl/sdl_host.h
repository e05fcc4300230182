// What the parts of the SDL window front-end share among themselves (video, sound, input,
// clocks, main). Nothing outside the sdl_ files includes this header.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace sdlhost {

// Monotonic microseconds of CLOCK_MONOTONIC, the clock every deadline is given in. Safe to call
// from the audio thread.
std::uint64_t MonotonicUs();

// The machine's clock: the monotonic clock, run faster while a replay is fast-forwarded.
std::uint64_t MachineUs();
// The monotonic time at which the machine's clock reads machineUs.
std::uint64_t RealUsOf(std::uint64_t machineUs);
// How many times faster than real time the machine's clock runs (1, or 8 while a replay is
// fast-forwarded).
void SetClockSpeed(int times);
int ClockSpeed();

// SIGINT and SIGTERM only raise a flag; PumpEvents turns it into the program's end.
void InstallSignalHandlers();

// Video.
// The program only prints a report: with no display it goes on without a window (and sound).
void AllowWithoutDisplay();
bool WindowOpen();
// Whether the window was open when the program ended (a session that showed the game).
bool WindowWasOpen();
void ToggleFullScreen();
// The host pointer's window position to the screen pixel under it, clamped to the picture.
void WindowToScreen(int windowX, int windowY, int& screenX, int& screenY);
// The renderer lost its textures (device or target reset): rebuild them at the next frame.
void DropTextures();
// The window's picture was lost or moved (exposed, resized): the next frame draws all of it.
void RedrawWhole();
// Some window managers let a window shrink below its minimum size: it grows back.
void KeepMinimumSize();
SDL_Window* Window();
// True when frames go to the window's own surface, changed rectangles only; false when they are
// drawn as a scaled texture by the renderer.
bool PresentsOnSurface();
void CloseVideo();

// Sound.
void OpenAudio(); // once; silently does nothing without an audio device
void CloseAudio();
void Click(); // a short click of the speaker, to confirm the port's own actions

// Screenshots: 1280 x 960, the screen's shape on a 4:3 monitor.
constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 960;
// The screen through the DAC, scaled to the shot's size with the nearest pixel (RGB bytes).
std::vector<std::uint8_t> ScreenshotRgb(const std::array<std::uint8_t, 64000>& vga,
                                        const std::array<std::uint8_t, 768>& dac);
// Writes brikfall_DATE_TIME.png into dir; returns its path, or empty when it could not be written.
std::string SaveScreenshot(const std::array<std::uint8_t, 64000>& vga,
                           const std::array<std::uint8_t, 768>& dac, const std::string& dir,
                           std::time_t when);
// The screen as shown now, into the pictures folder, confirmed by a click.
void TakeScreenshot();

// Gamepads: started with the window (unless the settings turn them off), told of pads plugged
// in or out, and read at every event read.
void PadStart();
void PadEvent(const SDL_Event& event);
void PadPoll(std::uint64_t nowUs);
void PadStop();

// An event taken off the queue while sleeping, handed to the next PumpEvents first. Only one
// is kept: sleeping does not wait for events while one is stashed.
void StashEvent(const SDL_Event& event);
bool EventStashed();
// A sleep is about to end: the next PumpEvents reads the queue whatever its rhythm.
void MarkWakeUp();

} // namespace sdlhost

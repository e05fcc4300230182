// What the parts of the SDL window front-end share among themselves (video, sound, input,
// clocks, main). Nothing outside the sdl_ files includes this header.
#pragma once

#include "pc/machine.h"
#include "pc/pc.h"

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

// The game held still (the pause, the menu): the machine's clocks, the game's calendar clock
// included, stop; when they go on the time held never happened for the game.
void FreezeClocks();
void ThawClocks();

// SIGINT and SIGTERM only raise a flag; PumpEvents turns it into a request to end the program
// (machine::RequestQuit), as the window's close button does.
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
// A new window that the window manager placed partly off the display moves onto it.
void KeepOnDisplay();
SDL_Window* Window();
// True when frames go to the window's own surface, changed rectangles only; false when they are
// drawn as a scaled texture by the renderer.
bool PresentsOnSurface();
void CloseVideo();

// Sound.
void OpenAudio(); // once; silently does nothing without an audio device
void CloseAudio();
void Click(); // a short click of the speaker, to confirm the port's own actions
// Called at each event read: at a still screen (still), a device silent for a while closes, so
// that its thread stops waking; the next sound opens it again.
void SoundMayRest(bool still);

// Screenshots: 1280 x 960, the screen's shape on a 4:3 monitor.
constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 960;
// The screen through the DAC, scaled to the shot's size with the nearest pixel (RGB bytes).
std::vector<std::uint8_t> ScreenshotRgb(const std::array<std::uint8_t, kScreenBytes>& vga,
                                        const std::array<std::uint8_t, 768>& dac);
// Writes brikfall_DATE_TIME.png into dir; returns its path, or empty when it could not be written.
std::string SaveScreenshot(const std::array<std::uint8_t, kScreenBytes>& vga,
                           const std::array<std::uint8_t, 768>& dac, const std::string& dir,
                           std::time_t when);
// The screen as shown now, into the pictures folder, confirmed by a click.
void TakeScreenshot();

// The on-screen layer (sdl_layer.cpp), drawn over the picture, never into VGA memory.
// A short message that fades; problem: something failed.
void ShowMessage(const std::string& text, bool problem = false);
void ShowPaused(bool on);
// Nothing shown any more (the window closes).
void ClearLayer();
// Called at each event read: asks for a frame when the layer's look changed; true when it did.
bool LayerTick();
std::uint64_t LayerNextChangeUs();

// The game held still (sdl_hold.cpp): the pause when the window loses focus, and the settings
// menu. Both run their own event loop until the player goes on.
void HoldForFocus();
void HoldForMenu();
// A SIGINT or SIGTERM is waiting to end the program.
bool SignalArrived();
// The program's exit status once the game has ended with status: a signal that came after the
// game's last look (during the hall's question, say) still ends it as that signal does, 130 after
// SIGINT and 143 after SIGTERM.
int ExitStatusAfterGame(int status);
// The player closed the window, or a signal asked the program to end; NoteCloseRequested says so
// for a close read outside the game's event reading.
bool CloseRequested();
void NoteCloseRequested();
// When the game's program ends of itself, the window stays open (its last picture shown, the
// sound closed) for a question about the session: CloseWindow closes it then. It closes at once
// when the player closed it or a signal ended the program.
void KeepWindowAtEnd(bool keep);
void CloseWindow();
// The window covers the display (full screen, by the window manager or by itself).
bool IsFullScreen();
// The sound device follows the volume and mute settings now.
void SoundSettingsChanged();
// The window's folders for the player's files and screenshots, for the menu and messages.
std::string PicturesDir();
// A path as the player knows it: the home folder as "~".
std::string HomeShort(const std::string& path);

// Gamepads: started with the window (unless the settings turn them off), told of pads plugged
// in or out, and read at every event read.
void PadStart();
void PadEvent(const SDL_Event& event);
void PadPoll(std::uint64_t nowUs);
// A pad is connected: its stick is followed at every event read.
bool PadsOpen();
void PadStop();

// An event taken off the queue while sleeping, handed to the next PumpEvents first. Only one
// is kept: sleeping does not wait for events while one is stashed.
void StashEvent(const SDL_Event& event);
bool EventStashed();
// A sleep is about to end: the next PumpEvents reads the queue whatever its rhythm.
void MarkWakeUp();

// A test hook: called on the game's thread each time the machine is about to sleep, with what it
// waits for (the window's test programs learn this way when the game awaits the player, and send
// the next key then rather than after a fixed pause); nullptr, as in the program, for none.
void WatchSleeps(void (*watch)(machine::WaitKind));

} // namespace sdlhost

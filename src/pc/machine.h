// The emulated PC behind pc.h and mouse.h: its memory, registers and devices. Shared by the
// window, headless and browser front-ends, which feed it events (keys, mouse) and show its screen.
// Who may include it: src/pc, src/port, the front-ends, tests and benchmarks. Game code
// (src/shell, game, gfx, text, input, scores, zones) sees the machine only through pc.h and
// mouse.h; scripts/check_layers.sh enforces that.
#pragma once

#include "pc/pc.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace machine {

constexpr std::uint64_t kMicrosPerFrame = 1000000 / 70; // the refresh of the VGA mode
// One pass of a polling loop (a keyboard status check or a mouse position query). With the
// calibration every machine of today measures (119) level 0 falls a row in about 0.8 s.
constexpr std::uint64_t kMicrosPerSlice = 640;
// A paced check this late is a new start (after a delay), not a pass that overslept.
constexpr std::uint64_t kMicrosPerResync = 50000;
// How far ahead of real time the window front-end lets paced checks run before sleeping: a few
// slices in one go, so that the process wakes a few hundred times a second instead of once a pass.
constexpr std::uint64_t kMicrosPacedLead = 4000;
// The lead while nothing moves (a still menu): few wake-ups. The player's input ends such a sleep
// at once, and the clock of the passes comes back within kMicrosPacedLead of real time.
constexpr std::uint64_t kMicrosStillLead = 40000;
// A look for a changed screen compares 64 KB: between sleeps, at most once this often.
constexpr std::uint64_t kMicrosPerLook = 1000;
// How long after a key or a click its answer is shown at once, one frame a look at most: the
// game draws it within a pass or two.
constexpr std::uint64_t kMicrosAnswer = 5000;

// Why the program is waiting: the headless runner needs to know when the game waits for input.
enum class WaitKind { Input, Delay, Frame };

// The ways a mouse driver can be missing, for the presence test.
enum class MouseSetup { Present, NullVector, IretVector, ResetFails };

struct Keyboard {
    std::array<std::uint16_t, 16> ring{}; // one slot stays free: 15 keys at most
    int head = 0, tail = 0;
    // The key held down, repeated by the keyboard itself at the typematic rate.
    std::uint16_t heldWord = 0;
    int heldId = -1; // front-end's identity of the physical key
    std::uint64_t nextRepeatUs = 0;
    int delayCode = 1; // BIOS default: 500 ms
    int rateCode = 11; // BIOS default: 10.9 characters a second
};

struct Mouse {
    MouseSetup setup = MouseSetup::Present;
    int x = 320, y = 100; // x in 0..639 as the driver reports it
    int buttons = 0;
    std::array<int, 2> presses{};
    std::array<int, 2> pressX{}, pressY{};
    int cursorLevel = -1; // shown when 0, as the driver counts show and hide calls
};

struct State {
    // Video
    std::array<std::uint8_t, kScreenBytes> vga{};
    std::array<std::uint8_t, 768> dac{};
    bool graphics = false;
    bool graphicsEntered = false; // the window has been opened
    bool textEntered = false;
    bool greySumming = true;
    std::array<std::uint16_t, kTextColumns * kTextRows> text{};
    int cursorRow = 0, cursorColumn = 0;
    // Devices
    Keyboard keyboard;
    Mouse mouse;
    std::uint16_t speakerHz = 0; // 0: silent
    bool breakCheck = false;
    // Pacing and presentation
    std::uint64_t pacedUs = 0; // deadline base of the last paced check
    // Paced checks may return this far ahead of the host clock (0: each one waits for its slice,
    // as the headless runner's virtual clock needs). Set by the front-end.
    std::uint64_t pacedLeadUs = 0;
    std::uint64_t presentedUs = 0;
    bool presentedOnce = false;
    // The front-end shows a change as soon as it is drawn, at most one frame a refresh (instead
    // of looking for changes once a refresh): when the screen was last compared with the shown
    // one, and whether a change waits for its frame slot. Set by the window front-end.
    bool presentAtOnce = false;
    std::uint64_t lookedUs = 0;
    bool changeWaiting = false;
    // The player pressed a key or a button since the last paced sleep began: the sleep ends, so
    // the game sees it at once instead of after the batch of paced checks it ran ahead.
    bool inputArrived = false;
    // Until then a change is shown without waiting for its frame slot: the answer to a key or a
    // click just pressed (set by those, never by the pointer's moves, which come in streams).
    std::uint64_t answerUntilUs = 0;
    // The host shows frames. A replay that only checks the session (headless) shows none, and
    // skips comparing and copying each frame; the frames' timing is the same either way.
    bool framesShown = true;
    std::array<std::uint8_t, kScreenBytes> shownVga{};
    std::array<std::uint8_t, 768> shownDac{};
    int shownX = -1, shownY = -1;
    bool shownPointer = false;
    bool windowChanged = false; // the front-end asks for a fresh frame (resize, expose)
    // A request to end the program, held while the game saves the player's work: its status
    // (-1 for none), and whether the Enter that tells the game is still to be typed.
    int quitStatus = -1;
    bool quitKeyOwed = false;
};

State& M();
void Reset(); // a fresh machine, for tests and for each headless run

// Front-end events.
// The keyboard's typematic tables: delay before the first repeat, period between repeats.
std::uint64_t TypematicDelayUs(int code);
std::uint64_t TypematicPeriodUs(int code);

void KeyPress(std::uint16_t word, int id); // a key went down (id: physical key for the repeat)
void KeyRelease(int id);
bool KeyStore(std::uint16_t word);          // into the BIOS buffer; false (and a beep) when full
void MouseMoveTo(int screenX, int screenY); // screen pixels; clamped
void MouseButton(int button, bool down);
// A request from outside to end the program with status (the window closed, SIGTERM, SIGINT).
// It ends at once (throws ProgramExit), except while the game waits where Esc saves the player's
// work (pc.h: HintEscSaves): then the game gets Esc through the keyboard, as if the player had
// pressed it (so a recording replays it), and the program ends once that save is done.
void RequestQuit(int status);

// Waits until deadline (microseconds of the host clock), keeping the screen shown, the key
// repeat going and the host's events read. Returns early when stopWhenKey and a key is waiting.
void WaitUntil(std::uint64_t deadlineUs, WaitKind kind, bool stopWhenKey);
// One paced check: one slice after the previous one on the emulated clock, never more than
// pacedLeadUs ahead of the host clock.
void PacedCheck();
// The emulated clock: the host clock, or the paced checks' time while they run ahead of it.
// Speaker changes are stamped with it, so that tone lengths follow the passes.
std::uint64_t EmulatedNowUs();
// Shows the screen if it changed and a frame is due (or force, waiting for the frame slot).
void MaybePresent(bool force);

// The screen as shown: kScreenWidth x kScreenHeight RGB, 8 bits a component, through the DAC.
void RenderRgb(std::span<std::uint8_t> rgb, const std::array<std::uint8_t, kScreenBytes>& vga,
               const std::array<std::uint8_t, 768>& dac);
inline std::uint8_t DacTo8(std::uint8_t v) {
    v &= 63;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
// The component order of a 32-bit pixel read as one word: 0xAARRGGBB (ARGB8888 textures), or
// 0xAABBGGRR (RGBA bytes in a little-endian memory, as a browser's canvas takes them).
enum class PixelOrder { Argb, Abgr };
// The DAC's 256 colours as opaque 32-bit pixels.
std::array<std::uint32_t, 256> DacPalette(const std::array<std::uint8_t, 768>& dac,
                                          PixelOrder order);

// The text screen for the terminal: ANSI colours or plain, code page 437 as UTF-8, trailing
// blanks and blank rows dropped.
std::string TextScreenForTerminal(bool colour);
std::string Cp437ToUtf8(std::uint8_t c);

// The game's entry point (BrikfallMain), handed in by the front-end's main so that the machine
// library needs nothing of the game.
using ProgramEntry = int (*)(int argc, char* argv[]);

// Runs the game's entry point and ends it as DosExit does: closes the host, prints the text
// screen when text mode was entered, and gives the exit status. Both front-ends' main call it.
int RunProgram(int argc, char* argv[], ProgramEntry entry);

// Thrown by DosExit and by the front-ends' quit requests; the front-end's main catches it.
struct ProgramExit {
    int status;
};

} // namespace machine

// A gamepad standing in for the keyboard and the mouse. The pad's state becomes what a player's
// hands would have done: key words into the BIOS keyboard (held, so the keyboard's own repeat
// applies) or pointer motion and buttons for the mouse driver. The game never knows a pad exists.
//
// In a game the pad follows the playing keys; outside one it works the pointer; without a mouse
// driver it gives the arrow keys, Enter and Esc.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace port {

// Stick positions (each axis -32768..32767, y downward) closer to the centre than this, on the
// stronger axis, give no direction.
constexpr int kStickDeadZone = 10000;

enum class PadDirection { None, Left, Right, Up, Down };

// The one direction a stick position gives: the stronger axis; on an exact diagonal the direction
// already held stays when it is one of the two, else the horizontal one.
PadDirection StickDirection(int x, int y, PadDirection held = PadDirection::None);

enum PadButton { PadA, PadB, PadStart, PadBack, PadUp, PadDown, PadLeft, PadRight, kPadButtons };

// Every pad connected, merged: a button is down when it is down on any pad; the stick is the
// most deflected one.
struct PadState {
    std::array<bool, kPadButtons> buttons{};
    int stickX = 0, stickY = 0;
};

enum class PadMode {
    Game,    // the playing keys
    Pointer, // the mouse driver's pointer and buttons
    Keys,    // arrows, Enter and Esc (no mouse driver)
};
PadMode PadModeFor(bool inGame, bool mouseDriver);

struct PadAction {
    enum Kind { KeyDown, KeyUp, Move, ButtonDown, ButtonUp } kind;
    std::uint16_t word = 0; // KeyDown
    int id = 0;             // KeyDown, KeyUp: the pad's key, for the keyboard's repeat
    int dx = 0, dy = 0;     // Move, in screen pixels
    int button = 0;         // ButtonDown, ButtonUp: 0 left, 1 right
};

// Key identities of the pad's keys, apart from any physical key's.
constexpr int kPadKeyId = 0x10000;

// The key word the pad sends for a playing key of the key table (kBuiltInKeys, pc.h: the action's
// built-in key where it has one); 0 when the action has no key.
std::uint16_t PadWordForEntry(std::uint16_t entry, int action);

// The pointer's speed while a direction is held at full deflection: pixels a second at first,
// growing the longer it is held, up to the most.
constexpr double kPointerStartSpeed = 40;
constexpr double kPointerAcceleration = 240; // pixels a second, each second
constexpr double kPointerMaxSpeed = 320;

struct PadMapper {
    PadMode mode = PadMode::Pointer;
    bool started = false;
    std::array<bool, kPadButtons> latched{}; // held across a change of mode: ignored until let go
    std::array<bool, kPadButtons> active{};
    PadDirection direction = PadDirection::None;
    bool directionKey = false; // the direction holds a key down
    bool directionLatched = false;
    std::array<bool, 2> mouseHeld{};
    std::uint64_t lastUs = 0;
    std::uint64_t movingSinceUs = 0;
    bool moving = false;
    double carryX = 0, carryY = 0; // pointer motion not yet a whole pixel
};

// One step: what the pad's new state means at time nowUs (microseconds), given the mode and the
// playing keys (the game's key table).
std::vector<PadAction> PadUpdate(PadMapper& mapper, const PadState& state, PadMode mode,
                                 std::span<const std::uint16_t, 6> keys, std::uint64_t nowUs);

// The whole path into the emulated PC: the mode from the game's hints and the mouse driver, the
// actions applied to the keyboard and the driver. Called by the front-end at each event read.
void PadFeed(const PadState& state, std::uint64_t nowUs);
// Forgets what the pad held (a fresh machine).
void PadReset();

} // namespace port

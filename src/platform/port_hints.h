// What the game tells the platform about itself: the playing keys in force and whether a game is
// running. Devices that stand in for the keyboard (gamepads) follow them; the game still reads
// only the keyboard and the mouse driver.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace port {

// The six playing keys as the game's key table holds them (left, right, rotate, down, sound,
// pause; 9999 for an action's built-in keys). Called after the keys are loaded or redefined.
void HintPlayingKeys(std::span<const std::uint16_t, 6> keys);
// Called when a game starts (after the menu) and when it ends (before the game-over picture).
void HintInGame(bool playing);

struct GameHints {
    std::array<std::uint16_t, 6> keys{9999, 9999, 9999, 9999, 9999, 9999};
    bool inGame = false;
};
const GameHints& Hints();

} // namespace port

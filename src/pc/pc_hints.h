// The game's hints (pc.h: HintPlayingKeys, HintInGame) as the devices that stand in for the
// keyboard (gamepads) read them.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

struct GameHints {
    std::array<std::uint16_t, 6> keys{9999, 9999, 9999, 9999, 9999, 9999};
    bool inGame = false;
    int textEntry = 0; // TextEntry of pc.h: 0 none, 1 text, 2 digits
};
const GameHints& Hints();

} // namespace machine

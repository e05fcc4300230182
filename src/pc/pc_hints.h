// The game's hints (pc.h: HintPlayingKeys, HintInGame, HintEscSaves) as the devices that stand
// in for the keyboard (gamepads) and the machine's end of the program read them.
#pragma once

#include "pc/pc.h"

#include <array>
#include <cstdint>

namespace machine {

struct GameHints {
    std::array<std::uint16_t, 6> keys{kBuiltInKeys, kBuiltInKeys, kBuiltInKeys,
                                      kBuiltInKeys, kBuiltInKeys, kBuiltInKeys};
    bool inGame = false;
    bool escSaves = false;
    int textEntry = 0; // TextEntry of pc.h: 0 none, 1 text, 2 digits
};
const GameHints& Hints();

} // namespace machine

// The game's hints (pc.h: HintPlayingKeys, HintInGame) as the platform's devices read them.
#pragma once

#include <array>
#include <cstdint>

namespace port {

struct GameHints {
    std::array<std::uint16_t, 6> keys{9999, 9999, 9999, 9999, 9999, 9999};
    bool inGame = false;
};
const GameHints& Hints();

} // namespace port

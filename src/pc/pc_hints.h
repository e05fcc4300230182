// The game's hints (pc.h: HintPlayingKeys, HintInGame, HintGame*) as the devices that stand in for
// the keyboard (gamepads) and the readers of a replayed session read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// One game of the session, as the game reported it.
struct GameFigures {
    std::int16_t pieceSet = 0;  // 1..3
    std::int16_t firstZone = 0; // 0-based
    std::vector<std::byte> zones;
    bool ended = false;
    std::uint32_t score = 0;
    std::uint16_t rows = 0;
    std::int16_t level = 0;
    std::int16_t zoneReached = 0;         // from 1
    std::uint64_t startUs = 0, endUs = 0; // the emulated clock
    std::string recordName;               // empty: no record
};

struct GameHints {
    std::array<std::uint16_t, 6> keys{9999, 9999, 9999, 9999, 9999, 9999};
    bool inGame = false;
    std::vector<GameFigures> games; // in the order played
};
const GameHints& Hints();

} // namespace machine

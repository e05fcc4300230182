// The game's hints (pc.h: HintPlayingKeys, HintInGame, HintEscSaves, HintTextEntry, HintGame*)
// as the devices that stand in for the keyboard (gamepads and touch screens), the machine's end
// of the program and the readers of a replayed session read them.
#pragma once

#include "pc/pc.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// A piece of a game come to rest (pc.h: HintPieceLanded).
struct Landing {
    std::int16_t piece = 0, column = 0, row = 0;
    std::uint16_t cells = 0;
};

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
    std::uint32_t seed = 0;               // its pieces' seed
    std::vector<Landing> landings;        // in order, the first kMaxLandings of them
    std::uint64_t landed = 0;             // all of them
};
// Past this many pieces in one game (days of play) the rest are only counted.
constexpr std::size_t kMaxLandings = 1 << 20;

struct GameHints {
    std::array<std::uint16_t, 6> keys{kBuiltInKeys, kBuiltInKeys, kBuiltInKeys,
                                      kBuiltInKeys, kBuiltInKeys, kBuiltInKeys};
    bool inGame = false;
    bool escSaves = false;
    int textEntry = 0;              // TextEntry of pc.h: 0 none, 1 text, 2 digits
    std::vector<GameFigures> games; // in the order played
};
const GameHints& Hints();

} // namespace machine

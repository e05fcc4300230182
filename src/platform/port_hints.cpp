// The game's hints to the platform, kept for the devices that ask.
#include "platform/port_hints.h"

#include <algorithm>

namespace port {

namespace {
GameHints gHints;
} // namespace

void HintPlayingKeys(std::span<const std::uint16_t, 6> keys) {
    std::copy(keys.begin(), keys.end(), gHints.keys.begin());
}

void HintInGame(bool playing) {
    gHints.inGame = playing;
}

const GameHints& Hints() {
    return gHints;
}

} // namespace port

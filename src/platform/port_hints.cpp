// The game's hints to the platform, kept for the devices that ask.
#include "platform/port_hints.h"
#include "platform/pc.h"

#include <algorithm>

namespace {
port::GameHints gHints;
} // namespace

void HintPlayingKeys(std::span<const std::uint16_t, 6> keys) {
    std::copy(keys.begin(), keys.end(), gHints.keys.begin());
}

void HintInGame(bool playing) {
    gHints.inGame = playing;
}

namespace port {

const GameHints& Hints() {
    return gHints;
}

} // namespace port

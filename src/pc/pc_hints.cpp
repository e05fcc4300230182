// The game's hints to the platform, kept for the devices that ask.
#include "pc/pc_hints.h"
#include "pc/pc.h"

#include <algorithm>

namespace {
machine::GameHints gHints;
} // namespace

void HintPlayingKeys(std::span<const std::uint16_t, 6> keys) {
    std::copy(keys.begin(), keys.end(), gHints.keys.begin());
}

void HintInGame(bool playing) {
    gHints.inGame = playing;
}

void HintEscSaves(bool on) {
    gHints.escSaves = on;
}

void HintTextEntry(TextEntry kind) {
    gHints.textEntry = static_cast<int>(kind);
}

namespace machine {

const GameHints& Hints() {
    return gHints;
}

} // namespace machine

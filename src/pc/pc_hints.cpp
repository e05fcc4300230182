// The game's hints to the platform, kept for the devices that ask.
#include "pc/pc_hints.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_challenge.h"

#include <algorithm>

namespace {
// Collects what the game reports into one record that machine::Hints hands out as const.
// HintGameStarted appends an entry and the later game hints fill in the last one: seed and
// landings until HintGameEnded, then the record name. A seed, landing, end or name that comes out
// of that order is left out of the record, though the challenge calls still run.
machine::GameHints gHints;
// A session plays games by the thousand at most; past that the figures are not kept.
constexpr std::size_t kMaxGames = 10000;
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

void HintGameStarted(std::int16_t pieceSet, std::int16_t firstZone,
                     std::span<const std::byte> zones) {
    // Called before the limit check, so the challenge side hears of games past kMaxGames too.
    machine::ChallengeGameStarted(pieceSet, firstZone, zones);
    if (gHints.games.size() >= kMaxGames) return;
    machine::GameFigures game;
    game.pieceSet = pieceSet;
    game.firstZone = firstZone;
    game.zones.assign(zones.begin(), zones.end());
    game.startUs = machine::EmulatedNowUs();
    gHints.games.push_back(std::move(game));
}

void HintGameEnded(std::uint32_t score, std::uint16_t rows, std::int16_t level,
                   std::int16_t zoneReached) {
    machine::ChallengeGameEnded();
    // A second end for the same game is ignored, so the first figures stand.
    if (gHints.games.empty() || gHints.games.back().ended) return;
    machine::GameFigures& game = gHints.games.back();
    game.ended = true;
    game.score = score;
    game.rows = rows;
    game.level = level;
    game.zoneReached = zoneReached;
    game.endUs = machine::EmulatedNowUs();
}

void HintRecordName(const char* name) {
    if (gHints.games.empty() || !gHints.games.back().ended) return;
    gHints.games.back().recordName = name;
}

void HintPiecesSeeded(std::uint32_t seed) {
    machine::ChallengePiecesSeeded(seed, host::CalendarUs());
    if (gHints.games.empty() || gHints.games.back().ended) return;
    gHints.games.back().seed = seed;
}

void HintPieceLanded(std::int16_t piece, std::int16_t column, std::int16_t row,
                     std::uint16_t cells) {
    if (gHints.games.empty() || gHints.games.back().ended) return;
    machine::GameFigures& game = gHints.games.back();
    // The list stops at 1 << 20 = 1048576 entries while landed goes on counting, so landed above
    // landings.size() tells that later pieces were not kept.
    if (game.landings.size() < machine::kMaxLandings)
        game.landings.push_back({piece, column, row, cells});
    ++game.landed;
}

namespace machine {

const GameHints& Hints() {
    return gHints;
}

} // namespace machine

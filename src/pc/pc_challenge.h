// A challenge session: the session's first game is one the hall published for everyone, the same
// zone set, piece set, first zone and pieces whoever plays it and however they type. The machine
// types the menu choices itself (as key records, so a recording replays them as any keys), holds
// back the player's input until the game is under way, and has the calendar seconds that seed
// the pieces read the challenge's seed. After that game (and its record's name) the session ends.
#pragma once

#include "pc/machine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine {

struct ChallengeSetup {
    std::int16_t pieceSet = 1;    // 1..3, as the game's piece-set menu numbers them
    std::int16_t firstZone = 1;   // 1..10, as typed in FIRST ZONE
    std::uint32_t seed = 0;       // what the seeding read of the calendar seconds returns
    std::vector<std::byte> zones; // the zone table the game must have in play, as it reports it
    // The session ends after the game (the window, the runner); the page instead offers the
    // session as it stands after each game, so its session goes on.
    bool endAfterGame = true;
};

// Makes the program about to run (a fresh machine: nothing played before) a challenge session.
void StartChallengeSession(ChallengeSetup setup);
// Whether this session is a challenge session, and whether it still holds the player's input.
bool ChallengeSession();
bool ChallengeHoldsInput();
// Once a step, after the host's events: types the next menu choice when the game waits for one,
// and ends the session once its game is over (as a quit request: the recording notes it).
void ServeChallenge(WaitKind kind);
// The calendar seconds the game reads: the seed until the pieces are seeded, then running on
// from it; live (the host's) outside a challenge.
std::uint32_t ChallengeCalendarSeconds(std::uint32_t live, std::uint64_t calendarUs);
// Why the challenge ended the program before its game (empty when it did not).
const std::string& ChallengeFault();

// The game's hints, as the challenge follows them (pc_hints.cpp calls these).
void ChallengeGameStarted(std::int16_t pieceSet, std::int16_t firstZone,
                          std::span<const std::byte> zones);
void ChallengePiecesSeeded(std::uint32_t seed, std::uint64_t calendarUs);
void ChallengeGameEnded();
// After each DAC upload (pc_video.cpp): the end of a session follows the screens.
void ChallengeDacSet();
// A fresh machine ends any challenge.
void ChallengeReset();

// The exit status of a challenge refused once the game had started otherwise than published.
constexpr int kChallengeFaultStatus = 3;

} // namespace machine

// The day's challenge as a hall publishes it (GET /api/v1/challenges/today): the same game for
// every player. Read from the hall's JSON (untrusted), checked against the zone set this copy of
// the game has, and turned into the machine's challenge session.
#pragma once

#include "pc/pc_challenge.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace port {

struct Challenge {
    std::string date;        // YYYY-MM-DD
    int pieceSet = 1;        // 1 standard, 2 extended, 3 professional (the game's menu order)
    int startZone = 1;       // 1-based, as typed in FIRST ZONE
    std::string zoneSetHash; // SHA-256 of the zone set (its count word and cells), lower-case hex
    std::uint32_t seed = 0;  // the pieces' seed
    std::string closes;      // when the hall stops counting runs for it (as the hall wrote it)
};

// A challenge is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxChallengeBytes = 16 * 1024;

// Reads the hall's JSON: date, piece_set, start_zone, zone_set and seed (closes when given;
// other fields are ignored). False with a one-line error when it is not a challenge.
bool ParseChallenge(std::string_view json, Challenge& challenge, std::string& error);
// Reads a file holding the hall's JSON (at most kMaxChallengeBytes).
bool ReadChallengeFile(const std::string& path, Challenge& challenge, std::string& error);
// The machine's challenge session for it, once the zone set this copy of the game loads
// (BOARDS.DAT, the player's copy first) is the challenge's and holds its first zone. False with a
// one-line error otherwise.
bool PrepareChallenge(const Challenge& challenge, machine::ChallengeSetup& setup,
                      std::string& error);
// The SHA-256 of a zone set as the game reports it in play (pc.h: HintGameStarted): its zone
// count (little-endian 16 bits) and then its cells, as the hall keys its boards.
std::string ZoneSetHash(std::string_view cells);

} // namespace port

// The verifier: the child process that plays one recording back and reports what it found.
#pragma once

#include "pc/machine.h"
#include "pc/pc_hints.h"

#include <cstdint>
#include <string>

namespace server {

// How far the player's clock may gain on the game's over any part of a stretch of play, beyond
// 1 ms in 20 and the stalls forgiven (replay::Verdict::clockExcessMs): the hiccups of a busy
// desktop stay well within it, a session played at 90 % speed for a minute does not.
constexpr std::int64_t kClockToleranceMs = 2000;
// The longest session the hall replays: 4 hours of play, counted in the machine's steps (a paced
// check of the game's loops is the shortest, 640 us). A longer recording is refused unplayed.
constexpr std::uint64_t kMaxPlayHours = 4;
constexpr std::uint64_t kMaxPlaySteps = kMaxPlayHours * 3600 * 1000000 / 640;
// A replay that fails while its scratch folder's file system has less room than this left is
// taken for the server's fault (a full disk), not the recording's.
constexpr std::uint64_t kMinScratchRoom = 2ULL << 20;

// A game's fingerprint: SHA-256 (hex) of what the game itself saw and did (its settings, the
// seed of its pieces, where each piece came to rest and its final figures), so that the same
// game has the same fingerprint however its recording was written.
std::string GameFingerprint(const machine::GameFigures& game);

// Plays the recording at path with the game's data in dataDir (the recording's data check
// holds it to the server's files) and prints the report (server_verify.cpp: ParseReport) on
// standard output. network: "isolated" or "shared", as the parent managed. Exits 0 when it
// verified, 1 on a verdict against the recording, 4 on a fault of the server's own (reported as
// "verdict fault").
int RunVerifier(machine::ProgramEntry entry, const std::string& path, const std::string& dataDir,
                const std::string& network);

} // namespace server

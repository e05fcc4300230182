// The verifier: the child process that plays one recording back and reports what it found.
#pragma once

#include "pc/machine.h"

#include <cstdint>
#include <string>

namespace server {

// How far the player's clock may run ahead of the game's between two waits for input, beyond
// 1 ms in 20 (replay::Verdict::clockExcessMs): the stalls of a busy desktop (a window dragged,
// a slow frame) stay well within it, a session played at 90 % speed for a minute does not.
constexpr std::int64_t kClockToleranceMs = 2000;

// Plays the recording at path with the game's data in dataDir (the recording's data check
// holds it to the server's files) and prints the report (server_verify.cpp: ParseReport) on
// standard output. network: "isolated" or "shared", as the parent managed.
int RunVerifier(machine::ProgramEntry entry, const std::string& path, const std::string& dataDir,
                const std::string& network);

} // namespace server

// The verifier: the child process that plays one recording back and reports what it found.
#pragma once

#include "pc/machine.h"

#include <string>

namespace server {

// Plays the recording at path with the game's data in dataDir (the recording's data check
// holds it to the server's files) and prints the report (server_verify.cpp: ParseReport) on
// standard output. network: "isolated" or "shared", as the parent managed.
int RunVerifier(machine::ProgramEntry entry, const std::string& path, const std::string& dataDir,
                const std::string& network);

} // namespace server

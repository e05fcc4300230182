// Verifying a run: the recording is played back by a child process (this program's `verify`
// command) under limits, and its report read back as untrusted text.
#pragma once

#include "server/server_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Limits {
    int cpuSeconds = 60;                    // a 30-minute session replays in well under a second
    std::uint64_t memoryBytes = 1ULL << 30; // address space
    int openFiles = 64;
    std::uint64_t fileBytes = 8ULL << 20; // the scratch folder's files: data, scores, zone sets
};

struct Verdict {
    bool verified = false;
    // The server's own failure (storage, scratch folder, a verifier it could not start or that
    // died with its server): never a verdict on the recording; the run goes back to the queue.
    bool serverFault = false;
    std::string reason;  // refused: why, for a person
    std::string refusal; // refused: the reason's class, for the metrics (kRefusalClasses)
    std::vector<Game> games;
    std::vector<ZoneSet> zoneSets; // the designed sets the games played (firstRun unset)
    std::int64_t cpuMs = 0;        // the child's CPU time
    std::int64_t peakKb = 0;       // the child's peak resident memory
    std::int64_t playMs = 0;       // the emulated time the session played
    bool networkIsolated = false;
};

// Plays the recording in a child: `self verify FILE DATA` in a private scratch folder.
Verdict VerifyInChild(const std::string& self, const std::string& dataDir,
                      const std::string& recording, const Limits& limits);
// Parses what the child printed (exposed for tests and the fuzzer's sake).
bool ParseReport(const std::string& text, Verdict& verdict);

// Names for the shipped zone sets: their hash as a verifier reports it, and the file's name.
struct ZoneSetName {
    std::string hash, name;
};
std::vector<ZoneSetName> ShippedZoneSets(const std::string& dataDir);
// The zone file the game saves for a set's cells (whole zones of kZoneBytes): their count, then
// the cells.
std::string ZoneFileBytes(const std::string& cells);
// The hash a verifier gives the zone set of a game: of its zone file's bytes.
std::string ZoneSetHash(const std::string& cells);
// The most designed zone sets one session may play: past it the run is refused.
constexpr std::size_t kMaxDesignedSets = 16;
// A zone file as the game loads it: the hash and zone count of its set. False when the file is
// too short for the zones it announces.
bool ZoneFileSet(const std::string& bytes, std::string& hash, int& zones);
// A zone file's name as the game writes them (upper case, at most 8 letters, digits, - or _,
// then .ZNE): safe in a download's name and in a page.
bool SafeZoneFileName(const std::string& name);

} // namespace server

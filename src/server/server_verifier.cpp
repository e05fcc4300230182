// The verifier child: the same reader and playback as the headless runner's --replay, then the
// games the session played as the game itself reported them.
#include "server/server_verifier.h"
#include "frontend/headless/headless.h"
#include "pc/pc_folders.h"
#include "pc/pc_hex.h"
#include "pc/pc_hints.h"
#include "pc/replay/replay.h"
#include "server/server_sha256.h"
#include "server/server_verify.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace server {
namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The zone files the replayed session itself saved (kept from its scratch copy), by the hash of
// their set: a designed set is named after the file it was saved as, never after a name the
// recording only carries.
std::map<std::string, std::string> SavedZoneFiles(const std::string& kept) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kept, ec)) {
        const std::string name = entry.path().filename().string();
        if (!SafeZoneFileName(name) || !entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::string hash;
        int zones = 0;
        if (ZoneFileSet(bytes, hash, zones)) names.emplace(hash, name);
    }
    return names;
}

// The room left on the file system of path, in bytes (0 when it cannot be told).
std::uint64_t RoomLeft(const char* path) {
    struct statvfs fs {};
    if (statvfs(path, &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A fault of the server's own: the run goes back to the queue, never refused for it.
int Fault(std::FILE* report, const std::string& why) {
    std::fprintf(report, "verdict fault %s\n", OneLine(why).c_str());
    std::fclose(report);
    return 4;
}

void Append(std::string& out, std::uint64_t value) {
    out += std::to_string(value);
    out += ' ';
}

} // namespace

std::string GameFingerprint(const machine::GameFigures& g) {
    // Only what the game itself saw and did: never the recorded clock, the name typed at a record,
    // or anything else a recording can say differently of the same game.
    std::string bytes = "brikfall-game 1\n";
    const std::string cells(reinterpret_cast<const char*>(g.zones.data()), g.zones.size());
    bytes += ZoneSetHash(cells) + "\n";
    Append(bytes, static_cast<std::uint64_t>(g.pieceSet));
    Append(bytes, static_cast<std::uint64_t>(g.firstZone));
    Append(bytes, g.seed);
    Append(bytes, g.landed);
    bytes += "\n";
    for (const machine::Landing& l : g.landings) {
        Append(bytes, static_cast<std::uint16_t>(l.piece));
        Append(bytes, static_cast<std::uint16_t>(l.column));
        Append(bytes, static_cast<std::uint16_t>(l.row));
        Append(bytes, l.cells);
        bytes += "\n";
    }
    Append(bytes, g.score);
    Append(bytes, g.rows);
    Append(bytes, static_cast<std::uint16_t>(g.level));
    Append(bytes, static_cast<std::uint16_t>(g.zoneReached));
    return Sha256Hex(bytes);
}

int RunVerifier(machine::ProgramEntry entry, const std::string& path, const std::string& dataDir,
                const std::string& network) {
    // The game's own output (its text screen at the end) must not reach the report.
    std::fflush(stdout);
    const int reportFd = dup(1);
    const int devnull = open("/dev/null", O_WRONLY);
    if (reportFd < 0 || devnull < 0) return 3;
    dup2(devnull, 1);
    close(devnull);
    std::FILE* report = fdopen(reportFd, "w");
    if (report == nullptr) return 3;

    pcfile::SetFolders({".", dataDir});
    // A replay copies the game's data and writes the session's files here: without room for
    // them its failure would say nothing of the recording.
    if (RoomLeft(".") < kMinScratchRoom)
        return Fault(report, "no room left in the server's scratch folder");
    std::error_code ec;
    const std::string kept = std::filesystem::absolute("kept", ec).string();
    std::filesystem::create_directory(kept, ec);
    if (ec) return Fault(report, "the server could not make its scratch folder's files");
    // Too long a session is refused before it costs a replay (the reader's own refusals are left
    // to the replay, which words them).
    {
        replay::Session session;
        std::string error;
        if (replay::LoadSession(path, session, error) && session.endStep > kMaxPlaySteps) {
            std::fprintf(report,
                         "verdict refused the recording is longer than the hall replays: more "
                         "than %llu hours of play\n",
                         static_cast<unsigned long long>(kMaxPlayHours));
            std::fclose(report);
            return 1;
        }
    }
    headless::ReplayExtras extras;
    extras.keepFilesIn = kept;
    const headless::ReplayOutcome outcome = headless::ReplayRecording(path, {}, entry, extras);
    if (outcome.hostFault) return Fault(report, outcome.message);
    if (outcome.status != 0 && RoomLeft(".") < kMinScratchRoom)
        return Fault(report, "the server's scratch folder filled up during the replay");
    std::fprintf(report, "network %s\n", network == "isolated" ? "isolated" : "shared");
    std::fprintf(report, "played %llu\n",
                 static_cast<unsigned long long>(headless::VirtualNowUs() / 1000));
    std::fprintf(report, "clock %lld %llu\n", static_cast<long long>(outcome.clockExcessMs),
                 static_cast<unsigned long long>(outcome.clockExcessAtMs));
    if (outcome.status == 0 && outcome.clockExcessMs > kClockToleranceMs) {
        std::fprintf(report,
                     "verdict slowed the player's clock gained %lld ms on the game's own between "
                     "%llu s and %llu s into the session (beyond 1 ms in 20 and the stalls "
                     "forgiven): it was played slowed down\n",
                     static_cast<long long>(outcome.clockExcessMs),
                     static_cast<unsigned long long>(outcome.clockExcessFromMs / 1000),
                     static_cast<unsigned long long>(outcome.clockExcessAtMs / 1000));
        std::fclose(report);
        return 1;
    }
    if (outcome.status != 0) {
        // The refusal names the scratch copy of the recording; the submitter knows no path.
        std::string message = outcome.message;
        const std::size_t at = message.find(path);
        if (at != std::string::npos) message.replace(at, path.size(), "the recording");
        std::fprintf(report, "verdict %s %s\n", outcome.status == 2 ? "refused" : "diverged",
                     OneLine(message).c_str());
        std::fclose(report);
        return 1;
    }
    // Each designed set a game played, as the zone file the game would load: its count, then the
    // cells the game itself held (whether or not the session saved it).
    std::set<std::string> shipped;
    for (const ZoneSetName& z : ShippedZoneSets(dataDir)) shipped.insert(z.hash);
    const std::map<std::string, std::string> saved = SavedZoneFiles(kept);
    std::set<std::string> designed;
    std::string sets;
    for (const machine::GameFigures& g : machine::Hints().games) {
        if (!g.ended) continue;
        const std::string cells(reinterpret_cast<const char*>(g.zones.data()), g.zones.size());
        const std::string hash = ZoneSetHash(cells);
        if (shipped.count(hash) != 0 || !designed.insert(hash).second) continue;
        if (designed.size() > kMaxDesignedSets) {
            std::fprintf(report,
                         "verdict refused the session played more than %zu zone sets of "
                         "its own\n",
                         kMaxDesignedSets);
            std::fclose(report);
            return 1;
        }
        const auto name = saved.find(hash);
        sets += "zoneset " + hash + " " + (name == saved.end() ? "-" : hex::Encode(name->second)) +
                " " + hex::Encode(ZoneFileBytes(cells)) + "\n";
    }
    std::fputs(sets.c_str(), report);
    // Every game but a session's last has ended (a game ends before the next can begin): the
    // first game reported is the session's first, which the daily challenge judges.
    for (const machine::GameFigures& g : machine::Hints().games) {
        if (!g.ended) continue;
        const std::string cells(reinterpret_cast<const char*>(g.zones.data()), g.zones.size());
        std::fprintf(report, "game %d %d %s %lu %u %d %d %llu %lu %s %s\n", g.pieceSet,
                     g.firstZone + 1, ZoneSetHash(cells).c_str(),
                     static_cast<unsigned long>(g.score), static_cast<unsigned>(g.rows), g.level,
                     g.zoneReached, static_cast<unsigned long long>((g.endUs - g.startUs) / 1000),
                     static_cast<unsigned long>(g.seed), GameFingerprint(g).c_str(),
                     hex::Encode(g.recordName.substr(0, 19)).c_str());
    }
    std::fprintf(report, "verdict matched %s\n", OneLine(outcome.message).c_str());
    std::fclose(report);
    return 0;
}

} // namespace server

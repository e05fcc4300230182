// The verifier child: the same reader and playback as the headless runner's --replay, then the
// games the session played as the game itself reported them.
#include "server/server_verifier.h"
#include "frontend/headless/headless.h"
#include "pc/pc_folders.h"
#include "pc/pc_hints.h"
#include "server/server_verify.h"

#include <fcntl.h>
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

std::string Hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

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

} // namespace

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
    std::error_code ec;
    const std::string kept = std::filesystem::absolute("kept", ec).string();
    std::filesystem::create_directory(kept, ec);
    headless::ReplayExtras extras;
    extras.keepFilesIn = kept;
    const headless::ReplayOutcome outcome = headless::ReplayRecording(path, {}, entry, extras);
    std::fprintf(report, "network %s\n", network == "isolated" ? "isolated" : "shared");
    std::fprintf(report, "played %llu\n",
                 static_cast<unsigned long long>(headless::VirtualNowUs() / 1000));
    std::fprintf(report, "clock %lld %llu\n", static_cast<long long>(outcome.clockExcessMs),
                 static_cast<unsigned long long>(outcome.clockExcessAtMs));
    if (outcome.status == 0 && outcome.clockExcessMs > kClockToleranceMs) {
        std::fprintf(report,
                     "verdict slowed the recorded clock ran %lld ms behind the game's own "
                     "%llu s into the session: it was played slowed down\n",
                     static_cast<long long>(outcome.clockExcessMs),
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
        const int count = static_cast<int>(g.zones.size() / 300);
        const std::string hash = ZoneSetHash(cells, count);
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
        std::string file;
        file += static_cast<char>(count & 0xFF);
        file += static_cast<char>((count >> 8) & 0xFF);
        sets += "zoneset " + hash + " " + (name == saved.end() ? "-" : Hex(name->second)) + " " +
                Hex(file + cells) + "\n";
    }
    std::fputs(sets.c_str(), report);
    for (const machine::GameFigures& g : machine::Hints().games) {
        if (!g.ended) continue;
        const std::string cells(reinterpret_cast<const char*>(g.zones.data()), g.zones.size());
        std::fprintf(report, "game %d %d %s %lu %u %d %d %llu %s\n", g.pieceSet, g.firstZone + 1,
                     ZoneSetHash(cells, static_cast<int>(g.zones.size() / 300)).c_str(),
                     static_cast<unsigned long>(g.score), static_cast<unsigned>(g.rows), g.level,
                     g.zoneReached, static_cast<unsigned long long>((g.endUs - g.startUs) / 1000),
                     Hex(g.recordName.substr(0, 19)).c_str());
    }
    std::fprintf(report, "verdict matched %s\n", OneLine(outcome.message).c_str());
    std::fclose(report);
    return 0;
}

} // namespace server

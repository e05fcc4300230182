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
#include <string>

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
    const headless::ReplayOutcome outcome = headless::ReplayRecording(path, {}, entry);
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

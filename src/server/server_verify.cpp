// The parent's side of a verification: a scratch folder, a child under limits, its report.
#include "server/server_verify.h"
#include "pc/pc.h"
#include "pc/pc_hex.h"
#include "server/server_format.h"
#include "server/server_sha256.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace server {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScratchPrefix = "brikfall-verify-";

// Scratch folders of server processes that are gone (killed in the middle of a verification,
// so never cleaned): each folder is named after the process that made it.
void SweepDeadScratchFolders(const fs::path& temp) {
    std::error_code ec;
    const std::string prefix = kScratchPrefix;
    for (const auto& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9)
            continue;
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t owner = static_cast<pid_t>(std::stol(digits));
        std::error_code isDir;
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH ||
            !fs::is_directory(entry.symlink_status(isDir)))
            continue;
        fs::remove_all(entry.path(), ec);
    }
}

// A private folder for one verification, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        static std::once_flag swept;
        std::call_once(swept, [&] { SweepDeadScratchFolders(temp); });
        std::string templ =
            (temp / (kScratchPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

void Limit(int resource, std::uint64_t value) {
    const rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    setrlimit(resource, &r);
}

// The CPU limit: SIGXCPU at the soft one, so that the verdict can name it; SIGKILL a little later
// for a child that would not end.
constexpr int kCpuHardMarginSeconds = 5;

// Exit statuses of a child that never became a verifier: no way to the program, or no
// permission (execve), or the set-up before it failed.
bool CouldNotStart(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) >= 125 && WEXITSTATUS(status) <= 127;
}

// Signals that come from outside the verifier (an operator, the system's memory killer, a server
// going away), never from what a recording made it do.
bool FromOutside(int signal) {
    return signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP ||
           signal == SIGQUIT;
}

Verdict ServerFault(const std::string& why) {
    Verdict v;
    v.serverFault = true;
    v.reason = why + " (try again later)";
    return v;
}

// Room for the games and for every designed set a session may play (60 KB each as hex).
constexpr std::size_t kMaxReport = 2 << 20;

bool Number(const std::string& text, std::int64_t max, std::int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max;
}

} // namespace

bool SafeZoneFileName(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.substr(dot) != ".ZNE") return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string ZoneFileBytes(const std::string& cells) {
    const std::size_t count = cells.size() / kZoneBytes;
    std::string bytes;
    bytes += static_cast<char>(count & 0xFF);
    bytes += static_cast<char>((count >> 8) & 0xFF);
    return bytes + cells;
}

std::string ZoneSetHash(const std::string& cells) {
    return Sha256Hex(ZoneFileBytes(cells));
}

bool ZoneFileSet(const std::string& bytes, std::string& hash, int& zones) {
    if (bytes.size() < 2) return false;
    // As the game loads a zone file: the count, clamped to the table, then the cells.
    int count = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                          static_cast<std::uint8_t>(bytes[1]) << 8);
    count = std::clamp(count, 0, kMaxZones);
    const std::size_t size = static_cast<std::size_t>(count) * kZoneBytes;
    if (bytes.size() < kZoneFileCountBytes + size) return false;
    hash = ZoneSetHash(bytes.substr(kZoneFileCountBytes, size));
    zones = count;
    return true;
}

std::vector<ZoneSetName> ShippedZoneSets(const std::string& dataDir) {
    std::vector<ZoneSetName> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir, ec)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool boards = upper == "BOARDS.DAT";
        if (!boards && (upper.size() < 5 || upper.substr(upper.size() - 4) != ".ZNE")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string hash;
        int zones = 0;
        if (!ZoneFileSet(bytes, hash, zones)) continue;
        out.push_back({hash, boards ? std::string("standard") : upper.substr(0, upper.size() - 4)});
    }
    std::sort(out.begin(), out.end(),
              [](const ZoneSetName& a, const ZoneSetName& b) { return a.name < b.name; });
    return out;
}

// The report, one record a line:
//   verdict matched|diverged|refused|slowed|fault MESSAGE...   (fault: the server's own)
//   network isolated|shared
//   played MS
//   game SET FIRSTZONE ZONEHASH SCORE ROWS LEVEL ZONE PLAYMS SEED FINGERPRINT NAMEHEX
//   zoneset ZONEHASH NAMEHEX|- BYTESHEX   a designed set a game played, as a zone file
bool ParseReport(const std::string& text, Verdict& verdict) {
    if (text.size() > kMaxReport) return false;
    std::istringstream in(text);
    std::string line;
    bool haveVerdict = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "verdict") {
            std::string result;
            words >> result;
            std::string message;
            std::getline(words, message);
            if (!message.empty() && message.front() == ' ') message.erase(0, 1);
            verdict.verified = result == "matched";
            verdict.serverFault = result == "fault";
            verdict.reason = verdict.verified ? "" : message.substr(0, 300);
            verdict.refusal = verdict.verified || verdict.serverFault ? ""
                              : result == "refused"                   ? "not_replayable"
                                                                      : result;
            haveVerdict = result == "matched" || result == "diverged" || result == "refused" ||
                          result == "slowed" || result == "fault";
        } else if (kind == "network") {
            std::string v;
            words >> v;
            verdict.networkIsolated = v == "isolated";
        } else if (kind == "played") {
            std::string v;
            words >> v;
            if (!Number(v, 1LL << 50, verdict.playMs)) return false;
        } else if (kind == "game") {
            std::array<std::string, 11> w;
            for (auto& s : w) words >> s;
            Game g;
            std::array<std::int64_t, 8> n{};
            const std::array<std::int64_t, 8> max{3,     kMaxZones, 4294967295LL, 65535,
                                                  32767, 32767,     1LL << 50,    4294967295LL};
            const std::array<std::size_t, 8> at{0, 1, 3, 4, 5, 6, 7, 8};
            for (std::size_t i = 0; i < n.size(); ++i)
                if (!Number(w[at[i]], max[i], n[i])) return false;
            std::string name;
            if (w[2].size() != 64 || !hex::IsLowerHex(w[2]) || w[9].size() != 64 ||
                !hex::IsLowerHex(w[9]) || w[10].size() > 64 || !hex::Decode(w[10], name) ||
                verdict.games.size() >= 10000)
                return false;
            g.pieceSet = static_cast<int>(n[0]);
            g.firstZone = static_cast<int>(n[1]);
            g.zoneHash = w[2];
            g.score = n[2];
            g.rows = static_cast<int>(n[3]);
            g.level = static_cast<int>(n[4]);
            g.zoneReached = static_cast<int>(n[5]);
            g.playMs = n[6];
            g.seed = static_cast<std::uint32_t>(n[7]);
            g.fingerprint = w[9];
            g.name = Cp437ToUtf8(name); // the game writes code page 437
            if (g.pieceSet < 1) return false;
            verdict.games.push_back(std::move(g));
        } else if (kind == "zoneset") {
            std::string hash, name, bytes;
            words >> hash >> name >> bytes;
            if (name == "-") name.clear();
            ZoneSet z{hash, {}, {}, 0, 0};
            if (hash.size() != 64 || !hex::IsLowerHex(hash) || name.size() > 24 ||
                !hex::Decode(name, z.name) ||
                bytes.size() > 2 * (kZoneFileCountBytes + kMaxZones * kZoneBytes) ||
                !hex::Decode(bytes, z.bytes) || verdict.zoneSets.size() >= kMaxDesignedSets)
                return false;
            // The bytes must be the set the hash names, in the zone file's own length, and the
            // name a plain zone file's: nothing else reaches the store or a download.
            std::string check;
            if (!ZoneFileSet(z.bytes, check, z.zones) || check != hash ||
                z.bytes.size() !=
                    kZoneFileCountBytes + static_cast<std::size_t>(z.zones) * kZoneBytes ||
                !(z.name.empty() || SafeZoneFileName(z.name)))
                return false;
            verdict.zoneSets.push_back(std::move(z));
        }
    }
    return haveVerdict;
}

Verdict VerifyInChild(const std::string& self, const std::string& dataDir,
                      const std::string& recording, const Limits& limits) {
    ScratchFolder scratch;
    if (scratch.Path().empty()) return ServerFault("the server could not make a scratch folder");
    const std::string recPath = scratch.Path() + "/session.rec";
    {
        std::ofstream out(recPath, std::ios::binary);
        out << recording;
        out.close();
        if (!out) return ServerFault("the server could not store the recording");
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return ServerFault("the server could not start a verifier");
    const std::string tmp = "TMPDIR=" + scratch.Path();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A verifier never outlives the server that waits for it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        // The child: no network (a namespace of its own where the kernel lets an unprivileged
        // process have one), the limits, the scratch folder, then the verifier.
        const bool isolated = unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
        const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds),
                         static_cast<rlim_t>(limits.cpuSeconds + kCpuHardMarginSeconds)};
        setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their
        // shadow: the sanitizer builds' verifier runs without this one limit.
        Limit(RLIMIT_AS, limits.memoryBytes);
#endif
        Limit(RLIMIT_NOFILE, static_cast<std::uint64_t>(limits.openFiles));
        Limit(RLIMIT_FSIZE, limits.fileBytes);
        Limit(RLIMIT_CORE, 0);
        if (chdir(scratch.Path().c_str()) != 0) _exit(126);
        dup2(pipeFds[1], 1);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 2);
        }
        const char* net = isolated ? "isolated" : "shared";
        const char* argv[] = {self.c_str(),    "verify", recPath.c_str(),
                              dataDir.c_str(), net,      nullptr};
        const char* envp[] = {tmp.c_str(), "HOME=/nonexistent", "LC_ALL=C", nullptr};
        execve(self.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return ServerFault("the server could not start a verifier");
    }
    // Wall-clock limit: twice the CPU limit, for a child that sleeps instead of working.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(2 * limits.cpuSeconds + 5);
    std::string report;
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[4096];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (report.size() < kMaxReport) report.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const std::int64_t cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    const auto measured = [&](Verdict v) {
        v.cpuMs = cpuMs;
        v.peakKb = usage.ru_maxrss;
        return v;
    };
    const bool signaled = WIFSIGNALED(status);
    const int signal = signaled ? WTERMSIG(status) : 0;
    // Past the CPU limit: SIGXCPU at the soft one, SIGKILL at the hard one.
    if ((signaled && signal == SIGXCPU) ||
        (signaled && signal == SIGKILL && !killed &&
         cpuMs >= static_cast<std::int64_t>(limits.cpuSeconds) * 1000)) {
        Verdict late;
        late.reason = "the recording took too long to verify: it needed more than " +
                      std::to_string(limits.cpuSeconds) + " s of the server's CPU";
        late.refusal = "cpu_limit";
        return measured(late);
    }
    // Out of wall time with the CPU limit not reached: the machine was too busy to give the
    // verifier its time, which says nothing of the recording.
    if (killed) return measured(ServerFault("the server was too busy to finish the verification"));
    if (CouldNotStart(status))
        return measured(ServerFault("the server could not start a verifier"));
    if (signaled && FromOutside(signal))
        return measured(ServerFault("the verifier was stopped from outside (signal " +
                                    std::to_string(signal) + ")"));
    Verdict parsed;
    if (!ParseReport(report, parsed)) {
        // A verifier that ended of itself without a report failed before it read the recording.
        if (!signaled) return measured(ServerFault("the verifier gave no verdict"));
        Verdict stopped;
        stopped.reason =
            "the verifier was stopped by a limit (signal " + std::to_string(signal) + ")";
        stopped.refusal = "limit_signal";
        return measured(stopped);
    }
    if (parsed.serverFault) {
        Verdict fault = ServerFault(parsed.reason);
        fault.networkIsolated = parsed.networkIsolated;
        return measured(fault);
    }
    if (parsed.verified && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        parsed.verified = false;
        parsed.reason = "the verifier did not finish cleanly";
        parsed.refusal = "unclean_exit";
    }
    return measured(parsed);
}

} // namespace server

// brikfall-server: the hall of fame. With no options it serves http://127.0.0.1:8080/ from the
// SQLite file hall.db in the current folder and verifies the runs it is sent.
#include "pc/pc_folders.h"
#include "port/port_version.h"
#include "server/server_config.h"
#include "server/server_folders.h"
#include "server/server_format.h"
#include "server/server_http.h"
#include "server/server_metrics.h"
#include "server/server_play.h"
#include "server/server_schema.h"
#include "server/server_verifier.h"
#include "shell/main.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using server::Config;

constexpr const char* kUsage =
    "usage: brikfall-server [serve] [--config FILE] [--db FILE|postgresql://...]\n"
    "                       [--listen HOST:PORT]\n"
    "                       [--workers N] [--data DIR] [--play DIR] [--lease SECONDS]\n"
    "                       [--cpu-seconds N] [--submits-per-minute N] [--submit-burst N]\n"
    "                       [--address-bytes-per-day N] [--keep-refused-days N]\n"
    "                       [--metrics-from any|ADDRESS[/BITS]]\n"
    "                       [--header-seconds N] [--body-seconds N] [--idle-seconds N]\n"
    "                       [--connections-per-address N] [--max-connections N]\n"
    "       brikfall-server worker [--db ...] [--data DIR] [--lease SECONDS]\n"
    "       brikfall-server hide RUN [--db ...]\n"
    "       brikfall-server delete RUN [--db ...]\n"
    "       brikfall-server [OPTIONS] --where\n"
    "       brikfall-server --help | --version\n"
    "Every command takes --config FILE: NAME = VALUE lines, the options' names without\n"
    "the dashes (the command line wins).\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// What --where prints: the game's data the runs would be verified against, the verifier, the
// browser build served under /play/, and why each.
int Where(const server::ServerOptions& options, const std::string& self) {
    const server::Found data = server::ServerDataFolder(options.config.dataDir);
    std::error_code ec;
    const bool found =
        !data.path.empty() && std::filesystem::exists(data.path + "/" + pcfile::kDataMarker, ec);
    std::printf("data folder (read-only): %s%s\n  (%s)\n", data.path.c_str(),
                found ? "" : " (not found)", data.why.c_str());
    const server::Found verifier = server::VerifierProgram(self);
    std::printf("verifier: %s\n  (%s)\n", verifier.path.c_str(), verifier.why.c_str());
    const std::string play =
        options.playGiven ? options.config.playDir : server::DefaultPlayDir(self);
    std::printf("browser version (/play/): %s\n  (%s)\n", play.empty() ? "none" : play.c_str(),
                options.playGiven
                    ? "named"
                    : (play.empty() ? "none beside the program" : "beside the program"));
    return 0;
}

// New runs wake the verifying threads of the same process; others poll.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    void Notify() {
        {
            std::lock_guard lock(mutex);
            pending = true;
        }
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return pending; });
        pending = false;
    }
};

// A page sends its session after each game: each snapshot holds the one before and more, so
// only the longest stays on the boards, each game once.
void SupersedeSnapshots(server::Store& store, const server::Job& job) {
    const std::string_view body = server::RecordingBody(job.recording);
    const std::string start(body.substr(0, std::min<std::size_t>(body.size(), 1024)));
    // Either way round: with several workers a longer snapshot may be verified first.
    for (const auto& [id, recording] : store.SameStartRuns(job.name, job.id, start)) {
        const std::string_view other = server::RecordingBody(recording);
        std::int64_t shorter = 0, longer = 0;
        if (other.size() <= body.size() && body.substr(0, other.size()) == other)
            shorter = id, longer = job.id;
        else if (body.size() < other.size() && other.substr(0, body.size()) == body)
            shorter = job.id, longer = id;
        if (shorter != 0 && store.Supersede(shorter, longer))
            server::Log("kind=supersede run=" + std::to_string(shorter) +
                        " by=" + std::to_string(longer));
    }
}

// Waits up to the time, or until the program is asked to stop.
void Pause(std::atomic<bool>& stop, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A fault of the server's (the store, the scratch folder, a verifier that could not run) waits
// this long before the next run is taken: the run goes back to the queue, never refused for it.
constexpr std::chrono::seconds kFaultPause{2};

void WorkerLoop(const Config& config, server::Store& store, std::atomic<bool>& stop, Wakeup& wakeup,
                int number) {
    const std::string worker = std::to_string(::getpid()) + "." + std::to_string(number);
    while (!stop) {
        std::optional<server::Job> job;
        try {
            job = store.Take(server::Now(), config.leaseSeconds, server::ThisProcess());
        } catch (const server::StoreError& e) {
            server::Log("kind=store-error worker=" + worker +
                        " during=take message=" + server::Json(e.what()));
            Pause(stop, kFaultPause);
            continue;
        }
        if (!job) {
            wakeup.Wait();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        server::Log("kind=verify-start worker=" + worker + " run=" + std::to_string(job->id) +
                    " attempt=" + std::to_string(job->attempts));
        server::Verdict v;
        // A recording that brings its verifier down each time is refused, not retried forever.
        // Attempts cut by the server's own death are not counted (Reclaim).
        if (job->attempts > 3) {
            v.reason = "the verifier failed on this recording " +
                       std::to_string(job->attempts - 1) + " times";
            v.refusal = "verifier_failures";
        } else {
            v = server::VerifyInChild(config.self, config.dataDir, job->recording, config.limits);
        }
        for (server::Game& g : v.games)
            if (g.name.empty()) g.name = job->name;
        // Test-only: a verification that takes this long, to be interrupted.
        if (config.testHoldMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(config.testHoldMs));
        // Only the sets of the games found are kept.
        std::vector<server::ZoneSet> sets;
        for (server::ZoneSet& z : v.zoneSets)
            if (std::any_of(v.games.begin(), v.games.end(),
                            [&](const server::Game& g) { return g.zoneHash == z.hash; }))
                sets.push_back(std::move(z));
        server::Finished finished;
        std::string fault;
        try {
            if (v.serverFault) {
                fault = v.reason;
                store.Requeue(*job);
            } else {
                finished = store.Finish(*job, v.verified, v.reason, v.games, sets, server::Now());
            }
        } catch (const server::StoreError& e) {
            fault = e.what();
            // The verdict was not stored: the run goes back to the queue when the store can
            // take it, else when its lease ends.
            try {
                store.Requeue(*job);
            } catch (const server::StoreError&) { // NOLINT(bugprone-empty-catch): the lease
            }                                     // ends and another worker takes the run
        }
        if (fault.empty() && finished.kept && v.verified && finished.duplicateOf == 0) {
            try {
                SupersedeSnapshots(store, *job);
            } catch (const server::StoreError& e) {
                server::Log("kind=store-error worker=" + worker + " during=supersede run=" +
                            std::to_string(job->id) + " message=" + server::Json(e.what()));
            }
        }
        const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (!fault.empty()) {
            server::ProcessMetrics().Verified(static_cast<double>(wallMs) / 1000, "requeued", "");
            server::Log("kind=verify worker=" + worker + " run=" + std::to_string(job->id) +
                        " result=requeued wall_ms=" + std::to_string(wallMs) +
                        " reason=" + server::Json(fault));
            Pause(stop, kFaultPause);
            continue;
        }
        std::int64_t best = 0;
        for (const server::Game& g : v.games) best = std::max(best, g.score);
        const bool verified = v.verified && finished.duplicateOf == 0;
        server::ProcessMetrics().Verified(static_cast<double>(wallMs) / 1000,
                                          !finished.kept ? "lost_lease"
                                                         : (verified ? "verified" : "refused"),
                                          finished.duplicateOf != 0 ? "duplicate" : v.refusal);
        server::Log("kind=verify worker=" + worker + " run=" + std::to_string(job->id) +
                    " result=" + (verified ? "verified" : "refused") +
                    " kept=" + (finished.kept ? "yes" : "lost-lease") +
                    " games=" + std::to_string(v.games.size()) + " best=" + std::to_string(best) +
                    " play_ms=" + std::to_string(v.playMs) + " cpu_ms=" + std::to_string(v.cpuMs) +
                    " wall_ms=" + std::to_string(wallMs) + " peak_kb=" + std::to_string(v.peakKb) +
                    " network=" + (v.networkIsolated ? "isolated" : "shared") + " reason=" +
                    server::Json(finished.duplicateOf != 0
                                     ? server::DuplicateReason(finished.duplicateOf,
                                                               finished.duplicatePlayer)
                                     : v.reason));
    }
}

// At start and hourly: runs held by dead processes of this machine go back to the queue at
// once, and refused runs' recordings past their time are dropped.
void Housekeeping(const Config& config, server::Store& store) {
    try {
        const int reclaimed = store.Reclaim();
        const std::int64_t dropped =
            store.DropRefusedRecordings(server::Now() - config.keepRefusedSeconds);
        if (reclaimed > 0 || dropped > 0)
            server::Log("kind=housekeeping reclaimed=" + std::to_string(reclaimed) +
                        " recordings_dropped=" + std::to_string(dropped));
    } catch (const server::StoreError& e) {
        server::Log("kind=store-error during=housekeeping message=" + server::Json(e.what()));
    }
}

// SIGINT and SIGTERM end the program gracefully: requests in progress and running
// verifications are finished first.
std::thread SignalWatcher(std::atomic<bool>& stop) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return std::thread([set, &stop] {
        int sig = 0;
        sigwait(&set, &sig);
        server::Log("kind=shutdown signal=" + std::to_string(sig));
        stop = true;
    });
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::string(argv[1]) == "verify") {
        if (argc != 5) return Usage();
        return server::RunVerifier(BrikfallMain, argv[2], argv[3], argv[4]);
    }
    // Asked by packagers and service managers before anything is opened.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("brikfall-server %s\n", port::VersionNumber());
        return 0;
    }
    server::ServerOptions options;
    Config& config = options.config;
    std::string command = "serve";
    long long runId = -1;
    std::size_t i = 0; // the first option among the words
    std::vector<std::string> words(argv + 1, argv + argc);
    // --where goes anywhere among the options, so that it can follow a service's command line.
    for (std::size_t w = 0; w < words.size(); ++w)
        if (words[w] == "--where") {
            command = "where";
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(w));
            break;
        }
    if (command != "where" && argc >= 2 && argv[1][0] != '-') {
        command = argv[1];
        i = 1;
        if (command == "hide" || command == "delete") {
            if (argc < 3 || !server::ParseCount(argv[2], 1LL << 50, runId)) return Usage();
            i = 2;
        } else if (command != "serve" && command != "worker") {
            return Usage();
        }
    }
    {
        std::string why;
        bool usage = false;
        if (!server::ApplyOptions(std::vector<std::string>(
                                      words.begin() + static_cast<std::ptrdiff_t>(i), words.end()),
                                  options, why, usage)) {
            std::fprintf(stderr, "brikfall-server: %s\n", why.c_str());
            return usage ? Usage() : 2;
        }
    }
    std::error_code ec;
    config.self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) config.self = argv[0];
    if (command == "where") return Where(options, config.self);

    std::string error;
    auto store = server::OpenStore(config.db, error);
    if (!store) {
        std::fprintf(stderr, "brikfall-server: %s\n", error.c_str());
        return 1;
    }
    if (command == "hide" || command == "delete") {
        bool done = false;
        try {
            done = command == "hide" ? store->Hide(runId) : store->Delete(runId);
        } catch (const server::StoreError& e) {
            std::fprintf(stderr, "brikfall-server: %s\n", e.what());
            return 1;
        }
        server::Log("kind=admin action=" + command + " run=" + std::to_string(runId) +
                    " done=" + (done ? "yes" : "no-such-run"));
        return done ? 0 : 1;
    }

    // The game's data the runs are verified against: the same folders the game would use.
    const server::Found data = server::ServerDataFolder(config.dataDir);
    config.dataDir = data.path;
    if (config.dataDir.empty() ||
        !std::filesystem::exists(config.dataDir + "/" + pcfile::kDataMarker, ec)) {
        std::fprintf(stderr,
                     "brikfall-server: the game's data was not found%s (%s); give --data DIR "
                     "(or set BRIKFALL_DATA)\n",
                     config.dataDir.empty() ? "" : (" in " + config.dataDir).c_str(),
                     data.why.c_str());
        return 1;
    }
    server::Log("kind=start data=" + server::Json(config.dataDir) +
                " data_why=" + server::Json(data.why));
    // The browser version, for watching runs: given, or found beside the program.
    if (!options.playGiven) config.playDir = server::DefaultPlayDir(config.self);
    if (!config.playDir.empty()) {
        if (!std::filesystem::is_regular_file(config.playDir + "/index.html", ec)) {
            std::fprintf(stderr, "brikfall-server: no browser version (index.html) in %s\n",
                         config.playDir.c_str());
            return 1;
        }
        config.playDir = std::filesystem::canonical(config.playDir, ec).string();
    }
    // The verifier program starts faster than this one; without it, this program verifies.
    config.self = server::VerifierProgram(config.self).path;

    std::atomic<bool> stop{false};
    std::thread signals = SignalWatcher(stop);
    signals.detach();
    Housekeeping(config, *store);
    std::thread housekeeper([&] {
        while (!stop) {
            Pause(stop, std::chrono::hours(1));
            if (!stop) Housekeeping(config, *store);
        }
    });
    Wakeup wakeup;
    std::vector<std::thread> workers;
    const int workerCount = command == "worker" ? std::max(config.workers, 1) : config.workers;
    workers.reserve(static_cast<std::size_t>(workerCount));
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back(WorkerLoop, std::cref(config), std::ref(*store), std::ref(stop),
                             std::ref(wakeup), w + 1);
    int status = 0;
    if (command == "serve") {
        // A server that cannot listen (the port taken by another) ends at once, its workers and
        // housekeeper with it, rather than run on unreachable.
        if (!server::Serve(config, *store, server::ShippedZoneSets(config.dataDir), stop,
                           [&wakeup] { wakeup.Notify(); }))
            status = 1;
        wakeup.Notify();
    } else {
        server::Log("kind=worker-start workers=" + std::to_string(workerCount));
    }
    for (std::thread& t : workers) t.join();
    housekeeper.join();
    server::Log("kind=stopped");
    return status;
}

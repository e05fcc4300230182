// The hall of fame's figures: starts brikfall-server on a fresh store, seeds a board, then drives
// it with concurrent clients and prints board reads a second with their p50/p99 latency,
// submissions accepted a second, the verification cost against the time played, and a verifier's
// peak memory. Not a test: it prints figures.
//   brikfall_bench_server [--db postgresql://...] [--seconds N] [--clients N]
#include "server/server_verify.h"

#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs its stages in a fixed order, since each needs what the one before left behind. Verification
// is timed first, while no server is running; then the server starts, takes 200 variants of one
// recording, and a separate worker process verifies them until a board exists. The board's address
// feeds the two read loads, and the submission load comes last, so that its new runs do not
// disturb the reads. Server and worker share one temporary folder as their working directory, and
// the loads share one driver that takes the request as a function.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The recording with its first host-time line moved by n ms: the same game, another file.
std::string Variant(const std::string& recording, long long n) {
    // The number changed is the second field after the t: with n = 3, "t 5 1200" becomes "t 5
    // 1203". The rest is copied byte for byte.
    const std::size_t at = recording.find("\nt ");
    const std::size_t space = recording.find(' ', at + 3);
    const std::size_t end = recording.find('\n', space);
    const long long ms = std::atoll(recording.substr(space + 1, end - space - 1).c_str()) + n;
    return recording.substr(0, space + 1) + std::to_string(ms) + recording.substr(end);
}

// Puts the three header lines in front of the recording. Name and key are the same in every
// submission, so two bodies differ only in their recordings.
std::string Body(const std::string& recording) {
    return "brikfall-submission 1\nname BENCH\nkey 0123456789abcdef0123456789abcdef\n" + recording;
}

// Owns the server process. The constructor returns only once the child has printed its first line,
// which carries the port; the destructor ends the child and reaps it.
struct Server {
    pid_t pid = -1;
    int port = 0;
    Server(const std::vector<std::string>& extra, const std::string& dir) {
        // Port 0 lets the system pick a free one. The submission limits are set very high because
        // all the load comes from a single address and would otherwise be throttled.
        std::vector<std::string> args{BRIKFALL_SERVER, "--listen",        "127.0.0.1:0",
                                      "--data",        BRIKFALL_DATA_DIR, "--submits-per-minute",
                                      "1000000",       "--submit-burst",  "1000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) std::exit(1);
        pid = fork();
        if (pid == 0) {
            // From here to execv the child leaves only by _exit or _Exit: a plain exit would flush
            // the parent's buffered output a second time.
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(out[1], 1);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) std::_Exit(127);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent must drop its own writing end, or the read below would never see the end of
        // the pipe if the child died without printing a line.
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // The port is what follows the last colon: a line ending in ":40123" gives 40123.
        port = std::atoi(line.c_str() + line.rfind(':') + 1);
        if (port <= 0) {
            std::fprintf(stderr, "the server did not start: %s\n", line.c_str());
            std::exit(1);
        }
    }
    ~Server() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// Sorts the caller's vector in place. The index is p times the size, rounded down and held to the
// last element: 10 samples at 0.5 give index 5, the sixth smallest. No samples give 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Each client sends its next request only when the last one has returned, so the load follows the
// server's speed. The rate and the percentiles include failed requests, whose number is printed
// beside them.
void Drive(const char* what, int port, int clients, int seconds,
           const std::function<bool(httplib::Client&, long long)>& request) {
    std::atomic<long long> serial{0};
    // One list per client, so the threads record without a lock; they are merged only after the
    // join.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<long long> failures{0};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    // c is captured by value because the loop goes on changing it while the threads run.
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // A request's header and body go out in two writes: with Nagle's algorithm the body
            // waits for the server's delayed acknowledgement (40 ms), which would be measured
            // instead of the server.
            client.set_tcp_nodelay(true);
            while (Clock::now() < end) {
                const auto t0 = Clock::now();
                // The counter is shared by all clients, so no two requests of a load get the same
                // number.
                const bool ok = request(client, serial++);
                latencies[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!ok) ++failures;
            }
        });
    for (std::thread& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::printf("%-24s %9.0f /s  p50 %6.2f ms  p99 %6.2f ms  (%zu requests, %lld failed, %d "
                "clients, %.0f s)\n",
                what, static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5),
                Percentile(all, 0.99), all.size(), failures.load(), clients, elapsed);
}

} // namespace

int main(int argc, char* argv[]) {
    int seconds = 30, clients = 8;
    std::string db;
    // Options come in pairs of name and value; an unknown pair is skipped, and so is a last name
    // without a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (opt == "--clients")
            clients = std::atoi(argv[i + 1]);
        else if (opt == "--db")
            db = argv[i + 1];
    }
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dirTemplate[] = "/tmp/brikfall-bench-server-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string recording =
        ReadText(std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/long_game.rec");
    std::vector<std::string> extra{"--workers", "0"};
    if (!db.empty()) extra.insert(extra.end(), {"--db", db});
    std::printf("brikfall-server on %s, %d clients, %d s a figure\n",
                db.empty() ? "SQLite" : "PostgreSQL", clients, seconds);
    {
        // Verification: the long recorded game, in the verifier child as the workers run it.
        const std::string self = BRIKFALL_VERIFY;
        server::Verdict best;
        for (int i = 0; i < 5; ++i) {
            const server::Verdict v =
                server::VerifyInChild(self, BRIKFALL_DATA_DIR, recording, server::Limits{});
            if (!v.verified) {
                std::printf("verification failed: %s\n", v.reason.c_str());
                return 1;
            }
            // The lowest CPU time of the five is kept, as the one least disturbed by other work.
            if (i == 0 || v.cpuMs < best.cpuMs) best = v;
        }
        // 600000 ms of play in 300 ms of CPU is 2000 x real time. A CPU time of 0 counts as 1 ms,
        // to avoid dividing by zero.
        std::printf("verification: %.1f s of play in %lld ms of CPU (best of 5): %.0f x real "
                    "time a core; verifier peak memory %lld KB\n",
                    static_cast<double>(best.playMs) / 1000, static_cast<long long>(best.cpuMs),
                    static_cast<double>(best.playMs) /
                        static_cast<double>(std::max<std::int64_t>(best.cpuMs, 1)),
                    static_cast<long long>(best.peakKb));
    }
    Server srv(extra, dir);
    // A board of 200 games: verified by the server's own worker command before the reads.
    {
        httplib::Client client("127.0.0.1", srv.port);
        for (int i = 0; i < 200; ++i)
            client.Post("/api/v1/runs", Body(Variant(recording, i)), "text/plain");
        std::vector<std::string> worker{BRIKFALL_SERVER,   "worker",    "--data",
                                        BRIKFALL_DATA_DIR, "--workers", "2"};
        if (!db.empty()) worker.insert(worker.end(), {"--db", db});
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) std::_Exit(127);
            std::vector<char*> a;
            a.reserve(worker.size() + 1);
            for (std::string& s : worker) a.push_back(s.data());
            a.push_back(nullptr);
            execv(a[0], a.data());
            _exit(127);
        }
        // Run 200 is the last one seeded, counting from 1 on a fresh store. The wait is 600 tries
        // 200 ms apart, about two minutes, and then goes on either way; the board lookup below
        // stops the program if there is none.
        for (int tries = 0; tries < 600; ++tries) {
            auto r = client.Get("/api/v1/runs/200");
            if (r && r->body.find("\"status\":\"verified\"") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // The worker ends before the loads, so it takes no CPU from the figures.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::string board;
    {
        httplib::Client client("127.0.0.1", srv.port);
        auto r = client.Get("/api/v1/boards");
        // A failed request and an answer without a board both end as npos.
        const std::size_t at = r ? r->body.find("\"url\":\"") : std::string::npos;
        if (at == std::string::npos) {
            std::printf("no board was made\n");
            return 1;
        }
        // Skips the 7 characters of the match and takes the first address up to its closing quote.
        board = r->body.substr(at + 7, r->body.find('"', at + 7) - at - 7);
    }
    Drive("board reads (JSON)", srv.port, clients, seconds, [&](httplib::Client& c, long long) {
        auto r = c.Get(board.c_str());
        return r && r->status == 200;
    });
    // The HTML page has the same path without the API prefix.
    const std::string page = board.substr(std::string("/api/v1").size());
    Drive("board reads (HTML)", srv.port, clients, seconds, [&](httplib::Client& c, long long) {
        auto r = c.Get(page.c_str());
        return r && r->status == 200;
    });
    // The seeded runs used offsets 0 to 199; starting at 1000 keeps every new recording different
    // from them.
    Drive("submissions accepted", srv.port, clients, seconds, [&](httplib::Client& c, long long n) {
        auto r = c.Post("/api/v1/runs", Body(Variant(recording, 1000 + n)), "text/plain");
        return r && r->status == 202;
    });
    // With an error code, a removal that fails does not throw.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

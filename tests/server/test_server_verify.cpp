// The verifier as the server runs it: the real brikfall-verify child under its limits, fed
// recordings the headless runner made and edits of them. What it reports of each game (its
// fingerprint), what it refuses and why, and what it leaves to the server's own faults.
#include "headless_run.h"
#include "recording_text.h"
#include "server/server_verifier.h"
#include "server/server_verify.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

server::Verdict Verify(const std::string& recording, int cpuSeconds = 60) {
    server::Limits limits;
    limits.cpuSeconds = cpuSeconds;
    return server::VerifyInChild(BRIKFALL_VERIFY, BRIKFALL_DATA_DIR, recording, limits);
}

std::vector<std::string> Fingerprints(const server::Verdict& v) {
    std::vector<std::string> out;
    for (const server::Game& g : v.games) out.push_back(g.fingerprint);
    return out;
}

std::string Replay(const std::string& name) {
    return ReadFile(std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/" + name);
}

// A script of tests/replays recorded again with the runner's options (an epoch, stalls...).
std::string Recorded(const std::string& script, const std::vector<std::string>& options = {}) {
    std::vector<std::string> all{"--record", "session.rec"};
    all.insert(all.end(), options.begin(), options.end());
    const HeadlessResult run = RunHeadless(script, all);
    EXPECT_TRUE(run.status == 0 || run.status == 124) << run.output;
    return ReadFile(run.dir + "/session.rec");
}

std::string ReplayScript(const std::string& name) {
    return ReadFile(std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/" + name);
}

// Each line starting with prefix made over by edit (an empty result drops the line).
std::string EachLine(const std::string& recording, const std::string& prefix,
                     const std::function<std::string(const std::string&)>& edit) {
    std::string out;
    for (const std::string& line : Lines(recording))
        if (line.rfind(prefix, 0) != 0)
            out += line + "\n";
        else if (std::string e = edit(line); !e.empty())
            out += e + "\n";
    return out;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string Unwords(const std::vector<std::string>& w) {
    std::string out;
    for (const std::string& s : w) out += (out.empty() ? "" : " ") + s;
    return out;
}

// The recorded host times (t lines) made over by f(index, ms).
std::string Retimed(const std::string& recording,
                    const std::function<long long(std::size_t, long long)>& f) {
    std::size_t i = 0;
    return EachLine(recording, "t ", [&](const std::string& line) {
        auto w = Words(line);
        w[2] = std::to_string(f(i++, std::stoll(w[2])));
        return Unwords(w);
    });
}

std::size_t CountLines(const std::string& recording, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& line : Lines(recording)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The long game of the replay suite: pieces come to rest all over the well.
TEST(VerifierFingerprint, NoHarmlessEditChangesAGamesFingerprint) {
    const std::string rec = Replay("long_game.rec");
    const server::Verdict original = Verify(rec);
    ASSERT_TRUE(original.verified) << original.reason;
    ASSERT_EQ(original.games.size(), 1u);
    const std::string& fingerprint = original.games[0].fingerprint;
    EXPECT_EQ(fingerprint.size(), 64u);
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos) << fingerprint;

    // A key the game reads and ignores (x), in the middle of the game.
    const auto keys = Lines(rec);
    const std::size_t firstKey = Find(keys, "k ");
    const std::uint64_t middle = std::stoull(Words(keys[firstKey])[1]) + 60000;
    std::string extraKey;
    bool inserted = false;
    for (const std::string& line : keys) {
        const auto w = Words(line);
        if (!inserted && w.size() >= 2 && w[0].size() == 1 && std::isdigit(w[1][0]) != 0 &&
            std::stoull(w[1]) > middle) {
            extraKey += "k " + std::to_string(middle) + " 2d78\n";
            inserted = true;
        }
        extraKey += line + "\n";
    }
    std::string crlf;
    for (const std::string& line : keys) crlf += line + "\r\n";
    const std::size_t times = CountLines(rec, "t ");
    const struct {
        const char* what;
        std::string recording;
    } harmless[] = {
        {"CRLF line ends", crlf},
        {"one t value shifted by 0.5 s",
         Retimed(rec, [&](std::size_t i, long long ms) { return i == times / 2 ? ms + 500 : ms; })},
        {"every t value later by 0.3 s",
         Retimed(rec, [&](std::size_t, long long ms) { return ms + 300; })},
        {"the v lines dropped", EachLine(rec, "v ", [](const std::string&) { return ""; })},
        {"the c epoch changed", EachLine(rec, "c ",
                                         [](const std::string& line) {
                                             auto w = Words(line);
                                             w[2] = std::to_string(std::stoll(w[2]) + 86400 * 365);
                                             return Unwords(w);
                                         })},
        {"an extra key the game ignores", extraKey},
    };
    ASSERT_TRUE(inserted);
    for (const auto& c : harmless) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.recording, rec);
        const server::Verdict v = Verify(c.recording);
        EXPECT_TRUE(v.verified) << v.reason;
        EXPECT_FALSE(v.serverFault);
        EXPECT_EQ(Fingerprints(v), Fingerprints(original));
    }
}

TEST(VerifierFingerprint, DifferentGamesHaveDifferentFingerprints) {
    // The same player's same moves on another day: other pieces, another game.
    const std::string script = ReplayScript("long_game.txt");
    const server::Verdict today = Verify(Recorded(script));
    const server::Verdict tomorrow = Verify(Recorded(script, {"--epoch", "1767312000"}));
    ASSERT_TRUE(today.verified && tomorrow.verified) << today.reason << tomorrow.reason;
    ASSERT_EQ(today.games.size(), 1u);
    ASSERT_EQ(tomorrow.games.size(), 1u);
    EXPECT_NE(today.games[0].fingerprint, tomorrow.games[0].fingerprint);
    // And the game of the replay suite's zone sets, one game a set: none alike.
    const server::Verdict zones = Verify(Replay("game_zones.rec"));
    ASSERT_TRUE(zones.verified) << zones.reason;
    std::vector<std::string> all = Fingerprints(zones);
    all.push_back(today.games[0].fingerprint);
    all.push_back(tomorrow.games[0].fingerprint);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// The long game's script with the host stopped for ms (the runner's stall) after each of the
// script's lines at these fractions of it.
std::string WithStalls(const std::vector<std::pair<double, int>>& stalls) {
    auto lines = Lines(ReplayScript("long_game.txt"));
    const std::size_t n = lines.size();
    for (auto it = stalls.rbegin(); it != stalls.rend(); ++it)
        lines.insert(lines.begin() +
                         static_cast<std::ptrdiff_t>(static_cast<double>(n) * it->first),
                     "stall " + std::to_string(it->second));
    return Join(lines);
}

// Honest sessions on a busy machine: the host stops now and then, the game with it.
TEST(VerifierClock, SessionsOfABusyHostVerify) {
    const std::string rec = Replay("long_game.rec");
    const std::size_t times = CountLines(rec, "t ");
    const struct {
        const char* what;
        std::string recording;
    } cases[] = {
        {"the host stalled 3, 5 and 4 s",
         Recorded(WithStalls({{0.3, 3000}, {0.5, 5000}, {0.7, 4000}}))},
        {"the host stalled 4 s five times",
         Recorded(WithStalls({{0.15, 4000}, {0.3, 4000}, {0.45, 4000}, {0.6, 4000}, {0.8, 4000}}))},
        // The page after a stall: the game's clock catches up with the host's, faster for a while.
        {"a page's catch-up after a 4 s stall",
         Retimed(rec,
                 [&](std::size_t i, long long ms) {
                     const std::size_t at = times / 3;
                     if (i < at) return ms;
                     const long long behind = 4000 - 100 * static_cast<long long>(i - at);
                     return ms + std::max(0LL, behind);
                 })},
        {"a tab throttled for a minute",
         Retimed(rec,
                 [&](std::size_t i, long long ms) { return i < times / 2 ? ms : ms + 60000; })},
        // Hiccups too short to be stalls, now and then: within 1 ms in 20.
        {"a 60 ms hiccup at every other input",
         Retimed(rec, [&](std::size_t i,
                          long long ms) { return ms + 60 * static_cast<long long>(i / 2); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const server::Verdict v = Verify(c.recording);
        EXPECT_TRUE(v.verified) << v.reason;
        EXPECT_FALSE(v.serverFault);
    }
}

// What a slowed clock gives a player: more real time for each piece, all along.
TEST(VerifierClock, SlowedSessionsAreRefused) {
    const std::string rec = Replay("long_game.rec");
    const long long from = 20000; // ms of the recorded clock: the game is under way
    const struct {
        const char* what;
        std::string recording;
    } cases[] = {
        {"half speed", Retimed(rec, [](std::size_t, long long ms) { return ms * 2; })},
        {"90 % speed after 20 s",
         Retimed(rec, [&](std::size_t,
                          long long ms) { return ms < from ? ms : from + (ms - from) * 10 / 9; })},
        // Half speed made of stalls: each gap between inputs a little longer than the last.
        {"300 ms lost between every two inputs",
         Retimed(rec,
                 [](std::size_t i, long long ms) { return ms + 300 * static_cast<long long>(i); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const server::Verdict v = Verify(c.recording);
        EXPECT_FALSE(v.verified);
        EXPECT_FALSE(v.serverFault);
        EXPECT_NE(v.reason.find("it was played slowed down"), std::string::npos) << v.reason;
    }
}

// A recording of the title screen left alone, with its end moved on by idleHours of the title
// screen's steps (it stays as it is, so the recording is still a whole one).
std::string IdleRecording(std::uint64_t idleHours) {
    const std::string rec = Recorded("wait 20000\n");
    const std::uint64_t steps = idleHours * 3600 * 1000000 / 640;
    std::string out;
    for (const std::string& line : Lines(rec)) {
        auto w = Words(line);
        if (w.size() == 3 && (w[0] == "q" || w[0] == "end" || w[0] == "t")) {
            w[1] = std::to_string(std::stoull(w[1]) + steps);
            if (w[0] == "t") w[2] = std::to_string(std::stoull(w[2]) + idleHours * 3600000);
        }
        out += Unwords(w) + "\n";
    }
    return out;
}

TEST(VerifierBounds, ASessionPastFourHoursOfPlayIsRefusedUnplayed) {
    const auto start = std::chrono::steady_clock::now();
    const server::Verdict v = Verify(IdleRecording(200));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ bench    ] a 200-hour idle recording: %.2f s of wall time, %lld ms of CPU\n",
                seconds, static_cast<long long>(v.cpuMs));
    EXPECT_FALSE(v.verified);
    EXPECT_FALSE(v.serverFault);
    EXPECT_NE(v.reason.find("more than 4 hours of play"), std::string::npos) << v.reason;
    EXPECT_LT(v.cpuMs, 5000);
}

TEST(VerifierBounds, TheCpuLimitIsNamedInTheVerdict) {
    // Hours of the title screen need more than a second of CPU to replay.
    const server::Verdict v = Verify(IdleRecording(3), 1);
    std::printf("[ bench    ] 3 hours of the title screen under a 1 s limit: %lld ms of CPU\n",
                static_cast<long long>(v.cpuMs));
    // The cap on play time keeps the longest recording near a second of CPU: a fast machine
    // (or compiler) replays it within the limit, and then there is nothing to name.
    if (v.verified)
        GTEST_SKIP() << "this build replays 3 hours of the title screen in " << v.cpuMs
                     << " ms of CPU, within the 1 s limit";
    EXPECT_FALSE(v.verified);
    EXPECT_FALSE(v.serverFault);
    EXPECT_NE(v.reason.find("it needed more than 1 s of the server's CPU"), std::string::npos)
        << v.reason;
}

// The server's own troubles are never a verdict on the recording.
TEST(VerifierFaults, AVerifierThatCannotStartOrIsStoppedFromOutsideIsTheServersFault) {
    server::Limits limits;
    const server::Verdict missing = server::VerifyInChild(
        "/nonexistent/brikfall-verify", BRIKFALL_DATA_DIR, Replay("long_game.rec"), limits);
    EXPECT_TRUE(missing.serverFault);
    EXPECT_FALSE(missing.verified);
    EXPECT_NE(missing.reason.find("could not start a verifier"), std::string::npos)
        << missing.reason;

    // Hours of the title screen, their verifier killed (as a server going away kills it).
    const std::string idle = IdleRecording(3);
    server::Verdict killed;
    std::thread verify([&] { killed = Verify(idle); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t child = 0;
    while (child == 0 && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream stat(ReadFile(e.path().string() + "/stat"));
            std::string pid, comm, state;
            long long ppid = 0;
            stat >> pid >> comm >> state >> ppid;
            if (ppid == getpid() && comm == "(brikfall-verify)") child = std::stoi(pid);
        }
        if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(child, 0) << "no verifier seen";
    kill(child, SIGKILL);
    verify.join();
    EXPECT_TRUE(killed.serverFault);
    EXPECT_FALSE(killed.verified);
    EXPECT_NE(killed.reason.find("stopped from outside (signal 9)"), std::string::npos)
        << killed.reason;
}

// Runs this one test again in a mount namespace of its own (and a user namespace when not root),
// where it may mount a small file system. False when the kernel allows neither.
constexpr const char* kInNamespace = "BRIKFALL_TEST_IN_MOUNT_NAMESPACE";

bool RunInMountNamespace(const std::string& test, int& status) {
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -Urm";
    if (std::system((unshare + " true > /dev/null 2>&1").c_str()) != 0) return false;
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string command =
        std::string(kInNamespace) + "=1 " + unshare + " '" + self + "' --gtest_filter=" + test;
    const int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// A small file system of its own at dir (size as mount takes it), filled up when full.
void MountTmpfs(const std::string& dir, const std::string& size, bool full) {
    umount2(dir.c_str(), MNT_DETACH);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0) << dir;
    if (!full) return;
    std::FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

TEST(VerifierFaults, AFullTemporaryFolderIsTheServersFaultAndTheRunVerifiesOnceThereIsRoom) {
    if (std::getenv(kInNamespace) == nullptr) {
        int status = -1;
        if (!RunInMountNamespace(
                "VerifierFaults."
                "AFullTemporaryFolderIsTheServersFaultAndTheRunVerifiesOnceThereIsRoom",
                status))
            GTEST_SKIP() << "cannot mount a small file system here: neither root nor allowed "
                            "a user namespace (unshare -Urm)";
        EXPECT_EQ(status, 0);
        return;
    }
    const std::string dir = MakeTempDir() + "/tmp";
    fs::create_directory(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    const std::string rec = Replay("long_game.rec");
    const struct {
        const char* what;
        std::string size;
        bool full;
        const char* reason; // empty: verified
    } cases[] = {
        {"a full file system", "256k", true, "could not"},
        {"room for the recording, not for the replay", "1m", false,
         "no room left in the server's scratch folder"},
        {"room again", "64m", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MountTmpfs(dir, c.size, c.full);
        const server::Verdict v = Verify(rec);
        if (*c.reason == 0) {
            EXPECT_TRUE(v.verified) << v.reason;
            EXPECT_FALSE(v.serverFault);
        } else {
            EXPECT_FALSE(v.verified);
            EXPECT_TRUE(v.serverFault);
            EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
            EXPECT_NE(v.reason.find("(try again later)"), std::string::npos) << v.reason;
        }
    }
    umount2(dir.c_str(), MNT_DETACH);
}

} // namespace

// The hall when its own machinery fails: a full disk under the database, the server killed in
// the middle of a burst or of a verification. Whatever happens, every 2xx answer is a stored
// run, no run is lost or given twice, and no fault of the server's becomes a verdict.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

std::vector<std::string> StoreArgs(const std::string& store) {
    if (store == "postgresql") return {"--db", FreshPostgresDatabase()};
    return {};
}

class Faults : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql" && PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
        args = StoreArgs(GetParam());
    }
    std::string dir = MakeTempDir();
    std::vector<std::string> args;
};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Waits until the log holds the text (30 s at most).
bool WaitForLog(const ServerProcess& server, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (server.Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A server killed while it verifies a run (three times over) leaves the run to the next server,
// which takes it back at once (not after the lease) and verifies it: its deaths are no verdict.
TEST_P(Faults, ARunWhoseServerWasKilledMidVerificationIsVerifiedByTheNextOne) {
    long long id = -1;
    for (int kill = 1; kill <= 3; ++kill) {
        // The lease is the default 300 s: only the takeover can make this quick.
        ServerProcess doomed(With(args, {"--test-hold-ms", "60000"}), dir);
        if (kill == 1) {
            auto res = doomed.Client()->Post(
                "/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 202) << res->body;
            id = RunId(res->body);
        }
        // Every kill finds the run at its first attempt: the dead servers' are not counted.
        ASSERT_TRUE(WaitForLog(doomed, "run=" + std::to_string(id) + " attempt=1"))
            << "kill " << kill << ":\n"
            << doomed.Log();
        doomed.Kill();
    }
    const auto start = std::chrono::steady_clock::now();
    ServerProcess next(args, dir);
    const std::string run = WaitForVerdict(*next.Client(), id);
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run << next.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_NE(next.Log().find("kind=housekeeping reclaimed=1"), std::string::npos) << next.Log();
}

// Submissions racing a SIGKILL: every one answered 2xx is there after the restart, each id
// answered once, and all of them verified.
TEST_P(Faults, EveryRunAnsweredBeforeAKillIsThereAfterTheRestart) {
    const std::vector<std::string> fast = {"--submits-per-minute", "100000", "--submit-burst",
                                           "100000"};
    std::set<long long> ids;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    {
        ServerProcess server(With(args, fast), dir);
        std::thread burst([&] {
            auto client = server.Client();
            client->set_connection_timeout(2, 0);
            for (int i = 0; i < 200 && !done; ++i) {
                auto res = client->Post("/api/v1/runs",
                                        SubmissionBody("Zed", kKey, Variant(RecordedSession(), i)),
                                        "text/plain");
                if (!res) break; // the server is gone
                EXPECT_EQ(res->status, 202) << res->body;
                if (res->status == 202) {
                    EXPECT_TRUE(ids.insert(RunId(res->body)).second) << res->body;
                    ++answered;
                }
            }
        });
        // Killed once a few runs are in, in the middle of the burst and of a verification.
        ASSERT_TRUE(WaitForLog(server, "kind=verify-start"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answered < 20 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.Kill();
        done = true;
        burst.join();
    }
    EXPECT_GE(ids.size(), 20u);
    ServerProcess again(With(args, fast), dir);
    auto client = again.Client();
    for (const long long id : ids) {
        const std::string run = WaitForVerdict(*client, id);
        EXPECT_TRUE(Replayed(run)) << id << ": " << run;
    }
    // No run beyond those answered was made, and none twice.
    auto next = client->Post(
        "/api/v1/runs", SubmissionBody("Zed", kKey, Variant(RecordedSession(), 999)), "text/plain");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 202);
    EXPECT_EQ(ids.count(RunId(next->body)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, Faults, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

// A small file system of its own, for the test's length: mounted here when the test may (root),
// else inside a user and mount namespace of the server's own (unshare), reached from here
// through the server's /proc/PID/root.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        std::filesystem::create_directories(path);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m") == 0;
        if (!mounted_ && std::system("unshare -Urm true 2>/dev/null") == 0)
            wrapper_ = {"unshare",
                        "-Urm",
                        "sh",
                        "-c",
                        "mount -t tmpfs -o size=4m tmpfs \"$0\" && exec \"$@\"",
                        path};
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Usable() const { return mounted_ || !wrapper_.empty(); }
    // What the server is run under: nothing, or the namespace that mounts the disk.
    const std::vector<std::string>& Wrapper() const { return wrapper_; }
    // The disk as this process reaches it, the server being the process given.
    std::string Path(const ServerProcess& server) const {
        return mounted_ ? path_ : "/proc/" + std::to_string(server.Pid()) + "/root" + path_;
    }
    // Fills what is left with a file.
    static void Fill(const std::string& path) {
        std::FILE* f = std::fopen((path + "/filler").c_str(), "wb");
        if (f == nullptr) return;
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
               std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    static void Free(const std::string& path) { std::filesystem::remove(path + "/filler"); }

  private:
    std::string path_;
    bool mounted_ = false;
    std::vector<std::string> wrapper_;
};

constexpr const char* kNoDisk =
    "cannot mount a tmpfs here: neither root nor unprivileged user namespaces (unshare -Urm)";

// A full disk under hall.db: submissions are answered 503 (to be tried again) or 202, every 202
// is a run the hall then shows, no id is answered twice; once space is freed, they go in again.
TEST(FullDisk, SubmissionsOnAFullDiskAre503AndEvery202IsKept) {
    const std::string dir = MakeTempDir();
    SmallDisk disk(dir + "/db");
    if (!disk.Usable()) GTEST_SKIP() << kNoDisk;
    ServerProcess server({"--db", dir + "/db/hall.db", "--workers", "0", "--submits-per-minute",
                          "100000", "--submit-burst", "100000"},
                         dir, disk.Wrapper());
    auto client = server.Client();
    SmallDisk::Fill(disk.Path(server));
    std::set<long long> ids;
    int unavailable = 0;
    for (int i = 0; i < 12; ++i) {
        auto res =
            client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, Variant(RecordedSession(), i)),
                         "text/plain");
        ASSERT_TRUE(res);
        ASSERT_TRUE(res->status == 503 || res->status == 202) << res->status << " " << res->body;
        if (res->status == 503) {
            ++unavailable;
            EXPECT_EQ(res->get_header_value("Retry-After"), "5");
            EXPECT_EQ(res->body, "{\"error\":\"the hall is unavailable, try again later\"}");
            continue;
        }
        EXPECT_TRUE(ids.insert(RunId(res->body)).second) << res->body;
    }
    EXPECT_GT(unavailable, 0) << "the disk never filled";
    for (const long long id : ids) {
        auto res = client->Get(("/api/v1/runs/" + std::to_string(id)).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << id;
    }
    EXPECT_NE(server.Log().find("kind=store-error"), std::string::npos);
    SmallDisk::Free(disk.Path(server));
    auto res = client->Post(
        "/api/v1/runs", SubmissionBody("Zed", kKey, Variant(RecordedSession(), 100)), "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 202) << res->body;
    EXPECT_EQ(ids.count(RunId(res->body)), 0u);
    auto run = client->Get(("/api/v1/runs/" + std::to_string(RunId(res->body))).c_str());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 200);
}

// A full scratch folder ($TMPDIR) is the server's fault, not the recording's: the run is never
// refused for anything else; once space is freed it is verified (put back in the queue by the
// server, or, refused so by an earlier server, queued again when sent again).
TEST(FullDisk, AFullScratchFolderIsNoVerdictOnTheRun) {
    const std::string dir = MakeTempDir();
    SmallDisk disk(dir + "/tmp");
    if (!disk.Usable()) GTEST_SKIP() << kNoDisk;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string saved = tmpdir ? tmpdir : "";
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    ServerProcess server({}, dir, disk.Wrapper());
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    SmallDisk::Fill(disk.Path(server));
    auto client = server.Client();
    const std::string body = SubmissionBody("Zed", kKey, RecordedSession());
    auto res = client->Post("/api/v1/runs", body, "text/plain");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202);
    const long long id = RunId(res->body);
    // Either put back in the queue, or (a verifier that tells no fault apart) refused as such.
    std::string run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end &&
           server.Log().find("result=requeued") == std::string::npos) {
        run = client->Get(("/api/v1/runs/" + std::to_string(id)).c_str())->body;
        if (run.find("\"status\":\"refused\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool refused = run.find("\"status\":\"refused\"") != std::string::npos;
    if (refused) {
        EXPECT_NE(run.find("(try again later)\""), std::string::npos) << run;
    } else {
        EXPECT_NE(server.Log().find("result=requeued"), std::string::npos) << server.Log();
    }
    SmallDisk::Free(disk.Path(server));
    if (refused) {
        auto again = client->Post("/api/v1/runs", body, "text/plain");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 202) << again->body;
        EXPECT_EQ(RunId(again->body), id);
    }
    run = WaitForVerdict(*client, id);
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run << server.Log();
}

// A private PostgreSQL cluster of the test's own (scripts/start-postgres.sh), to stop and start
// again without disturbing the other tests' cluster.
class PrivateCluster {
  public:
    PrivateCluster() {
        const std::string out = Run("");
        const std::size_t eol = out.find('\n');
        if (out.rfind("postgresql://", 0) != 0 || eol == std::string::npos) return;
        url_ = out.substr(0, eol);
        dir_ = out.substr(eol + 1, out.find('\n', eol + 1) - eol - 1);
    }
    ~PrivateCluster() {
        if (!dir_.empty()) Run("stop " + dir_);
    }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;
    const std::string& Url() const { return url_; }
    void Halt() { Run("halt " + dir_); }
    void Resume() { Run("resume " + dir_); }

  private:
    static std::string Run(const std::string& args) {
        const std::string command = std::string("bash ") + BRIKFALL_SOURCE_DIR +
                                    "/scripts/start-postgres.sh " + args + " 2>/dev/null";
        std::string out;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
            ::pclose(p);
        }
        return out;
    }
    std::string url_, dir_;
};

// PostgreSQL stopped and started again under a running hall: while it is down every answer that
// needs it is 503 (never a name taken, a run not found or an empty board), and the first
// requests after it is back are answered from it, on connections made afresh.
TEST(DatabaseOutage, PostgresStoppedAndRestartedIsNeverTakenForAnAnswer) {
    PrivateCluster cluster;
    if (cluster.Url().empty())
        GTEST_SKIP() << "PostgreSQL is not installed here (scripts/start-postgres.sh)";
    const std::string dir = MakeTempDir();
    ServerProcess server(
        {"--db", cluster.Url(), "--submits-per-minute", "100000", "--submit-burst", "100000"}, dir);
    auto client = server.Client();
    auto first =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 202);
    ASSERT_NE(WaitForVerdict(*client, 1).find("\"status\":\"verified\""), std::string::npos);
    const std::string board =
        "/api/v1/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";
    const std::string before = client->Get(board.c_str())->body;
    ASSERT_NE(before.find("\"run\":1,"), std::string::npos) << before;

    // Each new name is a new player: only a store that lies could call it taken.
    int serial = 0;
    auto submit = [&] {
        ++serial;
        return client->Post("/api/v1/runs",
                            SubmissionBody("New" + std::to_string(serial),
                                           std::string(32, static_cast<char>('a' + serial % 26)),
                                           Variant(RecordedSession(), serial)),
                            "text/plain");
    };
    cluster.Halt();
    for (const std::string& path :
         {std::string("/api/v1/runs/1"), board, std::string("/runs/1"), std::string("/healthz")}) {
        auto res = client->Get(path.c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 503) << path << ": " << res->body;
    }
    for (int i = 0; i < 4; ++i) {
        auto res = submit();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503) << res->body;
        EXPECT_EQ(res->get_header_value("Retry-After"), "5");
    }
    cluster.Resume();
    std::set<long long> ids;
    for (int i = 0; i < 8; ++i) {
        auto res = submit();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 202) << res->body;
        EXPECT_TRUE(ids.insert(RunId(res->body)).second) << res->body;
    }
    auto run = client->Get("/api/v1/runs/1");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 200) << run->body;
    // The board read afresh (the new runs may be on it by now), never a copy of a failure.
    const std::string after = client->Get(board.c_str())->body;
    EXPECT_NE(after.find("\"run\":1,"), std::string::npos) << after;
    EXPECT_EQ(client->Get("/healthz")->status, 200);
    for (const long long id : ids) EXPECT_TRUE(Replayed(WaitForVerdict(*client, id))) << id;
}

} // namespace

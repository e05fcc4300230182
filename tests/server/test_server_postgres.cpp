// The hall of fame spread over processes on one PostgreSQL: API processes that keep nothing, and
// workers that take runs one at a time and can die at any moment.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <thread>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

class Cluster : public testing::Test {
  protected:
    void SetUp() override {
        if (PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL "
                            "(scripts/test.sh starts a private cluster when PostgreSQL is "
                            "installed)";
        db = FreshPostgresDatabase();
    }
    std::string dir = MakeTempDir();
    std::string db;
};

// "run=ID result=verified|refused kept=yes" lines (a verdict stored: the variants after the first
// are refused as copies of its game) of the logs, per run.
std::map<long long, int> VerifiedLines(const std::string& logs) {
    std::map<long long, int> count;
    static const std::regex line("run=([0-9]+) result=[a-z]+ kept=yes");
    for (std::sregex_iterator it(logs.begin(), logs.end(), line), end; it != end; ++it)
        ++count[std::atoll((*it)[1].str().c_str())];
    return count;
}

TEST_F(Cluster, TwoApiProcessesAndTwoWorkersVerifyEveryRunOnce) {
    const int runs =
        std::getenv("BRIKFALL_TEST_RUNS") ? std::atoi(std::getenv("BRIKFALL_TEST_RUNS")) : 200;
    const std::vector<std::string> api{
        "--db", db, "--workers", "0", "--submits-per-minute", "100000", "--submit-burst", "100000"};
    ServerProcess a(api, dir), b(api, dir);
    ServerProcess w1({"worker", "--db", db}, dir), w2({"worker", "--db", db}, dir);
    // Submissions from four clients at once, half to each API process.
    std::vector<long long> ids(static_cast<std::size_t>(runs), -1);
    std::vector<std::thread> clients;
    clients.reserve(4);
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&, c] {
            auto client = (c % 2 == 0 ? a : b).Client();
            for (int i = c; i < runs; i += 4) {
                auto res = client->Post("/api/v1/runs",
                                        SubmissionBody("Zed", kKey, Variant(RecordedSession(), i)),
                                        "text/plain");
                if (res && res->status == 202) ids[static_cast<std::size_t>(i)] = RunId(res->body);
            }
        });
    for (std::thread& t : clients) t.join();
    auto client = a.Client();
    for (int i = 0; i < runs; ++i) {
        ASSERT_GT(ids[static_cast<std::size_t>(i)], 0) << "submission " << i;
        const std::string run = WaitForVerdict(*client, ids[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(Replayed(run)) << run;
    }
    const std::map<long long, int> verified = VerifiedLines(w1.Log() + w2.Log());
    EXPECT_EQ(verified.size(), static_cast<std::size_t>(runs));
    for (const auto& [id, n] : verified) EXPECT_EQ(n, 1) << "run " << id;
    // Both workers took a share.
    EXPECT_FALSE(VerifiedLines(w1.Log()).empty());
    EXPECT_FALSE(VerifiedLines(w2.Log()).empty());
    const std::string board = b.Client()->Get("/api/v1/boards")->body;
    // Every variant is one game: it is listed once, whichever worker verified it first.
    EXPECT_NE(board.find("\"games\":1,"), std::string::npos) << board;
}

// A worker that dies holding a run: the next worker to start on the same machine takes it back
// at once, without counting the dead one's attempt; elsewhere the lease ends first.
TEST_F(Cluster, ARunWhoseWorkerDiedIsTakenAgain) {
    ServerProcess api({"--db", db, "--workers", "0"}, dir);
    auto client = api.Client();
    ServerProcess doomed({"worker", "--db", db, "--test-hold-ms", "60000"}, dir);
    auto res =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(res);
    const long long id = RunId(res->body);
    for (int i = 0; i < 200 && doomed.Log().find("kind=verify-start") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(doomed.Log().find("run=" + std::to_string(id) + " attempt=1"), std::string::npos);
    doomed.Kill();
    EXPECT_NE(client->Get(("/api/v1/runs/" + std::to_string(id)).c_str())->body.find("running"),
              std::string::npos);
    ServerProcess rescuer({"worker", "--db", db}, dir);
    const std::string run = WaitForVerdict(*client, id);
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run;
    EXPECT_NE(rescuer.Log().find("run=" + std::to_string(id) + " attempt=1"), std::string::npos)
        << rescuer.Log();
    EXPECT_EQ(VerifiedLines(rescuer.Log()).at(id), 1);
}

} // namespace

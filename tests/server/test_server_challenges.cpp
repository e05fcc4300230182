// The daily challenge end to end: the real server on SQLite and PostgreSQL hands out each day's
// challenge, and puts on its board only the runs whose first game played it and that came in
// its time; sessions are recorded by the headless runner, as a player's would be.
#include "headless_run.h"
#include "server/server_challenges.h"
#include "server/server_verify.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using Json = nlohmann::json;

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";
// The zone set shipped as BOARDS.DAT, as the boards key it.
const std::string kStandardZones =
    "8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

Json Parse(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// The first game a session's verifier reports (the server's own verifier, as the hall runs it).
server::Game FirstGame(const std::string& recording) {
    const server::Verdict v =
        server::VerifyInChild(BRIKFALL_VERIFY, BRIKFALL_DATA_DIR, recording, server::Limits{});
    if (!v.verified || v.games.empty()) throw std::runtime_error("not verified: " + v.reason);
    return v.games.front();
}

// A game chosen through the menus (PLAY, the piece set, the first zone typed over the field's
// "1"), played for playMs and given up; then, past a record's question, the session's snapshot
// (`mark NAME`), and on through the game's end screens.
std::string GameScript(int pieceSet, int startZone, int playMs, const std::string& mark) {
    return "idle\nkey 1\nidle\nkey " + std::to_string(pieceSet) + "\nidle\nkey Del\nidle\ntype " +
           std::to_string(startZone) + "\nidle\nkey Enter\nwait " + std::to_string(playMs) +
           "\nkey Esc\nidle\nmark " + mark + "\nkey Enter\nidle\n";
}

// The snapshots the script marks, its first game's pieces seeded with seed; the folder they are
// in. The game seeds its pieces from the calendar's seconds when the game starts, and the
// headless runner's calendar starts at --epoch: a first run tells how many seconds the script
// spends before its first game (the seed the verifier reads back from the first snapshot, less
// the epoch), a second starts that much before the seed. Snapshots (the session so far, as the
// page sends it) rather than the session's end: a game that reaches the high scores asks for a
// name, and the script need not know. Once the game plays a challenge itself
// (brikfall-headless --challenge FILE), this is where that goes instead.
std::string RecordWithSeed(const std::string& script, const std::string& firstMark,
                           std::uint32_t seed) {
    constexpr std::uint32_t kProbeEpoch = 1000000000;
    const std::string probe = MakeTempDir();
    RunHeadless(script, {"--epoch", std::to_string(kProbeEpoch), "--record", probe + "/all.rec",
                         "--snapshots", probe});
    const std::uint32_t before =
        FirstGame(ReadFile(probe + "/" + firstMark + ".rec")).seed - kProbeEpoch;
    if (seed < before) throw std::runtime_error("no epoch reaches seed " + std::to_string(seed));
    std::string dir = MakeTempDir();
    RunHeadless(script, {"--epoch", std::to_string(seed - before), "--record", dir + "/all.rec",
                         "--snapshots", dir});
    return dir;
}

// A session of one game with the challenge's choices, unless told otherwise.
std::string ChallengeSession(const Json& c, int playMs, int zoneShift = 0,
                             std::uint32_t seedShift = 0) {
    const int set = c["piece_set"] == "standard" ? 1 : c["piece_set"] == "extended" ? 2 : 3;
    const int zone = (c["start_zone"].get<int>() - 1 + zoneShift) % server::kMenuZones + 1;
    std::string recording = ReadFile(RecordWithSeed(GameScript(set, zone, playMs, "one"), "one",
                                                    c["seed"].get<std::uint32_t>() + seedShift) +
                                     "/one.rec");
    const server::Game first = FirstGame(recording);
    EXPECT_EQ(first.pieceSet, set);
    EXPECT_EQ(first.firstZone, zone);
    EXPECT_EQ(first.seed, c["seed"].get<std::uint32_t>() + seedShift);
    return recording;
}

// n sessions of the challenge, each played longer than the one before and each with another
// score: other games (the challenge gives everyone the same pieces, so sessions played alike
// would be one game, listed once). A game left alone ends when the well fills, sooner in some
// zones than others, so the lengths are tried until the scores differ.
std::vector<std::string> Tries(const Json& c, std::size_t n) {
    std::vector<std::string> out;
    std::set<std::int64_t> scores;
    for (int ms = 4000; out.size() < n && ms <= 120000; ms += 4000) {
        std::string recording = ChallengeSession(c, ms);
        if (scores.insert(FirstGame(recording).score).second) out.push_back(std::move(recording));
    }
    if (out.size() < n) throw std::runtime_error("the challenge gives too few scores");
    return out;
}

std::string StoreName(const std::string& store) {
    return store;
}

class Challenges : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (PostgresUrl().empty())
                GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
            db = FreshPostgresDatabase();
            args = {"--db", db};
        } else {
            db = dir + "/hall.db";
        }
        Start();
    }
    void Start() {
        server.reset();
        server = std::make_unique<ServerProcess>(args, dir);
        client = server->Client();
    }
    std::string Get(const std::string& path, int expect = 200) {
        auto res = client->Get(path.c_str());
        EXPECT_TRUE(res) << path;
        if (!res) return "";
        EXPECT_EQ(res->status, expect) << path << ": " << res->body;
        return res->body;
    }
    Json Challenge(const std::string& day) { return Parse(Get("/api/v1/challenges/" + day)); }
    Json Board(const std::string& day) {
        return Parse(Get("/api/v1/challenges/" + day + "/board"));
    }
    // Submits and waits for the verdict; the run's JSON.
    Json Submit(const std::string& recording, const std::string& name = "Zed",
                const std::string& key = kKey) {
        auto res = client->Post("/api/v1/runs", SubmissionBody(name, key, recording), "text/plain");
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 202) << res->body;
        Json run = Parse(WaitForVerdict(*client, RunId(res->body)));
        EXPECT_EQ(run["status"], "verified") << run.dump();
        return run;
    }
    // Runs SQL on the server's database from outside, as an operator would.
    void Sql(const std::string& sql) {
        if (GetParam() == "postgresql") {
            PGconn* c = PQconnectdb(db.c_str());
            PGresult* r = PQexec(c, sql.c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return;
        }
        sqlite3* c = nullptr;
        sqlite3_open(db.c_str(), &c);
        sqlite3_busy_timeout(c, 10000);
        EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(c);
        sqlite3_close(c);
    }

    std::string dir = MakeTempDir();
    std::string db;
    std::vector<std::string> args;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> client;
};

std::string DayBefore(const std::string& day, int days) {
    std::int64_t n = 0;
    EXPECT_TRUE(server::ParseDay(day, n)) << day;
    return server::DayText(n - days);
}

// Each day has its own challenge, made once: the same after a restart on the same store, for
// today's name and its date alike; a day still to come, a date that does not exist and one
// before the first challenge have none.
TEST_P(Challenges, EachDayHasOneChallengeThatARestartKeeps) {
    const Json today = Challenge("today");
    const std::string day = today["date"];
    const Json yesterday = Challenge(DayBefore(day, 1));
    EXPECT_EQ(Challenge(day), today);
    EXPECT_NE(today["seed"], yesterday["seed"]);
    EXPECT_EQ(yesterday["date"], DayBefore(day, 1));
    for (const Json& c : {today, yesterday}) {
        EXPECT_EQ(c["zone_set"], kStandardZones);
        EXPECT_TRUE(c["piece_set"] == "standard" || c["piece_set"] == "extended" ||
                    c["piece_set"] == "professional")
            << c;
        EXPECT_GE(c["start_zone"].get<int>(), 1);
        EXPECT_LE(c["start_zone"].get<int>(), server::kMenuZones);
        EXPECT_EQ(c["opens"], c["date"].get<std::string>() + "T00:00:00Z");
    }
    EXPECT_EQ(today["closes"], DayBefore(day, -1) + "T00:00:00Z");
    EXPECT_EQ(today["board"], "/api/v1/challenges/" + day + "/board");

    // Today's may be kept until it closes at most; a past day's does not change.
    auto res = client->Get("/api/v1/challenges/today");
    ASSERT_TRUE(res);
    const int age = std::stoi(res->get_header_value("Cache-Control").substr(16));
    EXPECT_EQ(res->get_header_value("Cache-Control").substr(0, 16), "public, max-age=");
    EXPECT_GT(age, 0);
    EXPECT_LE(age, 86400);
    res = client->Get(("/api/v1/challenges/" + DayBefore(day, 1)).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "public, max-age=86400");

    for (const std::string& none :
         {DayBefore(day, -1), DayBefore(day, -400), std::string("2026-02-30"),
          std::string("2025-12-31"), std::string("2026-13-01")}) {
        Get("/api/v1/challenges/" + none, 404);
        Get("/api/v1/challenges/" + none + "/board", 404);
        Get("/challenges/" + none, 404);
    }
    for (const char* malformed : {"2026-1-1", "yesterday", "2026-12-18x", ""})
        Get(std::string("/api/v1/challenges/") + malformed, 404);
    Get("/challenges/" + day + "/board", 404);

    Start();
    EXPECT_EQ(Challenge(day), today);
    EXPECT_EQ(Challenge(DayBefore(day, 1)), yesterday);
    EXPECT_EQ(Challenge("today")["date"].get<std::string>() >= day, true);
}

// A run of today's challenge is on its board and on the ordinary one; each player is listed once,
// with the best of their tries; a run whose first game starts otherwise is on the ordinary board
// alone.
TEST_P(Challenges, RunsInTimeAreOnTheBoardEachPlayersBestOnce) {
    const Json c = Challenge("today");
    const std::string day = c["date"];
    const std::vector<std::string> tries = Tries(c, 3);
    const Json first = Submit(tries[0]);
    EXPECT_EQ(first["challenge"]["date"], day) << first.dump();
    EXPECT_EQ(first["challenge"]["page"], "/challenges/" + day);
    const long long firstId = first["id"];
    const std::string ordinary =
        "/api/v1/boards/" + c["piece_set"].get<std::string>() + "/" + kStandardZones;
    EXPECT_NE(Get(ordinary).find("\"run\":" + std::to_string(firstId) + ","), std::string::npos);
    Json board = Board(day);
    EXPECT_EQ(board["players"], 1);
    ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
    EXPECT_EQ(board["entries"][0]["run"], firstId);
    EXPECT_NE(Get("/runs/" + std::to_string(firstId)).find("href=\"/challenges/" + day + "\""),
              std::string::npos);
    EXPECT_NE(Get("/").find("<a href=\"/challenges/" + day + "\">"), std::string::npos);

    // Another try of the same player, longer, and another player's.
    const Json better = Submit(tries[2]);
    const Json other = Submit(tries[1], "Amy", kOtherKey);
    EXPECT_EQ(better["challenge"]["date"], day);
    EXPECT_EQ(other["challenge"]["date"], day);
    const long long zedScore = std::max(first["games"][0]["score"].get<long long>(),
                                        better["games"][0]["score"].get<long long>());
    const long long zedRun = first["games"][0]["score"].get<long long>() >= zedScore
                                 ? firstId
                                 : better["id"].get<long long>();
    ASSERT_NE(first["games"][0]["score"], better["games"][0]["score"]) << "tries alike";

    // Starts that are not the challenge's: another first zone, another seed.
    const Json zone = Submit(ChallengeSession(c, 20000, 1));
    const Json seed = Submit(ChallengeSession(c, 20000, 0, 1000));
    for (const Json& run : {zone, seed}) {
        EXPECT_FALSE(run.contains("challenge")) << run.dump();
        EXPECT_NE(Get(ordinary).find("\"run\":" + std::to_string(run["id"].get<long long>()) + ","),
                  std::string::npos);
    }

    board = Board(day);
    EXPECT_EQ(board["players"], 2);
    ASSERT_EQ(board["entries"].size(), 2u) << board.dump();
    std::map<std::string, Json> byPlayer;
    for (const Json& e : board["entries"]) byPlayer[e["player"]] = e;
    EXPECT_EQ(byPlayer["ZED"]["run"], zedRun);
    EXPECT_EQ(byPlayer["ZED"]["result"]["score"], zedScore);
    EXPECT_EQ(byPlayer["AMY"]["run"], other["id"]);
    EXPECT_GE(board["entries"][0]["result"]["score"], board["entries"][1]["result"]["score"]);
    EXPECT_EQ(board["entries"][0]["place"], 1);

    const std::string page = Get("/challenges/" + day);
    EXPECT_NE(page.find("2 players"), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"/runs/" + std::to_string(zedRun) + "\""), std::string::npos);
    EXPECT_NE(page.find("href=\"/runs/" + other["id"].dump() + "\""), std::string::npos);
    EXPECT_EQ(page.find("href=\"/runs/" + zone["id"].dump() + "\""), std::string::npos);
}

// A run of a challenge whose time is over (the day before yesterday's closed more than an hour
// ago, whatever the time now) counts for no challenge: it is on the ordinary board alone.
TEST_P(Challenges, ARunAfterItsChallengesTimeIsOnlyOnTheOrdinaryBoard) {
    const std::string day = DayBefore(Challenge("today")["date"], 2);
    const Json c = Challenge(day);
    const Json run = Submit(ChallengeSession(c, 20000));
    EXPECT_FALSE(run.contains("challenge")) << run.dump();
    const Json board = Board(day);
    EXPECT_EQ(board["players"], 0);
    EXPECT_TRUE(board["entries"].empty()) << board.dump();
    EXPECT_NE(Get("/api/v1/boards/" + c["piece_set"].get<std::string>() + "/" + kStandardZones)
                  .find("\"run\":" + run["id"].dump() + ","),
              std::string::npos);
    EXPECT_EQ(Get("/runs/" + run["id"].dump()).find("/challenges/"), std::string::npos);
}

// The page sends its session after each game: the snapshots of one session (the challenge's game
// first) list the player once, under the latest snapshot once the earlier leaves the boards.
TEST_P(Challenges, ASessionsSnapshotsListThePlayerOnce) {
    const Json c = Challenge("today");
    const std::string day = c["date"];
    const int set = c["piece_set"] == "standard" ? 1 : c["piece_set"] == "extended" ? 2 : 3;
    const std::string snapshots =
        RecordWithSeed(GameScript(set, c["start_zone"], 20000, "one") +
                           GameScript(set, 1, 30000, "two") + "key Esc\nidle\n",
                       "one", c["seed"].get<std::uint32_t>());
    const Json one = Submit(ReadFile(snapshots + "/one.rec"));
    EXPECT_EQ(one["challenge"]["date"], day) << one.dump();
    const Json two = Submit(ReadFile(snapshots + "/two.rec"));
    EXPECT_EQ(two["challenge"]["date"], day) << two.dump();
    Json board;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        board = Board(day);
        ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
        EXPECT_EQ(board["players"], 1);
        if (board["entries"][0]["run"] == two["id"]) break;
    }
    EXPECT_EQ(board["entries"][0]["run"], two["id"]) << board.dump();
}

// The store failing while a challenge is read is a fault of ours: 503, to be tried again, never
// a challenge made anew or a day said to have none; the same request answers once it is back.
TEST_P(Challenges, AStoreFailureWhileReadingAChallengeIs503) {
    Sql("ALTER TABLE challenges RENAME TO challenges_away");
    const std::string yesterday = server::DayText(server::DayOf(std::time(nullptr)) - 1);
    for (const std::string& path :
         {std::string("/api/v1/challenges/today"), "/api/v1/challenges/" + yesterday}) {
        auto res = client->Get(path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503) << path << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Retry-After"), "5");
    }
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 503);
    Sql("ALTER TABLE challenges_away RENAME TO challenges");
    const Json today = Challenge("today");
    EXPECT_EQ(today["zone_set"], kStandardZones);
    // And reading the board fails the same way.
    Sql("ALTER TABLE challenge_runs RENAME TO challenge_runs_away");
    Get("/api/v1/challenges/" + today["date"].get<std::string>() + "/board", 503);
    Get("/challenges/" + today["date"].get<std::string>(), 503);
    Sql("ALTER TABLE challenge_runs_away RENAME TO challenge_runs");
    EXPECT_EQ(Board(today["date"])["players"], 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, Challenges, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return StoreName(store.param);
                         });

} // namespace

// The challenge's making, against published vectors: HMAC-SHA256 (RFC 4231, cases 1 and 2) and
// dates as days.
TEST(ChallengeMaking, HmacAndDaysAreRight) {
    EXPECT_EQ(server::HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(server::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than a block is hashed first (case 6).
    EXPECT_EQ(server::HmacSha256Hex(std::string(131, '\xaa'),
                                    "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    struct Case {
        const char* text;
        bool valid;
        std::int64_t day;
    };
    for (const Case& c : std::vector<Case>{{"1970-01-01", true, 0},
                                           {"2026-12-18", true, 20805},
                                           {"2024-02-29", true, 19782},
                                           {"2025-02-29", false, 0},
                                           {"2026-04-31", false, 0},
                                           {"2026-00-10", false, 0},
                                           {"2026-12-1a", false, 0},
                                           {"2026/12/18", false, 0}}) {
        std::int64_t day = -1;
        EXPECT_EQ(server::ParseDay(c.text, day), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(day, c.day) << c.text;
            EXPECT_EQ(server::DayText(day), c.text);
        }
    }
    EXPECT_EQ(server::DayOf(20805LL * 86400 + 86399), 20805);
}

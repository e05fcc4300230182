// Zone sets the players designed: the server keeps each set a verified game played, under the
// hash its board is named by, and offers it for download from that board, on SQLite and on
// PostgreSQL.
#include "headless_run.h"
#include "server/server_verify.h"
#include "server_process.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

class ZoneSets : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (PostgresUrl().empty())
                GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
            db = FreshPostgresDatabase();
        } else {
            db = dir + "/hall.db";
        }
    }
    std::vector<std::string> Args() const { return {"--db", db}; }
    // SQL run on the store behind the server's back (an older schema, a look at a table).
    void Sql(const std::string& sql) const {
        if (GetParam() == "postgresql") {
            PGconn* c = PQconnectdb(db.c_str());
            PGresult* r = PQexec(c, sql.c_str());
            EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQresultErrorMessage(r);
            PQclear(r);
            PQfinish(c);
        } else {
            sqlite3* c = nullptr;
            sqlite3_open(db.c_str(), &c);
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "");
            sqlite3_free(error);
            sqlite3_close(c);
        }
    }
    std::string dir = MakeTempDir();
    std::string db;
};

// The session of zones_save.txt (a set designed and saved as A1.ZNE), then a game on it given
// up at once; the folder it played in holds A1.ZNE as the game saved it.
const HeadlessResult& SavedSetSession() {
    static const HeadlessResult run = [] {
        std::string script = ScriptText("zones_save.txt");
        script = script.substr(0, script.rfind("key Esc")); // not quit: play the set
        script += "idle\nkey 1\nidle\nkey 1\nidle\nkey Enter\nwait 300\nkey Esc\nwait 4000\n"
                  "key Enter\nidle\nkey Enter\nidle\nkey Esc\nidle\nkey Esc\n";
        HeadlessResult r = RunHeadless(script, {"--record", "saved.rec"});
        EXPECT_EQ(r.status, 0) << r.output;
        return r;
    }();
    return run;
}

std::string Get(httplib::Client& client, const std::string& path, int expect = 200,
                httplib::Headers* headers = nullptr) {
    auto res = client.Get(path.c_str());
    EXPECT_TRUE(res) << path;
    if (!res) return "";
    EXPECT_EQ(res->status, expect) << path << ": " << res->body;
    if (headers != nullptr) *headers = res->headers;
    return res->body;
}

// The zone set hash of the run's first game.
std::string ZoneHash(const std::string& runJson) {
    static const std::regex set("\"zone_set\":\"([0-9a-f]{64})\"");
    std::smatch m;
    return std::regex_search(runJson, m, set) ? m[1].str() : std::string();
}

TEST_P(ZoneSets, ADesignedSetIsKeptWithItsRunAndOfferedOnItsBoard) {
    ServerProcess server(Args(), dir);
    auto client = server.Client();
    const std::string saved = ReadFile(SavedSetSession().dir + "/saved.rec");
    const std::string savedFile = ReadFile(SavedSetSession().dir + "/A1.ZNE");
    ASSERT_FALSE(savedFile.empty());
    struct Case {
        const char* what;
        std::string recording;
        std::string fileName; // empty: named after its hash
        std::string bytes;    // empty: not checked
    };
    const std::vector<Case> cases{
        {"saved as A1", saved, "A1.ZNE", savedFile},
        // Designed and played without being saved: the set the game held.
        {"never saved",
         ReadFile(std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/game_zones.rec"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto posted =
            client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, c.recording), "text/plain");
        ASSERT_TRUE(posted);
        const std::string run = WaitForVerdict(*client, RunId(posted->body));
        ASSERT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run;
        const std::string hash = ZoneHash(run);
        ASSERT_EQ(hash.size(), 64u) << run;
        EXPECT_NE(run.find("\"zone_set_name\":\"designed " + hash.substr(0, 12) + "\""),
                  std::string::npos)
            << run;

        std::string name = c.fileName;
        if (name.empty()) {
            name = "Z" + hash.substr(0, 7) + ".ZNE";
            for (char& ch : name) ch = static_cast<char>(std::toupper(ch));
        }
        httplib::Headers headers;
        const std::string file = Get(*client, "/zonesets/" + hash, 200, &headers);
        EXPECT_EQ(headers.find("Content-Disposition")->second,
                  "attachment; filename=\"" + name + "\"");
        if (!c.bytes.empty()) {
            EXPECT_EQ(file, c.bytes);
        }
        // A zone file as the game reads one: the count, then 300 bytes a zone.
        ASSERT_GE(file.size(), 2u);
        const std::size_t zones = static_cast<unsigned char>(file[0]) |
                                  static_cast<std::size_t>(static_cast<unsigned char>(file[1]))
                                      << 8;
        EXPECT_EQ(file.size(), 2 + zones * 300);

        const std::string json = Get(*client, "/api/v1/zonesets/" + hash);
        EXPECT_NE(json.find("\"file_name\":\"" + name + "\",\"zones\":" + std::to_string(zones)),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"download\":\"/zonesets/" + hash + "\""), std::string::npos);
        const std::string board = "/boards/standard/" + hash;
        EXPECT_NE(Get(*client, board)
                      .find("<a href=\"/zonesets/" + hash + "\" download=\"" + name +
                            "\">download " + name + "</a>"),
                  std::string::npos);
        EXPECT_NE(Get(*client, "/api/v1" + board).find("\"zone_set_file\":{\"zone_set\":\"" + hash),
                  std::string::npos);
    }

    // The shipped sets are the game's own: no download, and their boards offer none.
    const std::string standard = "8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";
    Get(*client, "/zonesets/" + standard, 404);
    Get(*client, "/zonesets/" + std::string(64, 'g'), 404);
    EXPECT_EQ(Get(*client, "/api/v1/boards/standard/" + standard).find("zone_set_file"),
              std::string::npos);

    // Hidden, the first set is no longer offered; deleted, it is gone from the store.
    const std::string first = ZoneHash(Get(*client, "/api/v1/runs/1"));
    std::vector<std::string> hide{"hide", "1"}, del{"delete", "1"};
    for (auto* a : {&hide, &del}) a->insert(a->end(), {"--db", db});
    EXPECT_EQ(RunServerCommand(hide, dir), 0);
    Get(*client, "/zonesets/" + first, 404);
    Get(*client, "/api/v1/zonesets/" + first, 404);
    EXPECT_EQ(RunServerCommand(del, dir), 0);
    server.Stop();
    if (GetParam() == "sqlite") {
        sqlite3* c = nullptr;
        sqlite3_open(db.c_str(), &c);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(c, "SELECT count(*) FROM zone_sets", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), 1); // the never-saved set's run remains
        sqlite3_finalize(s);
        sqlite3_close(c);
    }
}

// A store made before zone sets were kept is brought up to date on start, its runs intact.
TEST_P(ZoneSets, AnOlderStoreIsMigratedOnStart) {
    {
        ServerProcess server(Args(), dir);
        auto client = server.Client();
        auto posted = client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()),
                                   "text/plain");
        ASSERT_TRUE(posted);
        ASSERT_NE(WaitForVerdict(*client, 1).find("verified"), std::string::npos);
    }
    // As the first version of the schema left it: the later migrations' columns and tables gone.
    Sql("DROP INDEX games_fingerprint; ALTER TABLE games DROP COLUMN fingerprint; DROP INDEX "
        "runs_address; ALTER TABLE runs DROP COLUMN holder; ALTER TABLE runs DROP COLUMN address; "
        "ALTER TABLE runs DROP COLUMN bytes; ALTER TABLE runs DROP COLUMN duplicate_of; ALTER "
        "TABLE runs DROP COLUMN duplicate_player; ALTER TABLE runs DROP COLUMN "
        "recording_dropped; DROP TABLE zone_sets; DROP TABLE generation; DROP INDEX "
        "games_zone_set; DROP TABLE challenge_runs; DROP TABLE challenges; DROP TABLE secrets; "
        "UPDATE schema_version SET version = 1");
    ServerProcess server(Args(), dir);
    auto client = server.Client();
    EXPECT_NE(Get(*client, "/api/v1/runs/1").find("\"status\":\"verified\""), std::string::npos);
    EXPECT_NE(Get(*client, "/api/v1/challenges/today").find("\"seed\":"), std::string::npos);
    const std::string saved = ReadFile(SavedSetSession().dir + "/saved.rec");
    auto posted = client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, saved), "text/plain");
    ASSERT_TRUE(posted);
    const std::string hash = ZoneHash(WaitForVerdict(*client, RunId(posted->body)));
    EXPECT_EQ(Get(*client, "/zonesets/" + hash), ReadFile(SavedSetSession().dir + "/A1.ZNE"));
    // Started again, nothing is applied twice.
    server.Stop();
    ServerProcess again(Args(), dir);
    EXPECT_EQ(Get(*again.Client(), "/zonesets/" + hash),
              ReadFile(SavedSetSession().dir + "/A1.ZNE"));
}

// Boards are served from copies while nothing changed: a change made by another process (a
// worker's verdict, an operator's hide) shows at once on every API process.
using BoardCopies = ZoneSets;

TEST_P(BoardCopies, AChangeByAnyProcessShowsAtOnce) {
    ServerProcess verifying(Args(), dir);
    std::vector<std::string> readOnly = Args();
    readOnly.insert(readOnly.end(), {"--workers", "0"});
    ServerProcess reading(readOnly, dir);
    auto client = reading.Client();
    const std::string board =
        "/api/v1/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";
    const auto entries = [&] {
        const std::string body = Get(*client, board);
        int n = 0;
        for (std::size_t at = body.find("\"place\""); at != std::string::npos;
             at = body.find("\"place\"", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(Get(*client, "/api/v1/boards"), "[]");
    auto posted = verifying.Client()->Post(
        "/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(posted);
    ASSERT_NE(WaitForVerdict(*client, RunId(posted->body)).find("verified"), std::string::npos);
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(entries(), 1);
    EXPECT_NE(Get(*client, "/api/v1/boards"), "[]");
    std::vector<std::string> hide{"hide", "1"};
    hide.insert(hide.end(), {"--db", db});
    EXPECT_EQ(RunServerCommand(hide, dir), 0);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(Get(*client, "/api/v1/boards"), "[]");
}

INSTANTIATE_TEST_SUITE_P(Stores, BoardCopies, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

INSTANTIATE_TEST_SUITE_P(Stores, ZoneSets, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

} // namespace

// What a verifier reports of a designed set is read as untrusted text: only a set whose bytes
// are the zone file its hash names, under a plain zone file name, is taken.
TEST(ZoneSetReport, OnlyASetMatchingItsHashAndAPlainNameIsTaken) {
    const std::string seed =
        ReadFile(std::string(BRIKFALL_SOURCE_DIR) + "/tests/server/report_seed.txt");
    server::Verdict verdict;
    ASSERT_TRUE(server::ParseReport(seed, verdict));
    ASSERT_EQ(verdict.zoneSets.size(), 1u);
    EXPECT_EQ(verdict.zoneSets[0].name, "A1.ZNE");
    EXPECT_EQ(verdict.zoneSets[0].zones, 1);
    EXPECT_EQ(verdict.zoneSets[0].bytes.size(), 302u);

    const std::size_t at = seed.find("zoneset ");
    const std::size_t end = seed.find('\n', at);
    const std::string line = seed.substr(at, end - at);
    const auto with = [&](const std::string& other) {
        return seed.substr(0, at) + other + seed.substr(end);
    };
    const std::string hash = line.substr(8, 64);
    const std::string bytes = line.substr(line.rfind(' ') + 1);
    const auto hex = [](const std::string& text) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) out += {kHex[c >> 4], kHex[c & 15]};
        return out;
    };
    std::string flipped = bytes;
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    std::string many;
    for (int i = 0; i < 17; ++i) many += line + "\n";
    const std::vector<std::pair<const char*, std::string>> refused{
        {"cells that are not the hash's", with("zoneset " + hash + " - " + flipped)},
        {"a byte past the zones", with("zoneset " + hash + " - " + bytes + "00")},
        {"a name with a path", with("zoneset " + hash + " " + hex("../A1.ZNE") + " " + bytes)},
        {"a name in lower case", with("zoneset " + hash + " " + hex("a1.zne") + " " + bytes)},
        {"another kind of file", with("zoneset " + hash + " " + hex("A1.SCO") + " " + bytes)},
        {"odd hex", with("zoneset " + hash + " - " + bytes.substr(1))},
        {"more sets than a session may play", with(many)},
    };
    for (const auto& [what, report] : refused) {
        server::Verdict v;
        EXPECT_FALSE(server::ParseReport(report, v)) << what;
    }
    server::Verdict unnamed;
    ASSERT_TRUE(server::ParseReport(with("zoneset " + hash + " - " + bytes), unnamed));
    EXPECT_EQ(unnamed.zoneSets.at(0).name, "");
}

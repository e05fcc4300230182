// The store itself, on SQLite and on PostgreSQL alike: one schema for both (and for databases made
// by earlier versions), a game held by its first player, the server's own failures never counted
// against a run, and what is kept of refused runs.
#include "headless_run.h"
#include "server/server_schema.h"
#include "server/server_store.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

using server::Game;
using server::SubmitOutcome;

// The columns of every table, in order, with their kind as both databases can say it.
std::string Kind(std::string type) {
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type == "integer" || type == "bigint" || type == "boolean") return "integer";
    if (type == "blob" || type == "bytea") return "bytes";
    return type;
}

std::string SqliteSchema(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    std::string out;
    for (const std::string& t : tables) {
        out += t + ":";
        sqlite3_prepare_v2(db, ("PRAGMA table_info(" + t + ")").c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out += std::string(" ") + reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) +
                   " " + Kind(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
        sqlite3_finalize(s);
        out += "\n";
    }
    sqlite3_close(db);
    return out;
}

std::string PostgresQuery(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int j = 0; j < PQnfields(r); ++j)
                out += std::string(j ? " " : "") + PQgetvalue(r, i, j);
            out += "\n";
        }
    else if (PQresultStatus(r) != PGRES_COMMAND_OK)
        out = std::string("error: ") + PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    return out;
}

std::string PostgresSchema(const std::string& url) {
    const std::string rows =
        PostgresQuery(url, "SELECT table_name, column_name, data_type FROM "
                           "information_schema.columns WHERE table_schema = 'public' ORDER BY "
                           "table_name, ordinal_position");
    std::istringstream in(rows);
    std::string out, table, column, type, current;
    while (in >> table >> column >> type) {
        if (table != current) out += (current.empty() ? "" : "\n") + table + ":";
        current = table;
        out += " " + column + " " + Kind(type);
    }
    return out + (out.empty() ? "" : "\n");
}

// The runs table as versions before the third migration made it on PostgreSQL: the recording
// fourth.
const char* kOldPostgresRuns = R"(CREATE TABLE runs (
    id BIGSERIAL PRIMARY KEY,
    recording_hash TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL REFERENCES players(name),
    recording TEXT NOT NULL,
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    submitted BIGINT NOT NULL,
    lease TEXT NOT NULL DEFAULT '',
    lease_until BIGINT NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    finished BIGINT NOT NULL DEFAULT 0,
    hidden BOOLEAN NOT NULL DEFAULT FALSE
);)";

// A database as the second version of the schema left it, with one verified run of one game.
std::string OldDatabase(const std::vector<std::string>& migrations, bool postgres) {
    std::string sql = migrations.at(0);
    if (postgres) {
        const std::size_t at = sql.find("CREATE TABLE runs (");
        sql.replace(at, sql.find(");", at) + 2 - at, kOldPostgresRuns);
    }
    sql += migrations.at(1) +
           "CREATE TABLE schema_version (version INTEGER NOT NULL);"
           "INSERT INTO schema_version VALUES (2);"
           "INSERT INTO players VALUES ('ZED', 'hash', 1);"
           "INSERT INTO runs (recording_hash, name, recording, status, submitted) VALUES "
           "('h1', 'ZED', 'brikfall-replay 1\nold\n', 'verified', 5);"
           "INSERT INTO games VALUES (1, 1, 1, 1, 'zones', 10, 0, 0, 1, 900, 'ZED');";
    return sql;
}

struct Stores : testing::TestWithParam<std::string> {
    void SetUp() override {
        if (GetParam() == "postgresql" && PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
    }
    // A fresh database of the kind; its address for OpenStore.
    std::string FreshDb() {
        return GetParam() == "postgresql" ? FreshPostgresDatabase()
                                          : dir + "/" + std::to_string(++n) + ".db";
    }
    std::unique_ptr<server::Store> Open(const std::string& db) {
        std::string error;
        auto store = server::OpenStore(db, error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    std::string dir = MakeTempDir();
    int n = 0;
};

// Both stores migrate to one schema: the same tables and columns in the same order and kinds;
// and a database an earlier version made reaches it too, keeping its runs.
TEST(StoreSchema, BothDatabasesAndOlderOnesMigrateToOneSchema) {
    const std::string dir = MakeTempDir();
    std::string error;
    ASSERT_TRUE(server::OpenSqlite(dir + "/new.db", error)) << error;
    const std::string sqlite = SqliteSchema(dir + "/new.db");
    EXPECT_NE(sqlite.find("games: run_id integer game_no integer"), std::string::npos) << sqlite;
    EXPECT_NE(sqlite.find(" fingerprint text\n"), std::string::npos) << sqlite;
    EXPECT_NE(sqlite.find(" recording_dropped integer recording text\n"), std::string::npos)
        << sqlite;

    sqlite3* db = nullptr;
    sqlite3_open((dir + "/old.db").c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db,
                           OldDatabase(server::Migrations(server::kSqliteDialect), false).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto old = server::OpenSqlite(dir + "/old.db", error);
    ASSERT_TRUE(old) << error;
    EXPECT_EQ(SqliteSchema(dir + "/old.db"), sqlite);
    EXPECT_EQ(old->Recording(1), "brikfall-replay 1\nold\n");
    EXPECT_EQ(old->FindRun(1)->games.at(0).score, 10);

    if (PostgresUrl().empty()) GTEST_SKIP() << "no PostgreSQL given: SQLite checked alone";
    const std::string fresh = FreshPostgresDatabase();
    ASSERT_TRUE(server::OpenPostgres(fresh, error)) << error;
    EXPECT_EQ(PostgresSchema(fresh), sqlite);
    const std::string older = FreshPostgresDatabase();
    ASSERT_EQ(PostgresQuery(older, OldDatabase(server::Migrations(server::kPostgresDialect), true)),
              "");
    auto pg = server::OpenPostgres(older, error);
    ASSERT_TRUE(pg) << error;
    EXPECT_EQ(PostgresSchema(older), sqlite);
    EXPECT_EQ(pg->Recording(1), "brikfall-replay 1\nold\n");
    EXPECT_EQ(pg->FindRun(1)->games.at(0).score, 10);
}

server::Submission Sub(const std::string& name, const std::string& recording) {
    server::Submission s;
    s.name = name;
    s.keyHash = "key-of-" + name;
    s.recording = recording;
    s.recordingHash = "hash-of-" + recording;
    return s;
}

Game GameWith(const std::string& fingerprint) {
    Game g;
    g.zoneHash = "zones";
    g.score = 10;
    g.fingerprint = fingerprint;
    return g;
}

// Sends the recording, takes it and finishes it verified with games of these fingerprints.
server::Finished Verify(server::Store& store, const std::string& name, const std::string& recording,
                        const std::vector<std::string>& fingerprints, std::int64_t& id) {
    id = store.Submit(Sub(name, recording), "1.2.3.4", 100, 0).id;
    const auto job = store.Take(100, 300, server::ThisProcess());
    EXPECT_TRUE(job && job->id == id);
    std::vector<Game> games;
    games.reserve(fingerprints.size());
    for (const std::string& f : fingerprints) games.push_back(GameWith(f));
    return store.Finish(*job, true, "", games, {}, 100);
}

// A game is listed once, under its first player: another player's run of it, and the same
// player's edited copy, are refused naming the run that holds it; a longer snapshot of the same
// session is not.
TEST_P(Stores, AGameIsHeldByItsFirstRun) {
    auto store = Open(FreshDb());
    const std::string first = "brikfall-replay 1\nk 1 a\nend 5 0\n";
    std::int64_t alice = 0, id = 0;
    EXPECT_EQ(Verify(*store, "ALICE", first, {"fa"}, alice).duplicateOf, 0);
    struct Case {
        const char* what;
        std::string name, recording;
        std::vector<std::string> fingerprints;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{
             {"another player's copy",
              "BOB",
              "brikfall-replay 1\nk 1 a\nt 1 2\nend 5 0\n",
              {"fa"},
              true},
             {"among other games",
              "BOB",
              "brikfall-replay 1\nk 2 b\nend 5 0\n",
              {"fb", "fa"},
              true},
             {"the same player's edited copy",
              "ALICE",
              "brikfall-replay 1\r\nk 1 a\r\nend 5 0\r\n",
              {"fa"},
              true},
             {"a longer snapshot of the session",
              "ALICE",
              "brikfall-replay 1\nk 1 a\nk 2 c\nend 9 0\n",
              {"fa", "fc"},
              false},
             {"no fingerprint (verified before they were kept)",
              "CAROL",
              "brikfall-replay 1\nk 1 z\nend 5 0\n",
              {""},
              false},
         }) {
        const server::Finished f = Verify(*store, c.name, c.recording, c.fingerprints, id);
        EXPECT_TRUE(f.kept) << c.what;
        const auto run = store->FindRun(id);
        ASSERT_TRUE(run) << c.what;
        if (!c.refused) {
            EXPECT_EQ(run->status, "verified") << c.what;
            continue;
        }
        EXPECT_EQ(f.duplicateOf, alice) << c.what;
        EXPECT_EQ(run->status, "refused") << c.what;
        EXPECT_EQ(run->reason, "this game is already on the boards as run " +
                                   std::to_string(alice) + " by ALICE")
            << c.what;
        EXPECT_EQ(run->duplicateOf, alice) << c.what;
        EXPECT_EQ(run->duplicatePlayer, "ALICE") << c.what;
        EXPECT_TRUE(run->games.empty()) << c.what;
    }
    // The recording itself under another name is told apart at the door.
    const server::Submitted again = store->Submit(Sub("BOB", first), "1.2.3.4", 200, 0);
    EXPECT_EQ(again.outcome, SubmitOutcome::Duplicate);
    EXPECT_EQ(again.id, alice);
    EXPECT_EQ(again.player, "ALICE");
    EXPECT_TRUE(again.verified);
    EXPECT_EQ(store->Submit(Sub("ALICE", first), "1.2.3.4", 200, 0).outcome,
              SubmitOutcome::Existing);
}

// The server's own failures are not the recording's: a run put back, or held by a process of
// this machine that is gone, is taken again at once with its attempt not counted; a run refused
// for a server-side reason before such faults went back to the queue is queued again when sent
// again.
TEST_P(Stores, TheServersFailuresAreNotCountedAgainstARun) {
    auto store = Open(FreshDb());
    const server::Submission sub = Sub("ZED", "brikfall-replay 1\nk 1 a\nend 5 0\n");
    const std::int64_t id = store->Submit(sub, "", 100, 0).id;
    auto job = store->Take(100, 300, server::ThisProcess());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attempts, 1);
    EXPECT_TRUE(store->Requeue(*job));
    job = store->Take(100, 300, server::ThisProcess());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attempts, 1);

    // Held by a process that has ended (this machine's, as ThisProcess names it).
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string self = server::ThisProcess();
    const std::string machine = self.substr(0, self.find('/'));
    EXPECT_FALSE(server::HolderGone(self));
    EXPECT_TRUE(server::HolderGone(machine + "/" + std::to_string(gone) + "/1"));
    EXPECT_FALSE(server::HolderGone("another-machine/" + std::to_string(gone) + "/1"));
    EXPECT_TRUE(store->Requeue(*job));
    job = store->Take(100, 300, machine + "/" + std::to_string(gone) + "/1");
    ASSERT_TRUE(job);
    EXPECT_FALSE(store->Take(101, 300, self)) << "taken again before its holder was found gone";
    EXPECT_EQ(store->Reclaim(), 1);
    job = store->Take(101, 300, self);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attempts, 1);
    EXPECT_EQ(store->Reclaim(), 0) << "a live holder's run taken away";

    // Refused for a reason of the server's own, as earlier versions did.
    ASSERT_TRUE(
        store->Finish(*job, false, "could not store the recording (try again later)", {}, {}, 102)
            .kept);
    const server::Submitted again = store->Submit(sub, "", 103, 0);
    EXPECT_EQ(again.outcome, SubmitOutcome::Requeued);
    EXPECT_EQ(again.id, id);
    job = store->Take(103, 300, self);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, id);
    // A verdict on the recording itself stays.
    ASSERT_TRUE(store->Finish(*job, false, "line 2: cannot read 'k 1 a'", {}, {}, 104).kept);
    EXPECT_EQ(store->Submit(sub, "", 105, 0).outcome, SubmitOutcome::Existing);

    // Held by another machine's process: only the lease's end frees it, and that attempt counts.
    const std::int64_t other =
        store->Submit(Sub("ZED", "brikfall-replay 1\nk 9 q\nend 5 0\n"), "", 200, 0).id;
    job = store->Take(200, 300, "another-machine/1/1");
    ASSERT_TRUE(job && job->id == other);
    EXPECT_EQ(store->Reclaim(), 0);
    EXPECT_FALSE(store->Take(499, 300, self));
    job = store->Take(501, 300, self);
    ASSERT_TRUE(job && job->id == other);
    EXPECT_EQ(job->attempts, 2);
}

// A verdict is stored whole or not at all: a game that cannot be stored (here a trigger refuses
// the second) leaves the run as it was, running under its lease, with no game on any board.
TEST_P(Stores, AVerdictThatCannotBeStoredWholeIsNotStoredAtAll) {
    const std::string db = FreshDb();
    auto store = Open(db);
    const std::string trigger =
        GetParam() == "postgresql"
            ? "CREATE FUNCTION refuse_second() RETURNS trigger AS $$ BEGIN IF NEW.game_no = 2 "
              "THEN RAISE EXCEPTION 'disk full'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql; "
              "CREATE TRIGGER refuse BEFORE INSERT ON games FOR EACH ROW EXECUTE FUNCTION "
              "refuse_second();"
            : "CREATE TRIGGER refuse BEFORE INSERT ON games WHEN NEW.game_no = 2 BEGIN SELECT "
              "RAISE(FAIL, 'disk full'); END;";
    if (GetParam() == "postgresql") {
        ASSERT_EQ(PostgresQuery(db, trigger), "");
    } else {
        sqlite3* c = nullptr;
        sqlite3_open(db.c_str(), &c);
        ASSERT_EQ(sqlite3_exec(c, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(c);
    }
    const std::int64_t id = store->Submit(Sub("ZED", "brikfall-replay 1\nk\n"), "", 100, 0).id;
    const auto job = store->Take(100, 300, server::ThisProcess());
    ASSERT_TRUE(job);
    const std::int64_t generation = store->Generation();
    EXPECT_THROW(store->Finish(*job, true, "", {GameWith("f1"), GameWith("f2")}, {}, 100),
                 server::StoreError);
    const auto run = store->FindRun(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, "running");
    EXPECT_TRUE(run->games.empty());
    EXPECT_TRUE(store->Board(1, "zones", 0, 10).empty());
    EXPECT_EQ(store->Generation(), generation);
    // And the run can be given back to the queue for the next try.
    EXPECT_TRUE(store->Requeue(*job));
}

// A refused run's recording goes after its time (the run and reason stay); verified ones stay.
// And an address stores at most its day's bytes.
TEST_P(Stores, RefusedRecordingsGoAndEachAddressHasADaysBytes) {
    auto store = Open(FreshDb());
    std::int64_t kept = 0;
    Verify(*store, "ZED", "brikfall-replay 1\nk 1 a\nend 5 0\n", {"fa"}, kept);
    const std::int64_t refused =
        store->Submit(Sub("ZED", "brikfall-replay 1\njunk\n"), "", 1000, 0).id;
    auto job = store->Take(1000, 300, server::ThisProcess());
    ASSERT_TRUE(job && job->id == refused);
    ASSERT_TRUE(store->Finish(*job, false, "line 2: junk", {}, {}, 1000).kept);
    EXPECT_EQ(store->DropRefusedRecordings(999), 0);
    EXPECT_EQ(store->DropRefusedRecordings(1000), 1);
    EXPECT_EQ(store->Recording(refused), "");
    const auto run = store->FindRun(refused);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->recordingDropped);
    EXPECT_EQ(run->reason, "line 2: junk");
    EXPECT_EQ(store->Recording(kept), "brikfall-replay 1\nk 1 a\nend 5 0\n");
    EXPECT_FALSE(store->FindRun(kept)->recordingDropped);

    const std::string rec(100, 'x');
    auto send = [&](const std::string& address, int i, std::int64_t now) {
        return store->Submit(Sub("AMY", rec + std::to_string(i)), address, now, 250).outcome;
    };
    EXPECT_EQ(send("10.0.0.1", 1, 5000), SubmitOutcome::Created);
    EXPECT_EQ(send("10.0.0.1", 2, 5001), SubmitOutcome::Created);
    EXPECT_EQ(send("10.0.0.1", 3, 5002), SubmitOutcome::OverQuota);
    EXPECT_EQ(send("10.0.0.2", 3, 5002), SubmitOutcome::Created);
    EXPECT_EQ(send("10.0.0.1", 4, 5000 + 86400), SubmitOutcome::Created);
}

INSTANTIATE_TEST_SUITE_P(Both, Stores, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

} // namespace

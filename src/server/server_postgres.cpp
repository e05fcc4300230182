// The store in PostgreSQL, shared by any number of API processes and workers: a pool of
// connections per process, runs taken with FOR UPDATE SKIP LOCKED, migrations applied on start
// under an advisory lock so that processes starting together apply each once.
#include "server/server_store.h"

#include <libpq-fe.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace server {
namespace {

constexpr std::array<const char*, 2> kMigrations{R"(
CREATE TABLE players (
    name TEXT PRIMARY KEY,
    key_hash TEXT NOT NULL,
    created BIGINT NOT NULL
);
CREATE TABLE runs (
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
);
CREATE INDEX runs_queue ON runs(status, id);
CREATE TABLE games (
    run_id BIGINT NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    game_no INTEGER NOT NULL,
    piece_set INTEGER NOT NULL,
    first_zone INTEGER NOT NULL,
    zone_hash TEXT NOT NULL,
    score BIGINT NOT NULL,
    rows_cleared INTEGER NOT NULL,
    level INTEGER NOT NULL,
    zone_reached INTEGER NOT NULL,
    play_ms BIGINT NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (run_id, game_no)
);
CREATE INDEX games_board ON games(piece_set, zone_hash, score DESC);
)",
                                                 R"(
CREATE TABLE zone_sets (
    hash TEXT PRIMARY KEY,
    name TEXT NOT NULL DEFAULT '',
    zones INTEGER NOT NULL,
    first_run BIGINT NOT NULL,
    bytes BYTEA NOT NULL
);
CREATE INDEX games_zone_set ON games(zone_hash);
-- Moved on in the transaction of every change to what the boards show.
CREATE TABLE generation (n BIGINT NOT NULL);
INSERT INTO generation VALUES (0);
)"};

// A query's result, cleared when it goes.
class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int Rows() const { return Ok() ? PQntuples(r_) : 0; }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }
    std::string Error() const { return PQresultErrorMessage(r_); }
    int Affected() const { return std::atoi(PQcmdTuples(r_)); }

  private:
    PGresult* r_;
};

class Connection {
  public:
    explicit Connection(PGconn* c) : c_(c) {}
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool Ok() const { return PQstatus(c_) == CONNECTION_OK; }
    std::string Error() const { return PQerrorMessage(c_); }
    Result Exec(const char* sql) { return Result(PQexec(c_, sql)); }
    Result Query(const char* sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& p : params) values.push_back(p.c_str());
        return Result(PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0));
    }
    void Reset() { PQreset(c_); }

  private:
    PGconn* c_;
};

constexpr const char* kGameColumns = "g.run_id, g.game_no, r.name, g.piece_set, g.first_zone, "
                                     "g.zone_hash, g.score, g.rows_cleared, g.level, "
                                     "g.zone_reached, g.play_ms, g.name, r.submitted";

BoardEntry ReadEntry(const Result& r, int row) {
    BoardEntry e;
    e.runId = r.Int(row, 0);
    e.gameNo = static_cast<int>(r.Int(row, 1));
    e.player = r.Text(row, 2);
    e.game.pieceSet = static_cast<int>(r.Int(row, 3));
    e.game.firstZone = static_cast<int>(r.Int(row, 4));
    e.game.zoneHash = r.Text(row, 5);
    e.game.score = r.Int(row, 6);
    e.game.rows = static_cast<int>(r.Int(row, 7));
    e.game.level = static_cast<int>(r.Int(row, 8));
    e.game.zoneReached = static_cast<int>(r.Int(row, 9));
    e.game.playMs = r.Int(row, 10);
    e.game.name = r.Text(row, 11);
    e.submitted = r.Int(row, 12);
    return e;
}

std::string S(std::int64_t v) {
    return std::to_string(v);
}

// Bytes go to and come from BYTEA columns in its hex text form (\x...), so that every
// parameter stays text.
std::string ByteaHex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + 2 * bytes.size());
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FromByteaHex(const std::string& text) {
    std::string out;
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::string();
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

class PostgresStore final : public Store {
  public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {}

    // A connection of the pool for the length of a call; a broken one is reset on return.
    class Lease {
      public:
        Lease(PostgresStore& s) : s_(s), c_(s.Acquire()) {}
        ~Lease() { s_.Release(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() { return c_.get(); }
        bool Ok() const { return c_ != nullptr && c_->Ok(); }

      private:
        PostgresStore& s_;
        std::unique_ptr<Connection> c_;
    };

    std::unique_ptr<Connection> Connect() {
        return std::make_unique<Connection>(PQconnectdb(url_.c_str()));
    }

    std::unique_ptr<Connection> Acquire() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !idle_.empty() || open_ < kPoolSize; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        ++open_;
        lock.unlock();
        return Connect();
    }

    void Release(std::unique_ptr<Connection> c) {
        if (c && !c->Ok()) c->Reset();
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

    bool Migrate(std::string& error) {
        Lease c(*this);
        if (!c.Ok()) {
            error = c->Error();
            return false;
        }
        c->Exec("SET client_min_messages = warning");
        Result begin = c->Exec("BEGIN");
        c->Exec("SELECT pg_advisory_xact_lock(7262001)");
        c->Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        Result v = c->Exec("SELECT version FROM schema_version");
        std::int64_t version = 0;
        if (v.Rows() > 0)
            version = v.Int(0, 0);
        else
            c->Exec("INSERT INTO schema_version VALUES (0)");
        for (std::size_t m = static_cast<std::size_t>(version); m < kMigrations.size(); ++m) {
            Result r = c->Exec(kMigrations[m]);
            if (!r.Ok()) {
                error = r.Error();
                c->Exec("ROLLBACK");
                return false;
            }
            c->Query("UPDATE schema_version SET version = $1",
                     {S(static_cast<std::int64_t>(m + 1))});
        }
        Result commit = c->Exec("COMMIT");
        if (!commit.Ok()) error = commit.Error();
        return commit.Ok();
    }

    SubmitOutcome Submit(const Submission& sub, std::int64_t now, std::int64_t& id) override {
        Lease c(*this);
        // The name is claimed (or found) first, in its own statement: two first runs under one
        // name race on the primary key, and the loser sees the winner's key.
        c->Query("INSERT INTO players (name, key_hash, created) VALUES ($1, $2, $3) ON "
                 "CONFLICT (name) DO NOTHING",
                 {sub.name, sub.keyHash, S(now)});
        Result existing =
            c->Query("SELECT id FROM runs WHERE recording_hash = $1", {sub.recordingHash});
        if (existing.Rows() > 0) {
            id = existing.Int(0, 0);
            return SubmitOutcome::Existing;
        }
        Result owner = c->Query("SELECT key_hash FROM players WHERE name = $1", {sub.name});
        if (owner.Rows() == 0 || owner.Text(0, 0) != sub.keyHash) return SubmitOutcome::NameTaken;
        Result added = c->Query(
            "INSERT INTO runs (recording_hash, name, recording, status, submitted) VALUES "
            "($1, $2, $3, 'queued', $4) ON CONFLICT (recording_hash) DO NOTHING RETURNING id",
            {sub.recordingHash, sub.name, sub.recording, S(now)});
        if (added.Rows() > 0) {
            id = added.Int(0, 0);
            return SubmitOutcome::Created;
        }
        Result again =
            c->Query("SELECT id FROM runs WHERE recording_hash = $1", {sub.recordingHash});
        id = again.Rows() > 0 ? again.Int(0, 0) : 0;
        return SubmitOutcome::Existing;
    }

    std::optional<Run> FindRun(std::int64_t id) override {
        Lease c(*this);
        Result r = c->Query("SELECT id, status, name, reason, submitted, hidden::int, "
                            "recording_hash FROM runs WHERE id = $1",
                            {S(id)});
        if (r.Rows() == 0) return std::nullopt;
        Run run;
        run.id = r.Int(0, 0);
        run.status = r.Text(0, 1);
        run.name = r.Text(0, 2);
        run.reason = r.Text(0, 3);
        run.submitted = r.Int(0, 4);
        run.hidden = r.Int(0, 5) != 0;
        run.recordingHash = r.Text(0, 6);
        Result g = c->Query((std::string("SELECT ") + kGameColumns +
                             " FROM games g JOIN runs r ON r.id = g.run_id WHERE g.run_id = $1 "
                             "ORDER BY g.game_no")
                                .c_str(),
                            {S(id)});
        for (int i = 0; i < g.Rows(); ++i) run.games.push_back(ReadEntry(g, i).game);
        return run;
    }

    std::optional<std::string> Recording(std::int64_t id) override {
        Lease c(*this);
        Result r = c->Query("SELECT recording FROM runs WHERE id = $1 AND NOT hidden", {S(id)});
        if (r.Rows() == 0) return std::nullopt;
        return r.Text(0, 0);
    }

    std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds) override {
        Lease c(*this);
        const std::string lease = NewLease();
        Result r = c->Query(
            "UPDATE runs SET status = 'running', lease = $1, lease_until = $2, attempts = "
            "attempts + 1 WHERE id = (SELECT id FROM runs WHERE status = 'queued' OR (status = "
            "'running' AND lease_until < $3) ORDER BY id FOR UPDATE SKIP LOCKED LIMIT 1) "
            "RETURNING id, name, recording, attempts",
            {lease, S(now + leaseSeconds), S(now)});
        if (r.Rows() == 0) return std::nullopt;
        return Job{r.Int(0, 0), r.Text(0, 1), r.Text(0, 2), lease, static_cast<int>(r.Int(0, 3))};
    }

    bool Finish(const Job& job, bool verified, const std::string& reason,
                const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                std::int64_t now) override {
        Lease c(*this);
        c->Exec("BEGIN");
        Result u =
            c->Query("UPDATE runs SET status = $1, reason = $2, finished = $3, lease = '' "
                     "WHERE id = $4 AND status = 'running' AND lease = $5",
                     {verified ? "verified" : "refused", reason, S(now), S(job.id), job.lease});
        if (!u.Ok() || u.Affected() != 1) {
            c->Exec("ROLLBACK");
            return false;
        }
        if (verified) {
            int n = 0;
            for (const Game& g : games) {
                Result add = c->Query(
                    "INSERT INTO games VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
                    {S(job.id), S(++n), S(g.pieceSet), S(g.firstZone), g.zoneHash, S(g.score),
                     S(g.rows), S(g.level), S(g.zoneReached), S(g.playMs), g.name});
                if (!add.Ok()) {
                    c->Exec("ROLLBACK");
                    return false;
                }
            }
            // A set kept under no name so far takes the name this run saved it as.
            for (const ZoneSet& z : zoneSets) {
                Result add = c->Query("INSERT INTO zone_sets (hash, name, zones, first_run, bytes) "
                                      "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (hash) DO UPDATE "
                                      "SET name = excluded.name WHERE zone_sets.name = ''",
                                      {z.hash, z.name, S(z.zones), S(job.id), ByteaHex(z.bytes)});
                if (!add.Ok()) {
                    c->Exec("ROLLBACK");
                    return false;
                }
            }
            // Last: the one row every change takes, held for the shortest time.
            if (!c->Exec("UPDATE generation SET n = n + 1").Ok()) {
                c->Exec("ROLLBACK");
                return false;
            }
        }
        return c->Exec("COMMIT").Ok();
    }

    std::optional<ZoneSet> FindZoneSet(const std::string& hash) override {
        Lease c(*this);
        Result r = c->Query("SELECT z.hash, z.name, z.zones, z.first_run, z.bytes FROM zone_sets "
                            "z WHERE z.hash = $1 AND EXISTS (SELECT 1 FROM games g JOIN runs r "
                            "ON r.id = g.run_id WHERE g.zone_hash = z.hash AND NOT r.hidden)",
                            {hash});
        if (r.Rows() == 0) return std::nullopt;
        return ZoneSet{r.Text(0, 0), r.Text(0, 1), FromByteaHex(r.Text(0, 4)),
                       static_cast<int>(r.Int(0, 2)), r.Int(0, 3)};
    }

    std::vector<BoardEntry> Entries(const std::string& sql,
                                    const std::vector<std::string>& params) {
        Lease c(*this);
        Result r = c->Query(sql.c_str(), params);
        std::vector<BoardEntry> out;
        out.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadEntry(r, i));
        return out;
    }

    std::vector<BoardEntry> Board(int pieceSet, const std::string& zoneHash, std::int64_t since,
                                  int limit) override {
        return Entries(std::string("SELECT ") + kGameColumns +
                           " FROM games g JOIN runs r ON r.id = g.run_id WHERE g.piece_set = $1 "
                           "AND g.zone_hash = $2 AND NOT r.hidden AND r.submitted >= $3 ORDER "
                           "BY g.score DESC, g.run_id, g.game_no LIMIT $4",
                       {S(pieceSet), zoneHash, S(since), S(limit)});
    }

    std::vector<BoardEntry> PlayerGames(const std::string& name, int limit) override {
        return Entries(std::string("SELECT ") + kGameColumns +
                           " FROM games g JOIN runs r ON r.id = g.run_id WHERE r.name = $1 AND "
                           "NOT r.hidden ORDER BY g.score DESC, g.run_id, g.game_no LIMIT $2",
                       {name, S(limit)});
    }

    std::vector<BoardKey> Boards() override {
        Lease c(*this);
        Result r = c->Exec("SELECT g.piece_set, g.zone_hash, count(*) FROM games g JOIN runs r "
                           "ON r.id = g.run_id WHERE NOT r.hidden GROUP BY g.piece_set, "
                           "g.zone_hash ORDER BY g.piece_set, count(*) DESC");
        std::vector<BoardKey> out;
        out.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back(BoardKey{static_cast<int>(r.Int(i, 0)), r.Text(i, 1), r.Int(i, 2)});
        return out;
    }

    std::vector<Run> RecentRuns(int limit) override {
        Lease c(*this);
        Result r = c->Query("SELECT id, status, name, reason, submitted FROM runs WHERE NOT "
                            "hidden ORDER BY id DESC LIMIT $1",
                            {S(limit)});
        std::vector<Run> out;
        for (int i = 0; i < r.Rows(); ++i) {
            Run run;
            run.id = r.Int(i, 0);
            run.status = r.Text(i, 1);
            run.name = r.Text(i, 2);
            run.reason = r.Text(i, 3);
            run.submitted = r.Int(i, 4);
            out.push_back(std::move(run));
        }
        return out;
    }

    std::vector<std::pair<std::int64_t, std::string>>
    SameStartRuns(const std::string& name, std::int64_t except, const std::string& start) override {
        Lease c(*this);
        Result r = c->Query("SELECT id, recording FROM runs WHERE name = $1 AND id <> $2 AND "
                            "status = 'verified' AND NOT hidden AND left(recording, $3) = $4 "
                            "ORDER BY id",
                            {name, S(except), S(static_cast<std::int64_t>(start.size())), start});
        std::vector<std::pair<std::int64_t, std::string>> out;
        out.reserve(static_cast<std::size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.emplace_back(std::stoll(r.Text(i, 0)), r.Text(i, 1));
        return out;
    }

    bool Supersede(std::int64_t id, std::int64_t by) override {
        Lease c(*this);
        c->Exec("BEGIN");
        const bool done =
            c->Query("UPDATE runs SET hidden = TRUE, reason = $1 WHERE id = $2 AND NOT hidden",
                     {"superseded by run " + std::to_string(by), S(id)})
                .Affected() == 1;
        // The boards' copies in every API process go with the change.
        c->Exec("UPDATE generation SET n = n + 1");
        c->Exec("COMMIT");
        return done;
    }

    bool Hide(std::int64_t id) override {
        Lease c(*this);
        c->Exec("BEGIN");
        const bool done =
            c->Query("UPDATE runs SET hidden = TRUE WHERE id = $1", {S(id)}).Affected() == 1;
        c->Exec("UPDATE generation SET n = n + 1");
        c->Exec("COMMIT");
        return done;
    }

    bool Delete(std::int64_t id) override {
        Lease c(*this);
        c->Exec("BEGIN");
        // Held to the commit: a run finishing meanwhile cannot link a set this removes.
        c->Exec("LOCK TABLE zone_sets IN SHARE ROW EXCLUSIVE MODE");
        const bool done = c->Query("DELETE FROM runs WHERE id = $1", {S(id)}).Affected() == 1;
        // A designed set goes with the last run that played it.
        c->Exec("DELETE FROM zone_sets z WHERE NOT EXISTS (SELECT 1 FROM games g WHERE "
                "g.zone_hash = z.hash)");
        c->Exec("UPDATE generation SET n = n + 1");
        c->Exec("COMMIT");
        return done;
    }

    std::int64_t Generation() override {
        Lease c(*this);
        Result r = c->Exec("SELECT n FROM generation");
        return r.Rows() == 1 ? r.Int(0, 0) : -1;
    }

    bool Healthy() override {
        Lease c(*this);
        return c.Ok() && c->Exec("SELECT 1").Rows() == 1;
    }

  private:
    static constexpr int kPoolSize = 16;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;
};

} // namespace

std::unique_ptr<Store> OpenPostgres(const std::string& url, std::string& error) {
    auto store = std::make_unique<PostgresStore>(url);
    if (!store->Migrate(error)) {
        // The URL may hold a password: the message names only the database's kind.
        error = "PostgreSQL: " + error;
        return nullptr;
    }
    return store;
}

} // namespace server

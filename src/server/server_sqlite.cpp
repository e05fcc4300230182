// The store in an SQLite file: one connection behind a lock (the file's own locking keeps other
// processes such as `hide` apart), write-ahead logging so readers do not wait for the writer.
#include "server/server_store.h"

#include <sqlite3.h>

#include <array>
#include <mutex>
#include <random>
#include <vector>

namespace server {
namespace {

// Each migration is applied once, in order; the database remembers how many it has.
constexpr std::array<const char*, 2> kMigrations{R"(
CREATE TABLE players (
    name TEXT PRIMARY KEY,
    key_hash TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    recording_hash TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL REFERENCES players(name),
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    submitted INTEGER NOT NULL,
    lease TEXT NOT NULL DEFAULT '',
    lease_until INTEGER NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    finished INTEGER NOT NULL DEFAULT 0,
    hidden INTEGER NOT NULL DEFAULT 0,
    -- Last: a row's columns after a long recording would be read through its overflow pages.
    recording TEXT NOT NULL
);
CREATE INDEX runs_queue ON runs(status, id);
CREATE TABLE games (
    run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    game_no INTEGER NOT NULL,
    piece_set INTEGER NOT NULL,
    first_zone INTEGER NOT NULL,
    zone_hash TEXT NOT NULL,
    score INTEGER NOT NULL,
    rows_cleared INTEGER NOT NULL,
    level INTEGER NOT NULL,
    zone_reached INTEGER NOT NULL,
    play_ms INTEGER NOT NULL,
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
    first_run INTEGER NOT NULL,
    bytes BLOB NOT NULL
);
CREATE INDEX games_zone_set ON games(zone_hash);
-- Moved on in the transaction of every change to what the boards show.
CREATE TABLE generation (n INTEGER NOT NULL);
INSERT INTO generation VALUES (0);
)"};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const std::string& v) {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    std::string Blob(int i) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return p == nullptr
                   ? std::string()
                   : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    bool Step() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool Done() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE; }
    std::int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string Text(int i) {
        const auto* p = sqlite3_column_text(stmt_, i);
        return p == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(p),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* kGameColumns = "g.run_id, g.game_no, r.name, g.piece_set, g.first_zone, "
                                     "g.zone_hash, g.score, g.rows_cleared, g.level, "
                                     "g.zone_reached, g.play_ms, g.name, r.submitted";

BoardEntry ReadEntry(Statement& s) {
    BoardEntry e;
    e.runId = s.Int(0);
    e.gameNo = static_cast<int>(s.Int(1));
    e.player = s.Text(2);
    e.game.pieceSet = static_cast<int>(s.Int(3));
    e.game.firstZone = static_cast<int>(s.Int(4));
    e.game.zoneHash = s.Text(5);
    e.game.score = s.Int(6);
    e.game.rows = static_cast<int>(s.Int(7));
    e.game.level = static_cast<int>(s.Int(8));
    e.game.zoneReached = static_cast<int>(s.Int(9));
    e.game.playMs = s.Int(10);
    e.game.name = s.Text(11);
    e.submitted = s.Int(12);
    return e;
}

// Reads go through connections of their own, so that pages are served side by side (the
// write-ahead log lets readers run beside the writer); writes share one connection.
class Readers {
  public:
    explicit Readers(std::string path) : path_(std::move(path)) {}
    ~Readers() {
        for (sqlite3* db : idle_) sqlite3_close_v2(db);
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    sqlite3* Acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                sqlite3* db = idle_.back();
                idle_.pop_back();
                return db;
            }
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 10000);
        return db;
    }
    void Release(sqlite3* db) {
        if (db == nullptr) return;
        std::lock_guard lock(mutex_);
        if (idle_.size() < 32)
            idle_.push_back(db);
        else
            sqlite3_close_v2(db);
    }

  private:
    std::string path_;
    std::mutex mutex_;
    std::vector<sqlite3*> idle_;
};

// A reader for the length of a call; the writer (under its lock) when none can be opened.
class Reading {
  public:
    Reading(Readers& readers, sqlite3* writer, std::mutex& writerMutex)
        : readers_(readers), db_(readers.Acquire()) {
        if (db_ == nullptr) {
            lock_ = std::unique_lock(writerMutex);
            db_ = writer;
            borrowed_ = true;
        }
    }
    ~Reading() {
        if (!borrowed_) readers_.Release(db_);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    sqlite3* Db() const { return db_; }

  private:
    Readers& readers_;
    sqlite3* db_;
    bool borrowed_ = false;
    std::unique_lock<std::mutex> lock_;
};

class SqliteStore final : public Store {
  public:
    SqliteStore(sqlite3* db, const std::string& path) : db_(db), readers_(path) {}
    ~SqliteStore() override { sqlite3_close_v2(db_); }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool Migrate(std::string& error) {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA foreign_keys=ON");
        sqlite3_busy_timeout(db_, 10000);
        if (!Exec("BEGIN IMMEDIATE")) return Fail(error);
        Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        std::int64_t version = 0;
        {
            Statement s(db_, "SELECT version FROM schema_version");
            if (s.Step())
                version = s.Int(0);
            else
                Exec("INSERT INTO schema_version VALUES (0)");
        }
        for (std::size_t v = static_cast<std::size_t>(version); v < kMigrations.size(); ++v) {
            if (!Exec(kMigrations[v])) {
                Fail(error);
                Exec("ROLLBACK");
                return false;
            }
            Statement s(db_, "UPDATE schema_version SET version = ?");
            s.Bind(1, static_cast<std::int64_t>(v + 1)).Done();
        }
        if (!Exec("COMMIT")) return Fail(error);
        return true;
    }

    SubmitOutcome Submit(const Submission& sub, std::int64_t now, std::int64_t& id) override {
        std::lock_guard lock(mutex_);
        Exec("BEGIN IMMEDIATE");
        SubmitOutcome outcome = SubmitOutcome::Created;
        {
            Statement s(db_, "SELECT id FROM runs WHERE recording_hash = ?");
            if (s.Bind(1, sub.recordingHash).Step()) {
                id = s.Int(0);
                Exec("COMMIT");
                return SubmitOutcome::Existing;
            }
        }
        {
            Statement s(db_, "SELECT key_hash FROM players WHERE name = ?");
            if (s.Bind(1, sub.name).Step()) {
                if (s.Text(0) != sub.keyHash) outcome = SubmitOutcome::NameTaken;
            } else {
                Statement add(db_, "INSERT INTO players (name, key_hash, created) VALUES (?,?,?)");
                add.Bind(1, sub.name).Bind(2, sub.keyHash).Bind(3, now).Done();
            }
        }
        if (outcome == SubmitOutcome::Created) {
            Statement s(db_, "INSERT INTO runs (recording_hash, name, recording, status, "
                             "submitted) VALUES (?,?,?,'queued',?)");
            s.Bind(1, sub.recordingHash).Bind(2, sub.name).Bind(3, sub.recording).Bind(4, now);
            s.Done();
            id = sqlite3_last_insert_rowid(db_);
        }
        Exec("COMMIT");
        return outcome;
    }

    std::optional<Run> FindRun(std::int64_t id) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    "SELECT id, status, name, reason, submitted, hidden, recording_hash "
                    "FROM runs WHERE id = ?");
        if (!s.Bind(1, id).Step()) return std::nullopt;
        Run run;
        run.id = s.Int(0);
        run.status = s.Text(1);
        run.name = s.Text(2);
        run.reason = s.Text(3);
        run.submitted = s.Int(4);
        run.hidden = s.Int(5) != 0;
        run.recordingHash = s.Text(6);
        Statement g(reading.Db(),
                    (std::string("SELECT ") + kGameColumns +
                     " FROM games g JOIN runs r ON r.id = g.run_id WHERE g.run_id = ? "
                     "ORDER BY g.game_no")
                        .c_str());
        g.Bind(1, id);
        while (g.Step()) run.games.push_back(ReadEntry(g).game);
        return run;
    }

    std::optional<std::string> Recording(std::int64_t id) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), "SELECT recording FROM runs WHERE id = ? AND hidden = 0");
        if (!s.Bind(1, id).Step()) return std::nullopt;
        return s.Text(0);
    }

    std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds) override {
        std::lock_guard lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE")) return std::nullopt;
        std::optional<Job> job;
        {
            Statement s(db_,
                        "SELECT id, name, recording, attempts FROM runs WHERE status = 'queued' "
                        "OR (status = 'running' AND lease_until < ?) ORDER BY id LIMIT 1");
            if (s.Bind(1, now).Step()) {
                job =
                    Job{s.Int(0), s.Text(1), s.Text(2), NewLease(), static_cast<int>(s.Int(3)) + 1};
            }
        }
        if (job) {
            Statement s(db_, "UPDATE runs SET status = 'running', lease = ?, lease_until = ?, "
                             "attempts = attempts + 1 WHERE id = ?");
            s.Bind(1, job->lease).Bind(2, now + leaseSeconds).Bind(3, job->id).Done();
        }
        Exec("COMMIT");
        return job;
    }

    bool Finish(const Job& job, bool verified, const std::string& reason,
                const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                std::int64_t now) override {
        std::lock_guard lock(mutex_);
        Exec("BEGIN IMMEDIATE");
        Statement s(db_, "UPDATE runs SET status = ?, reason = ?, finished = ?, lease = '' "
                         "WHERE id = ? AND status = 'running' AND lease = ?");
        s.Bind(1, std::string(verified ? "verified" : "refused"))
            .Bind(2, reason)
            .Bind(3, now)
            .Bind(4, job.id)
            .Bind(5, job.lease)
            .Done();
        if (sqlite3_changes(db_) != 1) {
            Exec("ROLLBACK");
            return false;
        }
        if (verified) {
            int n = 0;
            for (const Game& g : games) {
                Statement add(db_, "INSERT INTO games VALUES (?,?,?,?,?,?,?,?,?,?,?)");
                add.Bind(1, job.id)
                    .Bind(2, ++n)
                    .Bind(3, g.pieceSet)
                    .Bind(4, g.firstZone)
                    .Bind(5, g.zoneHash)
                    .Bind(6, g.score)
                    .Bind(7, g.rows)
                    .Bind(8, g.level)
                    .Bind(9, g.zoneReached)
                    .Bind(10, g.playMs)
                    .Bind(11, g.name)
                    .Done();
            }
            // A set kept under no name so far takes the name this run saved it as.
            for (const ZoneSet& z : zoneSets) {
                Statement add(db_, "INSERT INTO zone_sets (hash, name, zones, first_run, bytes) "
                                   "VALUES (?,?,?,?,?) ON CONFLICT (hash) DO UPDATE SET name = "
                                   "excluded.name WHERE zone_sets.name = ''");
                add.Bind(1, z.hash).Bind(2, z.name).Bind(3, z.zones).Bind(4, job.id);
                if (!add.BindBlob(5, z.bytes).Done()) {
                    Exec("ROLLBACK");
                    return false;
                }
            }
            Exec("UPDATE generation SET n = n + 1");
        }
        return Exec("COMMIT");
    }

    std::optional<ZoneSet> FindZoneSet(const std::string& hash) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    "SELECT z.hash, z.name, z.zones, z.first_run, z.bytes FROM zone_sets z "
                    "WHERE z.hash = ? AND EXISTS (SELECT 1 FROM games g JOIN runs r ON r.id = "
                    "g.run_id WHERE g.zone_hash = z.hash AND r.hidden = 0)");
        if (!s.Bind(1, hash).Step()) return std::nullopt;
        return ZoneSet{s.Text(0), s.Text(1), s.Blob(4), static_cast<int>(s.Int(2)), s.Int(3)};
    }

    std::vector<BoardEntry> Board(int pieceSet, const std::string& zoneHash, std::int64_t since,
                                  int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    (std::string("SELECT ") + kGameColumns +
                     " FROM games g JOIN runs r ON r.id = g.run_id WHERE g.piece_set = ? "
                     "AND g.zone_hash = ? AND r.hidden = 0 AND r.submitted >= ? ORDER BY "
                     "g.score DESC, g.run_id, g.game_no LIMIT ?")
                        .c_str());
        s.Bind(1, pieceSet).Bind(2, zoneHash).Bind(3, since).Bind(4, limit);
        std::vector<BoardEntry> out;
        while (s.Step()) out.push_back(ReadEntry(s));
        return out;
    }

    std::vector<BoardEntry> PlayerGames(const std::string& name, int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    (std::string("SELECT ") + kGameColumns +
                     " FROM games g JOIN runs r ON r.id = g.run_id WHERE r.name = ? AND "
                     "r.hidden = 0 ORDER BY g.score DESC, g.run_id, g.game_no LIMIT ?")
                        .c_str());
        s.Bind(1, name).Bind(2, limit);
        std::vector<BoardEntry> out;
        while (s.Step()) out.push_back(ReadEntry(s));
        return out;
    }

    std::vector<BoardKey> Boards() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    "SELECT g.piece_set, g.zone_hash, count(*) FROM games g JOIN runs r ON "
                    "r.id = g.run_id WHERE r.hidden = 0 GROUP BY g.piece_set, g.zone_hash "
                    "ORDER BY g.piece_set, count(*) DESC");
        std::vector<BoardKey> out;
        while (s.Step()) out.push_back(BoardKey{static_cast<int>(s.Int(0)), s.Text(1), s.Int(2)});
        return out;
    }

    std::vector<Run> RecentRuns(int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(),
                    "SELECT id, status, name, reason, submitted FROM runs WHERE hidden = 0 "
                    "ORDER BY id DESC LIMIT ?");
        s.Bind(1, limit);
        std::vector<Run> out;
        while (s.Step()) {
            Run r;
            r.id = s.Int(0);
            r.status = s.Text(1);
            r.name = s.Text(2);
            r.reason = s.Text(3);
            r.submitted = s.Int(4);
            out.push_back(std::move(r));
        }
        return out;
    }

    std::vector<std::pair<std::int64_t, std::string>>
    SameStartRuns(const std::string& name, std::int64_t except, const std::string& start) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), "SELECT id, recording FROM runs WHERE name = ? AND id <> ? AND "
                                  "status = 'verified' AND hidden = 0 AND "
                                  "substr(recording, 1, ?) = ? ORDER BY id");
        s.Bind(1, name)
            .Bind(2, except)
            .Bind(3, static_cast<std::int64_t>(start.size()))
            .Bind(4, start);
        std::vector<std::pair<std::int64_t, std::string>> out;
        while (s.Step()) out.emplace_back(s.Int(0), s.Text(1));
        return out;
    }

    bool Supersede(std::int64_t id, std::int64_t by) override {
        std::lock_guard lock(mutex_);
        Exec("BEGIN IMMEDIATE");
        Statement s(db_, "UPDATE runs SET hidden = 1, reason = ? WHERE id = ? AND hidden = 0");
        s.Bind(1, "superseded by run " + std::to_string(by)).Bind(2, id).Done();
        const bool done = sqlite3_changes(db_) == 1;
        // The boards' copies in every API process go with the change.
        Exec("UPDATE generation SET n = n + 1");
        Exec("COMMIT");
        return done;
    }

    bool Hide(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Exec("BEGIN IMMEDIATE");
        Statement s(db_, "UPDATE runs SET hidden = 1 WHERE id = ?");
        s.Bind(1, id).Done();
        const bool done = sqlite3_changes(db_) == 1;
        Exec("UPDATE generation SET n = n + 1");
        Exec("COMMIT");
        return done;
    }

    bool Delete(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Exec("BEGIN IMMEDIATE");
        Statement s(db_, "DELETE FROM runs WHERE id = ?");
        s.Bind(1, id).Done();
        const bool done = sqlite3_changes(db_) == 1;
        // A designed set goes with the last run that played it.
        Exec("DELETE FROM zone_sets WHERE hash NOT IN (SELECT zone_hash FROM games)");
        Exec("UPDATE generation SET n = n + 1");
        Exec("COMMIT");
        return done;
    }

    std::int64_t Generation() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), "SELECT n FROM generation");
        return s.Step() ? s.Int(0) : -1;
    }

    bool Healthy() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), "SELECT 1");
        return s.Step();
    }

  private:
    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0; }
    bool Fail(std::string& error) {
        error = sqlite3_errmsg(db_);
        return false;
    }

    sqlite3* db_;
    std::mutex mutex_;
    Readers readers_;
};

} // namespace

std::string NewLease() {
    static std::mutex m;
    static std::random_device device;
    std::lock_guard lock(m);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t v = device();
        for (int s = 0; s < 32; s += 4) out += kHex[(v >> s) & 15];
    }
    return out;
}

std::unique_ptr<Store> OpenSqlite(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(db, path);
    if (!store->Migrate(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return store;
}

std::unique_ptr<Store> OpenStore(const std::string& db, std::string& error) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return OpenPostgres(db, error);
    return OpenSqlite(db, error);
}

} // namespace server

// The store in an SQLite file: one connection behind a lock (the file's own locking keeps other
// processes such as `hide` apart), write-ahead logging so readers do not wait for the writer.
#include "pc/pc_hex.h"
#include "server/server_schema.h"
#include "server/server_sqlite_connection.h"
#include "server/server_statements.h"
#include "server/server_store.h"
#include "server/server_store_challenges.h"

#include <sqlite3.h>

#include <array>
#include <mutex>
#include <vector>

namespace server {
namespace {

using sqlite::Exec;
using sqlite::Readers;
using sqlite::Reading;
using sqlite::Statement;
using sqlite::Transaction;

// Keeps runs, their games, zone sets and challenges in one database file. Writes go through db_
// with mutex_ held and inside a Transaction; reads go through a Reading, which borrows a read-only
// connection or falls back to db_ under the same mutex. A run is added by Submit, leased to a
// worker by Take, and then settled by Finish or put back by Requeue or Reclaim. Changes to what
// the boards show also move the generation on in the same transaction, which Generation reports.
// Migrate has to run before anything else.
class SqliteStore final : public Store {
  public:
    // The store owns db from here on and closes it in the destructor; readers_ opens its own
    // connections to the same path when they are first needed.
    SqliteStore(sqlite3* db, const std::string& path) : db_(db), readers_(path) {}
    ~SqliteStore() override { sqlite3_close_v2(db_); }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Takes no lock, because OpenSqlite calls it before anyone else has the store.
    void Migrate() {
        Exec(db_, "PRAGMA journal_mode=WAL");
        Exec(db_, "PRAGMA synchronous=NORMAL");
        Exec(db_, "PRAGMA foreign_keys=ON");
        // A process that finds the file locked waits up to ten seconds before its statement fails.
        sqlite3_busy_timeout(db_, 10000);
        // The version is read and raised under one write lock, so of two processes starting
        // together the second waits and then sees the first one's migrations as done. A failure in
        // any migration rolls all of them back.
        Transaction t(db_);
        Exec(db_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        std::int64_t version = 0;
        {
            // The inner scope finalizes this query before the migrations alter the tables.
            Statement s(db_, "SELECT version FROM schema_version");
            if (s.Step())
                version = s.Int(0);
            else
                Exec(db_, "INSERT INTO schema_version VALUES (0)");
        }
        const std::vector<std::string> migrations = Migrations(kSqliteDialect);
        // The version is the index of the next migration: at version 3 with 5 in the list, entries
        // 3 and 4 run and the version ends at 5. An up-to-date database runs none.
        for (auto v = static_cast<std::size_t>(version); v < migrations.size(); ++v) {
            Exec(db_, migrations[v]);
            Statement s(db_, "UPDATE schema_version SET version = ?");
            s.Bind(1, static_cast<std::int64_t>(v + 1)).Done();
        }
        t.Commit();
    }

    // Decides in a fixed order: a recording already held, then the name's key, then the address's
    // quota, and only then are rows added. The early returns without a Commit roll back, having
    // changed nothing.
    Submitted Submit(const Submission& sub, const std::string& address, std::int64_t now,
                     std::int64_t bytesPerDay) override {
        std::lock_guard lock(mutex_);
        // Declared after the lock, so it is destroyed first: a rollback is finished before another
        // thread can use the connection.
        Transaction t(db_);
        Submitted out;
        std::optional<std::string> owner;
        {
            Statement s(db_, kOwner);
            if (s.Bind(1, sub.name).Step()) owner = s.Text(0);
        }
        {
            Statement s(db_, kFindByRecording);
            if (s.Bind(1, sub.recordingHash).Step()) {
                out.id = s.Int(0);
                // The same recording under another name is a Duplicate, whatever key was sent; the
                // caller gets the earlier run's id, its player and whether it was verified.
                if (s.Text(1) != sub.name) {
                    out.outcome = SubmitOutcome::Duplicate;
                    out.player = s.Text(1);
                    out.verified = s.Text(2) == "verified";
                    return out;
                }
                // Compares the optional itself, so a name without an owner counts as a mismatch
                // here. The later check lets such a name through, since it can still be claimed.
                if (owner != sub.keyHash) {
                    out.outcome = SubmitOutcome::NameTaken;
                    return out;
                }
                out.outcome = SubmitOutcome::Existing;
                // Only a refusal that ServerSideReason recognizes, with column 4 unset, sends the
                // old run back to the queue; other resubmissions just report Existing.
                if (s.Text(2) == "refused" && ServerSideReason(s.Text(3)) && !s.Flag(4)) {
                    Statement q(db_, kQueueAgain);
                    q.Bind(1, out.id).Done();
                    t.Commit();
                    out.outcome = SubmitOutcome::Requeued;
                }
                return out;
            }
        }
        if (owner && *owner != sub.keyHash) {
            out.outcome = SubmitOutcome::NameTaken;
            return out;
        }
        // A limit of zero or less turns the quota off. Otherwise the window is the last 86400
        // seconds, and the new recording counts too: with 900 bytes used of 1000, 100 more pass
        // and 101 are OverQuota.
        if (bytesPerDay > 0) {
            Statement s(db_, kAddressBytes);
            s.Bind(1, address).Bind(2, now - 86400).Step();
            if (s.Int(0) + static_cast<std::int64_t>(sub.recording.size()) > bytesPerDay) {
                out.outcome = SubmitOutcome::OverQuota;
                return out;
            }
        }
        // The first accepted submission under a name ties it to that key; the claim and the run
        // are committed together.
        if (!owner) {
            Statement add(db_, kClaimName);
            add.Bind(1, sub.name).Bind(2, sub.keyHash).Bind(3, now).Done();
        }
        {
            Statement s(db_, kAddRun);
            s.Bind(1, sub.recordingHash).Bind(2, sub.name).Bind(3, sub.recording).Bind(4, now);
            s.Bind(5, address).Bind(6, static_cast<std::int64_t>(sub.recording.size()));
            // The insert hands back the new id as a row, so it is read with Step; Done would throw
            // on a row.
            if (!s.Step()) throw StoreError("SQLite: the run was not added");
            out.id = s.Int(0);
            // The second Step also runs the insert to its end, which SQLite needs before the
            // commit.
            if (s.Step()) throw StoreError("SQLite: more than one run added");
        }
        t.Commit();
        out.outcome = SubmitOutcome::Created;
        return out;
    }

    // Gives nullopt for an unknown id. The games come from a second statement on the same
    // connection; ReadEntry maps a whole board row, of which only the game part is kept.
    std::optional<Run> FindRun(std::int64_t id) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kRunById);
        if (!s.Bind(1, id).Step()) return std::nullopt;
        Run run = ReadRun(s);
        Statement g(reading.Db(), kGamesOfRun);
        g.Bind(1, id);
        while (g.Step()) run.games.push_back(ReadEntry(g).game);
        return run;
    }

    std::optional<std::string> Recording(std::int64_t id) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kRecording);
        if (!s.Bind(1, id).Step()) return std::nullopt;
        // Text takes its length from SQLite rather than from a terminator, so zero bytes inside a
        // recording survive.
        return s.Text(0);
    }

    // Hands out the lowest id that is queued, or running with its lease run out. A lease of 60
    // seconds taken at 1000 lasts to 1060: at 1060 the run is still held, at 1061 it can be taken
    // again. The write transaction keeps two processes from picking the same run.
    std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds,
                            const std::string& holder) override {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        std::optional<Job> job;
        {
            Statement s(db_,
                        "SELECT id, name, recording, attempts FROM runs WHERE status = 'queued' "
                        "OR (status = 'running' AND lease_until < ?) ORDER BY id LIMIT 1");
            if (!s.Bind(1, now).Step()) return std::nullopt;
            // The row was read before the update, so one is added here to match the attempts the
            // update writes.
            job = Job{s.Int(0), s.Text(1), s.Text(2), NewLease(), static_cast<int>(s.Int(3)) + 1};
        }
        Statement s(db_, "UPDATE runs SET status = 'running', lease = ?, lease_until = ?, "
                         "holder = ?, attempts = attempts + 1 WHERE id = ?");
        s.Bind(1, job->lease).Bind(2, now + leaseSeconds).Bind(3, holder).Bind(4, job->id).Done();
        t.Commit();
        return job;
    }

    // Settles a leased run. A refusal stores only the verdict and reason; a verified run is first
    // checked for games already held by others, then its games, challenge result and zone sets are
    // added, all in one transaction.
    Finished Finish(const Job& job, bool verified, const std::string& reason,
                    const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                    std::int64_t now) override {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        Finished out;
        Statement s(db_, kFinishRun);
        s.Bind(1, std::string(verified ? "verified" : "refused")).Bind(2, reason).Bind(3, now);
        // The run must match both id and lease. If no row changed, the worker no longer holds it:
        // the result is dropped and kept stays false.
        if (s.Bind(4, job.id).Bind(5, job.lease).Done() != 1) return out;
        out.kept = true;
        if (verified) {
            for (const Game& g : games) {
                // Games without a fingerprint cannot be compared, and after the first duplicate
                // the remaining games are passed over.
                if (g.fingerprint.empty() || out.duplicateOf != 0) continue;
                Statement h(db_, kDuplicateHolders);
                h.Bind(1, g.fingerprint).Bind(2, job.id);
                // Another player's run with the same game is a duplicate. The same player's is not
                // when one recording is a snapshot of the other's session: sent after game 1 and
                // again after game 2, both hold game 1.
                while (h.Step())
                    if (h.Text(1) != job.name || !SnapshotsOfOneSession(job.recording, h.Text(2))) {
                        out.duplicateOf = h.Int(0);
                        out.duplicatePlayer = h.Text(1);
                        break;
                    }
            }
            if (out.duplicateOf != 0) {
                // Replaces the verdict written above. No games are added, so the boards stay as
                // they are and the generation is not moved; kept is still true, since the result
                // was recorded.
                Statement r(db_, kMarkDuplicate);
                r.Bind(1, DuplicateReason(out.duplicateOf, out.duplicatePlayer));
                r.Bind(2, out.duplicateOf).Bind(3, out.duplicatePlayer).Bind(4, job.id).Done();
                t.Commit();
                return out;
            }
            int n = 0;
            for (const Game& g : games) {
                // Games are numbered from 1 in the order given.
                Statement add(db_, kInsertGame);
                add.Bind(1, job.id).Bind(2, ++n).Bind(3, g.pieceSet).Bind(4, g.firstZone);
                add.Bind(5, g.zoneHash).Bind(6, g.score).Bind(7, g.rows).Bind(8, g.level);
                add.Bind(9, g.zoneReached).Bind(10, g.playMs).Bind(11, g.name);
                add.Bind(12, g.fingerprint).Done();
            }
            // Only the run's first game can count for a challenge. The call works inside this
            // transaction and under this lock.
            if (!games.empty()) sqlite::JudgeChallenge(db_, job.id, games.front());
            for (const ZoneSet& z : zoneSets) {
                Statement add(db_, kAddZoneSet);
                add.Bind(1, z.hash).Bind(2, z.name).Bind(3, z.zones).Bind(4, job.id);
                add.BindBlob(5, z.bytes).Done();
            }
            // Committed with the new games, so a changed generation is never seen without them.
            Exec(db_, kNextGeneration);
        }
        t.Commit();
        return out;
    }

    // True only if the run was still held under this lease; otherwise nothing changes.
    bool Requeue(const Job& job) override {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        Statement s(db_, kRequeue);
        const bool done = s.Bind(1, job.id).Bind(2, job.lease).Done() == 1;
        t.Commit();
        return done;
    }

    int Reclaim() override {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        std::vector<std::pair<std::int64_t, std::string>> gone;
        {
            // The held runs are collected first and the query finalized, so no update touches rows
            // that are still being walked.
            Statement s(db_, kHeldRuns);
            while (s.Step())
                if (HolderGone(s.Text(1))) gone.emplace_back(s.Int(0), s.Text(1));
        }
        int n = 0;
        for (const auto& [id, holder] : gone) {
            Statement s(db_, kReclaim);
            // The holder is bound along with the id, and the sum counts the runs actually changed.
            n += s.Bind(1, id).Bind(2, holder).Done();
        }
        t.Commit();
        return n;
    }

    std::int64_t DropRefusedRecordings(std::int64_t before) override {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        Statement s(db_, kDropRefused);
        const int n = s.Bind(1, before).Done();
        t.Commit();
        return n;
    }

    std::optional<ZoneSet> FindZoneSet(const std::string& hash) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kZoneSet);
        if (!s.Bind(1, hash).Step()) return std::nullopt;
        // The columns are not in the order of the fields: the bytes are column 4 but the third
        // field.
        return ZoneSet{s.Text(0), s.Text(1), s.Blob(4), static_cast<int>(s.Int(2)), s.Int(3)};
    }

    std::vector<BoardEntry> Board(int pieceSet, const std::string& zoneHash, std::int64_t since,
                                  int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kBoard);
        s.Bind(1, pieceSet).Bind(2, zoneHash).Bind(3, since).Bind(4, limit);
        std::vector<BoardEntry> out;
        while (s.Step()) out.push_back(ReadEntry(s));
        return out;
    }

    std::vector<BoardEntry> PlayerGames(const std::string& name, int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kPlayerGames);
        s.Bind(1, name).Bind(2, limit);
        std::vector<BoardEntry> out;
        while (s.Step()) out.push_back(ReadEntry(s));
        return out;
    }

    std::vector<BoardKey> Boards() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kBoards);
        std::vector<BoardKey> out;
        while (s.Step()) out.push_back(BoardKey{static_cast<int>(s.Int(0)), s.Text(1), s.Int(2)});
        return out;
    }

    std::vector<Run> RecentRuns(int limit) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kRecentRuns);
        s.Bind(1, limit);
        std::vector<Run> out;
        while (s.Step()) out.push_back(ReadRun(s));
        return out;
    }

    std::vector<std::pair<std::int64_t, std::string>>
    SameStartRuns(const std::string& name, std::int64_t except, const std::string& start) override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kSameStartRuns);
        s.Bind(1, name).Bind(2, except);
        // The length bound beside start is in bytes, not characters.
        s.Bind(3, static_cast<std::int64_t>(start.size())).Bind(4, start);
        std::vector<std::pair<std::int64_t, std::string>> out;
        while (s.Step()) out.emplace_back(s.Int(0), s.Text(1));
        return out;
    }

    bool Supersede(std::int64_t id, std::int64_t by) override {
        // Run 42 taking over leaves the reason "superseded by run 42". The result is false if no
        // row changed.
        return Change([&] {
            Statement s(db_, kSupersede);
            return s.Bind(1, "superseded by run " + std::to_string(by)).Bind(2, id).Done() == 1;
        });
    }

    bool Hide(std::int64_t id) override {
        return Change([&] {
            Statement s(db_, kHide);
            return s.Bind(1, id).Done() == 1;
        });
    }

    bool Delete(std::int64_t id) override {
        return Change([&] {
            Statement s(db_, kDelete);
            // The result is taken before unplayed sets are dropped, so it speaks of the run alone.
            const bool done = s.Bind(1, id).Done() == 1;
            Exec(db_, kDropUnplayedSets);
            return done;
        });
    }

    RunCounts CountRuns() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kRunCounts);
        RunCounts counts;
        while (s.Step()) CountRunRow(s, counts);
        return counts;
    }

    // The challenges' calls (server_store_challenges.h).
    std::string Secret(const std::string& name, const std::string& fresh) override {
        return sqlite::Secret(Where(), name, fresh);
    }
    std::optional<Challenge> FindChallenge(const std::string& day) override {
        return sqlite::FindChallenge(Where(), day);
    }
    Challenge KeepChallenge(const Challenge& made) override {
        return sqlite::KeepChallenge(Where(), made);
    }
    std::vector<BoardEntry> ChallengeBoard(const std::string& day, int limit) override {
        return sqlite::ChallengeBoard(Where(), day, limit);
    }
    std::int64_t ChallengePlayers(const std::string& day) override {
        return sqlite::ChallengePlayers(Where(), day);
    }

    std::int64_t Generation() override {
        Reading reading(readers_, db_, mutex_);
        Statement s(reading.Db(), kGeneration);
        // A missing row is an error rather than generation 0, which a caller could take for a real
        // value.
        if (!s.Step()) throw StoreError("SQLite: no generation row");
        return s.Int(0);
    }

    // Runs a real query, because SQLite can open a file without reading it. A StoreError or a
    // missing row both give false.
    bool Healthy() override {
        try {
            Reading reading(readers_, db_, mutex_);
            Statement s(reading.Db(), kGeneration);
            return s.Step();
        } catch (const StoreError&) {
            return false;
        }
    }

  private:
    // Passes on the mutex itself, unlocked. The functions given it do their own locking, so they
    // must not be called with mutex_ held, which is not recursive.
    sqlite::Database Where() { return {db_, mutex_, readers_}; }

    // One change to what the boards show, with the generation moved on in its transaction: the
    // boards' copies in every API process go with it.
    template <class F> bool Change(const F& change) {
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        // Runs with the lock held and a transaction open, so the callable must use db_ directly: a
        // Reading could block on the mutex, and a second Transaction would fail.
        const bool done = change();
        // Moves on even when the change found no row, which costs readers a refresh but does no
        // harm to what they show.
        Exec(db_, kNextGeneration);
        t.Commit();
        return done;
    }

    // The one writing connection, used under mutex_ once Migrate is done.
    sqlite3* db_;
    std::mutex mutex_;
    Readers readers_;
};

} // namespace

// A new random value for each Take tells one holding of a run from an earlier one.
std::string NewLease() {
    return hex::RandomKey(16);
}

std::unique_ptr<Store> OpenSqlite(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails; the message is read from it
        // before it is closed, and closing a null handle does nothing.
        error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close_v2(db);
        return nullptr;
    }
    // From here the store owns db, so a failed migration closes it through the destructor.
    auto store = std::make_unique<SqliteStore>(db, path);
    try {
        store->Migrate();
    } catch (const StoreError& e) {
        error = path + ": " + e.what();
        return nullptr;
    }
    return store;
}

std::unique_ptr<Store> OpenStore(const std::string& db, std::string& error) {
    // rfind from position 0 tests for a prefix only; anything else, such as "hall.db", is taken as
    // a file path.
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return OpenPostgres(db, error);
    return OpenSqlite(db, error);
}

} // namespace server

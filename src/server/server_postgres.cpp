// The store in PostgreSQL, shared by any number of API processes and workers: a pool of
// connections per process, runs taken with FOR UPDATE SKIP LOCKED, migrations applied on start
// under an advisory lock so that processes starting together apply each once.
#include "server/server_postgres_connection.h"
#include "server/server_schema.h"
#include "server/server_statements.h"
#include "server/server_store.h"
#include "server/server_store_challenges.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace server {
namespace {

using pg::ByteaHex;
using pg::Connection;
using pg::FromByteaHex;
using pg::Result;
using pg::Row;
using pg::S;
using pg::Transaction;

// Every call goes through With, which lends one pooled connection for the length of one piece of
// work. Calls that change several rows together open a Transaction on it; the others rely on
// single statements, each atomic by itself. No state about runs is kept in the object, so several
// processes can use the same database.
class PostgresStore final : public Store {
  public:
    // Opens nothing: connections are made when first needed, up to the pool's size.
    explicit PostgresStore(std::string url) : url_(std::move(url)) {}

    // Runs work on a pooled connection. A connection found broken (the server restarted since
    // it was last used) is replaced and the work run once more on the new one, so that a
    // restart is not taken for an answer.
    template <class F> auto With(const F& work) {
        // Since work may run twice, it must build its result from nothing inside the lambda, as
        // the methods below do; a counter or list captured from outside would keep what the first
        // try added. Work must also use only the connection it is given: calling With inside it
        // would take a second one, and threads doing so together could all wait on a full pool.
        std::unique_ptr<Connection> c = Acquire();
        struct Back {
            PostgresStore& store;
            std::unique_ptr<Connection>& c;
            // Runs on return and on throw alike, so a connection cannot leave the pool for good.
            // It is declared after c and so destroyed before it, while c still holds the
            // connection. A broken one goes back too, and the next user resets it.
            ~Back() { store.Release(std::move(c)); }
        } back{*this, c};
        // A new connection that failed to open arrives here as not Ok as well, and so gets a
        // second try before the error.
        if (!c->Ok()) c->Reset();
        if (!c->Ok()) throw StoreError("PostgreSQL: cannot connect");
        try {
            return work(*c);
        } catch (const StoreError&) {
            // With the connection still good, the error came from the work itself, and repeating
            // it would not help: it goes on to the caller. Only a broken connection falls through
            // to the second try, whose own errors are not caught.
            if (c->Ok()) throw;
        }
        c->Reset();
        if (!c->Ok()) throw StoreError("PostgreSQL: the connection broke and cannot be opened");
        return work(*c);
    }

    std::unique_ptr<Connection> Acquire() {
        std::unique_lock lock(mutex_);
        // Waits without a time limit while nothing is idle and all places are taken.
        cv_.wait(lock, [&] { return !idle_.empty() || open_ < kPoolSize; });
        // The connection given back last is taken first, so a quiet process keeps using the same
        // few.
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        // The place is counted before the lock is let go, so two threads cannot both take the last
        // one: at 15 open the first makes it 16 and the second waits. Connecting happens outside
        // the lock because it can take long, and would otherwise hold up threads that only want to
        // give one back.
        ++open_;
        lock.unlock();
        return std::make_unique<Connection>(PQconnectdb(url_.c_str()));
    }

    // The notification comes after the lock is dropped, so the woken thread does not run straight
    // into it. One connection serves one waiter, hence notify_one.
    void Release(std::unique_ptr<Connection> c) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

    void Migrate() {
        With([](Connection& c) {
            // Keeps the notice that CREATE TABLE IF NOT EXISTS gives for an existing table out of
            // the output.
            c.Exec("SET client_min_messages = warning");
            Transaction t(c);
            // Held until the transaction ends, so a second process waits here and then reads the
            // version the first one left. Reading the version before this lock would let both
            // apply the same migrations.
            c.Exec("SELECT pg_advisory_xact_lock(7262001)");
            c.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            Result v = c.Exec("SELECT version FROM schema_version");
            std::int64_t version = 0;
            if (v.Rows() > 0)
                version = v.Int(0, 0);
            else
                c.Exec("INSERT INTO schema_version VALUES (0)");
            const std::vector<std::string> migrations = Migrations(kPostgresDialect);
            // The version is the number of migrations applied: at 3 of 5, the loop runs entries 3
            // and 4 and stores 4, then 5. So new ones may only be added at the end; inserting or
            // reordering would make existing databases skip one or repeat one. A version at or
            // above the list's size changes nothing.
            for (auto m = static_cast<std::size_t>(version); m < migrations.size(); ++m) {
                c.Exec(migrations[m].c_str());
                c.Query("UPDATE schema_version SET version = $1",
                        {S(static_cast<std::int64_t>(m + 1))});
            }
            // All pending migrations and their version numbers are committed together: a failure
            // in one leaves the database at the version it had.
            t.Commit();
            return 0;
        });
    }

    // The checks run in a fixed order: same recording, name's owner, quota, claim of the name, new
    // run. A recording sent again is therefore answered without touching the quota, and a refusal
    // for quota does not claim the name. There is no transaction around them; the two writes are
    // each followed by a check of what really happened.
    Submitted Submit(const Submission& sub, const std::string& address, std::int64_t now,
                     std::int64_t bytesPerDay) override {
        return With([&](Connection& c) {
            Submitted out;
            if (Existing(c, sub, out)) return out;
            Result owner = c.Query(kOwner, {sub.name});
            if (owner.Rows() > 0 && owner.Text(0, 0) != sub.keyHash) {
                out.outcome = SubmitOutcome::NameTaken;
                return out;
            }
            // A limit of 0 or less turns the quota off. The window is the last 86400 seconds, not
            // a calendar day. Reaching the limit exactly is allowed: with 1000 bytes a day and 900
            // used, 100 more pass and 101 do not.
            if (bytesPerDay > 0) {
                Result r = c.Query(kAddressBytes, {address, S(now - 86400)});
                if (r.Int(0, 0) + static_cast<std::int64_t>(sub.recording.size()) > bytesPerDay) {
                    out.outcome = SubmitOutcome::OverQuota;
                    return out;
                }
            }
            if (owner.Rows() == 0) {
                c.Query(kClaimName, {sub.name, sub.keyHash, S(now)});
                // Another process may have claimed the name since the first look, so the owner is
                // read back: only the key hash now stored says who got it.
                Result again = c.Query(kOwner, {sub.name});
                if (again.Rows() == 0 || again.Text(0, 0) != sub.keyHash) {
                    out.outcome = SubmitOutcome::NameTaken;
                    return out;
                }
            }
            Result added =
                c.Query(kAddRun, {sub.recordingHash, sub.name, sub.recording, S(now), address,
                                  S(static_cast<std::int64_t>(sub.recording.size()))});
            // A row comes back only when the run was added; none means the same recording is
            // already there.
            if (added.Rows() > 0) {
                out.id = added.Int(0, 0);
                return out;
            }
            // Sent at the same moment through another process.
            if (!Existing(c, sub, out)) throw StoreError("PostgreSQL: a run vanished as it came");
            return out;
        });
    }

    // The run of the same recording, told as Submit tells it; false when there is none.
    static bool Existing(Connection& c, const Submission& sub, Submitted& out) {
        // The columns used below are id, name, status, reason and a flag.
        Result r = c.Query(kFindByRecording, {sub.recordingHash});
        if (r.Rows() == 0) return false;
        out.id = r.Int(0, 0);
        // Another player's recording is told as a duplicate before any key is looked at, with that
        // player's name and whether the run has been verified.
        if (r.Text(0, 1) != sub.name) {
            out.outcome = SubmitOutcome::Duplicate;
            out.player = r.Text(0, 1);
            out.verified = r.Text(0, 2) == "verified";
            return true;
        }
        // The same name is not enough: the sender must hold the key the name belongs to, or
        // someone else could send the player's recording and have the run queued again.
        Result owner = c.Query(kOwner, {sub.name});
        if (owner.Rows() == 0 || owner.Text(0, 0) != sub.keyHash) {
            out.outcome = SubmitOutcome::NameTaken;
            return true;
        }
        out.outcome = SubmitOutcome::Existing;
        // Only a run refused for a reason on the server's side gets another try; a verdict on the
        // recording itself stands. The update is the last condition, so it runs only when the
        // others hold, and its row count decides: if it changed no row, the answer stays Existing.
        if (r.Text(0, 2) == "refused" && ServerSideReason(r.Text(0, 3)) && !r.Flag(0, 4) &&
            c.Query(kQueueAgain, {S(out.id)}).Affected() == 1)
            out.outcome = SubmitOutcome::Requeued;
        return true;
    }

    std::optional<Run> FindRun(std::int64_t id) override {
        // The return type is written out because nullopt and a Run would otherwise give the lambda
        // two different types.
        return With([&](Connection& c) -> std::optional<Run> {
            Result r = c.Query(kRunById, {S(id)});
            if (r.Rows() == 0) return std::nullopt;
            Run run = ReadRun(Row{r, 0});
            Result g = c.Query(kGamesOfRun, {S(id)});
            // ReadEntry reads a whole board entry; only its game is wanted here.
            for (int i = 0; i < g.Rows(); ++i) run.games.push_back(ReadEntry(Row{g, i}).game);
            return run;
        });
    }

    std::optional<std::string> Recording(std::int64_t id) override {
        return With([&](Connection& c) -> std::optional<std::string> {
            Result r = c.Query(kRecording, {S(id)});
            if (r.Rows() == 0) return std::nullopt;
            return r.Text(0, 0);
        });
    }

    std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds,
                            const std::string& holder) override {
        // Choosing and marking are one statement, so two workers cannot take the same run: a row
        // locked by another is skipped, not waited for. The lowest id goes first. A running run
        // whose lease has ended is taken like a queued one; the comparison is strict, so a lease
        // ending exactly now still holds. Each take gives a new lease and adds one to attempts.
        return With([&](Connection& c) -> std::optional<Job> {
            const std::string lease = NewLease();
            Result r = c.Query(
                "UPDATE runs SET status = 'running', lease = $1, lease_until = $2, holder = $4, "
                "attempts = attempts + 1 WHERE id = (SELECT id FROM runs WHERE status = 'queued' "
                "OR (status = 'running' AND lease_until < $3) ORDER BY id FOR UPDATE SKIP LOCKED "
                "LIMIT 1) RETURNING id, name, recording, attempts",
                {lease, S(now + leaseSeconds), S(now), holder});
            if (r.Rows() == 0) return std::nullopt;
            return Job{r.Int(0, 0), r.Text(0, 1), r.Text(0, 2), lease,
                       static_cast<int>(r.Int(0, 3))};
        });
    }

    // One transaction covers the verdict, the games, the challenge and the zone sets, so no reader
    // sees a verified run with only part of its games. A refusal writes only the verdict and
    // leaves the boards' generation alone.
    Finished Finish(const Job& job, bool verified, const std::string& reason,
                    const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                    std::int64_t now) override {
        return With([&](Connection& c) {
            Finished out;
            Transaction t(c);
            // Verdicts that add games one at a time: two copies of one game verified at once
            // by two workers must not both reach the boards.
            if (verified) c.Exec("SELECT pg_advisory_xact_lock(7262002)");
            Result u = c.Query(kFinishRun, {verified ? "verified" : "refused", reason, S(now),
                                            S(job.id), job.lease});
            // The lease goes with the id, so a worker that lost the run to another gets kept false
            // and writes nothing more.
            if (u.Affected() != 1) return out;
            out.kept = true;
            if (verified) {
                for (const Game& g : games) {
                    // A game without a fingerprint cannot be compared and is passed over. Once one
                    // duplicate is found, the remaining games are not looked up.
                    if (g.fingerprint.empty() || out.duplicateOf != 0) continue;
                    Result h = c.Query(kDuplicateHolders, {g.fingerprint, S(job.id)});
                    for (int i = 0; i < h.Rows(); ++i)
                        if (h.Text(i, 1) != job.name ||
                            !SnapshotsOfOneSession(job.recording, h.Text(i, 2))) {
                            // A holder of the same game counts against this run unless it is the
                            // same player's and both recordings are snapshots of one session; then
                            // the two runs may stand side by side.
                            out.duplicateOf = h.Int(i, 0);
                            out.duplicatePlayer = h.Text(i, 1);
                            break;
                        }
                }
                if (out.duplicateOf != 0) {
                    // The verdict written above is replaced within the same transaction, so other
                    // connections never see this run as verified. No games are added, and so the
                    // generation is not moved.
                    c.Query(kMarkDuplicate, {DuplicateReason(out.duplicateOf, out.duplicatePlayer),
                                             S(out.duplicateOf), out.duplicatePlayer, S(job.id)});
                    t.Commit();
                    return out;
                }
                // Games are numbered from 1 in the order they were played back to the caller's
                // list.
                int n = 0;
                for (const Game& g : games)
                    c.Query(kInsertGame, {S(job.id), S(++n), S(g.pieceSet), S(g.firstZone),
                                          g.zoneHash, S(g.score), S(g.rows), S(g.level),
                                          S(g.zoneReached), S(g.playMs), g.name, g.fingerprint});
                // Only the first game is judged for a challenge; the check for an empty list must
                // stay, as front() needs an element.
                if (!games.empty()) pg::JudgeChallenge(c, job.id, games.front());
                for (const ZoneSet& z : zoneSets)
                    c.Query(kAddZoneSet,
                            {z.hash, z.name, S(z.zones), S(job.id), ByteaHex(z.bytes)});
                // Last: the one row every change takes, held for the shortest time.
                c.Exec(kNextGeneration);
            }
            t.Commit();
            return out;
        });
    }

    // The lease is sent along with the id, and false tells the caller that no run was changed.
    bool Requeue(const Job& job) override {
        return With([&](Connection& c) {
            return c.Query(kRequeue, {S(job.id), job.lease}).Affected() == 1;
        });
    }

    int Reclaim() override {
        return With([&](Connection& c) {
            Result r = c.Exec(kHeldRuns);
            int n = 0;
            // Whether a holder is gone is decided here and not in SQL, so the list may be out of
            // date by the time of the update. The holder just judged is therefore sent with the
            // id, and only rows really changed are counted.
            for (int i = 0; i < r.Rows(); ++i)
                if (HolderGone(r.Text(i, 1)))
                    n += c.Query(kReclaim, {r.Text(i, 0), r.Text(i, 1)}).Affected();
            return n;
        });
    }

    std::int64_t DropRefusedRecordings(std::int64_t before) override {
        return With([&](Connection& c) {
            return static_cast<std::int64_t>(c.Query(kDropRefused, {S(before)}).Affected());
        });
    }

    std::optional<ZoneSet> FindZoneSet(const std::string& hash) override {
        return With([&](Connection& c) -> std::optional<ZoneSet> {
            Result r = c.Query(kZoneSet, {hash});
            if (r.Rows() == 0) return std::nullopt;
            // The columns come in another order than the struct's fields: the bytes are the last
            // column but the third field, and arrive as hex text.
            return ZoneSet{r.Text(0, 0), r.Text(0, 1), FromByteaHex(r.Text(0, 4)),
                           static_cast<int>(r.Int(0, 2)), r.Int(0, 3)};
        });
    }

    // Shared by the boards and the player's games: any statement given here must return the
    // columns ReadEntry expects, and its order of rows is kept.
    std::vector<BoardEntry> Entries(const std::string& sql,
                                    const std::vector<std::string>& params) {
        return With([&](Connection& c) {
            Result r = c.Query(sql, params);
            std::vector<BoardEntry> out;
            out.reserve(static_cast<std::size_t>(r.Rows()));
            for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadEntry(Row{r, i}));
            return out;
        });
    }

    std::vector<BoardEntry> Board(int pieceSet, const std::string& zoneHash, std::int64_t since,
                                  int limit) override {
        return Entries(kBoard, {S(pieceSet), zoneHash, S(since), S(limit)});
    }

    std::vector<BoardEntry> PlayerGames(const std::string& name, int limit) override {
        return Entries(kPlayerGames, {name, S(limit)});
    }

    std::vector<BoardKey> Boards() override {
        return With([&](Connection& c) {
            Result r = c.Exec(kBoards);
            std::vector<BoardKey> out;
            out.reserve(static_cast<std::size_t>(r.Rows()));
            for (int i = 0; i < r.Rows(); ++i)
                out.push_back(BoardKey{static_cast<int>(r.Int(i, 0)), r.Text(i, 1), r.Int(i, 2)});
            return out;
        });
    }

    std::vector<Run> RecentRuns(int limit) override {
        return With([&](Connection& c) {
            Result r = c.Query(kRecentRuns, {S(limit)});
            std::vector<Run> out;
            out.reserve(static_cast<std::size_t>(r.Rows()));
            for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadRun(Row{r, i}));
            return out;
        });
    }

    std::vector<std::pair<std::int64_t, std::string>>
    SameStartRuns(const std::string& name, std::int64_t except, const std::string& start) override {
        return With([&](Connection& c) {
            Result r = c.Query(kSameStartRuns, {name, S(except),
                                                S(static_cast<std::int64_t>(start.size())), start});
            std::vector<std::pair<std::int64_t, std::string>> out;
            out.reserve(static_cast<std::size_t>(r.Rows()));
            for (int i = 0; i < r.Rows(); ++i) out.emplace_back(r.Int(i, 0), r.Text(i, 1));
            return out;
        });
    }

    // One change to what the boards show, with the generation moved on in its transaction: the
    // boards' copies in every API process go with it.
    template <class F> bool Change(const F& change) {
        return With([&](Connection& c) {
            // The generation is moved last because its row stays locked until the commit and other
            // changes wait for it. It moves even when change returns false, which costs the copies
            // a reload but leaves nothing out of date.
            Transaction t(c);
            const bool done = change(c);
            c.Exec(kNextGeneration);
            t.Commit();
            return done;
        });
    }

    bool Supersede(std::int64_t id, std::int64_t by) override {
        return Change([&](Connection& c) {
            // The reason is kept as text: by = 42 gives "superseded by run 42".
            return c.Query(kSupersede, {"superseded by run " + std::to_string(by), S(id)})
                       .Affected() == 1;
        });
    }

    bool Hide(std::int64_t id) override {
        return Change([&](Connection& c) { return c.Query(kHide, {S(id)}).Affected() == 1; });
    }

    bool Delete(std::int64_t id) override {
        return Change([&](Connection& c) {
            // Held to the commit: a run finishing meanwhile cannot link a set this removes.
            c.Exec("LOCK TABLE zone_sets IN SHARE ROW EXCLUSIVE MODE");
            // The run is deleted before the sets are swept, so that the sweep already sees it
            // gone. Reading zone sets goes on under the lock; only writers wait.
            const bool done = c.Query(kDelete, {S(id)}).Affected() == 1;
            c.Exec(kDropUnplayedSets);
            return done;
        });
    }

    RunCounts CountRuns() override {
        return With([&](Connection& c) {
            Result r = c.Exec(kRunCounts);
            RunCounts counts;
            for (int i = 0; i < r.Rows(); ++i) CountRunRow(Row{r, i}, counts);
            return counts;
        });
    }

    // The challenges' calls (server_store_challenges.h).
    std::string Secret(const std::string& name, const std::string& fresh) override {
        // These calls live in free functions that take the connection, so they get the pool and
        // the second try from With like the rest.
        return With([&](Connection& c) { return pg::Secret(c, name, fresh); });
    }
    std::optional<Challenge> FindChallenge(const std::string& day) override {
        return With([&](Connection& c) { return pg::FindChallenge(c, day); });
    }
    Challenge KeepChallenge(const Challenge& made) override {
        return With([&](Connection& c) { return pg::KeepChallenge(c, made); });
    }
    std::vector<BoardEntry> ChallengeBoard(const std::string& day, int limit) override {
        return With([&](Connection& c) { return pg::ChallengeBoard(c, day, limit); });
    }
    std::int64_t ChallengePlayers(const std::string& day) override {
        return With([&](Connection& c) { return pg::ChallengePlayers(c, day); });
    }

    std::int64_t Generation() override {
        return With([&](Connection& c) {
            Result r = c.Exec(kGeneration);
            // Exactly one row is expected; reading a value without it would hide a damaged table,
            // so it is an error instead.
            if (r.Rows() != 1) throw StoreError("PostgreSQL: no generation row");
            return r.Int(0, 0);
        });
    }

    bool Healthy() override {
        // With has already tried a fresh connection by the time it throws, so false means more
        // than one stale connection. The check waits for a free connection like any other call.
        try {
            return With([&](Connection& c) { return c.Exec("SELECT 1").Rows() == 1; });
        } catch (const StoreError&) {
            return false;
        }
    }

  private:
    // The limit for one process: the database must allow this many for each process that uses it.
    static constexpr int kPoolSize = 16;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_, as is open_. Holds connections not lent out, broken ones among them.
    std::vector<std::unique_ptr<Connection>> idle_;
    // Connections made or being made, lent and idle together. It is never lowered, since broken
    // ones are reset in place rather than dropped.
    int open_ = 0;
};

} // namespace

// Migrating also makes the first connection, so a wrong URL or an unreachable server shows here at
// the start and not at the first request. On failure error is set and the result is null.
std::unique_ptr<Store> OpenPostgres(const std::string& url, std::string& error) {
    auto store = std::make_unique<PostgresStore>(url);
    try {
        store->Migrate();
    } catch (const StoreError& e) {
        // The URL may hold a password: the message names only the database's kind.
        error = e.what();
        return nullptr;
    }
    return store;
}

} // namespace server

// The SQLite store's calls for the daily challenges: reads on a reader, writes on the writer
// under its lock, each in a transaction of its own.
#include "server/server_schema.h"
#include "server/server_sqlite_connection.h"
#include "server/server_statements.h"
#include "server/server_store_challenges.h"

namespace server::sqlite {

// Returns the value the table holds, which need not be fresh. The usual case, a secret already
// stored, is answered by a read without the write transaction.
std::string Secret(Database db, const std::string& name, const std::string& fresh) {
    {
        // The scope ends the Reading before the lock below is taken: if it had borrowed the writer
        // it would still hold db.mutex, and locking that again would deadlock.
        Reading reading(db.readers, db.writer, db.mutex);
        Statement s(reading.Db(), kSecret);
        if (s.Bind(1, name).Step()) return s.Text(0);
    }
    std::lock_guard lock(db.mutex);
    Transaction t(db.writer);
    Statement add(db.writer, kAddSecret);
    add.Bind(1, name).Bind(2, fresh).Done();
    // Read back inside the transaction, so the caller gets what is stored rather than what it
    // offered.
    Statement s(db.writer, kSecret);
    if (!s.Bind(1, name).Step()) throw StoreError("SQLite: the secret was not kept");
    std::string value = s.Text(0);
    t.Commit();
    return value;
}

std::optional<Challenge> FindChallenge(Database db, const std::string& day) {
    Reading reading(db.readers, db.writer, db.mutex);
    Statement s(reading.Db(), kFindChallenge);
    if (!s.Bind(1, day).Step()) return std::nullopt;
    return ReadChallenge(s);
}

// Returns the day's row as stored, so callers go by the table and not by their own copy.
Challenge KeepChallenge(Database db, const Challenge& made) {
    std::lock_guard lock(db.mutex);
    Transaction t(db.writer);
    Statement add(db.writer, kAddChallenge);
    add.Bind(1, made.day).Bind(2, made.pieceSet).Bind(3, made.startZone);
    // Widened to 64 bits, a seed such as 4294967295 stays positive; ReadChallenge narrows it back.
    add.Bind(4, made.zoneSet).Bind(5, static_cast<std::int64_t>(made.seed));
    add.Bind(6, made.opens).Bind(7, made.closes).Done();
    Statement s(db.writer, kFindChallenge);
    if (!s.Bind(1, made.day).Step()) throw StoreError("SQLite: the challenge was not kept");
    Challenge kept = ReadChallenge(s);
    t.Commit();
    return kept;
}

std::vector<BoardEntry> ChallengeBoard(Database db, const std::string& day, int limit) {
    Reading reading(db.readers, db.writer, db.mutex);
    Statement s(reading.Db(), kChallengeBoard);
    s.Bind(1, day).Bind(2, limit);
    std::vector<BoardEntry> out;
    while (s.Step()) out.push_back(ReadEntry(s));
    return out;
}

std::int64_t ChallengePlayers(Database db, const std::string& day) {
    Reading reading(db.readers, db.writer, db.mutex);
    Statement s(reading.Db(), kChallengePlayers);
    // A count is expected to give a row even when it is zero, so no row is an error.
    if (!s.Bind(1, day).Step()) throw StoreError("SQLite: no count of players");
    return s.Int(0);
}

// Takes no lock and opens no transaction: the caller, Finish, already has both, and the result is
// committed or rolled back with the run.
void JudgeChallenge(sqlite3* writer, std::int64_t run, const Game& first) {
    Statement s(writer, kJudgeChallenge);
    s.Bind(1, static_cast<std::int64_t>(first.seed)).Bind(2, first.pieceSet);
    s.Bind(3, first.firstZone).Bind(4, first.zoneHash).Bind(5, run);
    s.Bind(6, kChallengeGraceSeconds).Done();
}

} // namespace server::sqlite

// Each store's calls for the daily challenges (server_challenges.h), beside the stores' own files:
// the hall's secret, each day's challenge, the challenge rule applied with a verdict, and a
// day's board. Every failure throws StoreError.
#pragma once

#include "server/server_postgres_connection.h"
#include "server/server_sqlite_connection.h"
#include "server/server_store.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server::sqlite {

// The SQLite store's writer (under its lock) and its readers.
struct Database {
    sqlite3* writer;
    std::mutex& mutex;
    Readers& readers;
};

std::string Secret(Database db, const std::string& name, const std::string& fresh);
std::optional<Challenge> FindChallenge(Database db, const std::string& day);
Challenge KeepChallenge(Database db, const Challenge& made);
std::vector<BoardEntry> ChallengeBoard(Database db, const std::string& day, int limit);
std::int64_t ChallengePlayers(Database db, const std::string& day);
// Inside the verdict's transaction, on the writer: the run counts for the challenge its first
// game played, if any.
void JudgeChallenge(sqlite3* writer, std::int64_t run, const Game& first);

} // namespace server::sqlite

namespace server::pg {

std::string Secret(Connection& c, const std::string& name, const std::string& fresh);
std::optional<Challenge> FindChallenge(Connection& c, const std::string& day);
Challenge KeepChallenge(Connection& c, const Challenge& made);
std::vector<BoardEntry> ChallengeBoard(Connection& c, const std::string& day, int limit);
std::int64_t ChallengePlayers(Connection& c, const std::string& day);
// Inside the verdict's transaction.
void JudgeChallenge(Connection& c, std::int64_t run, const Game& first);

} // namespace server::pg

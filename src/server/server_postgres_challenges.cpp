// The PostgreSQL store's calls for the daily challenges, on a connection of its pool.
#include "server/server_schema.h"
#include "server/server_statements.h"
#include "server/server_store_challenges.h"

namespace server::pg {

// The secret returned after an insert is read back from the table, not taken from fresh, so the
// caller gets the value the store holds even where that differs from the one offered. A name
// already present returns before anything is written.
std::string Secret(Connection& c, const std::string& name, const std::string& fresh) {
    Result r = c.Query(kSecret, {name});
    if (r.Rows() > 0) return r.Text(0, 0);
    c.Query(kAddSecret, {name, fresh});
    Result kept = c.Query(kSecret, {name});
    if (kept.Rows() == 0) throw StoreError("PostgreSQL: the secret was not kept");
    return kept.Text(0, 0);
}

std::optional<Challenge> FindChallenge(Connection& c, const std::string& day) {
    Result r = c.Query(kFindChallenge, {day});
    if (r.Rows() == 0) return std::nullopt;
    return ReadChallenge(Row{r, 0});
}

// The answer may differ from made: it is the row found under made.day after the insert, so callers
// should use the returned challenge and drop their own.
Challenge KeepChallenge(Connection& c, const Challenge& made) {
    c.Query(kAddChallenge,
            {made.day, S(made.pieceSet), S(made.startZone), made.zoneSet,
             S(static_cast<std::int64_t>(made.seed)), S(made.opens), S(made.closes)});
    Result r = c.Query(kFindChallenge, {made.day});
    if (r.Rows() == 0) throw StoreError("PostgreSQL: the challenge was not kept");
    return ReadChallenge(Row{r, 0});
}

std::vector<BoardEntry> ChallengeBoard(Connection& c, const std::string& day, int limit) {
    Result r = c.Query(kChallengeBoard, {day, S(limit)});
    std::vector<BoardEntry> out;
    out.reserve(static_cast<std::size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadEntry(Row{r, i}));
    return out;
}

std::int64_t ChallengePlayers(Connection& c, const std::string& day) {
    Result r = c.Query(kChallengePlayers, {day});
    // Anything but exactly one row throws, so a missing count is not taken for zero players.
    if (r.Rows() != 1) throw StoreError("PostgreSQL: no count of players");
    return r.Int(0, 0);
}

// The seed goes through the same signed cast as in KeepChallenge, so equal seeds give the same
// decimal text in both statements.
void JudgeChallenge(Connection& c, std::int64_t run, const Game& first) {
    c.Query(kJudgeChallenge,
            {S(static_cast<std::int64_t>(first.seed)), S(first.pieceSet), S(first.firstZone),
             first.zoneHash, S(run), S(kChallengeGraceSeconds)});
}

} // namespace server::pg

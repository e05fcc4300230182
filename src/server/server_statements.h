// The statements both stores run as written ($N: the N-th parameter; SQLite reads it as ?N).
// What differs between the databases stays in each store: taking a run (PostgreSQL's SKIP
// LOCKED), its locks, and how bytes travel.
#pragma once

#include "server/server_schema.h"

#include <string>

namespace server {

constexpr const char* kOwner = "SELECT key_hash FROM players WHERE name = $1";
// The name is claimed (or found) in its own statement: two first runs under one name race on
// the primary key, and the loser sees the winner's key.
constexpr const char* kClaimName = "INSERT INTO players (name, key_hash, created) VALUES ($1, $2, "
                                   "$3) ON CONFLICT (name) DO NOTHING";
constexpr const char* kAddRun =
    "INSERT INTO runs (recording_hash, name, recording, status, submitted, address, bytes) "
    "VALUES ($1, $2, $3, 'queued', $4, $5, $6) ON CONFLICT (recording_hash) DO NOTHING "
    "RETURNING id";
constexpr const char* kFindByRecording = "SELECT id, name, status, reason, recording_dropped FROM "
                                         "runs WHERE recording_hash = $1";
// A run refused earlier for a fault of the server's, queued again.
constexpr const char* kQueueAgain = "UPDATE runs SET status = 'queued', reason = '', attempts = 0, "
                                    "lease = '', holder = '', lease_until = 0, finished = 0 WHERE "
                                    "id = $1 AND status = 'refused'";
constexpr const char* kAddressBytes =
    "SELECT coalesce(sum(bytes), 0) FROM runs WHERE address = $1 AND submitted > $2";
constexpr const char* kDuplicateHolders =
    "SELECT r.id, r.name, r.recording FROM games g JOIN runs r ON r.id = g.run_id WHERE "
    "g.fingerprint = $1 AND r.status = 'verified' AND NOT r.hidden AND r.id <> $2 ORDER BY r.id";
constexpr const char* kMarkDuplicate = "UPDATE runs SET status = 'refused', reason = $1, "
                                       "duplicate_of = $2, duplicate_player = $3 WHERE id = $4";
constexpr const char* kInsertGame =
    "INSERT INTO games (run_id, game_no, piece_set, first_zone, zone_hash, score, rows_cleared, "
    "level, zone_reached, play_ms, name, fingerprint) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
    "$10, $11, $12)";
// The attempt taken back: the server failed, not the recording.
constexpr const char* kRequeue =
    "UPDATE runs SET status = 'queued', lease = '', holder = '', lease_until = 0, attempts = "
    "CASE WHEN attempts > 0 THEN attempts - 1 ELSE 0 END WHERE id = $1 AND status = 'running' "
    "AND lease = $2";
constexpr const char* kHeldRuns =
    "SELECT id, holder FROM runs WHERE status = 'running' AND holder <> ''";
constexpr const char* kReclaim =
    "UPDATE runs SET status = 'queued', lease = '', holder = '', lease_until = 0, attempts = "
    "CASE WHEN attempts > 0 THEN attempts - 1 ELSE 0 END WHERE id = $1 AND status = 'running' "
    "AND holder = $2";
constexpr const char* kDropRefused = "UPDATE runs SET recording = '', recording_dropped = TRUE "
                                     "WHERE status = 'refused' AND finished <= $1 AND NOT "
                                     "recording_dropped";

constexpr const char* kFinishRun =
    "UPDATE runs SET status = $1, reason = $2, finished = $3, lease = '', holder = '' WHERE id = "
    "$4 AND status = 'running' AND lease = $5";
// A set kept under no name so far takes the name this run saved it as.
constexpr const char* kAddZoneSet =
    "INSERT INTO zone_sets (hash, name, zones, first_run, bytes) VALUES ($1, $2, $3, $4, $5) ON "
    "CONFLICT (hash) DO UPDATE SET name = excluded.name WHERE zone_sets.name = ''";
// Moved on in the transaction of every change to what the boards show.
constexpr const char* kNextGeneration = "UPDATE generation SET n = n + 1";
constexpr const char* kGeneration = "SELECT n FROM generation";
constexpr const char* kRecording = "SELECT recording FROM runs WHERE id = $1 AND NOT hidden";
constexpr const char* kZoneSet =
    "SELECT z.hash, z.name, z.zones, z.first_run, z.bytes FROM zone_sets z WHERE z.hash = $1 AND "
    "EXISTS (SELECT 1 FROM games g JOIN runs r ON r.id = g.run_id WHERE g.zone_hash = z.hash AND "
    "NOT r.hidden)";
constexpr const char* kBoards =
    "SELECT g.piece_set, g.zone_hash, count(*) FROM games g JOIN runs r ON r.id = g.run_id WHERE "
    "NOT r.hidden GROUP BY g.piece_set, g.zone_hash ORDER BY g.piece_set, count(*) DESC";
constexpr const char* kSameStartRuns =
    "SELECT id, recording FROM runs WHERE name = $1 AND id <> $2 AND status = 'verified' AND NOT "
    "hidden AND substr(recording, 1, $3) = $4 ORDER BY id";
constexpr const char* kSupersede =
    "UPDATE runs SET hidden = TRUE, reason = $1 WHERE id = $2 AND NOT hidden";
// The runs by state for the metrics (CountRunRow reads each row).
constexpr const char* kRunCounts =
    "SELECT status, hidden, count(*), min(submitted) FROM runs GROUP BY status, hidden";
constexpr const char* kHide = "UPDATE runs SET hidden = TRUE WHERE id = $1";
constexpr const char* kDelete = "DELETE FROM runs WHERE id = $1";
// A designed set goes with the last run that played it.
constexpr const char* kDropUnplayedSets =
    "DELETE FROM zone_sets WHERE NOT EXISTS (SELECT 1 FROM games g WHERE g.zone_hash = "
    "zone_sets.hash)";

constexpr const char* kSecret = "SELECT value FROM secrets WHERE name = $1";
// Two processes making the secret at once: the first stored is everyone's.
constexpr const char* kAddSecret =
    "INSERT INTO secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING";
constexpr const char* kAddChallenge =
    "INSERT INTO challenges (day, piece_set, start_zone, zone_set, seed, opens, closes) VALUES "
    "($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (day) DO NOTHING";
// The challenge rule, run with the verdict: run $5 counts for the challenge whose seed, piece
// set, first zone (from 1) and zone set its session's first game ($1-$4) played, when the hall
// received it between the challenge's opening and $6 seconds after its close.
constexpr const char* kJudgeChallenge =
    "INSERT INTO challenge_runs (run_id, day) SELECT r.id, min(c.day) FROM runs r JOIN "
    "challenges c ON c.seed = $1 AND c.piece_set = $2 AND c.start_zone = $3 AND c.zone_set = $4 "
    "AND r.submitted >= c.opens AND r.submitted <= c.closes + $6 WHERE r.id = $5 GROUP BY r.id";

// Statements made of the mappers' column lists.
inline const std::string kRunById =
    std::string("SELECT ") + kRunColumns + " FROM runs r WHERE r.id = $1";
inline const std::string kGamesOfRun = std::string("SELECT ") + kGameColumns +
                                       " FROM games g JOIN runs r ON r.id = g.run_id WHERE "
                                       "g.run_id = $1 ORDER BY g.game_no";
inline const std::string kBoard = std::string("SELECT ") + kGameColumns +
                                  " FROM games g JOIN runs r ON r.id = g.run_id WHERE g.piece_set "
                                  "= $1 AND g.zone_hash = $2 AND NOT r.hidden AND r.submitted >= "
                                  "$3 ORDER BY g.score DESC, g.run_id, g.game_no LIMIT $4";
inline const std::string kPlayerGames = std::string("SELECT ") + kGameColumns +
                                        " FROM games g JOIN runs r ON r.id = g.run_id WHERE "
                                        "r.name = $1 AND NOT r.hidden ORDER BY g.score DESC, "
                                        "g.run_id, g.game_no LIMIT $2";
// The shown verified runs of a day's challenge ($1) and their first games, under the aliases
// given (a session's earlier snapshots are hidden).
inline std::string ChallengeRuns(const std::string& c, const std::string& r, const std::string& g) {
    return "challenge_runs " + c + " JOIN runs " + r + " ON " + r + ".id = " + c +
           ".run_id JOIN games " + g + " ON " + g + ".run_id = " + r + ".id AND " + g +
           ".game_no = 1 WHERE " + c + ".day = $1 AND " + r + ".status = 'verified' AND NOT " + r +
           ".hidden";
}
inline const std::string kChallengePlayers =
    "SELECT count(DISTINCT r.name) FROM " + ChallengeRuns("cr", "r", "g");
inline const std::string kFindChallenge =
    std::string("SELECT ") + kChallengeColumns + " FROM challenges WHERE day = $1";
// Each player's best: no better first game of theirs (or an equal one sent earlier) for the day.
inline const std::string kChallengeBoard =
    std::string("SELECT ") + kGameColumns + " FROM " + ChallengeRuns("cr", "r", "g") +
    " AND NOT EXISTS (SELECT 1 FROM " + ChallengeRuns("cb", "rb", "gb") +
    " AND rb.name = r.name AND (gb.score > g.score OR (gb.score = g.score AND rb.id < r.id))) "
    "ORDER BY g.score DESC, g.run_id LIMIT $2";
inline const std::string kRecentRuns =
    std::string("SELECT ") + kRunColumns +
    " FROM runs r WHERE NOT r.hidden ORDER BY r.id DESC LIMIT $1";

} // namespace server

// The store's schema, written once for both databases: the migrations in a neutral form that
// each dialect fills in, the columns a board entry is read from, and the one row mapper.
#pragma once

#include "server/server_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace server {

// What differs between the two databases' SQL.
struct Dialect {
    const char* name;
    const char* serialKey; // a table's own growing id
    const char* bigint;    // a 64-bit integer
    const char* flag;      // a yes/no column
    const char* bytes;     // raw bytes
};
extern const Dialect kSqliteDialect;
extern const Dialect kPostgresDialect;

// The migrations in order, for the dialect: each is applied once, and the database remembers
// how many it has. Existing databases keep what they have; new columns come by new migrations.
std::vector<std::string> Migrations(const Dialect& dialect);

// The columns ReadEntry reads, in its order, for a query on games g joined with runs r.
constexpr const char* kGameColumns = "g.run_id, g.game_no, r.name, g.piece_set, g.first_zone, "
                                     "g.zone_hash, g.score, g.rows_cleared, g.level, "
                                     "g.zone_reached, g.play_ms, g.name, r.submitted, "
                                     "g.fingerprint";

// A board entry from a row of kGameColumns; Row gives Int(column) and Text(column).
template <class Row> BoardEntry ReadEntry(const Row& row) {
    BoardEntry e;
    e.runId = row.Int(0);
    e.gameNo = static_cast<int>(row.Int(1));
    e.player = row.Text(2);
    e.game.pieceSet = static_cast<int>(row.Int(3));
    e.game.firstZone = static_cast<int>(row.Int(4));
    e.game.zoneHash = row.Text(5);
    e.game.score = row.Int(6);
    e.game.rows = static_cast<int>(row.Int(7));
    e.game.level = static_cast<int>(row.Int(8));
    e.game.zoneReached = static_cast<int>(row.Int(9));
    e.game.playMs = row.Int(10);
    e.game.name = row.Text(11);
    e.submitted = row.Int(12);
    e.game.fingerprint = row.Text(13);
    return e;
}

// The columns ReadRun reads, in its order, from runs r (the challenge from a table of its own).
constexpr const char* kRunColumns = "r.id, r.status, r.name, r.reason, r.submitted, r.hidden, "
                                    "r.recording_hash, r.duplicate_of, r.duplicate_player, "
                                    "r.recording_dropped, coalesce((SELECT c.day FROM "
                                    "challenge_runs c WHERE c.run_id = r.id), '')";

template <class Row> Run ReadRun(const Row& row) {
    Run run;
    run.id = row.Int(0);
    run.status = row.Text(1);
    run.name = row.Text(2);
    run.reason = row.Text(3);
    run.submitted = row.Int(4);
    run.hidden = row.Flag(5);
    run.recordingHash = row.Text(6);
    run.duplicateOf = row.Int(7);
    run.duplicatePlayer = row.Text(8);
    run.recordingDropped = row.Flag(9);
    run.challenge = row.Text(10);
    return run;
}

// The columns ReadChallenge reads, in its order, from challenges.
constexpr const char* kChallengeColumns =
    "day, piece_set, start_zone, zone_set, seed, opens, closes";

template <class Row> Challenge ReadChallenge(const Row& row) {
    Challenge c;
    c.day = row.Text(0);
    c.pieceSet = static_cast<int>(row.Int(1));
    c.startZone = static_cast<int>(row.Int(2));
    c.zoneSet = row.Text(3);
    c.seed = static_cast<std::uint32_t>(row.Int(4));
    c.opens = row.Int(5);
    c.closes = row.Int(6);
    return c;
}

// Adds a row of kRunCounts (status, hidden, count, oldest submitted) to the counts.
template <class Row> void CountRunRow(const Row& row, RunCounts& counts) {
    const std::string status = row.Text(0);
    const std::int64_t n = row.Int(2);
    if (status == "queued") {
        counts.queueDepth += n;
        const std::int64_t oldest = row.Int(3);
        if (counts.oldestQueued == 0 || oldest < counts.oldestQueued) counts.oldestQueued = oldest;
    }
    if (row.Flag(1))
        counts.hidden += n;
    else if (status == "queued")
        counts.queued += n;
    else if (status == "running")
        counts.running += n;
    else if (status == "verified")
        counts.verified += n;
    else if (status == "refused")
        counts.refused += n;
}

// A refusal of the server's own making from before such faults went back to the queue: the
// same recording sent again is queued again.
bool ServerSideReason(std::string_view reason);

// Whether one of two recordings of the same player is an earlier snapshot of the other's
// session (the page sends the session so far after each game).
bool SnapshotsOfOneSession(std::string_view a, std::string_view b);

// The reason a run is refused for when its game is already on the boards.
std::string DuplicateReason(std::int64_t run, const std::string& player);

} // namespace server

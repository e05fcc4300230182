/*
 * Builds the database schema for two SQL dialects from one neutral text, and holds the shared
 * rules for judging and wording a run's refusal. Migrations copies each neutral script and puts
 * the dialect's type words in place of its markers, so both databases get the same tables in the
 * same column order. The scripts build on one another: later ones alter tables and move data that
 * earlier ones made, so they have to run in array order. The remaining functions keep no state and
 * work only on the text they are given.
 */
#include "server/server_schema.h"

#include "server/server_submission.h"

#include <array>

namespace server {

// SQLite stores 64-bit numbers and flags alike as INTEGER, which is why two of the words are the
// same. Its key has to be spelled INTEGER PRIMARY KEY for AUTOINCREMENT to be accepted.
const Dialect kSqliteDialect{"sqlite", "INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER", "INTEGER",
                             "BLOB"};
const Dialect kPostgresDialect{"postgresql", "BIGSERIAL PRIMARY KEY", "BIGINT", "BOOLEAN", "BYTEA"};

namespace {

// {ID}, {BIG}, {FLAG} and {BYTES} stand for the dialect's words.
constexpr std::array<const char*, 4> kNeutralMigrations{R"(
CREATE TABLE players (
    name TEXT PRIMARY KEY,
    key_hash TEXT NOT NULL,
    created {BIG} NOT NULL
);
CREATE TABLE runs (
    id {ID},
    recording_hash TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL REFERENCES players(name),
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    submitted {BIG} NOT NULL,
    lease TEXT NOT NULL DEFAULT '',
    lease_until {BIG} NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    finished {BIG} NOT NULL DEFAULT 0,
    hidden {FLAG} NOT NULL DEFAULT FALSE,
    recording TEXT NOT NULL
);
CREATE INDEX runs_queue ON runs(status, id);
CREATE TABLE games (
    run_id {BIG} NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    game_no INTEGER NOT NULL,
    piece_set INTEGER NOT NULL,
    first_zone INTEGER NOT NULL,
    zone_hash TEXT NOT NULL,
    score {BIG} NOT NULL,
    rows_cleared INTEGER NOT NULL,
    level INTEGER NOT NULL,
    zone_reached INTEGER NOT NULL,
    play_ms {BIG} NOT NULL,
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
    first_run {BIG} NOT NULL,
    bytes {BYTES} NOT NULL
);
CREATE INDEX games_zone_set ON games(zone_hash);
-- Moved on in the transaction of every change to what the boards show.
CREATE TABLE generation (n {BIG} NOT NULL);
INSERT INTO generation VALUES (0);
)",
                                                        R"(
-- Who holds a running run (machine, process and its start), so that a restarted server takes
-- back at once what its dead predecessor held.
ALTER TABLE runs ADD COLUMN holder TEXT NOT NULL DEFAULT '';
-- Where a submission came from and its size: the bytes stored per address and day are capped.
ALTER TABLE runs ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN bytes {BIG} NOT NULL DEFAULT 0;
UPDATE runs SET bytes = length(recording);
-- A run refused because its game is already on the boards under another run.
ALTER TABLE runs ADD COLUMN duplicate_of {BIG} NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN duplicate_player TEXT NOT NULL DEFAULT '';
-- A refused run's recording is dropped after a while; the run and its reason stay.
ALTER TABLE runs ADD COLUMN recording_dropped {FLAG} NOT NULL DEFAULT FALSE;
-- The recording last again: a row's columns after a long recording would be read through its
-- overflow pages (and both databases keep their columns in one order).
ALTER TABLE runs RENAME COLUMN recording TO recording_moved;
ALTER TABLE runs ADD COLUMN recording TEXT NOT NULL DEFAULT '';
UPDATE runs SET recording = recording_moved;
ALTER TABLE runs DROP COLUMN recording_moved;
CREATE INDEX runs_address ON runs(address, submitted);
-- What the game saw of each game: one game is listed once.
ALTER TABLE games ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';
CREATE INDEX games_fingerprint ON games(fingerprint);
)",
                                                        R"(
-- The hall's own secrets, each made once from the system's randomness by the first process
-- that needs it, and shared by every process of the store (a backup keeps them).
CREATE TABLE secrets (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
-- Each day's challenge, made from the secret on the day's first request and kept as made.
CREATE TABLE challenges (
    day TEXT PRIMARY KEY,
    piece_set INTEGER NOT NULL,
    start_zone INTEGER NOT NULL,
    zone_set TEXT NOT NULL,
    seed {BIG} NOT NULL,
    opens {BIG} NOT NULL,
    closes {BIG} NOT NULL
);
CREATE INDEX challenges_seed ON challenges(seed);
-- The day whose challenge a verified run counts for, judged with its verdict (a table of its
-- own: a column of runs would come after the long recording).
CREATE TABLE challenge_runs (
    run_id {BIG} PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
    day TEXT NOT NULL
);
CREATE INDEX challenge_runs_day ON challenge_runs(day);
)"};

// The search goes on after the inserted text, so a replacement that contains the marker is not
// expanded again. The marker must not be empty: an empty one is found at every position and the
// loop would not end.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

// Returns one string for each script, in order; "created {BIG} NOT NULL" becomes "created BIGINT
// NOT NULL" for PostgreSQL and "created INTEGER NOT NULL" for SQLite. A string holds several
// statements, so on PostgreSQL it needs Connection::Exec: the call behind Query takes a single
// statement. A new marker needs its own ReplaceAll here, or it reaches the database as written.
std::vector<std::string> Migrations(const Dialect& dialect) {
    std::vector<std::string> out;
    for (const char* neutral : kNeutralMigrations) {
        std::string sql = neutral;
        ReplaceAll(sql, "{ID}", dialect.serialKey);
        ReplaceAll(sql, "{BIG}", dialect.bigint);
        ReplaceAll(sql, "{FLAG}", dialect.flag);
        ReplaceAll(sql, "{BYTES}", dialect.bytes);
        out.push_back(std::move(sql));
    }
    return out;
}

bool ServerSideReason(std::string_view reason) {
    constexpr std::string_view kLater = "(try again later)";
    constexpr std::string_view kFailed = "the verifier failed on this recording ";
    // The length test has to come first: for a shorter reason the subtraction would wrap round and
    // substr would throw. The prefix test needs no such guard, since substr(0, n) stops at the end
    // of a short text.
    return (reason.size() >= kLater.size() &&
            reason.substr(reason.size() - kLater.size()) == kLater) ||
           reason.substr(0, kFailed.size()) == kFailed;
}

// True when the shorter body is a prefix of the longer, whichever argument it is: bodies "abc" and
// "abcdef" match, "abd" and "abcdef" do not. Equal bodies match, and an empty body matches any
// other.
bool SnapshotsOfOneSession(std::string_view a, std::string_view b) {
    const std::string_view x = RecordingBody(a), y = RecordingBody(b);
    return x.size() <= y.size() ? y.substr(0, x.size()) == x : x.substr(0, y.size()) == y;
}

// The run and player named are those already on the boards, not the refused ones: 12 and "ann"
// give "this game is already on the boards as run 12 by ann".
std::string DuplicateReason(std::int64_t run, const std::string& player) {
    return "this game is already on the boards as run " + std::to_string(run) + " by " + player;
}

} // namespace server

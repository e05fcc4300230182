// The hall's store: players (a name and the hash of the key that claimed it), runs (a submitted
// recording, its state and verdict) and the games each verified run played. One interface, two
// databases: an embedded SQLite file for one machine, PostgreSQL shared by many processes.
#pragma once

#include "server/server_submission.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct Game {
    int pieceSet = 1;  // 1 STANDARD, 2 EXTENDED, 3 PROFESSIONAL
    int firstZone = 1; // from 1
    std::string zoneHash;
    std::int64_t score = 0;
    int rows = 0, level = 0, zoneReached = 1;
    std::int64_t playMs = 0;
    std::string name; // entered at a record, or the display name
    // What the game itself saw of this game, hashed (hex): the same for every harmless edit of
    // its recording, so one game is listed once, under its first player.
    std::string fingerprint;
    std::uint32_t seed = 0; // its pieces' seed, as the replay saw it (not stored: judged at once)
};

struct Run {
    std::int64_t id = 0;
    std::string status; // queued, running, verified, refused
    std::string name;
    std::string reason;         // refused: why
    std::int64_t submitted = 0; // seconds since 1970
    bool hidden = false;
    std::string recordingHash;
    std::vector<Game> games;       // verified
    std::int64_t duplicateOf = 0;  // refused: the run that already holds its game
    std::string duplicatePlayer;   // and that run's player
    bool recordingDropped = false; // refused long ago: its recording is no longer kept
    std::string challenge;         // the day (YYYY-MM-DD) whose challenge it counts for, or empty
};

struct BoardEntry {
    std::int64_t runId = 0;
    int gameNo = 0;
    std::string player; // display name
    Game game;
    std::int64_t submitted = 0;
};

struct BoardKey {
    int pieceSet = 1;
    std::string zoneHash;
    std::int64_t games = 0;
};

// A zone set a player designed, stored once for every run that played it: its hash (as
// ZoneSetHash gives it) is its key and its board's.
struct ZoneSet {
    std::string hash;
    std::string name;  // the file the replayed session saved it as ("A1.ZNE"), or empty
    std::string bytes; // as a zone file: the count (16 bits, little-endian), then the cells
    int zones = 0;
    std::int64_t firstRun = 0; // the first run that brought it
};

// The runs by state, as the metrics show them: shown runs by status, hidden ones apart, and the
// queue (every queued run, hidden or not, since a worker takes it either way).
struct RunCounts {
    std::int64_t queued = 0, running = 0, verified = 0, refused = 0, hidden = 0;
    std::int64_t queueDepth = 0;
    std::int64_t oldestQueued = 0; // when the oldest queued run was submitted; 0: none queued
};

// A day's challenge: every player plays the same first game (server_challenges.h).
struct Challenge {
    std::string day; // YYYY-MM-DD (UTC)
    int pieceSet = 1;
    int startZone = 1; // from 1
    std::string zoneSet;
    std::uint32_t seed = 0;
    std::int64_t opens = 0, closes = 0; // seconds since 1970
};

// A challenge's runs are taken until an hour after it closes: a game begun just before midnight
// ends after it, and the page sends its session after the game.
constexpr std::int64_t kChallengeGraceSeconds = 3600;

struct Job {
    std::int64_t id = 0;
    std::string name; // the display name it was submitted under
    std::string recording;
    std::string lease; // proves the taker still holds the run when it finishes
    int attempts = 0;
};

// A store's database work failed (disk full, the database down or restarted): nothing was
// decided, the caller answers "try again later".
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class SubmitOutcome {
    Created,   // a new run, queued
    Existing,  // the same player's run of the same recording
    Requeued,  // that run, refused earlier for a fault of the server's, queued again
    NameTaken, // another key claimed the name
    Duplicate, // the recording is another player's run
    OverQuota, // the address sent more bytes today than a day's cap
};

struct Submitted {
    SubmitOutcome outcome = SubmitOutcome::Created;
    std::int64_t id = 0;
    std::string player;    // Duplicate: the player whose run it is
    bool verified = false; // Duplicate: that run is verified
};

struct Finished {
    bool kept = false; // false: the lease was lost (another worker took the run)
    // A verified run whose game another shown run already holds is refused instead: that run.
    std::int64_t duplicateOf = 0;
    std::string duplicatePlayer;
};

class Store {
  public:
    virtual ~Store() = default;
    // Every method throws StoreError when its database work failed; nothing it reports then
    // was decided.
    //
    // A new run for the submission from address, the existing one for the same recording (or
    // Duplicate when another player's), NameTaken when another key claimed the name, OverQuota
    // when the address stored bytesPerDay or more in the last day (0: no cap). The first run
    // under a name claims it.
    virtual Submitted Submit(const Submission& s, const std::string& address, std::int64_t now,
                             std::int64_t bytesPerDay) = 0;
    virtual std::optional<Run> FindRun(std::int64_t id) = 0;
    virtual std::optional<std::string> Recording(std::int64_t id) = 0;
    // The oldest queued run (or one whose taker's lease ran out), now held for leaseSeconds by
    // holder (ThisProcess()).
    virtual std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds,
                                    const std::string& holder) = 0;
    // Records the verdict, and the designed zone sets its games played, all or nothing, with the
    // day's challenge the run counts for (ChallengeRule in server_statements.h). A
    // verified run one of whose games a shown verified run already holds (another player's, or
    // the same player's but for an earlier or later snapshot of the same session) is refused
    // as a duplicate instead.
    virtual Finished Finish(const Job& job, bool verified, const std::string& reason,
                            const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                            std::int64_t now) = 0;
    // The run back in the queue, the attempt not counted: the server failed, not the recording.
    virtual bool Requeue(const Job& job) = 0;
    // Runs held by processes of this machine that no longer exist, back in the queue at once,
    // the attempt not counted; how many.
    virtual int Reclaim() = 0;
    // Drops the recordings of runs refused at or before the time (the runs and reasons stay); how
    // many.
    virtual std::int64_t DropRefusedRecordings(std::int64_t before) = 0;
    // A designed zone set, while a shown verified run played it.
    virtual std::optional<ZoneSet> FindZoneSet(const std::string& hash) = 0;
    // Best games first of verified, shown runs submitted at or after since.
    virtual std::vector<BoardEntry> Board(int pieceSet, const std::string& zoneHash,
                                          std::int64_t since, int limit) = 0;
    virtual std::vector<BoardEntry> PlayerGames(const std::string& name, int limit) = 0;
    virtual std::vector<BoardKey> Boards() = 0;
    virtual std::vector<Run> RecentRuns(int limit) = 0;
    // The verified, shown runs under the name, but for run except, whose recordings begin with
    // start: their ids and recordings, oldest first.
    virtual std::vector<std::pair<std::int64_t, std::string>>
    SameStartRuns(const std::string& name, std::int64_t except, const std::string& start) = 0;
    // Takes the run off the boards as an earlier snapshot of run by's session.
    virtual bool Supersede(std::int64_t id, std::int64_t by) = 0;
    virtual bool Hide(std::int64_t id) = 0;
    virtual bool Delete(std::int64_t id) = 0;
    virtual RunCounts CountRuns() = 0;
    // The hall's secret of the name: the one stored, else fresh, stored now (two processes
    // racing keep the first). Challenges are made from it, so that no one can tell a day's
    // before the hall makes it.
    virtual std::string Secret(const std::string& name, const std::string& fresh) = 0;
    // The day's challenge as stored; none made yet: null.
    virtual std::optional<Challenge> FindChallenge(const std::string& day) = 0;
    // The day's challenge as stored: the one made is stored unless one is already (the first
    // kept), and the stored one given back.
    virtual Challenge KeepChallenge(const Challenge& made) = 0;
    // The day's board: each player's best first game of a shown verified run that counts for the
    // day's challenge, best first; and how many players it has in all.
    virtual std::vector<BoardEntry> ChallengeBoard(const std::string& day, int limit) = 0;
    virtual std::int64_t ChallengePlayers(const std::string& day) = 0;
    // Whether the database answers (never throws).
    virtual bool Healthy() = 0;
    // A number that changes whenever what the boards show may have changed (a run verified,
    // hidden or deleted), seen alike by every process sharing the store: a board read at one
    // generation stays good while it holds.
    virtual std::int64_t Generation() = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is an SQLite file.
// Applies the schema's migrations. Null with error when it cannot.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string& error);
std::unique_ptr<Store> OpenSqlite(const std::string& path, std::string& error);
std::unique_ptr<Store> OpenPostgres(const std::string& url, std::string& error);

// A fresh random lease token.
std::string NewLease();
// This process as a lease holder: the machine (its boot), the process id and its start.
std::string ThisProcess();
// Whether the holder was a process of this machine that no longer exists.
bool HolderGone(const std::string& holder);

} // namespace server

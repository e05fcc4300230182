// The hall's store: players (a name and the hash of the key that claimed it), runs (a submitted
// recording, its state and verdict) and the games each verified run played. One interface, two
// databases: an embedded SQLite file for one machine, PostgreSQL shared by many processes.
#pragma once

#include "server/server_submission.h"

#include <cstdint>
#include <memory>
#include <optional>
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
};

struct Run {
    std::int64_t id = 0;
    std::string status; // queued, running, verified, refused
    std::string name;
    std::string reason;         // refused: why
    std::int64_t submitted = 0; // seconds since 1970
    bool hidden = false;
    std::string recordingHash;
    std::vector<Game> games; // verified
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

struct Job {
    std::int64_t id = 0;
    std::string name; // the display name it was submitted under
    std::string recording;
    std::string lease; // proves the taker still holds the run when it finishes
    int attempts = 0;
};

enum class SubmitOutcome { Created, Existing, NameTaken };

class Store {
  public:
    virtual ~Store() = default;
    // A new run for the submission, the existing one for the same recording, or NameTaken when
    // another key claimed the name. The first run under a name claims it.
    virtual SubmitOutcome Submit(const Submission& s, std::int64_t now, std::int64_t& id) = 0;
    virtual std::optional<Run> FindRun(std::int64_t id) = 0;
    virtual std::optional<std::string> Recording(std::int64_t id) = 0;
    // The oldest queued run (or one whose taker's lease ran out), now held for leaseSeconds.
    virtual std::optional<Job> Take(std::int64_t now, std::int64_t leaseSeconds) = 0;
    // Records the verdict, and the designed zone sets its games played; false when the lease
    // was lost (another worker took the run).
    virtual bool Finish(const Job& job, bool verified, const std::string& reason,
                        const std::vector<Game>& games, const std::vector<ZoneSet>& zoneSets,
                        std::int64_t now) = 0;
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
    virtual bool Healthy() = 0;
    // A number that changes whenever what the boards show may have changed (a run verified,
    // hidden or deleted), seen alike by every process sharing the store: a board read at one
    // generation stays good while it holds. Negative when it cannot be read.
    virtual std::int64_t Generation() = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is an SQLite file.
// Applies the schema's migrations. Null with error when it cannot.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string& error);
std::unique_ptr<Store> OpenSqlite(const std::string& path, std::string& error);
std::unique_ptr<Store> OpenPostgres(const std::string& url, std::string& error);

// A fresh random lease token.
std::string NewLease();

} // namespace server

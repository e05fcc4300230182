// The daily challenge: each day (UTC) every player plays the same first game, its piece set,
// first zone, zone set and the seed of its pieces made from the hall's secret and the date, so
// that no one can know a day's before the hall makes it. Its board lists each player's best first
// game of a run the hall received in the challenge's time (ChallengeRule in the statements).
#pragma once

#include "server/server_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

constexpr std::int64_t kSecondsPerDay = 86400;
// No challenge before this day (2026-12-01): a crawler cannot make the hall store a row for
// every day since year 0.
constexpr std::int64_t kFirstChallengeDay = 20788;
// The game's menu offers first zones 1 to 10.
constexpr int kMenuZones = 10;

// A day as days since 1970-01-01 from "YYYY-MM-DD"; false when the text is no such date.
bool ParseDay(const std::string& text, std::int64_t& day);
// The day as "YYYY-MM-DD".
std::string DayText(std::int64_t day);
// The day (UTC) of a time in seconds since 1970.
std::int64_t DayOf(std::int64_t time);

// HMAC-SHA256 of the message under the key, as 64 hex digits.
std::string HmacSha256Hex(std::string_view key, std::string_view message);

// The zone set challenges are played on: the shipped one (BOARDS.DAT) in the data folder the
// hall verifies against, as the boards key it. Empty hash when the folder has none.
struct ChallengeZones {
    std::string hash;
    int zones = 0;
};
ChallengeZones ShippedChallengeZones(const std::string& dataDir);

// The challenge the secret makes for the day: the first 4 bytes of HMAC-SHA256(secret,
// "brikfall-challenge YYYY-MM-DD") are the seed, the next ones choose the piece set and the first
// zone (three days in four among the first five, else among all the menu offers).
Challenge MakeChallenge(const std::string& secret, std::int64_t day, const ChallengeZones& zones);

class Challenges {
  public:
    Challenges(Store& store, ChallengeZones zones) : store_(store), zones_(std::move(zones)) {}
    // Whether the data folder has the zone set challenges are played on.
    bool Ready() const { return !zones_.hash.empty() && zones_.zones > 0; }
    // The day's challenge: the stored one, else made now and stored (every process sharing the
    // store agrees); none for a day still to come or before the first. Throws StoreError.
    std::optional<Challenge> ForDay(std::int64_t day, std::int64_t now);
    Store& Keeper() { return store_; }

  private:
    Store& store_;
    ChallengeZones zones_;
};

} // namespace server

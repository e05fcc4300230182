// The daily challenge's pages and JSON: the challenge of a day (today's, or a date's), its board
// of each player's best game, the front page's lead and what a run's page says of it.
#pragma once

#include "server/server_challenges.h"
#include "server/server_request.h"
#include "server/server_router.h"
#include "server/server_store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace server {

// The site's own helpers, used as they are: the page frame, a table of board entries and its
// JSON, and the answers for a page not found and for a fault of ours.
struct ChallengeSite {
    std::function<std::string(const std::string& title, const std::string& body)> page;
    std::function<std::string(const std::vector<BoardEntry>&, const std::string& caption)> table;
    std::function<nlohmann::ordered_json(const std::vector<BoardEntry>&)> entriesJson;
    std::function<std::string(const std::string& hash)> zoneSetLabel;
    std::function<void(Response&, bool api)> notFound, unavailable;
};

// GET /api/v1/challenges/today, /api/v1/challenges/DATE, /api/v1/challenges/DATE/board and the
// page /challenges/DATE.
void ServeChallenges(Router& router, Challenges& challenges, const ChallengeSite& site);
// A line for the front page: today's challenge and a link to its board ("" without one).
std::string TodaysChallengeLead(Challenges& challenges, std::int64_t now);
// What a run's page and JSON say of the challenge it counts for (nothing for none).
std::string RunChallengeNote(const Run& run);
void AddRunChallenge(const Run& run, nlohmann::ordered_json& json);

} // namespace server

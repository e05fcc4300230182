// The daily challenge's answers. A challenge never changes once made: a past day's JSON may be
// cached for a day, today's until it closes (/today names another challenge after that). The
// board changes with every run and is never marked cacheable.
#include "server/server_challenge_pages.h"
#include "server/server_format.h"

#include <algorithm>

namespace server {
namespace {

using JsonValue = nlohmann::ordered_json;

// Board entries listed on a challenge's page and in its JSON.
constexpr int kBoardEntries = 100;

// Invalid UTF-8 is replaced here too, so one bad byte in a name does not make dump throw and cost
// the whole answer. The ordered JSON type keeps the keys as written.
void SetJson(Response& res, const JsonValue& j) {
    res.SetContent(j.dump(-1, ' ', false, JsonValue::error_handler_t::replace), "application/json");
}

// Does no escaping: RunChallengeNote passes the result through Html before using it as a link.
std::string PagePath(const std::string& day) {
    return "/challenges/" + day;
}

std::string BoardApiPath(const std::string& day) {
    return "/api/v1/challenges/" + day + "/board";
}

// runs_until lies kChallengeGraceSeconds after closes, the same sum the page prints, so both must
// change together. The zone set's label goes in unescaped, as this is JSON; Describe escapes it
// for the page.
JsonValue ChallengeJson(const Challenge& c, const ChallengeSite& site) {
    return {{"date", c.day},
            {"piece_set", PieceSetName(c.pieceSet)},
            {"start_zone", c.startZone},
            {"zone_set", c.zoneSet},
            {"zone_set_name", site.zoneSetLabel(c.zoneSet)},
            {"seed", c.seed},
            {"opens", Iso(c.opens)},
            {"closes", Iso(c.closes)},
            {"runs_until", Iso(c.closes + kChallengeGraceSeconds)},
            {"page", PagePath(c.day)},
            {"board", BoardApiPath(c.day)}};
}

// "extended pieces from zone 7 of the standard zones"
std::string Describe(const Challenge& c, const ChallengeSite& site) {
    // The label is escaped here because the sentence goes straight into the page's markup; a
    // caller must not escape it again.
    return std::string(PieceSetName(c.pieceSet)) + " pieces from zone " +
           std::to_string(c.startZone) + " of the " + Html(site.zoneSetLabel(c.zoneSet)) + " zones";
}

// The day a route names: today, or a date; none (answered 404) for a day to come, before the
// first challenge, or a date that does not exist. Throws StoreError.
std::optional<Challenge> Find(Challenges& challenges, const std::string& which) {
    std::int64_t day = 0;
    // One reading of the clock both picks today and goes to ForDay, so a day's end between the two
    // steps cannot make them disagree.
    const std::int64_t now = Now();
    if (which == "today")
        day = DayOf(now);
    else if (!ParseDay(which, day))
        return std::nullopt;
    return challenges.ForDay(day, now);
}

} // namespace

// The handlers keep a reference to challenges, which must outlive the router, but their own copy
// of site, so the caller's may go away.
void ServeChallenges(Router& router, Challenges& challenges, const ChallengeSite& site) {
    // The pattern checks only the shape of a date: month 13 matches, and Find turns it down.
    router.Get(R"(/api/v1/challenges/(today|\d{4}-\d{2}-\d{2}))",
               [&challenges, site](const Request& req, Response& res) {
                   // Checked before Find, so that challenges which are not ready give the
                   // unavailable answer and not a 404.
                   if (!challenges.Ready()) return site.unavailable(res, true);
                   const auto c = Find(challenges, req.matches[1]);
                   if (!c) return site.notFound(res, true);
                   const std::int64_t now = Now();
                   // A challenge closing in 3600 seconds gets max-age=3600; one already closed
                   // gets kSecondsPerDay. The comparison also keeps the age from being zero or
                   // negative.
                   const std::int64_t age =
                       c->closes > now ? c->closes - now : std::int64_t{kSecondsPerDay};
                   res.SetHeader("Cache-Control", "public, max-age=" + std::to_string(age));
                   SetJson(res, ChallengeJson(*c, site));
               });

    // Group 1 is "api/v1/" or empty, group 2 the date, group 3 "/board" or empty. The JSON path of
    // a date without /board fits this pattern too and would get a 404 here, so the route above has
    // to take it first.
    router.Get(R"(/(api/v1/)?challenges/(\d{4}-\d{2}-\d{2})(/board)?)",
               [&challenges, site](const Request& req, Response& res) {
                   // Also tells notFound and unavailable whether to answer as the API or as a
                   // page.
                   const bool api = !req.matches[1].empty();
                   // The board's JSON is under /api/v1 alone; the page has no /board.
                   if (api != !req.matches[3].empty()) return site.notFound(res, api);
                   if (!challenges.Ready()) return site.unavailable(res, api);
                   const auto c = Find(challenges, req.matches[2]);
                   if (!c) return site.notFound(res, api);
                   Store& store = challenges.Keeper();
                   const auto entries = store.ChallengeBoard(c->day, kBoardEntries);
                   // Asked for separately, because entries stops at kBoardEntries: with 250
                   // players it holds 100, and its size would understate the count.
                   const std::int64_t players = store.ChallengePlayers(c->day);
                   if (api)
                       return SetJson(res, {{"date", c->day},
                                            {"challenge", "/api/v1/challenges/" + c->day},
                                            {"players", players},
                                            {"entries", site.entriesJson(entries)}});
                   std::string b =
                       "<p>Everyone plays the same first game: " + Describe(*c, site) +
                       ", with the same pieces in the same order (seed " + std::to_string(c->seed) +
                       "). Open from " + Iso(c->opens) + " to " + Iso(c->closes) +
                       "; a run the hall receives up to " +
                       Iso(c->closes + kChallengeGraceSeconds) +
                       " still counts. Any number of tries: each player's best game is listed."
                       "</p><p>" +
                       std::to_string(players) + (players == 1 ? " player" : " players") +
                       " so far. Each run's page shows its game, to watch or download.</p>" +
                       site.table(entries, "Best game of each player");
                   res.SetContent(site.page("Daily challenge of " + c->day, b),
                                  "text/html; charset=utf-8");
               });
}

// Returns an empty string both when challenges are not ready and when the day has none, so the
// front page can add the result without a check. The time comes from the caller.
std::string TodaysChallengeLead(Challenges& challenges, std::int64_t now) {
    if (!challenges.Ready()) return "";
    const auto c = challenges.ForDay(DayOf(now), now);
    if (!c) return "";
    return "<p><strong>Today's challenge:</strong> " + std::string(PieceSetName(c->pieceSet)) +
           " pieces from zone " + std::to_string(c->startZone) +
           ", the same pieces for everyone. <a href=\"" + PagePath(c->day) +
           "\">Its board</a>.</p>";
}

// run.challenge holds the challenge's day, or is empty for a run that counts for none.
std::string RunChallengeNote(const Run& run) {
    if (run.challenge.empty()) return "";
    return "<p>Counts for the <a href=\"" + Html(PagePath(run.challenge)) +
           "\">daily challenge of " + Html(run.challenge) + "</a>.</p>";
}

// Adds to the caller's object and leaves it untouched for a run without a challenge, so the key is
// then absent, not null. RunJson calls it before adding games, which fixes the order of the keys.
void AddRunChallenge(const Run& run, nlohmann::ordered_json& json) {
    if (run.challenge.empty()) return;
    json["challenge"] = {{"date", run.challenge},
                         {"page", PagePath(run.challenge)},
                         {"board", BoardApiPath(run.challenge)}};
}

} // namespace server

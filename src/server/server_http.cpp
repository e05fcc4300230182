// The routes. Every page is plain HTML made here (escaped, readable without scripts); every page
// has its JSON twin under /api/v1/.
#include "server/server_http.h"
#include "port/port_hall_protocol.h"
#include "port/port_version.h"
#include "server/server_challenge_pages.h"
#include "server/server_format.h"
#include "server/server_front.h"
#include "server/server_metrics.h"
#include "server/server_openapi.h"
#include "server/server_play.h"
#include "server/server_rate_limit.h"
#include "server/server_router.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace server {
namespace {

// Fields in the order written, as a reader of the answer expects them.
using JsonValue = nlohmann::ordered_json;

// The text of a JSON answer. Text the store holds is UTF-8 (ShownText), and anything else is
// written as U+FFFD rather than break the answer.
std::string Dump(const JsonValue& j) {
    return j.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

void SetJson(Response& res, const JsonValue& j) {
    res.SetContent(Dump(j), "application/json");
}

// A player's page (or its JSON twin): the name as a query's value, percent-encoded once, which
// every accepted name survives (a path's "..", "/" or "%41" would not).
std::string PlayerLink(const std::string& name, bool api = false) {
    return std::string(api ? "/api/v1" : "") + "/players?name=" + UrlPart(name);
}

// "brikfall X.Y.Z", the first line of --version.
std::string VersionLine() {
    const std::string text = port::VersionText();
    return text.substr(0, text.find('\n'));
}

constexpr const char* kRecordingDropped = "The recording of this refused run is no longer kept.";

class Site {
  public:
    Site(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets)
        : store_(store), zoneSets_(std::move(zoneSets)), playDir_(config.playDir),
          perAddress_(config.submitsPerMinute, config.submitBurst),
          perKey_(config.submitsPerMinute, config.submitBurst),
          addressBytesPerDay_(config.addressBytesPerDay), metricsFrom_(config.metricsFrom),
          challenges_(store, ShippedChallengeZones(config.dataDir)) {}

    std::string ZoneSetLabel(const std::string& hash) const {
        for (const auto& z : zoneSets_)
            if (z.hash == hash) return z.name;
        return "designed " + hash.substr(0, 12);
    }

    bool Shipped(const std::string& hash) const {
        for (const auto& z : zoneSets_)
            if (z.hash == hash) return true;
        return false;
    }

    // The name a designed set is downloaded under: the one it was saved as, else one made of
    // its hash; a plain 8.3 zone file name either way, which LOAD ZONES lists.
    static std::string ZoneFileName(const ZoneSet& z) {
        if (SafeZoneFileName(z.name)) return z.name;
        std::string name = "Z" + z.hash.substr(0, 7) + ".ZNE";
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }

    JsonValue ZoneSetJson(const ZoneSet& z) const {
        return {{"zone_set", z.hash},
                {"zone_set_name", ZoneSetLabel(z.hash)},
                {"file_name", ZoneFileName(z)},
                {"zones", z.zones},
                {"bytes", z.bytes.size()},
                {"first_run", z.firstRun},
                {"download", "/zonesets/" + z.hash}};
    }

    std::string Page(const std::string& title, const std::string& body) const {
        return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>" +
               Html(title) +
               " - brikfall hall of fame</title><style>body{font-family:sans-serif;"
               "max-width:60em;margin:auto;padding:1em;line-height:1.4}table{border-collapse:"
               "collapse}th,td{padding:.2em .6em;text-align:left;border-bottom:1px solid #ccc}"
               "td.n{text-align:right}</style></head><body><nav><a href=\"/\">Hall of fame</a>"
               "</nav><main><h1>" +
               Html(title) + "</h1>" + body +
               "<p><small>Every score here was reached again by the server, replaying the "
               "recorded keys on the same game: an edited score or recording is refused. A "
               "recording made by a program instead of a person plays just as well as a "
               "person's, and nothing here can tell them apart.</small></p></main></body>"
               "</html>\n";
    }

    std::string BoardLink(int set, const std::string& hash, const std::string& period) const {
        return "/boards/" + std::string(PieceSetName(set)) + "/" + hash +
               (period == "all" ? "" : "?period=" + period);
    }

    std::string EntriesTable(const std::vector<BoardEntry>& entries, bool showBoard,
                             const std::string& caption) const {
        if (entries.empty()) return "<p>No games yet.</p>";
        std::string h = "<table><caption>" + Html(caption) +
                        "</caption><thead><tr><th scope=\"col\">Place</th><th scope=\"col\">"
                        "Player</th><th scope=\"col\">Name entered</th><th scope=\"col\">Score"
                        "</th><th scope=\"col\">Rows</th><th scope=\"col\">Level</th><th "
                        "scope=\"col\">Zone</th><th scope=\"col\">Time</th>";
        if (showBoard) h += "<th scope=\"col\">Board</th>";
        h += "<th scope=\"col\">Run</th></tr></thead><tbody>";
        int place = 0;
        for (const BoardEntry& e : entries) {
            h += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td><a href=\"" +
                 Html(PlayerLink(e.player)) + "\">" + Html(e.player) + "</a></td><td>" +
                 Html(ShownText(e.game.name)) + "</td><td class=\"n\">" +
                 std::to_string(e.game.score) + "</td><td class=\"n\">" +
                 std::to_string(e.game.rows) + "</td><td class=\"n\">" +
                 std::to_string(e.game.level) + "</td><td class=\"n\">" +
                 std::to_string(e.game.zoneReached) + "</td><td class=\"n\">" +
                 Minutes(e.game.playMs) + "</td>";
            if (showBoard)
                h += "<td><a href=\"" + BoardLink(e.game.pieceSet, e.game.zoneHash, "all") + "\">" +
                     PieceSetName(e.game.pieceSet) + ", " + Html(ZoneSetLabel(e.game.zoneHash)) +
                     "</a></td>";
            h += "<td><a href=\"/runs/" + std::to_string(e.runId) + "\">run " +
                 std::to_string(e.runId) + "</a> (<a href=\"/runs/" + std::to_string(e.runId) +
                 "/recording\">recording</a>)</td></tr>";
        }
        return h + "</tbody></table>";
    }

    JsonValue GameJson(const Game& g) const {
        return {{"piece_set", PieceSetName(g.pieceSet)},
                {"start_zone", g.firstZone},
                {"zone_set", g.zoneHash},
                {"zone_set_name", ZoneSetLabel(g.zoneHash)},
                {"score", g.score},
                {"rows", g.rows},
                {"level", g.level},
                {"zone_reached", g.zoneReached},
                {"play_ms", g.playMs},
                {"name", ShownText(g.name)}};
    }

    JsonValue EntriesJson(const std::vector<BoardEntry>& entries) const {
        JsonValue j = JsonValue::array();
        int place = 0;
        for (const BoardEntry& e : entries)
            j.push_back({{"place", ++place},
                         {"run", e.runId},
                         {"game", e.gameNo},
                         {"player", ShownText(e.player)},
                         {"player_page", PlayerLink(e.player)},
                         {"submitted", Iso(e.submitted)},
                         {"recording", "/runs/" + std::to_string(e.runId) + "/recording"},
                         {"result", GameJson(e.game)}});
        return j;
    }

    std::string RunUrl(std::int64_t id) const { return "/api/v1/runs/" + std::to_string(id); }

    JsonValue RunJson(const Run& run) const {
        JsonValue j = {{"id", run.id},
                       {"status", run.status},
                       {"player", ShownText(run.name)},
                       {"player_page", PlayerLink(run.name)},
                       {"submitted", Iso(run.submitted)},
                       {"page", "/runs/" + std::to_string(run.id)},
                       {"recording", "/runs/" + std::to_string(run.id) + "/recording"}};
        if (run.status == "refused") j["reason"] = ShownText(run.reason);
        if (run.duplicateOf != 0)
            j["duplicate_of"] = {{"run", run.duplicateOf},
                                 {"player", ShownText(run.duplicatePlayer)}};
        if (run.recordingDropped) j["recording_dropped"] = true;
        AddRunChallenge(run, j);
        if (run.status == "verified") {
            j["games"] = JsonValue::array();
            for (const Game& g : run.games) j["games"].push_back(GameJson(g));
        }
        return j;
    }

    void Routes(Router& svr) {
        svr.Get("/healthz", [this](const Request&, Response& res) {
            const bool ok = store_.Healthy();
            res.status = ok ? 200 : 503;
            res.SetContent(ok ? "ok\n" : "database unavailable\n", "text/plain");
        });

        svr.Get("/metrics", [this](const Request& req, Response& res) {
            const MetricsAnswer answer = MetricsPage(req.remoteAddr, metricsFrom_, store_);
            res.status = answer.status;
            res.SetContent(answer.body, answer.type);
        });

        svr.Get("/api/v1/openapi.json", [](const Request&, Response& res) {
            res.SetContent(std::string(OpenApiDocument()), "application/json");
        });

        // How the browser version learns it is served by a hall (and may offer to submit).
        svr.Get("/api/v1/hall", [this](const Request&, Response& res) {
            res.SetHeader("Cache-Control", "no-store");
            SetJson(res, HallJson());
        });
        ServePlay(svr, playDir_);

        svr.Post("/api/v1/runs", [this](const Request& req, Response& res) { Submit(req, res); });

        svr.Get(R"(/api/v1/runs/(\d{1,15}))", [this](const Request& req, Response& res) {
            const auto run = store_.FindRun(std::stoll(req.matches[1]));
            if (!run || run->hidden) return NotFound(res, true);
            SetJson(res, RunJson(*run));
        });

        svr.Get(R"(/runs/(\d{1,15}))", [this](const Request& req, Response& res) {
            const auto run = store_.FindRun(std::stoll(req.matches[1]));
            if (!run || run->hidden) return NotFound(res, false);
            const std::string id = std::to_string(run->id);
            std::string b = "<p>Submitted by <a href=\"" + Html(PlayerLink(run->name)) + "\">" +
                            Html(ShownText(run->name)) + "</a> at " + Iso(run->submitted) +
                            ". Status: <strong>" + Html(run->status) + "</strong>";
            if (run->status == "refused") b += ": " + Html(ShownText(run->reason));
            b += ".</p><p>";
            if (run->recordingDropped)
                b += kRecordingDropped;
            else
                b += "<a href=\"/runs/" + id + "/recording\">Download the recording</a>";
            // Watching needs the browser version, which this server may not have.
            if (!playDir_.empty() && !run->recordingDropped)
                b += " · <a href=\"/play/?replay=" + Html(UrlPart("/runs/" + id + "/recording")) +
                     "\">Watch</a>";
            b += "</p>" + RunChallengeNote(*run);
            if (run->status == "verified") {
                std::vector<BoardEntry> entries;
                int n = 0;
                for (const Game& g : run->games)
                    entries.push_back(BoardEntry{run->id, ++n, run->name, g, run->submitted});
                b += EntriesTable(entries, true, "The games of this run, best first");
            }
            res.SetContent(Page("Run " + id, b), "text/html; charset=utf-8");
        });

        svr.Get(R"(/runs/(\d{1,15})/recording)", [this](const Request& req, Response& res) {
            const auto rec = store_.Recording(std::stoll(req.matches[1]));
            if (!rec) return NotFound(res, false);
            if (rec->empty()) {
                res.status = 410;
                res.SetContent(kRecordingDropped + std::string("\n"), "text/plain");
                return;
            }
            res.SetHeader("Content-Disposition",
                          "attachment; filename=\"run-" + req.matches[1] + ".rec\"");
            res.SetContent(*rec, "text/plain; charset=us-ascii");
        });

        svr.Get(R"(/(api/v1/)?zonesets/([0-9a-f]{64}))", [this](const Request& req, Response& res) {
            const bool api = !req.matches[1].empty();
            const auto set = store_.FindZoneSet(req.matches[2]);
            if (!set) return NotFound(res, api);
            if (api) return SetJson(res, ZoneSetJson(*set));
            res.SetHeader("Content-Disposition",
                          "attachment; filename=\"" + ZoneFileName(*set) + "\"");
            res.SetContent(set->bytes, "application/octet-stream");
        });

        svr.Get("/api/v1/boards", [this](const Request& req, Response& res) {
            Cached(req.path, res, [&] { BoardList(res); });
        });

        svr.Get(R"(/(api/v1/)?boards/([a-z0-9]{1,12})/([0-9a-f]{64}))",
                [this](const Request& req, Response& res) {
                    const bool api = !req.matches[1].empty();
                    const int set = PieceSetNumber(req.matches[2]);
                    const std::string hash = req.matches[3];
                    std::string period = req.Param("period");
                    if (period.empty()) period = "all";
                    if (set == 0 || !IsZoneHash(hash) ||
                        (period != "all" && period != "month" && period != "today"))
                        return NotFound(res, api);
                    const std::int64_t since = PeriodStart(period);
                    Cached(req.path + "?" + period + "@" + std::to_string(since), res,
                           [&] { BoardPage(api, set, hash, period, since, res); });
                });

        // A player's page: /players?name=NAME, and /players/NAME as earlier links wrote it. The
        // name is decoded once, from the request as it came (the path the library hands over is
        // decoded already, and a "/" or ".." in a name is no step of the path).
        svr.Get(R"(/(api/v1/)?players(/.*)?)", [this](const Request& req, Response& res) {
            const bool api = !req.matches[1].empty();
            std::string raw;
            if (!req.matches[2].empty()) {
                const std::string prefix = api ? "/api/v1/players/" : "/players/";
                raw = req.target.substr(0, req.target.find('?'));
                if (raw.compare(0, prefix.size(), prefix) != 0) return NotFound(res, api);
                raw = DecodeUrl(raw.substr(prefix.size()), false);
            } else if (req.HasParam("name")) {
                raw = req.Param("name");
            }
            std::string name;
            if (!NormaliseName(raw, name)) return NotFound(res, api);
            PlayerPage(api, name, res);
        });

        ServeChallenges(svr, challenges_,
                        {[this](const std::string& t, const std::string& b) { return Page(t, b); },
                         [this](const std::vector<BoardEntry>& e, const std::string& caption) {
                             return EntriesTable(e, false, caption);
                         },
                         [this](const std::vector<BoardEntry>& e) { return EntriesJson(e); },
                         [this](const std::string& hash) { return ZoneSetLabel(hash); }, NotFound,
                         Unavailable});

        svr.Get("/", [this](const Request&, Response& res) {
            std::string b = TodaysChallengeLead(challenges_, Now()) + "<h2>Boards</h2>";
            const auto boards = store_.Boards();
            if (boards.empty())
                b += "<p>No verified games yet.</p>";
            else {
                b += "<ul>";
                for (const BoardKey& k : boards)
                    b += "<li><a href=\"" + BoardLink(k.pieceSet, k.zoneHash, "all") + "\">" +
                         PieceSetName(k.pieceSet) + " pieces, " + Html(ZoneSetLabel(k.zoneHash)) +
                         " zones</a> (" + std::to_string(k.games) +
                         (k.games == 1 ? " game)</li>" : " games)</li>");
                b += "</ul>";
            }
            b += "<h2>Latest runs</h2><ul>";
            for (const Run& r : store_.RecentRuns(20))
                b += "<li><a href=\"/runs/" + std::to_string(r.id) + "\">run " +
                     std::to_string(r.id) + "</a> by " + Html(ShownText(r.name)) + ": " +
                     Html(r.status) + "</li>";
            b += "</ul>";
            res.SetContent(Page("Hall of fame", b), "text/html; charset=utf-8");
        });
    }

    // The hall's name and version, and the submission's rules (port/port_hall_protocol.h) for
    // the page, which keeps no copy of its own.
    JsonValue HallJson() const {
        const std::string nameCharacters = {'[', hall::kNameFirst, '-', hall::kNameLast, ']'};
        return {{"name", "brikfall hall of fame"},
                {"version", VersionLine()},
                {"watch", !playDir_.empty()},
                {"submission",
                 {{"first_line", hall::kSubmissionFirstLine},
                  {"max_recording_bytes", hall::kMaxRecordingBytes},
                  {"max_name_length", hall::kMaxNameLength},
                  {"name_pattern",
                   "^" + nameCharacters + "{1," + std::to_string(hall::kMaxNameLength) + "}$"},
                  {"min_key_length", hall::kMinKeyLength},
                  {"max_key_length", hall::kMaxKeyLength}}}};
    }

    void PlayerPage(bool api, const std::string& name, Response& res) {
        const auto entries = store_.PlayerGames(name, 100);
        if (api) return SetJson(res, {{"player", name}, {"games", EntriesJson(entries)}});
        res.SetContent(Page(name, EntriesTable(entries, true, "Best games of " + name)),
                       "text/html; charset=utf-8");
    }

    void BoardList(Response& res) {
        JsonValue j = JsonValue::array();
        for (const BoardKey& k : store_.Boards())
            j.push_back({{"piece_set", PieceSetName(k.pieceSet)},
                         {"zone_set", k.zoneHash},
                         {"zone_set_name", ZoneSetLabel(k.zoneHash)},
                         {"games", k.games},
                         {"url", "/api/v1" + BoardLink(k.pieceSet, k.zoneHash, "all")}});
        SetJson(res, j);
    }

    void BoardPage(bool api, int set, const std::string& hash, const std::string& period,
                   std::int64_t since, Response& res) {
        const auto entries = store_.Board(set, hash, since, 100);
        // A designed set's board offers the set itself, to play it at home.
        const auto designed = Shipped(hash) ? std::nullopt : store_.FindZoneSet(hash);
        if (api) {
            JsonValue j = {{"piece_set", PieceSetName(set)},
                           {"zone_set", hash},
                           {"zone_set_name", ZoneSetLabel(hash)}};
            if (designed) j["zone_set_file"] = ZoneSetJson(*designed);
            j["period"] = period;
            j["entries"] = EntriesJson(entries);
            return SetJson(res, j);
        }
        std::string b = "<p>Show: ";
        for (const char* p : {"all", "month", "today"}) {
            const std::string label = std::string(p) == "all"     ? "all time"
                                      : std::string(p) == "month" ? "this month"
                                                                  : "today";
            b += period == p ? "<strong>" + label + "</strong> "
                             : "<a href=\"" + BoardLink(set, hash, p) + "\">" + label + "</a> ";
        }
        b += "</p>";
        if (designed)
            b += "<p>A zone set a player designed (" + std::to_string(designed->zones) +
                 " zones): <a href=\"/zonesets/" + hash + "\" download=\"" +
                 ZoneFileName(*designed) + "\">download " + ZoneFileName(*designed) +
                 "</a> to play it with LOAD ZONES.</p>";
        b += EntriesTable(entries, false, "Best games");
        res.SetContent(
            Page(std::string(PieceSetName(set)) + " pieces, " + ZoneSetLabel(hash) + " zones", b),
            "text/html; charset=utf-8");
    }

    // Serves a copy made at the store's current generation, else makes the answer (and keeps
    // it when it is a page): board reads come many times for each change to a board.
    void Cached(const std::string& key, Response& res, const std::function<void()>& make) {
        const std::int64_t generation = store_.Generation();
        if (generation >= 0) {
            std::lock_guard lock(cacheMutex_);
            const auto it = cache_.find(key);
            if (it != cache_.end() && it->second.generation == generation) {
                res.SetContent(it->second.body, it->second.type);
                return;
            }
        }
        make();
        if (generation < 0 || (res.status != 200)) return;
        std::lock_guard lock(cacheMutex_);
        if (cache_.size() >= kCacheEntries) cache_.clear();
        cache_[key] = CachedPage{generation, res.body, res.Header("Content-Type")};
    }

    void Submit(const Request& req, Response& res) {
        if (!perAddress_.Allow(req.remoteAddr)) return TooMany(res);
        Submission sub;
        std::string error;
        if (!ParseSubmission(req.body, sub, error)) {
            res.status = 400;
            return SetJson(res, {{"error", error}});
        }
        if (!perKey_.Allow(sub.keyHash)) return TooMany(res);
        // Every answer below stands on what the store did: a failure of the store throws, and
        // is answered 503 (Serve), never as a refusal or a run.
        const Submitted done = store_.Submit(sub, req.remoteAddr, Now(), addressBytesPerDay_);
        const std::int64_t id = done.id;
        switch (done.outcome) {
        case SubmitOutcome::NameTaken:
            res.status = 403;
            return SetJson(res,
                           {{"error", "the name " + ShownText(sub.name) +
                                          " belongs to another player (another install's key)"}});
        case SubmitOutcome::Duplicate:
            res.status = 409;
            return SetJson(res,
                           {{"error", (done.verified ? "this game is already on the boards as run "
                                                     : "this game was already sent as run ") +
                                          std::to_string(id) + " by " + ShownText(done.player)},
                            {"run", id},
                            {"player", ShownText(done.player)}});
        case SubmitOutcome::OverQuota:
            res.status = 429;
            res.SetHeader("Retry-After", "3600");
            return SetJson(res, {{"error", "this address sent as much as the hall takes in a day; "
                                           "try again later"}});
        case SubmitOutcome::Created:
        case SubmitOutcome::Requeued:
            if (onSubmitted) onSubmitted();
            break;
        case SubmitOutcome::Existing: break;
        }
        const bool created = done.outcome == SubmitOutcome::Created;
        res.status = done.outcome == SubmitOutcome::Existing ? 200 : 202;
        res.SetHeader("Location", RunUrl(id));
        SetJson(res, {{"id", id},
                      {"url", RunUrl(id)},
                      {"page", "/runs/" + std::to_string(id)},
                      {"new", created}});
    }

    static void NotFound(Response& res, bool api) {
        res.status = 404;
        if (api)
            SetJson(res, {{"error", "not found"}});
        else
            res.SetContent("<!DOCTYPE html><html lang=\"en\"><title>Not found</title><p>Not "
                           "found. <a href=\"/\">The hall of fame</a></p></html>",
                           "text/html; charset=utf-8");
    }
    // A fault of ours (the database down, a full disk): nothing was decided, try again.
    static void Unavailable(Response& res, bool api) {
        res.status = 503;
        res.SetHeader("Retry-After", "5");
        if (api)
            SetJson(res, {{"error", hall::kUnavailable}});
        else
            res.SetContent("<!DOCTYPE html><html lang=\"en\"><title>Unavailable</title><p>The "
                           "hall is unavailable, try again later.</p></html>",
                           "text/html; charset=utf-8");
    }
    static void TooMany(Response& res) {
        res.status = 429;
        res.SetHeader("Retry-After", "60");
        SetJson(res, {{"error", "too many submissions; try again in a minute"}});
    }

    std::function<void()> onSubmitted;

  private:
    struct CachedPage {
        std::int64_t generation = 0;
        std::string body, type;
    };
    static constexpr std::size_t kCacheEntries = 4096;
    std::mutex cacheMutex_;
    std::unordered_map<std::string, CachedPage> cache_;
    Store& store_;
    std::vector<ZoneSetName> zoneSets_;
    std::string playDir_;
    RateLimiter perAddress_, perKey_;
    std::int64_t addressBytesPerDay_;
    std::string metricsFrom_;
    Challenges challenges_;
};

} // namespace

bool Serve(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets,
           std::atomic<bool>& stop, const std::function<void()>& wake) {
    Site site(config, store, std::move(zoneSets));
    site.onSubmitted = wake;
    Router router;
    site.Routes(router);
    // The one place a store's failure becomes an answer: 503, to be tried again.
    router.SetExceptionHandler([](const Request& req, Response& res, const std::exception_ptr& ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const StoreError& e) {
            Log("kind=store-error path=" + Json(req.path) + " message=" + Json(e.what()));
            ProcessMetrics().StoreFailed();
            Site::Unavailable(res, req.path.rfind("/api/", 0) == 0);
        } catch (const std::exception& e) {
            Log("kind=error path=" + Json(req.path) + " message=" + Json(e.what()));
            res.status = 500;
            res.SetContent("internal error\n", "text/plain");
        }
    });
    // The front's own refusals: a body too large is answered with the reason, as every refusal
    // is given; no handler free to answer is a fault of ours, to be tried again.
    router.SetErrorHandler([](const Request& req, Response& res) {
        if (res.status == 503) return Site::Unavailable(res, req.path.rfind("/api/", 0) == 0);
        if (res.status != 413) return;
        SetJson(res, {{"error", "the submission is larger than the " +
                                    std::to_string(kMaxSubmissionBytes / 1024) +
                                    " KB the server takes"}});
    });

    // Requests by route, status and time, labelled by the route a path belongs to (never the path
    // itself, so that the labels stay few).
    router.SetAfterAnswer(
        [](const Request& req, const std::string& pattern, int status, double seconds) {
            ProcessMetrics().Answered(RouteLabel(req.method, pattern, req.matches, req.path),
                                      req.method, status, seconds);
        });

    FrontOptions front;
    front.host = config.host;
    front.port = config.port;
    front.headerSeconds = config.headerSeconds;
    front.bodySeconds = config.bodySeconds;
    front.idleSeconds = config.idleSeconds;
    front.connectionsPerAddress = config.connectionsPerAddress;
    front.maxConnections = config.maxConnections;
    front.maxBodyBytes = kMaxSubmissionBytes;
    const bool served = RunFront(front, router, stop);
    stop = true;
    return served;
}

} // namespace server

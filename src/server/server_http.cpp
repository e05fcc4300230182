// The routes. Every page is plain HTML made here (escaped, readable without scripts); every page
// has its JSON twin under /api/v1/.
#include "server/server_http.h"
#include "port/port_version.h"
#include "server/server_format.h"
#include "server/server_play.h"
#include "server/server_rate_limit.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace server {
namespace {

// "brikfall X.Y.Z", the first line of --version.
std::string VersionLine() {
    const std::string text = port::VersionText();
    return text.substr(0, text.find('\n'));
}

class Site {
  public:
    Site(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets)
        : store_(store), zoneSets_(std::move(zoneSets)), playDir_(config.playDir),
          perAddress_(config.submitsPerMinute, config.submitBurst),
          perKey_(config.submitsPerMinute, config.submitBurst) {}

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

    std::string ZoneSetJson(const ZoneSet& z) const {
        return "{\"zone_set\":" + Json(z.hash) +
               ",\"zone_set_name\":" + Json(ZoneSetLabel(z.hash)) +
               ",\"file_name\":" + Json(ZoneFileName(z)) + ",\"zones\":" + std::to_string(z.zones) +
               ",\"bytes\":" + std::to_string(z.bytes.size()) +
               ",\"first_run\":" + std::to_string(z.firstRun) +
               ",\"download\":" + Json("/zonesets/" + z.hash) + "}";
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
            h += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td><a href=\"/players/" +
                 Html(UrlPart(e.player)) + "\">" + Html(e.player) + "</a></td><td>" +
                 Html(e.game.name) + "</td><td class=\"n\">" + std::to_string(e.game.score) +
                 "</td><td class=\"n\">" + std::to_string(e.game.rows) + "</td><td class=\"n\">" +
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

    std::string GameJson(const Game& g) const {
        return "{\"piece_set\":" + Json(PieceSetName(g.pieceSet)) +
               ",\"start_zone\":" + std::to_string(g.firstZone) +
               ",\"zone_set\":" + Json(g.zoneHash) +
               ",\"zone_set_name\":" + Json(ZoneSetLabel(g.zoneHash)) +
               ",\"score\":" + std::to_string(g.score) + ",\"rows\":" + std::to_string(g.rows) +
               ",\"level\":" + std::to_string(g.level) +
               ",\"zone_reached\":" + std::to_string(g.zoneReached) +
               ",\"play_ms\":" + std::to_string(g.playMs) + ",\"name\":" + Json(g.name) + "}";
    }

    std::string EntriesJson(const std::vector<BoardEntry>& entries) const {
        std::string j = "[";
        int place = 0;
        for (const BoardEntry& e : entries) {
            if (place > 0) j += ",";
            j += "{\"place\":" + std::to_string(++place) + ",\"run\":" + std::to_string(e.runId) +
                 ",\"game\":" + std::to_string(e.gameNo) + ",\"player\":" + Json(e.player) +
                 ",\"submitted\":" + Json(Iso(e.submitted)) +
                 ",\"recording\":" + Json("/runs/" + std::to_string(e.runId) + "/recording") +
                 ",\"result\":" + GameJson(e.game) + "}";
        }
        return j + "]";
    }

    std::string RunUrl(std::int64_t id) const { return "/api/v1/runs/" + std::to_string(id); }

    std::string RunJson(const Run& run) const {
        std::string j = "{\"id\":" + std::to_string(run.id) + ",\"status\":" + Json(run.status) +
                        ",\"player\":" + Json(run.name) +
                        ",\"submitted\":" + Json(Iso(run.submitted)) +
                        ",\"page\":" + Json("/runs/" + std::to_string(run.id)) +
                        ",\"recording\":" + Json("/runs/" + std::to_string(run.id) + "/recording");
        if (run.status == "refused") j += ",\"reason\":" + Json(run.reason);
        if (run.status == "verified") {
            j += ",\"games\":[";
            for (std::size_t i = 0; i < run.games.size(); ++i) {
                Game g = run.games[i];
                if (i > 0) j += ",";
                j += GameJson(g);
            }
            j += "]";
        }
        return j + "}";
    }

    void Routes(httplib::Server& svr) {
        svr.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
            const bool ok = store_.Healthy();
            res.status = ok ? 200 : 503;
            res.set_content(ok ? "ok\n" : "database unavailable\n", "text/plain");
        });

        // How the browser version learns it is served by a hall (and may offer to submit).
        svr.Get("/api/v1/hall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(
                "{\"name\":\"brikfall hall of fame\",\"version\":" + Json(VersionLine()) +
                    ",\"watch\":" + (playDir_.empty() ? "false" : "true") + "}",
                "application/json");
        });
        ServePlay(svr, playDir_);

        svr.Post("/api/v1/runs",
                 [this](const httplib::Request& req, httplib::Response& res) { Submit(req, res); });

        svr.Get(R"(/api/v1/runs/(\d{1,15}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const auto run = store_.FindRun(std::stoll(req.matches[1]));
                    if (!run || run->hidden) return NotFound(res, true);
                    res.set_content(RunJson(*run), "application/json");
                });

        svr.Get(R"(/runs/(\d{1,15}))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto run = store_.FindRun(std::stoll(req.matches[1]));
            if (!run || run->hidden) return NotFound(res, false);
            const std::string id = std::to_string(run->id);
            std::string b = "<p>Submitted by <a href=\"/players/" + Html(UrlPart(run->name)) +
                            "\">" + Html(run->name) + "</a> at " + Iso(run->submitted) +
                            ". Status: <strong>" + Html(run->status) + "</strong>";
            if (run->status == "refused") b += ": " + Html(run->reason);
            b += ".</p><p><a href=\"/runs/" + id + "/recording\">Download the recording</a>";
            // Watching needs the browser version, which this server may not have.
            if (!playDir_.empty())
                b += " · <a href=\"/play/?replay=" + Html(UrlPart("/runs/" + id + "/recording")) +
                     "\">Watch</a>";
            b += "</p>";
            if (run->status == "verified") {
                std::vector<BoardEntry> entries;
                int n = 0;
                for (const Game& g : run->games)
                    entries.push_back(BoardEntry{run->id, ++n, run->name, g, run->submitted});
                b += EntriesTable(entries, true, "The games of this run, best first");
            }
            res.set_content(Page("Run " + id, b), "text/html; charset=utf-8");
        });

        svr.Get(R"(/runs/(\d{1,15})/recording)", [this](const httplib::Request& req,
                                                        httplib::Response& res) {
            const auto rec = store_.Recording(std::stoll(req.matches[1]));
            if (!rec) return NotFound(res, false);
            res.set_header("Content-Disposition",
                           "attachment; filename=\"run-" + std::string(req.matches[1]) + ".rec\"");
            res.set_content(*rec, "text/plain; charset=us-ascii");
        });

        svr.Get(R"(/(api/v1/)?zonesets/([0-9a-f]{64}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const bool api = req.matches[1].length() > 0;
                    const auto set = store_.FindZoneSet(req.matches[2]);
                    if (!set) return NotFound(res, api);
                    if (api) return res.set_content(ZoneSetJson(*set), "application/json");
                    res.set_header("Content-Disposition",
                                   "attachment; filename=\"" + ZoneFileName(*set) + "\"");
                    res.set_content(set->bytes, "application/octet-stream");
                });

        svr.Get("/api/v1/boards", [this](const httplib::Request& req, httplib::Response& res) {
            Cached(req.path, res, [&] { BoardList(res); });
        });

        svr.Get(R"(/(api/v1/)?boards/([a-z0-9]{1,12})/([0-9a-f]{64}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const bool api = req.matches[1].length() > 0;
                    const int set = PieceSetNumber(req.matches[2]);
                    const std::string hash = req.matches[3];
                    std::string period = req.get_param_value("period");
                    if (period.empty()) period = "all";
                    if (set == 0 || !IsZoneHash(hash) ||
                        (period != "all" && period != "month" && period != "today"))
                        return NotFound(res, api);
                    const std::int64_t since = PeriodStart(period);
                    Cached(req.path + "?" + period + "@" + std::to_string(since), res,
                           [&] { BoardPage(api, set, hash, period, since, res); });
                });

        svr.Get(R"(/(api/v1/)?players/([^/]{1,80}))", [this](const httplib::Request& req,
                                                             httplib::Response& res) {
            const bool api = req.matches[1].length() > 0;
            std::string name;
            if (!NormaliseName(httplib::detail::decode_url(req.matches[2], false), name))
                return NotFound(res, api);
            const auto entries = store_.PlayerGames(name, 100);
            if (api) {
                res.set_content("{\"player\":" + Json(name) + ",\"games\":" + EntriesJson(entries) +
                                    "}",
                                "application/json");
                return;
            }
            res.set_content(Page(name, EntriesTable(entries, true, "Best games of " + name)),
                            "text/html; charset=utf-8");
        });

        svr.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            std::string b = "<h2>Boards</h2>";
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
                     std::to_string(r.id) + "</a> by " + Html(r.name) + ": " + Html(r.status) +
                     "</li>";
            b += "</ul>";
            res.set_content(Page("Hall of fame", b), "text/html; charset=utf-8");
        });
    }

    void BoardList(httplib::Response& res) {
        std::string j = "[";
        bool first = true;
        for (const BoardKey& k : store_.Boards()) {
            if (!first) j += ",";
            first = false;
            j += "{\"piece_set\":" + Json(PieceSetName(k.pieceSet)) +
                 ",\"zone_set\":" + Json(k.zoneHash) +
                 ",\"zone_set_name\":" + Json(ZoneSetLabel(k.zoneHash)) +
                 ",\"games\":" + std::to_string(k.games) +
                 ",\"url\":" + Json("/api/v1" + BoardLink(k.pieceSet, k.zoneHash, "all")) + "}";
        }
        res.set_content(j + "]", "application/json");
    }

    void BoardPage(bool api, int set, const std::string& hash, const std::string& period,
                   std::int64_t since, httplib::Response& res) {
        const auto entries = store_.Board(set, hash, since, 100);
        // A designed set's board offers the set itself, to play it at home.
        const auto designed = Shipped(hash) ? std::nullopt : store_.FindZoneSet(hash);
        if (api) {
            res.set_content(
                "{\"piece_set\":" + Json(PieceSetName(set)) + ",\"zone_set\":" + Json(hash) +
                    ",\"zone_set_name\":" + Json(ZoneSetLabel(hash)) +
                    (designed ? ",\"zone_set_file\":" + ZoneSetJson(*designed) : std::string()) +
                    ",\"period\":" + Json(period) + ",\"entries\":" + EntriesJson(entries) + "}",
                "application/json");
            return;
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
        res.set_content(
            Page(std::string(PieceSetName(set)) + " pieces, " + ZoneSetLabel(hash) + " zones", b),
            "text/html; charset=utf-8");
    }

    // Serves a copy made at the store's current generation, else makes the answer (and keeps
    // it when it is a page): board reads come many times for each change to a board.
    void Cached(const std::string& key, httplib::Response& res, const std::function<void()>& make) {
        const std::int64_t generation = store_.Generation();
        if (generation >= 0) {
            std::lock_guard lock(cacheMutex_);
            const auto it = cache_.find(key);
            if (it != cache_.end() && it->second.generation == generation) {
                res.set_content(it->second.body, it->second.type);
                return;
            }
        }
        make();
        if (generation < 0 || (res.status != -1 && res.status != 200)) return;
        std::lock_guard lock(cacheMutex_);
        if (cache_.size() >= kCacheEntries) cache_.clear();
        cache_[key] = CachedPage{generation, res.body, res.get_header_value("Content-Type")};
    }

    void Submit(const httplib::Request& req, httplib::Response& res) {
        if (!perAddress_.Allow(req.remote_addr)) return TooMany(res);
        Submission sub;
        std::string error;
        if (!ParseSubmission(req.body, sub, error)) {
            res.status = 400;
            res.set_content("{\"error\":" + Json(error) + "}", "application/json");
            return;
        }
        if (!perKey_.Allow(sub.keyHash)) return TooMany(res);
        std::int64_t id = 0;
        const SubmitOutcome outcome = store_.Submit(sub, Now(), id);
        if (outcome == SubmitOutcome::NameTaken) {
            res.status = 403;
            res.set_content("{\"error\":" +
                                Json("the name " + sub.name +
                                     " belongs to another player (another install's key)") +
                                "}",
                            "application/json");
            return;
        }
        if (outcome == SubmitOutcome::Created && onSubmitted) onSubmitted();
        res.status = outcome == SubmitOutcome::Created ? 202 : 200;
        res.set_header("Location", RunUrl(id));
        res.set_content("{\"id\":" + std::to_string(id) + ",\"url\":" + Json(RunUrl(id)) +
                            ",\"page\":" + Json("/runs/" + std::to_string(id)) + ",\"new\":" +
                            (outcome == SubmitOutcome::Created ? "true" : "false") + "}",
                        "application/json");
    }

    static void NotFound(httplib::Response& res, bool api) {
        res.status = 404;
        if (api)
            res.set_content("{\"error\":\"not found\"}", "application/json");
        else
            res.set_content("<!DOCTYPE html><html lang=\"en\"><title>Not found</title><p>Not "
                            "found. <a href=\"/\">The hall of fame</a></p></html>",
                            "text/html; charset=utf-8");
    }
    static void TooMany(httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "60");
        res.set_content("{\"error\":\"too many submissions; try again in a minute\"}",
                        "application/json");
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
};

} // namespace

bool Serve(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets,
           std::atomic<bool>& stop, const std::function<void()>& wake) {
    Site site(config, store, std::move(zoneSets));
    site.onSubmitted = wake;
    httplib::Server svr;
    svr.set_payload_max_length(kMaxSubmissionBytes);
    // Headers and body go out in two writes: without this, Nagle's algorithm meets the client's
    // delayed acknowledgement and every answer on a kept-alive connection waits 40 ms.
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_max_count(1000);
    svr.set_read_timeout(10, 0);
    svr.set_write_timeout(10, 0);
    site.Routes(svr);
    // The library answers an oversized body itself: with the reason, as every refusal is given.
    svr.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (res.status != 413 || !res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            res.set_content("{\"error\":" +
                                Json("the submission is larger than the " +
                                     std::to_string(kMaxSubmissionBytes / 1024) +
                                     " KB the server takes") +
                                "}",
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Log("kind=request method=" + req.method + " path=" + Json(req.path) +
            " status=" + std::to_string(res.status) + " addr=" + req.remote_addr +
            " bytes=" + std::to_string(res.body.size()));
    });
    int port = config.port;
    if (port == 0)
        port = svr.bind_to_any_port(config.host);
    else if (!svr.bind_to_port(config.host, port))
        port = -1;
    if (port < 0) {
        Log("kind=error message=" +
            Json("cannot listen on " + config.host + ":" + std::to_string(config.port)));
        return false;
    }
    std::printf("listening on http://%s:%d/\n", config.host.c_str(), port);
    std::fflush(stdout);
    std::thread watcher([&] {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        svr.stop();
    });
    svr.listen_after_bind();
    stop = true;
    watcher.join();
    return true;
}

} // namespace server

// The routes, and the one place a store's failure becomes an answer. Every page is plain HTML
// (server_pages.cpp: escaped, readable without scripts); every page has its JSON twin under
// /api/v1/ (server_api.cpp).
#include "server/server_http.h"
#include "port/port_hall_protocol.h"
#include "server/server_challenge_pages.h"
#include "server/server_format.h"
#include "server/server_front.h"
#include "server/server_hall_files.h"
#include "server/server_metrics.h"
#include "server/server_openapi.h"
#include "server/server_play.h"
#include "server/server_router.h"
#include "server/server_site.h"

#include <mutex>
#include <unordered_map>

namespace server {
namespace {

// Puts the hall's routes on a Router and keeps the page cache that the board routes share. The
// handlers hold this, so a Site must outlive their use, and they run on several threads at once,
// which is why cacheMutex_ guards cache_.
class Site : public SiteCore {
  public:
    using SiteCore::SiteCore;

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
            // No copy may be kept, so a page that asks hears from the server itself each time.
            res.SetHeader("Cache-Control", "no-store");
            SetJson(res, HallJson());
        });
        ServePlay(svr, playDir_);
        ServeHallFiles(svr);

        svr.Post("/api/v1/runs", [this](const Request& req, Response& res) { Submit(req, res); });

        svr.Get(R"(/api/v1/runs/(\d{1,15}))", [this](const Request& req, Response& res) {
            // The route takes at most 15 digits, so the largest id, 999999999999999, fits in 64
            // bits and std::stoll cannot throw; a longer number does not match this route.
            const auto run = store_.FindRun(std::stoll(req.matches[1]));
            // A hidden run is answered just like an id that does not exist.
            if (!run || run->hidden) return NotFound(res, true);
            SetJson(res, RunJson(*run));
        });

        svr.Get(R"(/runs/(\d{1,15}))", [this](const Request& req, Response& res) {
            const auto run = store_.FindRun(std::stoll(req.matches[1]));
            if (!run || run->hidden) return NotFound(res, false);
            // Written from the stored number rather than the request, so /runs/007 links to
            // /runs/7/recording.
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
                // The loop does not sort: numbers follow the order of run->games, 1 for the first
                // and 2 for the second, so that order must already be best first.
                for (const Game& g : run->games)
                    entries.push_back(BoardEntry{run->id, ++n, run->name, g, run->submitted});
                b += EntriesTable(entries, true, "The games of this run, best first");
            }
            res.SetContent(Page("Run " + id, b), "text/html; charset=utf-8");
        });

        svr.Get(R"(/runs/(\d{1,15})/recording)", [this](const Request& req, Response& res) {
            const auto rec = store_.Recording(std::stoll(req.matches[1]));
            if (!rec) return NotFound(res, false);
            // No value was 404 above; an empty recording means the run is known but its recording
            // was dropped, hence 410 Gone. Anything else is sent as the file.
            if (rec->empty()) {
                res.status = 410;
                res.SetContent(kRecordingDropped + std::string("\n"), "text/plain");
                return;
            }
            // The match holds digits only, so it can stand in the quoted file name as it is: 42
            // gives run-42.rec.
            res.SetHeader("Content-Disposition",
                          "attachment; filename=\"run-" + req.matches[1] + ".rec\"");
            res.SetContent(*rec, "text/plain; charset=us-ascii");
        });

        svr.Get(R"(/(api/v1/)?zonesets/([0-9a-f]{64}))", [this](const Request& req, Response& res) {
            // The optional group is "api/v1/" for the JSON twin and empty for the plain path, so
            // one route serves both and the hash stays group 2.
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
                    // An empty period reads as "all", so both spellings share one cache entry.
                    if (period.empty()) period = "all";
                    // Checked before the cache key is built, so a made-up period cannot fill the
                    // cache. PieceSetNumber's 0 is treated as an unknown set.
                    if (set == 0 || !IsZoneHash(hash) ||
                        (period != "all" && period != "month" && period != "today"))
                        return NotFound(res, api);
                    const std::int64_t since = PeriodStart(period);
                    // since is in the key because a period's start can move while the store's
                    // generation stays the same: once PeriodStart gives a new number, the page
                    // made for the old one no longer matches. The path keeps the HTML and JSON
                    // twins apart.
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
                // Cuts off the query while the escapes are still in place: /players/a%2Fb?x=1
                // becomes /players/a%2Fb, and the name a%2Fb is then decoded to a/b. Without a "?"
                // find returns npos and the whole target is kept.
                raw = req.target.substr(0, req.target.find('?'));
                // The route matched the decoded path, but the raw target may spell the prefix with
                // escapes. Cutting by the prefix's length would then split the name in the wrong
                // place, so such a request is not found.
                if (raw.compare(0, prefix.size(), prefix) != 0) return NotFound(res, api);
                raw = DecodeUrl(raw.substr(prefix.size()), false);
            } else if (req.HasParam("name")) {
                raw = req.Param("name");
            }
            std::string name;
            // raw is still empty here when the request gave no name. PlayerPage gets the
            // normalised name, not the one typed.
            if (!NormaliseName(raw, name)) return NotFound(res, api);
            PlayerPage(api, name, res);
        });

        // The challenge routes borrow this site's page frame, tables and labels as callables,
        // listed in the order the receiving struct expects. Those that capture this tie the routes
        // to the Site's lifetime as well.
        ServeChallenges(svr, challenges_,
                        {[this](const std::string& t, const std::string& b) { return Page(t, b); },
                         [this](const std::vector<BoardEntry>& e, const std::string& caption) {
                             return EntriesTable(e, false, caption);
                         },
                         [this](const std::vector<BoardEntry>& e) { return EntriesJson(e); },
                         [this](const std::string& hash) { return ZoneSetLabel(hash); }, NotFound,
                         Unavailable});

        svr.Get("/", [this](const Request&, Response& res) {
            // The lead depends on the clock, which the store's generation does not show; this page
            // is made for each request and does not go through Cached.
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

    // Serves a copy made at the store's current generation, else makes the answer (and keeps
    // it when it is a page): board reads come many times for each change to a board.
    void Cached(const std::string& key, Response& res, const std::function<void()>& make) {
        // Read before make() so that a change during the work cannot pass for current: if the
        // store moves from 7 to 8 meanwhile, the page is kept as 7 and a request at 8 makes it
        // again. A negative generation turns off both the lookup and the keeping.
        const std::int64_t generation = store_.Generation();
        if (generation >= 0) {
            std::lock_guard lock(cacheMutex_);
            const auto it = cache_.find(key);
            if (it != cache_.end() && it->second.generation == generation) {
                // Only the body and its type come back on a hit, so a make() that sets other
                // headers would lose them here.
                res.SetContent(it->second.body, it->second.type);
                return;
            }
        }
        // Runs without the lock, so a slow store read does not hold up other pages. Two requests
        // that miss together both make the page, and the later one to finish overwrites the entry.
        // If make() throws, nothing is kept.
        make();
        if (generation < 0 || (res.status != 200)) return;
        std::lock_guard lock(cacheMutex_);
        // Entries of past generations or period starts are not removed one by one; at 4096 entries
        // the whole map is emptied, and pages are made again as they are asked for.
        if (cache_.size() >= kCacheEntries) cache_.clear();
        cache_[key] = CachedPage{generation, res.body, res.Header("Content-Type")};
    }

  private:
    struct CachedPage {
        std::int64_t generation = 0;
        std::string body, type;
    };
    static constexpr std::size_t kCacheEntries = 4096;
    std::mutex cacheMutex_;
    std::unordered_map<std::string, CachedPage> cache_;
};

} // namespace

// Joins the site, the router and the front, and blocks until RunFront returns. site is declared
// before router because the handlers point into it: locals are destroyed in reverse order, so the
// router goes first.
bool Serve(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets,
           std::atomic<bool>& stop, const std::function<void()>& wake) {
    Site site(config, store, std::move(zoneSets));
    // Set before RunFront starts, so that no request can arrive while it is still missing.
    site.onSubmitted = wake;
    Router router;
    site.Routes(router);
    // The one place a store's failure becomes an answer: 503, to be tried again.
    router.SetExceptionHandler([](const Request& req, Response& res, const std::exception_ptr& ep) {
        // Rethrowing is how an exception_ptr reveals its type. A StoreError is counted and
        // answered as unavailable; another std::exception becomes a 500.
        try {
            std::rethrow_exception(ep);
        } catch (const StoreError& e) {
            Log("kind=store-error path=" + Json(req.path) + " message=" + Json(e.what()));
            ProcessMetrics().StoreFailed();
            // rfind limited to position 0 is a starts-with test: /api/v1/runs gets the API's form
            // of the answer, /runs/7 the page's.
            Site::Unavailable(res, req.path.rfind("/api/", 0) == 0);
        } catch (const std::exception& e) {
            // The exception's message goes to the log only; the client gets a fixed text.
            Log("kind=error path=" + Json(req.path) + " message=" + Json(e.what()));
            res.status = 500;
            res.SetContent("internal error\n", "text/plain");
        }
    });
    // The front's own refusals: a body too large is answered with the reason, as every refusal
    // is given; no handler free to answer is a fault of ours, to be tried again. A page no route
    // knows is the hall's own 404 page rather than a blank one.
    router.SetErrorHandler([](const Request& req, Response& res) {
        const bool api = req.path.rfind("/api/", 0) == 0;
        if (res.status == 503) return Site::Unavailable(res, api);
        if (res.status == 404 && !api) return Site::NotFound(res, false);
        // Other statuses, and a 404 under /api/, keep the answer they already have.
        if (res.status != 413) return;
        // The limit named is the constant that front.maxBodyBytes is set from below, so the
        // message and the check agree. The division gives whole KB: 524288 bytes would read as
        // 512.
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

    // writeSeconds and handlerThreads are not set from config, so they keep the defaults of 30
    // seconds and 4 threads.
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
    // RunFront may also return because it could not listen, with stop still unset; setting it here
    // tells whatever else watches the flag to end too.
    stop = true;
    return served;
}

} // namespace server

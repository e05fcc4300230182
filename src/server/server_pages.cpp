// The hall's HTML pages: plain HTML made here, every outside text escaped, readable without
// scripts; each has its JSON twin under /api/v1/.
#include "server/server_format.h"
#include "server/server_site.h"

#include <optional>

namespace server {

std::string SiteCore::Page(const std::string& title, const std::string& body) const {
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

std::string SiteCore::BoardLink(int set, const std::string& hash, const std::string& period) const {
    return "/boards/" + std::string(PieceSetName(set)) + "/" + hash +
           (period == "all" ? "" : "?period=" + period);
}

std::string SiteCore::EntriesTable(const std::vector<BoardEntry>& entries, bool showBoard,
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
             Html(ShownText(e.game.name)) + "</td><td class=\"n\">" + std::to_string(e.game.score) +
             "</td><td class=\"n\">" + std::to_string(e.game.rows) + "</td><td class=\"n\">" +
             std::to_string(e.game.level) + "</td><td class=\"n\">" +
             std::to_string(e.game.zoneReached) + "</td><td class=\"n\">" + Minutes(e.game.playMs) +
             "</td>";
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

void SiteCore::PlayerPage(bool api, const std::string& name, Response& res) {
    const auto entries = store_.PlayerGames(name, 100);
    if (api) return SetJson(res, {{"player", name}, {"games", EntriesJson(entries)}});
    res.SetContent(Page(name, EntriesTable(entries, true, "Best games of " + name)),
                   "text/html; charset=utf-8");
}

void SiteCore::BoardPage(bool api, int set, const std::string& hash, const std::string& period,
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
             " zones): <a href=\"/zonesets/" + hash + "\" download=\"" + ZoneFileName(*designed) +
             "\">download " + ZoneFileName(*designed) + "</a> to play it with LOAD ZONES.</p>";
    b += EntriesTable(entries, false, "Best games");
    res.SetContent(
        Page(std::string(PieceSetName(set)) + " pieces, " + ZoneSetLabel(hash) + " zones", b),
        "text/html; charset=utf-8");
}

void SiteCore::NotFound(Response& res, bool api) {
    res.status = 404;
    if (api)
        SetJson(res, {{"error", "not found"}});
    else
        res.SetContent("<!DOCTYPE html><html lang=\"en\"><title>Not found</title><p>Not "
                       "found. <a href=\"/\">The hall of fame</a></p></html>",
                       "text/html; charset=utf-8");
}

void SiteCore::Unavailable(Response& res, bool api) {
    res.status = 503;
    res.SetHeader("Retry-After", "5");
    if (api)
        SetJson(res, {{"error", hall::kUnavailable}});
    else
        res.SetContent("<!DOCTYPE html><html lang=\"en\"><title>Unavailable</title><p>The "
                       "hall is unavailable, try again later.</p></html>",
                       "text/html; charset=utf-8");
}

} // namespace server

// The hall's HTML pages: plain HTML made here, every outside text escaped, readable without
// scripts; each has its JSON twin under /api/v1/.
#include "server/server_format.h"
#include "server/server_hall_files.h"
#include "server/server_site.h"

#include <optional>

namespace server {

namespace {

// Every page of the hall: the game's title picture over the page, the stylesheet in the game's
// colours (a file of its own, kept by the browser), no script.
std::string HallPage(const std::string& title, const std::string& body, bool note) {
    // The title is escaped in both places it appears, but body goes in as it stands: whoever
    // builds a body escapes its outside text first. The picture's width and height are given so
    // that the browser keeps its place free and the page does not jump when it loads.
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<title>" +
                    Html(title) +
                    " - brikfall hall of fame</title><link rel=\"stylesheet\" href=\"" +
                    HallStylesheetLink() + "\"></head><body><header><img src=\"" + HallTitleLink() +
                    "\" alt=\"brikfall\" width=\"241\" height=\"87\"><nav><a href=\"/\">Hall of "
                    "fame</a></nav></header><main><h1>" +
                    Html(title) + "</h1>" + body;
    // Only pages made through SiteCore::Page carry this note; the 404 and 503 pages show no scores
    // and pass false.
    if (note)
        h += "<p><small>Every score here was reached again by the server, replaying the recorded "
             "keys on the same game: an edited score or recording is refused. A recording made by "
             "a program instead of a person plays just as well as a person's, and nothing here "
             "can tell them apart.</small></p>";
    return h + "</main></body></html>\n";
}

} // namespace

// The way to make an ordinary page: body must be finished HTML, title plain text, since HallPage
// escapes only the title.
std::string SiteCore::Page(const std::string& title, const std::string& body) const {
    return HallPage(title, body, true);
}

// "all" is the period a link without a query stands for, so it is left out: hash "abc" gives
// "/boards/NAME/abc" for "all" and "/boards/NAME/abc?period=month" for "month". Nothing is escaped
// here and callers put the link straight into an href, so hash and period must hold no quotes or
// markup.
std::string SiteCore::BoardLink(int set, const std::string& hash, const std::string& period) const {
    return "/boards/" + std::string(PieceSetName(set)) + "/" + hash +
           (period == "all" ? "" : "?period=" + period);
}

// Rows appear in the order given, nothing is sorted here. The class is "e b" with the board column
// and "e" without, which tells the stylesheet which columns to expect.
std::string SiteCore::EntriesTable(const std::vector<BoardEntry>& entries, bool showBoard,
                                   const std::string& caption) const {
    // An empty list gives a sentence instead of a table, and the caption is then not shown.
    if (entries.empty()) return "<p>No games yet.</p>";
    // A full board must stay small (30 KB for its 100 rows): the cells carry no attributes, and
    // the stylesheet names each column of a narrow screen's cards by its place in the row.
    std::string h = std::string(showBoard ? "<table class=\"e b\">" : "<table class=\"e\">") +
                    "<caption>" + Html(caption) +
                    "</caption><thead><tr><th scope=\"col\">Place</th><th scope=\"col\">"
                    "Player</th><th scope=\"col\">Name entered</th><th scope=\"col\">Score"
                    "</th><th scope=\"col\">Rows</th><th scope=\"col\">Level</th><th "
                    "scope=\"col\">Zone</th><th scope=\"col\">Time</th>";
    // This heading and the cell added per row below depend on the same flag and both stand just
    // before Run; moved apart, the columns would no longer match their headings.
    if (showBoard) h += "<th scope=\"col\">Board</th>";
    h += "<th scope=\"col\">Run</th></tr></thead><tbody>";
    // The place is the row's position, counted from 1: two equal scores in the first rows still
    // get places 1 and 2.
    int place = 0;
    for (const BoardEntry& e : entries) {
        // Html is applied last, to the link as to the name, so that whatever PlayerLink or
        // ShownText put out is escaped too. The figures are numbers and need no escaping.
        h += "<tr><td>" + std::to_string(++place) + "</td><td><a href=\"" +
             Html(PlayerLink(e.player)) + "\">" + Html(e.player) + "</a></td><td>" +
             Html(ShownText(e.game.name)) + "</td><td>" + std::to_string(e.game.score) +
             "</td><td>" + std::to_string(e.game.rows) + "</td><td>" +
             std::to_string(e.game.level) + "</td><td>" + std::to_string(e.game.zoneReached) +
             "</td><td>" + Minutes(e.game.playMs) + "</td>";
        // The link leads to the all-time board, whatever the table itself was limited to.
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

// A name without games is no error here: an empty list answers with an empty "games" array or the
// "No games yet." sentence, and the status is left alone.
void SiteCore::PlayerPage(bool api, const std::string& name, Response& res) {
    const auto entries = store_.PlayerGames(name, 100);
    if (api) return SetJson(res, {{"player", name}, {"games", EntriesJson(entries)}});
    res.SetContent(Page(name, EntriesTable(entries, true, "Best games of " + name)),
                   "text/html; charset=utf-8");
}

// The store filters by since alone, while period only chooses the wording and the links, so the
// caller must pass two that agree.
void SiteCore::BoardPage(bool api, int set, const std::string& hash, const std::string& period,
                         std::int64_t since, Response& res) {
    const auto entries = store_.Board(set, hash, since, 100);
    // A designed set's board offers the set itself, to play it at home.
    const auto designed = Shipped(hash) ? std::nullopt : store_.FindZoneSet(hash);
    // designed is empty for a shipped set and also for a hash the store does not know; both cases
    // show the board without offering a set.
    if (api) {
        JsonValue j = {{"piece_set", PieceSetName(set)},
                       {"zone_set", hash},
                       {"zone_set_name", ZoneSetLabel(hash)}};
        // The key is left out, not null, when there is no designed set to give.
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
        // The period being shown is bold text and the others are links. A period outside these
        // three would leave all of them links.
        b += period == p ? "<strong>" + label + "</strong> "
                         : "<a href=\"" + BoardLink(set, hash, p) + "\">" + label + "</a> ";
    }
    b += "</p>";
    if (designed)
        b += "<p>A zone set a player designed (" + std::to_string(designed->zones) +
             " zones): <a href=\"/zonesets/" + hash + "\" download=\"" + ZoneFileName(*designed) +
             "\">download " + ZoneFileName(*designed) + "</a> to play it with LOAD ZONES.</p>";
    // No board column: every row here belongs to the one board the page's title names.
    b += EntriesTable(entries, false, "Best games");
    res.SetContent(
        Page(std::string(PieceSetName(set)) + " pieces, " + ZoneSetLabel(hash) + " zones", b),
        "text/html; charset=utf-8");
}

// The status is the same for both forms, so an API client gets JSON and a browser a page with a
// way back to the hall.
void SiteCore::NotFound(Response& res, bool api) {
    res.status = 404;
    if (api)
        SetJson(res, {{"error", "not found"}});
    else
        res.SetContent(
            HallPage("Not found", "<p>Not found. <a href=\"/\">The hall of fame</a></p>", false),
            "text/html; charset=utf-8");
}

// Neither form reads the store, so this answer can still be made when the store is what failed.
// Retry-After asks clients to wait 5 seconds.
void SiteCore::Unavailable(Response& res, bool api) {
    res.status = 503;
    res.SetHeader("Retry-After", "5");
    if (api)
        SetJson(res, {{"error", hall::kUnavailable}});
    else
        res.SetContent(
            HallPage("Unavailable", "<p>The hall is unavailable, try again later.</p>", false),
            "text/html; charset=utf-8");
}

} // namespace server

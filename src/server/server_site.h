// What the hall's routes share (the store, the zone sets shipped, the rate limits) and the
// helpers they answer with: the HTML pages in server_pages.cpp, the JSON answers and submissions
// in server_api.cpp. The routes themselves are the Site of server_http.cpp.
#pragma once

#include "server/server_challenges.h"
#include "server/server_http.h"
#include "server/server_rate_limit.h"
#include "server/server_request.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace server {

// Fields in the order written, as a reader of the answer expects them.
using JsonValue = nlohmann::ordered_json;

// The text of a JSON answer. Text the store holds is UTF-8 (ShownText), and anything else is
// written as U+FFFD rather than break the answer.
std::string Dump(const JsonValue& j);
void SetJson(Response& res, const JsonValue& j);

// A player's page (or its JSON twin): the name as a query's value, percent-encoded once, which
// every accepted name survives (a path's "..", "/" or "%41" would not).
std::string PlayerLink(const std::string& name, bool api = false);

// "brikfall X.Y.Z", the first line of --version.
std::string VersionLine();

inline constexpr const char* kRecordingDropped =
    "The recording of this refused run is no longer kept.";

class SiteCore {
  public:
    SiteCore(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets);

    std::string ZoneSetLabel(const std::string& hash) const;
    bool Shipped(const std::string& hash) const;
    // The name a designed set is downloaded under: the one it was saved as, else one made of
    // its hash; a plain 8.3 zone file name either way, which LOAD ZONES lists.
    static std::string ZoneFileName(const ZoneSet& z);

    // JSON (server_api.cpp).
    JsonValue ZoneSetJson(const ZoneSet& z) const;
    JsonValue GameJson(const Game& g) const;
    JsonValue EntriesJson(const std::vector<BoardEntry>& entries) const;
    std::string RunUrl(std::int64_t id) const;
    JsonValue RunJson(const Run& run) const;
    // The hall's name and version, and the submission's rules (port/port_hall_protocol.h) for
    // the page, which keeps no copy of its own.
    JsonValue HallJson() const;
    void BoardList(Response& res);
    void Submit(const Request& req, Response& res);
    static void TooMany(Response& res);

    // HTML (server_pages.cpp).
    std::string Page(const std::string& title, const std::string& body) const;
    std::string BoardLink(int set, const std::string& hash, const std::string& period) const;
    std::string EntriesTable(const std::vector<BoardEntry>& entries, bool showBoard,
                             const std::string& caption) const;
    void PlayerPage(bool api, const std::string& name, Response& res);
    void BoardPage(bool api, int set, const std::string& hash, const std::string& period,
                   std::int64_t since, Response& res);
    static void NotFound(Response& res, bool api);
    // A fault of ours (the database down, a full disk): nothing was decided, try again.
    static void Unavailable(Response& res, bool api);

    std::function<void()> onSubmitted;

  protected:
    // Private but for the routes' Site (server_http.cpp), whose handlers read them by these
    // names: named as private members.
    // NOLINTBEGIN(readability-identifier-naming)
    Store& store_;
    std::vector<ZoneSetName> zoneSets_;
    std::string playDir_;
    RateLimiter perAddress_, perKey_;
    std::int64_t addressBytesPerDay_;
    std::string metricsFrom_;
    Challenges challenges_;
    // NOLINTEND(readability-identifier-naming)
};

} // namespace server

// What the routes share: the site's state, the zone sets' names and players' links.
#include "server/server_site.h"
#include "server/server_format.h"

#include <cctype>

namespace server {

// With api true the name "x" gives "/api/v1/players?name=x", with false "/players?name=x".
std::string PlayerLink(const std::string& name, bool api) {
    return std::string(api ? "/api/v1" : "") + "/players?name=" + UrlPart(name);
}

// The address and key limiters start from the same rate and burst but are separate objects, so
// each keeps its own tally.
SiteCore::SiteCore(const Config& config, Store& store, std::vector<ZoneSetName> zoneSets)
    : store_(store), zoneSets_(std::move(zoneSets)), playDir_(config.playDir),
      perAddress_(config.submitsPerMinute, config.submitBurst),
      perKey_(config.submitsPerMinute, config.submitBurst),
      addressBytesPerDay_(config.addressBytesPerDay), metricsFrom_(config.metricsFrom),
      challenges_(store, ShippedChallengeZones(config.dataDir)) {}

std::string SiteCore::ZoneSetLabel(const std::string& hash) const {
    for (const auto& z : zoneSets_)
        if (z.hash == hash) return z.name;
    // A set not in zoneSets_ is shown by the first 12 characters of its hash, or the whole of a
    // shorter one.
    return "designed " + hash.substr(0, 12);
}

bool SiteCore::Shipped(const std::string& hash) const {
    for (const auto& z : zoneSets_)
        if (z.hash == hash) return true;
    return false;
}

std::string SiteCore::ZoneFileName(const ZoneSet& z) {
    if (SafeZoneFileName(z.name)) return z.name;
    // "Z" and seven hash characters fill the eight before the dot: a hash starting 3fa9c04b gives
    // Z3FA9C04.ZNE.
    std::string name = "Z" + z.hash.substr(0, 7) + ".ZNE";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace server

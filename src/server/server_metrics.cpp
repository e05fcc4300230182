/*
 * Counts the requests this process answers and the verifications it runs, and writes those counts
 * with the store's run totals as a page in the Prometheus text format. Threads report to the one
 * Metrics object from ProcessMetrics(), whose mutex guards its counters and the histograms inside
 * it. RoutePattern, RouteLabel and MethodLabel turn what a client sends into a fixed set of label
 * values, so the number of series does not grow with the paths requested. MetricsPage checks the
 * client's address first, then asks the store for its counts, then has Metrics::Text write both.
 */
#include "server/server_metrics.h"
#include "port/port_version.h"
#include "server/server_format.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <regex>
#include <unordered_map>
#include <utility>

namespace server {
namespace {

// Seconds, from a quick page to a slow database.
const std::vector<double> kLatencyBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                         0.1,    0.25,  0.5,    1,     2.5,  5,     10};
// Seconds, from a short session's replay to one stopped by the CPU limit.
const std::vector<double> kVerificationBounds{0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300};

// The outcomes that get their own label in Metrics::Verified; another text is counted as "other".
// WorkerLoop passes these same words, so a new outcome there needs an entry here.
constexpr std::array<const char*, 4> kResults{"verified", "refused", "requeued", "lost_lease"};

// A number as the format reads it: the shortest text that reads back the same.
std::string Number(double value) {
    // The shortest form of a double is far below 64 characters, so the conversion cannot run out
    // of room and its error code is not looked at.
    std::array<char, 64> buf{};
    const auto done =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general);
    // to_chars writes no closing null, so the length has to come from the end pointer it returns.
    return std::string(buf.data(), done.ptr);
}

// The format escapes a backslash and a line end in help texts, and a quote as well in label
// values.
std::string Escaped(std::string_view text, bool quotes) {
    std::string out;
    // One pass over the input, so a backslash added by an escape is not escaped a second time, as
    // successive replacements could do.
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

// Writes the two header lines of a metric. Text calls it once per metric, just before that
// metric's samples, and also when there are no samples yet.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += Escaped(help, false);
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Writes one line, such as brikfall_runs{state="queued"} 3. The labels must already be joined and
// escaped (see Label); when they are empty the braces are left out too.
void Sample(std::string& out, const std::string& name, const std::string& labels,
            const std::string& value) {
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += ' ';
    out += value;
    out += '\n';
}

// Only the value is escaped, so the name must be a plain label name; the callers here pass
// literals.
std::string Label(const char* name, std::string_view value) {
    return std::string(name) + "=\"" + EscapeLabel(value) + "\"";
}

void WriteHistogram(std::string& out, const char* name, const std::string& labels,
                    const Histogram& h) {
    // Holds one entry more than Bounds(): the last counts the values above the highest bound. The
    // loop stops at the bounds, and the "+Inf" line takes Count(), which equals that last entry.
    const std::vector<std::uint64_t> cumulative = h.Cumulative();
    // The "le" label follows the caller's labels, so a comma is needed only when there are some.
    const std::string prefix = labels.empty() ? "" : labels + ",";
    for (std::size_t i = 0; i < h.Bounds().size(); ++i)
        Sample(out, std::string(name) + "_bucket", prefix + Label("le", Number(h.Bounds()[i])),
               std::to_string(cumulative[i]));
    Sample(out, std::string(name) + "_bucket", prefix + Label("le", "+Inf"),
           std::to_string(h.Count()));
    Sample(out, std::string(name) + "_sum", labels, Number(h.Sum()));
    Sample(out, std::string(name) + "_count", labels, std::to_string(h.Count()));
}

// The server's routes, as it matches them (server_http.cpp): each request's path is labelled
// with the pattern of the route that answered it.
struct Route {
    const char* method; // GET routes take HEAD too
    std::regex path;
    const char* pattern;
};

// The expressions are compiled once, on the first call, and then shared by all threads for
// reading. RoutePattern matches whole paths, so "/" stands for the root page alone and not for
// every path that begins with it. A route missing here is counted as "other".
const std::vector<Route>& Routes() {
    static const std::vector<Route> routes{
        {"GET", std::regex("/"), "/"},
        {"GET", std::regex("/healthz"), "/healthz"},
        {"GET", std::regex("/metrics"), "/metrics"},
        {"GET", std::regex("/api/v1/openapi\\.json"), "/api/v1/openapi.json"},
        {"GET", std::regex("/api/v1/hall"), "/api/v1/hall"},
        {"GET", std::regex("/play"), "/play"},
        {"GET", std::regex("/play/.*"), "/play/{file}"},
        {"GET", std::regex("/hall/title\\.png"), "/hall/title.png"},
        {"GET", std::regex("/hall/hall\\.css"), "/hall/hall.css"},
        {"POST", std::regex("/api/v1/runs"), "/api/v1/runs"},
        {"GET", std::regex(R"(/api/v1/runs/\d{1,15})"), "/api/v1/runs/{id}"},
        {"GET", std::regex(R"(/runs/\d{1,15})"), "/runs/{id}"},
        {"GET", std::regex(R"(/runs/\d{1,15}/recording)"), "/runs/{id}/recording"},
        {"GET", std::regex("/api/v1/zonesets/[0-9a-f]{64}"), "/api/v1/zonesets/{hash}"},
        {"GET", std::regex("/zonesets/[0-9a-f]{64}"), "/zonesets/{hash}"},
        {"GET", std::regex("/api/v1/boards"), "/api/v1/boards"},
        {"GET", std::regex("/api/v1/boards/[a-z0-9]{1,12}/[0-9a-f]{64}"),
         "/api/v1/boards/{piece_set}/{zone_set}"},
        {"GET", std::regex("/boards/[a-z0-9]{1,12}/[0-9a-f]{64}"),
         "/boards/{piece_set}/{zone_set}"},
        {"GET", std::regex("/api/v1/players"), "/api/v1/players"},
        {"GET", std::regex("/api/v1/players/.*"), "/api/v1/players/{name}"},
        {"GET", std::regex("/players"), "/players"},
        {"GET", std::regex("/players/.*"), "/players/{name}"},
        {"GET", std::regex("/api/v1/challenges/today"), "/api/v1/challenges/today"},
        {"GET", std::regex(R"(/api/v1/challenges/\d{4}-\d{2}-\d{2})"), "/api/v1/challenges/{date}"},
        {"GET", std::regex(R"(/api/v1/challenges/\d{4}-\d{2}-\d{2}/board)"),
         "/api/v1/challenges/{date}/board"},
        {"GET", std::regex(R"(/challenges/\d{4}-\d{2}-\d{2})"), "/challenges/{date}"},
    };
    return routes;
}

// An address as bytes: 4 for IPv4, 16 for IPv6, none when it is neither.
std::vector<std::uint8_t> AddressBytes(const std::string& text) {
    // inet_pton returns 1 only for a well-formed address. The buffer has room for the longer kind,
    // and an IPv4 address fills just its first 4 bytes.
    std::array<std::uint8_t, 16> buf{};
    if (inet_pton(AF_INET, text.c_str(), buf.data()) == 1) return {buf.begin(), buf.begin() + 4};
    if (inet_pton(AF_INET6, text.c_str(), buf.data()) == 1) return {buf.begin(), buf.end()};
    return {};
}

// An IPv4 client seen through an IPv6 socket (::ffff:a.b.c.d) as its IPv4 address.
std::vector<std::uint8_t> Unmapped(std::vector<std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (bytes.size() == 16 && std::equal(kMapped.begin(), kMapped.end(), bytes.begin()))
        return {bytes.begin() + 12, bytes.end()};
    return bytes;
}

// After a successful ParsePrefix, bytes holds 4 or 16 bytes and bits lies between 0 and 8 times
// that. InPrefix relies on this to stay inside the array. Address bits past the prefix length may
// be set; they are not compared.
struct Prefix {
    std::vector<std::uint8_t> bytes;
    int bits = 0;
};

// Reads ADDRESS or ADDRESS/BITS; without a slash the whole address must match. The prefix may be
// partly filled when this returns false, so use it only after true. A mapped IPv4 address is
// unmapped first, so its length is counted out of 32, not 128.
bool ParsePrefix(const std::string& text, Prefix& prefix) {
    const std::size_t slash = text.find('/');
    prefix.bytes = Unmapped(AddressBytes(text.substr(0, slash)));
    if (prefix.bytes.empty()) return false;
    const int width = static_cast<int>(prefix.bytes.size()) * 8;
    prefix.bits = width;
    if (slash == std::string::npos) return true;
    const std::string len = text.substr(slash + 1);
    const auto done = std::from_chars(len.data(), len.data() + len.size(), prefix.bits);
    // The number must take up all the text after the slash: "8x" and an empty length are refused,
    // as are -1 and, for IPv4, 33.
    return !len.empty() && done.ec == std::errc() && done.ptr == len.data() + len.size() &&
           prefix.bits >= 0 && prefix.bits <= width;
}

bool InPrefix(const std::vector<std::uint8_t>& address, const Prefix& prefix) {
    if (address.size() != prefix.bytes.size()) return false;
    for (int bit = 0; bit < prefix.bits; ++bit) {
        const auto byte = static_cast<std::size_t>(bit / 8);
        const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
        if ((address[byte] & mask) != (prefix.bytes[byte] & mask)) return false;
    }
    return true;
}

// Takes an address already passed through Unmapped. All of 127.x.x.x counts, and ::1 for IPv6; the
// empty result of an unreadable address does not.
bool Loopback(const std::vector<std::uint8_t>& address) {
    if (address.size() == 4) return address[0] == 127;
    static constexpr std::array<std::uint8_t, 16> kOne{0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
    return address.size() == 16 && std::equal(kOne.begin(), kOne.end(), address.begin());
}

} // namespace

// The bounds must be in ascending order, for Observe searches them by halves. The counts are sized
// from the member, since the argument has been moved from by then; the extra slot is for values
// above the last bound.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(bounds_.size() + 1, 0) {}

void Histogram::Observe(double value) {
    // Finds the first bound not below the value, so a value equal to a bound counts within it, as
    // "le" requires. With the latency bounds, 0.3 goes to slot 9 (0.5) and 12 to slot 14, past the
    // last bound. There is no lock here: Metrics holds its own around the call.
    const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
    ++counts_[static_cast<std::size_t>(at)];
    sum_ += value;
    ++count_;
}

std::vector<std::uint64_t> Histogram::Cumulative() const {
    std::vector<std::uint64_t> out;
    std::uint64_t total = 0;
    // Slots are stored apart and added up only for the page: counts of 2, 0, 3 become 2, 2, 5.
    for (const std::uint64_t n : counts_) out.push_back(total += n);
    return out;
}

// Each known refusal class starts at 0, so its line is on the page before the first such refusal.
Metrics::Metrics() : started_(Now()) {
    for (const char* c : kRefusalClasses) refusals_[c] = 0;
}

// The route is kept as given and each new one adds a series, so pass a pattern from RouteLabel or
// RoutePattern, not a raw path. Times are kept by route alone, without method or status.
void Metrics::Answered(const std::string& route, const std::string& method, int status,
                       double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, MethodLabel(method), status}];
    // The histogram is built only the first time a route is seen. A negative time counts as 0, so
    // the sum never goes down.
    latency_.try_emplace(route, kLatencyBounds).first->second.Observe(std::max(seconds, 0.0));
}

void Metrics::StoreFailed() {
    std::lock_guard lock(mutex_);
    ++storeErrors_;
}

// The refusal class matters only when the result is "refused"; for a lost lease or a requeued run
// it is ignored. An unlisted or empty class is counted as "other".
void Metrics::Verified(double seconds, const std::string& result, const std::string& refusal) {
    const bool known = std::find(kResults.begin(), kResults.end(), result) != kResults.end();
    const std::string label = known ? result : "other";
    std::string kind = "other";
    for (const char* c : kRefusalClasses)
        if (refusal == c) kind = c;
    std::lock_guard lock(mutex_);
    verifications_.try_emplace(label, kVerificationBounds)
        .first->second.Observe(std::max(seconds, 0.0));
    if (label == "refused") ++refusals_[kind];
}

// The lock is held for the whole page, so its request, verification and refusal figures belong to
// one moment. The run counts were read from the store beforehand and cover the store, while the
// other counters cover this process only.
std::string Metrics::Text(const RunCounts& runs, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    std::string out;
    Family(out, "brikfall_http_requests_total", "counter",
           "Requests answered, by the route's pattern, method and status.");
    for (const auto& [key, n] : requests_) {
        const auto& [route, method, status] = key;
        Sample(out, "brikfall_http_requests_total",
               Label("route", route) + "," + Label("method", method) + "," +
                   Label("status", std::to_string(status)),
               std::to_string(n));
    }
    Family(out, "brikfall_http_request_duration_seconds", "histogram",
           "Time taken to answer a request, by the route's pattern.");
    for (const auto& [route, h] : latency_)
        WriteHistogram(out, "brikfall_http_request_duration_seconds", Label("route", route), h);
    Family(out, "brikfall_runs", "gauge",
           "Runs in the store by state; hidden runs are counted apart, whatever their state.");
    for (const auto& [state, n] : {std::pair{"queued", runs.queued},
                                   {"running", runs.running},
                                   {"verified", runs.verified},
                                   {"refused", runs.refused},
                                   {"hidden", runs.hidden}})
        Sample(out, "brikfall_runs", Label("state", state), std::to_string(n));
    Family(out, "brikfall_queue_depth", "gauge", "Runs waiting to be verified.");
    Sample(out, "brikfall_queue_depth", "", std::to_string(runs.queueDepth));
    Family(out, "brikfall_queue_oldest_age_seconds", "gauge",
           "Seconds since the oldest waiting run was submitted; 0 when none waits.");
    // An oldestQueued of 0 means that no run waits. Otherwise, with now at 1000 and the oldest at
    // 940, the age is 60; a submit time ahead of this clock gives 0 instead of a negative age.
    Sample(out, "brikfall_queue_oldest_age_seconds", "",
           std::to_string(
               runs.oldestQueued == 0 ? 0 : std::max<std::int64_t>(0, now - runs.oldestQueued)));
    Family(out, "brikfall_verification_seconds", "histogram",
           "Time a verification took in this process, by how it ended.");
    for (const auto& [result, h] : verifications_)
        WriteHistogram(out, "brikfall_verification_seconds", Label("result", result), h);
    Family(out, "brikfall_refusals_total", "counter",
           "Runs refused by this process's verifications, by the class of the reason.");
    for (const auto& [kind, n] : refusals_)
        Sample(out, "brikfall_refusals_total", Label("class", kind), std::to_string(n));
    Family(out, "brikfall_store_errors_total", "counter",
           "Requests answered 503 because the store failed.");
    Sample(out, "brikfall_store_errors_total", "", std::to_string(storeErrors_));
    Family(out, "brikfall_build_info", "gauge", "The server's version.");
    // The value is a constant 1; the information is in the version label.
    Sample(out, "brikfall_build_info", Label("version", port::VersionNumber()), "1");
    Family(out, "process_start_time_seconds", "gauge",
           "When the process started, in seconds since 1970.");
    Sample(out, "process_start_time_seconds", "", std::to_string(started_));
    return out;
}

// Created on the first call, which the language makes safe between threads, and shared by the
// worker threads and the metrics page.
Metrics& ProcessMetrics() {
    static Metrics metrics;
    return metrics;
}

// Expects the path without its query, as the whole text must match: GET /runs/42 gives
// "/runs/{id}". A known path with another method, such as DELETE /runs/42, gives "other".
std::string RoutePattern(std::string_view method, std::string_view path) {
    const std::string wanted = method == "HEAD" ? "GET" : std::string(method);
    const std::string p(path);
    for (const Route& r : Routes())
        if (wanted == r.method && std::regex_match(p, r.path)) return r.pattern;
    return "other";
}

// Remembers the label for each server route, so the expressions are tried once per key and not on
// every request. An empty route pattern means no route took the request.
std::string RouteLabel(const std::string& method, const std::string& routePattern,
                       const std::vector<std::string>& matches, std::string_view path) {
    if (routePattern.empty()) return "other";
    std::string key = method + " " + routePattern + " ";
    // One server route may cover several patterns through optional groups, so the key also records
    // which groups matched something: an empty first group and "42" in the second add "01". Entry
    // 0 is the whole match and is skipped. Requests with the same key must share a label, because
    // the first one decides it.
    for (std::size_t i = 1; i < matches.size(); ++i) key += matches[i].empty() ? '0' : '1';
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> labels;
    const std::lock_guard lock(mutex);
    const auto it = labels.find(key);
    if (it != labels.end()) return it->second;
    return labels[key] = RoutePattern(method, path);
}

// The method comes from the client, so only these names pass through and the rest share "other".
// The comparison is case-sensitive.
std::string MethodLabel(std::string_view method) {
    for (const char* m : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"})
        if (method == m) return m;
    return "other";
}

bool ValidMetricsFrom(const std::string& setting) {
    Prefix prefix;
    return setting.empty() || setting == "loopback" || setting == "any" ||
           ParsePrefix(setting, prefix);
}

bool MetricsAllowed(const std::string& address, const std::string& setting) {
    const std::vector<std::uint8_t> bytes = Unmapped(AddressBytes(address));
    if (Loopback(bytes) || setting == "any") return true;
    Prefix prefix;
    return !bytes.empty() && setting != "loopback" && ParsePrefix(setting, prefix) &&
           InPrefix(bytes, prefix);
}

MetricsAnswer MetricsPage(const std::string& address, const std::string& setting, Store& store) {
    // Checked before the store is asked, so a refused client costs no query.
    if (!MetricsAllowed(address, setting))
        return {403,
                "the metrics are answered to this machine only (the server's --metrics-from "
                "opens them to others)\n",
                "text/plain; charset=utf-8"};
    // Nothing is caught here: an error thrown by the store goes on to the caller. The count is
    // taken before Text locks the metrics, so a slow store does not hold up threads that are
    // reporting.
    const RunCounts runs = store.CountRuns();
    return {200, ProcessMetrics().Text(runs, Now()), "text/plain; version=0.0.4; charset=utf-8"};
}

std::string EscapeLabel(std::string_view value) {
    return Escaped(value, true);
}

} // namespace server

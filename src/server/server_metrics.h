// The server's figures for a monitoring system, at GET /metrics in Prometheus' text format
// (version 0.0.4): requests by route and status, their latency, verifications and refusals in
// this process, store errors, and the runs by state as the store holds them at the scrape.
#pragma once

#include "server/server_store.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace server {

// Counts of values at or below fixed bounds, their sum and their number.
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void Observe(double value);
    const std::vector<double>& Bounds() const { return bounds_; }
    // Cumulative: the i-th is the number of values at or below the i-th bound; the last, of all.
    std::vector<std::uint64_t> Cumulative() const;
    double Sum() const { return sum_; }
    std::uint64_t Count() const { return count_; }

  private:
    std::vector<double> bounds_;
    std::vector<std::uint64_t> counts_; // one per bound, then the values above the last
    double sum_ = 0;
    std::uint64_t count_ = 0;
};

// Why a run was refused, as a bounded set of words (the reason itself is free text).
constexpr std::array<const char*, 9> kRefusalClasses{
    "diverged",          // the replay did not reach what the recording says
    "not_replayable",    // the recording was refused before or while it was read
    "slowed",            // played slowed down
    "cpu_limit",         // needed more than the verifier's CPU time
    "limit_signal",      // the verifier was stopped by another limit
    "unclean_exit",      // the verifier reached the end but did not exit cleanly
    "verifier_failures", // the verifier failed on it again and again
    "duplicate",         // its game is already on the boards
    "other"};

// Everything the process counts. Every method may be called from any thread.
class Metrics {
  public:
    Metrics();
    // One answer given: the route's pattern ("/runs/{id}", never the raw path), the method, the
    // status and the time taken.
    void Answered(const std::string& route, const std::string& method, int status, double seconds);
    // A request answered 503 because the store failed.
    void StoreFailed();
    // A verification done in this process: how it ended ("verified", "refused", "requeued"
    // for a fault of the server's, "lost_lease") and, when refused, the reason's class.
    void Verified(double seconds, const std::string& result, const std::string& refusal);
    // The exposition text, with the store's run figures taken at the scrape.
    std::string Text(const RunCounts& runs, std::int64_t now) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Histogram> latency_;
    std::map<std::string, Histogram> verifications_;
    std::map<std::string, std::uint64_t> refusals_;
    std::uint64_t storeErrors_ = 0;
    std::int64_t started_ = 0;
};

// The process's one registry.
Metrics& ProcessMetrics();

// The route a request's path is answered by, as a pattern ("/api/v1/runs/{id}"); "other" when
// no route takes it. Mirrors the server's routes, so that labels stay few whatever is asked.
std::string RoutePattern(std::string_view method, std::string_view path);
// The same for an answer of the router's route (its pattern, "" for none, and the request's
// captures): looked up once for each route and shape of its optional parts, then kept, since a
// route's paths all have one label.
std::string RouteLabel(const std::string& method, const std::string& routePattern,
                       const std::vector<std::string>& matches, std::string_view path);
// A method as a label: the common ones by name, anything else "other".
std::string MethodLabel(std::string_view method);

// Who may read /metrics: loopback clients always; "any" opens it to everyone, an address prefix
// ("10.0.0.0/8", "fd00::/8", or one address) to the addresses in it as well.
bool ValidMetricsFrom(const std::string& setting);
bool MetricsAllowed(const std::string& address, const std::string& setting);

// The answer to GET /metrics from address: 200 with the text, or 403 with the one-line reason.
// A store failure throws StoreError, answered 503 as every other.
struct MetricsAnswer {
    int status = 200;
    std::string body;
    std::string type;
};
MetricsAnswer MetricsPage(const std::string& address, const std::string& setting, Store& store);

// Label values as the format writes them.
std::string EscapeLabel(std::string_view value);

} // namespace server

// The server's options: one table for the command line and the configuration file.
#include "server/server_config.h"

#include "port/port_key_values.h"
#include "port/port_options.h"
#include "server/server_metrics.h"

#include <charconv>
#include <type_traits>
#include <utility>

namespace server {
namespace {

// An option that takes a count from min to max into a field.
template <auto Field, long long Min, long long Max, long long Scale = 1>
bool CountInto(ServerOptions& o, const std::string& value) {
    // The field is written only when the value is in range. Scale turns the option's unit into the
    // field's: 30 for keep-refused-days is stored as 30 * 86400 = 2592000 seconds. The cast does
    // not check the size, so a row's Max times Scale must fit its field.
    long long n = 0;
    if (!ParseCount(value, Max, n) || n < Min) return false;
    o.config.*Field = static_cast<std::remove_reference_t<decltype(o.config.*Field)>>(n * Scale);
    return true;
}

bool Listen(ServerOptions& o, const std::string& value) {
    // The last colon splits host and port, so an IPv6 address keeps its own: "::1:8080" gives host
    // "::1" and port 8080. Port 0 is accepted, and ":8080" leaves the host empty. Nothing is
    // stored unless the port is good.
    const std::size_t colon = value.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || !ParseCount(value.substr(colon + 1), 65535, port))
        return false;
    o.config.host = value.substr(0, colon);
    o.config.port = static_cast<int>(port);
    return true;
}

bool CpuSeconds(ServerOptions& o, const std::string& value) {
    // Not a CountInto row, because the field lies inside config.limits and a pointer to a member
    // of Config cannot reach into it.
    long long n = 0;
    if (!ParseCount(value, 3600, n) || n < 1) return false;
    o.config.limits.cpuSeconds = static_cast<int>(n);
    return true;
}

// The row found points into the constant table, so it can be kept while options are gathered.
const OptionRow* Find(std::string_view name) {
    for (const OptionRow& row : kServerOptions)
        if (name == row.name) return &row;
    return nullptr;
}

} // namespace

// clang-format off
const std::vector<OptionRow> kServerOptions = {
    {"listen", Listen, true},
    {"db", [](ServerOptions& o, const std::string& v) { o.config.db = v; return !v.empty(); }, true},
    {"data", [](ServerOptions& o, const std::string& v) { o.config.dataDir = v; return true; }, true},
    {"play", [](ServerOptions& o, const std::string& v) {
         o.config.playDir = v;
         // Set for an empty value too: that is how serving no browser build is told from not
         // naming a folder.
         o.playGiven = true;
         return true;
     }, true},
    {"workers", CountInto<&Config::workers, 0, 64>, true},
    {"lease", CountInto<&Config::leaseSeconds, 1, 86400>, true},
    {"cpu-seconds", CpuSeconds, true},
    {"submits-per-minute", CountInto<&Config::submitsPerMinute, 1, 1000000>, true},
    {"submit-burst", CountInto<&Config::submitBurst, 1, 1000000>, true},
    {"address-bytes-per-day", CountInto<&Config::addressBytesPerDay, 0, (1LL << 50)>, true},
    {"keep-refused-days", CountInto<&Config::keepRefusedSeconds, 0, 100000, 86400>, true},
    {"metrics-from", [](ServerOptions& o, const std::string& v) {
         // Stored before it is checked. A refused value makes ApplyOptions fail, and the options
         // are not to be used then.
         o.config.metricsFrom = v;
         return ValidMetricsFrom(v);
     }, true},
    {"header-seconds", CountInto<&Config::headerSeconds, 1, 3600>, true},
    {"body-seconds", CountInto<&Config::bodySeconds, 1, 3600>, true},
    {"idle-seconds", CountInto<&Config::idleSeconds, 1, 86400>, true},
    {"connections-per-address", CountInto<&Config::connectionsPerAddress, 1, 1000000>, true},
    {"max-connections", CountInto<&Config::maxConnections, 1, 1000000>, true},
    {"test-hold-ms", CountInto<&Config::testHoldMs, 0, 600000>, false},
};
// clang-format on

bool ParseCount(std::string_view text, long long max, long long& value) {
    long long n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    // from_chars skips no spaces and takes no plus sign, but it does take a minus, hence the test
    // for n < 0. ptr != end refuses anything after the digits, such as "10s", and a number too big
    // for long long comes back in ec. On failure value keeps what it had.
    if (text.empty() || ec != std::errc{} || ptr != end || n < 0 || n > max) return false;
    value = n;
    return true;
}

bool ApplyConfigText(std::string_view text, ServerOptions& options, std::string& error) {
    std::vector<std::string> problems;
    const std::vector<port::KeyValue> pairs = port::SplitKeyValues(text, problems);
    // A line that cannot be split anywhere in the text stops the whole file before any of its
    // pairs is applied.
    if (!problems.empty()) {
        error = problems.front();
        return false;
    }
    for (const port::KeyValue& pair : pairs) {
        const std::string where = "line " + std::to_string(pair.line) + ": ";
        const OptionRow* row = Find(pair.key);
        // An option for the tests alone is reported just like a name that does not exist.
        if (row == nullptr || !row->fileToo) {
            error = where + "unknown key \"" + port::ShownText(pair.key) + "\"";
            return false;
        }
        // Pairs are applied as they are read, so after a bad value the ones before it remain in
        // options.
        if (!row->apply(options, pair.value)) {
            error = where + "bad value \"" + port::ShownText(pair.value) + "\" for " + pair.key;
            return false;
        }
    }
    return true;
}

bool ApplyOptions(const std::vector<std::string>& words, ServerOptions& options, std::string& error,
                  bool& usage) {
    // Stays true for every fault in the words themselves; only a fault of the configuration file
    // sets it to false.
    usage = true;
    // Read as every program of the port reads its options: each takes one value.
    std::vector<std::string> names{"--config"};
    names.reserve(kServerOptions.size() + 1);
    // The names come from the table itself, so a new row is known on the command line without a
    // change here.
    for (const OptionRow& row : kServerOptions) names.push_back(std::string("--") + row.name);
    std::vector<port::OptionSpec> specs;
    specs.reserve(names.size());
    for (const std::string& name : names) specs.push_back({name, "VALUE", ""});
    const port::ReadArgs args = port::ReadOptions(words, specs);
    if (!args.error.empty() || !args.rest.empty()) {
        error = args.error.empty() ? "unknown option --" : args.error;
        return false;
    }
    std::string file;
    // Options are gathered first and applied later, because --config may stand after them. With
    // "--workers 8 --config F" and "workers = 2" in F, the file sets 2 and the command line then
    // sets 8.
    std::vector<std::pair<const OptionRow*, std::string>> given;
    for (const port::PortOption& option : args.options) {
        if (option.name == "--config")
            file = option.value;
        else
            given.emplace_back(Find(option.name.substr(2)), option.value);
    }
    // An empty file name counts as no configuration file. Of several --config options the last one
    // is read.
    if (!file.empty()) {
        std::string text, why;
        bool missing = false;
        if (!port::ReadSmallFile(file, kMaxConfigBytes, text, why, missing) ||
            !ApplyConfigText(text, options, why)) {
            usage = false;
            error = "configuration file " + file + ": " + why;
            return false;
        }
    }
    // Applied in the order given, so a repeated option ends with its last value. fileToo is not
    // asked here: the options of the tests are allowed on the command line.
    for (const auto& [row, value] : given) {
        if (!row->apply(options, value)) {
            error = "bad value \"" + port::ShownText(value) + "\" for --" + row->name;
            return false;
        }
    }
    return true;
}

} // namespace server

// The server's /metrics: the exposition text read as a monitoring system reads it, the figures
// moving with what the server did, and who may read them.
#include "headless_run.h"
#include "server/server_metrics.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace {

// Tests the metrics endpoint at two levels: direct calls to the functions that decide access,
// route labels and text layout, and scrapes of real server processes over HTTP. Both end in the
// same strict parser, which fails the running test on a malformed line and leaves samples that are
// looked up by name and exact label set. The process tests assert counts of the requests they send
// themselves, so adding or removing a request in one of them changes the figures expected further
// down. Each server gets a fresh folder, so its counts start from nothing.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// One sample line: its name, its labels as written, its value.
struct Sample {
    std::string name;
    // Values are held unescaped, so a lookup gives a real newline, not a backslash and an n. As a
    // map, it compares equal whatever order the labels had in the text.
    std::map<std::string, std::string> labels;
    double value = 0;
};

// The exposition text (format 0.0.4) as a scraper reads it: each line a comment or
// `name{label="value",...} value`. Every fault found is a test failure; the samples go to out.
void Parse(const std::string& text, std::vector<Sample>& out) {
    // Used with regex_match, so the whole name must fit. Metric names may hold a colon, label
    // names may not.
    static const std::regex kName("[a-zA-Z_:][a-zA-Z0-9_:]*");
    static const std::regex kLabelName("[a-zA-Z_][a-zA-Z0-9_]*");
    // Filled as the TYPE lines are met, so looking a family up here checks both that it was
    // declared and that the declaration came before its samples.
    std::map<std::string, std::string> types;
    std::istringstream in(text);
    std::string line;
    EXPECT_FALSE(text.empty());
    // getline reads an unterminated last line like any other, so a missing final newline would go
    // unnoticed without this check.
    EXPECT_EQ(text.back(), '\n');
    while (std::getline(in, line)) {
        // Of a comment that is not a TYPE line only the metric name is checked; its remaining
        // words are free text.
        if (line.rfind("# ", 0) == 0) {
            std::istringstream words(line.substr(2));
            std::string kind, name, rest;
            words >> kind >> name;
            EXPECT_TRUE(std::regex_match(name, kName)) << line;
            if (kind == "TYPE") {
                words >> rest;
                EXPECT_TRUE(rest == "counter" || rest == "gauge" || rest == "histogram") << line;
                EXPECT_EQ(types.count(name), 0u) << "a second TYPE: " << line;
                types[name] = rest;
            }
            continue;
        }
        Sample s;
        std::size_t at = line.find_first_of("{ ");
        // A blank line has neither a brace nor a space, so it fails here. ASSERT returns from
        // Parse at once, and the samples read so far stay in out.
        ASSERT_NE(at, std::string::npos) << line;
        s.name = line.substr(0, at);
        EXPECT_TRUE(std::regex_match(s.name, kName)) << line;
        if (line[at] == '{') {
            ++at;
            // At the top of each turn, at stands on the first character of a label name or on the
            // closing brace. Reads through line.at throw at the end of the line, so a brace or
            // quote left open ends the test with an exception instead of reading past the string.
            while (line.at(at) != '}') {
                const std::size_t eq = line.find('=', at);
                ASSERT_NE(eq, std::string::npos) << line;
                const std::string label = line.substr(at, eq - at);
                EXPECT_TRUE(std::regex_match(label, kLabelName)) << line;
                ASSERT_EQ(line.at(eq + 1), '"') << line;
                std::string value;
                at = eq + 2;
                // An escape moves at onto the character after the backslash, and the loop's own
                // step then passes it. An escaped quote therefore joins the value instead of
                // ending it.
                for (; line.at(at) != '"'; ++at) {
                    if (line[at] == '\\') {
                        const char e = line.at(++at);
                        ASSERT_TRUE(e == '\\' || e == '"' || e == 'n') << line;
                        value += e == 'n' ? '\n' : e;
                    } else {
                        value += line[at];
                    }
                }
                s.labels[label] = value;
                // Steps over the closing quote. A comma may follow, and one directly before the
                // closing brace is accepted too.
                ++at;
                if (line.at(at) == ',') ++at;
            }
            ++at;
        }
        ASSERT_EQ(line.at(at), ' ') << line;
        const std::string value = line.substr(at + 1);
        char* end = nullptr;
        s.value = std::strtod(value.c_str(), &end);
        // strtod must use up the rest of the line, so a timestamp after the value would count as a
        // fault here. It does accept +Inf and NaN.
        EXPECT_TRUE(!value.empty() && *end == '\0') << line;
        // The sample belongs to a family declared before it.
        std::string family = s.name;
        // A histogram is declared once under its base name, while its samples carry suffixes:
        // brikfall_verification_seconds_sum is looked up as brikfall_verification_seconds. A name
        // with a TYPE of its own is left whole, so a counter that happens to end in _count keeps
        // its name.
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (types.count(family) == 0 && family.size() > std::strlen(suffix) &&
                family.compare(family.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
                family.erase(family.size() - std::strlen(suffix));
        EXPECT_EQ(types.count(family), 1u) << "no TYPE before " << line;
        out.push_back(std::move(s));
    }
    // Every histogram: buckets rising, the last +Inf, equal to its _count.
    std::map<std::string, std::vector<const Sample*>> buckets;
    // From here on out is only read. The bucket lists keep pointers to its elements, and adding a
    // sample now could move them and leave the pointers dangling.
    for (const Sample& s : out)
        if (s.name.size() > 7 && s.name.compare(s.name.size() - 7, 7, "_bucket") == 0) {
            std::map<std::string, std::string> series = s.labels;
            // Buckets of one series differ only in le. With it removed they share one key, such as
            // brikfall_http_request_duration_seconds|route=/, and each route is checked as a
            // histogram of its own.
            series.erase("le");
            std::string key = s.name.substr(0, s.name.size() - 7);
            for (const auto& [k, v] : series) key += "|" + k + "=" + v;
            buckets[key].push_back(&s);
        }
    for (const auto& [key, list] : buckets) {
        // Both start below any real figure, so a first bucket with bound 0 or count 0 still
        // passes.
        double le = -1, count = -1;
        for (const Sample* b : list) {
            const std::string bound = b->labels.at("le");
            const double at = bound == "+Inf" ? 1e300 : std::stod(bound);
            // Bounds must rise strictly, so a repeated bound fails. Counts may stay level, because
            // each bucket also includes everything in the buckets below it.
            EXPECT_GT(at, le) << key;
            EXPECT_GE(b->value, count) << key << " le=" << bound;
            le = at;
            count = b->value;
        }
        EXPECT_EQ(list.back()->labels.at("le"), "+Inf") << key;
        // A metric name cannot contain the separator, so the text before the first one is the name
        // even if a label value holds another. A series without further labels has no separator,
        // and the whole key is taken.
        const std::string name = key.substr(0, key.find('|'));
        std::map<std::string, std::string> series = list.back()->labels;
        series.erase("le");
        bool found = false;
        for (const Sample& s : out)
            if (s.name == name + "_count" && s.labels == series) {
                // After the loop above, count holds the figure of the last bucket, which must
                // cover every observation of the series.
                EXPECT_EQ(s.value, count) << key;
                found = true;
            }
        EXPECT_TRUE(found) << "no _count for " << key;
    }
}

// The ASSERT macros can only be used in a function returning void, which is why Parse fills a
// parameter. This wrapper gives callers a plain return value; after a fatal fault it holds the
// samples read before it.
std::vector<Sample> ParseExposition(const std::string& text) {
    std::vector<Sample> out;
    Parse(text, out);
    return out;
}

// The value of the sample with the name and exactly these labels; -1 when there is none.
double Value(const std::vector<Sample>& samples, const std::string& name,
             const std::map<std::string, std::string>& labels = {}) {
    for (const Sample& s : samples)
        if (s.name == name && s.labels == labels) return s.value;
    // The figures looked up here are not negative, so -1 cannot be mistaken for one. A test that
    // expects 0 thereby also demands that the sample is present in the text.
    return -1;
}

std::vector<Sample> Scrape(httplib::Client& client) {
    auto res = client.Get("/metrics");
    EXPECT_TRUE(res);
    // With no answer the list is empty, so each later lookup gives -1 and fails its own check
    // instead of crashing the test.
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return ParseExposition(res->body);
}

// The library counts an answer once it is written, while the client may already ask again on
// another connection: scrapes until the sample has the value (10 s at most).
std::vector<Sample> ScrapeUntil(httplib::Client& client, const std::string& name,
                                const std::map<std::string, std::string>& labels, double value) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        auto samples = Scrape(client);
        // The match is exact, so a counter that has gone past the value waits out the full time.
        // Running out of time is no failure here: the last samples are returned and the caller's
        // own check reports the wrong figure. Each turn is itself a request to /metrics, so that
        // route's count grows while waiting.
        if (Value(samples, name, labels) == value || std::chrono::steady_clock::now() > end)
            return samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(Metrics, OnlyLoopbackClientsAndThoseTheSettingNamesMayRead) {
    struct Case {
        const char* address;
        const char* setting;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"127.0.0.1", "", true},
        {"127.0.0.2", "", true}, // all of 127.0.0.0/8 is this machine
        {"127.255.255.254", "", true},
        {"::1", "", true},
        {"::ffff:127.0.0.1", "", true}, // an IPv4 client through an IPv6 socket
        {"128.0.0.1", "", false},
        {"10.1.2.3", "", false},
        {"::2", "", false},
        {"fe80::1", "", false},
        {"::ffff:10.1.2.3", "", false},
        {"", "", false},
        {"not an address", "", false},
        {"10.1.2.3", "loopback", false},
        {"10.1.2.3", "any", true},
        {"2001:db8::1", "any", true},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"::ffff:10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"10.1.2.3", "10.1.2.3", true}, // one address
        {"10.1.2.4", "10.1.2.3", false},
        {"10.1.2.4", "10.1.2.3/31", false},
        {"10.1.2.2", "10.1.2.3/31", true},
        {"192.168.1.1", "0.0.0.0/0", true},
        {"fd00::5", "fd00::/8", true},
        {"fe00::5", "fd00::/8", false},
        {"10.1.2.3", "fd00::/8", false},   // another family
        {"127.0.0.1", "10.0.0.0/8", true}, // loopback stays allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::MetricsAllowed(c.address, c.setting), c.allowed)
            << c.address << " with \"" << c.setting << "\"";
    for (const char* ok : {"any", "loopback", "10.0.0.0/8", "10.1.2.3", "fd00::/8", "::1/128"})
        EXPECT_TRUE(server::ValidMetricsFrom(ok)) << ok;
    // A prefix may be no longer than its family's address, 32 bits for IPv4 and 128 for IPv6, so
    // /33 and /129 fail. Trailing characters, a missing length, a short address and host names are
    // refused as well.
    for (const char* bad : {"all", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1", "10.0.0/8",
                            "fd00::/129", "10.0.0.0/8x", "host.example"})
        EXPECT_FALSE(server::ValidMetricsFrom(bad)) << bad;
}

// Each distinct label value makes a new time series, so ids, names and dates must collapse into
// their pattern and unknown paths into one value. The method takes part: /api/v1/runs is a route
// for POST but counts as other for GET.
TEST(Metrics, RequestsAreLabelledWithTheirRoutesPatternNeverTheirPath) {
    struct Case {
        const char* method;
        const char* path;
        const char* route;
    };
    const std::vector<Case> cases{
        {"GET", "/", "/"},
        {"GET", "/runs/17", "/runs/{id}"},
        {"HEAD", "/runs/17", "/runs/{id}"},
        {"GET", "/runs/17/recording", "/runs/{id}/recording"},
        {"GET", "/runs/x", "other"},
        {"GET", "/runs/1234567890123456", "other"}, // longer than any id the route takes
        {"GET", "/api/v1/runs/5", "/api/v1/runs/{id}"},
        {"POST", "/api/v1/runs", "/api/v1/runs"},
        {"GET", "/api/v1/runs", "other"},
        {"POST", "/api/v1/hall", "other"},
        {"GET", "/api/v1/boards", "/api/v1/boards"},
        {"GET", "/players", "/players"},
        {"GET", "/players/A%2FB", "/players/{name}"},
        {"GET", "/api/v1/players", "/api/v1/players"},
        {"GET", "/play/index.html", "/play/{file}"},
        {"GET", "/hall/title.png", "/hall/title.png"},
        {"GET", "/hall/hall.css", "/hall/hall.css"},
        {"GET", "/hall/other.png", "other"},
        {"GET", "/metrics", "/metrics"},
        {"GET", "/api/v1/openapi.json", "/api/v1/openapi.json"},
        {"GET", "/healthz", "/healthz"},
        {"GET", "/wp-login.php", "other"},
        {"GET", "/api/v1/challenges/today", "/api/v1/challenges/today"},
        {"GET", "/api/v1/challenges/2026-12-18", "/api/v1/challenges/{date}"},
        {"GET", "/api/v1/challenges/2026-12-18/board", "/api/v1/challenges/{date}/board"},
        {"GET", "/challenges/2026-12-18", "/challenges/{date}"},
        {"GET", "/challenges/tomorrow", "other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server::RoutePattern(c.method, c.path), c.route) << c.method << " " << c.path;
    // A zone set is named by 64 characters. Dropping one below leaves 63, which no longer fits the
    // route and falls to other.
    const std::string hash(64, 'a');
    EXPECT_EQ(server::RoutePattern("GET", "/api/v1/boards/standard/" + hash),
              "/api/v1/boards/{piece_set}/{zone_set}");
    EXPECT_EQ(server::RoutePattern("GET", "/boards/3/" + hash), "/boards/{piece_set}/{zone_set}");
    EXPECT_EQ(server::RoutePattern("GET", "/boards/standard/" + hash.substr(1)), "other");
    EXPECT_EQ(server::RoutePattern("GET", "/zonesets/" + hash), "/zonesets/{hash}");
    EXPECT_EQ(server::RoutePattern("GET", "/api/v1/zonesets/" + hash), "/api/v1/zonesets/{hash}");
    // The client chooses the method text too, so an unknown one must not become a label value of
    // its own.
    EXPECT_EQ(server::MethodLabel("BREW"), "other");
}

// Feeds the collector directly, so the observations are exact and the sums can be compared without
// tolerance.
TEST(Metrics, TheTextIsWellFormedWhateverALabelHolds) {
    server::Metrics m;
    // A label value with every character the format escapes.
    m.Answered("/odd\"route\\with\nnewline", "GET", 200, 0.003);
    m.Answered("/", "GET", 200, 0);
    m.Answered("/", "GET", 200, 1e9); // past the last bound: only +Inf holds it
    m.Answered("/", "GET", 503, 0.5);
    m.Verified(2, "verified", "");
    m.Verified(3, "refused", "diverged");
    m.Verified(4, "refused", "some free text"); // counted as other
    m.Verified(1, "nonsense", "");
    const auto samples = ParseExposition(m.Text(server::RunCounts{}, 0));
    EXPECT_EQ(
        Value(samples, "brikfall_http_requests_total",
              {{"route", "/odd\"route\\with\nnewline"}, {"method", "GET"}, {"status", "200"}}),
        1);
    EXPECT_EQ(Value(samples, "brikfall_http_requests_total",
                    {{"route", "/"}, {"method", "GET"}, {"status", "200"}}),
              2);
    // The duration histogram has no status label, so the 503 counts along with the two 200s. Of 0,
    // 0.5 and 1e9 seconds, two fit under 10 and the third appears only in +Inf, giving 2 here and
    // 3 below.
    EXPECT_EQ(Value(samples, "brikfall_http_request_duration_seconds_bucket",
                    {{"route", "/"}, {"le", "10"}}),
              2);
    EXPECT_EQ(Value(samples, "brikfall_http_request_duration_seconds_bucket",
                    {{"route", "/"}, {"le", "+Inf"}}),
              3);
    EXPECT_EQ(Value(samples, "brikfall_refusals_total", {{"class", "diverged"}}), 1);
    EXPECT_EQ(Value(samples, "brikfall_refusals_total", {{"class", "other"}}), 1);
    // Nothing was refused as slowed, yet the sample must be there with 0: a missing one would give
    // -1.
    EXPECT_EQ(Value(samples, "brikfall_refusals_total", {{"class", "slowed"}}), 0);
    EXPECT_EQ(Value(samples, "brikfall_verification_seconds_count", {{"result", "other"}}), 1);
    // The two refusals took 3 and 4 seconds. Free text changes only the class of the refusal, not
    // the result its time is added to.
    EXPECT_EQ(Value(samples, "brikfall_verification_seconds_sum", {{"result", "refused"}}), 7);
    EXPECT_EQ(Value(samples, "brikfall_queue_oldest_age_seconds"), 0);
}

// Submits and waits for the verdict; the run's JSON.
std::string SubmitAndWait(httplib::Client& client, const std::string& recording) {
    auto res = client.Post("/api/v1/runs", SubmissionBody("Zed", kKey, recording), "text/plain");
    EXPECT_TRUE(res);
    // The empty string lacks the status the callers search for, so their own checks fail as well.
    if (!res) return "";
    EXPECT_EQ(res->status, 202) << res->body;
    return WaitForVerdict(client, RunId(res->body));
}

// Runs one server through a verified run, a refused run and some 404s, then compares the figures
// with exactly those steps.
TEST(Metrics, TheFiguresFollowWhatTheServerDid) {
    const std::string dir = MakeTempDir();
    ServerProcess server({}, dir);
    auto client = server.Client();
    const auto before = Scrape(*client);
    EXPECT_EQ(Value(before, "brikfall_runs", {{"state", "verified"}}), 0);
    EXPECT_EQ(Value(before, "brikfall_queue_depth"), 0);
    // A Unix time in seconds has been above 1.7e9 since late 2023, so this tells an absolute start
    // time from an uptime.
    EXPECT_GT(Value(before, "process_start_time_seconds"), 1.7e9);

    const std::string verified = SubmitAndWait(*client, RecordedSession());
    EXPECT_NE(verified.find("\"status\":\"verified\""), std::string::npos) << verified;
    // Half a recording: its reader refuses it before any replay.
    const std::string& rec = RecordedSession();
    const std::string refused = SubmitAndWait(*client, rec.substr(0, rec.size() / 2));
    EXPECT_NE(refused.find("\"status\":\"refused\""), std::string::npos) << refused;
    // Only two runs were submitted, so 99 does not exist. The path still fits the route for run
    // ids and is counted under that pattern, while the next request fits no route and is counted
    // as other.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Get("/api/v1/runs/99")->status, 404);
    EXPECT_EQ(client->Get("/no/such/page")->status, 404);

    // Waits on the last request sent before the scrape, since it is the one most likely not to be
    // counted yet.
    const auto after = ScrapeUntil(*client, "brikfall_http_requests_total",
                                   {{"route", "other"}, {"method", "GET"}, {"status", "404"}}, 1);
    EXPECT_EQ(Value(after, "brikfall_http_requests_total",
                    {{"route", "/api/v1/runs"}, {"method", "POST"}, {"status", "202"}}),
              2);
    EXPECT_EQ(Value(after, "brikfall_http_requests_total",
                    {{"route", "/api/v1/runs/{id}"}, {"method", "GET"}, {"status", "404"}}),
              3);
    EXPECT_EQ(Value(after, "brikfall_http_requests_total",
                    {{"route", "other"}, {"method", "GET"}, {"status", "404"}}),
              1);
    // The scrape before this one was counted when it was answered.
    EXPECT_GE(Value(after, "brikfall_http_requests_total",
                    {{"route", "/metrics"}, {"method", "GET"}, {"status", "200"}}),
              1);
    // Three requests for run 99 and at least one poll for each of the two submissions make 5. How
    // often a verdict is polled depends on timing, so only a lower bound holds.
    EXPECT_GE(Value(after, "brikfall_http_request_duration_seconds_count",
                    {{"route", "/api/v1/runs/{id}"}}),
              5);
    // Run 99 was really asked for, so its number would show up here if a raw path ever became a
    // route label.
    for (const Sample& s : after)
        for (const auto& [label, value] : s.labels)
            EXPECT_TRUE(label != "route" || value.find("/99") == std::string::npos) << value;
    EXPECT_EQ(Value(after, "brikfall_runs", {{"state", "verified"}}), 1);
    EXPECT_EQ(Value(after, "brikfall_runs", {{"state", "refused"}}), 1);
    EXPECT_EQ(Value(after, "brikfall_runs", {{"state", "queued"}}), 0);
    EXPECT_EQ(Value(after, "brikfall_queue_depth"), 0);
    EXPECT_EQ(Value(after, "brikfall_queue_oldest_age_seconds"), 0);
    EXPECT_EQ(Value(after, "brikfall_verification_seconds_count", {{"result", "verified"}}), 1);
    EXPECT_EQ(Value(after, "brikfall_verification_seconds_count", {{"result", "refused"}}), 1);
    EXPECT_GT(Value(after, "brikfall_verification_seconds_sum", {{"result", "verified"}}), 0);
    EXPECT_EQ(Value(after, "brikfall_refusals_total", {{"class", "not_replayable"}}), 1);
    EXPECT_EQ(Value(after, "brikfall_store_errors_total"), 0);

    // A hidden run is counted apart from the verified ones.
    EXPECT_EQ(RunServerCommand({"hide", "1"}, dir), 0);
    const auto hidden = Scrape(*client);
    EXPECT_EQ(Value(hidden, "brikfall_runs", {{"state", "verified"}}), 0);
    EXPECT_EQ(Value(hidden, "brikfall_runs", {{"state", "hidden"}}), 1);
}

// Renames the runs table away (and back): every statement on runs fails as a broken store's.
void RenameRuns(const std::string& db, const char* from, const char* to) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    // The running server has the same database open. If it holds a lock, the rename waits up to 10
    // seconds instead of failing at once as busy.
    sqlite3_busy_timeout(c, 10000);
    // SQL cannot bind table names as parameters, so they are joined into the text; the callers
    // pass only literals.
    const std::string sql = std::string("ALTER TABLE ") + from + " RENAME TO " + to;
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    // The message is allocated by sqlite3_exec and belongs to the caller. Freeing a null pointer
    // does nothing, so success needs no separate path.
    sqlite3_free(error);
    sqlite3_close(c);
}

TEST(Metrics, AStoreFailureDuringAScrapeIs503AndCounted) {
    const std::string dir = MakeTempDir();
    // With no workers, no verifier touches the store while the table is away, so the two requests
    // below are the only source of store errors.
    ServerProcess server({"--workers", "0"}, dir);
    auto client = server.Client();
    Scrape(*client);
    RenameRuns(dir + "/hall.db", "runs", "runs_away");
    auto res = client->Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->get_header_value("Retry-After"), "5");
    // The API's own answer to the same fault, kept for the check against its description.
    auto api = client->Get("/api/v1/runs/1");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 503);
    // The table must be back before the next scrape, because Scrape expects status 200 and would
    // fail the test on each 503.
    RenameRuns(dir + "/hall.db", "runs_away", "runs");
    const auto after =
        ScrapeUntil(*client, "brikfall_http_requests_total",
                    {{"route", "/api/v1/runs/{id}"}, {"method", "GET"}, {"status", "503"}}, 1);
    // One error from the failed scrape and one from the failed API request.
    EXPECT_EQ(Value(after, "brikfall_store_errors_total"), 2);
    EXPECT_EQ(Value(after, "brikfall_http_requests_total",
                    {{"route", "/metrics"}, {"method", "GET"}, {"status", "503"}}),
              1);
}

// An address of this machine that is not loopback, to be a client no loopback rule admits;
// empty when it has none.
std::string OwnOtherAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read. IPv6 addresses are passed over.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        std::array<char, INET_ADDRSTRLEN> text{};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size()) == nullptr) continue;
        if (std::string(text.data()).rfind("127.", 0) != 0) found = text.data();
    }
    // The address was copied into a string as text, so nothing returned points into the list freed
    // here.
    freeifaddrs(list);
    return found;
}

int MetricsStatus(const std::string& host, int port) {
    httplib::Client client(host, port);
    auto res = client.Get("/metrics");
    // -1 stands for no answer at all, which no HTTP status can equal.
    return res ? res->status : -1;
}

TEST(Metrics, OtherClientsAreRefusedUnlessTheSettingAdmitsThem) {
    // 127.0.0.2 is loopback as much as 127.0.0.1: a server bound there answers its clients.
    {
        const std::string dir = MakeTempDir();
        ServerProcess server({"--listen", "127.0.0.2:0", "--workers", "0"}, dir);
        EXPECT_EQ(MetricsStatus("127.0.0.2", server.Port()), 200);
    }
    // A connection to this machine's own network address comes from that address: a client
    // the loopback rule does not cover.
    const std::string own = OwnOtherAddress();
    if (own.empty()) GTEST_SKIP() << "this machine has no address but loopback";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The last setting is valid but does not cover this client, so naming a network must not open
    // the page to others.
    const std::vector<Case> cases{
        {{}, 403},
        {{"--metrics-from", "any"}, 200},
        {{"--metrics-from", own + "/32"}, 200},
        {{"--metrics-from", "127.0.0.0/8"}, 403},
    };
    for (const Case& c : cases) {
        // Port 0 lets the system pick a free port, which server.Port() then reports. Each case
        // starts its own server, which ends with the loop's turn.
        std::vector<std::string> args{"--listen", own + ":0", "--workers", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string dir = MakeTempDir();
        ServerProcess server(args, dir);
        httplib::Client client(own, server.Port());
        auto res = client.Get("/metrics");
        ASSERT_TRUE(res) << own;
        EXPECT_EQ(res->status, c.status) << (c.args.empty() ? "default" : c.args[1]);
        if (c.status == 403) {
            // The refusal must be a single line ending in a newline, and it must name the option
            // that would admit the client.
            EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 1) << res->body;
            EXPECT_NE(res->body.find("--metrics-from"), std::string::npos) << res->body;
        }
        // The rest of the hall is everyone's.
        EXPECT_EQ(client.Get("/api/v1/hall")->status, 200);
    }
    // A value the setting does not know must end the command with exit status 2 instead of
    // starting a server under some default.
    EXPECT_EQ(RunServerCommand({"--metrics-from", "everyone"}, MakeTempDir()), 2);
}

} // namespace

// Names and text through the real server: every name the hall accepts reaches its own player's
// page, the game's code page 437 comes out as UTF-8, and no client's bytes forge a log line.
#include "headless_run.h"
#include "server/server_format.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

// The session of tests/scripts/scores_record.txt with the clock at epoch (so another game), an
// empty score table and the record's name typed as the given script lines.
std::string Recording(long long epoch, const std::string& typeName = "type zed") {
    std::string script = ScriptText("scores_record.txt");
    const std::size_t at = script.find("type zed");
    script.replace(at, 8, typeName);
    const std::string dir = MakeTempDir();
    // An empty score table: the game is a record, and its name is asked for.
    const HeadlessResult run =
        RunHeadless(script, {"--record", dir + "/session.rec", "--epoch", std::to_string(epoch)},
                    "", [](const std::string& folder) { WriteFile(folder + "/BRIKFALL.SCO", ""); });
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadFile(dir + "/session.rec");
}

// On each store: an SQLite file, and a fresh database of the PostgreSQL cluster when one is given.
class Names : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql" && PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
    }
    std::vector<std::string> Args(std::vector<std::string> args) const {
        if (GetParam() == "postgresql") args.insert(args.end(), {"--db", FreshPostgresDatabase()});
        return args;
    }
};

nlohmann::json Parse(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

std::string Get(httplib::Client& client, const std::string& path, int expect = 200) {
    auto res = client.Get(path.c_str());
    EXPECT_TRUE(res) << path;
    if (!res) return "";
    EXPECT_EQ(res->status, expect) << path;
    return res->body;
}

// The href of the first link whose text is the given one, HTML entities undone.
std::string LinkTo(const std::string& html, const std::string& text) {
    const std::size_t end = html.find("\">" + text + "</a>");
    if (end == std::string::npos) return "";
    const std::size_t start = html.rfind("href=\"", end);
    std::string href = html.substr(start + 6, end - start - 6);
    for (const auto& [entity, c] : std::map<std::string, std::string>{
             {"&amp;", "&"}, {"&#39;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}})
        for (std::size_t at = href.find(entity); at != std::string::npos; at = href.find(entity))
            href.replace(at, entity.size(), c);
    return href;
}

// Names that break a path (a slash, a percent sign that decodes again, dot steps, a space, a
// query's and a fragment's marks) and a name such a break would show instead (AA for A%41).
TEST_P(Names, EveryAcceptedNameReachesItsOwnPlayersPage) {
    const std::vector<std::string> names = {"A/B", "A%41", "..", "a b", "?", "#",
                                            "AA",  ".",    "&",  "+",   "%", "<b>"};
    const std::string dir = MakeTempDir();
    ServerProcess server(Args({"--workers", "2"}), dir);
    auto client = server.Client();
    std::map<std::string, long long> runOf;
    long long epoch = 1700000000;
    for (const std::string& name : names) {
        auto res = client->Post("/api/v1/runs", SubmissionBody(name, kKey, Recording(epoch)),
                                "text/plain");
        epoch += 86400;
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202) << name << ": " << res->body;
        runOf[name] = RunId(res->body);
    }
    for (const auto& [name, id] : runOf) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const nlohmann::json run = Parse(WaitForVerdict(*client, id));
        ASSERT_EQ(run.value("status", ""), "verified") << name << ": " << run.dump();
        EXPECT_EQ(run.value("player", ""), upper);
        // The link the run's page gives, followed as a browser would: the player's own games.
        const std::string link =
            LinkTo(Get(*client, "/runs/" + std::to_string(id)), server::Html(upper));
        ASSERT_FALSE(link.empty()) << name;
        EXPECT_EQ(link, run.value("player_page", "")) << name;
        const std::string page = Get(*client, link);
        EXPECT_NE(page.find("<h1>" + server::Html(upper) + "</h1>"), std::string::npos)
            << name << " at " << link;
        EXPECT_NE(page.find("href=\"/runs/" + std::to_string(id) + "\""), std::string::npos)
            << name << " at " << link;
        for (const auto& [other, otherId] : runOf) {
            if (other == name) continue;
            EXPECT_EQ(page.find("href=\"/runs/" + std::to_string(otherId) + "\""),
                      std::string::npos)
                << name << " shows " << other << "'s run at " << link;
        }
        // Its JSON twin, by the same query and by the path earlier links wrote (decoded once).
        for (const std::string& path :
             {"/api/v1" + link, "/api/v1/players/" + server::UrlPart(name)}) {
            const nlohmann::json games = Parse(Get(*client, path));
            EXPECT_EQ(games.value("player", ""), upper) << path;
            ASSERT_TRUE(games.contains("games") && !games["games"].empty()) << path;
            for (const auto& g : games["games"]) EXPECT_EQ(g.value("run", 0LL), id) << path;
        }
    }
    // A name no one holds has an empty page, and a name the rules refuse none.
    EXPECT_NE(Get(*client, "/players?name=NOBODY").find("No games yet."), std::string::npos);
    Get(*client, "/api/v1/players?name=" + std::string(20, 'A'), 404);
    Get(*client, "/api/v1/players?name=%09", 404);
}

// A record's name the game holds in code page 437 (é is byte 0x82) is é in the JSON and in the
// pages, which are UTF-8.
TEST_P(Names, ARecordNameInCodePage437ShowsAsUtf8) {
    const std::string dir = MakeTempDir();
    ServerProcess server(Args({}), dir);
    auto client = server.Client();
    const std::string recording = Recording(1700000000, "type z\nkey 0x0082\ntype d");
    auto res = client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, recording), "text/plain");
    ASSERT_TRUE(res);
    const long long id = RunId(res->body);
    const nlohmann::json run = Parse(WaitForVerdict(*client, id));
    ASSERT_EQ(run.value("status", ""), "verified") << run.dump();
    std::set<std::string> names;
    for (const auto& g : run["games"]) names.insert(g.value("name", ""));
    EXPECT_TRUE(names.count("Z\u00e9D")) << run.dump();
    const std::string page = Get(*client, "/runs/" + std::to_string(id));
    EXPECT_NE(page.find("<td>Z\u00e9D</td>"), std::string::npos) << page;
    EXPECT_TRUE(server::IsUtf8(page));
    const std::string board = Get(*client, "/api/v1/players?name=ZED");
    EXPECT_NE(board.find("\"name\":\"Z\u00e9D\""), std::string::npos) << board;
}

// Text of the game's as pages show it: UTF-8 kept (names now arrive converted), code page 437
// converted (names stored before).
TEST(HallNames, GameTextIsShownAsUtf8) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ZED", "ZED"},
        {"Z\x82"
         "D",
         "Z\u00e9D"},
        {"\xE1\xE0", "\u00df\u03b1"},           // not UTF-8: code page 437's ß and α
        {"Z\u00e9D", "Z\u00e9D"},               // UTF-8 already
        {"\xC3", "\u251c"},                     // a cut UTF-8 sequence is code page 437's
        {"\xED\xA0\x80", "\u03c6\u00e1\u00c7"}, // a surrogate is not UTF-8
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(server::ShownText(stored), shown) << shown;
}

INSTANTIATE_TEST_SUITE_P(Stores, Names, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

// Raw bytes to the server and its answer (the connection closed by either side, 5 s at most).
std::string RawRequest(int port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        shutdown(fd, SHUT_WR);
        char buf[4096];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            answer.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

// The fields of a log line outside its quoted values: each key=value once, values quoted with
// JSON's escapes or a bare word.
std::vector<std::string> Keys(const std::string& line, bool& wellFormed) {
    std::vector<std::string> keys;
    wellFormed = true;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t eq = line.find('=', at);
        if (eq == std::string::npos) return wellFormed = false, keys;
        keys.push_back(line.substr(at, eq - at));
        at = eq + 1;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at)
                if (line[at] == '\\') ++at;
            if (at >= line.size()) return wellFormed = false, keys;
            ++at;
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '"') ++at;
        }
        if (at < line.size() && line[at] != ' ') return wellFormed = false, keys;
        if (at < line.size()) ++at;
    }
    return keys;
}

// Hostile methods, paths and names: one log line for each request, no control byte in the log,
// and only the request's own fields, each once.
TEST(HallLog, ClientBytesCannotForgeOrBreakALogLine) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0"}, dir);
    const std::string submission = SubmissionBody("X kind=forged\x1b", kKey, "brikfall-replay 1\n");
    const std::vector<std::string> requests = {
        "G\x1b[31mET / HTTP/1.1\r\nConnection: close\r\n\r\n",
        "GET\x07 / HTTP/1.1\r\nConnection: close\r\n\r\n",
        "GET\tkind=forged / HTTP/1.1\r\nConnection: close\r\n\r\n",
        "kind=forged / HTTP/1.1\r\nConnection: close\r\n\r\n",
        "GET /players?name=%1B%07%09%0Akind=forged HTTP/1.1\r\nConnection: close\r\n\r\n",
        "GET /%0a%0dts=x%20kind=forged%22 HTTP/1.1\r\nConnection: close\r\n\r\n",
        "POST /api/v1/runs HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
            std::to_string(submission.size()) + "\r\n\r\n" + submission,
    };
    for (const std::string& r : requests) RawRequest(server.Port(), r);
    std::string log;
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        log = server.Log();
        lines.clear();
        for (std::size_t at = 0, eol; (eol = log.find('\n', at)) != std::string::npos; at = eol + 1)
            if (log.find("kind=request", at) < eol) lines.push_back(log.substr(at, eol - at));
        if (lines.size() >= requests.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(lines.size(), requests.size()) << log;
    for (const char c : log)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << "byte " << static_cast<int>(c) << " in\n"
            << log;
    const std::vector<std::string> expected = {"ts",     "kind", "method", "path",
                                               "status", "addr", "bytes"};
    for (const std::string& line : lines) {
        bool wellFormed = false;
        EXPECT_EQ(Keys(line, wellFormed), expected) << line;
        EXPECT_TRUE(wellFormed) << line;
    }
}

} // namespace

// What a player may not take from another, and what the hall keeps: a recording another player
// sent is answered 409, a harmlessly edited copy of a listed game is refused naming its run, a
// refused run's recording goes after its time, and an address stores a day's bytes at most.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kThief = "fedcba9876543210fedcba9876543210";
const std::string kBoard =
    "/api/v1/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each line of the recording through the edit (empty: the line dropped).
std::string EachLine(const std::string& recording,
                     const std::function<std::string(const std::string&)>& edit) {
    std::istringstream in(recording);
    std::string out, line;
    while (std::getline(in, line)) out += edit(line);
    return out;
}

std::string Fingerprints(const std::string& db) {
    sqlite3* c = nullptr;
    sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, "SELECT group_concat(fingerprint, ',') FROM games", -1, &s, nullptr);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(c);
    return out;
}

// Another player's recording as it was downloaded: 409 naming the run and its player, before
// and after its verdict; the player's own copy is their run, as ever.
TEST(Claims, ARecordingAnotherPlayerSentIsAnswered409) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--workers", "0"}, dir);
    auto client = server.Client();
    auto mine =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(mine);
    ASSERT_EQ(mine->status, 202);
    auto theirs = client->Post("/api/v1/runs", SubmissionBody("Bob", kThief, RecordedSession()),
                               "text/plain");
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->status, 409);
    EXPECT_EQ(theirs->body, "{\"error\":\"this game was already sent as run 1 by ZED\",\"run\":1,"
                            "\"player\":\"ZED\"}");
    auto again =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(RunId(again->body), 1);
    // Even under the owner's name, another install's key takes nothing.
    auto impostor = client->Post("/api/v1/runs", SubmissionBody("Zed", kThief, RecordedSession()),
                                 "text/plain");
    ASSERT_TRUE(impostor);
    EXPECT_EQ(impostor->status, 403);

    server.Stop();
    ServerProcess verifying({}, dir);
    auto client2 = verifying.Client();
    ASSERT_NE(WaitForVerdict(*client2, 1).find("verified"), std::string::npos);
    auto late = client2->Post("/api/v1/runs", SubmissionBody("Bob", kThief, RecordedSession()),
                              "text/plain");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 409);
    EXPECT_NE(late->body.find("\"this game is already on the boards as run 1 by ZED\""),
              std::string::npos)
        << late->body;
}

// A verified run's recording, downloaded and harmlessly edited, sent under another name: each
// copy is refused naming the run that holds its game, and the board lists the game once.
TEST(Claims, AnEditedCopyOfAListedGameIsRefusedAsADuplicate) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--submits-per-minute", "1000", "--submit-burst", "1000"}, dir);
    auto client = server.Client();
    auto first =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(first);
    ASSERT_NE(WaitForVerdict(*client, RunId(first->body)).find("verified"), std::string::npos);
    if (Fingerprints(dir + "/hall.db").empty())
        GTEST_SKIP() << "this verifier reports no game fingerprints: copies cannot be told apart";
    const std::string stolen = client->Get("/runs/1/recording")->body;
    bool shifted = false;
    struct Case {
        const char* what;
        std::string recording;
    };
    for (const Case& c : std::vector<Case>{
             {"CRLF line ends", EachLine(stolen, [](const std::string& l) { return l + "\r\n"; })},
             {"a t value shifted",
              EachLine(stolen,
                       [&](const std::string& l) {
                           if (shifted || l.rfind("t ", 0) != 0) return l + "\n";
                           shifted = true;
                           const std::size_t space = l.rfind(' ');
                           return l.substr(0, space + 1) +
                                  std::to_string(std::stoll(l.substr(space + 1)) + 3) + "\n";
                       })},
             {"v lines dropped", EachLine(stolen,
                                          [](const std::string& l) {
                                              return l.rfind("v ", 0) == 0 ? std::string()
                                                                           : l + "\n";
                                          })},
         }) {
        ASSERT_NE(c.recording, stolen) << c.what;
        auto res =
            client->Post("/api/v1/runs", SubmissionBody("Bob", kThief, c.recording), "text/plain");
        ASSERT_TRUE(res) << c.what;
        if (res->status == 409) continue;
        ASSERT_EQ(res->status, 202) << c.what << ": " << res->body;
        const std::string run = WaitForVerdict(*client, RunId(res->body));
        EXPECT_NE(run.find("\"status\":\"refused\""), std::string::npos) << c.what << ": " << run;
        EXPECT_NE(run.find("\"reason\":\"this game is already on the boards as run 1 by ZED\""),
                  std::string::npos)
            << c.what << ": " << run;
        EXPECT_NE(run.find("\"duplicate_of\":{\"run\":1,\"player\":\"ZED\"}"), std::string::npos)
            << c.what << ": " << run;
    }
    const std::string board = client->Get(kBoard.c_str())->body;
    EXPECT_EQ(Count(board, "\"run\":"), 1) << board;
}

// A refused run's recording is dropped once its time is past (here at once, the next start):
// the run and its reason stay, and its page says the recording is no longer kept.
TEST(Keeping, ARefusedRunsRecordingIsDroppedAfterItsTime) {
    const std::string dir = MakeTempDir();
    long long junk = 0, good = 0;
    {
        ServerProcess server({}, dir);
        auto client = server.Client();
        const std::string& rec = RecordedSession();
        auto res =
            client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, rec.substr(0, rec.size() / 2)),
                         "text/plain");
        ASSERT_TRUE(res);
        junk = RunId(res->body);
        ASSERT_NE(WaitForVerdict(*client, junk).find("refused"), std::string::npos);
        res = client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, rec), "text/plain");
        ASSERT_TRUE(res);
        good = RunId(res->body);
        ASSERT_NE(WaitForVerdict(*client, good).find("verified"), std::string::npos);
        // Within its time it stays.
        EXPECT_EQ(client->Get(("/runs/" + std::to_string(junk) + "/recording").c_str())->status,
                  200);
    }
    ServerProcess later({"--keep-refused-days", "0"}, dir);
    auto client = later.Client();
    EXPECT_NE(later.Log().find("recordings_dropped=1"), std::string::npos) << later.Log();
    auto rec = client->Get(("/runs/" + std::to_string(junk) + "/recording").c_str());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->status, 410);
    const std::string page = client->Get(("/runs/" + std::to_string(junk)).c_str())->body;
    EXPECT_NE(page.find("refused"), std::string::npos) << page;
    EXPECT_NE(page.find("no longer kept"), std::string::npos) << page;
    const std::string json = client->Get(("/api/v1/runs/" + std::to_string(junk)).c_str())->body;
    EXPECT_NE(json.find("\"recording_dropped\":true"), std::string::npos) << json;
    EXPECT_EQ(client->Get(("/runs/" + std::to_string(good) + "/recording").c_str())->body,
              RecordedSession());
}

// Past a day's bytes an address is answered 429 with when to come back.
TEST(Keeping, AnAddressStoresADaysBytesAtMost) {
    const std::string dir = MakeTempDir();
    const std::string& rec = RecordedSession();
    ServerProcess server(
        {"--workers", "0", "--address-bytes-per-day", std::to_string(2 * rec.size() + 10)}, dir);
    auto client = server.Client();
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        auto res = client->Post(
            "/api/v1/runs",
            SubmissionBody("Zed", kKey, rec + std::string(static_cast<std::size_t>(i), '\n')),
            "text/plain");
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
        if (res->status == 429) {
            EXPECT_FALSE(res->get_header_value("Retry-After").empty());
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{202, 202, 429}));
}

} // namespace

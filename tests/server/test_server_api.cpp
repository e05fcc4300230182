// The JSON API's answers the other tests do not reach, errors above all: each is kept and held to
// the API's description (openapi_answers.py) with the rest.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";
const std::string kStandard = "8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

TEST(Api, EveryRouteAnswersWhatItsDescriptionSays) {
    const std::string dir = MakeTempDir();
    ServerProcess server({"--submits-per-minute", "1", "--submit-burst", "5"}, dir);
    auto client = server.Client();
    const auto status = [&](const std::string& path) {
        auto res = client->Get(path.c_str());
        return res ? res->status : -1;
    };
    const auto post = [&](const std::string& body) {
        auto res = client->Post("/api/v1/runs", body, "text/plain");
        return res ? res->status : -1;
    };
    auto description = client->Get("/api/v1/openapi.json");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->status, 200);
    EXPECT_EQ(description->get_header_value("Content-Type"), "application/json");
    // The document as written, built in whole.
    EXPECT_EQ(description->body, ReadFile(BRIKFALL_SOURCE_DIR "/src/server/openapi.json"));

    // A verified run, then its copy under another name (409) and its name under another key
    // (403).
    auto sent =
        client->Post("/api/v1/runs", SubmissionBody("Zed", kKey, RecordedSession()), "text/plain");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    EXPECT_NE(WaitForVerdict(*client, RunId(sent->body)).find("\"status\":\"verified\""),
              std::string::npos);
    EXPECT_EQ(post(SubmissionBody("Zed", kKey, RecordedSession())), 200);
    EXPECT_EQ(post(SubmissionBody("Bob", kOtherKey, RecordedSession())), 409);
    EXPECT_EQ(post(SubmissionBody("Zed", kOtherKey, Variant(RecordedSession(), 1))), 403);
    EXPECT_EQ(post("not a submission"), 400);
    EXPECT_EQ(post(std::string(1 << 20, 'x')), 413);
    // The address's burst is spent: the next is one too many.
    EXPECT_EQ(post(SubmissionBody("Zed", kKey, RecordedSession())), 429);

    for (const char* period : {"", "?period=all", "?period=month", "?period=today"})
        EXPECT_EQ(status("/api/v1/boards/standard/" + kStandard + period), 200) << period;
    EXPECT_EQ(status("/api/v1/boards/standard/" + kStandard + "?period=year"), 404);
    EXPECT_EQ(status("/api/v1/boards/sideways/" + kStandard), 404);
    EXPECT_EQ(status("/api/v1/boards"), 200);
    EXPECT_EQ(status("/api/v1/players?name=zed"), 200);
    EXPECT_EQ(status("/api/v1/players?name=nobody"), 200);
    EXPECT_EQ(status("/api/v1/players?name=%20lead"), 404);
    EXPECT_EQ(status("/api/v1/players"), 404);
    EXPECT_EQ(status("/api/v1/players/ZED"), 200);
    EXPECT_EQ(status("/api/v1/players/" + std::string(20, 'A')), 404);
    EXPECT_EQ(status("/api/v1/zonesets/" + kStandard), 404); // shipped sets are not served
    EXPECT_EQ(status("/api/v1/runs/1"), 200);
    EXPECT_EQ(status("/api/v1/runs/999999999999999"), 404);
    EXPECT_EQ(status("/api/v1/hall"), 200);
}

} // namespace

// The hall's HTML pages at their largest and with hostile names: a full board stays small enough
// for a phone on a slow line, and a name is shown as text on every page, never as markup.
#include "headless_run.h"
#include "server/server_format.h"
#include "server/server_store.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPageBytes = 30 * 1024;
const std::string kZones(64, 'a');
// A player's name and a record's name made of what markup and attributes are made of.
const std::string kHostilePlayer = "<SCRIPT>\"X'&";
const std::string kHostileEntered = "<script>\"'&</script>";

// A verified run of one game, put in the store as the verifier would leave it.
std::int64_t VerifiedRun(server::Store& store, const std::string& player, int n,
                         const std::string& entered) {
    server::Submission sub;
    sub.name = player;
    sub.keyHash = "key-of-" + player;
    sub.recording = "brikfall-replay 1\nrun " + std::to_string(n) + "\n";
    sub.recordingHash = "hash-" + std::to_string(n);
    const std::int64_t id = store.Submit(sub, "1.2.3.4", 100, 0).id;
    const auto job = store.Take(100, 300, server::ThisProcess());
    EXPECT_TRUE(job && job->id == id);
    server::Game g;
    g.zoneHash = kZones;
    g.score = 1000000 + n;
    g.rows = 100 + n;
    g.level = 9;
    g.zoneReached = 10;
    g.playMs = 600000;
    g.name = entered;
    g.fingerprint = "game-" + std::to_string(n);
    EXPECT_TRUE(store.Finish(*job, true, "", {g}, {}, 100).kept);
    return id;
}

// A board of 100 runs, the most it shows, by players with the longest names; one of them
// hostile.
TEST(Pages, EveryPageIsSmallAndShowsNamesAsText) {
    const std::string dir = MakeTempDir();
    std::int64_t hostileRun = 0;
    {
        std::string error;
        auto store = server::OpenSqlite(dir + "/hall.db", error);
        ASSERT_TRUE(store) << error;
        for (int n = 1; n < 100; ++n) {
            // The longest names a player and a record take.
            std::string name = "PLAYER " + std::to_string(n);
            name.resize(19, 'W');
            VerifiedRun(*store, name, n, std::string(13, 'M'));
        }
        hostileRun = VerifiedRun(*store, kHostilePlayer, 100, kHostileEntered);
    }
    ServerProcess server({"--workers", "0"}, dir);
    auto client = server.Client();
    const std::string run = "/runs/" + std::to_string(hostileRun);
    const struct {
        std::string path;
        int status;
        bool hostile; // the page shows the hostile names
    } pages[] = {
        {"/", 200, true},
        {"/boards/standard/" + kZones, 200, true},
        {"/players?name=" + server::UrlPart(kHostilePlayer), 200, true},
        {run, 200, true},
        {"/runs/999999", 404, false},
        {"/no-such-page", 404, false},
    };
    for (const auto& p : pages) {
        auto res = client->Get(p.path.c_str());
        ASSERT_TRUE(res) << p.path;
        EXPECT_EQ(res->status, p.status) << p.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << p.path;
        EXPECT_LE(res->body.size(), kPageBytes) << p.path;
        EXPECT_NE(res->body.find("<link rel=\"stylesheet\" href=\"/hall/hall.css?v="),
                  std::string::npos)
            << p.path;
        // No markup of the names': no script element, no quote closing an attribute.
        EXPECT_EQ(res->body.find("<script"), std::string::npos) << p.path;
        EXPECT_EQ(res->body.find("<SCRIPT"), std::string::npos) << p.path;
        EXPECT_EQ(res->body.find("\"X'"), std::string::npos) << p.path;
        if (!p.hostile) continue;
        EXPECT_NE(res->body.find(server::Html(kHostilePlayer)), std::string::npos) << p.path;
        if (p.path != "/") {
            EXPECT_NE(res->body.find(server::Html(kHostileEntered)), std::string::npos) << p.path;
        }
    }
    // The board holds all 100 entries.
    const std::string board = client->Get(("/boards/standard/" + kZones).c_str())->body;
    std::printf("[ figure   ] a board of 100 games by the longest names: %zu bytes\n",
                board.size());
    std::size_t rows = 0;
    for (std::size_t at = board.find("<tr><td>"); at != std::string::npos;
         at = board.find("<tr><td>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 100u);

    // The picture and the stylesheet, kept by browsers for long under a name that changes
    // with them.
    for (const auto& [path, type] :
         {std::pair<std::string, std::string>{"/hall/title.png", "image/png"},
          {"/hall/hall.css", "text/css; charset=utf-8"}}) {
        auto res = client->Get(path.c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), type);
        EXPECT_NE(res->get_header_value("Cache-Control").find("max-age=31536000"),
                  std::string::npos);
        EXPECT_FALSE(res->get_header_value("ETag").empty());
        EXPECT_GT(res->body.size(), 100u);
    }
    EXPECT_EQ(client->Get("/hall/title.png")->body.substr(1, 3), "PNG");
    EXPECT_NE(client->Get("/hall/hall.css")->body.find("--back:#000000"), std::string::npos);
    server.Stop();
}

} // namespace

// The verifier is the recording reader's most exposed user: every recording of the replay fuzz
// corpus and every hostile edit the replay's own tests make is sent to a running server, which
// must refuse each with a reason a person can read (or, for a sound recording, verify it), put
// nothing of them on a board, leave nothing behind in its temporary folder, and stay up.
#include "headless_run.h"
#include "recording_text.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

const std::string kKey = "0123456789abcdef0123456789abcdef";

class Hostile : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql" && PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL";
    }
};

std::string Get(httplib::Client& client, const std::string& path) {
    auto res = client.Get(path.c_str());
    EXPECT_TRUE(res && res->status == 200) << path;
    return res ? res->body : std::string();
}

struct Case {
    std::string what;
    std::string recording;
    std::string verdict; // verified, refused, or an HTTP status for a body refused at the door
    std::string reason;  // a part of the reason given
};

// The fuzz corpus of the replay reader, each with what the server must make of it. A recording
// added to the corpus without a line here fails the test: say what it should give.
std::vector<Case> CorpusCases() {
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {"designer_replace.rec", {"verified", ""}},
        {"dotfile_init.rec", {"refused", "bad file name"}},
        {"dotfile_wrote.rec", {"refused", "garbled file record"}},
        {"escapes.rec", {"refused", "cannot read 'k 1 \\\\x1b]0;title\\\\x07"}},
        {"found_absent.rec", {"refused", "recorded with other game data (A1.ZNE differs)"}},
        {"parent.rec", {"refused", "garbled data file record"}},
        {"stars.rec", {"refused", "recorded with other game data (the files matching ****"}},
        {"tiny_lines.rec", {"refused", "the key buffer is full where the recording's was not"}},
        {"version1.rec", {"refused", "cannot read 'found A1.ZNE 0500ffff"}},
        {"game_zones.rec", {"verified", ""}},
        {"keys_redefine.rec", {"verified", ""}},
        {"long_game.rec", {"verified", ""}},
        {"window_game.rec", {"verified", ""}},
        {"zones_design.rec", {"verified", ""}},
        {"zones_loader.rec", {"verified", ""}},
    };
    std::vector<Case> cases;
    for (const char* folder : {"/fuzz/seeds/replay", "/tests/replays"}) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(std::string(BRIKFALL_SOURCE_DIR) + folder))
            if (e.path().extension() == ".rec") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            const auto it = expected.find(f.filename().string());
            if (it == expected.end()) {
                ADD_FAILURE() << f << " is not in the table of what the server makes of it";
                continue;
            }
            cases.push_back(
                {f.filename().string(), ReadFile(f.string()), it->second.first, it->second.second});
        }
    }
    return cases;
}

// The hand edits of the replay's hostile tests, on a session of this build.
std::vector<Case> EditedCases() {
    const HostileRecording edit(KeysSessionRecording());
    const std::size_t start = edit.start, wrote = edit.wrote, end = edit.lines.size();
    const auto inserted = [&](std::size_t at, const std::string& record) {
        return edit.Inserted(at, record);
    };
    return {
        {"init of a dotfile", inserted(start, "init .bashrc 6563686f206f776e6564"), "refused",
         "bad file name"},
        {"init of a data file", inserted(start, "init EASY.ZNE 00"), "refused",
         "not a player's file: EASY.ZNE"},
        {"init of a parent folder's file", inserted(start, "init ../BRIKFALL.CFG 00"), "refused",
         "bad file name"},
        {"absent of ..", inserted(start, "absent .."), "refused", "bad file name"},
        {"wrote of a dotfile", inserted(wrote + 1, "wrote .envrc 0000000000000000"), "refused",
         "garbled file record"},
        {"wrote of a file never written", inserted(wrote + 1, "wrote MAKEFILE 0"), "refused",
         "the session never wrote MAKEFILE"},
        {"w of a dotfile", inserted(edit.w, "w " + edit.step + " .envrc 0000000000000000"),
         "refused", "cannot read"},
        {"read of ..", inserted(wrote + 1, "read .. 0000000000000000"), "refused",
         "garbled data file record"},
        {"63 stars", inserted(end, HostileRecording::Stars()), "refused",
         "recorded with other game data (the files matching ****"},
        {"a pattern with a slash", inserted(end, "list 2e2e2f2a 0"), "refused",
         "garbled listing record"},
        {"escape bytes", inserted(start + 1, "k 1 \x1b]0;owned\x07\x1b[31mred\x1b[0m"), "refused",
         "cannot read 'k 1 \\\\x1b]0;owned\\\\x07"},
        {"another write", edit.OtherWrite(), "refused", "BRIKFALL.CFG differs from the recording"},
        {"500 KB of tiny lines", edit.TinyLines(500u << 10), "refused",
         "cut short: the recording has no end"},
        {"a 400 KB junk line", inserted(start + 1, "k 1 " + std::string(400u << 10, 'x')),
         "refused", "cannot read 'k 1 xxxxxxxx"},
        {"24,500 init lines of one file", edit.Flooded(start, "init BRIKFALL.SCO 00", 24500),
         "refused", "a second record of BRIKFALL.SCO"},
        // Past the server's size limit: refused before anything is stored or played.
        {"4 MB of tiny lines", edit.TinyLines((4u << 20) - 6), "413", "larger than"},
        {"a 2 MB junk line", inserted(start + 1, "k 1 " + std::string(2u << 20, 'x')), "413",
         "larger than"},
    };
}

TEST_P(Hostile, EveryHostileRecordingIsRefusedReadablyAndTheServerStaysUp) {
    const std::string dir = MakeTempDir();
    const std::string tmp = MakeTempDir();
    std::vector<std::string> args{"--submit-burst", "100"};
    if (GetParam() == "postgresql") args.insert(args.end(), {"--db", FreshPostgresDatabase()});
    // The server's own temporary folder, to see that its verifiers leave nothing there.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    ServerProcess server(args, dir);
    if (oldTmp != nullptr)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    auto client = server.Client();

    std::vector<Case> cases = CorpusCases();
    for (Case& c : EditedCases()) cases.push_back(std::move(c));
    int verified = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refused ones go under a name of their own, whose page must stay empty.
        const std::string name = c.verdict == "verified" ? "Zed" : "Eve";
        auto posted =
            client->Post("/api/v1/runs", SubmissionBody(name, kKey, c.recording), "text/plain");
        ASSERT_TRUE(posted);
        if (c.verdict != "verified" && c.verdict != "refused") {
            EXPECT_EQ(std::to_string(posted->status), c.verdict);
            EXPECT_NE(posted->body.find("\"error\":"), std::string::npos) << posted->body;
            EXPECT_NE(posted->body.find(c.reason), std::string::npos) << posted->body;
            continue;
        }
        ASSERT_EQ(posted->status, 202) << posted->body;
        const std::string run = WaitForVerdict(*client, RunId(posted->body));
        EXPECT_NE(run.find("\"status\":\"" + c.verdict + "\""), std::string::npos) << run;
        if (c.verdict == "verified") {
            ++verified;
            continue;
        }
        EXPECT_NE(run.find("\"reason\":\""), std::string::npos) << run;
        EXPECT_NE(run.find(c.reason), std::string::npos) << run;
        EXPECT_EQ(run.find("\"games\""), std::string::npos) << run;
        // Readable: one short line, no raw control bytes (JSON would show them as \u00..), no
        // path of the server's.
        const std::size_t at = run.find("\"reason\":\"");
        EXPECT_LT(run.size() - at, 400u) << run;
        EXPECT_EQ(run.find("\\u00"), std::string::npos) << run;
        EXPECT_EQ(run.find(tmp), std::string::npos) << run;
        EXPECT_EQ(run.find("session.rec"), std::string::npos) << run;
    }
    EXPECT_EQ(verified, 7);
    EXPECT_EQ(Get(*client, "/api/v1/players/EVE"), "{\"player\":\"EVE\",\"games\":[]}");
    EXPECT_EQ(Get(*client, "/healthz"), "ok\n");
    // Every verifier's scratch folder went with it.
    EXPECT_TRUE(Names(tmp).empty()) << *Names(tmp).begin();
    EXPECT_EQ(server.Stop(), 0);
    // No verifier had to be taken again (a crash or a kill would show so).
    EXPECT_EQ(server.Log().find("attempt=2"), std::string::npos) << server.Log();
}

INSTANTIATE_TEST_SUITE_P(Stores, Hostile, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

} // namespace

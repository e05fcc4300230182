// The hall of fame end to end: the real server on a real SQLite file, fed recordings the headless
// runner made, read back as a client and a browser would.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";
// The zone set shipped as BOARDS.DAT, as the verifier names it.
const std::string kStandardBoard =
    "/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

// The store the tests run on: an SQLite file in the test's folder, or a fresh database of the
// PostgreSQL cluster the tests were given.
std::string gStore = "sqlite";

std::vector<std::string> WithStore(std::vector<std::string> args) {
    if (gStore == "postgresql") args.insert(args.end(), {"--db", FreshPostgresDatabase()});
    return args;
}

struct Hall {
    std::string dir = MakeTempDir();
    std::vector<std::string> args;
    ServerProcess server;
    std::unique_ptr<httplib::Client> client;
    explicit Hall(std::vector<std::string> a = {})
        : args(WithStore(std::move(a))), server(args, dir), client(server.Client()) {}

    httplib::Result Post(const std::string& body) {
        return client->Post("/api/v1/runs", body, "text/plain");
    }
    std::string Get(const std::string& path, int expect = 200) {
        auto res = client->Get(path.c_str());
        EXPECT_TRUE(res) << path;
        if (!res) return "";
        EXPECT_EQ(res->status, expect) << path;
        return res->body;
    }
    // Submits and waits for the verdict; the run's JSON.
    std::string SubmitAndWait(const std::string& recording, const std::string& name = "Zed",
                              const std::string& key = kKey) {
        auto res = Post(SubmissionBody(name, key, recording));
        EXPECT_TRUE(res);
        if (!res) return "";
        EXPECT_TRUE(res->status == 202 || res->status == 200) << res->body;
        return WaitForVerdict(*client, RunId(res->body));
    }
};

class Server : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        gStore = GetParam();
        if (gStore == "postgresql" && PostgresUrl().empty())
            GTEST_SKIP() << "no PostgreSQL given: set BRIKFALL_TEST_POSTGRES to a database URL "
                            "(scripts/test.sh starts a private cluster when PostgreSQL is "
                            "installed)";
    }
};

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A stand-in for the browser build: the page and a file of each kind the server names.
std::string PlayFolder() {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/index.html", "<!doctype html><title>the game</title>");
    WriteFile(dir + "/index.wasm", std::string("\0asm\1\0\0\0", 8));
    WriteFile(dir + "/index.js", "'use strict';");
    std::filesystem::create_directory(dir + "/icons");
    WriteFile(dir + "/icons/brikfall-16.png", "png");
    // The page's own files, as the browser build lists them; a link out is listed to show that
    // the list alone is not enough.
    WriteFile(dir + "/play-files.txt",
              "icons/brikfall-16.png\nindex.html\nindex.js\nindex.wasm\nlink.txt\n");
    // What a build folder holds beside the page.
    WriteFile(dir + "/CMakeCache.txt", "secret");
    WriteFile(dir + "/libbrikfall_game.a", "secret");
    WriteFile(dir + "/bench_fall.html", "secret");
    WriteFile(dir + "/.hidden", "secret");
    return dir;
}

TEST_P(Server, RecordedGameIsVerifiedAndShownOnItsBoards) {
    Hall hall({"--play", PlayFolder()});
    auto res = hall.Post(SubmissionBody("Zed", kKey, RecordedSession()));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 202);
    EXPECT_EQ(res->get_header_value("Location"), "/api/v1/runs/1");
    const std::string run = WaitForVerdict(*hall.client, RunId(res->body));
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run;
    // The session's one game as the game played it: the name typed at the record.
    EXPECT_NE(run.find("\"piece_set\":\"standard\",\"start_zone\":1"), std::string::npos) << run;
    EXPECT_NE(run.find("\"zone_set_name\":\"standard\""), std::string::npos) << run;
    EXPECT_NE(run.find("\"score\":10,\"rows\":0,\"level\":0,\"zone_reached\":1"), std::string::npos)
        << run;
    EXPECT_NE(run.find("\"name\":\"ZED\""), std::string::npos) << run;

    for (const std::string period : {"", "?period=month", "?period=today"}) {
        const std::string board = hall.Get("/api/v1" + kStandardBoard + period);
        EXPECT_EQ(Count(board, "\"run\":1,"), 1) << board;
        EXPECT_NE(board.find("\"recording\":\"/runs/1/recording\""), std::string::npos);
        const std::string page = hall.Get(kStandardBoard + period);
        EXPECT_NE(page.find("<td>ZED</td><td>10</td>"), std::string::npos) << page;
        EXPECT_NE(page.find("href=\"/runs/1/recording\""), std::string::npos);
    }
    // No other board has it.
    EXPECT_EQ(Count(hall.Get("/api/v1/boards/extended/" + kStandardBoard.substr(17)), "\"run\""),
              0);
    EXPECT_EQ(hall.Get("/runs/1/recording"), RecordedSession());
    const std::string page = hall.Get("/runs/1");
    EXPECT_NE(page.find("href=\"/play/?replay=%2Fruns%2F1%2Frecording\">Watch</a>"),
              std::string::npos)
        << page;
    EXPECT_NE(hall.Get("/api/v1/players/zed").find("\"run\":1,"), std::string::npos);
    EXPECT_NE(hall.Get("/players/ZED").find("href=\"/runs/1\""), std::string::npos);
    EXPECT_NE(hall.Get("/").find("standard pieces, standard zones</a> (1 game)"),
              std::string::npos);
    EXPECT_EQ(hall.Get("/healthz"), "ok\n");
    // One line per request and per verification.
    const std::string log = hall.server.Log();
    EXPECT_NE(log.find("kind=verify"), std::string::npos) << log;
    EXPECT_NE(log.find("run=1 result=verified kept=yes games=1 best=10"), std::string::npos);
    EXPECT_NE(log.find("kind=request method=\"POST\" path=\"/api/v1/runs\" status=202"),
              std::string::npos);
}

std::string EditLine(const std::string& recording, const std::string& prefix,
                     const std::function<std::string(const std::string&)>& edit) {
    std::istringstream in(recording);
    std::string out, line;
    bool done = false;
    while (std::getline(in, line)) {
        if (!done && line.rfind(prefix, 0) == 0) {
            line = edit(line);
            done = true;
        }
        out += line + "\n";
    }
    EXPECT_TRUE(done) << prefix;
    return out;
}

// A field of a line replaced.
std::string Field(const std::string& line, std::size_t index, const std::string& value) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    words.at(index) = value;
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Every host-time line's milliseconds multiplied: the session as if played at a slower speed.
std::string Slowed(const std::string& recording, int factor) {
    std::istringstream in(recording);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("t ", 0) == 0) {
            const std::size_t space = line.rfind(' ');
            line = line.substr(0, space + 1) +
                   std::to_string(std::stoll(line.substr(space + 1)) * factor);
        }
        out += line + "\n";
    }
    return out;
}

// The host clock moved on by ms from the middle "t" line on.
std::string Stalled(const std::string& recording, int ms) {
    int lines = 0;
    for (std::size_t at = recording.find("\nt "); at != std::string::npos;
         at = recording.find("\nt ", at + 1))
        ++lines;
    std::istringstream in(recording);
    std::string out, line;
    int seen = 0;
    while (std::getline(in, line)) {
        if (line.rfind("t ", 0) == 0 && ++seen > lines / 2) {
            const std::size_t space = line.rfind(' ');
            line =
                line.substr(0, space + 1) + std::to_string(std::stoll(line.substr(space + 1)) + ms);
        }
        out += line + "\n";
    }
    return out;
}

TEST_P(Server, EditedRecordingsAreRefusedWithTheirReasonAndShownNowhere) {
    const std::string& rec = RecordedSession();
    struct Case {
        const char* what;
        std::string recording;
        const char* reason;
    };
    std::string lastKey;
    const std::vector<Case> cases{
        // The first key that gives the name: another letter.
        {"a key changed",
         EditLine(rec, "k ", [](const std::string& l) { return Field(l, 2, "2c7a"); }), ""},
        {"the score file changed",
         EditLine(rec, "init BRIKFALL.SCO ",
                  [](const std::string& l) {
                      std::string e = l;
                      e[e.size() - 3] = e[e.size() - 3] == '1' ? '2' : '1';
                      return e;
                  }),
         ""},
        {"other data",
         EditLine(rec, "read BOARDS.DAT ",
                  [](const std::string& l) { return Field(l, 2, "0123456789abcdef"); }),
         "BOARDS.DAT"},
        {"a truncated file", rec.substr(0, rec.size() / 2), "line"},
        {"no end", rec.substr(0, rec.find("\nend ") + 1), ""},
    };
    Hall hall;
    for (const Case& c : cases) {
        const std::string run = hall.SubmitAndWait(c.recording);
        EXPECT_NE(run.find("\"status\":\"refused\""), std::string::npos) << c.what << ": " << run;
        EXPECT_NE(run.find("\"reason\":\""), std::string::npos) << c.what;
        EXPECT_NE(run.find(c.reason), std::string::npos) << c.what << ": " << run;
        EXPECT_EQ(run.find("\"games\""), std::string::npos) << c.what;
        // The scratch copy's path is no business of the submitter's.
        EXPECT_EQ(run.find("session.rec"), std::string::npos) << run;
    }
    EXPECT_EQ(hall.Get("/api/v1/boards"), "[]");
    EXPECT_EQ(Count(hall.Get("/api/v1" + kStandardBoard), "\"run\""), 0);
    EXPECT_EQ(Count(hall.Get("/api/v1/players/ZED"), "\"run\""), 0);
    // A stall of the player's machine (one second lost mid-game) is not a slowed session, nor is
    // a clock slowed only while no key was pressed: the player did nothing with the time.
    // The second is the same game as the first, so it passes the replay and is then held to be
    // a copy of the first: listed once.
    EXPECT_NE(hall.SubmitAndWait(Stalled(rec, 1000)).find("verified"), std::string::npos);
    EXPECT_NE(hall.SubmitAndWait(Slowed(rec, 2)).find("already on the boards as run"),
              std::string::npos);
}

TEST_P(Server, TheSameRecordingTwiceIsOneRun) {
    Hall hall;
    const std::string body = SubmissionBody("Zed", kKey, RecordedSession());
    auto first = hall.Post(body);
    auto second = hall.Post(body);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 202);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(RunId(first->body), RunId(second->body));
    EXPECT_NE(second->body.find("\"new\":false"), std::string::npos);
    WaitForVerdict(*hall.client, RunId(first->body));
    EXPECT_EQ(Count(hall.Get("/api/v1" + kStandardBoard), "\"run\""), 1);
}

TEST_P(Server, ANameBelongsToTheKeyThatClaimedItFirst) {
    Hall hall;
    const std::string& rec = RecordedSession();
    ASSERT_NE(hall.SubmitAndWait(rec, "Zed", kKey).find("verified"), std::string::npos);
    // Another recording (one more idle line changes nothing but the hash) under the same name.
    const std::string other = rec + "\n";
    auto taken = hall.Post(SubmissionBody("ZED", kOtherKey, other));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 403);
    EXPECT_NE(taken->body.find("belongs to another player"), std::string::npos);
    auto mine = hall.Post(SubmissionBody("zed", kKey, other));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 202);
    // The key is stored only as a hash: SHA-256, checked here against known digests of a short
    // and of a two-block message.
    EXPECT_EQ(KeyHashOf(kKey), "6d0dab1c6a26b652aac6b2d74d00691852c0367492e75ea478e23c4eadef0ac7");
    EXPECT_EQ(KeyHashOf(std::string(120, 'x')),
              "0062c7e5cd90152b211290967affa5bc2361d33ea7899b2e643b5d0f2b8d1153");
    if (GetParam() == "sqlite") {
        const std::string files =
            ReadFile(hall.dir + "/hall.db") + ReadFile(hall.dir + "/hall.db-wal");
        EXPECT_EQ(files.find(kKey), std::string::npos);
        EXPECT_NE(files.find(KeyHashOf(kKey)), std::string::npos);
    }
}

TEST_P(Server, MalformedSubmissionsAreRefusedAtOnce) {
    const std::string& rec = RecordedSession();
    struct Case {
        const char* what;
        std::string body;
        const char* error;
    };
    const std::vector<Case> cases{
        {"not a submission", "hello", "not a brikfall submission"},
        {"a name too long", SubmissionBody(std::string(20, 'A'), kKey, rec), "name"},
        {"an empty name", SubmissionBody("", kKey, rec), "name"},
        {"a control character", SubmissionBody("Z\tD", kKey, rec), "name"},
        {"a short key", SubmissionBody("Zed", "abc", rec), "key"},
        {"a key with spaces", SubmissionBody("Zed", kKey + " x", rec), "key"},
        {"no recording", SubmissionBody("Zed", kKey, "hello\n"), "brikfall-replay"},
        {"a recording too large", SubmissionBody("Zed", kKey, rec + std::string(600000, 'x')), ""},
    };
    Hall hall;
    for (const Case& c : cases) {
        auto res = hall.Post(c.body);
        ASSERT_TRUE(res) << c.what;
        EXPECT_TRUE(res->status == 400 || res->status == 413) << c.what << ": " << res->status;
        EXPECT_NE(res->body.find(c.error), std::string::npos) << c.what << ": " << res->body;
    }
    EXPECT_EQ(hall.Get("/api/v1/runs/1", 404), "{\"error\":\"not found\"}");
    hall.Get("/runs/1/recording", 404);
    hall.Get("/boards/standard/nothex", 404);
}

TEST_P(Server, SubmissionsPastTheRateAreAnswered429) {
    Hall hall({"--submits-per-minute", "1", "--submit-burst", "2", "--workers", "0"});
    const std::string& rec = RecordedSession();
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        auto res = hall.Post(
            SubmissionBody("Zed", kKey, rec + std::string(static_cast<std::size_t>(i), '\n')));
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{202, 202, 429}));
    // Reading is not limited.
    for (int i = 0; i < 20; ++i) hall.Get("/api/v1/runs/1");
}

TEST_P(Server, HiddenAndDeletedRunsLeaveTheBoards) {
    Hall hall;
    ASSERT_NE(hall.SubmitAndWait(RecordedSession()).find("verified"), std::string::npos);
    const std::vector<std::string> db(hall.args.end() - (GetParam() == "sqlite" ? 0 : 2),
                                      hall.args.end());
    auto command = [&](std::vector<std::string> a) {
        a.insert(a.end(), db.begin(), db.end());
        return RunServerCommand(a, hall.dir);
    };
    EXPECT_EQ(command({"hide", "1"}), 0);
    EXPECT_EQ(Count(hall.Get("/api/v1" + kStandardBoard), "\"run\""), 0);
    hall.Get("/runs/1", 404);
    hall.Get("/runs/1/recording", 404);
    EXPECT_EQ(command({"delete", "1"}), 0);
    EXPECT_EQ(command({"delete", "1"}), 1);
    hall.Get("/api/v1/runs/1", 404);
    // Deleted, the same recording may come again.
    EXPECT_NE(hall.SubmitAndWait(RecordedSession()).find("verified"), std::string::npos);
}

// A session of two games, with the page's snapshot after each: one.rec after the first game
// (its record entered), two.rec after the second.
struct Snapshots {
    std::string one, two;
};
const Snapshots& SessionSnapshots() {
    static const Snapshots snapshots = [] {
        const std::string game = "idle\nkey 1\nidle\nkey 1\nidle\nkey Enter\nwait 20000\nkey Esc\n"
                                 "idle\nkey Enter\nidle\n";
        const std::string table = "key Enter\nidle\nkey 2\nidle\nkey Enter\nidle\n";
        const std::string script = game + "type zed\n" + table + "mark one\n" + game +
                                   "type amy\n" + table + "mark two\nkey Esc\nidle\n";
        const std::string dir = MakeTempDir();
        const HeadlessResult run =
            RunHeadless(script, {"--record", dir + "/whole.rec", "--snapshots", dir});
        if (run.status != 0) throw std::runtime_error("recording the session failed");
        return Snapshots{ReadFile(dir + "/one.rec"), ReadFile(dir + "/two.rec")};
    }();
    return snapshots;
}

// The page sends its session after each game: a longer snapshot of the same session takes the
// place of the one before, so each game is on the board once.
TEST_P(Server, ALongerSnapshotOfASessionReplacesTheEarlierOne) {
    Hall hall;
    const Snapshots& s = SessionSnapshots();
    ASSERT_EQ(s.two.compare(0, s.one.find("\nq ") + 1, s.one, 0, s.one.find("\nq ") + 1), 0)
        << "the second snapshot does not begin with the first";
    const std::string first = hall.SubmitAndWait(s.one);
    ASSERT_NE(first.find("\"status\":\"verified\""), std::string::npos) << first;
    EXPECT_EQ(Count(hall.Get("/api/v1" + kStandardBoard), "\"run\":1,"), 1);
    // Another player's copy of the session (ended by a signal there instead) holds the same
    // game: it stays the first player's, and the copy is refused.
    const std::string other = std::regex_replace(
        std::regex_replace(s.one, std::regex("\nq ([0-9]+) 0\n"), "\nq $1 143\n"),
        std::regex("\nend ([0-9]+) 0\n"), "\nend $1 143\n");
    EXPECT_NE(hall.SubmitAndWait(other, "Other", std::string(32, 'o'))
                  .find("\"duplicate_of\":{\"run\":1,\"player\":\"ZED\"}"),
              std::string::npos);
    const std::string second = hall.SubmitAndWait(s.two);
    ASSERT_NE(second.find("\"status\":\"verified\""), std::string::npos) << second;
    EXPECT_EQ(Count(second, "\"piece_set\""), 2) << second;
    // The earlier snapshot goes just after the verdict is stored, in a transaction of its own.
    std::string board;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        board = hall.Get("/api/v1" + kStandardBoard);
        if (Count(board, "\"run\":1,") == 0) break;
    }
    EXPECT_EQ(Count(board, "\"run\":1,"), 0) << board;
    EXPECT_EQ(Count(board, "\"run\":2,"), 0) << board;
    EXPECT_EQ(Count(board, "\"run\":3,"), 2) << board;
    hall.Get("/api/v1/runs/1", 404);
    hall.Get("/runs/1", 404);
    EXPECT_EQ(Count(hall.Get("/api/v1/players/ZED"), "\"run\""), 2);
    // The same snapshot again is the same run, still hidden; nothing comes back.
    auto again = hall.Post(SubmissionBody("Zed", kKey, s.one));
    ASSERT_TRUE(again);
    const std::string after = hall.Get("/api/v1" + kStandardBoard);
    EXPECT_EQ(Count(after, "\"run\""), 2) << after;
}

// Several workers may verify a session's snapshots out of order: the shorter one, verified last,
// leaves the boards at once.
TEST_P(Server, AShorterSnapshotVerifiedAfterTheLongerOneStaysOffTheBoards) {
    Hall hall;
    const Snapshots& s = SessionSnapshots();
    ASSERT_NE(hall.SubmitAndWait(s.two).find("\"status\":\"verified\""), std::string::npos);
    auto res = hall.Post(SubmissionBody("Zed", kKey, s.one));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202) << res->body;
    const std::string path = "/api/v1/runs/" + std::to_string(RunId(res->body));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 200;
    while (status == 200 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto got = hall.client->Get(path.c_str());
        status = got ? got->status : 0;
    }
    EXPECT_EQ(status, 404) << "the shorter snapshot is still shown";
    const std::string board = hall.Get("/api/v1" + kStandardBoard);
    EXPECT_EQ(Count(board, "\"run\":1,"), 2) << board;
    EXPECT_EQ(Count(board, "\"run\":2,"), 0) << board;
}

// The window program's client: nothing is sent without a hall in the settings; with one, the
// last session goes under the install's key, kept in the player's folder, and comes back placed.
TEST_P(Server, TheGameSendsItsLastSessionToTheHallItWasGiven) {
    Hall hall;
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config/brikfall");
    std::filesystem::create_directories(home + "/data/brikfall");
    WriteFile(home + "/data/brikfall/last-session.rec", RecordedSession());
    const std::string run = "cd " + home + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                            "XDG_CONFIG_HOME=" + home + "/config XDG_DATA_HOME=" + home + "/data " +
                            BRIKFALL_PROGRAM + " --submit --name Zed > out.txt 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 2);
    EXPECT_NE(ReadFile(home + "/out.txt").find("no hall of fame is set"), std::string::npos);
    EXPECT_EQ(hall.Get("/api/v1/runs/1", 404), "{\"error\":\"not found\"}");
    WriteFile(home + "/config/brikfall/settings.ini",
              "hall = http://127.0.0.1:" + std::to_string(hall.server.Port()) + "/\n");
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0) << ReadFile(home + "/out.txt");
    const std::string out = ReadFile(home + "/out.txt");
    EXPECT_NE(out.find("as run 1:"), std::string::npos) << out;
    EXPECT_NE(out.find("10 points (standard pieces): place 1 on http://127.0.0.1:"),
              std::string::npos)
        << out;
    const std::string key = ReadFile(home + "/data/brikfall/hall.key");
    EXPECT_EQ(key.size(), 65u);
    EXPECT_EQ(std::filesystem::status(home + "/data/brikfall/hall.key").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The same install may post under its name again; the key stays.
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0);
    EXPECT_EQ(ReadFile(home + "/data/brikfall/hall.key"), key);
}

#ifdef BRIKFALL_WINDOW_HALL
// A session in the window (SDL's dummy drivers, each key sent once the game awaits it) with a
// hall set; what the window's layer showed and what was printed.
std::string PlayInWindow(const std::string& hall, const std::string& submit,
                         const std::string& session, const std::string& answer,
                         int exitStatus = 0) {
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config/brikfall");
    std::filesystem::create_directories(home + "/player");
    WriteFile(home + "/player/BRIKFALL.SCO", ""); // an empty table: the game is a new record
    WriteFile(home + "/config/brikfall/settings.ini",
              "hall = " + hall + "\nsubmit = " + submit + "\n");
    const std::string run = "cd " + home + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                            "XDG_CONFIG_HOME=" + home + "/config BRIKFALL_HOME=" + home +
                            "/player BRIKFALL_DATA=" + BRIKFALL_DATA_DIR + " " +
                            BRIKFALL_WINDOW_HALL + " " + home + "/session.rec " + session + " " +
                            answer + " > out.txt 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), exitStatus) << answer;
    return ReadFile(home + "/out.txt") +
           "\nkey file: " + (std::filesystem::exists(home + "/player/hall.key") ? "made" : "none");
}

// At the end of a session the window stays open and asks; Enter sends it, and the window shows
// the run's address and the verdict with the board's place.
TEST(WindowHall, TheWindowAsksAtTheSessionsEndAndEnterSendsIt) {
    gStore = "sqlite";
    Hall hall;
    const std::string url = "http://127.0.0.1:" + std::to_string(hall.server.Port());
    const std::string out = PlayInWindow(url, "ask", "game", "yes");
    EXPECT_NE(out.find("layer: HALL OF FAME | Send this session to the hall of fame at 127.0.0.1:" +
                       std::to_string(hall.server.Port()) + "? | Yes, send it | No"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Sent as run 1: " + url + "/runs/1"), std::string::npos) << out;
    EXPECT_NE(out.find("| Verified. | 0 points (standard pieces): place 1 on its board. | Any key: "
                       "close"),
              std::string::npos)
        << out;
    // The terminal keeps the addresses, for the player to copy.
    EXPECT_NE(out.find("Sent to " + url + " as run 1: " + url + "/runs/1"), std::string::npos)
        << out;
    EXPECT_NE(hall.Get("/api/v1/runs/1").find("\"status\":\"verified\""), std::string::npos);
}

// Esc at the question, or closing the window then, sends nothing: no run, and not even the
// install's key is made.
TEST(WindowHall, NoAtTheQuestionSendsNothing) {
    gStore = "sqlite";
    Hall hall;
    for (const char* answer : {"no", "close"}) {
        const std::string out = PlayInWindow(
            "http://127.0.0.1:" + std::to_string(hall.server.Port()), "ask", "game", answer);
        EXPECT_NE(out.find("Send this session to the hall of fame"), std::string::npos) << out;
        EXPECT_EQ(out.find("Sent"), std::string::npos) << answer << "\n" << out;
        EXPECT_NE(out.find("key file: none"), std::string::npos) << answer << "\n" << out;
        hall.Get("/api/v1/runs/1", 404);
    }
}

// SIGTERM at the question (a logout) sends nothing and ends the program as SIGTERM does.
TEST(WindowHall, SigtermAtTheQuestionSendsNothingAndEndsAsSigtermDoes) {
    gStore = "sqlite";
    Hall hall;
    const std::string out = PlayInWindow("http://127.0.0.1:" + std::to_string(hall.server.Port()),
                                         "ask", "game", "term", 143);
    EXPECT_NE(out.find("Send this session to the hall of fame"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sent"), std::string::npos) << out;
    hall.Get("/api/v1/runs/1", 404);
}

// Esc while the verdict is awaited stops waiting at once (no worker here ever gives one); the
// terminal keeps where the verdict will be.
TEST(WindowHall, EscStopsWaitingForTheVerdict) {
    gStore = "sqlite";
    Hall hall({"--workers", "0"});
    const std::string url = "http://127.0.0.1:" + std::to_string(hall.server.Port());
    const auto start = std::chrono::steady_clock::now();
    const std::string out = PlayInWindow(url, "ask", "game", "stop");
    // The game takes a few seconds; waiting for the verdict would take 60 more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    EXPECT_NE(out.find("Not waiting for the verdict; see " + url + "/runs/1"), std::string::npos)
        << out;
    EXPECT_NE(hall.Get("/api/v1/runs/1").find("\"status\":\"queued\""), std::string::npos);
}

// A session ended by closing the window is not asked about: the window goes, and the terminal
// says how to send it.
TEST(WindowHall, AWindowClosedToEndTheSessionIsNotKeptOpen) {
    const std::string out = PlayInWindow("http://127.0.0.1:1", "ask", "closed", "none");
    EXPECT_EQ(out.find("layer:"), std::string::npos) << out;
    EXPECT_NE(out.find("To send this session to the hall of fame at http://127.0.0.1:1: brikfall "
                       "--submit"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("key file: none"), std::string::npos) << out;
}

// A session that never started a game is not offered, asked about or sent, whatever submit says:
// the window closes at once and the terminal says nothing of the hall.
TEST(WindowHall, ASessionWithNoGameIsNotOffered) {
    gStore = "sqlite";
    Hall hall;
    for (const char* submit : {"ask", "on"}) {
        const std::string out = PlayInWindow(
            "http://127.0.0.1:" + std::to_string(hall.server.Port()), submit, "menu", "none");
        EXPECT_EQ(out.find("layer:"), std::string::npos) << submit << "\n" << out;
        EXPECT_EQ(out.find("hall of fame"), std::string::npos) << submit << "\n" << out;
        EXPECT_EQ(out.find("Verified"), std::string::npos) << submit << "\n" << out;
        EXPECT_NE(out.find("key file: none"), std::string::npos) << submit << "\n" << out;
        hall.Get("/api/v1/runs/1", 404);
    }
}

// With submit = on nothing is asked; a hall that cannot be reached is said so plainly, with where
// the recording stays and how to send it later.
TEST(WindowHall, AHallThatCannotBeReachedIsSaidSo) {
    const std::string out = PlayInWindow("http://127.0.0.1:1", "on", "game", "wait");
    EXPECT_EQ(out.find("Send this session"), std::string::npos) << out;
    EXPECT_NE(out.find("The hall of fame at http://127.0.0.1:1 cannot be reached"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("| To send it later: brikfall --submit "), std::string::npos) << out;
    EXPECT_NE(out.find("brikfall: cannot reach http://127.0.0.1:1"), std::string::npos) << out;
}
#endif

// A hall whose answer names no run number is said to be wrong, and the client ends normally (a
// number that was a broken regular expression's pattern used to abort it).
TEST(GameClient, AHallAnsweringNonsenseIsRefusedWithoutACrash) {
    httplib::Server fake;
    fake.Post("/api/v1/runs", [](const httplib::Request&, httplib::Response& res) {
        res.status = 202;
        res.set_content("{\"id\":\"1)(\"}", "application/json");
    });
    fake.Get(R"(/api/v1/runs/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"status\":\"verified\",\"games\":[{\"piece_set\":\"standard\","
                        "\"zone_set\":\"ab\",\"score\":1}]}",
                        "application/json");
    });
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config/brikfall");
    std::filesystem::create_directories(home + "/data/brikfall");
    WriteFile(home + "/data/brikfall/last-session.rec", RecordedSession());
    WriteFile(home + "/config/brikfall/settings.ini",
              "hall = http://127.0.0.1:" + std::to_string(port) + "\n");
    const std::string run = "cd " + home + " && XDG_CONFIG_HOME=" + home +
                            "/config XDG_DATA_HOME=" + home + "/data " + BRIKFALL_PROGRAM +
                            " --submit > out.txt 2>&1";
    const int status = std::system(run.c_str());
    fake.stop();
    serving.join();
    EXPECT_TRUE(WIFEXITED(status)) << ReadFile(home + "/out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadFile(home + "/out.txt").find("brikfall: the hall's answer names no run"),
              std::string::npos)
        << ReadFile(home + "/out.txt");
}

TEST_P(Server, StopsGracefullyOnSigterm) {
    Hall hall;
    auto res = hall.Post(SubmissionBody("Zed", kKey, RecordedSession()));
    ASSERT_TRUE(res);
    EXPECT_EQ(hall.server.Stop(), 0);
    const std::string log = hall.server.Log();
    EXPECT_NE(log.find("kind=shutdown"), std::string::npos) << log;
    EXPECT_NE(log.find("kind=stopped"), std::string::npos) << log;
    // The run was either verified before the end or is still queued for the next start: never
    // lost half-way.
    ServerProcess again(hall.args, hall.dir);
    auto client = again.Client();
    EXPECT_NE(WaitForVerdict(*client, 1).find("verified"), std::string::npos);
}

// A server killed in the middle of a verification leaves its scratch folder behind; the next
// server's first verification removes the folders of processes that are gone, and only those.
TEST(ServerScratch, FoldersOfKilledServersGoWithTheNextVerification) {
    namespace fs = std::filesystem;
    const std::string temp = MakeTempDir();
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::vector<std::string> stale{"brikfall-verify-" + std::to_string(gone) + "-abc123"};
    const std::vector<std::string> kept{"brikfall-verify-" + std::to_string(getpid()) +
                                            "-def456",            // a live process's
                                        "brikfall-verify-Qx81Zp", // no process named
                                        "other-" + std::to_string(gone) + "-abc123"};
    for (const auto& lists : {stale, kept})
        for (const std::string& d : lists) {
            fs::create_directories(temp + "/" + d + "/sub");
            std::ofstream(temp + "/" + d + "/sub/session.rec") << "recording";
        }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string saved = tmpdir ? tmpdir : "";
    setenv("TMPDIR", temp.c_str(), 1);
    gStore = "sqlite";
    Hall hall;
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    const std::string run = hall.SubmitAndWait(RecordedSession());
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path() != fs::path(hall.dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, Server, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

} // namespace

// The browser version under /play/: the page's files its list names, with their types; nothing
// else of the folder, nothing outside it, no listing; without one, a readable 404 and no Watch
// link; without the list, nothing at all.
TEST(ServerPlay, ServesTheBrowserVersionAndNothingElse) {
    const std::string play = PlayFolder();
    const std::string outside = MakeTempDir();
    WriteFile(outside + "/secret.txt", "secret");
    std::filesystem::create_symlink(outside + "/secret.txt", play + "/link.txt");
    Hall hall({"--play", play});
    struct Case {
        std::string path;
        int status;
        std::string type; // of a 200 answer
    };
    for (const Case& c : std::vector<Case>{
             {"/play/", 200, "text/html; charset=utf-8"},
             {"/play/?replay=%2Fruns%2F1%2Frecording", 200, "text/html; charset=utf-8"},
             {"/play/index.wasm", 200, "application/wasm"},
             {"/play/index.js", 200, "text/javascript; charset=utf-8"},
             {"/play/icons/brikfall-16.png", 200, "image/png"},
             {"/play/icons/", 404, ""},
             {"/play/icons", 404, ""},
             {"/play/missing.js", 404, ""},
             {"/play/../hall.db", 404, ""},
             {"/play/%2e%2e/hall.db", 404, ""},
             {"/play/icons/..%2F..%2Fhall.db", 404, ""},
             {"/play/.hidden", 404, ""},
             {"/play/link.txt", 404, ""},
             {"/play/CMakeCache.txt", 404, ""},
             {"/play/libbrikfall_game.a", 404, ""},
             {"/play/bench_fall.html", 404, ""},
             {"/play/play-files.txt", 404, ""},
         }) {
        auto res = hall.client->Get(c.path.c_str());
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        }
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << c.path;
    }
    EXPECT_EQ(hall.Get("/play/index.wasm"), std::string("\0asm\1\0\0\0", 8));
    const std::string about = hall.Get("/api/v1/hall");
    EXPECT_NE(about.find("\"version\":\"brikfall "), std::string::npos) << about;
    EXPECT_NE(about.find("\"watch\":true"), std::string::npos) << about;

    Hall bare({"--play", ""});
    const std::string none = bare.Get("/play/", 404);
    EXPECT_NE(none.find("not installed on this server"), std::string::npos) << none;
    EXPECT_NE(bare.Get("/api/v1/hall").find("\"watch\":false"), std::string::npos);
    ASSERT_NE(bare.SubmitAndWait(RecordedSession()).find("verified"), std::string::npos);
    const std::string page = bare.Get("/runs/1");
    EXPECT_EQ(page.find("Watch"), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"/runs/1/recording\""), std::string::npos) << page;

    // A folder without the list serves none of its files, and the log says why.
    const std::string unlisted = PlayFolder();
    std::filesystem::remove(unlisted + "/play-files.txt");
    Hall blind({"--play", unlisted});
    EXPECT_NE(blind.Get("/play/", 404).find("not installed on this server"), std::string::npos);
    blind.Get("/play/index.js", 404);
    EXPECT_NE(blind.server.Log().find("kind=play-error"), std::string::npos) << blind.server.Log();
    EXPECT_NE(blind.server.Log().find("nothing is served under /play/"), std::string::npos);
}

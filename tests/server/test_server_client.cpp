// The game's client of a hall (brikfall --submit, and the window's question) against halls that
// answer what a real one answers when things go wrong: unavailable, a duplicate, a reason with
// quotes, another player's run, a refusal.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// A hall of our own making on a free port: POST /api/v1/runs answers post, GET /api/v1/runs/N
// answers run (status 200); it counts the submissions.
struct FakeHall {
    httplib::Server server;
    // Runs the accept loop, as listen_after_bind blocks until the server is stopped; the test's
    // own thread stays free to run the client.
    std::thread serving;
    int port = 0;
    // Atomic because the handler adds to it on the server's threads while the test reads it on its
    // own.
    std::atomic<int> posts{0};
    FakeHall(int postStatus, const std::string& postBody, const std::string& run) {
        // The status and body are captured by value: they are the constructor's parameters, gone
        // by the time a request arrives. The counter is reached through this, so the hall must
        // stay where it was built.
        server.Post("/api/v1/runs",
                    [this, postStatus, postBody](const httplib::Request&, httplib::Response& res) {
                        ++posts;
                        res.status = postStatus;
                        if (postStatus == 503) res.set_header("Retry-After", "5");
                        res.set_content(postBody, "application/json");
                    });
        server.Get(R"(/api/v1/runs/\d+)", [run](const httplib::Request&, httplib::Response& res) {
            res.set_content(run, "application/json");
        });
        // Binding comes before the thread starts, so port is set once the constructor returns and
        // Url can be used at once. A client that connects before the loop accepts waits in the
        // socket's queue.
        port = server.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeHall() {
        // The stop has to come first: it makes listen_after_bind return, which the join waits for.
        // A thread still joinable when destroyed would end the whole test program.
        server.stop();
        serving.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct Sent {
    // The program's exit status, or -1 if the shell did not exit normally.
    int status = -1;
    // Standard output and standard error together, in the order written.
    std::string out;
    bool recordingKept = false;
};

// brikfall --submit of a recorded session, under the name given, to the hall at url.
Sent SubmitTo(const std::string& url, const std::string& name = "bobby") {
    // A new home for each call, so that no settings or session from an earlier case can change the
    // outcome.
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config/brikfall");
    std::filesystem::create_directories(home + "/data/brikfall");
    const std::string recording = home + "/data/brikfall/last-session.rec";
    WriteFile(recording, RecordedSession());
    // The command line names neither hall nor recording: the program finds both through the two
    // XDG folders set below.
    WriteFile(home + "/config/brikfall/settings.ini", "hall = " + url + "\n");
    // The single quotes keep a leading space in the name, which " BOBBY" relies on; a name passed
    // here must hold no single quote itself.
    const std::string run = "cd " + home + " && XDG_CONFIG_HOME=" + home +
                            "/config XDG_DATA_HOME=" + home + "/data " + BRIKFALL_PROGRAM +
                            " --submit --name '" + name + "' > out.txt 2>&1";
    const int status = std::system(run.c_str());
    Sent sent;
    // std::system gives a wait status, not the exit status: on Linux an exit with 1 comes back as
    // 256, which WEXITSTATUS turns into 1.
    sent.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    sent.out = ReadFile(home + "/out.txt");
    sent.recordingKept = ReadFile(recording) == RecordedSession();
    return sent;
}

// For cases the POST's answer alone decides. The player is SubmitTo's default name, bobby, in
// capitals.
const std::string kQueued = R"({"id":1,"status":"queued","player":"BOBBY"})";

struct Case {
    std::string what;
    int postStatus;
    std::string postBody;
    // What GET answers for a run, whatever number is asked for.
    std::string run;
    std::vector<std::string> said; // each in the output
    int exitStatus;
};

TEST(GameClient, EachAnswerOfAHallIsReportedAsWhatItIs) {
    const std::vector<Case> cases = {
        {"unavailable",
         503,
         R"({"error":"the hall is unavailable, try again later"})",
         kQueued,
         {"the hall is unavailable, try again later; nothing was sent"},
         1},
        {"unavailable, with no JSON",
         503,
         "<html>busy</html>",
         kQueued,
         {"the hall is unavailable, try again later"},
         1},
        {"a duplicate",
         409,
         R"({"error":"this game is already on the boards as run 7 by ALICE","run":7,"player":"ALICE"})",
         kQueued,
         {"the hall refused the session as a duplicate: its games are already on the boards as "
          "run 7 by ALICE: http://127.0.0.1:"},
         1},
        {"a reason with quotes",
         400,
         R"({"error":"the first line must be \"brikfall-submission 1\""})",
         kQueued,
         {"the hall refused the session (400): the first line must be \"brikfall-submission "
          "1\""},
         1},
        {"another player's run",
         200,
         R"({"id":1,"new":false})",
         R"({"id":1,"status":"verified","player":"ALICE","games":[]})",
         {"Already sent to http://127.0.0.1:", "run 1 is ALICE's, not this session's"},
         1},
        {"refused as a duplicate",
         202,
         R"({"id":4,"new":true})",
         R"({"id":4,"status":"refused","player":"BOBBY","reason":"this game is already on the )"
         R"(boards as run 3 by \"Q\"","duplicate_of":{"run":3,"player":"\"Q\""}})",
         {"Refused: this game is already on the boards as run 3 by \"Q\"",
          "The games are on the boards as run 3: http://127.0.0.1:"},
         1},
        {"a session with no game",
         202,
         R"({"id":5,"new":true})",
         R"({"id":5,"status":"verified","player":"BOBBY","games":[]})",
         {"Verified. The session holds no game to place on a board."},
         0},
    };
    for (const Case& c : cases) {
        FakeHall hall(c.postStatus, c.postBody, c.run);
        const Sent sent = SubmitTo(hall.Url());
        EXPECT_EQ(sent.status, c.exitStatus) << c.what << "\n" << sent.out;
        for (const std::string& s : c.said)
            EXPECT_NE(sent.out.find(s), std::string::npos) << c.what << "\n" << sent.out;
        // Never reported as this session's run, and the session is still there to send again.
        if (c.postStatus != 202) {
            // The 202 cases are left out, since there the hall did take the session.
            EXPECT_EQ(sent.out.find("Sent to"), std::string::npos) << c.what << "\n" << sent.out;
        }
        // Holds for the 202 cases too: no run answered here lists a game, so a place or a list of
        // games in the output would be made up.
        EXPECT_EQ(sent.out.find("): place "), std::string::npos) << c.what << "\n" << sent.out;
        EXPECT_EQ(sent.out.find("The games it holds:"), std::string::npos) << c.what;
        EXPECT_TRUE(sent.recordingKept) << c.what;
    }
}

// The real server's reasons come through whole, quotes and all.
TEST(GameClient, TheRealHallsReasonsAreShownWhole) {
    const std::string dir = MakeTempDir();
    // No workers are needed: the name is refused in the answer to the POST, before there is
    // anything to verify.
    ServerProcess server({"--workers", "0"}, dir);
    // Six printable characters, within the 1 to 19 allowed, so it is the leading space that gets
    // the name refused.
    const Sent sent = SubmitTo("http://127.0.0.1:" + std::to_string(server.Port()), " BOBBY");
    EXPECT_EQ(sent.status, 1);
    const std::string& out = sent.out;
    EXPECT_NE(out.find("the hall refused the session (400): the second line must be \"name "
                       "NAME\": 1 to 19 printable characters"),
              std::string::npos)
        << out;
}

#ifdef BRIKFALL_WINDOW_HALL
// The window offers to send a refused run again, and sends it again when asked.
TEST(WindowHall, ARefusedRunIsOfferedToBeSentAgain) {
    // The run is refused each time it is asked for, so the second sending ends as the first did.
    // The reason holds quotes to show that they reach the window unescaped.
    FakeHall hall(202, R"({"id":4,"new":true})",
                  R"({"id":4,"status":"refused","reason":"the hall's \"own\" )"
                  R"(fault"})");
    const std::string home = MakeTempDir();
    std::filesystem::create_directories(home + "/config/brikfall");
    std::filesystem::create_directories(home + "/player");
    WriteFile(home + "/config/brikfall/settings.ini", "hall = " + hall.Url() + "\nsubmit = on\n");
    // SDL's dummy drivers let the window run on a machine without display or sound.
    const std::string run = "cd " + home + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                            "XDG_CONFIG_HOME=" + home + "/config BRIKFALL_HOME=" + home +
                            "/player BRIKFALL_DATA=" + BRIKFALL_DATA_DIR + " " +
                            BRIKFALL_WINDOW_HALL + " " + home + "/session.rec game again > " +
                            "out.txt 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 0);
    const std::string out = ReadFile(home + "/out.txt");
    EXPECT_NE(out.find("| Refused: the hall's \"own\" fault | Send it again | Close | Enter: "
                       "choose   Esc: close"),
              std::string::npos)
        << out;
    // One submission from the game and one from choosing to send again; a count of 1 would mean
    // the choice sent nothing.
    EXPECT_EQ(hall.posts, 2) << out;
}
#endif

} // namespace

// brikfall-server's own options as packagers and service managers call them, and the game's data
// it finds with none given: the real program, started from another folder.
#include "headless_run.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Outcome = CommandResult;

// Runs the server with args in dir, with no BRIKFALL_* variables; its standard output.
Outcome RunServer(const std::string& args, const std::string& dir) {
    const std::string command = "cd '" + dir + "' && env -u BRIKFALL_DATA -u BRIKFALL_HOME " +
                                BRIKFALL_SERVER + " " + args + " 2>/dev/null";
    return RunCommand(command);
}

TEST(ServerOptions, HelpVersionAndWhere) {
    const std::string dir = MakeTempDir();
    const Outcome help = RunServer("--help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: brikfall-server [serve]", 0), 0u) << help.out;

    const Outcome version = RunServer("--version", dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brikfall-server " BRIKFALL_VERSION "\n");

    // Run from the build, the server verifies against the data generated beside it.
    const std::string build =
        std::filesystem::canonical(std::filesystem::path(BRIKFALL_SERVER).parent_path());
    const Outcome where = RunServer("--where", dir);
    EXPECT_EQ(where.status, 0);
    EXPECT_EQ(where.out.rfind("data folder (read-only): " + build +
                                  "/data\n  (the build's data, beside the program)\n"
                                  "verifier: " +
                                  build +
                                  "/brikfall-verify\n  (beside the program)\n"
                                  "browser version (/play/): ",
                              0),
              0u)
        << where.out;
    // Nothing was made where it was asked.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // An unknown option is still a usage error.
    EXPECT_EQ(RunServer("--helpful", dir).status, 2);
}

// Started from another folder with nothing said of the data, the server of a build verifies
// against the data generated beside it, and keeps its runs in hall.db of the current folder.
TEST(ServerOptions, FindsTheBuildsDataByItself) {
    const std::string dir = MakeTempDir();
    ServerProcess server({}, dir, {"env", "-u", "BRIKFALL_DATA", "-u", "BRIKFALL_HOME"}, true);
    const std::string build =
        std::filesystem::canonical(std::filesystem::path(BRIKFALL_SERVER).parent_path());
    EXPECT_NE(server.Log().find("kind=start data=\"" + build + "/data\""), std::string::npos)
        << server.Log();
    auto client = server.Client();
    auto front = client->Get("/");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->status, 200);
    auto res = client->Post(
        "/api/v1/runs",
        SubmissionBody("Zed", "the-options-test-key-of-thirty-two-characters", RecordedSession()),
        "text/plain");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202) << res->body;
    const std::string run = WaitForVerdict(*client, RunId(res->body));
    EXPECT_NE(run.find("\"status\":\"verified\""), std::string::npos) << run;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/hall.db"));
}

// --config FILE: a fault names its line and ends with status 2 before anything is opened; the
// command line wins over the file.
TEST(ServerOptions, ConfigurationFileAndTheCommandLine) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/bad.conf", "# the hall\nlisten = 127.0.0.1:8081\nworkerz = 2\n");
    const Outcome bad =
        RunCommand("cd '" + dir + "' && " + BRIKFALL_SERVER + " --config bad.conf 2>&1");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "brikfall-server: configuration file bad.conf: line 3: unknown key "
                       "\"workerz\"\n");
    const Outcome missing =
        RunCommand("cd '" + dir + "' && " + BRIKFALL_SERVER + " --config none.conf 2>&1");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("none.conf: cannot be read"), std::string::npos) << missing.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/hall.db"));

    WriteFile(dir + "/hall.conf", "data = " + dir + "/nowhere\nplay = " + dir + "/nothing\n");
    const Outcome file = RunServer("--where --config hall.conf", dir);
    EXPECT_EQ(file.status, 0);
    EXPECT_NE(file.out.find("data folder (read-only): " + dir + "/nowhere (not found)\n"),
              std::string::npos)
        << file.out;
    EXPECT_NE(file.out.find("browser version (/play/): " + dir + "/nothing\n"), std::string::npos)
        << file.out;
    const Outcome both = RunServer(
        "--where --play '' --config hall.conf --data " + std::string(BRIKFALL_DATA_DIR), dir);
    EXPECT_EQ(both.status, 0);
    EXPECT_NE(both.out.find("data folder (read-only): " + std::string(BRIKFALL_DATA_DIR) + "\n"),
              std::string::npos)
        << both.out;
    EXPECT_NE(both.out.find("browser version (/play/): none\n"), std::string::npos) << both.out;
}

} // namespace

// brikfall-server's own options as packagers and service managers call them, and the game's data
// it finds with none given: the real program, started from another folder.
#include "headless_run.h"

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
    EXPECT_EQ(where.out, "data folder (read-only): " + build +
                             "/data\n  (the build's data, beside the program)\n");
    // Nothing was made where it was asked.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // An unknown option is still a usage error.
    EXPECT_EQ(RunServer("--helpful", dir).status, 2);
}

} // namespace

// The installed game's folders and the port's own options, through the real programs: where the
// player's files go, where the data is read from, --where, --help and --version.
#include "headless_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string EmptyDir() {
    return MakeTempDir();
}

// Runs program with args in dir, with HOME set, no XDG_* variables and the extra environment.
Outcome RunIn(const std::string& program, const std::string& args, const std::string& dir,
              const std::string& home, const std::string& env = "") {
    const std::string err = dir + "/.stderr";
    const std::string command = "cd " + Quote(dir) +
                                " && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u BRIKFALL_DATA "
                                "NO_COLOR=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" +
                                Quote(home) + " " + env + " " + Quote(program) + " " + args +
                                " 2>" + Quote(err);
    const CommandResult run = RunCommand(command);
    Outcome o;
    o.status = run.status;
    o.out = run.out;
    o.err = ReadFile(err);
    fs::remove(err);
    return o;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PortOptionsE2E, HelpVersionAndTheGamesOwnSwitches) {
    struct Case {
        std::string args;
        bool syntax, portList, banner;
    };
    const Case cases[] = {
        {"--help", true, true, true},        {"--version", false, false, false},
        {"--s", true, false, true},          {"-x", true, false, true},
        {"-v -s", true, false, true},        {"-h", true, false, true},
        {"--where -h", false, false, false},
    };
    const std::string dir = MakeDataDir();
    for (const Case& c : cases) {
        const Outcome o = RunIn(BRIKFALL_PROGRAM, c.args, dir, dir);
        EXPECT_EQ(o.status, 0) << c.args << o.err;
        EXPECT_EQ(Has(o.out, "SYNTAX : BRIKFAL [parm]"), c.syntax) << c.args;
        EXPECT_EQ(Has(o.out, "MegaBrikfall V2.00"), c.banner) << c.args;
        EXPECT_EQ(Has(o.out, "  --where"), c.portList) << c.args;
        EXPECT_EQ(Has(o.out, "BRIKFALL_DATA"), c.portList) << c.args;
        EXPECT_EQ(Has(o.out, "BRIKFALL_PRESENT"), c.portList) << c.args;
        EXPECT_EQ(Has(o.out, "XDG_CONFIG_HOME"), c.portList) << c.args;
    }
    // --version is the release's, with its licence, and starts nothing.
    const Outcome version = RunIn(BRIKFALL_PROGRAM, "--version", dir, dir);
    EXPECT_EQ(version.out.rfind("brikfall " BRIKFALL_VERSION "\nCopyright (c) ", 0), 0u)
        << version.out;
    EXPECT_TRUE(Has(version.out, "MIT License")) << version.out;
    // The port's list follows the game's screen.
    const Outcome help = RunIn(BRIKFALL_PROGRAM, "--help", dir, dir);
    EXPECT_LT(help.out.find("may be omitted."), help.out.find("  --version"));
}

TEST(InstalledGame, WhereNamesTheFoldersOfBothModes) {
    const std::string data = MakeDataDir();
    const std::string empty = EmptyDir();
    const std::string home = EmptyDir();
    struct Case {
        const char* what;
        std::string dir, env, player, dataLine, why;
    };
    const Case cases[] = {
        {"playing in a copy of the data", data, "", data, "",
         "  (the current folder, which holds the game's data files)\n"},
        {"from any folder", empty, "", home + "/.local/share/brikfall", "",
         "  (the usual place, ~/.local/share/brikfall; made when first needed)\n"},
        {"data home set", empty, "XDG_DATA_HOME=" + home + "/xdg", home + "/xdg/brikfall", "",
         "  (XDG_DATA_HOME/brikfall; made when first needed)\n"},
        {"player's folder named", data, "BRIKFALL_HOME=" + home + "/play", home + "/play", "",
         "  (BRIKFALL_HOME names it; made when first needed)\n"},
        {"data named", empty, "BRIKFALL_DATA=" + data, home + "/.local/share/brikfall",
         "data folder (read-only): " + data + "\n", "(the usual place"},
    };
    for (const std::string& program :
         {std::string(BRIKFALL_PROGRAM), std::string(BRIKFALL_HEADLESS)}) {
        for (const Case& c : cases) {
            const Outcome o = RunIn(program, "--where", c.dir, home, c.env);
            EXPECT_EQ(o.status, 0) << c.what;
            EXPECT_TRUE(Has(o.out, "player folder (scores, keys, saved zones): " + c.player + "\n"))
                << c.what << ": " << o.out;
            EXPECT_TRUE(Has(o.out, c.dataLine)) << c.what << ": " << o.out;
            // Why that folder is the player's; "not found" only for data really missing.
            EXPECT_TRUE(Has(o.out, c.why)) << c.what << ": " << o.out;
            if (c.dir == data) {
                EXPECT_FALSE(Has(o.out, "(not found)")) << c.what << ": " << o.out;
            }
        }
    }
    // Asking where creates nothing.
    EXPECT_FALSE(fs::exists(home + "/.local"));
}

// A folder of the game's data that cannot be written (a read-only mount, an installed share
// folder) is not the player's folder even when it is the current one: records go to the data
// home, and --where says why. As root the folder is made read-only by a read-only bind mount in a
// mount namespace of its own, else by the immutable flag; as anyone else by its permissions.
TEST(InstalledGame, AReadOnlyDataFolderAsTheCurrentOneSavesInTheDataHome) {
    const std::string data = MakeDataDir();
    WriteFile(data + "/BRIKFALL.SCO", ""); // an empty table: the game is a new record
    const std::string home = EmptyDir();
    const std::string work = EmptyDir();
    WriteFile(work + "/record.script", ScriptText("scores_record.txt"));
    const auto runScript = [&](const std::string& program, const std::string& args) {
        WriteFile(work + "/run.sh",
                  "cd " + Quote(data) +
                      " && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u BRIKFALL_DATA "
                      "-u BRIKFALL_HOME NO_COLOR=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                      "HOME=" +
                      Quote(home) + " " + Quote(program) + " " + args + "\n");
    };
    std::string wrap; // runs run.sh with the data folder read-only
    bool immutable = false;
    if (::geteuid() != 0) {
        fs::permissions(data,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        wrap = "sh " + Quote(work + "/run.sh");
    } else if (std::system("unshare -m true 2>/dev/null") == 0) {
        wrap = "unshare -m sh -c " + Quote("mount --bind " + Quote(data) + " " + Quote(data) +
                                           " && mount -o remount,ro,bind " + Quote(data) + " " +
                                           Quote(data) + " && sh " + Quote(work + "/run.sh"));
    } else if (std::system(("chattr +i " + Quote(data) + " 2>/dev/null").c_str()) == 0) {
        immutable = true;
        wrap = "sh " + Quote(work + "/run.sh");
    } else {
        GTEST_SKIP() << "no way to make a folder read-only for root here (unshare -m, chattr +i)";
    }
    const auto run = [&](const std::string& program, const std::string& args) {
        runScript(program, args);
        const CommandResult done = RunCommand(wrap + " 2>" + Quote(work + "/err"));
        Outcome o;
        o.status = done.status;
        o.out = done.out;
        o.err = ReadFile(work + "/err");
        return o;
    };
    const Outcome where = run(BRIKFALL_PROGRAM, "--where");
    const Outcome game = run(BRIKFALL_HEADLESS, "--script " + Quote(work + "/record.script") +
                                                    " --shots " + Quote(work));
    if (immutable && std::system(("chattr -i " + Quote(data)).c_str()) != 0)
        ADD_FAILURE() << "chattr -i " << data;
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);

    const std::string player = home + "/.local/share/brikfall";
    EXPECT_TRUE(Has(where.out, "player folder (scores, keys, saved zones): " + player + "\n" +
                                   "  (the current folder holds the game's data but "
                                   "cannot be written"))
        << where.out << where.err;
    ASSERT_EQ(game.status, 0) << game.out << game.err;
    EXPECT_FALSE(Has(game.out, "FILE OPERATION ERROR")) << game.out;
    EXPECT_TRUE(Has(ReadFile(player + "/BRIKFALL.SCO"), "ZED"));
    EXPECT_EQ(ReadFile(data + "/BRIKFALL.SCO"), "");
}

// Programs run straight from the build folder, from any other folder and with nothing set, play
// the data generated beside them; --where says so.
TEST(BuiltGame, FindsTheBuildsDataFromAnyFolder) {
    const std::string build = fs::path(BRIKFALL_HEADLESS).parent_path().string();
    for (const std::string& program :
         {std::string(BRIKFALL_PROGRAM), std::string(BRIKFALL_HEADLESS)}) {
        const std::string empty = EmptyDir();
        const Outcome o = RunIn(program, "--where", empty, empty);
        EXPECT_EQ(o.status, 0) << program << o.err;
        EXPECT_TRUE(Has(o.out, "data folder (read-only): " + fs::canonical(build).string() +
                                   "/data\n  (the build's data, beside the program)\n"))
            << program << ": " << o.out;
        EXPECT_FALSE(Has(o.out, "(not found)")) << program << ": " << o.out;
    }
    // And plays it: a script to its end, its screens drawn from that data.
    const std::string work = EmptyDir();
    WriteFile(work + "/record.script", ScriptText("scores_record.txt"));
    const Outcome game = RunIn(BRIKFALL_HEADLESS, "--script record.script --shots .", work, work);
    EXPECT_EQ(game.status, 0) << game.out << game.err;
    EXPECT_FALSE(Has(game.out, "FILE OPERATION ERROR")) << game.out;
    EXPECT_TRUE(fs::exists(work + "/table.png"));
}

// A replay without the game's data says the data was not found and how to give it, before any
// file is compared (not that the recording was made with other data).
TEST(BuiltGame, AReplayWithoutTheDataSaysItWasNotFound) {
    const std::string empty = EmptyDir();
    const std::string recording =
        std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/game_zones.rec";
    for (const std::string& program :
         {std::string(BRIKFALL_PROGRAM), std::string(BRIKFALL_HEADLESS)}) {
        const Outcome o = RunIn(program, "--replay " + Quote(recording), empty, empty,
                                "BRIKFALL_DATA=" + empty + "/none");
        EXPECT_EQ(o.status, 2) << program << o.out << o.err;
        EXPECT_TRUE(Has(o.err, "the game's data files were not found")) << program << o.err;
        EXPECT_TRUE(Has(o.err, "set BRIKFALL_DATA")) << program << o.err;
        EXPECT_FALSE(Has(o.err, "differs")) << program << o.err;
    }
}

TEST(InstalledGame, NoDataAnywhereKeepsTheGamesReportAndNamesTheFolders) {
    const std::string empty = EmptyDir();
    const Outcome o = RunIn(BRIKFALL_PROGRAM, "", empty, empty, "BRIKFALL_DATA=" + empty + "/none");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Has(o.out, "FILE OPERATION ERROR\nReading file BRIKFALL.PAL\nProgram aborted"))
        << o.out;
    EXPECT_TRUE(Has(o.err, empty + "/.local/share/brikfall")) << o.err;
    EXPECT_TRUE(Has(o.err, empty + "/none")) << o.err;
    EXPECT_TRUE(Has(o.err, "BRIKFALL_DATA")) << o.err;
}

TEST(InstalledGame, AKeyChangeFromAnyFolderMakesThePlayersOwnCopy) {
    const std::string data = MakeDataDir();
    const std::string shipped = ReadFile(data + "/BRIKFALL.CFG");
    const std::string work = EmptyDir();
    const std::string home = EmptyDir();
    WriteFile(work + "/run.script", ScriptText("keys_redefine.txt"));
    const Outcome o = RunIn(BRIKFALL_HEADLESS, "--script run.script --shots .", work, home,
                            "BRIKFALL_DATA=" + data);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const std::string mine = ReadFile(home + "/.local/share/brikfall/BRIKFALL.CFG");
    EXPECT_EQ(mine.size(), 12u);
    EXPECT_NE(mine, shipped);
    EXPECT_EQ(ReadFile(data + "/BRIKFALL.CFG"), shipped);
    EXPECT_FALSE(fs::exists(work + "/BRIKFALL.CFG"));
}

} // namespace

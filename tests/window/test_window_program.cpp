// The window program started where it cannot show or sound anything: it says so in one line. The
// settings menu's challenge starts it again as this run was played.
#include "frontend/sdl/sdl_challenge.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string stdoutText, stderrText;
};

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return text;
}

// Runs the window program in the data folder with the environment changes given first.
Outcome RunWindowProgram(const std::string& environment, const std::string& arguments) {
    // Files of this test process alone: ctest runs the tests side by side.
    const std::string base =
        testing::TempDir() + "brikfall_window_" + std::to_string(::getpid()) + "_";
    const std::string out = base + "stdout.txt", err = base + "stderr.txt";
    const std::string command = std::string("cd '") + BRIKFALL_DATA_DIR + "' && env " +
                                environment + " timeout 20 '" + BRIKFALL_WINDOW + "' " + arguments +
                                " >'" + out + "' 2>'" + err + "' </dev/null";
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.stdoutText = ReadAndRemove(out);
    o.stderrText = ReadAndRemove(err);
    return o;
}

int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

struct NoDisplayCase {
    const char* arguments;
    int status;
    int stderrLines;
    const char* stdoutHas; // a line of the report printed, or nothing
    const char* stderrHas;
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// The game itself refuses at once; the switches that only print a report still print it.
TEST_P(WithoutADisplay, EndsAtOnceWithOneLineOrPrintsTheReport) {
    const NoDisplayCase& c = GetParam();
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome o =
        RunWindowProgram("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", c.arguments);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(Lines(o.stderrText), c.stderrLines) << o.stderrText;
    EXPECT_NE(o.stdoutText.find(c.stdoutHas), std::string::npos) << o.stdoutText;
    EXPECT_NE(o.stderrText.find(c.stderrHas), std::string::npos) << o.stderrText;
    EXPECT_LT(seconds, 15.0) << "it must not run unseen";
}

INSTANTIATE_TEST_SUITE_P(Switches, WithoutADisplay,
                         ::testing::Values(NoDisplayCase{"", 1, 1, "", "no display"},
                                           NoDisplayCase{"-s", 0, 0, "Estimated delay", ""},
                                           NoDisplayCase{"-h", 0, 0, "SYNTAX", ""},
                                           NoDisplayCase{"-v", 0, 0, "MegaBrikfall V", ""}),
                         [](const auto& test) {
                             const std::string a = test.param.arguments;
                             return a.empty() ? std::string("NoSwitch") : "Switch_" + a.substr(1);
                         });

TEST(WindowProgram, WithoutASoundDeviceSaysSoOnceAndGoesOn) {
    // ALSA asked for a device that does not exist: its library reports it in many lines.
    const Outcome o = RunWindowProgram(
        "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=brikfall_no_such_device", "-s");
    EXPECT_EQ(o.status, 0);
    EXPECT_LE(Lines(o.stderrText), 1) << o.stderrText;
}

} // namespace

// "Today's challenge" from the settings menu starts the program again: with the screen, sound and
// mouse options of this run, without the game's arguments or another session's recording file.
TEST(WindowProgram, TheMenusChallengeStartsAgainAsThisRunWasPlayed) {
    struct Case {
        std::vector<port::PortOption> options;
        std::vector<std::string> gameWords;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {"/usr/games/brikfall"}, {"/usr/games/brikfall", "--challenge"}},
        {{{"--no-mouse", "", {}}, {"--window", "960x600", {"960x600"}}, {"--mute", "", {}}},
         {"brikfall"},
         {"brikfall", "--no-mouse", "--window", "960x600", "--mute", "--challenge"}},
        {{{"--fullscreen", "", {}}, {"--volume", "40", {"40"}}, {"--record", "a.rec", {"a.rec"}}},
         {"brikfall", "-s", "3"},
         {"brikfall", "--fullscreen", "--volume", "40", "--challenge"}},
    };
    for (const Case& c : cases) {
        port::SplitArgs args;
        args.port = c.options;
        args.game = c.gameWords;
        EXPECT_EQ(challenge::RestartCommandLine(args), c.expected);
    }
}

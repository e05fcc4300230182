// The window program started where it cannot show or sound anything: it says so in one line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    std::string stderrText;
};

// Runs the window program in the data folder with the environment changes given first.
Outcome RunWindowProgram(const std::string& environment, const std::string& arguments) {
    // One file per test process: ctest runs the tests side by side.
    const std::string err =
        testing::TempDir() + "brikfall_window_stderr_" + std::to_string(::getpid()) + ".txt";
    const std::string command = std::string("cd '") + BRIKFALL_DATA_DIR + "' && env " +
                                environment + " timeout 20 '" + BRIKFALL_WINDOW + "' " + arguments +
                                " >/dev/null 2>'" + err + "' </dev/null";
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    o.stderrText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(err.c_str());
    return o;
}

int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(WindowProgram, WithoutADisplayEndsAtOnceWithOneLine) {
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome o = RunWindowProgram("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Lines(o.stderrText), 1) << o.stderrText;
    EXPECT_NE(o.stderrText.find("no display"), std::string::npos) << o.stderrText;
    EXPECT_LT(seconds, 10.0) << "it must not run unseen";
}

TEST(WindowProgram, WithoutASoundDeviceSaysSoOnceAndGoesOn) {
    // ALSA asked for a device that does not exist: its library reports it in many lines.
    const Outcome o = RunWindowProgram(
        "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=brikfall_no_such_device", "-s");
    EXPECT_EQ(o.status, 0);
    EXPECT_LE(Lines(o.stderrText), 1) << o.stderrText;
}

} // namespace

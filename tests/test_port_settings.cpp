// The player's settings file: what survives a restart, what a bad file gives, and what the
// command line changes for one run.
#include "port/port_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for one test's settings file.
struct SettingsDir {
    fs::path dir;
    fs::path file;
    SettingsDir() {
        char name[] = "/tmp/brikfall-settings-XXXXXX";
        dir = mkdtemp(name);
        file = dir / "brikfall" / "settings.ini";
    }
    ~SettingsDir() {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
};

// Runs f with stderr captured; returns what it wrote there.
template <typename F> std::string Stderr(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

TEST(Settings, RoundTripThroughTheFile) {
    SettingsDir d;
    port::Settings s;
    s.fullscreen = true;
    s.windowWidth = 1280;
    s.windowHeight = 960;
    s.present = "surface";
    s.volume = 35;
    s.mute = true;
    s.gamepad = false;
    s.hall = "https://hall.example.org:8443/brikfall";
    s.submit = "on";
    ASSERT_TRUE(port::SaveSettings(d.file.string(), s));
    port::Settings back;
    const std::string warnings = Stderr([&] { back = port::LoadSettings(d.file.string()); });
    EXPECT_EQ(back, s);
    EXPECT_EQ(warnings, "");
    // The defaults survive too, and the folder is left without temporary files.
    ASSERT_TRUE(port::SaveSettings(d.file.string(), port::Settings{}));
    EXPECT_EQ(port::LoadSettings(d.file.string()), port::Settings{});
    EXPECT_EQ(std::distance(fs::directory_iterator(d.file.parent_path()), {}), 1);
}

TEST(Settings, ReadsWhatAPlayerWrites) {
    std::vector<std::string> problems;
    const port::Settings s = port::ParseSettings("# mine\n"
                                                 "  FullScreen=YES \r\n"
                                                 "\n"
                                                 "; old comment style\n"
                                                 "window = 800 x 600\n"
                                                 "volume=0\n"
                                                 "present = GPU",
                                                 problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.windowWidth, 800);
    EXPECT_EQ(s.windowHeight, 600);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.present, "gpu");
    EXPECT_TRUE(s.gamepad);
    // Nothing is sent anywhere until the player names a hall.
    EXPECT_EQ(s.hall, "");
    EXPECT_EQ(s.submit, "ask");
}

TEST(Settings, BadLinesAreSkippedAndTheRestCounts) {
    struct Case {
        const char* line;
        bool fits;
    };
    const Case cases[] = {
        {"volume = 101", false},
        {"volume = -1", false},
        {"volume = 5x", false},
        {"volume = ", false},
        {"window = 319x240", false},
        {"window = 640", false},
        {"window = 99999x240", false},
        {"window = auto", true},
        {"window = 640X480", true},
        {"mute = maybe", false},
        {"present = opengl", false},
        {"colour = red", false},
        {"just words", false},
        {"gamepad = off", true},
        {"=", false},
        {"hall = http://127.0.0.1:8080/", true},
        {"hall = none", true},
        {"hall = ftp://example.org", false},
        {"hall = http://a b", false},
        {"hall = example.org", false},
        {"submit = OFF", true},
        {"submit = sometimes", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const port::Settings s =
            port::ParseSettings(std::string("volume = 40\n") + c.line + "\nmute = on\n", problems);
        EXPECT_EQ(problems.size(), c.fits ? 0u : 1u) << c.line;
        if (!problems.empty()) {
            EXPECT_EQ(problems[0].rfind("line 2: ", 0), 0u) << problems[0];
        }
        // The good lines on either side still count.
        EXPECT_TRUE(s.mute) << c.line;
        EXPECT_EQ(s.volume, 40) << c.line;
    }
}

TEST(Settings, MissingEmptyUnreadableOrGarbledFilesGiveTheDefaults) {
    SettingsDir d;
    fs::create_directories(d.file.parent_path());
    const std::string path = d.file.string();
    struct Case {
        const char* what;
        std::function<void()> make;
        bool warns;
    };
    std::string binary(300, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
    const Case cases[] = {
        {"missing", [] {}, false},
        {"empty", [&] { WriteText(path, ""); }, false},
        {"garbled", [&] { WriteText(path, binary); }, true},
        {"huge", [&] { WriteText(path, std::string(200000, '=')); }, true},
        {"a folder", [&] { fs::create_directory(path); }, true},
        {"escape codes", [&] { WriteText(path, "\x1b[31m = 1\n"); }, true},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        c.make();
        port::Settings s;
        s.volume = 7;
        const std::string warning = Stderr([&] { s = port::LoadSettings(path); });
        EXPECT_EQ(s, port::Settings{}) << c.what;
        if (c.warns) {
            EXPECT_NE(warning.find("warning: settings file"), std::string::npos) << c.what;
            EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << c.what;
            EXPECT_EQ(warning.find('\x1b'), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(warning, "") << c.what;
        }
    }
}

TEST(Settings, AFailedWriteKeepsTheOldFileAndSaysSo) {
    SettingsDir d;
    const std::string path = d.file.string();
    port::Settings old;
    old.volume = 20;
    ASSERT_TRUE(port::SaveSettings(path, old));
    // The temporary file cannot be made: something else stands where it would go.
    fs::create_directory(path + ".new");
    port::Settings now;
    now.volume = 90;
    EXPECT_FALSE(port::SaveSettings(path, now));
    EXPECT_EQ(port::LoadSettings(path).volume, 20);
    // A change in the window says so once, and the run goes on with it.
    port::StartSettings(path, {});
    const std::string warning = Stderr([] { port::RememberFullScreen(true); });
    EXPECT_NE(warning.find("cannot be written"), std::string::npos);
    EXPECT_TRUE(port::ActiveSettings().fullscreen);
    EXPECT_FALSE(port::LoadSettings(path).fullscreen);
    port::StartSettings("", {});
}

TEST(Settings, OptionsOverrideTheFileForOneRunOnly) {
    SettingsDir d;
    const std::string path = d.file.string();
    port::Settings file;
    file.volume = 60;
    file.windowWidth = 640;
    file.windowHeight = 480;
    ASSERT_TRUE(port::SaveSettings(path, file));

    port::SettingsOverride once;
    once.volume = 10;
    once.mute = true;
    once.windowWidth = 1024;
    once.windowHeight = 768;
    port::StartSettings(path, once);
    EXPECT_EQ(port::ActiveSettings().volume, 10);
    EXPECT_TRUE(port::ActiveSettings().mute);
    EXPECT_EQ(port::ActiveSettings().windowWidth, 1024);
    // Alt+Enter is remembered, but the options of this run do not slip into the file with it.
    port::RememberFullScreen(true);
    EXPECT_TRUE(port::ActiveSettings().fullscreen);
    EXPECT_EQ(port::ActiveSettings().volume, 10);
    port::Settings saved = port::LoadSettings(path);
    EXPECT_TRUE(saved.fullscreen);
    EXPECT_EQ(saved.volume, 60);
    EXPECT_FALSE(saved.mute);
    EXPECT_EQ(saved.windowWidth, 640);

    // The next start without options: the file's values, with the remembered choice.
    port::StartSettings(path, {});
    EXPECT_EQ(port::ActiveSettings().volume, 60);
    EXPECT_TRUE(port::ActiveSettings().fullscreen);
    port::RememberWindowSize(1100, 825);
    EXPECT_EQ(port::LoadSettings(path).windowWidth, 1100);
    EXPECT_EQ(port::LoadSettings(path).windowHeight, 825);
    // A size no window can have is not kept.
    port::RememberWindowSize(10, 10);
    EXPECT_EQ(port::LoadSettings(path).windowWidth, 1100);
    port::StartSettings("", {}); // leave no file behind for later tests
}

TEST(Settings, PathFollowsTheConfigurationFolder) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keepConfig = oldConfig ? oldConfig : "", keepHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/p", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(port::SettingsPath(), "/cfg/brikfall/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(port::SettingsPath(), "/home/p/.config/brikfall/settings.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(port::SettingsPath(), "/home/p/.config/brikfall/settings.ini");
    unsetenv("HOME");
    EXPECT_EQ(port::SettingsPath(), "");
    if (oldConfig) setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
    if (oldHome) setenv("HOME", keepHome.c_str(), 1);
}

} // namespace

// The player's settings file: what survives a restart, what a bad file gives, and what the
// command line changes for one run.
#include "port/port_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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
    s.present = port::Present::Surface;
    s.volume = 35;
    s.mute = true;
    s.gamepad = false;
    s.hall = "https://hall.example.org:8443/brikfall";
    s.submit = port::Submit::On;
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
    EXPECT_EQ(s.present, port::Present::Gpu);
    EXPECT_TRUE(s.gamepad);
    // Nothing is sent anywhere until the player names a hall.
    EXPECT_EQ(s.hall, "");
    EXPECT_EQ(s.submit, port::Submit::Ask);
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
        {"a link to a device", [&] { fs::create_symlink("/dev/null", path); }, true},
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

// While it lives, this process can open no more files: the temporary file a save starts with
// is refused, as a full disk or a read-only folder would refuse it (and as root too).
struct NoMoreFiles {
    rlimit saved{};
    NoMoreFiles() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit now = saved;
        now.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &now);
    }
    ~NoMoreFiles() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

TEST(Settings, AFailedWriteKeepsTheOldFileAndSaysSo) {
    SettingsDir d;
    const std::string path = d.file.string();
    port::Settings old;
    old.volume = 20;
    ASSERT_TRUE(port::SaveSettings(path, old));
    port::Settings now;
    now.volume = 90;
    {
        NoMoreFiles limit;
        EXPECT_FALSE(port::SaveSettings(path, now));
    }
    EXPECT_EQ(port::LoadSettings(path).volume, 20);
    // A change in the window says so once, and the run goes on with it.
    port::StartSettings(path, {});
    const std::string warning = Stderr([] {
        NoMoreFiles limit;
        port::RememberFullScreen(true);
    });
    EXPECT_NE(warning.find("cannot be written"), std::string::npos);
    EXPECT_TRUE(port::ActiveSettings().fullscreen);
    EXPECT_FALSE(port::LoadSettings(path).fullscreen);
    port::StartSettings("", {});
    for (const auto& e : fs::directory_iterator(d.file.parent_path()))
        EXPECT_EQ(e.path().filename(), "settings.ini") << "left behind";
}

// Settings kept elsewhere through a link (a dotfiles folder) and kept private stay so; the save
// leaves nothing beside them, and two copies saving at once each use a name of their own.
TEST(Settings, ASaveKeepsTheLinkAndTheModeAndLeavesNothingBehind) {
    SettingsDir d;
    const fs::path dotfiles = d.dir / "dotfiles";
    const fs::path target = dotfiles / "brikfall.ini";
    fs::create_directories(dotfiles);
    fs::create_directories(d.file.parent_path());
    WriteText(target, "volume = 5\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("../dotfiles/brikfall.ini", d.file);

    port::Settings s;
    s.volume = 64;
    std::vector<std::future<bool>> saves;
    saves.reserve(4);
    for (int i = 0; i < 4; ++i)
        saves.push_back(
            std::async(std::launch::async, [&] { return port::SaveSettings(d.file.string(), s); }));
    for (auto& save : saves) EXPECT_TRUE(save.get());

    EXPECT_TRUE(fs::is_symlink(d.file));
    EXPECT_EQ(fs::read_symlink(d.file), "../dotfiles/brikfall.ini");
    EXPECT_EQ(port::LoadSettings(target.string()).volume, 64);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& folder : {dotfiles, d.file.parent_path()})
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_TRUE(e.path() == target || e.path() == d.file) << e.path() << " left behind";
}

// A FIFO in the settings file's place (or a device) is no settings file: one warning, the
// defaults, and no wait for a writer that never comes.
TEST(Settings, AFifoIsNeverWaitedFor) {
    SettingsDir d;
    fs::create_directories(d.file.parent_path());
    ASSERT_EQ(::mkfifo(d.file.c_str(), 0600), 0);
    std::string warning;
    auto load = std::async(std::launch::async,
                           [&] { return Stderr([&] { port::LoadSettings(d.file.string()); }); });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the settings waits on the FIFO";
        // A writer that comes and goes lets the stuck reader end.
        const int fd = ::open(d.file.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    warning = load.get();
    EXPECT_NE(warning.find("not a regular file"), std::string::npos) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    // Nor is it replaced: it is not the game's to remove.
    EXPECT_FALSE(port::SaveSettings(d.file.string(), port::Settings{}));
    EXPECT_TRUE(fs::is_fifo(d.file));
}

// What a save killed before its rename left beside the settings goes at the next start, once it
// is old; other files of the same form stay.
TEST(Settings, AKilledSavesLeftoverGoesAtTheNextStart) {
    SettingsDir d;
    fs::create_directories(d.file.parent_path());
    const fs::path mine = d.file.parent_path() / ".settings.ini.Ab3dE9";
    const fs::path theirs = d.file.parent_path() / ".notes.txt.Ab3dE9";
    for (const fs::path& p : {mine, theirs}) {
        WriteText(p, "volume = 1");
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    port::StartSettings(d.file.string(), {});
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(theirs));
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

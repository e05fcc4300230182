// The window's settings menu, without SDL: what each key does on each line and the line of
// settings.ini it writes; the new settings' own lines; and the Pictures folder the desktop names.
#include "frontend/sdl/settings_menu.h"
#include "port/port_pictures.h"
#include "port/port_settings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsMenu, EachActionChangesItsSettingAndWritesIt) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("menu-" + std::to_string(::getpid()))).string();
    const std::string path = dir + "/brikfall/settings.ini";
    struct Case {
        menu::Item item;
        menu::Key key;
        const char* line; // in settings.ini afterwards
    };
    const Case cases[] = {
        {menu::Item::Volume, menu::Key::Left, "volume = 90"},
        {menu::Item::Volume, menu::Key::Right, "volume = 100"}, // never above 100
        {menu::Item::Mute, menu::Key::Enter, "mute = on"},
        {menu::Item::FullScreen, menu::Key::Right, "fullscreen = on"},
        {menu::Item::Scaling, menu::Key::Right, "scaling = whole"},
        {menu::Item::Scaling, menu::Key::Left, "scaling = stretch"},
        {menu::Item::Present, menu::Key::Right, "present = gpu"},
        {menu::Item::Present, menu::Key::Left, "present = surface"},
        {menu::Item::Gamepad, menu::Key::Enter, "gamepad = off"},
        {menu::Item::PauseUnfocused, menu::Key::Left, "pause_unfocused = off"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        port::StartSettings(path, {});
        menu::State state;
        menu::Values values; // the defaults
        state.selected = static_cast<int>(c.item);
        const menu::Values before = values;
        const menu::Effect effect = menu::Press(state, values, c.key);
        const std::string line = c.line;
        SCOPED_TRACE(line);
        if (line == "volume = 100") {
            // Already at the top: nothing changes, and the file keeps its default.
            EXPECT_EQ(values, before);
        }
        ASSERT_TRUE(effect.changed.has_value());
        EXPECT_EQ(*effect.changed, c.item);
        EXPECT_FALSE(effect.close);
        EXPECT_EQ(menu::SettingKey(c.item), line.substr(0, line.find(' ')));
        menu::Remember(c.item, values);
        if (line != "volume = 100") {
            EXPECT_NE(ReadFile(path).find(line + "\n"), std::string::npos);
        }
        // What the file now says is what the next start reads.
        const menu::Values again = [&] {
            port::StartSettings(path, {});
            const port::Settings& s = port::ActiveSettings();
            return menu::Values{s.volume,  s.mute,    s.fullscreen,    s.scaling,
                                s.present, s.gamepad, s.pauseUnfocused};
        }();
        EXPECT_EQ(again, values);
    }
    std::filesystem::remove_all(dir);
    port::StartSettings("", {});
}

TEST(SettingsMenu, MovingClosingAndTheFoldersPageWriteNothing) {
    menu::State state;
    menu::Values values;
    const menu::Values before = values;
    struct Case {
        menu::Key key;
        int selectedAfter;
        bool close, folders;
    };
    const Case cases[] = {
        {menu::Key::Up, menu::kItems - 1, false, false}, // wraps to the last line
        {menu::Key::Down, 0, false, false},
        {menu::Key::Down, 1, false, false},
        {menu::Key::Up, 0, false, false},
        {menu::Key::Back, 0, true, false},
    };
    for (const Case& c : cases) {
        const menu::Effect e = menu::Press(state, values, c.key);
        EXPECT_EQ(state.selected, c.selectedAfter);
        EXPECT_EQ(e.close, c.close);
        EXPECT_FALSE(e.changed);
    }
    state.selected = static_cast<int>(menu::Item::Folders);
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Enter).changed);
    EXPECT_TRUE(state.folders);
    const layer::Menu page = menu::View(state, values, {"player folder: ~/x", "screenshots: ~/y"});
    EXPECT_EQ(page.lines.size(), 2u);
    // Any key leaves the page, even the one that would close the menu.
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Back).close);
    EXPECT_FALSE(state.folders);
    state.selected = static_cast<int>(menu::Item::Close);
    EXPECT_TRUE(menu::Press(state, values, menu::Key::Enter).close);
    EXPECT_EQ(values, before);
    EXPECT_EQ(menu::SettingKey(menu::Item::Folders), "");
    const layer::Menu m = menu::View(menu::State{}, values, {});
    EXPECT_EQ(m.lines.size(), static_cast<std::size_t>(menu::kItems));
    EXPECT_EQ(m.lines[0], "Volume: 100 %");
}

TEST(SettingsMenu, TodaysChallengeStartsOnlyWithAHallSet) {
    menu::State state;
    state.selected = static_cast<int>(menu::Item::Challenge);
    menu::Values values;
    const auto line = [&] {
        return menu::View(state, values, {}).lines[static_cast<std::size_t>(state.selected)];
    };
    // Without a hall the line says how to set one, and Enter asks nothing of anyone.
    EXPECT_NE(line().find("set hall = URL"), std::string::npos) << line();
    menu::Effect e = menu::Press(state, values, menu::Key::Enter);
    EXPECT_FALSE(e.challenge);
    EXPECT_FALSE(e.close);
    values.hallSet = true;
    EXPECT_EQ(line().find("set hall"), std::string::npos) << line();
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Left).challenge);
    e = menu::Press(state, values, menu::Key::Enter);
    EXPECT_TRUE(e.challenge);
    EXPECT_TRUE(e.close);
    EXPECT_FALSE(e.changed);
    EXPECT_EQ(menu::SettingKey(menu::Item::Challenge), "");
}

TEST(SettingsFile, NewKeysReadAndWrittenAndBadOnesNamed) {
    std::vector<std::string> problems;
    const port::Settings s = port::ParseSettings("scaling = Whole\npause_unfocused = off\n"
                                                 "window@1920x1080 = 1200x900\n"
                                                 "window@1280x1024 = 960x720\n"
                                                 "window@1920x1080 = 1440x1080\n"
                                                 "scaling = blurry\nwindow@0x5 = 400x300\n"
                                                 "window@1280x1024 = 10x10\n",
                                                 problems);
    EXPECT_EQ(s.scaling, "whole");
    EXPECT_FALSE(s.pauseUnfocused);
    ASSERT_EQ(s.displayWindows.size(), 2u); // the later line for a display wins
    EXPECT_EQ(s.displayWindows[1], (port::DisplayWindow{1920, 1080, 1440, 1080}));
    EXPECT_EQ(problems.size(), 3u);
    std::vector<std::string> none;
    EXPECT_EQ(port::ParseSettings(port::SerialiseSettings(s), none), s);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(port::Settings{}.pauseUnfocused); // on unless the player turns it off
}

TEST(PicturesFolder, ReadFromTheDesktopsUserDirsFile) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/p/Pictures"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"",
         "/home/p/Bilder"},
        {"XDG_PICTURES_DIR=\"/data/photos/\"\n", "/data/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""}, // the home folder itself: no Pictures folder
        {"XDG_PICTURES_DIR=\"relative/pics\"\n", ""},
        {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/never closed\n", ""},
        {"  XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/p/b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port::PicturesFromUserDirs(c.text, "/home/p"), c.expected) << c.text;
}

} // namespace

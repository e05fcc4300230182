// The window's settings menu, without SDL: what each key does on each line and the line of
// settings.ini it writes; the new settings' own lines; and the Pictures folder the desktop names.
#include "frontend/sdl/settings_menu.h"
#include "port/port_pictures.h"
#include "port/port_settings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

// Drives the settings menu as plain data, with no window. Press takes the menu state, the values
// and a key, alters the first two in place and returns an effect that says which item changed and
// whether to close or start the challenge; View turns the same state and values into lines of
// text. Saving is a separate step: the caller hands a changed item to Remember, which updates the
// settings file named earlier to StartSettings. Those active settings are shared by the whole
// process, so StartSettings must come before ActiveSettings and Remember. The remaining tests
// parse settings and folder texts held in memory.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsMenu, EachKeyChangesWhatThePlayerSeesAndWhatTheFileHolds) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("menu-" + std::to_string(::getpid()))).string();
    const std::string path = dir + "/brikfall/settings.ini";
    struct Case {
        menu::Item item;
        menu::Key key;
        bool changes;      // whether the key does anything on that line
        const char* shown; // the line afterwards
        const char* line;  // in settings.ini afterwards; null: nothing written
    };
    // Each case starts from the defaults, so the rows do not build on one another. Volume moves in
    // steps of 10 from 100. Scaling starts at sharp: Right and Enter both go on to whole, while
    // Left goes to stretch. A change can be reported without a line being written, as with Right
    // at full volume.
    const Case cases[] = {
        {menu::Item::Volume, menu::Key::Left, true, "Volume: 90 %", "volume = 90"},
        // Already at the top: the line says so and nothing new is written.
        {menu::Item::Volume, menu::Key::Right, true, "Volume: 100 %", nullptr},
        {menu::Item::Volume, menu::Key::Enter, false, "Volume: 100 %", nullptr},
        {menu::Item::Mute, menu::Key::Enter, true, "Sound: muted", "mute = on"},
        {menu::Item::FullScreen, menu::Key::Right, true, "Full screen: on", "fullscreen = on"},
        {menu::Item::Scaling, menu::Key::Right, true, "Scaling: whole multiples",
         "scaling = whole"},
        {menu::Item::Scaling, menu::Key::Enter, true, "Scaling: whole multiples",
         "scaling = whole"},
        {menu::Item::Scaling, menu::Key::Left, true, "Scaling: stretched to the window",
         "scaling = stretch"},
        {menu::Item::Present, menu::Key::Right, true,
         "Drawing (from the next start): graphics card", "present = gpu"},
        {menu::Item::Present, menu::Key::Left, true,
         "Drawing (from the next start): window surface", "present = surface"},
        {menu::Item::Gamepad, menu::Key::Enter, true, "Gamepad: off", "gamepad = off"},
        {menu::Item::PauseUnfocused, menu::Key::Left, true,
         "Pause when the window loses focus: off", "pause_unfocused = off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Removes the file of the previous case, so StartSettings finds none and the defaults
        // apply.
        std::filesystem::remove_all(dir);
        port::StartSettings(path, {});
        menu::State state;
        menu::Values values = port::ActiveSettings();
        // An item's number is also its line in the menu; the same cast picks the line out of the
        // view below.
        state.selected = static_cast<int>(c.item);
        const menu::Effect effect = menu::Press(state, values, c.key);
        EXPECT_FALSE(effect.close);
        EXPECT_EQ(effect.changed, c.changes ? std::optional(c.item) : std::nullopt);
        EXPECT_EQ(menu::View(state, values, {}).lines[static_cast<std::size_t>(c.item)], c.shown);
        // Press has altered only the values in memory; without this call the file would not
        // follow.
        if (effect.changed) menu::Remember(*effect.changed, values);
        if (c.line == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            const std::string line = c.line;
            // The newline is part of the search so that the value must end there: volume = 90
            // would otherwise also match a longer number.
            EXPECT_NE(ReadFile(path).find(line + "\n"), std::string::npos);
            // The key is the text before the first space, so "volume = 90" gives volume.
            EXPECT_EQ(menu::SettingKey(c.item), line.substr(0, line.find(' ')));
        }
        // What the file now says is what the next start reads.
        port::StartSettings(path, {});
        // Compares the complete settings, so a save that disturbed some other key would fail here
        // too.
        EXPECT_EQ(port::ActiveSettings(), values);
    }
    std::filesystem::remove_all(dir);
    // The active settings outlive this test, so they are started again without the path that was
    // just deleted.
    port::StartSettings("", {});
}

TEST(SettingsMenu, TheMenuOfAFileWithoutTheNewKeysShowsTheirDefaultsAndKeepsThem) {
    // A file from before the newer settings: the menu shows what the game does without them, and
    // the file written after a change holds them.
    std::vector<std::string> problems;
    // Keys that the text lacks take their defaults and are not reported as problems.
    menu::Values values = port::ParseSettings("volume = 40\nmute = on\n", problems);
    EXPECT_TRUE(problems.empty());
    const std::vector<std::string> expected = {
        "Volume: 40 %",
        "Sound: muted",
        "Full screen: off",
        "Scaling: sharp 4:3",
        "Drawing (from the next start): automatic",
        "Gamepad: on",
        "Pause when the window loses focus: on",
        "Today's challenge: set hall = URL in settings.ini",
        "Where your files are...",
        "Back to the game",
    };
    // The whole list is compared, so both the wording and the order of the lines are fixed here; a
    // new item needs its line in this list.
    EXPECT_EQ(menu::View(menu::State{}, values, {}).lines, expected);
    // Every key is written, including those the text did not have and submit, which has no line of
    // its own in the menu.
    EXPECT_EQ(port::SerialiseSettings(values),
              "# brikfall's settings, rewritten by the game when they change.\n"
              "fullscreen = off\nwindow = auto\npresent = auto\nscaling = sharp\n"
              "volume = 40\nmute = on\ngamepad = on\npause_unfocused = on\nhall = none\n"
              "submit = ask\n");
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
    // Selects the line directly, since the way there by arrow keys is covered above.
    state.selected = static_cast<int>(menu::Item::Folders);
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Enter).changed);
    EXPECT_TRUE(state.folders);
    // The page shows the lines handed to View in place of the menu's own, so two lines in give two
    // lines out.
    const layer::Menu page = menu::View(state, values, {"player folder: ~/x", "screenshots: ~/y"});
    EXPECT_EQ(page.lines.size(), 2u);
    // Any key leaves the page, even the one that would close the menu.
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Back).close);
    // Back on this page clears only the folders flag; closing the menu from here takes a further
    // key press.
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
    // Captures by reference and builds the view anew at each call, so it shows the hall as soon as
    // it is set below.
    const auto line = [&] {
        return menu::View(state, values, {}).lines[static_cast<std::size_t>(state.selected)];
    };
    // Without a hall the line says how to set one, and Enter asks nothing of anyone.
    EXPECT_NE(line().find("set hall = URL"), std::string::npos) << line();
    menu::Effect e = menu::Press(state, values, menu::Key::Enter);
    EXPECT_FALSE(e.challenge);
    EXPECT_FALSE(e.close);
    values.hall = "http://127.0.0.1:9";
    EXPECT_EQ(line().find("set hall"), std::string::npos) << line();
    // Left does nothing on this line even with a hall set; Enter is what starts the challenge.
    EXPECT_FALSE(menu::Press(state, values, menu::Key::Left).challenge);
    e = menu::Press(state, values, menu::Key::Enter);
    EXPECT_TRUE(e.challenge);
    // The challenge is asked for through the effect and the menu closes with it, while no setting
    // counts as changed, so there is nothing to save.
    EXPECT_TRUE(e.close);
    EXPECT_FALSE(e.changed);
    EXPECT_EQ(menu::SettingKey(menu::Item::Challenge), "");
}

TEST(SettingsFile, NewKeysReadAndWrittenAndBadOnesNamed) {
    std::vector<std::string> problems;
    // The value Whole is accepted despite its capital. Three lines are bad: the scaling blurry,
    // the display 0x5 and the window 10x10. Each adds one problem and leaves the good value read
    // before it in place, so scaling stays whole.
    const port::Settings s = port::ParseSettings("scaling = Whole\npause_unfocused = off\n"
                                                 "window@1920x1080 = 1200x900\n"
                                                 "window@1280x1024 = 960x720\n"
                                                 "window@1920x1080 = 1440x1080\n"
                                                 "scaling = blurry\nwindow@0x5 = 400x300\n"
                                                 "window@1280x1024 = 10x10\n",
                                                 problems);
    EXPECT_EQ(s.scaling, port::Scaling::Whole);
    EXPECT_FALSE(s.pauseUnfocused);
    ASSERT_EQ(s.displayWindows.size(), 2u); // the later line for a display wins
    // The later size, 1440x1080, replaces 1200x900. The entry is expected at index 1, behind
    // 1280x1024, although this display was named first in the text.
    EXPECT_EQ(s.displayWindows[1], (port::DisplayWindow{1920, 1080, 1440, 1080}));
    EXPECT_EQ(problems.size(), 3u);
    std::vector<std::string> none;
    // Writing the settings out and reading them back must give equal settings, per-display windows
    // included, with no problem reported.
    EXPECT_EQ(port::ParseSettings(port::SerialiseSettings(s), none), s);
    EXPECT_TRUE(none.empty());
}

TEST(PicturesFolder, ReadFromTheDesktopsUserDirsFile) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // $HOME is replaced by the given home folder and a slash at the end is dropped. The path must
    // be absolute and enclosed in double quotes, though the last line may lack its newline. When
    // the key appears twice, the later line counts.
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
    // The home folder is passed in, so the expected paths are the same for whoever runs the test.
    for (const Case& c : cases)
        EXPECT_EQ(port::PicturesFromUserDirs(c.text, "/home/p"), c.expected) << c.text;
}

} // namespace

// The player's settings for the window program: a plain "key = value" file in the player's
// configuration folder, read at start-up and rewritten (atomically) when a setting changes. The
// port's own options override it for one run. The game itself never sees any of this.
#pragma once

#include "pc/pc.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// A window size remembered for one size of display ("window@1920x1080 = 1200x900").
struct DisplayWindow {
    int displayWidth = 0, displayHeight = 0;
    int width = 0, height = 0;
    bool operator==(const DisplayWindow&) const = default;
};
// Enough for every monitor a player is likely to use; the oldest goes first.
constexpr std::size_t kMaxDisplayWindows = 8;

// The choices of a setting; their names in the file and in the window's menu are in
// port_settings_table.cpp, beside the table of every setting.
enum class Present { Auto, Gpu, Surface };    // how frames reach the screen
enum class Scaling { Sharp, Whole, Stretch }; // sharp 4:3, whole multiples, all the window
enum class Submit { Ask, On, Off };           // whether a session goes to the hall afterwards

struct Settings {
    bool fullscreen = false;
    int windowWidth = 0, windowHeight = 0;     // 0 x 0: the program's own choice
    std::vector<DisplayWindow> displayWindows; // the player's size on each display, newest last
    Present present = Present::Auto;
    Scaling scaling = Scaling::Sharp;
    int volume = 100; // 0..100, of the speaker's full loudness
    bool mute = false;
    bool gamepad = true;
    bool pauseUnfocused = true; // the game holds still while the window has no focus
    // The hall of fame sessions may be sent to (http:// or https://); none by default: nothing
    // leaves the machine unless the player sets one.
    std::string hall;
    Submit submit = Submit::Ask;
    bool operator==(const Settings&) const = default;
};

// A choice's name as the file writes it ("auto", "sharp", "ask").
std::string_view FileName(Present present);
std::string_view FileName(Scaling scaling);
std::string_view FileName(Submit submit);

// What the command line sets for this run only.
struct SettingsOverride {
    std::optional<bool> fullscreen;
    std::optional<int> windowWidth, windowHeight;
    std::optional<int> volume;
    std::optional<bool> mute;
};

// The smallest window: the screen pixel for pixel, in the 4:3 shape of its monitor.
constexpr int kMinWindowWidth = kScreenWidth;
constexpr int kMinWindowHeight = kScreenWidth * 3 / 4;
constexpr int kMaxWindowSide = 16384;

// The file's text to settings; each line that cannot be used (unknown key, bad value, no "=")
// is skipped and described in problems, the rest still count.
Settings ParseSettings(std::string_view text, std::vector<std::string>& problems);
std::string SerialiseSettings(const Settings& settings);

// Values as the file and the options write them; false when the text is not one.
bool ParseWindowSize(std::string_view text, int& width, int& height);
bool ParseVolume(std::string_view text, int& volume);
// A display's size ("1920x1080"): any positive size up to the largest window side.
bool ParseDisplaySize(std::string_view text, int& width, int& height);
// A hall's address: http:// or https://, then printable characters without spaces or quotes.
bool ParseHallUrl(std::string_view text, std::string& url);

Settings WithOverride(Settings settings, const SettingsOverride& override);

// $XDG_CONFIG_HOME/brikfall/settings.ini, else ~/.config/brikfall/settings.ini; empty when
// neither folder is known (nothing is then read or written).
std::string SettingsPath();

// Reads the file: missing or empty gives the defaults quietly; unreadable, not a regular file (a
// FIFO is never waited for) or with bad lines gives the defaults for what could not be read, and
// one warning on stderr.
Settings LoadSettings(const std::string& path);
// Replaces the file atomically as the game's own files are (pcfile::ReplaceFile: a link keeps its
// target, the file its mode), creating its folder; false when it could not be written.
bool SaveSettings(const std::string& path, const Settings& settings);

// The settings of this run. StartSettings reads the file once; the overrides apply to the run
// only, so what is later remembered never writes them into the file.
void StartSettings(const std::string& path, const SettingsOverride& override);
const Settings& ActiveSettings();
// The window's size was given for this run (--window): it wins over any remembered size.
bool WindowSizeOverridden();
// The player's own changes in the window, kept for the next start.
void RememberFullScreen(bool on);
void RememberWindowSize(int width, int height);
// The window's size on a display of this size; 0 x 0 when none is known for it.
void RememberWindowSizeFor(int displayWidth, int displayHeight, int width, int height);
DisplayWindow WindowSizeFor(int displayWidth, int displayHeight);
// The settings menu's changes, in force at once and kept: the setting of that key (a row of
// port_settings_table.h) as wanted holds it. A value the file could not read back is not kept; a
// setting the command line overrode is the player's own from now on.
void RememberSetting(std::string_view key, const Settings& wanted);

} // namespace port

// The player's settings for the window program: a plain "key = value" file in the player's
// configuration folder, read at start-up and rewritten (atomically) when a setting changes. The
// port's own options override it for one run. The game itself never sees any of this.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

struct Settings {
    bool fullscreen = false;
    int windowWidth = 0, windowHeight = 0; // 0 x 0: the program's own choice
    std::string present = "auto";          // auto, gpu or surface
    int volume = 100;                      // 0..100, of the speaker's full loudness
    bool mute = false;
    bool gamepad = true;
    // The hall of fame sessions may be sent to (http:// or https://); none by default: nothing
    // leaves the machine unless the player sets one. submit: ask, on or off, after a session.
    std::string hall;
    std::string submit = "ask";
    bool operator==(const Settings&) const = default;
};

// What the command line sets for this run only.
struct SettingsOverride {
    std::optional<bool> fullscreen;
    std::optional<int> windowWidth, windowHeight;
    std::optional<int> volume;
    std::optional<bool> mute;
};

constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;
constexpr int kMaxWindowSide = 16384;

// The file's text to settings; each line that cannot be used (unknown key, bad value, no "=")
// is skipped and described in problems, the rest still count.
Settings ParseSettings(std::string_view text, std::vector<std::string>& problems);
std::string SerialiseSettings(const Settings& settings);

// Values as the file and the options write them; false when the text is not one.
bool ParseWindowSize(std::string_view text, int& width, int& height);
bool ParseVolume(std::string_view text, int& volume);
// A hall's address: http:// or https://, then printable characters without spaces or quotes.
bool ParseHallUrl(std::string_view text, std::string& url);

Settings WithOverride(Settings settings, const SettingsOverride& override);

// $XDG_CONFIG_HOME/brikfall/settings.ini, else ~/.config/brikfall/settings.ini; empty when
// neither folder is known (nothing is then read or written).
std::string SettingsPath();

// Reads the file: missing or empty gives the defaults quietly; unreadable or with bad lines gives
// the defaults for what could not be read, and one warning on stderr.
Settings LoadSettings(const std::string& path);
// Replaces the file atomically, creating its folder; false when it could not be written.
bool SaveSettings(const std::string& path, const Settings& settings);

// The settings of this run. StartSettings reads the file once; the overrides apply to the run
// only, so what is later remembered never writes them into the file.
void StartSettings(const std::string& path, const SettingsOverride& override);
const Settings& ActiveSettings();
// The player's own changes in the window, kept for the next start.
void RememberFullScreen(bool on);
void RememberWindowSize(int width, int height);

} // namespace port

// The player's settings file: parsing, writing, and the settings of this run.
#include "port/port_settings.h"

#include "pc/pc_file_replace.h"
#include "port/port_folders.h"
#include "port/port_key_values.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

// A settings file is a few hundred bytes; anything far bigger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Text fit for a terminal: a garbled file must not write control codes there.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

bool ParseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

bool ParseBool(std::string_view text, bool& value) {
    const std::string v = Lower(text);
    if (v == "on" || v == "yes" || v == "true" || v == "1") {
        value = true;
        return true;
    }
    if (v == "off" || v == "no" || v == "false" || v == "0") {
        value = false;
        return true;
    }
    return false;
}

const char* OnOff(bool b) {
    return b ? "on" : "off";
}

// A display's size: any positive size up to the largest window side.
bool ParseDisplaySize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > kMaxWindowSide || h > kMaxWindowSide) return false;
    width = w;
    height = h;
    return true;
}

// Keeps d as the newest entry for its display, within the limit.
void SetDisplayWindow(Settings& s, const DisplayWindow& d) {
    auto& list = s.displayWindows;
    std::erase_if(list, [&](const DisplayWindow& e) {
        return e.displayWidth == d.displayWidth && e.displayHeight == d.displayHeight;
    });
    list.push_back(d);
    if (list.size() > kMaxDisplayWindows) list.erase(list.begin());
}

// Applies one "key = value" pair; false (with a reason) when it cannot be used.
bool ApplyPair(Settings& s, const std::string& key, std::string_view value, std::string& why) {
    bool ok = true;
    if (key == "fullscreen") {
        ok = ParseBool(value, s.fullscreen);
    } else if (key == "window") {
        int w = 0, h = 0;
        if (Lower(value) == "auto") {
            s.windowWidth = s.windowHeight = 0;
        } else if ((ok = ParseWindowSize(value, w, h))) {
            s.windowWidth = w;
            s.windowHeight = h;
        }
    } else if (key.rfind("window@", 0) == 0) {
        DisplayWindow d;
        ok = ParseDisplaySize(std::string_view(key).substr(7), d.displayWidth, d.displayHeight) &&
             ParseWindowSize(value, d.width, d.height);
        if (ok) SetDisplayWindow(s, d);
    } else if (key == "scaling") {
        const std::string v = Lower(value);
        ok = v == "sharp" || v == "whole" || v == "stretch";
        if (ok) s.scaling = v;
    } else if (key == "pause_unfocused") {
        ok = ParseBool(value, s.pauseUnfocused);
    } else if (key == "present") {
        const std::string v = Lower(value);
        ok = v == "auto" || v == "gpu" || v == "surface";
        if (ok) s.present = v;
    } else if (key == "volume") {
        ok = ParseVolume(value, s.volume);
    } else if (key == "mute") {
        ok = ParseBool(value, s.mute);
    } else if (key == "gamepad") {
        ok = ParseBool(value, s.gamepad);
    } else if (key == "hall") {
        if (Lower(value) == "none" || value.empty())
            s.hall.clear();
        else
            ok = ParseHallUrl(value, s.hall);
    } else if (key == "submit") {
        const std::string v = Lower(value);
        ok = v == "ask" || v == "on" || v == "off";
        if (ok) s.submit = v;
    } else {
        why = "unknown key \"" + ShownText(key) + "\"";
        return false;
    }
    if (!ok) why = "bad value \"" + ShownText(value) + "\" for " + key;
    return ok;
}

void Warn(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "brikfall: warning: settings file %s: %s\n", Printable(path).c_str(),
                 what.c_str());
}

// Creates every missing folder of path's parent.
bool MakeParents(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    return pcfile::MakeFolders(slash == 0 ? "/" : path.substr(0, slash));
}

struct RunSettings {
    std::string path;
    Settings stored; // what the file holds (or will hold)
    SettingsOverride override;
    Settings active;
};

RunSettings& Run() {
    static RunSettings run;
    return run;
}

void Store() {
    RunSettings& r = Run();
    r.active = WithOverride(r.stored, r.override);
    if (r.path.empty() || SaveSettings(r.path, r.stored)) return;
    const std::string why = std::strerror(errno);
    struct stat st {};
    if (::stat(r.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        Warn(r.path, "is not a regular file, not written");
    else
        Warn(r.path, "cannot be written (" + why + ")");
}

} // namespace

bool ParseWindowSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!ParseInt(Trim(text.substr(0, x)), w) || !ParseInt(Trim(text.substr(x + 1)), h))
        return false;
    if (w < kMinWindowWidth || h < kMinWindowHeight || w > kMaxWindowSide || h > kMaxWindowSide)
        return false;
    width = w;
    height = h;
    return true;
}

bool ParseVolume(std::string_view text, int& volume) {
    int v = 0;
    if (!ParseInt(text, v) || v < 0 || v > 100) return false;
    volume = v;
    return true;
}

Settings ParseSettings(std::string_view text, std::vector<std::string>& problems) {
    Settings s;
    for (const KeyValue& pair : SplitKeyValues(text, problems)) {
        std::string why;
        if (!ApplyPair(s, pair.key, pair.value, why))
            problems.push_back("line " + std::to_string(pair.line) + ": " + why);
    }
    return s;
}

std::string SerialiseSettings(const Settings& s) {
    std::string text = "# brikfall's settings, rewritten by the game when they change.\n";
    text += std::string("fullscreen = ") + OnOff(s.fullscreen) + "\n";
    text += "window = " +
            (s.windowWidth > 0 && s.windowHeight > 0
                 ? std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight)
                 : std::string("auto")) +
            "\n";
    for (const DisplayWindow& d : s.displayWindows)
        text += "window@" + std::to_string(d.displayWidth) + "x" + std::to_string(d.displayHeight) +
                " = " + std::to_string(d.width) + "x" + std::to_string(d.height) + "\n";
    text += "present = " + s.present + "\n";
    text += "scaling = " + s.scaling + "\n";
    text += "volume = " + std::to_string(s.volume) + "\n";
    text += std::string("mute = ") + OnOff(s.mute) + "\n";
    text += std::string("gamepad = ") + OnOff(s.gamepad) + "\n";
    text += std::string("pause_unfocused = ") + OnOff(s.pauseUnfocused) + "\n";
    text += "hall = " + (s.hall.empty() ? std::string("none") : s.hall) + "\n";
    text += "submit = " + s.submit + "\n";
    return text;
}

bool ParseHallUrl(std::string_view text, std::string& url) {
    const std::string v(text);
    if (v.size() > 200 || (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)) return false;
    for (char c : v)
        if (c <= ' ' || c > '~' || c == '"' || c == '\'' || c == '\\') return false;
    url = v;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return true;
}

Settings WithOverride(Settings s, const SettingsOverride& o) {
    if (o.fullscreen) s.fullscreen = *o.fullscreen;
    if (o.windowWidth && o.windowHeight) {
        s.windowWidth = *o.windowWidth;
        s.windowHeight = *o.windowHeight;
    }
    if (o.volume) s.volume = *o.volume;
    if (o.mute) s.mute = *o.mute;
    return s;
}

std::string SettingsPath() {
    // Relative values are invalid by the base-directory rules and are passed over.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/brikfall/settings.ini";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/brikfall/settings.ini";
    return {};
}

Settings LoadSettings(const std::string& path) {
    if (path.empty()) return {};
    std::string text, why;
    bool missing = false;
    if (!ReadSmallFile(path, kMaxFileBytes, text, why, missing)) {
        if (!missing)
            Warn(path, (why.rfind("is larger", 0) == 0 ? "is far too large to be settings" : why) +
                           ", defaults used");
        return {};
    }
    std::vector<std::string> problems;
    Settings s = ParseSettings(text, problems);
    if (!problems.empty())
        Warn(path, std::to_string(problems.size()) + " line(s) ignored (" + problems.front() +
                       (problems.size() > 1 ? ", ..." : "") + ")");
    return s;
}

bool SaveSettings(const std::string& path, const Settings& settings) {
    if (path.empty() || !MakeParents(path)) return false;
    const std::string text = SerialiseSettings(settings);
    // The same replace as the game's own files: a temporary name of its own, synced, renamed
    // over the old file; a link keeps its target and the file its permissions.
    return pcfile::ReplaceFile(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void StartSettings(const std::string& path, const SettingsOverride& override) {
    RunSettings& r = Run();
    r.path = path;
    // What a save killed before its rename left beside the file.
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
        const std::array<const char*, 1> names = {path.c_str() + slash + 1};
        pcfile::RemoveLeftoverTempFiles(slash == 0 ? "/" : path.substr(0, slash), names);
    }
    r.stored = LoadSettings(path);
    r.override = override;
    r.active = WithOverride(r.stored, r.override);
}

const Settings& ActiveSettings() {
    return Run().active;
}

bool WindowSizeOverridden() {
    return Run().override.windowWidth.has_value() && Run().override.windowHeight.has_value();
}

void RememberFullScreen(bool on) {
    RunSettings& r = Run();
    // The player's own choice now stands, over what the command line said.
    r.override.fullscreen.reset();
    if (r.stored.fullscreen == on && r.active.fullscreen == on) return;
    r.stored.fullscreen = on;
    Store();
}

void RememberWindowSize(int width, int height) {
    RunSettings& r = Run();
    if (width < kMinWindowWidth || height < kMinWindowHeight || width > kMaxWindowSide ||
        height > kMaxWindowSide)
        return;
    r.override.windowWidth.reset();
    r.override.windowHeight.reset();
    if (r.stored.windowWidth == width && r.stored.windowHeight == height) return;
    r.stored.windowWidth = width;
    r.stored.windowHeight = height;
    Store();
}

void RememberWindowSizeFor(int displayWidth, int displayHeight, int width, int height) {
    RunSettings& r = Run();
    if (displayWidth <= 0 || displayHeight <= 0 || displayWidth > kMaxWindowSide ||
        displayHeight > kMaxWindowSide || width < kMinWindowWidth || height < kMinWindowHeight ||
        width > kMaxWindowSide || height > kMaxWindowSide)
        return;
    r.override.windowWidth.reset();
    r.override.windowHeight.reset();
    const DisplayWindow d{displayWidth, displayHeight, width, height};
    if (!r.stored.displayWindows.empty() && r.stored.displayWindows.back() == d) return;
    SetDisplayWindow(r.stored, d);
    Store();
}

DisplayWindow WindowSizeFor(int displayWidth, int displayHeight) {
    for (const DisplayWindow& d : Run().active.displayWindows)
        if (d.displayWidth == displayWidth && d.displayHeight == displayHeight) return d;
    return {};
}

void RememberVolume(int volume) {
    RunSettings& r = Run();
    r.override.volume.reset();
    if (volume < 0 || volume > 100 || (r.stored.volume == volume && r.active.volume == volume))
        return;
    r.stored.volume = volume;
    Store();
}

void RememberMute(bool on) {
    RunSettings& r = Run();
    r.override.mute.reset();
    if (r.stored.mute == on && r.active.mute == on) return;
    r.stored.mute = on;
    Store();
}

void RememberPresent(const std::string& present) {
    RunSettings& r = Run();
    if ((present != "auto" && present != "gpu" && present != "surface") ||
        r.stored.present == present)
        return;
    r.stored.present = present;
    Store();
}

void RememberScaling(const std::string& scaling) {
    RunSettings& r = Run();
    if ((scaling != "sharp" && scaling != "whole" && scaling != "stretch") ||
        r.stored.scaling == scaling)
        return;
    r.stored.scaling = scaling;
    Store();
}

void RememberGamepad(bool on) {
    RunSettings& r = Run();
    if (r.stored.gamepad == on) return;
    r.stored.gamepad = on;
    Store();
}

void RememberPauseUnfocused(bool on) {
    RunSettings& r = Run();
    if (r.stored.pauseUnfocused == on) return;
    r.stored.pauseUnfocused = on;
    Store();
}

} // namespace port

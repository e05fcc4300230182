// The player's settings file: parsing, writing, and the settings of this run.
#include "port/port_settings.h"

#include "port/port_folders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

// A settings file is a few hundred bytes; anything far bigger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxShownBytes = 40;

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

// A piece of the file, shortened.
std::string Shown(std::string_view s) {
    std::string out = Printable(s.substr(0, kMaxShownBytes));
    if (s.size() > kMaxShownBytes) out += "...";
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
        why = "unknown key \"" + Shown(key) + "\"";
        return false;
    }
    if (!ok) why = "bad value \"" + Shown(value) + "\" for " + key;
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
    if (!r.path.empty() && !SaveSettings(r.path, r.stored))
        Warn(r.path, std::string("cannot be written (") + std::strerror(errno) + ")");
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
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problems.push_back(where + "not \"key = value\"");
            continue;
        }
        std::string why;
        if (!ApplyPair(s, Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)), why))
            problems.push_back(where + why);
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
    text += "present = " + s.present + "\n";
    text += "volume = " + std::to_string(s.volume) + "\n";
    text += std::string("mute = ") + OnOff(s.mute) + "\n";
    text += std::string("gamepad = ") + OnOff(s.gamepad) + "\n";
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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        if (errno != ENOENT)
            Warn(path, std::string("cannot be read (") + std::strerror(errno) + "), defaults used");
        return {};
    }
    std::string text(kMaxFileBytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) {
        Warn(path, "cannot be read, defaults used");
        return {};
    }
    if (got > kMaxFileBytes) {
        Warn(path, "is far too large to be settings, defaults used");
        return {};
    }
    text.resize(got);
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
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        std::remove(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

void StartSettings(const std::string& path, const SettingsOverride& override) {
    RunSettings& r = Run();
    r.path = path;
    r.stored = LoadSettings(path);
    r.override = override;
    r.active = WithOverride(r.stored, r.override);
}

const Settings& ActiveSettings() {
    return Run().active;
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

} // namespace port

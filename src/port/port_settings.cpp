// The player's settings file: parsing, writing, and the settings of this run.
#include "port/port_settings.h"

#include "pc/pc_file_replace.h"
#include "port/port_folders.h"
#include "port/port_key_values.h"
#include "port/port_settings_table.h"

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

// The result points into the caller's characters, so it lives only as long as they do. '\r' counts
// as blank, which lets text with CRLF line ends parse.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Text fit for a terminal: a garbled file must not write control codes there.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

// Takes the whole text or fails: from_chars skips no leading space and accepts no "+", an overflow
// sets ec, and "12px" stops before end. In that last case value has already been set to 12, so
// callers parse into locals and copy them out only on success.
bool ParseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// Applies one "key = value" pair; false (with a reason) when it cannot be used.
bool ApplyPair(Settings& s, const std::string& key, std::string_view value, std::string& why) {
    const SettingRow* row = FindSetting(key);
    if (row == nullptr) {
        why = "unknown key \"" + ShownText(key) + "\"";
        return false;
    }
    // The full key goes along because a "window@" row reads the display's size out of it; the rows
    // for a single field ignore it.
    if (row->read(s, key, value)) return true;
    why = "bad value \"" + ShownText(value) + "\" for " + key;
    return false;
}

void Warn(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "brikfall: warning: settings file %s: %s\n", Printable(path).c_str(),
                 what.c_str());
}

// Creates every missing folder of path's parent.
bool MakeParents(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    // For a file directly under the root, slash is 0 and the substring would be empty, so "/" is
    // named instead.
    return pcfile::MakeFolders(slash == 0 ? "/" : path.substr(0, slash));
}

// stored and active are kept apart so that a command-line value can rule this run without reaching
// the file: SaveSettings is only ever given stored, and active is worked out again from stored and
// override.
struct RunSettings {
    std::string path;
    Settings stored; // what the file holds (or will hold)
    SettingsOverride override;
    Settings active;
};

// The static is built on first use and shared by all the functions below. Access to it takes no
// lock.
RunSettings& Run() {
    static RunSettings run;
    return run;
}

void Store() {
    RunSettings& r = Run();
    // Done before the save, so a change is in force for this run even when there is no path or the
    // write fails.
    r.active = WithOverride(r.stored, r.override);
    if (r.path.empty() || SaveSettings(r.path, r.stored)) return;
    // The reason is copied before stat, which may overwrite errno.
    const std::string why = std::strerror(errno);
    struct stat st {};
    if (::stat(r.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        Warn(r.path, "is not a regular file, not written");
    else
        Warn(r.path, "cannot be written (" + why + ")");
}

} // namespace

// Blanks around each number are allowed, so "1200 x 900" reads like "1200x900". width and height
// are written only after both numbers pass the range check; on failure the caller's values are
// untouched.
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

// Stricter in form than ParseWindowSize, as blanks beside the "x" are refused, but looser in
// range: a side of 1 is accepted, because this describes a display and not a window.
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

bool ParseVolume(std::string_view text, int& volume) {
    int v = 0;
    if (!ParseInt(text, v) || v < 0 || v > 100) return false;
    volume = v;
    return true;
}

Settings ParseSettings(std::string_view text, std::vector<std::string>& problems) {
    Settings s;
    // Pairs are applied in file order, so a later line for the same key wins. The rows' read
    // functions write only on success; a bad value therefore leaves the default, or an earlier
    // good value, in place.
    for (const KeyValue& pair : SplitKeyValues(text, problems)) {
        std::string why;
        if (!ApplyPair(s, pair.key, pair.value, why))
            problems.push_back("line " + std::to_string(pair.line) + ": " + why);
    }
    return s;
}

std::string SerialiseSettings(const Settings& s) {
    std::string text = "# brikfall's settings, rewritten by the game when they change.\n";
    // Lines come out in the table's order. A row may give several lines or none, as "window@" does
    // with one for each remembered display.
    for (const SettingRow& row : SettingRows()) text += row.write(s, row.key);
    return text;
}

// url is assigned only once the whole text has passed, so a refused address leaves the old one
// standing. Non-ASCII bytes are refused by the character test, and slashes at the end are cut, so
// spellings that differ only there are stored alike.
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
    // The size counts only as a pair; a lone width or height in the override is ignored, so it is
    // never mixed with a stored side.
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
        // A missing file is normal on a first start and stays quiet. Other failures warn, and the
        // caller gets defaults either way.
        if (!missing)
            Warn(path, (why.rfind("is larger", 0) == 0 ? "is far too large to be settings" : why) +
                           ", defaults used");
        return {};
    }
    std::vector<std::string> problems;
    Settings s = ParseSettings(text, problems);
    // However many lines are bad, one warning is printed: it gives their number and quotes only
    // the first.
    if (!problems.empty())
        Warn(path, std::to_string(problems.size()) + " line(s) ignored (" + problems.front() +
                       (problems.size() > 1 ? ", ..." : "") + ")");
    return s;
}

bool SaveSettings(const std::string& path, const Settings& settings) {
    // The folder must exist before ReplaceFile can put a file in it, so a failure to make it ends
    // the save here.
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
        // The name points into path's own buffer, just past the last slash, and is valid because
        // path outlives the call.
        const std::array<const char*, 1> names = {path.c_str() + slash + 1};
        pcfile::RemoveLeftoverTempFiles(slash == 0 ? "/" : path.substr(0, slash), names);
    }
    // The file is read before the override is laid over it, so stored holds the file's values
    // alone.
    r.stored = LoadSettings(path);
    r.override = override;
    r.active = WithOverride(r.stored, r.override);
}

const Settings& ActiveSettings() {
    return Run().active;
}

bool WindowSizeOverridden() {
    // Becomes false once RememberWindowSize or RememberWindowSizeFor accepts a size, since both
    // clear these two fields; the same goes for RememberSetting with a window row.
    return Run().override.windowWidth.has_value() && Run().override.windowHeight.has_value();
}

void RememberSetting(std::string_view key, const Settings& wanted) {
    RunSettings& r = Run();
    const SettingRow* row = FindSetting(key);
    if (row == nullptr) return;
    // The player's own choice now stands, over what the command line said.
    if (row->release != nullptr) row->release(r.override);
    // Only what the file can hold and read back is kept.
    Settings check;
    std::vector<std::string> problems;
    // Only this row's fields are copied into check; the rest stay default, so the written text can
    // be parsed and compared alone. A volume of 150 would be written as "volume = 150", refused by
    // ParseVolume and reported in problems, and so never reach stored.
    row->take(check, wanted);
    if (!row->same(ParseSettings(row->write(check, row->key), problems), check) ||
        !problems.empty())
        return;
    // Both must match before the save is skipped. With 50 stored and 80 from the command line,
    // choosing 50 leaves stored equal but active still at 80, so Store must run to bring active to
    // 50.
    if (row->same(r.stored, wanted) && row->same(r.active, wanted)) return;
    row->take(r.stored, wanted);
    Store();
}

void RememberFullScreen(bool on) {
    // The other fields of wanted are defaults and do no harm, because the row's take copies
    // fullscreen alone.
    Settings wanted;
    wanted.fullscreen = on;
    RememberSetting("fullscreen", wanted);
}

void RememberWindowSize(int width, int height) {
    RunSettings& r = Run();
    // A size outside the limits is dropped before anything changes, so the override survives it
    // too. ParseWindowSize has the same limits, so what is stored here can be read back.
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
    // Only the newest entry is compared. The same size chosen again on a display further up the
    // list is still stored, because it moves that display to the end, away from being dropped
    // first.
    if (!r.stored.displayWindows.empty() && r.stored.displayWindows.back() == d) return;
    KeepDisplayWindow(r.stored, d);
    Store();
}

DisplayWindow WindowSizeFor(int displayWidth, int displayHeight) {
    // KeepDisplayWindow leaves one entry for a display size, so the first match is the only one.
    for (const DisplayWindow& d : Run().active.displayWindows)
        if (d.displayWidth == displayWidth && d.displayHeight == displayHeight) return d;
    return {};
}

} // namespace port

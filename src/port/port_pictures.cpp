// The screenshots' folder: see port_pictures.h.
#include "port/port_pictures.h"

#include "pc/pc_folders.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace port {

namespace {

// A user-dirs.dirs file is a dozen short lines; anything far bigger is not one.
constexpr std::size_t kMaxUserDirsBytes = 16 * 1024;

std::string ReadSmallFile(const std::string& path) {
    // The deleter runs only for a non-null pointer, so a failed open returns empty text with
    // nothing to close, and each later return closes the file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return {};
    // One byte more than the limit is asked for: 16384 bytes read is still a whole file, while
    // 16385 means it is too big, and it is dropped rather than parsed cut short.
    std::string text(kMaxUserDirsBytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), f.get());
    if (got > kMaxUserDirsBytes) return {};
    text.resize(got);
    return text;
}

std::string Home() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? home : "";
}

} // namespace

std::string PicturesFromUserDirs(std::string_view text, const std::string& home) {
    std::string found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without a newline gives npos here, and substr then takes all that remains.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        // The value is quoted; the file's own format allows only "$HOME/..." or an absolute path.
        if (line.size() < 2 || line.front() != '"') continue;
        const std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view value = line.substr(1, close - 1);
        std::string path;
        // With home "/home/u", "$HOME/Pictures" keeps the part after its first five characters and
        // becomes "/home/u/Pictures". Without a known home the entry is skipped, so an earlier
        // usable one still stands.
        if (value.substr(0, 5) == "$HOME") {
            if (home.empty()) continue;
            path = home + std::string(value.substr(5));
        } else {
            path = std::string(value);
        }
        if (path.empty() || path.front() != '/') continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // An entry naming the home folder clears what an earlier line gave, unlike an unusable
        // line, which leaves it alone.
        found = path == home ? std::string() : path; // the last entry counts, as in a shell
    }
    return found;
}

std::string PicturesFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') return pictures;
    const std::string home = Home();
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else if (!home.empty())
        config = home + "/.config";
    if (config.empty()) return {};
    // A missing or oversized file reads as empty text, which names no folder, so the caller gets
    // an empty string in that case too.
    return PicturesFromUserDirs(ReadSmallFile(config + "/user-dirs.dirs"), home);
}

std::string ScreenshotFolder() {
    const std::string pictures = PicturesFolder();
    if (pictures.empty()) return pcfile::PlayerDir();
    return pictures + "/brikfall";
}

} // namespace port

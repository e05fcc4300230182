// The browser build as static files: a request's path names a file inside the folder or
// nothing, whatever its dots, slashes or links.
#include "server/server_play.h"

#include "port/port_key_values.h"
#include "server/server_format.h"
#include "server/server_router.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace server {
namespace {

namespace fs = std::filesystem;

// The largest file of the build is the game's data or WebAssembly, a few MB.
constexpr std::uintmax_t kMaxPlayFile = 64u << 20;
// The page has a score of files; the manifest's limits leave room for many more.
constexpr std::size_t kMaxManifestBytes = 64 * 1024;
constexpr std::size_t kMaxManifestNames = 1000;

bool HoldsPage(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "index.html", ec);
}

// Only plain names: letters, digits, '-', '_', '.', no leading dot (so no '..', no hidden file).
bool PlainSegment(const std::string& s) {
    if (s.empty() || s.size() > 100 || s[0] == '.') return false;
    for (const char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

void NotHere(Response& res, const std::string& why) {
    res.status = 404;
    res.SetContent("<!DOCTYPE html><html lang=\"en\"><title>Not found</title><p>" + why +
                       " <a href=\"/\">The hall of fame</a></p></html>",
                   "text/html; charset=utf-8");
}

} // namespace

std::string DefaultPlayDir(const std::string& self) {
    std::error_code ec;
    const fs::path bin = fs::path(self).parent_path();
    for (const fs::path& dir :
         {bin / ".." / "share" / "brikfall-server" / "web",
          bin / ".." / "share" / "brikfall" / "web", bin / ".." / "build-web"})
        if (HoldsPage(dir)) return fs::weakly_canonical(dir, ec).string();
    return "";
}

bool ParsePlayManifest(std::string_view text, std::set<std::string>& names, std::string& why) {
    names.clear();
    bool ok = true;
    port::ForEachLine(text, [&](int number, std::string_view line) {
        if (line.empty()) return true;
        bool plain = line.size() <= 200;
        for (std::size_t at = 0; plain;) {
            const std::size_t slash = line.find('/', at);
            plain = PlainSegment(std::string(line.substr(at, slash - at)));
            if (slash == std::string_view::npos) break;
            at = slash + 1;
        }
        if (!plain) {
            why = "line " + std::to_string(number) + " is not a file's name: \"" +
                  port::ShownText(line) + "\"";
            return ok = false;
        }
        if (names.size() == kMaxManifestNames) {
            why = "more than " + std::to_string(kMaxManifestNames) + " names";
            return ok = false;
        }
        names.emplace(line);
        return true;
    });
    return ok;
}

bool ReadPlayManifest(const std::string& dir, std::set<std::string>& names, std::string& why) {
    std::string text;
    bool missing = false;
    if (!port::ReadSmallFile(dir + "/" + kPlayManifest, kMaxManifestBytes, text, why, missing))
        return false;
    return ParsePlayManifest(text, names, why);
}

std::string PlayFile(const std::string& dir, const std::set<std::string>& names,
                     const std::string& path) {
    const std::string name = path.empty() ? "index.html" : path;
    if (dir.empty() || names.count(name) == 0) return "";
    fs::path file = dir;
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t slash = name.find('/', at);
        const std::string segment =
            name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!PlainSegment(segment)) return "";
        file /= segment;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    // A link inside the folder may point anywhere: what it names must be inside too.
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    const fs::path root = fs::canonical(dir, ec);
    std::string r = real.string();
    const std::string base = root.string() + "/";
    if (ec || r.compare(0, base.size(), base) != 0 || !fs::is_regular_file(real, ec)) return "";
    const std::uintmax_t size = fs::file_size(real, ec);
    if (ec || size > kMaxPlayFile) return "";
    return r;
}

std::string PlayContentType(const std::string& name) {
    static const std::array<std::pair<const char*, const char*>, 10> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const std::string ext = fs::path(name).extension().string();
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

void ServePlay(Router& svr, const std::string& folder) {
    // Only the page's own files are served, never the rest of a build folder (its cache,
    // libraries, benchmarks): those its manifest lists, read once here.
    std::set<std::string> names;
    std::string why;
    std::string dir = folder;
    if (!dir.empty() && !ReadPlayManifest(dir, names, why)) {
        Log("kind=play-error dir=" + Json(dir) + " reason=" +
            Json(std::string(kPlayManifest) + " " + why + ": nothing is served under /play/"));
        dir.clear();
    }
    svr.Get("/play", [](const Request&, Response& res) { res.Redirect("/play/"); });
    svr.Get(R"(/play/(.*))", [dir, names](const Request& req, Response& res) {
        if (dir.empty())
            return NotHere(res, "The browser version of the game is not installed on this "
                                "server, so runs cannot be watched here; download a run's "
                                "recording and play it with <code>brikfall --replay FILE</code>.");
        const fs::path real = PlayFile(dir, names, req.matches[1]);
        if (real.empty()) return NotHere(res, "Not found.");
        std::ifstream in(real, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) return NotHere(res, "Not found.");
        // The page's own service worker keeps its files; the server has them checked each time.
        res.SetHeader("Cache-Control", "no-cache");
        res.SetHeader("X-Content-Type-Options", "nosniff");
        res.SetContent(bytes, PlayContentType(real.filename().string()));
    });
}

} // namespace server

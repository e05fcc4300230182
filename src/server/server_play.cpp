// The browser build as static files: a request's path names a file inside the folder or
// nothing, whatever its dots, slashes or links.
#include "server/server_play.h"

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
         {bin / ".." / "share" / "brikfall" / "web", bin / ".." / "build-web"})
        if (HoldsPage(dir)) return fs::weakly_canonical(dir, ec).string();
    return "";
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

void ServePlay(Router& svr, const std::string& dir) {
    svr.Get("/play", [](const Request&, Response& res) { res.Redirect("/play/"); });
    svr.Get(R"(/play/(.*))", [dir](const Request& req, Response& res) {
        if (dir.empty())
            return NotHere(res, "The browser version of the game is not installed on this "
                                "server, so runs cannot be watched here; download a run's "
                                "recording and play it with <code>brikfall --replay FILE</code>.");
        std::string rest = req.matches[1];
        if (rest.empty()) rest = "index.html";
        fs::path file = dir;
        std::size_t at = 0;
        while (at <= rest.size()) {
            const std::size_t slash = rest.find('/', at);
            const std::string segment =
                rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            if (!PlainSegment(segment)) return NotHere(res, "Not found.");
            file /= segment;
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        // A link inside the folder may point anywhere: what it names must be inside too.
        std::error_code ec;
        const fs::path real = fs::canonical(file, ec);
        const fs::path root = fs::canonical(dir, ec);
        const std::string r = real.string(), base = root.string() + "/";
        if (ec || r.compare(0, base.size(), base) != 0 || !fs::is_regular_file(real, ec))
            return NotHere(res, "Not found.");
        const std::uintmax_t size = fs::file_size(real, ec);
        if (ec || size > kMaxPlayFile) return NotHere(res, "Not found.");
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

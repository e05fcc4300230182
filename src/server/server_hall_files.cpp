/*
 * Serves the title picture and stylesheet under /hall/ and builds their page links, taking the v
 * value and the ETag from the same tag function so that the two agree.
 */
#include "server/server_hall_files.h"
#include "server/server_router.h"

namespace server {
namespace {

// A year: the pages ask for another tag when a file changes.
constexpr const char* kLongCache = "public, max-age=31536000, immutable";

void ServeFile(Router& svr, const std::string& path, std::string_view body, std::string_view tag,
               const std::string& type) {
    // body is captured as a view and copied for each answer, so its bytes must outlive the route.
    // HTTP wants an ETag in double quotes.
    svr.Get(path,
            [body, etag = "\"" + std::string(tag) + "\"", type](const Request&, Response& res) {
                res.SetHeader("Cache-Control", kLongCache);
                res.SetHeader("ETag", etag);
                res.SetContent(std::string(body), type);
            });
}

} // namespace

std::string HallTitleLink() {
    return "/hall/title.png?v=" + std::string(HallTitleTag());
}

std::string HallStylesheetLink() {
    return "/hall/hall.css?v=" + std::string(HallStylesheetTag());
}

void ServeHallFiles(Router& svr) {
    ServeFile(svr, "/hall/title.png", HallTitlePng(), HallTitleTag(), "image/png");
    ServeFile(svr, "/hall/hall.css", HallStylesheet(), HallStylesheetTag(),
              "text/css; charset=utf-8");
}

} // namespace server

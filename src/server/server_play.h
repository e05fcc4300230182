// The browser version of the game under /play/, so that a run's Watch link plays its recording
// in the page, and the page learns it is served by a hall (GET /api/v1/hall).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace server {

class Router;

// The folder of the browser build to serve when none is given: the server package's
// (share/brikfall-server/web beside the program's folder), the game's (share/brikfall/web), else
// build-web beside the build folder the program is in; empty when none holds the page.
std::string DefaultPlayDir(const std::string& self);

// The list of the page's own files the browser build writes beside them: one name a line,
// relative to the folder.
inline constexpr const char* kPlayManifest = "play-files.txt";

// The names of the manifest's text: plain names (letters, digits, '-', '_', '.', no leading dot)
// joined by '/'; blank lines skipped. False with why at the first line that is not one, or when
// there are too many.
bool ParsePlayManifest(std::string_view text, std::set<std::string>& names, std::string& why);

// The manifest of dir, read once at start: false with why (logged) when it is missing or bad,
// and then nothing is served.
bool ReadPlayManifest(const std::string& dir, std::set<std::string>& names, std::string& why);

// The file a request's path (after /play/, "" for the page) names: listed in the manifest, and
// still a regular file inside dir once its links are followed, of at most the size served.
// Empty when it is none of these.
std::string PlayFile(const std::string& dir, const std::set<std::string>& names,
                     const std::string& path);

// Serves the page's files of dir, those of its manifest, under /play/ (no listing). With an
// empty dir or no manifest, /play/ answers 404 with a page that says the browser version is not
// installed.
void ServePlay(Router& svr, const std::string& dir);

// The content type of a file name by its extension.
std::string PlayContentType(const std::string& name);

} // namespace server

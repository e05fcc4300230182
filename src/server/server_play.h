// The browser version of the game under /play/, so that a run's Watch link plays its recording
// in the page, and the page learns it is served by a hall (GET /api/v1/hall).
#pragma once

#include <string>

namespace server {

class Router;

// The folder of the browser build to serve when none is given: the installed one
// (share/brikfall/web beside the program's folder), else build-web beside the build folder the
// program is in; empty when neither holds the page.
std::string DefaultPlayDir(const std::string& self);

// Serves the files of dir under /play/ (only regular files inside it; no listing). With an empty
// dir, /play/ answers 404 with a page that says the browser version is not installed.
void ServePlay(Router& svr, const std::string& dir);

// The content type of a file name by its extension.
std::string PlayContentType(const std::string& name);

} // namespace server

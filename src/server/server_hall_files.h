// The hall's own files for its pages: the game's title picture and the stylesheet in the game's
// colours, built into the program (cmake/embed_hall.cmake) and served under /hall/.
#pragma once

#include <string>
#include <string_view>

namespace server {

class Router;

std::string_view HallTitlePng();
std::string_view HallStylesheet();
// A tag from each file's hash: the pages link to PATH?v=TAG, so that a browser keeps a file for
// a long time yet asks for the new one as soon as a new build changes it.
std::string_view HallTitleTag();
std::string_view HallStylesheetTag();

// The links the pages use.
std::string HallTitleLink();
std::string HallStylesheetLink();

// Serves /hall/title.png and /hall/hall.css.
void ServeHallFiles(Router& svr);

} // namespace server

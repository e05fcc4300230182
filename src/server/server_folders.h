// Where the server finds what it serves and verifies with: the game's data, its verifier
// program, the browser build. Found the same way from a build folder and from the package.
#pragma once

#include <string>

namespace server {

// A folder or program found, and why that one, in a few words for --where.
struct Found {
    std::string path;
    std::string why;
};

// The server package's own copy of the game's data, ../share/brikfall-server/data beside the
// program: a server machine need not have the game installed.
inline constexpr const char* kServerShare = "share/brikfall-server";

// The game's data the runs are verified against: given (--data), else as the game finds its own
// (BRIKFALL_DATA, the current folder, share/brikfall beside the program, the build's data
// beside the program, the install prefix's), with the server package's own copy taking the place
// of share/brikfall beside the program. The caller checks that it holds the data.
Found ServerDataFolder(const std::string& given);

// The verifier each run is replayed by: brikfall-verify beside the program (a build), else
// ../libexec/brikfall/brikfall-verify beside it (the package), else the program itself, which
// starts more slowly. self is this program's path.
Found VerifierProgram(const std::string& self);

} // namespace server

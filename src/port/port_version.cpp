// The release's version and licence, as the build configured them.
#include "port/port_version.h"

#ifndef BRIKFALL_VERSION
#error "BRIKFALL_VERSION comes from project(brikfall VERSION ...)"
#endif
#ifndef BRIKFALL_COPYRIGHT
#error "BRIKFALL_COPYRIGHT comes from the LICENSE file's copyright line"
#endif

namespace port {

// The version stands alone on the first line, and the hall's VersionLine depends on that: it cuts
// this text at its first newline.
std::string VersionText() {
    return "brikfall " BRIKFALL_VERSION "\n" BRIKFALL_COPYRIGHT "\n"
           "The MIT License: you may use, copy, change and pass on the game, with its licence.\n"
           "It comes without any warranty. The game's own version banner: brikfall -v\n";
}

// Points to a string literal, so it stays valid for the whole run.
const char* VersionNumber() {
    return BRIKFALL_VERSION;
}

} // namespace port

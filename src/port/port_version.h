// The release's version and licence, for --version. The build hands them in from the project's
// version and the LICENSE file, so they are written in one place only.
#pragma once

#include <string>

namespace port {

// "brikfall 2.0.0", the copyright line and the licence in a sentence, one per line.
std::string VersionText();
// The release's number alone, "2.0.0".
const char* VersionNumber();

} // namespace port

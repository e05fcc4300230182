// Where the port keeps the player's files. The game itself sees only its DOS directory; platform
// services (recordings, settings, screenshots, the browser's storage) use these paths.
#pragma once

#include <string>

namespace port {

// The player's writable folder (scores, keys, saved zone sets, recordings).
const std::string& PlayerDir();

} // namespace port

// The folders the port uses; for now the game's current directory holds everything.
#include "platform/port_folders.h"

namespace port {

const std::string& PlayerDir() {
    static const std::string dir = ".";
    return dir;
}

} // namespace port

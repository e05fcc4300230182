// The player's account on this machine, for what the port sends under the player's name.
#pragma once

#include <string>

namespace port {

// The login name: $USER when set, else the account's own name (a desktop session, a service or a
// container may leave $USER unset); empty when the account has no name either.
std::string LoginName();

} // namespace port

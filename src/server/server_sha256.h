// SHA-256, for the hall's identities: a recording's (re-submitting is idempotent), a zone set's
// (its board) and a player's key (only its hash is stored). The port's, which the player's side
// uses for a challenge's zone set.
#pragma once

#include "port/port_sha256.h"

namespace server {

using port::Sha256Hex;

} // namespace server

// SHA-256: the hall's identities (a recording's, a zone set's, a player's key) and, on the
// player's side, the zone set a challenge is played on.
#pragma once

#include <string>
#include <string_view>

namespace port {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace port

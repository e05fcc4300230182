// SHA-256, for the hall's identities: a recording's (re-submitting is idempotent), a zone set's
// (its board) and a player's key (only its hash is stored).
#pragma once

#include <string>
#include <string_view>

namespace server {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace server

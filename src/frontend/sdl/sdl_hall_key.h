// The install's key for the halls of fame: what proves to a hall that runs sent under a name come
// from the install that first used it.
#pragma once

#include <string>

namespace submit {

// The install's secret key: made once, kept in the player's folder, readable by the player only
// from the first byte on (a file of its own made 0600, then put in place whole), never a file
// another copy of the game made meanwhile overwritten.
// Empty when it can be neither read nor made.
std::string InstallKey();

} // namespace submit

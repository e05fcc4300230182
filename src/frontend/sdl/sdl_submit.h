// Sending a recorded session to the hall of fame the player has set (settings: hall, submit).
// Nothing is sent unless the player set a hall.
#pragma once

#include <string>

namespace submit {

// `brikfall --submit [FILE]`: sends the recording (the last session by default) under the
// player's name and the install's key, then waits for the verdict; prints what happens. The exit
// status: 0 verified, 1 refused or failed, 2 nothing set up.
int SubmitCommand(const std::string& file, const std::string& name);
// After a session in the window: with submit = on it is sent; with ask, the player is told how.
void AfterSession(const std::string& recording);

} // namespace submit

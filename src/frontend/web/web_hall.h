// The page's session for a hall of fame: recorded into the page's memory, and handed to the page
// (web/page/hall.js) as a whole recording of the session so far when the player chooses to
// submit a game. Nothing outside the web_ files includes this header.
#pragma once

#include <string>
#include <vector>

namespace webhall {

// Records the session (the game's command line args) into the page's memory, never into the
// player's stored folder.
void StartRecording(const std::vector<std::string>& args);
// With the page's events: tells the page when a game ended (and the name entered at its
// record), and hands it the session so far when it asks.
void Poll();

} // namespace webhall

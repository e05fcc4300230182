// Watching a recorded session in the page (?replay=URL): the machine's replay player at the
// recorded pace, paused or eight times faster from the page's own controls, the verdict shown
// beside the picture. Nothing outside the web_ files includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace webreplay {

// Reads the recording at path and enters the replay's scratch folder (the player's files are
// never touched); words becomes the game's command line. False (the page told why) when the
// recording is refused.
bool Begin(const std::string& path, const std::string& argv0, std::vector<std::string>& words);
// After the program ended: leaves the scratch folder, shows the final screen and the verdict.
// The exit status (0 matched or stopped, 1 diverged).
int End();

// The machine's clock from the page's: frozen while the player pauses the replay, eight times
// as fast while fast-forwarded. The page's clock as it is when no replay plays.
std::uint64_t MachineUs(std::uint64_t pageUs);
// A wait of that many machine microseconds in the page's time.
double PageMsFor(std::uint64_t machineUs);
// Takes the page's replay controls (pause, speed) into account; called with the page's events.
void Poll();
// Whether the speaker is heard (not while paused or fast-forwarded).
bool Audible();

} // namespace webreplay

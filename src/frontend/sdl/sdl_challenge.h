// The day's challenge in the window: fetched from the hall the player set (nothing is asked of
// any other), and asked for from the settings menu.
#pragma once

#include "pc/pc_challenge.h"
#include "port/port_options.h"

#include <string>
#include <vector>

namespace challenge {

// The hall's answer for today's challenge is read no further than this.
constexpr std::size_t kMaxAnswerBytes = 16 * 1024;

// `brikfall --challenge`: today's challenge from the hall set in the settings (hall = URL), as
// the machine's challenge session. False with what to tell the player (one line) when there is no
// hall set (then nothing is fetched), the hall cannot be reached or has none, or the challenge
// cannot be played here; status is then the program's exit status (2 nothing set up, 1 failed).
bool FetchToday(machine::ChallengeSetup& setup, std::string& date, std::string& error, int& status);

// The settings menu's "Today's challenge": the session ends (as closing the window ends it, so
// a record being named is kept) and the program starts again as a challenge session.
void AskFromMenu();
bool AskedFromMenu();
// The command line it starts again with: the program, the options that shape how this run is
// played and heard (--fullscreen, --window, --volume, --mute, --no-mouse), then --challenge. The
// game's arguments go (a challenge takes none), and so does --record: the challenge's session
// would overwrite the recording of the session just ended (it gets its own in recordings/).
std::vector<std::string> RestartCommandLine(const port::SplitArgs& args);

} // namespace challenge

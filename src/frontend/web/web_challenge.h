// The day's challenge in the page: web/brikfall_challenge.js fetches it from the hall that serves
// the page and hands it over (brikfall_start_challenge) as the program starts; the session is
// then a challenge session. Nothing outside the web_ files includes this header.
#pragma once

namespace webchallenge {

// Once the folders are set, before the session is recorded: the challenge handed over becomes
// the session's, or the page is told why it cannot be played here.
void Begin();

} // namespace webchallenge

extern "C" {
// The hall's JSON for a challenge, handed over by the page before the program's main runs: 0
// when it is one (it is played by the session about to start), 1 when not (the page is told why).
int brikfall_start_challenge(const char* json);
}

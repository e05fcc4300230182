// The game's side of the page's challenge button: the hall's JSON read by the port's strict
// reader, the zone set checked, and the machine's challenge session started.
#include "frontend/web/web_challenge.h"
#include "pc/pc_challenge.h"
#include "port/port_challenge.h"

#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

std::optional<port::Challenge> gPending;

// clang-format off
EM_JS(void, web_challenge_refused, (const char* message), {
    if (Module.brikChallenge) Module.brikChallenge.refused(UTF8ToString(message));
});

EM_JS(void, web_challenge_started, (const char* date), {
    if (Module.brikChallenge) Module.brikChallenge.started(UTF8ToString(date));
});
// clang-format on

} // namespace

namespace webchallenge {

void Begin() {
    if (!gPending) return;
    const port::Challenge challenge = *gPending;
    gPending.reset();
    machine::ChallengeSetup setup;
    std::string error;
    if (!port::PrepareChallenge(challenge, setup, error)) {
        web_challenge_refused(error.c_str());
        return;
    }
    // The page offers the session to the hall after each game: the session goes on.
    setup.endAfterGame = false;
    machine::StartChallengeSession(std::move(setup));
    web_challenge_started(challenge.date.c_str());
}

} // namespace webchallenge

extern "C" EMSCRIPTEN_KEEPALIVE int brikfall_start_challenge(const char* json) {
    port::Challenge challenge;
    std::string error;
    if (json == nullptr ||
        !port::ParseChallenge({json, ::strnlen(json, port::kMaxChallengeBytes + 1)}, challenge,
                              error)) {
        web_challenge_refused(error.empty() ? "no challenge" : error.c_str());
        return 1;
    }
    gPending = std::move(challenge);
    return 0;
}

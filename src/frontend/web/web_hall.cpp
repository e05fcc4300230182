// The game's side of the page's offer to submit a game: the recording as it stands, ended as if
// from outside at this step (what a closed window gives), is a recording the hall replays whole.
#include "frontend/web/web_hall.h"
#include "pc/pc_hints.h"
#include "pc/replay/replay.h"

#include <emscripten.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// In the page's memory: not the player's folder, which the page keeps in the browser's storage.
constexpr const char* kRecording = "/session.rec";
// A snapshot is sent whole to the hall, which takes 512 KB at most: anything larger is useless.
constexpr std::size_t kMaxSnapshot = 512 * 1024;

bool gRecording = false;
int gToldEnded = -1;
std::string gToldName;
bool gToldQuiet = false;

// clang-format off
// Games ended so far, the name entered at the last one's record, and whether the game is at
// rest (not in a game, not waiting for typed text).
EM_JS(void, web_hall_state, (int ended, const char* name, int quiet), {
    if (Module.brikHall) Module.brikHall.state(ended, UTF8ToString(name), quiet !== 0);
});

EM_JS(int, web_hall_wanted, (), {
    return Module.brikHall ? Module.brikHall.wanted() : 0;
});

EM_JS(void, web_hall_snapshot, (const char* bytes, int size, const char* error), {
    if (Module.brikHall)
        Module.brikHall.snapshot(bytes ? HEAPU8.slice(bytes, bytes + size) : null, UTF8ToString(error));
});
// clang-format on

void Snapshot() {
    // The status a closed window gives: the session ended from outside, nothing lost.
    const std::string tail = replay::TrailerIfEndedNow(0);
    std::ifstream in(kRecording, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (tail.empty() || text.empty()) {
        web_hall_snapshot(nullptr, 0, "the session was not recorded");
        return;
    }
    text += tail;
    if (text.size() > kMaxSnapshot) {
        web_hall_snapshot(nullptr, 0, "the session is too long for the hall (512 KB at most)");
        return;
    }
    web_hall_snapshot(text.data(), static_cast<int>(text.size()), "");
}

} // namespace

namespace webhall {

void StartRecording(const std::vector<std::string>& args) {
    std::string error;
    gRecording = replay::StartRecording({kRecording}, args, error);
    if (!gRecording)
        std::fprintf(stderr, "brikfall: the session is not recorded: %s\n", error.c_str());
}

void Poll() {
    if (!gRecording) return;
    const machine::GameHints& h = machine::Hints();
    int ended = 0;
    std::string name;
    for (const machine::GameFigures& g : h.games)
        if (g.ended) {
            ++ended;
            name = g.recordName;
        }
    const bool quiet = !h.inGame && h.textEntry == 0 && !h.escSaves;
    if (ended != gToldEnded || name != gToldName || quiet != gToldQuiet) {
        gToldEnded = ended;
        gToldName = name;
        gToldQuiet = quiet;
        web_hall_state(ended, name.c_str(), quiet ? 1 : 0);
    }
    if (web_hall_wanted() != 0) Snapshot();
}

} // namespace webhall

// The page's side of watching a recording is web/page/replay.js (the address, the download,
// the controls); this file plays it through the machine's replay player, as the window does.
#include "frontend/web/web_replay.h"
#include "frontend/web/web_host.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <emscripten.h>

#include <algorithm>
#include <unistd.h>

namespace {

// clang-format off
// The controls as the page holds them: bit 0 paused, bit 1 fast.
EM_JS(int, web_replay_controls, (), {
    return Module.brikReplay ? Module.brikReplay.controls() : 0;
});

EM_JS(void, web_replay_refused, (const char* message), {
    if (Module.brikReplay) Module.brikReplay.refused(UTF8ToString(message));
});

EM_JS(void, web_replay_done, (int matched, int stopped, const char* message), {
    if (Module.brikReplay) Module.brikReplay.done(matched !== 0, stopped !== 0, UTF8ToString(message));
});

// How far the replay has come, in the machine's milliseconds (the page shows it).
EM_JS(void, web_replay_progress, (double ms), {
    if (Module.brikReplay) Module.brikReplay.progress(ms);
});

EM_JS(double, web_replay_page_ms, (), {
    return Module.brik.clockMs();
});
// clang-format on

constexpr int kFast = 8;

bool gPlaying = false;
// machine = base + (page - pageBase) * speed, or frozen while paused.
std::uint64_t gMachineBase = 0, gPageBase = 0, gFrozenUs = 0;
int gSpeed = 1;
bool gPaused = false;
std::uint64_t gStartUs = 0; // the machine's clock when the replay began

std::uint64_t PageUs() {
    return static_cast<std::uint64_t>(web_replay_page_ms() * 1000.0);
}

void Rebase(std::uint64_t pageUs) {
    gMachineBase = webreplay::MachineUs(pageUs);
    gPageBase = pageUs;
}

} // namespace

namespace webreplay {

bool Begin(const std::string& path, const std::string& argv0, std::vector<std::string>& words) {
    replay::Session session;
    std::string error;
    // Only the game's shipped data under the replay: the player's own folder stays out of it.
    pcfile::SetFolders({webhost::kDataDir, ""});
    if (::chdir(webhost::kDataDir) != 0 || !replay::LoadSession(path, session, error) ||
        !replay::EnterCheckedScratchFolder(session, path, error)) {
        if (error.empty()) error = "the game's data is missing";
        web_replay_refused(error.c_str());
        return false;
    }
    words = {argv0};
    words.insert(words.end(), session.args.begin(), session.args.end());
    replay::StartPlayback(std::move(session), true);
    gStartUs = host::NowUs();
    gPlaying = true;
    return true;
}

int End() {
    replay::LeaveScratchFolder();
    gPlaying = false;
    const replay::Verdict& verdict = replay::Result();
    // The screen the session ended on, as the headless replay keeps it (without the pointer).
    const auto& m = machine::M();
    host::Present(m.vga, m.dac, false, 0, 0);
    web_replay_done(verdict.matched ? 1 : 0, verdict.stopped ? 1 : 0, verdict.message.c_str());
    return verdict.matched || verdict.stopped ? 0 : 1;
}

std::uint64_t MachineUs(std::uint64_t pageUs) {
    if (!gPlaying) return pageUs;
    if (gPaused) return gFrozenUs;
    if (pageUs < gPageBase) return gMachineBase;
    return gMachineBase + (pageUs - gPageBase) * static_cast<std::uint64_t>(gSpeed);
}

double PageMsFor(std::uint64_t machineUs) {
    return static_cast<double>(machineUs) / 1000.0 / (gPlaying ? gSpeed : 1);
}

void Poll() {
    if (!gPlaying) return;
    web_replay_progress(static_cast<double>(host::NowUs() - gStartUs) / 1000.0);
    const int controls = web_replay_controls();
    const bool paused = (controls & 1) != 0;
    const int speed = (controls & 2) != 0 ? kFast : 1;
    if (paused == gPaused && speed == gSpeed) return;
    const bool wasAudible = Audible();
    const std::uint64_t page = PageUs();
    if (paused != gPaused) {
        if (paused) {
            gFrozenUs = MachineUs(page);
        } else {
            gMachineBase = gFrozenUs;
            gPageBase = page;
        }
        gPaused = paused;
    }
    if (speed != gSpeed) {
        Rebase(page);
        gSpeed = speed;
    }
    // The tone the game holds stops with the replay, and sounds again at its pace.
    if (wasAudible != Audible())
        host::SpeakerChanged(host::NowUs(), Audible() ? machine::M().speakerHz : 0);
}

bool Audible() {
    return !gPlaying || (!gPaused && gSpeed == 1);
}

} // namespace webreplay

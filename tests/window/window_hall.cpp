// A session in the window as the window program plays it, then the hall of fame's question at its
// end: SDL key events are pushed from a second thread on SDL's dummy drivers, each once the game
// awaits it, and the answer once the question shows. Each menu the window's layer shows is
// printed ("layer: TITLE | TEXT... | LINES..."), and what the sending prints follows in the
// terminal.
// Usage: brikfall_window_hall RECORDING game|menu|closed yes|no|close|stop|wait|none
//   game: a short game given up, its end passed, and the menu left; menu: Esc at the menu at once
//   (a session with no game); closed: the same game, then the window closed at the menu.
//   yes: Enter at the question, then a key once the verdict shows; no: Esc at the question;
//   close: the window closed at the question; term: SIGTERM at the question; stop: Enter, then Esc
//   while the verdict is awaited; wait: no question is expected (submit = on), a key once the
//   verdict shows; again: no question expected, "Send it again" (Y) once a refusal offers it,
//   then Esc at the second offer; none: nothing.
// The folders and settings come from the environment as for the window program (BRIKFALL_HOME,
// BRIKFALL_DATA, XDG_CONFIG_HOME). The exit status is the program's, 3 when the game never
// awaited a step.
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_present.h"
#include "frontend/sdl/sdl_submit.h"
#include "pc/machine.h"
#include "pc/pc_hints.h"
#include "pc/replay/replay.h"
#include "port/port_folders.h"
#include "port/port_settings.h"
#include "shell/main.h"
#include "window_steps.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using steps::Awaits;

// Past the title and the menu's fade, start a standard game in zone 1, give up at once, pass the
// game's end (a game of no points sets no record), and leave the menu.
const std::vector<steps::Step> kGame = {
    {Awaits::Key, SDL_SCANCODE_1},
    {Awaits::Key, SDL_SCANCODE_1},
    {Awaits::ZoneField, SDL_SCANCODE_RETURN},
    {Awaits::Play, SDL_SCANCODE_ESCAPE},
    {Awaits::Key, SDL_SCANCODE_RETURN},
    {Awaits::Key, SDL_SCANCODE_ESCAPE},
};
const std::vector<steps::Step> kMenu = {{Awaits::Key, SDL_SCANCODE_ESCAPE}};
// The same game, then the window closed at the menu instead of Esc.
const std::vector<steps::Step> kClosed = [] {
    std::vector<steps::Step> session = kGame;
    session.back().key = SDL_SCANCODE_UNKNOWN;
    return session;
}();
// A step the game never awaited.
std::atomic<bool> failed{false};

// What the layer's menus have shown, one line each.
std::mutex lock;
std::condition_variable changed;
std::vector<std::string> shown;

void Watch(const layer::Layer& l) {
    if (!l.menu) return;
    std::string text = l.menu->title;
    for (const std::string& b : l.menu->body) text += " | " + b;
    for (const std::string& b : l.menu->lines) text += " | " + b;
    text += " | " + l.menu->help;
    std::printf("layer: %s\n", text.c_str());
    std::fflush(stdout);
    const std::lock_guard<std::mutex> guard(lock);
    shown.push_back(text);
    changed.notify_all();
}

// Waits until a menu shown (from the from-th on) holds `what`; false after 30 s.
bool WaitFor(const std::string& what, std::size_t from = 0) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(30), [&] {
        for (std::size_t i = from; i < shown.size(); ++i)
            if (shown[i].find(what) != std::string::npos) return true;
        return false;
    });
}

std::size_t ShownSoFar() {
    const std::lock_guard<std::mutex> guard(lock);
    return shown.size();
}

// Starts once SDL is up (main starts it before this thread), so that no event is pushed before
// its queue exists.
void Inject(const std::vector<steps::Step>& session, const std::string& answer) {
    if (!steps::Play(session)) {
        failed = true;
        return;
    }
    if (answer == "none") return;
    bool ok = true;
    if (answer == "again") {
        ok = WaitFor("Send it again");
        const std::size_t before = ShownSoFar();
        if (ok) steps::Press(SDL_SCANCODE_Y);
        ok = ok && WaitFor("Sending it to", before) && WaitFor("Send it again", before);
        if (ok) {
            steps::Press(SDL_SCANCODE_ESCAPE);
            return;
        }
    }
    if (answer != "wait" && answer != "again") {
        ok = WaitFor("Send this session");
        if (ok && answer == "close") {
            steps::AskToClose();
            return;
        }
        if (ok && answer == "term") {
            std::raise(SIGTERM);
            return;
        }
        if (ok) steps::Press(answer == "no" ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_RETURN);
    }
    if (ok && answer == "stop") {
        ok = WaitFor("Verifying...");
        if (ok) steps::Press(SDL_SCANCODE_ESCAPE);
        if (ok) return;
    }
    if (ok && answer != "no") {
        // The verdict's end: any key closes it, or after a refusal Space picks "Close".
        ok = WaitFor(": close");
        if (ok) steps::Press(SDL_SCANCODE_SPACE);
    }
    if (!ok) {
        std::puts("window_hall: the window did not show what was awaited; closing it");
        steps::AskToClose();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string how = argc == 4 ? argv[2] : "", answer = argc == 4 ? argv[3] : "";
    if ((how != "game" && how != "menu" && how != "closed") ||
        (answer != "yes" && answer != "no" && answer != "close" && answer != "term" &&
         answer != "stop" && answer != "wait" && answer != "again" && answer != "none")) {
        std::fputs("usage: brikfall_window_hall RECORDING game|menu|closed "
                   "yes|no|close|term|stop|wait|again|none\n",
                   stderr);
        return 2;
    }
    sdlhost::InstallSignalHandlers();
    port::DecideFolders();
    port::StartSettings(port::SettingsPath(), {});
    sdlhost::WatchMenus(Watch);
    std::string error;
    if (!replay::StartRecording({argv[1]}, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // As the window program's main does around the game.
    sdlhost::KeepWindowAtEnd(submit::HallWanted());
    // SDL up before the injecting thread starts: the program's own start of it only counts up.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 2;
    }
    steps::Watch();
    std::thread injector(Inject, how == "game" ? kGame : how == "menu" ? kMenu : kClosed, answer);
    std::string name = "brikfall";
    char* gameArgv[] = {name.data(), nullptr};
    const int status = machine::RunProgram(1, gameArgv, BrikfallMain);
    submit::AfterSession(argv[1], replay::RecordingWhole() && !machine::Hints().games.empty());
    if (sdlhost::WindowOpen()) sdlhost::CloseWindow();
    injector.join();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return failed ? 3 : sdlhost::ExitStatusAfterGame(status);
}

// A session played through the window front-end, as a player would: SDL key events are pushed
// from a second thread, each once the game awaits it, while the game runs on SDL's dummy
// drivers, and the session is recorded. Usage: brikfall_window_session RECORDING SCREEN
// [close|sigterm|focus]
// RECORDING gets the recording; SCREEN the video memory as the session ended. With close or
// sigterm the window is closed (or the process gets SIGTERM) while the record's name is half
// typed; the exit status is the program's (3 when the game never awaited a step). With focus the
// window loses its focus for 3.5 s in the middle of the game (the game holds still meanwhile).
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"
#include "shell/main.h"
#include "window_steps.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using steps::Awaits;

// Past the title and the menu's fade, start a standard game in zone 1, move pieces and hold Down
// to drop them (the keyboard repeats it), give up, pass the game's end, enter a name for the new
// record (the table starts empty), press Enter at the menu, and close the window.
const std::vector<steps::Step> kSession = {
    {Awaits::Key, SDL_SCANCODE_1},
    {Awaits::Key, SDL_SCANCODE_1},
    {Awaits::ZoneField, SDL_SCANCODE_RETURN},
    {Awaits::Play, SDL_SCANCODE_LEFT},
    {Awaits::Play, SDL_SCANCODE_LEFT},
    {Awaits::Play, SDL_SCANCODE_UP},
    {Awaits::Play, SDL_SCANCODE_DOWN, 1500},
    {Awaits::Play, SDL_SCANCODE_RIGHT},
    {Awaits::Play, SDL_SCANCODE_RIGHT},
    {Awaits::Play, SDL_SCANCODE_RIGHT},
    {Awaits::Play, SDL_SCANCODE_DOWN, 1500},
    {Awaits::Play, SDL_SCANCODE_ESCAPE},
    {Awaits::Key, SDL_SCANCODE_RETURN},
    {Awaits::NameField, SDL_SCANCODE_W},
    {Awaits::NameField, SDL_SCANCODE_I},
    {Awaits::NameField, SDL_SCANCODE_N},
    {Awaits::NameField, SDL_SCANCODE_RETURN},
    {Awaits::Key, SDL_SCANCODE_RETURN},
    {Awaits::Key, SDL_SCANCODE_UNKNOWN},
};

// How the session ends: the window closed (or SIGTERM) while the record's name is half typed.
enum class Ending { Played, CloseInName, SignalInName };
Ending ending = Ending::Played;
// In the name field "WIN" is typed: the steps up to its N.
constexpr std::size_t kStepsToName = 16;
// The focus is lost while the first piece falls, after these steps.
constexpr std::size_t kStepsToFocusLoss = 5;
// How long the focus stays away: real time the game must hold still through.
constexpr auto kFocusAway = std::chrono::milliseconds(3500);
bool focusLoss = false;
// A step the game never awaited.
std::atomic<bool> failed{false};

void SendFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    steps::Send(e);
}

// The session's steps, with the focus lost after the first few or the window gone in the name;
// false when the game never awaited one.
bool Played() {
    const std::size_t last = ending == Ending::Played ? kSession.size() : kStepsToName;
    const std::vector<steps::Step> before(kSession.begin(), kSession.begin() + kStepsToFocusLoss);
    const std::vector<steps::Step> after(kSession.begin() + kStepsToFocusLoss,
                                         kSession.begin() + static_cast<std::ptrdiff_t>(last));
    if (!steps::Play(before)) return false;
    if (focusLoss) {
        if (!steps::Await(Awaits::Play)) return false;
        SendFocus(false);
        std::this_thread::sleep_for(kFocusAway);
        SendFocus(true);
    }
    if (!steps::Play(after)) return false;
    if (ending == Ending::Played) return true;
    // "WIN" typed and read: the window goes now.
    if (!steps::Await(Awaits::NameField)) return false;
    if (ending == Ending::SignalInName)
        std::raise(SIGTERM);
    else
        steps::AskToClose();
    return true;
}

void Inject() {
    if (!Played()) failed = true;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string how = argc == 4 ? argv[3] : "";
    if ((argc != 3 && argc != 4) ||
        (argc == 4 && how != "close" && how != "sigterm" && how != "focus")) {
        std::fputs("usage: brikfall_window_session RECORDING SCREEN [close|sigterm|focus]\n",
                   stderr);
        return 2;
    }
    if (how == "sigterm") ending = Ending::SignalInName;
    if (how == "close") ending = Ending::CloseInName;
    focusLoss = how == "focus";
    // As the window program does: a signal becomes a request to end.
    sdlhost::InstallSignalHandlers();
    std::string error;
    if (!replay::StartRecording({argv[1]}, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    steps::Watch();
    std::thread injector(Inject);
    std::string name = "brikfall";
    char* gameArgv[] = {name.data(), nullptr};
    const int status = machine::RunProgram(1, gameArgv, BrikfallMain);
    injector.join();
    std::ofstream screen(argv[2], std::ios::binary);
    screen.write(reinterpret_cast<const char*>(machine::M().vga.data()),
                 static_cast<std::streamsize>(machine::M().vga.size()));
    return failed ? 3 : status;
}

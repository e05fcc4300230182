// A session played through the window front-end, as a player would: SDL key events are pushed
// from a second thread at real-time intervals while the game runs on SDL's dummy drivers, and
// the session is recorded. Usage: brikfall_window_session RECORDING SCREEN [close|sigterm|focus]
// RECORDING gets the recording; SCREEN the video memory as the session ended. With close or
// sigterm the window is closed (or the process gets SIGTERM) while the record's name is half
// typed; the exit status is the program's. With focus the window loses its focus for 3.5 s in
// the middle of the game (the game holds still meanwhile).
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"
#include "push_key.h"
#include "shell/main.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Step {
    int waitMs;
    SDL_Scancode key; // SDL_SCANCODE_UNKNOWN: ask the window to close
    int holdMs = 60;  // held longer, the keyboard repeats the key
};

// Scan codes no keyboard sends, standing for the window's focus going and coming back.
constexpr auto kFocusLost = static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1);
constexpr auto kFocusGained = static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 2);

// From the window's opening: past the title and the menu's fade, start a standard game in
// zone 1, move pieces and hold Down to drop them (the keyboard repeats it), give up, enter a name
// for the new record (the table starts empty), look at the table, and close the window.
const std::vector<Step> kSession = {
    {4000, SDL_SCANCODE_1},         {1500, SDL_SCANCODE_1},         {1500, SDL_SCANCODE_RETURN},
    {2500, SDL_SCANCODE_LEFT},      {150, SDL_SCANCODE_LEFT},       {300, SDL_SCANCODE_UP},
    {300, SDL_SCANCODE_DOWN, 1500}, {500, SDL_SCANCODE_RIGHT},      {150, SDL_SCANCODE_RIGHT},
    {200, SDL_SCANCODE_RIGHT},      {300, SDL_SCANCODE_DOWN, 1500}, {1000, SDL_SCANCODE_ESCAPE},
    {4000, SDL_SCANCODE_RETURN},    {1500, SDL_SCANCODE_W},         {200, SDL_SCANCODE_I},
    {200, SDL_SCANCODE_N},          {400, SDL_SCANCODE_RETURN},     {2500, SDL_SCANCODE_RETURN},
    {2500, SDL_SCANCODE_UNKNOWN},
};

// How the session ends: the window closed (or SIGTERM) while the record's name is half typed.
enum class Ending { Played, CloseInName, SignalInName };
Ending ending = Ending::Played;
// In the name field "WIN" is typed: the steps up to its N.
constexpr std::size_t kStepsToName = 16;

// The same session with the focus lost while the first piece falls.
std::vector<Step> WithFocusLoss() {
    std::vector<Step> steps = kSession;
    steps.insert(steps.begin() + 5, {{500, kFocusLost}, {3500, kFocusGained}});
    return steps;
}

void PushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

void Inject(const std::vector<Step>& session) {
    // The events go to the window, once it is open.
    while (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::size_t i = 0; i < session.size(); ++i) {
        const Step& s = session[i];
        std::this_thread::sleep_for(std::chrono::milliseconds(s.waitMs));
        if (s.key == kFocusLost || s.key == kFocusGained) {
            PushFocus(s.key == kFocusGained);
            continue;
        }
        if (ending != Ending::Played && i == kStepsToName) {
            if (ending == Ending::SignalInName) {
                std::raise(SIGTERM);
            } else {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
            return;
        }
        if (s.key == SDL_SCANCODE_UNKNOWN) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return;
        }
        Push(SDL_KEYDOWN, s.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(s.holdMs));
        Push(SDL_KEYUP, s.key);
    }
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
    // As the window program does: a signal becomes a request to end.
    sdlhost::InstallSignalHandlers();
    std::string error;
    if (!replay::StartRecording({argv[1]}, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::thread injector(Inject, how == "focus" ? WithFocusLoss() : kSession);
    std::string name = "brikfall";
    char* gameArgv[] = {name.data(), nullptr};
    const int status = machine::RunProgram(1, gameArgv, BrikfallMain);
    injector.join();
    std::ofstream screen(argv[2], std::ios::binary);
    screen.write(reinterpret_cast<const char*>(machine::M().vga.data()),
                 static_cast<std::streamsize>(machine::M().vga.size()));
    return status;
}

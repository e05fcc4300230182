// A session played through the window front-end, as a player would: SDL key events are pushed
// from a second thread at real-time intervals while the game runs on SDL's dummy drivers, and
// the session is recorded. Usage: brikfall_window_session RECORDING SCREEN [close|sigterm]
// RECORDING gets the recording; SCREEN the video memory as the session ended. With close or
// sigterm the window is closed (or the process gets SIGTERM) while the record's name is half
// typed; the exit status is the program's.
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"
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

void Push(Uint32 type, SDL_Scancode key) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&e);
}

void Inject() {
    // The events go to the window, once it is open.
    while (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::size_t i = 0; i < kSession.size(); ++i) {
        const Step& s = kSession[i];
        std::this_thread::sleep_for(std::chrono::milliseconds(s.waitMs));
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
    if (argc != 3 && argc != 4) {
        std::fputs("usage: brikfall_window_session RECORDING SCREEN [close|sigterm]\n", stderr);
        return 2;
    }
    if (argc == 4)
        ending = std::strcmp(argv[3], "sigterm") == 0 ? Ending::SignalInName : Ending::CloseInName;
    // As the window program does: a signal becomes a request to end.
    sdlhost::InstallSignalHandlers();
    std::string error;
    if (!replay::StartRecording({argv[1]}, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::thread injector(Inject);
    std::string name = "brikfall";
    char* gameArgv[] = {name.data(), nullptr};
    const int status = machine::RunProgram(1, gameArgv, BrikfallMain);
    injector.join();
    std::ofstream screen(argv[2], std::ios::binary);
    screen.write(reinterpret_cast<const char*>(machine::M().vga.data()),
                 static_cast<std::streamsize>(machine::M().vga.size()));
    return status;
}

// The window program: the game in an SDL window, with sound, keyboard and mouse.
#include "platform/machine.h"
#include "platform/port_options.h"
#include "platform/sdl_host.h"
#include "shell/main.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// The port's own options; every other word is the game's.
constexpr std::array kOptions{
    port::OptionSpec{"--version", "", "show the version banner, as -v does"},
};

} // namespace

int main(int argc, char* argv[]) {
    port::SplitArgs args = port::SplitCommandLine(argc, argv, kOptions);
    if (!args.error.empty()) {
        std::fprintf(stderr, "brikfall: %s\n", args.error.c_str());
        return 2;
    }
    if (port::FindOption(args, "--version")) args.game = {args.game[0], "-v"};
    // The speed report (-s, /S, s or S) ends before the game starts: without a display it runs
    // without a window rather than refusing.
    if (args.game.size() == 2) {
        std::string word = args.game[1];
        if (!word.empty() && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
        if (word == "s" || word == "S") sdlhost::AllowWithoutDisplay();
    }
    std::vector<char*> gameArgv = port::GameArgv(args);
    sdlhost::InstallSignalHandlers();
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    return machine::RunProgram(static_cast<int>(args.game.size()), gameArgv.data(), BrikfallMain);
}

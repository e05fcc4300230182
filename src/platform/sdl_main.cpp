// The window program: the game in an SDL window, with sound, keyboard and mouse.
#include "platform/machine.h"
#include "platform/port_options.h"
#include "platform/sdl_host.h"

#include <array>
#include <cstdio>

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
    std::vector<char*> gameArgv = port::GameArgv(args);
    sdlhost::InstallSignalHandlers();
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    return machine::RunProgram(static_cast<int>(args.game.size()), gameArgv.data());
}

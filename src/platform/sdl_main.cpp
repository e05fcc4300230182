// The window program: the game in an SDL window, with sound, keyboard and mouse.
#include "platform/machine.h"
#include "platform/port_folders.h"
#include "platform/port_options.h"
#include "platform/sdl_host.h"
#include "shell/main.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// The port's own options; every other word is the game's.
constexpr std::array kOptions{
    port::OptionSpec{"--help", "", "show the game's syntax, then these options"},
    port::OptionSpec{"--version", "", "show the version banner, as -v does"},
    port::OptionSpec{"--where", "", "show the player's folder and the data folder"},
};

} // namespace

int main(int argc, char* argv[]) {
    port::SplitArgs args = port::SplitCommandLine(argc, argv, kOptions);
    if (!args.error.empty()) {
        std::fprintf(stderr, "brikfall: %s\n", args.error.c_str());
        return 2;
    }
    port::DecideFolders();
    if (port::FindOption(args, "--where")) {
        std::fputs(port::WhereText().c_str(), stdout);
        return 0;
    }
    const bool help = port::FindOption(args, "--help") != nullptr;
    if (help) args.game = {args.game[0], "-h"};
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
    const int status =
        machine::RunProgram(static_cast<int>(args.game.size()), gameArgv.data(), BrikfallMain);
    if (help)
        std::printf("\nThe port's own options:\n%s\nEnvironment:\n%s",
                    port::OptionsHelp(kOptions).c_str(), port::EnvironmentHelp().c_str());
    if (status == 1 && port::DataMissing()) std::fputs(port::MissingDataText().c_str(), stderr);
    return status;
}

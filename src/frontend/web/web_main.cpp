// The browser program: the game in a page, its files in the browser's storage.
#include "frontend/web/web_challenge.h"
#include "frontend/web/web_hall.h"
#include "frontend/web/web_host.h"
#include "frontend/web/web_replay.h"
#include "pc/machine.h"
#include "port/port_folders.h"
#include "port/port_options.h"
#include "shell/main.h"

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

// The port's own options (from the page's address: ?arg=...); every other word is the game's.
constexpr std::array kOptions{
    port::OptionSpec{"--version", "", "show the version banner, as -v does"},
    port::OptionSpec{"--replay", "FILE", "play a recorded session (the page's ?replay=URL)"},
};

} // namespace

int main(int argc, char* argv[]) {
    port::SplitArgs args = port::SplitCommandLine(argc, argv, kOptions);
    if (!args.error.empty()) {
        std::fprintf(stderr, "brikfall: %s\n", args.error.c_str());
        webhost::Finish(2);
        return 2;
    }
    if (port::FindOption(args, "--version")) args.game = {args.game[0], "-v"};
    if (const port::PortOption* r = port::FindOption(args, "--replay")) {
        // The paced loop batched as in a game; no lock on the player's files, which a replay
        // never writes.
        machine::M().pacedLeadUs = machine::kMicrosPacedLead;
        std::vector<std::string> words;
        if (!webreplay::Begin(r->value, args.game[0], words)) return 2;
        std::vector<char*> replayArgv = port::GameArgv(words);
        machine::RunProgram(static_cast<int>(words.size()), replayArgv.data(), BrikfallMain);
        return webreplay::End();
    }
    std::vector<char*> gameArgv = port::GameArgv(args.game);
    // The player's folder (the browser's storage) over the packaged data, read-only: a zone set
    // saved under a shipped name hides the shipped one and survives the next start.
    webhost::Start();
    webhost::DropOldDataCopies();
    pcfile::SetFolders({webhost::kPlayerDir, webhost::kDataDir});
    if (::chdir(webhost::kPlayerDir) != 0) std::perror("brikfall: player folder");
    // A challenge the page handed over: only for a session of the game itself.
    if (args.game.size() == 1) webchallenge::Begin();
    // A session of the game itself (not -v, -h, -s) is recorded, for the hall of fame.
    if (args.game.size() == 1) webhall::StartRecording({});
    const int status =
        machine::RunProgram(static_cast<int>(args.game.size()), gameArgv.data(), BrikfallMain);
    webhost::Finish(status);
    return status;
}

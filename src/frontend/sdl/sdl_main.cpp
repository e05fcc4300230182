// The window program: the game in an SDL window, with sound, keyboard, mouse and gamepads.
#include "frontend/sdl/sdl_challenge.h"
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_submit.h"
#include "pc/machine.h"
#include "pc/pc_folders.h"
#include "pc/pc_hints.h"
#include "pc/replay/replay.h"
#include "port/port_folders.h"
#include "port/port_options.h"
#include "port/port_recordings.h"
#include "port/port_settings.h"
#include "port/port_version.h"
#include "shell/main.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The port's own options; every other word is the game's.
constexpr std::array kOptions{
    port::OptionSpec{"--help", "", "show the game's syntax, then these options"},
    port::OptionSpec{"--version", "", "show the release's version and licence (-v: the game's)"},
    port::OptionSpec{"--where", "", "show the player's folder and the data folder"},
    port::OptionSpec{"--record", "FILE", "record into FILE too (games are kept in recordings/)"},
    port::OptionSpec{"--replay", "FILE", "play a recorded session (Esc ends it, Tab: 8x faster)"},
    port::OptionSpec{"--fullscreen", "", "start in full screen (this run only)"},
    port::OptionSpec{"--window", "WxH", "start with a window of this size (this run only)"},
    port::OptionSpec{"--volume", "N", "sound volume 0..100 (this run only)"},
    port::OptionSpec{"--mute", "", "no sound (this run only)"},
    port::OptionSpec{"--no-mouse", "", "play as on a PC without a mouse driver"},
    port::OptionSpec{"--submit", "",
                     "send the last session (or the FILE given as the "
                     "argument) to the hall of fame set in the settings"},
    port::OptionSpec{"--name", "NAME", "the name --submit sends (default: your login name)"},
    port::OptionSpec{"--challenge", "",
                     "play today's challenge of the hall of fame set in the settings (the "
                     "same game for every player)"},
};

// What only the window reads from the environment, after the folders' variables.
constexpr const char* kWindowEnvironmentHelp =
    "  BRIKFALL_PRESENT how frames reach the screen: auto, gpu or surface (wins over\n"
    "                  the settings file)\n"
    "  XDG_CONFIG_HOME the settings file is $XDG_CONFIG_HOME/brikfall/settings.ini\n"
    "                  (default: ~/.config/brikfall/settings.ini)\n";

// How the program ends, after the environment in --help.
constexpr const char* kExitStatusHelp =
    "\nExit status: 0 when the game ends or the window is closed, 1 when a data file cannot\n"
    "be read or written, 2 for a bad option or recording, 130 after SIGINT, 143 after\n"
    "SIGTERM. Closing or a signal while a new record's name is typed saves the record\n"
    "first, under the name as typed, as Esc does there.\n";

int RunGame(std::vector<std::string> words) {
    std::vector<char*> argv = port::GameArgv(words);
    sdlhost::InstallSignalHandlers();
    return machine::RunProgram(static_cast<int>(words.size()), argv.data(), BrikfallMain);
}

// Plays a recording at its own pace, its writes going to a temporary copy of the folder.
int Replay(const std::string& path, const std::string& argv0) {
    replay::Session session;
    std::string error;
    if (!replay::LoadSession(path, session, error)) {
        std::fprintf(stderr, "brikfall: %s\n", error.c_str());
        return 2;
    }
    if (!replay::EnterCheckedScratchFolder(session, path, error)) {
        std::fprintf(stderr, "brikfall: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> words{argv0};
    words.insert(words.end(), session.args.begin(), session.args.end());
    replay::StartPlayback(std::move(session), true);
    RunGame(words);
    replay::LeaveScratchFolder();
    const replay::Verdict& verdict = replay::Result();
    std::fprintf(stderr, "brikfall: %s\n", verdict.message.c_str());
    return verdict.matched || verdict.stopped ? 0 : 1;
}

// The options that override the settings file for this run; false on a bad value.
bool ReadOverrides(const port::SplitArgs& args, port::SettingsOverride& o) {
    if (port::FindOption(args, "--fullscreen")) o.fullscreen = true;
    if (port::FindOption(args, "--mute")) o.mute = true;
    if (const port::PortOption* w = port::FindOption(args, "--window")) {
        int width = 0, height = 0;
        if (!port::ParseWindowSize(w->value, width, height)) {
            std::fprintf(stderr, "brikfall: --window wants WIDTHxHEIGHT, at least %dx%d\n",
                         port::kMinWindowWidth, port::kMinWindowHeight);
            return false;
        }
        o.windowWidth = width;
        o.windowHeight = height;
    }
    if (const port::PortOption* v = port::FindOption(args, "--volume")) {
        int volume = 0;
        if (!port::ParseVolume(v->value, volume)) {
            std::fprintf(stderr, "brikfall: --volume wants a number from 0 to 100\n");
            return false;
        }
        o.volume = volume;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    port::SplitArgs args = port::SplitCommandLine(argc, argv, kOptions);
    if (!args.error.empty()) {
        std::fprintf(stderr, "brikfall: %s\n", args.error.c_str());
        return 2;
    }
    if (port::FindOption(args, "--version")) {
        std::fputs(port::VersionText().c_str(), stdout);
        return 0;
    }
    replay::RemoveStaleScratchFolders();
    port::SettingsOverride overrides;
    if (!ReadOverrides(args, overrides)) return 2;
    port::DecideFolders();
    if (port::FindOption(args, "--where")) {
        std::fputs(port::WhereText().c_str(), stdout);
        return 0;
    }
    const bool help = port::FindOption(args, "--help") != nullptr;
    if (help) args.game = {args.game[0], "-h"};
    if (port::FindOption(args, "--no-mouse"))
        machine::M().mouse.setup = machine::MouseSetup::NullVector;
    port::StartSettings(port::SettingsPath(), overrides);
    // The presentation path is chosen when the window opens; the environment has the last word.
    setenv("BRIKFALL_PRESENT", std::string(port::FileName(port::ActiveSettings().present)).c_str(),
           0);
    // The speed report (-s, /S, s or S) ends before the game starts: without a display it runs
    // without a window rather than refusing.
    if (args.game.size() == 2) {
        std::string word = args.game[1];
        if (!word.empty() && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
        if (word == "s" || word == "S") sdlhost::AllowWithoutDisplay();
    }
    if (port::FindOption(args, "--submit")) {
        if (args.game.size() > 2) {
            std::fprintf(stderr, "brikfall: --submit takes one recording at most\n");
            return 2;
        }
        const port::PortOption* name = port::FindOption(args, "--name");
        return submit::SubmitCommand(args.game.size() == 2 ? args.game[1] : "",
                                     name != nullptr ? name->value : "");
    }
    // The day's challenge is fetched (from the player's hall only) before anything is recorded.
    const bool challenge = port::FindOption(args, "--challenge") != nullptr;
    std::string challengeDate;
    if (challenge) {
        if (args.game.size() > 1 || port::FindOption(args, "--replay")) {
            std::fprintf(stderr, "brikfall: --challenge takes no game arguments nor --replay\n");
            return 2;
        }
        machine::ChallengeSetup setup;
        std::string why;
        int status = 0;
        if (!challenge::FetchToday(setup, challengeDate, why, status)) {
            std::fprintf(stderr, "brikfall: %s\n", why.c_str());
            return status;
        }
        machine::StartChallengeSession(std::move(setup));
        std::printf("Today's challenge (%s) from %s: the same game for every player.\n",
                    challengeDate.c_str(), port::ActiveSettings().hall.c_str());
        std::fflush(stdout);
    }
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    machine::M().presentAtOnce = true;
    if (const port::PortOption* r = port::FindOption(args, "--replay")) {
        if (args.game.size() > 1 || port::FindOption(args, "--record")) {
            std::fprintf(stderr, "brikfall: --replay takes no other options or arguments\n");
            return 2;
        }
        // Before any file is compared: without the data every one would differ.
        if (pcfile::DataMissing()) {
            std::fputs(port::MissingDataText().c_str(), stderr);
            return 2;
        }
        return Replay(r->value, args.game[0]);
    }
    // Every session of the game in the window gets a recording of its own, for a bug report;
    // -v, -h, -s (and --help, --version) end before the game and are not recorded.
    std::string error, own;
    std::vector<std::string> paths;
    if (args.game.size() == 1) own = port::NewSessionRecording(pcfile::PlayerDir(), error);
    if (!own.empty()) paths.push_back(own);
    if (const port::PortOption* r = port::FindOption(args, "--record")) paths.push_back(r->value);
    const bool recorded =
        !paths.empty() &&
        replay::StartRecording(paths, {args.game.begin() + 1, args.game.end()}, error);
    if (!error.empty()) std::fprintf(stderr, "brikfall: %s\n", error.c_str());
    // The recording the player asked for is named on the screen when the window opens.
    if (port::FindOption(args, "--record") && recorded)
        sdlhost::ShowMessage("Recording: " + sdlhost::HomeShort(paths.back()));
    else if (challenge)
        sdlhost::ShowMessage("Today's challenge (" + challengeDate + "): the same game for all");
    // A session the hall may be offered keeps the window open at its end for the question.
    sdlhost::KeepWindowAtEnd(!help && !own.empty() && submit::HallWanted());
    const int status = RunGame(args.game);
    if (const std::string& fault = machine::ChallengeFault(); !fault.empty())
        std::fprintf(stderr, "brikfall: %s\n", fault.c_str());
    // A session that never showed the window (no display) is not one to keep.
    if (!own.empty() && !sdlhost::WindowWasOpen()) {
        std::remove(own.c_str());
        // The recordings folder made for it goes too, when nothing else is in it.
        ::rmdir(own.substr(0, own.rfind('/')).c_str());
    } else if (!own.empty() && replay::RecordingWhole())
        port::KeepSessionRecording(pcfile::PlayerDir(), own);
    if (help)
        std::printf("\nThe port's own options:\n%s\nEnvironment:\n%s%s",
                    port::OptionsHelp(kOptions).c_str(),
                    (port::EnvironmentHelp() + kWindowEnvironmentHelp).c_str(), kExitStatusHelp);
    if (status == 1 && pcfile::DataMissing()) std::fputs(port::MissingDataText().c_str(), stderr);
    // Only a session of the game that showed the window, kept its recording and played a game is
    // offered: the hall has nothing to show for one that never left the menus.
    if (!help && !own.empty() && sdlhost::WindowWasOpen())
        submit::AfterSession(own, replay::RecordingWhole() && !machine::Hints().games.empty());
    if (sdlhost::WindowOpen()) sdlhost::CloseWindow();
    // Today's challenge asked for in the settings menu: a fresh program, as the challenge wants.
    if (challenge::AskedFromMenu()) {
        std::vector<std::string> line = challenge::RestartCommandLine(args);
        std::vector<char*> again;
        again.reserve(line.size() + 1);
        for (std::string& word : line) again.push_back(word.data());
        again.push_back(nullptr);
        ::execv("/proc/self/exe", again.data());
        std::fprintf(stderr, "brikfall: cannot start again for the challenge\n");
        return 1;
    }
    return sdlhost::ExitStatusAfterGame(status);
}

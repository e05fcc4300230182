// The window program: the game in an SDL window, with sound, keyboard, mouse and gamepads.
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"
#include "port/port_folders.h"
#include "port/port_options.h"
#include "port/port_settings.h"
#include "port/port_version.h"
#include "shell/main.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The port's own options; every other word is the game's.
constexpr std::array kOptions{
    port::OptionSpec{"--help", "", "show the game's syntax, then these options"},
    port::OptionSpec{"--version", "", "show the release's version and licence (-v: the game's)"},
    port::OptionSpec{"--where", "", "show the player's folder and the data folder"},
    port::OptionSpec{"--record", "FILE", "record the session into FILE"},
    port::OptionSpec{"--replay", "FILE", "play a recorded session (Esc ends it, Tab: 8x faster)"},
    port::OptionSpec{"--fullscreen", "", "start in full screen (this run only)"},
    port::OptionSpec{"--window", "WxH", "start with a window of this size (this run only)"},
    port::OptionSpec{"--volume", "N", "sound volume 0..100 (this run only)"},
    port::OptionSpec{"--mute", "", "no sound (this run only)"},
    port::OptionSpec{"--no-mouse", "", "play as on a PC without a mouse driver"},
};

// What only the window reads from the environment, after the folders' variables.
constexpr const char* kWindowEnvironmentHelp =
    "  BRIKFALL_PRESENT how frames reach the screen: auto, gpu or surface (wins over\n"
    "                  the settings file)\n"
    "  XDG_CONFIG_HOME the settings file is $XDG_CONFIG_HOME/brikfall/settings.ini\n"
    "                  (default: ~/.config/brikfall/settings.ini)\n";

// Every session in the window is recorded here, for a bug report.
constexpr const char* kLastSession = "last-session.rec";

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
    setenv("BRIKFALL_PRESENT", port::ActiveSettings().present.c_str(), 0);
    // The speed report (-s, /S, s or S) ends before the game starts: without a display it runs
    // without a window rather than refusing.
    if (args.game.size() == 2) {
        std::string word = args.game[1];
        if (!word.empty() && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
        if (word == "s" || word == "S") sdlhost::AllowWithoutDisplay();
    }
    machine::M().pacedLeadUs = machine::kMicrosPacedLead;
    if (const port::PortOption* r = port::FindOption(args, "--replay")) {
        if (args.game.size() > 1 || port::FindOption(args, "--record")) {
            std::fprintf(stderr, "brikfall: --replay takes no other options or arguments\n");
            return 2;
        }
        return Replay(r->value, args.game[0]);
    }
    std::vector<std::string> paths{pcfile::PlayerDir() + "/" + kLastSession};
    if (const port::PortOption* r = port::FindOption(args, "--record")) paths.push_back(r->value);
    std::string error;
    replay::StartRecording(paths, {args.game.begin() + 1, args.game.end()}, error);
    if (!error.empty()) std::fprintf(stderr, "brikfall: %s\n", error.c_str());
    const int status = RunGame(args.game);
    if (help)
        std::printf("\nThe port's own options:\n%s\nEnvironment:\n%s",
                    port::OptionsHelp(kOptions).c_str(),
                    (port::EnvironmentHelp() + kWindowEnvironmentHelp).c_str());
    if (status == 1 && pcfile::DataMissing()) std::fputs(port::MissingDataText().c_str(), stderr);
    return status;
}

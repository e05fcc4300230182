// brikfall-headless: runs the game on the emulated PC without a window, from a script.
#include "frontend/headless/headless.h"
#include "pc/pc_challenge.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"
#include "port/port_challenge.h"
#include "port/port_folders.h"
#include "port/port_options.h"
#include "shell/main.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool ParseNumber(const std::string& text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && text[0] != '-';
}

// What the command line asks of this run.
struct Run {
    headless::Options options;
    std::string scriptPath, soundLog, argument, recordPath, replayPath, snapshotsDir, challengePath;
    std::vector<std::uint64_t> poke;
    bool shots = false, where = false, help = false;
};

// The runner's options: the help is made from this table, and a new option is one row. apply is
// false for a value the option does not take.
struct Option {
    port::OptionSpec form; // its name, value and help
    bool (*apply)(Run& run, const std::vector<std::string>& values);
};

const std::array<Option, 15> kOptions{{
    {{"--script", "FILE", "play the script FILE (its keys, waits, screenshots)"},
     [](Run& r, const auto& v) { return r.scriptPath = v[0], true; }},
    {{"--shots", "DIR", "write the script's screenshots (and a replay's final screen) in DIR"},
     [](Run& r, const auto& v) { return r.options.shotsDir = v[0], r.shots = true; }},
    {{"--sound-log", "FILE", "write each speaker change (ms, Hz) to FILE"},
     [](Run& r, const auto& v) { return r.soundLog = v[0], true; }},
    {{"--no-mouse", "", "run without a mouse driver"},
     [](Run& r, const auto&) { return r.options.mouse = machine::MouseSetup::NullVector, true; }},
    // Other ways a driver can be missing, for testing the presence check.
    {{"--mouse-driver", "iret|reset-fails|null", "a driver that is missing this way"},
     [](Run& r, const auto& v) {
         if (v[0] == "iret")
             r.options.mouse = machine::MouseSetup::IretVector;
         else if (v[0] == "reset-fails")
             r.options.mouse = machine::MouseSetup::ResetFails;
         else if (v[0] == "null")
             r.options.mouse = machine::MouseSetup::NullVector;
         else
             return false;
         return true;
     }},
    {{"--epoch", "SECONDS", "the calendar's start, in seconds since 1970"},
     [](Run& r, const auto& v) { return ParseNumber(v[0], r.options.epochSeconds); }},
    {{"--max-ms", "N", "stop after N ms of the game's time"},
     [](Run& r, const auto& v) { return ParseNumber(v[0], r.options.maxMs); }},
    {{"--where", "", "print where the game's files are read and written, and stop"},
     [](Run& r, const auto&) { return r.where = true; }},
    {{"--record", "FILE", "record the session in FILE"},
     [](Run& r, const auto& v) { return r.recordPath = v[0], true; }},
    {{"--replay", "FILE", "replay the recording FILE as fast as it goes and compare"},
     [](Run& r, const auto& v) { return r.replayPath = v[0], true; }},
    {{"--snapshots", "DIR", "with --record: at each script mark NAME, DIR/NAME.rec"},
     [](Run& r, const auto& v) { return r.snapshotsDir = v[0], true; }},
    {{"--challenge", "FILE", "play the challenge FILE holds (the JSON a hall serves)"},
     [](Run& r, const auto& v) { return r.challengePath = v[0], true; }},
    // Test-only: changes one byte of video memory at a step of a replay, as a changed rule
    // would, to check that the divergence is found.
    {{"--test-poke-vga", "STEP OFFSET BYTE", "(tests) change video memory during a replay"},
     [](Run& r, const auto& v) {
         for (const std::string& word : v) {
             std::uint64_t n = 0;
             if (!ParseNumber(word, n)) return false;
             r.poke.push_back(n);
         }
         return true;
     }},
    {{"--help", "", "print this help"}, [](Run& r, const auto&) { return r.help = true; }},
    {{"--", "ARG", "the rest is the game's command line (one word)"}, nullptr},
}};

std::string UsageText() {
    std::vector<port::OptionSpec> specs;
    specs.reserve(kOptions.size());
    for (const Option& o : kOptions) specs.push_back(o.form);
    return "usage: brikfall-headless [OPTION...] [-- ARG]\n" + port::OptionsHelp(specs);
}

int Usage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "brikfall-headless: %s\n", why.c_str());
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}

// Reads the command line into run; false (with the usage printed) when it cannot be.
bool ReadCommandLine(int argc, char* argv[], Run& run, int& status) {
    std::vector<port::OptionSpec> specs;
    specs.reserve(kOptions.size());
    for (const Option& o : kOptions)
        if (o.apply != nullptr) specs.push_back(o.form);
    const std::vector<std::string> words(argv + 1, argv + argc);
    const port::ReadArgs args = port::ReadOptions(words, specs);
    if (!args.error.empty()) return status = Usage(args.error), false;
    for (const port::PortOption& given : args.options) {
        const auto row = std::find_if(kOptions.begin(), kOptions.end(),
                                      [&](const Option& o) { return o.form.name == given.name; });
        if (!row->apply(run, given.values))
            return status = Usage("bad value for " + given.name), false;
    }
    if (args.rest.size() > 1) return status = Usage("one word at most after --"), false;
    if (!args.rest.empty()) run.argument = args.rest.front();
    return true;
}

std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

void WriteSoundLog(const std::string& path) {
    if (path.empty()) return;
    std::ofstream out(path);
    for (const auto& [ms, hz] : headless::SoundLog()) out << ms << ' ' << hz << '\n';
}

// SIGTERM and SIGINT end a replay at its next step, so that its scratch copy is removed.
void StopReplay(int signal) {
    replay::StopBySignal(signal);
}

// Plays a recording as fast as the machine allows: "replay matched" (0), where it diverged (1),
// or a refused file (2).
int Replay(const std::string& path, const headless::Options& options, const std::string& soundLog,
           bool shots, const std::vector<std::uint64_t>& poke) {
    const std::string shotsDir = Absolute(options.shotsDir);
    const std::string soundPath = Absolute(soundLog);
    struct sigaction stop {};
    stop.sa_handler = StopReplay;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    headless::ReplayExtras extras;
    if (shots) extras.keepFilesIn = shotsDir;
    extras.poke = poke;
    const headless::ReplayOutcome outcome =
        headless::ReplayRecording(path, options, BrikfallMain, extras);
    if (const int signal = replay::StoppedBySignal(); signal != 0) {
        // Ended as the signal would have ended it, once the copy is gone.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    if (outcome.status == 2) {
        std::fprintf(stderr, "brikfall-headless: %s\n", outcome.message.c_str());
        return 2;
    }
    std::printf("%s\n", outcome.message.c_str());
    std::fflush(stdout);
    if (shots) headless::WriteShot(shotsDir + "/final.png", shotsDir + "/final.vga");
    WriteSoundLog(soundPath);
    return outcome.status;
}

} // namespace

int main(int argc, char* argv[]) {
    Run run;
    run.options.stopAtScriptEnd = true;
    if (int status = 0; !ReadCommandLine(argc, argv, run, status)) return status;
    if (run.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    headless::Options& options = run.options;
    const std::string &scriptPath = run.scriptPath, &soundLog = run.soundLog,
                      &argument = run.argument, &recordPath = run.recordPath,
                      &replayPath = run.replayPath, &snapshotsDir = run.snapshotsDir,
                      &challengePath = run.challengePath;
    replay::RemoveStaleScratchFolders();
    // The same folders as the window program, so an installed runner plays an installed game.
    port::DecideFolders();
    if (run.where) {
        std::fputs(port::WhereText().c_str(), stdout);
        return 0;
    }
    if (!replayPath.empty()) {
        if (!scriptPath.empty() || !challengePath.empty() || !recordPath.empty() ||
            !argument.empty())
            return Usage(
                "--replay plays alone: no --script, --challenge, --record or game argument");
        // Before any file is compared: without the data every one would differ.
        if (pcfile::DataMissing()) {
            std::fputs(port::MissingDataText().c_str(), stderr);
            return 2;
        }
        return Replay(replayPath, options, soundLog, run.shots, run.poke);
    }
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        if (!in) {
            std::fprintf(stderr, "brikfall-headless: cannot read %s\n", scriptPath.c_str());
            return 2;
        }
        std::string error;
        if (!headless::ParseScript(in, options.script, error)) {
            std::fprintf(stderr, "brikfall-headless: %s: %s\n", scriptPath.c_str(), error.c_str());
            return 2;
        }
    }
    if (!snapshotsDir.empty()) {
        if (recordPath.empty()) return Usage("--snapshots needs --record");
        // At each `mark NAME`: NAME.rec, the session recorded so far as if ended from outside
        // there (what the browser page sends to a hall after a game).
        options.onMark = [recordPath, snapshotsDir](const std::string& name) {
            const std::string tail = replay::TrailerIfEndedNow(0);
            std::ifstream in(recordPath, std::ios::binary);
            std::ofstream out(snapshotsDir + "/" + name + ".rec", std::ios::binary);
            out << in.rdbuf() << tail;
            if (!out)
                std::fprintf(stderr, "brikfall-headless: cannot write the snapshot %s\n",
                             name.c_str());
        };
    }
    // A challenge is checked against the zone set here before anything is played or recorded.
    machine::ChallengeSetup challenge;
    if (!challengePath.empty()) {
        if (!argument.empty()) return Usage("--challenge plays the day's game: no game argument");
        port::Challenge published;
        std::string error;
        if (!port::ReadChallengeFile(challengePath, published, error) ||
            !port::PrepareChallenge(published, challenge, error)) {
            std::fprintf(stderr, "brikfall-headless: %s\n", error.c_str());
            return 2;
        }
    }
    headless::Configure(options);
    if (!challengePath.empty()) machine::StartChallengeSession(std::move(challenge));
    if (!recordPath.empty()) {
        std::string error;
        std::vector<std::string> args;
        if (!argument.empty()) args.push_back(argument);
        if (!replay::StartRecording({recordPath}, args, error)) {
            std::fprintf(stderr, "brikfall-headless: %s\n", error.c_str());
            return 2;
        }
    }
    const int status = headless::Run(BrikfallMain, argument);
    if (const std::string& fault = machine::ChallengeFault(); !fault.empty())
        std::fprintf(stderr, "brikfall-headless: %s\n", fault.c_str());
    if (status == 1 && pcfile::DataMissing()) std::fputs(port::MissingDataText().c_str(), stderr);
    WriteSoundLog(soundLog);
    return status;
}

// brikfall-headless: runs the game on the emulated PC without a window, from a script.
#include "frontend/headless/headless.h"
#include "pc/pc_challenge.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"
#include "port/port_challenge.h"
#include "port/port_folders.h"
#include "shell/main.h"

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

int Usage() {
    std::fputs("usage: brikfall-headless [--script FILE] [--shots DIR] [--sound-log FILE] "
               "[--no-mouse] [--epoch SECONDS] [--max-ms N] [--where] [--record FILE] "
               "[--replay FILE] [--snapshots DIR] [--challenge FILE] [-- ARG]\n",
               stderr);
    return 2;
}

bool ParseNumber(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0' && text[0] != '-';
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
    headless::Options options;
    options.stopAtScriptEnd = true;
    std::string scriptPath, soundLog, argument, recordPath, replayPath, snapshotsDir, challengePath;
    std::vector<std::uint64_t> poke;
    bool shots = false;
    bool where = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        const bool hasValue = i + 1 < argc;
        if (opt == "--") {
            if (argc - i - 1 > 1) return Usage();
            if (i + 1 < argc) argument = argv[i + 1];
            break;
        } else if (opt == "--where") {
            where = true;
        } else if (opt == "--no-mouse") {
            options.mouse = machine::MouseSetup::NullVector;
        } else if (opt == "--mouse-driver" && hasValue) {
            // Other ways a driver can be missing, for testing the presence check.
            const std::string v = argv[++i];
            if (v == "iret")
                options.mouse = machine::MouseSetup::IretVector;
            else if (v == "reset-fails")
                options.mouse = machine::MouseSetup::ResetFails;
            else if (v == "null")
                options.mouse = machine::MouseSetup::NullVector;
            else
                return Usage();
        } else if (opt == "--script" && hasValue) {
            scriptPath = argv[++i];
        } else if (opt == "--shots" && hasValue) {
            options.shotsDir = argv[++i];
            shots = true;
        } else if (opt == "--record" && hasValue) {
            recordPath = argv[++i];
        } else if (opt == "--snapshots" && hasValue) {
            snapshotsDir = argv[++i];
        } else if (opt == "--challenge" && hasValue) {
            challengePath = argv[++i];
        } else if (opt == "--replay" && hasValue) {
            replayPath = argv[++i];
        } else if (opt == "--test-poke-vga" && i + 3 < argc) {
            // Test-only: changes one byte of video memory at a step of a replay, as a changed
            // rule would, to check that the divergence is found.
            for (int n = 0; n < 3; ++n) {
                std::uint64_t v = 0;
                if (!ParseNumber(argv[++i], v)) return Usage();
                poke.push_back(v);
            }
        } else if (opt == "--sound-log" && hasValue) {
            soundLog = argv[++i];
        } else if (opt == "--epoch" && hasValue) {
            if (!ParseNumber(argv[++i], options.epochSeconds)) return Usage();
        } else if (opt == "--max-ms" && hasValue) {
            if (!ParseNumber(argv[++i], options.maxMs)) return Usage();
        } else {
            return Usage();
        }
    }
    replay::RemoveStaleScratchFolders();
    // The same folders as the window program, so an installed runner plays an installed game.
    port::DecideFolders();
    if (where) {
        std::fputs(port::WhereText().c_str(), stdout);
        return 0;
    }
    if (!replayPath.empty()) {
        if (!scriptPath.empty() || !challengePath.empty() || !recordPath.empty() ||
            !argument.empty())
            return Usage();
        // Before any file is compared: without the data every one would differ.
        if (pcfile::DataMissing()) {
            std::fputs(port::MissingDataText().c_str(), stderr);
            return 2;
        }
        return Replay(replayPath, options, soundLog, shots, poke);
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
        if (recordPath.empty()) return Usage();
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
        if (!argument.empty()) return Usage();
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

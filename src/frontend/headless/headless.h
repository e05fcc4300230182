// The headless front-end: no window and no sound, a virtual clock that advances only through the
// program's own waits, and input from a script.
#pragma once

#include "pc/machine.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace headless {

struct Command {
    enum Kind {
        Wait,
        Idle,
        Key,
        Hold,
        Release,
        Mouse,
        Click,
        Down,
        Up,
        Shot,
        Mark,
        Stall
    } kind = Wait;
    std::uint16_t word = 0; // Key, Hold, Release
    int button = 0;         // Click, Down, Up: 0 left, 1 right
    bool hasPosition = false;
    int x = 0, y = 0;     // Mouse, Click
    std::uint64_t ms = 0; // Wait, Stall
    std::string name;     // Shot, Mark
    int line = 0;
};

// Reads a script; on a malformed line returns false and says which in error.
bool ParseScript(std::istream& in, std::vector<Command>& script, std::string& error);

struct Options {
    std::vector<Command> script;
    std::string shotsDir = ".";
    machine::MouseSetup mouse = machine::MouseSetup::Present;
    std::uint64_t epochSeconds = 1767225600;
    std::uint64_t maxMs = 3600000;
    // The runner stops (124) once the script is used up and the game has settled; in-process
    // tests leave it off and feed the machine themselves.
    bool stopAtScriptEnd = false;
    // Real time instead of the virtual clock: waits really sleep (for benchmarks).
    bool realTime = false;
    // Called at every event read, after the script's commands: tests feed other devices here.
    std::function<void()> onPump;
    // A `mark NAME` line of the script: tests act on other devices there (counts as input).
    std::function<void(const std::string& name)> onMark;
};

// A fresh machine and virtual clock for a run with these options.
void Configure(const Options& options);
// Runs the game's entry point with the argument (empty for none); returns its exit status, or
// 124 when the script was used up or the time limit passed while it still ran.
int Run(machine::ProgramEntry entry, const std::string& argument);
// Runs the game's entry point with its command line (argv[0] left out).
int RunWithArgs(machine::ProgramEntry entry, const std::vector<std::string>& args);

// Speaker changes of the run: virtual milliseconds and frequency (0 for off).
const std::vector<std::pair<std::uint64_t, std::uint16_t>>& SoundLog();
// The virtual time reached, in microseconds.
std::uint64_t VirtualNowUs();
// Writes the screen as shown (without the pointer) as PNG, and the raw video memory.
bool WriteShot(const std::string& pngPath, const std::string& vgaPath);

struct ReplayExtras {
    std::string keepFilesIn; // a folder to copy the files the session wrote into ("" for none)
    std::vector<std::uint64_t> poke; // test-only: step, offset, value (replay::PokeVgaAt)
};
struct ReplayOutcome {
    int status = 2;      // 0 matched, 1 diverged, 2 refused (unreadable, or made with other data)
    std::string message; // "replay matched", where it diverged, or why it was refused
    std::int64_t clockExcessMs = 0; // replay::Verdict's
    std::uint64_t clockExcessFromMs = 0;
    std::uint64_t clockExcessAtMs = 0;
    // Refused (status 2) for want of a scratch folder: the host's trouble, not the recording's.
    bool hostFault = false;
};
// Reads the recording at path (as untrusted input), plays it from a scratch folder on a fresh
// machine as fast as it allows, and compares it to the end. The entry is the game's.
ReplayOutcome ReplayRecording(const std::string& path, Options options, machine::ProgramEntry entry,
                              const ReplayExtras& extras = {});

} // namespace headless

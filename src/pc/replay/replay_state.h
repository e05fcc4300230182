// The recorder's and the player's state, and what their files call of each other. Internal to
// src/pc/replay: front-ends use replay.h.
#pragma once

#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace replay {

enum class Mode {
    Off,    // neither recording nor playing (also once a session has ended)
    Record, // the hooks write what the game learns to the recording files
    Play,   // the hooks feed the game from a recording and compare
};

// A file as the session first met it.
struct MetFile {
    std::string name;                 // upper case
    std::string hash;                 // as a read record gives it ("-": it was not there)
    std::optional<std::string> bytes; // its contents, when it was there and not too large
};

// While recording. Written by StartRecording and the hooks; the values of the reads are the
// last ones written, so that only changes are recorded.
struct Recorder {
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    std::vector<std::FILE*> out;  // the recording files, open for writing (closed at the end)
    bool whole = false;           // the trailer was written and every file closed cleanly
    std::uint64_t startUs = 0;    // host time (us) of the start; "t" lines count from it
    std::uint64_t lastMs = kNone; // ms since the start of the last "t" line (kNone: none yet)
    std::optional<std::uint32_t> seconds;                         // last "s" value
    std::optional<std::pair<std::uint32_t, std::uint16_t>> clock; // last "c" value (s, ms 0..999)
    std::optional<std::uint32_t> freeMemory;                      // last "f" value (bytes)
    std::uint64_t screen = 0;         // full hash of the last screen written in a "v" line
    bool screenLogged = false;        // whether a "v" line was written yet
    std::vector<std::string> written; // upper-case names the game wrote, first write first
    // Each file of the game's directory (other than the player's) as the session first met it,
    // by opening it or by writing it: what the trailer's found and read records give.
    std::vector<MetFile> met;
    bool meeting = false;          // reading a file to note it (its own open is not the game's)
    std::vector<std::string> read; // data files the game opened, first open first
    std::vector<std::pair<std::string, std::uint64_t>> lists; // pattern, sorted names' hash
};

// While playing. Written by StartPlayback, PokeVgaAt and the hooks.
struct Player {
    Session session;        // the recording; its "w" lines are removed as the replay matches them
    bool realSpeed = false; // keep the recorded pace (the window) or run flat out (headless)
    std::uint64_t startUs = 0; // host time (us) of the start, for the recorded pace
    std::size_t next = 0;      // index in session.lines of the next line to apply
    // The latest values each kind of read has given, as of the current step.
    std::uint32_t seconds = 0;      // calendar seconds ("s")
    std::uint32_t clockSeconds = 0; // millisecond clock's seconds ("c")
    std::uint16_t clockMs = 0;      // and its milliseconds, 0..999
    std::uint32_t freeMemory = 0;   // bytes ("f")
    std::uint64_t timeMs = 0;       // latest "t": ms since the start
    // The recorded host clock against the replay's emulated one (Verdict::clockExcessMs), in
    // stretches that start at the first "t" after each wait for input (where a person's time
    // passes unseen by the emulated clock); whether such a wait came since the last "t".
    bool waitedForInput = true;
    std::uint64_t clockBaseAtMs = 0;  // the emulated time at the stretch's start
    std::int64_t clockLastMs = 0;     // the clocks' difference at the last "t"
    std::int64_t clockForgivenMs = 0; // the stretch's stalls forgiven so far
    std::int64_t clockLowMs = 0;      // the lowest difference (less drift, stalls) so far
    std::uint64_t clockLowAtMs = 0;   // and the emulated time it was seen
    std::uint64_t clockNotedAtMs = 0; // the emulated time of the last "t", any stretch
    std::uint64_t stallCreditMs = kStallBank * kStallEveryMs; // play that earns stalls forgiven
    std::uint64_t screen = 0; // latest "v": the low 32 bits of the screen's hash
    bool screenKnown = false; // whether a "v" was applied yet
    bool applying = false;    // the recording's own input is entering (front-end input is not)
    bool outsideEnd = false;  // a "q" was applied: the program ends at the end of this step
    int outsideStatus = 0;    // its status, 0..255
    // Test-only: at pokeStep, byte pokeOffset (0..kScreenBytes-1) of video memory becomes
    // pokeValue's complement.
    bool poke = false;
    std::uint64_t pokeStep = 0;
    std::size_t pokeOffset = 0;
    std::uint8_t pokeValue = 0;
};

// The one state of recording and playback (a program records or plays one session at a time).
struct State {
    Mode mode = Mode::Off;   // set by StartRecording, StartPlayback and ProgramEnded
    std::uint64_t step = 0;  // the machine's step, 1 from the first; counted by StepBegin
    std::uint32_t reads = 0; // reads made in the current step so far (the N of "s STEP:N")
    Recorder rec;            // while mode is Record
    Player play;             // while mode is Play
    Verdict verdict;         // the outcome of the last playback; set by the player
    std::string scratch;     // the scratch folder while a replay is in it ("" otherwise)
    std::string returnTo;    // the current directory before it, restored by LeaveScratchFolder
    pcfile::Folders foldersBefore; // the DOS directory's folders before it, restored likewise
};

extern State gReplay;

// ---- The recorder (replay_recorder.cpp) ------------------------------------------------------

// Writes text to every recording file.
void RecordWrite(const std::string& text);
void RecordFlush();
// An input line, after the host time when it is due.
void RecordInput(const std::string& line);
// An outside end of the session ("q").
void RecordOutsideEnd(int status);
// The screen check at the end of a step, when the screen changed.
void RecordScreenCheck();
// The current step, with the number of the read within it: "STEP" or "STEP:N".
std::string RecordStepKey();
// Notes the file as the session first meets it (upper-case name; once per file).
void RecordMeet(const std::string& upperName);
// The end records and the trailer; closes the recording.
void RecordEnd(int status);

// ---- The player (replay_player.cpp) ---------------------------------------------------------

// Ends the replay as diverged (the first reason stays): throws machine::ProgramExit{1}.
[[noreturn]] void Diverge(const std::string& what);
// readsOnly: a read is being made; applies the reads up to this one. Otherwise the step ends:
// applies what came before and during it.
void ApplyDueLines(bool readsOnly);
void NoteHostTime(std::uint64_t recordedMs);
// Whether the current step has input or an outside end in the recording.
bool StepHasInput();
// The time of the current step's input: the latest t at or before it (ms since the start).
std::uint64_t StepTimeMs();
// The start of a step during playback: a stop asked by a signal, the end of the recording.
void PlayStepBegin();
// The end of a step during playback: input, the test poke, an outside end, the screen check.
void PlayStepEnd();
// The game wrote a file during playback: it must be the recording's next write.
void PlayFileWritten(const std::string& upperName, std::uint64_t hash);
// The program ended during playback: the verdict.
void PlayEnd(int status);

} // namespace replay

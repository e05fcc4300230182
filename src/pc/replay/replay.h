// Exact replays: a recording holds everything the game learns from outside the program, keyed
// by the machine's step (one step is one paced check, one wait or one frame-synchronised palette
// upload: what the game's timing rests on). Played back, the same program sees the same input
// at the same steps and so draws the same screens and writes the same files.
//
// The file is plain text, one record a line:
//   brikfall-replay 2            version (1: as 2, without found records)
//   mouse present|null|iret|reset-fails
//   arg HEX                      each word of the game's command line
//   init NAME HEX | absent NAME  the player's files as the session found them
//   start
//   t STEP MS                    the host clock (ms since the start) at the step's input
//                                (when a tenth of a second or more since the last)
//   k STEP WORD                  a key word entered the BIOS buffer (hex)
//   m STEP X Y                   the driver's pointer moved (x 0..639, y 0..199)
//   b STEP BUTTON 0|1            a button went up or down
//   s STEP[:N] SECONDS           a read of the calendar seconds that differs from the last
//   c STEP[:N] SECONDS MS        a read of the millisecond clock that differs from the last
//   f STEP[:N] BYTES             a read of the free memory that differs from the last
//   v STEP HASH                  the screen changed (checked every 1024 steps)
//   w STEP NAME HASH             the game wrote a file
//   q STEP STATUS                the session was ended from outside (window closed, signal)
//   end STEP STATUS              the program ended
//   screen HASH                  the final screen
//   wrote NAME HASH              the final contents of each file the session wrote
//   found NAME [HEX|-]           each other file the session wrote, as the session first met it
//                                (- : it was not there)
//   read NAME HASH|-             each data file the game opened, as the session first met it
//                                (- : it was not there)
//   list PATTERN HASH            each directory search (pattern in hex) and what it found
// In the reads (s, c, f), N counts the reads of the same step before this one, so two reads in
// one step stay apart. The data records come last because only the session knows what it read;
// the player's own files are not data (the recording carries them) and are left out of both.
#pragma once

#include "pc/machine.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace replay {

constexpr int kVersion = 2;
// Version 1 noted the files the game read as they were at the end of the session, and not the
// files it wrote as they were before: its recordings still play where that makes no difference.
constexpr int kOldestVersion = 1;

// ---- A recording read back ------------------------------------------------------------------

struct Line {
    char kind = 0;         // t k m b s c f v w q
    std::uint32_t sub = 0; // N of the reads
    std::uint64_t step = 0;
    std::uint64_t a = 0, b = 0; // for w: a is the index of the name in Session::names
};

struct PlayerFile {
    std::string name;
    std::optional<std::string> bytes; // none: the file did not exist
};

struct DataRecord {
    std::string name; // a file name, or a search pattern
    std::string hash; // as written
    bool listing = false;
    int line = 0; // in the recording
};

struct Session {
    std::vector<DataRecord> data;
    machine::MouseSetup mouse = machine::MouseSetup::Present;
    std::vector<std::string> args;
    std::vector<PlayerFile> files; // the player's files (scores, keys) as the session found them
    // The other files the session wrote, as it first met them: the replay starts from these.
    std::vector<PlayerFile> found;
    int version = kVersion;         // of the recording read
    std::vector<Line> lines;        // in file order
    std::vector<std::string> names; // of the w lines
    std::uint64_t endStep = 0;
    int endStatus = 0;
    std::uint64_t screen = 0;
    std::vector<std::pair<std::string, std::uint64_t>> wrote;
};

// Reads a recording. On a truncated, garbled or foreign file returns false with one line in
// error naming the line ("line 7: ...").
bool ReadSession(std::istream& in, Session& session, std::string& error);
// Reads the file at path; error is prefixed with the path.
bool LoadSession(const std::string& path, Session& session, std::string& error);

// Whether the game's directory holds the data the session was recorded with; error names the
// first file that differs.
bool CheckData(const Session& session, std::string& error);

// ---- Recording ------------------------------------------------------------------------------

// Starts recording into each path (the header is written at once): the mouse driver, the game's
// command line (without argv[0]) and the player's files as they stand. False with error when a file
// cannot be created; recording then goes to the others.
bool StartRecording(const std::vector<std::string>& paths, const std::vector<std::string>& args,
                    std::string& error);
// Whether the last recording ended with its trailer and every file of it was written and closed
// without an error (a recording cut by a crash or a full disk is not whole).
bool RecordingWhole();
// While recording: the lines that would end the recording if the session were ended from outside
// now with status (its q and end records and the trailer), the recording files flushed first.
// The recording itself goes on untouched: the files so far plus these lines are a whole
// recording of the session up to this step. Empty when not recording.
std::string TrailerIfEndedNow(int status);

// ---- Playback -------------------------------------------------------------------------------

// Copies the game's directory into a fresh temporary folder, puts the player's files there as
// the recording found them, and makes it the current directory: the replay's writes never
// reach the player's folder. False with error when it cannot.
bool EnterScratchFolder(const Session& session, std::string& error);
// Back to the directory before, removing the temporary folder.
void LeaveScratchFolder();
// Removes the scratch folders (brikfall-replay-*) of this user that processes no longer running
// left in the temporary folder (a replay killed outright). What both programs do at start.
void RemoveStaleScratchFolders();
// EnterScratchFolder, then CheckData there (error then starts with the recording's path); on a
// refusal the folder is left again. What both front-ends do before playing a recording.
bool EnterCheckedScratchFolder(const Session& session, const std::string& path, std::string& error);

// Plays the session from the next program start. realSpeed: keep the recorded pace (the
// window); otherwise run as fast as the machine allows.
void StartPlayback(Session session, bool realSpeed);
bool Playing();
// The front-end's own keyboard and mouse do not reach the game during playback.
bool InputBlocked();
// The player stopped the playback (Esc in the window).
void StopByPlayer();
// A signal asks the playback to stop: safe to call in a signal handler. The playback ends at its
// next step (the program ends with status 128 + signal), so the scratch folder can be left.
void StopBySignal(int signal);
// The signal that stopped the playback, or 0.
int StoppedBySignal();

// The clock check (Verdict::clockExcessMs). A session slowed down to be played shows as the
// recorded host clock gaining on the emulated one steadily; a host that stalls (a busy machine, a
// throttled tab, a collector's pause: the game stops with it and goes on afterwards) shows as one
// jump between two moments of input. A jump of at least kStallMs is forgiven as a stall, one for
// every kStallEveryMs of play, with kStallBank of them in hand at most (the first ones at once):
// a stall gives the player nothing the game's own pause does not.
constexpr std::int64_t kStallMs = 250;
constexpr std::uint64_t kStallEveryMs = 20000;
constexpr std::uint64_t kStallBank = 3;

struct Verdict {
    bool matched = false;
    bool stopped = false; // ended by the player before the end
    std::string message;  // "replay matched" or where and how it diverged
    // The most the recorded host clock gained on the emulated clock over any part of a stretch
    // of play between two waits for input, beyond 1 ms in 20 of that part and the stalls
    // forgiven (a session slowed down to be played shows here): in ms, with the emulated ms
    // into the session where that part began and ended.
    std::int64_t clockExcessMs = 0;
    std::uint64_t clockExcessFromMs = 0;
    std::uint64_t clockExcessAtMs = 0;
    // The files the replayed session itself wrote (upper case, first write first): what may
    // leave the scratch folder, never a name the recording only claims.
    std::vector<std::string> written;
};
const Verdict& Result();

// Test-only: at that step, set one byte of video memory (a rule changed behind the recording's
// back), so that divergence reporting can be checked.
void PokeVgaAt(std::uint64_t step, std::size_t offset, std::uint8_t value);

// ---- Hooks of the machine -------------------------------------------------------------------

void StepBegin();
// End of a step: playback applies the step's input here, checks the screen, and may end the
// program (throws machine::ProgramExit) as the recording did.
void StepEnd();
// Playback: the host time this step's input is due (0 when none, or when not at real speed).
std::uint64_t StepDueUs();
// Playback of a wait: the deadline to use instead (the recorded input ends the wait).
std::uint64_t PlaybackDeadline(std::uint64_t deadlineUs, bool stopWhenKey);

void KeyEntered(std::uint16_t word);
void MouseMoved(int x, int y);
void MouseButtonChanged(int button, bool down);
std::uint32_t ClockSecondsRead(std::uint32_t live);
void ClockTimeRead(std::uint32_t& seconds, std::uint16_t& milliseconds);
std::uint32_t FreeMemoryRead(std::uint32_t live);
void FileWritten(const char* name, std::span<const std::uint8_t> bytes);
void FileOpenedForReading(const char* name);
// The game is about to write the file: recording notes what it held first.
void FileAboutToBeWritten(const char* name);
void DirectoryListed(const char* pattern, const std::vector<std::string>& names);
// The session is being ended from outside (a quit request); status is the program's.
void EndedFromOutside(int status);
// The program ended with status: recording writes the end records; playback compares.
void ProgramEnded(int status);

} // namespace replay

// The recording's format, shared by the recorder, the reader and the player: its limits, its
// checksums and the player's files it carries.
#pragma once

#include "pc/machine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replay::format {

// The files the game itself rewrites: they belong to the player, not to the game's data, so a
// recording carries them as the session found them.
constexpr const char* kPlayerFiles[] = {"BRIKFALL.SCO", "BRIKFALL.CFG"};
// The screen is compared every this many steps (about 0.7 s of play): often enough to tell
// where a replay went wrong, seldom enough to keep a recording small.
constexpr std::uint64_t kScreenEvery = 1024;
// No session runs this many steps (at 640 us a step, over twenty years).
constexpr std::uint64_t kMaxStep = 1ULL << 40;
// The host time is written when at least this much has passed since the last time written.
constexpr std::uint64_t kTimeGrainMs = 100;
// A recording of half an hour of play is about 220 KB: this is many hours, and bounds what a
// hostile file can cost before it is refused.
constexpr std::uintmax_t kMaxRecording = 4u << 20;
// No recording within the size above has more lines than this (a typical line is 17 bytes); it
// bounds the memory a file of tiny lines costs.
constexpr std::size_t kMaxLines = 400000;
// What a message shows of a recording's own bytes: escaped, and at most this many of them.
constexpr std::size_t kMaxEcho = 40;
// A player's file larger than this is not one the game wrote.
constexpr std::size_t kMaxPlayerFile = 1 << 20;
// A file of the game's directory larger than this is not one of its data files (checksums and
// the scratch copy skip it).
constexpr std::size_t kMaxGameFile = 64u << 20;
// The longest line: a player's file in hex, with its record's name.
constexpr std::size_t kMaxLine = 2 * kMaxPlayerFile + 64;
// The longest directory search pattern a recording notes.
constexpr std::size_t kMaxPattern = 64;
// The longest DOS file name (8.3).
constexpr std::size_t kMaxFileName = 12;
// The characters of a directory search pattern besides those of a DOS file name.
constexpr const char* kPatternMarks = ".*?";
// The most words of a command line a recording carries (DOS's holds 127 characters).
constexpr std::size_t kMaxArgs = 64;
// The largest read number within one step ("s STEP:N").
constexpr std::uint64_t kMaxSub = 1000000;

constexpr std::uint64_t kFnvBasis = 1469598103934665603ULL;

std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n);
// The checksum of a whole file's bytes, as "w" and "wrote" lines carry it.
std::uint64_t BytesHash(const std::string& bytes);
// The machine's visible screen: mode, video memory and palette (or the text page).
std::uint64_t ScreenHash();
// A directory listing's checksum, without regard to the directory's order.
std::uint64_t ListHash(std::vector<std::string> names);

std::string Hash16(std::uint64_t h);
// The screen checks are many: half the digits keep the file small, and still miss a change
// only once in four billion.
std::string Hash8(std::uint64_t h);

// The whole of a file of the game's directory, or none when it cannot be read (or is larger
// than limit).
std::optional<std::string> ReadGameFile(const std::string& name, std::size_t limit);
// A data file's checksum as the trailer gives it: "-" for a file that was not there.
std::string FileHash(const std::string& name);

std::string Upper(std::string name);
// Text from a recording (or a path) fit to show in a message on a terminal: every byte that is
// not printable ASCII, and the backslash, as \xNN.
std::string Escaped(std::string_view text);
// The same, cut to kMaxEcho bytes of the text ("..." tells it was cut): one short line.
std::string Echo(std::string_view text);
// A name a recording may carry: the game's own 8.3 file names, as the DOS layer allows them.
bool GameFileName(const std::string& name);
bool IsPlayerFile(const std::string& upperName);
const char* MouseName(machine::MouseSetup m);

} // namespace replay::format

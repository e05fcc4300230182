// Runs the headless game program end to end, the way a player's session would go.
#pragma once

#include "pc/pc.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeadlessResult {
    int status = -1;
    std::string output; // what the program printed on standard output
    std::string dir;    // the directory it ran in (data files, shots, written files)
};

// Runs brikfall-headless in a fresh temporary directory holding a copy of the game's data files
// (prepare may add or change files there first), with the script text, the runner's options and
// the game's argument (empty for none). Shots go to the same directory.
HeadlessResult RunHeadless(const std::string& script, const std::vector<std::string>& options = {},
                           const std::string& argument = "",
                           const std::function<void(const std::string& dir)>& prepare = {});

// Runs a shell command: what it printed on standard output, and its exit status (-1 when it did
// not exit by itself).
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult RunCommand(const std::string& command);

// Runs brikfall-headless with exactly these arguments in dir (output and exit status as above).
HeadlessResult RunHeadlessIn(const std::string& dir, const std::vector<std::string>& args);
// Runs a script in a directory already prepared, which runs at the same time may share.
HeadlessResult RunScriptIn(const std::string& dir, const std::string& script,
                           const std::vector<std::string>& options = {},
                           const std::string& argument = "");

// The bytes of VGA memory a `shot NAME` wrote (empty when missing).
inline constexpr std::size_t kVgaBytes = kScreenBytes;
std::vector<std::uint8_t> ReadVga(const HeadlessResult& run, const std::string& shot);
inline std::uint8_t Pixel(const std::vector<std::uint8_t>& vga, int x, int y) {
    return vga.at(static_cast<std::size_t>(y * kScreenWidth + x));
}
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A script kept in tests/scripts.
std::string ScriptText(const std::string& name);
// A recorded session of the current build that writes a file (its keys redefined and saved):
// the recording's text, made once.
const std::string& KeysSessionRecording();
// A fresh empty temporary directory, removed when the test program ends.
std::string MakeTempDir();
// A fresh temporary directory holding a copy of the game's data files.
std::string MakeDataDir();

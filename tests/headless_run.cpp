// The end-to-end harness: a temporary directory with the data files, the runner as a child process.
#include "headless_run.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {
// Every run's directory, removed when the test program ends (set BRIKFALL_KEEP_RUNS to look).
struct RunDirectories {
    // Filled by MakeTempDir and emptied from disk when this global is destroyed, so a directory
    // outlives the test that made it.
    std::vector<std::string> dirs;
    ~RunDirectories() {
        if (std::getenv("BRIKFALL_KEEP_RUNS") != nullptr) return;
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would terminate the program.
        for (const auto& d : dirs) fs::remove_all(d, ec);
    }
} gRunDirectories;

// Single quotes stop the shell from expanding anything; a quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

// A file that cannot be opened gives an empty string, not an error; ReadVga relies on this for a
// missing shot.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ScriptText(const std::string& name) {
    return ReadFile(std::string(BRIKFALL_SOURCE_DIR) + "/tests/scripts/" + name);
}

std::string MakeTempDir() {
    // mkdtemp overwrites the X's in place, so templ holds the real name afterwards.
    std::string templ = (fs::temp_directory_path() / "brikfall-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    gRunDirectories.dirs.push_back(templ);
    return templ;
}

std::string MakeDataDir() {
    std::string templ = MakeTempDir();
    for (const auto& entry : fs::directory_iterator(BRIKFALL_DATA_DIR))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), fs::path(templ) / entry.path().filename());
    return templ;
}

HeadlessResult RunHeadless(const std::string& script, const std::vector<std::string>& options,
                           const std::string& argument,
                           const std::function<void(const std::string& dir)>& prepare) {
    const std::string dir = MakeDataDir();
    // Runs after the copy, so it can replace data files as well as add new ones.
    if (prepare) prepare(dir);
    return RunScriptIn(dir, script, options, argument);
}

HeadlessResult RunScriptIn(const std::string& dir, const std::string& script,
                           const std::vector<std::string>& options, const std::string& argument) {
    // Runs sharing a directory at the same time each have a script of their own.
    static std::atomic<int> runs{0};
    const std::string scriptName = "run" + std::to_string(runs++) + ".script";
    WriteFile(dir + "/" + scriptName, script);
    // Relative names work because RunHeadlessIn changes into dir before it starts the program.
    std::vector<std::string> args{"--script", scriptName, "--shots", "."};
    args.insert(args.end(), options.begin(), options.end());
    // The "--" separates the game's own argument from the runner's options.
    if (!argument.empty()) args.insert(args.end(), {"--", argument});
    return RunHeadlessIn(dir, args);
}

HeadlessResult RunHeadlessIn(const std::string& dir, const std::vector<std::string>& args) {
    HeadlessResult result;
    result.dir = dir;
    std::string command =
        "cd " + Quote(dir) + " && NO_COLOR=1 BRIKFALL_DATA=. " + Quote(BRIKFALL_HEADLESS);
    for (const auto& a : args) command += " " + Quote(a);
    // popen reads standard output alone; this joins the program's error messages to it, so output
    // holds both.
    command += " 2>&1";
    const CommandResult run = RunCommand(command);
    result.status = run.status;
    result.output = run.out;
    return result;
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    // The defaults stand: status -1 and no output.
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads to the end before pclose, so a program with much output is not left blocked on a full
    // pipe. Appending by count keeps zero bytes.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::vector<std::uint8_t> ReadVga(const HeadlessResult& run, const std::string& shot) {
    const std::string bytes = ReadFile(run.dir + "/" + shot + ".vga");
    return {bytes.begin(), bytes.end()};
}

const std::string& KeysSessionRecording() {
    // A static local is initialised once, even with several threads calling; if the lambda throws,
    // the next call runs the session again.
    static const std::string text = [] {
        const HeadlessResult run =
            RunHeadless(ScriptText("keys_redefine.txt"), {"--record", "keys.rec"});
        if (run.status != 0) throw std::runtime_error("the keys session failed: " + run.output);
        return ReadFile(run.dir + "/keys.rec");
    }();
    return text;
}

// The end-to-end harness: a temporary directory with the data files, the runner as a child process.
#include "headless_run.h"

#include <array>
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
    std::vector<std::string> dirs;
    ~RunDirectories() {
        if (std::getenv("BRIKFALL_KEEP_RUNS") != nullptr) return;
        std::error_code ec;
        for (const auto& d : dirs) fs::remove_all(d, ec);
    }
} gRunDirectories;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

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
    std::string templ = (fs::temp_directory_path() / "brikfall-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    gRunDirectories.dirs.push_back(templ);
    return templ;
}

std::string MakeDataDir() {
    const std::string templ = MakeTempDir();
    for (const auto& entry : fs::directory_iterator(BRIKFALL_DATA_DIR))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), fs::path(templ) / entry.path().filename());
    return templ;
}

HeadlessResult RunHeadless(const std::string& script, const std::vector<std::string>& options,
                           const std::string& argument,
                           const std::function<void(const std::string& dir)>& prepare) {
    HeadlessResult result;
    result.dir = MakeDataDir();
    if (prepare) prepare(result.dir);
    const std::string scriptPath = result.dir + "/run.script";
    WriteFile(scriptPath, script);
    std::string command = "cd " + Quote(result.dir) + " && NO_COLOR=1 BRIKFALL_DATA=. " +
                          Quote(BRIKFALL_HEADLESS) + " --script run.script --shots .";
    for (const auto& o : options) command += " " + Quote(o);
    if (!argument.empty()) command += " -- " + Quote(argument);
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::vector<std::uint8_t> ReadVga(const HeadlessResult& run, const std::string& shot) {
    const std::string bytes = ReadFile(run.dir + "/" + shot + ".vga");
    return {bytes.begin(), bytes.end()};
}

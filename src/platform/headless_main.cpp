// brikfall-headless: runs the game on the emulated PC without a window, from a script.
#include "platform/headless.h"
#include "platform/port_folders.h"
#include "shell/main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Prints the syntax on stderr and returns 2, so that a caller can end main with "return Usage()".
int Usage() {
    std::fputs("usage: brikfall-headless [--script FILE] [--shots DIR] [--sound-log FILE] "
               "[--no-mouse] [--epoch SECONDS] [--max-ms N] [--where] [-- ARG]\n",
               stderr);
    return 2;
}

// Accepts the text only if strtoull read it to the end, so "12x" fails. An empty text is tested
// for itself, since there the end is reached without a digit, and a leading minus sign is refused
// because strtoull would wrap "-1" round to the largest value. value is overwritten even when the
// result is false.
bool ParseNumber(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0' && text[0] != '-';
}

} // namespace

int main(int argc, char* argv[]) {
    headless::Options options;
    options.stopAtScriptEnd = true;
    std::string scriptPath, soundLog, argument;
    bool where = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // An option that needs a value but stands last matches no branch below and ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (opt == "--") {
            // At most one word may follow: for "-- -s" alone, argc is 3 and i is 1, which leaves 3
            // - 1 - 1 = 1. With none, argument stays empty.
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
    // The same folders as the window program, so an installed runner plays an installed game.
    port::DecideFolders();
    // Acted on only after the whole command line was read, so a wrong option still gets the usage
    // text, and before the script is opened.
    if (where) {
        std::fputs(port::WhereText().c_str(), stdout);
        return 0;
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
    headless::Configure(options);
    const int status = headless::Run(BrikfallMain, argument);
    // Status 1 alone does not prove that the data is missing, so both folders are searched before
    // the message is added.
    if (status == 1 && port::DataMissing()) std::fputs(port::MissingDataText().c_str(), stderr);
    if (!soundLog.empty()) {
        std::ofstream out(soundLog);
        for (const auto& [ms, hz] : headless::SoundLog()) out << ms << ' ' << hz << '\n';
    }
    return status;
}

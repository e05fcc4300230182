// Command-line options, read from a table of the options a program knows. The window program's
// are taken off before the game sees its command line (SplitCommandLine): every other word
// reaches the game unchanged, so the game's own switch rules (and its syntax screen) stay exactly
// as they are. The headless runner and the server take only their own (ReadOptions).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

struct OptionSpec {
    std::string_view name; // with its leading "--"
    // The value's name in the help ("FILE"), empty for a plain switch; an option of several
    // values names each ("STEP OFFSET BYTE").
    std::string_view value;
    std::string_view help; // one line for --help
};

struct PortOption {
    std::string name;
    std::string value;               // the first (or only) value
    std::vector<std::string> values; // every value, for an option of several
};

struct SplitArgs {
    std::vector<PortOption> port;  // the known options, in the order given
    std::vector<std::string> game; // argv[0] first, then every other word unchanged
    std::string error;             // a known option that lacks its value; empty when none
};

// Known options are taken wherever they stand ("--name value" or "--name=value"); anything
// else, including unknown "--" words, goes to the game.
SplitArgs SplitCommandLine(int argc, char* argv[], std::span<const OptionSpec> known);

// The value of the last occurrence of name, or null when it was not given.
const PortOption* FindOption(const SplitArgs& args, std::string_view name);

// An argv for the game's entry point, pointing into words (which must outlive it), null-ended.
std::vector<char*> GameArgv(std::vector<std::string>& words);

// The port's options as lines for --help: "  --name VALUE  help".
std::string OptionsHelp(std::span<const OptionSpec> known);

struct ReadArgs {
    std::vector<PortOption> options; // in the order given
    std::vector<std::string> rest;   // the words after "--"
    std::string error;               // why the words are not the program's options; empty if so
};

// For a program that takes only its own options: each word is a known option, with its values
// ("--name VALUE ...", or "--name=VALUE" for an option of one value), until "--", after which the
// words are the program's. The error says which word is wrong: "unknown option W", "option
// --name needs a value (VALUE)".
ReadArgs ReadOptions(std::span<const std::string> words, std::span<const OptionSpec> known);

} // namespace port

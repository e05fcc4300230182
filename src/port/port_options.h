// The port's own command-line options: words beginning with "--" that the port knows. They are
// taken off before the game sees its command line; every other word reaches the game unchanged,
// so the game's own switch rules (and its syntax screen) stay exactly as they are.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

struct OptionSpec {
    std::string_view name;  // with its leading "--"
    std::string_view value; // the value's name in the help ("FILE"), empty for a plain switch
    std::string_view help;  // one line for --help
};

struct PortOption {
    std::string name;
    std::string value;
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

} // namespace port

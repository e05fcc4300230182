// Splitting the command line between the port and the game.
#include "port/port_options.h"

#include <algorithm>

namespace port {

SplitArgs SplitCommandLine(int argc, char* argv[], std::span<const OptionSpec> known) {
    SplitArgs out;
    out.game.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "brikfall");
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const auto match = std::find_if(known.begin(), known.end(),
                                        [&](const OptionSpec& s) { return s.name == name; });
        if (word.rfind("--", 0) != 0 || match == known.end() ||
            (eq != std::string::npos && match->value.empty())) {
            out.game.push_back(word);
            continue;
        }
        PortOption option{name, {}};
        if (!match->value.empty()) {
            if (eq != std::string::npos) {
                option.value = word.substr(eq + 1);
            } else if (i + 1 < argc) {
                option.value = argv[++i];
            } else {
                out.error = "option " + name + " needs a value (" + std::string(match->value) + ")";
                continue;
            }
        }
        out.port.push_back(std::move(option));
    }
    return out;
}

const PortOption* FindOption(const SplitArgs& args, std::string_view name) {
    const PortOption* found = nullptr;
    for (const PortOption& o : args.port)
        if (o.name == name) found = &o;
    return found;
}

std::vector<char*> GameArgv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

std::string OptionsHelp(std::span<const OptionSpec> known) {
    std::size_t width = 0;
    for (const OptionSpec& s : known)
        width = std::max(width, s.name.size() + (s.value.empty() ? 0 : s.value.size() + 1));
    std::string text;
    for (const OptionSpec& s : known) {
        std::string left = "  " + std::string(s.name);
        if (!s.value.empty()) left += " " + std::string(s.value);
        left.resize(std::max(left.size(), width + 4), ' ');
        text += left + std::string(s.help) + "\n";
    }
    return text;
}

} // namespace port

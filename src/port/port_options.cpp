// Splitting the command line between the port and the game.
#include "port/port_options.h"
#include "port/port_key_values.h"

#include <algorithm>

namespace port {

// Sorts command line words against a table of known options, in two ways. SplitCommandLine passes
// what it does not know on to the game, and GameArgv turns those words back into an argv;
// ReadOptions instead stops at the first word it cannot place. In both, an empty value text in the
// table means the option takes none, and OptionsHelp prints the same table.
SplitArgs SplitCommandLine(int argc, char* argv[], std::span<const OptionSpec> known) {
    SplitArgs out;
    out.game.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "brikfall");
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const auto match = std::find_if(known.begin(), known.end(),
                                        [&](const OptionSpec& s) { return s.name == name; });
        // A known option without a value that is written with an equals sign also goes to the
        // game, whole.
        if (word.rfind("--", 0) != 0 || match == known.end() ||
            (eq != std::string::npos && match->value.empty())) {
            out.game.push_back(word);
            continue;
        }
        PortOption option{name, {}, {}};
        if (!match->value.empty()) {
            if (eq != std::string::npos) {
                option.value = word.substr(eq + 1);
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, even with leading dashes, and the
                // step keeps it from being read again as an option.
                option.value = argv[++i];
            } else {
                // This can only happen on the last word, so continuing ends the loop; the option
                // is not added.
                out.error = "option " + name + " needs a value (" + std::string(match->value) + ")";
                continue;
            }
        }
        if (!match->value.empty()) option.values.push_back(option.value);
        out.port.push_back(std::move(option));
    }
    return out;
}

// The last one given wins. The pointer leads into args.port and holds only while that vector is
// unchanged.
const PortOption* FindOption(const SplitArgs& args, std::string_view name) {
    const PortOption* found = nullptr;
    for (const PortOption& o : args.port)
        if (o.name == name) found = &o;
    return found;
}

// The pointers lead into the strings' own buffers, so words must outlive the result and stay
// unmodified by its owner. The closing null makes the vector one longer than argc.
std::vector<char*> GameArgv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

namespace {

// Counts the starts of words between spaces: "WIDTH HEIGHT" gives 2, an empty text 0.
std::size_t ValueCount(std::string_view names) {
    std::size_t count = 0;
    bool inWord = false;
    for (char c : names) {
        if (c != ' ' && !inWord) ++count;
        inWord = c != ' ';
    }
    return count;
}

} // namespace

ReadArgs ReadOptions(std::span<const std::string> words, std::span<const OptionSpec> known) {
    ReadArgs out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Everything after a bare double dash is handed over unread, even words that look like
        // options.
        if (word == "--") {
            out.rest.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        }
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const auto match = std::find_if(known.begin(), known.end(),
                                        [&](const OptionSpec& s) { return s.name == name; });
        const std::size_t count = match == known.end() ? 0 : ValueCount(match->value);
        // An equals sign can carry just one value, so it is refused for options that take none or
        // several.
        if (word.rfind("--", 0) != 0 || match == known.end() ||
            (eq != std::string::npos && count != 1)) {
            out.error = "unknown option " + ShownText(word);
            return out;
        }
        PortOption option{name, {}, {}};
        if (eq != std::string::npos) option.values.push_back(word.substr(eq + 1));
        // Each turn takes the word after i and moves onto it. With two values wanted at i = 0,
        // words 1 and 2 are taken and i ends at 2, from where the outer loop steps to 3. A value
        // given with an equals sign already meets the count.
        for (; option.values.size() < count; ++i) {
            if (i + 1 >= words.size()) {
                out.error = "option " + name + " needs a value (" + std::string(match->value) + ")";
                return out;
            }
            option.values.push_back(words[i + 1]);
        }
        if (!option.values.empty()) option.value = option.values.front();
        out.options.push_back(std::move(option));
    }
    return out;
}

std::string OptionsHelp(std::span<const OptionSpec> known) {
    std::size_t width = 0;
    for (const OptionSpec& s : known)
        width = std::max(width, s.name.size() + (s.value.empty() ? 0 : s.value.size() + 1));
    std::string text;
    for (const OptionSpec& s : known) {
        std::string left = "  " + std::string(s.name);
        if (!s.value.empty()) left += " " + std::string(s.value);
        // The help column starts after the two-blank indent, the widest option and two more
        // blanks: with a widest of 6, at column 10.
        left.resize(std::max(left.size(), width + 4), ' ');
        text += left + std::string(s.help) + "\n";
    }
    return text;
}

} // namespace port

// The server's options, from the command line (--NAME VALUE) and from a configuration file
// (--config FILE: "NAME = VALUE" lines, the same names without the dashes). One table holds them
// both, so that a new option is one row; the command line wins over the file.
#pragma once

#include "server/server_http.h"

#include <string>
#include <string_view>
#include <vector>

namespace server {

// What the options set: the configuration, and whether the browser build's folder was named
// (an empty one serves none; unnamed, the one beside the program is served).
struct ServerOptions {
    Config config;
    bool playGiven = false;
};

// One option: its name without the dashes; fileToo is false for options of the tests alone.
struct OptionRow {
    const char* name;
    bool (*apply)(ServerOptions& options, const std::string& value);
    bool fileToo;
};
extern const std::vector<OptionRow> kServerOptions;

// The configuration file is a few kilobytes at most; anything far bigger is not one.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// Applies the configuration file's text: false with the first fault ("line N: unknown key
// \"K\"", "line N: bad value \"V\" for K", "line N: not \"key = value\"").
bool ApplyConfigText(std::string_view text, ServerOptions& options, std::string& error);

// Applies the options (the words after the command): --config FILE first, then every other
// option over it. False with why (a usage fault, or the file's path and its fault); *usage
// tells the two apart (the usage is then printed).
bool ApplyOptions(const std::vector<std::string>& words, ServerOptions& options, std::string& error,
                  bool& usage);

// A whole number from 0 to max, nothing around it.
bool ParseCount(std::string_view text, long long max, long long& value);

} // namespace server

// "key = value" text files, read the same way wherever the port or the hall's server keeps
// settings: the player's settings.ini and the server's configuration file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// One "key = value" line: its number (from 1), the key trimmed and in lower case, the value
// trimmed.
struct KeyValue {
    int line = 0;
    std::string key;
    std::string value;
};

// Calls each(number, line) for each line of text, numbered from 1, without its line end ("\n",
// or "\r\n"); stops early when each returns false.
void ForEachLine(std::string_view text,
                 const std::function<bool(int number, std::string_view line)>& each);

// The pairs of text, in order. Blank lines and comments (a line starting with # or ;) are
// skipped; a line without '=' is described in problems ("line N: not \"key = value\"").
std::vector<KeyValue> SplitKeyValues(std::string_view text, std::vector<std::string>& problems);

// Reads a small regular file whole. Opened without waiting (a FIFO would wait for a writer),
// then looked at: false with why ("cannot be read (...)", "is not a regular file", "is larger
// than N bytes") when it is not a regular file of at most maxBytes; missing says the file does
// not exist.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                   std::string& why, bool& missing);

// Text fit for a terminal or a log line, at most 40 bytes of it: a garbled file must not write
// control codes there.
std::string ShownText(std::string_view s);

} // namespace port

// The headless runner's input scripts.
#include "frontend/headless/headless.h"
#include "pc/pc_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace headless {

namespace {

// The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
bool IsBlank(char ch) {
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

// The whole text must be a decimal number within lo..hi, so "12x" is refused. A number too long
// for strtoll comes back as the largest or smallest long long, which the range check then refuses.
// value is overwritten even on failure.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= lo && value <= hi;
}

bool ParseButton(const std::string& text, int& button) {
    if (text == "left")
        button = 0;
    else if (text == "right")
        button = 1;
    else
        return false;
    return true;
}

// The lookups give 0 for a key they do not know, so 0 can never stand for a real key here.
bool ParseKey(const std::string& text, std::uint16_t& word) {
    word = text.size() == 1 ? pckeys::KeyWordForChar(text[0]) : pckeys::KeyWordForName(text);
    return word != 0;
}

} // namespace

// Commands are appended as lines are read; after a failure script still holds those from before
// the bad spot.
bool ParseScript(std::istream& in, std::vector<Command>& script, std::string& error) {
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline leaves the '\r' of a CRLF line in place, and `type` would take it as a character
        // to press.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // `type` keeps its text whole, '#' included; elsewhere '#' starts a comment. Any
        // whitespace separates words, and a line holding only whitespace is empty.
        std::string line = raw;
        const auto first = std::find_if_not(line.begin(), line.end(), IsBlank);
        if (first == line.end()) continue;
        line.erase(line.begin(), first);
        if (line[0] == '#') continue;
        Command c;
        c.line = lineNo;
        // Each character becomes its own Key command with the same line number: "type ab" adds
        // two. Trailing spaces are typed too, since only leading ones were removed.
        if (line.rfind("type ", 0) == 0) {
            for (char ch : line.substr(5)) {
                Command k;
                k.kind = Command::Key;
                k.line = lineNo;
                k.word = pckeys::KeyWordForChar(ch);
                if (k.word == 0) {
                    error = "line " + std::to_string(lineNo) + ": cannot type '" + ch + "'";
                    return false;
                }
                script.push_back(k);
            }
            continue;
        }
        // The cut comes before the split into words, so "key #" is left without its argument and
        // refused; a '#' can only be pressed through `type`.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line = line.substr(0, hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        const std::string& cmd = w[0];
        const std::size_t args = w.size() - 1;
        long long a = 0, b = 0;
        // Stays false unless a branch matches both the command and its argument count, so unknown
        // commands and wrong counts end in the same error below.
        bool ok = false;
        if ((cmd == "wait" || cmd == "stall") && args == 1) {
            c.kind = cmd == "wait" ? Command::Wait : Command::Stall;
            ok = ParseInt(w[1], 0, 100000000, a);
            // A refused number is stored here as well, but the command is dropped before it
            // reaches the script.
            c.ms = static_cast<std::uint64_t>(a);
        } else if (cmd == "idle" && args == 0) {
            c.kind = Command::Idle;
            ok = true;
        } else if ((cmd == "key" || cmd == "hold" || cmd == "release") && args == 1) {
            c.kind = cmd == "key" ? Command::Key : cmd == "hold" ? Command::Hold : Command::Release;
            ok = ParseKey(w[1], c.word);
        } else if (cmd == "mouse" && args == 2) {
            c.kind = Command::Mouse;
            ok = ParseInt(w[1], -10000, 10000, a) && ParseInt(w[2], -10000, 10000, b);
            c.x = static_cast<int>(a);
            c.y = static_cast<int>(b);
        } else if (cmd == "click" && (args == 1 || args == 3)) {
            c.kind = Command::Click;
            ok = ParseButton(w[1], c.button);
            if (ok && args == 3) {
                c.hasPosition = true;
                ok = ParseInt(w[2], -10000, 10000, a) && ParseInt(w[3], -10000, 10000, b);
                c.x = static_cast<int>(a);
                c.y = static_cast<int>(b);
            }
        } else if ((cmd == "down" || cmd == "up") && args == 1) {
            c.kind = cmd == "down" ? Command::Down : Command::Up;
            ok = ParseButton(w[1], c.button);
        } else if ((cmd == "shot" || cmd == "mark") && args == 1) {
            c.kind = cmd == "shot" ? Command::Shot : Command::Mark;
            c.name = w[1];
            // The name becomes part of a file path when a shot is written, so it must not lead
            // into another folder.
            ok = c.name.find('/') == std::string::npos && c.name != "." && c.name != "..";
        }
        if (!ok) {
            error = "line " + std::to_string(lineNo) + ": cannot read '" + raw + "'";
            return false;
        }
        script.push_back(c);
    }
    return true;
}

} // namespace headless

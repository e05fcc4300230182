// Reading a recording back: the header (mouse, arguments, the player's files), the body (one
// line per input, read, screen check or write, in step order) and the trailer (the final screen,
// the files written, the data the session used). Every line is checked before it is used: a
// recording comes from outside.
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "pc/pc_hex.h"
#include "pc/replay/replay.h"
#include "pc/replay/replay_format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

using namespace format;

namespace {

// ---- Fields ---------------------------------------------------------------------------------

bool Number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (value > (max - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

bool HexNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

bool HexBytes(const std::string& text, std::string& bytes) {
    return text.size() / 2 <= kMaxPlayerFile && hex::Decode(text, bytes);
}

// A directory search pattern the game could have made: the characters of its file names and
// the wildcards, nothing else.
bool SearchPattern(const std::string& pattern) {
    if (pattern.empty() || pattern.size() > kMaxPattern) return false;
    return std::all_of(pattern.begin(), pattern.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::strchr(kPatternMarks, c) != nullptr || pcfile::Valid83Name(std::string(1, ch));
    });
}

// The line's words into w (reused from line to line: a file of many short lines costs no
// allocation per line).
void Words(const std::string& line, std::vector<std::string>& w) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t n = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (space(line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !space(line[end])) ++end;
        if (n < w.size())
            w[n].assign(line, i, end - i);
        else
            w.emplace_back(line, i, end - i);
        ++n;
        i = end;
    }
    w.resize(n);
}

// ---- The parts of a recording ---------------------------------------------------------------

enum class Part { Header, Body, End };

// What the reader knows between lines. Each Read* below takes one line's words and returns
// what is wrong with it (empty when nothing is).
struct Reader {
    explicit Reader(Session& session) : s(session) {}
    Session& s;
    std::set<std::string> written; // upper-case names of the "w" lines
    // Upper-case names (patterns for list) each record of a file was given for: a recorder
    // writes one a file, and a repeated one would only make the replay redo its work.
    std::set<std::string> players, wroteNames, foundNames, readNames, listNames;
    Part part = Part::Header;
    bool sawScreen = false;
    std::uint64_t lastStep = 0; // of the last body line
    std::uint32_t lastSub = 0;  // of the last read in that step
    int lineNo = 0;             // of the line being read
};

std::string Once(const std::string& name) {
    return "a second record of " + Echo(name);
}

std::string Unreadable(const std::string& raw) {
    return "cannot read '" + Echo(raw) + "'";
}

std::string ReadVersion(Reader& r, const std::vector<std::string>& w) {
    if (w.size() != 2 || w[0] != "brikfall-replay") return "not a brikfall replay";
    for (int v = kOldestVersion; v <= kVersion; ++v)
        if (w[1] == std::to_string(v)) {
            r.s.version = v;
            return {};
        }
    return "replay version " + Echo(w[1]) + "; this build plays versions " +
           std::to_string(kOldestVersion) + " to " + std::to_string(kVersion);
}

// The header carries only the player's own files (the scores and the keys), each once.
std::string PlayerFileName(Reader& r, const std::string& name) {
    if (!GameFileName(name)) return "bad file name";
    if (!IsPlayerFile(Upper(name))) return "not a player's file: " + name;
    if (!r.players.insert(Upper(name)).second) return Once(name);
    return {};
}

std::string ReadHeader(Reader& r, const std::vector<std::string>& w, const std::string& raw) {
    const std::string& k = w[0];
    Session& s = r.s;
    if (k == "mouse" && w.size() == 2) {
        if (w[1] == "present")
            s.mouse = machine::MouseSetup::Present;
        else if (w[1] == "null")
            s.mouse = machine::MouseSetup::NullVector;
        else if (w[1] == "iret")
            s.mouse = machine::MouseSetup::IretVector;
        else if (w[1] == "reset-fails")
            s.mouse = machine::MouseSetup::ResetFails;
        else
            return "unknown mouse '" + Echo(w[1]) + "'";
    } else if (k == "arg" && w.size() <= 2) {
        std::string bytes;
        if (w.size() == 2 && !HexBytes(w[1], bytes)) return "garbled argument";
        if (s.args.size() >= kMaxArgs) return "more words than a command line holds";
        s.args.push_back(bytes);
    } else if (k == "init" && (w.size() == 2 || w.size() == 3)) {
        std::string bytes;
        if (std::string problem = PlayerFileName(r, w[1]); !problem.empty()) return problem;
        if (w.size() == 3 && !HexBytes(w[2], bytes)) return "garbled file contents";
        s.files.push_back({w[1], bytes});
    } else if (k == "absent" && w.size() == 2) {
        if (std::string problem = PlayerFileName(r, w[1]); !problem.empty()) return problem;
        s.files.push_back({w[1], std::nullopt});
    } else if (k == "start" && w.size() == 1) {
        r.part = Part::Body;
    } else {
        return Unreadable(raw);
    }
    return {};
}

std::string ReadTrailer(Reader& r, const std::vector<std::string>& w, const std::string& raw) {
    const std::string& k = w[0];
    Session& s = r.s;
    if (k == "screen" && w.size() == 2 && !r.sawScreen) {
        if (!HexNumber(w[1], s.screen)) return "garbled checksum";
        r.sawScreen = true;
    } else if (k == "wrote" && w.size() == 3 && r.sawScreen) {
        std::uint64_t h = 0;
        if (!GameFileName(w[1]) || !HexNumber(w[2], h)) return "garbled file record";
        if (r.written.count(Upper(w[1])) == 0) return "the session never wrote " + w[1];
        if (!r.wroteNames.insert(Upper(w[1])).second) return Once(w[1]);
        s.wrote.emplace_back(w[1], h);
    } else if (k == "found" && (w.size() == 2 || w.size() == 3) && r.sawScreen && s.version >= 2) {
        // Only a file the session wrote, and not the player's (the header carries those).
        std::string bytes;
        if (!GameFileName(w[1]) || IsPlayerFile(Upper(w[1]))) return "garbled file record";
        if (r.written.count(Upper(w[1])) == 0) return "the session never wrote " + w[1];
        if (!r.foundNames.insert(Upper(w[1])).second) return Once(w[1]);
        if (w.size() == 2 || w[2] == "-") {
            s.found.push_back(
                {w[1], w.size() == 2 ? std::optional<std::string>("") : std::nullopt});
        } else {
            if (!HexBytes(w[2], bytes)) return "garbled file contents";
            s.found.push_back({w[1], bytes});
        }
    } else if (k == "read" && w.size() == 3 && r.sawScreen) {
        std::uint64_t h = 0;
        if (!GameFileName(w[1]) || (w[2] != "-" && !HexNumber(w[2], h)))
            return "garbled data file record";
        if (!r.readNames.insert(Upper(w[1])).second) return Once(w[1]);
        s.data.push_back({w[1], w[2], false, r.lineNo});
    } else if (k == "list" && w.size() == 3 && r.sawScreen) {
        std::string pattern;
        std::uint64_t h = 0;
        if (!HexBytes(w[1], pattern) || !SearchPattern(pattern) || !HexNumber(w[2], h))
            return "garbled listing record";
        if (!r.listNames.insert(pattern).second) return Once(pattern);
        s.data.push_back({pattern, w[2], true, r.lineNo});
    } else {
        return Unreadable(raw);
    }
    return {};
}

// A body line's step, "STEP" or, for reads, "STEP:N"; it never goes backwards.
std::string ReadStep(Reader& r, const std::string& stepText, Line& l) {
    const std::size_t colon = stepText.find(':');
    const bool read = std::strchr("scf", l.kind) != nullptr;
    std::uint64_t sub = 0;
    if (!Number(stepText.substr(0, colon), kMaxStep, l.step))
        return "bad step '" + Echo(stepText) + "'";
    if (colon != std::string::npos && (!read || !Number(stepText.substr(colon + 1), kMaxSub, sub)))
        return "bad step '" + Echo(stepText) + "'";
    l.sub = static_cast<std::uint32_t>(sub);
    if (l.step < r.lastStep || (read && l.step == r.lastStep && l.sub < r.lastSub))
        return "step " + Echo(stepText) + " goes backwards";
    if (l.step > r.lastStep) r.lastSub = 0;
    r.lastStep = l.step;
    if (read) r.lastSub = l.sub;
    return {};
}

// A body line's values after its step; false when they do not fit its kind.
bool ReadValues(const std::vector<std::string>& w, Line& l, Session& s) {
    const std::size_t args = w.size() - 2;
    switch (l.kind) {
    case 't':
    case 's':
    case 'f':
    case 'q': {
        const bool ok = args == 1 && Number(w[2], l.kind == 't' ? kMaxStep : 0xFFFFFFFFULL, l.a);
        return l.kind == 'q' ? ok && l.a <= 255 : ok;
    }
    case 'k': return args == 1 && HexNumber(w[2], l.a) && l.a != 0 && l.a <= 0xFFFF;
    case 'm': return args == 2 && Number(w[2], 639, l.a) && Number(w[3], 199, l.b);
    case 'b': return args == 2 && Number(w[2], 1, l.a) && Number(w[3], 1, l.b);
    case 'c': return args == 2 && Number(w[2], 0xFFFFFFFFULL, l.a) && Number(w[3], 999, l.b);
    case 'v': return args == 1 && HexNumber(w[2], l.a);
    case 'w': {
        if (args != 2 || !GameFileName(w[2]) || !HexNumber(w[3], l.b)) return false;
        l.a = s.names.size();
        s.names.push_back(w[2]);
        return true;
    }
    case 'e': return args == 1 && Number(w[2], 255, l.a);
    default: return false;
    }
}

// Body: a kind, a step (with the read's number for reads), then the values.
std::string ReadBody(Reader& r, const std::vector<std::string>& w, const std::string& raw) {
    const std::string& k = w[0];
    if (k.size() != 1 && k != "end") return Unreadable(raw);
    if (w.size() < 2) return "missing step";
    Line l;
    l.kind = k == "end" ? 'e' : k[0];
    if (std::string problem = ReadStep(r, w[1], l); !problem.empty()) return problem;
    if (!ReadValues(w, l, r.s)) return Unreadable(raw);
    if (l.kind == 'w') r.written.insert(Upper(r.s.names[l.a]));
    if (l.kind == 'e') {
        r.s.endStep = l.step;
        r.s.endStatus = static_cast<int>(l.a);
        r.part = Part::End;
        return {};
    }
    r.s.lines.push_back(l);
    return {};
}

} // namespace

// ---- Reading --------------------------------------------------------------------------------

bool ReadSession(std::istream& in, Session& s, std::string& error) {
    s = Session{};
    Reader r(s);
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(r.lineNo) + ": " + what;
        return false;
    };
    std::string raw;
    std::vector<std::string> w;
    while (true) {
        raw.clear();
        if (!std::getline(in, raw)) break;
        ++r.lineNo;
        if (in.eof()) return fail("cut short (no end of line)");
        if (static_cast<std::size_t>(r.lineNo) > kMaxLines) return fail("too long for a recording");
        if (raw.size() > kMaxLine) return fail("line too long");
        Words(raw, w);
        std::string problem;
        if (r.lineNo == 1)
            problem = ReadVersion(r, w);
        else if (w.empty())
            problem = "empty line";
        else if (r.part == Part::Header)
            problem = ReadHeader(r, w, raw);
        else if (r.part == Part::End)
            problem = ReadTrailer(r, w, raw);
        else
            problem = ReadBody(r, w, raw);
        if (!problem.empty()) return fail(problem);
    }
    if (r.lineNo == 0) {
        r.lineNo = 1;
        return fail("empty file, not a replay");
    }
    if (r.part != Part::End || !r.sawScreen) {
        ++r.lineNo;
        return fail("cut short: the recording has no end");
    }
    return true;
}

bool LoadSession(const std::string& path, Session& session, std::string& error) {
    const std::string shown = Escaped(path);
    // A pipe or a device would block or never end: only a regular file is opened, and only one
    // that fits the cap is read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = shown + ": cannot read";
        return false;
    }
    const auto refuse = [&](const char* why) {
        error = shown + ": " + why;
        return false;
    };
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxRecording)
        return refuse("too large for a recording");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse("cannot read");
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxRecording) {
            ::close(fd);
            return refuse("too large for a recording");
        }
    }
    ::close(fd);
    if (!ok) return refuse("cannot read");
    std::istringstream in(std::move(bytes));
    if (!ReadSession(in, session, error)) {
        error = shown + ": " + error;
        return false;
    }
    return true;
}

} // namespace replay

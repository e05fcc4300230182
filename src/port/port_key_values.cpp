// "key = value" files: splitting their lines and reading them without trusting them.
#include "port/port_key_values.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

// Turns configuration text into key and value pairs, loads such text from disk within a size
// limit, and makes stray text printable. SplitKeyValues has ForEachLine cut and number the lines,
// then trims and splits them; a bad line adds to the problems and the rest is still read. The
// functions share no state.
constexpr std::size_t kMaxShownBytes = 40;

// The result is a view into the same characters, valid only as long as they are.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

std::string ShownText(std::string_view s) {
    std::string out;
    // Bytes outside printable ASCII become one question mark apiece, so a two-byte UTF-8 letter
    // shows as two.
    for (const char c : s.substr(0, kMaxShownBytes)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (s.size() > kMaxShownBytes) out += "...";
    return out;
}

void ForEachLine(std::string_view text,
                 const std::function<bool(int number, std::string_view line)>& each) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line end leaves nothing behind and so makes no extra line: "a\nb\n" gives two
        // lines, "a\n\nb" three.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!each(++number, line)) return;
    }
}

std::vector<KeyValue> SplitKeyValues(std::string_view text, std::vector<std::string>& problems) {
    std::vector<KeyValue> pairs;
    ForEachLine(text, [&](int number, std::string_view line) {
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return true;
        // The first equals sign divides the line, so a=b=c has the value b=c. The key may come out
        // empty.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problems.push_back("line " + std::to_string(number) + ": not \"key = value\"");
            return true;
        }
        KeyValue pair{number, std::string(Trim(line.substr(0, eq))),
                      std::string(Trim(line.substr(eq + 1)))};
        for (char& c : pair.key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        pairs.push_back(std::move(pair));
        return true;
    });
    return pairs;
}

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                   std::string& why, bool& missing) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    // From here the FILE owns the descriptor and closes it on every return; only when fdopen fails
    // must it be closed by hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        why = "cannot be read";
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    // One byte of room beyond the limit tells a file that just fits from one too large, without
    // relying on a reported size: with a limit of 100, reading 101 bytes means refusal.
    text.assign(maxBytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) {
        why = "cannot be read";
        return false;
    }
    if (got > maxBytes) {
        why = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    text.resize(got);
    return true;
}

} // namespace port

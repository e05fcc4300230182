/*
 * Turns text, times and piece sets into the forms that pages, JSON and log lines need, and checks
 * or reads a few of them back. Nearly all of it is plain conversion without state; only the log
 * has a mutex, shared by its long lines. Log stamps each line through Now and Iso and expects
 * outside text to be quoted by Json already. ShownText asks IsUtf8 whether to keep a text or
 * convert it. Escape a text once, where it is written out: a second pass of Html would turn
 * "&amp;" into "&amp;amp;".
 */
#include "server/server_format.h"
#include "pc/machine.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server {
namespace {

std::mutex gLogMutex;

} // namespace

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void Log(const std::string& line) {
    std::string out = "ts=" + Iso(Now()) + " " + line + "\n";
    // The bound leaves out the last byte, the newline added above, which would otherwise become
    // '?' itself.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7F) out[i] = '?';
    // One write a line: a pipe (the journal) keeps a write of PIPE_BUF bytes or less whole, and
    // so does a file; only a longer line waits for the others, so that a request's line costs no
    // lock. Nothing else is done about a failed write: the log has nowhere else to go.
    std::unique_lock lock(gLogMutex, std::defer_lock);
    if (out.size() > PIPE_BUF) lock.lock();
    std::size_t done = 0;
    // A write may take only part of the line; the loop goes on from there. An error other than an
    // interruption drops the rest.
    while (done < out.size()) {
        const ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Both kinds of quotes are escaped, so the text can also stand inside an attribute quoted
        // either way.
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Cp437ToUtf8(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) out += machine::Cp437ToUtf8(c);
    return out;
}

bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        char32_t code = 0, least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only begin an overlong form, and F5 and above would pass 0x10FFFF. least
        // is the smallest code that needs this many bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1Fu, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0Fu, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        // The text ends inside the sequence; without this the loop below would read past it.
        if (text.size() - i <= more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3Fu);
        }
        // Refuses overlong forms and surrogates: E0 80 AF decodes to 0x2F, below 0x800, and ED A0
        // 80 to 0xD800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

std::string ShownText(const std::string& text) {
    // Old text in code page 437 whose bytes happen to form valid UTF-8 is kept unchanged.
    return IsUtf8(text) ? text : Cp437ToUtf8(text);
}

std::string UrlPart(const std::string& text) {
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            // Two upper-case digits for each byte: a space becomes %20 and a dot %2E.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Iso(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // Fills a tm of its own, since gmtime's shared one could be overwritten by another thread.
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string Minutes(std::int64_t ms) {
    char buf[32];
    // Part seconds are dropped and minutes do not turn into hours: 3725000 ms is "62:05".
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60));
    return buf;
}

std::int64_t PeriodStart(const std::string& period, std::int64_t now) {
    // Unix time counts 86400 seconds to each UTC day, so the remainder is the time since midnight.
    if (period == "today") return now - now % 86400;
    if (period == "month") {
        const std::time_t tt = static_cast<std::time_t>(now);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        tm.tm_mday = 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        // timegm reads the fields as UTC; mktime would shift the month's start by the local time
        // zone.
        return static_cast<std::int64_t>(timegm(&tm));
    }
    return 0;
}

const char* PieceSetName(int set) {
    switch (set) {
    case 1: return "standard";
    case 2: return "extended";
    case 3: return "professional";
    default: return "unknown";
    }
}

// Must know each name PieceSetName gives for 1 to 3, so that a name written out can be read back.
int PieceSetNumber(const std::string& name) {
    if (name == "standard" || name == "1") return 1;
    if (name == "extended" || name == "2") return 2;
    if (name == "professional" || name == "3") return 3;
    return 0;
}

bool IsZoneHash(const std::string& s) {
    if (s.size() != 64) return false;
    // Upper-case digits are refused, so a hash has one spelling only and can be compared as text.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace server

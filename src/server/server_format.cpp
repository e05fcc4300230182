#include "server/server_format.h"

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
    std::lock_guard lock(gLogMutex);
    std::fprintf(stderr, "ts=%s %s\n", Iso(Now()).c_str(), line.c_str());
    std::fflush(stderr);
}

std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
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

std::string UrlPart(const std::string& text) {
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else {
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
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string Minutes(std::int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60));
    return buf;
}

std::int64_t PeriodStart(const std::string& period) {
    const std::int64_t now = Now();
    if (period == "today") return now - now % 86400;
    if (period == "month") {
        const std::time_t tt = static_cast<std::time_t>(now);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        tm.tm_mday = 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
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

int PieceSetNumber(const std::string& name) {
    if (name == "standard" || name == "1") return 1;
    if (name == "extended" || name == "2") return 2;
    if (name == "professional" || name == "3") return 3;
    return 0;
}

bool IsZoneHash(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace server

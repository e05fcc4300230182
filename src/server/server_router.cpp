/*
 * Decodes request targets and carries each request through the route table to a finished answer.
 * ParseTarget must have filled the path before Answer runs, because routes are matched against the
 * decoded path, not the raw target. Answer picks the route, copies its capture groups into the
 * request and runs the handler, with the exception and error hooks filling in when that fails.
 * Both Answer and Refused end in Finish, which logs before it calls the after-answer hook.
 */
#include "server/server_router.h"
#include "server/server_format.h"

#include <chrono>

namespace server {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of count hex digits of s at at, -1 when they are not all there.
long Hex(const std::string& s, std::size_t at, std::size_t count) {
    // Checked before any digit is read, so a '%' near the end of the string gives -1 and no index
    // passes the end.
    if (at + count > s.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int d = HexDigit(s[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Code needs no four-byte form here, as its one caller reads four hex digits, at most 0xFFFF. For
// example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string DecodeUrl(const std::string& s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == 'u') {
            const long code = Hex(s, i + 2, 4);
            if (code < 0) {
                // Only the '%' is copied; the loop then takes the characters after it as ordinary
                // text, so "%uZZ" comes out unchanged.
                out += s[i];
                continue;
            }
            if (code > 0) AppendUtf8(out, code);
            // Five here and one from the loop's own step pass the six characters of %uXXXX.
            i += 5;
        } else if (s[i] == '%') {
            const long code = Hex(s, i + 1, 2);
            if (code < 0) {
                out += s[i];
                continue;
            }
            out += static_cast<char>(code);
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The query is split on '&' and '=' before anything is decoded, so an encoded separator stays
// inside its value: "/a?x=1&&y=b%26c" gives x as "1" and y as "b&c", and the empty field between
// is skipped. Only the first '=' of a field divides it, and a field without one gets an empty
// value.
void ParseTarget(Request& req) {
    const std::size_t question = req.target.find('?');
    req.path = DecodeUrl(req.target.substr(0, question), false);
    req.params.clear();
    if (question == std::string::npos) return;
    const std::string query = req.target.substr(question + 1);
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        const std::string field = query.substr(at, amp - at);
        const std::size_t eq = field.find('=');
        const std::string key = field.substr(0, eq);
        if (!key.empty())
            req.params.emplace_back(
                DecodeUrl(key, true),
                eq == std::string::npos ? "" : DecodeUrl(field.substr(eq + 1), true));
        // After the last field this is query.size() + 1, which ends the loop.
        at = amp + 1;
    }
}

void Router::Get(const std::string& pattern, Handler handler) {
    routes_.push_back(Route{"GET", pattern, std::regex(pattern), std::move(handler)});
}

void Router::Post(const std::string& pattern, Handler handler) {
    routes_.push_back(Route{"POST", pattern, std::regex(pattern), std::move(handler)});
}

// The match holds iterators into path, not copies, so path must outlive it unchanged. HEAD is
// looked up among the GET routes.
const Router::Route* Router::Find(const std::string& method, const std::string& path,
                                  std::smatch* match) const {
    const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
    for (const Route& r : routes_) {
        if (r.method != wanted) continue;
        std::smatch m;
        if (std::regex_match(path, m, r.regex)) {
            if (match) *match = std::move(m);
            return &r;
        }
    }
    return nullptr;
}

void Router::Answer(Request& req, Response& res) const {
    const auto start = std::chrono::steady_clock::now();
    std::smatch m;
    const Route* route = Find(req.method, req.path, &m);
    if (route == nullptr) {
        res.status = 404;
        if (onError_) onError_(req, res);
    } else {
        req.matches.clear();
        for (const auto& group : m) req.matches.push_back(group.str());
        try {
            route->handler(req, res);
        } catch (...) {
            // Starts again from an empty answer, so no status, header or body that the handler set
            // before it threw is sent with the error.
            res = Response();
            if (onException_)
                onException_(req, res, std::current_exception());
            else
                res.status = 500;
        }
        if (res.status >= 400 && res.body.empty() && onError_) onError_(req, res);
    }
    Finish(req, res, route,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void Router::Refused(const Request& req, Response& res) const {
    if (res.body.empty() && onError_) onError_(req, res);
    // With no method there is nothing to look up, so the hook gets an empty pattern.
    Finish(req, res, req.method.empty() ? nullptr : Find(req.method, req.path, nullptr), 0.0);
}

void Router::Finish(const Request& req, Response& res, const Route* route, double seconds) const {
    // Every field a client chose is quoted: no byte of theirs can end the line or forge a field.
    Log("kind=request method=" + Json(req.method) + " path=" + Json(req.path) +
        " status=" + std::to_string(res.status) + " addr=" + Json(req.remoteAddr) +
        " bytes=" + std::to_string(res.body.size()));
    if (afterAnswer_)
        afterAnswer_(req, route ? route->pattern : std::string(), res.status, seconds);
}

} // namespace server

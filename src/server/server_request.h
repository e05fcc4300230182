// A request as the site's handlers see it and the answer they make: plain records, so that the
// pages know nothing of the HTTP library that carries them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace server {

struct Request {
    std::string method;
    std::string target;     // as it came, query included, not decoded
    std::string path;       // the target's path, percent-decoded once
    std::string remoteAddr; // the peer's address, what rate limits count by
    std::string body;
    // The query's fields in order, names and values decoded ('+' is a space).
    std::vector<std::pair<std::string, std::string>> params;
    // The route's capture groups: [0] the whole path, then each group ("" when it did not take
    // part).
    std::vector<std::string> matches;

    bool HasParam(const std::string& name) const {
        for (const auto& [k, v] : params)
            if (k == name) return true;
        return false;
    }
    // The first value given for name, "" when none.
    std::string Param(const std::string& name) const {
        for (const auto& [k, v] : params)
            if (k == name) return v;
        return "";
    }
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // in the order set, no duplicates
    std::string body;

    // Replaces a header of that name (names compared as given: ours are written one way).
    void SetHeader(const std::string& name, const std::string& value) {
        for (auto& [k, v] : headers)
            if (k == name) {
                v = value;
                return;
            }
        headers.emplace_back(name, value);
    }
    std::string Header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (k == name) return v;
        return "";
    }
    void SetContent(std::string content, const std::string& type) {
        body = std::move(content);
        SetHeader("Content-Type", type);
    }
    // 302 to url, no body.
    void Redirect(const std::string& url) {
        status = 302;
        SetHeader("Location", url);
    }
};

// Percent-decodes s once (%XX, and %uXXXX as UTF-8), '+' as a space when plusIsSpace: as
// browsers and the earlier server read paths and queries. A '%' not followed by hex stays.
std::string DecodeUrl(const std::string& s, bool plusIsSpace);

// Splits a target into its decoded path and query fields.
void ParseTarget(Request& req);

} // namespace server

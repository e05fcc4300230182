// The hall of fame's submission, as the server reads it and the window's client writes it (the
// page learns the same facts from the hall's GET /api/v1/hall):
//
//   brikfall-submission 1
//   name DISPLAY NAME      1 to 19 characters as the game's score table takes them, upper-cased
//   key SECRET             the install's key: 32 to 128 of A-Z a-z 0-9 - _
//   brikfall-replay N      the recording, to the end of the body
//   ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hall {

constexpr std::string_view kSubmissionFirstLine = "brikfall-submission 1";
// The largest recording taken: a 30-minute session is about 220 KB, so this leaves room for a
// session of well over an hour.
constexpr std::size_t kMaxRecordingBytes = 512 * 1024;
// The recording and the three lines before it.
constexpr std::size_t kMaxSubmissionBytes = kMaxRecordingBytes + 512;
constexpr std::size_t kMaxNameLength = 19;
// A name's characters: the printable ones every page, log and terminal shows as they are.
constexpr char kNameFirst = 0x20, kNameLast = 0x7E;
constexpr std::size_t kMinKeyLength = 32, kMaxKeyLength = 128;
// What a hall answers (503) and its clients say when its own storage fails: nothing was kept.
constexpr std::string_view kUnavailable = "the hall is unavailable, try again later";

// A display name by the game's rules, upper-cased into out; false when it breaks them (empty,
// too long, a space at either end, a character outside kNameFirst..kNameLast).
inline bool NormaliseName(std::string_view name, std::string& out) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == ' ' || name.back() == ' ')
        return false;
    out.clear();
    for (const char c : name) {
        if (c < kNameFirst || c > kNameLast) return false;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return true;
}

inline bool KeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

inline bool ValidKey(std::string_view key) {
    if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return false;
    for (const char c : key)
        if (!KeyCharacter(c)) return false;
    return true;
}

// The lines before the recording.
inline std::string SubmissionHead(std::string_view name, std::string_view key) {
    return std::string(kSubmissionFirstLine) + "\nname " + std::string(name) + "\nkey " +
           std::string(key) + "\n";
}

} // namespace hall

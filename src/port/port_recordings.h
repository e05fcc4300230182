// The window's own recordings of its sessions: each session of the game writes a file of its own,
// named by the date and time it started, in the recordings folder of the player's folder; the
// newest are kept, and last-session.rec is always the newest whole one (for a bug report).
#pragma once

#include <string>

namespace port {

constexpr const char* kRecordingsFolder = "recordings";
constexpr const char* kLastSession = "last-session.rec";
// How many session recordings the folder keeps; older ones are removed.
constexpr int kKeptRecordings = 20;

// Creates the recording file of a session starting now, named YYYY-MM-DD_HH-MM-SS.rec (with -2,
// -3, ... when another copy of the game started in the same second): never an existing file, so
// two copies never write the same one. Its path, or "" with error when it cannot be made.
std::string NewSessionRecording(const std::string& playerDir, std::string& error);

// After the session's recording ended whole: last-session.rec becomes the same file (a hard link,
// replaced atomically; a copy where links cannot be made), and only the newest kKeptRecordings
// recordings stay.
void KeepSessionRecording(const std::string& playerDir, const std::string& path);

} // namespace port

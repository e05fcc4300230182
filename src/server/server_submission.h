// A submission to the hall: the body of POST /api/v1/runs (port/port_hall_protocol.h), read as
// untrusted input.
#pragma once

#include "port/port_hall_protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

using hall::kMaxNameLength;
using hall::kMaxRecordingBytes;
using hall::kMaxSubmissionBytes;

struct Submission {
    std::string name;          // as the game shows names: upper case
    std::string keyHash;       // the key itself is never kept
    std::string recording;     // the .rec text
    std::string recordingHash; // its identity: the same recording makes the same run
};

// False with a reason a person can read when the body is not a submission.
bool ParseSubmission(std::string_view body, Submission& out, std::string& error);
// A display name by the game's rules, upper-cased into out; false when it breaks them.
bool NormaliseName(std::string_view name, std::string& out);
// The recording without its trailer (from its outside end or end record on): the snapshots a
// page sends of one session as it goes on each begin with the body of the one before.
std::string_view RecordingBody(std::string_view recording);
// The hash kept of a key.
std::string KeyHash(std::string_view key);

} // namespace server

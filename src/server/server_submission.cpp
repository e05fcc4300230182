// Reading a submission: only its frame here; the recording itself is read by the verifier, in a
// child process under limits.
#include "server/server_submission.h"
#include "server/server_sha256.h"

namespace server {
namespace {

// The next line of text (without its newline) and the rest after it; false when no newline.
bool NextLine(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find('\n');
    // An unterminated last line is not a line: both views stay as they were, so a header cut off
    // before its newline is refused.
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// With the label "name", "name BOB" gives "BOB" and "name " an empty value, while "name" alone and
// "names BOB" fail. The size test comes first so that the character after the label exists when it
// is read.
bool Field(std::string_view line, std::string_view label, std::string_view& value) {
    if (line.size() <= label.size() || line.substr(0, label.size()) != label ||
        line[label.size()] != ' ')
        return false;
    value = line.substr(label.size() + 1);
    return true;
}

} // namespace

bool NormaliseName(std::string_view name, std::string& out) {
    return hall::NormaliseName(name, out);
}

// Only the start of a line is tested, so "q " in the middle of one cuts nothing: "a q 1\nq 5\n"
// gives "a q 1\n". With no such line the whole recording comes back. The result is a view into the
// caller's text and must not outlive it.
std::string_view RecordingBody(std::string_view recording) {
    std::size_t at = 0;
    while (at < recording.size()) {
        const std::string_view rest = recording.substr(at);
        if (rest.substr(0, 2) == "q " || rest.substr(0, 4) == "end ")
            return recording.substr(0, at);
        const std::size_t eol = recording.find('\n', at);
        if (eol == std::string_view::npos) break;
        at = eol + 1;
    }
    return recording;
}

std::string KeyHash(std::string_view key) {
    // Stored key hashes are compared with this one, so changing the prefix would shut players out
    // of the names they claimed.
    return Sha256Hex(std::string("brikfall-key ") + std::string(key));
}

bool ParseSubmission(std::string_view body, Submission& out, std::string& error) {
    if (body.size() > kMaxSubmissionBytes) {
        error = "the submission is larger than " + std::to_string(kMaxSubmissionBytes) + " bytes";
        return false;
    }
    std::string_view line, name, key;
    if (!NextLine(body, line) || line != hall::kSubmissionFirstLine) {
        error = "not a brikfall submission (the first line must be \"" +
                std::string(hall::kSubmissionFirstLine) + "\")";
        return false;
    }
    if (!NextLine(body, line) || !Field(line, "name", name) || !NormaliseName(name, out.name)) {
        error = "the second line must be \"name NAME\": 1 to " +
                std::to_string(hall::kMaxNameLength) +
                " printable characters, no leading or trailing space";
        return false;
    }
    if (!NextLine(body, line) || !Field(line, "key", key) || key.size() < hall::kMinKeyLength ||
        key.size() > hall::kMaxKeyLength) {
        error = "the third line must be \"key KEY\" with a key of " +
                std::to_string(hall::kMinKeyLength) + " to " + std::to_string(hall::kMaxKeyLength) +
                " characters";
        return false;
    }
    if (!hall::ValidKey(key)) {
        error = "a key holds only letters, digits, - and _";
        return false;
    }
    if (body.size() > kMaxRecordingBytes) {
        error = "the recording is larger than " + std::to_string(kMaxRecordingBytes) + " bytes";
        return false;
    }
    // The version itself is the replay reader's to judge (it names the versions it plays).
    if (body.substr(0, 16) != "brikfall-replay ") {
        error = "the recording does not start with \"brikfall-replay\"";
        return false;
    }
    out.keyHash = KeyHash(key);
    out.recording = std::string(body);
    // The trailer is hashed too, so two snapshots that differ only there are different recordings.
    out.recordingHash = Sha256Hex(body);
    return true;
}

} // namespace server

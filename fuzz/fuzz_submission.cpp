// Submissions to the hall of fame's server (POST /api/v1/runs), and the verifier's report as the
// server reads it back from the child process.
#include "server/server_submission.h"
#include "server/server_verify.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    server::Submission submission;
    std::string error;
    (void)server::ParseSubmission(body, submission, error);
    server::Verdict verdict;
    (void)server::ParseReport(std::string(body), verdict);
    return 0;
}

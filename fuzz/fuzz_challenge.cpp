// The day's challenge as a hall serves it (GET /api/v1/challenges/today): the port's JSON reader
// and the challenge's checks, which every front-end uses on the hall's answer.
#include "port/port_challenge.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    port::Challenge challenge;
    std::string error;
    (void)port::ParseChallenge(std::string_view(reinterpret_cast<const char*>(data), size),
                               challenge, error);
    return 0;
}

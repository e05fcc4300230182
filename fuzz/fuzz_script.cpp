// The headless runner's input scripts.
#include "frontend/headless/headless.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit length keeps embedded NUL bytes and needs no terminator after the input.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<headless::Command> script;
    std::string error;
    (void)headless::ParseScript(in, script, error);
    // Zero even for a rejected script, so libFuzzer may keep it.
    return 0;
}

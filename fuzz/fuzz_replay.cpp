// Recorded sessions, as brikfall --replay and brikfall-headless --replay read them.
#include "frontend/headless/headless.h"
#include "pc/replay/replay.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader runs on the headless machine, as brikfall-headless --replay reads a file.
    static const bool configured = [] {
        headless::Configure(headless::Options{});
        return true;
    }();
    (void)configured;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    replay::Session session;
    std::string error;
    (void)replay::ReadSession(in, session, error);
    return 0;
}

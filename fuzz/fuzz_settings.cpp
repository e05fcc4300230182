// The player's settings file, and what is written back from what was read.
#include "port/port_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const port::Settings settings = port::ParseSettings(text, problems);
    (void)port::SerialiseSettings(settings);
    int width = 0, height = 0, volume = 0;
    (void)port::ParseWindowSize(text, width, height);
    (void)port::ParseVolume(text, volume);
    return 0;
}

// The browser's key events: the page hands over KeyboardEvent.code and .key as it gets them.
#include "frontend/headless/headless.h"
#include "frontend/web/web_keys.h"
#include "pc/pc_keys.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The table's characters come from the machine's code page: link it the headless way.
    static const bool configured = [] {
        headless::Configure(headless::Options{});
        return true;
    }();
    (void)configured;
    if (size < 1) return 0;
    // First byte: the modifiers; then the code and the key, split at the first NUL.
    const std::uint8_t mods = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\0');
    webkeys::KeyDown e;
    e.code = rest.substr(0, split);
    e.key = split == std::string_view::npos ? std::string_view{} : rest.substr(split + 1);
    e.shift = mods & 1;
    e.ctrl = mods & 2;
    e.alt = mods & 4;
    e.altGraph = mods & 8;
    e.numLock = mods & 16;
    (void)webkeys::ScanForCode(e.code);
    (void)webkeys::WordForKey(e);
    (void)pckeys::Cp437FromUtf8(e.key);
    return 0;
}

// The one key translation both front-ends call, fed as the page hands a key event over
// (KeyboardEvent.code and .key) and in the machine's own form with any scan code at all.
#include "frontend/headless/headless.h"
#include "frontend/web/web_keys.h"
#include "pc/pc_keys.h"
#include "pc/pc_keys_translate.h"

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
    if (size < 3) return 0;
    // First byte: the modifiers; second: a scan code; third: a layout's key; then the code and
    // the key, split at the first NUL.
    const std::uint8_t mods = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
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

    pckeys::HostKey k;
    k.scan = data[1];
    k.layoutKey = static_cast<char>(data[2]);
    k.shift = e.shift;
    k.ctrl = e.ctrl;
    k.alt = e.alt;
    k.altGr = e.altGraph;
    k.numLock = e.numLock;
    k.capsLock = mods & 32;
    k.typed = e.key;
    (void)pckeys::TakesTypedCharacter(k);
    (void)pckeys::TranslateKey(k);
    return 0;
}

// The key file: read, then each playing key as the play loop compares it with a key pressed.
#include "harness.h"
#include "input/input.h"
#include "input/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("BRIKFALL.CFG", data, size, [] {
        LoadKeys();
        for (const KeyCode code : KeyTable) (void)NormalizeKey(code);
    });
    return 0;
}

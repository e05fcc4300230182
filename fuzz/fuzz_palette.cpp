// The palette file, then a fade out and in through it.
#include "gfx/palette.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("BRIKFALL.PAL", data, size, [] {
        LoadPalette();
        FadeOut(0);
        FadeIn(0);
    });
    return 0;
}

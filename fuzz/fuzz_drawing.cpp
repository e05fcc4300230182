// The line drawing file, replayed at the places the game draws it.
#include "gfx/line_drawing.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("SQZ001.VKT", data, size, [] {
        PlayDrawing(50, 80, 0);
        PlayDrawing(-60, 90, 0);
    });
    return 0;
}

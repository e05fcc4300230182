// A block picture set: fifteen pictures in one file, each then drawn in a cell.
#include "gfx/images.h"
#include "harness.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loader reads all nine sets; the input stands for each of them.
    for (int set = 0; set < kPictureSets; ++set)
        fuzz::WriteInput(("BLOCKS" + std::to_string(set) + ".SPR").c_str(), data, size);
    fuzz::RunOnFreshMachine([] {
        LoadBlockPics(kBlockPictures);
        for (std::int16_t i = 0; i < kBlockPictures; ++i)
            PutImage(blockpic[8][static_cast<std::size_t>(i)], static_cast<std::int16_t>(9 * i),
                     190, 9, 9);
    });
    return 0;
}

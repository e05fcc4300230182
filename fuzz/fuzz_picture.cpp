// A single picture file, then drawn on the screen at single and double size.
#include "gfx/images.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("TITLE.SPR", data, size, [] {
        const ImageBlock picture = LoadSingleSpr("TITLE.SPR");
        const auto w = static_cast<std::int16_t>(picture.width < 400 ? picture.width : 400);
        const auto h = static_cast<std::int16_t>(picture.height < 250 ? picture.height : 250);
        PutImage(picture, -3, 190, w, h);
        ImageScale = 2;
        PutImage(picture, 150, 80, w, h);
        ImageScale = 0;
    });
    return 0;
}

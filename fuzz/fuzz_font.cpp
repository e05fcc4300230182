// The font file, then every character drawn and a formatted text printed with it.
#include "harness.h"
#include "text/font.h"
#include "text/print_fnt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("BRIKFALL.FNT", data, size, [] {
        static FontRecord font;
        LoadFnt("BRIKFALL.FNT", font);
        SelectFnt(font);
        for (int ch = 0; ch < 256; ++ch)
            PutFntChar(static_cast<std::int16_t>(ch % 32 * 10),
                       static_cast<std::int16_t>(ch / 32 * 25), static_cast<std::uint8_t>(ch));
        PrintFnt(0, 190, "#0c#32pHIGH SCORES %u", 100u);
        (void)FntWidth("SCORE");
        CurrentFont = nullptr;
    });
    return 0;
}

#include "palette.h"

namespace {

// One run of 24 hues around the colour wheel, going blue -> magenta -> red -> yellow -> green
// -> cyan -> back towards blue, with the five levels lo..hi of the ramp.
void hue_run(Palette& pal, int first, std::array<std::uint8_t, 5> lv) {
    const std::uint8_t lo = lv[0], hi = lv[4];
    // Each sixth of the wheel moves one component over the five levels.
    for (int i = 0; i < 24; ++i) {
        const int seg = i / 4, k = i % 4;
        Rgb c;
        switch (seg) {
        case 0: c = {lv[k], lo, hi}; break;      // blue, red rising
        case 1: c = {hi, lo, lv[4 - k]}; break;  // magenta, blue falling
        case 2: c = {hi, lv[k], lo}; break;      // red, green rising
        case 3: c = {lv[4 - k], hi, lo}; break;  // yellow, red falling
        case 4: c = {lo, hi, lv[k]}; break;      // green, blue rising
        default: c = {lo, lv[4 - k], hi}; break; // cyan, green falling
        }
        pal[first + i] = c;
    }
}

} // namespace

Palette vga_palette() {
    Palette pal{};
    // The sixteen text-mode colours.
    static constexpr std::array<Rgb, 16> ega{{{0, 0, 0},
                                              {0, 0, 42},
                                              {0, 42, 0},
                                              {0, 42, 42},
                                              {42, 0, 0},
                                              {42, 0, 42},
                                              {42, 21, 0},
                                              {42, 42, 42},
                                              {21, 21, 21},
                                              {21, 21, 63},
                                              {21, 63, 21},
                                              {21, 63, 63},
                                              {63, 21, 21},
                                              {63, 21, 63},
                                              {63, 63, 21},
                                              {63, 63, 63}}};
    for (int i = 0; i < 16; ++i) pal[i] = ega[i];
    static constexpr std::array<std::uint8_t, 16> grey{0,  5,  8,  11, 14, 17, 20, 24,
                                                       28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) pal[16 + i] = {grey[i], grey[i], grey[i]};
    // Three intensities, each in three saturations.
    hue_run(pal, 32, {0, 16, 31, 47, 63});
    hue_run(pal, 56, {31, 39, 47, 55, 63});
    hue_run(pal, 80, {45, 49, 54, 58, 63});
    hue_run(pal, 104, {0, 7, 14, 21, 28});
    hue_run(pal, 128, {14, 17, 21, 24, 28});
    hue_run(pal, 152, {20, 22, 24, 26, 28});
    hue_run(pal, 176, {0, 4, 8, 12, 16});
    hue_run(pal, 200, {8, 10, 12, 14, 16});
    hue_run(pal, 224, {11, 12, 13, 15, 16});
    // 248..255 stay black.
    return pal;
}

std::array<std::uint8_t, 768> palette_file_bytes(const Palette& pal) {
    std::array<std::uint8_t, 768> out{};
    for (int i = 0; i < 256; ++i) {
        out[3 * i] = pal[i].g;
        out[3 * i + 1] = pal[i].b;
        out[3 * i + 2] = pal[i].r;
    }
    return out;
}

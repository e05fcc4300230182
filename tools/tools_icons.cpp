#include "tools_icons.h"

#include "tools_build.h"
#include "tools_canvas.h"
#include "tools_formats.h"

#include <array>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Four blocks of the first picture set, two by two: red, yellow, blue, green.
constexpr std::array<int, 4> kIconBlocks = {0, 2, 5, 3};
constexpr int kCell = 8; // a 9-pixel block without its last row and column
constexpr int kBase = 2 * kCell;

} // namespace

void RunIcons(const std::string& dataDir, const std::string& outDir) {
    const fs::path dir(dataDir);
    const Palette pal = DecodePalette(ReadBytes((dir / "BRIKFALL.PAL").string()));
    const auto blocks = DecodeSprites(ReadBytes((dir / "BLOCKS0.SPR").string()));
    if (blocks.size() < kBlocksPerSet) throw std::runtime_error("block set too short");

    Canvas icon(kBase, kBase);
    for (int k = 0; k < 4; ++k) {
        const Sprite& s =
            blocks[static_cast<std::size_t>(kIconBlocks[static_cast<std::size_t>(k)])];
        const int ox = (k % 2) * kCell, oy = (k / 2) * kCell;
        for (int y = 0; y < kCell && y < s.height; ++y)
            for (int x = 0; x < kCell && x < s.width; ++x)
                icon.Put(ox + x, oy + y, s.pixels[static_cast<std::size_t>(y) * s.width + x]);
    }
    fs::create_directories(outDir);
    // Whole multiples of the 16-pixel drawing keep every edge sharp.
    for (int size : {16, 32, 48, 64, 128, 192, 256, 512})
        SavePng(icon, pal, size / kBase,
                (fs::path(outDir) / ("brikfall-" + std::to_string(size) + ".png")).string());

    // For launchers that cut icons to their own shape (a circle, a squircle): the drawing at
    // half the width on black, well inside the central circle of 80 % they keep.
    Canvas maskable(2 * kBase, 2 * kBase, 0);
    for (int y = 0; y < kBase; ++y)
        for (int x = 0; x < kBase; ++x) maskable.Put(kBase / 2 + x, kBase / 2 + y, icon.Get(x, y));
    for (int size : {192, 512})
        SavePng(
            maskable, pal, size / (2 * kBase),
            (fs::path(outDir) / ("brikfall-maskable-" + std::to_string(size) + ".png")).string());
}

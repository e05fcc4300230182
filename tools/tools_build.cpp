/*
 * Builds the data files from a source tree: palette, font, drawing, keys and scores first, then
 * the single pictures, the block sets and the zones. Each file is read, encoded and written before
 * the next is begun, apart from the block sheet, which is read once for all its sets. An exception
 * ends the run at that point and earlier output stays.
 */
#include "tools_build.h"

#include "tools_formats.h"
#include "tools_png.h"
#include "tools_sources.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The index steps by the whole picture's width, not the crop's: in a sheet 135 wide, set 2,
// picture 3 starts at x 27, y 18, which is pixel 18 * 135 + 27 = 2457. The rectangle must lie
// inside the picture.
Sprite Crop(const IndexedImage& img, int x0, int y0, int w, int h) {
    Sprite s{w, h, {}};
    s.pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) s.pixels.push_back(img.pixels[y * img.width + x]);
    return s;
}

// Must come before Crop, which reads pixels by computed index without checking them against the
// picture.
void RequireSize(const IndexedImage& img, const std::string& path, int w, int h) {
    if (img.width != w || img.height != h)
        throw std::runtime_error(path + ": picture must be " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", is " + std::to_string(img.width) + " x " +
                                 std::to_string(img.height));
}

} // namespace

void RunBuild(const std::string& srcDir, const std::string& outDir) {
    const fs::path src(srcDir), out(outDir);
    // WriteBytes opens files but makes no directories, so this comes before the first emit. A
    // directory that already exists is no error.
    fs::create_directories(out);
    auto emit = [&](const std::string& name, const Bytes& bytes) {
        WriteBytes((out / name).string(), bytes);
    };

    const auto pal = PaletteFileBytes(ReadPaletteSource((src / "palette.txt").string()));
    emit("BRIKFALL.PAL", Bytes(pal.begin(), pal.end()));
    emit("BRIKFALL.FNT", EncodeFont(ReadFontSource((src / "font.txt").string())));
    emit("SQZ001.VKT", EncodeDrawing(ReadDrawingSource((src / "drawing.txt").string())));
    emit("BRIKFALL.CFG", EncodeKeys(ReadKeysSource((src / "keys.txt").string())));
    emit("BRIKFALL.SCO", EncodeScores(ReadScoresSource((src / "scores.txt").string())));

    for (const auto& p : kPictures) {
        const std::string path = (src / "pictures" / (std::string(p.name) + ".png")).string();
        const IndexedImage img = ReadIndexedPng(path);
        RequireSize(img, path, p.width, p.height);
        emit(std::string(p.name) + ".SPR", EncodeSprite(Crop(img, 0, 0, p.width, p.height)));
    }

    // One sheet holds all block pictures: set n on row n, picture i in column i.
    const std::string sheet = (src / "pictures" / "BLOCKS.png").string();
    const IndexedImage blocks = ReadIndexedPng(sheet);
    RequireSize(blocks, sheet, kBlocksPerSet * kBlockSize, kBlockSets * kBlockSize);
    for (int set = 0; set < kBlockSets; ++set) {
        // Starts empty for each set. A full file holds 15 records of 4 size bytes and 81 pixels,
        // 1275 bytes.
        Bytes file;
        for (int i = 0; i < kBlocksPerSet; ++i) {
            const Bytes rec = EncodeSprite(
                Crop(blocks, i * kBlockSize, set * kBlockSize, kBlockSize, kBlockSize));
            file.insert(file.end(), rec.begin(), rec.end());
        }
        emit("BLOCKS" + std::to_string(set) + ".SPR", file);
    }

    // Each zone source NAME.EXT.txt becomes the zone file NAME.EXT.
    std::vector<fs::path> zoneSources;
    for (const auto& e : fs::directory_iterator(src / "zones"))
        if (e.is_regular_file() && e.path().extension() == ".txt") zoneSources.push_back(e.path());
    std::sort(zoneSources.begin(), zoneSources.end());
    // Without this check a source tree with no zones would build to the end and pass for a
    // success.
    if (zoneSources.empty()) throw std::runtime_error("no zone sources in " + srcDir);
    for (const auto& z : zoneSources)
        emit(z.stem().string(), EncodeZones(ReadZoneSource(z.string())));
}

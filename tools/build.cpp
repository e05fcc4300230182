/*
 * Turns the readable sources into the game's data files in one pass. Each text source goes through
 * a reader and an encoder into a file; pictures are checked for size, cropped out of their PNG and
 * encoded as sprites. The steps share only the two directories, and a fault in one throws to the
 * caller, leaving the files already written in place.
 */
#include "build.h"

#include "formats.h"
#include "png_io.h"
#include "sources.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Copies the rectangle row by row from the top. Bounds are not checked here, so the rectangle must
// lie inside the picture; run_build calls require_size first for that reason.
Sprite crop(const IndexedImage& img, int x0, int y0, int w, int h) {
    Sprite s{w, h, {}};
    s.pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) s.pixels.push_back(img.pixels[y * img.width + x]);
    return s;
}

// Only the exact size passes: a larger picture is refused too, rather than cut down by crop.
void require_size(const IndexedImage& img, const std::string& path, int w, int h) {
    if (img.width != w || img.height != h)
        throw std::runtime_error(path + ": picture must be " + std::to_string(w) + " x " +
                                 std::to_string(h) + ", is " + std::to_string(img.width) + " x " +
                                 std::to_string(img.height));
}

} // namespace

void run_build(const std::string& src_dir, const std::string& out_dir) {
    const fs::path src(src_dir), out(out_dir);
    fs::create_directories(out);
    auto emit = [&](const std::string& name, const Bytes& bytes) {
        write_bytes((out / name).string(), bytes);
    };

    const auto pal = palette_file_bytes(read_palette_source((src / "palette.txt").string()));
    emit("BRIKFALL.PAL", Bytes(pal.begin(), pal.end()));
    emit("BRIKFALL.FNT", encode_font(read_font_source((src / "font.txt").string())));
    emit("SQZ001.VKT", encode_drawing(read_drawing_source((src / "drawing.txt").string())));
    emit("BRIKFALL.CFG", encode_keys(read_keys_source((src / "keys.txt").string())));
    emit("BRIKFALL.SCO", encode_scores(read_scores_source((src / "scores.txt").string())));

    for (const auto& p : kPictures) {
        const std::string path = (src / "pictures" / (std::string(p.name) + ".png")).string();
        const IndexedImage img = read_indexed_png(path);
        require_size(img, path, p.width, p.height);
        emit(std::string(p.name) + ".SPR", encode_sprite(crop(img, 0, 0, p.width, p.height)));
    }

    // One sheet holds all block pictures: set n on row n, picture i in column i.
    const std::string sheet = (src / "pictures" / "BLOCKS.png").string();
    const IndexedImage blocks = read_indexed_png(sheet);
    require_size(blocks, sheet, kBlocksPerSet * kBlockSize, kBlockSets * kBlockSize);
    for (int set = 0; set < kBlockSets; ++set) {
        Bytes file;
        for (int i = 0; i < kBlocksPerSet; ++i) {
            const Bytes rec = encode_sprite(
                crop(blocks, i * kBlockSize, set * kBlockSize, kBlockSize, kBlockSize));
            // Records are appended in column order, so picture i of the set is record i of its
            // file, counting from 0.
            file.insert(file.end(), rec.begin(), rec.end());
        }
        emit("BLOCKS" + std::to_string(set) + ".SPR", file);
    }

    // Each zone source NAME.EXT.txt becomes the zone file NAME.EXT.
    std::vector<fs::path> zone_sources;
    for (const auto& e : fs::directory_iterator(src / "zones"))
        if (e.is_regular_file() && e.path().extension() == ".txt") zone_sources.push_back(e.path());
    // Directory iteration has no fixed order; sorted, the zone files are written, and a fault is
    // met, in the same order on each run.
    std::sort(zone_sources.begin(), zone_sources.end());
    if (zone_sources.empty()) throw std::runtime_error("no zone sources in " + src_dir);
    // stem() drops only the last extension, so A.B.txt is written as A.B.
    for (const auto& z : zone_sources)
        emit(z.stem().string(), encode_zones(read_zone_source(z.string())));
}

// Pictures: sprite files, the block picture sets, and copies between pictures and the screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// width x height palette bytes, row by row. The size travels with the pixels so that a picture
// smaller than what its user draws is padded with 0 instead of read past its end.
struct ImageBlock {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t At(int column, int row) const {
        if (column < 0 || row < 0 || column >= width || row >= height) return 0;
        return pixels[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
    }
};

constexpr int kPictureSets = 9;
constexpr int kBlockPictures = 15;
// The block pictures, loaded once at start-up and kept; main.cpp (LoadBlockPics).
extern std::array<std::array<ImageBlock, kBlockPictures>, kPictureSets> blockpic;
extern int ImageScale;      // 2: PutImage draws at double size, else 0; zone_designer.cpp
extern ImageBlock TitlePic; // loaded at start-up and freed once the title is shown; main.cpp
extern ImageBlock ApplePic; // loaded at start-up and kept; main.cpp

ImageBlock LoadSingleSpr(const char* name);
void LoadBlockPics(int count);
std::uint16_t PutImage(const ImageBlock& block, std::int16_t x, std::int16_t y, std::int16_t width,
                       std::int16_t height);
std::uint16_t GetImage(ImageBlock& block, std::int16_t x, std::int16_t y, std::int16_t width,
                       std::int16_t height);
void DrawApple(std::int16_t x, std::int16_t y);

// Indexed PNG sources in, RGB preview pictures out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // palette indices, row-major
};

// Throws std::runtime_error unless the file is a palette-indexed PNG; the indices are kept as
// they are (they are game palette numbers, whatever colours the PNG's own palette shows).
IndexedImage ReadIndexedPng(const std::string& path);

// rgb holds width * height * 3 bytes of 8-bit red, green, blue.
void WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb);

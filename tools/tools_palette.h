// The 256-colour palette every screen is drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0; // 6-bit intensities 0..63
};

using Palette = std::array<Rgb, 256>;

// Builds the palette from its rules (data/palette.txt): named colours and runs of entries
// through them. Throws std::runtime_error naming the file and line of a fault, and when an
// entry is left without a colour or given two.
Palette ReadPaletteSource(const std::string& path);

// File order is green, blue, red per entry.
std::array<std::uint8_t, 768> PaletteFileBytes(const Palette& pal);

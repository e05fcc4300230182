// The 256-colour palette every screen is drawn with.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0; // 6-bit intensities 0..63
};

using Palette = std::array<Rgb, 256>;

// The mode 13h power-on palette: the screens pick their colour numbers from this layout.
Palette vga_palette();

// File order is green, blue, red per entry.
std::array<std::uint8_t, 768> palette_file_bytes(const Palette& pal);

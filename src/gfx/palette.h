// The palette of record and the fades between screens.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// 256 entries of red, green, blue, intensities 0..63: the colours the fades return to;
// palette.cpp.
extern std::array<std::uint8_t, 768> WorkPalette;

void LoadPalette();
void SetDacBlock(std::span<const std::uint8_t> table, int count);
void FadeOut(std::int16_t pause);
void FadeIn(std::int16_t pause);

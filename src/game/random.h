// The game's own 15-bit random numbers: the same sequence for a seed on every platform.
#pragma once

#include <cstdint>

void SeedRandom(std::uint32_t seed);
// 0..32767.
std::int16_t Random15();

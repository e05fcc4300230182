// A classic linear congruential generator, kept here so that a scripted game replays the same
// pieces everywhere (the host library's generator differs between platforms).
#include "game/random.h"

namespace {
std::uint32_t next = 1;
}

void SeedRandom(std::uint32_t seed) {
    next = seed;
}

std::int16_t Random15() {
    next = next * 1103515245u + 12345u;
    return static_cast<std::int16_t>((next / 65536u) % 32768u);
}

// The BIOS keyboard services: the key buffer and the typematic rate.
#include "pc/machine.h"
#include "pc/pc.h"

#include <algorithm>
#include <limits>

using machine::M;

// Reads key words from a ring in which head == tail means empty: KbdPeek then returns 0 and never
// removes a word, while KbdRead waits until one arrives and takes it out.
std::uint16_t KbdPeek() {
    machine::PacedCheck();
    const auto& k = M().keyboard;
    return k.head == k.tail ? 0 : k.ring[static_cast<std::size_t>(k.head)];
}

std::uint16_t KbdRead() {
    auto& k = M().keyboard;
    while (k.head == k.tail)
        machine::WaitUntil(std::numeric_limits<std::uint64_t>::max(), machine::WaitKind::Input,
                           true);
    const std::uint16_t word = k.ring[static_cast<std::size_t>(k.head)];
    k.head = (k.head + 1) % static_cast<int>(k.ring.size());
    return word;
}

void KbdSetTypematic(int delayCode, int rateCode) {
    // Codes out of range move to the nearest end: delay 5 becomes 3.
    M().keyboard.delayCode = std::clamp(delayCode, 0, 3);
    M().keyboard.rateCode = std::clamp(rateCode, 0, 31);
}

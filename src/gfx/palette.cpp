// Palette file loading and the 16-step fades.
#include "gfx/palette.h"

#include "gfx/fatal.h"
#include "pc/pc.h"

#include <memory>

std::array<std::uint8_t, 768> WorkPalette{};

namespace {
constexpr int kFadeSteps = 16;

// Each step waits a quarter of the pause in whole units: 10 gives 2, and anything below 4 gives no
// wait.
void StepWait(std::int16_t pause) {
    if (pause / 4 > 0) ClockDelay(static_cast<std::uint32_t>(pause / 4));
}
} // namespace

void LoadPalette() {
    std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen("BRIKFALL.PAL", "rb"));
    if (!file) FileError("BRIKFALL.PAL", "Reading");
    for (std::size_t i = 0; i < 256; ++i) {
        // The file stores green, blue, red; a short file reads as 255 past its end.
        const auto g = static_cast<std::uint8_t>(std::fgetc(file.get()));
        const auto b = static_cast<std::uint8_t>(std::fgetc(file.get()));
        const auto r = static_cast<std::uint8_t>(std::fgetc(file.get()));
        // Reordered to red, green, blue, the order WorkPalette keeps.
        WorkPalette[i * 3] = r;
        WorkPalette[i * 3 + 1] = g;
        WorkPalette[i * 3 + 2] = b;
    }
    SetDacBlock(WorkPalette, 256);
}

void SetDacBlock(std::span<const std::uint8_t> table, int count) {
    DacSetBlock(0, count, table);
}

// The steps are worked out in WorkPalette itself, then the saved colours are put back without
// being sent to the DAC. The screen stays faded while the table already holds what the next FadeIn
// aims for.
void FadeOut(std::int16_t pause) {
    const std::array<std::uint8_t, 768> saved = WorkPalette;
    for (int step = 0; step < kFadeSteps; ++step) {
        for (auto& v : WorkPalette)
            if (v != 0) v = static_cast<std::uint8_t>(v > 4 ? v - 4 : v - 1);
        // Large values drop by 4 and small ones by 1, so none wraps below 0: 10 goes 6, 2, 1, 0.
        SetDacBlock(WorkPalette, 256);
        StepWait(pause);
    }
    WorkPalette = saved;
}

// The target is whatever WorkPalette holds on entry, so the wanted colours must be there before
// the call.
void FadeIn(std::int16_t pause) {
    const std::array<std::uint8_t, 768> target = WorkPalette;
    WorkPalette.fill(0);
    SetDacBlock(WorkPalette, 256);
    for (int step = 0; step < kFadeSteps; ++step) {
        for (std::size_t i = 0; i < WorkPalette.size(); ++i) {
            std::uint8_t& v = WorkPalette[i];
            // The smaller step near the target keeps a value from passing it: for 10 it goes 4, 8,
            // 9, 10.
            if (v < target[i]) v = static_cast<std::uint8_t>(target[i] - v > 4 ? v + 4 : v + 1);
        }
        SetDacBlock(WorkPalette, 256);
        StepWait(pause);
    }
}

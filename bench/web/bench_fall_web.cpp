// The fall in the browser: seconds per row at levels 0, 5 and 10 through the real paced pass loop
// on the page's clock and sleeps, against the pass count times the length of one pass. Printed
// as one line per level for the benchmark driver (bench/web/bench_web.js).
#include "game/play_loop.h"
#include "game/playfield.h"
#include "game/state.h"
#include "input/keys.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "shell/command_line.h"

#include <cstdio>

namespace {

// The unit today's machines calibrate to.
constexpr std::int16_t kDelayUnit = 119;

void MeasureFall(std::int16_t level, int rows, bool report = true) {
    machine::Reset();
    VideoSetGraphicsMode(false);
    DelayUnit = kDelayUnit;
    Level = level;
    GameOver = 0;
    WellLeft = 148;
    WellWidth = 17;
    KeyTable = {0x4B00, 0x4D00, kBuiltInKeys, 0x5000, kBuiltInKeys, kBuiltInKeys};
    Playfield.fill(-1);
    CurrentPiece = 2;
    SetPieceShape(CurrentPiece);
    LastTick = ClockSeconds();

    const std::uint64_t t0 = host::NowUs();
    std::int16_t column = 6;
    for (std::int16_t row = 0; row < rows; ++row) {
        DrawPiece(column, row, CurrentPiece);
        FallPasses(column, row);
        ErasePiece(column, row);
    }
    const double perRow = static_cast<double>(host::NowUs() - t0) / 1e6 / rows;
    if (!report) return;
    const double formula =
        FallCountdown(level, kDelayUnit) * static_cast<double>(machine::kMicrosPerSlice) / 1e6;
    std::printf("fall level=%d rows=%d seconds_per_row=%.4f formula_seconds=%.4f "
                "deviation_percent=%.2f\n",
                level, rows, perRow, formula, 100.0 * (perRow - formula) / formula);
    std::fflush(stdout);
}

} // namespace

int main() {
    // The page is still loading and the browser still optimising the code at first: let both
    // settle before measuring.
    machine::WaitUntil(host::NowUs() + 1000000, machine::WaitKind::Delay, false);
    MeasureFall(10, 10, false);
    MeasureFall(0, 8);
    MeasureFall(5, 8);
    MeasureFall(10, 30);
    std::printf("fall done\n");
    std::fflush(stdout);
    return 0;
}

// The fall in real time: seconds per row at levels 0, 5 and 10 through the real paced pass loop,
// against the pass count times the length of one pass, and the CPU it costs.
#include "game/play_loop.h"
#include "game/playfield.h"
#include "game/state.h"
#include "input/keys.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "shell/command_line.h"

#include "cpu_time.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// The unit today's machines calibrate to.
constexpr std::int16_t kDelayUnit = 119;

void BM_FallSpeed(benchmark::State& state) {
    const auto level = static_cast<std::int16_t>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    headless::Options options;
    options.realTime = true;
    headless::Configure(options);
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

    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::int16_t column = 6;
        for (std::int16_t row = 0; row < rows; ++row) {
            DrawPiece(column, row, CurrentPiece);
            FallPasses(column, row);
            ErasePiece(column, row);
        }
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double perRow = real / rows;
        const double formula =
            FallCountdown(level, kDelayUnit) * static_cast<double>(machine::kMicrosPerSlice) / 1e6;
        state.counters["seconds_per_row"] = perRow;
        state.counters["formula_seconds"] = formula;
        state.counters["deviation_percent"] = 100.0 * (perRow - formula) / formula;
        state.counters["cpu_percent_of_core"] = 100.0 * (CpuSeconds() - cpu0) / real;
        state.SetIterationTime(real);
    }
}
BENCHMARK(BM_FallSpeed)
    ->Args({0, 4})
    ->Args({5, 8})
    ->Args({10, 30})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

// The fall in real time: seconds per row at levels 0, 5 and 10 through the real paced pass loop,
// against the pass count times the length of one pass, and the CPU it costs.
#include "frontend/headless/headless.h"

#include "cpu_time.h"
#include "fall_setup.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void BM_FallSpeed(benchmark::State& state) {
    const auto level = static_cast<std::int16_t>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    headless::Options options;
    options.realTime = true;
    headless::Configure(options);
    SetUpFall(level);

    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        FallRows(rows);
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double perRow = real / rows;
        const double formula = FormulaSecondsPerRow(level);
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

// The machine's costs: CPU use of the paced input loop while idle, and presenting one frame.
#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "pc/pc.h"

#include "cpu_time.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

// A menu or the play loop waiting for a key: one paced keyboard check after another, in real
// time. Reports the CPU used as per cent of one core and the real length of one pass.
void BM_IdlePacedInputLoop(benchmark::State& state) {
    headless::Options options;
    options.realTime = true;
    headless::Configure(options);
    VideoSetGraphicsMode(false);
    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        long passes = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
            benchmark::DoNotOptimize(KbdPeek());
            ++passes;
        }
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent_of_core"] = 100.0 * (CpuSeconds() - cpu0) / real;
        state.counters["pass_us"] = 1e6 * real / static_cast<double>(passes);
        state.SetIterationTime(real);
    }
}
BENCHMARK(BM_IdlePacedInputLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One frame as the window front-end gets it: change detection and the conversion through the
// DAC into 24-bit colour.
void BM_PresentFrame(benchmark::State& state) {
    headless::Configure(headless::Options{});
    VideoSetGraphicsMode(false);
    std::vector<std::uint8_t> rgb(kScreenBytes * 3);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        VgaMemory()[12345] = ++colour; // a changed screen, so the frame is really shown
        machine::M().presentedOnce = false;
        machine::MaybePresent(false);
        machine::RenderRgb(rgb, machine::M().vga, machine::M().dac);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

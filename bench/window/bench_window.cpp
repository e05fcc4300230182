// Presenting one frame in the window front-end: the DAC conversion, the texture upload, the
// integer pre-scale and the final scale to a 960 x 720 window, with the pointer drawn on top.
// Runs on SDL's dummy video driver, so it measures the software renderer's CPU cost.
#include "platform/host.h"
#include "platform/machine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

void BM_WindowPresentFrame(benchmark::State& state) {
    host::GraphicsModeEntered();
    std::array<std::uint8_t, 64000> vga{};
    std::array<std::uint8_t, 768> dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        vga[12345] = ++colour;
        host::Present(vga, dac, true, 160, 100);
    }
    host::Shutdown();
}
BENCHMARK(BM_WindowPresentFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A headless machine has no display: the dummy driver stands in for one.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

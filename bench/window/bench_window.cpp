// Presenting one frame in the window front-end, on each way of showing it: the window surface
// (changed rectangles only) and the renderer's texture (the whole picture, scaled). Two kinds of
// frame: one 9 x 9 cell changed (the blinking apple) and the whole screen changed (a fade step).
// In a 960 x 720 window, with the pointer shown.
//
// Without a display it runs on SDL's dummy video driver (the renderer is then SDL's software
// one); with DISPLAY set (an X server, Xvfb for instance) it measures the real window.
#include "pc/host.h"
#include "pc/machine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr const char* kPaths[] = {"surface", "gpu"};

void Open(const benchmark::State& state) {
    setenv("BRIKFALL_PRESENT", kPaths[state.range(0)], 1);
    host::GraphicsModeEntered();
}

void Start(std::array<std::uint8_t, kScreenBytes>& vga, std::array<std::uint8_t, 768>& dac) {
    for (std::size_t i = 0; i < vga.size(); ++i) vga[i] = static_cast<std::uint8_t>(i * 7 % 251);
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
    host::Present(vga, dac, true, 160, 100);
}

void BM_WindowPresentOneCell(benchmark::State& state) {
    Open(state);
    std::array<std::uint8_t, kScreenBytes> vga{};
    std::array<std::uint8_t, 768> dac{};
    Start(vga, dac);
    std::uint8_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (int y = 150; y < 159; ++y)
            for (int x = 200; x < 209; ++x)
                vga[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
        host::Present(vga, dac, true, 160, 100);
    }
    state.SetLabel(kPaths[state.range(0)]);
    host::Shutdown();
}
BENCHMARK(BM_WindowPresentOneCell)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WindowPresentWholeScreen(benchmark::State& state) {
    Open(state);
    std::array<std::uint8_t, kScreenBytes> vga{};
    std::array<std::uint8_t, 768> dac{};
    Start(vga, dac);
    std::uint8_t step = 0;
    for (auto _ : state) {
        // A fade step: every colour of the DAC moves.
        ++step;
        for (std::size_t i = 0; i < dac.size(); ++i)
            dac[i] = static_cast<std::uint8_t>((i + step) % 64);
        host::Present(vga, dac, true, 160, 100);
    }
    state.SetLabel(kPaths[state.range(0)]);
    host::Shutdown();
}
BENCHMARK(BM_WindowPresentWholeScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A headless machine has no display: the dummy driver stands in for one.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

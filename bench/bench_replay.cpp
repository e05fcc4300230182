// Playing a recorded session headless: minutes of play replayed per second of CPU, and the
// recording's size per minute of play, for the long game of the replay suite.
#include "frontend/headless/headless.h"
#include "pc/replay/replay.h"
#include "shell/main.h"

#include "cpu_time.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

namespace {

// Loads the recording once, takes the play length and the file size from it, then runs the whole
// program over it and divides play time by CPU time. Each pass configures the headless machine,
// enters the scratch folder, starts playback, runs and leaves again, in that order. The rates are
// set only after a run that matched the recording.
void BM_ReplayLongGame(benchmark::State& state) {
    const std::string path = std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/long_game.rec";
    replay::Session session;
    std::string error;
    if (!replay::LoadSession(path, session, error)) return state.SkipWithError(error.c_str());
    // Ends as the time of the last 't' line, taken as the length of play: 120000 gives 2.0
    // minutes.
    std::uint64_t lastMs = 0;
    for (const replay::Line& l : session.lines)
        if (l.kind == 't') lastMs = l.a;
    const double minutes = static_cast<double>(lastMs) / 60000.0;
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(BRIKFALL_DATA_DIR);
    double cpu = 0;
    bool matched = true;
    for (auto _ : state) {
        headless::Options options;
        options.mouse = session.mouse;
        // The largest limit that can still be multiplied by 1000 without overflowing 64 bits.
        options.maxMs = ~0ULL / 1000;
        headless::Configure(options);
        if (!replay::EnterScratchFolder(session, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        replay::StartPlayback(session, false);
        // Read after the setup, so that only the run itself is counted.
        const double cpu0 = CpuSeconds();
        headless::RunWithArgs(BrikfallMain, session.args);
        cpu += CpuSeconds() - cpu0;
        replay::LeaveScratchFolder();
        matched = matched && replay::Result().matched;
        if (!matched) break;
    }
    std::filesystem::current_path(before);
    if (!matched) return state.SkipWithError(replay::Result().message.c_str());
    state.counters["play_minutes"] = minutes;
    state.counters["play_minutes_per_cpu_second"] =
        minutes * static_cast<double>(state.iterations()) / cpu;
    state.counters["bytes_per_play_minute"] = bytes / minutes;
}
BENCHMARK(BM_ReplayLongGame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The fall in the browser: seconds per row at levels 0, 5 and 10 through the real paced pass loop
// on the page's clock and sleeps, against the pass count times the length of one pass. Printed
// as one line per level for the benchmark driver (bench/web/bench_web.js).
#include "../fall_setup.h"
#include "pc/host.h"
#include "pc/machine.h"

#include <cstdio>

namespace {

void MeasureFall(std::int16_t level, int rows, bool report = true) {
    machine::Reset();
    SetUpFall(level);
    const std::uint64_t t0 = host::NowUs();
    FallRows(rows);
    // The page lets paced passes run up to a frame (at a still screen 50 ms) ahead of its clock:
    // the rows are done when its clock has caught up.
    machine::WaitUntil(machine::EmulatedNowUs(), machine::WaitKind::Delay, false);
    const double perRow = static_cast<double>(host::NowUs() - t0) / 1e6 / rows;
    if (!report) return;
    const double formula = FormulaSecondsPerRow(level);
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

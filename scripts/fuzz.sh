#!/usr/bin/env bash
# Runs every fuzz target (fuzz/fuzz_*.cpp) for SECONDS each (default 60), built with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz. Seeds come from the
# generated data and the test scripts (fuzz/seeds.txt); what a run learns stays in
# build-fuzz/corpus. A crash stops with the failing input kept in build-fuzz/findings.
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
BRIKFALL_EXTRA_PACKAGES="clang libclang-rt-dev" bash scripts/deps.sh
build=build-fuzz
root=$(pwd)
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIKFALL_FUZZ=ON "${launcher[@]}" > "$build/fuzz-build.log" 2>&1 || { cat "$build/fuzz-build.log"; exit 1; }
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" -j"$(nproc)" --target gamedata "${targets[@]}" >> "$build/fuzz-build.log" 2>&1 ||
    { tail -50 "$build/fuzz-build.log"; exit 1; }

status=0
for t in "${targets[@]}"; do
    # Absolute: the targets work in a scratch folder of their own.
    corpus="$root/$build/corpus/$t"
    findings="$root/$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    # Seeds: the target's line of fuzz/seeds.txt, DATA and SRC standing for the two folders.
    seeds=$(awk -v t="$t" '$1 == t { $1 = ""; print }' fuzz/seeds.txt)
    for pattern in $seeds; do
        pattern=${pattern/#DATA/$build/data}
        pattern=${pattern/#SRC/.}
        for f in $pattern; do [ -f "$f" ] && cp -n "$f" "$corpus/" || true; done
    done
    log="$build/findings/$t.log"
    if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" > "$log" 2>&1; then
        execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
        cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/.*cov: ([0-9]+).*ft: ([0-9]+).*/cov \1 ft \2/')
        echo "$t: ${seconds}s, ${execs:-?} executions, ${cov:-?}, corpus $(ls "$corpus" | wc -l)"
    else
        echo "$t: FAILED, see $log; input kept in $findings/"
        tail -40 "$log"
        status=1
    fi
done
exit $status

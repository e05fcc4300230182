#!/usr/bin/env bash
# Runs every fuzz target (fuzz/fuzz_*.cpp) for SECONDS each (default 60), built with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz. Seeds come from the
# generated data and the test scripts (fuzz/seeds.txt); what a run learns stays in
# build-fuzz/corpus. A failing input is kept in build-fuzz/findings/TARGET and the script fails.
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]   (FUZZ_JOBS targets at a time, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
BRIKFALL_EXTRA_PACKAGES="clang libclang-rt-dev" bash scripts/deps.sh
root=$(pwd)
build="build-fuzz"
jobs=${FUZZ_JOBS:-$(nproc)}
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIKFALL_FUZZ=ON "${launcher[@]}" > "$build/fuzz-build.log" 2>&1 ||
    { cat "$build/fuzz-build.log"; exit 1; }
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" -j"$(nproc)" --target gamedata "${targets[@]}" >> "$build/fuzz-build.log" 2>&1 ||
    { tail -50 "$build/fuzz-build.log"; exit 1; }

# Runs one target; its summary line goes to build-fuzz/findings/TARGET.result.
run_target() {
    local t=$1
    # Absolute: the targets work in a scratch folder of their own.
    local corpus="$root/$build/corpus/$t" findings="$root/$build/findings/$t"
    local log="$root/$build/findings/$t.log" result="$root/$build/findings/$t.result"
    mkdir -p "$corpus" "$findings"
    # Seeds: the target's line of fuzz/seeds.txt, DATA and SRC standing for the two folders.
    local seeds pattern f
    seeds=$(awk -v t="$t" '$1 == t { $1 = ""; print }' fuzz/seeds.txt)
    for pattern in $seeds; do
        pattern=${pattern/#DATA/$build/data}
        pattern=${pattern/#SRC/.}
        for f in $pattern; do if [ -f "$f" ]; then cp -n "$f" "$corpus/"; fi; done
    done
    local start=$SECONDS
    if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" > "$log" 2>&1; then
        local execs cov
        execs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
        cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1, ft \2/')
        echo "$t: $((SECONDS - start)) s, ${execs:-?} executions, ${cov:-?}, corpus $(find "$corpus" -type f | wc -l)" > "$result"
    else
        { echo "$t: FAILED after $((SECONDS - start)) s, see $log; input kept in $findings/"
          tail -40 "$log"; } > "$result"
    fi
}

rm -f "$build"/findings/*.result
running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    run_target "$t" &
    running=$((running + 1))
done
wait
status=0
for t in "${targets[@]}"; do
    cat "$build/findings/$t.result"
    grep -q FAILED "$build/findings/$t.result" && status=1
done
exit $status

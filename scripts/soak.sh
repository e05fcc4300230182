#!/usr/bin/env bash
# Plays N headless sessions (default 1000) of random input across every screen under the
# AddressSanitizer and UndefinedBehaviorSanitizer build, each in a fresh folder with its own
# --epoch, and checks afterwards that the score file holds ten valid entries, the key file twelve
# bytes, and that no save left a temporary file. Prints the runs, crashes, hangs, fatal exits and
# damaged files; every failing session's script and output are kept in build-asan/soak-failures.
# Usage: bash scripts/soak.sh [N] [FIRST_SEED]   (SOAK_JOBS sessions at a time, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
first=${2:-1}
jobs=${SOAK_JOBS:-$(nproc)}
bash scripts/deps.sh
build="build-asan"
# The same build as the test command's sanitizer run, so that CI builds it once.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBRIKFALL_SANITIZE=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target brikfall-headless gamedata > /dev/null
root=$(pwd)
program="$root/$build/brikfall-headless"
work=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-soak-XXXXXX")
failures="$root/$build/soak-failures"
mkdir -p "$failures"
trap 'rm -rf "$work"' EXIT

# Ten entries, each a score of 1 to 10 digits, a name of at most 19 bytes, a zone and a set 0..2,
# and nothing after them.
score_file_whole() {
    od -An -v -tu1 "$1" | awk '
        { for (i = 1; i <= NF; ++i) b[n++] = $i }
        END {
            p = 0
            for (e = 0; e < 10; ++e) {
                if (p + 2 > n) exit 1
                l = b[p] + 256 * b[p + 1]; p += 2
                if (l < 1 || l > 10 || p + l > n) exit 1
                for (i = 0; i < l; ++i) if (b[p + i] < 48 || b[p + i] > 57) exit 1
                p += l
                if (p + 2 > n) exit 1
                l = b[p] + 256 * b[p + 1]; p += 2
                if (l > 19 || p + l > n) exit 1
                p += l
                if (p + 4 > n) exit 1
                if (b[p + 2] + 256 * b[p + 3] > 2) exit 1
                p += 4
            }
            exit p == n ? 0 : 1
        }'
}

# One session; prints its verdict: ok, crash, hang, fatal or damaged.
session() {
    local seed=$1 dir="$work/$1" verdict=ok status=0
    mkdir -p "$dir"
    cp "$build"/data/* "$dir/"
    # Every other session starts from a table of low scores, so that its games reach record entry.
    if [ $((seed % 2)) -eq 1 ]; then
        for _ in 1 2 3 4 5 6 7 8 9 10; do printf '\001\0001\004\000SOAK\001\000\000\000'; done \
            > "$dir/BRIKFALL.SCO"
    fi
    awk -v seed="$seed" -f scripts/soak-script.awk > "$dir/session.script"
    (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86 \
        timeout -s KILL 300 "$program" --script session.script --shots . \
        --epoch $((1767225600 + seed * 86413)) > output.txt 2> errors.txt) || status=$?
    if [ "$status" -eq 137 ]; then
        verdict=hang
    elif grep -q -E "Sanitizer|runtime error" "$dir/errors.txt" ||
        { [ "$status" -ne 0 ] && [ "$status" -ne 1 ] && [ "$status" -ne 124 ]; }; then
        verdict=crash
    elif [ "$status" -eq 1 ]; then
        verdict=fatal
    elif ! score_file_whole "$dir/BRIKFALL.SCO" || [ "$(stat -c %s "$dir/BRIKFALL.CFG")" -ne 12 ] ||
        [ -n "$(find "$dir" -maxdepth 1 -regextype posix-extended \
            -regex '.*/\.BRIKFALL\.(SCO|CFG)\.[A-Za-z0-9]{6}' -print -quit)" ]; then
        verdict=damaged
    fi
    if [ "$verdict" != ok ]; then
        mkdir -p "$failures/$seed"
        cp "$dir/session.script" "$dir/output.txt" "$dir/errors.txt" "$failures/$seed/"
        echo "status $status" > "$failures/$seed/verdict-$verdict"
    fi
    rm -rf "$dir"
    echo "$verdict $seed"
}

results="$work/results"
: > "$results"
running=0
start=$SECONDS
for ((seed = first; seed < first + runs; ++seed)); do
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    session "$seed" >> "$results" &
    running=$((running + 1))
done
wait
count() { grep -c "^$1 " "$results" || true; }
crashes=$(count crash) hangs=$(count hang) fatal=$(count fatal) damaged=$(count damaged)
echo "soak: runs $(wc -l < "$results"), crashes $crashes, hangs $hangs, fatal exits $fatal," \
    "damaged files $damaged ($((SECONDS - start)) s)"
failed=$((crashes + hangs + fatal + damaged))
echo "soak: $(($(wc -l < "$results") - failed)) passed, $failed failed"
if [ "$failed" -gt 0 ]; then
    echo "failing sessions kept in $failures:"
    grep -v "^ok " "$results" | sort
    exit 1
fi

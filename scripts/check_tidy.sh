#!/usr/bin/env bash
# Runs clang-tidy (the root .clang-tidy: naming, bugprone, a few misc and performance checks) over
# every source file of src/, tests/, tools/, bench/ and fuzz/, with the compile database of a
# native build (cmake -DCMAKE_EXPORT_COMPILE_COMMANDS=ON, as scripts/test.sh configures it); the
# .clang-tidy of tests/, bench/ and fuzz/ relax only what the test and benchmark libraries' macros
# force. Any finding fails.
# Usage: bash scripts/check_tidy.sh [BUILD_FOLDER [FILE...]]   (default build, every file; TIDY_JOBS
# files at a time, 2). Files named are checked alone (while working on them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
shift || true
jobs=${TIDY_JOBS:-2}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check_tidy.sh: no $build/compile_commands.json (configure with" \
        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
    exit 2
fi
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    grep -E "^$root/(src|tests|tools|bench|fuzz)/" | sort -u)
if [ $# -gt 0 ]; then
    wanted=()
    for f in "$@"; do
        f=$(realpath "$f")
        printf '%s\n' "${files[@]}" | grep -qxF "$f" ||
            { echo "check_tidy.sh: $f is not in $build/compile_commands.json" >&2; exit 2; }
        wanted+=("$f")
    done
    files=("${wanted[@]}")
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check_tidy.sh: no file of src/, tests/, tools/, bench/ or fuzz/ in" \
        "$build/compile_commands.json" >&2
    exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The compiler's own warnings are the builds' to report (GCC's and clang's, both -Werror): here,
# with the GCC build's flags, -Werror would turn clang's differing set into findings.
if command -v run-clang-tidy > /dev/null; then
    # Each name is a pattern to run-clang-tidy: anchor it so that one file matches only itself.
    patterns=()
    for f in "${files[@]}"; do patterns+=("^${f//./\\.}\$"); done
    run-clang-tidy -quiet -p "$build" -j "$jobs" -extra-arg=-Wno-error "${patterns[@]}" > "$log" 2>&1 ||
        status=$?
else
    printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "$jobs" clang-tidy --quiet -p "$build" --extra-arg=-Wno-error > "$log" 2>&1 ||
        status=$?
fi
# Findings are errors (WarningsAsErrors), but a warning that slipped through fails as well.
if [ "$status" -ne 0 ] || grep -q -E '(warning|error): ' "$log"; then
    grep -E -A3 '(warning|error): ' "$log" || cat "$log"
    echo "check_tidy.sh: clang-tidy found problems (${#files[@]} files checked)" >&2
    exit 1
fi
echo "check_tidy.sh: ${#files[@]} files clean"

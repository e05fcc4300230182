#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: once in the normal build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer. Formatting, the include rules, the
# shell scripts, the page's script and warnings (as errors) are checked first, clang-tidy after the
# build (it reads the build's compile database), so drift fails loudly.
set -euo pipefail
cd "$(dirname "$0")/.."
# With the X tools, so that the window's test on a real X server runs rather than skips.
bash scripts/deps.sh window
bash scripts/check_format.sh
bash scripts/check_layers.sh
bash scripts/check_shell.sh
# The page's JavaScript: its type check, linter, formatter and unit tests.
bash scripts/check_page.sh
jobs=$(nproc)
# The server's tests also run on PostgreSQL: a private cluster for this run, unless one is given.
if [ -z "${BRIKFALL_TEST_POSTGRES:-}" ]; then
    if postgres=$(bash scripts/start-postgres.sh); then
        BRIKFALL_TEST_POSTGRES=$(sed -n 1p <<< "$postgres")
        export BRIKFALL_TEST_POSTGRES
        postgres_dir=$(sed -n 2p <<< "$postgres")
        trap 'bash scripts/start-postgres.sh stop "$postgres_dir"' EXIT
    else
        echo "test.sh: the server's PostgreSQL tests will be skipped" >&2
    fi
fi
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIKFALL_WERROR=ON -DBRIKFALL_REQUIRE_ALL=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${launcher[@]}"
begun=$SECONDS
cmake --build build -j"$jobs"
echo "test.sh: built in $((SECONDS - begun)) s"
begun=$SECONDS
bash scripts/check_tidy.sh build
echo "test.sh: clang-tidy took $((SECONDS - begun)) s"
begun=$SECONDS
ctest --test-dir build --output-on-failure -j"$jobs"
echo "test.sh: tests took $((SECONDS - begun)) s"
begun=$SECONDS
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRIKFALL_SANITIZE=ON -DBRIKFALL_WERROR=ON \
    -DBRIKFALL_REQUIRE_ALL=ON "${launcher[@]}"
cmake --build build-asan -j"$jobs" --target brikfall_tests brikfall-headless brikfall \
    brikfall_window_tests brikfall_device_tests fuzz_targets brikfall-server brikfall_server_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
echo "test.sh: the sanitizer build and its tests took $((SECONDS - begun)) s"

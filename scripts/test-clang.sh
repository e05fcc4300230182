#!/usr/bin/env bash
# The native build with clang instead of GCC, warnings as errors, in build-clang: every program,
# test, benchmark and fuzz target, then the tests. Two compilers warn about different things; CI
# runs this after scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BRIKFALL_EXTRA_PACKAGES="clang" bash scripts/deps.sh
jobs=$(nproc)
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIKFALL_WERROR=ON -DBRIKFALL_REQUIRE_ALL=ON "${launcher[@]}"
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs"

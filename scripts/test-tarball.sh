#!/usr/bin/env bash
# The source tarball is complete: unpacked into an empty folder it passes the checks, builds with
# warnings as errors and passes every test of the normal build (the sanitizer build is left to
# scripts/test.sh). It is the last commit's tarball: uncommitted changes are not in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
start=$(date +%s)
# Unpacked inside the checkout, where ccache sees the same sources at the same relative paths
# as the normal build's and reuses what it compiled.
work=$(mktemp -d "$PWD/build-tarball-XXXXXX")
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
trap 'rm -rf "$work"' EXIT
tarball=$(bash scripts/source-tarball.sh "$work")
size=$(stat -c %s "$tarball")
tar -xzf "$tarball" -C "$work"
cd "$work/$(basename "$tarball" .tar.gz)"
[ ! -e .git ] || { echo "FAIL: the tarball holds .git" >&2; exit 1; }
jobs=$(nproc)
bash scripts/check_format.sh
bash scripts/check_layers.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIKFALL_WERROR=ON -DBRIKFALL_REQUIRE_ALL=ON \
    "${launcher[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
echo "tarball $(basename "$tarball"): $size bytes, built and tested in $(($(date +%s) - start)) s"

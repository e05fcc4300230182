#!/usr/bin/env bash
# Builds the game (installing what is missing) and starts it in its own play directory, where the
# player's scores and keys are kept across rebuilds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target brikfall
mkdir -p build/play
for f in build/data/*; do
    name=$(basename "$f")
    case "$name" in
    BRIKFALL.CFG | BRIKFALL.SCO) [ -e "build/play/$name" ] || cp "$f" build/play/ ;;
    *) cp "$f" build/play/ ;;
    esac
done
cd build/play
exec ../brikfall "$@"

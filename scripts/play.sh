#!/usr/bin/env bash
# Builds the game and its headless runner (installing only what playing needs) and starts it with
# build/play as the player's folder (scores, keys, saved zone sets, kept across rebuilds) over the
# shipped data in build/data. The runner checks a recording for a bug report:
# build/brikfall-headless --replay build/play/last-session.rec
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target brikfall brikfall-headless
mkdir -p build/play
# Earlier versions of this script copied the shipped files into build/play. Those copies go, as
# the browser version drops its own: the files the game never writes are the build's and would
# hide newer data; scores, keys and zone sets only while they are still the shipped bytes, so a
# player's own (EASY.ZNE saved over the shipped set) stays.
for shipped in build/data/*; do
    copy=build/play/$(basename "$shipped")
    if [ ! -f "$copy" ] || [ -L "$copy" ]; then continue; fi
    case "$copy" in
    *.CFG | *.SCO | *.ZNE) cmp -s "$shipped" "$copy" && rm -f "$copy" ;;
    *) rm -f "$copy" ;;
    esac
done
cd build/play
BRIKFALL_HOME=$PWD BRIKFALL_DATA=$(cd ../data && pwd) exec ../brikfall "$@"

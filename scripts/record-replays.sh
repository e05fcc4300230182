#!/usr/bin/env bash
# Records the replay suite again: each tests/replays/NAME.txt script is played by the headless
# runner in a fresh copy of the game's data and recorded to tests/replays/NAME.rec. Run it after
# a deliberate change in the game's behaviour (or its data), then check the new screens.
# Usage: bash scripts/record-replays.sh [NAME ...]   (default: every script)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --build build --target brikfall-headless gamedata >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for s in tests/replays/*.txt; do names+=("$(basename "$s" .txt)"); done
fi
for name in "${names[@]}"; do
    run=$(mktemp -d)
    cp build/data/* "$run"/
    status=0
    (cd "$run" && "$root/build/brikfall-headless" --script "$root/tests/replays/$name.txt" \
        --record "$root/tests/replays/$name.rec" >/dev/null) || status=$?
    rm -rf "$run"
    echo "$name: exit $status, $(wc -c <"tests/replays/$name.rec") bytes"
done

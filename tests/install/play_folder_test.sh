#!/usr/bin/env bash
# scripts/play.sh plays in build/play over build/data without copying the shipped files: the
# game is started with build/play as the player's folder and build/data as the data folder, and
# the first start after the change drops the copies it used to make (a zone set or scores of the
# player's own, under a shipped name, stay). The build itself is stubbed: a copy of the script in
# a scratch tree, with cmake and deps.sh that do nothing and a game that reports what it got.
set -euo pipefail
source_dir=${1:?usage: play_folder_test.sh SOURCE_DIR}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/build/data" "$tree/build/play" "$tree/bin"
cp "$source_dir/scripts/play.sh" "$tree/scripts/"
printf '#!/bin/sh\necho "$*" > "%s/deps-args"\n' "$tree" > "$tree/scripts/deps.sh"
printf '#!/bin/sh\necho "$*" >> "%s/cmake-args"\n' "$tree" > "$tree/bin/cmake"
chmod +x "$tree/bin/cmake"
cat > "$tree/build/brikfall" << 'GAME'
#!/bin/sh
echo "home=$BRIKFALL_HOME"
echo "data=$BRIKFALL_DATA"
echo "args=$*"
GAME
chmod +x "$tree/build/brikfall"

data=$tree/build/data play=$tree/build/play
for f in BRIKFALL.PAL BRIKFALL.FNT BRIKFALL.CFG BRIKFALL.SCO EASY.ZNE HARD.ZNE; do
    echo "shipped $f" > "$data/$f"
done
# What the old play.sh left: copies of everything, some of them the player's own by now.
cp "$data"/* "$play/"
echo "an old palette" > "$play/BRIKFALL.PAL"     # a copy of an older build's data
echo "my own zone set" > "$play/EASY.ZNE"        # saved over a shipped name
echo "my records" > "$play/BRIKFALL.SCO"
echo "my set" > "$play/MINE.ZNE"

out=$(PATH="$tree/bin:$PATH" bash "$tree/scripts/play.sh" -s)
fail() { echo "FAIL: $*"; echo "$out"; ls -l "$play"; exit 1; }
grep -qx "home=$(realpath "$play")" <<< "$out" || fail "the player's folder is not build/play"
grep -qx "data=$(realpath "$data")" <<< "$out" || fail "the data folder is not build/data"
grep -qx "args=-s" <<< "$out" || fail "the arguments did not reach the game"
# Only what playing needs is installed; the headless runner, which checks a recording for a bug
# report, is built with the game.
[ "$(cat "$tree/deps-args")" = play ] || fail "deps.sh was asked for: $(cat "$tree/deps-args")"
grep -q -- "--target brikfall brikfall-headless" "$tree/cmake-args" || fail "cmake: $(cat "$tree/cmake-args")"
kept=$(find "$play" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$kept" = "BRIKFALL.SCO EASY.ZNE MINE.ZNE " ] || fail "build/play holds: $kept"
[ "$(cat "$play/EASY.ZNE")" = "my own zone set" ] || fail "the player's EASY.ZNE was overwritten"
# A second start copies nothing back.
PATH="$tree/bin:$PATH" bash "$tree/scripts/play.sh" > /dev/null
[ "$(find "$play" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = "$kept" ] || fail "a second start changed build/play"
echo "build/play keeps only the player's files; the game plays over build/data"

#!/usr/bin/env bash
# A session played in the window (dummy drivers, events at real-time intervals) and recorded,
# then replayed headless: it must match, end on the same screen and write the same score file.
# Usage: window_replay.sh SESSION_PROGRAM HEADLESS DATA_DIR
set -euo pipefail
session=$1 headless=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/window" "$work/replay"
cp "$data"/* "$work/window/"
: >"$work/window/BRIKFALL.SCO" # an empty table: the game is a new record
(cd "$work/window" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$session" "$work/session.rec" \
    "$work/window.vga" >/dev/null)
grep -q '^w [0-9]* BRIKFALL.SCO ' "$work/session.rec" || { echo "the session wrote no score file"; exit 1; }
out=$(cd "$data" && "$headless" --replay "$work/session.rec" --shots "$work/replay")
echo "$out"
[ "$(echo "$out" | tail -n 1)" = "replay matched" ]
cmp "$work/window.vga" "$work/replay/final.vga"
cmp "$work/window/BRIKFALL.SCO" "$work/replay/BRIKFALL.SCO"
echo "same final screen, same score file"

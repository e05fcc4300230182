#!/usr/bin/env bash
# A session played in the window (dummy drivers, events at real-time intervals) and recorded,
# then replayed headless: it must match, end on the same screen and write the same score file.
# The window program itself keeps every session in last-session.rec, and refuses a bad recording.
# Usage: window_replay.sh SESSION_PROGRAM HEADLESS WINDOW_PROGRAM DATA_DIR
set -euo pipefail
session=$1 headless=$2 window=$3 data=$4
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

# The speed report in the window program: last-session.rec is written, and replays.
mkdir "$work/player"
cp "$data"/* "$work/player/"
(cd "$work/player" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$window" -s >/dev/null)
last=$(cd "$data" && "$headless" --replay "$work/player/last-session.rec" | tail -n 1)
[ "$last" = "replay matched" ] || { echo "last-session.rec: $last"; exit 1; }
# A recording cut short is refused with its line, exit status 2.
head -c 100 "$work/session.rec" >"$work/cut.rec"
status=0
err=$(cd "$work/player" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$window" --replay "$work/cut.rec" 2>&1) || status=$?
if [ "$status" != 2 ] || [[ "$err" != *"cut.rec: line "*": cut short"* ]]; then
    echo "cut.rec: $status $err"
    exit 1
fi
echo "same final screen, same score file"

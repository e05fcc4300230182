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

# The window loses its focus for 3.5 s while the first piece falls: the game holds still, its
# clock included (the seconds it reads span no more than without the pause), and the session
# replays all the same.
mkdir "$work/focus" "$work/focus-replay"
cp "$data"/* "$work/focus/"
: >"$work/focus/BRIKFALL.SCO"
(cd "$work/focus" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$session" "$work/focus.rec" \
    "$work/focus.vga" focus >/dev/null)
out=$(cd "$data" && "$headless" --replay "$work/focus.rec" --shots "$work/focus-replay")
[ "$(echo "$out" | tail -n 1)" = "replay matched" ] || { echo "focus session: $out"; exit 1; }
cmp "$work/focus.vga" "$work/focus-replay/final.vga"
span() { awk '$1 == "s" { if (!first) first = $3; last = $3 } END { print last - first }' "$1"; }
plain=$(span "$work/session.rec") held=$(span "$work/focus.rec")
[ "$held" -le $((plain + 1)) ] || { echo "the game's clock ran on while held: $held s against $plain s"; exit 1; }
echo "focus lost for 3.5 s: the game's clock spans $held s against $plain s without the pause"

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

#!/usr/bin/env bash
# A session played in the window (dummy drivers, each event sent once the game awaits it) and
# recorded, then replayed headless: it must match, end on the same screen and write the same score
# file.
# The window program keeps each session in recordings/ (last-session.rec the newest), and refuses
# a bad recording.
# Usage: window_replay.sh SESSION_PROGRAM HEADLESS WINDOW_PROGRAM DATA_DIR
set -euo pipefail
session=$1 headless=$2 window=$3 data=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/window" "$work/replay"
find "$data" -maxdepth 1 -type f -exec cp -t "$work/window/" {} +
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
find "$data" -maxdepth 1 -type f -exec cp -t "$work/focus/" {} +
: >"$work/focus/BRIKFALL.SCO"
(cd "$work/focus" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$session" "$work/focus.rec" \
    "$work/focus.vga" focus >/dev/null)
out=$(cd "$data" && "$headless" --replay "$work/focus.rec" --shots "$work/focus-replay")
[ "$(echo "$out" | tail -n 1)" = "replay matched" ] || { echo "focus session: $out"; exit 1; }
cmp "$work/focus.vga" "$work/focus-replay/final.vga"
span() { awk '$1 == "s" { if (!first) first = $3; last = $3 } END { print last - first }' "$1"; }
plain=$(span "$work/session.rec") held=$(span "$work/focus.rec")
# Whole seconds read at moments a loaded machine shifts: up to 2 s apart without the pause; a
# clock that ran on through the 3.5 s would be 3 s or more ahead.
[ "$held" -le $((plain + 2)) ] || { echo "the game's clock ran on while held: $held s against $plain s"; exit 1; }
echo "focus lost for 3.5 s: the game's clock spans $held s against $plain s without the pause"


# The window program keeps each session of the game in recordings/, and last-session.rec is the
# newest whole one. Two copies at once in one folder give two whole recordings; only the newest
# 20 stay.
mkdir "$work/player" "$work/tmp"
find "$data" -maxdepth 1 -type f -exec cp -t "$work/player/" {} +
mkdir "$work/player/recordings"
for n in $(seq 10 34); do
    touch -d "2020-01-01 00:00:$n" "$work/player/recordings/2020-01-01_00-00-$n.rec"
done
# Run in a subshell or in the background: it becomes the window program (so $! is its pid).
run_window() { cd "$work/player" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    TMPDIR="$work/tmp" exec "$window" "$@"; }
run_window >/dev/null 2>&1 & first=$!
run_window >/dev/null 2>&1 & second=$!
# Both have started once their recordings hold a header. They take SIGTERM from then on (the
# handler is set before the recording starts): a session ended at any point after is whole.
started() { find "$work/player/recordings" -name '2[0-9]*.rec' ! -name '2020-*' -size +0 | wc -l; }
for _ in $(seq 300); do
    [ "$(started)" = 2 ] && break
    sleep 0.1
done
[ "$(started)" = 2 ] || { echo "the two copies never started their recordings"; exit 1; }
kill -TERM "$first" "$second"
wait "$first" "$second" || true
sessions=$(find "$work/player/recordings" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -v '^2020-' || true)
[ "$(echo "$sessions" | wc -w)" = 2 ] || { echo "two sessions gave: $sessions"; exit 1; }
[ "$(find "$work/player/recordings" -mindepth 1 -maxdepth 1 | wc -l)" = 20 ] || { echo "not 20 kept"; ls "$work/player/recordings/"; exit 1; }
[ ! -e "$work/player/recordings/2020-01-01_00-00-10.rec" ] || { echo "the oldest was kept"; exit 1; }
for f in $sessions; do
    out=$(cd "$data" && "$headless" --replay "$work/player/recordings/$f" | tail -n 1)
    [ "$out" = "replay matched" ] || { echo "$f: $out"; exit 1; }
done
# last-session.rec is one of them, and no recording ended after it (two may end in one tick).
linked=""
for f in $sessions; do
    [ "$work/player/last-session.rec" -ef "$work/player/recordings/$f" ] && linked=$f
done
if [ -z "$linked" ] ||
    [ -n "$(find "$work/player/recordings" -type f -newer "$work/player/last-session.rec")" ]; then
    echo "last-session.rec is not the newest recording"
    ls -lit --time-style=full-iso "$work/player/recordings/" "$work/player/"
    exit 1
fi
# What ends before the game leaves the recordings alone; each start removes the scratch copies
# of replays that are gone (and only those).
state() { ls -l --time-style=full-iso "$work/player/recordings/" "$work/player/last-session.rec"; }
before=$(state)
mkdir "$work/tmp/brikfall-replay-gone00" "$work/tmp/brikfall-replay-alive0"
(exit 0) & gone=$!
wait "$gone"
echo "$gone" >"$work/tmp/brikfall-replay-gone00/.owner"
echo "$$" >"$work/tmp/brikfall-replay-alive0/.owner"
for option in -v -h -s --help --version --where; do
    (run_window "$option") >/dev/null 2>&1
done
[ "$(state)" = "$before" ] || { echo "an option changed the recordings"; state; exit 1; }
[ "$(ls "$work/tmp")" = "brikfall-replay-alive0" ] || { echo "scratch copies: $(ls "$work/tmp")"; exit 1; }
# A recording cut short is refused with its line, exit status 2.
head -c 100 "$work/session.rec" >"$work/cut.rec"
status=0
err=$(cd "$work/player" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$window" --replay "$work/cut.rec" 2>&1) || status=$?
if [ "$status" != 2 ] || [[ "$err" != *"cut.rec: line "*": cut short"* ]]; then
    echo "cut.rec: $status $err"
    exit 1
fi
echo "same final screen, same score file"

#!/usr/bin/env bash
# The window closed, or SIGTERM, while a new record's name is half typed: the record is kept
# under the name as typed, without the field's trailing blanks (as Enter keeps it), the program ends with the status it gives on
# any close (0 for the window, 143 for SIGTERM), and the recorded session replays to the same
# score file.
# Usage: window_close_record.sh SESSION_PROGRAM HEADLESS DATA_DIR
set -uo pipefail
session=$1 headless=$2 data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for ending in close:0 sigterm:143; do
    how=${ending%%:*} expected=${ending##*:}
    mkdir "$work/$how" "$work/$how-replay"
    find "$data" -maxdepth 1 -type f -exec cp -t "$work/$how/" {} +
    : >"$work/$how/BRIKFALL.SCO" # an empty table: the game is a new record
    (cd "$work/$how" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$session" \
        "$work/$how.rec" "$work/$how.vga" "$how" >/dev/null)
    status=$?
    if [ "$status" != "$expected" ]; then
        echo "FAIL $how: exit status $status, not $expected"
        failed=1
    fi
    if ! grep -q "WIN" "$work/$how/BRIKFALL.SCO"; then
        echo "FAIL $how: the record is lost (BRIKFALL.SCO: $(od -c "$work/$how/BRIKFALL.SCO" | head -3))"
        failed=1
        continue
    fi
    if grep -qa "WIN " "$work/$how/BRIKFALL.SCO"; then
        echo "FAIL $how: the name is kept with the field's blanks (BRIKFALL.SCO: $(od -c "$work/$how/BRIKFALL.SCO" | head -3))"
        failed=1
    fi
    out=$(cd "$data" && "$headless" --replay "$work/$how.rec" --shots "$work/$how-replay" 2>&1)
    if [ "$(echo "$out" | tail -n 1)" != "replay matched" ] ||
        ! cmp -s "$work/$how/BRIKFALL.SCO" "$work/$how-replay/BRIKFALL.SCO"; then
        echo "FAIL $how: the session does not replay: $out"
        failed=1
        continue
    fi
    echo "$how: record kept as WIN, exit status $status, replay matched"
done
exit $failed

#!/usr/bin/env bash
# The window program on a real X server (Xvfb, a 1280 x 1024 display), without and with a window
# manager (openbox): a window asked far too large fits the display, 4:3; full screen at start
# covers the display; the window carries the game's icon at every size (_NET_WM_ICON); Print
# Screen saves into the Pictures folder the desktop's user-dirs.dirs names.
# Usage: xvfb_window.sh WINDOW_PROGRAM DATA_DIR. Skipped (77) without the X tools
# (scripts/deps.sh window installs them).
set -euo pipefail
game=$1 data=$2
for tool in Xvfb xdotool xprop xwininfo openbox; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/deps.sh window)"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 130 170); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number"; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

failures=0
fail() { echo "FAIL ($wm): $*"; failures=$((failures + 1)); }

# start SETTINGS ARGS...: the game with a home of its own; sets home, window, game_pid.
start() {
    local settings=$1
    shift
    home=$(mktemp -d "$work/home.XXXX")
    mkdir -p "$home/.config/brikfall" "$home/Pics" "$home/play"
    find "$data" -maxdepth 1 -type f -exec cp -t "$home/play/" {} +
    # shellcheck disable=SC2016 # the file holds $HOME itself, as the desktop writes it
    echo 'XDG_PICTURES_DIR="$HOME/Pics"' >"$home/.config/user-dirs.dirs"
    printf '%b' "$settings" >"$home/.config/brikfall/settings.ini"
    (cd "$home/play" && exec env -u XDG_CONFIG_HOME -u XDG_PICTURES_DIR HOME="$home" \
        XDG_DATA_HOME="$home/data" SDL_AUDIODRIVER=dummy "$game" "$@" >"$home/out" 2>&1) &
    game_pid=$!
    window=""
    # A loaded machine may take a while to start the game: 30 s before it counts as no window,
    # and then the game is stopped, so that the script ends at once.
    for _ in $(seq 300); do
        window=$(xdotool search --name Mega-Brikfall 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { fail "no window"; cat "$home/out"; stop; return 1; }
}
stop() {
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
}
# The window's frame on the display (xdotool misplaces reparented windows: xwininfo and the
# window manager's frame extents instead).
geometry() {
    local info extents
    info=$(xwininfo -id "$window")
    X=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
    Y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
    WIDTH=$(echo "$info" | awk '/Width:/ {print $2}')
    HEIGHT=$(echo "$info" | awk '/Height:/ {print $2}')
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$' || true)
    read -r L R T B <<<"$(echo "${extents:-0, 0, 0, 0}" | tr -d ,)"
    L=${L:-0} R=${R:-0} T=${T:-0} B=${B:-0}
}
# until_geometry TEST...: reads the window's geometry until TEST holds, at most 10 s (the window
# manager's and the game's own moves take a moment); false when it never does.
until_geometry() {
    for _ in $(seq 100); do
        geometry
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# The largest 4:3 window, wholly on the display; the whole display.
fits_4_3() {
    [ $((WIDTH * 3)) -eq $((HEIGHT * 4)) ] && [ $((X - L)) -ge 0 ] && [ $((Y - T)) -ge 0 ] &&
        [ $((X + WIDTH + R)) -le 1280 ] && [ $((Y + HEIGHT + B)) -le 1024 ]
}
fills_display() { [ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 1024 ]; }

for wm in none openbox; do
    if [ "$wm" = openbox ]; then
        openbox >/dev/null 2>&1 &
        pids+=($!)
        # Running once it names itself on the root window.
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
    fi

    # Far too large: the largest 4:3 window that fits, wholly on the display.
    start "" --window 5000x5000
    until_geometry fits_4_3 ||
        fail "--window 5000x5000 gave ${WIDTH}x$HEIGHT at $X,$Y (frame $L $R $T $B)"
    echo "$wm: --window 5000x5000 opens ${WIDTH}x$HEIGHT at $X,$Y, frame $L $R $T $B"
    # The icon, every size brikdata draws.
    icons=$(xprop -len 10000000 -id "$window" _NET_WM_ICON | grep -c 'Icon (' || true)
    if ! xprop -len 10000000 -id "$window" _NET_WM_ICON | grep -q 'Icon (256 x 256)' ||
        [ "$icons" -lt 6 ]; then
        fail "_NET_WM_ICON has $icons icons"
    fi
    echo "$wm: _NET_WM_ICON holds $icons sizes"
    # Print Screen: into ~/Pics/brikfall, as user-dirs.dirs says. (A desktop's window manager
    # keeps Print for its own screenshots, as openbox's does: only on the bare server.)
    if [ "$wm" = none ]; then
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        xdotool key Print
        for _ in $(seq 100); do compgen -G "$home/Pics/brikfall/brikfall_*.png" >/dev/null && break; sleep 0.1; done
        compgen -G "$home/Pics/brikfall/brikfall_*.png" >/dev/null || fail "no screenshot in ~/Pics/brikfall"
    fi
    stop

    # Full screen at start: the whole display.
    start "fullscreen = on\n"
    until_geometry fills_display || fail "fullscreen = on gave ${WIDTH}x$HEIGHT"
    echo "$wm: fullscreen = on opens ${WIDTH}x$HEIGHT"
    stop
done
[ "$failures" -eq 0 ] && echo "the window fits the display, with its icon and its screenshots"

#!/usr/bin/env bash
# Key-to-screen latency, measured from outside the program on an X server without a graphics card
# (Xvfb): the window at the main menu (1 until the piece set screen shows), in a game (Left and
# Right until the piece moves, Up until it turns), then the same keys against a DOS emulator
# (Debian's dosbox, its default configuration) running a small program of ours that answers each
# key it reads through the BIOS with a new screen. Both windows are 640 x 400, the emulator's own
# size for the game's video mode. Then the page in headless Chromium (build-web, built when
# missing), the same three cases and a tap on a touch control in the phone layout, timed by the
# page's own clock from the key's event to the changed picture put on the canvas
# (bench/latency/latency_browser.js). One line a subject and case:
#
#   latency SUBJECT CASE median=MS p90=MS p99=MS worst=MS n=N
#
# (the browser's lines add the animation frame's length and the next frame's figures).
#
#   bash bench/latency.sh [BUILD_DIR] [PRESSES]
#
# Installs what it needs (Debian packages: Xvfb, the X test extension's headers, dosbox, nasm,
# Chromium and emscripten). Not a test: it prints figures, noisy on a busy machine (the load
# average is printed with them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
presses=${2:-50}
size=640x400
game=$(realpath "$build/brikfall")
[ -x "$game" ] || { echo "latency: build $build/brikfall first" >&2; exit 2; }

BRIKFALL_EXTRA_PACKAGES="libx11-dev libxext-dev libxtst-dev dosbox nasm" \
    bash scripts/deps.sh window browser >/dev/null

work=$(mktemp -d)
xvfb_pid=""
subject_pid=""
stop_subject() {
    if [ -n "$subject_pid" ]; then
        kill "$subject_pid" 2>/dev/null || true
        wait "$subject_pid" 2>/dev/null || true
        subject_pid=""
    fi
}
cleanup() {
    stop_subject
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

probe=$work/latency_probe
g++ -std=c++20 -O2 -Wall -Wextra -Wconversion -Wshadow -o "$probe" bench/latency/latency_probe.cpp \
    -lX11 -lXext -lXtst
nasm -f bin -o "$work/KEYSCR.COM" bench/latency/key_screen.asm

# shellcheck source=bench/xvfb.sh
. bench/xvfb.sh
start_xvfb latency
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# The window named NAME, once it is shown (deadline 20 s).
find_window() {
    local window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$window" ] &&
            break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "latency: no window $1" >&2; cat "$work/stderr" >&2; exit 1; }
    echo "$window"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# The game, at its still main menu, then in a game.
mkdir -p "$work/play" && cp "$(dirname "$game")"/data/* "$work/play/"
(cd "$work/play" && BRIKFALL_HOME=$work/play XDG_CONFIG_HOME=$work/config \
    exec "$game" --window "$size" >/dev/null 2>"$work/stderr") &
subject_pid=$!
window=$(find_window Mega-Brikfall)
"$probe" --window "$window" --subject window --case menu --keys 1 --back Escape \
    --rect 0,0,320,200 --count "$presses" | tee -a "$work/lines"
# 1 PLAY, the standard pieces, the first zone as offered: each waits for the screen it opens.
"$probe" --window "$window" --start 1,1,Return
# The well's upper half, where the piece is: the lower half holds the blinking apple.
"$probe" --window "$window" --subject window --case move --keys Left,Right --between-falls \
    --rect 157,12,135,81 --count "$presses" | tee -a "$work/lines"
"$probe" --window "$window" --subject window --case turn --keys Up --between-falls \
    --rect 157,12,135,81 --count "$presses" | tee -a "$work/lines"
stop_subject

# The page, built like scripts/test-web.sh does when there is none yet (the build's data first).
export NODE_PATH=/usr/share/nodejs
if [ ! -f build-web/index.html ]; then
    cmake --build "$build" -j"$(nproc)" --target gamedata >/dev/null
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DBRIKFALL_NATIVE_DATA="$(realpath "$build")/data" >/dev/null
fi
cmake --build build-web -j"$(nproc)" --target brikfall brikfall-offline >/dev/null
node bench/latency/latency_browser.js build-web "$presses" | tee -a "$work/lines"

# The emulator, fresh (its default configuration is written into an empty home).
mkdir -p "$work/home"
(cd "$work" && HOME=$work/home exec dosbox "$work/KEYSCR.COM" >/dev/null 2>"$work/stderr") &
subject_pid=$!
window=$(find_window DOSBox)
for entry in "menu 1" "move Left,Right" "turn Up"; do
    read -r name keys <<< "$entry"
    "$probe" --window "$window" --subject dosbox --case "$name" --keys "$keys" --fill \
        --rect 140,80,40,40 --count "$presses" | tee -a "$work/lines"
done
stop_subject

# The window's median against the emulator's, case by case.
awk '{ for (i = 4; i <= NF; ++i) if ($i ~ /^median=/) m[$2 " " $3] = substr($i, 8) }
     END { for (c = 1; c <= 3; ++c) { name = c == 1 ? "menu" : c == 2 ? "move" : "turn"
             w = m["window " name]; d = m["dosbox " name]
             if (d > 0) printf "ratio window/dosbox %s median %.2f\n", name, w / d } }' \
    "$work/lines"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

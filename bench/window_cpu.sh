#!/usr/bin/env bash
# The real window's cost on a plain X server without a graphics card (Xvfb, software OpenGL):
# the share of one core over 10 s at the main menu and 10 s into a game, and the peak memory, for
# each way of showing the picture (BRIKFALL_PRESENT auto, surface, gpu).
#
#   bash bench/window_cpu.sh [BUILD_DIR] [SECONDS]
#
# Installs Xvfb and xdotool (Debian packages) when missing. Not a test: it prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
game=$(realpath "$build/brikfall")
[ -x "$game" ] || { echo "window_cpu: build $build/brikfall first" >&2; exit 2; }

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends xvfb xdotool \
        >/dev/null || { $SUDO apt-get update >/dev/null &&
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends xvfb xdotool >/dev/null; }
fi

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
    if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/xvfb.sh
. bench/xvfb.sh
start_xvfb window_cpu

# Time on a CPU in nanoseconds, from the scheduler's own count (exact, unlike the 10 ms ticks of
# /proc/PID/stat): the main thread alone, or every thread of the process.
run_ns() { awk '{print $1}' "/proc/$1/task/$1/schedstat"; }
all_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }
# The share of one core over the given seconds, in per cent: the whole process, then its main
# thread alone (the rest is the sound thread, which any program playing sound has, and the
# OpenGL driver's threads on the gpu path).
core_share() {
    local t0 t1 m0 m1 s0 s1
    t0=$(all_ns "$1")
    m0=$(run_ns "$1")
    s0=$(date +%s.%N)
    sleep "$2"
    t1=$(all_ns "$1")
    m1=$(run_ns "$1")
    s1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v c="$m0" -v d="$m1" -v s="$s0" -v e="$s1" \
        'BEGIN { printf "%.2f (main %.2f)", (b - a) / 1e7 / (e - s), (d - c) / 1e7 / (e - s) }'
}
press() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "$2"
}

sound=${SDL_AUDIODRIVER:-dummy}
if [ "$sound" = dummy ]; then
    echo "sound: SDL's dummy driver, standing in for a sound card (its thread counts in the total)"
else
    echo "sound: SDL_AUDIODRIVER=$sound"
fi
printf "%-8s %-22s %-22s %s\n" path menu_core_% game_core_% peak_rss_MB
for path in auto surface gpu; do
    rm -rf "$work/play" && mkdir -p "$work/play" && cp "$(dirname "$game")"/data/* "$work/play/"
    (cd "$work/play" && BRIKFALL_PRESENT=$path SDL_AUDIODRIVER=$sound \
        exec "$game" >/dev/null 2>"$work/stderr") &
    game_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --name Mega-Brikfall 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "window_cpu: no window ($path)"; cat "$work/stderr"; exit 1; }
    sleep 5 # title, line drawing, fade: then the main menu
    menu=$(core_share "$game_pid" "$seconds")
    press "$window" 1
    sleep 1
    press "$window" 1
    sleep 1
    press "$window" Return
    sleep 2
    play=$(core_share "$game_pid" "$seconds")
    rss=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$game_pid/status")
    printf "%-8s %-22s %-22s %s\n" "$path" "$menu" "$play" "$rss"
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
done

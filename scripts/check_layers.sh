#!/usr/bin/env bash
# The include rules: SDL only in the window front-end (src/platform/sdl_*, bench/window and
# tests/window, which test and measure it);
# the machine's internals (machine.h, host.h) never in game code; the machine itself (pc_*,
# mouse_*, port_*, the headless library) includes nothing of the game, so its libraries do not
# link the game's.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Prints the #include lines of the files given on standard input that match the pattern.
includes() {
    xargs -0 -r grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$1" || true
}
sources() {
    find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0
}
report() {
    if [ -n "$2" ]; then
        echo "$1"
        echo "$2"
        status=1
    fi
}

report "SDL headers outside the window front-end:" \
    "$(sources src tests tools bench -not -path 'src/platform/sdl_*' -not -path 'bench/window/*' -not -path 'tests/window/*' |
        includes '[<"]SDL')"
report "Game code includes the machine's internals (use platform/pc.h and platform/mouse.h):" \
    "$(sources src/shell src/game src/gfx src/text src/input src/scores src/zones |
        includes '"platform/(machine|host|headless|sdl_[a-z_]*)\.h"')"
report "The machine includes game headers (the front-end's main hands it the entry point):" \
    "$(sources src/platform -not -path 'src/platform/sdl_*' -not -name headless_main.cpp \
        -not -name web_main.cpp |
        includes '"(shell|game|gfx|text|input|scores|zones)/')"
exit $status

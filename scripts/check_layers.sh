#!/usr/bin/env bash
# The include rules: SDL only in the window front-end (src/platform/sdl_*, bench/window);
# the machine's internals (machine.h, host.h) never in game code; the machine itself (pc_*,
# mouse_*, port_*, the headless library) includes nothing of the game, so its libraries do not link the game's.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
game_dirs=(src/shell src/game src/gfx src/text src/input src/scores src/zones)

sdl=$(git grep --untracked -nE '^\s*#\s*include\s*[<"]SDL' -- src tests tools bench \
    ':!src/platform/sdl_*' ':!bench/window/*' || true)
if [ -n "$sdl" ]; then
    echo "SDL headers outside the window front-end:"
    echo "$sdl"
    status=1
fi

internals=$(git grep --untracked -nE '^\s*#\s*include\s*"platform/(machine|host|headless|sdl_[a-z_]*)\.h"' \
    -- "${game_dirs[@]}" || true)
if [ -n "$internals" ]; then
    echo "Game code includes the machine's internals (use platform/pc.h and platform/mouse.h):"
    echo "$internals"
    status=1
fi
game_headers=$(git grep --untracked -nE \
    '^\s*#\s*include\s*"(shell|game|gfx|text|input|scores|zones)/' \
    -- 'src/platform/pc_*' 'src/platform/mouse_*' 'src/platform/port_*' 'src/platform/machine.h' \
    'src/platform/host.h' 'src/platform/headless_*' ':!src/platform/headless_main.cpp' || true)
if [ -n "$game_headers" ]; then
    echo "The machine includes game headers (the front-end's main hands it the entry point):"
    echo "$game_headers"
    status=1
fi
exit $status

#!/usr/bin/env bash
# The include rules, as an allow-list: each layer of src names the project headers it may include,
# and any other is an error.
#   game (shell game gfx text input scores zones): game folders, pc/pc.h and pc/mouse.h
#   pc (the emulated PC, with its replay folder):   pc only
#   port (the port's services):                     pc and port
#   frontend/NAME:                                  pc, port and its own folder; only its main
#                                                   includes the game's entry (shell/main.h)
#   server (the hall of fame):                      pc, port, the headless front-end (its verifier
#                                                   replays as the runner does) and its own
#                                                   folder; only its main includes shell/main.h
# System headers: SDL only under src/frontend/sdl (and the window's tests and benchmarks in
# tests/window and bench/window); <emscripten.h> only under src/frontend/web; the HTTP and JSON
# libraries (<httplib.h>, <nlohmann/...>) and the databases' (<sqlite3.h>, <libpq-fe.h>) only
# under src/server, the window's hall client (src/frontend/sdl/sdl_submit.cpp, and
# sdl_challenge.cpp, which fetches the day's challenge; the port reads JSON itself) and the
# server's tests, benchmark and fuzzer; Boost (<boost/...>, the HTTP front's Beast and Asio) only in
# the front's own file, src/server/server_front.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
game_folders='shell|game|gfx|text|input|scores|zones'

# "file:line:header" for every project header ("...") the files under $1 include.
project_includes() {
    find "$1" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
        sed -E 's/^([^:]*:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2/' || true
}
# Reports the includes of $2 whose header does not match the allowed pattern $3.
allow() {
    local bad
    bad=$(project_includes "$2" | awk -F: -v ok="^($3)\$" '$3 !~ ok' || true)
    if [ -n "$bad" ]; then
        echo "$1"
        echo "$bad"
        status=1
    fi
}
# Reports the lines of the files given that include a system header matching $2.
forbid_system() {
    local bad
    bad=$(xargs -0 -r grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($2)" || true)
    if [ -n "$bad" ]; then
        echo "$1"
        echo "$bad"
        status=1
    fi
}

for folder in shell game gfx text input scores zones; do
    allow "Game code ($folder) may include game headers, pc/pc.h and pc/mouse.h only:" \
        "src/$folder" "($game_folders)/[a-z_]+\.h|pc/pc\.h|pc/mouse\.h"
done
allow "The emulated PC may include only its own headers:" src/pc "pc/([a-z_]+/)?[a-z_]+\.h"
allow "The port's services may include only the PC's headers and their own:" src/port \
    "pc/([a-z_]+/)?[a-z_]+\.h|port/[a-z_0-9]+\.h"
for frontend in src/frontend/*/; do
    name=$(basename "$frontend")
    # Everything but the main: the PC, the port and the front-end's own headers.
    allow "Front-end $name may include the PC's, the port's and its own headers:" \
        "$frontend" "pc/([a-z_]+/)?[a-z_]+\.h|port/[a-z_0-9]+\.h|frontend/$name/[a-z_]+\.h|shell/main\.h"
    bad=$(project_includes "$frontend" | awk -F: '$3 == "shell/main.h" && $1 !~ /_main\.cpp$/' || true)
    if [ -n "$bad" ]; then
        echo "Only a front-end's main includes the game's entry point:"
        echo "$bad"
        status=1
    fi
done

allow "The server may include the PC's, the port's, the headless runner's and its own headers:" \
    src/server "pc/([a-z_]+/)?[a-z_]+\.h|port/[a-z_0-9]+\.h|frontend/headless/headless\.h|server/[a-z_0-9]+\.h|shell/main\.h"
bad=$(project_includes src/server | awk -F: '$3 == "shell/main.h" && $1 !~ /(server|verifier)_main\.cpp$/' || true)
if [ -n "$bad" ]; then
    echo "Only the mains of the server and of its verifier include the game's entry point:"
    echo "$bad"
    status=1
fi

forbid_system "SDL headers outside the window front-end:" 'SDL' < <(
    find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
        -not -path 'src/frontend/sdl/*' -not -path 'bench/window/*' -not -path 'tests/window/*' \
        -print0)
forbid_system "<emscripten.h> outside the browser front-end:" 'emscripten' < <(
    find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
        -not -path 'src/frontend/web/*' -print0)
forbid_system "HTTP, JSON and database headers outside the server (and the window's hall client):" \
    'httplib\.h|nlohmann/|sqlite3\.h|libpq-fe\.h' < <(
    find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
        -not -path 'src/server/*' -not -path 'tests/server/*' -not -path 'bench/server/*' \
        -not -path 'fuzz/fuzz_submission.cpp' -not -path 'src/frontend/sdl/sdl_submit.cpp' \
        -not -path 'src/frontend/sdl/sdl_challenge.cpp' -print0)
forbid_system "Boost outside the server's HTTP front (src/server/server_front.cpp):" 'boost/' < <(
    find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) \
        -not -path 'src/server/server_front.cpp' -print0)
exit $status

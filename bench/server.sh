#!/usr/bin/env bash
# The hall's HTTP front under load, the old one (cpp-httplib's thread pool, the server of git
# revision 62b9292) and the new one (Boost.Beast) side by side, each on a fresh SQLite file:
#
#   slow-idle      1,000 connections sending a byte every 10 s and 1,000 idle kept-alive ones,
#                  while a fresh connection every 100 ms asks for /healthz or a board (~20 s)
#   keepalive-256  wrk, 256 kept-alive connections reading a board page for 10 s
#   chunked-8      8 simultaneous chunked uploads of 1 GB, each stopped when the server answers
#                  or closes (60 s at most; stopped if the server's memory passes 6 GB)
#
# One line a front and case:  server FRONT CASE key=value ...
#
#   bash bench/server.sh [BUILD_DIR]
#
# Installs what it needs (scripts/deps.sh, wrk), builds the new server in BUILD_DIR (default
# build) and the old one in BUILD_DIR/bench-old-front (a git worktree of 62b9292), both through
# ccache. Not a test: figures, noisy on a busy machine (the load average is printed with them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
old_revision=62b9292
board=/boards/standard/8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b

BRIKFALL_EXTRA_PACKAGES="wrk" bash scripts/deps.sh > /dev/null
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
targets=(brikfall-server brikfall-verify gamedata)
# The flags of the project's own builds, whose objects ccache holds.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIKFALL_WERROR=ON "${launcher[@]}" > /dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" > /dev/null

fronts=(new)
declare -A server_of=([new]="$root/$build/brikfall-server")
declare -A data_of=([new]="$root/$build/data")
old_dir="$root/$build/bench-old-front"
if command -v git > /dev/null && git rev-parse --verify -q "$old_revision^{commit}" > /dev/null; then
    if [ ! -d "$old_dir/src" ]; then
        git worktree add --detach "$old_dir/src" "$old_revision" > /dev/null 2>&1
    fi
    # Paths relative to that checkout, so that its objects are the ones any build of it made.
    (cd "$old_dir/src" && CCACHE_BASEDIR="$old_dir/src" &&
        cmake -S . -B "$old_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIKFALL_WERROR=ON \
            "${launcher[@]}" > /dev/null &&
        cmake --build "$old_dir/build" -j"$(nproc)" --target "${targets[@]}" > /dev/null)
    fronts=(old new)
    server_of[old]="$old_dir/build/brikfall-server"
    data_of[old]="$old_dir/build/data"
else
    echo "server: no git checkout with $old_revision here; the old front is left out" >&2
fi

work=$(mktemp -d)
server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2> /dev/null || true
        # The old front may wait on its slow connections: not for long.
        for _ in $(seq 50); do kill -0 "$server_pid" 2> /dev/null || break; sleep 0.1; done
        kill -9 "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=""
    fi
}
cleanup() {
    stop_server
    rm -rf "$work"
    # The old front's checkout goes; its build (and ccache) stay for the next run.
    if [ -d "$old_dir/src" ]; then git worktree remove --force "$old_dir/src" 2> /dev/null || true; fi
}
trap cleanup EXIT

load=$work/bench_server_load
g++ -std=c++20 -O2 -Wall -Wextra -Wconversion -Wshadow -o "$load" bench/server/bench_server_load.cpp

# Starts FRONT on a fresh SQLite file and a free port; sets server_pid and port.
start_server() {
    local front=$1 dir
    dir=$(mktemp -d "$work/$front.XXXX")
    local extra=()
    # From one address (loopback), the load must not be cut by the per-address cap.
    [ "$front" = new ] && extra=(--connections-per-address 100000)
    (cd "$dir" && exec "${server_of[$front]}" --listen 127.0.0.1:0 --data "${data_of[$front]}" \
        --db hall.db --workers 0 "${extra[@]}" > out.txt 2> log.txt) &
    server_pid=$!
    port=""
    for _ in $(seq 200); do
        port=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$dir/out.txt" 2> /dev/null)
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "server: the $front front did not start" >&2; exit 1; }
}

peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$server_pid/status"; }

for front in "${fronts[@]}"; do
    start_server "$front"
    echo "server $front slow-idle $("$load" slow-idle "$port" 1000 1000 20 "$board")"
    stop_server

    start_server "$front"
    out=$(wrk -c256 -t2 -d10s --latency "http://127.0.0.1:$port$board")
    awk -v front="$front" '
        /Requests\/sec:/ { rate = $2 }
        /^ +50%/ { p50 = $2 }
        /^ +99%/ { p99 = $2 }
        /Socket errors:/ { sub(/^ *Socket errors: */, ""); gsub(/, /, ","); gsub(/ /, "="); errors = $0 }
        /Non-2xx/ { non2xx = $NF }
        END {
            printf "server %s keepalive-256 reads_per_s=%s p50=%s p99=%s socket_errors=%s non2xx=%s\n",
                front, rate, p50, p99, errors == "" ? "none" : errors, non2xx == "" ? 0 : non2xx
        }' <<< "$out"
    stop_server

    start_server "$front"
    before=$(peak_kb)
    result=$("$load" chunked "$port" 8 1024 60 "$server_pid" 6000)
    after=$(peak_kb)
    echo "server $front chunked-8 $result peak_kb_before=$before peak_kb_after=$after"
    stop_server
done
echo "server load: $(uptime)"

#!/usr/bin/env bash
# The hall of fame's threads under ThreadSanitizer, in build-tsan: the server (its HTTP front and
# handler threads, verifying workers, rate limiters, page cache and log) and the window's sending
# thread, through the tests that drive them: the server end to end on SQLite (its front under
# load too), the game's client and the window's question. Any data race or lock-order report ends the process that found it with status 66,
# which fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIKFALL_TSAN=ON "${launcher[@]}"
cmake --build build-tsan -j"$jobs" --target brikfall_server_tests
# Reports of the programs the tests start (the server, the verifier, the game's client, the
# window) go to their own error output, which the tests keep; halting makes them fail there.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# The hostile corpus replays every recording of the fuzz corpus, minutes under the sanitizer
# and no more threads than the other tests: left to the other builds.
ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
    -R '^(Front\.|Stores/Server\..*/sqlite|WindowHall\.|GameClient\.|Stores/Names\..*/sqlite|HallNames\.|HallLog\.)'

#!/usr/bin/env bash
# Builds the browser version (installing what is missing) and runs its tests: the page's type
# check, linter and unit tests, the headless runner under node against the native one on every
# script, then the page in headless Chromium.
# Expects the native build in build/ (scripts/test.sh makes it; built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh browser
# The page's own checks first: its type check, linter, formatter and unit tests.
bash scripts/check_page.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs" --target gamedata brikfall-headless brikfall-server brikfall-verify
# emscripten's link step runs Debian's node packages (its optimiser's helpers); so does the
# DevTools client (its websocket).
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBRIKFALL_NATIVE_DATA="$PWD/build/data"
cmake --build build-web -j"$jobs"
bash tests/web/node_parity.sh build/brikfall-headless build-web/brikfall-headless.js build/data \
    tests/scripts
# The page in headless Chromium, one file of checks by area (each starts its own browser), one
# file at a time: the checks time the page's answers, which a second browser beside would slow.
# BRIKFALL_WEB_TESTS names a few of them instead (e.g. tests/web/browser/menu.test.js), and
# node's --test-name-pattern picks checks by name.
# shellcheck disable=SC2086 # the list of files is split on purpose
node --test --test-concurrency=1 ${BRIKFALL_WEB_TESTS:-tests/web/browser/*.test.js}
# The hall's own pages on a phone's width, served by the real server.
node tests/web/hall_pages_test.js build/brikfall-server build/data tests/replays

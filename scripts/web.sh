#!/usr/bin/env bash
# Builds the game for the browser into build-web/ (installing what is missing): the data natively
# first, then the page with Debian's emscripten.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh web
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs" --target gamedata
# emscripten's link step runs Debian's node packages (its optimiser's helpers).
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBRIKFALL_NATIVE_DATA="$PWD/build/data"
cmake --build build-web -j"$jobs"
cat <<'DONE'

The browser build is in build-web/. To play, serve it and open the page:
    cd build-web && python3 -m http.server 8000 --bind 127.0.0.1
    then open http://127.0.0.1:8000/ in a browser.
DONE

#!/usr/bin/env bash
# Runs a hall of fame on this machine in one command (installing what is missing): builds the
# server, its verifier and the browser version it serves for watching runs, then starts
#   brikfall-server --data build/data --play build-web
# serving http://127.0.0.1:8080/ from hall.db in the current folder. Options are passed on, e.g.
#   bash scripts/hall.sh --listen 127.0.0.1:9000 --db /srv/hall/hall.db
# Nothing is sent to a hall unless a player sets `hall = URL` in their settings.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/web.sh > /dev/null
jobs=$(nproc)
cmake --build build -j"$jobs" --target brikfall-server brikfall-verify gamedata
cd "$here"
exec "$root/build/brikfall-server" --data "$root/build/data" --play "$root/build-web" "$@"

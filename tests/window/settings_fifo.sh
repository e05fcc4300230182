#!/usr/bin/env bash
# The window program with a FIFO where its settings file goes: it warns once, starts with the
# defaults and never waits for a writer (the speed test and --version both end on their own).
set -uo pipefail
program=$(realpath "${1:?usage: settings_fifo.sh PROGRAM DATA_DIR}")
data=${2:?usage: settings_fifo.sh PROGRAM DATA_DIR}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/brikfall"
mkfifo "$config/brikfall/settings.ini"
status=0
for args in "-s" "--version"; do
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$data" && XDG_CONFIG_HOME=$config SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 20 "$program" $args) > "$config/out" 2>&1
    rc=$?
    cat "$config/out"
    if [ "$rc" -eq 124 ]; then
        echo "FAIL: brikfall $args waited on the FIFO"
        status=1
    elif [ "$rc" -ne 0 ]; then
        echo "FAIL: brikfall $args ended with status $rc"
        status=1
    fi
done
[ -p "$config/brikfall/settings.ini" ] || { echo "FAIL: the FIFO was replaced"; status=1; }
exit $status

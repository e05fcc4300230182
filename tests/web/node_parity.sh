#!/usr/bin/env bash
# The headless runner built for node must run every script exactly as the native one: the same
# exit status, text output, screen dumps, sound log and files written.
# Usage: node_parity.sh NATIVE_RUNNER NODE_RUNNER_JS DATA_DIR SCRIPTS_DIR
set -uo pipefail
native=$(realpath "$1") nodejs=$(realpath "$2") data=$(realpath "$3") scripts=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
for script in "$scripts"/*.txt; do
    name=$(basename "$script" .txt)
    for side in native node; do
        mkdir -p "$work/$name/$side"
        cp "$data"/* "$work/$name/$side/"
        cp "$script" "$work/$name/$side/run.script"
    done
    (cd "$work/$name/native" && NO_COLOR=1 "$native" --script run.script --shots . \
        --sound-log sound.log >stdout.txt 2>stderr.txt; echo $? >status.txt)
    (cd "$work/$name/node" && NO_COLOR=1 node "$nodejs" --script run.script --shots . \
        --sound-log sound.log >stdout.txt 2>stderr.txt; echo $? >status.txt)
    rm -f "$work/$name/native"/*.png
    if diff -r "$work/$name/native" "$work/$name/node" >"$work/$name.diff"; then
        passed=$((passed + 1))
        echo "ok    $name (status $(cat "$work/$name/native/status.txt"))"
    else
        failed=$((failed + 1))
        echo "FAIL  $name"
        head -20 "$work/$name.diff"
    fi
done
echo "parity: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]

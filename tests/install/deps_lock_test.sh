#!/usr/bin/env bash
# scripts/deps.sh while another package manager holds apt's locks (unattended upgrades, a second
# script): it waits for them instead of failing. As root only (it takes the system's locks for a
# few seconds); apt reads no package source here, so nothing is fetched and nothing installed.
set -euo pipefail
source_dir=${1:?usage: deps_lock_test.sh SOURCE_DIR}
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root to hold apt's locks"; exit 77; fi
command -v python3 > /dev/null || { echo "SKIP: no python3 to hold the locks"; exit 77; }
work=$(mktemp -d)
holder=
cleanup() {
    if [ -n "$holder" ]; then kill "$holder" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A package that is installed but reported missing makes deps.sh run apt-get update and install;
# an empty source list keeps the update offline, and the install then has nothing to do.
mkdir -p "$work/bin" "$work/parts"
: > "$work/sources.list"
cat > "$work/apt.conf" << CONF
Dir::Etc::sourcelist "$work/sources.list";
Dir::Etc::sourceparts "$work/parts";
CONF
cat > "$work/bin/dpkg-query" << 'FAKE'
#!/bin/sh
# Every package is installed but cmake.
for last; do :; done
[ "$last" = cmake ] && exit 1
printf 'install ok installed'
FAKE
chmod +x "$work/bin/dpkg-query"

# apt takes its locks with fcntl: hold them the same way for a few seconds.
cat > "$work/hold.py" << 'PY'
import fcntl, sys, time
held = []
for path in sys.argv[3:]:
    f = open(path, "a")
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    held.append(f)
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[1]))
PY
hold_seconds=4
python3 "$work/hold.py" "$hold_seconds" "$work/held" /var/lib/apt/lists/lock \
    /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock 2> "$work/hold.err" &
holder=$!
for _ in $(seq 100); do
    [ -e "$work/held" ] && break
    kill -0 "$holder" 2> /dev/null || { echo "SKIP: apt's locks are busy: $(tail -1 "$work/hold.err")"; exit 77; }
    sleep 0.1
done
[ -e "$work/held" ] || { echo "SKIP: could not take apt's locks"; exit 77; }

start=$(date +%s)
if ! PATH="$work/bin:$PATH" APT_CONFIG="$work/apt.conf" bash "$source_dir/scripts/deps.sh" \
    > "$work/out" 2>&1; then
    cat "$work/out"
    echo "FAIL: deps.sh gave up while the locks were held"
    exit 1
fi
waited=$(($(date +%s) - start))
wait "$holder" || true
holder=
if [ "$waited" -lt $((hold_seconds - 2)) ]; then
    cat "$work/out"
    echo "FAIL: deps.sh finished after ${waited} s, before the locks were free"
    exit 1
fi
echo "deps.sh waited ${waited} s for the package manager's locks"

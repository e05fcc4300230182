#!/usr/bin/env bash
# The server's package as an operator meets it: unpacked into a scratch root, it holds the server,
# its verifier, the game's data, the browser version (the files its list names and no other), the
# service and its configuration file (a conffile); systemd accepts the unit, and its exposure is
# at most 2.0 ("OK"); the server started as the unit starts it (its ExecStart, with the scratch
# root's paths, the configuration file's database moved into a scratch folder) serves the front
# page and the browser version, and finds its data and verifier in the package by itself.
# Skipped (status 77) when a tool it needs is missing.
# usage: server_package_test.sh SERVER_DEB
set -euo pipefail
deb=$(realpath "$1")
for tool in dpkg-deb systemd-analyze curl; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool on this machine"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-server-package-XXXXXX")
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/brikfall-server usr/libexec/brikfall/brikfall-verify \
    usr/share/brikfall-server/data/BRIKFALL.PAL usr/share/brikfall-server/web/index.html \
    usr/share/brikfall-server/web/play-files.txt usr/lib/systemd/system/brikfall-server.service \
    etc/brikfall/server.conf usr/share/man/man8/brikfall-server.8.gz \
    usr/share/doc/brikfall-server/copyright usr/share/doc/brikfall-server/changelog.gz; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
done
[ -x "$root/usr/bin/brikfall-server" ] || fail "brikfall-server is not executable"
# Nothing of the game's package: the two install side by side.
(cd "$root" && find . -path ./usr/share/doc -prune -o -type f -print) | grep -E '^\./usr/(games|share/brikfall/)' &&
    fail "a file of the game's package in the server's"
# The browser version is the files of its list and the list.
web=$root/usr/share/brikfall-server/web
(cd "$web" && find . -type f | sed 's|^\./||' | sort) >"$work/web.txt"
(sort "$web/play-files.txt" && echo play-files.txt) | sort >"$work/listed.txt"
diff -u "$work/listed.txt" "$work/web.txt" || fail "the browser version holds more or less than its list"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/brikfall/server.conf ||
    fail "/etc/brikfall/server.conf is not a conffile"

# The unit as systemd reads it, its programs taken from the root (a scratch root has none of the
# system's own units to verify it in); any remark fails, not only an error. Its manual page is
# checked in the root as well.
unit=$root/usr/lib/systemd/system/brikfall-server.service
mkdir -p "$work/units"
sed "s|/usr/|$root/usr/|g" "$unit" >"$work/units/brikfall-server.service"
systemd-analyze verify --man=no "$work/units/brikfall-server.service" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
[ ! -s "$work/verify.log" ] || fail "systemd-analyze verify: $(cat "$work/verify.log")"
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 \
        -l "$root/usr/share/man/man8/brikfall-server.8.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page: $warnings"
fi
exposure=$(systemd-analyze security --offline=yes "$unit" 2>&1 | sed -n 's/^→ Overall exposure level for [^:]*: //p')
echo "exposure of brikfall-server.service: $exposure"
awk -v e="${exposure%% *}" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "exposure $exposure above 2.0"

# Started as the unit starts it: its command line with the root's paths, in its working folder,
# with no environment of ours; the configuration file's database in a scratch folder and any free
# port.
state=$work/state
mkdir -p "$state"
sed -e "s|^db = .*|db = $state/hall.db|" -e "s|^#listen = .*|listen = 127.0.0.1:0|" \
    "$root/etc/brikfall/server.conf" >"$work/server.conf"
grep -qx "db = $state/hall.db" "$work/server.conf" || fail "server.conf sets no db"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(wc -l <<<"$exec_start")" = 1 ] || fail "not one ExecStart: $exec_start"
exec_start=${exec_start//\/etc\/brikfall\/server.conf/$work/server.conf}
exec_start=${exec_start//\/usr\//$root/usr/}
read -r -a command <<<"$exec_start"
where=$(cd "$state" && env -i PATH=/usr/bin:/bin "${command[@]}" --where)
grep -qx "data folder (read-only): $root/usr/share/brikfall-server/data" <<<"$where" ||
    fail "where: $where"
grep -qx "verifier: $root/usr/libexec/brikfall/brikfall-verify" <<<"$where" || fail "where: $where"
grep -qx "browser version (/play/): $web" <<<"$where" || fail "where: $where"
(cd "$state" && exec env -i PATH=/usr/bin:/bin TMPDIR="$work" "${command[@]}") \
    >"$work/out.log" 2>"$work/err.log" &
server=$!
port=""
for ((i = 0; i < 200; i++)); do
    port=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/out.log")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || fail "the server ended: $(cat "$work/err.log")"
    sleep 0.1
done
[ -n "$port" ] || fail "the server did not listen within 20 s: $(cat "$work/err.log")"
status() { curl -s -o "$work/body" -w '%{http_code}' --max-time 10 "http://127.0.0.1:$port$1"; }
[ "$(status /)" = 200 ] || fail "/ answered $(status /)"
# The pages' picture and stylesheet are built into the program: the package needs no file of them.
[ "$(status /hall/title.png)" = 200 ] || fail "/hall/title.png answered $(status /hall/title.png)"
[ "$(status /hall/hall.css)" = 200 ] || fail "/hall/hall.css answered $(status /hall/hall.css)"
grep -q -- "--back:#" "$work/body" || fail "/hall/hall.css has not the game's colours"
[ "$(status /play/)" = 200 ] || fail "/play/ answered $(status /play/)"
grep -q "<html" "$work/body" || fail "/play/ is not the page"
[ "$(status /play/index.wasm)" = 200 ] || fail "/play/index.wasm answered $(status /play/index.wasm)"
[ "$(status /play/play-files.txt)" = 404 ] || fail "/play/play-files.txt is served"
[ -f "$state/hall.db" ] || fail "no database in $state"
kill -TERM "$server"
wait "$server" || fail "the server ended with $? on SIGTERM"
server=""
echo "server package test passed"

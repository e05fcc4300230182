#!/usr/bin/env bash
# A private PostgreSQL cluster for the server's tests and benchmark: in a fresh temporary folder,
# run by an unprivileged user (the caller, or "nobody" when the caller is root), listening only
# on 127.0.0.1 at a free port. Prints two lines: the database URL and the folder.
#   scripts/start-postgres.sh            starts one
#   scripts/start-postgres.sh stop DIR   stops the one in DIR and removes the folder
#   scripts/start-postgres.sh halt DIR   stops the one in DIR, keeping it (a database outage)
#   scripts/start-postgres.sh resume DIR starts it again, at the same address
set -euo pipefail
bin=${POSTGRES_BIN:-$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "start-postgres.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2
    exit 3
fi
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}
if [ "${1:-}" = halt ]; then
    as_owner "$bin/pg_ctl" -D "$2/data" -m fast -w stop >/dev/null
    exit 0
fi
if [ "${1:-}" = resume ]; then
    as_owner "$bin/pg_ctl" -D "$2/data" -l "$2/server.log" -w -o "$(cat "$2/options")" start >/dev/null
    exit 0
fi
if [ "${1:-}" = stop ]; then
    dir=$2
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    exit 0
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-postgres-XXXXXX")
chmod 755 "$dir"
[ "$(id -u)" -eq 0 ] && chown nobody "$dir"
# A free port: the kernel's choice for a socket bound to port 0.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_owner "$bin/initdb" -D "$dir/data" -U hall --auth=trust -E UTF8 --no-sync >"$dir/initdb.log" 2>&1
echo "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off -c max_connections=200" >"$dir/options"
as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(cat "$dir/options")" start >/dev/null
echo "postgresql://hall@127.0.0.1:$port/postgres"
echo "$dir"

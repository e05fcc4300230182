#!/usr/bin/env bash
# brikfall --challenge against a stub hall on this machine: with no hall set it says how to set
# one and connects nowhere; a hall that is unavailable (503), has no challenge (404), answers too
# much or not a challenge is reported in one line; a hall's challenge starts a session, which a
# SIGTERM ends with its recording kept whole.
set -uo pipefail
program=$(realpath "${1:?usage: challenge_fetch.sh PROGRAM DATA_DIR FIXTURE}")
data=$(realpath "${2:?usage: challenge_fetch.sh PROGRAM DATA_DIR FIXTURE}")
fixture=$(realpath "${3:?usage: challenge_fetch.sh PROGRAM DATA_DIR FIXTURE}")
work=$(mktemp -d)
stub_pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    [ -n "$stub_pid" ] && kill "$stub_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy BRIKFALL_DATA=$data
export XDG_CONFIG_HOME=$work/config BRIKFALL_HOME=$work/home
mkdir -p "$work/config/brikfall" "$work/home"

# No hall: the way to set one, exit 2, and no connection to any address.
if command -v strace > /dev/null; then
    # A leak check cannot run under ptrace (the sanitizer build's): off for this one run.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -qq -e trace=connect -o "$work/connects" "$program" --challenge > "$work/out" 2>&1
    rc=$?
    grep -E 'AF_INET6?' "$work/connects" && fail "a connection was tried with no hall set"
else
    "$program" --challenge > "$work/out" 2>&1
    rc=$?
fi
cat "$work/out"
[ "$rc" -eq 2 ] || fail "no hall: status $rc"
grep -q 'add a line "hall = URL"' "$work/out" || fail "no hall: not told how to set one"

# The stub hall: its answer for /api/v1/challenges/today is the file "answer", with the status
# in "code"; it writes its port to "port" once it listens.
cat > "$work/stub.py" << 'PY'
import http.server, os, sys
work = sys.argv[1]
class Stub(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(work, "requests"), "a") as log:
            log.write(self.path + "\n")
        code = int(open(os.path.join(work, "code")).read())
        body = open(os.path.join(work, "answer"), "rb").read()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Stub)
with open(os.path.join(work, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
server.serve_forever()
PY
echo 200 > "$work/code"
cp "$fixture" "$work/answer"
python3 "$work/stub.py" "$work" &
stub_pid=$!
for _ in $(seq 300); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
[ -s "$work/port" ] || { fail "the stub hall did not start"; exit 1; }
echo "hall = http://127.0.0.1:$(cat "$work/port")" > "$work/config/brikfall/settings.ini"

# Each refusal: its answer, its status, what the player is told.
refused() {
    local code=$1 answer=$2 says=$3
    echo "$code" > "$work/code"
    printf '%s' "$answer" > "$work/answer"
    "$program" --challenge > "$work/out" 2>&1
    local rc=$?
    cat "$work/out"
    [ "$rc" -eq 1 ] || fail "$code $says: status $rc"
    grep -qF "$says" "$work/out" || fail "$code: not told \"$says\""
}
refused 503 '{"error":"unavailable"}' "the hall is unavailable, try again later"
refused 404 '{"error":"no challenge"}' "has no challenge today"
refused 500 '' "answered 500"
refused 200 "$(head -c 40000 /dev/zero | tr '\0' ' ')" "larger than a challenge can be"
refused 200 '{"date":"2026-12-18"}' "the challenge has no piece_set"
refused 200 "$(sed 's/8791e616/0000e616/' "$fixture")" "zone set this copy of the game does not have"

# The day's challenge: the session starts (the terminal says so), and SIGTERM ends it as from
# outside, its recording whole.
echo 200 > "$work/code"
cp "$fixture" "$work/answer"
: > "$work/requests"
"$program" --challenge > "$work/out" 2>&1 &
game=$!
for _ in $(seq 600); do
    grep -q "Today's challenge (2026-12-18)" "$work/out" && break
    kill -0 "$game" 2> /dev/null || break
    sleep 0.1
done
grep -q "Today's challenge (2026-12-18)" "$work/out" || fail "the challenge did not start"
kill -TERM "$game"
wait "$game"
rc=$?
cat "$work/out"
[ "$rc" -eq 143 ] || fail "the challenge session ended with status $rc"
grep -qx "/api/v1/challenges/today" "$work/requests" || fail "the hall was not asked for today's"
recording=$(find "$work/home/recordings" -name '*.rec' -type f 2> /dev/null | head -n 1)
if [ -z "$recording" ]; then
    fail "no recording of the challenge session"
else
    grep -q '^q [0-9]* 143$' "$recording" || fail "the recording does not end as from outside"
fi
[ "$status" -eq 0 ] && echo "challenge_fetch: all cases passed"
exit $status

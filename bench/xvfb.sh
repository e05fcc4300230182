# shellcheck shell=bash
# Sourced by the window benchmarks: starts a private Xvfb (1280 x 1024) on a display number
# nobody uses and waits for it to answer. Sets DISPLAY and xvfb_pid (the caller's cleanup kills
# it). Usage: start_xvfb NAME, NAME for the error message.
start_xvfb() {
    local n display=""
    for n in $(seq 90 120); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "$1: no free display number" >&2; exit 2; }
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # the caller's cleanup kills it
    xvfb_pid=$!
    export DISPLAY=$display
    # Up to 10 s for the server to answer.
    for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}

#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. With "play": only what
# building and playing the game in its window needs (scripts/play.sh); without it, also what the
# tests, the checks, the server and the release need. With "web": also what the browser build
# needs (emscripten and its optimiser); with "browser": also what the browser tests need
# (Chromium, and node's websocket client for the DevTools protocol); with "page": node and npm for
# the page's type check, linter and unit tests; with "window": what the
# window's tests on a real X server need (Xvfb, xdotool, xprop and xwininfo, a small window
# manager).
set -euo pipefail
# The compiler, the build, the window (SDL2), the screenshots and data files (libpng), and the
# hall of fame's client (cpp-httplib, which the game sends a session with, and nlohmann-json,
# which reads the hall's answers).
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libcpp-httplib-dev nlohmann-json3-dev)
developer=(libgtest-dev googletest libbenchmark-dev
    clang-format clang-tidy shellcheck
    # CI builds the same sources several times (the normal build, the source tarball's): ccache
    # compiles them once.
    ccache
    # The hall of fame's server: SQLite, PostgreSQL's client library, and PostgreSQL itself for
    # the tests' private cluster.
    libsqlite3-dev libpq-dev postgresql
    # The server's JSON answers in its tests held to the API's description (JSON Schema 2020-12).
    python3-jsonschema
    # The server's HTTP front: Boost.Beast and Boost.Asio (header-only), which bound a request's headers
    # and body while reading and give a whole request a deadline.
    libboost-dev
    # The install test and the release: the package tools, lintian, and the checkers of the
    # desktop files and manual page.
    dpkg-dev file desktop-file-utils appstream man-db lintian git xz-utils
    # The server's package test: systemd-analyze checks its unit, curl fetches its pages.
    systemd curl)
play_only=false
for group in "$@"; do
    [ "$group" = play ] && play_only=true
done
$play_only || packages+=("${developer[@]}")
for group in "$@"; do
    case "$group" in
    play) ;;
    web) packages+=(emscripten binaryen) ;;
    browser) packages+=(emscripten binaryen chromium node-ws) ;;
    # The page's checks (scripts/check_page.sh): node runs them, npm installs their tools from
    # the registry at the versions web/package-lock.json pins (Debian's are missing or older).
    page)
        packages+=(nodejs)
        command -v npm > /dev/null || packages+=(npm)
        ;;
    window) packages+=(xvfb xdotool x11-utils openbox) ;;
    *) echo "deps.sh: unknown group $group" >&2; exit 2 ;;
    esac
done
# Scripts that need more (the fuzzers' clang) name it here.
read -r -a extra <<< "${BRIKFALL_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    # Another package manager (unattended upgrades, a second script) may hold apt's locks: wait
    # for them up to five minutes rather than fail. apt-get waits for dpkg's lock itself; the
    # package lists' lock of "update" it does not wait for, so that is tried again here.
    wait_seconds=300
    errors=$(mktemp)
    trap 'rm -f "$errors"' EXIT
    for ((waited = 0; ; waited += 2)); do
        $SUDO apt-get -o DPkg::Lock::Timeout=$wait_seconds update 2> "$errors" && break
        cat "$errors" >&2
        grep -q "Could not get lock" "$errors" && [ $waited -lt $wait_seconds ] || exit 1
        echo "deps.sh: another package manager holds the lock; waiting" >&2
        sleep 2
    done
    cat "$errors" >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=$wait_seconds install -y \
        --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. With "web": also what the
# browser build needs (emscripten and its optimiser); with "browser": also what the browser tests
# need (Chromium, and node's websocket client for the DevTools protocol).
set -euo pipefail
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev googletest libbenchmark-dev
    clang-format
    # The install test and the release: the package tools, lintian, and the checkers of the
    # desktop files and manual page.
    dpkg-dev file desktop-file-utils appstream man-db lintian git xz-utils)
for group in "$@"; do
    case "$group" in
    web) packages+=(emscripten binaryen) ;;
    browser) packages+=(emscripten binaryen chromium node-ws) ;;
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
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Builds the Debian packages (installing what is missing): BUILD_DIR/brikfall_VERSION_ARCH.deb, for
# /usr, holding exactly what `cmake --install` puts on the machine for the game (the game in
# /usr/games), and BUILD_DIR/brikfall-server_VERSION_ARCH.deb, the hall of fame's server as a
# systemd service with the browser version it serves (built here with emscripten, into
# BUILD_DIR/web). Built with Debian's flags (dpkg-buildflags, every hardening feature) and checked
# by lintian. In a git checkout it also writes the source tarball BUILD_DIR/brikfall-VERSION.tar.gz
# (source-tarball.sh). Reproducible: the same commit gives the same bytes wherever and whenever it
# is built. Install a package with `apt install ./FILE.deb`; `dpkg -r NAME` removes it.
# usage: package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=${1:-build-package}
mkdir -p "$build"
build=$(cd "$build" && pwd)
bash scripts/deps.sh web
# Every time stamp is the last commit's: from git, or from the line git archive wrote into the
# tarball's dist/source-date-epoch.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(cat dist/source-date-epoch)
    fi
fi
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] ||
    { echo "package.sh: no commit time (SOURCE_DATE_EPOCH): $SOURCE_DATE_EPOCH" >&2; exit 2; }
export SOURCE_DATE_EPOCH
# Files and folders staged for the package get the same permissions whatever the caller's umask.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
# Debian's flags with every hardening feature; the source and build folders are mapped away so
# that no build path reaches the binaries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags+=" -ffile-prefix-map=$src=. -ffile-prefix-map=$build=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
# A distributor's own maintainer line (NAME <ADDRESS>), else the project's default.
maintainer=()
[ -n "${BRIKFALL_MAINTAINER:-}" ] && maintainer=("-DBRIKFALL_MAINTAINER=$BRIKFALL_MAINTAINER")
# Objects compiled before with the same flags come from ccache: the same bytes, sooner.
# shellcheck source=scripts/ccache.sh
. scripts/ccache.sh
# The server's package needs its libraries: a build without them is refused, not left out.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr "${maintainer[@]}" "${launcher[@]}" \
    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_SYSCONFDIR=/etc -DBRIKFALL_HARDEN=OFF \
    -DBRIKFALL_REQUIRE_ALL=ON -DBRIKFALL_WEB_DIR="$build/web" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j"$(nproc)" --target gamedata
# The browser version the server serves: the page and its offline files, from this build's data.
# emscripten's link step runs Debian's node packages (its optimiser's helpers).
web_start=$(date +%s)
NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B "$build/web" -DCMAKE_BUILD_TYPE=Release \
    -DBRIKFALL_NATIVE_DATA="$build/data" -DBRIKFALL_NATIVE_ICONS="$build/icons"
NODE_PATH=/usr/share/nodejs cmake --build "$build/web" -j"$(nproc)" --target brikfall-offline
echo "package.sh: the browser version took $(($(date +%s) - web_start)) s"
cmake --build "$build" -j"$(nproc)" --target brikfall brikfall-headless gamedata brikfall-server \
    brikfall-verify
rm -f "$build"/brikfall_*.deb "$build"/brikfall-server_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/brikfall_*.deb)
# The staged files pass the desktop's checkers (before the server's package clears the staging
# folder), the packages pass lintian.
staged=$(ls -d "$build"/_CPack_Packages/Linux/DEB/brikfall-*-Linux/usr)
desktop-file-validate "$staged/share/applications/brikfall.desktop"
appstreamcli validate --pedantic --no-net "$staged"/share/metainfo/*.metainfo.xml
(cd "$build" && cpack -G DEB --config CPackConfig-server.cmake)
server_deb=$(ls "$build"/brikfall-server_*.deb)
lintian --pedantic --fail-on error,warning "$deb" "$server_deb"
for d in "$deb" "$server_deb"; do
    dpkg-deb --info "$d" | sed -n '/Package:/,$p'
    echo "built $d"
done
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
    echo "built $(bash scripts/source-tarball.sh "$build")"
fi

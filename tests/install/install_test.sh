#!/usr/bin/env bash
# The installed game: install into a temporary prefix, make it read-only, play from an unrelated
# folder with a fresh HOME and no XDG_* variables, and find the player's files in their own folder
# with every installed file unchanged; then the same with the prefix moved elsewhere. Also checks
# the desktop entry, the metadata, the manual page, and that the package holds what the install
# lists. The package: its files (the game in /usr/games, the manual page compressed, the copyright
# file and changelog), one version everywhere, the same bytes from two runs of cpack, and (with
# "strict", a hardened optimised build) lintian --pedantic without an error or a warning.
# usage: install_test.sh BUILD_DIR SOURCE_DIR BINDIR [strict]
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
bindir=$3
strict=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-install-XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
# The game's component: the server, where it is built, is a package of its own.
cmake --install "$build" --component game --prefix "$prefix" >"$work/install.log"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed.txt"
# The headless runner comes with the game (it checks a recording for a bug report), with its
# manual page: the game's, which describes it.
grep -qx "$bindir/brikfall-headless" "$work/installed.txt" || fail "no brikfall-headless installed"
[ "$(gzip -dc "$prefix/share/man/man6/brikfall-headless.6.gz")" = ".so man6/brikfall.6" ] ||
    fail "brikfall-headless.6 does not open the game's page"
sums() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2); }
sums "$prefix" >"$work/sums.txt"
chmod -R a-w "$prefix"

# The files for the desktop.
desktop-file-validate "$prefix/share/applications/brikfall.desktop" || fail "desktop entry"
appstreamcli validate --pedantic --no-net "$prefix"/share/metainfo/*.metainfo.xml \
    >"$work/appstream.log" || fail "metainfo: $(cat "$work/appstream.log")"
# Pedantic findings do not fail appstreamcli: none is allowed here either.
grep -q "^[EWIP]: " "$work/appstream.log" && fail "metainfo: $(cat "$work/appstream.log")"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man6/brikfall.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page: $warnings"
for size in 16 32 48 64 128 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/brikfall.png" |
        grep -q "PNG image data, $size x $size" || fail "icon $size"
done

# Runs a program of the install at $1 from an unrelated folder: HOME=$2, no XDG_* variables.
elsewhere=$work/elsewhere
mkdir -p "$elsewhere" "$work/shots"
run() {
    local at=$1 home=$2 program=$3
    shift 3
    (cd "$elsewhere" && env -i PATH=/usr/bin:/bin HOME="$home" NO_COLOR=1 SDL_VIDEODRIVER=dummy \
        SDL_AUDIODRIVER=dummy "$at/$bindir/$program" "$@")
}
play() {
    local at=$1 home=$2 script=$3
    shift 3
    run "$at" "$home" brikfall-headless --script "$script" --shots "$work/shots" "$@" ||
        fail "$script ended with $?"
}

# A first key change makes the player's folder and their own key file from the shipped one.
home=$work/home
mkdir -p "$home"
player=$home/.local/share/brikfall
where=$(run "$prefix" "$home" brikfall --where)
grep -qx "player folder (scores, keys, saved zones): $player" <<<"$where" || fail "where: $where"
grep -qx "data folder (read-only): $prefix/share/brikfall" <<<"$where" || fail "where: $where"
[ ! -e "$player" ] || fail "--where made the player's folder"
play "$prefix" "$home" "$src/tests/scripts/keys_redefine.txt"
[ "$(stat -c %s "$player/BRIKFALL.CFG")" = 12 ] || fail "no key file in the player's folder"
cmp -s "$player/BRIKFALL.CFG" "$prefix/share/brikfall/BRIKFALL.CFG" && fail "keys unchanged"
[ ! -e "$player/BRIKFALL.SCO" ] || fail "a score file before any record"

# A zone set of the player's own, listed beside the shipped ones: its first zone's full rows clear
# at the first lock, and the bonus makes a record.
zone() { # count word, then the cells: E for an empty cell, 3 for block picture 3
    printf '\x02\x00'
    for ((i = 0; i < 105; i++)); do printf '\xff\xff'; done
    for ((i = 0; i < 45; i++)); do printf '\x03\x00'; done
    for ((i = 0; i < 80; i++)); do printf '\xff\xff'; done
    printf '\x02\x00'
    for ((i = 0; i < 69; i++)); do printf '\xff\xff'; done
}
zone >"$player/QUICK.ZNE"
play "$prefix" "$home" "$src/tests/install/record_in_own_zone.txt" --no-mouse
grep -q "ZED" "$player/BRIKFALL.SCO" || fail "no record in $player/BRIKFALL.SCO"
[ -z "$(ls -A "$elsewhere")" ] || fail "files written in the current folder: $(ls -A "$elsewhere")"
sums "$prefix" | cmp -s - "$work/sums.txt" || fail "an installed file changed"

# The same install moved elsewhere still finds its data.
chmod u+w "$prefix" "$work"
mv "$prefix" "$work/moved"
moved=$work/moved
chmod a-w "$moved"
home2=$work/home2
mkdir -p "$home2"
where=$(run "$moved" "$home2" brikfall --where)
grep -qx "data folder (read-only): $moved/share/brikfall" <<<"$where" || fail "moved: $where"
play "$moved" "$home2" "$src/tests/scripts/keys_redefine.txt"
[ -s "$home2/.local/share/brikfall/BRIKFALL.CFG" ] || fail "moved: no key file"
sums "$moved" | cmp -s - "$work/sums.txt" || fail "moved: an installed file changed"

# The package holds exactly the files the install lists.
export SOURCE_DATE_EPOCH=1767225600
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/package/brikfall_*.deb)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" || fail "package and install differ"
for f in "$bindir/brikfall" "$bindir/brikfall-headless" share/man/man6/brikfall.6.gz \
    share/man/man6/brikfall-headless.6.gz share/doc/brikfall/copyright \
    share/doc/brikfall/changelog.gz; do
    grep -qx "$f" "$work/packaged.txt" || fail "the package lacks /usr/$f"
done
for f in share/man/man6/brikfall.6.gz share/doc/brikfall/changelog.gz; do
    file "$moved/$f" | grep -q "gzip compressed data, max compression" || fail "$f: $(file "$moved/$f")"
done
grep -q "^License: Expat" "$moved/share/doc/brikfall/copyright" || fail "copyright: no licence"

# One version: the program's --version, the package, the newest release in the metadata and in
# the changelog, the manual page's header.
version=$(run "$moved" "$home2" brikfall --version | sed -n '1s/^brikfall //p')
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $version"
declare -A seen=(
    [package]=$(dpkg-deb -f "$deb" Version)
    [metainfo]=$(grep -o -m1 '<release version="[^"]*"' "$moved"/share/metainfo/*.metainfo.xml |
        cut -d'"' -f2)
    [changelog]=$(zcat "$moved/share/doc/brikfall/changelog.gz" | sed -nE '1s/^brikfall \(([^)]*)\).*/\1/p')
    [manual]=$(zcat "$moved/share/man/man6/brikfall.6.gz" | sed -nE 's/^\.TH .*"brikfall ([^"]*)".*/\1/p')
)
for where in "${!seen[@]}"; do
    [ "${seen[$where]}" = "$version" ] || fail "version: $where says '${seen[$where]}', --version $version"
done

# Another run of cpack, later and elsewhere, gives the same bytes.
sleep 1
cpack --config "$build/CPackConfig.cmake" -B "$work/package2" >"$work/cpack2.log" 2>&1 ||
    fail "cpack: $(tail -5 "$work/cpack2.log")"
cmp "$deb" "$work"/package2/brikfall_*.deb || fail "two runs of cpack differ"

if [ "$strict" = strict ]; then
    lintian --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(cat "$work/lintian.log")"
fi
echo "install test passed"

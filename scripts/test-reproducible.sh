#!/usr/bin/env bash
# The packages are reproducible: two builds of the last commit, unpacked from its source tarball
# into different folders, built at different times under different umasks, give byte-identical
# .deb files, the game's and the server's. Uncommitted changes are not in the commit's tarball, so
# they are not tested. The server's package is then tested as an operator installs it
# (tests/install/server_package_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-repro-XXXXXX")
trap 'rm -rf "$work"' EXIT
tarball=$(bash scripts/source-tarball.sh "$work")
name=$(basename "$tarball" .tar.gz)
# Builds the packages from the tarball unpacked under $1 with umask $2; prints the build folder.
build() {
    mkdir -p "$1"
    (umask "$2" && tar -xzf "$tarball" -C "$1" && cd "$1/$name" &&
        bash scripts/package.sh build-deb >"$1/package.log" 2>&1) ||
        { tail -30 "$1/package.log" >&2; exit 1; }
    echo "$1/$name/build-deb"
}
one=$(build "$work/one" 022)
sleep 2
two=$(build "$work/two/in/a/deeper/folder" 077)
for package in brikfall brikfall-server; do
    sha256sum "$one/${package}"_*.deb "$two/${package}"_*.deb | sed "s|$work/||"
    if ! cmp "$one/${package}"_*.deb "$two/${package}"_*.deb; then
        echo "FAIL: two builds of the same commit differ ($package)" >&2
        exit 1
    fi
done
grep -h "the browser version took" "$work"/one/package.log "$work"/two/in/a/deeper/folder/package.log
echo "reproducible: two builds give the same packages ($(($(date +%s) - start)) s)"
bash tests/install/server_package_test.sh "$one"/brikfall-server_*.deb

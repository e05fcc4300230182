#!/usr/bin/env bash
# The package is reproducible: two builds of the last commit, unpacked from its source tarball
# into different folders, built at different times under different umasks, give byte-identical
# .deb files. Uncommitted changes are not in the commit's tarball, so they are not tested.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/brikfall-repro-XXXXXX")
trap 'rm -rf "$work"' EXIT
tarball=$(bash scripts/source-tarball.sh "$work")
name=$(basename "$tarball" .tar.gz)
# Builds the package from the tarball unpacked under $1 with umask $2; prints the .deb's path.
build() {
    mkdir -p "$1"
    (umask "$2" && tar -xzf "$tarball" -C "$1" && cd "$1/$name" &&
        bash scripts/package.sh build-deb >"$1/package.log" 2>&1) ||
        { tail -30 "$1/package.log" >&2; exit 1; }
    ls "$1/$name"/build-deb/brikfall_*.deb
}
one=$(build "$work/one" 022)
sleep 2
two=$(build "$work/two/in/a/deeper/folder" 077)
sha256sum "$one" "$two" | sed "s|$work/||"
if ! cmp "$one" "$two"; then
    echo "FAIL: two builds of the same commit differ" >&2
    exit 1
fi
echo "reproducible: two builds give the same package ($(($(date +%s) - start)) s)"

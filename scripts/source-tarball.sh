#!/usr/bin/env bash
# Writes the source tarball of the last commit: OUT_DIR/brikfall-VERSION.tar.gz (default
# build-package/), the tracked files only, under brikfall-VERSION/. Every entry has the commit's
# time and gzip stores no name or time, so the same commit gives the same bytes. Uncommitted
# changes are not in it. Prints the tarball's path.
# usage: source-tarball.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-package}
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd)" ] ||
    { echo "source-tarball.sh: not a git checkout: $(pwd)" >&2; exit 2; }
version=$(sed -nE 's/^project\(brikfall VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "source-tarball.sh: no version in CMakeLists.txt" >&2; exit 2; }
mkdir -p "$out"
tarball=$out/brikfall-$version.tar.gz
git archive --format=tar --prefix="brikfall-$version/" HEAD | gzip -9n >"$tarball.new"
mv "$tarball.new" "$tarball"
echo "$tarball"

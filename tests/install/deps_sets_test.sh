#!/usr/bin/env bash
# scripts/deps.sh's two sets: "play" asks apt for what building and playing needs and none of the
# developer's tools; without it (the test scripts) everything, with a group's extras. dpkg-query
# and apt-get are stubbed: every package is reported missing and apt-get only notes what it is
# asked for, so nothing is fetched or installed.
set -euo pipefail
source_dir=${1:?usage: deps_sets_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
cat > "$work/bin/apt-get" << FAKE
#!/bin/sh
case " \$* " in *" install "*) echo "\$*" > "$work/asked" ;; esac
exit 0
FAKE
chmod +x "$work/bin/"*
asked() {
    rm -f "$work/asked"
    PATH="$work/bin:$PATH" bash "$source_dir/scripts/deps.sh" "$@" > /dev/null
    tr ' ' '\n' < "$work/asked" | sort -u
}
fail() { echo "FAIL: $*"; exit 1; }
play=$(asked play)
all=$(asked window)
for p in g++ cmake libsdl2-dev libpng-dev libcpp-httplib-dev; do
    grep -qx -- "$p" <<< "$play" || fail "deps.sh play does not install $p"
done
for p in clang-tidy clang-format shellcheck lintian postgresql libgtest-dev libbenchmark-dev \
    libpq-dev appstream; do
    grep -qx -- "$p" <<< "$play" && fail "deps.sh play installs the developer's $p"
    grep -qx -- "$p" <<< "$all" || fail "deps.sh window does not install $p"
done
grep -qx xvfb <<< "$all" || fail "deps.sh window does not install xvfb"
echo "deps.sh play installs none of the developer's tools; the test set installs them all"

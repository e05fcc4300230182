#!/usr/bin/env bash
# Builds the Debian package (installing what is missing): build-package/brikfall_VERSION_ARCH.deb,
# for /usr, holding exactly what `cmake --install` puts on the machine. Install it with
# `dpkg -i` (or `apt install ./FILE.deb`); `dpkg -r brikfall` removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-package -j"$(nproc)" --target brikfall gamedata
(cd build-package && cpack -G DEB)
# The staged files pass the desktop's checkers.
staged=build-package/_CPack_Packages/Linux/DEB/brikfall-2.00-Linux/usr
desktop-file-validate "$staged/share/applications/brikfall.desktop"
appstreamcli validate --no-net "$staged"/share/metainfo/*.metainfo.xml
deb=$(ls build-package/brikfall_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "built $deb"

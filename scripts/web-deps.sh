#!/usr/bin/env bash
# The host library's colour engine (LittleCMS) for the web page: built static,
# position-independent (the page's main module loads the filter at run time),
# with Debian's Emscripten from Debian's source package of the release this
# machine runs. Once per build folder: a stamp skips everything on later runs.
#   scripts/web-deps.sh BUILD_DIR      installs into BUILD_DIR/web-deps
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$build/web-deps
work=$build/web-deps-work
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
stamp=$prefix/stamp

wanted="$codename $(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
if [[ -f $stamp && $(<"$stamp") == "$wanted" ]]; then
  exit 0
fi

"$root/scripts/install-missing.sh" emscripten node-acorn make dpkg-dev
"$root/scripts/debian-sources.sh" lcms2
export NODE_PATH=/usr/share/nodejs

rm -rf "$work" "$prefix"
mkdir -p "$work"
Quietly() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "web-deps: failed: $*" >&2; return 1; }
}
(cd "$work" && Quietly source apt-get source "lcms2/$codename")
source=$(find "$work" -maxdepth 1 -type d -name "lcms2-*" | head -1)
# The library alone (its utilities would want libjpeg and libtiff).
(cd "$source" &&
 Quietly configure emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" \
   --disable-shared --enable-static --without-jpeg --without-tiff --without-zlib \
   CFLAGS="-O2 -fPIC" &&
 Quietly build emmake make -C src -j "$(nproc)" install &&
 Quietly install make -C include install &&
 Quietly pkgconfig make install-pkgconfigDATA)
echo "$wanted" >"$stamp"
echo "web-deps: $(basename "$source") in $prefix"

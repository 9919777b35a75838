#!/usr/bin/env bash
# The image libraries ctconv.exe links, for 64-bit Windows, in a folder of the
# Windows build: zlib from Debian's libz-mingw-w64-dev; libpng, libtiff and the
# two codecs ctconv compresses with beside zlib (libdeflate, zstd), and the
# host library's colour engine (LittleCMS), built static with mingw-w64 from Debian's source packages of the release this machine runs. Installs what it needs when missing; adds a deb-src entry
# copied from the machine's own Debian entry when none serves the release.
# Once per build folder: a stamp skips everything on later runs.
#   scripts/windows-deps.sh BUILD_DIR      installs into BUILD_DIR/windows-deps
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$build/windows-deps
work=$build/windows-deps-work  # source packages and build trees
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mingw=/usr/x86_64-w64-mingw32
stamp=$prefix/stamp

# What the stamp holds: the release and this script, so that editing either rebuilds.
wanted="$codename $(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
if [[ -f $stamp && $(<"$stamp") == "$wanted" ]]; then
  exit 0
fi
started=$SECONDS

# dpkg-dev unpacks the source packages; make builds libdeflate.
"$root/scripts/install-missing.sh" cmake ninja-build make g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev

"$root/scripts/debian-sources.sh" tiff

rm -rf "$work" "$prefix"
mkdir -p "$work"
# Runs a command with its output in the work folder's LOG, shown when it fails.
Quietly() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "windows-deps: failed: $*" >&2; return 1; }
}
(cd "$work" && Quietly source apt-get source "tiff/$codename" "libpng1.6/$codename" \
                 "libdeflate/$codename" "libzstd/$codename" "lcms2/$codename")
SourceFolder() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -1; }
tiff_source=$(SourceFolder tiff)
png_source=$(SourceFolder libpng1.6)
deflate_source=$(SourceFolder libdeflate)
zstd_source=$(SourceFolder libzstd)
lcms2_source=$(SourceFolder lcms2)

# The project's own toolchain: the same posix-thread compilers as ctconv.exe.
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DBUILD_SHARED_LIBS=OFF
        -DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw/include")

# libpng beside the others, which libtiff waits for.
(Quietly png-configure cmake -S "$png_source" -B "$work/png-build" "${common[@]}" \
   -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF &&
 Quietly png-build cmake --build "$work/png-build" --target install) &
png_job=$!

# LittleCMS: the library alone (its utilities would want libjpeg and libtiff).
(cd "$lcms2_source" &&
 Quietly lcms2-configure ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" \
   --disable-shared --enable-static --without-jpeg --without-tiff --without-zlib \
   CC=x86_64-w64-mingw32-gcc-posix &&
 Quietly lcms2-build make -C src -j "$(nproc)" install &&
 Quietly lcms2-install make -C include install &&
 Quietly lcms2-pkgconfig make install-pkgconfigDATA) &
lcms2_job=$!

# zstd: the library alone, single-threaded (ctconv runs its own threads).
Quietly zstd-configure cmake -S "$zstd_source/build/cmake" -B "$work/zstd-build" "${common[@]}" \
  -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
  -DZSTD_BUILD_CONTRIB=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
Quietly zstd-build cmake --build "$work/zstd-build" --target install

# libdeflate has a Makefile of its own; its static library is named for MSVC there.
Quietly deflate-build make -C "$deflate_source" -j "$(nproc)" CC=x86_64-w64-mingw32-gcc-posix \
  AR=x86_64-w64-mingw32-ar libdeflatestatic.lib
install -m644 "$deflate_source/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
install -m644 "$deflate_source/libdeflate.h" "$prefix/include/libdeflate.h"
deflate_version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[ \t]*"\(.*\)"/\1/p' "$deflate_source/libdeflate.h")
printf 'prefix=%s\nName: libdeflate\nDescription: DEFLATE compression\nVersion: %s\nLibs: -L${prefix}/lib -ldeflate\nCflags: -I${prefix}/include\n' \
  "$prefix" "$deflate_version" >"$prefix/lib/pkgconfig/libdeflate.pc"

# zlib, libdeflate and zstd; without win32-io TIFFFdOpen takes a C runtime
# descriptor, as on the other platforms.
Quietly tiff-configure cmake -S "$tiff_source" -B "$work/tiff-build" "${common[@]}" \
  -Dzlib=ON -Dlibdeflate=ON -Dzstd=ON -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF \
  -Dwebp=OFF -Dpixarlog=OFF -Dcxx=OFF -Dwin32-io=OFF \
  -DDeflate_INCLUDE_DIR="$prefix/include" -DDeflate_LIBRARY="$prefix/lib/libdeflate.a" \
  -DZSTD_INCLUDE_DIR="$prefix/include" -DZSTD_LIBRARY="$prefix/lib/libzstd.a" \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
Quietly tiff-build cmake --build "$work/tiff-build" --target install
wait "$png_job"
wait "$lcms2_job"

printf '%s\n' "$wanted" >"$stamp"
echo "windows-deps: $(basename "$png_source"), $(basename "$tiff_source"), $(basename "$deflate_source")," \
     "$(basename "$zstd_source") and $(basename "$lcms2_source") in $prefix ($((SECONDS - started)) s)"

#!/usr/bin/env bash
# From a fresh Debian machine to a PNG a person can look at: installs the
# packages ctconv needs when they are missing, builds ctconv and the filter,
# and converts a bundled sample CT file.
#   scripts/convert-sample.sh [SAMPLE.ct [OUT.png]]
# Defaults: samples/chart.ct to chart.png in the current directory. Build
# directory: $CTFILTER_BUILD_DIR or build/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CTFILTER_BUILD_DIR:-$root/build}
sample=${1:-$root/samples/chart.ct}
output=${2:-chart.png}

packages=(cmake ninja-build g++ libtiff-dev libpng-dev liblcms2-dev pkg-config)
"$root/scripts/install-missing.sh" "${packages[@]}"

if [[ -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build"
else
  cmake -S "$root" -B "$build" -G Ninja -DCTFILTER_BUILD_TESTS=OFF
fi
cmake --build "$build" --target ctconv
"$build/bin/ctconv" --force "$sample" "$output"
"$build/bin/ctconv" info "$sample"
echo "wrote $output"

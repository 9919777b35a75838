#!/usr/bin/env bash
# The Pillow plug-in's load of a large CMYK CT file against ctconv's import to
# PAM: installs what it needs when it is missing, builds the host library and
# ctconv optimised (no tests) and runs bench/pillow_load.py with the extra
# arguments (--size N, --runs N, --dir DIR). bench/README.md has the results.
#   scripts/bench-pillow.sh [arguments]        BUILD_DIR=build-release by default
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${BUILD_DIR:-build-release}

packages=(cmake ninja-build g++ libtiff-dev libpng-dev liblcms2-dev pkg-config python3-pil)
scripts/install-missing.sh "${packages[@]}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target cthost ctconv
echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
CTHOST_LIBRARY="$PWD/$BUILD_DIR/bin/libcthost.so" CTCONV="$PWD/$BUILD_DIR/bin/ctconv" \
  exec /usr/bin/python3 bench/pillow_load.py "$@"

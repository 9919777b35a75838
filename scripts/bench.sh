#!/usr/bin/env bash
# Installs the packages the benchmarks need when they are missing, configures
# an optimised build with the benchmarks (no tests, no tools), builds them and
# runs them. Extra arguments go to ctfilter_bench (--size=N,
# --transposed-size=N, --benchmark_filter=..., --benchmark_repetitions=N).
# bench/README.md has the table of ratios and the command that made it.
#   scripts/bench.sh [arguments]        BUILD_DIR=build-bench by default
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}

packages=(cmake ninja-build g++ libbenchmark-dev)
scripts/install-missing.sh "${packages[@]}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_BENCH=ON \
  -DCTFILTER_BUILD_TESTS=OFF -DCTFILTER_BUILD_TOOLS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target ctfilter_bench
echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
exec "$BUILD_DIR/bin/ctfilter_bench" "$@"

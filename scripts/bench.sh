#!/bin/sh
# Configures an optimised build with the benchmarks, builds them and runs
# them. Extra arguments go to ctfilter_bench (--size=N, --transposed-size=N,
# --benchmark_filter=..., --benchmark_repetitions=N). bench/README.md has the
# table of ratios and the command that made it.
#   scripts/bench.sh [arguments]        BUILD_DIR=build-bench by default
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target ctfilter_bench
echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
exec "$BUILD_DIR/bin/ctfilter_bench" "$@"

#!/bin/sh
# Configures an optimised build with the benchmarks, builds them and runs
# them. Extra arguments go to ctfilter_bench (--size=N, --transposed-size=N,
# --benchmark_filter=..., --benchmark_repetitions=N).
#   scripts/bench.sh [arguments]        BUILD_DIR=build-bench by default
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target ctfilter_bench
echo "cores: $(nproc)"
exec "$BUILD_DIR/bin/ctfilter_bench" "$@"

#!/usr/bin/env bash
# The load of an 8000 x 8000 CMYK CT file through gdk-pixbuf against the host
# library's own import and ctconv's import to PAM. Installs what it needs when
# missing, builds an optimised build-bench-pixbuf/, installs the loader into a
# private root with a loaders cache and MIME database of its own, writes the
# file (once) and runs: ctconv to PAM, the thumbnailer, each gdk-pixbuf load,
# the host library's push source with its rows dropped and the process doing
# nothing, once each in a process of its own under /usr/bin/time (time and
# peak memory), best of 3; then pixbuf_bench (Google Benchmark; extra
# arguments go to it).
# bench/README.md has the table.
#   scripts/bench-pixbuf.sh [--benchmark_repetitions=N ...]   SIZE=8000 by default
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=${BUILD_DIR:-build-bench-pixbuf}
size=${SIZE:-8000}

packages=(cmake ninja-build g++ pkg-config libbenchmark-dev libtiff-dev libpng-dev liblcms2-dev time
          libgdk-pixbuf-2.0-dev shared-mime-info libgdk-pixbuf2.0-bin)
scripts/install-missing.sh "${packages[@]}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_BENCH=ON \
  -DCTFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

# The loader as installed, registered as the tests register it.
test_root="$root/$build/pixbuf-root"
bash tests/pixbuf/make-test-env.sh cmake "$build" "$test_root"
source "$test_root/environment"

work="$root/$build/work"
mkdir -p "$work"
ct="$work/cmyk-$size.ct"
[[ -f $ct ]] || "$build/bin/pixbuf_bench" --make-ct="$ct" --size="$size"

echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "file: $ct ($(stat -c %s "$ct") bytes, in the page cache after the first run)"

# Best of 3: real, user and system seconds and the peak resident memory.
best_of_3() {
  local label=$1 best="" line
  shift
  for _ in 1 2 3; do
    line=$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -n 1)
    if [[ -z $best ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  read -r real user sys rss <<<"$best"
  printf '%-40s real %6.2f s  user %6.2f s  sys %6.2f s  peak %5d MiB\n' "$label" "$real" "$user" \
    "$sys" $((rss / 1024))
}
best_of_3 "ctconv to PAM" "$build/bin/ctconv" -q --force "$ct" "$work/out.pam"
best_of_3 "gdk-pixbuf-thumbnailer -s 128" gdk-pixbuf-thumbnailer -s 128 "$ct" "$work/thumbnail.png"
for load in whole pieces thumbnail push none; do
  best_of_3 "one load ($load)" "$build/bin/pixbuf_bench" --ct="$ct" --load-once="$load"
done
rm -f "$work/out.pam"

exec "$build/bin/pixbuf_bench" --ct="$ct" "$@"

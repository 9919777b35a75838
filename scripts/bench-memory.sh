#!/usr/bin/env bash
# Peak resident memory and time of whole ctconv conversions on large CMYK
# images: CT to TIFF, PNG and PAM and TIFF to CT for a CT file stored by rows,
# and CT to TIFF, PNG and PAM for the same image stored by columns. Installs
# what it needs when missing, builds ctconv (the default RelWithDebInfo build,
# without the tests) and a generator of the images, writes the images into a
# work folder and prints one table row per conversion, measured with
# /usr/bin/time. Not a test: bench/README.md has the results.
#   scripts/bench-memory.sh [SIZE...]          default sizes: 8000 16000
# BUILD_DIR: build-bench-memory by default. WORK_DIR: where the images go
# (build-bench-memory/images; 16000 needs about 8 GB). BASELINE: another
# ctconv (an older build) run on each case just before the one built, so that
# both see the same load on a shared machine. CTCONV_ARGS: options for every
# run of the one built (--threads 1, say).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${BUILD_DIR:-build-bench-memory}
WORK_DIR=${WORK_DIR:-$BUILD_DIR/images}
sizes=("$@")
if ((${#sizes[@]} == 0)); then sizes=(8000 16000); fi

packages=(cmake ninja-build g++ libtiff-dev libpng-dev liblcms2-dev pkg-config time)
scripts/install-missing.sh "${packages[@]}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCTFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target ctconv
g++ -O2 -o "$BUILD_DIR/make_bench_image" bench/make_bench_image.cpp
ctconv=$BUILD_DIR/bin/ctconv
baseline=${BASELINE:-}
mkdir -p "$WORK_DIR"
echo "ctconv: $ctconv ${CTCONV_ARGS:-}${baseline:+, baseline: $baseline}"
echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"

# One conversion under /usr/bin/time by one program: a table row with the
# peak resident memory, the wall-clock, user and system times, and for an
# input stored by columns the wall-clock time per stored sample.
MeasureOne() {
  local label=$1 program=$2 input=$3 output=$4 nSamples=$5
  shift 5
  local times=$WORK_DIR/time.txt
  /usr/bin/time -f '%M %e %U %S' -o "$times" "$program" -q --force "$@" "$input" "$output"
  read -r kib elapsed user system <"$times"
  local perSample=""
  if [[ $label == *columns* ]]; then
    perSample=$(awk -v s="$elapsed" -v n="$nSamples" 'BEGIN { printf "%.1f ns", s * 1e9 / n }')
  fi
  local fileMiB
  fileMiB=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.0f", b / 1048576 }')
  printf '| %s | %s MiB | %d MiB | %s s | %s s | %s s | %s |\n' "$label" "$fileMiB" "$((kib / 1024))" \
    "$elapsed" "$user" "$system" "$perSample"
  rm -f "$output"
}

# The baseline first when there is one, then the ctconv built here.
Measure() {
  local label=$1 input=$2 output=$3 nSamples=$4
  if [[ -n $baseline ]]; then MeasureOne "$label (baseline)" "$baseline" "$input" "$output" "$nSamples"; fi
  # shellcheck disable=SC2086  # CTCONV_ARGS is a list of options
  MeasureOne "$label" "$ctconv" "$input" "$output" "$nSamples" ${CTCONV_ARGS:-}
}

echo
echo "| Conversion | input | peak RSS | real | user | sys | per stored sample |"
echo "|---|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  pam=$WORK_DIR/cmyk-$size.pam
  rows=$WORK_DIR/rows-$size.ct
  columns=$WORK_DIR/columns-$size.ct
  tiff=$WORK_DIR/rows-$size.tif
  [[ -f $pam ]] || "$BUILD_DIR/make_bench_image" "$size" "$pam"
  # The inputs, made with the ctconv built here whatever is measured.
  [[ -f $rows ]] || "$BUILD_DIR/bin/ctconv" -q "$pam" "$rows"
  [[ -f $tiff ]] || "$BUILD_DIR/bin/ctconv" -q "$rows" "$tiff"
  if [[ ! -f $columns ]]; then
    # A square image's stored rows read as columns: the same bytes with the
    # scan direction 4 (lines are columns from the left, each from the bottom).
    cp "$rows" "$columns"
    printf '\x04' | dd of="$columns" bs=1 seek=1080 conv=notrunc status=none
  fi
  nSamples=$((size * size * 4))
  Measure "$size², by rows: CT → TIFF" "$rows" "$WORK_DIR/out.tif" "$nSamples"
  Measure "$size², by rows: CT → PNG" "$rows" "$WORK_DIR/out.png" "$nSamples"
  Measure "$size², by rows: CT → PAM" "$rows" "$WORK_DIR/out.pam" "$nSamples"
  Measure "$size², TIFF → CT" "$tiff" "$WORK_DIR/out.ct" "$nSamples"
  Measure "$size², by columns: CT → TIFF" "$columns" "$WORK_DIR/out.tif" "$nSamples"
  Measure "$size², by columns: CT → PNG" "$columns" "$WORK_DIR/out.png" "$nSamples"
  Measure "$size², by columns: CT → PAM" "$columns" "$WORK_DIR/out.pam" "$nSamples"
done

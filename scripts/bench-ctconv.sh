#!/usr/bin/env bash
# ctconv against ImageMagick, GraphicsMagick and cp on photograph-like images
# (bench/photo_image.cpp: gradients, hard-edged shapes, a little noise) in CMYK
# and grey: each conversion with the same compression on both sides, the
# peers given TIFF files holding the same pixels uncompressed (they never see
# a CT file), medians of several runs, as ratios. Every output is checked
# first: TIFFs with tiffinfo and tiffcmp against the uncompressed input, and
# ImageMagick's and GraphicsMagick's pixel signatures of ctconv's outputs
# against those of the input. For CMYK, CT to PNG through ICC profiles
# (--cmyk-profile) against ctconv without them and against ImageMagick's
# -profile, checked first against tificc (liblcms2-utils) on the same inks.
# Last, files a second for a batch of 200 small files at -j 1, 4 and all.
# Installs what it needs; not a test.
#   scripts/bench-ctconv.sh [--runs N] [--dir DIR] [--sizes "WxH ..."] [--kinds "cmyk grey"] [--memory]
# --dir: where the images go (default BUILD_DIR/bench-ctconv; ctconv's fsync
# before its rename is free on tmpfs, not on a disk). --memory: also the peak
# memory of ctconv on a 16000 x 16000 CMYK file (a 1 GB CT file).
# BUILD_DIR=build-release by default. bench/README.md has the results.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
runs=5
dir=""
sizes="4000x3000 8000x8000"
kinds="cmyk grey"
memory=0
while (($# > 0)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --memory) memory=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ libtiff-dev libpng-dev liblcms2-dev pkg-config libdeflate-dev libzstd-dev
          imagemagick graphicsmagick libtiff-tools time liblcms2-utils libgs-common icc-profiles-free)
scripts/install-missing.sh "${packages[@]}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target ctconv >/dev/null
ctconv=$PWD/$BUILD_DIR/bin/ctconv
c++ -O2 -std=c++17 bench/photo_image.cpp -o "$BUILD_DIR/photo_image"
photo=$PWD/$BUILD_DIR/photo_image
dir=${dir:-$BUILD_DIR/bench-ctconv}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Debian's policy caps ImageMagick at 256 MiB and sends larger images to disk;
# -limit cannot raise a policy's limit, so the run has a policy of its own.
mkdir -p "$dir/magick"
cat >"$dir/magick/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="32GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="64GiB"/>
  <policy domain="resource" name="width" value="1MP"/>
  <policy domain="resource" name="height" value="1MP"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH=$dir/magick

echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "files in: $dir ($(df -T "$dir" | awk 'NR == 2 {print $2}'))"
echo "$(convert -version | head -n 1)"
echo "$(gm version | head -n 1)"
echo "load at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo

fail() { echo "bench-ctconv: $*" >&2; exit 1; }

# The press profile and the sRGB the peers convert to (ctconv's is built in).
cmyk_icc=/usr/share/color/icc/ghostscript/default_cmyk.icc
srgb_icc=/usr/share/color/icc/sRGB.icc

# Median wall time in seconds of "$@" over $runs runs; OUT is removed before each.
timed() {
  local out=$1; shift
  local i start end
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || fail "failed: $*"
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'
}

# Peak resident memory of "$@" in MiB.
peak() {
  local out=$1; shift
  rm -f "$out"
  /usr/bin/time -f "%M" -o "$dir/peak.txt" "$@" >/dev/null 2>&1 || fail "failed: $*"
  awk '{ printf "%.0f", $1 / 1024 }' "$dir/peak.txt"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

# The output's pixels are the uncompressed reference's, as libtiff and both peers see them.
check_tiff() {
  local reference=$1 output=$2
  tiffinfo -D "$output" >/dev/null 2>"$dir/tiffinfo.txt" || fail "tiffinfo: $output: $(cat "$dir/tiffinfo.txt")"
  [[ ! -s $dir/tiffinfo.txt ]] || fail "tiffinfo: $output: $(cat "$dir/tiffinfo.txt")"
  tiffcmp "$reference" "$output" | grep -v -E '^(Compression|Predictor|RowsPerStrip|StripByteCounts|StripOffsets):' \
    | grep . && fail "tiffcmp: $output differs from $reference"
  check_signatures "$reference" "$output"
}

check_signatures() {
  local reference=$1 output=$2
  [[ $(convert "$reference" -format '%#' info:) == $(convert "$output" -format '%#' info:) ]] ||
    fail "ImageMagick sees other pixels in $output than in $reference"
  [[ $(gm identify -format '%#' "$reference") == $(gm identify -format '%#' "$output") ]] ||
    fail "GraphicsMagick sees other pixels in $output than in $reference"
}

row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }

for size in $sizes; do
  width=${size%x*}
  height=${size#*x}
  for kind in $kinds; do
    base=$dir/$kind-$size
    "$photo" "$width" "$height" "$kind" "$base.pam"
    "$ctconv" -q --force "$base.pam" "$base.ct"
    rm -f "$base.pam"
    # What the peers start from: the same pixels, uncompressed (RGB as ctconv writes PNG).
    "$ctconv" -q --force --compress none "$base.ct" "$base.tif"
    if [[ $kind == cmyk ]]; then
      "$ctconv" -q --force --compress none --depth 24 "$base.ct" "$base-rgb.tif"
      rgb=$base-rgb.tif
    else
      rgb=$base.tif
    fi
    out=$dir/out
    echo "### $size $kind ($(stat -c %s "$base.ct") bytes of CT file); load $(cut -d ' ' -f 1 /proc/loadavg)"
    echo
    row "Conversion" "ctconv s" "ImageMagick s" "GraphicsMagick s" "cp s" "× IM" "× GM" "× cp" "ctconv MiB"
    row "---" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:"
    cp_ct=$(timed "$out.ct" cp "$base.ct" "$out.ct")
    cp_tif=$(timed "$out.tif" cp "$base.tif" "$out.tif")
    rm -f "$out.ct" "$out.tif"
    sizes_line=""
    # name | ctconv options | ImageMagick options | GraphicsMagick options ("same": the row above's times)
    while IFS='|' read -r name ours im gm; do
      "$ctconv" -q --force $ours "$base.ct" "$out-ct.tif"
      check_tiff "$base.tif" "$out-ct.tif"
      if [[ $im != same ]]; then
        convert "$base.tif" $im "$out-im.tif"
        gm convert "$base.tif" $gm "$out-gm.tif"
        sizes_line+="$name: ctconv $(stat -c %s "$out-ct.tif"), IM $(stat -c %s "$out-im.tif"), GM $(stat -c %s "$out-gm.tif"); "
      fi
      t_ct=$(timed "$out-ct.tif" "$ctconv" -q --force $ours "$base.ct" "$out-ct.tif")
      if [[ $im != same ]]; then
        t_im=$(timed "$out-im.tif" convert "$base.tif" $im "$out-im.tif")
        t_gm=$(timed "$out-gm.tif" gm convert "$base.tif" $gm "$out-gm.tif")
      fi
      m_ct=$(peak "$out-ct.tif" "$ctconv" -q --force $ours "$base.ct" "$out-ct.tif")
      row "CT → TIFF $name" "$t_ct" "$t_im" "$t_gm" "$cp_ct" "$(ratio "$t_ct" "$t_im")" "$(ratio "$t_ct" "$t_gm")" \
        "$(ratio "$t_ct" "$cp_ct")" "$m_ct"
      rm -f "$out-ct.tif" "$out-im.tif" "$out-gm.tif"
    done <<'EOF'
LZW|--compress lzw|-compress lzw -define tiff:predictor=2|-compress lzw -define tiff:predictor=2
LZW, --threads 1|--compress lzw --threads 1|same|same
deflate 6|--compress deflate --level 6|-compress zip -quality 60 -define tiff:predictor=2|-compress zip -quality 60 -define tiff:predictor=2
zstd 9|--compress zstd --level 9|-compress zstd -define tiff:predictor=2|-compress zstd -define tiff:zstd-compress-level=9 -define tiff:predictor=2
PackBits|--compress packbits|-compress rle|-compress rle
none|--compress none|-compress none|-compress none
EOF
    # PAM: the peers write it from the same TIFF.
    "$ctconv" -q --force "$base.ct" "$out.pam"
    check_signatures "$base.tif" "$out.pam"
    t_ct=$(timed "$out.pam" "$ctconv" -q --force "$base.ct" "$out.pam")
    t_im=$(timed "$out.pam" convert "$base.tif" "$out.pam")
    t_gm=$(timed "$out.pam" gm convert "$base.tif" "$out.pam")
    m_ct=$(peak "$out.pam" "$ctconv" -q --force "$base.ct" "$out.pam")
    row "CT → PAM" "$t_ct" "$t_im" "$t_gm" "$cp_ct" "$(ratio "$t_ct" "$t_im")" "$(ratio "$t_ct" "$t_gm")" \
      "$(ratio "$t_ct" "$cp_ct")" "$m_ct"
    rm -f "$out.pam"
    # PNG at zlib level 4 with adaptive filters on every side (-quality 45).
    "$ctconv" -q --force "$base.ct" "$out-ct.png"
    gm convert "$rgb" -quality 45 "$out-gm.png"
    check_signatures "$rgb" "$out-ct.png"
    sizes_line+="PNG: ctconv $(stat -c %s "$out-ct.png"), GM $(stat -c %s "$out-gm.png")"
    t_ct=$(timed "$out-ct.png" "$ctconv" -q --force "$base.ct" "$out-ct.png")
    t_im=$(timed "$out-im.png" convert "$rgb" -quality 45 "$out-im.png")
    t_gm=$(timed "$out-gm.png" gm convert "$rgb" -quality 45 "$out-gm.png")
    m_ct=$(peak "$out-ct.png" "$ctconv" -q --force "$base.ct" "$out-ct.png")
    row "CT → PNG" "$t_ct" "$t_im" "$t_gm" "$cp_ct" "$(ratio "$t_ct" "$t_im")" "$(ratio "$t_ct" "$t_gm")" \
      "$(ratio "$t_ct" "$cp_ct")" "$m_ct"
    # And back: ctconv's PNG to CT, the peers' to PAM (uncompressed either way);
    # the round trip's pixels checked against the PNG's.
    "$ctconv" -q --force "$out-ct.png" "$out-back.ct"
    "$ctconv" -q --force "$out-back.ct" "$out-back.png"
    check_signatures "$out-ct.png" "$out-back.png"
    cp_png=$(timed "$out-copy.png" cp "$out-ct.png" "$out-copy.png")
    t_ct=$(timed "$out-back.ct" "$ctconv" -q --force "$out-ct.png" "$out-back.ct")
    t_im=$(timed "$out-im.pam" convert "$out-ct.png" "$out-im.pam")
    t_gm=$(timed "$out-gm.pam" gm convert "$out-ct.png" "$out-gm.pam")
    m_ct=$(peak "$out-back.ct" "$ctconv" -q --force "$out-ct.png" "$out-back.ct")
    row "PNG → CT" "$t_ct" "$t_im" "$t_gm" "$cp_png" "$(ratio "$t_ct" "$t_im")" "$(ratio "$t_ct" "$t_gm")" \
      "$(ratio "$t_ct" "$cp_png")" "$m_ct"
    rm -f "$out-ct.png" "$out-im.png" "$out-gm.png" "$out-back.ct" "$out-back.png" "$out-copy.png" "$out-im.pam" \
      "$out-gm.pam"
    t_png=$t_ct
    if [[ $kind == cmyk ]]; then
      # Through the press profile to sRGB, relative with black-point
      # compensation: within a level of tificc on the same inks, then timed
      # against the unmanaged PNG above and the peers' two -profile steps.
      managed=(-q --force --cmyk-profile "$cmyk_icc")
      "$ctconv" "${managed[@]}" "$base.ct" "$out-ct.png"
      tificc "-i$cmyk_icc" '-o*sRGB' -t1 -b "$base.tif" "$out-ref.tif" >/dev/null 2>&1
      off=$(compare -metric AE -fuzz 0.5% "$out-ct.png" "$out-ref.tif" null: 2>&1 || true)
      [[ $off == 0 ]] || fail "managed CT → PNG: $off pixels more than a level from tificc's"
      rm -f "$out-ref.tif"
      # Without the profiles again just before, so both see the same load.
      t_png=$(timed "$out-ct.png" "$ctconv" -q --force "$base.ct" "$out-ct.png")
      t_ct=$(timed "$out-ct.png" "$ctconv" "${managed[@]}" "$base.ct" "$out-ct.png")
      t_im=$(timed "$out-im.png" convert "$base.tif" -profile "$cmyk_icc" -profile "$srgb_icc" -quality 45 "$out-im.png")
      t_gm=$(timed "$out-gm.png" gm convert "$base.tif" -profile "$cmyk_icc" -profile "$srgb_icc" -quality 45 "$out-gm.png")
      m_ct=$(peak "$out-ct.png" "$ctconv" "${managed[@]}" "$base.ct" "$out-ct.png")
      row "CT → PNG, --cmyk-profile" "$t_ct" "$t_im" "$t_gm" "$cp_ct" "$(ratio "$t_ct" "$t_im")" "$(ratio "$t_ct" "$t_gm")" \
        "$(ratio "$t_ct" "$cp_ct")" "$m_ct"
      colour_line="CT → PNG through the profiles: $t_ct s, $(ratio "$t_ct" "$t_png") × ctconv without them ($t_png s just before)"
      rm -f "$out-ct.png" "$out-im.png" "$out-gm.png"
    fi
    # Back to CT from the uncompressed TIFF: ctconv alone (the peers write no CT files).
    "$ctconv" -q --force "$base.tif" "$out.ct"
    cmp -s <(tail -c +2049 "$base.ct") <(tail -c +2049 "$out.ct") || fail "TIFF → CT changed the stored lines"
    t_ct=$(timed "$out.ct" "$ctconv" -q --force "$base.tif" "$out.ct")
    m_ct=$(peak "$out.ct" "$ctconv" -q --force "$base.tif" "$out.ct")
    row "TIFF (none) → CT" "$t_ct" "-" "-" "$cp_tif" "-" "-" "$(ratio "$t_ct" "$cp_tif")" "$m_ct"
    rm -f "$out.ct"
    echo
    echo "Output bytes: $sizes_line"
    [[ -z ${colour_line:-} ]] || echo "$colour_line"
    colour_line=""
    echo "Load at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
    echo
    rm -f "$base.ct" "$base.tif" "$base-rgb.tif"
  done
done

# A batch of small files (256 x 256 CMYK, 260 KiB each) to LZW TIFFs in one
# folder: files a second at -j 1, 4 and one per core, beside what -j N would
# reach if N files at once cost what one costs (N times -j 1's rate).
batch=$dir/batch
rm -rf "$batch"
mkdir -p "$batch/in"
"$photo" 256 256 cmyk "$batch/small.pam"
"$ctconv" -q "$batch/small.pam" "$batch/small.ct"
for ((i = 0; i < 200; i++)); do cp "$batch/small.ct" "$batch/in/f$i.ct"; done
echo "### Batch: 200 files of 256 x 256 CMYK to LZW TIFF, one folder; load $(cut -d ' ' -f 1 /proc/loadavg)"
echo
echo "| -j | files/s | × -j 1 | limit × -j 1 |"
echo "| ---: | ---: | ---: | ---: |"
rate_1=""
for j in 1 4 "$(nproc)"; do
  # As timed, with the output folder removed before each run.
  t=$(for ((i = 0; i < runs; i++)); do
        rm -rf "$batch/out"
        start=$(date +%s%N)
        "$ctconv" -q -o "$batch/out" -j "$j" --to tif "$batch"/in/*.ct || fail "batch at -j $j failed"
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
      done | sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f", m / 1e6 }')
  rate=$(awk -v t="$t" 'BEGIN { printf "%.0f", 200 / t }')
  rate_1=${rate_1:-$rate}
  echo "| $j | $rate | $(ratio "$rate" "$rate_1") | $j |"
done
echo
echo "Load at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
rm -rf "$batch"

if ((memory)); then
  base=$dir/cmyk-16000
  "$photo" 16000 16000 cmyk "$base.pam"
  echo "### Peak memory, 16000 x 16000 CMYK"
  echo
  echo "| Conversion | ctconv MiB |"
  echo "| --- | ---: |"
  echo "| PAM → CT | $(peak "$base.ct" "$ctconv" -q --force "$base.pam" "$base.ct") |"
  rm -f "$base.pam"
  for compress in lzw deflate zstd none; do
    echo "| CT → TIFF $compress | $(peak "$dir/out.tif" "$ctconv" -q --force --compress "$compress" "$base.ct" "$dir/out.tif") |"
  done
  echo "| CT → PNG | $(peak "$dir/out.png" "$ctconv" -q --force "$base.ct" "$dir/out.png") |"
  echo "| TIFF → CT | $(peak "$dir/back.ct" "$ctconv" -q --force "$dir/out.tif" "$dir/back.ct") |"
  rm -f "$base.ct" "$dir/out.tif" "$dir/out.png" "$dir/back.ct"
fi

#!/usr/bin/env bash
# The GIMP plug-in's load of a large CMYK CT file against ctconv's import of
# the same file to PAM. Checks first that GIMP loads the file's pixels as
# ctconv converts them, then times (median of RUNS) ctconv to PAM and to PPM,
# GIMP starting and quitting, GIMP loading the same RGB as PPM through its own
# PNM loader, and GIMP loading the CT file through file-ct as RGB and as
# separations; finally splits the time inside the plug-in's import between
# the host library with the filter, the plug-in's own code and GIMP's. bench/README.md has the table and how to read it.
#   scripts/bench-gimp.sh [SIZE [RUNS]]      defaults 8000 and 5; BUILD_DIR=build-bench-gimp
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
size=${1:-8000}
runs=${2:-5}
BUILD_DIR=${BUILD_DIR:-build-bench-gimp}

packages=(cmake ninja-build g++ pkg-config libtiff-dev libpng-dev liblcms2-dev gimp libgimp2.0-dev)
scripts/install-missing.sh "${packages[@]}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCTFILTER_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target ctconv file-ct >/dev/null
ctconv=$(cd "$BUILD_DIR/bin" && pwd)/ctconv

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIMP2_DIRECTORY=$work/gimp XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
  XDG_DATA_HOME=$work/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
gimp=(gimp-console-2.10 -i -d -f)
quit=(-b '(gimp-quit 0)')
"${gimp[@]}" "${quit[@]}" >/dev/null 2>&1  # the first start makes the GIMP folder
cmake --install "$BUILD_DIR" --component gimp-user --prefix "$GIMP2_DIRECTORY" >/dev/null
"${gimp[@]}" "${quit[@]}" >/dev/null 2>&1  # and the next one registers the plug-in

# CMYK noise: the converters take the same time whatever the pixels.
{
  printf 'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n' "$size" "$size"
  head -c $((size * size * 4)) /dev/urandom
} >"$work/in.pam"
"$ctconv" -q "$work/in.pam" "$work/big.ct"
rm "$work/in.pam"
"$ctconv" -q "$work/big.ct" "$work/big.ppm"
ct=$work/big.ct
load_ct() { echo "(gimp-image-delete (car (file-ct-load RUN-NONINTERACTIVE \"$ct\" \"$ct\" $1 \"\" \"\" \"\" 0)))"; }

# GIMP's pixels must be ctconv's before anything is timed.
"${gimp[@]}" -b "(let ((img (car (file-ct-load RUN-NONINTERACTIVE \"$ct\" \"$ct\" 0 \"\" \"\" \"\" 0))))
  (file-pnm-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img))
                 \"$work/gimp.ppm\" \"gimp.ppm\" 1) (gimp-image-delete img))" "${quit[@]}" >/dev/null 2>&1
cbPixels=$((size * size * 3))
if ! cmp -s <(tail -c "$cbPixels" "$work/gimp.ppm") <(tail -c "$cbPixels" "$work/big.ppm"); then
  echo "GIMP's load differs from ctconv's conversion" >&2
  exit 1
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() {
  local i
  for ((i = 0; i < runs; i++)); do
    { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1
  done | median
}

echo "cores: $(nproc); cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "image: $size x $size CMYK, $(stat -c %s "$ct") bytes; wall seconds, median of $runs"
printf '%-44s %s\n' "ctconv CT -> PAM (32-bit CMYK)" "$(timed "$ctconv" -q --force "$ct" "$work/out.pam")"
printf '%-44s %s\n' "ctconv CT -> PPM (24-bit RGB)" "$(timed "$ctconv" -q --force "$ct" "$work/out.ppm")"
rm -f "$work/out.pam" "$work/out.ppm"
printf '%-44s %s\n' "GIMP: start and quit" "$(timed "${gimp[@]}" "${quit[@]}")"
printf '%-44s %s\n' "GIMP: load the same RGB as PPM (file-pnm)" "$(timed "${gimp[@]}" \
  -b "(gimp-image-delete (car (file-pnm-load RUN-NONINTERACTIVE \"$work/big.ppm\" \"big.ppm\")))" "${quit[@]}")"
printf '%-44s %s\n' "GIMP: load the CT as RGB (file-ct)" "$(timed "${gimp[@]}" -b "$(load_ct 0)" "${quit[@]}")"
printf '%-44s %s\n' "GIMP: load the CT as 4 grey layers (file-ct)" "$(timed "${gimp[@]}" -b "$(load_ct 1)" "${quit[@]}")"

# Inside the plug-in: bench/gimp_timing_shim.c, preloaded, splits each
# import between the host library, the plug-in's own row work and GIMP's.
cc -O2 -shared -fPIC -I. bench/gimp_timing_shim.c -o "$work/timing.so" -ldl
for separations in 0 1; do
  for ((i = 0; i < runs; i++)); do
    LD_PRELOAD=$work/timing.so "${gimp[@]}" -b "$(load_ct "$separations")" "${quit[@]}" 2>&1 >/dev/null |
      sed -n 's/^ct-timing: //p'
  done | awk -v what="$([[ $separations == 0 ]] && echo 'as RGB' || echo 'as separations')" '
    { host[NR] = $2; plugin[NR] = $4; gimp[NR] = $6; peak[NR] = $8 }
    function median(v,   n, i, j, t) {
      n = NR
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return v[int((n + 1) / 2)]
    }
    END {
      h = median(host); p = median(plugin); g = median(gimp)
      printf "inside the import %s (medians, s): host library %.3f, plug-in %.3f (%.1f %% of the host), GIMP %.3f; plug-in process peak %.0f MiB\n", what, h, p, 100 * p / h, g, median(peak) / 1024
    }'
done

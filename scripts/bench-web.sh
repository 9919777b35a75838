#!/usr/bin/env bash
# The time to show an 8000 x 8000 CMYK CT file (256 MB, stored by rows) in the
# web page, in Debian's chromium headless (from the file chosen to its last
# band drawn, best of 3 in fresh browsers), against ctconv CT to PAM on the
# same machine (best of 3), and the page's peak memory. Needs the page and
# the test's packages that .ci/web leaves in build-web/ (run it first).
# bench/README.md has the row.
#   scripts/bench-web.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=${CTFILTER_WEB_BUILD_DIR:-$root/build-web}
reference=${CTFILTER_REFERENCE_BUILD:-$build/native}
[[ -f $build/page/index.html && -d $build/npm/node_modules ]] || { echo "run .ci/web first" >&2; exit 2; }
cmake --build "$reference" --target web_cases ctconv ctfilter >/dev/null

work="$build/bench"
mkdir -p "$work/large"
[[ -f $work/large/large.ct ]] || "$reference/bin/web_cases" --large "$work/large"

echo "cores: $(nproc)"
echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  "$reference/bin/ctconv" --force "$work/large/large.ct" "$work/large.pam"
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  if [[ -z $best ]] || (( $(echo "$seconds < $best" | bc) )); then best=$seconds; fi
done
rm -f "$work/large.pam"
printf 'ctconv CT to PAM: %.2f s (best of 3)\n' "$best"
NODE_PATH="$build/npm/node_modules" node web/test/page_test.cjs --page "$build/page" --cases "$work" \
  --large "$work/large" --ctconv "$reference/bin/ctconv" --work "$work/run" --large-only 1 --runs 3 |
  tee "$work/page.txt"
page=$(sed -n 's/.*shown in \([0-9. s,]*\);.*/\1/p' "$work/page.txt" | tr -d ' s' | tr ',' '\n' | sort -n | head -n 1)
printf 'page / ctconv: %.2f\n' "$(echo "$page / $best" | bc -l)"

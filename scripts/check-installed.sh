#!/usr/bin/env bash
# Checks an installed tree as its users meet it: ctconv converts a CT file,
# its manual page renders and names every option --help lists, a C program
# built with pkg-config and a CMake project using find_package(cthost) open a
# CT file, Python's Pillow opens one after import ctpillow; every library and
# program has no run path but relative ones, and (given the build folder) no
# installed file names the build folder.
#   scripts/check-installed.sh PREFIX SAMPLE.ct [BUILD_DIR]
# PREFIX is what was given to cmake --install --prefix (/usr for the Debian
# packages). Run by tests/install (a prefix in the build folder) and by
# scripts/test-packages.sh (the packages in a clean root).
set -euo pipefail

prefix=$(cd "$1" && pwd) sample=$(realpath "$2") build=${3:+$(realpath "$3")}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-installed: $*" >&2; exit 1; }

libdir=$(dirname "$(find "$prefix"/lib* -name libcthost.so.1 -print -quit)")
[ -d "$libdir" ] || fail "no libcthost.so.1 below $prefix"
version=$(sed -n 's/^Version: //p' "$libdir/pkgconfig/cthost.pc" 2>/dev/null || true)

# Run paths: none, or relative to the file itself.
owned=("$prefix/bin/ctconv" "$libdir"/libcthost.so.* "$libdir"/cthost/*.so)
while IFS= read -r file; do owned+=("$file"); done < <(
  find "$prefix"/lib* -name 'libpixbufloader-ct.so' -o -path '*/plug-ins/file-ct/file-ct' 2>/dev/null)
for file in "${owned[@]}"; do
  [ -L "$file" ] && continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    [[ $entry == '$ORIGIN'* ]] || fail "$file has the run path $runpath"
  done
done
if [ -n "$build" ]; then
  # The prefix itself may lie in the build folder (tests/install): it does not count.
  while IFS= read -r file; do
    if sed "s|$prefix||g" "$file" | grep -qaF "$build"; then fail "$file names the build folder"; fi
  done < <(grep -rlF "$build" "$prefix" || true)
fi

# ctconv, from a folder of its own, with the build's programs and libraries
# (BUILD_DIR/bin) hidden when a mount namespace can be had: the installed
# tree alone runs.
ctconv=$prefix/bin/ctconv
[ "$("$ctconv" --version)" = "ctconv $version" ] || fail "ctconv --version says $("$ctconv" --version), cthost.pc $version"
run_hidden() {
  if [ -n "$build" ] && unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t tmpfs none "$0" && exec "$@"' "$build/bin" "$@"
  else
    "$@"
  fi
}
(cd "$work" && run_hidden "$ctconv" -q "$sample" out.png && run_hidden "$ctconv" -q out.png back.ct)
[ -s "$work/back.ct" ] || fail "ctconv wrote no CT file"
# Each language's resource module is found in the private folder.
env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 "$ctconv" info "$sample" | grep -q 'Unkomprimiert' || fail "no German resource module"
env -u LC_ALL -u LC_MESSAGES LANG=C "$ctconv" info "$sample" | grep -q 'Uncompressed' || fail "no English resource module"

# The manual page: every option of --help in it, rendered without a warning.
page=$(ls "$prefix"/share/man/man1/ctconv.1*)  # .1.gz as packaged
options=$("$ctconv" --help | grep -oE '(^|[ ,[])--?[a-z0-9][a-z0-9-]*' | sed 's/^[ ,[]*//' | sort -u)
for option in $options; do
  zcat -f "$page" | grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" || fail "$page lacks $option"
done
if command -v man >/dev/null; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/warnings"
  [ ! -s "$work/warnings" ] || fail "man -l $page: $(cat "$work/warnings")"
  grep -q "ctconv - convert Scitex CT" "$work/page.txt" || fail "man -l $page renders no NAME line"
fi

# A C program through pkg-config, and a CMake project through find_package.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046  # the flags are words
cc -o "$work/consumer" "$here/tests/install/consumer/consumer.c" $(pkg-config --cflags --libs cthost)
expected="45 x 30, 32 bits, cthost $version"
# The loader's own path holds a prefix of /usr; another needs naming.
ld_path=$libdir
[ "$prefix" != /usr ] || ld_path=
[ "$(env ${ld_path:+LD_LIBRARY_PATH="$ld_path"} "$work/consumer" "$sample")" = "$expected" ] ||
  fail "the pkg-config program"
cmake -S "$here/tests/install/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
[ "$("$work/cmake/consumer" "$sample")" = "$expected" ] || fail "the find_package(cthost) program"

# Python's Pillow through the installed package, no setting needed.
python_dir=$(dirname "$(find "$prefix"/lib* -path '*/ctpillow/__init__.py' -print -quit)")
[ -d "$python_dir" ] || fail "no ctpillow below $prefix"
# PYTHONPATH only where the package folder is not Python's own (a prefix
# other than /usr): Debian's package must be found with no setting at all.
python_path=$(dirname "$python_dir")
if /usr/bin/python3 -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$python_path"; then
  python_path=
fi
env -u CTHOST_LIBRARY -u PYTHONPATH ${python_path:+PYTHONPATH="$python_path"} /usr/bin/python3 -c '
import sys, ctpillow
from PIL import Image
with Image.open(sys.argv[1]) as image:
    image.load()
    assert (image.format, image.mode, image.size) == ("CT", "CMYK", (45, 30)), image
    assert ctpillow.__version__ == sys.argv[2], ctpillow.__version__
' "$sample" "$version" || fail "Pillow could not open $sample through ctpillow"

echo "check-installed: $prefix (cthost $version): ctconv, its manual, pkg-config, find_package, Pillow"

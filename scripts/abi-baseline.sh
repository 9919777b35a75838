#!/usr/bin/env bash
# The host library's interface as abidw sees it (exported functions, the
# records' layouts; cthost.h as the one public header), with the source
# paths made relative so the file is the same from any checkout.
#   scripts/abi-baseline.sh BUILD_DIR [OUT]   default OUT: tests/abi/cthost.abi (the baseline)
# Refresh the baseline with it after a release that added functions
# (docs/cthost.md); tests/abi compares each build against it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$1 out=${2:-$root/tests/abi/cthost.abi}
library=$(realpath "$build/bin/libcthost.so.1")
abidw --header-file "$root/cthost/cthost.h" --drop-private-types --exported-interfaces-only \
  --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --type-id-style hash \
  "$library" | sed "s|path='$root/|path='|g" >"$out.new"
mv "$out.new" "$out"

#!/usr/bin/env bash
# Installs the CT loader from a build into a private root (DESTDIR) and makes
# what gdk-pixbuf and GIO read there: a loaders cache of the system's loaders
# and the installed one, and a MIME database holding the installed CT entry.
#   make-test-env.sh CMAKE BUILD ROOT QUERY_LOADERS SYSTEM_LOADERS LOADER_DIR DATA_DIR
# CTPIXBUF_PRELOAD: libraries the query needs first (the sanitizers' runtimes).
set -euo pipefail
cmake=$1 build=$2 root=$3 query=$4 system_loaders=$5 loader_dir=$6 data_dir=$7

rm -rf "$root"
DESTDIR="$root" "$cmake" --install "$build" --component pixbuf >/dev/null

loader="$root$loader_dir/libpixbufloader-ct.so"
LD_PRELOAD=${CTPIXBUF_PRELOAD:-} ASAN_OPTIONS=detect_leaks=0 \
  "$query" "$system_loaders"/*.so "$loader" >"$root/loaders.cache"
if ! grep -q '"image/x-scitex-ct"' "$root/loaders.cache"; then
  echo "the installed loader is missing from the cache:" >&2
  cat "$root/loaders.cache" >&2
  exit 1
fi
update-mime-database "$data_dir/mime"

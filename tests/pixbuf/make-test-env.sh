#!/usr/bin/env bash
# Installs the CT loader from a build into a private root (DESTDIR) and makes
# what gdk-pixbuf and GIO read there: a loaders cache of the system's loaders
# and the installed one, a MIME database holding the installed CT entry, and
# ROOT/environment, the two variables that point a program at them.
#   make-test-env.sh CMAKE BUILD ROOT
# CTPIXBUF_PRELOAD: libraries the query needs first (the sanitizers' runtimes).
set -euo pipefail
cmake=$1 build=$2 root=$3

rm -rf "$root"
for component in runtime pixbuf; do  # the loader and the host library it links
  DESTDIR="$root" "$cmake" --install "$build" --component "$component" >/dev/null
done
loader=$(find "$root" -name libpixbufloader-ct.so)
mime_entry=$(find "$root" -path '*/mime/packages/scitex-ct.xml')
data_dir=${mime_entry%/mime/packages/scitex-ct.xml}

query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
system_loaders=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
LD_PRELOAD=${CTPIXBUF_PRELOAD:-} ASAN_OPTIONS=detect_leaks=0 \
  "$query" "$system_loaders"/*.so "$loader" >"$root/loaders.cache"
if ! grep -q '"image/x-scitex-ct"' "$root/loaders.cache"; then
  echo "the installed loader is missing from the cache:" >&2
  cat "$root/loaders.cache" >&2
  exit 1
fi
update-mime-database "$data_dir/mime"
printf 'export GDK_PIXBUF_MODULE_FILE=%q XDG_DATA_HOME=%q\n' "$root/loaders.cache" "$data_dir" \
  >"$root/environment"

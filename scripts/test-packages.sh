#!/usr/bin/env bash
# The Debian packages tried as a new user meets them: builds them from the
# tree (dpkg-buildpackage, in a copy), runs lintian (no error, no warning),
# makes a fresh Debian 12 root with mmdebstrap from the machine's own apt
# sources, installs the packages there with apt (their dependencies from
# Debian) and checks inside it: scripts/check-installed.sh on /usr (ctconv,
# its manual page, pkg-config and find_package programs, Pillow), the loaders
# cache and the MIME database refreshed by the triggers, gdk-pixbuf-thumbnailer,
# gimp-console-2.10 and the vips commands opening a CT file; then purges the packages and
# expects none of their files left, nor their loader or MIME type.
#   scripts/test-packages.sh [WORK_DIR]   default: build-packages/ (removed first)
# Runs itself through sudo when not root. The packages of the machine's
# apt cache are handed to the root (as hard links), so only what the machine
# lacks is downloaded.
set -euo pipefail

if ((EUID != 0)); then exec sudo "$0" "$@"; fi  # mmdebstrap's root mode, chroot
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$root/build-packages}
started=$SECONDS

# What building the packages needs (debian/control's Build-Depends), and the tools.
"$root/scripts/install-missing.sh" debhelper dh-python dpkg-dev lintian mmdebstrap \
  cmake ninja-build pkg-config python3 libtiff-dev libpng-dev zlib1g-dev libdeflate-dev libzstd-dev \
  liblcms2-dev libgdk-pixbuf-2.0-dev libgimp2.0-dev libvips-dev

# One version: the project's, which debian/changelog must repeat.
version=$(sed -n 's/^project(ctfilter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
changelog=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
[ "$changelog" = "$version" ] || { echo "debian/changelog says $changelog, CMakeLists.txt $version" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/src" "$work/debs"
# The tree as it is (tracked and new files, not what git ignores).
git -C "$root" ls-files -co --exclude-standard -z | tar -C "$root" --null -T - -cf - | tar -C "$work/src" -xf -
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -b -us -uc) \
  >"$work/dpkg-buildpackage.log" 2>&1 || { tail -40 "$work/dpkg-buildpackage.log" >&2; exit 1; }
echo "test-packages: built in $((SECONDS - started)) s"
lintian --fail-on error,warning "$work"/*.changes
mv "$work"/*.deb "$work/debs/"
rm -f "$work/debs/"*-dbgsym_*.deb
packages=$(for deb in "$work/debs/"*.deb; do dpkg-deb -f "$deb" Package; done | tr '\n' ' ')

# The machine's own apt sources (deb822 files, else one-line lists), as
# mmdebstrap reads them from standard input.
shopt -s nullglob
sources=(/etc/apt/sources.list.d/*.sources)
if [ ${#sources[@]} -gt 0 ]; then
  for file in "${sources[@]}"; do cat "$file"; echo; done >"$work/sources"
else
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list >"$work/sources"
fi
shopt -u nullglob

# Inside the root, with /proc, /dev and /sys mounted by mmdebstrap.
cat >"$work/inside.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
packages=$1 ct=/root/ct
fail() { echo "inside the clean root: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 HOME=/root
apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 /root/debs/*.deb \
  gcc libc6-dev pkg-config cmake make binutils man-db libgdk-pixbuf2.0-bin libvips-tools >/root/apt-install.log ||
  { tail -30 /root/apt-install.log >&2; exit 1; }
for package in $packages; do dpkg -L "$package"; done | sort -u >/root/package-paths

"$ct/scripts/check-installed.sh" /usr "$ct/samples/chart.ct"

cache=$(find /usr/lib -path '*gdk-pixbuf-2.0/2.10.0/loaders.cache')
grep -q '"image/x-scitex-ct"' "$cache" || fail "the loaders cache lacks the CT loader"
grep -q 'image/x-scitex-ct' /usr/share/mime/types || fail "the MIME database lacks image/x-scitex-ct"
gdk-pixbuf-thumbnailer -s 64 "$ct/samples/chart.ct" /tmp/thumbnail.png
python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); assert im.format == "PNG" and max(im.size) == 64, im' \
  /tmp/thumbnail.png || fail "gdk-pixbuf-thumbnailer made no thumbnail"

vipsheader "$ct/samples/chart.ct" | grep -q ': 45x30 uchar, 4 bands' || fail "vipsheader did not read the CT file"
vips copy "$ct/samples/chart.ct" /tmp/vips.tif || fail "vips did not load the CT file"

mkdir -p /tmp/gimp
GIMP2_DIRECTORY=/tmp/gimp XDG_CONFIG_HOME=/tmp/gimp XDG_CACHE_HOME=/tmp/gimp XDG_DATA_HOME=/tmp/gimp \
  gimp-console-2.10 -i -d -f -b "(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"$ct/samples/chart.ct\" \"chart.ct\")))
                                        (layer (car (gimp-image-flatten img))))
                                   (file-png-save-defaults RUN-NONINTERACTIVE img layer \"/tmp/gimp.png\" \"gimp.png\"))" \
  -b '(gimp-quit 0)' >/root/gimp.log 2>&1 || true
python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); assert im.size == (45, 30), im' \
  /tmp/gimp.png 2>/dev/null || { cat /root/gimp.log >&2; fail "gimp-console-2.10 did not load the CT file"; }

# shellcheck disable=SC2086  # one word a package
apt-get purge -y -o Dpkg::Use-Pty=0 $packages >/root/apt-purge.log
left=$(while read -r path; do if [ -e "$path" ] && [ ! -d "$path" ]; then echo "$path"; fi; done </root/package-paths)
[ -z "$left" ] || fail "left after the purge: $left"
left=$(find /usr/lib -path '*ctpillow*' -o -path '*/cthost/*' -o -name 'libcthost*' -o -path '*plug-ins/file-ct*')
[ -z "$left" ] || fail "left after the purge: $left"
if grep -q '"image/x-scitex-ct"' "$cache"; then fail "the loaders cache still names the CT loader"; fi
if grep -q 'image/x-scitex-ct' /usr/share/mime/types; then fail "the MIME database still names image/x-scitex-ct"; fi
echo "inside the clean root: installed, checked, purged clean: $packages"
EOF
chmod +x "$work/inside.sh"
mkdir -p "$work/ct/scripts" "$work/ct/tests/install"
cp "$root/scripts/check-installed.sh" "$work/ct/scripts/"
cp -r "$root/tests/install/consumer" "$work/ct/tests/install/"
cp -r "$root/samples" "$work/ct/"

mmdebstrap --variant=apt --mode=root --quiet \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook='find /var/cache/apt/archives -maxdepth 1 -name "*.deb" -exec cp -al -t "$1/var/cache/apt/archives" {} + 2>/dev/null || true' \
  --customize-hook="copy-in $work/debs /root" \
  --customize-hook="copy-in $work/ct /root" \
  --customize-hook="copy-in $work/inside.sh /root" \
  --customize-hook="chroot \"\$1\" /root/inside.sh '$packages'" \
  bookworm "$work/root" - <"$work/sources"
rm -rf "$work/root"
echo "test-packages: the packages passed in a clean Debian 12 root in $((SECONDS - started)) s"

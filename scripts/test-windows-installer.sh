#!/usr/bin/env bash
# The Windows installer and zip under Wine, as a user meets them:
# msiexec /i ... /qn installs every file of the installed tree into
# Program Files\ctfilter, puts its bin folder on the system PATH and registers
# the WIC codec; the installed ctconv.exe converts the sample from another
# folder, by its full path and through PATH, and equals the build's own
# conversion; msiexec /x ... /qn then leaves no file, PATH entry or codec
# registration behind. The zip holds the same files, and its ctconv.exe runs.
#   scripts/test-windows-installer.sh BUILD   (after: cmake --build BUILD --target windows-installer)
# Uses $WINEPREFIX. Non-zero when anything fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=ctfilter-$version-x64
msi=$build/bin/$name.msi
zip=$build/bin/$name.zip
stage=$build/installer/stage
installed="$WINEPREFIX/drive_c/Program Files/ctfilter"
clsid='{6aab331d-f36b-4585-9e34-789f3248509c}'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

work=$(mktemp -d)
cleanup() {
  [ ! -e "$installed/bin" ] || "$wine" msiexec /x "Z:$msi" /qn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-windows-installer: $*" >&2
  exit 1
}

[ -f "$msi" ] && [ -f "$zip" ] || fail "no $msi or $zip: build the target windows-installer first"
expected=$(cd "$stage" && find . -type f | sort)
[ -n "$expected" ] || fail "the installed tree $stage is empty"
[ ! -e "$installed" ] || fail "$installed exists before the installation"

path_before=$("$wine" reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/.*REG_[A-Z_]*SZ *//p')
"$wine" msiexec /i "Z:$msi" /qn || fail "msiexec /i failed"
[ "$(cd "$installed" && find . -type f | sort)" = "$expected" ] || fail "the installed files are not the tree's"
"$wine" reg query "$environment" /v PATH | grep -qiF 'C:\Program Files\ctfilter\bin' ||
  fail "the bin folder is not on the system PATH"
"$wine" reg query "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve |
  grep -qiF 'C:\Program Files\ctfilter\bin\ctwic.dll' || fail "the WIC codec is not registered from the installed folder"

# WIC finds the installed codec (a program that decodes through WIC alone).
if [ -f "$build/bin/wic_codec_tests.exe" ]; then
  "$wine" "Z:$build/bin/wic_codec_tests.exe" --gtest_brief=1 \
    --gtest_filter='WICCODEC.IsRegistered*:WICCODEC.Decodes*' || fail "WIC cannot decode through the installed codec"
fi

# From a folder of its own: the installed converter by its path, then by PATH.
cp "$root/samples/chart.ct" "$work/"
(cd "$work" && "$wine" 'C:\Program Files\ctfilter\bin\ctconv.exe' chart.ct installed.png) ||
  fail "the installed ctconv.exe failed"
(cd "$work" && "$wine" cmd /c ctconv chart.ct --force path.png) || fail "ctconv through PATH failed"
(cd "$work" && "$wine" "Z:$build/bin/ctconv.exe" chart.ct built.png) || fail "the build's ctconv.exe failed"
cmp "$work/installed.png" "$work/built.png" || fail "the installed ctconv.exe's PNG differs from the build's"
cmp "$work/path.png" "$work/built.png" || fail "ctconv through PATH wrote another PNG"

"$wine" msiexec /x "Z:$msi" /qn || fail "msiexec /x failed"
# Wine's msiexec keeps the product's folder, emptied.
if [ -e "$installed" ]; then
  [ -z "$(find "$installed" -mindepth 1)" ] || fail "left after removal: $(find "$installed" -mindepth 1)"
  rmdir "$installed"
fi
path_after=$("$wine" reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/.*REG_[A-Z_]*SZ *//p')
# Wine's removal of an appended part leaves its separator, which is put
# right, so that runs in one prefix do not pile up empty entries.
[ "${path_after%;}" = "${path_before%;}" ] || fail "PATH is '$path_after' after removal, was '$path_before'"
"$wine" reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$path_before" /f >/dev/null
if "$wine" reg query "HKLM\\Software\\Classes\\CLSID\\$clsid" >/dev/null 2>&1; then
  fail "the WIC codec is still registered after removal"
fi

# The zip: the same files in one folder, and they run from there.
(cd "$work" && unzip -q "$zip")
[ "$(cd "$work/$name" && find . -type f | sort)" = "$expected" ] || fail "the zip's files are not the tree's"
(cd "$work" && "$wine" "$name\\bin\\ctconv.exe" chart.ct zip.png) || fail "ctconv.exe from the zip failed"
cmp "$work/zip.png" "$work/built.png" || fail "ctconv.exe from the zip wrote another PNG"

echo "the Windows installer and zip work under Wine"

#!/usr/bin/env bash
# Makes the source packages of the release this machine runs reachable for
# apt-get source: adds a deb-src entry copied from the machine's own Debian
# entry when none serves the release, then updates. PACKAGE is one to probe.
#   scripts/debian-sources.sh PACKAGE
set -euo pipefail

package=$1
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
sudo=()
if ((EUID != 0)); then sudo=(sudo); fi

# Prints a deb-src entry for the release, made from the first enabled Debian
# entry of this machine that names it: same mirror, components and keyring.
DescribeSourceEntry() {
  local file entry
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # deb822 stanzas: Types and Suites rewritten, every other field kept, comments dropped.
    entry=$(awk -v suite="$codename" '
      function flush() {
        if (stanza != "" && deb && named && enabled && !done) { printf "%s", stanza; done = 1; exit }
        stanza = ""; deb = named = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/); stanza = stanza "Types: deb-src\n"; next }
      /^Suites:/ { named = ($0 " " ~ "[ \t]" suite "[ \t]"); stanza = stanza "Suites: " suite "\n"; next }
      /^Enabled:[ \t]*no/ { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$file")
    if [[ -n $entry ]]; then
      echo "$entry"
      return 0
    fi
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # One-line entries: deb [options] URI SUITE COMPONENT...
    entry=$(awk -v suite="$codename" '
      $1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                    if ($(i + 1) == suite) { $1 = "deb-src"; print; exit } }' "$file")
    if [[ -n $entry ]]; then
      echo "$entry"
      return 0
    fi
  done
  return 1
}

# A source package of the release (the suite pinned: the security suite's
# sources are not always served) unpacked into the work folder.
HasSources() { apt-get source --print-uris "$package/$codename" >/dev/null 2>&1; }
if ! HasSources; then
  entry=$(DescribeSourceEntry) || { echo "debian-sources: no Debian entry for $codename in /etc/apt" >&2; exit 1; }
  if [[ $entry == Types:* ]]; then
    target=/etc/apt/sources.list.d/ctfilter-deb-src.sources
  else
    target=/etc/apt/sources.list.d/ctfilter-deb-src.list
  fi
  echo "debian-sources: adding $target"
  printf '%s\n' "$entry" | "${sudo[@]}" tee "$target" >/dev/null
  "${sudo[@]}" apt-get update
  HasSources || { echo "debian-sources: no source package $package/$codename" >&2; exit 1; }
fi


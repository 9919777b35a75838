# Shared by the batch tests: an archive of CT inputs made from the samples
# (folders and names with spaces, one input that fails), and comparisons.
# Sourced; expects $work (a scratch folder) and $samples.

# make_archive COUNT: COUNT inputs below $work/in and the NUL list $work/list0
# of their names, relative to $work as machines sharing one tree name them.
make_archive() {
  mkdir -p "$work/in/a b" "$work/in/c"
  local i
  for ((i = 1; i <= $1; i++)); do
    if ((i % 3 == 0)); then
      cp "$samples/wedge.ct" "$work/in/c/wedge $i.ct"
    else
      cp "$samples/chart.ct" "$work/in/a b/chart $i.ct"
    fi
  done
  head -c 100 /dev/zero >"$work/in/c/bad.ct"
  (cd "$work" && find in -name '*.ct' -print0 | sort -z >list0)
}

# tree_of DIR: each file below DIR (temporary ones, hidden, aside) with its SHA-256.
tree_of() {
  (cd "$1" && find . -type f ! -name '.*' -print0 | sort -z | xargs -0 -r sha256sum)
}

# same WHAT EXPECTED ACTUAL: fails the test unless the two files are equal.
same() {
  if ! cmp -s "$2" "$3"; then
    echo "FAIL: $1 differ:" >&2
    diff "$2" "$3" | head -20 >&2
    exit 1
  fi
  echo "ok: $1"
}

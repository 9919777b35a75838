#!/usr/bin/env bash
# One list converted by N shards run as separate processes under GNU
# parallel, into one output tree: exactly the outputs and the manifest lines
# of one run. Then a run killed halfway (SIGKILL), resumed, its temporary
# files cleaned: the same again, file for file.
#   tests/batches/parallel.sh CTCONV
set -euo pipefail
ctconv=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/common.sh"
make_archive 90
cd "$work"
# Scaled up, so a file takes long enough for a kill to land in the middle of a run.
convert=("$ctconv" -q --scale 900x900 -o out --files-from list0 -0)

# One run: the reference (bad.ct fails, so the status is 1).
"${convert[@]}" --manifest whole.jsonl && exit 1
tree_of out >whole.tree
sort whole.jsonl >whole.sorted
[ "$(wc -l <whole.sorted)" -eq 91 ] || { echo "FAIL: the manifest has $(wc -l <whole.sorted) lines" >&2; exit 1; }
# Each output's size and SHA-256 as the manifest says, checked by another implementation.
/usr/bin/python3 - whole.jsonl <<'PY'
import hashlib, json, os, sys
for line in open(sys.argv[1], encoding="utf-8", errors="surrogateescape"):
    record = json.loads(line)
    for output in record["outputs"]:
        data = open(os.fsencode(output["path"]), "rb").read()
        if len(data) != output["bytes"] or hashlib.sha256(data).hexdigest() != output["sha256"]:
            sys.exit("FAIL: %s is not as the manifest says" % output["path"])
PY
echo "ok: every output's size and SHA-256 as the manifest says"
rm -rf out

# Four shards, four processes, one tree.
parallel -j 4 "${convert[@]}" --shard {}/4 --manifest shard-{}.jsonl ::: 1 2 3 4 || true
tree_of out >shards.tree
sort shard-*.jsonl >shards.sorted
same "outputs of 4 shards and of one run" whole.tree shards.tree
same "manifest lines of 4 shards and of one run" whole.sorted shards.sorted
for k in 1 2 3 4; do
  [ -s "shard-$k.jsonl" ] || { echo "FAIL: shard $k did nothing" >&2; exit 1; }
done
rm -rf out

# Killed once some lines are in, then resumed (twice: resuming is idempotent).
"${convert[@]}" -j 2 --manifest killed.jsonl &
pid=$!
for ((i = 0; i < 2000; i++)); do
  [ -f killed.jsonl ] && [ "$(wc -l <killed.jsonl)" -ge 20 ] && break
  sleep 0.01
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
lines=$(wc -l <killed.jsonl)
[ "$lines" -lt 91 ] || { echo "FAIL: the run ended before the kill" >&2; exit 1; }
echo "killed after $lines of 91 manifest lines"
"${convert[@]}" --manifest killed.jsonl --resume && exit 1
"${convert[@]}" --manifest killed.jsonl --resume && exit 1
# What the kill left of the outputs being written, and nothing else, goes.
"$ctconv" -q --clean-temporaries out
leftovers=$(find out -name '.*' | wc -l)
[ "$leftovers" -eq 0 ] || { echo "FAIL: $leftovers hidden files left in the tree" >&2; exit 1; }
tree_of out >killed.tree
sort killed.jsonl >killed.sorted
same "outputs of a killed run resumed and of one run" whole.tree killed.tree
same "manifest lines of a killed run resumed and of one run" whole.sorted killed.sorted

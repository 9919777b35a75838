#!/usr/bin/env bash
# A one-node Slurm cluster on localhost (a private slurm.conf, ports, state
# and spool folders, a munge daemon with a key of its own), the shards of one
# list submitted as a job array: their union is one run of the whole list.
# Stops the daemons it started. Needs root (SlurmUser=root).
#   tests/batches/slurm.sh CTCONV
set -euo pipefail
ctconv=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
work=$(mktemp -d)
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
. "$here/common.sh"

# Two free ports next to each other.
port=
for ((try = 0; try < 50; try++)); do
  candidate=$((20000 + RANDOM % 20000))
  if ! ss -Htln | awk '{print $4}' | grep -Eq ":($candidate|$((candidate + 1)))\$"; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "FAIL: no free ports" >&2; exit 1; }
host=$(hostname -s)
mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 700 "$work/munge"

mungekey --create --keyfile="$work/munge/munge.key" --force
munged --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/seed" --foreground --force >"$work/munged.out" 2>&1 &
pids+=($!)

cat >"$work/slurm.conf" <<CONF
ClusterName=ctconvtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
NodeName=$host NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=ctconv Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
for ((i = 0; i < 100; i++)); do
  [ -S "$work/munge/socket" ] && break
  sleep 0.05
done
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$work/slurmd.out" 2>&1 &
pids+=($!)
for ((i = 0; i < 200; i++)); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.1
done
[ "$state" = idle ] || { echo "FAIL: the node is '$state', not idle" >&2; tail -5 "$work"/*.out >&2; exit 1; }
echo "ok: a one-node cluster up (${SECONDS} s)"

make_archive 30
cd "$work"
"$ctconv" -q -o whole --files-from list0 -0 --manifest whole.jsonl && exit 1
tree_of whole >whole.tree
sed 's|"path":"whole/|"path":"out/|' whole.jsonl | sort >whole.sorted

cat >job.sh <<JOB
#!/bin/sh
exec "$ctconv" -q -j 1 -o out --files-from list0 -0 \\
  --shard "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" \\
  --manifest "m-\$SLURM_ARRAY_TASK_ID.jsonl" --resume
JOB
# The array's status is that of its worst task: the one with bad.ct fails.
sbatch --quiet --wait --array=1-4 --chdir="$work" --output="$work/task-%a.log" job.sh || true
[ "$(ls m-*.jsonl | wc -l)" -eq 4 ] || { echo "FAIL: not every task ran" >&2; tail -5 "$work"/*.out "$work"/task-*.log >&2; exit 1; }
tree_of out >array.tree
sort m-*.jsonl >array.sorted
same "outputs of a 4-task job array and of one run" whole.tree array.tree
same "manifest lines of a 4-task job array and of one run" whole.sorted array.sorted

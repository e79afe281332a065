#!/usr/bin/env bash
# A real single-node Slurm on this machine: a private munge daemon, a controller
# and one node daemon on localhost, all under a scratch directory with ports of
# their own. A small study of thermal histories is submitted as a 4-task job
# array (one shard per task), the shards are merged, and the merge must equal,
# byte for byte, one run of the whole study in one process.
#
#   tests/cluster/slurm_test.sh MORVANE_BATCH [TIMEOUT_S]
#
# Exit status: 0 passed; 1 failed; 77 skipped, with the reason on standard
# error, where Slurm cannot start here (not root, the daemons missing or not
# coming up). Every daemon it starts is stopped by its process id at the end.
set -uo pipefail

batch=${1:?usage: slurm_test.sh MORVANE_BATCH [TIMEOUT_S]}
limit=${2:-180}
tasks=4
root=$(cd "$(dirname "$0")/../.." && pwd)
steel=$root/examples/c045-medium/heat-1Ks/inputfile3

skip() {
  echo "slurm_test: SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "slurm_test: FAILED: $*" >&2
  exit 1
}

[ -x "$batch" ] || fail "$batch is not an executable"
[ -f "$steel" ] || fail "the shipped steel $steel is missing"
batch=$(cd "$(dirname "$batch")" && pwd)/$(basename "$batch")
for command in munged munge unmunge slurmctld slurmd sbatch sinfo; do
  command -v "$command" >/dev/null || skip "'$command' is not installed (Debian packages slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "a single-node Slurm needs root here (slurmd runs jobs as their user)"

scratch=$(mktemp -d /tmp/aus-slurm-XXXXXX)
chmod 755 "$scratch"
pids=()
stop_daemons() {
  local pidfile
  for pidfile in "$scratch"/slurmd.pid "$scratch"/slurmctld.pid "$scratch"/munge/munged.pid; do
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  sleep 1
  for pidfile in "$scratch"/slurmd.pid "$scratch"/slurmctld.pid "$scratch"/munge/munged.pid; do
    [ -s "$pidfile" ] && kill -9 "$(cat "$pidfile")" 2>/dev/null
  done
  if [ -n "${AUS_KEEP_SLURM_SCRATCH:-}" ]; then
    echo "slurm_test: scratch kept in $scratch" >&2
  else
    rm -rf "$scratch"
  fi
}
trap stop_daemons EXIT

show_logs() {
  local log
  for log in "$scratch"/munge/munged.log "$scratch"/slurmctld.log "$scratch"/slurmd.log; do
    [ -f "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 15 "$log" >&2; }
  done
}

# --- munge, on a socket of its own -------------------------------------------
mkdir -p "$scratch/munge"
socket=$scratch/munge/munge.socket
head -c 1024 /dev/urandom >"$scratch/munge/munge.key"
chmod 700 "$scratch/munge"
chmod 400 "$scratch/munge/munge.key"
if id munge >/dev/null 2>&1; then chown -R munge:munge "$scratch/munge"; fi
run_munged=(munged --force --socket="$socket" --key-file="$scratch/munge/munge.key"
            --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/munge/munged.log"
            --seed-file="$scratch/munge/munged.seed")
if id munge >/dev/null 2>&1; then
  command -v runuser >/dev/null && runuser -u munge -- "${run_munged[@]}" 2>"$scratch/munged.err" ||
    "${run_munged[@]}" 2>>"$scratch/munged.err"
else
  "${run_munged[@]}" 2>"$scratch/munged.err"
fi
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
if ! munge -n -S "$socket" | unmunge -S "$socket" >/dev/null 2>&1; then
  cat "$scratch/munged.err" >&2
  show_logs
  skip "munged did not start (no credential could be made and checked)"
fi

# --- slurm.conf ---------------------------------------------------------------
host=$(hostname -s)
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1]); s.close()' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000))
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
export SLURM_CONF=$scratch/slurm.conf
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/out"
cat >"$SLURM_CONF" <<CONF
ClusterName=aus-test
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmdParameters=config_overrides
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host CPUs=$tasks RealMemory=2000 State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -f "$SLURM_CONF" 2>"$scratch/slurmctld.err" || { cat "$scratch/slurmctld.err" >&2; show_logs; skip "slurmctld did not start"; }
slurmd -f "$SLURM_CONF" 2>"$scratch/slurmd.err" || { cat "$scratch/slurmd.err" >&2; show_logs; skip "slurmd did not start"; }
idle=""
for _ in $(seq 60); do
  state=$(sinfo -h -N -o '%T' 2>/dev/null | head -n 1)
  [ "$state" = "idle" ] && { idle=yes; break; }
  sleep 0.5
done
[ -n "$idle" ] || { show_logs; skip "the node did not come up idle within 30 s (last state: '${state:-none}')"; }
echo "slurm_test: Slurm up on $host (controller port $ctld_port, node port $slurmd_port)"

# --- the study ----------------------------------------------------------------
# Eleven histories, so the four shards differ in size: heatings at rates from
# 0.5 to 50 K/s to peaks from 740 to 900 degC, each held for 20 s.
study=$scratch/histories.csv
awk 'BEGIN {
  print "id,time_s,temperature_C"
  for (h = 0; h < 11; h++) {
    rate = 0.5 * 10 ^ (h / 5); peak = 740 + 16 * h; t = 0
    printf "node-%02d,0,20\n", h
    for (T = 600; T < peak; T += 10) printf "node-%02d,%.6g,%g\n", h, (T - 20) / rate, T
    t = (peak - 20) / rate
    printf "node-%02d,%.6g,%g\n", h, t, peak
    printf "node-%02d,%.6g,%g\n", h, t + 20, peak
  }
}' >"$study"
cp "$steel" "$scratch/inputfile3"

cat >"$scratch/job.sh" <<JOB
#!/usr/bin/env bash
# One shard of the study per task of the array.
set -euo pipefail
shard=\$(printf '%03d' "\$SLURM_ARRAY_TASK_ID")
"$batch" "$study" -o "$scratch/out/shard-\$shard.csv" --steel "$scratch/inputfile3" --network default --threads 1 \\
  --shard "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT"
JOB
chmod +x "$scratch/job.sh"

cd "$scratch"
if ! timeout "$limit" sbatch --array=0-$((tasks - 1)) --wait --chdir="$scratch" -o "$scratch/out/task-%A_%a.log" \
    "$scratch/job.sh" >"$scratch/sbatch.out" 2>&1; then
  cat "$scratch/sbatch.out" >&2
  for log in "$scratch"/out/task-*.log; do [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  show_logs
  fail "the job array did not finish well within $limit s"
fi
cat "$scratch/sbatch.out"

shards=("$scratch"/out/shard-*.csv)
[ ${#shards[@]} -eq $tasks ] || fail "expected $tasks shard files, found ${#shards[@]}"
"$batch" merge "$scratch/merged.csv" "${shards[@]}" || fail "the merge failed"
"$batch" "$study" -o "$scratch/whole.csv" --steel "$scratch/inputfile3" --network default || fail "the single-process run failed"
cmp "$scratch/merged.csv" "$scratch/whole.csv" || fail "the merged shards differ from the single-process run"
rows=$(($(wc -l <"$scratch/whole.csv") - 1))
echo "slurm_test: passed: $tasks array tasks, $rows rows, merged shards equal the single-process run"

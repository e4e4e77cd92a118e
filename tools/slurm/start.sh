#!/bin/sh
# Starts a one-node Slurm cluster on this machine for tests: munged with a key
# made for it, slurmctld and slurmd, all on the loopback address, all state
# under one folder. No init system is needed: the daemons are started directly
# and stopped by tools/slurm/stop.sh with the same folder.
#
#   tools/slurm/start.sh DIR      (DIR is created; it must not hold a running cluster)
#   . DIR/env.sh                  (points sbatch, squeue, scontrol ... at it)
#   tools/slurm/stop.sh DIR
#
# Needs Debian's slurm-wlm and munge (slurmctld, slurmd, munged, mungekey).
# Runs the daemons as the calling user (root on the test machines).
set -eu

die() { echo "slurm start: $*" >&2; exit 1; }

[ $# -eq 1 ] || die "usage: tools/slurm/start.sh DIR"
for prog in munged mungekey slurmctld slurmd sinfo scontrol; do
  command -v "$prog" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin:/sbin"
  command -v "$prog" >/dev/null 2>&1 || die "$prog not found: apt-get install -y slurm-wlm munge"
done

mkdir -p "$1"
DIR=$(cd "$1" && pwd)
[ -f "$DIR/slurmctld.pid" ] && kill -0 "$(cat "$DIR/slurmctld.pid")" 2>/dev/null \
  && die "a cluster is already running from $DIR; stop it first: tools/slurm/stop.sh $DIR"
mkdir -p "$DIR/munge" "$DIR/ctld" "$DIR/spool" "$DIR/log"
chmod 700 "$DIR/munge"

# Two free loopback ports, unless given.
free_ports() {
  python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))
for s in socks: s.close()'
}
if [ -n "${TARNWICK_SLURM_PORTS:-}" ]; then ports=$TARNWICK_SLURM_PORTS; else ports=$(free_ports); fi
CTLD_PORT=${ports% *}
SLURMD_PORT=${ports#* }

HOST=$(hostname -s)
# The node's real layout, as slurmd itself sees it; a little memory is kept back.
NODE=$(slurmd -C | head -n 1 | sed -e "s/^NodeName=[^ ]*/NodeName=$HOST NodeAddr=127.0.0.1/")
MEM=$(echo "$NODE" | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
[ -n "$MEM" ] && NODE=$(echo "$NODE" | sed "s/RealMemory=[0-9]*/RealMemory=$((MEM * 9 / 10))/")

mungekey --create --force --keyfile="$DIR/munge/munge.key"
chmod 400 "$DIR/munge/munge.key"

cat > "$DIR/slurm.conf" <<EOF
# One-node test cluster made by tools/slurm/start.sh; all state in $DIR.
ClusterName=tarnwick-test
SlurmctldHost=$HOST(127.0.0.1)
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$DIR/munge/munge.socket
StateSaveLocation=$DIR/ctld
SlurmdSpoolDir=$DIR/spool
SlurmctldPidFile=$DIR/slurmctld.pid
SlurmdPidFile=$DIR/slurmd.pid
SlurmctldLogFile=$DIR/log/slurmctld.log
SlurmdLogFile=$DIR/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
# Finished jobs stay visible to scontrol, which the workflow's status check asks.
MinJobAge=900
SlurmctldTimeout=30
SlurmdTimeout=60
$NODE State=UNKNOWN
PartitionName=test Nodes=$HOST Default=YES MaxTime=INFINITE State=UP
EOF

cat > "$DIR/env.sh" <<EOF
# Source this to use the test cluster in $DIR.
export SLURM_CONF=$DIR/slurm.conf
EOF
export SLURM_CONF="$DIR/slurm.conf"

munged --force --socket="$DIR/munge/munge.socket" --key-file="$DIR/munge/munge.key" \
  --pid-file="$DIR/munge/munged.pid" --log-file="$DIR/log/munged.log" \
  --seed-file="$DIR/munge/munged.seed" \
  || die "munged did not start; see $DIR/log/munged.log"
slurmctld -f "$DIR/slurm.conf" -i \
  || die "slurmctld did not start; see $DIR/log/slurmctld.log"
slurmd -f "$DIR/slurm.conf" -N "$HOST" \
  || die "slurmd did not start; see $DIR/log/slurmd.log"

# Ready when the node takes jobs.
i=0
while :; do
  state=$(sinfo -h -n "$HOST" -o %T 2>/dev/null || true)
  case "$state" in idle*|mix*|alloc*) break ;; esac
  i=$((i + 1))
  if [ $i -ge 60 ]; then
    echo "slurm start: the node did not become ready within 60 s (state: ${state:-none})" >&2
    tail -n 20 "$DIR/log/slurmctld.log" "$DIR/log/slurmd.log" >&2 || true
    exit 1
  fi
  sleep 1
done
echo "slurm start: one-node cluster up (node $HOST, controller port $CTLD_PORT); . $DIR/env.sh to use it"

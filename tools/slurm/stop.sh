#!/bin/sh
# Stops the test cluster that tools/slurm/start.sh started from DIR: cancels
# its jobs, then ends slurmd, slurmctld and munged (only the processes whose
# pid files are in DIR and whose command lines name DIR). Safe to call after a
# start that failed half-way, and twice.
#
#   tools/slurm/stop.sh DIR [--remove]   (--remove also deletes DIR)
set -u

[ $# -ge 1 ] || { echo "usage: tools/slurm/stop.sh DIR [--remove]" >&2; exit 1; }
[ -d "$1" ] || { echo "slurm stop: no folder $1; nothing to stop"; exit 0; }
DIR=$(cd "$1" && pwd)
PATH="$PATH:/usr/sbin:/sbin"

# The pid in a pid file of DIR, if that process is ours and still runs.
ours() {
  [ -f "$1" ] || return 1
  pid=$(cat "$1" 2>/dev/null)
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -F "$DIR" || return 1
  echo "$pid"
}

end_process() {  # pid, name
  kill -TERM "$1" 2>/dev/null || return 0
  i=0
  while kill -0 "$1" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
  if kill -0 "$1" 2>/dev/null; then
    echo "slurm stop: $2 (pid $1) did not end on TERM; killing it" >&2
    kill -KILL "$1" 2>/dev/null
  fi
}

if [ -f "$DIR/slurm.conf" ] && ours "$DIR/slurmctld.pid" >/dev/null; then
  export SLURM_CONF="$DIR/slurm.conf"
  jobs=$(squeue -h -o %i 2>/dev/null)
  if [ -n "$jobs" ]; then
    scancel $jobs 2>/dev/null
    i=0
    while [ -n "$(squeue -h -o %i 2>/dev/null)" ] && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
  fi
  # Job step processes left behind by a cancelled job.
  steps=$(scontrol listpids 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ {print $1}')
  for pid in $steps; do kill -KILL "$pid" 2>/dev/null; done
fi

stopped=""
for d in slurmd slurmctld; do
  if pid=$(ours "$DIR/$d.pid"); then end_process "$pid" "$d"; stopped="$stopped $d"; fi
done
if pid=$(ours "$DIR/munge/munged.pid"); then end_process "$pid" munged; stopped="$stopped munged"; fi
echo "slurm stop: stopped${stopped:- nothing (no daemon of $DIR was running)}"

if [ "${2:-}" = "--remove" ]; then rm -rf "$DIR"; fi
exit 0

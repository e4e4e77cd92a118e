#!/bin/sh
# Removes what killed runs left in a folder of result files (default
# results/): temporary files (*.tarnwick-partial) of a run that never got to
# its first replicate, and lock files (*.tarnwick-lock) no run holds. A base
# name whose lock is held belongs to a run that is still going: left alone.
set -eu
dir=${1:-results}
[ -d "$dir" ] || exit 0
held() {
  [ -e "$1" ] && ! flock -n "$1" true 2>/dev/null
}
for f in "$dir"/*.tarnwick-partial; do
  [ -e "$f" ] || continue
  name=${f%.tarnwick-partial}
  base=$name
  for suffix in _output.txt _founder.txt _Gfile.txt _Dfile.txt _run.txt; do
    case "$name" in *"$suffix") base=${name%"$suffix"} ;; esac
  done
  if held "$base.tarnwick-lock"; then continue; fi
  rm -f "$f"
  echo "removed $f (left by a run that stopped before its first replicate)"
done
for lock in "$dir"/*.tarnwick-lock; do
  [ -e "$lock" ] || continue
  if held "$lock"; then continue; fi
  rm -f "$lock"
  echo "removed $lock (no run holds it)"
done

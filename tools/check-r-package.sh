#!/bin/sh
# Builds the R package of R/ and checks it (R CMD check --no-manual) in a
# temporary folder; fails unless the check ends in "Status: OK".
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
R CMD build --no-manual "$source/R" >build.log 2>&1 || { cat build.log >&2; exit 1; }
status=0
R CMD check --no-manual tarnwick_*.tar.gz >check.log 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -qx 'Status: OK' check.log; then
  cat check.log >&2
  for f in tarnwick.Rcheck/tests/*.Rout.fail; do [ -f "$f" ] && cat "$f" >&2; done
  echo "test-r: R CMD check did not end in Status: OK" >&2
  exit 1
fi
grep -E '^\* (checking tests|DONE)|Status' check.log

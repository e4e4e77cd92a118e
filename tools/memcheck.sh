#!/bin/sh
# Runs every example parameter file under valgrind's memcheck, each in a
# scratch folder holding a copy of examples/ (conditioned.txt names its
# condition file as examples/conditioned_matrix.txt, relative to where the
# program runs). Fails on any memory error, any leak, or a run that does not
# end with exit status 0. Usage: sh tools/memcheck.sh [build folder]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-memcheck}

sh "$root/tools/ensure-deps.sh" --memcheck

# Optimised as released, with line numbers for the reports.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target Tarnwick

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=""
for f in "$root"/examples/*.txt; do
  # A parameter file has the seed entry on its second line.
  sed -n 2p "$f" | grep -q '^[ntf][[:space:]]' || continue
  name=$(basename "$f" .txt)
  mkdir -p "$scratch/$name"
  cp -r "$root/examples" "$scratch/$name/"
  printf '%s: ' "$name"
  if (cd "$scratch/$name" && valgrind --quiet --error-exitcode=1 --leak-check=full \
        --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
        "$build/Tarnwick" "examples/$name.txt" >stdout.txt 2>valgrind.txt); then
    echo clean
  else
    echo "FAILED (exit status $?)"
    cat "$scratch/$name/valgrind.txt"
    failed="$failed $name"
  fi
done
if [ -n "$failed" ]; then
  echo "memcheck failed:$failed" >&2
  exit 1
fi
echo "memcheck: every example clean"

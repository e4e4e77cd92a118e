#!/bin/sh
# Runs every example with a Debug and a Release build and compares the result
# files byte for byte: the optimiser must never change a result.
# Usage: tools/compare-builds.sh RELEASE_BINARY DEBUG_BINARY (any two builds)
set -eu
release=$(realpath "$1")
debug=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for example in "$root"/examples/*.txt; do
  name=$(basename "$example" .txt)
  # a condition matrix is read by the conditioned example, not run on its own
  case "$name" in *_matrix) continue ;; esac
  for build in release debug; do
    mkdir -p "$work/$build/$name"
    ln -s "$root/examples" "$work/$build/$name/examples"
    binary=$release
    [ "$build" = debug ] && binary=$debug
    (cd "$work/$build/$name" && "$binary" "examples/$name.txt" >stdout.txt 2>stderr.txt) || {
      echo "$name: the $build build failed (see its stderr below)"; cat "$work/$build/$name/stderr.txt"; status=1; }
  done
  # the run record holds the clock times; everything else must agree
  for file in "$work/release/$name"/*; do
    base=$(basename "$file")
    case "$base" in *_run.txt|examples) continue ;; esac
    if ! cmp -s "$file" "$work/debug/$name/$base"; then
      echo "$name: $base differs between the Release and the Debug build"; status=1
    fi
  done
  echo "$name: $(ls "$work/release/$name" | grep -vc '^examples$') files compared"
done
[ "$status" = 0 ] && echo "Release and Debug builds wrote identical files"
exit "$status"

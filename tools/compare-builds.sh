#!/bin/sh
# Runs every example with a Debug and a Release build and compares the result
# files byte for byte: the optimiser must never change a result. Each example
# runs as it is and under all 32 combinations of the switch options
# (--verbose, --demography, --allstats, --pwfst, --genotypes and their --no-
# forms); the trace on standard output is compared too. The example reference
# table is compared as well.
# Usage: tools/compare-builds.sh RELEASE_BINARY DEBUG_BINARY (any two builds)
set -eu
release=$(realpath "$1")
debug=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The options of combination k (0 to 31), one bit per switch.
options() {
  set -- verbose demography allstats pwfst genotypes
  words="" bit=1
  for name; do
    if [ $((k & bit)) -ne 0 ]; then words="$words --$name"; else words="$words --no-$name"; fi
    bit=$((bit * 2))
  done
  echo "$words"
}

# The combination the release build was built with, from its --version line.
built_k=0 bit=1
for name in verbose printdemography printallstats printpwFST printgenotypes; do
  "$release" --version | grep -q "[ ,]$name on" && built_k=$((built_k + bit))
  bit=$((bit * 2))
done

runs=0
for example in "$root"/examples/*.txt; do
  name=$(basename "$example" .txt)
  # a condition matrix is read by the conditioned example, not run on its own
  case "$name" in *_matrix) continue ;; esac
  for k in built $(seq 0 31); do
    if [ "$k" = built ]; then opts=""; else opts=$(options); fi
    for build in release debug; do
      dir="$work/$build/$name/$k"
      mkdir -p "$dir"
      ln -s "$root/examples" "$dir/examples"
      binary=$release
      [ "$build" = debug ] && binary=$debug
      # both builds at once; shellcheck disable=SC2086 (the options are separate words)
      (cd "$dir" && "$binary" $opts "examples/$name.txt" >stdout.txt 2>stderr.txt; echo $? >status) &
    done
    wait
    for build in release debug; do
      dir="$work/$build/$name/$k"
      [ "$(cat "$dir/status")" = 0 ] || {
        echo "$name$opts: the $build build failed (see its stderr below)"; cat "$dir/stderr.txt"; status=1; }
      rm "$dir/status"
    done
    # the run record holds the clock times; everything else must agree
    for file in "$work/release/$name/$k"/*; do
      base=$(basename "$file")
      case "$base" in *_run.txt|examples) continue ;; esac
      if ! cmp -s "$file" "$work/debug/$name/$k/$base"; then
        echo "$name$opts: $base differs between the Release and the Debug build"; status=1
      fi
    done
    runs=$((runs + 1))
  done
  # the options naming the built values change nothing
  for file in "$work/release/$name/built"/*; do
    base=$(basename "$file")
    case "$base" in *_run.txt|examples) continue ;; esac
    cmp -s "$file" "$work/release/$name/$built_k/$base" || {
      echo "$name: $base as built differs from the run with the built switches given as options"; status=1; }
  done
  echo "$name: $(ls "$work/release/$name/built" | grep -vc '^examples$') files compared, as built and under 32 switch combinations"
done
# The example reference table, with and without the per-locus columns, on
# three threads: the same bytes from both builds.
for opts in "" "--allstats --pwfst"; do
  for build in release debug; do
    binary=$release
    [ "$build" = debug ] && binary=$debug
    # shellcheck disable=SC2086 (the options are separate words)
    "$binary" --table "$root/examples/table/priors.txt" "$root/examples/table/template.txt" \
      --simulations 200 --seed 11 --threads 3 $opts --output "$work/table_$build.tsv" || {
      echo "table$opts: the $build build failed"; status=1; }
  done
  if ! cmp -s "$work/table_release.tsv" "$work/table_debug.tsv"; then
    echo "table$opts: the reference table differs between the Release and the Debug build"; status=1
  else
    echo "table$opts: 200 rows compared"
  fi
  runs=$((runs + 1))
done
[ "$status" = 0 ] && echo "Release and Debug builds wrote identical files in $runs runs of each"
exit "$status"

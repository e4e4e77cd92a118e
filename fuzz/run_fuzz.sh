#!/bin/sh
# Fuzzes the parameter reader with libFuzzer for a given number of seconds
# (default 600), one worker, seeded with the parameter files of examples/ and
# the extra seeds in fuzz/seeds/. New crashing inputs land in
# build-fuzz/artifacts/; copy each into tests/run/fixtures/fuzz/ so that the
# test suite replays it. Usage: sh fuzz/run_fuzz.sh [seconds]
set -e
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}

# clang with its libFuzzer runtime, and the Boost headers the reader's types pull in.
sh "$root/tools/ensure-deps.sh" --fuzz

mkdir -p "$out/corpus" "$out/artifacts"
# The table readers analyse what they accept, so the whole library joins in
# (not the entry point nor the build switches).
libraries=$(ls "$root"/core/*.cpp "$root"/parameters/*.cpp "$root"/files/*.cpp "$root"/check/*.cpp \
  "$root"/run/*.cpp "$root"/reftable/*.cpp "$root"/stats/*.cpp "$root"/demography/*.cpp \
  "$root"/genealogy/*.cpp "$root"/mutation/*.cpp | grep -v -e '/main\.cpp$' -e '/built_switches\.cpp$')
echo "building $out/parameter_reader_fuzz"
clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" "$root/fuzz/parameter_reader_fuzz.cpp" $libraries -pthread -o "$out/parameter_reader_fuzz"

# Seeds: every example that is a parameter file (its second line is the seed
# entry), the hand-made seeds and the inputs of earlier faults.
for f in "$root"/examples/*.txt; do
  if sed -n 2p "$f" | grep -q '^[ntf][[:space:]]'; then cp "$f" "$out/corpus/example_$(basename "$f")"; fi
done
cp "$root"/fuzz/seeds/* "$out/corpus/" 2>/dev/null || true
cp "$root"/fuzz/seeds_tables/* "$out/corpus/" 2>/dev/null || true
cp "$root"/tests/run/fixtures/fuzz/* "$out/corpus/" 2>/dev/null || true

# One worker on a shared machine; a 10 s limit per input counts as a hang and
# the memory limit as unbounded allocation. Standard input is /dev/null and
# there is no terminal, so an 'f' seed file naming /dev/stdin or /dev/tty
# cannot block the run.
echo "fuzzing for $seconds s"
cd "$out"
setsid ./parameter_reader_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=16384 -dict="$root/fuzz/parameter_file.dict" \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 corpus </dev/null

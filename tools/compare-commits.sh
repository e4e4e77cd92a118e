#!/bin/sh
# Builds two commits side by side and runs both on N random valid parameter
# files (tools/random_parameter_files.py), comparing exit status, standard
# output, standard error and every result file byte for byte (the run record
# without its clock lines and memory estimate). Each commit is built once in
# Release in a temporary git worktree, then relinked for each of the 32
# combinations of the five build switches; file i runs with the default switches and with
# combination i mod 32, so every combination is covered from N = 32 on. Each
# run also checks the file (--check, --check --json), makes a small reference
# table and one of its rows from a prior file over it, and reads a Genepop file
# of its samples (--observed), each compared like the run.
#
# Usage: tools/compare-commits.sh [-n N] [-s SEED] [-j JOBS] [-t SECONDS] [-k] BASE [HEAD]
#   BASE, HEAD  any git revisions; HEAD defaults to HEAD, and "." means the
#               working tree as it is (uncommitted changes included)
#   -n N        number of parameter files (default 1000)
#   -s SEED     seed of the file generator (default 1)
#   -j JOBS     parallel builds and runs (default 3)
#   -t SECONDS  time limit of one run (default 60); a run hitting it fails
#   -k          keep the work folder (it is printed) instead of removing it
# Exit status 0 when every run agrees, 1 when any differs or times out.
set -eu

count=1000 seed=1 jobs=3 limit=60 keep=0
while getopts n:s:j:t:kh opt; do
  case "$opt" in
    n) count=$OPTARG ;;
    s) seed=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    k) keep=1 ;;
    h) sed -n '10,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) sed -n '10,17s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '10,17s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
base_rev=$1
head_rev=${2:-HEAD}

root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/tools
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-compare.XXXXXX")
cleanup() {
  for side in base head; do
    [ -e "$work/src-$side/.git" ] && git -C "$root" worktree remove --force "$work/src-$side" 2>/dev/null
  done
  if [ "$keep" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The 32 switch combinations: bit 0 verbose, 1 printdemography, 2 printallstats,
# 3 printpwFST, 4 printgenotypes. Combination 2 is the default build.
switch_args() {
  args=""
  bit=0
  for sw in VERBOSE PRINTDEMOGRAPHY PRINTALLSTATS PRINTPWFST PRINTGENOTYPES; do
    if [ $(( ($1 >> bit) & 1 )) = 1 ]; then args="$args -DTARNWICK_$sw=ON"; else args="$args -DTARNWICK_$sw=OFF"; fi
    bit=$((bit + 1))
  done
  echo "$args"
}

build_side() {
  side=$1 rev=$2
  if [ "$rev" = . ]; then
    src=$root
    echo "$side: the working tree $root"
  else
    commit=$(git -C "$root" rev-parse --verify "$rev^{commit}") || { echo "not a commit: $rev" >&2; exit 2; }
    src=$work/src-$side
    git -C "$root" worktree add --detach -q "$src" "$commit"
    echo "$side: $rev = $(git -C "$root" log -1 --format='%h %s' "$commit")"
  fi
  mkdir -p "$work/bin-$side"
  mask=0
  while [ $mask -lt 32 ]; do
    # shellcheck disable=SC2046
    cmake -S "$src" -B "$work/build-$side" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF \
      $(switch_args $mask) >"$work/build-$side.log" 2>&1 \
      && cmake --build "$work/build-$side" -j "$half" --target Tarnwick >>"$work/build-$side.log" 2>&1 \
      || { echo "$side: the build failed, see below" >&2; tail -30 "$work/build-$side.log" >&2; exit 2; }
    cp "$work/build-$side/Tarnwick" "$work/bin-$side/Tarnwick-$mask"
    mask=$((mask + 1))
  done
}

start=$(date +%s)
# both sides at once, each with half the jobs: most of the time goes to the
# single-threaded configure steps
half=$(( (jobs + 1) / 2 ))
build_side base "$base_rev" & base_pid=$!
build_side head "$head_rev" & head_pid=$!
wait $base_pid || exit 2
wait $head_pid || exit 2
built=$(date +%s)
echo "built both in $((built - start)) s (32 switch combinations each)"

/usr/bin/python3 "$tools/random_parameter_files.py" --out "$work/files" --count "$count" --seed "$seed"

# One file: both sides, each switch combination of the file, then the comparison.
cat >"$work/one.sh" <<'EOF'
#!/bin/sh
work=$1 limit=$2 i=$3
masks="2 $((i % 32))"
[ $((i % 32)) = 2 ] && masks=2
result=ok
for mask in $masks; do
  for side in base head; do
    dir=$work/runs/$i/$mask/$side
    mkdir -p "$dir"
    cp "$work/files/$i"/* "$dir/"
    ln -s "$work/bin-$side/Tarnwick-$mask" "$dir/Tarnwick"
    (cd "$dir" && timeout "$limit" ./Tarnwick params.txt >stdout.txt 2>stderr.txt; echo $? >status.txt)
    # the other modes on the same file, each in a folder of its own
    for mode in check json table row observed; do
      mkdir "$dir/$mode"
      cp "$work/files/$i"/* "$dir/$mode/"
      case $mode in
        check) set -- --check params.txt ;;
        json) set -- --check --json params.txt ;;
        table) set -- --table priors.txt template.txt --simulations 3 --seed "$i" --max-attempts 2000 --output table.tsv ;;
        row) set -- --table-row 2 priors.txt template.txt --seed "$i" ;;
        observed) set -- --observed params.txt sample.gen --output observed.tsv ;;
      esac
      (cd "$dir/$mode" && timeout "$limit" ../Tarnwick "$@" >stdout.txt 2>stderr.txt; echo $? >status.txt)
    done
    rm "$dir/Tarnwick"
    # the clock lines and the memory estimate (it follows the data layout and
    # the machine, not the results) are left out of the run record
    [ -f "$dir/run_run.txt" ] && sed -i '/^start time: /d;/^end time: /d;/^run time: /d;/"memory_estimate": {/,/^ *},\{0,1\}$/d' "$dir/run_run.txt"
    sed -i '/"memory_estimate": {/,/^ *},\{0,1\}$/d' "$dir/json/stdout.txt"
    sed -i '/^Memory: about /d;/^  (the run has no fixed length: counted at /d' "$dir/check/stdout.txt"
  done
  status=$(cat "$work/runs/$i/$mask/base/status.txt")
  if cat "$work/runs/$i/$mask"/*/status.txt "$work/runs/$i/$mask"/*/*/status.txt | grep -qx 124; then
    echo "TIMEOUT $i $mask"; result=bad
  elif ! diff -r "$work/runs/$i/$mask/base" "$work/runs/$i/$mask/head" >"$work/runs/$i/$mask/diff.txt" 2>&1; then
    echo "DIFF $i $mask $(grep -c '' "$work/runs/$i/$mask/diff.txt")"; result=bad
  else
    modes=""
    for mode in check json table row observed; do
      modes="$modes $mode:$(cat "$work/runs/$i/$mask/base/$mode/status.txt")"
    done
    echo "SAME $i $mask $status$modes"
  fi
done
[ $result = ok ] && rm -rf "$work/runs/$i"
exit 0
EOF
seq 0 $((count - 1)) | xargs -P "$jobs" -n 1 sh "$work/one.sh" "$work" "$limit" >"$work/results.txt"
finished=$(date +%s)

runs=$(grep -c '' "$work/results.txt" || true)
same=$(grep -c '^SAME' "$work/results.txt" || true)
differ=$(grep -c '^DIFF' "$work/results.txt" || true)
timedout=$(grep -c '^TIMEOUT' "$work/results.txt" || true)
echo "$count parameter files (generator seed $seed), $runs runs per side in $((finished - built)) s:" \
  "$same identical, $differ different, $timedout timed out"
echo "exit statuses of the identical runs:" \
  "$(awk '$1 == "SAME" { n[$4]++ } END { for (s in n) printf " %s: %d", s, n[s] }' "$work/results.txt")"
echo "exit statuses of the other modes in them:" \
  "$(awk '$1 == "SAME" { for (f = 5; f <= NF; f++) n[$f]++ } END { for (s in n) print s " " n[s] }' "$work/results.txt" | sort | paste -sd, | sed 's/,/, /g')"
if [ "$differ" != 0 ] || [ "$timedout" != 0 ]; then
  keep=1
  grep -v '^SAME' "$work/results.txt" | sort -k2n | head -20 | while read -r what i mask rest; do
    echo "$what: file $i, switch combination $mask ($(switch_args "$mask" | sed 's/-DTARNWICK_//g'))"
    echo "  parameters: $work/files/$i/params.txt; runs: $work/runs/$i/$mask/"
    [ "$what" = DIFF ] && head -5 "$work/runs/$i/$mask/diff.txt" | sed 's/^/    /'
  done
  exit 1
fi
echo "every run agrees byte for byte"

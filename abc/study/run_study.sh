#!/bin/sh
# The ABC study on pseudo-observed data (make abc-study, make abc-study-ci):
# a reference table and a table of pseudo-observed sets with simulation ids
# after the table's (so no seed is shared), then the inference and its
# measures, figures and index.
#   sh abc/study/run_study.sh TARNWICK OUT SIMULATIONS PODS TREES THREADS SEED [TEMPLATE [OPTION...]]
# TEMPLATE (default abc/study/template.txt) and the table options (e.g.
# --statistics study) are the same for both tables.
set -e
tarnwick=$1 out=$2 sims=$3 pods=$4 trees=$5 threads=$6 seed=$7
here=$(dirname "$0")
template=${8:-$here/template.txt}
[ $# -gt 8 ] && shift 8 || shift $#
mkdir -p "$out"
now() { date +%s.%N; }
t0=$(now)
"$tarnwick" --table "$here/priors.txt" "$template" --simulations "$sims" --seed "$seed" \
  --threads "$threads" --output "$out/reference.tsv" "$@"
t1=$(now)
"$tarnwick" --table "$here/priors.txt" "$template" --first $((sims + 1)) --simulations "$pods" \
  --seed "$seed" --threads "$threads" --output "$out/pods.tsv" "$@"
t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "reference_table\t%.2f\npseudo_observed_table\t%.2f\n", b - a, c - b }' \
  > "$out/table_times.tsv"
Rscript "$here/study.R" --table "$out/reference.tsv" --pods "$out/pods.tsv" --out "$out" \
  --params growth_rate,capacity[1],migration[0,1],propagule[1],mutation_rate \
  --priors "$here/priors.txt" --trees "$trees" --threads "$threads" --seed "$seed" --times "$out/table_times.tsv"

#!/bin/sh
# The worked example on real data (make abc-example): two colonies of the
# nancycats microsatellite data as source and colonised deme, observed
# statistics, a reference table, model choice, goodness of fit, estimates
# and figures.
#   sh abc/example/run_example.sh TARNWICK OUT SIMULATIONS TREES THREADS SEED
set -e
tarnwick=$1 out=$2 sims=$3 trees=$4 threads=$5 seed=$6
abc=$(dirname "$0")/..
priors=$abc/study/priors.txt
template=$abc/study/template.txt
params=growth_rate,capacity[1],migration[0,1],propagule[1],mutation_rate
mkdir -p "$out"
# 1. Real genotypes to Genepop: colony P04 (23 cats) as the source deme 0,
#    colony P09 (9 cats) as the colonised deme 1.
Rscript "$abc/example/nancycats_to_genepop.R" "$out/nancycats.gen" P04 P09
# 2. Observed statistics; alleles are fragment lengths of dinucleotide repeats.
"$tarnwick" --observed "$template" "$out/nancycats.gen" --repeat-unit 2 > "$out/observed.txt"
# 3. The reference table (half of the simulations per offspring model).
"$tarnwick" --table "$priors" "$template" --simulations "$sims" --seed "$seed" --threads "$threads" \
  --output "$out/table.tsv"
# 4. Which offspring model, how well the models fit, which parameter values.
Rscript "$abc/tarnwick_abc.R" choose --table "$out/table.tsv" --observed "$out/observed.txt" \
  --trees "$trees" --threads "$threads" --seed "$seed" --diagnostics "$out/choice_diagnostics.tsv" \
  --output "$out/choice.tsv"
Rscript "$abc/tarnwick_abc.R" gof --table "$out/table.tsv" --observed "$out/observed.txt" \
  --seed "$seed" --output "$out/gof.tsv"
Rscript "$abc/tarnwick_abc.R" estimate --table "$out/table.tsv" --observed "$out/observed.txt" \
  --params "$params" --method rf --trees "$trees" --threads "$threads" --seed "$seed" \
  --output "$out/estimates_rf.tsv"
Rscript "$abc/tarnwick_abc.R" estimate --table "$out/table.tsv" --observed "$out/observed.txt" \
  --params "$params" --method loclinear --tolerance 0.05 --priors "$priors" --output "$out/estimates_loclinear.tsv"
# 5. Figures: prior and posterior of each parameter, the observed point on
#    the discriminant axis.
Rscript "$abc/example/figures.R" "$out" "$params" "$trees" "$threads" "$seed"
# 6. Does the posterior follow the prior? The same estimate under narrower priors.
Rscript "$abc/example/prior_sensitivity.R" "$out" "$params"
echo "worked example in $out/"

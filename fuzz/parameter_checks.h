// The shape a parameter set must have once the reader has accepted it: every
// list as long as the counts that govern it, every bound the reader promises.
// The fuzz target and the regression test share it, so an input that slips a
// wrong shape past the reader is caught, not only an input that crashes it.
#pragma once

#include <cstddef>
#include <string>

#include "parameters/parameter_reader.h"
#include "parameters/parameters.h"

namespace tarnwick::fuzzing {

// "" when the set is consistent, else the first fault found.
inline std::string shape_fault(const parameters& p) {
  // Cast before the counts are checked: a negative count becomes a huge size here, but D and M are
  // first used after their own bounds checks below. The order of the checks matters throughout,
  // since each list's length is confirmed before the list is indexed.
  const auto D = static_cast<std::size_t>(p.numberofdemes);
  const auto M = static_cast<std::size_t>(p.numberofchromosomes);
  if (p.numberofdemes < 2 || p.numberofdemes > max_demes) return "number of demes out of bounds";
  if (p.capacities.size() != D) return "capacities do not match the demes";
  for (int k : p.capacities)
    if (k < 1) return "a capacity below 1";
  if (p.samplesizes.size() != D) return "sample sizes do not match the demes";
  for (int n : p.samplesizes)
    if (n < 0 || n > max_count) return "a sample size out of bounds";
  if (p.migrationprobs.size() != D) return "migration matrix rows do not match the demes";
  for (std::size_t i = 0; i < D; ++i) {
    if (p.migrationprobs[i].size() != D) return "a migration matrix row of the wrong length";
    if (p.migrationprobs[i][i] != 0) return "a migration matrix diagonal other than 0";
  }
  if (p.alleesets.empty()) return "no Allee set";
  if (p.propagules.empty()) return "no propagule value";
  // Written as !(v >= 0) rather than v < 0, so that NaN, for which each comparison is false, is
  // refused too. The rate and diagonal checks below use the same form.
  for (double v : p.propagules)
    if (!(v >= 0)) return "a negative propagule value";
  if (p.replicates < 0 || p.generations < 0) return "a negative replicate or generation count";
  if (p.numberofchromosomes < 0 || p.numberofchromosomes > max_count)
    return "number of chromosomes out of bounds";
  if (p.lociperchromosome.size() != M) return "loci do not match the chromosomes";
  if (p.recombinationrates.size() != M) return "recombination lists do not match the chromosomes";
  // Summed in long long, because many chromosomes of up to max_count loci each could pass the int
  // range.
  long long total = 0;
  for (std::size_t c = 0; c < M; ++c) {
    const int L = p.lociperchromosome[c];
    if (L < 0 || L > max_count) return "a number of loci out of bounds";
    total += L;
    const std::size_t rates = p.recombinationrates[c].size();
    // L loci have L - 1 gaps, so 3 loci take 2 rates; an empty list is accepted for any L. With L
    // = 0 the cast of -1 gives a huge size, so only the empty list passes.
    if (rates != 0 && rates != static_cast<std::size_t>(L - 1))
      return "a recombination list of the wrong length";
    for (double r : p.recombinationrates[c])
      if (!(r >= 0)) return "a negative recombination rate";
  }
  if (total > max_total_loci) return "more loci in all than the bound";
  if (p.mutationmodel == 'k') {
    const auto K = static_cast<std::size_t>(p.numberofalleles);
    if (p.numberofalleles < 1 || p.numberofalleles > max_alleles)
      return "number of alleles out of bounds";
    if (p.mutationmatrix.size() != K) return "mutation matrix rows do not match the alleles";
    for (std::size_t a = 0; a < K; ++a) {
      if (p.mutationmatrix[a].size() != K) return "a mutation matrix row of the wrong length";
      if (!(p.mutationmatrix[a][a] > 0 && p.mutationmatrix[a][a] <= 1))
        return "a mutation matrix diagonal outside (0, 1]";
    }
    // One row more than there are alleles: K = 4 needs 5 rows. Only the number of rows is checked,
    // not their lengths.
    if (p.mutationparams.size() != K + 1) return "model 'k' parameter table of the wrong size";
  } else if (p.mutationmodel == 'j') {
    if (D != 2) return "model 'j' without two demes";
    if (p.mutationparams.size() != 1 || p.mutationparams[0].size() != 1)
      return "model 'j' parameter table of the wrong size";
  } else if (p.mutationparams.size() != 1 || p.mutationparams[0].size() != 3) {
    return "mutation parameter table of the wrong size";
  }
  // A deme index, so with 3 demes 0 to 2 pass and 3 is refused.
  if (p.retry < 0 || p.retry >= p.numberofdemes) return "retry out of bounds";
  if (p.targetstate < 0) return "a negative target state";
  if (p.conditioned && (D != 2 || p.conditionfile.empty()))
    return "a conditioned run of the wrong shape";
  // Probabilities, where the run reads them.
  auto probability = [](double v) { return v >= 0 && v <= 1; };
  // A conditioned run is let through with any extinction and migration probabilities; its
  // migration matrix has still passed the size and diagonal checks above.
  if (!p.conditioned) {
    if (!probability(p.extinctionprob)) return "an extinction probability outside [0, 1]";
    for (const auto& row : p.migrationprobs)
      for (double m : row)
        if (!probability(m)) return "a migration probability outside [0, 1]";
  }
  for (const auto& rates : p.recombinationrates)
    for (double r : rates)
      if (!probability(r)) return "a recombination rate outside [0, 1]";
  if (p.mutationmodel != 'k' && p.mutationmodel != 'j') {
    // Indexing [0][1] and [0][2] is in range, since the models other than 'k' and 'j' have already
    // been held to one row of three values.
    if (!probability(p.mutationparams[0][1])) return "a multi-step probability outside [0, 1]";
    // Catches tiny values as well as 0: 1 - 1e-17 rounds to exactly 1 in double arithmetic, so
    // 1e-17 is refused just as 0 is.
    if (p.mutationmodel == 's' && 1 - p.mutationparams[0][2] == 1)
      return "a step probability whose complement rounds to 1";
  }
  // One deme with a sample is enough to require loci on each chromosome. Without samples, a
  // chromosome of 0 loci is accepted.
  bool sampled = false;
  for (int n : p.samplesizes) sampled |= n > 0;
  for (int L : p.lociperchromosome)
    if (sampled && L == 0) return "a chromosome without loci under a sample";
  return "";
}

}  // namespace tarnwick::fuzzing

// The analysis of one replicate: per chromosome a genealogy of the sample, the
// founder statistics from its migration records, then the expected spectrum
// (model 'j') or the genotype table and its statistics. Returns values only;
// the result files format them.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "demography/forward_run.h"
#include "genealogy/genealogy.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

// Accumulated [deme][chromosome] probabilities that two sampled copies of a
// deme descend from the same migrant founder, and from the same founding event.
struct founder_probabilities {
  table samefounder;
  table samefoundevent;
  founder_probabilities(int numberofdemes, int numberofchromosomes);
};

// C(2 n_d, 2) per deme; 0 for a deme without sample.
std::vector<double> sample_pairs(const std::vector<int>& samplesizes);

// Adds chromosome c's share: records[l] holds locus l's {time, deme, copies}
// in tracing order. A locus at which a deme has no record counts as certain
// identity for that deme.
void add_founder_statistics(const std::vector<std::vector<migration_record>>& records,
                            int numberofloci, const std::vector<double>& pairs, int c,
                            founder_probabilities& acc);

// Means over the chromosomes: samefounder, samefoundevent of deme 0, then of deme 1, ...
std::vector<double> founder_columns(const founder_probabilities& acc);

struct replicate_analysis {
  std::vector<double> statistics;       // the N columns after PIBD, in header order
  std::vector<double> founder;          // 2 D founder columns
  std::vector<allele_state> genotypes;  // every sampled allele state, in file order
};

// Per-locus values, haplotype counts and the summary values of one
// chromosome's genotypes, appended to result.statistics in header order.
// typed[l][d]: individuals typed at locus l in deme d (the copies of
// genotypes[l][d] are theirs). Unphased genotypes of two or more loci give
// no haplotype counts (NaN). The same code serves simulated and observed data.
void chromosome_statistics(const genotype_table& genotypes,
                           const std::vector<std::vector<int>>& typed, bool phased,
                           const switches& sw, replicate_analysis& result);

// Precondition: some working sample size is above 0.
replicate_analysis analyse_replicate(const parameters& p, const switches& sw,
                                     const forward_run& run, engine& rng, std::ostream* trace);

}  // namespace tarnwick

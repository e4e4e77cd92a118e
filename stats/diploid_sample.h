// Unphased diploid genotypes with missing values: what a Genepop file holds,
// and what a simulated sample is reduced to before the study statistics, so
// that data and simulations reach them in the same form. The phase a
// simulation knows (which copies share a chromosome) is not kept.
#pragma once

#include <vector>

#include "core/types.h"

namespace tarnwick {

// One individual's genotype at one locus; the order of the two states means nothing.
struct diploid_genotype {
  allele_state a = 0;
  allele_state b = 0;
  bool typed = false;  // false: a missing genotype
};

// Indexed [deme][locus][individual]; every locus of a deme lists the same
// individuals, in sampling order (a data file's order).
using diploid_sample = std::vector<std::vector<std::vector<diploid_genotype>>>;

// Appends the loci of one chromosome's genotype table to the sample, every
// genotype typed, the individuals in sampling order: the table lists a deme's
// n individuals last sampled first, copies 2m and 2m + 1 being individual
// n - 1 - m (counted from 0), as the genotype file and its exports have them.
void append_loci(const genotype_table& genotypes, diploid_sample& sample);

// Marks missing the genotypes the pattern names, the sample's locus l being
// the pattern's locus first + l. The pattern must cover the sample's demes,
// individuals and loci (checked by the caller).
void mask_missing(const missing_pattern& pattern, std::size_t first, diploid_sample& sample);

// Loci first .. first + count - 1 of the sample as a genotype table of the
// typed individuals' copies, in the sample's order of individuals; typed[l][d] receives the
// number of typed individuals (what the per-locus statistics count).
genotype_table typed_copies(const diploid_sample& sample, std::size_t first, std::size_t count,
                            std::vector<std::vector<int>>& typed);

}  // namespace tarnwick

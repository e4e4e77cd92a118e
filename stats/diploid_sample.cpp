/*
 * Converts between chromosome tables indexed [locus][deme][copy] and samples indexed
 * [deme][locus][individual], with a typed flag on each genotype. append_loci builds the sample,
 * mask_missing clears flags in it, and typed_copies turns a range of loci back into a table
 * without the untyped genotypes. Masking therefore has to come after appending and before the
 * copies are taken.
 */
#include "stats/diploid_sample.h"

namespace tarnwick {

void append_loci(const genotype_table& genotypes, diploid_sample& sample) {
  if (genotypes.empty()) return;
  // Only an empty sample takes its number of demes from the table; later tables must not have more
  // demes than the first.
  if (sample.empty()) sample.resize(genotypes[0].size());
  for (const auto& locus : genotypes)
    for (std::size_t d = 0; d < locus.size(); ++d) {
      const std::size_t n = locus[d].size() / 2;
      std::vector<diploid_genotype> individuals(n);
      // With 6 copies n is 3: copies 0 and 1 become individual 2, copies 4 and 5 individual 0.
      for (std::size_t m = 0; m < n; ++m)
        individuals[n - 1 - m] = {locus[d][2 * m], locus[d][2 * m + 1], true};
      sample[d].push_back(std::move(individuals));
    }
}

void mask_missing(const missing_pattern& pattern, std::size_t first, diploid_sample& sample) {
  for (std::size_t d = 0; d < sample.size(); ++d)
    for (std::size_t l = 0; l < sample[d].size(); ++l)
      for (std::size_t s = 0; s < sample[d][l].size(); ++s)
        if (pattern[d][s][first + l]) sample[d][l][s].typed = false;
}

genotype_table typed_copies(const diploid_sample& sample, std::size_t first, std::size_t count,
                            std::vector<std::vector<int>>& typed) {
  const std::size_t D = sample.size();
  genotype_table copies(count, std::vector<std::vector<allele_state>>(D));
  typed.assign(count, std::vector<int>(D, 0));
  for (std::size_t l = 0; l < count; ++l)
    for (std::size_t d = 0; d < D; ++d)
      for (const diploid_genotype& g : sample[d][first + l]) {
        if (!g.typed) continue;
        copies[l][d].push_back(g.a);
        copies[l][d].push_back(g.b);
        ++typed[l][d];
      }
  return copies;
}

}  // namespace tarnwick
